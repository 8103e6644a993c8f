// The library entry, the module state and the frame of the keyboard module:
// its eight exports, the event registrations that start and stop the
// per-device notification threads, disconnect and connect, the clean-up of
// a device, the dispatch of device functions, the time-limited request and
// the searches over the module's devices.
#include "Keytide.h"

#include "DbgTrace.h"
#include "DevPort.h"
#include "DrvEventRecords.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "LinkKeyStore.h"
#include "QdApi.h"
#include "QdFunctions.h"
#include "QdGuids.h"
#include "ShareList.h"
#include "SynchMgr.h"
#include "UmdContract.h"
#include "UmdDeviceWalk.h"
#include "WndWindow.h"
#include "WndWorkItem.h"

KeytideModuleState* g_pKeytide = nullptr;
DevMgrApi* g_pDevMgrApi = nullptr;
tMainShare* g_pMainShare = nullptr;
tGlobalData* g_pGbl = nullptr;
tMainData* g_pMain = nullptr;
HANDLE g_hHeap = nullptr;

const ULONG g_KeytideFunctionList[] = {QD_GET_BATTERY_STATUS,    QD_GET_CHANNEL_STATUS,  QD_SET_RCV_LOCK_STATE,
                                       QD_SEND_INPUT,            QD_GET_KBD_CRYPTO_KEY,  QD_GET_KBD_SECURED_STATE,
                                       QD_SET_RCV_FLOCK_STATE,   QD_SET_KBD_FLOCK_STATE, QD_GET_KBD_FLOCK_STATE,
                                       QD_LAST_FUNCTION};
const ULONG g_KeytideEventList[] = {QD_EVENT_READ_COMPLETE,  QD_EVENT_KEYBOARD_KEY,    QD_EVENT_KEYBOARD_STATUS,
                                    QD_EVENT_KEYBOARD_WHEEL, QD_EVENT_RECEIVER_STATUS, QD_EVENT_LAST_EVENT};

namespace {

constexpr DWORD KEYTIDE_TRACE_MASK = 0x20000000;
constexpr char KEYTIDE_WINDOW_CLASS[] = "ZEPHKeytide_MainWindow";

bool Open(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
bool Running(HANDLE hThread) { return hThread != nullptr && hThread != INVALID_HANDLE_VALUE; }

}  // namespace

BOOL KeytideProcessAttach() {
  DbgInitialize("ZEPHKTID", KEYTIDE_TRACE_MASK);
  g_hHeap = GetProcessHeap();
  if (g_hHeap == nullptr) return FALSE;
  g_pKeytide = static_cast<KeytideModuleState*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, sizeof(KeytideModuleState)));
  if (g_pKeytide == nullptr) return FALSE;
  g_pKeytide->hPS2Driver = INVALID_HANDLE_VALUE;
  return TRUE;
}

BOOL KeytideProcessDetach() {
  if (g_pKeytide != nullptr && g_pKeytide->hPS2CmdMutex != nullptr) CloseHandle(g_pKeytide->hPS2CmdMutex);
  if (g_pKeytide != nullptr) HeapFree(g_hHeap, 0, g_pKeytide);
  g_pKeytide = nullptr;
  DbgUninitialize();
  return TRUE;
}

namespace {

// Walks the software events of a hardware event under its list mutex.
template <typename F>
void ForEachSWEvent(tHWEvent* pHWEvent, F visit) {
  if (!CriticalRegionEnter(pHWEvent->hEventListMutex, nullptr)) {
    QD_TRACE("Could not get critical region! pHWEvent->hEventListMutex\n");
    return;
  }
  for (tSWEvent* p = CSWEventList::GetHead(pHWEvent->pSWEventList); p != nullptr;
       p = CSWEventList::GetNext(pHWEvent->pSWEventList, p))
    visit(p);
  CriticalRegionLeave(pHWEvent->hEventListMutex);
}

void Store(tHWEvent** ppSlot, tHWEvent* pHWEvent) {
  if (*ppSlot == nullptr) *ppSlot = pHWEvent;
}

BOOL KeytideConnectDriverCallback(tDevice* pDevice, ULONG_PTR, void*) {
  KeytideDeviceInfo* pInfo = KeytideInfo(pDevice);
  if (pInfo == nullptr || pDevice->BusType == QD_PS2 || pInfo->hDevice != INVALID_HANDLE_VALUE) return TRUE;
  pInfo->hDevice = DevPort()->pCreateFileA(pInfo->sDevicePath, GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_OVERLAPPED, nullptr);
  if (pInfo->hDevice != INVALID_HANDLE_VALUE && pDevice->DeviceType != QD_DEVICETYPE_KEYBOARD &&
      g_pKeytide->hMainWindow != nullptr)
    pInfo->hHandleChangeNotif = WndRegisterHandleChangeNotifications(g_pKeytide->hMainWindow, pInfo->hDevice);
  return TRUE;
}

BOOL KeytideRestartThreadCallback(tDevice* pDevice, ULONG_PTR, void*) {
  KeytideDeviceInfo* pInfo = KeytideInfo(pDevice);
  if (pInfo == nullptr || pDevice->BusType == QD_PS2 || !Open(pInfo->hDevice)) return TRUE;
  if (pInfo->hNotificationThread == INVALID_HANDLE_VALUE) KeytideStartNotificationThread(pDevice);
  return TRUE;
}

BOOL KeytideDisconnect(ULONG reason) {
  KeytideWalkDevices(
      [](tDevice* pDevice, void*) -> BOOL {
        KeytideDeviceInfo* pInfo = KeytideInfo(pDevice);
        if (pInfo == nullptr || !Running(pInfo->hNotificationThread)) return TRUE;
        pInfo->bFLockSet = FALSE;
        KeytideStopNotificationThread(pDevice);
        pInfo->hNotificationThread = INVALID_HANDLE_VALUE;
        WndUnregisterDeviceChangeNotifications(pInfo->hHandleChangeNotif);
        pInfo->hHandleChangeNotif = nullptr;
        if (Open(pInfo->hDevice)) CloseHandle(pInfo->hDevice);
        pInfo->hDevice = INVALID_HANDLE_VALUE;
        return TRUE;
      },
      nullptr);
  if (reason != QD_API_SUSPEND) PS2KbdStop();
  return TRUE;
}

BOOL KeytideConnect(ULONG reason) {
  if (reason != QD_API_RESUME) PS2KbdStartThread(nullptr);
  g_pDevMgrApi->DeviceParseList(KeytideConnectDriverCallback, 0, nullptr, UMD_KEYTIDE);
  g_pDevMgrApi->DeviceParseList(KeytideRestartThreadCallback, 0, nullptr, UMD_KEYTIDE);
  return TRUE;
}

}  // namespace

BOOL KeytideWalkDevices(BOOL (*pVisit)(tDevice* pDevice, void* pContext), void* pContext) {
  return UmdWalkModuleDevices(g_pDevMgrApi, UMD_KEYTIDE, pVisit, pContext);
}

void KeytideDeviceInit(tDevice* pDevice) {
  KeytideDeviceInfo* pInfo = KeytideInfo(pDevice);
  if (pInfo == nullptr) return;
  ZeroMemory(pInfo, sizeof *pInfo);
  pInfo->hDevice = INVALID_HANDLE_VALUE;
  pInfo->hDeviceStatusChangeEvent = QD_INVALID_HANDLE_VALUE;
  FillMemory(pInfo->LastStatusReport, sizeof pInfo->LastStatusReport, 0xAA);
}

BOOL KeytideDeviceIoControl(HANDLE hDevice, DWORD dwIoctl, void* pBuffer, DWORD dwSize) {
  if (hDevice == INVALID_HANDLE_VALUE) return FALSE;
  OVERLAPPED ov = {};
  ov.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (ov.hEvent == nullptr) return FALSE;
  const tDevPort* port = DevPort();
  BOOL bOk = FALSE;
  DWORD dwDone = 0;
  if (port->pDeviceIoControl(hDevice, dwIoctl, pBuffer, dwSize, pBuffer, dwSize, &dwDone, &ov)) {
    bOk = TRUE;
  } else {
    const DWORD dwError = GetLastError();
    if (dwError == ERROR_IO_PENDING) {
      if (WaitForSingleObject(ov.hEvent, KEYTIDE_IOCTL_TIMEOUT_MS) == WAIT_OBJECT_0) {
        bOk = port->pGetOverlappedResult(hDevice, &ov, &dwDone, FALSE);
      } else {
        QD_TRACE("KeytideDeviceIoControl - TIMEOUT - I/O is going to be canceled.\n");
        port->pCancelIo(hDevice);
        // The request is ours until it ended: the buffer and the record live here.
        port->pGetOverlappedResult(hDevice, &ov, &dwDone, TRUE);
      }
    } else if (dwError == ERROR_DEVICE_NOT_CONNECTED) {
      QD_TRACE("KeytideDeviceIoControl - Device removed.\n");
    } else {
      QD_TRACE("KeytideDeviceIoControl - ERROR : d%d (0x%X).\n", static_cast<int>(dwError),
               static_cast<unsigned>(dwError));
    }
  }
  CloseHandle(ov.hEvent);
  return bOk;
}

tDevice* KeytideFindPS2Device(ULONG ulId, ULONG ulSubId) {
  struct Ctx {
    ULONG id, subId;
    tDevice* found;
  } ctx = {ulId, ulSubId, nullptr};
  KeytideWalkDevices(
      [](tDevice* pDevice, void* p) -> BOOL {
        auto* c = static_cast<Ctx*>(p);
        KeytideDeviceInfo* pInfo = KeytideInfo(pDevice);
        if (pInfo == nullptr || pDevice->BusType != QD_PS2) return TRUE;
        if ((c->id != 0xFFFFFFFF && pInfo->ulId != c->id) || (c->subId != 0xFFFFFFFF && pInfo->ulSubId != c->subId))
          return TRUE;
        c->found = pDevice;
        return FALSE;
      },
      &ctx);
  return ctx.found;
}

tDevice* KeytideFindChidDevice(QD_POSITION start, const tDevice* pParent) {
  if (pParent == nullptr || g_pGbl == nullptr || g_pMainShare == nullptr) return nullptr;
  if (start != QD_INVALID_POS && !ListAssertPosition(g_pMainShare, start)) return nullptr;
  if (!CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr)) return nullptr;
  tDevice* pFound = nullptr;
  QD_POSITION pos = start == QD_INVALID_POS ? ListGetFirstPosition(&g_pMainShare->deviceList) : start;
  while (pos != QD_INVALID_POS && pFound == nullptr) {
    auto* pDevice = static_cast<tDevice*>(ListGetAtMoveNext(g_pMainShare, &g_pMainShare->deviceList, &pos));
    if (pDevice == nullptr) break;
    if ((pDevice->UMDcreated & (1u << UMD_KEYTIDE)) && pDevice->ParentDevice == pParent->DUID) pFound = pDevice;
  }
  CriticalRegionLeave(g_pGbl->hDeviceListMutex);
  return pFound;
}

QD_STATUS KeytideStartNotificationThread(tDevice* pDevice) {
  KeytideDeviceInfo* pInfo = KeytideInfo(pDevice);
  if (pInfo == nullptr || Running(pInfo->hNotificationThread)) return QD_SUCCESS;
  LPTHREAD_START_ROUTINE pRoutine = nullptr;
  if (pDevice->BusType != QD_USB) return QD_SUCCESS;
  if (pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD)
    pRoutine = HIDKBDKeyboardNotificationThread;
  else if (pDevice->DeviceType == QD_DEVICETYPE_RECEIVER)
    pRoutine = HIDKbdReceiverNotificationThread;
  else
    return QD_INTERNAL_ERROR;
  pInfo->hStopThreadEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (pInfo->hStopThreadEvent == nullptr) return QD_LOW_RESOURCES;
  pInfo->hNotificationThread =
      CreateThread(nullptr, 0, pRoutine, reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(pDevice->DUID)), 0, nullptr);
  if (pInfo->hNotificationThread == nullptr) {
    CloseHandle(pInfo->hStopThreadEvent);
    pInfo->hStopThreadEvent = nullptr;
    return QD_LOW_RESOURCES;
  }
  return QD_SUCCESS;
}

QD_STATUS KeytideStopNotificationThread(tDevice* pDevice) {
  KeytideDeviceInfo* pInfo = KeytideInfo(pDevice);
  if (pInfo == nullptr || !Running(pInfo->hNotificationThread)) return QD_SUCCESS;
  bool bStopped = false;
  if (SetEvent(pInfo->hStopThreadEvent)) {
    bStopped = WaitForSingleObject(pInfo->hNotificationThread, KEYTIDE_THREAD_STOP_MS) == WAIT_OBJECT_0;
  } else {
    QD_TRACE("KeytideStopNotificationThread - SetEvent(%X) ERROR %X.\n",
             static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(pInfo->hStopThreadEvent)),
             static_cast<unsigned>(GetLastError()));
    QD_TRACE("KeytideStopNotificationThread - DUID:%X - Model:%X.\n", static_cast<unsigned>(pDevice->DUID),
             static_cast<unsigned>(pDevice->Model));
  }
  if (!bStopped) {
    QD_TRACE("KeytideStopNotificationThread - Notification Thread refuse to stop. Terminate it.\n");
    TerminateThread(pInfo->hNotificationThread, 0);
  }
  CloseHandle(pInfo->hNotificationThread);
  CloseHandle(pInfo->hStopThreadEvent);
  pInfo->hNotificationThread = nullptr;
  pInfo->hStopThreadEvent = nullptr;
  return QD_SUCCESS;
}

extern "C" __declspec(dllexport) BOOL KeytideMainInit(DevMgrApi* pApi, ULONG_PTR, ULONG_PTR) {
  if (pApi == nullptr || g_pKeytide == nullptr) {
    QD_TRACE("KeytideMainInit - NULL pointers from MainInit caller.\n");
    return FALSE;
  }
  g_pDevMgrApi = pApi;
  g_pMainShare = pApi->pMainShare;
  g_pGbl = pApi->pGbl;
  g_pMain = pApi->pMain;
  if (g_pMainShare == nullptr || g_pGbl == nullptr || g_pMain == nullptr) {
    QD_TRACE("KeytideMainInit - NULL pointers from DevMgrApi.\n");
    return FALSE;
  }
  if (g_pGbl->ulProcessType == PROCESS_CLIENT) {
    QD_TRACE("KeytideMainInit - NOT MAIN PROCESS.\n");
    return FALSE;
  }
  g_pKeytide->hMainWindow = WndCreateHiddenWindow(g_pMain->hInstance, KeytideWindowProc, KEYTIDE_WINDOW_CLASS);
  if (g_pKeytide->hMainWindow == nullptr) {
    QD_TRACE("KeytideMainInit - FAILED to create the Main Window. %d\n", static_cast<int>(GetLastError()));
    return FALSE;
  }
  g_pKeytide->hKeyboardDeviceChangeNotification =
      WndRegisterClassChangeNotifications(g_pKeytide->hMainWindow, GUID_CLASS_TARVELLO_USB_KBD);
  g_pKeytide->hReceiverDeviceChangeNotification =
      WndRegisterClassChangeNotifications(g_pKeytide->hMainWindow, GUID_CLASS_TARVELLO_USB_KEYBOARD);
  if (pApi->pHidD_GetHidGuid != nullptr) {
    pApi->pHidD_GetHidGuid(&g_pKeytide->HidClassGuid);
    g_pKeytide->hHIDDeviceChangeNotification =
        WndRegisterClassChangeNotifications(g_pKeytide->hMainWindow, g_pKeytide->HidClassGuid);
  }
  if (g_pKeytide->hKeyboardDeviceChangeNotification == nullptr ||
      g_pKeytide->hReceiverDeviceChangeNotification == nullptr ||
      (pApi->pHidD_GetHidGuid != nullptr && g_pKeytide->hHIDDeviceChangeNotification == nullptr))
    QD_TRACE("KeytideMainInit - a class notification could not be registered.\n");
  WndQueueWorkItem(&g_pMain->WorkItemList.List, PS2KbdStartThread, nullptr);
  return TRUE;
}

extern "C" __declspec(dllexport) BOOL KeytideMainExit(ULONG_PTR, ULONG_PTR) {
  if (g_pKeytide == nullptr || g_pDevMgrApi == nullptr) return TRUE;
  if (g_pMain == nullptr || !g_pMain->bClosing) {
    for (HDEVNOTIFY* p : {&g_pKeytide->hKeyboardDeviceChangeNotification,
                          &g_pKeytide->hReceiverDeviceChangeNotification, &g_pKeytide->hHIDDeviceChangeNotification}) {
      WndUnregisterDeviceChangeNotifications(*p);
      *p = nullptr;
    }
  }
  g_pDevMgrApi->DeviceParseListRemoveUmd(nullptr, 0, nullptr, UMD_KEYTIDE, DEVICE_REMOVE_UNREGISTER_EVENTS);
  PS2KbdStop();
  if (g_pKeytide->hMainWindow != nullptr) PostMessageA(g_pKeytide->hMainWindow, WM_CLOSE, 0, 0);
  return TRUE;
}

extern "C" __declspec(dllexport) BOOL KeytideControl(ULONG code, void* pData, ULONG_PTR, ULONG_PTR) {
  switch (code) {
    case QD_API_GET_VERSION:
      return UmdAnswerVersion(pData);
    case QD_API_RESUME:
      QD_TRACE("KeytideControl - QD_API_RESUME.\n");
      return TRUE;
    case QD_API_SUSPEND:
      QD_TRACE("KeytideControl - QD_API_SUSPEND.\n");
      return TRUE;
    case QD_API_DISCONNECT:
      return KeytideDisconnect(code);
    case QD_API_CONNECT:
      return KeytideConnect(code);
    case QD_API_ENUMERATE:
      KeytideOnDeviceChange();
      return TRUE;
    default:
      return FALSE;
  }
}

extern "C" __declspec(dllexport) BOOL KeytideEvaluateEventCompatibility(tDevice* pDevice,
                                                                        QD_EVENT_REGISTRATION* pRegistration,
                                                                        tHWEvent* pHWEvent, ULONG_PTR) {
  if (pDevice == nullptr || pRegistration == nullptr || pHWEvent == nullptr) return FALSE;
  return pHWEvent->DUID == pDevice->DUID && pRegistration->EventType == pHWEvent->EventType;
}

extern "C" __declspec(dllexport) QD_STATUS KeytideRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  KeytideDeviceInfo* pInfo = KeytideInfo(pDevice);
  if (pInfo == nullptr || pHWEvent == nullptr) return QD_INVALID_PARAMETER;
  QD_STATUS status = QD_SUCCESS;
  ForEachSWEvent(pHWEvent, [&](tSWEvent* pSWEvent) {
    if (pSWEvent->Flags & 0x10) {
      QD_WARN("GlidemarkRegisterEvent - Sniffing not supported on PS/2 devices!.\n");
      if (status == QD_SUCCESS) status = QD_INVALID_EVENT;
      return;
    }
    QD_STATUS s = QD_SUCCESS;
    if (pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD) {
      switch (pSWEvent->EventType) {
        case QD_EVENT_READ_COMPLETE: s = QD_DEVICE_NOT_CAPABLE; break;
        case QD_EVENT_KEYBOARD_KEY: Store(&pInfo->pKeyEvent, pHWEvent); break;
        case QD_EVENT_KEYBOARD_STATUS: Store(&pInfo->pStatusEvent, pHWEvent); break;
        case QD_EVENT_KEYBOARD_WHEEL: Store(&pInfo->pRollerEvent, pHWEvent); break;
        default:
          QD_TRACE("%s line: %d Oops Device Type: %08x Event Type: %08x\n", __func__, __LINE__,
                   static_cast<unsigned>(pDevice->DeviceType), static_cast<unsigned>(pSWEvent->EventType));
          s = QD_INVALID_EVENT;
      }
    } else if (pDevice->DeviceType == QD_DEVICETYPE_RECEIVER) {
      switch (pSWEvent->EventType) {
        case QD_EVENT_READ_COMPLETE: s = QD_NOT_IMPLEMENTED; break;
        case QD_EVENT_RECEIVER_STATUS: Store(&pInfo->pStatusEvent, pHWEvent); break;
        default:
          QD_TRACE("KeytideRegisterEvent - Event:%d NOT SUPPORTED.\n", static_cast<int>(pSWEvent->EventType));
          s = QD_INVALID_EVENT;
      }
    }
    if (status == QD_SUCCESS) status = s;
  });
  if (pInfo->hNotificationThread == nullptr && status == QD_SUCCESS &&
      (pInfo->pKeyEvent != nullptr || pInfo->pStatusEvent != nullptr || pInfo->pRollerEvent != nullptr))
    status = KeytideStartNotificationThread(pDevice);
  return status;
}

extern "C" __declspec(dllexport) QD_STATUS KeytideUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  KeytideDeviceInfo* pInfo = KeytideInfo(pDevice);
  if (pInfo == nullptr || pHWEvent == nullptr) return QD_INVALID_PARAMETER;
  switch (pHWEvent->EventType) {
    case QD_EVENT_READ_COMPLETE:
      return QD_SUCCESS;
    case QD_EVENT_KEYBOARD_KEY:
      pInfo->pKeyEvent = nullptr;
      break;
    case QD_EVENT_KEYBOARD_WHEEL:
      pInfo->pRollerEvent = nullptr;
      break;
    case QD_EVENT_KEYBOARD_STATUS:
    case QD_EVENT_RECEIVER_STATUS:
      pInfo->pStatusEvent = nullptr;
      break;
    default:
      QD_TRACE("Event:%d NOT SUPPORTED.", static_cast<int>(pHWEvent->EventType));
      return QD_DEVICE_NOT_CAPABLE;
  }
  if (pInfo->pKeyEvent == nullptr && pInfo->pRollerEvent == nullptr && pInfo->pStatusEvent == nullptr &&
      pDevice->BusType != QD_PS2) {
    KeytideStopNotificationThread(pDevice);
    pInfo->hNotificationThread = nullptr;
  }
  return QD_SUCCESS;
}

extern "C" __declspec(dllexport) QD_STATUS KeytideDeviceControl(tDevice* pDevice, ULONG function, void* pData,
                                                               ULONG* pReturnedSize, ULONG, void*) {
  ULONG ulIgnored = 0;
  if (pReturnedSize == nullptr) pReturnedSize = &ulIgnored;
  if (pDevice == nullptr || KeytideInfo(pDevice) == nullptr) return QD_NOT_IMPLEMENTED;
  switch (function) {
    case QD_GET_BATTERY_STATUS: return KeytideGetBatteryStatus(pDevice, pData, pReturnedSize);
    case QD_GET_CHANNEL_STATUS: return KeytideGetChannel(pDevice, pData, pReturnedSize);
    case QD_GET_TIME_STAMP: return KeytideGetTimeStamp(pDevice, pData, pReturnedSize);
    case QD_GET_KBD_SECURED_STATE: return KeytideGetSecuredState(pDevice, pData, pReturnedSize);
    case QD_SET_KBD_FLOCK_STATE: return KeytideSetFLockState(pDevice, pData, pReturnedSize);
    case QD_GET_KBD_FLOCK_STATE: return KeytideGetKbdFLockState(pDevice, pData, pReturnedSize);
    case QD_SET_RCV_LOCK_STATE: return KeytideSetReceiverLockState(pDevice, pData, pReturnedSize);
    case QD_SET_RCV_FLOCK_STATE: return KeytideSetFLockState(pDevice, pData, pReturnedSize);
    case QD_GET_KBD_CRYPTO_KEY: return LinkKeyFetch(&KeytideInfo(pDevice)->pLinkKey, pData, pReturnedSize);
    default: return QD_NOT_IMPLEMENTED;
  }
}

extern "C" __declspec(dllexport) BOOL KeytideDeviceCleanup(tDevice* pDevice, DWORD, ULONG_PTR) {
  KeytideDeviceInfo* pInfo = KeytideInfo(pDevice);
  if (pInfo == nullptr) return TRUE;
  KeytideStopNotificationThread(pDevice);
  pInfo->hNotificationThread = nullptr;
  if (pInfo->pPreparsedData != nullptr && g_pDevMgrApi->pHidD_FreePreparsedData != nullptr) {
    g_pDevMgrApi->pHidD_FreePreparsedData(pInfo->pPreparsedData);
    pInfo->pPreparsedData = nullptr;
  }
  // The removal notice of a closed handle would never come.
  WndUnregisterDeviceChangeNotifications(pInfo->hHandleChangeNotif);
  pInfo->hHandleChangeNotif = nullptr;
  if (Open(pInfo->hDevice)) CleanUpHandle(&pInfo->hDevice);
  pInfo->hDevice = INVALID_HANDLE_VALUE;
  LinkKeyRelease(&pInfo->pLinkKey);
  return TRUE;
}
