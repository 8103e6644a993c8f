// The clients' event registrations, as the main process hands them to the
// module: each hardware event is remembered in the device's block, and a
// protocol 1.0 device's notification registers are set so that it reports
// only what some client listens to.
#include "DbgTrace.h"
#include "DrvEventRecords.h"
#include "QdApi.h"
#include "SynchMgr.h"
#include "XppDisplay.h"
#include "XppBattery.h"
#include "XppHost.h"
#include "XppModule.h"
#include "XppRegister.h"

namespace {

constexpr QD_EVENT kExternalAudio = 0x5000000;

struct tBits {
  ULONG R = 0, RM = 0, F = 0, FM = 0;
};

// The slot of the block that keeps the hardware event of this type; null
// for one the module keeps none of.
tHWEvent** SlotFor(XPPDEVINFO* pInfo, QD_EVENT type) {
  switch (type) {
    case QD_EVENT_READ_COMPLETE: return &pInfo->pReadComplete;
    case QD_EVENT_HOT_STATUS: return &pInfo->pHOTProgressEvent;
    case QD_EVENT_MOUSE_BUTTON: return &pInfo->kind.mse.pButtonEvent;
    case QD_EVENT_MOUSE_STATUS:
    case QD_EVENT_KEYBOARD_STATUS:
    case QD_EVENT_RECEIVER_STATUS:
    case QD_EVENT_DISPLAY_STATUS: return &pInfo->pStatusEvent;
    case QD_EVENT_MOUSE_EXTRA_BUTTONS: return &pInfo->kind.mse.pExtraButtons;
    case QD_EVENT_MOUSE_H_SCROLL: return &pInfo->pHorizontalScrollEvent;
    case QD_EVENT_MOUSE_GESTURE: return &pInfo->kind.mse.pGesture;
    case QD_EVENT_KEYBOARD_KEY: return &pInfo->kind.kbd.pKeyEvent;
    case QD_EVENT_KEYBOARD_WHEEL: return &pInfo->pVerticalScrollEvent;
    case QD_EVENT_DISPLAY_CLEAR: return &pInfo->kind.dsp.pClearScreen;
    case QD_EVENT_CALCULATOR_RESULT: return &pInfo->kind.dsp.pCalculatorResult;
    case QD_EVENT_MENU_ITEM: return &pInfo->kind.dsp.pMenuItem;
    case kExternalAudio: return &pInfo->pExternalAudioEvent;
    default: return nullptr;
  }
}

// The register bits the software events of the list ask for (steps 3 to 5).
void CollectListBits(tDevice* pDevice, tHWEvent* pHWEvent, tBits* pB) {
  if (XppCap(pDevice, QD_CAP_2DSCRL)) {
    QD_ASSERT(pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD);
    pB->F |= 0x02;
  }
  const ULONG T = XppCap(pDevice, QD_CAP_TTBL);
  const bool A = !(T & 0x80000000u);
  const bool B = !(T & 0x40000000u);
  CSWEventList* pList = pHWEvent->pSWEventList;
  for (tSWEvent* pSW = CSWEventList::GetHead(pList); pSW; pSW = CSWEventList::GetNext(pList, pSW)) {
    QD_ASSERT(pHWEvent->EventType == pSW->EventType);
    switch (pSW->EventType) {
      case QD_EVENT_KEYBOARD_KEY: {
        const ULONG P = (pSW->Param >> 16) & 0xFF;
        const bool bAll = pSW->Param == 0x3000000;
        bool bApplied = false;
        if (P == 1 || bAll) pB->R |= 0x02, bApplied = true;
        if (P == 12 || P == 9 || P == 7 || bAll) pB->R |= 0x01, bApplied = true;
        if (bApplied) pB->F = (pB->F & ~0x0Eu) | (B ? 0x04 : 0) | (A ? 0x08 : 0) | (B ? 0 : 0x02);
        break;
      }
      case QD_EVENT_MOUSE_EXTRA_BUTTONS: pB->R |= 0x08; break;
      case QD_EVENT_MOUSE_H_SCROLL: pB->R |= 0x20; break;
      case QD_EVENT_MOUSE_GESTURE: pB->R |= 0x10000; break;
      case QD_EVENT_KEYBOARD_WHEEL: pB->R |= 0x04; break;
      case kExternalAudio: pB->R |= 0x200; break;
      default: break;
    }
  }
}

void StatusBits(tDevice* pDevice, ULONG N, tBits* pB) {
  const bool bReceiver = pDevice->DeviceType == QD_DEVICETYPE_RECEIVER;
  if (!bReceiver && XppCap(pDevice, QD_CAP_BAT)) {
    if (N > 0) {
      XPPGetBatteryStatusForRegistration(pDevice);
      pB->R |= 0x10;
    }
    pB->RM |= 0x10;
  }
  if (!bReceiver && XppCap(pDevice, QD_CAP_BKLT)) {
    if (N > 0) pB->R |= 0x200;
    pB->RM |= 0x200;
  }
  if (bReceiver || XppCap(pDevice, QD_CAP_CH)) {
    pB->R |= 0x100;
    pB->RM |= 0x100;
  }
  if (pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD && (XppCap(pDevice, QD_CAP_FKEY) & 1)) {
    if (N > 0) pB->R |= 0x40;
    pB->RM |= 0x40;
  }
  if (pDevice->DeviceType == QD_DEVICETYPE_MOUSE) {
    if (N > 0) pB->R |= 0x200;
    pB->RM |= 0x200;
  }
}

// Writes `value` under `mask` to the register whose slot is `ucSlotIndex`,
// when the shadow differs there; the shadow follows whatever the status.
QD_STATUS ApplyRegister(tDevice* pDevice, UCHAR ucAddress, ULONG* pShadow, ULONG value, ULONG mask, ULONG* pDiff) {
  *pDiff = (*pShadow ^ value) & mask;
  if (*pDiff == 0) return QD_SUCCESS;
  BYTE bytes[3] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16)};
  const BYTE maskBytes[3] = {static_cast<BYTE>(mask), static_cast<BYTE>(mask >> 8), static_cast<BYTE>(mask >> 16)};
  const QD_STATUS status = XPPSetRegister(pDevice, ucAddress, bytes, maskBytes, 0);
  *pShadow = (*pShadow & ~mask) | value;
  return status;
}

void FollowEnabled(tDevice* pDevice, ULONG diff, ULONG R, ULONG bit, DWORD flag) {
  if (!(diff & bit)) return;
  if (R & bit) {
    pDevice->dwEventEnabledFlags |= flag;
  } else {
    pDevice->dwEventEnabledFlags &= ~flag;
    pDevice->dwDataValidFlags &= ~flag;
  }
}

}  // namespace

#define XRPP_EXPORT extern "C" __declspec(dllexport)

XRPP_EXPORT BOOL XrppEvaluateEventCompatibility(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration,
                                                tHWEvent* pHWEvent, ULONG_PTR /*reserved*/) {
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pDevice));
  return pHWEvent->DUID == pDevice->ThisPos && (pHWEvent->EventUMDFlag & (1u << UMD_XRPP)) &&
         pRegistration->EventType == pHWEvent->EventType;
}

XRPP_EXPORT QD_STATUS XrppRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR /*reserved*/) {
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pDevice));
  QD_ASSERT(pHWEvent->EventUMDFlag & (1 << UMD_XRPP));
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  QD_STATUS status = QD_SUCCESS;
  bool bForward = false;
  tBits b;
  CollectListBits(pDevice, pHWEvent, &b);
  const ULONG N = pHWEvent->pSWEventList ? pHWEvent->pSWEventList->ulCount : 0;
  QD_TRACE("XrppRegisterEvent - %d SWEvents.", static_cast<int>(N));

  tHWEvent** pSlot = SlotFor(pInfo, pHWEvent->EventType);
  switch (pHWEvent->EventType) {
    case QD_EVENT_MOUSE_MOVE:
    case QD_EVENT_MOUSE_WHEEL:
      QD_TRACE("XrppRegisterEvent - (%08X) Forward To Slave.", static_cast<unsigned>(pHWEvent->EventType));
      bForward = true;
      break;
    case QD_EVENT_MOUSE_STATUS:
    case QD_EVENT_KEYBOARD_STATUS:
    case QD_EVENT_RECEIVER_STATUS:
      StatusBits(pDevice, N, &b);
      break;
    case QD_EVENT_MOUSE_EXTRA_BUTTONS: b.RM |= 0x08; break;
    case QD_EVENT_MOUSE_H_SCROLL: b.RM |= 0x20; break;
    case QD_EVENT_MOUSE_GESTURE: b.RM |= 0x10000; break;
    case QD_EVENT_KEYBOARD_KEY:
      QD_ASSERT(pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD);
      b.RM |= 0x03;
      b.FM |= 0x0E;
      break;
    case QD_EVENT_KEYBOARD_WHEEL: b.RM |= 0x04; break;
    case QD_EVENT_CALCULATOR_RESULT:
      QD_ASSERT(pDevice->DeviceType == QD_DEVICETYPE_DISPLAY);
      if (N > 0) b.F |= 0x10;
      b.FM |= 0x10;
      break;
    case QD_EVENT_DISPLAY_CLEAR:
      QD_ASSERT(pDevice->DeviceType == QD_DEVICETYPE_DISPLAY);
      if (N > 0 && *pSlot == nullptr)
        status = XPPDisplayRegisterClearKey(pDevice);
      else if (N == 0)
        status = XPPDisplayUnregisterClearKey(pDevice);
      break;
    case QD_EVENT_DISPLAY_STATUS:
    case QD_EVENT_MENU_ITEM:
      QD_ASSERT(pDevice->DeviceType == QD_DEVICETYPE_DISPLAY);
      break;
    case kExternalAudio:
      b.RM |= 0x200;
      if (N == 1) {
        BYTE value[XPP_REPORT_SIZE] = {};
        XPPGetRegister(pDevice, pInfo->RegisterSlots[XPP_SLOT_AUDIO], value);
        // The jack flags are the register's bytes as one word.
        pInfo->kind.aud.dwLastExternalDevices = value[0] | (value[1] << 8) | (value[2] << 16);
      }
      break;
    case QD_EVENT_READ_COMPLETE:
    case QD_EVENT_HOT_STATUS:
    case QD_EVENT_MOUSE_BUTTON:
      break;
    default:
      QD_ASSERT(FALSE);
      status = QD_INVALID_EVENT;
      pSlot = nullptr;
      break;
  }

  if (status == QD_SUCCESS && pInfo->XppVersion == 1) {
    ULONG D = 0;
    status = ApplyRegister(pDevice, pInfo->RegisterSlots[0], &pInfo->Report, b.R, b.RM, &D);
    if (status == QD_SUCCESS) {
      FollowEnabled(pDevice, D, b.R, 0x10, 0x2);
      FollowEnabled(pDevice, D, b.R, 0x100, 0x1);
      const ULONG E = (pInfo->Feature ^ b.F) & b.FM;
      // An empty slot is 0, the reporting flags' address: no features register.
      const UCHAR ucFeatures = pInfo->RegisterSlots[1];
      if (E != 0 && ucFeatures != 0 && XPPHasRegister(pDevice, ucFeatures)) {
        ULONG ignored = 0;
        status = ApplyRegister(pDevice, ucFeatures, &pInfo->Feature, b.F, b.FM, &ignored);
      }
    }
  }

  if (pSlot && N > 0) {
    if (status == QD_SUCCESS || status == QD_DEVICE_NOT_CONNECTED) {
      QD_TRACE("XrppRegisterEvent - ulEventCount:%d pOld:0x%x pNew:0x%x", static_cast<int>(N), DbgLo32(*pSlot),
               DbgLo32(pHWEvent));
      QD_ASSERT(*pSlot == nullptr || *pSlot == pHWEvent || N == 1);
      *pSlot = pHWEvent;
      status = QD_SUCCESS;
    } else if (status == QD_DEVICE_REMOVAL) {
      QD_TRACE("XrppRegisterEvent - status: %08X is QD_DEVICE_REMOVAL", static_cast<unsigned>(status));
    } else if (status != QD_DEVICE_NOT_CAPABLE) {
      QD_ASSERT(FALSE);
    }
  } else if (pSlot) {
    *pSlot = nullptr;
  } else if (!bForward && status != QD_INVALID_EVENT) {
    QD_ASSERT(FALSE);
  }
  if (status == QD_SUCCESS && bForward) return QD_FORWARD_TO_ANOTHER_UMD;
  return status;
}

XRPP_EXPORT QD_STATUS XrppUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR reserved) {
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pDevice));
  QD_ASSERT(!pHWEvent->pSWEventList || pHWEvent->pSWEventList->IsEmpty());
  if (IsRemovalPending(UMD_XRPP, pDevice)) return QD_DEVICE_REMOVAL;
  const QD_STATUS status = XrppRegisterEvent(pDevice, pHWEvent, reserved);
  QD_TRACE("XrppUnregisterEvent - Exit %08X.", static_cast<unsigned>(status));
  return status;
}
