// The device manager module (module 0): the global device, the global
// events and who hears of them, and the global device's own functions.
//
// Client positions travel as pointer-sized values: the target of a replay or
// the exclusive client is the pExtra of a dispatch with no extra data (see
// DeviceMgrCompareEvent), and the context of the work items; 0 is none.
#include "DeviceMgr.h"

#include <cstring>
#include <type_traits>

#include "DbgNames.h"
#include "DbgTrace.h"
#include "DeviceModels.h"
#include "DeviceRecords.h"
#include "DrvClient.h"
#include "DeviceLookup.h"
#include "MainData.h"
#include "MainThreads.h"
#include "ModelCompare.h"
#include "QdFunctions.h"
#include "QdLockIds.h"
#include "SynchMgr.h"

static_assert(std::is_same_v<decltype(&DeviceMgrMainInit), PFN_UMD_MAIN_INIT>);
static_assert(std::is_same_v<decltype(&DeviceMgrMainExit), PFN_UMD_MAIN_EXIT>);
static_assert(std::is_same_v<decltype(&DeviceMgrControl), PFN_UMD_CONTROL>);
static_assert(std::is_same_v<decltype(&DeviceMgrEvaluateEventCompatibility), PFN_UMD_EVALUATE_EVENT_COMPATIBILITY>);
static_assert(std::is_same_v<decltype(&DeviceMgrRegisterEvent), PFN_UMD_REGISTER_EVENT>);
static_assert(std::is_same_v<decltype(&DeviceMgrUnregisterEvent), PFN_UMD_UNREGISTER_EVENT>);
static_assert(std::is_same_v<decltype(&DeviceMgrDeviceControl), PFN_UMD_DEVICE_CONTROL>);
static_assert(std::is_same_v<decltype(&DevMgrSignalRefreshComplete), PFN_DevMgrSignalRefreshComplete>);
static_assert(std::is_same_v<decltype(&EnumerateUMDsLastUsed), PFN_DEVICE_LIST_CALLBACK>);
static_assert(std::is_same_v<decltype(&DeviceMgrInitialArrivalThread), WND_WORK_ITEM_ROUTINE>);
static_assert(std::is_same_v<decltype(&DeviceMgrExclusiveRemovalThread), WND_WORK_ITEM_ROUTINE>);
static_assert(std::is_same_v<decltype(&DeviceMgrAutoRepeat), TIMERPROC>);

const ULONG g_DeviceMgrFunctionList[] = {
    QD_SET_MOUSE_DRIVER_TYPE, QD_REGISTER_EVENT,       QD_UNREGISTER_EVENT,    QD_GET_DRIVER_VERSION,
    QD_SEND_INPUT,            QD_GET_LAST_USED_DEVICE, QD_FAKE_DEVICE_ARRIVAL, QD_GET_FEATURE_CACHE_PATH,
    QD_LAST_FUNCTION,
};

const ULONG g_DeviceMgrEventList[] = {
    QD_EVENT_DEVICE_ARRIVAL, QD_EVENT_DEVICE_REMOVAL,       QD_EVENT_DEVICE_DUMP,         QD_EVENT_UNKNOWN_DEVICE,
    QD_EVENT_USER_SESSION,   QD_EVENT_ENUMERATION_COMPLETE, QD_EVENT_CURSOR_SETT_CHANGED, QD_EVENT_LAST_EVENT,
};

// The global device needs no Init, Start or Stop.
const tDeviceTypeHandlers g_DeviceMgrTypeHandlers = {
    nullptr,
    nullptr,
    nullptr,
    DeviceMgrCompareEvent,
    DeviceMgrPreDeviceControl,
    DeviceMgrPostDeviceControl,
    DeviceMgrIsEventValid,
    DeviceMgrRestoreAllSettings,
};

namespace {

constexpr ULONG kMaxChainDepth = QD_MAX_DEVICES;
constexpr DWORD kGlobalUmdBit = 1u << UMD_DEVICE_MGR;


QD_POSITION PositionOf(const void* p) { return static_cast<QD_POSITION>(reinterpret_cast<ULONG_PTR>(p)); }
void* AsContext(QD_POSITION pos) { return reinterpret_cast<void*>(static_cast<ULONG_PTR>(pos)); }

// The handle field of the global device that a global event type uses.
QD_HANDLE* EventHandleField(tDevice* pDevice, QD_EVENT eventType) {
  tDeviceManager& m = pDevice->devMgr;
  switch (eventType) {
    case QD_EVENT_DEVICE_ARRIVAL: return &m.DeviceEventArrival;
    case QD_EVENT_DEVICE_REMOVAL: return &m.DeviceEventRemoval;
    case QD_EVENT_UNKNOWN_DEVICE: return &m.UnknownDeviceEvent;
    case QD_EVENT_USER_SESSION: return &m.UserSessionEvent;
    case QD_EVENT_ENUMERATION_COMPLETE: return &m.EnumerationCompleteEvent;
    case QD_EVENT_DEVICE_DUMP: return &m.DeviceEventDump;
    case QD_EVENT_CURSOR_SETT_CHANGED: return &m.CursorSettingsChangeEvent;
    default: return nullptr;
  }
}

const char* EventKindText(QD_EVENT eventType) {
  switch (eventType) {
    case QD_EVENT_DEVICE_ARRIVAL: return "Device Arrival";
    case QD_EVENT_DEVICE_REMOVAL: return "Device Removal";
    case QD_EVENT_UNKNOWN_DEVICE: return "Unknown Device";
    case QD_EVENT_USER_SESSION: return "User Session";
    case QD_EVENT_ENUMERATION_COMPLETE: return "Enumeration Complete";
    case QD_EVENT_DEVICE_DUMP: return "Device Dump";
    case QD_EVENT_CURSOR_SETT_CHANGED: return "Cursor Settings Changed";
    default: return "Unknown Event";
  }
}

tDevice* LockGlobalDevice(ULONG lockId) {
  if (g_pMainShare == nullptr) return nullptr;
  return DeviceGetAndLock(UMD_DEVICE_MGR, lockId, g_pMainShare->GlobalDUID);
}

void UnlockGlobalDevice(ULONG lockId, tDevice* pDevice) { ReleaseRemoveLock(UMD_DEVICE_MGR, lockId, pDevice); }

// The hardware event of a handle with its remove lock; the handle tables are
// read under the hardware-event list mutex.
tHWEvent* LockHardwareEvent(QD_HANDLE handle) {
  if (handle == QD_INVALID_HANDLE_VALUE || g_pMain == nullptr) return nullptr;
  if (!CriticalRegionEnter(g_pMain->hHWListMutex, nullptr)) {
    QD_ERROR("DeviceMgr - Couldn't acquire hHWListMutex (%d).", static_cast<int>(GetLastError()));
    return nullptr;
  }
  tHWEvent* pHWEvent = GetAndLockHardwareEventFromHandle(handle);
  CriticalRegionLeave(g_pMain->hHWListMutex);
  return pHWEvent;
}

void UnlockHardwareEvent(tHWEvent* pHWEvent) {
  if (pHWEvent != nullptr) ReleaseLock(&pHWEvent->RemoveLock);
}

// Event dispatch belongs to DeviceDispatchEvent, reached through the record
// that the modules receive; until it is bound nothing is delivered.
ULONG Dispatch(tDevice* pDevice, tHWEvent* pHWEvent, ULONGLONG ulEventParam, const void* pExtra, ULONG ulExtraSize) {
  if (g_pMain == nullptr || g_pMain->DevMgrApi.DeviceDispatchEvent == nullptr) {
    QD_TRACE("DeviceMgrDispatchEvent - No event dispatcher; event %s (0x%X) not delivered.\n",
             DbgEventName(pHWEvent->EventType), DbgLo32(ulEventParam));
    return 0;
  }
  return g_pMain->DevMgrApi.DeviceDispatchEvent(pDevice, pHWEvent, ulEventParam, pExtra, ulExtraSize);
}

BOOL QueueWork(WND_WORK_ITEM_ROUTINE routine, QD_POSITION context) {
  if (g_pMain == nullptr) return FALSE;
  if (!WndQueueWorkItem(&g_pMain->WorkItemList.List, routine, AsContext(context))) {
    QD_ERROR("Failed to queue a device manager work item (context 0x%X).", DbgLo32(context));
    return FALSE;
  }
  return TRUE;
}

// ---------------------------------------------------------------------------
// The visible devices in tree order: each visible device is followed at
// once by its visible descendants; a hidden device hides its subtree.
struct tTreeEntry {
  QD_DUID DUID;
  QD_DUID Parent;
  BOOL bVisible;
};

void AddSubtree(const tTreeEntry* pEntries, ULONG ulEntries, ULONG index, ULONG ulDepth, QD_DUID* pDuids,
                ULONG* pulCount) {
  if (!pEntries[index].bVisible || ulDepth >= kMaxChainDepth || *pulCount >= QD_MAX_DEVICES) return;
  pDuids[(*pulCount)++] = pEntries[index].DUID;
  for (ULONG i = 0; i < ulEntries; ++i)
    if (i != index && pEntries[i].Parent == pEntries[index].DUID)
      AddSubtree(pEntries, ulEntries, i, ulDepth + 1, pDuids, pulCount);
}

ULONG CollectVisibleDevices(QD_DUID (&duids)[QD_MAX_DEVICES]) {
  tTreeEntry entries[QD_MAX_DEVICES];
  ULONG ulEntries = 0;
  if (g_pGbl == nullptr || g_pMainShare == nullptr || !CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr)) {
    QD_ERROR("Couldn't acquire hDeviceListMutex");
    return 0;
  }
  QD_POSITION pos = QD_INVALID_POS;
  tList* pList = &g_pMainShare->deviceList;
  for (auto* pDevice = static_cast<tDevice*>(ListGetFirst(g_pMainShare, pList, &pos));
       pDevice != nullptr && ulEntries < QD_MAX_DEVICES;
       pDevice = static_cast<tDevice*>(ListGetNext(g_pMainShare, pList, &pos)))
    entries[ulEntries++] = {pDevice->DUID, pDevice->ParentDevice, pDevice->bVisible == 1};
  CriticalRegionLeave(g_pGbl->hDeviceListMutex);

  ULONG ulCount = 0;
  for (ULONG i = 0; i < ulEntries; ++i)
    if (entries[i].Parent == QD_INVALID_DUID_VALUE) AddSubtree(entries, ulEntries, i, 0, duids, &ulCount);
  return ulCount;
}

// ---------------------------------------------------------------------------
// Arrivals and removals held back while the console is disconnected. The
// caller holds the device-list mutex.

void HoldBackArrival(QD_DUID duid) {
  QD_DUID* pSlots = g_pMain->SuspendedArrivals;
  BOOL bFound = FALSE;
  for (ULONG i = 0; i < QD_SUSPENDED_LIST_SIZE; ++i) {
    if (!bFound) {
      if (pSlots[i] == duid) {
        QD_TRACE("DeviceMgrDispatchDeviceEvent - Device %08X ARRIVAL was already buffered.\n", DbgLo32(duid));
        bFound = TRUE;
      } else if (pSlots[i] == QD_SUSPENDED_SLOT_EMPTY) {
        pSlots[i] = duid;
        QD_TRACE("DeviceMgrDispatchDeviceEvent - Device %08X ARRIVAL is buffered.\n", DbgLo32(duid));
        bFound = TRUE;
      }
    } else if (pSlots[i] == duid) {
      pSlots[i] = QD_SUSPENDED_SLOT_EMPTY;
      QD_TRACE("DeviceMgrDispatchDeviceEvent - Device %08X ARRIVAL DUPLICATED.\n", DbgLo32(duid));
    }
  }
  QD_ASSERT(bFound);
}

void HoldBackRemoval(QD_DUID duid) {
  for (QD_DUID& slot : g_pMain->SuspendedArrivals) {
    if (slot == duid) {
      // Arrived and gone while disconnected: the clients never hear of it.
      slot = QD_SUSPENDED_SLOT_EMPTY;
      return;
    }
  }
  BOOL bFound = FALSE;
  for (QD_DUID& slot : g_pMain->SuspendedRemovals) {
    if (slot == QD_SUSPENDED_SLOT_EMPTY) {
      slot = duid;
      QD_TRACE("DeviceMgrDispatchDeviceEvent - Device %08X REMOVAL is buffered.\n", DbgLo32(duid));
      bFound = TRUE;
      break;
    }
  }
  QD_ASSERT(bFound);
}

BOOL MatchesFilter(QD_DUID duid, ULONG filter, ULONG ulDepth) {
  tDevice* pDevice = DeviceGetAndLock(UMD_DEVICE_MGR, LOCK_IsDeviceMatchingExclusiveFilter, duid);
  if (pDevice == nullptr) return FALSE;
  BOOL bMatch = filter == DEVMGR_FILTER_ALL || filter == pDevice->Model ||
                ((filter & 0xFFFFFF) == 0 && (filter >> 24) == (pDevice->Model >> 24));
  const QD_DUID parent = pDevice->ParentDevice;
  ReleaseRemoveLock(UMD_DEVICE_MGR, LOCK_IsDeviceMatchingExclusiveFilter, pDevice);
  if (!bMatch && parent != QD_INVALID_DUID_VALUE && parent != duid && ulDepth < kMaxChainDepth)
    bMatch = MatchesFilter(parent, filter, ulDepth + 1);
  return bMatch;
}

// The exclusive registration has gone: every client hears again of every
// device.
void ClearExclusiveClient(tDevice* pDevice) {
  if (pDevice->devMgr.ExclusiveClient == QD_INVALID_POS) return;
  QD_TRACE("DeviceMgr - Exclusive client 0x%X released (filter 0x%08X).\n", DbgLo32(pDevice->devMgr.ExclusiveClient),
           static_cast<unsigned>(pDevice->devMgr.ExclusiveFilter));
  pDevice->devMgr.ExclusiveClient = QD_INVALID_POS;
  pDevice->devMgr.ExclusiveFilter = 0;
  QueueWork(DeviceMgrInitialArrivalThread, 0);
}

// ---------------------------------------------------------------------------
// Auto-repeat of a held key. The request thread writes the pair and the
// timing, the main window's thread sends the pair; the lock also orders a
// key-up against a repetition being sent, so that a repetition can never
// follow the key-up and leave the key pressed.
struct tAutoRepeat {
  SRWLOCK Lock;
  INPUT Pair[2];  // key up, key down
  DWORD dwDelay;
  DWORD dwPeriod;
  BOOL bActive;
  UINT_PTR uTimer;
};
tAutoRepeat g_AutoRepeat = {SRWLOCK_INIT, {}, 0, 0, FALSE, 0};

struct tSrwExclusive {
  explicit tSrwExclusive(SRWLOCK* p) : pLock(p) { AcquireSRWLockExclusive(pLock); }
  ~tSrwExclusive() { ReleaseSRWLockExclusive(pLock); }
  tSrwExclusive(const tSrwExclusive&) = delete;
  tSrwExclusive& operator=(const tSrwExclusive&) = delete;
  SRWLOCK* pLock;
};

HWND MainWindow() { return g_pMain != nullptr ? g_pMain->hMainWindow : nullptr; }

void PostTimerRequest(WPARAM request, LPARAM lParam) {
  HWND hWnd = MainWindow();
  if (hWnd == nullptr) {
    QD_ERROR("DeviceMgrSendInput - No main window for the repeat timer.\n");
    return;
  }
  if (!PostMessageA(hWnd, WM_QD_DEVMGR_TIMER, request, lParam))
    QD_ERROR("DeviceMgrSendInput - PostMessage of the timer request failed (%d).\n", static_cast<int>(GetLastError()));
}

void StartAutoRepeat(const INPUT& keyDown) {
  UINT uDelaySetting = 1;
  DWORD dwSpeedSetting = 31;
  if (!SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &uDelaySetting, 0))
    QD_ERROR("DeviceMgrSendInput - SPI_GETKEYBOARDDELAY failed (%d).\n", static_cast<int>(GetLastError()));
  if (!SystemParametersInfoA(SPI_GETKEYBOARDSPEED, 0, &dwSpeedSetting, 0))
    QD_ERROR("DeviceMgrSendInput - SPI_GETKEYBOARDSPEED failed (%d).\n", static_cast<int>(GetLastError()));
  DWORD dwDelay = 0;
  DWORD dwPeriod = 0;
  DeviceMgrRepeatTiming(uDelaySetting, dwSpeedSetting, &dwDelay, &dwPeriod);
  {
    tSrwExclusive lock(&g_AutoRepeat.Lock);
    g_AutoRepeat.Pair[0] = keyDown;
    g_AutoRepeat.Pair[0].ki.dwFlags |= KEYEVENTF_KEYUP;
    g_AutoRepeat.Pair[1] = keyDown;
    g_AutoRepeat.dwDelay = dwDelay;
    g_AutoRepeat.dwPeriod = dwPeriod;
    g_AutoRepeat.bActive = TRUE;
  }
  PostTimerRequest(DEVMGR_TIMER_START, static_cast<LPARAM>(dwDelay));
}

void StopAutoRepeat() {
  {
    tSrwExclusive lock(&g_AutoRepeat.Lock);
    g_AutoRepeat.bActive = FALSE;
  }
  PostTimerRequest(DEVMGR_TIMER_STOP, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Module entries.

BOOL DeviceMgrMainInit(DevMgrApi* /*pDevMgrApi*/, ULONG_PTR /*reserved1*/, ULONG_PTR /*reserved2*/) {
  QD_TRACE("DeviceMgrMainInit - Entry.\n");
  if (g_pMainShare == nullptr) {
    QD_ASSERT(g_pMainShare != NULL);
    return TRUE;
  }
  if (g_pMainShare->GlobalDevicePos != QD_INVALID_POS) {
    QD_ASSERT(g_pMainShare->GlobalDevicePos == QD_INVALID_POS);
    return TRUE;
  }
  tDevice* pDevice =
      DeviceCreate(LOCK_CreateDeviceMgr, QD_DEVICETYPE_GLOBAL, UMD_DEVICE_MGR, 0, 0, QD_BUS_UNKNOWN, 0);
  if (pDevice == nullptr) {
    QD_ASSERT(pDevice != NULL);
    return TRUE;
  }
  strncpy(pDevice->sModelName, DEVMGR_GLOBAL_MODEL_NAME, sizeof pDevice->sModelName - 1);
  pDevice->Model = DEVMGR_GLOBAL_MODEL;
  pDevice->bCapsLoaded = TRUE;
  tDeviceManager& m = pDevice->devMgr;
  m.DeviceEventArrival = QD_INVALID_HANDLE_VALUE;
  m.DeviceEventRemoval = QD_INVALID_HANDLE_VALUE;
  m.UnknownDeviceEvent = QD_INVALID_HANDLE_VALUE;
  m.DeviceEventDump = QD_INVALID_HANDLE_VALUE;
  m.UserSessionEvent = QD_INVALID_HANDLE_VALUE;
  m.EnumerationCompleteEvent = QD_INVALID_HANDLE_VALUE;
  m.CursorSettingsChangeEvent = QD_INVALID_HANDLE_VALUE;
  m.ExclusiveClient = QD_INVALID_POS;
  m.ExclusiveFilter = 0;
  g_pMainShare->GlobalDUID = pDevice->DUID;
  g_pMainShare->GlobalDevicePos = pDevice->ThisPos;
  pDevice->CapsList[QD_CAP_HIDE] = QD_HIDECAP_HIDDEN;
  DeviceStart(pDevice, 0, UMD_DEVICE_MGR, g_DeviceMgrFunctionList, g_DeviceMgrEventList);
  ReleaseRemoveLock(UMD_DEVICE_MGR, LOCK_CreateDeviceMgr, pDevice);
  QD_TRACE("DeviceMgrMainInit - Exit - Global device 0x%08X.\n", DbgLo32(pDevice->DUID));
  return TRUE;
}

BOOL DeviceMgrMainExit(ULONG_PTR /*reserved1*/, ULONG_PTR /*reserved2*/) { return TRUE; }

BOOL DeviceMgrControl(ULONG code, void* /*pData*/, ULONG_PTR /*reserved1*/, ULONG_PTR /*reserved2*/) {
  switch (code) {
    case QD_API_ENUMERATE:
      // Module 0 has no devices to look for.
      DevMgrSignalRefreshComplete();
      return TRUE;
    case QD_API_DISCONNECT:
    case QD_API_CONNECT:
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL DeviceMgrEvaluateEventCompatibility(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration,
                                         tHWEvent* pHWEvent, ULONG_PTR /*reserved*/) {
  if (pDevice == nullptr || pRegistration == nullptr || pHWEvent == nullptr) return FALSE;
  return pHWEvent->DUID == pDevice->ThisPos && (pHWEvent->EventUMDFlag & kGlobalUmdBit) != 0 &&
         pHWEvent->EventType == pRegistration->EventType;
}

QD_STATUS DeviceMgrRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR /*reserved*/) {
  QD_ASSERT(pHWEvent != NULL);
  if (pHWEvent == nullptr || pDevice == nullptr) return QD_INTERNAL_ERROR;
  QD_ASSERT(pDevice->DeviceType == QD_DEVICETYPE_GLOBAL);
  QD_ASSERT(pDevice->UMDcreated & (1<<UMD_DEVICE_MGR));
  QD_ASSERT(pHWEvent->EventUMDFlag & (1<<UMD_DEVICE_MGR));
  QD_TRACE("DeviceMgrRegisterEvent - Entry - %s HW event 0x%X.\n", DbgEventName(pHWEvent->EventType),
           DbgLo32(pHWEvent->hHWEvent));

  const bool bArrival = pHWEvent->EventType == QD_EVENT_DEVICE_ARRIVAL;
  BOOL bExclusiveSeen = FALSE;
  for (tSWEvent* pSWPos = CSWEventList::GetHead(pHWEvent->pSWEventList); pSWPos != nullptr;
       pSWPos = CSWEventList::GetNext(pHWEvent->pSWEventList, pSWPos)) {
    QD_HANDLE* pField = EventHandleField(pDevice, pHWEvent->EventType);
    if (pField == nullptr) {
      DbgAssertFailed(__func__, __FILE__, __LINE__, "Unknown global event type");
    } else if (*pField == QD_INVALID_HANDLE_VALUE) {
      *pField = pHWEvent->hHWEvent;
    } else {
      QD_ASSERT(*pField == pHWEvent->hHWEvent);
    }

    if (bArrival && (pSWPos->Flags & QD_EVENT_FLAG_EXCLUSIVE)) {
      if (pDevice->devMgr.ExclusiveClient == QD_INVALID_POS) {
        pDevice->devMgr.ExclusiveClient = pSWPos->Client;
        pDevice->devMgr.ExclusiveFilter = pSWPos->Param;
        QD_TRACE("DeviceMgrRegisterEvent - Client 0x%X takes the arrivals of filter 0x%08X exclusively.\n",
                 DbgLo32(pSWPos->Client), static_cast<unsigned>(pSWPos->Param));
        QueueWork(DeviceMgrExclusiveRemovalThread, pSWPos->Client);
      } else {
        QD_ASSERT(pDevice->devMgr.ExclusiveClient == pSWPos->Client);
      }
      bExclusiveSeen = TRUE;
    }
  }
  if (bArrival && !bExclusiveSeen) ClearExclusiveClient(pDevice);
  return QD_SUCCESS;
}

QD_STATUS DeviceMgrUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR /*reserved*/) {
  if (pHWEvent == nullptr || pDevice == nullptr) {
    QD_ASSERT(pHWEvent != NULL);
    return QD_INTERNAL_ERROR;
  }
  if (pHWEvent->pSWEventList != nullptr) QD_ASSERT(pHWEvent->pSWEventList->IsEmpty());
  QD_ASSERT(pDevice->DeviceType == QD_DEVICETYPE_GLOBAL);
  QD_ASSERT(pDevice->UMDcreated & (1<<UMD_DEVICE_MGR));
  QD_TRACE("DeviceMgrUnregisterEvent - Entry - %s HW event 0x%X.\n", DbgEventName(pHWEvent->EventType),
           DbgLo32(pHWEvent->hHWEvent));
  QD_HANDLE* pField = EventHandleField(pDevice, pHWEvent->EventType);
  if (pField == nullptr) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "Unknown global event type");
    return QD_INTERNAL_ERROR;
  }
  *pField = QD_INVALID_HANDLE_VALUE;
  if (pHWEvent->EventType == QD_EVENT_DEVICE_ARRIVAL) ClearExclusiveClient(pDevice);
  return QD_SUCCESS;
}

QD_STATUS DeviceMgrDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize, ULONG /*phase*/,
                                 void* /*reserved*/) {
  ULONG ulIgnored = 0;
  QD_ASSERT(NULL != pReturnedSize);
  if (pReturnedSize == nullptr) pReturnedSize = &ulIgnored;
  *pReturnedSize = 0;
  QD_TRACE("DeviceMgrDeviceControl - Entry - %s.\n", DbgFunctionName(function));

  QD_STATUS status;
  switch (function) {
    case QD_REGISTER_EVENT:
      status = DeviceRegisterEvent(pDevice, pData, pReturnedSize, nullptr);
      break;
    case QD_UNREGISTER_EVENT:
      status = DeviceUnregisterEvent(pDevice, pData, pReturnedSize, nullptr);
      break;
    case QD_GET_DRIVER_VERSION:
      status = DeviceMgrGetDriverVersion(pDevice, pData, pReturnedSize);
      break;
    case QD_SEND_INPUT:
      status = DeviceMgrSendInput(pDevice, pData);
      break;
    case QD_GET_LAST_USED_DEVICE:
      status = DeviceMgrGetLastUsedDevice(pDevice, pData, pReturnedSize);
      break;
    case QD_FAKE_DEVICE_ARRIVAL: {
      const void* pParam = pData;
      QD_ASSERT(NULL != pParam);
      if (pParam == nullptr) {
        status = QD_INVALID_PARAMETER;
        break;
      }
      const QD_POSITION target = static_cast<const tDevMgrFakeArrival*>(pParam)->ClientPos;
      status = QueueWork(DeviceMgrInitialArrivalThread, target) ? QD_SUCCESS : QD_INTERNAL_ERROR;
      break;
    }
    case QD_SET_MOUSE_DRIVER_TYPE:
      status = MouseSetDriverType(pData, pReturnedSize);
      break;
    case QD_GET_FEATURE_CACHE_PATH: {
      auto* pBlock = static_cast<tDevMgrFeatureCachePath*>(pData);
      if (pBlock == nullptr) {
        status = QD_INVALID_PARAMETER;
        break;
      }
      const tModelInfo* pModel = DeviceFindModelInfo(nullptr, WndCompareDeviceModel, pBlock->Model, nullptr);
      if (pModel == nullptr) {
        status = QD_INVALID_PARAMETER;
      } else if (pModel->sFeatureCachePath == nullptr || pModel->sFeatureCachePath[0] == '\0') {
        status = QD_DEVICE_NOT_CAPABLE;
      } else {
        // Always terminated: the caller reads it as a text.
        strncpy(pBlock->sPath, pModel->sFeatureCachePath, sizeof pBlock->sPath - 1);
        pBlock->sPath[sizeof pBlock->sPath - 1] = '\0';
        *pReturnedSize = sizeof(tDevMgrFeatureCachePath);
        status = QD_SUCCESS;
      }
      break;
    }
    default:
      status = QD_NOT_IMPLEMENTED;
      break;
  }
  QD_TRACE("DeviceMgrDeviceControl - Exit - %08X - %d.\n", static_cast<unsigned>(status),
           static_cast<int>(*pReturnedSize));
  return status;
}

// ---------------------------------------------------------------------------
// Device-type handlers.

ULONG DeviceMgrCompareEvent(tDevice* pDevice, tSWEvent* pSWEvent, ULONGLONG ulEventParam, void* pExtra) {
  QD_ASSERT(pDevice != NULL);
  QD_ASSERT(pSWEvent != NULL);
  if (pDevice == nullptr || pSWEvent == nullptr) return 0;
  QD_TRACE("DeviceMgrCompareEvent - Entry - %s Param 0x%X Client 0x%X EventParam 0x%X Extra 0x%X.\n",
           DbgEventName(pSWEvent->EventType), static_cast<unsigned>(pSWEvent->Param), DbgLo32(pSWEvent->Client),
           DbgLo32(ulEventParam), DbgLo32(PositionOf(pExtra)));

  // A target client restricts delivery to it.
  const bool bTarget = pExtra != nullptr;
  const bool bIsTarget = bTarget && PositionOf(pExtra) == pSWEvent->Client;
  const ULONG param = pSWEvent->Param;
  ULONG ulResult = 0;
  switch (pSWEvent->EventType) {
    case QD_EVENT_DEVICE_ARRIVAL:
      if (IsDeviceMatchingExclusiveFilter(ulEventParam, param)) ulResult = bTarget && !bIsTarget ? 1 : 2;
      break;
    case QD_EVENT_DEVICE_REMOVAL:
      // Sent on behalf of an exclusive client: everybody else hears of it.
      ulResult = bIsTarget ? 0 : 2;
      break;
    case QD_EVENT_READ_COMPLETE:
      ulResult = (param & ulEventParam) != 0 ? 2 : 0;
      break;
    case QD_EVENT_UNKNOWN_DEVICE:
      if (bTarget && !bIsTarget)
        ulResult = 0;
      else if (param == 0)
        ulResult = 2;
      else if ((param & 0xFFFF) != 0)
        ulResult = ulEventParam == param ? 2 : 0;
      else
        ulResult = (ulEventParam >> 24 & 0xFF) == (param >> 24) ? 2 : 0;
      break;
    case QD_EVENT_HOT_STATUS:
      QD_TRACE("QD_EVENT_HOT_STATUS - case statement.\n");
      ulResult = bTarget && !bIsTarget ? 1 : 2;
      break;
    case QD_EVENT_USER_SESSION:
    case QD_EVENT_CURSOR_SETT_CHANGED:
      ulResult = 2;
      break;
    case QD_EVENT_ENUMERATION_COMPLETE:
      ulResult = !bTarget || bIsTarget ? 2 : 0;
      break;
    case QD_EVENT_DEVICE_DUMP:
      ulResult = ulEventParam != 0 && ulEventParam != pSWEvent->Client ? 0 : 2;
      break;
    default:
      DbgAssertFailed(__func__, __FILE__, __LINE__, "Unknown global event type");
      break;
  }
  QD_TRACE("DeviceMgrCompareEvent - Exit - %d.\n", static_cast<int>(ulResult));
  return ulResult;
}

QD_STATUS DeviceMgrPreDeviceControl(tDevice* /*pDevice*/, ULONG ulFunction, void** ppData, ULONG* pulDataSize) {
  QD_TRACE("DeviceMgrPreDeviceControl( %08X ) - Entry.\n", static_cast<unsigned>(ulFunction));
  QD_STATUS status = QD_MORE_PROCESSING_REQUIRED;
  switch (ulFunction) {
    case QD_FAKE_DEVICE_ARRIVAL: {
      void** ppParam = ppData;
      auto* pBlock = static_cast<tDevMgrFakeArrival*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tDevMgrFakeArrival)));
      if (pBlock == nullptr) {
        QD_ASSERT(pBlock != NULL);
        status = QD_LOW_RESOURCES;
        break;
      }
      QD_ASSERT(g_pClientShare != NULL);
      pBlock->ClientPos = g_pClientShare != nullptr ? g_pClientShare->ThisPos : QD_INVALID_POS;
      QD_ASSERT(NULL == *ppParam);
      *ppParam = pBlock;
      *pulDataSize = sizeof(tDevMgrFakeArrival);
      break;
    }
    case QD_GET_MOUSE_DRIVER_TYPE:
      // Answered here from the shared memory; the request goes no further.
      status = MouseGetDriverType(*ppData, pulDataSize);
      break;
    default:
      break;
  }
  QD_TRACE("DeviceMgrPreDeviceControl - Exit - %08X.\n", static_cast<unsigned>(status));
  return status;
}

void DeviceMgrPostDeviceControl(tDevice* /*pDevice*/, ULONG ulFunction, void** ppData, QD_STATUS* /*pStatus*/) {
  if (ulFunction != QD_FAKE_DEVICE_ARRIVAL) return;
  void** ppParam = ppData;
  QD_ASSERT(NULL != *ppParam);
  if (*ppParam != nullptr) HeapFree(GetProcessHeap(), 0, *ppParam);
  *ppParam = nullptr;
}

QD_STATUS DeviceMgrIsEventValid(tDevice* /*pDevice*/, QD_EVENT_REGISTRATION* pRegistration) {
  if (pRegistration != nullptr && pRegistration->EventType <= QD_EVENT_CURSOR_SETT_CHANGED) return QD_SUCCESS;
  const int type = pRegistration != nullptr ? static_cast<int>(pRegistration->EventType) : -1;
  DbgAssertFailed(__func__, __FILE__, __LINE__, "Unknown event type");
  QD_ERROR("Unknown event type %d", type);
  return QD_INTERNAL_ERROR;
}

void DeviceMgrRestoreAllSettings(tDevice* pDevice, ULONG ulReason) {
  QD_TRACE("DeviceMgrRestoreAllSettings - Entry - (DUID:%08X,ulReason:%d).\n",
           DbgLo32(pDevice != nullptr ? pDevice->DUID : QD_INVALID_DUID_VALUE), static_cast<int>(ulReason));
  QD_TRACE("DeviceMgrRestoreAllSettings - Exit.\n");
}

// ---------------------------------------------------------------------------
// Services.

ULONG DeviceMgrDispatchEvent(QD_EVENT eventCode, ULONGLONG ulEventParam, const void* pExtra, ULONG ulExtraSize) {
  tDevice* pDeviceMgr = LockGlobalDevice(LOCK_DeviceMgrDispatchEvent);
  if (pDeviceMgr == nullptr) {
    QD_ASSERT(NULL != pDeviceMgr);
    QD_TRACE("DeviceMgrDispatchEvent - Device Manager (DUID:0x%08X) not Found.\n",
             DbgLo32(g_pMainShare != nullptr ? g_pMainShare->GlobalDUID : QD_INVALID_DUID_VALUE));
    return 0;
  }
  ULONG ulResult = 0;
  const QD_HANDLE* pField = EventHandleField(pDeviceMgr, eventCode);
  if (pField == nullptr) DbgAssertFailed(__func__, __FILE__, __LINE__, "Not a global device event");
  const QD_HANDLE handle = pField != nullptr ? *pField : 0;
  QD_TRACE("DeviceMgrDispatchEvent - %s (0x%X).\n", EventKindText(eventCode), DbgLo32(ulEventParam));
  if (handle == QD_INVALID_HANDLE_VALUE) {
    QD_TRACE("No client registered for this Event");
  } else if (tHWEvent* pHWEvent = LockHardwareEvent(handle); pHWEvent != nullptr) {
    ulResult = Dispatch(pDeviceMgr, pHWEvent, ulEventParam, pExtra, ulExtraSize);
    UnlockHardwareEvent(pHWEvent);
  }
  UnlockGlobalDevice(LOCK_DeviceMgrDispatchEvent, pDeviceMgr);
  return ulResult;
}

BOOL DeviceMgrDispatchDeviceEvent(QD_DUID duid, BOOL bArrival) {
  QD_TRACE("DeviceMgrDispatchDeviceEvent - Device %08X %s.\n", DbgLo32(duid), bArrival ? "ARRIVAL" : "REMOVAL");
  if (g_pMain == nullptr) {
    QD_ASSERT(g_pMain != NULL);
    return TRUE;
  }
  // Ordered against the console connect and disconnect work, which replays
  // and clears the held-back lists.
  if (!CriticalRegionEnter(g_pMain->hGlobalSessionMutex, nullptr)) {
    QD_ASSERT(!"CriticalRegionEnter(g_pMain->hGlobalSessionMutex)");
    return TRUE;
  }
  if ((g_pMain->dwSessionState & SESSION_DISCONNECTED) == 0) {
    DeviceMgrDispatchEvent(bArrival ? QD_EVENT_DEVICE_ARRIVAL : QD_EVENT_DEVICE_REMOVAL, duid, nullptr, 0);
  } else if (g_pGbl != nullptr && CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr)) {
    if (bArrival)
      HoldBackArrival(duid);
    else
      HoldBackRemoval(duid);
    CriticalRegionLeave(g_pGbl->hDeviceListMutex);
  } else {
    QD_ASSERT(!"CriticalRegionEnter(g_pGbl->hDeviceListMutex)");
  }
  CriticalRegionLeave(g_pMain->hGlobalSessionMutex);
  return TRUE;
}

namespace {

void CountRefreshComplete() {
  QD_TRACE("DevMgrSignalRefreshComplete. Pending : %d", static_cast<int>(g_pMain->lPendingRefresh));
  // Counted down once: later enumerations take it below 0 and report nothing.
  if (InterlockedDecrement(&g_pMain->lPendingRefresh) != 0) return;

  tDevice* pDeviceMgr = LockGlobalDevice(LOCK_DeviceMgrDispatchEvent);
  QD_ASSERT(NULL != pDeviceMgr);
  if (pDeviceMgr != nullptr) {
    if (tHWEvent* pDump = LockHardwareEvent(pDeviceMgr->devMgr.DeviceEventDump); pDump != nullptr) {
      DeviceMgrDump(pDeviceMgr, pDump, 0);
      UnlockHardwareEvent(pDump);
    }
    UnlockGlobalDevice(LOCK_DeviceMgrDispatchEvent, pDeviceMgr);
  }
  DeviceMgrDispatchEvent(QD_EVENT_ENUMERATION_COMPLETE, 0, nullptr, 0);
}

DWORD WINAPI DeviceMgrRefreshCompleteThread(PVOID) {
  CountRefreshComplete();
  return 0;
}

}  // namespace

// The count-down and the report run on the work-item list, in order with the
// arrival replays asked for meanwhile: a replay that runs before the last
// count-down leaves the dump and the end to the report, one after it sends
// its own. Counted down on the module's thread, a replay that ran between the
// count reaching 0 and the report sent its dump at the same time as the
// report's, both mixed into its client's stream.
void DevMgrSignalRefreshComplete() {
  if (g_pMain == nullptr) return;
  // Where nothing would run the work item (the list is being cleaned up), at once.
  if (!QueueWork(DeviceMgrRefreshCompleteThread, 0)) CountRefreshComplete();
}

BOOL IsDeviceMatchingExclusiveFilter(QD_DUID duid, ULONG filter) { return MatchesFilter(duid, filter, 0); }

DWORD WINAPI DeviceMgrInitialArrivalThread(PVOID pTargetClient) {
  QD_TRACE("UpdateDeviceListThread - Entry.\n");
  QD_DUID duids[QD_MAX_DEVICES];
  const ULONG ulCount = CollectVisibleDevices(duids);

  tDevice* pDeviceMgr = LockGlobalDevice(LOCK_DeviceMgrInitialArrivalThread);
  if (pDeviceMgr == nullptr) {
    QD_ASSERT(NULL != pDeviceMgr);
  } else {
    const tDeviceManager& m = pDeviceMgr->devMgr;
    if (tHWEvent* pHWEvent = LockHardwareEvent(m.DeviceEventArrival); pHWEvent != nullptr) {
      for (ULONG i = 0; i < ulCount; ++i) Dispatch(pDeviceMgr, pHWEvent, duids[i], pTargetClient, 0);
      UnlockHardwareEvent(pHWEvent);
    }
    if (tHWEvent* pHWEvent = LockHardwareEvent(m.UnknownDeviceEvent); pHWEvent != nullptr) {
      ULONG unknown[QD_UNKNOWN_DEVICE_LIST_SIZE];
      ULONG ulUnknown = g_pMain->ulUnknownDeviceCount;
      if (ulUnknown > QD_UNKNOWN_DEVICE_LIST_SIZE) ulUnknown = QD_UNKNOWN_DEVICE_LIST_SIZE;
      memcpy(unknown, g_pMain->UnknownDevices, ulUnknown * sizeof unknown[0]);
      for (ULONG i = 0; i < ulUnknown; ++i) Dispatch(pDeviceMgr, pHWEvent, unknown[i], pTargetClient, 0);
      UnlockHardwareEvent(pHWEvent);
    }
    // The end of the enumeration only once the first one is over: before,
    // every registrant gets it from DevMgrSignalRefreshComplete.
    if (g_pMain->lPendingRefresh <= 0) {
      if (tHWEvent* pHWEvent = LockHardwareEvent(m.DeviceEventDump); pHWEvent != nullptr) {
        DeviceMgrDump(pDeviceMgr, pHWEvent, PositionOf(pTargetClient));
        UnlockHardwareEvent(pHWEvent);
      }
      if (tHWEvent* pHWEvent = LockHardwareEvent(m.EnumerationCompleteEvent); pHWEvent != nullptr) {
        Dispatch(pDeviceMgr, pHWEvent, 0, pTargetClient, 0);
        UnlockHardwareEvent(pHWEvent);
      }
    }
    UnlockGlobalDevice(LOCK_DeviceMgrInitialArrivalThread, pDeviceMgr);
  }
  QD_TRACE("UpdateDeviceListThread - Exit.\n");
  return 0;
}

DWORD WINAPI DeviceMgrExclusiveRemovalThread(PVOID pExclusiveClient) {
  const QD_POSITION exclusive = PositionOf(pExclusiveClient);
  QD_TRACE("DeviceMgrExclusiveRemovalThread - Entry - Client 0x%X.\n", DbgLo32(exclusive));
  QD_DUID duids[QD_MAX_DEVICES];
  const ULONG ulCount = CollectVisibleDevices(duids);

  tDevice* pDeviceMgr = LockGlobalDevice(LOCK_DeviceMgrExclusiveRemovalThread);
  if (pDeviceMgr == nullptr) {
    QD_ASSERT(NULL != pDeviceMgr);
  } else if (pDeviceMgr->devMgr.ExclusiveClient != exclusive) {
    // The exclusive registration went before this ran; the replay queued
    // with its end tells everybody of every device.
    QD_TRACE("DeviceMgrExclusiveRemovalThread - Client 0x%X no longer exclusive.\n", DbgLo32(exclusive));
    UnlockGlobalDevice(LOCK_DeviceMgrExclusiveRemovalThread, pDeviceMgr);
  } else {
    const ULONG filter = pDeviceMgr->devMgr.ExclusiveFilter;
    if (tHWEvent* pHWEvent = LockHardwareEvent(pDeviceMgr->devMgr.DeviceEventRemoval); pHWEvent != nullptr) {
      // Descendants before their parents.
      for (ULONG i = ulCount; i-- > 0;) {
        if (!IsDeviceMatchingExclusiveFilter(duids[i], filter)) continue;
        if (CriticalRegionEnter(g_pGbl->hClientListMutex, nullptr)) {
          QD_POSITION pos = QD_INVALID_POS;
          tList* pList = &g_pMainShare->clientList;
          for (auto* pClient = static_cast<tClient*>(ListGetFirst(g_pMainShare, pList, &pos)); pClient != nullptr;
               pClient = static_cast<tClient*>(ListGetNext(g_pMainShare, pList, &pos))) {
            if (pClient->ThisPos == exclusive) continue;
            ClientUnregisterAllEvents(pClient, TRUE, duids[i]);
            ClientRestoreOriginalSettings(pClient, duids[i]);
          }
          CriticalRegionLeave(g_pGbl->hClientListMutex);
        } else {
          QD_ERROR("Couldn't acquire hClientListMutex");
        }
        Dispatch(pDeviceMgr, pHWEvent, duids[i], pExclusiveClient, 0);
      }
      UnlockHardwareEvent(pHWEvent);
    }
    UnlockGlobalDevice(LOCK_DeviceMgrExclusiveRemovalThread, pDeviceMgr);
  }
  QD_TRACE("DeviceMgrExclusiveRemovalThread - Exit.\n");
  return 0;
}

// ---------------------------------------------------------------------------
// The global device's functions.

QD_STATUS DeviceMgrBuildInput(const tDevMgrSendInput* pBlock, INPUT* pInput, BOOL* pbRepeat) {
  ZeroMemory(pInput, sizeof *pInput);
  *pbRepeat = FALSE;
  switch (pBlock->ulKind) {
    case DEVMGR_INPUT_MOUSE:
      pInput->type = INPUT_MOUSE;
      pInput->mi.dx = pBlock->mouse.lDx;
      pInput->mi.dy = pBlock->mouse.lDy;
      pInput->mi.mouseData = pBlock->mouse.ulMouseData;
      pInput->mi.dwFlags = pBlock->mouse.ulFlags & DEVMGR_MOUSE_FLAGS_PASSED;
      pInput->mi.time = pBlock->mouse.ulTime;
      pInput->mi.dwExtraInfo = pBlock->mouse.ulExtraInfo;
      return QD_SUCCESS;
    case DEVMGR_INPUT_KEYBOARD:
      pInput->type = INPUT_KEYBOARD;
      pInput->ki.wVk = pBlock->keyboard.usVk;
      pInput->ki.wScan = pBlock->keyboard.usScan;
      pInput->ki.dwFlags = pBlock->keyboard.ulFlags & ~DEVMGR_KEY_REPEAT;
      pInput->ki.time = pBlock->keyboard.ulTime;
      pInput->ki.dwExtraInfo = pBlock->keyboard.ulExtraInfo;
      *pbRepeat = (pBlock->keyboard.ulFlags & DEVMGR_KEY_REPEAT) != 0;
      return QD_SUCCESS;
    default:
      return QD_NOT_IMPLEMENTED;
  }
}

void DeviceMgrRepeatTiming(UINT uDelaySetting, UINT uSpeedSetting, DWORD* pdwDelay, DWORD* pdwPeriod) {
  constexpr UINT kMaxDelaySetting = 3;
  constexpr UINT kMaxSpeedSetting = 31;
  if (uDelaySetting > kMaxDelaySetting) {
    QD_ASSERT(uDelaySetting <= kMaxDelaySetting);
    *pdwDelay = 500;
  } else {
    *pdwDelay = (uDelaySetting + 1) * 250;
  }
  if (uSpeedSetting > kMaxSpeedSetting) {
    QD_ASSERT(uSpeedSetting <= kMaxSpeedSetting);
    *pdwPeriod = 50;
  } else {
    // 400 ms less the integer part of 11.84 ms per step: 400 down to 33.
    *pdwPeriod = 400 - uSpeedSetting * 1184 / 100;
  }
}

QD_STATUS DeviceMgrSendInput(tDevice* /*pDevice*/, void* pBlock) {
  QD_TRACE("DeviceMgrSendInput - Entry.\n");
  if (pBlock == nullptr) {
    QD_ASSERT(pBlock != NULL);
    return QD_INVALID_PARAMETER;
  }
  INPUT input;
  BOOL bRepeat = FALSE;
  QD_STATUS status = DeviceMgrBuildInput(static_cast<const tDevMgrSendInput*>(pBlock), &input, &bRepeat);
  if (status != QD_SUCCESS) {
    QD_TRACE("DeviceMgrSendInput - Exit %08X.\n", static_cast<unsigned>(status));
    return status;
  }
  if (input.type == INPUT_KEYBOARD) {
    QD_TRACE("DeviceMgrSendInput - Flag:0x%X - Vk:0x%X - Scan:0x%X.\n", static_cast<unsigned>(input.ki.dwFlags),
             static_cast<unsigned>(input.ki.wVk), static_cast<unsigned>(input.ki.wScan));
    if (bRepeat) {
      if (input.ki.dwFlags & KEYEVENTF_KEYUP)
        StopAutoRepeat();
      else
        StartAutoRepeat(input);
    }
  }
  if (SendInput(1, &input, sizeof input) != 1) {
    const DWORD dwError = GetLastError();
    QD_ASSERT(!"SendInput");
    QD_TRACE("DeviceMgrSendInput - SendInput FAILED 0x%X (d%d).\n", static_cast<unsigned>(dwError),
             static_cast<int>(dwError));
    status = QD_UNSUCCESSFULL;
  }
  QD_TRACE("DeviceMgrSendInput - Exit %08X.\n", static_cast<unsigned>(status));
  return status;
}

LRESULT DeviceMgrOnTimerRequest(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  switch (wParam) {
    case DEVMGR_TIMER_START: {
      const DWORD dwDelay = static_cast<DWORD>(lParam);
      const UINT_PTR uTimer = SetTimer(hWnd, DEVMGR_REPEAT_TIMER_ID, dwDelay, DeviceMgrAutoRepeat);
      DWORD dwPeriod;
      {
        tSrwExclusive lock(&g_AutoRepeat.Lock);
        g_AutoRepeat.uTimer = uTimer;
        dwPeriod = g_AutoRepeat.dwPeriod;
      }
      QD_TRACE("DeviceMgrSendInput - SetTimer( %d, %d ):0x%X.\n", static_cast<int>(dwPeriod),
               static_cast<int>(dwDelay), static_cast<unsigned>(uTimer));
      if (uTimer == 0) QD_ERROR("DeviceMgrSendInput - SetTimer failed (%d).\n", static_cast<int>(GetLastError()));
      return uTimer != 0;
    }
    case DEVMGR_TIMER_STOP: {
      // Only a key-down that came after the key-up restarts it meanwhile.
      bool bActive;
      {
        tSrwExclusive lock(&g_AutoRepeat.Lock);
        bActive = g_AutoRepeat.bActive != FALSE;
        if (!bActive) g_AutoRepeat.uTimer = 0;
      }
      if (!bActive) KillTimer(hWnd, DEVMGR_REPEAT_TIMER_ID);
      return TRUE;
    }
    default:
      QD_ASSERT(!"Unknown timer request");
      return FALSE;
  }
}

void CALLBACK DeviceMgrAutoRepeat(HWND hWnd, UINT uMsg, UINT_PTR idEvent, DWORD /*dwTime*/) {
  QD_ASSERT(uMsg == WM_TIMER);
  UINT_PTR uTimer = 0;
  {
    tSrwExclusive lock(&g_AutoRepeat.Lock);
    if (g_AutoRepeat.bActive) {
      const UINT uRet = SendInput(2, g_AutoRepeat.Pair, sizeof(INPUT));
      QD_ASSERT(uRet == 2);
      g_AutoRepeat.uTimer = SetTimer(hWnd, idEvent, g_AutoRepeat.dwPeriod, DeviceMgrAutoRepeat);
      uTimer = g_AutoRepeat.uTimer;
    }
  }
  // A key-up came first: its stop request is on its way, and no repetition
  // may follow it.
  if (uTimer == 0) KillTimer(hWnd, idEvent);
  QD_TRACE("DeviceMgrAutoRepeat - Exit - 0x%X.\n", static_cast<unsigned>(uTimer));
}

BOOL EnumerateUMDsLastUsed(tDevice* pDevice, ULONG_PTR /*ulContext*/, void* pContext) {
  auto* pBest = static_cast<tDevMgrTimeStamp*>(pContext);
  if (pDevice == nullptr || pBest == nullptr || g_pMain == nullptr) return TRUE;
  for (ULONG umd = UMD_GLIDEMARK; umd < QD_UMD_COUNT; ++umd) {
    if ((pDevice->UMDstarted & (1u << umd)) == 0) continue;
    const PFN_UMD_DEVICE_CONTROL pfnDeviceControl = g_pMain->HwApi[umd].DeviceControl;
    if (pfnDeviceControl == nullptr) {
      QD_TRACE("EnumerateUMDsLastUsed - (NULL == g_pMain->HwApi[ %d ].DeviceControl)\n", static_cast<int>(umd));
      continue;
    }
    if (pDevice->pUMDinfo[umd] == nullptr) {
      QD_TRACE("EnumerateUMDsLastUsed - (NULL == pDevice->pUMDinfo[ %d ])\n", static_cast<int>(umd));
      continue;
    }
    tDevMgrTimeStamp record = {};
    ULONG ulSize = 0;
    if (pfnDeviceControl(pDevice, QD_GET_TIME_STAMP, &record, &ulSize, 0, nullptr) == QD_SUCCESS &&
        record.ullLastActivity > pBest->ullLastActivity)
      *pBest = record;
  }
  return TRUE;
}

QD_STATUS DeviceMgrGetLastUsedDevice(tDevice* /*pDevice*/, void* pBlock, ULONG* pReturnedSize) {
  if (pBlock == nullptr || pReturnedSize == nullptr) {
    QD_ASSERT(pBlock != NULL && pReturnedSize != NULL);
    return QD_INVALID_PARAMETER;
  }
  *pReturnedSize = sizeof(tDevMgrLastUsed);
  tDevMgrTimeStamp best = {};
  best.DUID = QD_INVALID_DUID_VALUE;
  DeviceParseList(EnumerateUMDsLastUsed, 0, &best, QD_ALL_UMDS);
  static_cast<tDevMgrLastUsed*>(pBlock)->DUID = best.DUID;
  QD_TRACE("DeviceMgrGetLastUsedDevice - Device 0x%08X.\n", DbgLo32(best.DUID));
  return QD_SUCCESS;
}

QD_STATUS DeviceMgrGetDriverVersion(tDevice* /*pDevice*/, void* pBlock, ULONG* pReturnedSize) {
  QD_TRACE("DeviceMgrGetDriverVersion - Entry.\n");
  if (pBlock == nullptr || pReturnedSize == nullptr || g_pMain == nullptr) {
    QD_ASSERT(pBlock != NULL && pReturnedSize != NULL);
    return QD_INVALID_PARAMETER;
  }
  auto* pBytes = static_cast<BYTE*>(pBlock);
  ULONG ulBlockSize;
  memcpy(&ulBlockSize, pBytes, sizeof ulBlockSize);
  if (ulBlockSize <= DEVMGR_VERSION_TEXT_OFFSET) return QD_INVALID_SIZE;
  // The texts go behind the size word, never past the block.
  char* pText = reinterpret_cast<char*>(pBytes + DEVMGR_VERSION_TEXT_OFFSET);
  const ULONG ulCapacity = ulBlockSize - DEVMGR_VERSION_TEXT_OFFSET;

  char* pWork = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, ulBlockSize));
  if (pWork == nullptr) {
    QD_TRACE("DeviceMgrGetDriverVersion - Exit - %X.\n", static_cast<unsigned>(QD_LOW_RESOURCES));
    return QD_LOW_RESOURCES;
  }
  QD_STATUS status = QD_SUCCESS;
  pText[0] = '\0';
  ULONG ulTextLength = 0;  // of the joined text
  ULONG ulCounted = 0;     // every text with its terminating zero
  for (ULONG umd = 0; umd < QD_UMD_COUNT; ++umd) {
    const PFN_UMD_CONTROL pfnControl = g_pMain->HwApi[umd].Control;
    if (pfnControl == nullptr) continue;
    pWork[0] = '\0';
    tDriverVersionRequest request = {pWork, ulBlockSize};
    if (!pfnControl(QD_API_DRIVER_VERSION, &request, 0, 0)) continue;
    pWork[ulBlockSize - 1] = '\0';
    const ULONG ulLength = static_cast<ULONG>(strlen(pWork));
    QD_TRACE("DeviceMgrGetDriverVersion - Api:%d - [%d] '%s'.\n", static_cast<int>(umd), static_cast<int>(ulLength),
             pWork);
    if (ulCounted + ulLength + 1 > ulCapacity) {
      status = QD_INVALID_PARAMETER;
      break;
    }
    memcpy(pText + ulTextLength, pWork, ulLength + 1);
    ulTextLength += ulLength;
    ulCounted += ulLength + 1;
  }
  HeapFree(GetProcessHeap(), 0, pWork);
  memcpy(pBytes, &ulCounted, sizeof ulCounted);
  const ULONG ulReturned = ulCounted + 8;
  *pReturnedSize = ulReturned < ulBlockSize ? ulReturned : ulBlockSize;
  QD_TRACE("DeviceMgrGetDriverVersion - Exit - %X.\n", static_cast<unsigned>(status));
  return status;
}
