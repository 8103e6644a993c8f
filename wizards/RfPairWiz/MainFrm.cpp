/*
 * Drives one run of the wizard from a hidden frame. Its creation registers for device removal and
 * posts a start message; that message's handler queries the keyboard, fills the shared program
 * state, runs the visible window in a nested loop and posts the quit message. Destroying the frame
 * undoes the removal registration, gives up the wizard mutex and tells the outside window. The
 * removal callback, on another thread, only posts to the window handle kept in the program state.
 */
#include "MainFrm.h"

#include <cstring>

#include "MainFrameW.h"
#include "QdFunctions.h"
#include "RfPairWiz.h"

namespace rfpairwiz {

namespace {

constexpr ULONG kF12Button = 0x0309004C;

// The wizard's device gone: its window is told to close. Runs on the driver
// library's notification thread.
ULONG OnWizardDeviceRemoved(ULONGLONG, QD_EVENT_DATA* event) {
  // Read once, so that the tests and the post use the same handle even if the window's thread
  // clears it meanwhile.
  const HWND frame = State().currentWizardFrame.load();
  // The registration is made for device 0, so the keyboard is picked out here by the event's
  // parameter.
  if (event && event->EventType == QD_EVENT_DEVICE_REMOVAL && event->Param == static_cast<ULONGLONG>(State().deviceId) &&
      frame && IsWindow(frame))
    PostMessageW(frame, WM_COMMAND, ID_WIZARD_CLOSE, 0);
  return 1;
}

// The F12 key is taken while the wizard runs; nothing is done with it.
ULONG OnF12KeyEvent(ULONGLONG, QD_EVENT_DATA*) { return 1; }

QD_EVENT_REGISTRATION CallbackRegistration(QD_DUID device, QD_EVENT type, ULONG param, ULONGLONG caller, ULONG flags,
                                           QD_EVENT_CALLBACK callback) {
  QD_EVENT_REGISTRATION record{};
  record.Size = QD_EVENT_REGISTRATION_SIZE;
  record.DUID = device;
  record.EventType = type;
  record.Param = param;
  record.UserData = caller;
  record.Flags = flags;
  record.Callback = callback;
  return record;
}

}  // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_MESSAGE(WM_USER, OnRunWizard)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  cs.style = 0;
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  cs.cx = cs.cy = 200;
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCTW cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  State().debugFlags = WizardSetting(L"Debug", 0);
  RegisterRemoval();
  // Posted rather than called, so that WM_CREATE returns before the wizard's loop starts. The
  // debug flags are already read by then, and the handler branches on them.
  PostMessage(WM_USER, WIZARD_START, State().SecureRequestPending);
  return 0;
}

void CMainFrame::RegisterRemoval() {
  QD_EVENT_REGISTRATION record =
      CallbackRegistration(0, QD_EVENT_DEVICE_REMOVAL, 0, 0, QD_EVENT_FLAG_CALLBACK, &OnWizardDeviceRemoved);
  m_hRemoval = PQD_RegisterEvent(&record);
}

void CMainFrame::UnregisterRemoval() {
  if (m_hRemoval == kNoRegistration || m_hRemoval == QD_INVALID_HANDLE_VALUE) return;
  PQD_UnregisterEvent(m_hRemoval);
  m_hRemoval = kNoRegistration;
}

LRESULT CMainFrame::OnRunWizard(WPARAM wParam, LPARAM) {
  if (wParam != WIZARD_START) return 0;
  ProgramState& state = State();
  if (state.Debug(kDebugShowAtOnce)) {
    auto* frame = new CMainFrameW(state.SecureRequestPending, state.deviceId, state.receiverId);
    // After false the frame is already deleted, so it may be touched only inside this branch.
    // Clearing the handle first stops the removal callback from posting to a window about to go.
    if (RunWizardFrame(frame, true)) {
      state.currentWizardFrame = nullptr;
      // The page's driver registrations name the page: they end before the
      // window takes the pages with it, so that no later event reaches them.
      frame->View().LeaveCurrentPage();
      frame->DestroyWindow();
    }
    PostQuitMessage(0);
    return 0;
  }

  QD_DEVICEINFO info{};
  info.Size = 104;
  QD_STATUS status = PQD_GetDeviceInfo(state.deviceId, &info);
  if (status != QD_SUCCESS) {
    DebugBox(nullptr, L"FAILED - QD_GetDeviceInfo %08X, DUID %08X", status, state.deviceId);
    PostQuitMessage(0);
    return 0;
  }
  state.receiverId = static_cast<ULONG>(info.ParentDevice);
  state.deviceModel = info.Model;
  if (state.Debug(kDebugKeypad)) state.deviceModel = KEYPAD_MODEL;

  // Three ULONGs of 4 bytes: the first holds the size, 12; the answer leaves the charge level in
  // [1] and the battery level in [2].
  ULONG battery[3] = {12, 0, 0};
  status = PQD_DeviceControl(state.deviceId, QD_GET_BATTERY_STATUS, battery);
  if (state.Debug(kDebugBoxes) && status == QD_SUCCESS)
    DebugBox(nullptr, L"Battery Level %d, Charge Level %d", battery[2], battery[1]);
  if (state.Debug(kDebugLowBattery)) {
    status = QD_SUCCESS;
    battery[2] = 4;
  }
  const ULONG level = status == QD_SUCCESS ? battery[2] : 0;

  ULONG secured[3] = {12, 0, 0};
  status = PQD_DeviceControl(state.deviceId, QD_GET_KBD_SECURED_STATE, secured);
  if (status != QD_SUCCESS) {
    DebugBox(nullptr, L"FAILED - QD_DeviceControl-QD_GET_KBD_SECURED_STATE %08X, DUID %08X", status, state.deviceId);
    PostQuitMessage(0);
    return 0;
  }
  // A nonzero secured[1] with level 5 sets the flag; with level 4, or with a failed battery query
  // counted as level 0, the flag stays as it was. The Wait page takes levels 1 to 4 as low.
  if (secured[1] != 0 && level > 4) state.SecureRequestPending = true;

  QD_EVENT_REGISTRATION f12 = CallbackRegistration(state.deviceId, QD_EVENT_KEYBOARD_KEY, kF12Button,
                                                   reinterpret_cast<ULONGLONG>(this),
                                                   QD_EVENT_FLAG_CALLBACK | QD_EVENT_FLAG_EXCLUSIVE, &OnF12KeyEvent);
  m_hF12 = PQD_RegisterEvent(&f12);
  if (m_hF12 == QD_INVALID_HANDLE_VALUE)
    DebugBox(nullptr, L"BAD Handle - QD_EVENT_KEYBOARD_KEY, status %x", f12.Status);
  else if (f12.Status != QD_SUCCESS)
    DebugBox(nullptr, L"QD_RegisterEvent - QD_EVENT_KEYBOARD_KEY - F12_BUTTON event");

  // The window is left to the program's end, which follows.
  RunWizardFrame(new CMainFrameW(state.SecureRequestPending, state.deviceId, state.receiverId), true);

  DWORD marker = 0;
  // With the value missing, marker is 0: 1 is written and the first-run step follows, so the next
  // run reads 1 and skips it. A stored 0 runs the step without being rewritten.
  const bool present = ReadWizardSetting(L"DisableQuickGuide", 0, &marker);
  m_dwQuickGuide = marker;
  if (!present) WriteWizardSetting(L"DisableQuickGuide", 1);
  if (m_dwQuickGuide == 0) FirstRunStep();
  PostQuitMessage(0);
  return 0;
}

void CMainFrame::FirstRunStep() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QuickGuide.Exe", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return;
  // Each value at most 260 bytes, kept terminated; nothing is started.
  const auto read = [&](const char* name, char (&buffer)[260]) {
    // One byte longer than the query may fill, so text stored without a terminator still ends.
    // Copying 259 bytes leaves the destination's last zero in place; a value over 260 bytes fails
    // the query and copies nothing.
    char value[261] = {};
    DWORD size = 260, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS)
      memcpy(buffer, value, sizeof buffer - 1);
  };
  read("Path", m_szQuickGuidePath);
  read(nullptr, m_szQuickGuideCommand);
  RegCloseKey(key);
}

void CMainFrame::OnDestroy() {
  CFrameWnd::OnDestroy();
  UnregisterRemoval();
  ProgramState& state = State();
  if (state.wizardMutex) {
    // A mutex can be released only by the thread that owns it. This comes before the message
    // below, so the outside window hears of the end once the mutex is free.
    ReleaseMutex(state.wizardMutex);
    CloseHandle(state.wizardMutex);
    state.wizardMutex = nullptr;
  }
  if (HWND outside = FindWindowW(L"BrantorHiddenWnd", nullptr)) ::PostMessageW(outside, WM_USER, WIZARD_ENDED, 0);
}

}  // namespace rfpairwiz
