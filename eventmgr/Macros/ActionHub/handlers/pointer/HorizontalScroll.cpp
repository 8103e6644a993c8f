/*
 * Scrolls the window under the cursor sideways for a held tilt button, a direction command or a
 * series of analog amounts. Go reads the argument and settings, has PrepareTarget pick one way of
 * scrolling for that window, then has ComputeScrollCode turn the set interval into a code, a step
 * and a period. Tick repeats DoScroll and Accelerate from the timer until Stop undoes what the
 * chosen way left pending. Arguments starting with '*' skip this set-up and go to OnAnalogTilt, so
 * they need an earlier Go that found a target. The settings panel only stores values, which take
 * effect at the next Go.
 */
#include "HorizontalScroll.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <new>

#include "ActionHubModule.h"
#include "HandlerHelpLauncher.h"
#include "ProcessFinder.h"
#include "TarvLog.h"
#include "TiltCurves.h"
#include "TiltSteps.h"

namespace orn {

namespace {

// Shared by every horizontal-scroll handler, on the event manager's thread.
int g_currentPeriod = 0;
DWORD g_lastStep = 0;           // tick count of the last paced step
// The window in front when a direction run began. A repeated command continues the run only while
// this window stays there; otherwise the target is looked up again.
HWND g_directionForeground = nullptr;
// Kept at 15 or more by Go, so that AnalogFactor stays between 0.25 and 1.
int g_baseInterval = 15;        // of analog tilt
bool g_transformBound = false;

constexpr int kStopTimerMs = 500;

// The library's own digital-pen programs, whose list windows and forms
// scroll bars are driven directly.
const wchar_t* const kPenPrograms[] = {L"TarvPenNotes.exe", L"TarvPenSketch.exe", L"TarvPenSync.exe",
                                       L"TarvPenCapture.exe"};

bool Same(const wchar_t* a, const wchar_t* b) { return _wcsicmp(a, b) == 0; }
bool OneOf(const CStdStr<wchar_t>& name, std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* n : names)
    if (Same(name.c_str(), n)) return true;
  return false;
}

int ReadInt(IXMLSaved* saved, const wchar_t* name) {
  int value = 0;
  if (saved) saved->GetParamInt(name, value);
  return value;
}
bool ReadBool(IXMLSaved* saved, const wchar_t* name) {
  bool value = false;
  if (saved) saved->GetParamBool(name, value);
  return value;
}

// Packs the cursor's screen position, x in the low word and y in the high word, as wheel messages
// expect. Negative coordinates of a monitor left of or above the primary one survive as signed
// 16-bit words.
LPARAM CursorParam() {
  POINT cursor{};
  GetCursorPos(&cursor);
  return MAKELPARAM(cursor.x, cursor.y);
}

}  // namespace

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerHorzScrollSettingsDlg, ornxml::CXMLDialog)
  ON_MESSAGE(WM_HSCROLL, OnHScroll)
END_MESSAGE_MAP()

CHandlerHorzScrollSettingsDlg::CHandlerHorzScrollSettingsDlg(CWnd* parent, int, int, CHandlerHorizontalScroll* handler,
                                                             int minimum, int maximum)
    : CXMLDialog(GetXMLParser(), IDD, parent), m_minimum(minimum), m_maximum(maximum), m_handler(handler) {}

void CHandlerHorzScrollSettingsDlg::SetElapseTime(IXMLSaved* handler, int value) {
  handler->SetParamUInt(L"ElapseTime", static_cast<DWORD>(value));
  handler->OnParamsLoaded();
}

void CHandlerHorzScrollSettingsDlg::SetAcceleration(IXMLSaved* handler, int value) {
  handler->SetParamUInt(L"Acceleration", static_cast<DWORD>(value));
  handler->OnParamsLoaded();
}

BOOL CHandlerHorzScrollSettingsDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_HORZ_SCROLL_SETTINGS"));
  m_speedSlider = GetDlgItem(IDC_SPEED);
  m_accelerationSlider = GetDlgItem(IDC_ACCELERATION);
  if (m_handler) {
    int value = 0;
    m_handler->GetParamInt(L"ElapseTime", value);
    m_maximum = 200;
    m_minimum = 1;
    // Gives a step of 199 / 9 = 22, so the slider runs from 1 / 22 = 0 to 200 / 22 = 9. An
    // ElapseTime of 100 becomes 201 - 100 = 101 and shows at position 4.
    m_step = (m_maximum - m_minimum) / 9;
    // A short interval is a high slider value.
    m_speedValue = m_minimum + m_maximum - value;
    ::SendMessageW(m_speedSlider, TBM_SETRANGE, FALSE, MAKELPARAM(m_minimum / m_step, m_maximum / m_step));
    ::SendMessageW(m_speedSlider, TBM_SETPOS, TRUE, m_speedValue / m_step);
  }
  ::SendMessageW(m_accelerationSlider, TBM_SETRANGE, FALSE, MAKELPARAM(0, 5));
  if (m_handler) {
    m_acceleration = 0;
    m_handler->GetParamInt(L"Acceleration", m_acceleration);
    m_acceleration = std::clamp(m_acceleration, 0, 5);
    ::SendMessageW(m_accelerationSlider, TBM_SETPOS, TRUE, m_acceleration);
    // With a scroll notifier, tilt buttons 7 and 8 take the analog path, whose timer ticks do not
    // accelerate, so the acceleration controls are hidden.
    IDevice* device = m_handler->Device();
    if (device && device->GetHScrollNotifier()) {
      for (int id : {static_cast<int>(IDC_ACCELERATION), static_cast<int>(IDC_NO_ACCELERATION),
                     static_cast<int>(IDC_MAX_ACCELERATION)})
        ::ShowWindow(GetDlgItem(id), SW_HIDE);
    }
  }
  UpdateData(FALSE);
  return TRUE;
}

void CHandlerHorzScrollSettingsDlg::DoDataExchange(CDataExchange* dx) {
  CXMLDialog::DoDataExchange(dx);
  m_speedSlider = GetDlgItem(IDC_SPEED);
  m_accelerationSlider = GetDlgItem(IDC_ACCELERATION);
}

// lParam holds the slider that moved and is null for a window's own scroll bar, which is ignored.
// Any slider other than the speed one is taken for acceleration.
LRESULT CHandlerHorzScrollSettingsDlg::OnHScroll(WPARAM, LPARAM lParam) {
  const auto slider = reinterpret_cast<HWND>(lParam);
  if (slider == m_speedSlider) {
    if (m_handler) {
      const int p = static_cast<int>(::SendMessageW(m_speedSlider, TBM_GETPOS, 0, 0));
      // Reverses the mapping of OnInitDialog: position 0 gives 201, clamped to 200, and position 9
      // gives 201 - 198 = 3, an interval at which ComputeScrollCode may switch to page steps.
      const int interval = std::clamp(m_minimum + m_maximum - m_step * p, m_minimum, m_maximum);
      SetElapseTime(m_handler, std::abs(interval));
    }
  } else if (slider) {
    m_acceleration = static_cast<int>(::SendMessageW(slider, TBM_GETPOS, 0, 0));
    if (m_handler) SetAcceleration(m_handler, m_acceleration);
  }
  return 0;
}

// ---------------------------------------------------------------------------
IMacro* CHandlerHorizontalScroll::Create() {
  auto* handler = new (std::nothrow) CHandlerHorizontalScroll;
  return handler ? static_cast<IMacro*>(static_cast<IHandler*>(handler)) : nullptr;
}

// The dialog's limits of -1 are placeholders that OnInitDialog replaces. The tilt transform is
// bound once, by the first handler constructed.
CHandlerHorizontalScroll::CHandlerHorizontalScroll() : m_dialog(nullptr, 0, 0, this, -1, -1) {
  m_timer.Create(nullptr, nullptr);
  DefineParamBool(L"Right", true);
  DefineParamInt(L"ElapseTime", 100);
  DefineParamInt(L"Acceleration", 0);
  DefineParamBool(L"Repeat", true);
  if (!g_transformBound) {
    BindTiltTransform();
    g_transformBound = true;
  }
}

CHandlerHorizontalScroll::~CHandlerHorizontalScroll() {
  if (m_device) {
    // Another handler may have become active on the device since, and then the slot must stay as
    // it is.
    if (m_device->GetActiveHandler() == this) {
      m_device->SetActiveHandler(nullptr);
      UndoRegistrations();
    }
    // The trigger calls the device's scroll receiver: never a handler gone.
    if (auto* pointing = dynamic_cast<IPointingDevice*>(m_device))
      if (pointing->GetHelperObject() == static_cast<IHandler*>(this)) pointing->SetHelperObject(nullptr);
  }
  if (m_dialog.GetSafeHwnd()) m_dialog.DestroyWindow();
}

void CHandlerHorizontalScroll::Release() {
  // The timer carries this object as a raw pointer, so it has to be shut down before the delete or
  // a late tick would use freed memory.
  m_timer.Shutdown();
  delete this;
}

int CHandlerHorizontalScroll::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"HorizontalScroll\"  ";
  return 1;
}

ULONG CHandlerHorizontalScroll::IgnoreButton(ULONGLONG, DeviceEventRecord*) { return 1; }

// Needs m_device to be still the device the handles came from. Each handle is zeroed, so a second
// call does nothing.
void CHandlerHorizontalScroll::UndoRegistrations() {
  for (RegistrationHandle& r : m_registrations) {
    if (r && m_device) m_device->UnregisterButtonEvent(r);
    r = 0;
  }
}

// Finds the handler bound to the device's horizontal scroll button and falls back to this one as
// soon as a link in that chain is missing. Go takes ElapseTime, Acceleration and Repeat from the
// result, while Right is read from this handler itself.
IXMLSaved* CHandlerHorizontalScroll::SettingsHandler() {
  if (!m_device) return this;
  bool flag = false;
  ITriggerState* state = nullptr;
  IButton* button = m_device->FindHScrollButton(flag, state, nullptr);
  ITrigger* trigger = button ? button->GetTrigger() : nullptr;
  IEventMgr* host = m_host ? m_host : (trigger ? trigger->GetHost() : nullptr);
  IHandler* handler = trigger && host ? host->FindTriggerHandler(trigger, L"ButtonDownUp", false) : nullptr;
  return handler ? static_cast<IXMLSaved*>(handler) : this;
}

void CHandlerHorizontalScroll::StartTimer(int period) {
  m_timer.KillTimer();
  m_timer.StartTimer(period, &CHandlerHorizontalScroll::HorizontalScrollTick, reinterpret_cast<long long>(this));
}

// Takes three kinds of argument: "*40" is an analog amount, "/" and "/-" are direction commands to
// the right and left, and anything else starts a held-button scroll. Returns 0 only when no way to
// scroll the window is found.
int CHandlerHorizontalScroll::Go(const wchar_t* argument, ITrigger* trigger) {
  const wchar_t* text = argument ? argument : L"";
  if (text[0] == L'*' && (iswdigit(text[1]) || text[1] == L'-')) {
    m_directionMode = false;
    OnAnalogTilt(static_cast<int>(wcstol(text + 1, nullptr, 10)));
    return 1;
  }
  if (text[0] == L'/') {
    const bool right = text[1] != L'-';
    if (!m_directionMode) {
      m_directionMode = true;
      m_repeat = false;
      m_right = right;
    } else if (right == m_right && GetForegroundWindow() == g_directionForeground) {
      m_timer.KillTimer();
      Tick();
      m_timer.StartTimer(kStopTimerMs, &CHandlerHorizontalScroll::HorizontalScrollStopTimerProc,
                         reinterpret_cast<long long>(this));
      return 1;
    } else {
      m_right = right;
    }
    g_directionForeground = GetForegroundWindow();
    // Zero lets Paced accept the first step without waiting for the interval.
    g_lastStep = 0;
  } else {
    m_directionMode = false;
  }

  m_accelerationEnabled = true;
  // Above each threshold in ThumbMove, so the first small step moves the thumb at once rather than
  // after several ticks.
  m_thumbSubCounter = 100;
  POINT cursor{};
  GetCursorPos(&cursor);
  // Fixed for the whole run: moving the mouse later changes the coordinates sent with wheel
  // messages, but not the window that gets them.
  m_startWindow = WindowFromPoint(cursor);
  m_interval = 0;

  ITrigger* ownerTrigger = m_owner ? m_owner->GetTrigger() : nullptr;
  m_device = ownerTrigger ? ownerTrigger->GetDevice() : nullptr;
  IXMLSaved* settings = this;
  if (m_device) {
    // A direction command has no button held down, so it neither becomes the active handler nor
    // registers for other buttons.
    if (!m_directionMode) {
      m_device->SetActiveHandler(this);
      const auto context = reinterpret_cast<ULONGLONG>(this);
      m_registrations[0] = m_device->RegisterButtonCallback(1, 3, &IgnoreButton, context, 0x20002);
      m_registrations[1] = m_device->RegisterButtonCallback(2, 3, &IgnoreButton, context, 0x20002);
      // Number 3 is left out when the owner has that number itself.
      if (m_owner->GetNumber() != 3)
        m_registrations[2] = m_device->RegisterButtonCallback(3, 3, &IgnoreButton, context, 0x20002);
    }
    settings = SettingsHandler();
  }
  int interval = ReadInt(settings, L"ElapseTime");
  // Brings the setting into 1 to 200; a missing or zero value becomes 1, the fastest.
  m_interval = interval > 200 ? 200 : (interval < 2 ? 1 : interval);
  g_baseInterval = std::max(m_interval, 15);
  m_accelerationLevel = std::clamp(ReadInt(settings, L"Acceleration"), 0, 5);
  // In direction mode both values were already set from the argument and must not be overwritten.
  if (!m_directionMode) {
    m_right = true;
    GetParamBool(L"Right", m_right);
    m_repeat = ReadBool(settings, L"Repeat");
  }

  // Has to be settled before ComputeScrollCode, which chooses its code by it.
  m_tiltNotifier = nullptr;
  IButton* button = trigger ? trigger->GetButton() : nullptr;
  if (m_device && button && (button->GetNumber() == 7 || button->GetNumber() == 8))
    m_tiltNotifier = m_device->GetHScrollNotifier();

  if (!PrepareTarget()) {
    if (m_device) {
      m_device->SetActiveHandler(nullptr);
      UndoRegistrations();
    }
    m_directionMode = false;
    return 0;
  }
  m_accelerationCounter = m_decayCounter = 0;
  // Must follow PrepareTarget, since the modes decide the code. It may also replace m_interval and
  // set m_thumbStep.
  m_scrollCode = ComputeScrollCode();

  // No step is made here: the steps come with the analog amounts, for which this handler is made
  // the device's helper object.
  if (m_tiltNotifier) {
    m_repeat = false;
    if (auto* pointing = dynamic_cast<IPointingDevice*>(m_device))
      pointing->SetHelperObject(static_cast<IHandler*>(this));
  } else {
    Tick();
    m_interval = std::max(m_interval, 15);
    // Recording the period here keeps the next Tick from restarting the timer for an unchanged
    // interval.
    g_currentPeriod = m_interval;
    if (m_repeat) {
      StartTimer(m_interval);
    } else {
      // A run without repeat makes a second step at once. In direction mode Paced drops it if the
      // interval has not yet passed.
      Tick();
      m_timer.StartTimer(kStopTimerMs, &CHandlerHorizontalScroll::HorizontalScrollStopTimerProc,
                         reinterpret_cast<long long>(this));
    }
  }
  return 1;
}

// Probes with a real wheel message of one notch, 120 in the high word for right and 0xFF88, which
// is -120, for left. A window that supports it may therefore scroll already during the test. No
// reply within 100 ms, or a zero reply, counts as no support.
bool CHandlerHorizontalScroll::AppSupportsNativeTilt() {
  TARVLOG(logINFO, L"AppSupportsNativeTilt") << L"testing";
  DWORD_PTR answer = 0;
  const WPARAM wParam = m_right ? 0x00780000 : 0xFF880000;
  if (!SendMessageTimeoutW(m_startWindow, WM_MOUSEHWHEEL, wParam, CursorParam(), SMTO_NORMAL, 100, &answer))
    return false;
  return answer != 0;
}

bool CHandlerHorizontalScroll::AppSupportsRawMouseEvent(const wchar_t* className) {
  TARVLOG(logINFO, L"AppSupportsRawMouseEvent") << L"testing";
  if (Same(className, L"TosAVApp")) return true;
  if (!Same(className, L"WebViewWindowClass")) return false;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&version)) return false;
#pragma GCC diagnostic pop
  // Major version 6 spans Windows Vista to 8.1. Later systems also report 6.2 to a program whose
  // manifest does not declare them, so the manifest affects this answer.
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 6;
}

bool CHandlerHorizontalScroll::MatchKnownWindowClass(const wchar_t* className) {
  if (OneOf(m_processName, {L"chrome.exe", L"Corel Paint Shop Pro Photo.exe"})) return true;
  for (const wchar_t* known : {L"MozillaWindowClass", L"NS_AE_WindowClass", L"Frames2", L"OperaWindowClass",
                               L"QPChildWnd", L"EXCELB", L"WebViewWindowClass", L"Internet Explorer_Server",
                               L"Rilmo", L"Medivane Rilmo GDI Class"})
    if (Same(className, known)) return true;
  return false;
}

// Looks among the children of the start window's grandparent. The first bar there that is not
// vertical decides: if it is hidden or is the start window itself, the search fails without trying
// the next. The class is matched by substring because Windows Forms adds a suffix to its class
// names.
bool CHandlerHorizontalScroll::FindFormsScrollBar() {
  HWND parent = GetParent(m_startWindow);
  HWND grandparent = parent ? GetParent(parent) : nullptr;
  if (!grandparent) return false;
  for (HWND child = GetWindow(grandparent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[260] = {};
    GetClassNameW(child, cls, 260);
    if (!wcsstr(cls, L"WindowsForms10.SCROLLBAR.app") || (GetWindowLongPtrW(child, GWL_STYLE) & SBS_VERT)) continue;
    if (child == m_startWindow || !IsWindowVisible(child)) return false;
    m_target = m_startWindow;
    m_bar = child;
    return true;
  }
  return false;
}

// Clears the previous choice, then tries the ways in order, the first match winning. If no mode
// flag is set on a return of 1, DoScroll posts plain scroll messages to m_target.
int CHandlerHorizontalScroll::PrepareTarget() {
  m_keyMode = m_zoomMode = m_zoomToggle = m_pageMode = m_rawWheelMode = 0;
  m_nativeMode = m_thumbMode = false;
  m_target = m_bar = nullptr;
  m_barRecord = nullptr;
  m_thumbStep = 0;
  HWND window = m_startWindow;
  if (!window) return 0;
  if (AppSupportsNativeTilt()) {
    m_nativeMode = true;
    return 1;
  }
  wchar_t cls[260] = {};
  GetClassNameW(window, cls, 260);
  if (AppSupportsRawMouseEvent(cls)) {
    m_rawWheelMode = 1;
    return 1;
  }
  m_processName.clear();
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  // Without a finder the name stays empty, and only the window class can still match.
  if (CProcessFinder* finder = CProcessFinder::Instance(false)) finder->GetProcessName(pid, m_processName);
  if (MatchKnownWindowClass(cls)) {
    m_target = window;
    m_keyMode = 1;
    // If a document element is attached, document mode takes precedence over the key mode set
    // above; otherwise the arrow keys remain in use.
    if (Same(cls, L"Internet Explorer_Server")) m_document.Attach(window);
    return 1;
  }
  for (const wchar_t* pen : kPenPrograms) {
    if (!Same(m_processName.c_str(), pen)) continue;
    // m_bar stays null here, so BarParam gives 0, which stands for the list window's own scroll
    // bar.
    if (wcsstr(cls, L"WindowsForms10.SysListView32.app")) {
      m_target = window;
      return 1;
    }
    if (FindFormsScrollBar()) return 1;
    // A pen program without a usable bar still goes through the general search below.
    break;
  }
  CreateFreeScroll();
  wchar_t foregroundClass[260] = {};
  GetClassNameW(GetForegroundWindow(), foregroundClass, 260);
  if (Same(foregroundClass, L"Net UI Tool Window") || !InitFreeScroll(window)) return 0;
  // Points into m_freeScroll, so it is valid only as long as that object is.
  m_barRecord = &m_freeScroll->Bars();
  if (!m_barRecord->horizontal.window) {
    m_barRecord = nullptr;
    return 0;
  }
  m_target = m_barRecord->horizontalTarget ? m_barRecord->horizontalTarget : window;
  m_bar = m_barRecord->horizontal.window;
  wchar_t barClass[260] = {};
  GetClassNameW(m_bar, barClass, 260);
  // System classes such as the dialog class #32770 begin with '#'. Such a window is not a bar
  // control, so m_bar is cleared and the messages carry 0 in its place.
  if (barClass[0] == L'#') {
    m_bar = nullptr;
    return 1;
  }
  // These programs set no mode on purpose of the branch order: they get plain scroll messages
  // instead of thumb moves.
  if (OneOf(m_processName, {L"winword.exe", L"outlook.exe", L"visio.exe", L"powerpnt.exe", L"excel.exe",
                            L"moviemk.exe", L"msimn.exe", L"explorer.exe"})) {
  } else if (Same(m_processName.c_str(), L"rundll32.exe")) {
    // Read only by ComputeTiltScrollCode, so it affects analog tilt and not the ordinary timer
    // steps.
    m_pageMode = 1;
  } else if (Same(m_processName.c_str(), L"illustrator.exe")) {
    // m_bar stays set, which is enough for DoScroll to go on without a target. The toggle starts
    // at 1 so that the first tick flips it to 0 and scrolls.
    m_target = nullptr;
    m_zoomMode = m_zoomToggle = 1;
  } else {
    m_thumbMode = true;
  }
  return 1;
}

// The meaning of the result depends on the mode: a virtual key, a wheel amount or a scroll bar
// code. DoScroll and Stop must read it under the same mode.
int CHandlerHorizontalScroll::ComputeTiltScrollCode() {
  if (m_keyMode) return m_right ? VK_RIGHT : VK_LEFT;
  if (m_zoomMode) return m_right ? -120 : 120;
  if (m_pageMode) return m_right ? SB_PAGERIGHT : SB_PAGELEFT;
  return m_right ? SB_LINERIGHT : SB_LINELEFT;
}

int CHandlerHorizontalScroll::ComputeScrollCode() {
  if (m_nativeMode || m_rawWheelMode) return 0x20E;
  const int i = m_interval;
  if (m_thumbMode) {
    // Here the speed lies in the step size while the period is fixed at 20 ms. An interval of 100
    // gives a step of 20, or -20 to the left.
    const int step = i >= 200 ? 1 : i >= 179 ? 2 : i >= 157 ? 4 : i >= 135 ? 7 : i >= 113 ? 12 : i >= 91 ? 20
                   : i >= 69 ? 32 : i >= 47 ? 64 : i >= 25 ? 128 : 700;
    m_thumbStep = m_right ? step : -step;
    m_interval = 20;
    return SB_THUMBTRACK;
  }
  if (DocumentMode()) {
    // The same scheme in document pixels: an interval of 100 gives 6 per tick.
    const int step = i >= 200 ? 1 : i >= 179 ? 2 : i >= 157 ? 3 : i >= 135 ? 4 : i >= 113 ? 5 : i >= 91 ? 6
                   : i >= 69 ? 7 : i >= 47 ? 8 : i >= 25 ? 10 : 20;
    m_thumbStep = m_right ? step : -step;
    m_interval = 20;
    return SB_THUMBTRACK;
  }
  if (m_keyMode || m_zoomMode || m_tiltNotifier) return ComputeTiltScrollCode();
  // Intervals of 3 or less turn into whole pages at a calmer 100 ms, in place of lines at the
  // timer's limit.
  if (m_interval > 3) return m_right ? SB_LINERIGHT : SB_LINELEFT;
  m_interval = 100;
  return m_right ? SB_PAGERIGHT : SB_PAGELEFT;
}

void CHandlerHorizontalScroll::HorizontalScrollTick(long long self) {
  reinterpret_cast<CHandlerHorizontalScroll*>(self)->Tick();
}

void CHandlerHorizontalScroll::HorizontalScrollStopTimerProc(long long self) {
  reinterpret_cast<CHandlerHorizontalScroll*>(self)->Stop(nullptr, nullptr, 0);
}

// Makes one step and accelerates only if DoScroll reports one, so steps dropped by Paced do not
// count. Intervals below 16 become 15, and a changed interval restarts the timer, except in
// direction mode, where commands do the repeating.
void CHandlerHorizontalScroll::Tick() {
  if (DoScroll() && m_accelerationEnabled) Accelerate();
  if (m_interval < 16) m_interval = 15;
  if (!m_directionMode && m_interval != g_currentPeriod) {
    g_currentPeriod = m_interval;
    StartTimer(m_interval);
  }
}

// Limits direction commands to one step per interval; otherwise the timer already sets the pace.
// The unsigned subtraction stays right when the tick count wraps around.
bool CHandlerHorizontalScroll::Paced() {
  if (!m_directionMode) return true;
  const DWORD now = GetTickCount();
  if (now - g_lastStep < static_cast<DWORD>(m_interval)) return false;
  g_lastStep = now;
  return true;
}

bool CHandlerHorizontalScroll::DoScroll() {
  if (!m_target && !m_bar && !m_nativeMode) {
    if (!m_rawWheelMode) return false;
  }
  if (m_rawWheelMode) {
    if (!Paced()) return false;
    // A step to the left passes -120 through the unsigned data parameter, where it keeps its bit
    // pattern.
    mouse_event(MOUSEEVENTF_HWHEEL, 0, 0, static_cast<DWORD>(m_right ? 120 : -120), 0);
    return true;
  }
  if (m_nativeMode) {
    if (!Paced()) return false;
    DWORD_PTR answer = 0;
    // The reply is ignored, since support was tested before; the 100 ms limit keeps a hung window
    // from blocking this thread for longer.
    SendMessageTimeoutW(m_startWindow, WM_MOUSEHWHEEL, m_right ? 0x00780000 : 0xFF880000, CursorParam(),
                        SMTO_NORMAL, 100, &answer);
    return true;
  }
  if (DocumentMode()) {
    m_document.ScrollBy(m_thumbStep, 0);
  } else if (m_keyMode) {
    if (!Paced()) return false;
    // Sends only the key press. The release comes from Stop, so the key counts as held for the
    // whole run.
    keybd_event(static_cast<BYTE>(m_scrollCode), 0, 0, 0);
  } else if (m_zoomMode) {
    // Only every other tick scrolls. Ctrl is pressed and released around each wheel event, so
    // nothing is left held between ticks.
    m_zoomToggle = !m_zoomToggle;
    if (m_zoomToggle) return true;
    if (!Paced()) return false;
    keybd_event(VK_CONTROL, 0, 0, 0);
    mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(m_scrollCode * 5), 0);
    keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  } else if (m_thumbMode) {
    // The result is not passed on, so a thumb already at its end still counts as a step for
    // acceleration.
    ThumbStep();
  } else {
    if (!Paced()) return false;
    PostMessageW(m_target, WM_HSCROLL, static_cast<WPARAM>(m_scrollCode & 0xFFFF), BarParam());
  }
  return true;
}

bool CHandlerHorizontalScroll::ThumbStep() {
  if (!m_barRecord) return false;
  const ScrollBarRecord& record = m_barRecord->horizontal;
  // With a step of 20 a range of 1000 gives 1000 * 20 / 19980, one unit per tick. A range of 100
  // gives about 0.1, which becomes one unit every third tick.
  const int delta = tilt::ThumbMove(m_thumbStep, record.maximum - record.minimum, m_thumbSubCounter);
  return delta != 0 && MoveThumb(delta);
}

bool CHandlerHorizontalScroll::MoveThumb(int delta) {
  ScrollBarRecord& record = m_barRecord->horizontal;
  SCROLLINFO info{sizeof(info), SIF_ALL};
  if (!GetScrollInfo(record.window, record.barKind, &info)) return false;
  const int page = static_cast<int>(info.nPage);
  // Keeps the thumb between nMin and nMax less a page. With nMax 100, page 10 and position 85, a
  // move of 10 stops at 90.
  const int position = info.nMax < delta + info.nPos + page ? info.nMax - page : std::max(info.nPos + delta, info.nMin);
  if (position == info.nPos) return false;
  SCROLLINFO set{sizeof(set), SIF_POS};
  set.nPos = position;
  SetScrollInfo(record.window, record.barKind, &set, TRUE);
  HWND target = m_barRecord->horizontalTarget;
  // The bar is moved before the message, so a target that asks the bar finds the new position. The
  // message itself has only 16 bits for it.
  SendMessageW(target, WM_HSCROLL, (static_cast<WPARAM>(position) << 16) + SB_THUMBTRACK,
               record.window != target ? reinterpret_cast<LPARAM>(record.window) : 0);
  record.position = position;
  return true;
}

void CHandlerHorizontalScroll::Accelerate() {
  if (m_thumbMode || DocumentMode()) {
    // Caps the growth of the step; the document limit is lower because its steps are pixels.
    if (m_thumbMode ? std::abs(m_thumbStep) >= 1000 : std::abs(m_thumbStep) > 30) return;
    if (++m_accelerationCounter < 3) return;
    m_accelerationCounter = 0;
    static const double kFactors[] = {1.05, 1.1, 1.2, 1.4, 1.5};
    if (m_accelerationLevel == 0) return;
    const int next = static_cast<int>(m_thumbStep * kFactors[m_accelerationLevel - 1]);
    // Small steps could be truncated back to themselves: 4 * 1.05 gives 4 again, so it is nudged
    // to 5. At level 5 a step of 20 grows to 30.
    m_thumbStep = next != m_thumbStep ? next : m_thumbStep + (m_thumbStep < 0 ? -1 : 1);
    return;
  }
  // The level is passed by reference and decays during the run; the next Go reads it afresh. At
  // level 3 the third step shortens 100 ms to 80.
  tilt::AccelerateInterval(m_accelerationLevel, m_interval, m_accelerationCounter, m_decayCounter);
}

void CHandlerHorizontalScroll::OnAnalogTilt(int amount) {
  if (!m_target && !m_bar && !m_nativeMode && !m_rawWheelMode) return;
  // Only the size of the amount counts; the direction comes from m_right, so "*-40" and "*40" act
  // alike.
  int v = std::clamp(std::abs(amount), 1, 127);
  if (!m_right) v = -v;
  const double f = tilt::AnalogFactor(g_baseInterval);
  TiltTransformFn transform = TiltTransform();
  if (m_thumbMode) {
    const int s = std::clamp(transform ? static_cast<int>(transform(static_cast<short>(v), L"thumb")) : 0, -1000, 1000);
    m_thumbStep = static_cast<int>(s * f);
    // Without this a slight tilt, or a missing transform, would give a step of 0 and no movement.
    if (m_thumbStep == 0) m_thumbStep = v < 0 ? -1 : 1;
    ThumbStep();
    return;
  }
  if (DocumentMode()) {
    const int s = std::clamp((transform ? static_cast<int>(transform(static_cast<short>(v), L"ie")) : 0) / 25, -40, 40);
    m_thumbStep = static_cast<int>(s * f);
    if (m_thumbStep == 0) m_thumbStep = v < 0 ? -1 : 1;
    m_document.ScrollBy(m_thumbStep, 0);
    return;
  }
  // With a base interval of 15, amount 1 gives 200 ms and 127 gives 15 ms. A base of 200 makes
  // both about four times as long.
  m_interval = tilt::AnalogInterval(std::abs(v), Same(m_processName.c_str(), L"rundll32.exe"), g_baseInterval);
  m_scrollCode = ComputeTiltScrollCode();
  // The flag also marks the first amount after Go, which steps and starts the timer. Later amounts
  // only change m_interval, and the next Tick restarts the timer with it.
  if (m_accelerationEnabled) {
    DoScroll();
    m_accelerationEnabled = false;
    if (m_interval < 16) m_interval = 15;
    g_currentPeriod = m_interval;
    StartTimer(m_interval);
  }
}

int CHandlerHorizontalScroll::Stop(const wchar_t*, ITrigger*, int) {
  m_directionMode = false;
  if (m_device) {
    IHandler* active = m_device->GetActiveHandler();
    // A different active handler is stopped before the device's slot is cleared below.
    if (active && active != static_cast<IHandler*>(this)) active->Stop(nullptr, nullptr, 0);
    m_device->SetActiveHandler(nullptr);
    UndoRegistrations();
    if (auto* pointing = dynamic_cast<IPointingDevice*>(m_device)) pointing->SetHelperObject(nullptr);
  }
  m_timer.KillTimer();
  // The branches follow the precedence of DoScroll, document before key mode, so that the way
  // actually used is the one ended.
  if (DocumentMode()) {
    m_document.Release();
  } else if (m_nativeMode || m_rawWheelMode) {
    m_nativeMode = false;
    m_rawWheelMode = 0;
  } else if (m_thumbMode) {
    m_thumbMode = false;
  } else if (m_keyMode) {
    // Balances the key presses of DoScroll; without it the arrow key would stay down for the
    // system.
    keybd_event(static_cast<BYTE>(m_scrollCode), 0, KEYEVENTF_KEYUP, 0);
  } else if (!m_zoomMode && m_target) {
    PostMessageW(m_target, WM_HSCROLL, SB_ENDSCROLL, BarParam());
  }
  return 1;
}

void CHandlerHorizontalScroll::Cancel(ITrigger*) { Stop(nullptr, nullptr, 0); }

int CHandlerHorizontalScroll::CreateConfigWindowEx(CWnd* parent, int x, int y, IDevice* device) {
  // Set before the panel opens, because OnInitDialog asks this device whether to hide the
  // acceleration controls.
  m_device = device;
  return CreateConfigWindow(parent, x, y);
}

int CHandlerHorizontalScroll::CreateConfigWindow(CWnd* parent, int x, int y) {
  return ShowEmbeddedPanel(m_dialog, CHandlerHorzScrollSettingsDlg::IDD, parent, x, y);
}

int CHandlerHorizontalScroll::DestroyConfigWindow() {
  // Only the window goes; the dialog object is a member and can be shown again.
  if (m_dialog.GetSafeHwnd()) m_dialog.DestroyWindow();
  return 1;
}

CWnd* CHandlerHorizontalScroll::GetConfigWindow() { return &m_dialog; }

}  // namespace orn
