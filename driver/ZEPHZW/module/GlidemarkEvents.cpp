// The legacy mouse module's events: hardware events become driver
// notifications with a slot each, the driver's queued or posted messages
// become button, movement and cordless-status events, and the receiver's
// own status drives the rescan after a mouse was paired.
#include "ZephZw.h"

#include "DbgTrace.h"
#include "DrvEventRecords.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "QdApi.h"
#include "QdCapabilities.h"
#include "QdFunctions.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "UmdDeviceWalk.h"

namespace {

constexpr LONG GLIDEMARK_NOTIF_BUTTONS = 0;
constexpr LONG GLIDEMARK_NOTIF_CORDLESS = 3;  // DEMT_CORDLESS_MASK
constexpr LONG GLIDEMARK_NOTIF_MOVEMENT = 4;
constexpr LONG GLIDEMARK_NOTIF_THROUGH_RECEIVER = 0x1234ABCD;
constexpr ULONG GLIDEMARK_MAX_MSG_PER_IOCTL = 4;
constexpr ULONG GLIDEMARK_ALL_BUTTONS = 0xFFFF;
constexpr ULONG GLIDEMARK_RCB_BUTTONS = 0x0FFFFFFF;
constexpr ULONG GLIDEMARK_FN_SET_PRESCALER = 27;
constexpr ULONG GLIDEMARK_PRESCALER_ONE = 4096;  // 4.12
constexpr DWORD GLIDEMARK_SETTING_PRESCALER = 0x100;
constexpr ULONG GLIDEMARK_PRESS_AND_RELEASE = 0x30000;

struct tGlidemarkHardwareEventInfo {
  ULONGLONG hNotif;
  LONG ulNotifType;
  ULONG ulButtonMask;
};

#pragma pack(push, 4)
struct SetNotificationRecord {
  LONG lStatus;
  ULONG ulDevice;
  ULONGLONG hWindow;
  ULONG ulMessage;
  LONG ulNotifType;
  ULONG ulMask;  // out, for buttons: the current state
  ULONG ulZero;
  ULONGLONG hEvent;  // out: the driver's notification handle
  ULONGLONG ullSixteen;
  ULONGLONG ullReserved;
};
static_assert(sizeof(SetNotificationRecord) == 56);
struct ClearNotificationRecord {
  LONG lStatus;
  ULONG ulReserved;
  ULONGLONG hNotif;
};
static_assert(sizeof(ClearNotificationRecord) == 16);
struct DriverMessage {
  ULONGLONG hWindow;
  ULONG ulMessage;
  ULONG ulReserved;
  ULONGLONG wParam;
  ULONGLONG lParam;
};
struct MessageList {
  LONG lStatus;
  ULONG ulReserved;
  ULONGLONG hWindow;
  ULONG bMorePending;
  ULONG uNbMsgsAllocated;
  ULONG uNbMsgsRetrieved;
  ULONG ulReserved2;
  DriverMessage Messages[GLIDEMARK_MAX_MSG_PER_IOCTL];
};
static_assert(sizeof(MessageList) == 160);
#pragma pack(pop)

ULONGLONG WindowWord() {
  return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(g_pZWMain->hMainWindow));
}

tGlidemarkHardwareEventInfo* EventInfo(tHWEvent* pHWEvent) {
  return static_cast<tGlidemarkHardwareEventInfo*>(pHWEvent->pUMDEventData[UMD_GLIDEMARK]);
}

// The slot now holding the handle; -1 when none is free.
LONG TakeSlot(ULONGLONG handle) {
  LONG slot = -1;
  if (!CriticalRegionEnter(g_pZWMain->hSlotMutex, nullptr)) return -1;
  for (ULONG i = 0; i < GLIDEMARK_SLOT_COUNT; ++i)
    if (g_pZWMain->NotifSlots[i] == QD_INVALID_HANDLE_VALUE) {
      g_pZWMain->NotifSlots[i] = handle;
      slot = static_cast<LONG>(i);
      break;
    }
  CriticalRegionLeave(g_pZWMain->hSlotMutex);
  return slot;
}

void FreeSlot(ULONGLONG handle, LONG onlySlot = -1) {
  if (!CriticalRegionEnter(g_pZWMain->hSlotMutex, nullptr)) return;
  for (ULONG i = 0; i < GLIDEMARK_SLOT_COUNT; ++i)
    if (g_pZWMain->NotifSlots[i] == handle && (onlySlot < 0 || static_cast<ULONG>(onlySlot) == i)) {
      g_pZWMain->NotifSlots[i] = QD_INVALID_HANDLE_VALUE;
      break;
    }
  CriticalRegionLeave(g_pZWMain->hSlotMutex);
}

// One driver notification belongs to one hardware event.
void GlidemarkCheckNotifHandle(tHWEvent* pHWEvent) {
  const ULONGLONG hNotif = EventInfo(pHWEvent)->hNotif;
  if (!CriticalRegionEnter(g_pMain->hHWListMutex, nullptr)) return;
  for (tHWEventNode* p = g_pMain->HWEventList.pHead; p != nullptr; p = p->pNext) {
    tHWEvent* pOther = &p->HWEvent;
    if (pOther == pHWEvent || pOther->hHWEvent == pHWEvent->hHWEvent || !(pOther->EventUMDFlag & (1u << UMD_GLIDEMARK)))
      continue;
    tGlidemarkHardwareEventInfo* pInfo = EventInfo(pOther);
    if (pInfo != nullptr && pInfo->hNotif == hNotif) pInfo->hNotif = 0;
  }
  CriticalRegionLeave(g_pMain->hHWListMutex);
}

QD_STATUS SetOrClearNotification(tDevice* pDevice, tHWEvent* pHWEvent, BOOL bEnable) {
  if (pDevice == nullptr || pHWEvent == nullptr) {
    QD_TRACE("GlidemarkSetNotification - NULL POINTERS.\n");
    return QD_INTERNAL_ERROR;
  }
  tGlidemarkHardwareEventInfo* pInfo = EventInfo(pHWEvent);
  tGlidemarkDeviceInfo* pDevInfo = GlidemarkInfo(pDevice);
  if (pInfo == nullptr || pDevInfo == nullptr) {
    QD_TRACE("GlidemarkSetNotification - Invalid Event detected.\n");
    return QD_INTERNAL_ERROR;
  }
  if (pInfo->ulNotifType == GLIDEMARK_NOTIF_THROUGH_RECEIVER) return QD_SUCCESS;
  if (bEnable) {
    // With every slot in use nothing is sent: the driver's message would
    // name no slot.
    const LONG slot = TakeSlot(pHWEvent->hHWEvent);
    if (slot < 0) {
      QD_ERROR("GlidemarkSetNotification - no free notification slot.\n");
      return QD_LOW_RESOURCES;
    }
    SetNotificationRecord r = {};
    r.ulDevice = pDevInfo->ulDeviceNumber;
    r.hWindow = WindowWord();
    r.ulMessage = GLIDEMARK_WM_NOTIFICATION + static_cast<ULONG>(slot);
    r.ulNotifType = pInfo->ulNotifType;
    r.ulMask = pInfo->ulButtonMask | 0xC000;
    r.hEvent = reinterpret_cast<ULONG_PTR>(g_pZWMain->hGlidemarkNotificationEvent);
    r.ullSixteen = 16;
    if (!MouseIoDeviceControl(558, &r, sizeof r)) {
      QD_ERROR("Error! %30s line: %5d\n", __func__, __LINE__);
      FreeSlot(pHWEvent->hHWEvent, slot);
      return QD_IOCONTROL_ERROR;
    }
    if (r.lStatus != 0) {
      QD_ERROR("Error! %30s line: %5d status: 0x%08x\n", __func__, __LINE__, static_cast<unsigned>(r.lStatus));
      FreeSlot(pHWEvent->hHWEvent, slot);
      return GlidemarkStatusCodeToDllApiStatus(r.lStatus);
    }
    pInfo->hNotif = r.hEvent;
    pInfo->ulNotifType = r.ulNotifType;
    if (r.ulNotifType == GLIDEMARK_NOTIF_BUTTONS) {
      pDevInfo->ullButtonState = r.ulMask;
      QD_TRACE("GlidemarkSetNotification - Button Status %08X.\n", static_cast<unsigned>(r.ulMask));
    }
    GlidemarkCheckNotifHandle(pHWEvent);
    return QD_SUCCESS;
  }
  if (pInfo->hNotif == 0) return QD_SUCCESS;
  ClearNotificationRecord r = {0, 0, pInfo->hNotif};
  if (!MouseIoDeviceControl(280, &r, sizeof r)) {
    QD_TRACE("GlidemarkSetNotification - IoControl Failed. %d.\n", static_cast<int>(GetLastError()));
    return QD_IOCONTROL_ERROR;
  }
  pInfo->hNotif = 0;
  QD_TRACE("GlidemarkSetNotification - IoControl Completed. lStatus = %X.\n", static_cast<unsigned>(r.lStatus));
  return GlidemarkStatusCodeToDllApiStatus(r.lStatus);
}

ULONG GlidemarkMouseExtraButtonsCallback(ULONGLONG ullHWEvent, QD_EVENT_DATA* pEventData) {
  return UmdRedispatchOwnEvent(g_pDevMgrApi, UMD_GLIDEMARK, LOCK_GlidemarkMouseExtraButtonsCallback, ullHWEvent,
                               pEventData);
}

// The mouse's own button features step aside while a client holds their
// buttons: smart scroll and the resolution-change buttons; buttons beyond
// the native ones of the topmost parent come from its module's
// extra-buttons event.
QD_STATUS GlidemarkSpecialButtonFeatures(tDevice* pMouse, tHWEvent* pHWEvent) {
  const ULONG B = EventInfo(pHWEvent)->ulButtonMask;
  tGlidemarkDeviceInfo* pInfo = GlidemarkInfo(pMouse);
  QD_STATUS status = QD_SUCCESS;
  auto sendState = [&](ULONG function, ULONG state) {
    ULONG record[2] = {sizeof record, state};
    return g_pDevMgrApi->QD_DeviceControl(pMouse->DUID, function, record);
  };
  if (const ULONG sms = g_pDevMgrApi->DeviceGetCapability(pMouse, QD_CAP_SMS, QD_CAP_OWN))
    status = sendState(QD_SET_MOUSE_KEEN_SCROLL, (B & sms) ? 0 : 1);
  const ULONG rcb = g_pDevMgrApi->DeviceGetCapability(pMouse, QD_CAP_RCB, QD_CAP_OWN) & GLIDEMARK_RCB_BUTTONS;
  if (status == QD_SUCCESS && rcb != 0) {
    const bool held = (B & rcb) != 0;
    status = sendState(QD_SET_MOUSE_RES_CHANGE_BTN, held ? 0 : 1);
    QD_ASSERT(status == QD_SUCCESS);
    if (!held)
      status = MouseIoSetParam(pInfo->ulDeviceNumber, GLIDEMARK_FN_SET_PRESCALER, GLIDEMARK_PRESCALER_ONE);
    else if (pMouse->mse.dwSettingsFlags & GLIDEMARK_SETTING_PRESCALER)
      status = MouseIoSetParam(pInfo->ulDeviceNumber, GLIDEMARK_FN_SET_PRESCALER, pMouse->mse.dwPrescaler);
    QD_ASSERT(status == QD_SUCCESS);
  }
  if (status != QD_SUCCESS || pMouse->BusType == QD_PS2 || pMouse->ParentDevice == QD_INVALID_DUID_VALUE)
    return status;
  const ULONG n = g_pDevMgrApi->DeviceGetCapability(pMouse, QD_CAP_BUT, QD_CAP_PARENT);
  if (n == 0 || n == QD_CAP_NOT_LOADED) return status;
  const ULONG native = n >= 16 ? 0xFFFE : (1u << n) - 1;
  QD_TRACE("GlidemarkSpecialButtonFeatures - Buttons:0x%08X Parent:0x%08X.\n", static_cast<unsigned>(B),
           static_cast<unsigned>(native));
  if ((B & ~native) == 0) {
    if (pInfo->hExtraButtonsEvent != QD_INVALID_HANDLE_VALUE)
      status = UmdUnregisterOwnEvent(g_pDevMgrApi, pMouse, &pInfo->hExtraButtonsEvent);
  } else if (pInfo->hExtraButtonsEvent == QD_INVALID_HANDLE_VALUE) {
    status = UmdRegisterOwnEvent(g_pDevMgrApi, pMouse, pHWEvent, QD_EVENT_MOUSE_EXTRA_BUTTONS,
                                 GLIDEMARK_PRESS_AND_RELEASE, GlidemarkMouseExtraButtonsCallback,
                                 &pInfo->hExtraButtonsEvent);
  }
  return status;
}

QD_STATUS GlidemarkSetNotification(tDevice* pDevice, tHWEvent* pHWEvent, BOOL bEnable) {
  const QD_STATUS status = SetOrClearNotification(pDevice, pHWEvent, bEnable);
  if (status != QD_SUCCESS || pHWEvent->EventType != QD_EVENT_MOUSE_BUTTON) return status;
  return GlidemarkSpecialButtonFeatures(pDevice, pHWEvent);
}

void Dispatch(tDevice* pDevice, tHWEvent* pHWEvent, ULONG ulParam) {
  g_pDevMgrApi->DeviceDispatchEvent(pDevice, pHWEvent, ulParam, nullptr, 0);
}

void DispatchStatus(tDevice* pDevice, ULONG ulParam) {
  tGlidemarkDeviceInfo* pInfo = GlidemarkInfo(pDevice);
  if (pInfo != nullptr && pInfo->pStatusChange != nullptr) Dispatch(pDevice, pInfo->pStatusChange, ulParam);
}

#pragma pack(push, 4)
struct ChannelRecord {
  LONG lStatus;
  ULONG ulDevice;
  ULONG ulChannel;
  ULONG ulReserved;
};
#pragma pack(pop)

void GlidemarkDispatchCordlessEvent(tDevice* pDevice, tHWEvent*, ULONGLONG lParam) {
  tGlidemarkDeviceInfo* pInfo = GlidemarkInfo(pDevice);
  tDevice* pTarget = pDevice;
  if (pDevice->DeviceType == QD_DEVICETYPE_RECEIVER)
    pTarget = GlidemarkFindMouse(pInfo->ulDeviceNumber, 0, pInfo->ulDeviceUniqueId);
  ULONG bits = static_cast<ULONG>(lParam);
  if (bits & 0x100) {
    bits &= ~0x100u;
    ULONG ulValue = 0;
    if (pTarget == nullptr) {
      QD_ASSERT(!"battery report without a mouse");
    } else if (GlidemarkInfo(pTarget)->pStatusChange != nullptr &&
               MouseIoGetParam(pInfo->ulDeviceNumber, 6, &ulValue) == QD_SUCCESS) {
      GlidemarkUpdateBattery(pTarget, ulValue);
      DispatchStatus(pTarget, (ulValue & 0xFFFF) << 16 | 1);
    }
  }
  if (bits & 0x200) {
    bits &= ~0x200u;
    if (pTarget != nullptr && GlidemarkInfo(pTarget)->pStatusChange != nullptr) {
      ChannelRecord r = {0, GlidemarkInfo(pTarget)->ulDeviceNumber, 0, 0};
      const ULONG ulChannel = MouseIoDeviceControl(534, &r, sizeof r) && r.lStatus == 0 ? r.ulChannel : 255;
      DispatchStatus(pTarget, ulChannel << 16 | 2);
    }
  }
  static const struct {
    ULONG bit, param;
  } kReceiver[] = {{0x080, 0x302}, {0x010, 0x303}, {0x008, 0x10301}, {0x020, 0x20301}};
  for (const auto& k : kReceiver)
    if (bits & k.bit) {
      bits &= ~k.bit;
      DispatchStatus(pDevice, k.param);
    }
  static const struct {
    ULONG bit;
    const char* text;
  } kTraced[] = {{0x001, "GlidemarkDispatchEvent - Device Plugged.\n"},
                 {0x002, "GlidemarkDispatchEvent - Suspend Mode.\n"},
                 {0x004, "GlidemarkDispatchEvent - Resume Mode.\n"}};
  for (const auto& k : kTraced)
    if (bits & k.bit) {
      bits &= ~k.bit;
      QD_TRACE("%s", k.text);
      QD_ASSERT(!"unexpected cordless report");
    }
  bits &= ~0x040u;
  if (bits != 0) {
    QD_TRACE("GlidemarkDispatchEvent - bits left %08X.\n", static_cast<unsigned>(bits));
    QD_ASSERT((bits & 0x3FF) == 0);
  }
}

void GlidemarkDispatchEvent(tHWEvent* pHWEvent, ULONGLONG lParam) {
  tDevice* pDevice = g_pDevMgrApi->DeviceGetAndLock(UMD_GLIDEMARK, LOCK_GlidemarkDispatchEvent, pHWEvent->DUID);
  if (pDevice == nullptr) {
    QD_TRACE("GlidemarkDispatchEvent - Failed to aquire lock on DUID 0x%08X.\n", static_cast<unsigned>(pHWEvent->DUID));
    return;
  }
  tGlidemarkHardwareEventInfo* pInfo = EventInfo(pHWEvent);
  tGlidemarkDeviceInfo* pDevInfo = GlidemarkInfo(pDevice);
  if (pInfo != nullptr && pDevInfo != nullptr) {
    switch (pInfo->ulNotifType) {
      case GLIDEMARK_NOTIF_BUTTONS: {
        const ULONG now = static_cast<ULONG>(lParam & 0xFFFF);
        ULONG changes = (now ^ static_cast<ULONG>(pDevInfo->ullButtonState)) & pInfo->ulButtonMask;
        for (ULONG i = 1; i <= 16 && changes != 0; ++i) {
          const ULONG bit = 1u << (i - 1);
          if (!(changes & bit)) continue;
          changes &= ~bit;
          Dispatch(pDevice, pHWEvent, i | ((now & bit) ? 0x10000u : 0x20000u));
        }
        pDevInfo->ullButtonState = now;
        break;
      }
      case GLIDEMARK_NOTIF_CORDLESS:
        GlidemarkDispatchCordlessEvent(pDevice, pHWEvent, lParam);
        break;
      case GLIDEMARK_NOTIF_MOVEMENT: {
        const SHORT x = static_cast<signed char>(lParam & 0xFF), y = static_cast<signed char>((lParam >> 8) & 0xFF);
        if (x != 0 || y != 0) Dispatch(pDevice, pHWEvent, static_cast<USHORT>(x) | static_cast<ULONG>(static_cast<USHORT>(y)) << 16);
        break;
      }
      default:
        QD_ASSERT(!"unknown notification type");
    }
  }
  ReleaseRemoveLock(UMD_GLIDEMARK, LOCK_GlidemarkDispatchEvent, pDevice);
}

// The button number of a registration, with bits 24 to 31 in bits 16 to 23.
ULONG ButtonOf(ULONG param) { return (param & 0xFFFF) | ((param >> 24) << 16); }

}  // namespace

void GlidemarkUpdateBattery(tDevice* pDevice, ULONG ulValue) {
  const ULONG low = ulValue & 0xFF;
  // Bit 7 set: a new low byte only; the high byte keeps the level last reported without it.
  pDevice->ulBatteryStatus = (ulValue & 0x80) ? ((pDevice->ulBatteryStatus & 0xFF00) | low) : (low << 8 | low);
  pDevice->dwDataValidFlags |= QD_DATA_VALID_BATTERY;
}

void GlidemarkHandleMessage(UINT uMsg, WPARAM, LPARAM lParam) {
  if (uMsg >= GLIDEMARK_WM_NOTIFICATION && uMsg < GLIDEMARK_WM_NOTIFICATION + GLIDEMARK_SLOT_COUNT) {
    ULONGLONG handle = QD_INVALID_HANDLE_VALUE;
    if (CriticalRegionEnter(g_pZWMain->hSlotMutex, nullptr)) {
      handle = g_pZWMain->NotifSlots[uMsg - GLIDEMARK_WM_NOTIFICATION];
      CriticalRegionLeave(g_pZWMain->hSlotMutex);
    }
    tHWEvent* pHWEvent =
        handle == QD_INVALID_HANDLE_VALUE ? nullptr : g_pDevMgrApi->GetAndLockHardwareEventFromHandle(handle);
    if (pHWEvent == nullptr) {
      QD_TRACE("GlidemarkHandleMessage - no event in slot %u.\n", static_cast<unsigned>(uMsg - GLIDEMARK_WM_NOTIFICATION));
      return;
    }
    GlidemarkDispatchEvent(pHWEvent, static_cast<ULONGLONG>(lParam));
    ReleaseLock(&pHWEvent->RemoveLock);
  } else if (uMsg == GLIDEMARK_WM_DEVICE_CHANGE) {
    GlidemarkQueueEnumeration();
  } else {
    QD_ASSERT(!"unexpected driver message");
  }
}

DWORD WINAPI GlidemarkNotificationThread(LPVOID) {
  const HANDLE events[2] = {g_pZWMain->hGlidemarkNotificationEvent, g_pZWMain->hStopMseNotifThreadEvent};
  for (;;) {
    const DWORD w = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (w == WAIT_OBJECT_0 + 1) {
      QD_TRACE("GlidemarkNotificationThread - Normal Thread Stop.\n");
      return 0;
    }
    if (w != WAIT_OBJECT_0) {
      QD_TRACE("GlidemarkNotificationThread - Unexpected Wait return. %d.\n", static_cast<int>(w));
      return 0;
    }
    MessageList list = {};
    do {
      list.hWindow = WindowWord();
      list.bMorePending = 0;
      list.uNbMsgsRetrieved = 0;
      list.uNbMsgsAllocated = GLIDEMARK_MAX_MSG_PER_IOCTL;
      if (!MouseIoDeviceControl(284, &list, sizeof list)) break;
      const ULONG n = list.uNbMsgsRetrieved < GLIDEMARK_MAX_MSG_PER_IOCTL ? list.uNbMsgsRetrieved
                                                                          : GLIDEMARK_MAX_MSG_PER_IOCTL;
      for (ULONG i = 0; i < n; ++i)
        GlidemarkHandleMessage(list.Messages[i].ulMessage, static_cast<WPARAM>(list.Messages[i].wParam),
                               static_cast<LPARAM>(list.Messages[i].lParam));
    } while (list.bMorePending != 0);
  }
}

QD_STATUS GlidemarkUnregisterHWEvent(tDevice* pDevice, tHWEvent* pHWEvent) {
  tGlidemarkHardwareEventInfo* pInfo = pHWEvent ? EventInfo(pHWEvent) : nullptr;
  tGlidemarkDeviceInfo* pDevInfo = GlidemarkInfo(pDevice);
  if (pDevice == nullptr || pHWEvent == nullptr || pInfo == nullptr || pDevInfo == nullptr) {
    QD_ASSERT(!"GlidemarkUnregisterEvent");
    QD_ERROR("GlidemarkUnregisterEvent - %p %p %p %p.\n", static_cast<void*>(pDevice), static_cast<void*>(pHWEvent),
             static_cast<void*>(pInfo), static_cast<void*>(pDevInfo));
    return QD_INTERNAL_ERROR;
  }
  const ULONGLONG hNotif = pInfo->hNotif;
  if ((pHWEvent->pSWEventList == nullptr || pHWEvent->pSWEventList->IsEmpty())) pInfo->ulButtonMask = 0;
  FreeSlot(pHWEvent->hHWEvent);
  const QD_STATUS status = GlidemarkSetNotification(pDevice, pHWEvent, FALSE);
  if (pDevInfo->pStatusChange != nullptr && pDevInfo->pStatusChange->hHWEvent == pHWEvent->hHWEvent && hNotif != 0) {
    QD_TRACE("GlidemarkUnregisterEvent - Unregistering Status Event %08X (DUID %08X - %d).\n",
             static_cast<unsigned>(pHWEvent->hHWEvent), static_cast<unsigned>(pDevice->DUID),
             static_cast<int>(pDevice->DUID));
    pDevInfo->pStatusChange = nullptr;
  }
  return status;
}

QD_STATUS GlidemarkRegisterHWEvent(tDevice* pDevice, tHWEvent* pHWEvent) {
  tGlidemarkDeviceInfo* pDevInfo = GlidemarkInfo(pDevice);
  if (pDevInfo == nullptr || pHWEvent == nullptr) return QD_INTERNAL_ERROR;
  tGlidemarkHardwareEventInfo* pInfo = EventInfo(pHWEvent);
  if (pInfo == nullptr) {
    pInfo = static_cast<tGlidemarkHardwareEventInfo*>(
        HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, sizeof(tGlidemarkHardwareEventInfo)));
    if (pInfo == nullptr) return QD_INTERNAL_ERROR;
    pHWEvent->pUMDEventData[UMD_GLIDEMARK] = pInfo;
  } else {
    QD_ASSERT(!(pHWEvent->pSWEventList == nullptr || pHWEvent->pSWEventList->IsEmpty()));
  }
  const ULONG ulOldMask = pInfo->ulButtonMask;
  pInfo->ulButtonMask = 0;
  pInfo->ulNotifType = -1;
  QD_STATUS result = QD_SUCCESS;
  auto fail = [&](QD_STATUS s) { result = s; };
  auto status = [&]() {
    if (pDevInfo->pStatusChange == nullptr) {
      QD_TRACE("GlidemarkRegisterEvent - Registering Status Event.\n");
      pDevInfo->pStatusChange = pHWEvent;
    }
  };
  if (CriticalRegionEnter(pHWEvent->hEventListMutex, nullptr)) {
    for (tSWEvent* p = CSWEventList::GetHead(pHWEvent->pSWEventList); p != nullptr;
         p = CSWEventList::GetNext(pHWEvent->pSWEventList, p)) {
      if (p->Flags & QD_EVENT_FLAG_PASS_THROUGH) {
        QD_TRACE("GlidemarkRegisterEvent - Sniffing not supported on PS/2 devices!.\n");
        fail(QD_INVALID_EVENT);
        continue;
      }
      switch (pDevice->DeviceType) {
        case QD_DEVICETYPE_MOUSE:
          switch (p->EventType) {
            case QD_EVENT_READ_COMPLETE: fail(QD_NOT_IMPLEMENTED); break;
            case QD_EVENT_MOUSE_BUTTON: {
              QD_ASSERT(pInfo->ulNotifType == -1 || pInfo->ulNotifType == GLIDEMARK_NOTIF_BUTTONS);
              pInfo->ulNotifType = GLIDEMARK_NOTIF_BUTTONS;
              const ULONG k = ButtonOf(p->Param);
              pInfo->ulButtonMask |= (k >= 1 && k <= 16) ? 1u << (k - 1) : GLIDEMARK_ALL_BUTTONS;
              break;
            }
            case QD_EVENT_MOUSE_MOVE: pInfo->ulNotifType = GLIDEMARK_NOTIF_MOVEMENT; break;
            case QD_EVENT_MOUSE_WHEEL:
              pInfo->ulNotifType = GLIDEMARK_NOTIF_MOVEMENT;
              pInfo->ulButtonMask |= 1;
              break;
            case QD_EVENT_MOUSE_STATUS:
              if (pDevice->ParentDevice == QD_INVALID_DUID_VALUE) {
                pInfo->ulNotifType = GLIDEMARK_NOTIF_CORDLESS;
                pInfo->ulButtonMask |= GLIDEMARK_ALL_BUTTONS;
              } else {
                pInfo->ulNotifType = GLIDEMARK_NOTIF_THROUGH_RECEIVER;
              }
              status();
              break;
            default: QD_ASSERT(!"mouse event");
          }
          break;
        case QD_DEVICETYPE_RECEIVER:
          if (p->EventType == QD_EVENT_READ_COMPLETE) {
            fail(QD_NOT_IMPLEMENTED);
          } else if (p->EventType == QD_EVENT_RECEIVER_STATUS) {
            if (pInfo->ulNotifType == -1) {
              pInfo->ulNotifType = GLIDEMARK_NOTIF_CORDLESS;
              pDevInfo->pStatusChange = pHWEvent;
            }
            pInfo->ulButtonMask = GLIDEMARK_ALL_BUTTONS;
          } else {
            QD_ASSERT(!"receiver event");
          }
          break;
        case QD_DEVICETYPE_DISPLAY: fail(QD_DEVICE_NOT_CAPABLE); break;
        default: QD_ASSERT(!"device type");
      }
    }
    CriticalRegionLeave(pHWEvent->hEventListMutex);
  }
  if (result == QD_SUCCESS && pInfo->hNotif != 0 && pInfo->ulButtonMask != ulOldMask) {
    QD_TRACE("GlidemarkUnregisterEvent - TAG A.\n");
    result = GlidemarkUnregisterHWEvent(pDevice, pHWEvent);
  }
  if (result == QD_SUCCESS && pInfo->hNotif == 0) result = GlidemarkSetNotification(pDevice, pHWEvent, TRUE);
  return result;
}

ULONG GlidemarkReceiverStatusChangeCallback(ULONGLONG ulDeviceNumber, QD_EVENT_DATA* pData) {
  if (pData == nullptr) return 1;
  tDevice* pReceiver =
      g_pDevMgrApi->DeviceGetAndLock(UMD_GLIDEMARK, LOCK_GlidemarkReceiverStatusChangeCallback, pData->DUID);
  if (pReceiver == nullptr) return 1;
  tGlidemarkDeviceInfo* pInfo = GlidemarkInfo(pReceiver);
  QD_ASSERT(pInfo != nullptr && pInfo->ulDeviceNumber == ulDeviceNumber);
  const ULONG id = static_cast<ULONG>(pData->Param & 0xFFFF), state = static_cast<ULONG>(pData->Param >> 16) & 0xFF;
  if (id == 0x301) {
    if (state == 1)
      QD_TRACE("GlidemarkReceiverStatusChangeCallback - Receiver is OPEN.\n");
    else if (state == 2)
      QD_TRACE("GlidemarkReceiverStatusChangeCallback - Receiver is CLOSED.\n");
    else
      QD_ASSERT(!"receiver state");
  } else if (id == 0x302) {
    QD_TRACE("GlidemarkReceiverStatusChangeCallback - LOCK REQUEST.\n");
  } else if (id == 0x303 && pInfo != nullptr) {
    struct Ctx {
      QD_DUID receiver;
      tDevice* gone[GLIDEMARK_MAX_REMOVALS];
      ULONG count;
    } ctx = {pReceiver->DUID, {}, 0};
    UmdWalkModuleDevices(
        g_pDevMgrApi, UMD_GLIDEMARK,
        [](tDevice* pDevice, void* p) -> BOOL {
          if (pDevice->DeviceType == QD_DEVICETYPE_MOUSE && pDevice->ParentDevice == static_cast<Ctx*>(p)->receiver) {
            QD_TRACE("ReceiverStatusChangeCallback - Mouse connected set as inactive.\n");
            pDevice->UMDPresent[UMD_GLIDEMARK] = 0;
          }
          return TRUE;
        },
        &ctx);
    GlidemarkScanDeviceNumber(pInfo->ulDeviceNumber);
    UmdWalkModuleDevices(
        g_pDevMgrApi, UMD_GLIDEMARK,
        [](tDevice* pDevice, void* p) -> BOOL {
          auto* c = static_cast<Ctx*>(p);
          if (pDevice->DeviceType != QD_DEVICETYPE_MOUSE || pDevice->ParentDevice != c->receiver ||
              pDevice->UMDPresent[UMD_GLIDEMARK] != 0 || c->count >= GLIDEMARK_MAX_REMOVALS)
            return TRUE;
          QD_TRACE("GlidemarkReceiverStatusChangeCallback - Removing Device %08X.\n",
                   static_cast<unsigned>(pDevice->DUID));
          if (AcquireRemoveLock(UMD_GLIDEMARK, LOCK_GlidemarkReceiverLockRemoval, pDevice))
            c->gone[c->count++] = pDevice;
          else
            QD_ERROR("could not acquire LOCK_GlidemarkReceiverStatusChangeCallbackDevice");
          return TRUE;
        },
        &ctx);
    // Removed outside the region: a removal waits for other lock holders.
    for (ULONG i = 0; i < ctx.count; ++i)
      g_pDevMgrApi->DeviceRemove(LOCK_GlidemarkReceiverLockRemoval, UMD_GLIDEMARK, ctx.gone[i],
                                 GlidemarkInfo(ctx.gone[i])->dwRemoveFlags);
  }
  ReleaseRemoveLock(UMD_GLIDEMARK, LOCK_GlidemarkReceiverStatusChangeCallback, pReceiver);
  return 1;
}
