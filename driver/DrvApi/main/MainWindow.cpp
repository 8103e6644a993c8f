// The main window's procedure and the session, console and power work it
// queues. Everything it starts runs on the single worker of WorkItemList, one
// item after the other, so connect, disconnect, suspend and resume never
// overlap; the session registration runs on DelayedWorkItemList, whose long
// waits hold nothing up. dwSessionState is written by the window thread and
// the work-item thread, so every change to it is interlocked.
#include "MainWindow.h"

#include <wtsapi32.h>

#include "DbgTrace.h"
#include "DeviceMgr.h"
#include "DeviceRecords.h"
#include "DrvSettings.h"
#include "DrvSetup.h"
#include "MainPending.h"
#include "MainProcess.h"
#include "SynchMgr.h"

namespace {

// The end-session event of the pending WM_QUERYENDSESSION; window thread only.
HANDLE g_hEndSessionEvent = nullptr;

int LastError() { return static_cast<int>(GetLastError()); }

LONG volatile* SessionWord() { return reinterpret_cast<LONG volatile*>(&g_pMain->dwSessionState); }
DWORD SessionState() { return static_cast<DWORD>(InterlockedCompareExchange(SessionWord(), 0, 0)); }
// Both answer the state before the change.
DWORD SetSessionBits(DWORD bits) { return static_cast<DWORD>(InterlockedOr(SessionWord(), static_cast<LONG>(bits))); }
DWORD ClearSessionBits(DWORD bits) {
  return static_cast<DWORD>(InterlockedAnd(SessionWord(), static_cast<LONG>(~bits)));
}

void SendUserSessionEvent(ULONG ulValue) {
  QD_TRACE("SendUserSessionEvent - %d.\n", static_cast<int>(ulValue));
  DeviceMgrDispatchEvent(QD_EVENT_USER_SESSION, ulValue, nullptr, 0);
}

WndWorkItemList* WorkItems() { return &g_pMain->WorkItemList.List; }

void QueueWork(WND_WORK_ITEM_ROUTINE routine, PVOID pContext, const char* sName) {
  if (!WndQueueWorkItem(WorkItems(), routine, pContext))
    QD_ERROR("Failed to queue %s.\n", sName);
}

void CloseEndSessionEvent() {
  if (!g_hEndSessionEvent) return;
  CloseHandle(g_hEndSessionEvent);
  g_hEndSessionEvent = nullptr;
}

// The state returns to running only from the end of a session, never from a
// shut-down that is under way.
void SetSessionEndState() {
  InterlockedCompareExchange(&g_pMainShare->lMainProcessState, QD_MAINPROC_SESSION_END, QD_MAINPROC_RUNNING);
}
void ResumeFromSessionEnd() {
  InterlockedCompareExchange(&g_pMainShare->lMainProcessState, QD_MAINPROC_RUNNING, QD_MAINPROC_SESSION_END);
}

LRESULT OnQueryEndSession() {
  QD_TRACE("MainWindowProc - WM_QUERYENDSESSION.\n");
  SetSessionEndState();
  CloseEndSessionEvent();

  // The disconnect work gets a handle of its own, so that neither side can
  // set or close a handle the other has already closed.
  HANDLE hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!hEvent) DbgAssertFailed(__func__, __FILE__, __LINE__, "hEvent");
  HANDLE hWorkEvent = nullptr;
  if (hEvent && !DuplicateHandle(GetCurrentProcess(), hEvent, GetCurrentProcess(), &hWorkEvent, 0, FALSE,
                                 DUPLICATE_SAME_ACCESS)) {
    QD_ERROR("MainWindowProc - DuplicateHandle failed. LastError:%d.\n", LastError());
    hWorkEvent = nullptr;
  }
  if (!WndQueueWorkItem(WorkItems(), MainOnConsoleDisconnectThread, hWorkEvent)) {
    QD_ERROR("Failed to queue MainOnConsoleDisconnectThread.\n");
    if (hWorkEvent) CloseHandle(hWorkEvent);
    hWorkEvent = nullptr;
  }
  // Without a work item that sets it, waiting for the event is pointless.
  if (!hWorkEvent && hEvent) {
    CloseHandle(hEvent);
    hEvent = nullptr;
  }
  g_hEndSessionEvent = hEvent;
  return TRUE;
}

LRESULT OnEndSession(BOOL bEnding) {
  if (bEnding) {
    QD_TRACE("WM_QUERYENDSESSION was successfull. We're going down...\n");
    if (g_hEndSessionEvent) {
      QD_TRACE("Waiting for the ConsoleDisconnectThread to complete...\n");
      const DWORD dwWait = WaitForSingleObject(g_hEndSessionEvent, MAIN_END_SESSION_WAIT_MS);
      if (dwWait != WAIT_OBJECT_0)
        DbgAssertFailed(__func__, __FILE__, __LINE__, "WAIT_OBJECT_0 == WaitForSingleObject( hEndSessionEvent )");
      CloseEndSessionEvent();
    }
    SendUserSessionEvent(QD_USER_SESSION_ENDING);
    return 0;
  }
  QD_TRACE("WM_QUERYENDSESSION was failed by at least one application.\n");
  CloseEndSessionEvent();
  QueueWork(MainOnConsoleConnectThread, nullptr, "MainOnConsoleConnectThread");
  // Clients may call again: the session goes on.
  ResumeFromSessionEnd();
  return 0;
}

LRESULT OnClose(HWND hWnd) {
  QD_TRACE("MainWindowProc - WM_CLOSE - %d.\n", static_cast<int>(g_pMain->bClosing));
  if (g_pMain->bClosing) {
    // Anyone can post WM_CLOSE; only the one the kill thread posts when
    // MainExit is over may end the message loop, which unloads the modules.
    if (!InterlockedCompareExchange(&g_pMain->lKillThreadDone, 0, 0)) {
      QD_TRACE("MainWindowProc - WM_CLOSE ignored: the shut-down is still running.\n");
      return 0;
    }
    if (g_pMain->hKillThread) {
      // It has only its last trace line left to write.
      if (WaitForSingleObject(g_pMain->hKillThread, STOP_THREAD_WAIT) != WAIT_OBJECT_0)
        DbgAssertFailed(__func__, __FILE__, __LINE__, "WAIT_OBJECT_0 == WaitForSingleObject( hKillThread )");
      CloseHandle(g_pMain->hKillThread);
      g_pMain->hKillThread = nullptr;
    }
    DestroyWindow(hWnd);
    return 0;
  }

  InterlockedExchange(&g_pMain->bClosing, TRUE);
  if (g_pMain->bSessionNotificationEnabled == TRUE && g_MainSessionApi.pWTSUnRegisterSessionNotification) {
    QD_ASSERT(NULL != g_pMain->hMainWindow);
    const BOOL bStatus = g_MainSessionApi.pWTSUnRegisterSessionNotification(g_pMain->hMainWindow);
    QD_ASSERT(TRUE == bStatus);
    g_pMain->bSessionNotificationEnabled = FALSE;
  }
  g_pMain->hKillThread = CreateThread(nullptr, 0, MainKillThread, nullptr, 0, nullptr);
  if (!g_pMain->hKillThread) {
    // The shut-down then runs here; the window keeps its messages meanwhile.
    QD_ERROR("MainWindowProc - Failed to start MainKillThread. LastError:%d.\n", LastError());
    MainKillThread(nullptr);
  }
  return 0;
}

const char* SessionChangeName(WPARAM wParam) {
  switch (wParam) {
    case WTS_CONSOLE_CONNECT: return "WTS_CONSOLE_CONNECT";
    case WTS_CONSOLE_DISCONNECT: return "WTS_CONSOLE_DISCONNECT";
    case WTS_REMOTE_CONNECT: return "WTS_REMOTE_CONNECT";
    case WTS_REMOTE_DISCONNECT: return "WTS_REMOTE_DISCONNECT";
    case WTS_SESSION_LOGON: return "WTS_SESSION_LOGON";
    case WTS_SESSION_LOGOFF: return "WTS_SESSION_LOGOFF";
    case WTS_SESSION_LOCK: return "WTS_SESSION_LOCK";
    case WTS_SESSION_UNLOCK: return "WTS_SESSION_UNLOCK";
    default: return nullptr;
  }
}

}  // namespace

LRESULT CALLBACK MainWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  QD_TRACE("MainWindowProc - Entry(hWnd:0x%X Msg:0x%X wParam:0x%X lParam:0x%X).\n", DbgLo32(hWnd),
           static_cast<unsigned>(uMsg), DbgLo32(wParam), DbgLo32(static_cast<ULONG_PTR>(lParam)));
  LRESULT result = 0;
  switch (uMsg) {
    case WM_QUERYENDSESSION:
      result = OnQueryEndSession();
      break;
    case WM_ENDSESSION:
      result = OnEndSession(wParam != FALSE);
      break;
    case WM_CLOSE:
      result = OnClose(hWnd);
      break;
    case WM_DESTROY:
      QD_TRACE("MainWindowProc - WM_DESTROY.\n");
      PostQuitMessage(0);
      result = 0;
      break;
    case WM_INPUT:
      QD_TRACE("MainWindowProc - WM_INPUT( %08X, %08X ).\n", DbgLo32(wParam), DbgLo32(static_cast<ULONG_PTR>(lParam)));
      MainCohabProcessRawInput(lParam);
      result = DefWindowProcA(hWnd, uMsg, wParam, lParam);
      break;
    case WM_POWERBROADCAST:
      QD_TRACE("MainWindowProc - WM_POWERBROADCAST( %08X, %08X ).\n", DbgLo32(wParam),
               DbgLo32(static_cast<ULONG_PTR>(lParam)));
      MainOnPowerBroadcast(wParam, lParam);
      result = TRUE;
      break;
    case WM_WTSSESSION_CHANGE:
      QD_TRACE("MainWindowProc - WM_WTSSESSION_CHANGE( %08X, %08X ).\n", DbgLo32(wParam),
               DbgLo32(static_cast<ULONG_PTR>(lParam)));
      MainOnSessionChange(wParam, lParam);
      result = 0;
      break;
    case WM_QD_DEVMGR_TIMER:
      // Timers of this window can only be set and killed on this thread.
      result = DeviceMgrOnTimerRequest(hWnd, wParam, lParam);
      break;
    default:
      result = DefWindowProcA(hWnd, uMsg, wParam, lParam);
      break;
  }
  QD_TRACE("MainWindowProc - Exit:0x%08X.\n", DbgLo32(static_cast<ULONG_PTR>(result)));
  return result;
}

DWORD WINAPI MainDelayedInitialization(PVOID /*pIgnored*/) {
  if (!g_MainSessionApi.pWTSRegisterSessionNotification) {
    QD_ERROR("WTS API wasn't loaded. Can't register for notification.\n");
    return 0;
  }
  HANDLE hStop = g_pMain->hStopMainProcessThreadEvent;
  bool bLastAttempt = false;
  for (ULONG ulAttempt = 1; ulAttempt <= MAIN_SESSION_REGISTRATION_ATTEMPTS && !bLastAttempt; ++ulAttempt) {
    SetLastError(ERROR_SUCCESS);
    const BOOL bEnabled = g_MainSessionApi.pWTSRegisterSessionNotification(g_pMain->hMainWindow, NOTIFY_FOR_THIS_SESSION);
    const DWORD dwError = GetLastError();
    g_pMain->bSessionNotificationEnabled = bEnabled;
    QD_TRACE("MainDelayedInitialization - Enabled:%d LastError:%d.\n", static_cast<int>(bEnabled),
             static_cast<int>(dwError));
    if (bEnabled) break;
    if (ulAttempt == MAIN_SESSION_REGISTRATION_ATTEMPTS) break;

    if (dwError == RPC_S_INVALID_BINDING) {
      // The terminal services are not running yet.
      HANDLE hReady = OpenEventA(SYNCHRONIZE, FALSE, MAIN_TERMSRV_READY_EVENT_NAME);
      if (!hReady) DbgAssertFailed(__func__, __FILE__, __LINE__, "NULL != hEvent");
      QD_TRACE("MainDelayedInitialization - Event:0x%X Error:%d.\n", DbgLo32(hReady), LastError());
      if (hReady && hStop) {
        QD_TRACE("MainDelayedInitialization - Waiting for WTS to Start...\n");
        HANDLE waits[2] = {hReady, hStop};
        const DWORD dwWait = WaitForMultipleObjects(2, waits, FALSE, MAIN_SESSION_RETRY_WAIT_MS);
        if (dwWait == WAIT_OBJECT_0) {
          QD_TRACE("MainDelayedInitialization - WTS Started.\n");
        } else if (dwWait == WAIT_OBJECT_0 + 1) {
          QD_WARN("MainDelayedInitialization - Stop Thread Event.\n");
          bLastAttempt = true;
        } else if (dwWait == WAIT_TIMEOUT) {
          QD_WARN("MainDelayedInitialization - Timeout.\n");
        } else {
          DbgAssertFailed(__func__, __FILE__, __LINE__, "FALSE");
          QD_ERROR("MainDelayedInitialization - Unexpected Wait Event - LastError:%d.\n", LastError());
        }
      }
      if (hReady) {
        const BOOL bClosed = CloseHandle(hReady);
        QD_ASSERT(bClosed);
      }
    } else if (hStop && WaitForSingleObject(hStop, MAIN_SESSION_RETRY_WAIT_MS) == WAIT_OBJECT_0) {
      // The shut-down does not wait for the next attempt.
      bLastAttempt = true;
    }
  }
  if (g_pMain->bSessionNotificationEnabled != TRUE)
    DbgAssertFailed(__func__, __FILE__, __LINE__, "g_pMain->bSessionNotificationEnabled == TRUE");
  return 0;
}

void MainOnSessionChange(WPARAM wParam, LPARAM lParam) {
  QD_ASSERT(g_pMain->bSessionNotificationEnabled);
  const DWORD dwSession = static_cast<DWORD>(lParam);
  const bool bConsole = dwSession == g_pMain->dwConsoleSessionId;
  const char* sName = SessionChangeName(wParam);
  if (!sName) {
    QD_TRACE("MainOnSessionChange - Unsupported wParam value.\n");
    DbgAssertFailed(__func__, __FILE__, __LINE__, "FALSE");
    return;
  }
  QD_TRACE("MainOnSessionChange - %s %X-%X.\n", sName, static_cast<unsigned>(g_pMain->dwConsoleSessionId),
           static_cast<unsigned>(dwSession));
  if (!bConsole) return;
  switch (wParam) {
    case WTS_CONSOLE_CONNECT:
      QueueWork(MainOnConsoleConnectThread, nullptr, "MainOnConsoleConnectThread");
      break;
    case WTS_CONSOLE_DISCONNECT:
      QueueWork(MainOnConsoleDisconnectThread, nullptr, "MainOnConsoleDisconnectThread");
      break;
    case WTS_SESSION_LOCK:
      SetSessionBits(SESSION_LOCKED);
      SendUserSessionEvent(QD_USER_SESSION_LOCKED);
      break;
    case WTS_SESSION_UNLOCK:
      // While the console is elsewhere the unlock waits for the reconnection.
      if (!(SessionState() & SESSION_DISCONNECTED)) {
        ClearSessionBits(SESSION_LOCKED);
        SendUserSessionEvent(QD_USER_SESSION_UNLOCKED);
      }
      break;
    default:
      break;
  }
}

void MainOnPowerBroadcast(WPARAM wParam, LPARAM lParam) {
  QD_TRACE("MainOnPowerBroadcast - Entry.\n");
  switch (wParam) {
    case PBT_APMQUERYSUSPEND:
      QD_TRACE("MainOnPowerBroadcast - QUERY SUSPEND.\n");
      break;
    case PBT_APMQUERYSUSPENDFAILED:
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
      QD_TRACE("MainOnPowerBroadcast - RESUME (%X).\n", DbgLo32(wParam));
      QueueWork(MainOnResumeThread, reinterpret_cast<PVOID>(wParam), "MainOnResumeThread");
      break;
    case PBT_APMSUSPEND:
      QD_TRACE("MainOnPowerBroadcast - SUSPEND.\n");
      QueueWork(MainOnSuspendThread, nullptr, "MainOnSuspendThread");
      break;
    case PBT_APMBATTERYLOW:
    case PBT_APMPOWERSTATUSCHANGE:
    case PBT_APMOEMEVENT:
      QD_TRACE("MainOnPowerBroadcast - General Power Event (%X - %X).\n", DbgLo32(wParam),
               DbgLo32(static_cast<ULONG_PTR>(lParam)));
      break;
    case PBT_APMRESUMEAUTOMATIC:
      QD_TRACE("MainOnPowerBroadcast - RESUMEAUTOMATIC.\n");
      break;
    default:
      QD_TRACE("MainOnPowerBroadcast - Unexpected Power Event %X - %X.\n", DbgLo32(wParam),
               DbgLo32(static_cast<ULONG_PTR>(lParam)));
      DbgAssertFailed(__func__, __FILE__, __LINE__, "FALSE");
      break;
  }
}

DWORD WINAPI MainOnSuspendThread(PVOID /*pIgnored*/) {
  QD_TRACE("MainOnSuspendThread - entry - dwSessionState:0x%08X\n", static_cast<unsigned>(SessionState()));
  SetSessionBits(SESSION_SUSPENDED);
  MainAPIBroadcastControl(QD_API_SUSPEND, 0, 0, 0, TRUE);
  QD_TRACE("MainOnSuspendThread - exit - dwSessionState:0x%08X\n", static_cast<unsigned>(SessionState()));
  return 0;
}

DWORD WINAPI MainOnResumeThread(PVOID pWParam) {
  const WPARAM wParam = reinterpret_cast<WPARAM>(pWParam);
  QD_TRACE("MainOnResumeThread - entry - wParam:0x%08X - dwSessionState:0x%08X\n", DbgLo32(wParam),
           static_cast<unsigned>(SessionState()));
  // Every module sees a suspend before a resume, also when the suspend
  // notice never came.
  if (wParam == PBT_APMRESUMECRITICAL || (wParam == PBT_APMRESUMESUSPEND && !(SessionState() & SESSION_SUSPENDED))) {
    QD_TRACE("MainOnResumeThread - Unexpected resume event\n");
    SetSessionBits(SESSION_SUSPENDED);
    MainAPIBroadcastControl(QD_API_SUSPEND, 0, 0, 0, TRUE);
  }
  const DWORD dwBefore = ClearSessionBits(SESSION_SUSPENDED);
  if (dwBefore & SESSION_SUSPENDED) {
    MainAPIBroadcastControl(QD_API_RESUME, 0, 0, 0, TRUE);
    if (!(dwBefore & SESSION_DISCONNECTED)) MainRestoreAllSettings(MAIN_RESTORE_RESUMED);
  }
  QD_TRACE("MainOnResumeThread - exit - dwSessionState:0x%08X\n", static_cast<unsigned>(SessionState()));
  return 0;
}

DWORD WINAPI MainOnConsoleDisconnectThread(PVOID hDoneEvent) {
  QD_TRACE("MainOnConsoleDisconnectThread - Entry.\n");
  if (SessionState() & SESSION_DISCONNECTED)
    DbgAssertFailed(__func__, __FILE__, __LINE__, "( g_pMain->dwSessionState & SESSION_DISCONNECTED ) == 0");

  if (CriticalRegionEnter(g_pMain->hGlobalSessionMutex, nullptr)) {
    SendUserSessionEvent(QD_USER_SESSION_DISCONNECTING);
    SetSessionBits(SESSION_DISCONNECTED);
    MainAPIBroadcastControl(QD_API_DISCONNECT, 0, 0, 0, TRUE);
    MainRestoreAllSettings(MAIN_RESTORE_CONSOLE_DISCONNECTED);
    MainCohabStopMouseSwitching(0);
    if (CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr)) {
      QD_TRACE("MainOnConsoleDisconnectThread - Clearing Suspended Arrival / Removals.\n");
      for (ULONG i = 0; i < QD_SUSPENDED_LIST_SIZE; ++i) {
        g_pMain->SuspendedArrivals[i] = QD_SUSPENDED_SLOT_EMPTY;
        g_pMain->SuspendedRemovals[i] = QD_SUSPENDED_SLOT_EMPTY;
      }
      CriticalRegionLeave(g_pGbl->hDeviceListMutex);
    } else {
      DbgAssertFailed(__func__, __FILE__, __LINE__, "bGotMutex == TRUE");
    }
    CriticalRegionLeave(g_pMain->hGlobalSessionMutex);
  } else {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "bGotMutex == TRUE");
  }

  if (hDoneEvent) {
    SetEvent(static_cast<HANDLE>(hDoneEvent));
    CloseHandle(static_cast<HANDLE>(hDoneEvent));
  }
  QD_TRACE("MainOnConsoleDisconnectThread - Exit.\n");
  return 0;
}

DWORD WINAPI MainOnConsoleConnectThread(PVOID /*pIgnored*/) {
  QD_TRACE("MainOnConsoleConnectThread - Entry - %08X.\n", static_cast<unsigned>(SessionState()));
  if (!CriticalRegionEnter(g_pMain->hGlobalSessionMutex, nullptr)) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "bGotMutex == TRUE");
    QD_TRACE("MainOnConsoleConnectThread - Exit.\n");
    return 0;
  }
  ClearSessionBits(SESSION_DISCONNECTED);

  // The device manager reports them at once now that the console is back.
  // They are taken out under the device-list mutex and dispatched after it:
  // a dispatch takes the event-list mutex and may wait on clients' pipes.
  QD_DUID removals[QD_SUSPENDED_LIST_SIZE];
  QD_DUID arrivals[QD_SUSPENDED_LIST_SIZE];
  bool bHeld = false;
  if (CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr)) {
    QD_TRACE("MainOnConsoleConnectThread - Dispatching Suspended Arrival / Removals.\n");
    for (ULONG i = 0; i < QD_SUSPENDED_LIST_SIZE; ++i) {
      removals[i] = g_pMain->SuspendedRemovals[i];
      arrivals[i] = g_pMain->SuspendedArrivals[i];
      g_pMain->SuspendedRemovals[i] = QD_SUSPENDED_SLOT_EMPTY;
      g_pMain->SuspendedArrivals[i] = QD_SUSPENDED_SLOT_EMPTY;
    }
    CriticalRegionLeave(g_pGbl->hDeviceListMutex);
    bHeld = true;
  } else {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "bGotMutex == TRUE");
  }
  for (ULONG i = 0; bHeld && i < QD_SUSPENDED_LIST_SIZE; ++i)
    if (removals[i] != QD_SUSPENDED_SLOT_EMPTY) DeviceMgrDispatchDeviceEvent(removals[i], FALSE);
  for (ULONG i = 0; bHeld && i < QD_SUSPENDED_LIST_SIZE; ++i)
    if (arrivals[i] != QD_SUSPENDED_SLOT_EMPTY) DeviceMgrDispatchDeviceEvent(arrivals[i], TRUE);

  MainAPIBroadcastControl(QD_API_CONNECT, 0, 0, 0, TRUE);
  MainAPIBroadcastControl(QD_API_ENUMERATE, 0, 0, 0, TRUE);
  MainRestoreAllSettings(MAIN_RESTORE_CONSOLE_CONNECTED);

  ULONG ulDriverType = 0;
  WndGetDriverType(&ulDriverType, nullptr);
  if (ulDriverType == 2 || ulDriverType == 3) MainCohabStartMouseSwitching(3);

  SendUserSessionEvent(QD_USER_SESSION_CONNECTED);
  if (ClearSessionBits(SESSION_LOCKED) & SESSION_LOCKED) SendUserSessionEvent(QD_USER_SESSION_UNLOCKED);

  CriticalRegionLeave(g_pMain->hGlobalSessionMutex);
  QD_TRACE("MainOnConsoleConnectThread - Exit.\n");
  return 0;
}

DWORD WINAPI MainKillThread(PVOID /*pIgnored*/) {
  // The process's own window: a window of that name may belong to anyone.
  HWND hWnd = g_pMain->hMainWindow;
  QD_TRACE("MainKillThread - entry - Main Window %X.\n", DbgLo32(hWnd));
  MainRestoreAllSettings(MAIN_RESTORE_STOPPING);
  ClientExit();
  MainExit();
  InterlockedExchange(&g_pMain->lKillThreadDone, 1);
  const BOOL bPosted = hWnd != nullptr && PostMessageA(hWnd, WM_CLOSE, 0, 0);
  QD_ASSERT(bPosted);
  QD_TRACE("MainKillThread - exit.\n");
  return 0;
}

void MainRestoreAllSettings(ULONG ulReason) {
  QD_TRACE("MainRestoreAllSettings - Entry - Reason:%d.\n", static_cast<int>(ulReason));
  DeviceParseList(MainRestoreSettingsCallback, ulReason, nullptr, QD_DEVICE_LOCK);
  if (ulReason == MAIN_RESTORE_CONSOLE_CONNECTED || ulReason == MAIN_RESTORE_RESUMED) {
    // The F-Lock thread sends the state to the keyboards again.
    QD_TRACE("MainRestoreAllSettings - FLock:%d (Event Triggered).\n", static_cast<int>(g_pMainShare->lFLockState));
    if (g_pGbl->hFLockChangeEvent) SetEvent(g_pGbl->hFLockChangeEvent);
  }
  QD_TRACE("MainRestoreAllSettings - Exit.\n");
}

BOOL MainRestoreSettingsCallback(tDevice* pDevice, ULONG_PTR ulReason, void* /*pIgnored*/) {
  QD_TRACE("MainRestoreSettingsCallback - Entry - DUID:%08X Reason:%d.\n",
           static_cast<unsigned>(pDevice ? pDevice->DUID : QD_INVALID_DUID_VALUE), static_cast<int>(ulReason));
  if (pDevice && pDevice->bStarted && pDevice->DeviceType < QD_DEVICETYPE_COUNT) {
    const PFN_DEVICE_RESTORE_ALL pRestore = g_pGbl->DeviceTypeHandlers[pDevice->DeviceType].RestoreAllSettings;
    if (pRestore) pRestore(pDevice, static_cast<ULONG>(ulReason));
  }
  QD_TRACE("MainRestoreSettingsCallback - Exit.\n");
  return TRUE;
}
