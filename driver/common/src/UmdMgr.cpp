// The filter-module manager's instances, device-change window and queue,
// enumeration passes with mark and sweep, device look-ups and clean-up.
#include "UmdMgr.h"

#include <dbt.h>

#include "DbgTrace.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "QdDevice.h"
#include "QdLockIds.h"
#include "ShareList.h"
#include "SynchMgr.h"
#include "WndEnum.h"
#include "WndWindow.h"

struct UmdChange {
  LIST_ENTRY Links;
  DWORD Action;
  CHAR sPath[1];
};

namespace {

// The change queue's links (the system's list helpers are the kernel's).
void InitializeListHead(LIST_ENTRY* pHead) { pHead->Flink = pHead->Blink = pHead; }
bool IsListEmpty(const LIST_ENTRY* pHead) { return pHead->Flink == pHead; }
void RemoveEntryList(LIST_ENTRY* pEntry) {
  pEntry->Blink->Flink = pEntry->Flink;
  pEntry->Flink->Blink = pEntry->Blink;
}
LIST_ENTRY* RemoveHeadList(LIST_ENTRY* pHead) {
  LIST_ENTRY* pEntry = pHead->Flink;
  RemoveEntryList(pEntry);
  return pEntry;
}
void InsertTailList(LIST_ENTRY* pHead, LIST_ENTRY* pEntry) {
  pEntry->Flink = pHead;
  pEntry->Blink = pHead->Blink;
  pHead->Blink->Flink = pEntry;
  pHead->Blink = pEntry;
}

bool ClaimSlot(UmdGlobal* pSlot) { return __sync_bool_compare_and_swap(&pSlot->bInUse, 0, 1); }
void FreeSlot(UmdGlobal* pSlot) { __atomic_store_n(&pSlot->bInUse, 0, __ATOMIC_SEQ_CST); }

UmdGlobal g_UmdInstances[UMD_MAX_INSTANCES];

constexpr DWORD UMD_INSTALL_WAIT_MS = 300000;
constexpr DWORD UMD_INSTALL_POLL_MS = 5000;
constexpr DWORD UMD_CLEANUP_PAUSE_MS = 30;
constexpr ULONG UMD_INTERFACE_NAME_OFFSET = 28;

struct UmdSearch {
  UmdGlobal* pUmdGlobal;
  tDevice* pFound;
  DEVINST diDeviceNode;
  const char* sKey;
  HANDLE hHandle;
  ULONG ulLockId;
};

bool CreatedByModule(const UmdGlobal* pUmdGlobal, const tDevice* pDevice) {
  return (pDevice->UMDcreated & (1u << pUmdGlobal->DeviceUMD)) != 0;
}

// The search's match: the first takes the module's remove lock.
void Matched(UmdSearch* pSearch, tDevice* pDevice) {
  QD_ASSERT(NULL == pSearch->pFound);
  if (pSearch->pFound != NULL) return;
  if (AcquireRemoveLock(pSearch->pUmdGlobal->DeviceUMD, pSearch->ulLockId, pDevice)) pSearch->pFound = pDevice;
}

BOOL UmdCompareDeviceNode(tDevice* pDevice, ULONG_PTR, void* pContext) {
  auto* pSearch = static_cast<UmdSearch*>(pContext);
  if (!CreatedByModule(pSearch->pUmdGlobal, pDevice)) return TRUE;
  UmdDevInfo* pInfo = pSearch->pUmdGlobal->pUmdCallbackGetDevInfo(pDevice);
  if (pInfo && !pInfo->bVirtual && pInfo->diDeviceNode == pSearch->diDeviceNode) Matched(pSearch, pDevice);
  return TRUE;
}

BOOL UmdCompareDevicePath(tDevice* pDevice, ULONG_PTR, void* pContext) {
  auto* pSearch = static_cast<UmdSearch*>(pContext);
  if (!CreatedByModule(pSearch->pUmdGlobal, pDevice)) return TRUE;
  UmdDevInfo* pInfo = pSearch->pUmdGlobal->pUmdCallbackGetDevInfo(pDevice);
  if (pInfo == NULL) {
    QD_TRACE("got NULL from pUmdCallbackGetDevInfo");
    return TRUE;
  }
  if (!pInfo->bVirtual && _stricmp(pInfo->sPath, pSearch->sKey) == 0) Matched(pSearch, pDevice);
  return TRUE;
}

BOOL UmdCompareDeviceHandle(tDevice* pDevice, ULONG_PTR, void* pContext) {
  auto* pSearch = static_cast<UmdSearch*>(pContext);
  if (!CreatedByModule(pSearch->pUmdGlobal, pDevice)) return TRUE;
  UmdDevInfo* pInfo = pSearch->pUmdGlobal->pUmdCallbackGetDevInfo(pDevice);
  QD_ASSERT(pInfo != NULL);
  if (pInfo && !pInfo->bVirtual && pInfo->hHandle == pSearch->hHandle) Matched(pSearch, pDevice);
  return TRUE;
}

BOOL UmdComparePersistentNameNameCallback(tDevice* pDevice, ULONG_PTR, void* pContext) {
  auto* pSearch = static_cast<UmdSearch*>(pContext);
  if (!CreatedByModule(pSearch->pUmdGlobal, pDevice)) return TRUE;
  if (strcmp(pDevice->sPersitentName, pSearch->sKey) == 0) Matched(pSearch, pDevice);
  return TRUE;
}

tDevice* Search(UmdSearch* pSearch, PFN_DEVICE_LIST_CALLBACK pCompare) {
  DevMgrApi* pApi = pSearch->pUmdGlobal->pDevMgrApi;
  if (pApi && pApi->DeviceParseList) pApi->DeviceParseList(pCompare, 0, pSearch, pSearch->pUmdGlobal->DeviceUMD);
  return pSearch->pFound;
}

// Still unmarked after the pass and not virtual: gone.
BOOL UmdIsDeviceFree(tDevice* pDevice, ULONG_PTR, void* pContext) {
  auto* pUmdGlobal = static_cast<UmdGlobal*>(pContext);
  if (pDevice->UMDPresent[pUmdGlobal->DeviceUMD]) return FALSE;
  UmdDevInfo* pInfo = pUmdGlobal->pUmdCallbackGetDevInfo(pDevice);
  return !(pInfo && pInfo->bVirtual);
}

void UmdEnqueueDeviceChange(UmdGlobal* pUmdGlobal, DWORD dwAction, const char* sPath, size_t cchMax) {
  if (sPath == NULL) {
    QD_ERROR("str is NULL");
    return;
  }
  const size_t cch = strnlen(sPath, cchMax);
  if (cch == cchMax) QD_WARN("Device path was not null terminated");
  auto* pItem = static_cast<UmdChange*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(UmdChange) + cch));
  if (pItem == NULL) {
    QD_ERROR("MEMALLOC failed");
    return;
  }
  pItem->Action = dwAction;
  memcpy(pItem->sPath, sPath, cch);
  pItem->sPath[cch] = '\0';
  QD_TRACE("queuing action=%d path=%s", static_cast<int>(dwAction), pItem->sPath);

  UmdChange* pDropped = NULL;
  EnterCriticalSection(&pUmdGlobal->ChangeQueueLock);
  UmdChange* pLast = NULL;
  for (LIST_ENTRY* p = pUmdGlobal->ChangeQueue.Blink; p != &pUmdGlobal->ChangeQueue; p = p->Blink) {
    auto* pQueued = CONTAINING_RECORD(p, UmdChange, Links);
    if (_stricmp(pQueued->sPath, pItem->sPath) == 0) {
      pLast = pQueued;
      break;
    }
  }
  bool bAppend = true;
  if (pLast != NULL) {
    if (pLast->Action == DBT_DEVICEARRIVAL && dwAction == DBT_DEVICEREMOVECOMPLETE) {
      QD_TRACE("discarding queued arrival and the new removal notification");
      RemoveEntryList(&pLast->Links);
      pDropped = pLast;
      bAppend = false;
    } else if (pLast->Action == dwAction) {
      if (dwAction == DBT_DEVICEARRIVAL)
        QD_ERROR("Duplicate DBT_DEVICEARRIVAL notifications for %s", pItem->sPath);
      else
        QD_ERROR("Duplicate DBT_DEVICEREMOVECOMPLETE notifications for %s", pItem->sPath);
    } else {
      QD_TRACE("queuing new arrival for device with a removal already in the queue");
    }
  }
  if (bAppend) InsertTailList(&pUmdGlobal->ChangeQueue, &pItem->Links);
  LeaveCriticalSection(&pUmdGlobal->ChangeQueueLock);
  if (!bAppend) {
    HeapFree(GetProcessHeap(), 0, pDropped);
    HeapFree(GetProcessHeap(), 0, pItem);
  }
}

UmdChange* UmdDequeueDeviceChange(UmdGlobal* pUmdGlobal) {
  UmdChange* pItem = NULL;
  EnterCriticalSection(&pUmdGlobal->ChangeQueueLock);
  if (!IsListEmpty(&pUmdGlobal->ChangeQueue)) {
    LIST_ENTRY* p = RemoveHeadList(&pUmdGlobal->ChangeQueue);
    pItem = CONTAINING_RECORD(p, UmdChange, Links);
  }
  LeaveCriticalSection(&pUmdGlobal->ChangeQueueLock);
  if (pItem == NULL)
    QD_TRACE("queue is empty");
  else
    QD_TRACE("dequeuing action=%d path=%s", static_cast<int>(pItem->Action), pItem->sPath);
  return pItem;
}

// Owns the processing for this pass; false when a running pass will look again.
bool ClaimProcessing(UmdGlobal* pUmdGlobal) {
  for (;;) {
    const LONG lState = InterlockedCompareExchange(&pUmdGlobal->DeviceChangeProcessingActive, DCPA_ACTIVE, DCPA_IDLE);
    if (lState == DCPA_IDLE) return true;
    if (lState == DCPA_ACTIVE &&
        InterlockedCompareExchange(&pUmdGlobal->DeviceChangeProcessingActive, DCPA_CONTINUE, DCPA_ACTIVE) ==
            DCPA_IDLE) {
      QD_TRACE("trying again to own processing task, state=%d", static_cast<int>(lState));
      continue;
    }
    QD_TRACE("exit, letting currently active work item take care of it");
    return false;
  }
}

HANDLE MainExitEvent(const UmdGlobal* pUmdGlobal) {
  const tMainData* pMain = pUmdGlobal->pDevMgrApi ? pUmdGlobal->pDevMgrApi->pMain : NULL;
  return pMain ? pMain->hMainExitEvent : NULL;
}

DWORD WINAPI UmdProcessDeviceChanges(PVOID pContext) {
  auto* pUmdGlobal = static_cast<UmdGlobal*>(pContext);
  if (!ClaimProcessing(pUmdGlobal)) return 0;
  QD_TRACE("starting to processing device changes");
  WndWaitForPendingInstall(pUmdGlobal->pDevMgrApi, MainExitEvent(pUmdGlobal), UMD_INSTALL_WAIT_MS,
                           UMD_INSTALL_POLL_MS);
  for (;;) {
    UmdChange* pItem = UmdDequeueDeviceChange(pUmdGlobal);
    if (pItem == NULL) {
      if (InterlockedCompareExchange(&pUmdGlobal->DeviceChangeProcessingActive, DCPA_IDLE, DCPA_ACTIVE) ==
          DCPA_ACTIVE)
        break;
      QD_ASSERT(pUmdGlobal->DeviceChangeProcessingActive == DCPA_CONTINUE);
      InterlockedExchange(&pUmdGlobal->DeviceChangeProcessingActive, DCPA_ACTIVE);
      QD_TRACE("double checking list before we finish");
      continue;
    }
    if (pItem->Action == DBT_DEVICEARRIVAL) {
      QD_TRACE("processing DBT_DEVICEARRIVAL of %s", pItem->sPath);
      UmdEnumContext context = {pItem->sPath, pUmdGlobal};
      WndEnumerateInterfaces(pUmdGlobal->InterfaceClassGuid, UmdFoundDevice, &context);
    } else if (pItem->Action == DBT_DEVICEREMOVECOMPLETE) {
      QD_TRACE("processing DBT_DEVICEREMOVECOMPLETE of %s", pItem->sPath);
      tDevice* pDevice = UmdFindDeviceFromPath(pUmdGlobal, pItem->sPath, LOCK_UmdProcessDeviceChanges);
      if (pDevice != NULL) {
        QD_TRACE("UMD(%s) REMOVAL of DUID:0x%08X '%s'", pUmdGlobal->sTag, static_cast<unsigned>(pDevice->DUID),
                 pDevice->sModelName);
        const BOOL bRemoved = pUmdGlobal->pDevMgrApi->DeviceRemove(LOCK_UmdProcessDeviceChanges,
                                                                   pUmdGlobal->DeviceUMD, pDevice, 0);
        QD_ASSERT(bRemoved);
      } else {
        QD_WARN("Device to be removed is already gone");
      }
    } else {
      QD_ERROR("invalid queue item type %d", static_cast<int>(pItem->Action));
    }
    HeapFree(GetProcessHeap(), 0, pItem);
  }
  QD_TRACE("exit");
  return 0;
}

DWORD WINAPI UmdEnumeratorWorkItem(PVOID pContext) {
  auto* pUmdGlobal = static_cast<UmdGlobal*>(pContext);
  DevMgrApi* pApi = pUmdGlobal->pDevMgrApi;
  QD_TRACE("EnumeratorThread - Entry - %08X\n", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(pUmdGlobal)));
  if (pApi->pMain && (pApi->pMain->dwSessionState & SESSION_DISCONNECTED)) {
    QD_TRACE("EnumeratorThread - Session is not running %08X\n", static_cast<unsigned>(pApi->pMain->dwSessionState));
    return 0;
  }
  UmdProcessDeviceChanges(pUmdGlobal);

  // Mark: every device of this module is absent until the walk finds it.
  tMainShare* pShare = pApi->pMainShare;
  HANDLE hMutex = pApi->pGbl ? pApi->pGbl->hDeviceListMutex : NULL;
  if (pShare && CriticalRegionEnter(hMutex, NULL)) {
    QD_POSITION pos = 0;
    for (auto* pDevice = static_cast<tDevice*>(ListGetFirst(pShare, &pShare->deviceList, &pos)); pDevice;
         pDevice = static_cast<tDevice*>(ListGetNext(pShare, &pShare->deviceList, &pos)))
      if (CreatedByModule(pUmdGlobal, pDevice)) pDevice->UMDPresent[pUmdGlobal->DeviceUMD] = 0;
    CriticalRegionLeave(hMutex);
  } else {
    QD_ASSERT(!"hDeviceListMutex");
    QD_WARN("Failed to acquire hDeviceListMutex prior to enumerate interfaces");
  }

  UmdEnumContext context = {NULL, pUmdGlobal};
  WndEnumerateInterfaces(pUmdGlobal->InterfaceClassGuid, UmdFoundDevice, &context);

  pApi->DeviceParseListRemoveUmd(UmdIsDeviceFree, 0, pUmdGlobal, pUmdGlobal->DeviceUMD, 0);
  pApi->DevMgrSignalRefreshComplete();
  QD_TRACE("EnumeratorThread - Exit\n");
  return 0;
}

UmdGlobal* InstanceOfWindow(HWND hWnd) {
  for (UmdGlobal& g : g_UmdInstances)
    if (g.bInUse && g.hWnd == hWnd) return &g;
  return NULL;
}

void QueueChange(UmdGlobal* pUmdGlobal, DWORD dwAction, const DEV_BROADCAST_HDR* pHeader) {
  const auto* pInterface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(pHeader);
  if (pHeader->dbch_size <= UMD_INTERFACE_NAME_OFFSET) return;
  QD_TRACE("Device Interface '%s'\n", pInterface->dbcc_name);
  UmdEnqueueDeviceChange(pUmdGlobal, dwAction, pInterface->dbcc_name, pHeader->dbch_size - UMD_INTERFACE_NAME_OFFSET);
  QD_TRACE("scheduling work item for %s UmdProcessDeviceChanges", pUmdGlobal->sTag);
  WndQueueWorkItem(&pUmdGlobal->WorkItemList.List, UmdProcessDeviceChanges, pUmdGlobal);
}

LRESULT CALLBACK UmdWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  UmdGlobal* pUmdGlobal = InstanceOfWindow(hWnd);
  if (pUmdGlobal == NULL) return DefWindowProcA(hWnd, uMsg, wParam, lParam);
  LRESULT result = 0;
  const auto* pHeader = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  switch (uMsg) {
    case WM_CLOSE:
      QD_TRACE("UmdWindowProc - WM_CLOSE\n");
      result = DefWindowProcA(hWnd, uMsg, wParam, lParam);
      break;
    case WM_DEVICECHANGE:
      result = TRUE;
      switch (wParam) {
        case DBT_DEVICEARRIVAL:
        case DBT_DEVICEQUERYREMOVEFAILED:
          QD_ASSERT(pHeader != NULL);
          if (pHeader && pHeader->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
            QueueChange(pUmdGlobal, DBT_DEVICEARRIVAL, pHeader);
          break;
        case DBT_DEVICEQUERYREMOVE:
        case DBT_DEVICEREMOVECOMPLETE:
          if (pHeader && pHeader->dbch_devicetype == DBT_DEVTYP_HANDLE) {
            const auto* pHandle = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(pHeader);
            QD_TRACE("pnp remove handle %08X notif %08X",
                     static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(pHandle->dbch_handle)),
                     static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(pHandle->dbch_hdevnotify)));
            CloseHandleCleanupLater(pHandle->dbch_handle);
          } else if (pHeader && pHeader->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            QueueChange(pUmdGlobal, DBT_DEVICEREMOVECOMPLETE, pHeader);
          }
          break;
        case DBT_DEVICEREMOVEPENDING:
          result = FALSE;
          break;
        default:
          break;
      }
      break;
    default:
      result = DefWindowProcA(hWnd, uMsg, wParam, lParam);
      break;
  }
  QD_TRACE("exit - Result:0x%08X\n", static_cast<unsigned>(result));
  return result;
}

}  // namespace

UmdGlobal* UmdInstanceSlot(ULONG index) { return index < UMD_MAX_INSTANCES ? &g_UmdInstances[index] : NULL; }

BOOL UmdMainInit(UmdGlobal** ppUmdGlobal, DevMgrApi* pDevMgrApi, ULONG DeviceUMD, ULONG ulDevInfoSize,
                 const char* sTag, HINSTANCE hInstance, const char* sClassName, REFGUID InterfaceClassGuid,
                 ULONG DefaultDeviceType, PFN_UMD_CALLBACK_DEVICE_INIT pDeviceInit,
                 PFN_UMD_CALLBACK_DEVICE_START pDeviceStart, PFN_UMD_CALLBACK_GET_DEV_INFO pGetDevInfo,
                 PFN_UMD_CALLBACK_PROCESS_EVENT pProcessEvent) {
  UmdGlobal* pUmdGlobal = NULL;
  ULONG slot = 0;
  for (; slot < UMD_MAX_INSTANCES; ++slot) {
    // A slot is claimed by its flag alone: kinds start on one thread, but a
    // compare-exchange keeps two starts from sharing one.
    if (ClaimSlot(&g_UmdInstances[slot])) {
      pUmdGlobal = &g_UmdInstances[slot];
      break;
    }
  }
  if (pUmdGlobal == NULL) {
    QD_TRACE("exit, no more instance slots available");
    return FALSE;
  }
  QD_TRACE("using instance slot %d", static_cast<int>(slot));
  pUmdGlobal->ulSize = sizeof(UmdGlobal);
  pUmdGlobal->lReserved = 0;
  pUmdGlobal->pDevMgrApi = pDevMgrApi;
  pUmdGlobal->hWnd = NULL;
  pUmdGlobal->hDeviceChangeNotification = NULL;
  pUmdGlobal->DeviceUMD = DeviceUMD;
  pUmdGlobal->ulDevInfoSize = ulDevInfoSize;
  lstrcpynA(pUmdGlobal->sTag, sTag ? sTag : "", sizeof pUmdGlobal->sTag);
  pUmdGlobal->pUmdCallbackDeviceInit = pDeviceInit;
  pUmdGlobal->pUmdCallbackDeviceStart = pDeviceStart;
  pUmdGlobal->pUmdCallbackGetDevInfo = pGetDevInfo;
  pUmdGlobal->pUmdCallbackProcessEvent = pProcessEvent;
  InitializeListHead(&pUmdGlobal->ChangeQueue);
  pUmdGlobal->DeviceChangeProcessingActive = DCPA_IDLE;
  InitializeCriticalSection(&pUmdGlobal->ChangeQueueLock);
  WndInitWorkItemList(pUmdGlobal, &pUmdGlobal->WorkItemList.List);

  pUmdGlobal->hWnd = WndCreateHiddenWindow(hInstance, UmdWindowProc, sClassName);
  if (pUmdGlobal->hWnd == NULL) {
    QD_TRACE("exit, FAILED to create the Main Window. %d", static_cast<int>(GetLastError()));
    QD_ASSERT(pUmdGlobal->hWnd != NULL);
    WndCleanupWorkItemList(&pUmdGlobal->WorkItemList.List);
    DeleteCriticalSection(&pUmdGlobal->ChangeQueueLock);
    FreeSlot(pUmdGlobal);
    return FALSE;
  }
  pUmdGlobal->InterfaceClassGuid = InterfaceClassGuid;
  pUmdGlobal->DefaultDeviceType = DefaultDeviceType;
  pUmdGlobal->hDeviceChangeNotification = WndRegisterClassChangeNotifications(pUmdGlobal->hWnd, InterfaceClassGuid);
  QD_ASSERT(pUmdGlobal->hDeviceChangeNotification);
  *ppUmdGlobal = pUmdGlobal;
  return TRUE;
}

void UmdMainExit(UmdGlobal* pUmdGlobal) {
  if (pUmdGlobal == NULL || !pUmdGlobal->bInUse) return;
  WndCleanupWorkItemList(&pUmdGlobal->WorkItemList.List);
  UmdRemoveAllDevices(pUmdGlobal);
  if (pUmdGlobal->hWnd != NULL) {
    QD_TRACE("UmdMainExit - Posting WM_CLOSE.\n");
    PostMessageA(pUmdGlobal->hWnd, WM_CLOSE, 0, 0);
  }
  // Changes still queued go with the instance.
  while (UmdChange* pItem = UmdDequeueDeviceChange(pUmdGlobal)) HeapFree(GetProcessHeap(), 0, pItem);
  DeleteCriticalSection(&pUmdGlobal->ChangeQueueLock);
  FreeSlot(pUmdGlobal);
}

BOOL UmdEnumerateDevices(UmdGlobal* pUmdGlobal) {
  if (pUmdGlobal == NULL) return FALSE;
  return WndQueueWorkItem(&pUmdGlobal->WorkItemList.List, UmdEnumeratorWorkItem, pUmdGlobal);
}

BOOL UmdRemoveAllDevices(UmdGlobal* pUmdGlobal) {
  if (pUmdGlobal == NULL || pUmdGlobal->pDevMgrApi == NULL) return FALSE;
  pUmdGlobal->pDevMgrApi->DeviceParseListRemoveUmd(NULL, 0, NULL, pUmdGlobal->DeviceUMD,
                                                   DEVICE_REMOVE_UNREGISTER_EVENTS);
  return TRUE;
}

tDevice* UmdFindDeviceFromNode(UmdGlobal* pUmdGlobal, DEVINST diDeviceNode, ULONG ulLockId) {
  QD_ASSERT(0 != diDeviceNode);
  if (diDeviceNode == 0) return NULL;
  UmdSearch search = {pUmdGlobal, NULL, diDeviceNode, NULL, NULL, ulLockId};
  tDevice* pFound = Search(&search, UmdCompareDeviceNode);
  QD_TRACE("FindDeviceFromNode - Exit - Found Node %08X @ %08X\n", static_cast<unsigned>(diDeviceNode),
           static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(pFound)));
  return pFound;
}

tDevice* UmdFindDeviceFromPath(UmdGlobal* pUmdGlobal, const char* sPath, ULONG ulLockId) {
  if (sPath == NULL) {
    QD_ERROR("searching for NULL path");
    return NULL;
  }
  UmdSearch search = {pUmdGlobal, NULL, 0, sPath, NULL, ulLockId};
  tDevice* pFound = Search(&search, UmdCompareDevicePath);
  QD_TRACE("exit, found @%08X\n", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(pFound)));
  return pFound;
}

tDevice* UmdFindDeviceFromHandle(UmdGlobal* pUmdGlobal, HANDLE hHandle, ULONG ulLockId) {
  UmdSearch search = {pUmdGlobal, NULL, 0, NULL, hHandle, ulLockId};
  return Search(&search, UmdCompareDeviceHandle);
}

tDevice* UmdFindDeviceFromPersistentName(UmdGlobal* pUmdGlobal, const char* sName, ULONG ulLockId) {
  if (sName == NULL) return NULL;
  UmdSearch search = {pUmdGlobal, NULL, 0, sName, NULL, ulLockId};
  return Search(&search, UmdComparePersistentNameNameCallback);
}

void UmdDeviceCleanup(UmdGlobal* pUmdGlobal, tDevice* pDevice) {
  if (pUmdGlobal == NULL || pDevice == NULL) return;
  UmdDevInfo* pInfo = pUmdGlobal->pUmdCallbackGetDevInfo(pDevice);
  if (pInfo == NULL) return;
  if (pInfo->bVirtual) {
    QD_TRACE("Device is virtual. No handle or thread to cleanup\n.");
    return;
  }
  UmdStopEventThread(pUmdGlobal, pDevice);
  if (pInfo->hHandleNotification != NULL) {
    WndUnregisterDeviceChangeNotifications(pInfo->hHandleNotification);
    pInfo->hHandleNotification = NULL;
  }
  Sleep(UMD_CLEANUP_PAUSE_MS);
  if (pInfo->hHandle != NULL && pInfo->hHandle != INVALID_HANDLE_VALUE) CleanUpHandle(&pInfo->hHandle);
}
