// The main process's side of the client channels: the client manager that
// sets clients up and removes them, one watchdog per client that notices the
// end of its process, and the request threads that read device requests from
// the clients' slots, route them to the device modules and answer them.
//
// Everything a client wrote (the request entry, the request block, its
// per-client block, its record in the shared client list) is checked before
// it is used. The handles and the view that the main process makes for a
// client are kept in this process's own table as well, and only those copies
// are used and closed: the copies in shared memory can be overwritten by any
// client and are written there for the other parts to read.
#include "MainThreads.h"

#include <cstdio>

#include "DbgNames.h"
#include "DbgTrace.h"
#include "PipeIo.h"
#include "DeviceTypes.h"
#include "DeviceLookup.h"
#include "MainData.h"
#include "QdDevice.h"
#include "QdFunctions.h"
#include "QdLockIds.h"
#include "SynchMgr.h"

namespace {

int LastError() { return static_cast<int>(GetLastError()); }

// ---------------------------------------------------------------------------
// Client records.

constexpr ULONGLONG kClientItemSize = sizeof(tListItem) + sizeof(tClient);
constexpr ULONGLONG kClientsStart = offsetof(tMainShare, clientsStorage);
constexpr ULONGLONG kClientsEnd = kClientsStart + sizeof(tMainShare::clientsStorage);
static_assert(kClientItemSize == sizeof(tListItem) + QD_CLIENT_RECORD_SIZE);
static_assert(QD_MAX_CLIENTS * kClientItemSize == sizeof(tMainShare::clientsStorage));

// Index of the record's slot in the client storage; the position is valid.
ULONG ClientIndexOf(QD_POSITION pos) { return MainClientIndexOf(pos); }

// What the main process made for one client record, in this process's own
// memory. Pos names the record the entry belongs to; 0 (never a client
// position) marks a free entry. Written by the client manager under the
// client-list region; read by the request threads while they hold the
// client's lock, which the removal waits for before anything is closed.
struct tClientChannels {
  QD_POSITION Pos;
  ULONGLONG ullFirstSeen;  // system time the client manager first saw the record
  tClientShare* pView;     // the client's block mapped here
  HANDLE hMapFile;
  HANDLE hProcess;
  HANDLE hNotificationPipe;
  HANDLE hWatchdogThread;
  HANDLE hWatchdogStopEvent;
  HANDLE hSlotMutex;
  HANDLE hRequestPipeRead[QD_CLIENT_SLOTS];
  HANDLE hReplyPipeWrite[QD_CLIENT_SLOTS];
};
tClientChannels g_ClientChannels[QD_MAX_CLIENTS];

// The entry of the record at `pos` (a valid position), or none when it holds
// nothing for that record.
tClientChannels* ChannelsOf(QD_POSITION pos) {
  tClientChannels* pChannels = &g_ClientChannels[ClientIndexOf(pos)];
  return pChannels->Pos == pos ? pChannels : nullptr;
}

ULONGLONG SystemTimeNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<ULONGLONG>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

// The entry of the record at `pos`, taken over for it when it held another
// record (the slot was reused) or nothing. Client manager only.
tClientChannels* ClaimChannels(QD_POSITION pos) {
  tClientChannels* pChannels = &g_ClientChannels[ClientIndexOf(pos)];
  if (pChannels->Pos != pos) {
    // A removal always empties the entry; a record that went otherwise (the
    // main process's own) never had one.
    ZeroMemory(pChannels, sizeof *pChannels);
    pChannels->ullFirstSeen = SystemTimeNow();
    pChannels->Pos = pos;
  }
  return pChannels;
}

bool IsOwnEntry(QD_POSITION pos) { return g_pClientShare != nullptr && g_pClientShare->ThisPos == pos; }

// The pipes of one request slot, as the client manager duplicated them. The
// main process runs its own requests in the calling thread, so its own entry
// has none.
bool SlotPipes(QD_POSITION clientPos, ULONG ulSlot, HANDLE* phRequestPipe, HANDLE* phReplyPipe) {
  *phRequestPipe = *phReplyPipe = nullptr;
  if (ulSlot >= QD_CLIENT_SLOTS) {
    QD_ERROR("MainDeviceIoControlThread - Request slot %d of client 0x%08X is no slot.\n", static_cast<int>(ulSlot),
             DbgLo32(clientPos));
    return false;
  }
  if (const tClientChannels* pChannels = ChannelsOf(clientPos)) {
    *phRequestPipe = pChannels->hRequestPipeRead[ulSlot];
    *phReplyPipe = pChannels->hReplyPipeWrite[ulSlot];
  }
  if (*phRequestPipe && *phReplyPipe) return true;
  QD_ERROR("MainDeviceIoControlThread - Client 0x%08X has no pipes for slot %d.\n", DbgLo32(clientPos),
           static_cast<int>(ulSlot));
  return false;
}

// The client's block as the client manager mapped it, none before set-up.
tClientShare* ClientBlockOf(QD_POSITION pos) {
  const tClientChannels* pChannels = ChannelsOf(pos);
  return pChannels ? pChannels->pView : nullptr;
}

void OpenClientManagerEventAndSet() {
  HANDLE hEvent = CreateEventA(g_pGbl->pSecurityAttributes, FALSE, FALSE, QD_CLIENT_MANAGER_EVENT_NAME);
  if (!hEvent) {
    QD_ERROR("MainClientWatchdogThread - '%s' not opened. LastError:%d.\n", QD_CLIENT_MANAGER_EVENT_NAME, LastError());
    return;
  }
  SetEvent(hEvent);
  CloseHandle(hEvent);
}

// ---------------------------------------------------------------------------
// Pipe transfers: anonymous pipes move bytes, not messages, so a block may
// come in pieces.

// ---------------------------------------------------------------------------
// Client manager.

bool DuplicateFromClient(HANDLE hClientProcess, HANDLE hSource, HANDLE* phTarget) {
  *phTarget = nullptr;
  if (!hSource) return false;
  if (DuplicateHandle(hClientProcess, hSource, GetCurrentProcess(), phTarget, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return true;
  *phTarget = nullptr;
  return false;
}

// Opens the client's notification pipe for writing.
HANDLE OpenNotificationPipe(DWORD dwProcessId) {
  char sName[MAX_PATH];
  snprintf(sName, sizeof sName, QD_NOTIFICATION_PIPE_FORMAT, static_cast<unsigned>(dwProcessId));
  QD_TRACE("MainClientManagerThread - Pipe Name:'%s'\n", sName);
  HANDLE hPipe =
      CreateFileA(sName, GENERIC_WRITE, 0, g_pGbl->pSecurityAttributes, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (hPipe == INVALID_HANDLE_VALUE) {
    QD_ERROR("MainClientManagerThread - Notification pipe '%s' not opened. LastError:%d.\n", sName, LastError());
    return nullptr;
  }
  return hPipe;
}

// Gives back everything a set-up made; the watchdog has ended before.
void ReleaseChannels(tClientChannels* pChannels) {
  for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i) {
    CloseTakenHandle(&pChannels->hRequestPipeRead[i]);
    CloseTakenHandle(&pChannels->hReplyPipeWrite[i]);
  }
  CloseTakenHandle(&pChannels->hSlotMutex);
  CloseTakenHandle(&pChannels->hNotificationPipe);
  CloseTakenHandle(&pChannels->hWatchdogStopEvent);
  CloseTakenHandle(&pChannels->hWatchdogThread);
  CloseTakenHandle(&pChannels->hProcess);
  if (pChannels->pView) UnmapViewOfFile(pChannels->pView);
  pChannels->pView = nullptr;
  CloseTakenHandle(&pChannels->hMapFile);
}

// A new client: reach its block and pipes, start its watchdog and let it
// send requests.
void SetUpClient(tClient* pClient, QD_POSITION pos) {
  QD_TRACE("MainClientManagerThread - NEW client detected.\n");
  pClient->bNewClient = 0;
  const DWORD dwProcessId = pClient->dwProcessId;
  QD_ASSERT(0 != pClient->dwProcessId);

  tClientChannels* pChannels = ClaimChannels(pos);
  if (pChannels->pView) {
    // Its watchdog waits on the handles made then.
    QD_ERROR("MainClientManagerThread - Client 0x%08X is set up already.\n", DbgLo32(pos));
    return;
  }
  ReleaseChannels(pChannels);  // what a failed set-up left
  pClient->pData = nullptr;

  HANDLE hClientProcess =
      dwProcessId
          ? OpenProcess(SYNCHRONIZE | PROCESS_DUP_HANDLE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcessId)
          : nullptr;
  QD_TRACE("MainClientManagerThread - OpenProces %d.\n", LastError());
  QD_ASSERT(hClientProcess != NULL);

  tClientShare* pData = nullptr;
  if (hClientProcess && DuplicateFromClient(hClientProcess, pClient->hMapFileClient, &pChannels->hMapFile)) {
    pData =
        static_cast<tClientShare*>(MapViewOfFile(pChannels->hMapFile, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(tClientShare)));
    if (!pData) QD_ERROR("MainClientManagerThread - Client block not mapped. LastError:%d.\n", LastError());
  }
  // Only the block that belongs to this record is used.
  if (pData && (pData->shareHeader.lSize != static_cast<LONG>(sizeof(tClientShare)) || pData->ThisPos != pos)) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "pClient->pData->ThisPos == currentPos");
    UnmapViewOfFile(pData);
    pData = nullptr;
  }
  pClient->hMapFileMain = pChannels->hMapFile;

  if (!pData) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "pClient->pData != NULL");
    if (hClientProcess) CloseHandle(hClientProcess);
    return;
  }
  pChannels->pView = pData;
  pClient->pData = pData;

  pChannels->hNotificationPipe = OpenNotificationPipe(dwProcessId);
  QD_ASSERT(pChannels->hNotificationPipe != NULL);
  pClient->hNotificationPipe = pChannels->hNotificationPipe;

  bool bChannels = true;
  for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i) {
    const bool bIn = DuplicateFromClient(hClientProcess, pData->hRequestPipeRead[i], &pChannels->hRequestPipeRead[i]);
    const bool bOut = DuplicateFromClient(hClientProcess, pData->hReplyPipeWrite[i], &pChannels->hReplyPipeWrite[i]);
    QD_ASSERT(bIn);
    QD_ASSERT(bOut);
    bChannels = bChannels && bIn && bOut;
    pData->hRequestPipeReadMain[i] = pChannels->hRequestPipeRead[i];
    pData->hReplyPipeWriteMain[i] = pChannels->hReplyPipeWrite[i];
  }
  const bool bMutex = DuplicateFromClient(hClientProcess, pData->hSlotMutex, &pChannels->hSlotMutex);
  QD_ASSERT(bMutex);
  pData->hSlotMutexMain = pChannels->hSlotMutex;

  pChannels->hProcess = hClientProcess;
  pClient->hClientProcess = hClientProcess;

  pChannels->hWatchdogStopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  pClient->hWatchdogStopEvent = pChannels->hWatchdogStopEvent;
  if (!pChannels->hWatchdogStopEvent) {
    QD_ERROR("MainClientManagerThread - Create StopWatchdogThreadEvent FAILED : %d.\n", LastError());
    QD_ASSERT(pChannels->hWatchdogStopEvent != NULL);
  } else {
    pChannels->hWatchdogThread =
        CreateThread(nullptr, 0, MainClientWatchdogThread, reinterpret_cast<void*>(pos), 0, nullptr);
    if (!pChannels->hWatchdogThread) {
      QD_ERROR("MainClientManagerThread - Create WatchdogThread FAILED %d.\n", LastError());
      QD_ASSERT(pChannels->hWatchdogThread != NULL);
    }
  }
  pClient->hWatchdogThread = pChannels->hWatchdogThread;

  // A client whose request pipes could not be reached is not let in: its
  // calls then fail at once instead of waiting for replies that never come.
  if (bChannels) {
    InterlockedExchange(&pData->bClientInitialized, 1);
  } else {
    QD_ERROR("MainClientManagerThread - Client %d has no complete request slots.\n", static_cast<int>(dwProcessId));
  }
}

// Whether the process of a record that nothing watches has ended: it is gone,
// has exited, or its identifier now names a process started after the client
// manager first saw the record. A process that cannot be opened for another
// reason may still run and counts as running.
bool ClientProcessEnded(const tClient* pClient, const tClientChannels* pChannels) {
  const DWORD dwProcessId = pClient->dwProcessId;
  if (dwProcessId == 0) return true;
  HANDLE hProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcessId);
  if (!hProcess) return GetLastError() == ERROR_INVALID_PARAMETER;
  bool bEnded = WaitForSingleObject(hProcess, 0) == WAIT_OBJECT_0;
  FILETIME creation, exitTime, kernel, user;
  if (!bEnded && GetProcessTimes(hProcess, &creation, &exitTime, &kernel, &user)) {
    const ULONGLONG ullCreation = static_cast<ULONGLONG>(creation.dwHighDateTime) << 32 | creation.dwLowDateTime;
    bEnded = ullCreation > pChannels->ullFirstSeen;
  }
  CloseHandle(hProcess);
  return bEnded;
}

// The process of a record that nothing watches, waited on by the client
// manager beside its event. A handle whose process ended while the record
// now names another process is given up for one of that process.
void WatchUnwatchedProcess(const tClient* pClient, tClientChannels* pChannels) {
  if (pChannels->hProcess && WaitForSingleObject(pChannels->hProcess, 0) != WAIT_TIMEOUT)
    CloseTakenHandle(&pChannels->hProcess);
  if (!pChannels->hProcess && pClient->dwProcessId)
    pChannels->hProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pClient->dwProcessId);
}

// A record with neither a watchdog nor a flag that the client manager acts
// on belongs to a client that died while it joined, or one that could not be
// set up. Nothing else would ever remove it, and the main process would
// never end: its process is looked at whenever the client manager wakes,
// and the client manager wakes when that process ends.
bool IsAbandoned(tClient* pClient, QD_POSITION pos) {
  if (IsOwnEntry(pos) || pClient->bLeaving || pClient->bNewClient) return false;
  tClientChannels* pChannels = ClaimChannels(pos);
  if (pChannels->hWatchdogThread) return false;
  if (!ClientProcessEnded(pClient, pChannels)) {
    WatchUnwatchedProcess(pClient, pChannels);
    return false;
  }
  QD_TRACE("MainClientManagerThread - Client %d ended without leaving.\n", static_cast<int>(pClient->dwProcessId));
  return true;
}

// The processes of the records that nothing watches, as IsAbandoned found
// them; a record with a watchdog is the watchdog's.
ULONG UnwatchedProcesses(HANDLE* pHandles, ULONG ulRoom) {
  ULONG ulCount = 0;
  for (const tClientChannels& channels : g_ClientChannels) {
    if (ulCount == ulRoom) break;
    if (channels.Pos != 0 && !channels.hWatchdogThread && channels.hProcess) pHandles[ulCount++] = channels.hProcess;
  }
  return ulCount;
}

// A client's removal runs in three steps, so that the client list is never
// held while a watchdog ends: a watchdog whose client's process ended at the
// same moment wants the client-list region on its way out.

// In the region: the client's registrations go and its watchdog is told to
// stop. The caller holds the record's lock, which is not given back: the
// record is gone after the last step.
void BeginRemoveClient(tClient* pClient, QD_POSITION pos) {
  QD_TRACE("MainClientManagerThread - Client UNLOADING detected.\n");
  QD_ASSERT(pClient->dwProcessId == 0);
  if (!SignalRemovalAndWait(&pClient->ClientLock)) QD_ERROR("Client removal called twice.");
  ClientUnregisterAllEvents(pClient, TRUE, QD_GLOBAL_DUID);

  tClientChannels* pChannels = ChannelsOf(pos);
  if (!pChannels || !pChannels->pView) return;
  if (!pChannels->hWatchdogThread) {
    QD_TRACE("MainClientManagerThread - WatchDog Thread ALREADY terminated.\n");
  } else if (pChannels->hWatchdogStopEvent && SetEvent(pChannels->hWatchdogStopEvent)) {
    QD_TRACE("MainClientManagerThread - Signaling the WatchDog thread to STOP.\n");
  }
}

// Outside the region: the watchdog ends. Only one that does not end within
// the wait (it hangs) is terminated.
void AwaitWatchdog(QD_POSITION pos) {
  tClientChannels* pChannels = ChannelsOf(pos);
  HANDLE hThread = pChannels && pChannels->pView ? pChannels->hWatchdogThread : nullptr;
  if (!hThread) return;
  QD_TRACE("MainClientManagerThread - Waiting for WatchDog thread to END.\n");
  if (WaitForSingleObject(hThread, QD_WATCHDOG_STOP_WAIT_MS) != WAIT_TIMEOUT) return;
  QD_WARN("MainClientManagerThread called TerminateThread");
  QD_TRACE("MainClientManagerThread - TERMINATING WatchDog thread.\n");
  TerminateThread(hThread, 0);
}

// In the region again: everything made for the client is closed and its
// record leaves the list.
void FinishRemoveClient(tClient* pClient, QD_POSITION pos) {
  pClient->bLeaving = 0;
  if (tClientChannels* pChannels = ChannelsOf(pos)) {
    ReleaseChannels(pChannels);
    ZeroMemory(pChannels, sizeof *pChannels);
  }
  DispatchForgetClient(pos);
  // The slot keeps no handle or pointer that a later record could be taken
  // for.
  ZeroMemory(pClient, sizeof *pClient);
  const BOOL bRemoved = ListRemoveAt(g_pMainShare, &g_pMainShare->clientList, pos);
  QD_ASSERT(bRemoved);

  const ULONG ulCount = ListGetCount(&g_pMainShare->clientList);
  if (ulCount == 1 && (g_pGbl->ulFlags & ZEPH_FLAG_KEEP_RUNNING) == 0 && g_pGbl->ulProcessType != PROCESS_SERVICE) {
    QD_TRACE("MainClientManagerThread - LAST client found - ZEPHMNPR should Unload.\n");
    MainKill();
  } else {
    QD_TRACE("MainClientManagerThread - %d clients in the list.\n", static_cast<int>(ulCount));
  }
}

struct tLeavingClient {
  tClient* pClient;
  QD_POSITION pos;
};

// Walks the list in the region: sets up new clients and begins the removal
// of leaving and abandoned ones. Returns how many are leaving.
ULONG SweepClientList(tLeavingClient* pLeaving) {
  ULONG ulLeaving = 0;
  tList* pList = &g_pMainShare->clientList;
  QD_POSITION pos = ListGetFirstPosition(pList);
  while (pos != QD_INVALID_POS) {
    const QD_POSITION current = pos;
    tClient* pClient = MainClientAtPosition(current);
    if (!pClient) {
      QD_ERROR("pClient is NULL.");
      break;
    }
    ListGetAtMoveNext(g_pMainShare, pList, &pos);
    // The main process's own entry leaves with the main process's own
    // unload, whatever its record says.
    if (IsOwnEntry(current)) continue;
    if (!AcquireLock(&pClient->ClientLock)) {
      QD_ERROR("Failed to acquire remove lock");
      break;
    }
    if (!pClient->bLeaving) {
      if (pClient->bNewClient) SetUpClient(pClient, current);
      if (!IsAbandoned(pClient, current)) {
        ReleaseLock(&pClient->ClientLock);
        continue;
      }
      pClient->dwProcessId = 0;
      pClient->bLeaving = 1;
    }
    BeginRemoveClient(pClient, current);
    pLeaving[ulLeaving++] = {pClient, current};
  }
  return ulLeaving;
}

void WalkClientList() {
  tLeavingClient leaving[QD_MAX_CLIENTS];
  BOOL bGotMutex = CriticalRegionEnter(g_pGbl->hClientListMutex, nullptr);
  QD_ASSERT(bGotMutex == TRUE);
  const ULONG ulLeaving = SweepClientList(leaving);
  if (bGotMutex) CriticalRegionLeave(g_pGbl->hClientListMutex);
  if (ulLeaving == 0) return;

  for (ULONG i = 0; i < ulLeaving; ++i) AwaitWatchdog(leaving[i].pos);

  bGotMutex = CriticalRegionEnter(g_pGbl->hClientListMutex, nullptr);
  QD_ASSERT(bGotMutex == TRUE);
  for (ULONG i = 0; i < ulLeaving; ++i) FinishRemoveClient(leaving[i].pClient, leaving[i].pos);
  if (bGotMutex) CriticalRegionLeave(g_pGbl->hClientListMutex);
}

// ---------------------------------------------------------------------------
// Request threads.

struct tRequestBuffer {
  tIoFctData* pBlock;
  ULONG ulCapacity;  // bytes, header included
};

// Reads the block of a request from its slot. False when there is nothing to
// answer (the pipe failed, or the block belongs to another request). Else
// the buffer holds a header to answer with, and *pStatus says whether the
// whole block was read (QD_SUCCESS, with *pulDataSize data bytes) or why not.
// The pipe is always left at the start of the slot's next block.
bool ReadRequest(tRequestBuffer* pBuffer, const tIoFct* pEntry, HANDLE hPipe, QD_STATUS* pStatus, ULONG* pulDataSize) {
  const ULONG ulBlockSize = pEntry->ulIoFctDataSize;
  *pulDataSize = 0;
  QD_TRACE("MainDeviceIoControlThread - Reading from PIPE 0x%08X.\n", DbgLo32(hPipe));

  if (ulBlockSize < sizeof(tIoFctData)) {
    QD_ERROR("MainDeviceIoControlThread - Request %d of %d bytes has no header.\n",
             static_cast<int>(pEntry->lRequestId), static_cast<int>(ulBlockSize));
    if (!PipeDiscard(hPipe, ulBlockSize)) {
      QD_TRACE("MainDeviceIoControlThread - Failed to IO data from PIPE 0x%08X - Error:%d.\n", DbgLo32(hPipe),
               LastError());
      return false;
    }
    ZeroMemory(pBuffer->pBlock, sizeof(tIoFctData));
    pBuffer->pBlock->lRequestId = pEntry->lRequestId;
    *pStatus = QD_INVALID_SIZE;
    return true;
  }

  const ULONG ulDataSize = ulBlockSize - sizeof(tIoFctData);
  QD_STATUS status = QD_SUCCESS;
  if (ulDataSize > QD_MAX_REQUEST_DATA_SIZE) {
    QD_ERROR("MainDeviceIoControlThread - Request %d carries %u bytes, more than %u.\n",
             static_cast<int>(pEntry->lRequestId), static_cast<unsigned>(ulDataSize),
             static_cast<unsigned>(QD_MAX_REQUEST_DATA_SIZE));
    status = QD_INVALID_SIZE;
  } else if (ulBlockSize > pBuffer->ulCapacity) {
    QD_TRACE("MainDeviceIoControlThread - IO Data(%d) is larger than current buffer(%d).",
             static_cast<int>(ulBlockSize), static_cast<int>(pBuffer->ulCapacity));
    // The old buffer is kept until the new one exists, so that a failed
    // enlargement still leaves a buffer to answer with.
    auto* pNew = static_cast<tIoFctData*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, ulBlockSize));
    if (!pNew) {
      QD_ASSERT(pNew != NULL);
      QD_TRACE("MainDeviceIoControlThread - ERROR - Failed to allocate %d bytes.\n", static_cast<int>(ulBlockSize));
      status = QD_LOW_RESOURCES;
    } else {
      HeapFree(GetProcessHeap(), 0, pBuffer->pBlock);
      pBuffer->pBlock = pNew;
      pBuffer->ulCapacity = ulBlockSize;
    }
  }

  tIoFctData* pBlock = pBuffer->pBlock;
  const ULONG ulRead = status == QD_SUCCESS ? ulBlockSize : static_cast<ULONG>(sizeof(tIoFctData));
  if (!PipeReadAll(hPipe, pBlock, ulRead) || !PipeDiscard(hPipe, ulBlockSize - ulRead)) {
    QD_TRACE("MainDeviceIoControlThread - Failed to IO data from PIPE 0x%08X - Error:%d.\n", DbgLo32(hPipe), LastError());
    DbgAssertFailed(__func__, __FILE__, __LINE__, "ReadFile( hPipe )");
    return false;
  }
  if (pBlock->lRequestId != pEntry->lRequestId) {
    QD_WARN("Failed to get IO Function buffer.");
    return false;
  }
  if (status == QD_SUCCESS && pBlock->ulDataSize != ulDataSize) {
    QD_ERROR("MainDeviceIoControlThread - Request %d: block of %u data bytes in an entry of %u.\n",
             static_cast<int>(pEntry->lRequestId), static_cast<unsigned>(pBlock->ulDataSize),
             static_cast<unsigned>(ulDataSize));
    status = QD_INVALID_SIZE;
  }
  if (status == QD_SUCCESS) *pulDataSize = ulDataSize;
  *pStatus = status;
  return true;
}

// The function must be one of the device's type (or a global one), and the
// data what its descriptor asks for: a variable-size block carries its own
// size first. A fixed-size block may be larger than the descriptor's size,
// as the device types' pre-handlers send staged copies with more data behind
// the caller's record, but never smaller.
QD_STATUS ValidateRequest(const tDevice* pDevice, const tIoFct* pEntry, tIoFctData* pBlock, ULONG ulDataSize) {
  const tFunctionDescriptor* pDescriptor = nullptr;
  if (QdLookupFunction(pDevice->DeviceType, pEntry->ulFunction, &pDescriptor) != QD_SUCCESS) {
    QD_ERROR("MainDeviceIoControlThread - Function 0x%X is no function of device type %d.\n",
             static_cast<unsigned>(pEntry->ulFunction), static_cast<int>(pDevice->DeviceType));
    return QD_INVALID_FUNCTION;
  }
  bool bSizeValid;
  if (pDescriptor->ulFlags & QD_PARAM_VARIABLE_SIZE) {
    bSizeValid = ulDataSize >= sizeof(ULONG) && QdFunctionDataSize(pDescriptor, IoFctDataBytes(pBlock)) == ulDataSize &&
                 ulDataSize >= pDescriptor->ulSize;
  } else {
    bSizeValid = ulDataSize >= pDescriptor->ulSize;
  }
  if (bSizeValid) return QD_SUCCESS;
  QD_ERROR("MainDeviceIoControlThread - Function 0x%X(%s) with %u data bytes.\n",
           static_cast<unsigned>(pEntry->ulFunction), DbgFunctionName(pEntry->ulFunction),
           static_cast<unsigned>(ulDataSize));
  return QD_INVALID_SIZE;
}

// Runs one entry of the request FIFO.
void ServeRequest(tRequestBuffer* pBuffer, tIoFct* pEntry) {
  tClient* pClient = MainClientAtPosition(pEntry->ClientPos);
  if (!pClient) {
    QD_TRACE("MainDeviceIoControlThread - Failed to get client's info structure.\n");
    QD_ASSERT(pClient != NULL);
    return;
  }
  if (!AcquireLock(&pClient->ClientLock)) {
    QD_ERROR("Failed to acquire client remove lock.");
    return;
  }
  HANDLE hRequestPipe = nullptr;
  HANDLE hReplyPipe = nullptr;
  if (!ClientBlockOf(pEntry->ClientPos)) {
    QD_TRACE("MainDeviceIoControlThread - Failed to get client's shared memory.\n");
    DbgAssertFailed(__func__, __FILE__, __LINE__, "pClient->pData != NULL");
  } else if (SlotPipes(pEntry->ClientPos, pEntry->ulSlot, &hRequestPipe, &hReplyPipe)) {
    QD_STATUS status = QD_SUCCESS;
    ULONG ulDataSize = 0;
    if (ReadRequest(pBuffer, pEntry, hRequestPipe, &status, &ulDataSize)) {
      tIoFctData* pBlock = pBuffer->pBlock;
      pEntry->pIoFctData = pBlock;
      pBlock->ulReturnedSize = 0;
      if (status == QD_SUCCESS) {
        tDevice* pDevice = DeviceGetAndLock(QD_ALL_UMDS, LOCK_MainDeviceIoControlThread, pEntry->DUID);
        if (!pDevice) {
          QD_TRACE("MainDeviceIoControlThread - INVALID DUID. Device may have been removed.\n");
          status = QD_INVALID_DUID;
        } else {
          status = ValidateRequest(pDevice, pEntry, pBlock, ulDataSize);
          if (status == QD_SUCCESS && !pDevice->bStarted) status = QD_DEVICE_REMOVAL;
          if (status == QD_SUCCESS) {
            void* pData = IoFctDataBytes(pBlock);
            if (pEntry->ulFunction == QD_REGISTER_EVENT)
              status = DeviceRegisterEvent(pDevice, pData, &pBlock->ulReturnedSize, nullptr);
            else if (pEntry->ulFunction == QD_UNREGISTER_EVENT)
              status = DeviceUnregisterEvent(pDevice, pData, &pBlock->ulReturnedSize, nullptr);
            else
              status = MainProcessIoRequest(pDevice, pEntry);
          }
          ReleaseRemoveLock(QD_ALL_UMDS, LOCK_MainDeviceIoControlThread, pDevice);
        }
      }
      pBlock->Status = status;
      // Only data that is in the buffer goes back, whatever a handler claimed.
      if (pBlock->ulReturnedSize > ulDataSize) {
        QD_ERROR("MainDeviceIoControlThread - Function 0x%X returned %u of %u bytes.\n",
                 static_cast<unsigned>(pEntry->ulFunction), static_cast<unsigned>(pBlock->ulReturnedSize),
                 static_cast<unsigned>(ulDataSize));
        pBlock->ulReturnedSize = ulDataSize;
      }
      MainCompleteIoRequest(pEntry, pBlock, pClient, nullptr);
    }
  }
  ReleaseLock(&pClient->ClientLock);
}

}  // namespace

ULONG MainClientIndexOf(QD_POSITION pos) {
  return static_cast<ULONG>(((pos & POS_OFFSET_MASK) - kClientsStart) / kClientItemSize);
}

tClient* MainClientAtPosition(QD_POSITION pos) {
  if (!g_pMainShare || pos == QD_INVALID_POS || (pos >> 32) != 0) return nullptr;
  const ULONGLONG offset = pos & POS_OFFSET_MASK;
  if (offset < kClientsStart || offset >= kClientsEnd || (offset - kClientsStart) % kClientItemSize != 0)
    return nullptr;
  auto* pItem = reinterpret_cast<tListItem*>(reinterpret_cast<BYTE*>(g_pMainShare) + offset);
  if (pItem->This != pos) return nullptr;  // removed, or the slot holds a newer client
  return reinterpret_cast<tClient*>(pItem + 1);
}

// ---------------------------------------------------------------------------
// Client manager and watchdogs.

BOOL MainStartClientManager(DWORD dwCreationFlags) {
  QD_ASSERT(g_pMain != NULL);
  if (!g_pMain) return FALSE;
  QD_ASSERT(g_pMain->hClientManagerThread == NULL);
  g_pMain->hClientManagerThread = CreateThread(nullptr, 0, MainClientManagerThread, nullptr, dwCreationFlags, nullptr);
  return g_pMain->hClientManagerThread != nullptr;
}

DWORD WINAPI MainClientManagerThread(void* /*ignored*/) {
  QD_TRACE("MainClientManagerThread - Entry.\n");
  // No client is set up by this thread yet.
  ZeroMemory(g_ClientChannels, sizeof g_ClientChannels);

  // Created signalled: the first wait returns at once and finds the clients
  // that joined before this thread ran.
  HANDLE hEvent = CreateEventA(g_pGbl->pSecurityAttributes, FALSE, TRUE, QD_CLIENT_MANAGER_EVENT_NAME);
  if (!hEvent)
    QD_ERROR("MainClientManagerThread - '%s' not created. LastError:%d.\n", QD_CLIENT_MANAGER_EVENT_NAME, LastError());
  // Without a time-out: a joining client signals the event when it goes into
  // the list and again once its record is filled, a client's end is its
  // watchdog's, and a record that nothing watches adds its process.
  HANDLE waits[2 + QD_MAX_CLIENTS] = {hEvent, g_pMain->hStopMainProcessThreadEvent};
  for (;;) {
    const DWORD dwCount = 2 + UnwatchedProcesses(waits + 2, QD_MAX_CLIENTS);
    const DWORD dwWait = WaitForMultipleObjects(dwCount, waits, FALSE, INFINITE);
    if (dwWait == WAIT_OBJECT_0 + 1) {
      QD_TRACE("MainClientManagerThread - Normal request to terminate.\n");
      break;
    }
    if (dwWait == WAIT_FAILED || dwWait == WAIT_TIMEOUT || dwWait >= WAIT_OBJECT_0 + dwCount) {
      QD_ERROR("MainClientManagerThread - Wait failed: 0x%X. LastError:%d.\n", static_cast<unsigned>(dwWait),
               LastError());
      break;
    }
    WalkClientList();
  }
  if (hEvent) CloseHandle(hEvent);
  QD_TRACE("MainClientManagerThread - Exit.\n");
  return 0;
}

DWORD WINAPI MainClientWatchdogThread(void* pClientPos) {
  const QD_POSITION pos = reinterpret_cast<QD_POSITION>(pClientPos);
  tClient* pClient = MainClientAtPosition(pos);
  // Set up before this thread was started, and not closed before it ends.
  const tClientChannels* pChannels = pClient ? ChannelsOf(pos) : nullptr;
  if (!pClient || !pChannels) {
    QD_TRACE("MainClientWatchdogThread - Client Data NOT FOUND @ 0x%08X.\n", DbgLo32(pos));
    QD_ASSERT(pClient != NULL);
    return 1;
  }
  HANDLE waits[2] = {pChannels->hProcess, pChannels->hWatchdogStopEvent};
  QD_ASSERT(waits[0] != NULL);
  QD_ASSERT(waits[1] != NULL);
  const DWORD dwWait = WaitForMultipleObjects(2, waits, FALSE, INFINITE);

  if (dwWait == WAIT_OBJECT_0 + 1) {
    QD_TRACE("MainClientWatchdogThread - NORMAL TERMINATION.\n");
    ClientUnregisterAllEvents(pClient, TRUE, QD_GLOBAL_DUID);
    ClientRestoreOriginalSettings(pClient, QD_GLOBAL_DUID);
    return 0;
  }
  if (dwWait != WAIT_OBJECT_0) {
    QD_TRACE("MainClientWatchdogThread - Unexpected Wait status. %d.\n", static_cast<int>(dwWait));
    QD_ASSERT(dwWait == WAIT_OBJECT_0);
    return 1;
  }

  QD_TRACE("MainClientWatchdogThread - Client termination detected.\n");
  // The marks are changed under the client-list region, where the client's
  // own unload changes them too.
  BOOL bInRegion = CriticalRegionEnter(g_pGbl->hClientListMutex, nullptr);
  pClient->dwProcessId = 0;
  const bool bCrashed = pClient->hMapFileClient != nullptr && !pClient->bLeaving;
  if (bInRegion) CriticalRegionLeave(g_pGbl->hClientListMutex);
  if (!bCrashed) {
    QD_TRACE("MainClientWatchdogThread - Normal termination detected.\n");
    return 0;
  }

  QD_TRACE("MainClientWatchdogThread - CLIENT CRASHED.\n");
  ClientUnregisterAllEvents(pClient, TRUE, QD_GLOBAL_DUID);
  ClientRestoreOriginalSettings(pClient, QD_GLOBAL_DUID);

  bInRegion = CriticalRegionEnter(g_pGbl->hClientListMutex, nullptr);
  // The client manager does not wait for this thread, which closes its own
  // handle; the record is handed over as leaving.
  tClientChannels* pOwn = ChannelsOf(pos);
  HANDLE hSelf = pOwn ? InterlockedExchangePointer(&pOwn->hWatchdogThread, nullptr) : nullptr;
  pClient->hWatchdogThread = nullptr;
  pClient->hMapFileClient = nullptr;
  pClient->bLeaving = 1;
  QD_ASSERT(ListGetCount(&g_pMainShare->clientList) != 0);
  if (bInRegion) CriticalRegionLeave(g_pGbl->hClientListMutex);
  if (hSelf) CloseHandle(hSelf);
  OpenClientManagerEventAndSet();
  return 0;
}

void MainKill() {
  const ULONG ulCount = g_pMainShare ? ListGetCount(&g_pMainShare->clientList) : 0;
  QD_TRACE("MainKill - %d clients in the list.\n", static_cast<int>(ulCount));
  QD_ASSERT(ulCount == 1);

  HWND hFound = FindWindowA(QD_MAIN_WINDOW_NAME, QD_MAIN_WINDOW_NAME);
  if (g_pMainShare) g_pMainShare->lMainProcessState = QD_MAINPROC_STOPPING;
  DWORD dwWindowProcess = 0;
  if (hFound) GetWindowThreadProcessId(hFound, &dwWindowProcess);
  QD_ASSERT(g_pMainShare != NULL && dwWindowProcess == g_pMainShare->dwMainProcessId);

  // WM_CLOSE goes to this process's own window: a window of that name may
  // belong to any program of the desktop.
  HWND hWnd = g_pMain ? g_pMain->hMainWindow : nullptr;
  if (hFound && hFound != hWnd) QD_WARN("MainKill - Window 0x%X of that name is not the main window.\n", DbgLo32(hFound));
  if (!hWnd || !PostMessageA(hWnd, WM_CLOSE, 0, 0)) {
    QD_TRACE("MainKill - No Window to post WM_CLOSE. Process will be forced to be terminated.\n");
    TerminateProcess(GetCurrentProcess(), 0);
  }
}

// ---------------------------------------------------------------------------
// Request threads.

void MainStartIOThreads() {
  for (ULONG i = 0; i < QD_IO_THREAD_COUNT; ++i) {
    QD_ASSERT(g_pMain->hStopDeviceIoControlThreadEvent[i] == NULL);
    QD_ASSERT(g_pMain->hDeviceIoControlThread[i] == NULL);
    g_pMain->hStopDeviceIoControlThreadEvent[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_pMain->hDeviceIoControlThread[i] = CreateThread(nullptr, 0, MainDeviceIoControlThread,
                                                      reinterpret_cast<void*>(static_cast<ULONG_PTR>(i)), 0, nullptr);
    QD_ASSERT(g_pMain->hStopDeviceIoControlThreadEvent[i] != NULL);
    QD_ASSERT(g_pMain->hDeviceIoControlThread[i] != NULL);
  }
}

void MainStopIOThreads() {
  for (ULONG i = 0; i < QD_IO_THREAD_COUNT; ++i) {
    if (g_pMain->hDeviceIoControlThread[i]) {
      const BOOL bStatus =
          StopNiceThread(g_pMain->hDeviceIoControlThread[i], g_pMain->hStopDeviceIoControlThreadEvent[i]);
      QD_ASSERT(TRUE == bStatus);
    }
    CloseTakenHandle(&g_pMain->hDeviceIoControlThread[i]);
    CloseTakenHandle(&g_pMain->hStopDeviceIoControlThreadEvent[i]);
  }
}

DWORD WINAPI MainDeviceIoControlThread(void* pIndex) {
  const ULONG ulIndex = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(pIndex));
  QD_TRACE("MainDeviceIoControlThread - Entry - Thread %d.\n", static_cast<int>(ulIndex));
  if (ulIndex >= QD_IO_THREAD_COUNT) {
    QD_ASSERT(ulIndex < QD_IO_THREAD_COUNT);
    return 1;
  }
  tRequestBuffer buffer = {
      static_cast<tIoFctData*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, QD_INITIAL_REQUEST_BUFFER)),
      QD_INITIAL_REQUEST_BUFFER};
  if (!buffer.pBlock) {
    QD_TRACE("MainDeviceIoControlThread - ERROR - Failed to allocate %d bytes.\n",
             static_cast<int>(QD_INITIAL_REQUEST_BUFFER));
    return 1;
  }
  // Shared by the four threads: each signal wakes one of them.
  HANDLE hRequestEvent = CreateEventA(g_pGbl->pSecurityAttributes, FALSE, FALSE, QD_IOCONTROL_THREAD_EVENT_NAME);
  HANDLE hStopEvent = g_pMain->hStopDeviceIoControlThreadEvent[ulIndex];
  HANDLE waits[2] = {hRequestEvent, hStopEvent};

  bool bRunning = true;
  while (bRunning) {
    const DWORD dwWait = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (dwWait == WAIT_OBJECT_0 + 1) {
      QD_TRACE("MainDeviceIoControlThread - Normal TERMINATION event received.\n");
      break;
    }
    if (dwWait != WAIT_OBJECT_0) {
      QD_ERROR("MainDeviceIoControlThread - UNEXPECTED WAIT return code.\n");
      QD_ASSERT(dwWait == WAIT_OBJECT_0);
      break;
    }
    // FifoGet tells how many entries were queued with the one it took: 1
    // means that one was the last, and the FIFO is not asked again. A later
    // entry signals the request event anyway. The stop event is polled only
    // while entries remain; the wait above honours it otherwise.
    for (;;) {
      tIoFct entry;
      const LONG lQueued = FifoGet(g_pMainShare, &g_pMainShare->ioFctFifo, &entry, g_pGbl->hIoFctMainFifoMutex);
      if (lQueued <= 0) break;
      // More waiting: another thread joins in.
      if (lQueued > 1) SetEvent(hRequestEvent);
      entry.pIoFctData = nullptr;
      ServeRequest(&buffer, &entry);
      if (lQueued == 1) break;
      if (WaitForSingleObject(hStopEvent, 0) == WAIT_OBJECT_0) {
        QD_TRACE("MainDeviceIoControlThread - Normal TERMINATION event received.\n");
        bRunning = false;
        break;
      }
    }
  }
  HeapFree(GetProcessHeap(), 0, buffer.pBlock);
  if (hRequestEvent) CloseHandle(hRequestEvent);
  return 0;
}

namespace {

// The modules that serve the function on the device, in list order, which
// is the order in which they started on it. False when the device's lists
// could not be entered.
bool FindServingModules(tDevice* pDevice, ULONG ulFunction, ULONG* pMatches, ULONG* pulMatches) {
  if (!CriticalRegionEnter(pDevice->hFunctionAndEventListMutex, nullptr)) {
    QD_ERROR("Failed to acquire hFunctionAndEventListMutex(0x%X) LastError:%d\n",
             DbgLo32(pDevice->hFunctionAndEventListMutex), LastError());
    DbgAssertFailed("MainProcessIoRequest", __FILE__, __LINE__, "CriticalRegionEnter( hFunctionAndEventListMutex )");
    return false;
  }
  ULONG ulMatches = 0;
  for (ULONG i = 0; pDevice->pFctList && i < pDevice->ulFctCount; ++i) {
    if (pDevice->pFctList[i].ulCode != ulFunction) continue;
    const ULONG ulUmd = pDevice->pFctList[i].ulUMD;
    if (ulUmd >= QD_UMD_COUNT) {
      QD_ERROR("MainProcessIoRequest - Function list entry %d names module %d.\n", static_cast<int>(i),
               static_cast<int>(ulUmd));
      continue;
    }
    QD_TRACE("MainProcessIoRequest - Function:0x%X(%s) is supported by UMD:%s (Match Index %d)\n",
             static_cast<unsigned>(ulFunction), DbgFunctionName(ulFunction), DbgUmdName(ulUmd),
             static_cast<int>(ulMatches));
    pMatches[ulMatches++] = ulUmd;
    if (ulMatches == QD_MAX_FUNCTION_MATCHES) {
      DbgAssertFailed("MainProcessIoRequest", __FILE__, __LINE__, "Too Many function match.");
      break;
    }
  }
  CriticalRegionLeave(pDevice->hFunctionAndEventListMutex);
  *pulMatches = ulMatches;
  return true;
}

// One serving module executes the function; several prepare, execute and,
// after a failure, undo in reverse order.
QD_STATUS RunOnModules(const tHwApi* pHwApi, const ULONG* matches, ULONG ulMatches, tDevice* pDevice,
                       ULONG ulFunction, void* pData, ULONG* pulReturned) {
  QD_STATUS status = QD_SUCCESS;
  if (ulMatches == 1) {
    PFN_UMD_DEVICE_CONTROL pfnControl = pHwApi[matches[0]].DeviceControl;
    if (pfnControl) return pfnControl(pDevice, ulFunction, pData, pulReturned, QD_PHASE_EXECUTE, nullptr);
    DbgAssertFailed("MainProcessIoRequest", __FILE__, __LINE__, "g_pMain->HwApi[ ulUMD ].DeviceControl != NULL");
    return QD_INTERNAL_ERROR;
  }
  for (ULONG i = 0; i < ulMatches && status == QD_SUCCESS; ++i) {
    PFN_UMD_DEVICE_CONTROL pfnControl = pHwApi[matches[i]].DeviceControl;
    if (!pfnControl) {
      DbgAssertFailed("MainProcessIoRequest", __FILE__, __LINE__, "g_pMain->HwApi[ ulUMD ].DeviceControl != NULL");
      status = QD_INTERNAL_ERROR;  // modules already prepared are not undone
    } else {
      pfnControl(pDevice, ulFunction, pData, pulReturned, QD_PHASE_PREPARE, nullptr);
    }
  }
  if (status != QD_SUCCESS) return status;
  ULONG ulFailed = 0;
  for (; ulFailed < ulMatches; ++ulFailed) {
    status = pHwApi[matches[ulFailed]].DeviceControl(pDevice, ulFunction, pData, pulReturned, QD_PHASE_EXECUTE, nullptr);
    if (status != QD_SUCCESS) break;
  }
  // The failing module's status stays; those before it undo, last first.
  if (status != QD_SUCCESS) {
    for (ULONG i = ulFailed; i-- > 0;)
      pHwApi[matches[i]].DeviceControl(pDevice, ulFunction, pData, pulReturned, QD_PHASE_UNDO, nullptr);
  }
  return status;
}

}  // namespace

QD_STATUS MainProcessIoRequest(tDevice* pDevice, tIoFct* pIoFct) {
  tIoFctData* pBlock = pIoFct ? pIoFct->pIoFctData : nullptr;
  if (!pDevice || !pBlock) {
    QD_ASSERT(pDevice != NULL && pBlock != NULL);
    if (pBlock) pBlock->Status = QD_INTERNAL_ERROR;
    return QD_INTERNAL_ERROR;
  }
  const ULONG ulFunction = pIoFct->ulFunction;
  QD_TRACE(
      "MainProcessIoRequest - Device 0x%08X '%s' Started:%d Visible:%d UMDstarted:0x%X UMDcreated:0x%X - "
      "Function:0x%X(%s).\n",
      DbgLo32(pDevice->DUID), pDevice->sModelName, static_cast<int>(pDevice->bStarted),
      static_cast<int>(pDevice->bVisible), static_cast<unsigned>(pDevice->UMDstarted),
      static_cast<unsigned>(pDevice->UMDcreated), static_cast<unsigned>(ulFunction), DbgFunctionName(ulFunction));

  ULONG matches[QD_MAX_FUNCTION_MATCHES];
  ULONG ulMatches = 0;
  if (!FindServingModules(pDevice, ulFunction, matches, &ulMatches)) {
    pBlock->Status = QD_MUTEX_ERROR;
    return QD_MUTEX_ERROR;
  }

  // Every module sees the same block and returned size, so a later one sees
  // what an earlier one wrote.
  void* pData = IoFctDataBytes(pBlock);
  // A staged register request carries offsets that the module adds to the
  // block's address: they are recomputed here, whoever staged the block.
  if (ulMatches != 0 && (ulFunction == QD_GET_REGISTER || ulFunction == QD_SET_REGISTER)) {
    const QD_STATUS checked = RegisterCheckStagedRequest(pData, pBlock->ulDataSize);
    if (checked != QD_SUCCESS) {
      pBlock->Status = checked;
      return checked;
    }
  }
  // So do the text requests of a display: the text's offset and length.
  if (ulMatches != 0) {
    const QD_STATUS checked = DisplayCheckStagedRequest(ulFunction, pData, pBlock->ulDataSize);
    if (checked != QD_SUCCESS) {
      pBlock->Status = checked;
      return checked;
    }
  }
  ULONG* pulReturned = &pBlock->ulReturnedSize;
  const tHwApi* pHwApi = g_pMain ? g_pMain->HwApi : nullptr;
  QD_STATUS status = QD_SUCCESS;
  if (ulMatches == 0) {
    status = QD_INVALID_FUNCTION;
  } else if (!pHwApi) {
    QD_ASSERT(g_pMain != NULL);
    status = QD_INTERNAL_ERROR;
  } else {
    status = RunOnModules(pHwApi, matches, ulMatches, pDevice, ulFunction, pData, pulReturned);
  }
  QD_TRACE("MainProcessIoRequest - Exit (0%08X).\n", static_cast<unsigned>(status));
  pBlock->Status = status;
  return status;
}

void MainCompleteIoRequest(const tIoFct* pIoFct, tIoFctData* pIOFctData, tClient* /*pClient*/, void* /*ignored*/) {
  QD_ASSERT(pIoFct->lRequestId == pIOFctData->lRequestId);
  HANDLE hRequestPipe = nullptr;
  HANDLE hReplyPipe = nullptr;
  if (!SlotPipes(pIoFct->ClientPos, pIoFct->ulSlot, &hRequestPipe, &hReplyPipe)) return;
  const ULONG ulBytes = static_cast<ULONG>(sizeof(tIoFctData)) + pIOFctData->ulReturnedSize;
  QD_TRACE("MainCompleteIoRequest - Writing back %d bytes to Pipe 0x%X. Status is %08X.\n", static_cast<int>(ulBytes),
           DbgLo32(hReplyPipe), static_cast<unsigned>(pIOFctData->Status));
  const BOOL bStatus = PipeWriteAll(hReplyPipe, pIOFctData, ulBytes) ? TRUE : FALSE;
  if (!bStatus) {
    QD_ASSERT(bStatus);
    QD_TRACE("MainCompleteIoRequest - WriteFile( ) - bStatus:%d - LastError:%d.\n", bStatus, LastError());
  }
}
