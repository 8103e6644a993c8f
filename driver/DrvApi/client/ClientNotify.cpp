// The notification pipe's reader thread and the delivery of notifications
// to the client's own registrations.
#include "DrvClient.h"

#include <cstdio>
#include <cstring>

#include "DbgTrace.h"
#include "SynchMgr.h"

namespace {

// How long an unload lets the reader finish a delivery before ending it.
constexpr DWORD kReaderEndWaitMs = 5000;

// The reader thread's own handles: the pipe (the reader closes it when it
// ends) and the event it sets as its last act.
HANDLE g_hReaderPipe = nullptr;
HANDLE g_hReaderStop = nullptr;  // the block's stop event, not owned here
tClientThread g_Reader = {};
volatile LONG g_lReaderStarted = 0;

// ---------------------------------------------------------------------------
// Delivery targets of this client's registrations, by the handle's table
// index; an entry counts only for the exact handle it was recorded with.

struct tDeliveryTarget {
  QD_HANDLE hEventHandle;  // 0 for a free entry
  HWND hWnd;
  UINT Message;
  QD_EVENT_CALLBACK Callback;
  ULONGLONG UserData;
  ULONG Flags;
};

tDeliveryTarget g_Targets[QD_SW_EVENT_TABLE_SIZE];
SRWLOCK g_TargetLock = SRWLOCK_INIT;
// This process's registrations between their request and the recording of
// their target (under g_TargetLock). The main process can dispatch to a
// registration before its reply reaches the caller, so a record for a
// handle not yet recorded may be one of theirs.
LONG g_lRegistering = 0;

// Records that came while their handle was unknown and a registration was
// on its way, oldest first; only the reader touches them. They are
// delivered once their handle is recorded and dropped once no registration
// is on its way any more.
constexpr ULONG kMaxParked = 64;
tNotification* g_pParked[kMaxParked] = {};
ULONG g_ulParked = 0;
// g_ulParked, for the registering threads: a record is kept and counted
// here within the hold of g_TargetLock that saw its registration on its
// way, and a registration's end reads it under the same lock, so that one
// of the two always sees the other.
volatile LONG g_lParked = 0;
HANDLE g_hParkedReady = nullptr;   // set when a registration ended with records parked

// The table entry of a handle the main process may have issued, or -1.
LONG TargetIndex(QD_HANDLE handle) {
  if (handle == 0 || handle == QD_INVALID_HANDLE_VALUE || (handle >> 32) != 0) return -1;
  const ULONG ulIndex = static_cast<ULONG>(handle & 0xFFFF);
  return ulIndex < QD_SW_EVENT_TABLE_SIZE ? static_cast<LONG>(ulIndex) : -1;
}

bool Park(tNotification*& pNotification);

// The handle's target; else whether a registration is on its way, in the
// same look so that a registration recorded meanwhile is not missed. With
// ppKeep, a record found without a target is kept in that look while a
// registration is on its way; *pbRegistering then says whether it was.
bool FindTarget(QD_HANDLE handle, tDeliveryTarget* pTarget, bool* pbRegistering, tNotification** ppKeep = nullptr) {
  const LONG lIndex = TargetIndex(handle);
  AcquireSRWLockShared(&g_TargetLock);
  const bool bFound = lIndex >= 0 && g_Targets[lIndex].hEventHandle == handle;
  if (bFound) *pTarget = g_Targets[lIndex];
  *pbRegistering = g_lRegistering > 0;
  if (!bFound && *pbRegistering && ppKeep) *pbRegistering = Park(*ppKeep);
  ReleaseSRWLockShared(&g_TargetLock);
  return bFound;
}

void DeliverParked();

// ---------------------------------------------------------------------------
// The reader.

enum class Wake { Stop, Io, Failed };

// Parked records whose registration ended are handled while the reader waits.
Wake WaitStopOrIo(HANDLE hStop, HANDLE hIoEvent) {
  for (;;) {
    HANDLE waits[3] = {hStop, hIoEvent, g_hParkedReady};
    switch (WaitForMultipleObjects(g_hParkedReady ? 3 : 2, waits, FALSE, INFINITE)) {
      case WAIT_OBJECT_0: return Wake::Stop;
      case WAIT_OBJECT_0 + 1: return Wake::Io;
      case WAIT_OBJECT_0 + 2: DeliverParked(); break;
      default: return Wake::Failed;
    }
  }
}

// Gives up a pending operation and waits until the system no longer uses
// the buffer it was given.
void AbandonIo(HANDLE hPipe, OVERLAPPED* pOverlapped) {
  DWORD dwIgnored = 0;
  CancelIo(hPipe);
  GetOverlappedResult(hPipe, pOverlapped, &dwIgnored, TRUE);
}

bool ReaderConnect(HANDLE hPipe, OVERLAPPED* pOverlapped, HANDLE hStop) {
  if (ConnectNamedPipe(hPipe, pOverlapped)) return true;
  const DWORD dwError = GetLastError();
  if (dwError == ERROR_PIPE_CONNECTED) return true;
  if (dwError != ERROR_IO_PENDING && dwError != ERROR_PIPE_LISTENING) {
    QD_ERROR("ClientNotificationThread - ConnectNamedPipe failed. LastError:%d.\n", static_cast<int>(dwError));
    return false;
  }
  if (WaitStopOrIo(hStop, pOverlapped->hEvent) != Wake::Io) {
    AbandonIo(hPipe, pOverlapped);
    return false;
  }
  DWORD dwIgnored = 0;
  if (!GetOverlappedResult(hPipe, pOverlapped, &dwIgnored, FALSE)) {
    QD_ERROR("ClientNotificationThread - Connection failed. LastError:%d.\n", static_cast<int>(GetLastError()));
    return false;
  }
  return true;
}

bool ReaderRead(HANDLE hPipe, OVERLAPPED* pOverlapped, HANDLE hStop, BYTE* pBuffer, ULONG ulSize, DWORD* pdwRead) {
  *pdwRead = 0;
  if (!ReadFile(hPipe, pBuffer, ulSize, nullptr, pOverlapped)) {
    const DWORD dwError = GetLastError();
    if (dwError != ERROR_IO_PENDING) {
      QD_TRACE("ClientNotificationThread - ReadFile failed. LastError:%d.\n", static_cast<int>(dwError));
      return false;
    }
    if (WaitStopOrIo(hStop, pOverlapped->hEvent) != Wake::Io) {
      AbandonIo(hPipe, pOverlapped);
      return false;
    }
  }
  if (!GetOverlappedResult(hPipe, pOverlapped, pdwRead, FALSE)) {
    QD_TRACE("ClientNotificationThread - Read failed. LastError:%d.\n", static_cast<int>(GetLastError()));
    return false;
  }
  return true;
}

ULONG RecordSize(const BYTE* pBuffer) {
  ULONG ulSize;
  memcpy(&ulSize, pBuffer, sizeof ulSize);
  return ulSize;
}

// Delivers every whole record at the start of the buffer and moves the rest
// to the front. False when the stream cannot be read on: a record smaller
// than its header or beyond any size the main process writes means the
// reader lost the records' boundaries.
bool DeliverHeld(BYTE* pBuffer, ULONG* pulHeld) {
  while (*pulHeld >= sizeof(ULONG)) {
    const ULONG ulRecord = RecordSize(pBuffer);
    if (ulRecord < sizeof(tNotification) || ulRecord > QD_MAX_NOTIFICATION_SIZE) {
      QD_ERROR("ClientNotificationThread - Record of %u bytes: stream out of step, reading ends.\n",
               static_cast<unsigned>(ulRecord));
      return false;
    }
    if (ulRecord > *pulHeld) break;
    ClientNotifyEvent(reinterpret_cast<tNotification*>(pBuffer));
    memmove(pBuffer, pBuffer + ulRecord, *pulHeld - ulRecord);
    *pulHeld -= ulRecord;
  }
  return true;
}

// The main process waits for this whether or not the record was delivered.
void SignalDone(const tNotification* pNotification) {
  const tSWEvent& event = pNotification->SWEvent;
  if ((event.Flags & QD_EVENT_FLAG_SYNCHRONOUS) == 0) return;
  char sName[64];
  snprintf(sName, sizeof sName, QD_NOTIFICATION_DONE_FORMAT, static_cast<unsigned>(pNotification->ulSequence),
           static_cast<unsigned>(event.Client));
  HANDLE hDone = CreateEventA(nullptr, FALSE, FALSE, sName);
  if (hDone) {
    QD_ASSERT(GetLastError() == ERROR_ALREADY_EXISTS);
    SetEvent(hDone);
    CloseHandle(hDone);
  } else {
    QD_ASSERT(hDone != NULL);
  }
}

void Deliver(tNotification* pNotification, const tDeliveryTarget& target) {
  const tSWEvent& event = pNotification->SWEvent;
  // The main process clears the bit in the record when it posted itself.
  if ((target.Flags & QD_EVENT_FLAG_POST_MESSAGE) && (event.Flags & QD_EVENT_FLAG_POST_MESSAGE))
    PostMessageA(target.hWnd, target.Message, static_cast<WPARAM>(pNotification->EventData.Param),
                 static_cast<LPARAM>(target.UserData));

  // The extra data never reaches past the record.
  QD_EVENT_DATA data = pNotification->EventData;
  const ULONG ulRoom = pNotification->ulSize - sizeof(tNotification);
  data.ExtraData = reinterpret_cast<BYTE*>(pNotification) + sizeof(tNotification);
  data.ExtraDataSize = pNotification->ulExtraSize < ulRoom ? pNotification->ulExtraSize : ulRoom;

  if ((target.Flags & QD_EVENT_FLAG_CALLBACK) && target.Callback) target.Callback(target.UserData, &data);
  if (target.Flags & QD_EVENT_FLAG_SEND_MESSAGE)
    SendMessageA(target.hWnd, target.Message, reinterpret_cast<WPARAM>(&data), static_cast<LPARAM>(target.UserData));
  SignalDone(pNotification);
}

void Drop(const tNotification* pNotification) {
  QD_WARN("ClientNotifyEvent - Notification %u for unknown event handle 0x%llX dropped.\n",
          static_cast<unsigned>(pNotification->ulSequence),
          static_cast<unsigned long long>(pNotification->SWEvent.hEventHandle));
  SignalDone(pNotification);
}

// A copy of the record kept for its registration; false when none is kept.
bool Park(tNotification*& pNotification) {
  if (g_ulParked == kMaxParked) return false;
  auto* pCopy = static_cast<tNotification*>(HeapAlloc(GetProcessHeap(), 0, pNotification->ulSize));
  if (!pCopy) return false;
  memcpy(pCopy, pNotification, pNotification->ulSize);
  g_pParked[g_ulParked++] = pCopy;
  InterlockedExchange(&g_lParked, static_cast<LONG>(g_ulParked));
  pNotification = pCopy;
  return true;
}

// Whether one of the first ulKept records kept is for that handle.
bool KeptFor(QD_HANDLE handle, ULONG ulKept) {
  for (ULONG i = 0; i < ulKept; ++i)
    if (g_pParked[i]->SWEvent.hEventHandle == handle) return true;
  return false;
}

void DeliverParked() {
  ULONG ulKept = 0;
  for (ULONG i = 0; i < g_ulParked; ++i) {
    tNotification* pNotification = g_pParked[i];
    tDeliveryTarget target;
    bool bRegistering = false;
    const bool bFound = FindTarget(pNotification->SWEvent.hEventHandle, &target, &bRegistering);
    // A callback delivered meanwhile may have seen the handle recorded: a
    // later record of it still waits for the older one kept.
    if ((!bFound && bRegistering) || KeptFor(pNotification->SWEvent.hEventHandle, ulKept)) {
      g_pParked[ulKept++] = pNotification;
      continue;
    }
    if (bFound) {
      Deliver(pNotification, target);
    } else {
      Drop(pNotification);
    }
    HeapFree(GetProcessHeap(), 0, pNotification);
  }
  g_ulParked = ulKept;
  InterlockedExchange(&g_lParked, static_cast<LONG>(g_ulParked));
}

void FreeParked() {
  for (ULONG i = 0; i < g_ulParked; ++i) HeapFree(GetProcessHeap(), 0, g_pParked[i]);
  g_ulParked = 0;
  InterlockedExchange(&g_lParked, 0);
}

}  // namespace

// ---------------------------------------------------------------------------

void ClientRecordRegistration(const QD_EVENT_REGISTRATION* pReg) {
  const LONG lIndex = TargetIndex(pReg->hEventHandle);
  if (lIndex < 0) {
    QD_ERROR("ClientRecordRegistration - Handle 0x%llX cannot be recorded; its events are not delivered.\n",
             static_cast<unsigned long long>(pReg->hEventHandle));
    return;
  }
  AcquireSRWLockExclusive(&g_TargetLock);
  tDeliveryTarget& target = g_Targets[lIndex];
  target.hEventHandle = pReg->hEventHandle;
  target.hWnd = pReg->hWnd;
  target.Message = pReg->Message;
  target.Callback = pReg->Callback;
  target.UserData = pReg->UserData;
  target.Flags = pReg->Flags;
  ReleaseSRWLockExclusive(&g_TargetLock);
}

void ClientForgetRegistration(QD_HANDLE handle) {
  const LONG lIndex = TargetIndex(handle);
  if (lIndex < 0) return;
  AcquireSRWLockExclusive(&g_TargetLock);
  if (g_Targets[lIndex].hEventHandle == handle) g_Targets[lIndex] = tDeliveryTarget{};
  ReleaseSRWLockExclusive(&g_TargetLock);
}

void ClientForgetAllRegistrations() {
  AcquireSRWLockExclusive(&g_TargetLock);
  for (auto& target : g_Targets) target = tDeliveryTarget{};
  ReleaseSRWLockExclusive(&g_TargetLock);
}

ULONG ClientRegistrationHandles(QD_HANDLE* pHandles, ULONG ulMax) {
  ULONG ulCount = 0;
  AcquireSRWLockShared(&g_TargetLock);
  for (const auto& target : g_Targets)
    if (target.hEventHandle != 0 && ulCount < ulMax) pHandles[ulCount++] = target.hEventHandle;
  ReleaseSRWLockShared(&g_TargetLock);
  return ulCount;
}

void ClientNotifyEvent(tNotification* pNotification) {
  tDeliveryTarget target;
  bool bKept = false;
  const bool bFound = FindTarget(pNotification->SWEvent.hEventHandle, &target, &bKept, &pNotification);
  if (!bFound && bKept) {
    // The main process may be holding the registration itself while it
    // waits: it is told the record was taken.
    SignalDone(pNotification);
    pNotification->SWEvent.Flags &= ~QD_EVENT_FLAG_SYNCHRONOUS;
    return;
  }
  // What waited for its registration goes first, as it came first; also
  // what became deliverable with the handle just found.
  DeliverParked();
  if (bFound)
    Deliver(pNotification, target);
  else
    Drop(pNotification);
}

void ClientRegistrationStarts() {
  AcquireSRWLockExclusive(&g_TargetLock);
  ++g_lRegistering;
  ReleaseSRWLockExclusive(&g_TargetLock);
}

void ClientRegistrationEnds() {
  AcquireSRWLockExclusive(&g_TargetLock);
  --g_lRegistering;
  const bool bParked = g_lParked != 0;
  ReleaseSRWLockExclusive(&g_TargetLock);
  if (bParked && g_hParkedReady) SetEvent(g_hParkedReady);
}

DWORD WINAPI ClientNotificationThread(void* pPipe) {
  InterlockedExchange(&g_lReaderStarted, 1);
  HANDLE hPipe = static_cast<HANDLE>(pPipe);
  HANDLE hHeap = GetProcessHeap();
  OVERLAPPED overlapped = {};
  overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ULONG ulBufferSize = sizeof(tNotification);
  BYTE* pBuffer = static_cast<BYTE*>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, ulBufferSize));

  if (!overlapped.hEvent || !pBuffer) {
    QD_ERROR("ClientNotificationThread - Set-up failed. LastError:%d.\n", static_cast<int>(GetLastError()));
  } else if (ReaderConnect(hPipe, &overlapped, g_hReaderStop)) {
    ULONG ulHeld = 0;
    for (;;) {
      DWORD dwRead = 0;
      if (!ReaderRead(hPipe, &overlapped, g_hReaderStop, pBuffer + ulHeld, ulBufferSize - ulHeld, &dwRead)) break;
      ulHeld += dwRead;
      InterlockedExchangeAdd(&g_pClientShare->lBytesInPipe, -static_cast<LONG>(dwRead));
      if (ulHeld > ulBufferSize) {
        QD_ERROR("ClientNotificationThread - ERROR - Pipe Overflow.");
        break;
      }
      if (!DeliverHeld(pBuffer, &ulHeld)) break;
      if (ulHeld >= sizeof(ULONG) && RecordSize(pBuffer) > ulBufferSize) {
        const ULONG ulNeeded = RecordSize(pBuffer);
        BYTE* pLarger = static_cast<BYTE*>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, ulNeeded));
        if (!pLarger) {
          QD_ERROR("ClientNotificationThread - No buffer of %u bytes.\n", static_cast<unsigned>(ulNeeded));
          break;
        }
        memcpy(pLarger, pBuffer, ulHeld);
        HeapFree(hHeap, 0, pBuffer);
        pBuffer = pLarger;
        ulBufferSize = ulNeeded;
      }
    }
  }

  if (pBuffer) HeapFree(hHeap, 0, pBuffer);
  FreeParked();
  CloseTakenHandle(&g_hReaderPipe);
  if (overlapped.hEvent) CloseHandle(overlapped.hEvent);
  QD_TRACE("ClientNotificationThread - Exit.\n");
  return 0;
}

BOOL ClientStartNotificationThread(HANDLE hPipe) {
  tClientShare* pShare = g_pClientShare;
  g_hReaderPipe = hPipe;
  g_hReaderStop = pShare->hStopNotificationEvent;
  // Kept until unload: a registering thread may set it as a reader ends.
  if (!g_hParkedReady) g_hParkedReady = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  InterlockedExchange(&g_lReaderStarted, 0);
  pShare->hNotificationThread = ClientCreateThread(&g_Reader, ClientNotificationThread, hPipe);
  if (!pShare->hNotificationThread) {
    QD_ERROR("ClientInit - Failed to start the notification thread. LastError:%d.\n", static_cast<int>(GetLastError()));
    CloseTakenHandle(&g_hReaderPipe);
    CloseTakenHandle(&g_Reader.hDone);
    return FALSE;
  }
  return TRUE;
}

void ClientStopNotificationThread() {
  tClientShare* pShare = g_pClientShare;
  if (!pShare) return;
  HANDLE hThread = InterlockedExchangePointer(&pShare->hNotificationThread, nullptr);
  if (!hThread) return;
  if (GetThreadId(hThread) == GetCurrentThreadId()) {
    // Called from a callback: the reader ends once the delivery returns.
    SetEvent(pShare->hStopNotificationEvent);
    InterlockedExchangePointer(&pShare->hNotificationThread, hThread);
    return;
  }
  StopNiceThread(hThread, pShare->hStopNotificationEvent);
  CloseHandle(hThread);
  CloseTakenHandle(&pShare->hStopNotificationEvent);
  g_hReaderStop = nullptr;
  CloseTakenHandle(&g_hReaderPipe);  // left behind by a reader that had to be ended
  CloseTakenHandle(&g_Reader.hDone);
}

void ClientEndNotificationThread() {
  tClientShare* pShare = g_pClientShare;
  if (!pShare) return;
  HANDLE hThread = InterlockedExchangePointer(&pShare->hNotificationThread, nullptr);
  if (hThread) {
    // A reader that never ran is ended; one that runs finishes its delivery.
    if (WaitForSingleObject(hThread, 0) == WAIT_TIMEOUT && ClientThreadStarted(hThread, &g_lReaderStarted)) {
      if (pShare->hStopNotificationEvent) SetEvent(pShare->hStopNotificationEvent);
      if (WaitForSingleObject(g_Reader.hDone, kReaderEndWaitMs) != WAIT_OBJECT_0) {
        QD_TRACE("ClientExit - Ending the notification thread.\n");
        ClientKillThread(hThread);
      }
    }
    CloseHandle(hThread);
  }
  CloseTakenHandle(&pShare->hStopNotificationEvent);
  g_hReaderStop = nullptr;
  CloseTakenHandle(&g_hReaderPipe);
  CloseTakenHandle(&g_Reader.hDone);
  CloseTakenHandle(&g_hParkedReady);
}
