// Set-up, joining and unload of the client side, which every process that
// loads ZEPHAPI has: the per-client block, the four request slots, the
// notification pipe, and the record in the shared client list.
#include "DrvClient.h"

#include "BindByName.h"

#include <cstdio>

#include "DbgTrace.h"
#include "DllProcess.h"
#include "DeviceTypes.h"
#include "DrvSetup.h"
#include "SynchMgr.h"

tClientShare* g_pClientShare = nullptr;

namespace {

constexpr DWORD kStartWaitMs = 10000;     // for "QD_ZEPH_ClientProcessMutex" or the start event
constexpr DWORD kStoppingWaitMs = 10000;  // for a main process that is stopping
// How long an unload waits for the cancelled joining thread before ending it.
constexpr DWORD kJoinEndWaitMs = 5000;
// How long the end of a thread that was ended takes effect.
constexpr DWORD kKillWaitMs = 5000;

// The joining thread has started to run (a thread made during the load waits
// in the loader until the load is over).
volatile LONG g_lJoinStarted = 0;
volatile LONG g_lMainStartFailed = 0;
// Set by the unload: the joining thread's waits give up.
HANDLE g_hJoinCancel = nullptr;
tClientThread g_Join = {};

bool IsMainOrService() { return g_pGbl->ulProcessType != PROCESS_CLIENT; }

int LastError() { return static_cast<int>(GetLastError()); }

// ---------------------------------------------------------------------------
// Security of the notification pipe: only this process's user and the system
// may open it, so no process of another user can write notifications into it
// or take its name first.

struct tPipeSecurity {
  SECURITY_ATTRIBUTES Attributes;
  SECURITY_DESCRIPTOR Descriptor;
  alignas(DWORD) BYTE Acl[256];
  alignas(DWORD) BYTE UserSid[SECURITY_MAX_SID_SIZE];
  alignas(DWORD) BYTE SystemSid[SECURITY_MAX_SID_SIZE];
};

BOOL BuildPipeSecurity(tPipeSecurity* pSecurity) {
  HANDLE hToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken)) {
    QD_ERROR("BuildPipeSecurity - OpenProcessToken failed. LastError:%d.\n", LastError());
    return FALSE;
  }
  alignas(TOKEN_USER) BYTE userInfo[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD dwLength = 0;
  const BOOL bGotUser = GetTokenInformation(hToken, TokenUser, userInfo, sizeof userInfo, &dwLength);
  const int userError = LastError();
  CloseHandle(hToken);
  if (!bGotUser) {
    QD_ERROR("BuildPipeSecurity - GetTokenInformation failed. LastError:%d.\n", userError);
    return FALSE;
  }
  PSID pUser = reinterpret_cast<TOKEN_USER*>(userInfo)->User.Sid;
  DWORD dwSystemSize = sizeof pSecurity->SystemSid;
  if (!CopySid(sizeof pSecurity->UserSid, pSecurity->UserSid, pUser) ||
      !CreateWellKnownSid(WinLocalSystemSid, nullptr, pSecurity->SystemSid, &dwSystemSize)) {
    QD_ERROR("BuildPipeSecurity - SID copy failed. LastError:%d.\n", LastError());
    return FALSE;
  }
  auto* pAcl = reinterpret_cast<ACL*>(pSecurity->Acl);
  if (!InitializeAcl(pAcl, sizeof pSecurity->Acl, ACL_REVISION) ||
      !AddAccessAllowedAce(pAcl, ACL_REVISION, FILE_ALL_ACCESS, pSecurity->UserSid) ||
      !AddAccessAllowedAce(pAcl, ACL_REVISION, FILE_ALL_ACCESS, pSecurity->SystemSid) ||
      !InitializeSecurityDescriptor(&pSecurity->Descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&pSecurity->Descriptor, TRUE, pAcl, FALSE)) {
    QD_ERROR("BuildPipeSecurity - Descriptor set-up failed. LastError:%d.\n", LastError());
    return FALSE;
  }
  pSecurity->Attributes.nLength = sizeof pSecurity->Attributes;
  pSecurity->Attributes.lpSecurityDescriptor = &pSecurity->Descriptor;
  pSecurity->Attributes.bInheritHandle = FALSE;
  return TRUE;
}

void NotificationPipeName(DWORD dwProcessId, char* sName, size_t size) {
  snprintf(sName, size, QD_NOTIFICATION_PIPE_FORMAT, static_cast<unsigned>(dwProcessId));
}

HANDLE CreateNotificationPipe() {
  char sName[MAX_PATH];
  NotificationPipeName(GetCurrentProcessId(), sName, sizeof sName);
  tPipeSecurity security = {};
  if (!BuildPipeSecurity(&security)) return INVALID_HANDLE_VALUE;
  HANDLE hPipe = CreateNamedPipeA(sName, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                  PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                                  QD_CLIENT_PIPE_BUFFER, 0, &security.Attributes);
  if (hPipe == INVALID_HANDLE_VALUE) {
    QD_ERROR("ClientInit - Failed to create Named Pipe '%s'. LastError:%d.\n", sName, LastError());
    return hPipe;
  }
  // Not every platform refuses a first instance when the name exists
  // already; an instance of someone else beside ours is refused here.
  DWORD dwInstances = 0;
  if (!GetNamedPipeHandleStateA(hPipe, nullptr, &dwInstances, nullptr, nullptr, nullptr, 0) || dwInstances != 1) {
    QD_ERROR("ClientInit - Named Pipe '%s' has another instance (%d).\n", sName, static_cast<int>(dwInstances));
    CloseHandle(hPipe);
    return INVALID_HANDLE_VALUE;
  }
  return hPipe;
}

// ---------------------------------------------------------------------------
// The block and its handles.

// Everything ClientInit made, in any state of completion; the reader thread
// has been ended before.
void ClientReleaseChannels(tClientShare* pShare) {
  for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i) {
    CloseTakenHandle(&pShare->hReplyPipeRead[i]);
    CloseTakenHandle(&pShare->hReplyPipeWrite[i]);
    CloseTakenHandle(&pShare->hRequestPipeRead[i]);
    CloseTakenHandle(&pShare->hRequestPipeWrite[i]);
  }
  CloseTakenHandle(&pShare->hSlotMutex);
  CloseTakenHandle(&pShare->hIoRequestEvent);
  // In the main process the main-side fields are copies of the handles above.
  if (IsMainOrService()) {
    pShare->hSlotMutexMain = nullptr;
    for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i) {
      pShare->hRequestPipeReadMain[i] = nullptr;
      pShare->hReplyPipeWriteMain[i] = nullptr;
    }
  }
}

void ClientReleaseBlock(tClientShare* pShare) {
  if (IsMainOrService()) {
    HeapFree(GetProcessHeap(), 0, pShare);
    return;
  }
  HANDLE hMapFile = pShare->hMapFile;
  UnmapViewOfFile(pShare);
  if (hMapFile) CloseHandle(hMapFile);
}

tClientShare* ClientCreateBlock() {
  tClientShare* pShare = nullptr;
  HANDLE hMapFile = nullptr;
  if (IsMainOrService()) {
    pShare = static_cast<tClientShare*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tClientShare)));
  } else {
    hMapFile = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(tClientShare), nullptr);
    if (hMapFile)
      pShare = static_cast<tClientShare*>(MapViewOfFile(hMapFile, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(tClientShare)));
    if (!pShare && hMapFile) CloseHandle(hMapFile);
  }
  if (!pShare) {
    QD_ERROR("ClientInit - Per-client block not available. LastError:%d.\n", LastError());
    return nullptr;
  }
  ZeroMemory(pShare, sizeof *pShare);
  pShare->shareHeader.lSize = sizeof(tClientShare);
  pShare->shareHeader.lCounter = 0;
  pShare->ThisPos = QD_INVALID_POS;
  pShare->hMapFile = hMapFile;
  return pShare;
}

BOOL ClientCreateChannels(tClientShare* pShare) {
  for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i) {
    pShare->bSlotInUse[i] = 0;
    if (!CreatePipe(&pShare->hReplyPipeRead[i], &pShare->hReplyPipeWrite[i], nullptr, QD_CLIENT_PIPE_BUFFER)) {
      QD_ERROR("ClientInit - Failed to create the IO PIPE IN %d.\n", static_cast<int>(i));
      return FALSE;
    }
    if (!CreatePipe(&pShare->hRequestPipeRead[i], &pShare->hRequestPipeWrite[i], nullptr, QD_CLIENT_PIPE_BUFFER)) {
      QD_ERROR("ClientInit - Failed to create the IO PIPE OUT %d.\n", static_cast<int>(i));
      return FALSE;
    }
  }

  pShare->hStopNotificationEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!pShare->hStopNotificationEvent) {
    QD_ERROR("ClientInit - Failed to create the stop event. LastError:%d.\n", LastError());
    return FALSE;
  }
  HANDLE hPipe = CreateNotificationPipe();
  if (hPipe == INVALID_HANDLE_VALUE) return FALSE;
  if (!ClientStartNotificationThread(hPipe)) return FALSE;

  pShare->hSlotMutex = CreateMutexA(nullptr, FALSE, nullptr);
  if (!pShare->hSlotMutex) {
    QD_ERROR("ClientInit - Failed to create the slot mutex. LastError:%d.\n", LastError());
    return FALSE;
  }
  pShare->hIoRequestEvent = CreateEventA(g_pGbl->pSecurityAttributes, FALSE, FALSE, QD_IOCONTROL_THREAD_EVENT_NAME);
  if (!pShare->hIoRequestEvent) {
    QD_ERROR("ClientInit - Failed to open '%s'. LastError:%d.\n", QD_IOCONTROL_THREAD_EVENT_NAME, LastError());
    return FALSE;
  }
  return TRUE;
}

// A set-up that failed gives back everything it made.
void ClientUndoInit() {
  tClientShare* pShare = g_pClientShare;
  if (!pShare) return;
  ClientEndNotificationThread();
  ClientReleaseChannels(pShare);
  g_pClientShare = nullptr;
  ClientReleaseBlock(pShare);
}

DWORD WINAPI ClientJoinThread(void* pIgnored) {
  InterlockedExchange(&g_lJoinStarted, 1);
  ClientNotifyMainProcess(pIgnored);
  return 0;
}

// The joining thread's region of the client list: an unload cancels the wait.
BOOL JoinRegionEnter() { return CriticalRegionEnter(g_pGbl->hClientListMutex, g_hJoinCancel); }

// ---------------------------------------------------------------------------
// Joining.

// A main process that is stopping gets 10 seconds to end, then it is ended.
// Called outside the client-list region.
void ClientWaitForStoppingMainProcess() {
  const DWORD dwPid = g_pMainShare->dwMainProcessId;
  bool bGone = false;
  HANDLE hProcess = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, dwPid);
  if (hProcess) {
    HANDLE waits[2] = {hProcess, g_hJoinCancel};
    const DWORD dwWait = WaitForMultipleObjects(g_hJoinCancel ? 2 : 1, waits, FALSE, kStoppingWaitMs);
    if (dwWait == WAIT_OBJECT_0) {
      bGone = true;
    } else if (dwWait == WAIT_TIMEOUT) {
      QD_TRACE("DllDelayedProcessInit - STOP TIMEOUT.\n");
      bGone = TerminateProcess(hProcess, 0) && WaitForSingleObject(hProcess, kStoppingWaitMs) == WAIT_OBJECT_0;
    }
    CloseHandle(hProcess);
  } else {
    bGone = GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  }
  if (!bGone) return;
  // A main process that died while stopping cannot mark itself stopped.
  if (!JoinRegionEnter()) return;
  if (g_pMainShare->lMainProcessState == QD_MAINPROC_STOPPING && g_pMainShare->dwMainProcessId == dwPid) {
    g_pMainShare->lMainProcessState = QD_MAINPROC_STOPPED;
    g_pMainShare->dwMainProcessId = 0;
  }
  CriticalRegionLeave(g_pGbl->hClientListMutex);
}

// Starts the main process unless another client does or it already runs.
void ClientStartMainProcessIfNeeded() {
  SECURITY_ATTRIBUTES* pAttributes = g_pGbl->pSecurityAttributes;
  HANDLE hMutex = CreateMutexA(pAttributes, FALSE, QD_CLIENT_PROCESS_MUTEX_NAME);
  HANDLE hStarted = CreateEventA(pAttributes, TRUE, FALSE, QD_MAIN_PROC_START_EVENT_NAME);
  if (!hMutex || !hStarted) {
    QD_ERROR("ClientNotifyMainProcess - Start objects not available. LastError:%d.\n", LastError());
  } else {
    HANDLE waits[3] = {hMutex, hStarted, g_hJoinCancel};
    const DWORD dwWait = WaitForMultipleObjects(g_hJoinCancel ? 3 : 2, waits, FALSE, kStartWaitMs);
    if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED_0) {
      if (g_pMainShare->lMainProcessState == QD_MAINPROC_STOPPED) {
        DllResetMainShare();
        const BOOL bStarted = DllCreateMainProcess();
        InterlockedExchange(&g_lMainStartFailed, bStarted ? 0 : 1);
      }
      ReleaseMutex(hMutex);
    } else if (dwWait == WAIT_OBJECT_0 + 1) {
      QD_TRACE("ClientNotifyMainProcess - Main process started (state %d).\n",
               static_cast<int>(g_pMainShare->lMainProcessState));
    } else if (dwWait == WAIT_OBJECT_0 + 2) {
      QD_TRACE("ClientNotifyMainProcess - The unload cancelled the join.\n");
    } else {
      QD_ERROR("ClientNotifyMainProcess - Wait for the main process start failed: 0x%X. LastError:%d.\n",
               static_cast<unsigned>(dwWait), LastError());
    }
  }
  if (hMutex) CloseHandle(hMutex);
  if (hStarted) CloseHandle(hStarted);
}

// Fills the new record; in the main process also what its client manager
// does for other clients.
void ClientFillRecord(tClient* pClient, QD_POSITION pos) {
  tClientShare* pShare = g_pClientShare;
  ZeroMemory(pClient, sizeof *pClient);
  pClient->dwProcessId = GetCurrentProcessId();
  pClient->ThisPos = pos;
  pClient->hMapFileClient = pShare->hMapFile;

  if (IsMainOrService()) {
    pClient->pData = pShare;
    char sName[MAX_PATH];
    NotificationPipeName(GetCurrentProcessId(), sName, sizeof sName);
    pClient->hNotificationPipe =
        CreateFileA(sName, GENERIC_WRITE, 0, g_pGbl->pSecurityAttributes, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (pClient->hNotificationPipe == INVALID_HANDLE_VALUE) {
      QD_ERROR("ClientNotifyMainProcess - Own notification pipe '%s' not opened. LastError:%d.\n", sName, LastError());
      pClient->hNotificationPipe = nullptr;
    }
    pShare->hSlotMutexMain = pShare->hSlotMutex;
    for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i) {
      pShare->hRequestPipeReadMain[i] = pShare->hRequestPipeRead[i];
      pShare->hReplyPipeWriteMain[i] = pShare->hReplyPipeWrite[i];
    }
    pShare->ThisPos = pos;
    pShare->bClientInitialized = 1;
    return;
  }

  pShare->ThisPos = pos;
  pClient->bNewClient = 1;
  if (pShare->hCreateEvent) SetEvent(pShare->hCreateEvent);
}

// A client about to go into the list wakes the client manager first: should
// it die before its record is filled, the client manager, which waits for
// the client list, finds the record and its ended process once the region
// is free. The record's own signal follows when it is filled.
void ClientAnnounceJoin() {
  tClientShare* pShare = g_pClientShare;
  if (!pShare->hCreateEvent)
    pShare->hCreateEvent = CreateEventA(g_pGbl->pSecurityAttributes, FALSE, FALSE, QD_CLIENT_MANAGER_EVENT_NAME);
  if (!pShare->hCreateEvent)
    QD_ERROR("ClientNotifyMainProcess - '%s' not opened. LastError:%d.\n", QD_CLIENT_MANAGER_EVENT_NAME, LastError());
  else
    SetEvent(pShare->hCreateEvent);
}

// Ends the joining thread before the unload: one that never ran is ended;
// one that runs has its waits cancelled and gets a moment to finish. An
// unload holds the loader lock, which the join may need (for a trace line
// or the start of the main process): then it is ended after that moment.
void ClientEndJoiningThread() {
  HANDLE hThread = g_pGbl->hDelayedInitThread;
  if (hThread && WaitForSingleObject(hThread, 0) == WAIT_TIMEOUT && ClientThreadStarted(hThread, &g_lJoinStarted)) {
    if (g_hJoinCancel) SetEvent(g_hJoinCancel);
    if (WaitForSingleObject(g_Join.hDone, kJoinEndWaitMs) != WAIT_OBJECT_0) {
      QD_TRACE("ClientExit - Ending the joining thread.\n");
      ClientKillThread(hThread);
    }
  }
  CloseTakenHandle(&g_hJoinCancel);
  CloseTakenHandle(&g_Join.hDone);
}

}  // namespace

BOOL ClientThreadStarted(HANDLE hThread, volatile LONG* plStarted) {
  // The loader lock, tried only: the unload holds it already, and then the
  // try succeeds at once.
  typedef LONG(NTAPI * PFN_LDR_LOCK)(ULONG Flags, ULONG * pDisposition, ULONG_PTR * pCookie);
  typedef LONG(NTAPI * PFN_LDR_UNLOCK)(ULONG Flags, ULONG_PTR Cookie);
  constexpr ULONG kTryOnly = 0x2;
  constexpr ULONG kAcquired = 1;
  static const HMODULE hNtDll = GetModuleHandleW(L"ntdll.dll");
  static const auto pLock = BindByName<PFN_LDR_LOCK>(hNtDll, "LdrLockLoaderLock");
  static const auto pUnlock = BindByName<PFN_LDR_UNLOCK>(hNtDll, "LdrUnlockLoaderLock");

  for (DWORD dwWaited = 0;; ++dwWaited) {
    if (InterlockedCompareExchange(plStarted, 0, 0)) return TRUE;
    if (WaitForSingleObject(hThread, 0) != WAIT_TIMEOUT) return FALSE;
    ULONG ulDisposition = 0;
    ULONG_PTR cookie = 0;
    const bool bLocked =
        pLock && pUnlock && pLock(kTryOnly, &ulDisposition, &cookie) >= 0 && ulDisposition == kAcquired;
    // Without the loader's lock functions, a thread that has not run for a
    // second is taken to be parked in the loader.
    if (bLocked || (!(pLock && pUnlock) && dwWaited >= 1000)) {
      // Holding the lock (or waiting for it), a thread that has not reached
      // its own code owns nothing.
      const bool bStarted = InterlockedCompareExchange(plStarted, 0, 0) != 0;
      if (!bStarted) TerminateThread(hThread, 0);
      if (bLocked) pUnlock(0, cookie);
      // The end takes effect asynchronously; the thread must not run on
      // once the library has gone.
      if (!bStarted) WaitForSingleObject(hThread, kKillWaitMs);
      return bStarted;
    }
    Sleep(1);  // another thread is in the loader, perhaps this one being set up
  }
}

void ClientKillThread(HANDLE hThread) {
  TerminateThread(hThread, 0);
  WaitForSingleObject(hThread, kKillWaitMs);
}

// ClientThreadTrampoline(tClientThread*) runs the routine, then leaves its
// frame as it found it and jumps to SetEvent(hDone): SetEvent returns
// straight into the system's thread start, which ends the thread. Signalling
// from C++ and then calling ExitThread would run a few more instructions of
// this library after the signal, when an unload may already have unmapped it.
extern "C" DWORD WINAPI ClientThreadTrampoline(void* pThread);
asm(R"(
    .text
    .p2align 4
    .globl ClientThreadTrampoline
    .def ClientThreadTrampoline; .scl 2; .type 32; .endef
    .seh_proc ClientThreadTrampoline
ClientThreadTrampoline:
    pushq %rbx
    .seh_pushreg %rbx
    subq $32, %rsp
    .seh_stackalloc 32
    .seh_endprologue
    movq %rcx, %rbx
    movq 8(%rbx), %rcx
    callq *(%rbx)
    movq 16(%rbx), %rcx
    addq $32, %rsp
    popq %rbx
    jmpq *__imp_SetEvent(%rip)
    .seh_endproc
)");

HANDLE ClientCreateThread(tClientThread* pThread, LPTHREAD_START_ROUTINE pfnRoutine, void* pContext) {
  pThread->pfnRoutine = pfnRoutine;
  pThread->pContext = pContext;
  pThread->hDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!pThread->hDone) return nullptr;
  HANDLE hThread = CreateThread(nullptr, 0, ClientThreadTrampoline, pThread, 0, nullptr);
  if (!hThread) CloseTakenHandle(&pThread->hDone);
  return hThread;
}

BOOL ClientMainStartFailed() { return InterlockedCompareExchange(&g_lMainStartFailed, 0, 0) != 0; }

BOOL ClientInit() {
  QD_TRACE("ClientInit - Entry.\n");
  if (!g_pGbl || !g_pMainShare) return FALSE;
  InterlockedExchange(&g_lJoinStarted, 0);
  InterlockedExchange(&g_lMainStartFailed, 0);

  g_pClientShare = ClientCreateBlock();
  if (!g_pClientShare) return FALSE;
  if (!ClientCreateChannels(g_pClientShare)) {
    ClientUndoInit();
    return FALSE;
  }

  if (IsMainOrService()) {
    if (!ClientNotifyMainProcess(nullptr)) {
      ClientUndoInit();
      return FALSE;
    }
    return TRUE;
  }
  g_hJoinCancel = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_pGbl->hDelayedInitThread = ClientCreateThread(&g_Join, ClientJoinThread, nullptr);
  if (!g_pGbl->hDelayedInitThread) {
    QD_ERROR("ClientInit - Failed to start the joining thread. LastError:%d.\n", LastError());
    g_pGbl->bDelayedInitDone = TRUE;
    return FALSE;
  }
  return TRUE;
}

BOOL ClientNotifyMainProcess(void* /*ignored*/) {
  BOOL bResult = FALSE;
  bool bInRegion = JoinRegionEnter() != FALSE;
  bool bJoin = bInRegion;
  if (!bInRegion) QD_ERROR("ClientNotifyMainProcess - Client list not available. LastError:%d.\n", LastError());

  if (bInRegion) {
    switch (g_pMainShare->lMainProcessState) {
      case QD_MAINPROC_STARTING:
      case QD_MAINPROC_RUNNING: break;
      case QD_MAINPROC_STOPPING:
        CriticalRegionLeave(g_pGbl->hClientListMutex);
        bInRegion = false;
        ClientWaitForStoppingMainProcess();
        ClientStartMainProcessIfNeeded();
        break;
      case QD_MAINPROC_STOPPED:
        CriticalRegionLeave(g_pGbl->hClientListMutex);
        bInRegion = false;
        ClientStartMainProcessIfNeeded();
        break;
      default:
        QD_ERROR("ClientNotifyMainProcess - Main Process in Unknown State!!!\n");
        bJoin = false;
        break;
    }
  }

  if (bJoin && !bInRegion) {
    bInRegion = JoinRegionEnter() != FALSE;
    bJoin = bInRegion;
    if (!bInRegion) QD_ERROR("ClientNotifyMainProcess - Client list not available. LastError:%d.\n", LastError());
  }
  if (bJoin) {
    if (!IsMainOrService()) ClientAnnounceJoin();
    const QD_POSITION pos = ListCreate(g_pMainShare, &g_pMainShare->clientList);
    auto* pClient = static_cast<tClient*>(ListGetAt(g_pMainShare, &g_pMainShare->clientList, pos));
    if (!pClient) {
      QD_ERROR("ClientNotifyMainProcess - Failed to create new client.\n");
    } else {
      ClientFillRecord(pClient, pos);
      QD_TRACE("ClientNotifyMainProcess - Client Successfully added to the list.\n");
      bResult = TRUE;
    }
  }
  if (bInRegion) CriticalRegionLeave(g_pGbl->hClientListMutex);
  g_pGbl->bDelayedInitDone = TRUE;
  return bResult;
}

void ClientExit() {
  if (!g_pClientShare || !g_pGbl) {
    QD_TRACE("ClientExit - No client set-up to undo.\n");
    return;
  }
  tClientShare* pShare = g_pClientShare;
  const bool bMain = IsMainOrService();

  // Release the blocked framed-transfer writes of this client.
  HOTMgrReleaseWaiters();

  ClientStopMainWatch();
  ClientEndJoiningThread();
  // Every role ends the reader here: its code leaves with the library.
  ClientEndNotificationThread();

  const bool bInRegion = g_pMainShare && CriticalRegionEnter(g_pGbl->hClientListMutex, nullptr);
  if (g_pMainShare && !bInRegion) QD_ERROR("ClientExit - Client list not available. LastError:%d.\n", LastError());
  tClient* pClient = nullptr;
  if (g_pMainShare && pShare->ThisPos != QD_INVALID_POS)
    pClient = static_cast<tClient*>(ListGetAt(g_pMainShare, &g_pMainShare->clientList, pShare->ThisPos));
  else
    DbgAssertFailed(__func__, __FILE__, __LINE__, "the client never joined the client list");

  // In the main process the events this process registered for itself and
  // the settings it changed are given up by the main process's shut-down,
  // which owns the event lists, before it gets here.
  ClientReleaseChannels(pShare);
  ClientForgetAllRegistrations();

  if (pClient) {
    pClient->dwProcessId = 0;
    pClient->hMapFileClient = nullptr;  // closed with the block below
    if (bMain) {
      if (pClient->hNotificationPipe) CloseHandle(pClient->hNotificationPipe);
      pClient->hNotificationPipe = nullptr;
      ListRemoveAt(g_pMainShare, &g_pMainShare->clientList, pShare->ThisPos);
    } else {
      pClient->bNewClient = 0;
      pClient->bLeaving = 1;
      if (pShare->hCreateEvent) SetEvent(pShare->hCreateEvent);
    }
  }
  CloseTakenHandle(&pShare->hCreateEvent);
  g_pClientShare = nullptr;
  ClientReleaseBlock(pShare);
  if (bInRegion) CriticalRegionLeave(g_pGbl->hClientListMutex);

  if (g_pGbl->hDelayedInitThread) {
    CloseHandle(g_pGbl->hDelayedInitThread);
    g_pGbl->hDelayedInitThread = nullptr;
  }
}
