// The mouse filter's device functions: request records converted to the
// driver's parameter words and back, the built-in acceleration curves, the
// wheel resolution's phases, and the processing mode and in-use handle that
// follow the driver type.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "DbgTrace.h"
#include "DrvMainData.h"
#include "MouModule.h"
#include "QdCapabilities.h"
#include "QdDevice.h"
#include "QdFunctions.h"
#include "UmdContract.h"
#include "WheelPairs.h"

namespace {

struct SpeedRec { ULONG ulSize, ulSpeedX, ulSpeedY; };
struct ValueRec { ULONG ulSize, ulValue; };  // acceleration, orientation, report rate, driver type, chording delay
struct WheelAccRec { ULONG ulSize, ulEnable, ulMin, ulMax; float MaxAcc, Offset; };
struct WheelFilterRec { ULONG ulSize, SnapStopThreshold, SnapStopDelay, ulDropThreshold, ulDropRate; };
struct WheelSpeedRec { ULONG ulSize; float Speed, Offset; };
struct CurveRec { ULONG ulSize, ulCurve, ulCount, ulPoint[32]; };
struct WheelResRec { ULONG ulSize, ulState, ulWheelResolution; };
#pragma pack(push, 4)
struct InUseRec { ULONG ulSize, ulReserved; ULONGLONG hEvent; };
struct InUseParam { ULONG id; ULONGLONG hEvent; };
#pragma pack(pop)
static_assert(sizeof(CurveRec) == 140 && sizeof(WheelAccRec) == 24 && sizeof(InUseRec) == 16);
static_assert(sizeof(InUseParam) == 12);

constexpr ULONG SNAP_STOP_ENABLED = 1, SNAP_STOP_SIGNAL_EVENT = 2;
constexpr ULONG kSnapStopWheel = 0x100;
constexpr ULONG kMaxCurvePoints = 32;
constexpr ULONG kSpeedLimit = 800;  // 800 and more no longer fit the driver's 16-bit halves

// The module's driver type: true for the maker's pointer processing.
volatile bool g_bDriverType = true;
// The device's curve lock, held for the scope; none for a device without its block.
class CurveLock {
 public:
  explicit CurveLock(tDevice* pDevice) {
    auto* pInfo = pDevice ? static_cast<MOUDEVINFO*>(pDevice->pUMDinfo[UMD_MOUFILT]) : nullptr;
    if (pInfo != nullptr && pInfo->bCurveLockReady) lock_ = &pInfo->curveLock;
    if (lock_) EnterCriticalSection(lock_);
  }
  ~CurveLock() {
    if (lock_) LeaveCriticalSection(lock_);
  }
  CurveLock(const CurveLock&) = delete;
  CurveLock& operator=(const CurveLock&) = delete;

 private:
  CRITICAL_SECTION* lock_ = nullptr;
};

constexpr ULONG P(ULONG lo, ULONG hi) { return hi << 16 | lo; }
const ULONG kCurve1[] = {P(16, 256), P(80, 320), P(112, 384), P(144, 448), P(176, 512), P(592, 576), P(624, 640),
                         P(656, 704), P(688, 768)};
const ULONG kCurve2[] = {P(16, 256), P(144, 320), P(192, 384), P(240, 448), P(288, 512), P(336, 576), P(384, 640),
                         P(432, 704), P(480, 768), P(528, 832), P(592, 896), P(656, 960), P(736, 1024)};
const ULONG kCurve3[] = {P(16, 256),  P(32, 320),  P(48, 384),   P(64, 448),   P(80, 512),   P(112, 576),
                         P(144, 640), P(176, 704), P(208, 768),  P(256, 832),  P(304, 896),  P(352, 960),
                         P(400, 1024), P(448, 1088), P(496, 1152), P(560, 1216), P(624, 1280), P(688, 1344),
                         P(768, 1408), P(848, 1472), P(960, 1536)};
const ULONG kCurve4[] = {P(0, 96),    P(16, 96),   P(48, 112),  P(80, 128),  P(128, 144), P(240, 160),
                         P(352, 176), P(384, 192), P(432, 224), P(512, 256), P(656, 256)};
const ULONG kCurve5[] = {P(0, 96),    P(16, 96),   P(48, 112),  P(80, 128), P(128, 176),
                         P(192, 208), P(368, 240), P(464, 272), P(656, 320)};
const ULONG kCurve6[] = {P(0, 96),    P(16, 96),   P(48, 112),  P(80, 128),  P(208, 224),
                         P(288, 256), P(368, 256), P(448, 256), P(592, 352), P(688, 384)};
struct DefaultCurve { const ULONG* pPoints; ULONG ulBytes; };
const DefaultCurve kDefaults[QD_ACCEL_CURVES] = {{kCurve1, sizeof kCurve1}, {kCurve2, sizeof kCurve2},
                                                 {kCurve3, sizeof kCurve3}, {kCurve4, sizeof kCurve4},
                                                 {kCurve5, sizeof kCurve5}, {kCurve6, sizeof kCurve6}};

QD_STATUS GetParam(tDevice* pDevice, ULONG id, void* pOut, ULONG size) {
  return UmdSendIoctl(pUmdGlobal, pDevice, IOCTL_RAWPDO_GET, &id, sizeof id, pOut, size, nullptr);
}
// The id followed by size bytes of value.
QD_STATUS SetParam(tDevice* pDevice, ULONG id, const void* pValue, ULONG size) {
  BYTE in[4 + 4 * (kMaxCurvePoints + 1)];
  memcpy(in, &id, sizeof id);
  memcpy(in + sizeof id, pValue, size);
  return UmdSendIoctl(pUmdGlobal, pDevice, IOCTL_RAWPDO_SET, in, sizeof id + size, nullptr, 0, nullptr);
}
QD_STATUS SetWord(tDevice* pDevice, ULONG id, ULONG value) { return SetParam(pDevice, id, &value, sizeof value); }

bool IsMouse(const tDevice* pDevice) { return pDevice != nullptr && pDevice->DeviceType == QD_DEVICETYPE_MOUSE; }
bool IsOwnMouse(const tDevice* pDevice) { return IsMouse(pDevice) && (pDevice->UMDcreated & (1u << UMD_MOUFILT)); }

QD_STATUS NotMouse() {
  QD_TRACE("exit, status=QD_INVALID_FUNCTION (DeviceType not QD_DEVICETYPE_MOUSE)\n");
  return QD_INVALID_FUNCTION;
}

QD_STATUS GetSpeed(tDevice* d, SpeedRec* r, ULONG* ret) {
  if (!IsMouse(d)) return NotMouse();
  ULONG word = 0;
  const QD_STATUS s = GetParam(d, ID_PARAMETER_SPEED, &word, sizeof word);
  if (s == QD_SUCCESS) {
    MouSpeedFromWord(word, &r->ulSpeedX, &r->ulSpeedY);
    *ret = sizeof *r;
  }
  return s;
}
QD_STATUS SetSpeed(tDevice* d, const SpeedRec* r) {
  if (!IsMouse(d)) return QD_INVALID_FUNCTION;
  if (r->ulSpeedX >= kSpeedLimit || r->ulSpeedY >= kSpeedLimit) return QD_INVALID_PARAMETER;
  return SetWord(d, ID_PARAMETER_SPEED, MouSpeedWord(r->ulSpeedX, r->ulSpeedY));
}

QD_STATUS GetAcceleration(tDevice* d, ValueRec* r, ULONG* ret) {
  if (!IsMouse(d)) return NotMouse();
  ULONG answer[33] = {};
  const QD_STATUS s = GetParam(d, ID_PARAMETER_ACCELERATION, answer, sizeof answer);
  if (s == QD_SUCCESS) {
    r->ulValue = answer[0];
    *ret = sizeof *r;
  }
  return s;
}

QD_STATUS GetCurve(tDevice* d, CurveRec* r, ULONG* ret) {
  if (!IsMouse(d)) return NotMouse();
  if (r->ulCurve == 0 || r->ulCurve > QD_ACCEL_CURVES) {
    QD_TRACE("Curve Index (%d) is out of range.\n", static_cast<int>(r->ulCurve));
    return QD_INVALID_PARAMETER;
  }
  const CurveLock lock(d);
  tAccelerationCurve& slot = d->mse.AccelerationCurveX[r->ulCurve - 1];
  if (slot.ulValidBytes == 0) {
    QD_TRACE("Curve %d is Empty. Using Default curves.\n", static_cast<int>(r->ulCurve));
    const DefaultCurve& def = kDefaults[r->ulCurve - 1];
    memcpy(slot.ulPoint, def.pPoints, def.ulBytes);
    slot.ulValidBytes = def.ulBytes;
  }
  // The slot lives in memory every client maps writable: its length is read
  // once and bounded by the slot's 32 points.
  const ULONG count = std::min<ULONG>(static_cast<volatile ULONG&>(slot.ulValidBytes) / sizeof(ULONG), kMaxCurvePoints);
  r->ulCount = count;
  memcpy(r->ulPoint, slot.ulPoint, count * sizeof(ULONG));
  *ret = sizeof *r;
  return QD_SUCCESS;
}

QD_STATUS SetAcceleration(tDevice* d, const ValueRec* r) {
  if (!IsMouse(d)) return NotMouse();
  if (r->ulValue > QD_ACCEL_CURVES) return QD_INVALID_PARAMETER;
  ULONG value[1 + kMaxCurvePoints] = {r->ulValue};
  ULONG count = 0;
  if (r->ulValue != 0) {
    CurveRec curve = {sizeof curve, r->ulValue, 0, {}};
    ULONG ignored = 0;
    const QD_STATUS s = GetCurve(d, &curve, &ignored);
    if (s != QD_SUCCESS) return s;
    count = curve.ulCount;
    memcpy(value + 1, curve.ulPoint, count * sizeof(ULONG));
  }
  return SetParam(d, ID_PARAMETER_ACCELERATION, value, (1 + count) * sizeof(ULONG));
}

QD_STATUS SetCurve(tDevice* d, const CurveRec* r) {
  if (!IsMouse(d)) return NotMouse();
  if (r->ulCurve == 0 || r->ulCurve > QD_ACCEL_CURVES || r->ulCount > kMaxCurvePoints) return QD_INVALID_PARAMETER;
  // Held over the re-send too, so that the driver gets the points just stored.
  const CurveLock lock(d);
  tAccelerationCurve& slot = d->mse.AccelerationCurveX[r->ulCurve - 1];
  slot.ulValidBytes = r->ulCount * sizeof(ULONG);
  memcpy(slot.ulPoint, r->ulPoint, slot.ulValidBytes);
  ValueRec current = {sizeof current, 0};
  ULONG ignored = 0;
  QD_STATUS s = GetAcceleration(d, &current, &ignored);
  if (s == QD_SUCCESS && current.ulValue == r->ulCurve) s = SetAcceleration(d, &current);
  return s;
}

QD_STATUS GetValue(tDevice* d, ULONG id, ValueRec* r, ULONG* ret) {
  if (!IsMouse(d)) {
    QD_TRACE("exit, DeviceType not QD_DEVICETYPE_MOUSE\n");
    return QD_INVALID_FUNCTION;
  }
  ULONG value = 0;
  const QD_STATUS s = GetParam(d, id, &value, sizeof value);
  if (s == QD_SUCCESS) {
    r->ulValue = value;
    *ret = sizeof *r;
  }
  return s;
}
QD_STATUS SetValue(tDevice* d, ULONG id, const ValueRec* r) {
  if (!IsMouse(d)) {
    QD_TRACE("exit, DeviceType not QD_DEVICETYPE_MOUSE\n");
    return QD_INVALID_FUNCTION;
  }
  return SetWord(d, id, r->ulValue);
}

QD_STATUS GetWheelResolution(tDevice* d, WheelResRec* r, ULONG* ret, ULONG phase) {
  if (phase == QD_PHASE_PREPARE) return QD_SUCCESS;
  if (phase != QD_PHASE_EXECUTE && phase != QD_PHASE_UNDO) {
    QD_ASSERT(!"wheel resolution phase");
    return QD_SUCCESS;
  }
  if (!IsMouse(d)) return NotMouse();
  ULONG answer[2] = {};
  const QD_STATUS s = GetParam(d, ID_PARAMETER_WHEEL_RESOLUTION, answer, sizeof answer);
  if (s == QD_SUCCESS) {
    r->ulState = answer[0];
    r->ulWheelResolution = answer[1];
    *ret = sizeof *r;
  }
  return s;
}

QD_STATUS SetWheelResolution(tDevice* d, WheelResRec* r, ULONG phase) {
  const ULONG R = d ? (g_pDevMgrApi->DeviceGetCapability(d, QD_CAP_TGW, QD_CAP_OWN) >> 16) & 0xFF : 0xFF;
  QD_TRACE("Wheel Resolution is %d\n", static_cast<int>(R));
  ULONG value[2];
  if (phase == QD_PHASE_PREPARE) return QD_SUCCESS;
  if (phase == QD_PHASE_EXECUTE) {
    switch (r->ulState) {
      case 0: value[0] = 0, value[1] = 1; break;  // Hi-Res hard disable
      case 1: value[0] = 1, value[1] = R; break;  // Hi-Res hard enable
      case 2: value[0] = 0, value[1] = R; break;  // Hi-Res soft disable
      default:
        QD_ERROR("Invalid Hi-Res State\n");
        return QD_INVALID_PARAMETER;
    }
  } else if (phase == QD_PHASE_UNDO) {
    value[0] = r->ulState == 0 ? 1 : 0;
    value[1] = 1;
  } else {
    QD_ASSERT(!"wheel resolution phase");
    return QD_SUCCESS;
  }
  if (!IsMouse(d)) return NotMouse();
  const QD_STATUS s = SetParam(d, ID_PARAMETER_WHEEL_RESOLUTION, value, sizeof value);
  if (s != QD_SUCCESS) r->ulState = 0;
  return s;
}

QD_STATUS GetWheelAcceleration(tDevice* d, WheelAccRec* r, ULONG* ret) {
  ULONG answer[4] = {};
  const QD_STATUS s = GetParam(d, ID_PARAMETER_WHEEL_ACCELERATION, answer, sizeof answer);
  if (s == QD_SUCCESS && answer[0] != 0) {
    r->ulEnable = 1;
    r->ulMin = WheelFromIntegerPair(answer[1]);
    r->ulMax = WheelFromIntegerPair(answer[2]);
    WheelFromSplitPair(answer[3], &r->MaxAcc, &r->Offset);
    *ret = sizeof *r;
  }
  return s;
}

QD_STATUS SetWheelAcceleration(tDevice* d, const WheelAccRec* r) {
  ULONG value[4] = {r->ulEnable != 0 ? 1u : 0u, 0, 0, 0};
  if (value[0] != 0) {
    const float acc = r->MaxAcc, off = r->Offset;
    if (!WheelAccelerationValid(r->ulMin, r->ulMax, acc, off)) {
      QD_TRACE("Invalid Parameter.\n");
      return QD_INVALID_PARAMETER;
    }
    value[1] = WheelIntegerPair(r->ulMin, off);
    value[2] = WheelIntegerPair(r->ulMax, off);
    value[3] = WheelSplitPair(acc, off);
  }
  return SetParam(d, ID_PARAMETER_WHEEL_ACCELERATION, value, sizeof value);
}

QD_STATUS GetWheelSpeed(tDevice* d, WheelSpeedRec* r, ULONG* ret) {
  ULONG word = 0;
  const QD_STATUS s = GetParam(d, ID_PARAMETER_WHEEL_SPEED, &word, sizeof word);
  if (s == QD_SUCCESS) {
    WheelFromSplitPair(word, &r->Speed, &r->Offset);
    *ret = sizeof *r;
  }
  return s;
}

QD_STATUS SetWheelSpeed(tDevice* d, const WheelSpeedRec* r) {
  const float v = r->Speed, o = r->Offset;
  if (!WheelSpeedValid(v, o)) {
    QD_TRACE("MouseIoSetWheelSpeed - Invalid Parameter.\n");
    return QD_INVALID_PARAMETER;
  }
  return SetWord(d, ID_PARAMETER_WHEEL_SPEED, WheelSplitPair(v, o));
}

QD_STATUS GetWheelFilter(tDevice* d, WheelFilterRec* r, ULONG* ret) {
  r->SnapStopThreshold = 0;
  r->SnapStopDelay = 0;
  ULONG answer[5] = {};
  const QD_STATUS s = GetParam(d, ID_PARAMETER_WHEEL_FILTER, answer, sizeof answer);
  if (s == QD_SUCCESS) {
    if (answer[0] & SNAP_STOP_ENABLED) {
      r->SnapStopThreshold = answer[1];
      r->SnapStopDelay = answer[2];
    }
    r->ulDropThreshold = answer[3];
    r->ulDropRate = answer[4];
    *ret = sizeof *r;
    QD_ASSERT(d == nullptr || !(g_pDevMgrApi->DeviceGetCapability(d, QD_CAP_TGW, QD_CAP_OWN) & kSnapStopWheel) ||
              (answer[0] & SNAP_STOP_SIGNAL_EVENT));
  }
  return s;
}

QD_STATUS SetWheelFilter(tDevice* d, const WheelFilterRec* r) {
  ULONG value[5] = {0, 0, 0, r->ulDropThreshold, r->ulDropRate};
  if (r->SnapStopThreshold != 0 && r->SnapStopDelay != 0) {
    value[0] = SNAP_STOP_ENABLED | SNAP_STOP_SIGNAL_EVENT;
    value[1] = r->SnapStopThreshold;
    value[2] = r->SnapStopDelay;
  } else if (d != nullptr && (g_pDevMgrApi->DeviceGetCapability(d, QD_CAP_TGW, QD_CAP_OWN) & kSnapStopWheel)) {
    value[0] = SNAP_STOP_SIGNAL_EVENT;
    value[1] = 100;
    value[2] = 250;
  }
  return SetParam(d, ID_PARAMETER_WHEEL_FILTER, value, sizeof value);
}

void SetChording(tDevice* d, const ValueRec* r) {
  if (IsOwnMouse(d)) SetWord(d, ID_PARAMETER_CHORDING_DELAY, r->ulValue);
}

// A failing mouse does not end a walk: the devices after it still get the handle.
BOOL SetInUseEvent(tDevice* d, ULONG_PTR, void* pContext) {
  const InUseRec* r = static_cast<const InUseRec*>(pContext);
  if (!IsOwnMouse(d) || r == nullptr) return TRUE;
  const InUseParam in = {ID_PARAMETER_IN_USE_EVENT, r->hEvent};
  const QD_STATUS s = UmdSendIoctl(pUmdGlobal, d, IOCTL_RAWPDO_SET, &in, sizeof in, nullptr, 0, nullptr);
  if (s == QD_DEVICE_REMOVAL)
    QD_WARN("Suspecting device removed.\n");
  else if (s != QD_SUCCESS)
    QD_ERROR("UMD SEND IO CTL failed with status [0x%X]\n", static_cast<unsigned>(s));
  return TRUE;
}

}  // namespace

ULONG MouSpeedWord(ULONG x, ULONG y) {
  const ULONG sx = (x * 4096 / 50) & 0xFFFF, sy = (y * 4096 / 50) & 0xFFFF;
  return sy << 16 | sx;
}
void MouSpeedFromWord(ULONG word, ULONG* x, ULONG* y) {
  *x = ((word & 0xFFFF) * 50) >> 12;
  *y = ((word >> 16) * 50) >> 12;
}

void MouSettingsInit() {}

BOOL MouIoSetProcessing(tDevice* pDevice, ULONG_PTR, void*) {
  if (IsOwnMouse(pDevice)) SetWord(pDevice, ID_PARAMETER_PROCESSING, g_bDriverType ? 0x30000 : 3);
  return TRUE;
}

QD_STATUS MouIoSetDriverType(void* pData) {
  const ValueRec* r = static_cast<const ValueRec*>(pData);
  if (r == nullptr) return QD_INVALID_POINTER;
  g_bDriverType = r->ulValue != 0;
  g_pDevMgrApi->DeviceParseList(MouIoSetProcessing, 0, nullptr, UMD_MOUFILT);
  InUseRec inUse = {sizeof inUse, 0, 0};
  if (r->ulValue == 2) {
    QD_TRACE("Enabling the Kernel Mode Tarv In Use Event\n");
    inUse.hEvent = reinterpret_cast<ULONG_PTR>(g_pMain ? g_pMain->hTarvelloMouseInUseEvent : nullptr);
  } else {
    QD_TRACE("Disabling the Kernel Mode Tarv In Use Event\n");
  }
  g_pDevMgrApi->DeviceParseList(SetInUseEvent, 0, &inUse, UMD_MOUFILT);
  return QD_SUCCESS;
}

QD_STATUS MouDispatchFunction(tDevice* d, ULONG function, void* p, ULONG* ret, ULONG phase) {
  if (p == nullptr) return QD_INVALID_POINTER;
  switch (function) {
    case QD_GET_MOUSE_SPEED: return GetSpeed(d, static_cast<SpeedRec*>(p), ret);
    case QD_SET_MOUSE_SPEED: return SetSpeed(d, static_cast<SpeedRec*>(p));
    case QD_GET_MOUSE_ACCELERATION: return GetAcceleration(d, static_cast<ValueRec*>(p), ret);
    case QD_SET_MOUSE_ACCELERATION: return SetAcceleration(d, static_cast<ValueRec*>(p));
    case QD_GET_MOUSE_ORIENTATION: return GetValue(d, ID_PARAMETER_ORIENTATION, static_cast<ValueRec*>(p), ret);
    case QD_SET_MOUSE_ORIENTATION: return SetValue(d, ID_PARAMETER_ORIENTATION, static_cast<ValueRec*>(p));
    case QD_SET_MOUSE_REPORT_RATE_ACC: return SetValue(d, ID_PARAMETER_REPORT_RATE, static_cast<ValueRec*>(p));
    case QD_GET_MOUSE_WHEEL_ACCELERATION: return GetWheelAcceleration(d, static_cast<WheelAccRec*>(p), ret);
    case QD_SET_MOUSE_WHEEL_ACCELERATION: return SetWheelAcceleration(d, static_cast<WheelAccRec*>(p));
    case QD_GET_MOUSE_WHEEL_FILTER: return GetWheelFilter(d, static_cast<WheelFilterRec*>(p), ret);
    case QD_SET_MOUSE_WHEEL_FILTER: return SetWheelFilter(d, static_cast<WheelFilterRec*>(p));
    case QD_GET_MOUSE_WHEEL_SPEED: return GetWheelSpeed(d, static_cast<WheelSpeedRec*>(p), ret);
    case QD_SET_MOUSE_WHEEL_SPEED: return SetWheelSpeed(d, static_cast<WheelSpeedRec*>(p));
    case QD_GET_MOUSE_ACCELERATION_CURVE: return GetCurve(d, static_cast<CurveRec*>(p), ret);
    case QD_SET_MOUSE_ACCELERATION_CURVE: return SetCurve(d, static_cast<CurveRec*>(p));
    case QD_SET_CHORDING_PARMS: SetChording(d, static_cast<ValueRec*>(p)); return QD_SUCCESS;
    case QD_GET_MOUSE_WHEEL_RESOLUTION: return GetWheelResolution(d, static_cast<WheelResRec*>(p), ret, phase);
    case QD_SET_MOUSE_WHEEL_RESOLUTION: return SetWheelResolution(d, static_cast<WheelResRec*>(p), phase);
    case QD_SET_MOUSE_IN_USE_EVENT: SetInUseEvent(d, 0, p); return QD_SUCCESS;
    default: return QD_INVALID_FUNCTION;
  }
}
