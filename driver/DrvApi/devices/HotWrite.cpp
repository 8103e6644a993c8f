// Framed-transfer writes. The caller's process stages its record and data in
// one block and, for a blocking write, waits on four events of its own until
// the module's writer signals the outcome. The main process duplicates those
// events from the client's process itself: handle values a client writes for
// the main process are never used.
#include <cstdio>
#include <cstring>

#include "DbgTrace.h"
#include "DeviceTypes.h"
#include "DrvClient.h"
#include "DrvShared.h"
#include "HotWriteBlock.h"
#include "MainThreads.h"

namespace {

// Kept in front of the staged block, where no answer can reach it: what the
// post hook needs comes from here, never from the block the main process
// answered into.
struct tHotStaging {
  tHotWriteRecord* pCaller;
  HANDLE hEvents[HOT_OUTCOME_COUNT];  // none for a write that does not block
  ULONGLONG ullSerialNumber;
  ULONG ulTimeOut;
  BOOL bBlocking;
};

// Labels the traces of blocking writes; per process, not locked.
ULONGLONG g_ullSerialNumber = 0;
// Writers waiting in the post hook, which the library's unload releases.
volatile LONG g_lWaiters = 0;
constexpr DWORD kUnloadLeaveMs = 5000;
constexpr DWORD kUnloadPollMs = 5;

HANDLE OpenUnloadEvent() {
  char sName[64];
  snprintf(sName, sizeof sName, QD_UNLOAD_EVENT_FORMAT, static_cast<unsigned>(GetCurrentProcessId()));
  return CreateEventA(nullptr, FALSE, FALSE, sName);
}

void CloseEvents(HANDLE (&events)[HOT_OUTCOME_COUNT]) {
  for (HANDLE& h : events) {
    if (h) CloseHandle(h);
    h = nullptr;
  }
}

// The status of a blocking write the module took, from the event that ended
// the wait.
QD_STATUS WaitForOutcome(const tHotStaging& staging) {
  HANDLE hUnload = OpenUnloadEvent();
  HANDLE waits[HOT_OUTCOME_COUNT + 1];
  memcpy(waits, staging.hEvents, sizeof staging.hEvents);
  waits[HOT_OUTCOME_COUNT] = hUnload;
  const DWORD dwCount = hUnload ? HOT_OUTCOME_COUNT + 1 : HOT_OUTCOME_COUNT;
  const long long serial = static_cast<long long>(staging.ullSerialNumber);
  QD_TRACE("HOTMgrWritePostDeviceControl - Waiting for pIHD->ullSerialNumber: %I64d pParam->ulTimeOut: %d\n", serial,
           static_cast<int>(staging.ulTimeOut));
  const DWORD dwWait = WaitForMultipleObjects(dwCount, waits, FALSE, staging.ulTimeOut);
  QD_STATUS status = QD_UNSUCCESSFULL;
  switch (dwWait) {
    case WAIT_OBJECT_0 + HOT_OUTCOME_FAILURE:
      QD_TRACE("HOTMgrWritePostDeviceControl - FAILURE !!! pIHD->ullSerialNumber: %I64d\n", serial);
      status = QD_UNSUCCESSFULL;
      break;
    case WAIT_OBJECT_0 + HOT_OUTCOME_SUCCESS:
      QD_TRACE("HOTMgrWritePostDeviceControl - SUCCESS!!! pIHD->ullSerialNumber: %I64d\n", serial);
      status = QD_SUCCESS;
      break;
    case WAIT_OBJECT_0 + HOT_OUTCOME_DISCONNECT:
      QD_TRACE("HOTMgrWritePostDeviceControl - DISCONNECT!!! pIHD->ullSerialNumber: %I64d\n", serial);
      status = QD_DEVICE_REMOVAL;
      break;
    case WAIT_OBJECT_0 + HOT_OUTCOME_SEQUENCE_ERROR:
      QD_TRACE("HOTMgrWritePostDeviceControl - SEQUENCE_ERROR!!! pIHD->ullSerialNumber: %I64d\n", serial);
      status = QD_SEQUENCE_ERROR;
      break;
    case WAIT_OBJECT_0 + HOT_OUTCOME_COUNT:
      QD_TRACE("HOTMgrWritePostDeviceControl - CLIENT UNLOADING!!! pIHD->ullSerialNumber: %I64d\n", serial);
      status = QD_CLIENT_UNLOADED;
      break;
    case WAIT_TIMEOUT:
      QD_TRACE("\n\tHOTMgrWritePostDeviceControl - Timed Out pIHD->ullSerialNumber: %I64d\n\n", serial);
      status = QD_TIMEOUT;
      break;
    case WAIT_ABANDONED_0:
      QD_TRACE("\n\tHOTMgrWritePostDeviceControl - WaitAbandoned on HotHandleFailure pIHD->ullSerialNumber: %I64d\n\n",
               serial);
      break;
    case WAIT_ABANDONED_0 + 1:
      QD_TRACE("\n\tHOTMgrWritePostDeviceControl - WaitAbandoned on HotHandleSuccess pIHD->ullSerialNumber: %I64d\n\n",
               serial);
      break;
    case WAIT_FAILED:
      QD_TRACE("\n\tHOTMgrWritePostDeviceControl - WAIT_FAILED Handles: 0x%IX , 0x%IX pIHD->ullSerialNumber: %I64d\n",
               reinterpret_cast<ULONG_PTR>(waits[0]), reinterpret_cast<ULONG_PTR>(waits[1]), serial);
      break;
    default:
      QD_TRACE(
          "HOTMgrWritePostDeviceControl - Unexpected return value from WaitForMultipleObjects: 0x%lx  Last Error: 0x%lx "
          "pIHD->ullSerialNumber: %I64d\n\n",
          static_cast<unsigned long>(dwWait), static_cast<unsigned long>(GetLastError()), serial);
      break;
  }
  if (hUnload) CloseHandle(hUnload);
  return status;
}

}  // namespace

// ---------------------------------------------------------------------------
// The calling process.

QD_STATUS HOTMgrWritePreDeviceControl(tDevice* /*pDevice*/, void** ppData, ULONG* pulSize) {
  auto* pCaller = static_cast<tHotWriteRecord*>(*ppData);
  // The record was checked readable; pCRP is written here.
  if (AssertParamIsValid(pCaller, sizeof *pCaller, QD_PARAM_WRITABLE) != QD_SUCCESS) {
    QD_TRACE("HOTMgrWritePreDeviceControl - Param not valid!!!\n");
    return QD_INVALID_POINTER;
  }
  pCaller->pCRP = 0;
  const ULONGLONG ullDataSize = pCaller->ullDataSize;
  const void* pData = reinterpret_cast<const void*>(static_cast<ULONG_PTR>(pCaller->Data));
  // Nothing larger than a request can carry is looked at, let alone copied.
  if (ullDataSize > QD_MAX_REQUEST_DATA_SIZE - HOT_DATA_OFFSET) {
    QD_TRACE("HOTMgrWritePreDeviceControl - Param not valid!!!\n");
    return QD_INVALID_SIZE;
  }
  const ULONG ulDataSize = static_cast<ULONG>(ullDataSize);
  QD_STATUS status = AssertParamIsValid(pData, ulDataSize, QD_PARAM_READABLE);
  if (status == QD_SUCCESS && ulDataSize != 0 && pData == nullptr) status = QD_INVALID_POINTER;
  if (status != QD_SUCCESS) {
    QD_TRACE("HOTMgrWritePreDeviceControl - Param not valid!!!\n");
    return status;
  }

  auto* pAllocation = static_cast<BYTE*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tHotStaging) + HOT_DATA_OFFSET + ulDataSize));
  if (!pAllocation) {
    QD_TRACE("HOTMgrWritePreDeviceControl - status = QD_LOW_RESOURCES!!!\n");
    return QD_LOW_RESOURCES;
  }
  tHotStaging staging = {};
  staging.pCaller = pCaller;
  staging.ulTimeOut = pCaller->ulTimeOut;
  staging.bBlocking = (pCaller->ulFlags & HOT_BLOCK_UNTIL_COMPLETE) != 0;
  if (staging.bBlocking) {
    staging.ullSerialNumber = g_ullSerialNumber++;
    QD_TRACE("HOTMgrWritePreDeviceControl - pIHD->ullSerialNumber: %I64d\n",
             static_cast<long long>(staging.ullSerialNumber));
    for (ULONG i = 0; i < HOT_OUTCOME_COUNT; ++i) {
      staging.hEvents[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
      if (staging.hEvents[i]) continue;
      QD_TRACE("HOTMgrWritePreDeviceControl - CreateEvent Failed!!!\n");
      QD_TRACE("HOTMgrWritePreDeviceControl - Cleaning up handles[%d]\n", static_cast<int>(i));
      CloseEvents(staging.hEvents);
      HeapFree(GetProcessHeap(), 0, pAllocation);
      return QD_INTERNAL_ERROR;
    }
  }

  BYTE* pBlock = pAllocation + sizeof(tHotStaging);
  memcpy(pBlock, pCaller, sizeof(tHotWriteRecord));
  if (ulDataSize) memcpy(pBlock + HOT_DATA_OFFSET, pData, ulDataSize);
  auto* pRecord = reinterpret_cast<tHotWriteRecord*>(pBlock);
  pRecord->Data = HOT_DATA_OFFSET;
  pRecord->pCRP = reinterpret_cast<ULONG_PTR>(pCaller);
  // The duplicates stay 0: the main process makes them.
  tHotInternalHeader* pHeader = HotHeaderOf(pBlock);
  pHeader->ClientPos = g_pClientShare ? g_pClientShare->ThisPos : QD_INVALID_POS;
  for (ULONG i = 0; i < HOT_OUTCOME_COUNT; ++i) pHeader->hBlockUntilComplete[i] = reinterpret_cast<ULONG_PTR>(staging.hEvents[i]);
  pHeader->ullSerialNumber = staging.ullSerialNumber;
  memcpy(pAllocation, &staging, sizeof staging);
  if (!StagedBlockRemember(pBlock)) {
    CloseEvents(staging.hEvents);
    HeapFree(GetProcessHeap(), 0, pAllocation);
    return QD_LOW_RESOURCES;
  }
  *pulSize += sizeof(tHotInternalHeader) + ulDataSize;
  *ppData = pBlock;
  QD_TRACE("HOTMgrWritePreDeviceControl - Parameters: pParam: 0x%x pParamClient: 0x%x\n", DbgLo32(pBlock),
           DbgLo32(pCaller));
  return QD_MORE_PROCESSING_REQUIRED;
}

void HOTMgrWritePostDeviceControl(void** ppData, QD_STATUS* pStatus) {
  if (!ppData || !*ppData) {
    QD_TRACE("HOTMgrWritePostDeviceControl - NULL == *ppParam!\n");
    return;
  }
  if (!pStatus) {
    QD_TRACE("HOTMgrWritePostDeviceControl - NULL == pStatus.\n");
    return;
  }
  BYTE* pBlock = static_cast<BYTE*>(*ppData);
  // A record the pre hook refused is still the caller's own.
  if (!StagedBlockForget(pBlock)) {
    QD_TRACE("HOTMgrWritePostDeviceControl - NULL == (*ppParam)->pCRP!\n");
    return;
  }
  BYTE* pAllocation = pBlock - sizeof(tHotStaging);
  tHotStaging staging;
  memcpy(&staging, pAllocation, sizeof staging);
  if (staging.bBlocking) {
    // Only a write the module took ever ends: a refusal is the answer.
    if (*pStatus == QD_SUCCESS) {
      InterlockedIncrement(&g_lWaiters);
      *pStatus = WaitForOutcome(staging);
      CloseEvents(staging.hEvents);
      HeapFree(GetProcessHeap(), 0, pAllocation);
      *ppData = staging.pCaller;
      InterlockedDecrement(&g_lWaiters);
      return;
    }
    QD_TRACE("HOTMgrWritePostDeviceControl - Write %I64d refused: %08X.\n",
             static_cast<long long>(staging.ullSerialNumber), static_cast<unsigned>(*pStatus));
    CloseEvents(staging.hEvents);
  }
  HeapFree(GetProcessHeap(), 0, pAllocation);
  *ppData = staging.pCaller;
}

void HOTMgrReleaseWaiters() {
  // Only an event that a waiter holds open is signalled: otherwise it would
  // stay set for a later waiter of a reloaded library.
  char sName[64];
  snprintf(sName, sizeof sName, QD_UNLOAD_EVENT_FORMAT, static_cast<unsigned>(GetCurrentProcessId()));
  HANDLE hUnload = CreateEventA(nullptr, FALSE, FALSE, sName);
  if (!hUnload) return;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    // The event resets with each wait it ends: signalled again until every
    // waiter has left the wait, for a while at most.
    for (DWORD waited = 0;; waited += kUnloadPollMs) {
      SetEvent(hUnload);
      if (g_lWaiters <= 0 || waited >= kUnloadLeaveMs) break;
      Sleep(kUnloadPollMs);
    }
  }
  CloseHandle(hUnload);
}

// ---------------------------------------------------------------------------
// The main process.

QD_STATUS HotWriteCheckStagedBlock(const void* pBlock, ULONG ulBlockSize) {
  const auto* pRecord = static_cast<const tHotWriteRecord*>(pBlock);
  if (ulBlockSize < sizeof(tHotWriteRecord) ||
      !StagedBlockIsExact(ulBlockSize, pRecord->ulSize, sizeof(tHotWriteRecord), pRecord->Data, HOT_DATA_OFFSET,
                          pRecord->ullDataSize, 1)) {
    QD_ERROR("MainDeviceIoControlThread - Framed write of %u bytes: record %u, data offset 0x%X, data size 0x%X.\n",
             static_cast<unsigned>(ulBlockSize), ulBlockSize >= sizeof(ULONG) ? static_cast<unsigned>(pRecord->ulSize) : 0u,
             ulBlockSize >= sizeof(tHotWriteRecord) ? DbgLo32(pRecord->Data) : 0u,
             ulBlockSize >= sizeof(tHotWriteRecord) ? DbgLo32(pRecord->ullDataSize) : 0u);
    return QD_INVALID_PARAMETER;
  }
  return QD_SUCCESS;
}

QD_STATUS HotWriteTakeClientEvents(void* pBlock, QD_POSITION clientPos, HANDLE hClientProcess) {
  const auto* pRecord = static_cast<const tHotWriteRecord*>(pBlock);
  tHotInternalHeader* pHeader = HotHeaderOf(pBlock);
  pHeader->ClientPos = clientPos;
  memset(pHeader->hDupBlockUntilComplete, 0, sizeof pHeader->hDupBlockUntilComplete);
  if ((pRecord->ulFlags & HOT_BLOCK_UNTIL_COMPLETE) == 0) return QD_SUCCESS;
  if (!hClientProcess) {
    QD_ERROR("MainDeviceIoControlThread - No process of client 0x%08X to take its events from.\n", DbgLo32(clientPos));
    return QD_INTERNAL_ERROR;
  }
  for (ULONG i = 0; i < HOT_OUTCOME_COUNT; ++i) {
    HANDLE hSource = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(pHeader->hBlockUntilComplete[i]));
    HANDLE hDuplicate = nullptr;
    // Only what a writer does with an event: signal it and wait on it.
    if (hSource && DuplicateHandle(hClientProcess, hSource, GetCurrentProcess(), &hDuplicate,
                                   EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, 0)) {
      pHeader->hDupBlockUntilComplete[i] = reinterpret_cast<ULONG_PTR>(hDuplicate);
      continue;
    }
    QD_ERROR(
        "MainDeviceIoControlThread - DuplicateHandle Failed!!! Error: 0x%08x\n\thDupBlockUntilComplete[%d]: 0x%x "
        "hBlockUntilComplete[%d]: 0x%x\n\n",
        static_cast<unsigned>(GetLastError()), static_cast<int>(i), 0u, static_cast<int>(i), DbgLo32(hSource));
    HotWriteCloseClientEvents(pBlock);
    return QD_INVALID_PARAMETER;
  }
  return QD_SUCCESS;
}

void HotWriteCloseClientEvents(void* pBlock) {
  tHotInternalHeader* pHeader = HotHeaderOf(pBlock);
  for (ULONGLONG& h : pHeader->hDupBlockUntilComplete) {
    if (h) CloseHandle(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(h)));
    h = 0;
  }
}
