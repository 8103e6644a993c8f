// A device's battery: the legacy status (register and notification 0x07: a
// level and a status byte) and the mileage (register and notification 0x0D:
// a level in steps, a nominal running time and a charging state) turned into
// the battery fields of the device record and status events; the client's
// battery read and power level; the refresh after a reconnection.
#include "DbgTrace.h"
#include "XppBattery.h"
#include "XppEvents.h"
#include "XppHost.h"
#include "XppRegister.h"
#include "XppXrp20.h"

namespace {

constexpr UCHAR kRegBattery = 0x07;
constexpr UCHAR kRegMileage = 0x0D;
constexpr UCHAR kRegResolution = 0x63;
constexpr BYTE kCharging = 0x80;
constexpr BYTE kLegacyCharging = 0x20;
constexpr ULONG kLevelUnknown = 0x7F;
constexpr ULONG kRanges[8] = {20, 20, 4, 5, 10, 25, 50, 100};
constexpr ULONG kStatusAfterMileage = 7;
constexpr ULONG kValueCharging = 2, kValueInUse = 1;

ULONG BatteryCapability(const tDevice* pDevice) { return XppCap(pDevice, QD_CAP_BAT); }

// Stores a composed status, with the battery bit of the valid flags when
// the battery events are enabled.
void StoreStatus(tDevice* pDevice, ULONG ulStatus) {
  pDevice->ulBatteryStatus = ulStatus;
  pDevice->dwDataValidFlags |= pDevice->dwEventEnabledFlags & QD_DATA_VALID_BATTERY;
}

// A mouse asked to keep its sensor resolution: each battery notification
// checks it and writes it again when the mouse lost it, until it reads right.
void EnsureResolution(tDevice* pMouse) {
  XPPDEVINFO* pInfo = XppInfo(pMouse);
  const UCHAR expected = pInfo->ucEnsureResolution;
  pInfo->ucEnsureResolution = 0;
  QD_TRACE("Ensuring resolution is 0x%02X.", static_cast<unsigned>(expected));
  // Room for the long form of the register too.
  BYTE value[XPP_REPORT_SIZE] = {};
  const QD_STATUS status = XPPGetRegister(pMouse, kRegResolution, value);
  if (status != QD_SUCCESS) {
    pInfo->ucEnsureResolution = expected;
    QD_ERROR("XPPGetRegister to read resolution failed (Status 0x%X).", static_cast<unsigned>(status));
    return;
  }
  if (value[0] == expected) return;
  QD_TRACE("Expected 0x%02X, got 0x%02X.", static_cast<unsigned>(expected), static_cast<unsigned>(value[0]));
  BYTE wanted[XPP_REPORT_SIZE] = {expected};
  const QD_STATUS written = XPPSetRegister(pMouse, kRegResolution, wanted, nullptr, 0);
  QD_TRACE("XPPSetRegister returned 0x%X.", static_cast<unsigned>(written));
  pInfo->ucEnsureResolution = expected;
}

// The code of a power level in percent, 0 for none.
BYTE PowerLevelCode(ULONG ulLevel) {
  return ulLevel % 5 == 0 && ulLevel >= 5 && ulLevel <= 30 ? static_cast<BYTE>(ulLevel / 5) : 0;
}

}  // namespace

ULONG XppComposeBatteryStatus(const BYTE* p) {
  ULONG high = p[0], low = p[0];
  if (p[1] != 0) {
    low = p[1];
  } else if (p[0] & kLegacyCharging) {
    high = 0;
  }
  if (low & kLegacyCharging) low = (low & ~static_cast<ULONG>(kLegacyCharging)) | kCharging;
  return high << 8 | low;
}

ULONG XPPProcessBatteryStatus(tDevice* pDevice, BYTE* pReport, ULONG /*ulParam*/) {
  if (BatteryCapability(pDevice) == 0) {
    QD_TRACE("Device 0x%08X (%s) does not have battery capability. Report is ignored.", DbgLo32(pDevice->DUID),
             DbgDeviceName(pDevice));
    return 0;
  }
  const ULONG ulNew = XppComposeBatteryStatus(pReport + 3);
  const ULONG ulOld = pDevice->ulBatteryStatus;
  QD_TRACE("Status 0x%X (Previous:0x%X).\n", static_cast<unsigned>(ulNew), static_cast<unsigned>(ulOld));
  if (ulNew != ulOld) {
    StoreStatus(pDevice, ulNew);
    if (XppInfo(pDevice)->pStatusEvent) {
      XppSendStatus(pDevice, QD_STATUS_BATTERY, ulNew & 0xFF);
      if ((ulNew ^ ulOld) & kCharging)
        XppSendStatus(pDevice, QD_STATUS_POWER_STATE, (ulNew & kCharging) ? kValueCharging : kValueInUse);
    }
  }
  if (pDevice->DeviceType == QD_DEVICETYPE_MOUSE && XppInfo(pDevice)->ucEnsureResolution) EnsureResolution(pDevice);
  QD_TRACE("Exit - bStatus %d", 1);
  return 1;
}

void XPPUpdateEnhancedBatteryStatus(tDevice* pDevice, const BYTE* p) {
  const ULONG word = XppRegisterValue(p);
  const ULONG level = word & 0x7F;
  const ULONG count = (word >> 8) & 0xFFF;
  const ULONG unit = (word >> 20) & 0x3;
  const ULONG charging = (word >> 22) & 0x3;
  const QD_POWER_STATE oldState = pDevice->PowerState;
  if ((count == 0 && unit == 0) || level == kLevelUnknown) {
    pDevice->PowerState = 0;
  } else {
    static const char* const kStates[4] = {"IN USE", "CHARGING", "CHARGE COMPLETE", "CHARGE ERROR"};
    QD_TRACE("XPPUpdateEnhancedBatteryStatus - State is %s.", kStates[charging]);
    pDevice->PowerState = charging + 1;
  }
  pDevice->ulNominalBatteryMileage = count * XPP_UNIT_SECONDS[unit];
  const ULONG index = (BatteryCapability(pDevice) >> 24) & 0x7;
  if (index == 0) DbgAssertFailed(__func__, __FILE__, __LINE__, "ulRange");
  pDevice->ulBatteryRange = kRanges[index];
  pDevice->ulBatteryLevel = level * pDevice->ulBatteryRange / 100;
  pDevice->ulRawBatteryValue = level;
  if (pDevice->PowerState != oldState) XppSendStatus(pDevice, QD_STATUS_POWER_STATE, pDevice->PowerState);
}

ULONG XPPProcessBatteryMileage(tDevice* pDevice, BYTE* pParameters, ULONG /*ulParam*/) {
  const ULONG capability = BatteryCapability(pDevice);
  if (capability == 0 || capability == QD_CAP_NOT_LOADED) {
    QD_TRACE("XPPProcessBatteryMileage - Device does not have Battery Capability.\n");
    return 1;
  }
  QD_ASSERT(capability & QD_BATCAP_MILEAGE);
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  const ULONG report = XppRegisterValue(pParameters);
  if (report == (pInfo->LastMileageReport & 0xFFFFFF)) return 1;
  XPPUpdateEnhancedBatteryStatus(pDevice, pParameters);
  pInfo->LastMileageReport = report;
  if (pInfo->pStatusEvent) {
    XppSendStatus(pDevice, QD_STATUS_BATTERY_LEVEL, report & 0x7F);
    XppSendStatus(pDevice, QD_STATUS_BATTERY, kStatusAfterMileage);
  }
  return 1;
}

QD_STATUS XPPGetBatteryStatus(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  QD_TRACE("entry (%s).", DbgDeviceName(pDevice));
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  QD_STATUS status;
  if (pInfo->XppVersion == 1) {
    BYTE value[XPP_REPORT_SIZE] = {};
    if (XPPHasRegister(pDevice, kRegMileage)) {
      // The answer goes to the device record and the status events.
      status = XPPGetRegister(pDevice, kRegMileage, value);
      if (status == QD_SUCCESS) XPPProcessBatteryMileage(pDevice, value, 3);
    } else {
      status = XPPGetRegister(pDevice, kRegBattery, value);
      if (status == QD_SUCCESS) {
        QD_TRACE("%02X %02X %02X.\n", static_cast<unsigned>(value[0]), static_cast<unsigned>(value[1]),
                 static_cast<unsigned>(value[2]));
        const ULONG composed = XppComposeBatteryStatus(value);
        StoreStatus(pDevice, composed);
        if (auto* pRecord = static_cast<tXppBatteryRecord*>(pData)) {
          pRecord->ulLevel = (composed >> 8) & 0xFF;
          pRecord->ulStatus = composed & 0xFF;
          *pReturnedSize = sizeof(tXppBatteryRecord);
        }
      }
    }
  } else if (pInfo->XppVersion == 2) {
    ULONG index = 0;
    status = XPP20GetCachedFeatureIndex(pDevice, XPP20_FID_BATTERY, &index);
    if (status == QD_SUCCESS) {
      BYTE answer[16] = {};
      ULONG length = sizeof answer;
      status = XPP20FeatureFunctionCall(pDevice, index, 0, nullptr, 0, answer, &length);
      if (status == QD_SUCCESS) XPP20UpdateBatteryStatus(pDevice, answer);
    }
  } else {
    status = QD_INTERNAL_ERROR;
    QD_ERROR("Unsupported XRP version");
  }
  QD_TRACE("Exit - status:0x%08X", static_cast<unsigned>(status));
  return status;
}

void XPPGetBatteryStatusForRegistration(tDevice* pDevice) {
  tXppBatteryRecord record = {sizeof record, 0, 0};
  ULONG returned = 0;
  XPPGetBatteryStatus(pDevice, &record, &returned);
}

QD_STATUS XPPSetPowerStatus(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  const auto* pRecord = static_cast<const tXppPowerStatusRecord*>(pData);
  QD_TRACE("XPPSetBatteryStatus - Entry( Raw:%d State:%d HWLevel:%d ).\n", static_cast<int>(pRecord->ulRaw),
           static_cast<int>(pRecord->ulState), static_cast<int>(pRecord->ulHardwareLevel));
  *pReturnedSize = 0;
  QD_STATUS status = QD_DEVICE_NOT_CAPABLE;
  if (pRecord->ulRaw == 1 && pRecord->ulState == 1) {
    const BYTE code = PowerLevelCode(pRecord->ulHardwareLevel);
    if (code == 0) {
      status = QD_INVALID_PARAMETER;
    } else {
      BYTE value[XPP_REPORT_SIZE] = {0, 0, code};
      status = XPPSetRegister(pDevice, kRegBattery, value, nullptr, 0);
    }
  }
  QD_TRACE("XPPSetBatteryStatus - Exit 0x%08X.\n", static_cast<unsigned>(status));
  return status;
}

// The read of a reconnected or disconnected device: the composed status
// read is compared with what the record held before the read (the read
// itself stores it) and is sent, as the notification sends it, as its
// status byte.
QD_STATUS XPPRefreshBatteryStatus(tDevice* pDevice) {
  if (BatteryCapability(pDevice) == 0) return QD_INVALID_FUNCTION;
  const ULONG ulBefore = pDevice->ulBatteryStatus;
  const bool bValidBefore = (pDevice->dwDataValidFlags & QD_DATA_VALID_BATTERY) != 0;
  tXppBatteryRecord record = {sizeof record, 0, 0};
  ULONG returned = 0;
  const QD_STATUS status = XPPGetBatteryStatus(pDevice, &record, &returned);
  if (status != QD_SUCCESS || returned == 0) return status;
  const ULONG composed = (record.ulLevel & 0xFF) << 8 | (record.ulStatus & 0xFF);
  if (composed == ulBefore && bValidBefore) return QD_SUCCESS;
  StoreStatus(pDevice, composed);
  XppSendStatus(pDevice, QD_STATUS_BATTERY, composed & 0xFF);
  return status;
}
