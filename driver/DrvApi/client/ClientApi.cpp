// The exported QD_ functions and the checks they make. In a client a device
// request travels through a request slot to the main process; in the main
// process it runs in the calling thread.
#include "QdApi.h"

#include <cstdio>
#include <cstring>

#include "DbgTrace.h"
#include "DrvClient.h"
#include "DeviceLookup.h"
#include "FeatureLists.h"
#include "QdLockIds.h"
#include "SynchMgr.h"

namespace {

constexpr ULONG kStoppingPolls = 30;
constexpr DWORD kStoppingPollMs = 1000;
constexpr DWORD kStartWaitMs = 300000;
constexpr DWORD kStartWaitSliceMs = 250;
constexpr ULONG kInitializedPolls = 51;
constexpr DWORD kInitializedPollMs = 100;
// The count and size cells of the feature functions are checked as 64-bit
// cells, as callers that bind the library by name pass them.
constexpr ULONG kFeatureCellSize = 8;

// The timed entry and exit lines of an export. The line's text begins with
// the export's name, so the trace adds no second name in front of it.
class ExportTimer {
 public:
  explicit ExportTimer(const char* name) : name_(name), start_(GetTickCount()) {
    if (!g_bDbgTraces) return;
    char sFormat[64];
    snprintf(sFormat, sizeof sFormat, "%s - Entry @%%d ms.\n", name_);
    DbgSetFunctionName(name_);
    DbgPrint(DBG_MASK_TIMED_API, sFormat, static_cast<int>(start_));
  }
  QD_STATUS Exit(QD_STATUS status) const {
    if (!g_bDbgTraces) return status;
    char sFormat[64];
    snprintf(sFormat, sizeof sFormat, "%s - Exit - 0x%%08X - %%d ms.\n", name_);
    DbgSetFunctionName(name_);
    DbgPrint(DBG_MASK_TIMED_API, sFormat, static_cast<unsigned>(status), static_cast<int>(GetTickCount() - start_));
    return status;
  }

 private:
  const char* name_;
  DWORD start_;
};

bool IsMainOrService() { return g_pGbl && g_pGbl->ulProcessType != PROCESS_CLIENT; }

QD_STATUS CommonChecks() {
  QD_STATUS status = AssertMainProcessStarted();
  if (status == QD_SUCCESS) status = AssertClientInitialized();
  return status;
}

ULONG FirstUlong(const void* p) {
  ULONG value;
  memcpy(&value, p, sizeof value);
  return value;
}

// ---------------------------------------------------------------------------
// Pointer checks. The platform has no probe that is both cheap and reliable:
// IsBadReadPtr and its kin catch the access fault, which also swallows a
// stack guard page (the stack then no longer grows) and races with other
// threads. Instead every page of the range must be committed with a
// protection that allows the access and be neither a guard nor a no-access
// page, as the address space says now. Another thread may still change it
// afterwards; that is the caller's own doing.

constexpr DWORD kReadableProtection = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                                      PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kWritableProtection = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kExecutableProtection =
    PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

bool RangeAllows(const void* p, SIZE_T size, DWORD dwProtection) {
  if (!p) return false;
  ULONG_PTR uStart = reinterpret_cast<ULONG_PTR>(p);
  const ULONG_PTR uEnd = uStart + size;
  if (uEnd < uStart) return false;
  while (uStart < uEnd) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(reinterpret_cast<const void*>(uStart), &info, sizeof info) != sizeof info) return false;
    if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) || (info.Protect & dwProtection) == 0)
      return false;
    uStart = reinterpret_cast<ULONG_PTR>(info.BaseAddress) + info.RegionSize;
  }
  return true;
}

const tDeviceTypeHandlers* HandlersOf(const tDevice* pDevice) {
  return pDevice->DeviceType < QD_DEVICETYPE_COUNT ? &g_pGbl->DeviceTypeHandlers[pDevice->DeviceType] : nullptr;
}

// The bytes of the caller's block that travel with the request. A
// variable-size block's size is read from the block, which must be readable
// for that first; it is never smaller than the function's nominal block, the
// least that the function's handlers read.
QD_STATUS RequestDataSize(const tFunctionDescriptor* pDescriptor, const void* pData, ULONG* pulSize) {
  if ((pDescriptor->ulFlags & QD_PARAM_VARIABLE_SIZE) == 0) {
    *pulSize = pDescriptor->ulSize;
    return QD_SUCCESS;
  }
  if (!RangeAllows(pData, sizeof(ULONG), kReadableProtection)) return QD_INVALID_POINTER;
  *pulSize = QdFunctionDataSize(pDescriptor, pData);
  return *pulSize < pDescriptor->ulSize ? QD_INVALID_SIZE : QD_SUCCESS;
}

// Builds the request block and runs it: in the main process in this thread,
// in a client through a request slot. The answer's returned bytes go back
// into pData, never more than its size.
QD_STATUS RunRequest(const tDevice* pDevice, QD_DEVICE_FUNCTION function, void* pData, ULONG ulSize) {
  HANDLE hHeap = GetProcessHeap();
  auto* pBlock = static_cast<tIoFctData*>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, sizeof(tIoFctData) + ulSize));
  if (!pBlock) return QD_LOW_RESOURCES;
  pBlock->lRequestId = InterlockedIncrement(&g_pMainShare->lIoRequestCounter);
  pBlock->Status = QD_INTERNAL_ERROR;
  pBlock->ulDataSize = ulSize;
  pBlock->ulReturnedSize = 0;
  if (ulSize) memcpy(IoFctDataBytes(pBlock), pData, ulSize);

  tIoFct entry = {};
  entry.ClientPos = g_pClientShare->ThisPos;
  entry.DUID = pDevice->DUID;
  entry.ulFunction = function;
  entry.dwThreadId = GetCurrentThreadId();
  entry.lRequestId = pBlock->lRequestId;
  entry.ulIoFctDataSize = sizeof(tIoFctData) + ulSize;

  QD_STATUS status;
  if (IsMainOrService()) {
    tDevice* pLocked = DeviceGetAndLock(QD_ALL_UMDS, LOCK_ClientDeviceControl, pDevice->DUID);
    if (!pLocked) {
      QD_ERROR("Device DUID 0x%X got removed while we were busy premaring for this IO.",
               static_cast<unsigned>(pDevice->DUID));
      status = QD_INVALID_DUID;
    } else {
      entry.pIoFctData = pBlock;
      void* pRequestData = IoFctDataBytes(pBlock);
      if (function == QD_REGISTER_EVENT)
        status = DeviceRegisterEvent(pLocked, pRequestData, &pBlock->ulReturnedSize, nullptr);
      else if (function == QD_UNREGISTER_EVENT)
        status = DeviceUnregisterEvent(pLocked, pRequestData, &pBlock->ulReturnedSize, nullptr);
      else
        status = MainProcessIoRequest(pLocked, &entry);
      pBlock->Status = status;
      ReleaseRemoveLock(QD_ALL_UMDS, LOCK_ClientDeviceControl, pLocked);
    }
  } else {
    status = ClientSendRequest(&entry, pBlock);
  }

  const ULONG ulReturned = pBlock->ulReturnedSize < ulSize ? pBlock->ulReturnedSize : ulSize;
  if (ulReturned) memcpy(pData, IoFctDataBytes(pBlock), ulReturned);
  HeapFree(hHeap, 0, pBlock);
  return status;
}

// The record was looked up without a lock when the request began; the device
// may have gone meanwhile and its slot hold another device. The post hook
// gets the record only when the DUID (position and generation) still names
// it, else none, and runs under the device-list region, so that the settings
// it records are seen whole by readers that take the region.
void RunPostDeviceControl(const tDeviceTypeHandlers* pHandlers, QD_DUID duid, QD_DEVICE_FUNCTION function,
                          void** ppData, QD_STATUS* pStatus) {
  // A blocking framed write waits here for its transfer: it records nothing
  // in the device, and the device list must not wait with it.
  if (function == QD_HOT_WRITE) {
    pHandlers->PostDeviceControl(DeviceGetAndLock(QD_DEVICE_LOCK, LOCK_DoNotAcquireLock, duid), function, ppData,
                                 pStatus);
    return;
  }
  const BOOL bInRegion = CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr);
  tDevice* pDevice = bInRegion ? DeviceAtPosition(duid) : nullptr;
  if (!pDevice)
    QD_TRACE("QD_DeviceControl - Device DUID 0x%08X went during the request; nothing is recorded in it.\n",
             DbgLo32(duid));
  pHandlers->PostDeviceControl(pDevice, function, ppData, pStatus);
  if (bInRegion) CriticalRegionLeave(g_pGbl->hDeviceListMutex);
}

// A device the caller may use, looked up without a lock.
tDevice* UsableDevice(QD_DUID duid) {
  tDevice* pDevice = DeviceGetAndLock(QD_DEVICE_LOCK, LOCK_DoNotAcquireLock, duid);
  return pDevice && AssertClientCanUseDevice(pDevice) ? pDevice : nullptr;
}

void CopyText(char* pDest, ULONG ulRoom, const char* pSource, size_t sourceSize) {
  size_t length = strnlen(pSource, sourceSize);
  if (length >= ulRoom) length = ulRoom - 1;
  memcpy(pDest, pSource, length);
  pDest[length] = '\0';
}

}  // namespace

// ---------------------------------------------------------------------------
// Checks.

QD_STATUS AssertMainProcessStarted() {
  if (!g_pMainShare || !g_pGbl) return QD_INTERNAL_ERROR;
  LONG lState = g_pMainShare->lMainProcessState;
  if (lState == QD_MAINPROC_SESSION_END) {
    QD_TRACE("%s - things are on their way down! n\n", __func__);
    return QD_INTERNAL_ERROR;
  }
  if (IsMainOrService()) return QD_SUCCESS;

  for (ULONG i = 0; lState == QD_MAINPROC_STOPPING && i < kStoppingPolls; ++i) {
    Sleep(kStoppingPollMs);
    lState = g_pMainShare->lMainProcessState;
  }
  if (lState == QD_MAINPROC_STOPPING) {
    QD_ERROR("Previous main process instance is hanging.");
    return QD_MAIN_PROCESS_ERROR;
  }
  if (lState == QD_MAINPROC_RUNNING) return QD_SUCCESS;

  HANDLE hStarted = CreateEventA(g_pGbl->pSecurityAttributes, TRUE, FALSE, QD_MAIN_PROC_START_EVENT_NAME);
  if (!hStarted) return QD_LOW_RESOURCES;
  QD_STATUS status = QD_SUCCESS;
  // In slices, so that a start by this process that failed ends the wait;
  // once it has failed there is nothing to wait for.
  for (DWORD dwWaited = 0; !ClientMainStartFailed(); dwWaited += kStartWaitSliceMs) {
    const DWORD dwWait = WaitForSingleObject(hStarted, kStartWaitSliceMs);
    if (dwWait == WAIT_OBJECT_0) break;
    if (dwWait != WAIT_TIMEOUT) {
      status = QD_INVALID_HANDLE;
      break;
    }
    if (g_pMainShare->lMainProcessState == QD_MAINPROC_RUNNING) break;
    if (dwWaited + kStartWaitSliceMs >= kStartWaitMs) {
      status = QD_MAIN_PROCESS_ERROR;
      break;
    }
  }
  CloseHandle(hStarted);
  if (status == QD_INVALID_HANDLE) return status;
  if (g_pMainShare->lMainProcessState != QD_MAINPROC_RUNNING) {
    QD_ERROR("Main process is not in 'running' state.");
    return QD_MAIN_PROCESS_ERROR;
  }
  return QD_SUCCESS;
}

QD_STATUS AssertClientInitialized() {
  // The reader is gone after the last QD_Close; calls still work, but
  // notifications are no longer read.
  QD_ASSERT(g_pClientShare == NULL || g_pClientShare->hNotificationThread != NULL);
  if (!g_pClientShare) return QD_INTERNAL_ERROR;
  for (ULONG i = 0; i < kInitializedPolls; ++i) {
    if (g_pClientShare->bClientInitialized == 1) return QD_SUCCESS;
    if (i + 1 < kInitializedPolls) Sleep(kInitializedPollMs);
  }
  QD_ERROR("%s - ( g_pClientShare->bClientInitialized != TRUE )\n", __func__);
  return QD_INTERNAL_ERROR;
}

BOOL AssertClientCanUseDevice(const tDevice* pDevice) {
  if (!pDevice) return FALSE;
  if (pDevice->bVisible == 1) return TRUE;
  if (g_pMainShare && pDevice->DUID == g_pMainShare->GlobalDUID) return TRUE;
  if (IsMainOrService()) return TRUE;
  if (pDevice->bStarted)
    QD_WARN("Client accessing hidden device 0x%08X '%s'.", static_cast<unsigned>(pDevice->DUID),
            DbgDeviceName(pDevice));
  else
    QD_WARN("Client accessing removed device 0x%08X '%s'.", static_cast<unsigned>(pDevice->DUID),
            DbgDeviceName(pDevice));
  return FALSE;
}

QD_STATUS AssertParamIsValid(const void* pParam, ULONG Size, ULONG Flags) {
  if ((Flags & QD_PARAM_WRITABLE) && Size && !RangeAllows(pParam, Size, kWritableProtection)) return QD_INVALID_POINTER;
  if ((Flags & QD_PARAM_READABLE) && Size && !RangeAllows(pParam, Size, kReadableProtection)) return QD_INVALID_POINTER;
  if ((Flags & QD_PARAM_CALLBACK) && Size == 0 && !RangeAllows(pParam, 1, kExecutableProtection))
    return QD_INVALID_CALLBACK;
  if ((Flags & (QD_PARAM_EXACT_SIZE | QD_PARAM_VARIABLE_SIZE)) && Size) {
    // The size word is read even where no access was asked for.
    if (!RangeAllows(pParam, sizeof(ULONG), kReadableProtection)) return QD_INVALID_POINTER;
    if ((Flags & QD_PARAM_EXACT_SIZE) && FirstUlong(pParam) != Size) return QD_INVALID_SIZE;
    if ((Flags & QD_PARAM_VARIABLE_SIZE) && FirstUlong(pParam) < Size) return QD_INVALID_SIZE;
  }
  return QD_SUCCESS;
}

// ---------------------------------------------------------------------------
// What the exports do.

namespace {

QD_STATUS OpenRun() {
  // A failed open takes nothing: undoing it through QD_Close would stop the
  // reader of a client that has not opened yet, for good.
  const QD_STATUS status = CommonChecks();
  if (status == QD_SUCCESS) InterlockedIncrement(&g_pClientShare->lOpenInstances);
  return status;
}

QD_STATUS UnregisterEventRun(QD_HANDLE handle);

// The last close ends every registration the process still holds: callers
// rely on it for those they never end themselves, whose events would
// otherwise go on being sent to a process that no longer reads them.
void UnregisterAllRun() {
  QD_HANDLE handles[QD_SW_EVENT_TABLE_SIZE];
  const ULONG ulCount = ClientRegistrationHandles(handles, QD_SW_EVENT_TABLE_SIZE);
  for (ULONG i = 0; i < ulCount; ++i) {
    const QD_STATUS status = UnregisterEventRun(handles[i]);
    QD_TRACE("QD_Close - Handle 0x%X unregistered: 0x%08X.\n", DbgLo32(handles[i]), static_cast<unsigned>(status));
  }
}

QD_STATUS CloseRun() {
  if (!g_pClientShare) return QD_INTERNAL_ERROR;
  const LONG lLeft = InterlockedDecrement(&g_pClientShare->lOpenInstances);
  if (lLeft < 0) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "Client called QD_Close without matching QD_Open");
  } else if (lLeft == 0) {
    UnregisterAllRun();
    ClientStopNotificationThread();
  }
  return QD_SUCCESS;
}

QD_STATUS GetDeviceCountRun(ULONG* pCount) {
  QD_STATUS status = CommonChecks();
  if (status == QD_SUCCESS) status = AssertParamIsValid(pCount, sizeof *pCount, QD_PARAM_WRITABLE);
  if (status != QD_SUCCESS) return status;
  *pCount = 0;
  if (!CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr)) return QD_MUTEX_ERROR;
  ULONG ulCount = 0;
  QD_POSITION pos = QD_INVALID_POS;
  tList* pList = &g_pMainShare->deviceList;
  for (auto* p = static_cast<tDevice*>(ListGetFirst(g_pMainShare, pList, &pos)); p;
       p = static_cast<tDevice*>(ListGetNext(g_pMainShare, pList, &pos)))
    if (p->bVisible == 1) ++ulCount;
  *pCount = ulCount;
  CriticalRegionLeave(g_pGbl->hDeviceListMutex);
  return QD_SUCCESS;
}

QD_STATUS GetFirstDevicePositionRun(QD_POSITION* pPos) {
  QD_STATUS status = CommonChecks();
  if (status == QD_SUCCESS) status = AssertParamIsValid(pPos, sizeof *pPos, QD_PARAM_WRITABLE);
  if (status != QD_SUCCESS) return status;
  if (!CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr)) return QD_MUTEX_ERROR;
  QD_POSITION pos = QD_INVALID_POS;
  tList* pList = &g_pMainShare->deviceList;
  auto* p = static_cast<tDevice*>(ListGetFirst(g_pMainShare, pList, &pos));
  while (p && p->bVisible != 1) p = static_cast<tDevice*>(ListGetNext(g_pMainShare, pList, &pos));
  *pPos = p ? pos : QD_INVALID_POS;
  CriticalRegionLeave(g_pGbl->hDeviceListMutex);
  return QD_SUCCESS;
}

QD_STATUS GetNextDevicePositionRun(QD_POSITION* pPos) {
  QD_STATUS status = CommonChecks();
  if (status == QD_SUCCESS) status = AssertParamIsValid(pPos, sizeof *pPos, QD_PARAM_WRITABLE);
  if (status != QD_SUCCESS) return status;
  if (*pPos == QD_INVALID_POS) return QD_SUCCESS;
  if (!CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr)) return QD_MUTEX_ERROR;
  QD_POSITION pos = *pPos;
  tList* pList = &g_pMainShare->deviceList;
  if (!DeviceAtPosition(pos)) {
    // The device went while the caller walked the list.
    *pPos = QD_INVALID_POS;
    status = QD_DEVICE_REMOVAL;
  } else {
    auto* p = static_cast<tDevice*>(ListGetNext(g_pMainShare, pList, &pos));
    while (p && p->bVisible != 1) p = static_cast<tDevice*>(ListGetNext(g_pMainShare, pList, &pos));
    *pPos = p ? pos : QD_INVALID_POS;
  }
  CriticalRegionLeave(g_pGbl->hDeviceListMutex);
  return status;
}

QD_STATUS GetDeviceInfoRun(QD_POSITION pos, QD_DEVICEINFO* pInfo) {
  QD_STATUS status = CommonChecks();
  if (status == QD_SUCCESS) status = AssertParamIsValid(pInfo, sizeof(ULONG), QD_PARAM_WRITABLE);
  if (status == QD_SUCCESS) status = AssertParamIsValid(pInfo, pInfo->Size, QD_PARAM_WRITABLE);
  if (status != QD_SUCCESS) return status;

  const ULONG ulSize = pInfo->Size;
  const bool bByDuid = pos == QD_INVALID_POS;
  QD_DUID key = pos;
  if (bByDuid) {
    // A record too small to hold a DUID names no device.
    key = ulSize >= offsetof(QD_DEVICEINFO, ParentDevice) ? pInfo->DUID : QD_INVALID_DUID_VALUE;
  }
  tDevice* pDevice = DeviceGetAndLock(QD_DEVICE_LOCK, LOCK_ClientGetDeviceInfo, key);
  if (!pDevice) return bByDuid ? QD_INVALID_DUID : QD_DEVICE_REMOVAL;

  if (pDevice->bVisible != 1) {
    status = QD_INVALID_DUID;
  } else if (ulSize >= QD_DEVICEINFO_SIZE_BASE) {
    pInfo->DUID = pDevice->DUID;
    pInfo->ParentDevice = pDevice->ParentDevice;
    pInfo->Model = pDevice->Model;
    pInfo->BusType = pDevice->BusType;
    pInfo->DeviceType = pDevice->DeviceType;
    // Size - 56 characters at most, and never beyond the name field.
    ULONG ulRoom = ulSize - 56;
    if (ulRoom > sizeof pInfo->sName) ulRoom = sizeof pInfo->sName;
    CopyText(pInfo->sName, ulRoom, pDevice->sPersitentName, sizeof pDevice->sPersitentName);
    if (ulSize >= QD_DEVICEINFO_SIZE_FULL) memcpy(pInfo->sIdText, pDevice->sIdText, sizeof pInfo->sIdText);
  }
  ReleaseRemoveLock(QD_DEVICE_LOCK, LOCK_ClientGetDeviceInfo, pDevice);
  return status;
}

QD_STATUS GetDeviceDetailsRun(QD_DUID duid, void* pDetails) {
  QD_STATUS status = CommonChecks();
  if (status != QD_SUCCESS) return status;
  tDevice* pDevice = DeviceGetAndLock(QD_DEVICE_LOCK, LOCK_ClientDeviceAccess, duid);
  if (!pDevice) return QD_INVALID_DUID;
  if (!AssertClientCanUseDevice(pDevice)) {
    ReleaseRemoveLock(QD_DEVICE_LOCK, LOCK_ClientDeviceAccess, pDevice);
    return QD_INVALID_DUID;
  }
  const ULONG kExact = QD_PARAM_WRITABLE | QD_PARAM_EXACT_SIZE;
  switch (pDevice->DeviceType) {
    case QD_DEVICETYPE_GLOBAL: status = QD_INTERNAL_ERROR; break;
    case QD_DEVICETYPE_MOUSE:
      status = AssertParamIsValid(pDetails, 16, kExact);
      if (status == QD_SUCCESS) memset(static_cast<BYTE*>(pDetails) + 3 * sizeof(ULONG), 0, sizeof(ULONG));
      break;
    case QD_DEVICETYPE_KEYBOARD: status = AssertParamIsValid(pDetails, 8, kExact); break;
    case QD_DEVICETYPE_RECEIVER: status = AssertParamIsValid(pDetails, 12, kExact); break;
    default: DbgAssertFailed(__func__, __FILE__, __LINE__, "device type without details"); break;
  }
  ReleaseRemoveLock(QD_DEVICE_LOCK, LOCK_ClientDeviceAccess, pDevice);
  return status;
}

QD_STATUS DeviceControlRun(QD_DUID duid, QD_DEVICE_FUNCTION function, void* pData) {
  QD_STATUS status = CommonChecks();
  if (status != QD_SUCCESS) return status;

  if (duid == QD_GLOBAL_DUID) duid = g_pMainShare->GlobalDUID;
  tDevice* pDevice = DeviceGetAndLock(QD_DEVICE_LOCK, LOCK_DoNotAcquireLock, duid);
  if (!pDevice) {
    QD_WARN("Client accessed invalid DUID %08X", static_cast<unsigned>(duid));
    return QD_INVALID_DUID;
  }
  if (!AssertClientCanUseDevice(pDevice)) return QD_INVALID_DUID;

  const tFunctionDescriptor* pDescriptor = nullptr;
  status = QdLookupFunction(pDevice->DeviceType, function, &pDescriptor);
  if (status != QD_SUCCESS) return status;
  QD_ASSERT(pDescriptor->ulFunction == function);
  ULONG ulSize = 0;
  status = RequestDataSize(pDescriptor, pData, &ulSize);
  if (status == QD_SUCCESS) status = AssertParamIsValid(pData, ulSize, pDescriptor->ulFlags);
  if (status != QD_SUCCESS) return status;

  QD_HANDLE unregistered = QD_INVALID_HANDLE_VALUE;
  if (function == QD_UNREGISTER_EVENT) memcpy(&unregistered, pData, sizeof unregistered);

  const bool bRegistering = function == QD_REGISTER_EVENT;
  if (bRegistering) ClientRegistrationStarts();
  const tDeviceTypeHandlers* pHandlers = HandlersOf(pDevice);
  status = pHandlers && pHandlers->PreDeviceControl ? pHandlers->PreDeviceControl(pDevice, function, &pData, &ulSize)
                                                    : QD_MORE_PROCESSING_REQUIRED;
  if (status == QD_MORE_PROCESSING_REQUIRED) status = RunRequest(pDevice, function, pData, ulSize);
  if (pHandlers && pHandlers->PostDeviceControl) RunPostDeviceControl(pHandlers, duid, function, &pData, &status);

  if (function == QD_REGISTER_EVENT && status == QD_SUCCESS && pData)
    ClientRecordRegistration(static_cast<const QD_EVENT_REGISTRATION*>(pData));
  if (bRegistering) ClientRegistrationEnds();
  // Notifications still on their way for a handle given up are dropped from
  // here on; a registration the main process kept (its unregistration failed)
  // keeps being delivered.
  if (function == QD_UNREGISTER_EVENT && (status == QD_SUCCESS || status == QD_INVALID_HANDLE))
    ClientForgetRegistration(unregistered);
  return status;
}

QD_HANDLE RegisterEventRun(QD_EVENT_REGISTRATION* pReg, QD_STATUS* pStatus) {
  QD_STATUS status = CommonChecks();
  if (status == QD_SUCCESS)
    status = AssertParamIsValid(pReg, QD_EVENT_REGISTRATION_SIZE, QD_PARAM_WRITABLE | QD_PARAM_EXACT_SIZE);
  *pStatus = status;
  if (status != QD_SUCCESS) return QD_INVALID_HANDLE_VALUE;

  QD_HANDLE handle = QD_INVALID_HANDLE_VALUE;
  if (pReg->Flags & QD_EVENT_FLAG_CALLBACK)
    status = AssertParamIsValid(reinterpret_cast<const void*>(pReg->Callback), 0, QD_PARAM_CALLBACK);
  if (status == QD_SUCCESS) {
    // Global events belong to the global device whatever DUID was given.
    if (pReg->EventType < 0x1000000 && pReg->EventType != QD_EVENT_READ_COMPLETE &&
        pReg->EventType != QD_EVENT_HOT_STATUS)
      pReg->DUID = g_pMainShare->GlobalDUID;
    tDevice* pDevice = UsableDevice(pReg->DUID);
    if (!pDevice) {
      status = QD_INVALID_DUID;
    } else {
      const tDeviceTypeHandlers* pHandlers = HandlersOf(pDevice);
      if (pHandlers && pHandlers->IsEventValid) status = pHandlers->IsEventValid(pDevice, pReg);
      if (status == QD_SUCCESS) {
        pReg->ClientPos = g_pClientShare->ThisPos;
        status = QD_DeviceControl(pDevice->DUID, QD_REGISTER_EVENT, pReg);
        if (status == QD_SUCCESS) handle = pReg->hEventHandle;
      }
    }
  }
  pReg->Status = status;
  pReg->hEventHandle = handle;
  *pStatus = status;
  return handle;
}

QD_STATUS RegisterMultipleEventsRun(ULONG count, QD_EVENT_REGISTRATION* pRegs) {
  QD_STATUS status = CommonChecks();
  if (status != QD_SUCCESS) return status;
  if (count > QD_MAX_MULTIPLE_REGISTRATIONS) return QD_INVALID_PARAMETER;
  status = AssertParamIsValid(pRegs, count * QD_EVENT_REGISTRATION_SIZE, QD_PARAM_WRITABLE);
  if (status != QD_SUCCESS) return status;
  for (ULONG i = 0; i < count; ++i)
    if (QD_RegisterEvent(&pRegs[i]) == QD_INVALID_HANDLE_VALUE) status = QD_UNSUCCESSFULL;
  return status;
}

QD_STATUS UnregisterEventRun(QD_HANDLE handle) {
  const QD_STATUS status = CommonChecks();
  if (status != QD_SUCCESS) return status;
  if (handle == QD_INVALID_HANDLE_VALUE) return QD_INVALID_PARAMETER;
  QD_HANDLE request = handle;
  return QD_DeviceControl(QD_GLOBAL_DUID, QD_UNREGISTER_EVENT, &request);
}

QD_STATUS GetDeviceNameRun(QD_DUID duid, char* pName, ULONG size) {
  QD_STATUS status = CommonChecks();
  if (status == QD_SUCCESS) status = AssertParamIsValid(pName, size, QD_PARAM_WRITABLE);
  if (status != QD_SUCCESS) return status;
  if (size == 0) return QD_INVALID_PARAMETER;  // no room even for the terminator
  tDevice* pDevice = DeviceGetAndLock(QD_DEVICE_LOCK, LOCK_ClientDeviceAccess, duid);
  if (!pDevice) return QD_INVALID_DUID;
  if (AssertClientCanUseDevice(pDevice))
    CopyText(pName, size, pDevice->sModelName, sizeof pDevice->sModelName);
  else
    status = QD_INVALID_DUID;
  ReleaseRemoveLock(QD_DEVICE_LOCK, LOCK_ClientDeviceAccess, pDevice);
  return status;
}

QD_STATUS GetDriverVersionStringRun(char* pVersion, ULONG size) {
  if (!pVersion || size == 0) return QD_INVALID_PARAMETER;
  const QD_STATUS status = AssertParamIsValid(pVersion, size, QD_PARAM_WRITABLE);
  if (status != QD_SUCCESS) return status;
  CopyText(pVersion, size, QD_DRIVER_VERSION_STRING, sizeof QD_DRIVER_VERSION_STRING);
  return QD_SUCCESS;
}

QD_STATUS GetFeatureListRun(QD_DEVICE_MODEL model, QD_FEATURE_ID* pList, ULONG* pCount) {
  if (!pList) {
    const QD_STATUS status = AssertParamIsValid(pCount, kFeatureCellSize, QD_PARAM_WRITABLE);
    return status == QD_SUCCESS ? GetFeatureCount(model, pCount) : status;
  }
  QD_STATUS status = AssertParamIsValid(pCount, kFeatureCellSize, QD_PARAM_READABLE);
  if (status != QD_SUCCESS) return status;
  const ULONG ulCapacity = *pCount;
  if (ulCapacity > MAXDWORD / sizeof(QD_FEATURE_ID)) return QD_INVALID_SIZE;
  status = AssertParamIsValid(pList, ulCapacity * sizeof(QD_FEATURE_ID), QD_PARAM_WRITABLE);
  return status == QD_SUCCESS ? GetFeatureIds(model, pList, ulCapacity) : status;
}

QD_STATUS GetFeatureInfoRun(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, QD_FEATURE_INFO* pInfo,
                                       ULONG* pSize) {
  if (!pInfo) {
    const QD_STATUS status = AssertParamIsValid(pSize, kFeatureCellSize, QD_PARAM_WRITABLE);
    return status == QD_SUCCESS ? GetFeatureInfoSize(model, feature, pSize) : status;
  }
  QD_STATUS status = AssertParamIsValid(pSize, kFeatureCellSize, QD_PARAM_READABLE);
  if (status != QD_SUCCESS) return status;
  const ULONG ulCapacity = *pSize;
  status = AssertParamIsValid(pInfo, ulCapacity, QD_PARAM_WRITABLE);
  return status == QD_SUCCESS ? GetFeatureInfoCopy(model, feature, pInfo, ulCapacity) : status;
}

}  // namespace

// ---------------------------------------------------------------------------
// Exports: each writes its timed entry and exit lines around the work.

extern "C" QD_STATUS QD_Open() {
  const ExportTimer timer("QD_Open");
  return timer.Exit(OpenRun());
}

extern "C" QD_STATUS QD_Close() {
  const ExportTimer timer("QD_Close");
  return timer.Exit(CloseRun());
}

extern "C" QD_STATUS QD_GetDeviceCount(ULONG* pCount) {
  const ExportTimer timer("QD_GetDeviceCount");
  return timer.Exit(GetDeviceCountRun(pCount));
}

extern "C" QD_STATUS QD_GetFirstDevicePosition(QD_POSITION* pPos) {
  const ExportTimer timer("QD_GetFirstDevicePosition");
  return timer.Exit(GetFirstDevicePositionRun(pPos));
}

extern "C" QD_STATUS QD_GetNextDevicePosition(QD_POSITION* pPos) {
  const ExportTimer timer("QD_GetNextDevicePosition");
  return timer.Exit(GetNextDevicePositionRun(pPos));
}

extern "C" QD_STATUS QD_GetDeviceInfo(QD_POSITION pos, QD_DEVICEINFO* pInfo) {
  const ExportTimer timer("QD_GetDeviceInfo");
  return timer.Exit(GetDeviceInfoRun(pos, pInfo));
}

extern "C" QD_STATUS QD_GetDeviceDetails(QD_DUID duid, void* pDetails) {
  const ExportTimer timer("QD_GetDeviceDetails");
  return timer.Exit(GetDeviceDetailsRun(duid, pDetails));
}

extern "C" QD_STATUS QD_DeviceControl(QD_DUID duid, QD_DEVICE_FUNCTION function, void* pData) {
  const ExportTimer timer("QD_DeviceControl");
  const QD_STATUS status = DeviceControlRun(duid, function, pData);
  // A framed writer released by the library's unload leaves without a
  // trace: the unload takes the trace down meanwhile.
  if (function == QD_HOT_WRITE && status == QD_CLIENT_UNLOADED) return status;
  return timer.Exit(status);
}

extern "C" QD_HANDLE QD_RegisterEvent(QD_EVENT_REGISTRATION* pReg) {
  const ExportTimer timer("QD_RegisterEvent");
  QD_STATUS status = QD_INTERNAL_ERROR;
  const QD_HANDLE handle = RegisterEventRun(pReg, &status);
  timer.Exit(status);
  return handle;
}

extern "C" QD_STATUS QD_RegisterMultipleEvents(ULONG count, QD_EVENT_REGISTRATION* pRegs) {
  const ExportTimer timer("QD_RegisterMultipleEvents");
  return timer.Exit(RegisterMultipleEventsRun(count, pRegs));
}

extern "C" QD_STATUS QD_UnregisterEvent(QD_HANDLE handle) {
  const ExportTimer timer("QD_UnregisterEvent");
  return timer.Exit(UnregisterEventRun(handle));
}

extern "C" QD_STATUS QD_GetDeviceName(QD_DUID duid, char* pName, ULONG size) {
  const ExportTimer timer("QD_GetDeviceName");
  return timer.Exit(GetDeviceNameRun(duid, pName, size));
}

extern "C" QD_STATUS QD_GetDriverVersionString(char* pVersion, ULONG size) {
  const ExportTimer timer("QD_GetDriverVersionString");
  return timer.Exit(GetDriverVersionStringRun(pVersion, size));
}

extern "C" QD_STATUS QD_GetFeatureList(QD_DEVICE_MODEL model, QD_FEATURE_ID* pList, ULONG* pCount) {
  const ExportTimer timer("QD_GetFeatureList");
  return timer.Exit(GetFeatureListRun(model, pList, pCount));
}

extern "C" QD_STATUS QD_GetFeatureInfo(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, QD_FEATURE_INFO* pInfo,
                                       ULONG* pSize) {
  const ExportTimer timer("QD_GetFeatureInfo");
  return timer.Exit(GetFeatureInfoRun(model, feature, pInfo, pSize));
}
