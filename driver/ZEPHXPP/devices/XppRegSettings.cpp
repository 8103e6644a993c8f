// The small device functions that read or write one field of a protocol
// 1.0 register (F-Lock, wheel acceleration, radio signal, backlight), the
// device details, the backlight notification, the resolution restore after
// a reconfiguration and the wait for a display keyboard's EEPROM.
#include "DbgTrace.h"
#include "QdFunctions.h"
#include "XppBattery.h"
#include "XppEvents.h"
#include "XppHost.h"
#include "XppModule.h"
#include "XppRegSettings.h"
#include "XppRegister.h"

namespace {

constexpr UCHAR kRegFeatures = 0x01;
constexpr UCHAR kRegFLock = 0x09;
constexpr UCHAR kRegBacklight = 0x17;
constexpr UCHAR kRegEeprom = 0x40;
constexpr UCHAR kRegIntensity = 0x54;
constexpr UCHAR kRegRadioSignal = 0x93;

constexpr ULONG kFLockBit = 0x01;
constexpr ULONG kWheelAccBit = 0x40;
constexpr ULONG kWheelAccCapability = 0x2;  // of QD_CAP_KNAV

constexpr ULONG kBacklightOn = 0x10000;
constexpr ULONG kBacklightOff = 0x20000;
constexpr ULONG kBacklightModeMask = 0x30000;
constexpr ULONG kBacklightTimeoutMask = 0xFFFF;
constexpr ULONG kTimeoutCountMax = 0xFFF;

constexpr ULONG kEepromPollMs = 50;
constexpr DWORD kDpiSettingsList = 0x200;  // mse.dwSettingsFlags: a resolution list was written
constexpr ULONG kStatusBacklight = 7;

void BytesOf(ULONG ulValue, BYTE* pBytes) {
  pBytes[0] = static_cast<BYTE>(ulValue);
  pBytes[1] = static_cast<BYTE>(ulValue >> 8);
  pBytes[2] = static_cast<BYTE>(ulValue >> 16);
}

// Reads a register into a buffer that holds any register's size.
QD_STATUS ReadValue(tDevice* pDevice, UCHAR ucAddress, ULONG* pulValue) {
  BYTE value[XPP_REPORT_SIZE] = {};
  const QD_STATUS status = XPPGetRegister(pDevice, ucAddress, value);
  if (status == QD_SUCCESS) *pulValue = XppRegisterValue(value);
  return status;
}

// Writes the bits of `ulMask` of a register from `ulValue`.
QD_STATUS WriteBits(tDevice* pDevice, UCHAR ucAddress, ULONG ulValue, ULONG ulMask) {
  BYTE value[XPP_REPORT_SIZE] = {};
  BYTE mask[XPP_REPORT_SIZE] = {};
  BytesOf(ulValue, value);
  BytesOf(ulMask, mask);
  return XPPSetRegister(pDevice, ucAddress, value, mask, 0);
}

// A one-bit switch of a register: written (state not 0 sets the bit) or
// read; on success the record's state is the bit, 0 or 1.
QD_STATUS GetSetBit(tDevice* pDevice, tXppStateRecord* pRecord, ULONG ulDirection, UCHAR ucAddress, ULONG ulBit) {
  QD_STATUS status = QD_INTERNAL_ERROR;
  ULONG value = 0;
  if (ulDirection) {
    value = pRecord->ulState ? ulBit : 0;
    status = WriteBits(pDevice, ucAddress, value, ulBit);
  } else {
    status = ReadValue(pDevice, ucAddress, &value);
  }
  if (status == QD_SUCCESS) pRecord->ulState = (value & ulBit) ? 1 : 0;
  return status;
}

LONG BacklightModeFromRegister(ULONG ulValue) {
  if (ulValue & kBacklightOn) return 1;
  if (ulValue & kBacklightOff) return 0;
  return -1;
}

ULONG BacklightModeToRegister(LONG lMode) { return lMode == 1 ? kBacklightOn : kBacklightOff; }

}  // namespace

ULONG XppRegisterValue(const BYTE* pBytes) {
  return static_cast<ULONG>(pBytes[0]) | static_cast<ULONG>(pBytes[1]) << 8 | static_cast<ULONG>(pBytes[2]) << 16;
}

ULONG BacklightTimeoutFromRegister(ULONG ulValue) {
  const ULONG unit = (ulValue >> 12) & 0xF;
  return unit < 4 ? (ulValue & kTimeoutCountMax) * XPP_UNIT_SECONDS[unit] : 0;
}

// The smallest unit whose count of 12 bits holds the timeout, the count
// rounded to the nearest whole unit; beyond 4095 days, 4095 days.
ULONG BacklightTimeoutToRegister(ULONG ulSeconds) {
  for (ULONG unit = 0; unit < 4; ++unit) {
    const ULONGLONG count = (static_cast<ULONGLONG>(ulSeconds) + XPP_UNIT_SECONDS[unit] / 2) / XPP_UNIT_SECONDS[unit];
    if (count <= kTimeoutCountMax) return unit << 12 | static_cast<ULONG>(count);
  }
  return 3u << 12 | kTimeoutCountMax;
}

ULONG BacklightIntensityToPercent(ULONG ulLevel) {
  switch (ulLevel) {
    case 1: return 0;
    case 2: return 25;
    case 3: return 50;
    case 4: return 75;
    case 5: return 100;
    case 255: return 128;
    default: return 255;
  }
}

QD_STATUS XPPGetSetFLockStatus(tDevice* pDevice, void* pData, ULONG* /*pReturnedSize*/, ULONG ulDirection) {
  QD_TRACE("XPPKbdGetSetFLockStatus - Entry.\n");
  auto* pRecord = static_cast<tXppStateRecord*>(pData);
  const QD_STATUS status = GetSetBit(pDevice, pRecord, ulDirection, kRegFLock, kFLockBit);
  QD_TRACE("XPPGetSetFLockStatus - Exit - FLock = %d - %08X.\n", static_cast<int>(pRecord->ulState),
           static_cast<unsigned>(status));
  return status;
}

QD_STATUS XPPGetSetSWheelAccStatus(tDevice* pDevice, void* pData, ULONG* /*pReturnedSize*/, ULONG ulDirection) {
  auto* pRecord = static_cast<tXppStateRecord*>(pData);
  QD_TRACE("XPPGetSetSWheelAccStatus - Entry. status is %x\n", static_cast<unsigned>(pRecord->ulState));
  QD_STATUS status = QD_DEVICE_NOT_CAPABLE;
  if (XppCap(pDevice, QD_CAP_KNAV, QD_CAP_AND) & kWheelAccCapability)
    status = GetSetBit(pDevice, pRecord, ulDirection, kRegFeatures, kWheelAccBit);
  QD_TRACE("XPPGetSetSWheelAccStatus - Exit - SWheelAcc = %d - %08X.\n", static_cast<int>(pRecord->ulState),
           static_cast<unsigned>(status));
  return status;
}

QD_STATUS XPPGetRadioSignal(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  QD_TRACE("XPPGetRadioSignal - Entry (0x%08X - '%s').\n", DbgLo32(pDevice->DUID), DbgDeviceName(pDevice));
  ULONG value = 0;
  const QD_STATUS status = ReadValue(pDevice, kRegRadioSignal, &value);
  if (status == QD_SUCCESS) {
    auto* pRecord = static_cast<tXppRadioSignalRecord*>(pData);
    pRecord->ulSignal = value;
    pRecord->ulMaximum = 100;
    pRecord->ulSteps = 3;
    pRecord->ulReserved = 0;
    *pReturnedSize = sizeof(tXppRadioSignalRecord);
  }
  QD_TRACE("XPPGetRadioSignal - Exit - 0x%08X.\n", static_cast<unsigned>(status));
  return status;
}

QD_STATUS XPPGetDevicedDetails(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  QD_TRACE("XPPGetDevicedDetails - Entry.\n");
  auto* pRecord = static_cast<tXppDeviceDetailsRecord*>(pData);
  const XPPDEVINFO* pInfo = XppInfo(pDevice);
  pRecord->ulBusType = pDevice->BusType;
  QD_STATUS status = QD_NOT_IMPLEMENTED;
  if (pDevice->BusType == 2) {
    pRecord->usVendorId = static_cast<USHORT>(pInfo->ulVendorID);
    pRecord->usProductId = static_cast<USHORT>(pInfo->ulProductID);
    pRecord->usVersion = static_cast<USHORT>(pInfo->ulVersion);
    *pReturnedSize = sizeof(tXppDeviceDetailsRecord);
    status = QD_SUCCESS;
  }
  QD_TRACE("XPPGetDevicedDetails - Exit %08X.\n", static_cast<unsigned>(status));
  return status;
}

QD_STATUS XPPGetBacklightSettings(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  QD_TRACE("Entry");
  auto* pRecord = static_cast<tXppBacklightRecord*>(pData);
  *pReturnedSize = sizeof(tXppBacklightRecord);
  ULONG value = 0;
  const QD_STATUS status = ReadValue(pDevice, kRegBacklight, &value);
  if (status == QD_SUCCESS) {
    pRecord->lMode = BacklightModeFromRegister(value);
    pRecord->ulTimeout = BacklightTimeoutFromRegister(value);
    pRecord->ulIntensity = 0;
  }
  QD_TRACE("Exit, status 0x%08X ulMode %d ulTimeout %d seconds.\n", static_cast<unsigned>(status),
           static_cast<int>(pRecord->lMode), static_cast<int>(pRecord->ulTimeout));
  return status;
}

namespace {
QD_STATUS WriteBacklight(tDevice* pDevice, void* pData, ULONG* pReturnedSize, bool bMode) {
  auto* pRecord = static_cast<tXppBacklightRecord*>(pData);
  QD_TRACE("Entry: ulMode %d ulTimeout %d ulIntensity %d", static_cast<int>(pRecord->lMode),
           static_cast<int>(pRecord->ulTimeout), static_cast<int>(pRecord->ulIntensity));
  *pReturnedSize = sizeof(tXppBacklightRecord);
  const ULONG value = bMode ? BacklightModeToRegister(pRecord->lMode) : BacklightTimeoutToRegister(pRecord->ulTimeout);
  const ULONG mask = bMode ? kBacklightModeMask : kBacklightTimeoutMask;
  QD_TRACE("To Register: value %08x mask %08x", static_cast<unsigned>(value), static_cast<unsigned>(mask));
  const QD_STATUS status = WriteBits(pDevice, kRegBacklight, value, mask);
  QD_TRACE("Exit, status 0x%08X", static_cast<unsigned>(status));
  return status;
}
}  // namespace

QD_STATUS XPPSetBacklightTimeout(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  return WriteBacklight(pDevice, pData, pReturnedSize, false);
}

QD_STATUS XPPSetBacklightMode(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  return WriteBacklight(pDevice, pData, pReturnedSize, true);
}

QD_STATUS XPPGetBacklightIntensity(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  QD_TRACE("Entry");
  auto* pRecord = static_cast<tXppBacklightRecord*>(pData);
  *pReturnedSize = sizeof(tXppBacklightRecord);
  pRecord->lMode = 0;
  pRecord->ulTimeout = 0;
  ULONG value = 0;
  const QD_STATUS status = ReadValue(pDevice, kRegIntensity, &value);
  if (status == QD_SUCCESS) pRecord->ulIntensity = BacklightIntensityToPercent(value);
  QD_TRACE("Exit, status 0x%08X r54:0x%08x ulIntensity:0x%02x", static_cast<unsigned>(status),
           static_cast<unsigned>(value), static_cast<unsigned>(pRecord->ulIntensity));
  return status;
}

ULONG XPPProcessBacklightStatus(tDevice* pDevice, BYTE* pReport, ULONG /*ulParam*/) {
  QD_TRACE("entry");
  ULONG bStatus = 0;
  if (XppCap(pDevice, QD_CAP_BKLT)) {
    const ULONG percent = BacklightIntensityToPercent(pReport[6]);
    QD_TRACE("Short Backlight Intensity Status 0x%08X", static_cast<unsigned>(percent));
    XppSendStatus(pDevice, kStatusBacklight, percent);
    bStatus = 1;
  } else {
    QD_TRACE("Device 0x%08X (%s) does not have backlight capability. Report is ignored.", DbgLo32(pDevice->DUID),
             DbgDeviceName(pDevice));
  }
  QD_TRACE("Exit - bStatus %d", static_cast<int>(bStatus));
  return bStatus;
}

QD_STATUS XPPRestoreLastActiveDPI(tDevice* pDevice) {
  QD_TRACE("entry");
  QD_STATUS status = QD_SUCCESS;
  const tDeviceMouse& m = pDevice->mse;
  if (pDevice->DeviceType == QD_DEVICETYPE_MOUSE && (m.dwSettingsFlags & kDpiSettingsList) &&
      m.mrlFlysettings.ulResolutionCount && m.mrlFlysettingsNativeActive) {
    QD_TRACE("native index active");
    ULONG record[2] = {sizeof record, 0};
    status = g_pDevMgrApi->QD_DeviceControl(pDevice->DUID, QD_GET_MOUSE_RESOLUTION_INDEX, record);
    QD_TRACE("active index was %d", static_cast<int>(record[1]));
    if (status == QD_SUCCESS) {
      status = g_pDevMgrApi->QD_DeviceControl(pDevice->DUID, QD_SET_MOUSE_RESOLUTION_INDEX, record);
      if (status != QD_SUCCESS) QD_WARN("error setting index: 0x%x", static_cast<unsigned>(status));
    }
  }
  QD_TRACE("exit, status=0x%x", static_cast<unsigned>(status));
  return status;
}

// Polls the EEPROM status register every 50 ms while it reads not 0; after
// the time-out it gives up with QD_TIMEOUT rather than wait for ever on a
// device that never gets ready.
QD_STATUS XPPIsEEPROMReady(tDevice* pDevice, ULONG ulTimeoutMs) {
  QD_TRACE("XPPIsEEPROMReady - Entry - Timeout %d ms.\n", static_cast<int>(ulTimeoutMs));
  const UCHAR ucSlot = XppInfo(pDevice)->kind.dsp.ucSlot40;
  const UCHAR ucAddress = pDevice->DeviceType == QD_DEVICETYPE_DISPLAY && ucSlot ? ucSlot : kRegEeprom;
  const DWORD start = GetTickCount();
  QD_STATUS status;
  for (;;) {
    ULONG value = 0;
    status = ReadValue(pDevice, ucAddress, &value);
    if (status != QD_SUCCESS) break;
    if (value == 0) {
      QD_TRACE("XPPIsEEPROMReady - EEPROM is ready.\n");
      break;
    }
    if (GetTickCount() - start >= ulTimeoutMs) {
      QD_ERROR("XPPIsEEPROMReady - EEPROM still not ready after %d ms.\n", static_cast<int>(ulTimeoutMs));
      status = QD_TIMEOUT;
      break;
    }
    QD_TRACE("XPPIsEEPROMReady - EEPROM not ready. Sleeping for %d ms...\n", static_cast<int>(kEepromPollMs));
    Sleep(kEepromPollMs);
  }
  QD_TRACE("XPPIsEEPROMReady - Exit - %08X.\n", static_cast<unsigned>(status));
  return status;
}
