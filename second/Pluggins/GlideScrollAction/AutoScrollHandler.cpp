#include "AutoScrollHandler.h"

#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include "AutoScrollSteps.h"
#include "LibraryLock.h"
#include "ModuleInstance.h"
#include "ScrollHelper.h"

namespace pluggins {

namespace {

using velmarisii::ITarvInput;

constexpr UINT kTimerPeriodBase = 120;

// Enter and leave the library's one critical section.
LibraryLock& Lib() {
  static LibraryLock lock;
  return lock;
}

// The one run of the library.
struct Run {
  bool active = false, heldMiddle = false, native = false, webView = false;
  CAutoScrollHandler* running = nullptr;
  ITarvInput* listener = nullptr;
  POINT anchor{};
  HWND top = nullptr;
  int axes = 0;
  HWND verticalTarget = nullptr, verticalBar = nullptr;
  HWND horizontalTarget = nullptr, horizontalBar = nullptr;
  int verticalMinimum = 0, horizontalMinimum = 0;
  std::unique_ptr<CScrollHelper> helper;
  UINT_PTR timer = 0;
  DWORD timerThread = 0;
  int tick = 1;
  IDevice* device = nullptr;
  QD_HANDLE* registration = nullptr;
} g_run;

HWND TopLevelAncestor(HWND window) {
  HWND last = window;
  for (HWND w = window ? GetParent(window) : nullptr; w; w = GetParent(w)) last = w;
  return last;
}

void MiddleButton(DWORD flag) { mouse_event(flag, 0, 0, 0, 0); }

void Key(BYTE key) {
  keybd_event(key, 0, 0, 0);
  keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
}

// The held middle button goes up, then Escape ends what it started.
void ReleaseHeldMiddle() {
  MiddleButton(MOUSEEVENTF_MIDDLEUP);
  Sleep(50);
  Key(VK_ESCAPE);
}

void OnRawInput(ULONG kind, ULONG code, ULONG extra, const wchar_t* name);
ULONG OnDeviceButton(ULONGLONG value, QD_EVENT_DATA* event);

// A hidden window of the thread of the presses: the driver's button
// callback, on the driver client's notification thread, hands the end of a
// run (with its unregistration, a request to the driver) to that thread
// instead of making it from inside the callback.
constexpr UINT kEndRunMessage = WM_APP + 1;
constexpr wchar_t kEndWindowClass[] = L"TarvAutoScrollEnd";
HWND g_endWindow = nullptr;

LRESULT CALLBACK EndWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kEndRunMessage) return DefWindowProcW(window, message, wParam, lParam);
  CAutoScrollHandler::EndRun();
  return 0;
}

void EnsureEndWindow() {
  if (g_endWindow && IsWindow(g_endWindow)) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = &EndWindowProc;
  wc.hInstance = orn::GetModuleInstance();
  wc.lpszClassName = kEndWindowClass;
  RegisterClassW(&wc);
  g_endWindow = CreateWindowExW(0, kEndWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}
void CALLBACK OnTimer(HWND, UINT message, UINT_PTR id, DWORD);

void KillRunTimer() {
  if (g_run.timer && g_run.timerThread == GetCurrentThreadId()) {
    KillTimer(nullptr, g_run.timer);
    g_run.timer = 0;
  }
}

// The end of a run; callHost: the listener and the device are still there.
void EndRunLocked(bool callHost) {
  if (!g_run.active) return;
  g_run.active = false;
  if (callHost) {
    if (g_run.listener) g_run.listener->RemoveListener(&OnRawInput);
    if (g_run.device && g_run.registration && *g_run.registration) g_run.device->UnregisterEvent(*g_run.registration);
  }
  if (g_run.registration) *g_run.registration = 0;
  g_run.listener = nullptr;
  if (g_run.heldMiddle) {
    g_run.heldMiddle = false;
    ReleaseHeldMiddle();
  } else if (g_run.native) {
    Key(VK_ESCAPE);
  } else {
    if (orn::CUniversalScrollWnd* mark = orn::AcquireUniversalScrollWnd()) {
      // From the listener's or the driver's thread the main thread may be
      // waiting for this lock: a sent hide would never be answered.
      HWND window = mark->GetWindow();
      if (window && GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId())
        ShowWindowAsync(window, SW_HIDE);
      else
        mark->Hide();
      orn::ReleaseUniversalScrollWnd(mark);
    }
    if (g_run.helper) g_run.helper->RestoreCursors();
    orn::NudgeCursor();
  }
  g_run.native = false;
  g_run.running = nullptr;
}

}  // namespace

bool HasOwnScrollingMode(const wchar_t* cls, const wchar_t* topClass, const wchar_t* program) {
  for (const wchar_t* name :
       {L"Internet Explorer_Server", L"NS_AE_WindowClass", L"EXCEL6", L"EXCEL7", L"OperaWindowClass"})
    if (SameNoCase(cls, name)) return true;
  if (wcsstr(cls, L"QPChildWnd")) return true;
  if (wcsstr(cls, L"_WwG") && (SameNoCase(topClass, L"OpusApp") || SameNoCase(program, L"outlook.exe"))) return true;
  return SameNoCase(cls, L"MozillaWindowClass") &&
         (SameNoCase(program, L"firefox.exe") || SameNoCase(program, L"navigator.exe") || SameNoCase(program, L"thunderbird.exe"));
}

IMacro* CAutoScrollHandler::Create() {
  auto* handler = new (std::nothrow) CAutoScrollHandler;
  return handler ? static_cast<IMacro*>(static_cast<velmarisii::IHandler*>(handler)) : nullptr;
}

CAutoScrollHandler::CAutoScrollHandler() : m_anchor(orn::AcquireUniversalScrollWnd()) {}

CAutoScrollHandler::~CAutoScrollHandler() {
  {
    Locked locked(Lib());
    EndRunLocked(true);
    KillRunTimer();
    if (g_run.registration == &m_registration) g_run.registration = nullptr;
    if (m_device && m_registration) m_device->UnregisterEvent(m_registration);
    m_registration = 0;
    g_run.helper.reset();
  }
  orn::ReleaseUniversalScrollWnd(m_anchor);
}

CAutoScrollHandler::RunState CAutoScrollHandler::State() {
  Locked locked(Lib());
  return {g_run.active,           g_run.heldMiddle,     g_run.native,           g_run.webView,
          g_run.axes,             g_run.verticalTarget, g_run.verticalBar,      g_run.horizontalTarget,
          g_run.horizontalBar,    g_run.timer,          g_run.anchor};
}

void CAutoScrollHandler::EndRun() {
  Locked locked(Lib());
  EndRunLocked(true);
}

void CAutoScrollHandler::OnUnload(bool processEnding) {
  Locked locked(Lib());
  if (processEnding) {
    EndRunLocked(false);
  } else {
    EndRun();
    KillRunTimer();
    // The windows' procedures go with the library.
    if (g_endWindow && GetWindowThreadProcessId(g_endWindow, nullptr) == GetCurrentThreadId()) {
      DestroyWindow(g_endWindow);
      g_endWindow = nullptr;
    }
    UnregisterClassW(kEndWindowClass, orn::GetModuleInstance());
    if (orn::CUniversalScrollWnd* mark = orn::AcquireUniversalScrollWnd()) {
      HWND window = mark->GetWindow();
      if (window && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) DestroyWindow(window);
      UnregisterClassW(L"QvUniversalWindow", orn::GetModuleInstance());
      orn::ReleaseUniversalScrollWnd(mark);
    }
  }
}

int CAutoScrollHandler::Execute(ActionContext* context) {
  if (!context || !context->device || context->pressState != 1) return 0;
  m_device = context->device;
  Locked locked(Lib());
  if (g_run.active) return 0;
  g_run.active = true;
  g_run.heldMiddle = false;
  const wchar_t* program = context->foregroundProgram.c_str();
  if (SameNoCase(program, L"acrord32.exe") || SameNoCase(program, L"acrobat.exe")) {
    MiddleButton(MOUSEEVENTF_MIDDLEDOWN);
    Sleep(50);
    g_run.heldMiddle = true;
    return 1;
  }
  GetCursorPos(&g_run.anchor);
  m_window = WindowFromPoint(g_run.anchor);
  g_run.top = TopLevelAncestor(m_window);
  g_run.tick = 1;
  m_speed = 50;
  g_run.native = g_run.webView = false;
  g_run.verticalTarget = g_run.verticalBar = g_run.horizontalTarget = g_run.horizontalBar = nullptr;
  g_run.verticalMinimum = g_run.horizontalMinimum = 0;
  const std::wstring cls = ClassOf(m_window);
  if (HasOwnScrollingMode(cls.c_str(), ClassOf(g_run.top).c_str(), program)) {
    MiddleButton(MOUSEEVENTF_MIDDLEDOWN);
    Sleep(50);
    MiddleButton(MOUSEEVENTF_MIDDLEUP);
    Sleep(50);
    g_run.native = true;
    g_run.axes = 0;
  } else {
    g_run.helper = std::make_unique<CScrollHelper>(true);
    if (SameNoCase(cls.c_str(), L"WebViewWindowClass")) {
      g_run.webView = true;
      g_run.axes = 3;
    } else {
      g_run.axes = 0;
      if (!g_run.helper->Attach(m_window)) {
        g_run.active = false;
        return 0;
      }
      orn::FreeScrollInfo& bars = g_run.helper->Bars();
      const bool vertical = bars.vertical.window != nullptr, horizontal = bars.horizontal.window != nullptr;
      if (!vertical && !horizontal) {
        g_run.active = false;
        return 0;
      }
      g_run.axes = vertical && horizontal ? 3 : horizontal ? 2 : 1;
      if (vertical) {
        g_run.verticalTarget = bars.verticalTarget;
        g_run.verticalBar = bars.vertical.window == bars.verticalTarget ? nullptr : bars.vertical.window;
        g_run.verticalMinimum = bars.vertical.minimum;
      }
      if (horizontal) {
        g_run.horizontalTarget = bars.horizontalTarget;
        g_run.horizontalBar = bars.horizontal.window == bars.horizontalTarget ? nullptr : bars.horizontal.window;
        g_run.horizontalMinimum = bars.horizontal.minimum;
      }
    }
    if (!StartMarks()) {
      g_run.active = false;
      return 0;
    }
    orn::NudgeCursor();
    g_run.timer = SetTimer(nullptr, 0, (kTimerPeriodBase - m_speed) / 2, &OnTimer);
    g_run.timerThread = GetCurrentThreadId();
  }
  EnsureEndWindow();
  g_run.running = this;
  g_run.listener = context->rawInput;
  if (g_run.listener) g_run.listener->AddListener(&OnRawInput);
  if (m_registration) m_device->UnregisterEvent(m_registration);
  m_registration = m_device->RegisterButtonCallback(0, 1, &OnDeviceButton, reinterpret_cast<ULONGLONG>(this));
  g_run.device = m_device;
  g_run.registration = &m_registration;
  return 1;
}

bool CAutoScrollHandler::StartMarks() {
  g_run.helper->SaveAndReplaceCursors(AnchorZoneCursor(g_run.axes));
  if (!m_anchor || !m_anchor->ChangeBitmap(AnchorMark(g_run.axes))) {
    g_run.helper->RestoreCursors();
    return false;
  }
  // A mark that cannot be made leaves the run without one.
  m_anchor->Show();
  return true;
}

int CAutoScrollHandler::Stop(ActionContext*) {
  Locked locked(Lib());
  if (!g_run.heldMiddle) return 1;
  g_run.active = false;
  g_run.heldMiddle = false;
  ReleaseHeldMiddle();
  return 1;
}

namespace {

ULONG OnDeviceButton(ULONGLONG, QD_EVENT_DATA*) {
  HWND window = nullptr;
  {
    Locked locked(Lib());
    window = g_endWindow;
  }
  if (!window || !PostMessageW(window, kEndRunMessage, 0, 0)) CAutoScrollHandler::EndRun();
  return 0;
}

void OnRawInput(ULONG, ULONG code, ULONG, const wchar_t*) {
  // The run's own arrows and wheel turns.
  if (code == 0 || code == VK_LEFT || code == VK_RIGHT || code == 0x400) return;
  CAutoScrollHandler::EndRun();
}

void CALLBACK OnTimer(HWND, UINT message, UINT_PTR id, DWORD) {
  Locked locked(Lib());
  if (!g_run.active || g_run.native || g_run.heldMiddle || id != g_run.timer) {
    KillTimer(nullptr, id);
    if (id == g_run.timer) g_run.timer = 0;
    return;
  }
  if (message != WM_TIMER) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  if (g_run.helper)
    g_run.helper->ReplaceCursors(DirectionCursor(orn::AutoScrollDirection(cursor, g_run.anchor, 15), g_run.axes));
  RECT top{};
  GetWindowRect(g_run.top, &top);
  const int vLevel = (g_run.axes & 1) ? orn::AutoScrollSpeedLevel(cursor.y, g_run.anchor.y, top.top, top.bottom) : 1;
  const int hLevel = (g_run.axes & 2) ? orn::AutoScrollSpeedLevel(cursor.x, g_run.anchor.x, top.left, top.right) : 1;
  if (!orn::AutoScrollTickDue(g_run.tick, vLevel, hLevel)) return;
  const int d = orn::AutoScrollDirection(cursor, g_run.anchor, 10);
  const bool up = d == 4 || d == 5 || d == 6, down = d == 2 || d == 7 || d == 8;
  const bool left = d == 1 || d == 6 || d == 8, right = d == 3 || d == 5 || d == 7;
  if (g_run.webView) {
    if (up || down) mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(down ? -WHEEL_DELTA : WHEEL_DELTA), 0);
    if (left || right) {
      const BYTE key = right ? VK_RIGHT : VK_LEFT;
      keybd_event(key, 0, 0, 0);
      Sleep(20);
      keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    }
    return;
  }
  if (up || down) {
    const int code = up ? (vLevel == 4 ? SB_PAGEUP : SB_LINEUP) : (vLevel == 4 ? SB_PAGEDOWN : SB_LINEDOWN);
    orn::AutoScrollPostStep(WM_VSCROLL, g_run.verticalTarget, g_run.verticalBar, vLevel, down, code,
                            g_run.verticalMinimum);
  }
  if (left || right) {
    const int code = left ? (hLevel == 4 ? SB_PAGELEFT : SB_LINELEFT) : (hLevel == 4 ? SB_PAGERIGHT : SB_LINERIGHT);
    orn::AutoScrollPostStep(WM_HSCROLL, g_run.horizontalTarget, g_run.horizontalBar, hLevel, right, code,
                            g_run.horizontalMinimum);
  }
}

}  // namespace

}  // namespace pluggins
