// The mouse cohabitation monitor, CCursorCohab. The main window's thread
// classifies raw mouse input (ProcessRawInput) and signals one of two events;
// the monitor thread turns those events, the "mouse in use" signal and the
// control panel's open and close signals into switches of the system cursor
// settings and reports them to the clients. The raw-input calls go through
// the device port, which tells the mice apart.
//
// Starts and stops come from the request threads, the window thread and the
// session work with nothing ordering them: they and the first use that makes
// the object are serialised by one lock. The monitor thread never takes it.
#include "CursorCohab.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "DbgTrace.h"
#include "DevPort.h"
#include "DeviceMgr.h"
#include "DrvSettings.h"
#include "MainData.h"
#include "QdApi.h"
#include "SynchMgr.h"

namespace {

constexpr USHORT kGenericDesktopPage = 1;
constexpr USHORT kMouseUsage = 2;
constexpr ULONG kHangsToDisable = 3;
constexpr DWORD kUpperFiltersBuffer = 260;
constexpr char kMakerFilter[] = "TMou";

// Monitor states.
enum : ULONG { kIdle = 0, kTarvelloActive = 1, kOtherActive = 2, kPending = 3 };
// Wait results, in the order of the wait handles.
enum : DWORD { kWaitStop, kWaitReset, kWaitTarvello, kWaitOther, kWaitCplOpened, kWaitCplClosed, kWaitCount };

// Set by tests while the monitor runs; every field is read as it is used.
volatile tCursorCohabTiming g_timing;

int LastError() { return static_cast<int>(GetLastError()); }

class CCursorCohab {
 public:
  CCursorCohab();
  ~CCursorCohab();
  CCursorCohab(const CCursorCohab&) = delete;
  CCursorCohab& operator=(const CCursorCohab&) = delete;

  ULONG StartMouseSwitchingMonitor(ULONG ulNewMode);
  ULONG StopMouseSwitchingMonitor(ULONG ulDisable);
  void ProcessRawInput(HRAWINPUT hRawInput);
  ULONG PrepareForTransition(ULONG ulOldType, ULONG ulNewType);

 private:
  BOOL EnableWMINPUT(BOOL bEnable);
  void CheckForHang(DWORD dwStart);
  void TarvelloMouseActivation(BOOL bChangeSettings, BOOL bFirstTime);
  void OtherMouseActivation(BOOL bChangeSettings, BOOL bFirstTime);
  ULONG ExecuteCPLInteractionLogic(ULONG ulState, BOOL bSwitched);
  void MakeMCPLSnapshot();
  static BOOL IsTarvelloDriver(const char* sDeviceName);
  void DisableCursorCohab();
  void SendChange(const tCursorSettingsChange& change);
  static DWORD WINAPI MiceMonitorThread(LPVOID pThis);
  void MonitorRuns();

  HANDLE hThread = nullptr;
  volatile LONG ulMode = 1;
  HANDLE hStopEvent = nullptr;
  HANDLE hTarvelloMouseEvent = nullptr;
  HANDLE hOtherMouseEvent = nullptr;
  HANDLE hResetEvent = nullptr;
  std::map<HANDLE, bool> mice;
  HANDLE hLastActivatedMouse = nullptr;
  HANDLE volatile hCurrentMouse = nullptr;
  volatile LONG bRawInputRegistered = 0;
  volatile LONG bDisabled = 0;
  ULONG ulHangCount = 0;
  ULONG bFirstPass = 0;
  QD_DUID LastUsedDUID = QD_INVALID_DUID_VALUE;
  ULONG ulPreviousDriverType = 0;
};

CCursorCohab::CCursorCohab() {
  QD_TRACE("CCursorCohab - Entry.");
  hStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  hTarvelloMouseEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  hOtherMouseEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  hResetEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!hStopEvent || !hTarvelloMouseEvent || !hOtherMouseEvent || !hResetEvent) QD_ERROR("Could not create events");
  BOOL bFirstTime = FALSE;
  WndGetDriverType(&ulPreviousDriverType, &bFirstTime);
  // The maker's settings are the default: the user's are saved before they go.
  if (bFirstTime) WndClearCursorSettings(FALSE);
}

CCursorCohab::~CCursorCohab() {
  StopMouseSwitchingMonitor(1);
  for (HANDLE h : {hStopEvent, hTarvelloMouseEvent, hOtherMouseEvent, hResetEvent})
    if (h) CloseHandle(h);
  mice.clear();
}

ULONG CCursorCohab::StartMouseSwitchingMonitor(ULONG ulNewMode) {
  if (bDisabled) {
    QD_TRACE("Cursor Cohab is disabled: mode %d is not started.", static_cast<int>(ulNewMode));
    return 1;
  }
  // A thread that ended by itself (a failed wait, a disable) is started again.
  if (hThread && WaitForSingleObject(hThread, 0) == WAIT_OBJECT_0) {
    CloseHandle(hThread);
    hThread = nullptr;
    EnableWMINPUT(FALSE);
  }
  if (hThread) {
    QD_TRACE("The thread is already running.");
    if (ulNewMode != 3 && static_cast<LONG>(ulNewMode) != ulMode) {
      QD_TRACE("Mode is changed from %d to %d.", static_cast<int>(ulMode), static_cast<int>(ulNewMode));
      InterlockedExchange(&ulMode, static_cast<LONG>(ulNewMode));
      SetEvent(hResetEvent);
    }
    return 1;
  }
  if (ulNewMode != 3) InterlockedExchange(&ulMode, static_cast<LONG>(ulNewMode));
  ResetEvent(hStopEvent);
  hThread = CreateThread(nullptr, 0, MiceMonitorThread, this, 0, nullptr);
  if (!hThread) {
    QD_ERROR("Could not start the monitor thread. Creation failed with error[%d]", LastError());
    return 0;
  }
  return 1;
}

ULONG CCursorCohab::StopMouseSwitchingMonitor(ULONG ulDisable) {
  if (ulDisable == 1) InterlockedExchange(&bDisabled, 1);
  if (!hThread) {
    QD_TRACE("Thread was already stopped.");
    return 1;
  }
  StopNiceThread(hThread, hStopEvent);
  DWORD dwExit = 0;
  // A thread that ends by itself answers 1; a terminated one 0.
  if (GetExitCodeThread(hThread, &dwExit) && dwExit == 0) QD_WARN("Cursor Monitoring thread had to be terminated.");
  CloseHandle(hThread);
  hThread = nullptr;
  EnableWMINPUT(FALSE);
  return 1;
}

void CCursorCohab::ProcessRawInput(HRAWINPUT hRawInput) {
  RAWINPUT input = {};
  UINT uSize = sizeof input;
  const UINT uRead = DevPort()->pGetRawInputData
                         ? DevPort()->pGetRawInputData(hRawInput, RID_INPUT, &input, &uSize, sizeof(RAWINPUTHEADER))
                         : static_cast<UINT>(-1);
  if (uRead == static_cast<UINT>(-1) || uRead == 0) {
    QD_ERROR("GetRawInputData( 0x%X ) failed. dwSize:%d (%d). Reason:%d", DbgLo32(hRawInput), static_cast<int>(uSize),
             static_cast<int>(sizeof input), LastError());
    return;
  }
  if (input.header.dwType != RIM_TYPEMOUSE || (input.data.mouse.lLastX == 0 && input.data.mouse.lLastY == 0)) return;
  HANDLE hDevice = input.header.hDevice;
  InterlockedExchangePointer(const_cast<PVOID volatile*>(&hCurrentMouse), hDevice);
  QD_TRACE("Mouse %X has moved (%d,%d).", DbgLo32(hDevice), static_cast<int>(input.data.mouse.lLastX),
           static_cast<int>(input.data.mouse.lLastY));
  auto known = mice.find(hDevice);
  if (known != mice.end()) {
    SetEvent(known->second ? hTarvelloMouseEvent : hOtherMouseEvent);
    return;
  }
  char sName[256] = {};
  UINT uChars = sizeof sName;
  const UINT uCopied = DevPort()->pGetRawInputDeviceInfoA
                           ? DevPort()->pGetRawInputDeviceInfoA(hDevice, RIDI_DEVICENAME, sName, &uChars)
                           : static_cast<UINT>(-1);
  if (uCopied == static_cast<UINT>(-1) || uCopied == 0) return;
  sName[sizeof sName - 1] = '\0';
  const bool bTarvello = IsTarvelloDriver(sName) != FALSE;
  mice[hDevice] = bTarvello;
  if (bTarvello) {
    QD_TRACE("Set tarvello mouse event");
    SetEvent(hTarvelloMouseEvent);
  } else {
    QD_TRACE("Set 3rd Party mouse event");
    SetEvent(hOtherMouseEvent);
  }
}

BOOL CCursorCohab::IsTarvelloDriver(const char* sDeviceName) {
  // "\\?\<enumerator>#<device id>#<instance id>#{class}"
  if (!sDeviceName || strlen(sDeviceName) <= 4) return FALSE;
  char sParts[3][128] = {};
  const char* p = sDeviceName + 4;
  for (int i = 0; i < 3; ++i) {
    const char* end = strchr(p, '#');
    const size_t length = end ? static_cast<size_t>(end - p) : strlen(p);
    if (length == 0 || length >= sizeof sParts[i] || (i < 2 && !end)) return FALSE;
    memcpy(sParts[i], p, length);
    p = end ? end + 1 : p + length;
  }
  QD_TRACE("Parsing went fine");
  char sKey[400];
  const int keyLength = snprintf(sKey, sizeof sKey, "SYSTEM\\CurrentControlSet\\Enum\\%s\\%s\\%s", sParts[0], sParts[1],
                                 sParts[2]);
  if (keyLength < 0 || static_cast<size_t>(keyLength) >= sizeof sKey) return FALSE;
  HKEY hKey = nullptr;
  LONG lStatus = RegOpenKeyExA(HKEY_LOCAL_MACHINE, sKey, 0, KEY_READ, &hKey);
  if (lStatus != ERROR_SUCCESS) {
    QD_TRACE("Error opening the key [%d]", static_cast<int>(lStatus));
    return FALSE;
  }
  // The value is read as text: two terminators always fit behind what was
  // read, so neither search runs past the buffer whatever the value holds.
  char sFilters[kUpperFiltersBuffer];
  DWORD dwType = 0;
  DWORD dwSize = sizeof sFilters - 2;
  lStatus = RegQueryValueExA(hKey, "UpperFilters", nullptr, &dwType, reinterpret_cast<BYTE*>(sFilters), &dwSize);
  RegCloseKey(hKey);
  if (lStatus != ERROR_SUCCESS) {
    QD_TRACE("Error opening the value UpperFilters (It will be a Non Tarvello Drivers device) [%d]",
             static_cast<int>(lStatus));
    return FALSE;
  }
  sFilters[dwSize] = '\0';
  sFilters[dwSize + 1] = '\0';
  if (dwType != REG_MULTI_SZ) return strstr(sFilters, kMakerFilter) != nullptr;
  for (const char* s = sFilters; s < sFilters + dwSize && *s; s += strlen(s) + 1)
    if (strstr(s, kMakerFilter)) return TRUE;
  return FALSE;
}

BOOL CCursorCohab::EnableWMINPUT(BOOL bEnable) {
  const auto pRegister = DevPort()->pRegisterRawInputDevices;
  if (bEnable && !bRawInputRegistered) {
    RAWINPUTDEVICE device = {kGenericDesktopPage, kMouseUsage, RIDEV_INPUTSINK, g_pMain ? g_pMain->hMainWindow : nullptr};
    const DWORD dwStart = GetTickCount();
    if (!pRegister || !pRegister(&device, 1, sizeof device)) {
      QD_ERROR("Failed to register for WM_INPUTs [%d]", LastError());
      return FALSE;
    }
    InterlockedExchange(&bRawInputRegistered, 1);
    QD_TRACE("Registered for WM_INPUT.");
    CheckForHang(dwStart);
  } else if (!bEnable && bRawInputRegistered) {
    RAWINPUTDEVICE device = {kGenericDesktopPage, kMouseUsage, RIDEV_REMOVE, nullptr};
    const DWORD dwStart = GetTickCount();
    if (!pRegister || !pRegister(&device, 1, sizeof device)) {
      QD_ERROR("Failed to unregister for WM_INPUTs [%d]", LastError());
      return FALSE;
    }
    InterlockedExchange(&bRawInputRegistered, 0);
    QD_TRACE("Un-registered for WM_INPUT.");
    CheckForHang(dwStart);
  }
  return TRUE;
}

// A registration that keeps the system busy for more than a second is a
// hang; the time counts from the call on. Three in a row disable the monitor.
void CCursorCohab::CheckForHang(DWORD dwStart) {
  if (bDisabled) return;
  Sleep(g_timing.dwHangCheckMs);
  if (g_pMain && g_pMain->hMainWindow) PostMessageA(g_pMain->hMainWindow, WM_APP, 0, 0);
  if (GetTickCount() - dwStart <= g_timing.dwHangMs) {
    ulHangCount = 0;
    return;
  }
  QD_WARN("Detected system hang after calling RegisterRawInputDevices( ).");
  if (++ulHangCount >= kHangsToDisable) {
    QD_ERROR("Cursor Cohab disabled because RegisterRawInputDevices( ) hangs the system.");
    DisableCursorCohab();
  }
}

// Called on the monitor thread, or on the thread that stops it: it only asks
// the thread to end.
void CCursorCohab::DisableCursorCohab() {
  if (InterlockedExchange(&bDisabled, 1)) return;
  SetEvent(hStopEvent);
  TarvelloMouseActivation(TRUE, FALSE);
}

void CCursorCohab::SendChange(const tCursorSettingsChange& change) {
  DeviceMgrDispatchEvent(QD_EVENT_CURSOR_SETT_CHANGED, change.ulKind, &change, sizeof change);
}

void CCursorCohab::TarvelloMouseActivation(BOOL bChangeSettings, BOOL bFirstTime) {
  QD_DUID duid = QD_INVALID_DUID_VALUE;
  if (QD_DeviceControl(QD_GLOBAL_DUID, QD_GET_LAST_USED_DEVICE, &duid) == QD_SUCCESS)
    LastUsedDUID = duid;
  else
    QD_ERROR("Failed to retrieve the last used duid");
  if (!bChangeSettings) return;
  QD_TRACE("Tarvello Settings in ACTION. Current settings will be CLEARED");
  if (!WndClearCursorSettings(bFirstTime)) {
    QD_ERROR("Failed clearing the Cursor settings.");
    return;
  }
  tCursorSettingsChange change = {};
  change.ulKind = CURSOR_SETT_TARVELLO;
  change.LastUsedDUID = LastUsedDUID;
  SendChange(change);
}

void CCursorCohab::OtherMouseActivation(BOOL bChangeSettings, BOOL bFirstTime) {
  if (!bChangeSettings) return;
  QD_TRACE("Microsoft Settings in ACTION. Current settings will be RESTORED");
  if (!WndRestoreCursorSettings(bFirstTime, FALSE)) {
    QD_ERROR("Failed restoring the Cursor settings");
    return;
  }
  tCursorSettingsChange change = {};
  change.ulKind = CURSOR_SETT_RESTORED;
  SendChange(change);
}

void CCursorCohab::MakeMCPLSnapshot() {
  HKEY hKey = nullptr;
  const LONG lStatus = RegCreateKeyExA(HKEY_CURRENT_USER, ZEPH_CPL_SNAPSHOT_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
  if (lStatus != ERROR_SUCCESS) {
    QD_ERROR("RegCreateKeyEx( LastMouseCPLInteraction ) failed. Reason:%d", static_cast<int>(lStatus));
    return;
  }
  CursorSettings current = {};
  if (!WndGetCurrentCursorSettings(&current))
    QD_ERROR("Error Retrieving the current cursor settings");
  else if (!WndSaveCursorSettings(hKey, &current))
    QD_ERROR("Error Saving the current cursor settings");
  RegCloseKey(hKey);
}

ULONG CCursorCohab::ExecuteCPLInteractionLogic(ULONG ulState, BOOL bSwitched) {
  CursorSettingsVariation variation = {};
  WndGetCursorSettingsVariation(&variation);
  if (!variation.ButtonSwap && !variation.VerticalScroll && !variation.HorizontalScroll && !variation.Sensitivity &&
      !variation.Speed)
    return 0;
  tCursorSettingsChange change = {};
  change.ulKind = ulMode == 2 ? CURSOR_SETT_CPL_MODE2 : bSwitched ? CURSOR_SETT_CPL_SWITCHED : CURSOR_SETT_CPL_CHANGED;
  change.LastUsedDUID = LastUsedDUID;
  change.lSpeedChange = static_cast<LONG>(variation.Sensitivity);
  change.lAccelerationChange = static_cast<LONG>(variation.Speed);
  change.lVerticalScrollChange = static_cast<LONG>(variation.VerticalScroll);
  change.lHorizontalScrollChange = static_cast<LONG>(variation.HorizontalScroll);
  change.bButtonSwapChanged = variation.ButtonSwap ? 1 : 0;
  if (change.ulKind == CURSOR_SETT_CPL_CHANGED && ulState == kOtherActive)
    QD_TRACE("Ignoring the latest Mouse CPL Interactions. Other mouse was used and the settings were never cleared");
  else
    SendChange(change);
  return 1;
}

ULONG CCursorCohab::PrepareForTransition(ULONG ulOldType, ULONG ulNewType) {
  const bool bWatched = ulOldType == 2 || ulOldType == 3;
  if (bWatched && ulNewType == COHAB_FORGET_CPL_CHANGE) {
    if (!WndRestoreCursorSettings(TRUE, TRUE))
      QD_ERROR("Failed to restore the settings after a Forget Action invoked after the MCPL conflict resolution");
    return 0;
  }
  if (bWatched && ulNewType == COHAB_CONFIRM_CPL_CHANGE) {
    if (!WndAreMouseSettingsCleared() && !WndClearCursorSettings(TRUE))
      QD_ERROR("Failed to clear the settings after a Confirm Action invoked after the MCPL conflict resolution");
    return 0;
  }
  if (ulOldType == 0 && ulNewType == 1)
    TarvelloMouseActivation(TRUE, FALSE);
  else if (ulOldType == 1 && ulNewType == 0)
    OtherMouseActivation(TRUE, FALSE);
  ulPreviousDriverType = ulOldType;
  return 1;
}

DWORD WINAPI CCursorCohab::MiceMonitorThread(LPVOID pThis) {
  QD_TRACE("MiceMonitorThread - Entry.");
  static_cast<CCursorCohab*>(pThis)->MonitorRuns();
  return 1;
}

void CCursorCohab::MonitorRuns() {
  // The main process's objects outlive the monitor: its shut-down stops it
  // first.
  bool bRunning = g_pMain != nullptr;
  while (bRunning) {
    // One run, from a start or a mode change.
    const ULONG ulRunMode = static_cast<ULONG>(ulMode);
    const volatile tCursorCohabTiming& timing = g_timing;
    ULONG ulState = kIdle;
    bool bPanelOpen = false;
    ULONG ulPanelSwitches = 0;
    bFirstPass = 1;
    HANDLE waits[kWaitCount] = {hStopEvent,
                                hResetEvent,
                                ulRunMode == 0 ? g_pMain->hTarvelloMouseInUseEvent : hTarvelloMouseEvent,
                                hOtherMouseEvent,
                                g_pMain->hMouseCPLOpened,
                                g_pMain->hMouseCPLClosed};
    DWORD dwTimeout = ulRunMode == 0 ? timing.dwQuietMs : timing.dwSwitchMs;
    if (ulRunMode != 2) EnableWMINPUT(TRUE);

    bool bReset = false;
    while (bRunning && !bReset) {
      const ULONG ulStateAtWait = ulState;
      const DWORD dwWaitStart = GetTickCount();
      const DWORD dwResult = WaitForMultipleObjects(kWaitCount, waits, FALSE, dwTimeout);
      ULONG ulNewState = ulState;
      bool bSwitch = false;
      switch (dwResult) {
        case WAIT_OBJECT_0 + kWaitStop:
          QD_TRACE("STOP EVENT Received");
          bRunning = false;
          break;
        case WAIT_OBJECT_0 + kWaitReset:
          QD_TRACE("CC_THREAD_RESET_EVENT");
          bReset = true;
          break;
        case WAIT_OBJECT_0 + kWaitTarvello:
          QD_TRACE("CC_THREAD_TARVELLOACTIVATION_EVENT (state %d)", static_cast<int>(ulState));
          if (ulState == kIdle || ulState == kOtherActive) {
            ulNewState = kTarvelloActive;
            bSwitch = true;
          } else if (ulState == kPending) {
            ulNewState = kTarvelloActive;
          } else {
            WaitForSingleObject(hStopEvent, timing.dwPauseMs);
          }
          if (ulRunMode == 0) {
            EnableWMINPUT(FALSE);
            dwTimeout = timing.dwQuietMs;
          }
          ResetEvent(waits[kWaitTarvello]);
          break;
        case WAIT_OBJECT_0 + kWaitOther:
          QD_TRACE("CC_THREAD_OTHERACTIVATION_EVENT (state %d)", static_cast<int>(ulState));
          if (ulRunMode == 0) {
            if (ulState == kIdle || ulState == kPending) {
              ulNewState = kOtherActive;
              bSwitch = true;
              dwTimeout = INFINITE;
              EnableWMINPUT(FALSE);
            }
          } else if (ulRunMode == 1) {
            if (ulState == kIdle) {
              ulNewState = kOtherActive;
              bSwitch = true;
            } else if (ulState == kTarvelloActive) {
              ulNewState = kPending;
            } else if (ulState == kPending && dwTimeout != INFINITE) {
              // More moves of the other mouse do not put the switch off.
              const DWORD dwElapsed = GetTickCount() - dwWaitStart;
              dwTimeout = dwElapsed >= dwTimeout ? 0 : dwTimeout - dwElapsed;
            }
          }
          ResetEvent(hOtherMouseEvent);
          break;
        case WAIT_TIMEOUT:
          if (ulRunMode == 1) {
            if (ulState == kPending) {
              ulNewState = kOtherActive;
              bSwitch = true;
            }
            dwTimeout = timing.dwSwitchMs;
          } else if (ulRunMode == 0) {
            if (ulState == kTarvelloActive) {
              ulNewState = kPending;
              EnableWMINPUT(TRUE);
            }
            dwTimeout = timing.dwQuietMs;
          }
          break;
        case WAIT_OBJECT_0 + kWaitCplOpened:
          QD_TRACE("Mouse CPL Opened");
          MakeMCPLSnapshot();
          bPanelOpen = true;
          ResetEvent(waits[kWaitCplOpened]);
          break;
        case WAIT_OBJECT_0 + kWaitCplClosed:
          QD_TRACE("Mouse CPL Closed");
          ExecuteCPLInteractionLogic(ulState, ulPanelSwitches > 0);
          bPanelOpen = false;
          ResetEvent(waits[kWaitCplClosed]);
          ulPanelSwitches = 0;
          break;
        case WAIT_FAILED:
          for (DWORD i = 0; i < kWaitCount; ++i) QD_TRACE("Event[%d] = 0x%X", static_cast<int>(i), DbgLo32(waits[i]));
          QD_ERROR("Wait failed. Reason:%d", LastError());
          bRunning = false;
          break;
        default:
          QD_ERROR("Monitor thread is exiting for an unknown reason waitResult[%d]. Reason:%d",
                   static_cast<int>(dwResult), LastError());
          bRunning = false;
          break;
      }
      ulState = ulNewState;
      if (!bSwitch) continue;
      QD_TRACE("Mice switched: state %d -> %d.", static_cast<int>(ulStateAtWait), static_cast<int>(ulState));
      hLastActivatedMouse = hCurrentMouse;
      if (ulState == kTarvelloActive)
        TarvelloMouseActivation(!bPanelOpen, ulStateAtWait == kIdle);
      else
        OtherMouseActivation(!bPanelOpen || bFirstPass, FALSE);
      if (bPanelOpen) ++ulPanelSwitches;
      if (ulRunMode == 1) dwTimeout = timing.dwSwitchMs;
      bFirstPass = 0;
    }
  }
  EnableWMINPUT(FALSE);
}

// The one object and the lock of its starts, stops and creation.
std::mutex g_lock;
std::unique_ptr<CCursorCohab> g_pCohab;

// Under g_lock. Null outside the main process.
CCursorCohab* GetCursorCohab() {
  if (!g_pMain) return nullptr;
  if (!g_pCohab) g_pCohab = std::make_unique<CCursorCohab>();
  return g_pCohab.get();
}

}  // namespace

// Raw input and stops need no object that was never made: without one no
// raw input was asked for and there is nothing to stop.
void MainCohabProcessRawInput(LPARAM hRawInput) {
  CCursorCohab* pCohab;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    pCohab = g_pCohab.get();
  }
  if (pCohab) pCohab->ProcessRawInput(reinterpret_cast<HRAWINPUT>(hRawInput));
}

BOOL MainCohabStartMouseSwitching(ULONG ulMode) {
  std::lock_guard<std::mutex> lock(g_lock);
  CCursorCohab* pCohab = GetCursorCohab();
  return pCohab && pCohab->StartMouseSwitchingMonitor(ulMode) ? TRUE : FALSE;
}

void MainCohabStopMouseSwitching(ULONG ulDisable) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_pCohab) g_pCohab->StopMouseSwitchingMonitor(ulDisable);
}

ULONG MainCohabPrepareForTransition(ULONG ulOldType, ULONG ulNewType) {
  CCursorCohab* pCohab;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    pCohab = GetCursorCohab();
  }
  return pCohab ? pCohab->PrepareForTransition(ulOldType, ulNewType) : 1;
}

void MainCohabSetTiming(const tCursorCohabTiming* pTiming) {
  const tCursorCohabTiming timing = pTiming ? *pTiming : tCursorCohabTiming();
  g_timing.dwSwitchMs = timing.dwSwitchMs;
  g_timing.dwQuietMs = timing.dwQuietMs;
  g_timing.dwPauseMs = timing.dwPauseMs;
  g_timing.dwHangCheckMs = timing.dwHangCheckMs;
  g_timing.dwHangMs = timing.dwHangMs;
}

void MainCohabDiscardForTesting() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_pCohab.reset();
}
