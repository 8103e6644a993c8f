#include "AutoScroll.h"

#include <algorithm>
#include <cwchar>
#include <new>

#include "ActionHubModule.h"
#include "ExclusiveInput.h"
#include "HandlerHelpLauncher.h"
#include "Launch.h"
#include "ProcessFinder.h"

namespace orn {

namespace {

constexpr ULONG kMoveEvent = 0x1000001;
constexpr ULONG kWheelEvent = 0x1000002;
constexpr ULONG kCallbackFlags = 0x20002;

struct ModeResources {
  int bitmap;
  int startCursor;
};
// By scroll mode 1 vertical, 2 horizontal, 3 both.
const ModeResources kModes[4] = {{0, 0}, {15054, 15048}, {15052, 15032}, {15050, 15025}};
// By direction code 1 to 8.
const int kDirectionCursors[9] = {0, 15027, 15041, 15030, 15033, 15035, 15039, 15044, 15046};

// One automatic scroll at a time in the library; the timer procedure has
// no context and reads this directly. All on the handler's thread, except
// the stopped flag, which the device layer's thread sets.
POINT g_anchorPoint{};
HWND g_topLevel = nullptr;
HWND g_verticalTarget = nullptr, g_verticalBar = nullptr;
HWND g_horizontalTarget = nullptr, g_horizontalBar = nullptr;
int g_mode = 0;
int g_verticalLevel = 0, g_horizontalLevel = 0;
UINT_PTR g_timerId = 0;
std::atomic<bool> g_stopped{false};
bool g_native = false;
CFreeScrollMacro* g_locator = nullptr;
int g_tick = 1;
// The one object whose run the state above is: another object neither
// starts over it nor stops it.
CHandlerAutoScroll* g_runner = nullptr;

bool SameText(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

std::wstring ClassOf(HWND window) {
  wchar_t name[260] = {};
  GetClassNameW(window, name, 260);
  return name;
}

HWND Outermost(HWND window) {
  HWND last = window;
  for (HWND w = window ? GetParent(window) : nullptr; w; w = GetParent(w)) last = w;
  return last;
}

}  // namespace

UINT AutoScrollTimerPeriod(int speed) {
  // The panel's range: a larger stored value would wrap into a period that
  // never fires.
  return static_cast<UINT>(120 - std::clamp(speed, 0, 100)) >> 1;
}

int AutoScrollDirectionCursor(int code, int mode) {
  if (code >= 1 && code <= 8) return kDirectionCursors[code];
  return mode >= 1 && mode <= 3 ? kModes[mode].startCursor : 0;
}

// ---------------------------------------------------------------------------
const CSpeedSliderPanel::Layout kAutoPanel = {
    CHandlerAutoScrollSettingsDialog::IDD, CHandlerAutoScrollSettingsDialog::IDC_SPEED,
    CHandlerAutoScrollSettingsDialog::IDC_SECOND, 0, 100, 10, L"IDS_AUTOSCROLL_CONTROL", {15053, 17063, 15052}};

CHandlerAutoScrollSettingsDialog::CHandlerAutoScrollSettingsDialog(IXMLSaved* owner)
    : CSpeedSliderPanel(owner, kAutoPanel) {}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerAutoScroll::EndWindow, CHiddenWnd)
  ON_MESSAGE(CHandlerAutoScroll::kEndMessage, OnEnd)
END_MESSAGE_MAP()

LRESULT CHandlerAutoScroll::EndWindow::OnEnd(WPARAM, LPARAM) {
  if (handler) handler->EndScroll();
  return 0;
}

IMacro* CHandlerAutoScroll::Create() {
  auto* handler = new (std::nothrow) CHandlerAutoScroll;
  return handler ? static_cast<IMacro*>(static_cast<IHandler*>(handler)) : nullptr;
}

UINT_PTR CHandlerAutoScroll::TimerId() { return g_timerId; }
bool CHandlerAutoScroll::IsNative() { return g_native; }

CHandlerAutoScroll::CHandlerAutoScroll() : m_panel(this) {
  m_anchor = AcquireUniversalScrollWnd();
  DefineParamInt(L"Speed", 50);
  m_endWindow.handler = this;
  m_endWindow.Create(nullptr, nullptr);
}

CHandlerAutoScroll::~CHandlerAutoScroll() {
  EndScroll();
  m_endWindow.handler = nullptr;
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
}

void CHandlerAutoScroll::Release() {
  EndScroll();
  // The shared anchor is another running object's to hide.
  if (m_anchor && !g_runner) m_anchor->Hide();
  ReleaseUniversalScrollWnd(m_anchor);
  m_anchor = nullptr;
  delete this;
}

int CHandlerAutoScroll::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"AutoScroll\"  ";
  return 1;
}

int CHandlerAutoScroll::Go(const wchar_t*, ITrigger* trigger) {
  IDevice* device = trigger ? trigger->GetDevice() : nullptr;
  if (m_running || g_runner || !device) return 0;
  m_device = device;
  g_stopped = false;
  device->SetSettleTime(false, GetTickCount());
  GetCursorPos(&g_anchorPoint);
  m_virtual = g_anchorPoint;
  m_underCursor = WindowFromPoint(g_anchorPoint);
  g_topLevel = Outermost(m_underCursor);
  g_tick = 1;
  if (!GetParamInt(L"Speed", m_speed)) m_speed = 50;
  auto* pointing = dynamic_cast<IPointingDevice*>(device);
  if (!pointing) {
    device->SetSettleTime(true, 0);
    return 0;
  }
  g_native = false;
  if (StartNative()) {
    DWORD process = 0, foreground = 0;
    GetWindowThreadProcessId(m_underCursor, &process);
    GetWindowThreadProcessId(GetForegroundWindow(), &foreground);
    if (process != foreground) BringProcessToForeground(process, nullptr);
  } else {
    if (SameText(m_processName, L"illustrator.exe")) {
      device->SetSettleTime(true, 0);
      return 0;
    }
    g_mode = 0;
    g_verticalTarget = g_verticalBar = g_horizontalTarget = g_horizontalBar = nullptr;
    CreateFreeScroll();
    if (!InitFreeScroll(m_underCursor)) {
      device->SetSettleTime(true, 0);
      return 1;
    }
    g_locator = m_freeScroll;
    if (!ChooseTargets()) {
      device->SetSettleTime(true, 0);
      return 1;
    }
  }
  if (!Start(pointing)) device->SetSettleTime(true, 0);
  return 1;
}

int CHandlerAutoScroll::Stop(const wchar_t*, ITrigger*, int) {
  EndScroll();
  return 1;
}

void CHandlerAutoScroll::Cancel(ITrigger*) { Stop(nullptr, nullptr, 0); }

bool CHandlerAutoScroll::SupportsNativeAutoScroll(HWND window) {
  m_processName.clear();
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  CStdStr<wchar_t> name;
  if (CProcessFinder* finder = CProcessFinder::Instance(false); finder && finder->GetProcessName(process, name))
    m_processName = name.c_str();
  const std::wstring cls = ClassOf(window);
  if (SameText(cls, L"Internet Explorer_Server") || cls.find(L"QPChildWnd") != std::wstring::npos) return true;
  if (cls.find(L"_WwG") != std::wstring::npos)
    return SameText(ClassOf(Outermost(window)), L"OpusApp") || SameText(m_processName, L"outlook.exe");
  if (SameText(cls, L"NS_AE_WindowClass")) return true;
  if (SameText(cls, L"MozillaWindowClass"))
    return SameText(m_processName, L"firefox.exe") || SameText(m_processName, L"navigator.exe");
  return SameText(cls, L"EXCEL6") || SameText(cls, L"EXCEL7") || SameText(cls, L"OperaWindowClass");
}

bool CHandlerAutoScroll::StartNative() {
  if (!SupportsNativeAutoScroll(m_underCursor)) {
    g_native = false;
    return false;
  }
  mouse_event(MOUSEEVENTF_MIDDLEDOWN, 0, 0, 0, 0);
  Sleep(10);
  mouse_event(MOUSEEVENTF_MIDDLEUP, 0, 0, 0, 0);
  g_native = true;
  return true;
}

bool CHandlerAutoScroll::ChooseTargets() {
  ScrollInfo& bars = m_freeScroll->Bars();
  const bool v = bars.vertical.window != nullptr, h = bars.horizontal.window != nullptr;
  if (v) {
    g_verticalTarget = bars.verticalTarget;
    g_verticalBar = bars.vertical.window == bars.verticalTarget ? nullptr : bars.vertical.window;
  }
  if (h) {
    g_horizontalTarget = bars.horizontalTarget;
    g_horizontalBar = bars.horizontal.window == bars.horizontalTarget ? nullptr : bars.horizontal.window;
  }
  g_mode = (v ? 1 : 0) | (h ? 2 : 0);
  return g_mode != 0;
}

bool CHandlerAutoScroll::ShowAnchorAndCursors(int mode) {
  if (CursorReplacementDisabled()) return false;
  ReplaceSystemCursors(AutoScrollDirectionCursor(0, mode));
  if (mode < 1 || mode > 3) return true;
  if (m_anchor && m_anchor->ChangeBitmap(kModes[mode].bitmap) && m_anchor->Show()) return true;
  RestoreSystemCursors();
  return false;
}

bool CHandlerAutoScroll::Start(IPointingDevice* device) {
  if (!g_native && !ShowAnchorAndCursors(g_mode)) return false;
  const ULONGLONG context = reinterpret_cast<ULONGLONG>(static_cast<IHandler*>(this));
  m_buttonRegistration = device->RegisterButtonCallback(0, 1, &OnButtonEvent, context, kCallbackFlags);
  if (!m_buttonRegistration) {
    // Nothing runs: the marks of a run go again.
    if (!g_native) {
      m_anchor->Hide();
      RestoreSystemCursors();
    }
    return false;
  }
  if (g_native) {
    m_wheelRegistration = device->RegisterWheelCallback(0, &OnWheel, context, kCallbackFlags);
    m_running = true;
    g_runner = this;
    return true;
  }
  m_moveRegistration = device->RegisterMoveCallback(&OnMove, context, kCallbackFlags);
  if (!m_moveRegistration) {
    device->UnregisterButtonEvent(m_buttonRegistration);
    m_buttonRegistration = 0;
    m_anchor->Hide();
    RestoreSystemCursors();
    return false;
  }
  NudgeCursor();
  g_timerId = SetTimer(nullptr, 1, AutoScrollTimerPeriod(m_speed), &TimerProc);
  SetExclusiveHook(this, 1);
  m_running = true;
  g_runner = this;
  return true;
}

ULONG CHandlerAutoScroll::OnButtonEvent(ULONGLONG context, DeviceEventRecord* event) {
  if (event && static_cast<ULONG>(event->EventType) == kWheelEvent) return 1;
  g_stopped = true;
  if (!context) return 0;
  // The timer and the registrations belong to the handler's thread.
  auto* handler = dynamic_cast<CHandlerAutoScroll*>(reinterpret_cast<IHandler*>(context));
  if (handler) ::PostMessageW(handler->m_endWindow.GetSafeHwnd(), kEndMessage, 0, 0);
  return 1;
}

ULONG CHandlerAutoScroll::OnMove(ULONGLONG context, DeviceEventRecord* event) {
  if (!g_stopped && event && static_cast<ULONG>(event->EventType) == kMoveEvent && context) {
    if (auto* handler = dynamic_cast<CHandlerAutoScroll*>(reinterpret_cast<IHandler*>(context))) {
      const auto param = static_cast<ULONG>(event->Param);
      handler->UpdateCursor(static_cast<SHORT>(LOWORD(param)), static_cast<SHORT>(HIWORD(param)));
    }
  }
  return 1;
}

ULONG CHandlerAutoScroll::OnWheel(ULONGLONG, DeviceEventRecord*) { return 1; }

int CHandlerAutoScroll::MovementDirection(int dx, int dy) {
  if (!dx && !dy) return 0;
  m_virtual.x += dx;
  m_virtual.y += dy;
  const int code = AutoScrollDirection(m_virtual, g_anchorPoint, 15);
  switch (g_mode) {
    case 1:
      return code == 4 || code == 5 || code == 6 ? 4 : code == 2 || code == 7 || code == 8 ? 2 : 0;
    case 2:
      return code == 1 || code == 6 || code == 8 ? 1 : code == 3 || code == 5 || code == 7 ? 3 : 0;
    case 3:
      return code;
    default:
      return 0;
  }
}

void CHandlerAutoScroll::UpdateCursor(int dx, int dy) {
  const int id = AutoScrollDirectionCursor(MovementDirection(dx, dy), g_mode);
  // The system ids of the normal arrow, not-allowed, hand, I-beam, wait.
  for (DWORD system : {32512u, 32648u, 32649u, 32513u, 32514u}) SetSystemCursorFrom(LoadScrollCursor(id, nullptr), system);
  SetCursorPos(m_virtual.x, m_virtual.y);
}

void CALLBACK CHandlerAutoScroll::TimerProc(HWND, UINT message, UINT_PTR, DWORD) {
  if (message != WM_TIMER || g_stopped) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  RECT top{};
  GetWindowRect(g_topLevel, &top);
  if (g_mode == 1 || g_mode == 3) g_verticalLevel = AutoScrollSpeedLevel(cursor.y, g_anchorPoint.y, top.top, top.bottom);
  if (g_mode == 2 || g_mode == 3)
    g_horizontalLevel = AutoScrollSpeedLevel(cursor.x, g_anchorPoint.x, top.left, top.right);
  if (g_mode == 1) g_horizontalLevel = 1;
  if (g_mode == 2) g_verticalLevel = 1;
  if (!AutoScrollTickDue(g_tick, g_verticalLevel, g_horizontalLevel)) return;
  const int direction = AutoScrollDirection(cursor, g_anchorPoint, 10);
  const bool up = direction == 4 || direction == 5 || direction == 6;
  const bool down = direction == 2 || direction == 7 || direction == 8;
  const bool left = direction == 1 || direction == 6 || direction == 8;
  const bool right = direction == 3 || direction == 5 || direction == 7;
  const int vMinimum = g_locator ? g_locator->Bars().vertical.minimum : 0;
  const int hMinimum = g_locator ? g_locator->Bars().horizontal.minimum : 0;
  if (up || down) {
    const int code = up ? (g_verticalLevel == 4 ? SB_PAGEUP : SB_LINEUP)
                        : (g_verticalLevel == 4 ? SB_PAGEDOWN : SB_LINEDOWN);
    AutoScrollPostStep(WM_VSCROLL, g_verticalTarget, g_verticalBar, g_verticalLevel, down, code, vMinimum);
  }
  if (left || right) {
    const int code = left ? (g_horizontalLevel == 4 ? SB_PAGELEFT : SB_LINELEFT)
                          : (g_horizontalLevel == 4 ? SB_PAGERIGHT : SB_LINERIGHT);
    AutoScrollPostStep(WM_HSCROLL, g_horizontalTarget, g_horizontalBar, g_horizontalLevel, right, code, hMinimum);
  }
}

int CHandlerAutoScroll::EndScroll() {
  if (!m_running) return 0;
  g_stopped = true;
  if (m_device) {
    m_device->SetSettleTime(true, 0);
    if (!g_native) {
      if (g_timerId) KillTimer(nullptr, g_timerId);
      g_timerId = 0;
      RemoveExclusiveHook();
      for (RegistrationHandle* r : {&m_buttonRegistration, &m_moveRegistration}) {
        if (*r) m_device->UnregisterButtonEvent(*r);
        *r = 0;
      }
      if (m_anchor) m_anchor->Hide();
      RestoreSystemCursors();
      NudgeCursor();
    } else {
      mouse_event(MOUSEEVENTF_MIDDLEUP, 0, 0, 0, 0);
      for (RegistrationHandle* r : {&m_buttonRegistration, &m_wheelRegistration}) {
        if (*r) m_device->UnregisterButtonEvent(*r);
        *r = 0;
      }
    }
    g_native = false;
  }
  m_running = false;
  if (g_runner == this) g_runner = nullptr;
  return 1;
}

int CHandlerAutoScroll::CreateConfigWindow(CWnd* parent, int x, int y) {
  return ShowEmbeddedPanel(m_panel, CHandlerAutoScrollSettingsDialog::IDD, parent, x, y);
}

int CHandlerAutoScroll::DestroyConfigWindow() {
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
  return 1;
}

CWnd* CHandlerAutoScroll::GetConfigWindow() { return &m_panel; }

}  // namespace orn
