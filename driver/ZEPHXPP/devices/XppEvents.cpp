// The user-interface (0x08) and roller (0x05) notifications as client
// events, with the horizontal-scroll modifier of a mouse.
#include "DbgTrace.h"
#include "DrvMainData.h"
#include "XppEvents.h"
#include "XppHost.h"
#include "XppModule.h"

namespace {

constexpr ULONG kScaleOne = 0x01000100;

ULONGLONG RollerParam(LONG lCount) { return static_cast<ULONGLONG>(static_cast<USHORT>(lCount)) << 16; }

LONG Half(ULONG pair, bool bUp) { return static_cast<LONG>(bUp ? (pair & 0xFFFF) : (pair >> 16)); }

// v / 256 and v % 256, truncating toward zero.
LONG Scale(LONG lCount, LONG lFactor, LONG* plRemainder) {
  const LONG v = lCount * lFactor + *plRemainder;
  *plRemainder = v % 256;
  return v / 256;
}

}  // namespace

ULONG XppStatusParam(ULONG ulCode, ULONG ulValue) { return (ulCode & 0xFFFF) | (ulValue << 16); }

void XppSendStatus(tDevice* pDevice, ULONG ulCode, ULONG ulValue) {
  tHWEvent* pEvent = XppInfo(pDevice)->pStatusEvent;
  if (pEvent) g_pDevMgrApi->DeviceDispatchEvent(pDevice, pEvent, XppStatusParam(ulCode, ulValue), nullptr, 0);
}

LONG XppScrollSpeed(LONG lCount, ULONG ulDeltaMs, ULONG ulDivisor) {
  // In 64 bits: a long pause times a large divisor wraps 32 bits, to zero
  // among other values.
  const LONGLONG denominator = static_cast<LONGLONG>(ulDeltaMs) * static_cast<LONGLONG>(ulDivisor);
  return static_cast<LONG>(static_cast<LONGLONG>(lCount) * 2500 / denominator);
}

void XppScrollModify(tScrollModifier* pM, LONG* plCount, ULONG ulDivisor, ULONG ulNow) {
  LONG count = *plCount;
  QD_TRACE("Entry - Roller:%d", static_cast<int>(count));
  const bool bUp = count > 0;
  const SHORT remainderLow = static_cast<SHORT>(pM->Remainder & 0xFFFF);
  if ((bUp && remainderLow < 0) || (count < 0 && remainderLow > 0)) {
    pM->Remainder = 0;
    QD_TRACE("Direction Changed. Remainder Cleared.");
  }
  if (pM->bAccelerate) {
    ULONG dt = ulNow - pM->LastTime;
    pM->LastTime = ulNow;
    if (dt == 0) dt = 8;
    LONG speed = XppScrollSpeed(count, dt, ulDivisor);
    if (!bUp) speed = -speed;
    QD_TRACE("Speed:%d RPM ( DeltaT:%d )", static_cast<int>(speed), static_cast<int>(dt));
    const LONG lo = Half(pM->LowSpeed, bUp);
    const LONG hi = Half(pM->HighSpeed, bUp);
    const LONG max = Half(pM->MaxFactor, bUp);
    LONG factor = 256;
    if (speed > hi)
      factor = max;
    else if (speed > lo)
      factor = (speed - lo) * (max - 256) / (hi - lo) + 256;
    count = Scale(count, factor, &pM->Remainder);
    QD_TRACE("AccFactor:%d.%d Remainder:%d.%d  Wheel:%d", static_cast<int>(factor / 256), static_cast<int>(factor % 256),
             static_cast<int>(pM->Remainder / 256), static_cast<int>(pM->Remainder % 256), static_cast<int>(count));
  }
  if (pM->SpeedFactor != kScaleOne) {
    const LONG f = Half(pM->SpeedFactor, bUp);
    count = Scale(count, f, &pM->Remainder);
    QD_TRACE("SpeedFactor:%d.%d Wheel:%d", static_cast<int>(f / 256), static_cast<int>(f % 256),
             static_cast<int>(count));
  }
  QD_TRACE("Exit - Roller:%d", static_cast<int>(count));
  *plCount = count;
}

void XPPScrollModifier(tDevice* pDevice, SHORT* pRoller, tScrollModifier* pModifier) {
  ULONG ulDivisor = XppCap(pDevice, QD_CAP_MROL) >> 24;
  if (ulDivisor == 0) ulDivisor = 1;
  LONG count = *pRoller;
  XppScrollModify(pModifier, &count, ulDivisor, GetTickCount());
  *pRoller = static_cast<SHORT>(count);
}

ULONG XPPProcessUserEvent(tDevice* pDevice, BYTE* pReport, ULONG /*ulParam*/) {
  QD_TRACE("XPPProcessUserEvent - Entry.\n");
  if (pReport[3] & 0x20) XppSendStatus(pDevice, 4, 1);
  switch (pDevice->DeviceType) {
    case QD_DEVICETYPE_MOUSE:
      XppSendStatus(pDevice, 0x100, pReport[5] & 0x1);
      break;
    case QD_DEVICETYPE_KEYBOARD: {
      const LONG lRequest = (pReport[3] & 0x06) ? 1 : 0;
      if (lRequest != pDevice->kdb.bSecureRequest) {
        pDevice->kdb.bSecureRequest = lRequest;
        pDevice->dwDataValidFlags |= 0x1;
        XppSendStatus(pDevice, 0x202, static_cast<ULONG>(lRequest));
      }
      break;
    }
    case QD_DEVICETYPE_RECEIVER:
      if (pReport[3] & 0x10) XppSendStatus(pDevice, 0x302, 0);
      break;
    default:
      break;
  }
  QD_TRACE("XPPProcessUserEvent - Exit.\n");
  return 1;
}

ULONG XPPProcessWheel(tDevice* pDevice, BYTE* pReport, ULONG /*ulParam*/) {
  if (XppSessionState() & SESSION_DISCONNECTED) return 0;
  QD_TRACE("XPPProcessWheel - Entry.\n");
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  const LONG vertical = static_cast<signed char>(pReport[3]);
  if (vertical != 0 && pInfo->pVerticalScrollEvent)
    g_pDevMgrApi->DeviceDispatchEvent(pDevice, pInfo->pVerticalScrollEvent, RollerParam(vertical), nullptr, 0);
  SHORT horizontal = static_cast<signed char>(pReport[4]);
  if (pInfo->pHorizontalScrollEvent) {
    if (pDevice->DeviceType == QD_DEVICETYPE_MOUSE) XPPScrollModifier(pDevice, &horizontal, &pInfo->kind.mse.HScroll);
    if (horizontal != 0)
      g_pDevMgrApi->DeviceDispatchEvent(pDevice, pInfo->pHorizontalScrollEvent, RollerParam(horizontal), nullptr, 0);
  }
  QD_TRACE("XPPProcessWheel - Exit.\n");
  return 1;
}
