/*
 * Turns the pointing device into a scroll controller until the next press. Go picks a way to
 * scroll the window under the cursor, then StartScroll registers the device callbacks and starts a
 * timer. The move callback adds motion to atomic counters; Tick drains them and turns them into
 * document pixels, arrow keys, scroll messages or bar positions. Button events cross to the
 * handler through a ring of slots and a posted message. The file-level state serves one run at a
 * time, so Go refuses while g_runner is set.
 */
#include "UniversalScroll.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

#include "ActionHubModule.h"
#include "ExclusiveInput.h"
#include "HandlerHelpLauncher.h"
#include "Launch.h"
#include "ProcessFinder.h"

namespace orn {

namespace {

constexpr ULONG kButtonEvent = 0x1000000;
constexpr ULONG kMoveEvent = 0x1000001;
constexpr ULONG kWheelEvent = 0x1000002;
constexpr ULONG kCallbackFlags = 0x20002;
constexpr int kAloftButton = 13;

// Direction divides the scaled counts by 1000, the document branch of Tick by 100. At speed 5
// (factor 32) a line step therefore needs 32 counts and a pixel needs 4.
const int kMovementFactor[10] = {1, 2, 8, 16, 32, 64, 128, 256, 512, 1024};
const double kPositionFactor[10] = {0.25, 0.5, 1, 2, 3.5, 6, 7, 8, 9, 10};

enum Arrow { kNoKey = 0, kUp = 1, kDown = 2, kLeft = 3, kRight = 4 };
const BYTE kArrowKeys[5] = {0, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT};

// Library-wide: one universal scroll at a time, run by this object; only
// it ends the run.
std::atomic<CHandlerUniversalScroll*> g_runner{nullptr};
// Motion not yet seen by Tick. The device's thread adds while Tick swaps in 0, so no count is lost
// between a read and a reset.
std::atomic<LONG> g_rawX{0}, g_rawY{0};
LONG g_accumulatedX = 0, g_accumulatedY = 0;
LONG g_carriedX = 0, g_carriedY = 0;
// The arrow PressArrow left down; EndScroll must release it, or the system would go on seeing the
// key as pressed.
int g_heldKey = kNoKey;
BYTE g_scanCodes[5] = {};

// The device layer's button events on their way to the handler's thread.
// A slot is free again once its message has been handled; while all are
// waiting a new event is not copied (a press still ends the scroll, by a
// message without a slot).
DeviceEventRecord g_ring[CHandlerUniversalScroll::kRingSlots];
std::atomic<int> g_nextSlot{0};
std::atomic<int> g_waiting{0};

// Out-of-range speeds take the nearest end of the tables.
int SpeedIndex(int speed) { return std::clamp(speed, 1, 10) - 1; }

void AddAtomically(std::atomic<LONG>& counter, LONG value) {
  LONG seen = counter.load();
  while (!counter.compare_exchange_weak(seen, seen + value)) {
  }
}

void ReleaseKey(int key) {
  if (key == kNoKey) return;
  keybd_event(kArrowKeys[key], g_scanCodes[key], KEYEVENTF_KEYUP, 0);
}

bool SameText(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

}  // namespace

// ---------------------------------------------------------------------------
const CSpeedSliderPanel::Layout kUniversalPanel = {
    CHandlerUniversalScrollDialog::IDD, CHandlerUniversalScrollDialog::IDC_SPEED,
    CHandlerUniversalScrollDialog::IDC_SECOND, 1, 10, 1, L"IDS_UNIVERSALSCROLL_CONTROL", {1, 17068, 17069}};

CHandlerUniversalScrollDialog::CHandlerUniversalScrollDialog(IXMLSaved* owner)
    : CSpeedSliderPanel(owner, kUniversalPanel) {}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerUniversalScroll, CTimerWnd)
  ON_MESSAGE(CHandlerUniversalScroll::kButtonEventMessage, OnButtonMessage)
END_MESSAGE_MAP()

IMacro* CHandlerUniversalScroll::Create() {
  auto* handler = new (std::nothrow) CHandlerUniversalScroll;
  return handler ? static_cast<IMacro*>(static_cast<IHandler*>(handler)) : nullptr;
}

bool CHandlerUniversalScroll::IsRunning() { return g_runner != nullptr; }

CHandlerUniversalScroll::CHandlerUniversalScroll() : m_panel(this) {
  CHiddenWnd::Create(nullptr, nullptr);
  DefineParamInt(L"Speed", 5);
  m_cruise = AcquireCruiseControlWnd();
  for (int key = kUp; key <= kRight; ++key)
    g_scanCodes[key] = static_cast<BYTE>(MapVirtualKeyW(kArrowKeys[key], MAPVK_VK_TO_VSC));
}

CHandlerUniversalScroll::~CHandlerUniversalScroll() {
  Shutdown();
  EndScroll();
  m_document.Release();
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
}

void CHandlerUniversalScroll::Release() {
  // The scroll has to end first: EndScroll still needs m_cruise to hide its window.
  EndScroll();
  ReleaseCruiseControlWnd(m_cruise);
  m_cruise = nullptr;
  delete this;
}

int CHandlerUniversalScroll::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"UniversalScroll\"  ";
  return 1;
}

int CHandlerUniversalScroll::Go(const wchar_t*, ITrigger* trigger) {
  if (g_runner || !trigger) return 0;
  IDevice* device = trigger->GetDevice();
  if (!device) return 0;
  m_bars = nullptr;
  m_device = device;
  m_processName.clear();
  // Changed for the length of the run. Each exit below that starts no scroll must set it back
  // itself, since EndScroll returns early for a handler that is not g_runner.
  device->SetSettleTime(false, GetTickCount());
  auto* pointing = dynamic_cast<IPointingDevice*>(device);
  if (!pointing || !m_cruise || !m_cruise->CreateAtCursor()) {
    device->SetSettleTime(true, 0);
    return 0;
  }
  if (!GetParamInt(L"Speed", m_speed)) m_speed = 5;
  GetCursorPos(&m_start);
  m_startWindow = WindowFromPoint(m_start);
  if (m_processName.empty()) {
    DWORD process = 0;
    GetWindowThreadProcessId(m_startWindow, &process);
    CStdStr<wchar_t> name;
    if (CProcessFinder* finder = CProcessFinder::Instance(false); finder && finder->GetProcessName(process, name))
      m_processName = name.c_str();
  }
  if (SameText(m_processName, L"illustrator.exe")) {
    device->SetSettleTime(true, 0);
    return 0;
  }
  wchar_t className[64] = {};
  GetClassNameW(m_startWindow, className, 64);
  if (ChooseMode(className)) {
    BringToFront(m_startWindow);
  } else if (!SetupBarMode()) {
    device->SetSettleTime(true, 0);
    return 1;
  }
  // Cleared before the callbacks are registered, so motion left from an earlier run cannot move
  // this one and new motion is not wiped.
  g_rawX = 0;
  g_rawY = 0;
  g_accumulatedX = g_accumulatedY = 0;
  g_carriedX = g_carriedY = 0;
  if (!StartScroll(pointing)) device->SetSettleTime(true, 0);
  return 1;
}

int CHandlerUniversalScroll::Stop(const wchar_t*, ITrigger* trigger, int) {
  // The release of the starting button carries its trigger: the next press
  // ends the scroll, not this release.
  if (!trigger) EndScroll();
  return 1;
}

void CHandlerUniversalScroll::Cancel(ITrigger*) { EndScroll(); }

// Returns true for a web document or an arrow-key window, false when the bars have to decide. The
// defaults set first matter for false too: SetupBarMode changes just the values that differ.
bool CHandlerUniversalScroll::ChooseMode(const wchar_t* className) {
  m_keyMode = 0;
  m_lastStep = 0;
  m_timerPeriod = 10;
  m_deadZone = 1;
  m_pause = 20;
  m_positionMode = false;
  m_scrollMode = 0;
  m_pageMode = 0;
  const std::wstring name = className;
  if (SameText(name, L"Internet Explorer_Server")) {
    m_verticalControl = m_horizontalControl = nullptr;
    m_verticalTarget = m_startWindow;
    // An attached document is scrolled by pixels with no pause. If attaching fails, arrow keys
    // take over with at least 200 ms between passes that step.
    if (m_document.Attach(m_startWindow)) {
      m_timerPeriod = 20;
      m_pause = 0;
      m_horizontalTarget = m_startWindow;
    } else {
      m_pause = 200;
      m_keyMode = 1;
      m_horizontalTarget = nullptr;
    }
    m_scrollMode = 3;
    SetCursorPos(m_start.x, m_start.y);
    return true;
  }
  const bool child = name.find(L"QPChildWnd") != std::wstring::npos;
  static const wchar_t* const kKeyClasses[] = {L"MozillaWindowClass", L"NS_AE_WindowClass", L"Frames2",
                                               L"OperaWindowClass",   L"EXCELB",            L"WebViewWindowClass"};
  bool keys = child || SameText(m_processName, L"chrome.exe") ||
              SameText(m_processName, L"Corel Paint Shop Pro Photo.exe");
  for (const wchar_t* k : kKeyClasses) keys = keys || SameText(name, k);
  if (!keys) return false;
  // Injected keys go to the window with the focus, not to the targets below, so Go has to bring
  // the program to the front.
  m_keyMode = 1;
  m_verticalControl = m_horizontalControl = nullptr;
  m_verticalTarget = m_horizontalTarget = m_startWindow;
  m_scrollMode = 3;
  if (child) SetCursorPos(m_start.x, m_start.y);
  return true;
}

void CHandlerUniversalScroll::BringToFront(HWND window) {
  if (SameText(m_processName, L"iexplore.exe")) return;
  DWORD process = 0, foreground = 0;
  GetWindowThreadProcessId(window, &process);
  GetWindowThreadProcessId(GetForegroundWindow(), &foreground);
  if (process != foreground) BringProcessToForeground(process, nullptr);
}

bool CHandlerUniversalScroll::SetupBarMode() {
  CreateFreeScroll();
  if (!InitFreeScroll(m_startWindow)) return false;
  m_bars = &m_freeScroll->Bars();
  HWND v = m_bars->vertical.window, h = m_bars->horizontal.window;
  HWND vt = m_bars->verticalTarget, ht = m_bars->horizontalTarget;
  m_verticalControl = m_horizontalControl = nullptr;
  m_verticalTarget = m_horizontalTarget = nullptr;
  if (v) {
    // A scroll message names its bar control in lParam, or null for a window's own bar; a bar
    // window equal to the target is the second case.
    m_verticalControl = v == vt ? nullptr : v;
    m_verticalTarget = vt;
  }
  if (h) {
    m_horizontalControl = h == ht ? nullptr : h;
    m_horizontalTarget = ht;
  }
  // Bit 1 is vertical and bit 2 horizontal, so 3 means both and 0 leaves nothing to scroll.
  m_scrollMode = (v ? 1 : 0) | (h ? 2 : 0);
  if (!m_scrollMode) return false;
  static const wchar_t* const kPlain[] = {L"outlook.exe", L"powerpnt.exe", L"excel.exe",  L"moviemk.exe",
                                          L"msimn.exe",   L"explorer.exe", L"nlnotes.exe"};
  // Programs in kPlain keep line steps at the default pause of 20, winword.exe waits 25 and
  // rundll32.exe moves by pages. Others have their bar positions set directly, with no pause.
  if (SameText(m_processName, L"winword.exe")) {
    m_pause = 25;
  } else if (SameText(m_processName, L"rundll32.exe")) {
    m_pageMode = 1;
  } else if (std::none_of(std::begin(kPlain), std::end(kPlain), [&](const wchar_t* p) {
               return SameText(m_processName, p);
             })) {
    m_pause = 0;
    m_timerPeriod = 20;
    m_positionMode = true;
  }
  return true;
}

bool CHandlerUniversalScroll::StartScroll(IPointingDevice* device) {
  // Cast to IHandler first because OnButtonCallback reads the number back as an IHandler pointer;
  // with several base classes another pointer type could hold a different address.
  const ULONGLONG context = reinterpret_cast<ULONGLONG>(static_cast<IHandler*>(this));
  m_buttonRegistration = device->RegisterButtonCallback(0, 3, &OnButtonCallback, context, kCallbackFlags);
  if (!m_buttonRegistration) return false;
  m_moveRegistration = device->RegisterMoveCallback(&OnMoveCallback, context, kCallbackFlags);
  if (!m_moveRegistration) {
    if (RegistrationHandle button = m_buttonRegistration.exchange(0)) device->UnregisterButtonEvent(button);
    return false;
  }
  m_active = true;
  const int picture = m_scrollMode == 1 ? 15121 : m_scrollMode == 2 ? 15120 : m_scrollMode == 3 ? 15119 : 0;
  if (m_cruise->LoadDirectionImage(picture)) m_cruise->ShowCurrent();
  SetExclusiveHook(this, 1);
  g_runner = this;
  StartTimer(m_timerPeriod, &OnScrollTimer, reinterpret_cast<long long>(this));
  return true;
}

void CHandlerUniversalScroll::UnregisterCallbacks() {
  // Runs on the device's thread for a press and again from EndScroll. Clearing m_active keeps
  // later ticks from scrolling, and a call with nothing left to take out returns here.
  if (!m_active.exchange(false) && !m_buttonRegistration && !m_moveRegistration) return;
  IDevice* device = m_device;
  if (!device) return;
  // Either thread may get here first; each registration is taken out once.
  if (RegistrationHandle button = m_buttonRegistration.exchange(0)) device->UnregisterButtonEvent(button);
  if (RegistrationHandle move = m_moveRegistration.exchange(0)) device->UnregisterButtonEvent(move);
}

ULONG CHandlerUniversalScroll::OnMoveCallback(ULONGLONG, DeviceEventRecord* event) {
  if (event && static_cast<ULONG>(event->EventType) == kMoveEvent) {
    const auto param = static_cast<ULONG>(event->Param);
    // The movements are signed 16-bit halves of one value: 0xFFFF0002 adds 2 to x and -1 to y.
    AddAtomically(g_rawX, static_cast<SHORT>(LOWORD(param)));
    AddAtomically(g_rawY, static_cast<SHORT>(HIWORD(param)));
  }
  return 1;
}

ULONG CHandlerUniversalScroll::OnButtonCallback(ULONGLONG context, DeviceEventRecord* event) {
  if (!context || !event || static_cast<ULONG>(event->EventType) == kWheelEvent) return 1;
  auto* handler = dynamic_cast<CHandlerUniversalScroll*>(reinterpret_cast<IHandler*>(context));
  if (!handler) return 1;
  // Bits 16 to 23 hold the state, and 1 is a press. It unregisters on the spot, without waiting
  // for the posted message to be handled.
  const bool press = ((event->Param >> 16) & 0xFF) == 1;
  if (press) handler->UnregisterCallbacks();
  DeviceEventRecord* slot = nullptr;
  // A place is claimed by raising the count before the copy, and handed back when the old count
  // had already reached 20.
  if (g_waiting.fetch_add(1) < kRingSlots) {
    slot = &g_ring[g_nextSlot.fetch_add(1) % kRingSlots];
    std::memcpy(slot, event, sizeof(*slot));
  } else {
    g_waiting.fetch_sub(1);
    if (!press) return 1;
  }
  if (!::PostMessageW(handler->GetSafeHwnd(), kButtonEventMessage, reinterpret_cast<WPARAM>(slot),
                      reinterpret_cast<LPARAM>(handler)) &&
      slot)
    g_waiting.fetch_sub(1);
  return 1;
}

LRESULT CHandlerUniversalScroll::OnButtonMessage(WPARAM wParam, LPARAM) {
  auto* slot = reinterpret_cast<DeviceEventRecord*>(wParam);
  if (!slot) {
    EndScroll();  // a press while the ring was full
    return 0;
  }
  // Copied out before the count drops, because the device's thread may reuse the slot from then on
  // and OnButtonEvent can sleep for a second.
  const DeviceEventRecord event = *slot;
  g_waiting.fetch_sub(1);
  OnButtonEvent(&event);
  return 0;
}

// The caller must release the handler returned. Null means no host, no air-capable device, or a
// macro that is not an IHandler, which is released here.
IHandler* CHandlerUniversalScroll::MakeAloftHandler(const DeviceEventRecord& event, IPointingDevice** device) {
  IEventMgr* host = m_device ? m_device->GetEventMgr() : m_host;
  if (!host) return nullptr;
  *device = dynamic_cast<IPointingDevice*>(host->FindDeviceByHandle(event.DUID));
  if (!*device || !(*device)->IsAirCapable()) return nullptr;
  IMacro* macro = host->CreateMacro(L"HandlerAloft");
  auto* handler = dynamic_cast<IHandler*>(macro);
  if (!handler && macro) macro->Release();
  return handler;
}

void CHandlerUniversalScroll::OnButtonEvent(const DeviceEventRecord* event) {
  const auto param = static_cast<ULONG>(event->Param);
  // The code joins the low 16 bits with the top byte and skips the state byte between them:
  // 0x0001000D gives code 13 and state 1, 0x0101000D gives code 0x1000D.
  const ULONG code = (param & 0xFFFF) | ((param >> 8) & 0xFF0000);
  const ULONG state = (param >> 16) & 0xFF;
  IPointingDevice* device = nullptr;
  // State 2 ends the scroll just for button 13, and then only if an aloft handler can be made;
  // otherwise the run goes on.
  if (state == 2) {
    if (code != kAloftButton) return;
    IHandler* aloft = MakeAloftHandler(*event, &device);
    if (!aloft) return;
    EndScroll();
    Sleep(1000);
    aloft->Stop(reinterpret_cast<const wchar_t*>(static_cast<IDevice*>(device)), nullptr, 0);
    aloft->Release();
    return;
  }
  EndScroll();
  if (code != kAloftButton) return;
  if (IHandler* aloft = MakeAloftHandler(*event, &device)) {
    aloft->Go(reinterpret_cast<const wchar_t*>(static_cast<IDevice*>(device)), nullptr);
    aloft->Release();
  }
}

void CHandlerUniversalScroll::OnScrollTimer(long long context) {
  auto* handler = reinterpret_cast<CHandlerUniversalScroll*>(context);
  if (handler && handler->m_active) handler->Tick();
}

// Returns a scroll code, or -1 for no step, because SB_LINEUP is itself 0. At speed 5, 31 counts
// give 992 / 1000 = 0 and no step, while -32 give -1 and a step up. Left and right share the
// values of up and down, so one set serves both axes.
int CHandlerUniversalScroll::Direction(bool horizontal) const {
  const long long m = kMovementFactor[SpeedIndex(m_speed)];
  const long long q = m * (horizontal ? g_accumulatedX : g_accumulatedY) / 1000;
  if (q >= m_deadZone) return m_pageMode ? SB_PAGEDOWN : SB_LINEDOWN;
  if (q <= -m_deadZone) return m_pageMode ? SB_PAGEUP : SB_LINEUP;
  return -1;
}

void CHandlerUniversalScroll::PressArrow(int key) {
  // The key stays down after a step, so another step the same way acts like auto-repeat. A change
  // of direction lets go of the old arrow first, so that two are not held together.
  if (g_heldKey != kNoKey && g_heldKey != key) {
    ReleaseKey(g_heldKey);
    Sleep(1);
  }
  keybd_event(kArrowKeys[key], g_scanCodes[key], 0, 0);
  g_heldKey = key;
}

// One timer pass: waits out the pause, drains the raw counters, then serves the first mode that
// applies, in the order document, keys, positions, scroll messages.
void CHandlerUniversalScroll::Tick() {
  if (!m_active) return;
  const DWORD now = GetTickCount();
  if (m_pause > 0) {
    if (now < m_lastStep && m_lastStep != 0) {
      m_lastStep = 1;  // the tick counter wrapped
      return;
    }
    if (now < m_lastStep + static_cast<DWORD>(m_pause)) return;
  }
  // Drained after the pause check, so motion made during a pause waits in the raw counters and
  // counts towards the next step.
  g_accumulatedX += g_rawX.exchange(0);
  g_accumulatedY += g_rawY.exchange(0);

  if (m_document.Element()) {
    const long long m = kMovementFactor[SpeedIndex(m_speed)];
    g_carriedX = g_carriedY = 0;
    long sx = static_cast<long>(m * g_accumulatedX / 100), sy = static_cast<long>(m * g_accumulatedY / 100);
    // At speed 5, 3 counts make 96 / 100 = 0 pixels and are carried to the next pass; 4 make 1
    // pixel, and the remainder of the division is dropped.
    if (std::abs(sx) < m_deadZone) {
      g_carriedX = g_accumulatedX;
      sx = 0;
    }
    if (std::abs(sy) < m_deadZone) {
      g_carriedY = g_accumulatedY;
      sy = 0;
    }
    if (sx || sy) {
      m_document.ScrollBy(sx, sy);
      m_lastStep = now;
    }
    g_accumulatedX = g_carriedX;
    g_accumulatedY = g_carriedY;
    return;
  }

  if (m_keyMode) {
    const int vertical = Direction(false);
    if (vertical != -1) {
      PressArrow(vertical == SB_LINEUP || vertical == SB_PAGEUP ? kUp : kDown);
      g_accumulatedY = 0;
      m_lastStep = now;
    }
    const int horizontal = Direction(true);
    if (horizontal == -1) return;
    PressArrow(horizontal == SB_LINEUP || horizontal == SB_PAGEUP ? kLeft : kRight);
    g_accumulatedX = 0;
    m_lastStep = now;
    return;
  }

  if (m_positionMode) {
    g_carriedX = g_carriedY = 0;
    if (std::abs(g_accumulatedX) < m_deadZone) {
      g_carriedX = g_accumulatedX;
      g_accumulatedX = 0;
    }
    if (std::abs(g_accumulatedY) < m_deadZone) {
      g_carriedY = g_accumulatedY;
      g_accumulatedY = 0;
    }
    if (g_accumulatedX || g_accumulatedY) {
      // ScrollByPosition may itself carry an axis whose move is too small; the copy below then
      // keeps those counts instead of clearing them.
      ScrollByPosition();
      m_lastStep = now;
    }
    g_accumulatedX = g_carriedX;
    g_accumulatedY = g_carriedY;
    return;
  }

  // Posted rather than sent, so a busy target does not hold up the timer. SB_ENDSCROLL closes each
  // step, as a real bar does when it is let go.
  if (m_scrollMode == 2 || m_scrollMode == 3) {
    const int code = Direction(true);
    if (code != -1) {
      ::PostMessageW(m_horizontalTarget, WM_HSCROLL, code, reinterpret_cast<LPARAM>(m_horizontalControl));
      ::PostMessageW(m_horizontalTarget, WM_HSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(m_horizontalControl));
      g_accumulatedX = 0;
      m_lastStep = now;
    }
  }
  if (m_scrollMode == 1 || m_scrollMode == 3) {
    const int code = Direction(false);
    if (code != -1) {
      ::PostMessageW(m_verticalTarget, WM_VSCROLL, code, reinterpret_cast<LPARAM>(m_verticalControl));
      ::PostMessageW(m_verticalTarget, WM_VSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(m_verticalControl));
      g_accumulatedY = 0;
      m_lastStep = now;
    }
  }
}

void CHandlerUniversalScroll::ScrollByPosition() {
  g_carriedX = g_carriedY = 0;
  if (!m_bars) return;
  const double factor = kPositionFactor[SpeedIndex(m_speed)];
  struct Axis {
    bool horizontal;
    LONG& accumulated;
    LONG& carried;
    ScrollBarRecord& record;
  };
  Axis axes[] = {{true, g_accumulatedX, g_carriedX, m_bars->horizontal},
                 {false, g_accumulatedY, g_carriedY, m_bars->vertical}};
  for (Axis& a : axes) {
    if (!a.accumulated) continue;
    // Counts move the bar by a share of its range. With a range of 1000 at speed 5, 11 counts give
    // 1.93, cut to 1, and are carried; 12 give 2.10 and move it by 2.
    const int n = static_cast<int>(static_cast<double>(a.record.maximum - a.record.minimum) * a.accumulated *
                                   factor / 19980);
    if (std::abs(n) <= 1) {
      a.carried = a.accumulated;
      a.accumulated = 0;
    } else {
      a.record.position = SetBarPosition(a.horizontal, n);
    }
  }
}

int CHandlerUniversalScroll::SetBarPosition(bool horizontal, int n) {
  ScrollBarRecord& record = horizontal ? m_bars->horizontal : m_bars->vertical;
  if (!record.window || !n) return 0;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  ::GetScrollInfo(record.window, record.barKind, &info);
  const int page = static_cast<int>(info.nPage);
  // Leaves room for one page at the end: with nMax 100, page 10 and position 85, a move of 10
  // would reach 105, so the bar stops at 90.
  const int wanted = info.nPos + n + page > info.nMax ? info.nMax - page : std::max(info.nPos + n, info.nMin);
  if (wanted == info.nPos) return wanted;
  // The bar is set before the target is told, because SB_THUMBTRACK carries just 16 bits of the
  // position; the full value can be read from the bar.
  info.fMask = SIF_POS;
  info.nPos = wanted;
  ::SetScrollInfo(record.window, record.barKind, &info, TRUE);
  HWND target = horizontal ? m_bars->horizontalTarget : m_bars->verticalTarget;
  ::SendMessageW(target, horizontal ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, wanted),
                 reinterpret_cast<LPARAM>(record.window));
  return wanted;
}

// May be called repeatedly and without a run: timer and callbacks are stopped in any case, the
// rest is done for the handler that owns the run. Returns 1 if it ended one, otherwise 0.
int CHandlerUniversalScroll::EndScroll() {
  KillTimer();
  UnregisterCallbacks();
  if (g_runner != this) return 0;
  RemoveExclusiveHook();
  ReleaseKey(g_heldKey);
  g_heldKey = kNoKey;
  if (m_device) {
    if (m_cruise && ::IsWindowVisible(m_cruise->GetWindow())) m_cruise->Hide();
    m_device->SetSettleTime(true, 0);
  }
  if (m_cruise && ::IsWindowVisible(m_cruise->GetWindow())) m_cruise->Hide();
  // Cleared after the hook, key and settle time are dealt with, as Go takes a null runner as leave
  // to start.
  g_runner = nullptr;
  m_document.Release();
  return 1;
}

int CHandlerUniversalScroll::CreateConfigWindow(CWnd* parent, int x, int y) {
  return ShowEmbeddedPanel(m_panel, CHandlerUniversalScrollDialog::IDD, parent, x, y);
}

int CHandlerUniversalScroll::DestroyConfigWindow() {
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
  return 1;
}

CWnd* CHandlerUniversalScroll::GetConfigWindow() { return &m_panel; }

}  // namespace orn
