// The legacy mouse module's device functions: each becomes driver requests
// on the device's number, with the conversions between the driver layer's
// units and the driver's fixed-point words, the choice of a sensor
// resolution and the settings kept in the device record.
#include "ZephZw.h"

#include <cstring>
#include <iterator>

#include "DbgTrace.h"
#include "DrvMainData.h"
#include "QdCapabilities.h"
#include "QdDevice.h"
#include "QdFunctions.h"
#include "WheelPairs.h"

namespace {

// Kept settings of the device record (dwSettingsFlags).
constexpr DWORD SETTING_SMART_SCROLL = 0x10;
constexpr DWORD SETTING_RESOLUTION = 0x20;
constexpr DWORD SETTING_RES_CHANGE_BTN = 0x80;
constexpr DWORD SETTING_PRESCALER = 0x100;
constexpr DWORD SETTING_RESOLUTION_LIST = 0x200;
constexpr DWORD SETTING_RES_BUTTONS = 0x400;

// Driver parameters.
constexpr ULONG FN_RECEIVER_LOCK = 2, FN_BATTERY = 6, FN_SENSOR_INDEX = 19, FN_SET_SENSOR_INDEX = 20,
                FN_SMART_SCROLL = 24, FN_PRESCALER = 26, FN_SET_PRESCALER = 27, FN_REPORT_RATE = 29, FN_ICONS = 30,
                FN_HOPSCALE_TABLESIZE = 128, FN_HOPSCALE_INC_BTN = 129, FN_HOPSCALE_DEC_BTN = 130,
                FN_HOPSCALE_WRAP = 131, FN_GET_HOPSCALE_INDEX = 133, FN_SET_HOPSCALE_INDEX = 134,
                FN_HOPSCALE_SCALE = 135, FN_HOPSCALE_ENTRY_X = 144, FN_WHEEL_ACC = 160, FN_WHEEL_MIN = 161,
                FN_WHEEL_MAX = 162, FN_WHEEL_FACTOR = 163, FN_SNAP_THRESHOLD = 164, FN_SNAP_DELAY = 165,
                FN_DROP_RATE = 166, FN_DROP_THRESHOLD = 167, FN_WHEEL_SPEED = 168, FN_SNAP_FLAGS = 169;
constexpr ULONG FN_DRIVER_SPEED_ACCEL = 1025;
constexpr ULONG SNAP_STOP_ENABLED = 1, SNAP_STOP_SIGNAL_EVENT = 2, TGW_SNAP_STOP = 0x100;
constexpr ULONG RES_BITS = 0x0FFFFFFF;
constexpr ULONG FIXED_ONE = 4096;  // 4.12
constexpr ULONG MAX_LIST = 16;
constexpr ULONG MAX_RES_BUTTON = 16;

constexpr ULONG kSensorIndex[] = {0, 100, 200, 400, 800, 1200, 1600};
// The resolutions named by the bits of RES, in bit order.
constexpr ULONG kHardwareResolution[] = {100,  200,  300,  400,  500,  600,  700,  800,  900,
                                         1000, 1100, 1200, 1300, 1400, 1500, 1600, 1800, 2000,
                                         2200, 2400, 2600, 2800, 3000, 3200, 3600, 4000, 5700};

// Records of the functions, after their size word.
struct ValueRec { ULONG ulSize, ulValue; };
struct PairRec { ULONG ulSize, ulFirst, ulSecond; };
struct SwapRec { ULONG ulSize, ulUnused[2], ulSwap; };
struct ResolutionRec { ULONG ulSize, ulResolution, ulSensor, ulReserved; };
struct ResolutionXYRec { ULONG ulSize, ulX, ulY, ulSensor, ulReserved; };
struct ResButtonsRec { ULONG ulSize, ulButtonIncrease, ulButtonDecrease, ulFlags; };
struct WheelAccRec { ULONG ulSize, ulEnable, ulMin, ulMax; float MaxAcc, Offset; };
struct WheelFilterRec { ULONG ulSize, SnapStopThreshold, SnapStopDelay, ulDropThreshold, ulDropRate; };
struct WheelSpeedRec { ULONG ulSize; float Speed, Offset; };
struct DisplayControlRec { ULONG ulSize, ulKind, ulIcons, ulReserved; };
#pragma pack(push, 4)
struct InUseRec { ULONG ulSize, ulUnused; ULONGLONG hEvent; };
struct TimeStampRec { ULONG ulUnused[2]; QD_DUID DUID; ULONGLONG ullTimeStamp; };
#pragma pack(pop)
static_assert(sizeof(WheelAccRec) == 24 && sizeof(InUseRec) == 16 && sizeof(TimeStampRec) == 24);
static_assert(sizeof(tMouseResolutionList) == 140);

// The driver's request records.
struct DevRequest { LONG lStatus; ULONG ulDevice, ulFirst, ulSecond; };
#pragma pack(push, 4)
struct HandleRequest { LONG lStatus; ULONG ulDevice; ULONGLONG hEvent; };
struct LastMovedRequest { LONG lStatus; ULONG ulReserved, ulDevice, ulReserved2; };
struct TimeStampRequest { LONG lStatus; ULONG ulDevice; ULONGLONG ullTimeStamp; };
#pragma pack(pop)

ULONG Number(tDevice* pDevice) { return GlidemarkInfo(pDevice)->ulDeviceNumber; }
ULONG Cap(tDevice* pDevice, ULONG cap) { return g_pDevMgrApi->DeviceGetCapability(pDevice, cap, QD_CAP_OWN); }
void CheckMouse(tDevice* pDevice) { QD_ASSERT(pDevice->DeviceType == QD_DEVICETYPE_MOUSE); }
bool OwnedByReportModule(tDevice* pDevice) { return (pDevice->UMDcreated & (1u << UMD_XRPP)) != 0; }

// A request on the device's number: 12 bytes with one word, 16 with two.
QD_STATUS Request(ULONG n, tDevice* pDevice, DWORD dwLength, DevRequest* r) {
  r->lStatus = 0;
  r->ulDevice = Number(pDevice);
  return MouseIoCall(n, r, dwLength);
}
// A get of the driver's one or two answer words into the record's fields.
QD_STATUS GetWords(ULONG n, tDevice* pDevice, DWORD dwLength, ULONG* pFirst, ULONG* pSecond, ULONG ulSize,
                   ULONG* pReturnedSize, ULONG ulFirstIn = 0) {
  DevRequest r = {0, 0, ulFirstIn, 0};
  const QD_STATUS status = Request(n, pDevice, dwLength, &r);
  if (status != QD_SUCCESS) return status;
  if (pFirst != nullptr) *pFirst = r.ulFirst;
  if (pSecond != nullptr) *pSecond = r.ulSecond;
  *pReturnedSize = ulSize;
  return QD_SUCCESS;
}
QD_STATUS SetWords(ULONG n, tDevice* pDevice, DWORD dwLength, ULONG ulFirst, ULONG ulSecond = 0) {
  DevRequest r = {0, 0, ulFirst, ulSecond};
  return Request(n, pDevice, dwLength, &r);
}

QD_STATUS Param(tDevice* pDevice, ULONG ulParam, ULONG* pValue) {
  return MouseIoGetParam(Number(pDevice), ulParam, pValue);
}
QD_STATUS SetParam(tDevice* pDevice, ULONG ulParam, ULONG ulValue) {
  return MouseIoSetParam(Number(pDevice), ulParam, ulValue);
}

// The request of another module (or of this one) of the device, through
// the main process.
QD_STATUS DeviceValue(tDevice* pDevice, ULONG function, ULONG* pValue) {
  ValueRec r = {sizeof r, *pValue};
  const QD_STATUS status = g_pDevMgrApi->QD_DeviceControl(pDevice->DUID, function, &r);
  *pValue = r.ulValue;
  return status;
}

void SetFlag(tDevice* pDevice, DWORD bits) { pDevice->mse.dwSettingsFlags |= bits; }
void ClearFlag(tDevice* pDevice, DWORD bits) { pDevice->mse.dwSettingsFlags &= ~bits; }

// The sensor resolution for a target: the first supported of at least it,
// else the largest supported; 0 when RES names none.
ULONG SensorFor(ULONG ulRes, ULONG ulTarget) {
  ULONG ulLast = 0;
  for (ULONG bit = 0; bit < std::size(kHardwareResolution); ++bit) {
    if (!(ulRes & (1u << bit))) continue;
    ulLast = kHardwareResolution[bit];
    if (ulLast >= ulTarget) return ulLast;
  }
  return ulLast;
}

QD_STATUS GetBatteryStatus(tDevice* pDevice, ULONG* pRecord, ULONG* pReturnedSize) {
  ULONG ulValue = 0;
  const QD_STATUS status = Param(pDevice, FN_BATTERY, &ulValue);
  if (status != QD_SUCCESS) return status;
  QD_TRACE("MouseIoGetBatteryStatus - BEFORE : 0x%X.\n", static_cast<unsigned>(pDevice->ulBatteryStatus));
  GlidemarkUpdateBattery(pDevice, ulValue);
  QD_TRACE("MouseIoGetBatteryStatus - AFTER : 0x%X.\n", static_cast<unsigned>(pDevice->ulBatteryStatus));
  pRecord[1] = (pDevice->ulBatteryStatus >> 8) & 0xFF;
  pRecord[2] = pDevice->ulBatteryStatus & 0xFF;
  *pReturnedSize = 12;
  return QD_SUCCESS;
}

QD_STATUS SetReceiverLock(tDevice* pDevice, const ValueRec* r) {
  if (r->ulValue != 1 && r->ulValue != 2) return QD_INVALID_PARAMETER;
  return SetParam(pDevice, FN_RECEIVER_LOCK, r->ulValue == 1 ? 1 : 0);
}

// Smart scroll and the resolution-change buttons share parameter 24.
QD_STATUS SetButtonFeature(tDevice* pDevice, const ValueRec* r, BOOL* pKept, DWORD flag, const char* name) {
  CheckMouse(pDevice);
  if (OwnedByReportModule(pDevice)) return QD_FORWARD_TO_ANOTHER_UMD;
  if ((pDevice->mse.dwSettingsFlags & flag) && *pKept == static_cast<BOOL>(r->ulValue)) {
    QD_TRACE("%s - SMS(%d) SKIPPED (Already good).\n", name, static_cast<int>(r->ulValue));
    return QD_SUCCESS;
  }
  const QD_STATUS status = SetParam(pDevice, FN_SMART_SCROLL, r->ulValue);
  if (status == QD_SUCCESS) {
    *pKept = static_cast<BOOL>(r->ulValue);
    SetFlag(pDevice, flag);
  }
  return status;
}

QD_STATUS SetSensorResolution(tDevice* pDevice, const ValueRec* r) {
  CheckMouse(pDevice);
  if (OwnedByReportModule(pDevice)) return QD_FORWARD_TO_ANOTHER_UMD;
  const ULONG ulWanted = r->ulValue == 1800 ? 1600 : r->ulValue;
  for (ULONG index = 1; index < std::size(kSensorIndex); ++index)
    if (kSensorIndex[index] == ulWanted) return SetParam(pDevice, FN_SET_SENSOR_INDEX, index);
  return QD_INVALID_PARAMETER;
}

QD_STATUS GetSensorResolution(tDevice* pDevice, ValueRec* r, ULONG* pReturnedSize) {
  CheckMouse(pDevice);
  if (OwnedByReportModule(pDevice)) return QD_FORWARD_TO_ANOTHER_UMD;
  ULONG index = 0;
  const QD_STATUS status = Param(pDevice, FN_SENSOR_INDEX, &index);
  if (status != QD_SUCCESS) return status;
  if (index >= std::size(kSensorIndex)) return QD_DEVICE_RETURNED_INVALID_DATA;
  r->ulValue = kSensorIndex[index];
  // Index 6 stands for the sensor's own top resolution, 1600 or 1800.
  if (r->ulValue == 1600) {
    const ULONG ulRes = Cap(pDevice, QD_CAP_RES) & RES_BITS;
    for (ULONG bit = 0; bit < std::size(kHardwareResolution); ++bit)
      if ((ulRes & (1u << bit)) && (kHardwareResolution[bit] == 1600 || kHardwareResolution[bit] == 1800)) {
        r->ulValue = kHardwareResolution[bit];
        break;
      }
  }
  *pReturnedSize = sizeof *r;
  return QD_SUCCESS;
}

// The report-rate compensation: both factors in 4.12, 0 read as 1.0.
QD_STATUS WriteReportRate(tDevice* pDevice) {
  tGlidemarkDeviceInfo* pInfo = GlidemarkInfo(pDevice);
  if (pInfo->ulResolutionFactor == 0) pInfo->ulResolutionFactor = FIXED_ONE;
  if (pInfo->ulReportRateFactor == 0) pInfo->ulReportRateFactor = FIXED_ONE;
  return SetParam(pDevice, FN_REPORT_RATE, (pInfo->ulResolutionFactor * pInfo->ulReportRateFactor) >> 12);
}

QD_STATUS SetReportRateAcc(tDevice* pDevice, const ValueRec* r) {
  CheckMouse(pDevice);
  if (r->ulValue == 0) return QD_INVALID_PARAMETER;
  GlidemarkInfo(pDevice)->ulReportRateFactor = 32768 / r->ulValue;
  return WriteReportRate(pDevice);
}

QD_STATUS SetResolutionXY(tDevice* pDevice, ResolutionXYRec* r, ULONG* pReturnedSize) {
  CheckMouse(pDevice);
  const ULONG ulRes = Cap(pDevice, QD_CAP_RES) & RES_BITS;
  if (ulRes == 0 || r->ulX == 0 || r->ulY == 0) return QD_DEVICE_NOT_CAPABLE;
  const ULONG ulTarget = r->ulX > r->ulY ? r->ulX : r->ulY;
  const ULONG S = SensorFor(ulRes, ulTarget);
  if (S == 0 || S * 10 < ulTarget) return QD_INVALID_PARAMETER;
  const ULONG PX = r->ulX * FIXED_ONE / S, PY = r->ulY * FIXED_ONE / S;
  QD_TRACE("MouseIoSetResolutionXY - PrescalerX:%d.%d (0x%04X).\n", static_cast<int>(PX >> 12),
           static_cast<int>(((PX & 0xFFF) * 10000) >> 12), static_cast<unsigned>(PX));
  QD_STATUS status = QD_SUCCESS;
  if (pDevice->mse.dwSettingsFlags & SETTING_RESOLUTION_LIST) {
    status = SetParam(pDevice, FN_HOPSCALE_TABLESIZE, 0);
    if (status != QD_SUCCESS) return status;
    ClearFlag(pDevice, SETTING_RESOLUTION_LIST | SETTING_RES_BUTTONS);
  }
  ULONG ulSensor = S;
  status = DeviceValue(pDevice, QD_SET_MOUSE_SENSOR_RESOLUTION, &ulSensor);
  if (status != QD_SUCCESS) return status;
  const ULONG ulPrescaler = PX == PY ? PX : (PX | PY << 16);
  status = SetParam(pDevice, FN_SET_PRESCALER, ulPrescaler);
  if (status != QD_SUCCESS) return status;
  pDevice->mse.dwPrescaler = ulPrescaler;
  SetFlag(pDevice, SETTING_PRESCALER);
  r->ulSensor = S;
  *pReturnedSize = 16;
  pDevice->mse.dwResolutionX = r->ulX;
  pDevice->mse.dwResolutionY = r->ulY;
  SetFlag(pDevice, SETTING_RESOLUTION);
  const ULONG ulAce = Cap(pDevice, QD_CAP_ACE);
  if (ulAce != 0 && ulTarget > ulAce) {
    GlidemarkInfo(pDevice)->ulResolutionFactor = ulAce * FIXED_ONE / ulTarget;
    WriteReportRate(pDevice);  // a compensation the driver refuses leaves the resolution set
  }
  return QD_SUCCESS;
}

QD_STATUS GetResolutionXY(tDevice* pDevice, ResolutionXYRec* r, ULONG* pReturnedSize) {
  CheckMouse(pDevice);
  if ((Cap(pDevice, QD_CAP_RES) & RES_BITS) == 0) return QD_DEVICE_NOT_CAPABLE;
  ULONG S = 0;
  QD_STATUS status = DeviceValue(pDevice, QD_GET_MOUSE_SENSOR_RESOLUTION, &S);
  if (status != QD_SUCCESS) return status;
  ULONG ulPrescaler = 0;
  status = Param(pDevice, FN_PRESCALER, &ulPrescaler);
  if (status != QD_SUCCESS) return status;
  const ULONG PX = ulPrescaler & 0xFFFF, PY = (ulPrescaler >> 16) != 0 ? ulPrescaler >> 16 : PX;
  r->ulSensor = S;
  r->ulX = (S * PX + 2048) >> 12;
  r->ulY = (S * PY + 2048) >> 12;
  *pReturnedSize = 16;
  ULONG ulScale = 0;
  if (Param(pDevice, FN_HOPSCALE_SCALE, &ulScale) == QD_SUCCESS && ulScale != 0) {
    r->ulX = (r->ulX * (ulScale & 0xFFFF) + 2048) >> 12;
    r->ulY = (r->ulY * (ulScale >> 16) + 2048) >> 12;
  }
  return QD_SUCCESS;
}

QD_STATUS SetResolution(tDevice* pDevice, ResolutionRec* r, ULONG* pReturnedSize) {
  // 0 names no resolution: nothing is sent.
  if (r->ulResolution == 0) return QD_INVALID_PARAMETER;
  ResolutionXYRec xy = {sizeof xy, r->ulResolution, r->ulResolution, 0, 0};
  ULONG ulIgnored = 0;
  const QD_STATUS status = SetResolutionXY(pDevice, &xy, &ulIgnored);
  if (status == QD_SUCCESS) *pReturnedSize = 16;
  return status;
}

QD_STATUS GetResolution(tDevice* pDevice, ResolutionRec* r, ULONG* pReturnedSize) {
  ResolutionXYRec xy = {sizeof xy, 0, 0, 0, 0};
  ULONG ulIgnored = 0;
  const QD_STATUS status = GetResolutionXY(pDevice, &xy, &ulIgnored);
  if (status != QD_SUCCESS) return status;
  r->ulResolution = (xy.ulX + xy.ulY) / 2;
  r->ulSensor = xy.ulSensor;
  *pReturnedSize = 16;
  return QD_SUCCESS;
}

QD_STATUS Failed(const char* text, QD_STATUS status) {
  QD_ERROR(text, static_cast<unsigned>(status));
  return status;
}

QD_STATUS GetResolutionList(tDevice* pDevice, tMouseResolutionList* r, ULONG* pReturnedSize) {
  CheckMouse(pDevice);
  r->ulCurrentIndex = 0xFFFFFFFF;
  QD_STATUS status = Param(pDevice, FN_HOPSCALE_TABLESIZE, &r->ulResolutionCount);
  if (status != QD_SUCCESS)
    return Failed("MouseIoGetResolutionList error on FN_HOPSCALE_TABLESIZE, Exit %08X.\n", status);
  ULONG S = 0;
  status = DeviceValue(pDevice, QD_GET_MOUSE_SENSOR_RESOLUTION, &S);
  if (status != QD_SUCCESS)
    return Failed("MouseIoGetResolutionList error on MouseIoGetSensorResolution, Exit %08X.\n", status);
  for (ULONG i = 0; i < MAX_LIST; ++i) {
    ULONG ulEntry = 0;
    status = Param(pDevice, FN_HOPSCALE_ENTRY_X + i, &ulEntry);
    if (status != QD_SUCCESS)
      return Failed("MouseIoGetResolutionList error on FN_HOPSCALE_ENTRY_X, Exit %08X.\n", status);
    r->ulResolutionX[i] = ((ulEntry & 0xFFFF) * S + 2048) >> 12;
    r->ulResolutionY[i] = ((ulEntry >> 16) * S + 2048) >> 12;
  }
  *pReturnedSize = sizeof *r;
  return QD_SUCCESS;
}

QD_STATUS SetResolutionList(tDevice* pDevice, const tMouseResolutionList* r) {
  CheckMouse(pDevice);
  const ULONG N = r->ulResolutionCount;
  // The table has 16 entries: a longer list names entries it does not have.
  if (N > MAX_LIST) return QD_INVALID_PARAMETER;
  QD_STATUS status = QD_SUCCESS;
  if (N != 0) {
    status = SetParam(pDevice, FN_SET_PRESCALER, FIXED_ONE);
    if (status != QD_SUCCESS) return status;
    ClearFlag(pDevice, SETTING_RESOLUTION | SETTING_PRESCALER);
    ULONG M = 0;
    for (ULONG i = 0; i < N; ++i) {
      if (r->ulResolutionX[i] > M) M = r->ulResolutionX[i];
      if (r->ulResolutionY[i] > M) M = r->ulResolutionY[i];
    }
    const ULONG S = SensorFor(Cap(pDevice, QD_CAP_RES) & RES_BITS, M);
    if (S == 0 || S * 10 < M) {
      QD_ERROR("MouseIoSetResolutionList requested resolution %d invalid\n", static_cast<int>(M));
      return QD_INVALID_PARAMETER;
    }
    ULONG ulSensor = S;
    DeviceValue(pDevice, QD_SET_MOUSE_SENSOR_RESOLUTION, &ulSensor);  // the table's scales are what count
    for (ULONG i = 0; i < N; ++i) {
      const ULONG ulEntry = ((r->ulResolutionX[i] * FIXED_ONE / S) & 0xFFFF) | (r->ulResolutionY[i] * FIXED_ONE / S) << 16;
      status = SetParam(pDevice, FN_HOPSCALE_ENTRY_X + i, ulEntry);
      if (status != QD_SUCCESS) {
        QD_ERROR("MouseIoSetResolutionList error on FN_SET_HOPSCALE_ENTRY_%d, Exit %08X.\n", static_cast<int>(i),
                 static_cast<unsigned>(status));
        return status;
      }
    }
  }
  status = SetParam(pDevice, FN_HOPSCALE_TABLESIZE, N);
  if (status != QD_SUCCESS)
    return Failed("MouseIoSetResolutionList error on FN_HOPSCALE_TABLESIZE, Exit %08X.\n", status);
  ULONG I = r->ulCurrentIndex;
  if (I == 0xFFFFFFFF) {
    status = Param(pDevice, FN_GET_HOPSCALE_INDEX, &I);
    if (status != QD_SUCCESS)
      return Failed("MouseIoSetResolutionList error on FN_GET_HOPSCALE_INDEX, Exit %08X.\n", status);
  }
  status = SetParam(pDevice, FN_SET_HOPSCALE_INDEX, I);
  if (status != QD_SUCCESS)
    return Failed("MouseIoSetResolutionList error on FN_SET_HOPSCALE_INDEX, Exit %08X.\n", status);
  pDevice->mse.mrlFlysettings = *r;
  pDevice->mse.mrlFlysettings.ulCurrentIndex = I;
  pDevice->mse.mrlFlysettingsNativeActive = FALSE;
  SetFlag(pDevice, SETTING_RESOLUTION_LIST);
  return QD_SUCCESS;
}

QD_STATUS SetResolutionIndex(tDevice* pDevice, const ValueRec* r) {
  CheckMouse(pDevice);
  ULONG ulIndex = r->ulValue;
  if (ulIndex == 0xFFFFFFFF) {
    const QD_STATUS status = Param(pDevice, FN_GET_HOPSCALE_INDEX, &ulIndex);
    if (status != QD_SUCCESS) return status;
  }
  const QD_STATUS status = SetParam(pDevice, FN_SET_HOPSCALE_INDEX, ulIndex);
  if (status == QD_SUCCESS) pDevice->mse.mrlFlysettings.ulCurrentIndex = ulIndex;
  return status;
}

QD_STATUS GetResolutionIndex(tDevice* pDevice, ValueRec* r, ULONG* pReturnedSize) {
  CheckMouse(pDevice);
  const QD_STATUS status = Param(pDevice, FN_GET_HOPSCALE_INDEX, &r->ulValue);
  if (status == QD_SUCCESS) {
    pDevice->mse.mrlFlysettings.ulCurrentIndex = r->ulValue;
    *pReturnedSize = sizeof *r;
  }
  return status;
}

// Button n of a mask: 1 + its lowest set bit, 0 for none.
ULONG ButtonOfMask(ULONG ulMask) {
  for (ULONG n = 1; n <= 32; ++n)
    if (ulMask & (1u << (n - 1))) return n;
  return 0;
}
ULONG MaskOfButton(ULONG n) { return n == 0 ? 0 : 1u << (n - 1); }

QD_STATUS GetResolutionButtons(tDevice* pDevice, ResButtonsRec* r, ULONG* pReturnedSize) {
  CheckMouse(pDevice);
  ULONG ulInc = 0, ulDec = 0, ulWrap = 0;
  QD_STATUS status = Param(pDevice, FN_HOPSCALE_INC_BTN, &ulInc);
  if (status != QD_SUCCESS)
    return Failed("MouseIoGetResolutionButtons error on FN_HOPSCALE_INC_BTN, Exit %08X.\n", status);
  status = Param(pDevice, FN_HOPSCALE_DEC_BTN, &ulDec);
  if (status != QD_SUCCESS)
    return Failed("MouseIoGetResolutionButtons error on FN_HOPSCALE_DEC_BTN, Exit %08X.\n", status);
  status = Param(pDevice, FN_HOPSCALE_WRAP, &ulWrap);
  if (status != QD_SUCCESS) return Failed("MouseIoGetResolutionButtons error on FN_HOPSCALE_WRAP, Exit %08X.\n", status);
  const bool bFlags = r->ulSize >= 16;
  auto one = [&](ULONG ulMask, ULONG* pButton, ULONG flag) {
    *pButton = ButtonOfMask(ulMask);
    if (*pButton == 0 || !(ulWrap & MaskOfButton(*pButton))) return;
    if (bFlags)
      r->ulFlags |= flag;
    else
      *pButton += 100;
  };
  one(ulInc, &r->ulButtonIncrease, 1);
  one(ulDec, &r->ulButtonDecrease, 2);
  *pReturnedSize = bFlags ? 16 : 12;
  return QD_SUCCESS;
}

QD_STATUS SetResolutionButtons(tDevice* pDevice, const ResButtonsRec* r) {
  CheckMouse(pDevice);
  ULONG inc = r->ulButtonIncrease, dec = r->ulButtonDecrease, flags = 0;
  if (r->ulSize >= 16) {
    flags = r->ulFlags;
  } else {
    flags = (dec > 100 ? 2u : 0u) | (inc > 100 ? 1u : 0u);
    inc %= 100;
    dec %= 100;
  }
  // The masks are of 16 buttons.
  if (inc > MAX_RES_BUTTON || dec > MAX_RES_BUTTON) return QD_INVALID_PARAMETER;
  const ULONG ulIncMask = MaskOfButton(inc), ulDecMask = MaskOfButton(dec);
  QD_STATUS status = SetParam(pDevice, FN_HOPSCALE_DEC_BTN, ulDecMask);
  if (status != QD_SUCCESS)
    return Failed("MouseIoSetResolutionButtons error on FN_HOPSCALE_DEC_BTN, Exit %08X.\n", status);
  status = SetParam(pDevice, FN_HOPSCALE_INC_BTN, ulIncMask);
  if (status != QD_SUCCESS)
    return Failed("MouseIoSetResolutionButtons error on FN_HOPSCALE_INC_BTN, Exit %08X.\n", status);
  status = SetParam(pDevice, FN_HOPSCALE_WRAP, ((flags & 1) ? ulIncMask : 0) | ((flags & 2) ? ulDecMask : 0));
  if (status != QD_SUCCESS)
    return Failed("MouseIoSetResolutionButtons error on FN_HOPSCALE_WRAP, Exit %08X.\n", status);
  pDevice->mse.mrlFlysettingsButtons = {16, inc, dec, flags};
  SetFlag(pDevice, SETTING_RES_BUTTONS);
  pDevice->mse.mrlFlysettingsNativeActive = FALSE;
  return QD_SUCCESS;
}

QD_STATUS GetWheelAcceleration(tDevice* pDevice, WheelAccRec* r, ULONG* pReturnedSize) {
  CheckMouse(pDevice);
  ULONG v[4] = {};
  for (ULONG i = 0; i < 4; ++i) {
    const QD_STATUS status = Param(pDevice, FN_WHEEL_ACC + i, &v[i]);
    if (status != QD_SUCCESS) return status;
  }
  r->ulEnable = v[0] != 0;
  r->ulMin = WheelFromIntegerPair(v[1]);
  r->ulMax = WheelFromIntegerPair(v[2]);
  WheelFromSplitPair(v[3], &r->MaxAcc, &r->Offset);
  *pReturnedSize = sizeof *r;
  return QD_SUCCESS;
}

QD_STATUS SetWheelAcceleration(tDevice* pDevice, const WheelAccRec* r) {
  CheckMouse(pDevice);
  if (r->ulEnable != 0) {
    if (!WheelAccelerationValid(r->ulMin, r->ulMax, r->MaxAcc, r->Offset)) {
      QD_TRACE("MouseIoSetWheelAcceleration - Invalid Parameter.\n");
      return QD_INVALID_PARAMETER;
    }
    const ULONG words[3] = {WheelIntegerPair(r->ulMin, r->Offset), WheelIntegerPair(r->ulMax, r->Offset),
                            WheelSplitPair(r->MaxAcc, r->Offset)};
    for (ULONG i = 0; i < 3; ++i) {
      const QD_STATUS status = SetParam(pDevice, FN_WHEEL_MIN + i, words[i]);
      if (status != QD_SUCCESS) return status;
    }
  }
  return SetParam(pDevice, FN_WHEEL_ACC, r->ulEnable);
}

QD_STATUS GetWheelSpeed(tDevice* pDevice, WheelSpeedRec* r, ULONG* pReturnedSize) {
  CheckMouse(pDevice);
  ULONG ulWord = 0;
  const QD_STATUS status = Param(pDevice, FN_WHEEL_SPEED, &ulWord);
  if (status != QD_SUCCESS) return status;
  WheelFromSplitPair(ulWord, &r->Speed, &r->Offset);
  *pReturnedSize = sizeof *r;
  return QD_SUCCESS;
}

QD_STATUS SetWheelSpeed(tDevice* pDevice, const WheelSpeedRec* r) {
  CheckMouse(pDevice);
  if (!WheelSpeedValid(r->Speed, r->Offset)) {
    QD_TRACE("MouseIoSetWheelSpeed - Invalid Parameter.\n");
    return QD_INVALID_PARAMETER;
  }
  return SetParam(pDevice, FN_WHEEL_SPEED, WheelSplitPair(r->Speed, r->Offset));
}

QD_STATUS GetWheelFilter(tDevice* pDevice, WheelFilterRec* r, ULONG* pReturnedSize) {
  CheckMouse(pDevice);
  r->SnapStopThreshold = 0;
  r->SnapStopDelay = 0;
  ULONG ulFlags = 0, ulDelay = 0, ulThreshold = 0;
  QD_STATUS status = Param(pDevice, FN_SNAP_FLAGS, &ulFlags);
  if (status == QD_SUCCESS) status = Param(pDevice, FN_SNAP_DELAY, &ulDelay);
  if (status == QD_SUCCESS) status = Param(pDevice, FN_SNAP_THRESHOLD, &ulThreshold);
  if (status == QD_SUCCESS) {
    if (ulFlags & SNAP_STOP_ENABLED) {
      r->SnapStopThreshold = ulThreshold;
      r->SnapStopDelay = ulDelay;
    }
    QD_ASSERT(!(Cap(pDevice, QD_CAP_TGW) & TGW_SNAP_STOP) ||
              ((ulFlags & SNAP_STOP_SIGNAL_EVENT) && ulThreshold == 100 && ulDelay == 250));
  }
  const QD_STATUS rate = Param(pDevice, FN_DROP_RATE, &r->ulDropRate);
  const QD_STATUS threshold = Param(pDevice, FN_DROP_THRESHOLD, &r->ulDropThreshold);
  if (status == QD_SUCCESS) status = rate;
  if (status == QD_SUCCESS) status = threshold;
  if (status == QD_SUCCESS) *pReturnedSize = sizeof *r;
  return status;
}

QD_STATUS SetWheelFilter(tDevice* pDevice, const WheelFilterRec* r) {
  CheckMouse(pDevice);
  ULONG flags = 0, delay = 0, threshold = 0;
  if (r->SnapStopDelay != 0 && r->SnapStopThreshold != 0) {
    flags = SNAP_STOP_ENABLED | SNAP_STOP_SIGNAL_EVENT;
    delay = r->SnapStopDelay;
    threshold = r->SnapStopThreshold;
  } else if (Cap(pDevice, QD_CAP_TGW) & TGW_SNAP_STOP) {
    flags = SNAP_STOP_SIGNAL_EVENT;
    delay = 250;
    threshold = 100;
  }
  const ULONG params[5][2] = {{FN_SNAP_FLAGS, flags},
                              {FN_SNAP_DELAY, delay},
                              {FN_SNAP_THRESHOLD, threshold},
                              {FN_DROP_RATE, r->ulDropRate},
                              {FN_DROP_THRESHOLD, r->ulDropThreshold}};
  for (const auto& p : params) {
    const QD_STATUS status = SetParam(pDevice, p[0], p[1]);
    if (status != QD_SUCCESS) return status;
  }
  return QD_SUCCESS;
}

QD_STATUS SetDisplayControls(tDevice* pDevice, const DisplayControlRec* r) {
  if (r->ulKind != 1) return QD_INVALID_PARAMETER;
  ULONG ulValue = 0, ulTaken = 0;
  for (ULONG j = 0; j < 8 && ulTaken < 2; ++j) {
    if (!(pDevice->dsp.dwNewIcons & (1u << j))) continue;
    ulValue |= ((r->ulIcons >> (4 * j)) & 0xF) << (4 * ulTaken);
    ++ulTaken;
  }
  if (ulValue == 0) return QD_SUCCESS;
  QD_TRACE("MouseDisplayIoSetControls - SetIcon:0x%02X.\n", static_cast<unsigned>(ulValue));
  return SetParam(pDevice, FN_ICONS, ulValue);
}

// 1 when the driver took the handle; a walk goes on either way, so that
// every device gets it.
BOOL SetInUseEvent(tDevice* pDevice, ULONG_PTR, void* pContext) {
  const InUseRec* r = static_cast<const InUseRec*>(pContext);
  HandleRequest q = {0, Number(pDevice), r->hEvent};
  if (!MouseIoDeviceControl(588, &q, sizeof q)) {
    QD_ERROR("MouseIoSetTarvInUseEvent - DUID %08X failed.\n", static_cast<unsigned>(pDevice->DUID));
    return FALSE;
  }
  return TRUE;
}

QD_STATUS SetDriverType(const ULONG* pRecord) {
  const ULONG ulType = pRecord != nullptr ? pRecord[1] : 1;
  if (ulType != 0)
    QD_TRACE("MouseIoSetDriverType - Setting SpeedAccelto TRUE.\n");
  else
    QD_TRACE("MouseIoSetDriverType - Setting SpeedAccelto FALSE.\n");
  const QD_STATUS status = MouseIoSetDriverParam(FN_DRIVER_SPEED_ACCEL, ulType != 0 ? 1 : 0);
  InUseRec r = {sizeof r, 0, 0};
  if (pRecord != nullptr && ulType == 2 && g_pMain != nullptr)
    r.hEvent = reinterpret_cast<ULONG_PTR>(g_pMain->hTarvelloMouseInUseEvent);
  g_pDevMgrApi->DeviceParseList(
      [](tDevice* pDevice, ULONG_PTR, void* pContext) -> BOOL {
        SetInUseEvent(pDevice, 0, pContext);
        return TRUE;
      },
      0, &r, UMD_GLIDEMARK);
  return status;
}

// The DUID of this module's mouse of a driver number; -1 when none.
QD_DUID MouseOfNumber(ULONG ulNumber) {
  struct Ctx {
    ULONG ulNumber;
    QD_DUID duid;
  } ctx = {ulNumber, QD_INVALID_DUID_VALUE};
  g_pDevMgrApi->DeviceParseList(
      [](tDevice* pDevice, ULONG_PTR, void* p) -> BOOL {
        auto* c = static_cast<Ctx*>(p);
        if (pDevice->DeviceType != QD_DEVICETYPE_MOUSE || GlidemarkInfo(pDevice) == nullptr ||
            GlidemarkInfo(pDevice)->ulDeviceNumber != c->ulNumber)
          return TRUE;
        c->duid = pDevice->DUID;
        return FALSE;
      },
      0, &ctx, UMD_GLIDEMARK);
  return ctx.duid;
}

QD_STATUS GetLastMoved(QD_DUID* pDuid, ULONG* pReturnedSize) {
  *pDuid = QD_INVALID_DUID_VALUE;
  *pReturnedSize = sizeof *pDuid;
  LastMovedRequest q = {};
  if (MouseIoDeviceControl(274, &q, sizeof q) && q.lStatus == 0) *pDuid = MouseOfNumber(q.ulDevice);
  return QD_SUCCESS;
}

QD_STATUS GetTimeStamp(TimeStampRec* r, ULONG* pReturnedSize) {
  r->DUID = QD_INVALID_DUID_VALUE;
  *pReturnedSize = 8;
  TimeStampRequest q = {};
  if (MouseIoDeviceControl(288, &q, sizeof q) && q.lStatus == 0) {
    r->DUID = MouseOfNumber(q.ulDevice);
    r->ullTimeStamp = q.ullTimeStamp;
  }
  return QD_SUCCESS;
}

}  // namespace

QD_STATUS GlidemarkDeviceFunction(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize) {
  ULONG* w = static_cast<ULONG*>(pData);
  *pReturnedSize = 0;
  switch (function) {
    case QD_SEND_INPUT:
      QD_ASSERT(pDevice == nullptr);
      return QD_IOCONTROL_ERROR;
    case QD_GET_LAST_USED_DEVICE:
      QD_ASSERT(pDevice == nullptr);
      return pData == nullptr ? QD_INVALID_PARAMETER : GetLastMoved(static_cast<QD_DUID*>(pData), pReturnedSize);
    case QD_SET_MOUSE_DRIVER_TYPE:
      QD_ASSERT(pDevice == nullptr);
      return SetDriverType(w);
    case QD_GET_TIME_STAMP:
      return pData == nullptr ? QD_INVALID_PARAMETER : GetTimeStamp(static_cast<TimeStampRec*>(pData), pReturnedSize);
    default:
      break;
  }
  if (pDevice == nullptr || GlidemarkInfo(pDevice) == nullptr || pData == nullptr) return QD_INVALID_PARAMETER;
  switch (function) {
    case QD_GET_BATTERY_STATUS: return GetBatteryStatus(pDevice, w, pReturnedSize);
    case QD_GET_CHANNEL_STATUS: return GetWords(534, pDevice, 16, &w[1], nullptr, 8, pReturnedSize);
    case QD_GET_MOUSE_SPEED: CheckMouse(pDevice); return GetWords(516, pDevice, 16, &w[1], &w[2], 12, pReturnedSize);
    case QD_SET_MOUSE_SPEED: CheckMouse(pDevice); return SetWords(517, pDevice, 16, w[1], w[2]);
    case QD_GET_MOUSE_ACCELERATION: CheckMouse(pDevice); return GetWords(514, pDevice, 16, &w[1], nullptr, 8, pReturnedSize);
    case QD_SET_MOUSE_ACCELERATION: CheckMouse(pDevice); return SetWords(515, pDevice, 16, w[1]);
    case QD_GET_MOUSE_BUTTON_MAPPING:
      CheckMouse(pDevice);
      return GetWords(526, pDevice, 16, nullptr, &w[2], 12, pReturnedSize, w[1]);
    case QD_SET_MOUSE_BUTTON_MAPPING: CheckMouse(pDevice); return SetWords(527, pDevice, 16, w[1], w[2]);
    case QD_SET_MOUSE_BUTTON_SWAPPING:
      CheckMouse(pDevice);
      return SetWords(524, pDevice, 16, reinterpret_cast<SwapRec*>(w)->ulSwap, 0);
    case QD_GET_MOUSE_CHORDING_DELAY: CheckMouse(pDevice); return GetWords(543, pDevice, 12, &w[1], nullptr, 8, pReturnedSize);
    case QD_SET_MOUSE_CHORDING_DELAY:
      CheckMouse(pDevice);
      *pReturnedSize = 8;
      return SetWords(544, pDevice, 12, w[1]);
    case QD_GET_MOUSE_ORIENTATION: CheckMouse(pDevice); return GetWords(532, pDevice, 12, &w[1], nullptr, 8, pReturnedSize);
    case QD_SET_MOUSE_ORIENTATION: CheckMouse(pDevice); return SetWords(533, pDevice, 12, w[1]);
    case QD_SET_MOUSE_KEEN_SCROLL:
      return SetButtonFeature(pDevice, reinterpret_cast<ValueRec*>(w), &pDevice->mse.bSMSEnabled,
                              SETTING_SMART_SCROLL, "MouseIoSetKeenscroll");
    case QD_SET_MOUSE_RES_CHANGE_BTN:
      return SetButtonFeature(pDevice, reinterpret_cast<ValueRec*>(w), &pDevice->mse.bRCBEnabled,
                              SETTING_RES_CHANGE_BTN, "MouseIoSetResChangeBtn");
    case QD_GET_MOUSE_RESOLUTION: return GetResolution(pDevice, reinterpret_cast<ResolutionRec*>(w), pReturnedSize);
    case QD_SET_MOUSE_RESOLUTION: return SetResolution(pDevice, reinterpret_cast<ResolutionRec*>(w), pReturnedSize);
    case QD_GET_MOUSE_RESOLUTION_XY:
      return GetResolutionXY(pDevice, reinterpret_cast<ResolutionXYRec*>(w), pReturnedSize);
    case QD_SET_MOUSE_RESOLUTION_XY:
      return SetResolutionXY(pDevice, reinterpret_cast<ResolutionXYRec*>(w), pReturnedSize);
    case QD_GET_MOUSE_SENSOR_RESOLUTION:
      return GetSensorResolution(pDevice, reinterpret_cast<ValueRec*>(w), pReturnedSize);
    case QD_SET_MOUSE_SENSOR_RESOLUTION: return SetSensorResolution(pDevice, reinterpret_cast<ValueRec*>(w));
    case QD_SET_MOUSE_REPORT_RATE_ACC: return SetReportRateAcc(pDevice, reinterpret_cast<ValueRec*>(w));
    case QD_GET_MOUSE_RESOLUTION_LIST:
      return GetResolutionList(pDevice, reinterpret_cast<tMouseResolutionList*>(w), pReturnedSize);
    case QD_SET_MOUSE_RESOLUTION_LIST:
      return SetResolutionList(pDevice, reinterpret_cast<tMouseResolutionList*>(w));
    case QD_GET_MOUSE_RESOLUTION_INDEX:
      return GetResolutionIndex(pDevice, reinterpret_cast<ValueRec*>(w), pReturnedSize);
    case QD_SET_MOUSE_RESOLUTION_INDEX: return SetResolutionIndex(pDevice, reinterpret_cast<ValueRec*>(w));
    case QD_GET_MOUSE_RESOLUTION_BUTTONS:
      return GetResolutionButtons(pDevice, reinterpret_cast<ResButtonsRec*>(w), pReturnedSize);
    case QD_SET_MOUSE_RESOLUTION_BUTTONS:
      return SetResolutionButtons(pDevice, reinterpret_cast<ResButtonsRec*>(w));
    case QD_GET_MOUSE_WHEEL_ACCELERATION:
      return GetWheelAcceleration(pDevice, reinterpret_cast<WheelAccRec*>(w), pReturnedSize);
    case QD_SET_MOUSE_WHEEL_ACCELERATION:
      return SetWheelAcceleration(pDevice, reinterpret_cast<WheelAccRec*>(w));
    case QD_GET_MOUSE_WHEEL_FILTER:
      return GetWheelFilter(pDevice, reinterpret_cast<WheelFilterRec*>(w), pReturnedSize);
    case QD_SET_MOUSE_WHEEL_FILTER: return SetWheelFilter(pDevice, reinterpret_cast<WheelFilterRec*>(w));
    case QD_GET_MOUSE_WHEEL_SPEED: return GetWheelSpeed(pDevice, reinterpret_cast<WheelSpeedRec*>(w), pReturnedSize);
    case QD_SET_MOUSE_WHEEL_SPEED: return SetWheelSpeed(pDevice, reinterpret_cast<WheelSpeedRec*>(w));
    case QD_SET_MOUSE_IN_USE_EVENT:
      return SetInUseEvent(pDevice, 0, w) ? QD_SUCCESS : QD_IOCONTROL_ERROR;
    case QD_SET_RCV_LOCK_STATE: return SetReceiverLock(pDevice, reinterpret_cast<ValueRec*>(w));
    case QD_SET_RCV_FLOCK_STATE: return QD_DEVICE_NOT_CAPABLE;
    case QD_SET_DISPLAY_CONTROL: return SetDisplayControls(pDevice, reinterpret_cast<DisplayControlRec*>(w));
    default: return QD_NOT_IMPLEMENTED;
  }
}
