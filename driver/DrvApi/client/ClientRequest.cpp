// A client's device request on its way to the main process and back: one of
// the four request slots, the request FIFO, the slot's pipes, and the watch
// on the main process that ends the wait for a reply when it dies.
#include "DrvClient.h"

#include <initializer_list>

#include "DbgTrace.h"
#include "PipeIo.h"
#include "SynchMgr.h"

namespace {

// ---------------------------------------------------------------------------
// The main process's handle, watched by a thread of the client.
//
// A client waits for a reply without a time limit: requests may block by
// design. The client holds the far ends of its own slot pipes (the reply
// pipes' write ends and the request pipes' read ends, which the main process
// duplicates), so the pipes stay intact when the main process dies and a
// blocked read would never end. When the watched process ends, the watcher
// closes those far ends: a reader blocked on a reply sees the pipe broken,
// a writer blocked on a full request pipe as well, and the request fails
// with QD_MAIN_PROCESS_ERROR. The slots cannot carry requests again.
//
// The watcher is a thread of its own rather than a thread-pool wait: the
// unload, which runs under the loader lock, can stop it without waiting for
// a callback that may need that lock.

constexpr DWORD kWatchEndWaitMs = 5000;

struct tMainWatch {
  DWORD dwProcessId;
  HANDLE hProcess;
  HANDLE hStop;  // manual reset
  tClientThread thread;
  HANDLE hThread;
  volatile LONG lStarted;
};

SRWLOCK g_WatchLock = SRWLOCK_INIT;
tMainWatch* g_pWatch = nullptr;
volatile LONG g_lSlotsBroken = 0;

// No trace here: the first request that finds the slots broken says why.
void BreakSlots() {
  InterlockedExchange(&g_lSlotsBroken, 1);
  tClientShare* pShare = g_pClientShare;
  if (!pShare) return;
  for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i) {
    CloseTakenHandle(&pShare->hReplyPipeWrite[i]);
    CloseTakenHandle(&pShare->hRequestPipeRead[i]);
  }
}

DWORD WINAPI MainWatchThread(void* pContext) {
  auto* pWatch = static_cast<tMainWatch*>(pContext);
  InterlockedExchange(&pWatch->lStarted, 1);
  HANDLE waits[2] = {pWatch->hStop, pWatch->hProcess};
  if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) BreakSlots();
  return 0;
}

// Stops the watcher; one that never ran is ended.
void RetireWatch(tMainWatch* pWatch) {
  if (!pWatch) return;
  if (pWatch->hThread) {
    if (WaitForSingleObject(pWatch->hThread, 0) == WAIT_TIMEOUT &&
        ClientThreadStarted(pWatch->hThread, &pWatch->lStarted)) {
      SetEvent(pWatch->hStop);
      if (WaitForSingleObject(pWatch->thread.hDone, kWatchEndWaitMs) != WAIT_OBJECT_0) ClientKillThread(pWatch->hThread);
    }
    CloseHandle(pWatch->hThread);
  }
  for (HANDLE h : {pWatch->hProcess, pWatch->hStop, pWatch->thread.hDone})
    if (h) CloseHandle(h);
  HeapFree(GetProcessHeap(), 0, pWatch);
}

tMainWatch* StartWatch(DWORD dwProcessId) {
  auto* pWatch = static_cast<tMainWatch*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tMainWatch)));
  if (!pWatch) return nullptr;
  pWatch->dwProcessId = dwProcessId;
  pWatch->hProcess = OpenProcess(SYNCHRONIZE, FALSE, dwProcessId);
  pWatch->hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (pWatch->hProcess && pWatch->hStop) pWatch->hThread = ClientCreateThread(&pWatch->thread, MainWatchThread, pWatch);
  if (!pWatch->hThread) {
    // Requests still run; only the end of this main process goes unnoticed.
    QD_ERROR("ClientWatchMainProcess - Main process %u cannot be watched. LastError:%d.\n",
             static_cast<unsigned>(dwProcessId), static_cast<int>(GetLastError()));
  }
  return pWatch;
}

// ---------------------------------------------------------------------------
// Slots.

QD_STATUS ReserveSlot(ULONG* pulSlot) {
  tClientShare* pShare = g_pClientShare;
  if (!CriticalRegionEnter(pShare->hSlotMutex, nullptr)) return QD_MUTEX_ERROR;
  QD_STATUS status = QD_LOW_RESOURCES;
  for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i) {
    if (!pShare->bSlotInUse[i]) {
      pShare->bSlotInUse[i] = 1;
      *pulSlot = i;
      status = QD_SUCCESS;
      break;
    }
  }
  CriticalRegionLeave(pShare->hSlotMutex);
  if (status != QD_SUCCESS)
    QD_WARN("QD_DeviceControl - All %d request slots are busy.\n", static_cast<int>(QD_CLIENT_SLOTS));
  return status;
}

// One interlocked store: a reservation reads the flag under the slot mutex,
// and a flag seen still set only sends that caller to another slot.
void ReleaseSlot(ULONG ulSlot) { InterlockedExchange(&g_pClientShare->bSlotInUse[ulSlot], 0); }

// ---------------------------------------------------------------------------
// Pipe transfers: anonymous pipes move bytes, not messages, so a block may
// arrive in pieces.

// Whatever is in the pipe now: after an answer that did not belong to the
// request, so that the slot's next request starts on a clean pipe.
void DrainPipe(HANDLE hPipe) {
  DWORD dwAvailable = 0;
  if (PeekNamedPipe(hPipe, nullptr, 0, nullptr, &dwAvailable, nullptr) && dwAvailable) PipeDiscard(hPipe, dwAvailable);
}

QD_STATUS TransportFailure(const char* sWhat) {
  const DWORD dwError = GetLastError();
  const BOOL bDied = ClientMainProcessDied();
  QD_ERROR("QD_DeviceControl - %s failed%s. LastError:%d.\n", sWhat, bDied ? ": the main process ended" : "",
           static_cast<int>(dwError));
  return bDied ? QD_MAIN_PROCESS_ERROR : QD_INTERNAL_ERROR;
}

// The answer, read into the request block itself: one read of the header
// and the block's data size takes all of it when it came in one piece, as
// the main process writes it. Returned data beyond the block is dropped. An
// answer to another request leaves nothing behind in the block to be copied
// back to the caller.
QD_STATUS ReadReply(ULONG ulSlot, tIoFctData* pBlock) {
  HANDLE hPipe = g_pClientShare->hReplyPipeRead[ulSlot];
  const LONG lRequestId = pBlock->lRequestId;
  const ULONG ulDataSize = pBlock->ulDataSize;
  const DWORD dwRoom = static_cast<DWORD>(sizeof(tIoFctData)) + ulDataSize;
  BYTE* pBytes = reinterpret_cast<BYTE*>(pBlock);
  DWORD dwHeld = 0;
  // Until the header is in, then until the answer is in or the block full.
  for (DWORD dwWanted = sizeof(tIoFctData); dwHeld < dwWanted;) {
    DWORD dwDone = 0;
    if (!ReadFile(hPipe, pBytes + dwHeld, dwRoom - dwHeld, &dwDone, nullptr) || dwDone == 0) {
      pBlock->ulReturnedSize = 0;
      return TransportFailure(dwHeld < sizeof(tIoFctData) ? "Reading the reply" : "Reading the reply data");
    }
    dwHeld += dwDone;
    if (dwHeld < sizeof(tIoFctData)) continue;
    if (pBlock->lRequestId != lRequestId) break;
    const ULONGLONG ullAnswer = sizeof(tIoFctData) + static_cast<ULONGLONG>(pBlock->ulReturnedSize);
    dwWanted = ullAnswer < dwRoom ? static_cast<DWORD>(ullAnswer) : dwRoom;
  }
  if (pBlock->lRequestId != lRequestId) {
    QD_ERROR("QD_DeviceControl - Reply for request %d, expected %d.\n", static_cast<int>(pBlock->lRequestId),
             static_cast<int>(lRequestId));
    pBlock->lRequestId = lRequestId;
    pBlock->Status = QD_INTERNAL_ERROR;
    pBlock->ulDataSize = ulDataSize;
    pBlock->ulReturnedSize = 0;
    DrainPipe(hPipe);
    return QD_INTERNAL_ERROR;
  }
  const ULONG ulReturned = pBlock->ulReturnedSize;
  pBlock->ulDataSize = ulDataSize;
  if (ulReturned > ulDataSize) {
    pBlock->ulReturnedSize = ulDataSize;
    if (!PipeDiscard(hPipe, ulReturned - ulDataSize)) {
      pBlock->ulReturnedSize = 0;
      return TransportFailure("Reading the reply data");
    }
  }
  return pBlock->Status;
}

}  // namespace

BOOL ClientMainProcessDied() { return InterlockedCompareExchange(&g_lSlotsBroken, 0, 0) != 0; }

QD_STATUS ClientWatchMainProcess() {
  if (ClientMainProcessDied()) {
    QD_ERROR("QD_DeviceControl - The main process ended: no request can reach it.\n");
    return QD_MAIN_PROCESS_ERROR;
  }
  const DWORD dwProcessId = g_pMainShare ? g_pMainShare->dwMainProcessId : 0;
  if (dwProcessId == 0) return QD_SUCCESS;  // nothing to watch

  AcquireSRWLockShared(&g_WatchLock);
  const bool bWatched = g_pWatch && g_pWatch->dwProcessId == dwProcessId;
  ReleaseSRWLockShared(&g_WatchLock);
  if (!bWatched) {
    tMainWatch* pNew = StartWatch(dwProcessId);
    tMainWatch* pOld = nullptr;
    AcquireSRWLockExclusive(&g_WatchLock);
    if (g_pWatch && g_pWatch->dwProcessId == dwProcessId) {
      pOld = pNew;  // another thread was first
    } else {
      pOld = g_pWatch;
      g_pWatch = pNew;
    }
    ReleaseSRWLockExclusive(&g_WatchLock);
    RetireWatch(pOld);
  }
  return ClientMainProcessDied() ? QD_MAIN_PROCESS_ERROR : QD_SUCCESS;
}

void ClientStopMainWatch() {
  AcquireSRWLockExclusive(&g_WatchLock);
  tMainWatch* pWatch = g_pWatch;
  g_pWatch = nullptr;
  ReleaseSRWLockExclusive(&g_WatchLock);
  RetireWatch(pWatch);
  InterlockedExchange(&g_lSlotsBroken, 0);
}

QD_STATUS ClientSendRequest(tIoFct* pEntry, tIoFctData* pBlock) {
  tClientShare* pShare = g_pClientShare;
  ULONG ulSlot = 0;
  QD_STATUS status = ReserveSlot(&ulSlot);
  if (status != QD_SUCCESS) return status;

  status = ClientWatchMainProcess();
  if (status == QD_SUCCESS) {
    pEntry->ulSlot = ulSlot;
    const LONG lQueued = FifoAdd(g_pMainShare, &g_pMainShare->ioFctFifo, pEntry, g_pGbl->hIoFctMainFifoMutex);
    if (lQueued < 0) {
      // Full, or its mutex not obtained: either way no room for the request.
      QD_ERROR("QD_DeviceControl - The request FIFO refused request %d.\n", static_cast<int>(pEntry->lRequestId));
      status = QD_LOW_RESOURCES;
    } else {
      if (lQueued == 1) SetEvent(pShare->hIoRequestEvent);
      if (!PipeWriteAll(pShare->hRequestPipeWrite[ulSlot], pBlock, pEntry->ulIoFctDataSize))
        status = TransportFailure("Writing the request");
      else
        status = ReadReply(ulSlot, pBlock);
    }
  }
  ReleaseSlot(ulSlot);
  return status;
}
