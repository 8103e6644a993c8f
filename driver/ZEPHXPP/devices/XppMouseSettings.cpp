// The mouse settings that clients read and change: the wheel and
// resolution-button feature bits, the sensor resolution and its toggle, the
// report rate and sleep setting, the air features (protocol 1.0 registers),
// and the horizontal-scroll speed and acceleration, which only change the
// scroll modifier of the wheel handling. A successful write is mirrored in
// the shared device record, so that a repeated request costs no exchange.
#include <cmath>
#include <cstring>

#include "DbgTrace.h"
#include "QdFunctions.h"
#include "SynchMgr.h"
#include "XppHost.h"
#include "XppModule.h"
#include "XppMouse.h"
#include "XppRegister.h"

namespace {

constexpr UCHAR kFeatureRegister = 0x01;
constexpr UCHAR kResolutionRegister = 0x63;
constexpr UCHAR kRateRegister = 0x64;
constexpr UCHAR kToggleRegister = 0x65;
constexpr UCHAR kAirRegister = 0x55;

constexpr QD_DEVICE_MODEL kInvertedKeenscrollModel = 0x1000037;

// dwSettingsFlags of the mouse record.
constexpr DWORD kKnownKeenscroll = 0x10;
constexpr DWORD kKnownReportRate = 0x40;
constexpr DWORD kKnownResButton = 0x80;
constexpr DWORD kKnownSleep = 0x800;

// Capability bits.
constexpr ULONG kNativeMask = 0x07FFFFFF;      // RES bits 0-26: the native resolutions
constexpr ULONG kEnsureResolution = 0x80000000;  // RES: remember each code written
constexpr ULONG kHasToggle = 0x80000000;         // RCB: the toggle register

constexpr UCHAR kNativeCode = 0x80;  // 0x80 + k: the k-th marked native resolution

// The native resolution of capability bit n.
constexpr ULONG kNative[27] = {100,  200,  300,  400,  500,  600,  700,  800,  900,  1000, 1100, 1200, 1300, 1400,
                               1500, 1600, 1800, 2000, 2200, 2400, 2600, 2800, 3000, 3200, 3600, 4000, 5700};
// The older fixed codes 1 to 11.
constexpr ULONG kFixed[12] = {0, 50, 100, 200, 400, 800, 1000, 1200, 1400, 1600, 1800, 2000};

constexpr ULONG kRateMax = 8;
constexpr ULONG kSleepMax = 3;
constexpr ULONG kAirPercentMax = 100;
constexpr ULONG kAirModeByteOnly = 2;
constexpr float kFactorMax = 255.0f;     // an 8.8 factor's integer part
constexpr float kSpeedMax = 65535.0f;    // a 16-bit speed
constexpr float kAccelerationMax = 2.0f;

// The request records.
struct tStateRecord {  // Keenscroll, resolution button, resolution, rate, sleep
  ULONG ulSize;
  ULONG ulValue;
};
struct tToggleRecord {
  ULONG ulSize;
  ULONG ulResolutionA, ulResolutionB;
  ULONG ulButtonA, ulButtonB;
};
struct tHScrollAccelerationRecord {
  ULONG ulSize;
  ULONG bEnable;
  ULONG ulMinSpeed, ulMaxSpeed;
  float fMaxFactor, fAcceleration;
};
struct tHScrollSpeedRecord {
  ULONG ulSize;
  float fSpeed, fAcceleration;
};
struct tAirFeatureRecord {
  ULONG ulSize;
  ULONG ulFeature, ulOption, ulMode, ulDirection, ulSensitivity, ulFeedback, ulReserved;
};
static_assert(sizeof(tToggleRecord) == 20 && sizeof(tHScrollAccelerationRecord) == 24 &&
              sizeof(tHScrollSpeedRecord) == 12 && sizeof(tAirFeatureRecord) == 32);

void CheckMouse(tDevice* pDevice) {
  QD_ASSERT(pDevice->DeviceType == QD_DEVICETYPE_MOUSE);
  QD_ASSERT(pDevice->UMDcreated & (1u << UMD_XRPP));
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pDevice));
}

ULONG Native(tDevice* pDevice) { return XppCap(pDevice, QD_CAP_RES) & kNativeMask; }

ULONG CountMarked(ULONG marked) {
  ULONG n = 0;
  for (ULONG bit = 0; bit < 27; ++bit) n += (marked >> bit) & 1;
  return n;
}

// The code of a resolution among the marked ones; 0 when it is not marked.
UCHAR CodeOf(ULONG marked, ULONG dpi) {
  UCHAR ordinal = 0;
  for (ULONG bit = 0; bit < 27; ++bit) {
    if (!((marked >> bit) & 1)) continue;
    if (kNative[bit] == dpi) return static_cast<UCHAR>(kNativeCode + ordinal);
    ++ordinal;
  }
  return 0;
}

// The marked resolution whose code this is exactly; 0 when none.
ULONG ResolutionOfCode(ULONG marked, UCHAR code) {
  UCHAR ordinal = kNativeCode;
  for (ULONG bit = 0; bit < 27; ++bit) {
    if (!((marked >> bit) & 1)) continue;
    if (ordinal++ == code) return kNative[bit];
  }
  return 0;
}

ULONG OnlyMarked(ULONG marked) {
  for (ULONG bit = 0; bit < 27; ++bit)
    if ((marked >> bit) & 1) return kNative[bit];
  return 0;
}

void TraceUnexpected(QD_STATUS status) {
  if (status != QD_SUCCESS && status != QD_DEVICE_REMOVAL)
    QD_ERROR("Device unexpected status:0x%08X.", static_cast<unsigned>(status));
}

// One feature bit of register 0x01, sent only when it differs from the
// mirror or the mirror is not known yet.
QD_STATUS SetFeatureBit(tDevice* pDevice, ULONG ulState, BYTE bit, BOOL* pMirror, DWORD dwKnown) {
  tDeviceMouse& mse = pDevice->mse;
  if (ulState == static_cast<ULONG>(*pMirror) && (mse.dwSettingsFlags & dwKnown)) return QD_SUCCESS;
  BYTE value[XPP_REPORT_SIZE] = {static_cast<BYTE>(ulState ? bit : 0)};
  const BYTE mask[XPP_REPORT_SIZE] = {bit};
  const QD_STATUS status = XPPSetRegister(pDevice, kFeatureRegister, value, mask, 0);
  QD_ASSERT(status == QD_SUCCESS);
  if (status == QD_SUCCESS) {
    *pMirror = static_cast<BOOL>(ulState);
    mse.dwSettingsFlags |= dwKnown;
  }
  return status;
}

// An 8.8 factor: the integer part in the high byte, the fraction times 256,
// truncated, in the low one.
ULONG Fixed88(float x) {
  const ULONG whole = static_cast<ULONG>(x);
  return (whole << 8) | static_cast<ULONG>((x - static_cast<float>(whole)) * 256.0f);
}

ULONG Pair(ULONG low, ULONG high) { return (low & 0xFFFF) | (high & 0xFFFF) << 16; }
double Low88(ULONG pair) { return static_cast<double>(pair & 0xFFFF) / 256.0; }
double High88(ULONG pair) { return static_cast<double>(pair >> 16) / 256.0; }
// a / b, 0 where b is 0: a setting never stored reads as 0, never a NaN.
double Ratio(double a, double b) { return b == 0.0 ? 0.0 : a / b; }

// Written so that a NaN fails every range.
bool Within(float x, float low, float high) { return x > low && x <= high; }

}  // namespace

QD_STATUS XPPMseSetKeenscroll(tDevice* pDevice, void* pData, ULONG* /*pReturnedSize*/) {
  CheckMouse(pDevice);
  auto* pRecord = static_cast<tStateRecord*>(pData);
  if (pDevice->Model == kInvertedKeenscrollModel) pRecord->ulValue = pRecord->ulValue ? 0 : 1;
  return SetFeatureBit(pDevice, pRecord->ulValue, 0x02, &pDevice->mse.bSMSEnabled, kKnownKeenscroll);
}

QD_STATUS XPPMseSetResChangeBtn(tDevice* pDevice, void* pData, ULONG* /*pReturnedSize*/) {
  CheckMouse(pDevice);
  const auto* pRecord = static_cast<const tStateRecord*>(pData);
  return SetFeatureBit(pDevice, pRecord->ulValue, 0x80, &pDevice->mse.bRCBEnabled, kKnownResButton);
}

QD_STATUS XPPMseGetSensorResolution(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  CheckMouse(pDevice);
  auto* pRecord = static_cast<tStateRecord*>(pData);
  const ULONG marked = Native(pDevice);
  const ULONG count = CountMarked(marked);
  if (count == 0) return QD_DEVICE_NOT_CAPABLE;
  if (count == 1) {
    pRecord->ulValue = OnlyMarked(marked);
    *pReturnedSize = sizeof(tStateRecord);
    return QD_SUCCESS;
  }
  BYTE value[XPP_REPORT_SIZE] = {};
  const QD_STATUS status = XPPGetRegister(pDevice, kResolutionRegister, value);
  if (status != QD_SUCCESS) return status;
  const UCHAR code = value[0];
  ULONG dpi = 0;
  if (code >= 1 && code <= 11) {
    dpi = kFixed[code];
  } else if (code >= kNativeCode) {
    UCHAR ordinal = kNativeCode;
    for (ULONG bit = 0; bit < 27; ++bit) {
      if (!((marked >> bit) & 1)) continue;
      if (ordinal > code) break;
      dpi = kNative[bit];
      ++ordinal;
    }
  }
  if (dpi == 0) return QD_DEVICE_RETURNED_INVALID_DATA;
  pRecord->ulValue = dpi;
  *pReturnedSize = sizeof(tStateRecord);
  return QD_SUCCESS;
}

QD_STATUS XPPMseSetSensorResolution(tDevice* pDevice, void* pData, ULONG* /*pReturnedSize*/) {
  CheckMouse(pDevice);
  const auto* pRecord = static_cast<const tStateRecord*>(pData);
  if (pRecord->ulValue == 0) {
    const QD_STATUS status = XPPRestoreRegister(pDevice, kResolutionRegister, 0);
    TraceUnexpected(status);
    return status;
  }
  const ULONG marked = Native(pDevice);
  const ULONG count = CountMarked(marked);
  if (count == 0) return QD_DEVICE_NOT_CAPABLE;
  if (count == 1 && OnlyMarked(marked) == pRecord->ulValue) return QD_SUCCESS;
  const UCHAR code = CodeOf(marked, pRecord->ulValue);
  if (code == 0) return QD_INVALID_PARAMETER;
  BYTE value[XPP_REPORT_SIZE] = {code};
  const QD_STATUS status = XPPSetRegister(pDevice, kResolutionRegister, value, nullptr, XPP_SET_FETCH_ORIGINAL);
  if (XppCap(pDevice, QD_CAP_RES) & kEnsureResolution) XppInfo(pDevice)->ucEnsureResolution = code;
  TraceUnexpected(status);
  return status;
}

QD_STATUS XPPMseGetSensorToggle(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  CheckMouse(pDevice);
  auto* pRecord = static_cast<tToggleRecord*>(pData);
  BYTE value[XPP_REPORT_SIZE] = {};
  const QD_STATUS status = XPPGetRegister(pDevice, kToggleRegister, value);
  if (status != QD_SUCCESS) return status;
  const ULONG marked = Native(pDevice);
  pRecord->ulResolutionA = ResolutionOfCode(marked, value[0]);
  pRecord->ulResolutionB = ResolutionOfCode(marked, value[1]);
  pRecord->ulButtonA = value[2] & 0x0F;
  pRecord->ulButtonB = value[2] >> 4;
  *pReturnedSize = sizeof(tToggleRecord);
  return QD_SUCCESS;
}

QD_STATUS XPPMseSetSensorToggle(tDevice* pDevice, void* pData, ULONG* /*pReturnedSize*/) {
  CheckMouse(pDevice);
  const auto* pRecord = static_cast<const tToggleRecord*>(pData);
  if (!(XppCap(pDevice, QD_CAP_RCB) & kHasToggle)) return QD_DEVICE_NOT_CAPABLE;
  QD_STATUS status;
  if (!pRecord->ulResolutionA && !pRecord->ulResolutionB && !pRecord->ulButtonA && !pRecord->ulButtonB) {
    status = XPPRestoreRegister(pDevice, kToggleRegister, 0);
  } else {
    const ULONG marked = Native(pDevice);
    BYTE value[XPP_REPORT_SIZE] = {CodeOf(marked, pRecord->ulResolutionA), CodeOf(marked, pRecord->ulResolutionB),
                                   static_cast<BYTE>((pRecord->ulButtonA & 0x0F) | pRecord->ulButtonB << 4)};
    status = XPPSetRegister(pDevice, kToggleRegister, value, nullptr, XPP_SET_FETCH_ORIGINAL);
  }
  QD_ASSERT(status == QD_SUCCESS);
  return status;
}

namespace {
// Byte `which` of register 0x64; 0 means the mouse has no such setting.
QD_STATUS GetRateByte(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG which) {
  CheckMouse(pDevice);
  BYTE value[XPP_REPORT_SIZE] = {};
  const QD_STATUS status = XPPGetRegister(pDevice, kRateRegister, value);
  if (status != QD_SUCCESS) return status;
  if (value[which] == 0) return QD_DEVICE_NOT_CAPABLE;
  static_cast<tStateRecord*>(pData)->ulValue = value[which];
  *pReturnedSize = sizeof(tStateRecord);
  return QD_SUCCESS;
}
}  // namespace

QD_STATUS XPPMseGetReportRate(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  return GetRateByte(pDevice, pData, pReturnedSize, 0);
}

QD_STATUS XPPMseGetSleepSettings(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  return GetRateByte(pDevice, pData, pReturnedSize, 1);
}

QD_STATUS XPPMseSetReportRate(tDevice* pDevice, void* pData, ULONG* /*pReturnedSize*/) {
  CheckMouse(pDevice);
  auto* pRecord = static_cast<tStateRecord*>(pData);
  const ULONG rate = pRecord->ulValue;
  if (rate == 0 || rate > kRateMax) return QD_INVALID_PARAMETER;
  BYTE value[XPP_REPORT_SIZE] = {static_cast<BYTE>(rate)};
  const QD_STATUS status = XPPSetRegister(pDevice, kRateRegister, value, nullptr, 0);
  if (status != QD_SUCCESS) return status;
  pDevice->mse.dwReportRate = rate;
  pDevice->mse.dwSettingsFlags |= kKnownReportRate;
  // The other modules that serve the function for this mouse learn the rate.
  if (g_pDevMgrApi->QD_DeviceControl) g_pDevMgrApi->QD_DeviceControl(pDevice->DUID, QD_SET_MOUSE_REPORT_RATE_ACC, pRecord);
  return status;
}

QD_STATUS XPPMseSetSleepSettings(tDevice* pDevice, void* pData, ULONG* /*pReturnedSize*/) {
  CheckMouse(pDevice);
  const ULONG setting = static_cast<const tStateRecord*>(pData)->ulValue;
  if (setting == 0 || setting > kSleepMax) return QD_INVALID_PARAMETER;
  BYTE value[XPP_REPORT_SIZE] = {0, static_cast<BYTE>(setting)};
  const QD_STATUS status = XPPSetRegister(pDevice, kRateRegister, value, nullptr, 0);
  if (status != QD_SUCCESS) return status;
  pDevice->mse.dwSleepSetting = setting;
  pDevice->mse.dwSettingsFlags |= kKnownSleep;
  return status;
}

QD_STATUS XPPMseSetHScrollSpeed(tDevice* pDevice, void* pData, ULONG* /*pReturnedSize*/) {
  CheckMouse(pDevice);
  const auto* pRecord = static_cast<const tHScrollSpeedRecord*>(pData);
  const float s = pRecord->fSpeed, a = pRecord->fAcceleration;
  if (!Within(a, 0.0f, kAccelerationMax) || !Within(s, 0.0f, kFactorMax) || !Within(s * a, 0.0f, kFactorMax) ||
      !Within(s / a, 0.0f, kFactorMax))
    return QD_INVALID_PARAMETER;
  XppInfo(pDevice)->kind.mse.HScroll.SpeedFactor = Pair(Fixed88(s * a), Fixed88(s / a));
  return QD_SUCCESS;
}

QD_STATUS XPPMseGetHScrollSpeed(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  CheckMouse(pDevice);
  auto* pRecord = static_cast<tHScrollSpeedRecord*>(pData);
  const ULONG factor = XppInfo(pDevice)->kind.mse.HScroll.SpeedFactor;
  const double speed = std::sqrt(Low88(factor) * High88(factor));
  pRecord->fSpeed = static_cast<float>(speed);
  pRecord->fAcceleration = static_cast<float>(Ratio(Low88(factor), speed));
  *pReturnedSize = sizeof(tHScrollSpeedRecord);
  return QD_SUCCESS;
}

QD_STATUS XPPMseSetHScrollAcceleration(tDevice* pDevice, void* pData, ULONG* /*pReturnedSize*/) {
  CheckMouse(pDevice);
  const auto* pRecord = static_cast<const tHScrollAccelerationRecord*>(pData);
  tScrollModifier& h = XppInfo(pDevice)->kind.mse.HScroll;
  if (pRecord->bEnable) {
    const float m = static_cast<float>(pRecord->ulMinSpeed), M = static_cast<float>(pRecord->ulMaxSpeed);
    const float f = pRecord->fMaxFactor, a = pRecord->fAcceleration;
    // Beyond the ranges the stored 16-bit speeds and 8.8 factors would wrap.
    if (pRecord->ulMinSpeed >= pRecord->ulMaxSpeed || !(f >= 1.0f && f <= kFactorMax) ||
        !Within(a, 0.0f, kAccelerationMax) || !(f * a <= kFactorMax && f / a <= kFactorMax) ||
        !(M * a <= kSpeedMax && M / a <= kSpeedMax))
      return QD_INVALID_PARAMETER;
    h.LowSpeed = Pair(static_cast<ULONG>(m / a), static_cast<ULONG>(m * a));
    h.HighSpeed = Pair(static_cast<ULONG>(M / a), static_cast<ULONG>(M * a));
    h.MaxFactor = Pair(Fixed88(f * a), Fixed88(f / a));
  }
  h.bAccelerate = pRecord->bEnable;
  return QD_SUCCESS;
}

QD_STATUS XPPMseGetHScrollAcceleration(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  CheckMouse(pDevice);
  auto* pRecord = static_cast<tHScrollAccelerationRecord*>(pData);
  const tScrollModifier& h = XppInfo(pDevice)->kind.mse.HScroll;
  auto speed = [](ULONG pair) {
    return static_cast<ULONG>(std::sqrt(static_cast<double>(pair & 0xFFFF) * static_cast<double>(pair >> 16)));
  };
  const double factor = std::sqrt(Low88(h.MaxFactor) * High88(h.MaxFactor));
  pRecord->bEnable = h.bAccelerate;
  pRecord->ulMinSpeed = speed(h.LowSpeed);
  pRecord->ulMaxSpeed = speed(h.HighSpeed);
  pRecord->fMaxFactor = static_cast<float>(factor);
  pRecord->fAcceleration = static_cast<float>(Ratio(Low88(h.MaxFactor), factor));
  *pReturnedSize = sizeof(tHScrollAccelerationRecord);
  return QD_SUCCESS;
}

QD_STATUS XPPMseSetAirFeature(tDevice* pDevice, void* pData, ULONG* /*pReturnedSize*/) {
  CheckMouse(pDevice);
  const auto* r = static_cast<const tAirFeatureRecord*>(pData);
  QD_ASSERT(r->ulReserved == 0);
  BYTE value[XPP_REPORT_SIZE] = {static_cast<BYTE>(((r->ulFeature + 1) & 0x0F) | ((r->ulMode + 1) & 0x0F) << 4)};
  if (r->ulMode != kAirModeByteOnly) {
    if (r->ulSensitivity > kAirPercentMax || r->ulFeedback > kAirPercentMax) return QD_INVALID_PARAMETER;
    value[1] = static_cast<BYTE>((r->ulOption & 0x0F) | ((r->ulDirection + 1) & 0x0F) << 4);
    value[2] = static_cast<BYTE>(((r->ulSensitivity * 14 / 100 + 1) & 0x0F) | ((r->ulFeedback * 13 / 100 + 1) & 0x0F) << 4);
  }
  return XPPSetRegister(pDevice, kAirRegister, value, nullptr, 0);
}

QD_STATUS XPPMseGetAirFeature(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  CheckMouse(pDevice);
  auto* r = static_cast<tAirFeatureRecord*>(pData);
  BYTE value[XPP_REPORT_SIZE] = {static_cast<BYTE>((r->ulFeature + 1) & 0x0F)};
  const QD_STATUS status = XPPGetRegister(pDevice, kAirRegister, value);
  if (status != QD_SUCCESS) return status;
  r->ulMode = (value[0] >> 4) - 1u;
  r->ulOption = value[1] & 0x0F;
  r->ulDirection = (value[1] >> 4) - 1u;
  r->ulSensitivity = (value[2] & 0x0F) * 100u / 15;
  r->ulFeedback = (value[2] >> 4) * 100u / 14;
  r->ulReserved = 0;
  *pReturnedSize = sizeof(tAirFeatureRecord);
  return QD_SUCCESS;
}
