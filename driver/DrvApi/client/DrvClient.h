// The client side of the driver layer, present in every process that loads
// ZEPHAPI: the client's record in the shared client list, the per-client
// block that the main process reaches, the four request slots and the named
// notification pipe with its reader thread.
#pragma once

#include "DrvEvents.h"
#include "DrvGlobals.h"
#include "DrvRequest.h"

// Request slots: a pair of anonymous pipes each.
constexpr ULONG QD_CLIENT_SLOTS = 4;
constexpr DWORD QD_CLIENT_PIPE_BUFFER = 4096;

// Per-client block. In a client an unnamed file mapping whose handle the
// main process duplicates; in the main process a heap block. The main
// process reads it at the offsets pinned below.
struct tClientShare {
  ::shareHeader shareHeader;     // lSize = sizeof(tClientShare)
  QD_POSITION ThisPos;           // this client's record, QD_INVALID_POS until joined
  LONG bClientInitialized;       // 1 once the main process reaches the pipes
  LONG lOpenInstances;           // QD_Open calls not yet closed
  LONG lBytesInPipe;             // written into the notification pipe and not yet read
  ULONG ulNotificationSequence;  // the main process numbers the records with it
  HANDLE hNotificationThread;
  HANDLE hStopNotificationEvent;
  HANDLE hMapFile;        // NULL in the main process
  HANDLE hCreateEvent;    // "QD_ZEPH_ClientManagerEvent"
  HANDLE hSlotMutex;      // guards bSlotInUse
  HANDLE hSlotMutexMain;  // the same mutex as a handle of the main process
  LONG bSlotInUse[QD_CLIENT_SLOTS];
  HANDLE hIoRequestEvent;  // "QD_ZEPH_IoControlThreadApiEvent"
  HANDLE hReplyPipeRead[QD_CLIENT_SLOTS];
  HANDLE hReplyPipeWrite[QD_CLIENT_SLOTS];   // duplicated by the main process
  HANDLE hRequestPipeRead[QD_CLIENT_SLOTS];  // duplicated by the main process
  HANDLE hRequestPipeWrite[QD_CLIENT_SLOTS];
  HANDLE hRequestPipeReadMain[QD_CLIENT_SLOTS];  // handles of the main process
  HANDLE hReplyPipeWriteMain[QD_CLIENT_SLOTS];   // handles of the main process
};
static_assert(offsetof(tClientShare, ThisPos) == 8);
static_assert(offsetof(tClientShare, bClientInitialized) == 16);
static_assert(offsetof(tClientShare, lOpenInstances) == 20);
static_assert(offsetof(tClientShare, lBytesInPipe) == 24);
static_assert(offsetof(tClientShare, ulNotificationSequence) == 28);
static_assert(offsetof(tClientShare, hNotificationThread) == 32);
static_assert(offsetof(tClientShare, hStopNotificationEvent) == 40);
static_assert(offsetof(tClientShare, hMapFile) == 48);
static_assert(offsetof(tClientShare, hCreateEvent) == 56);
static_assert(offsetof(tClientShare, hSlotMutex) == 64);
static_assert(offsetof(tClientShare, hSlotMutexMain) == 72);
static_assert(offsetof(tClientShare, bSlotInUse) == 80);
static_assert(offsetof(tClientShare, hIoRequestEvent) == 96);
static_assert(offsetof(tClientShare, hReplyPipeRead) == 104);
static_assert(offsetof(tClientShare, hReplyPipeWrite) == 136);
static_assert(offsetof(tClientShare, hRequestPipeRead) == 168);
static_assert(offsetof(tClientShare, hRequestPipeWrite) == 200);
static_assert(offsetof(tClientShare, hRequestPipeReadMain) == 232);
static_assert(offsetof(tClientShare, hReplyPipeWriteMain) == 264);
static_assert(sizeof(tClientShare) == 296);

// A client's record: an item of clientList in the shared global memory.
// Handles are the main process's unless said otherwise.
struct tClient {
  DWORD dwProcessId;  // 0 once the process has gone
  QD_POSITION ThisPos;
  LONG bNewClient;      // 1 from joining until the main process set the client up
  LONG bLeaving;        // 1 once the client unloaded or died
  tClientShare* pData;  // the per-client block as the main process maps it
  tRemoveLock ClientLock;
  HANDLE hWatchdogThread;
  HANDLE hWatchdogStopEvent;
  HANDLE hClientProcess;
  HANDLE hMapFileMain;
  HANDLE hMapFileClient;     // the client's own handle of its block's mapping
  HANDLE hNotificationPipe;  // write end of the client's notification pipe
  LONG bLastWriteTimedOut;
};
static_assert(offsetof(tClient, ThisPos) == 8);
static_assert(offsetof(tClient, bNewClient) == 16);
static_assert(offsetof(tClient, bLeaving) == 20);
static_assert(offsetof(tClient, pData) == 24);
static_assert(offsetof(tClient, ClientLock) == 32);
static_assert(offsetof(tClient, hWatchdogThread) == 40);
static_assert(offsetof(tClient, hWatchdogStopEvent) == 48);
static_assert(offsetof(tClient, hClientProcess) == 56);
static_assert(offsetof(tClient, hMapFileMain) == 64);
static_assert(offsetof(tClient, hMapFileClient) == 72);
static_assert(offsetof(tClient, hNotificationPipe) == 80);
static_assert(offsetof(tClient, bLastWriteTimedOut) == 88);
static_assert(sizeof(tClient) == QD_CLIENT_RECORD_SIZE);

// One notification as the main process writes it into the pipe; the event's
// extra data follows it.
struct tNotification {
  ULONG ulSize;  // whole record, extra data included
  ULONG ulSequence;
  QD_EVENT_DATA EventData;  // ExtraData and ExtraDataSize are 0 in the pipe
  tSWEvent SWEvent;         // the matching registration as the main process keeps it
  ULONG ulExtraSize;
  ULONG ulPadding;
};
static_assert(offsetof(tNotification, EventData) == 8);
static_assert(offsetof(tNotification, SWEvent) == 48);
static_assert(offsetof(tNotification, SWEvent.hWnd) == 72);
static_assert(offsetof(tNotification, SWEvent.Message) == 80);
static_assert(offsetof(tNotification, SWEvent.Callback) == 88);
static_assert(offsetof(tNotification, SWEvent.UserData) == 96);
static_assert(offsetof(tNotification, SWEvent.Flags) == 112);
static_assert(offsetof(tNotification, SWEvent.hEventHandle) == 128);
static_assert(offsetof(tNotification, SWEvent.Client) == 136);
static_assert(offsetof(tNotification, ulExtraSize) == 144);
static_assert(sizeof(tNotification) == 152);

// Remove-lock owner identifiers of the client interface (trace labels only).
constexpr ULONG LOCK_ClientGetDeviceInfo = 111;
constexpr ULONG LOCK_ClientDeviceControl = 112;
constexpr ULONG LOCK_ClientDeviceAccess = 113;

// The reader takes no record larger than this: a size beyond it can only be
// a stream out of step.
constexpr ULONG QD_MAX_NOTIFICATION_SIZE = 4 * 1024 * 1024;

extern tClientShare* g_pClientShare;

// Closes a handle that more than one thread may close: only the thread that
// takes it out of the field closes it.
inline void CloseTakenHandle(HANDLE* pHandle) {
  HANDLE h = InterlockedExchangePointer(pHandle, nullptr);
  if (h) CloseHandle(h);
}  // this process's block, none without set-up

// ---------------------------------------------------------------------------
// Set-up, joining, notification delivery and unload (ClientInit and
// ClientExit are declared in DrvSetup.h).
BOOL ClientNotifyMainProcess(void* ignored);
DWORD WINAPI ClientNotificationThread(void* pPipe);
void ClientNotifyEvent(tNotification* pNotification);

// Starts the reader thread on the pipe, which it owns from then on.
BOOL ClientStartNotificationThread(HANDLE hPipe);
// Stops the reader thread of the notification pipe (the last QD_Close).
void ClientStopNotificationThread();
// Ends the reader thread at unload, also when it never ran: the thread is
// told to stop and given a moment, then ended.
void ClientEndNotificationThread();

// The delivery targets of this client's own registrations. The reader takes
// the window, message, callback, user data and delivery flags from here,
// never from the pipe; a record for a handle that is not here is dropped,
// unless a registration of this process is between its request and the
// recording of its target: then the record waits for it (the main process
// may dispatch to a registration before its caller has the handle). A
// registration is bracketed by ClientRegistrationStarts and
// ClientRegistrationEnds, which come after its recording; brackets nest.
void ClientRecordRegistration(const QD_EVENT_REGISTRATION* pReg);
void ClientForgetRegistration(QD_HANDLE handle);
void ClientForgetAllRegistrations();
void ClientRegistrationStarts();
void ClientRegistrationEnds();
// The handles of the registrations the process holds, at most ulMax; their count.
ULONG ClientRegistrationHandles(QD_HANDLE* pHandles, ULONG ulMax);

// The main process's handle, watched while a client waits for a reply: a
// main process that dies ends the waits with QD_MAIN_PROCESS_ERROR.
// ClientWatchMainProcess answers QD_MAIN_PROCESS_ERROR once the watched
// process has died, QD_SUCCESS otherwise.
QD_STATUS ClientWatchMainProcess();
BOOL ClientMainProcessDied();
void ClientStopMainWatch();

// Runs one request of this client through a free slot: the entry goes into
// the request FIFO, the block through the slot's request pipe, and the answer
// comes back through its reply pipe into the same block. The result is the
// answer's status or the transport's failure.
QD_STATUS ClientSendRequest(tIoFct* pEntry, tIoFctData* pBlock);

// Whether a thread made by the client side has started to run its own code.
// One that has not is ended, at a moment when it cannot hold the loader
// lock (which a thread still being set up may hold); FALSE then, and FALSE
// for a thread that has ended. Used to stop the client's threads, also from
// the unload, where a thread made during the load never gets to run.
BOOL ClientThreadStarted(HANDLE hThread, volatile LONG* plStarted);
// Ends a thread of the client side and waits until that has taken effect.
void ClientKillThread(HANDLE hThread);

// A thread of the client side. Its routine returns; the thread then sets
// hDone on its way out, after the last instruction of the library's own code
// it runs. An unload (which holds the loader lock, so it cannot wait for the
// thread to end) waits for hDone and may then unmap the library at once.
struct tClientThread {
  LPTHREAD_START_ROUTINE pfnRoutine;  // the layout is read by the trampoline
  void* pContext;
  HANDLE hDone;  // manual reset, owned by the caller once the thread runs
};
static_assert(offsetof(tClientThread, pContext) == 8 && offsetof(tClientThread, hDone) == 16);
// Starts pfnRoutine(pContext) on a new thread; NULL (and no hDone) on failure.
HANDLE ClientCreateThread(tClientThread* pThread, LPTHREAD_START_ROUTINE pfnRoutine, void* pContext);

// The start of the main process by this process failed; the checks of the
// exports then give up at once instead of waiting for it.
BOOL ClientMainStartFailed();

// ---------------------------------------------------------------------------
// Checks of the exports.
QD_STATUS AssertMainProcessStarted();
QD_STATUS AssertClientInitialized();
BOOL AssertClientCanUseDevice(const tDevice* pDevice);
QD_STATUS AssertParamIsValid(const void* pParam, ULONG Size, ULONG Flags);
