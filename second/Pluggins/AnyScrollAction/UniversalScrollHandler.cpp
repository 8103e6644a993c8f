/*
 * Turns a button press into a hands-free scrolling run over the window under the cursor. Execute
 * sorts that window into one of three routes, fills the shared g_run and registers for move,
 * button and key input. OnMove then gathers five movement samples, reduces them to one direction
 * per axis and sends a scroll step by simulated input, by a call to the HTML window or by posted
 * scroll bar messages. A button or key, unloading or destruction of a handler ends the run through
 * EndRunLocked. All handlers share g_run, so one run exists at a time, and code that touches it
 * holds the lock from Lib().
 */
#include "UniversalScrollHandler.h"

#include <chrono>
#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include "AutoScrollSteps.h"
#include "LibraryLock.h"
#include "ScrollHelper.h"
#include "ScrollResources.h"
#include "ScrollSupport.h"

namespace pluggins {

namespace {

using velmarisii::ITarvInput;

constexpr ULONG kMoveEvent = 0x1000001;
constexpr ULONG kMoveFlags = 0x20002;
constexpr DWORD kSampleSpacingMs = 100;

// Built on first call, so nothing depends on the order in which static objects are constructed.
LibraryLock& Lib() {
  static LibraryLock lock;
  return lock;
}

// State of the one current run. The device handles are pointers into the running handler, so
// ending the run can zero that handler's own members.
struct Run {
  bool active = false;
  CUniversalScrollHandler* running = nullptr;
  bool keyMode = false;
  ITarvInput* listener = nullptr;
  // Index of the next free sample slot, 0 to 4 between calls; OnMove resets it when the fifth
  // sample arrives.
  int count = 0;
  int x[5] = {}, y[5] = {};
  int lineRepeatX = 0, lineRepeatY = 0;
  long long lastSample = 0;  // ms of the steady clock; 0: none yet
  std::unique_ptr<CScrollHelper> helper;
  // Bit mask: 1 is vertical, 2 is horizontal, 3 is both.
  int axes = 0;
  // A null bar beside a set target means the target window's own scroll bar, not a separate
  // control.
  HWND verticalTarget = nullptr, verticalBar = nullptr;
  HWND horizontalTarget = nullptr, horizontalBar = nullptr;
  IHTMLWindow2* html = nullptr;
  IDevice* device = nullptr;
  QD_HANDLE* move = nullptr;
  QD_HANDLE* button = nullptr;
} g_run;

CUniversalScrollHandler::DocumentSource g_documentSource = nullptr;

// Nulls the caller's pointer, so a repeated call does nothing and cleanup paths need no flags for
// what was obtained.
template <typename T>
void SafeRelease(T*& pointer) {
  if (pointer) {
    pointer->Release();
    pointer = nullptr;
  }
}

void OnRawInput(ULONG kind, ULONG code, ULONG extra, const wchar_t* name);
ULONG OnDeviceButton(ULONGLONG value, QD_EVENT_DATA* event);
ULONG OnMove(ULONGLONG value, QD_EVENT_DATA* event);

// The caller must hold the lock. A second call finds the run inactive and returns, so the several
// ways of ending can overlap. With callHost false, neither the device nor the listener is called
// and just local state is reset.
void EndRunLocked(bool callHost) {
  if (!g_run.active) return;
  if (callHost) {
    for (QD_HANDLE* handle : {g_run.move, g_run.button})
      if (g_run.device && handle && *handle) g_run.device->UnregisterEvent(*handle);
    if (g_run.listener) g_run.listener->RemoveListener(&OnRawInput);
  }
  // Zeroed even without the host calls; otherwise the next Execute would find a nonzero handle and
  // unregister it again.
  for (QD_HANDLE* handle : {g_run.move, g_run.button})
    if (handle) *handle = 0;
  g_run.listener = nullptr;
  if (g_run.helper) g_run.helper->RestoreCursors();
  orn::NudgeCursor();
  g_run.active = false;
  SafeRelease(g_run.html);
  g_run.running = nullptr;
}

// Sends one step along one axis: direction 1 with repeat 5 on WM_VSCROLL gives five SB_LINEDOWN
// and one closing SB_ENDSCROLL. Direction 0 or a missing target sends nothing, not even the
// closing message.
void ScrollAxis(UINT message, HWND target, HWND bar, int direction, int repeat, bool page) {
  if (!direction || !target) return;
  const bool vertical = message == WM_VSCROLL;
  int code = direction > 0 ? (vertical ? SB_LINEDOWN : SB_LINERIGHT) : (vertical ? SB_LINEUP : SB_LINELEFT);
  if (page) code = direction > 0 ? (vertical ? SB_PAGEDOWN : SB_PAGERIGHT) : (vertical ? SB_PAGEUP : SB_PAGELEFT);
  const LPARAM control = reinterpret_cast<LPARAM>(bar);
  // Posted, not sent, so a slow target can't block OnMove while it holds the lock.
  for (int i = 0; i < repeat; ++i) PostMessageW(target, message, static_cast<WPARAM>(code), control);
  PostMessageW(target, message, SB_ENDSCROLL, control);
}

}  // namespace

// Majority vote over the signs; sizes don't count. For {0, 0, 3, -1, 2} there are two zeros, two
// positives and one negative: the zeros don't outnumber the positives, so the result is 1. {0, 0,
// 0, 0, -9} gives 0.
int UniversalDirection(const int samples[5]) {
  int zero = 0, positive = 0, negative = 0;
  for (int i = 0; i < 5; ++i) {
    if (samples[i] > 0)
      ++positive;
    else if (samples[i] < 0)
      ++negative;
    else
      ++zero;
  }
  if (zero > positive && zero > negative) return 0;
  // A tie goes to the positive side: {1, 1, -1, -1, 0} gives 1.
  return positive >= negative ? 1 : -1;
}

// Compares the whole name without regard to case, unlike Execute's substring test for QPChildWnd.
bool IsKeyModeClass(const wchar_t* cls) {
  for (const wchar_t* name : {L"MozillaWindowClass", L"Frames2", L"OperaWindowClass", L"WebViewWindowClass", L"EXCELB",
                              L"NS_AE_WindowClass"})
    if (_wcsicmp(cls, name) == 0) return true;
  return false;
}

IMacro* CUniversalScrollHandler::Create() {
  auto* handler = new (std::nothrow) CUniversalScrollHandler;
  return handler ? static_cast<IMacro*>(static_cast<velmarisii::IHandler*>(handler)) : nullptr;
}

CUniversalScrollHandler::CUniversalScrollHandler() = default;

CUniversalScrollHandler::~CUniversalScrollHandler() {
  {
    Locked locked(Lib());
    EndRunLocked(true);
    // g_run outlives the handler, so pointers to its members must go; the comparison leaves
    // another handler's pointers in place.
    if (g_run.move == &m_move) g_run.move = nullptr;
    if (g_run.button == &m_button) g_run.button = nullptr;
    g_run.helper.reset();
  }
  if (m_accessibility) FreeLibrary(m_accessibility);
  if (m_comStarted) CoUninitialize();
}

CUniversalScrollHandler::RunState CUniversalScrollHandler::State() {
  Locked locked(Lib());
  return {g_run.active,         g_run.keyMode,          g_run.html != nullptr, g_run.axes,
          g_run.verticalTarget, g_run.verticalBar,      g_run.horizontalTarget, g_run.horizontalBar};
}

void CUniversalScrollHandler::EndRun() {
  Locked locked(Lib());
  EndRunLocked(true);
}

// While the process is ending, the device and listener are left alone.
void CUniversalScrollHandler::OnUnload(bool processEnding) {
  Locked locked(Lib());
  EndRunLocked(!processEnding);
}

void CUniversalScrollHandler::SetDocumentSource(DocumentSource source) { g_documentSource = source; }

// Loads the library on first use and keeps it until destruction. The caller owns the returned
// reference and must release it.
IHTMLDocument* CUniversalScrollHandler::DocumentOf(HWND window) {
  // A failed load is remembered, so later calls return at once instead of trying again.
  if (m_accessibilityFailed) return nullptr;
  if (!m_accessibility) {
    if (!m_comStarted) {
      CoInitialize(nullptr);
      m_comStarted = true;
    }
    m_accessibility = orn::CScrollSupport::s_loadLibrary(L"OLEACC.DLL");
    if (!m_accessibility) {
      m_accessibilityFailed = true;
      CoUninitialize();
      // Cleared so that the destructor doesn't uninitialise COM a second time.
      m_comStarted = false;
      return nullptr;
    }
  }
  // Consulted after the load, so a load failure returns null even when a source is set.
  if (g_documentSource) return g_documentSource(window);
  static const UINT getObject = RegisterWindowMessageW(L"WM_HTML_GETOBJECT");
  DWORD_PTR result = 0;
  // The wait is limited to one second because Execute holds the lock during this call.
  if (!SendMessageTimeoutW(window, getObject, 0, 0, SMTO_ABORTIFHUNG, 1000, &result)) return nullptr;
  using ObjectFromLresultFn = HRESULT(WINAPI*)(LRESULT, REFIID, WPARAM, void**);
  auto objectFromLresult = reinterpret_cast<ObjectFromLresultFn>(
      reinterpret_cast<void*>(GetProcAddress(m_accessibility, "ObjectFromLresult")));
  IHTMLDocument* document = nullptr;
  if (!objectFromLresult ||
      FAILED(objectFromLresult(static_cast<LRESULT>(result), IID_IHTMLDocument, 0, reinterpret_cast<void**>(&document))))
    return nullptr;
  return document;
}

// Looks two frame levels deep for the window to scroll. A result comes from a frame inside a
// frame; in other cases the parent of the top window is used, which for a top-level page is that
// window itself. The caller owns the result.
IHTMLWindow2* CUniversalScrollHandler::HtmlWindowAt(HWND window, POINT cursor) {
  IHTMLDocument* document = DocumentOf(window);
  if (!document) return nullptr;
  IDispatch* script = nullptr;
  IHTMLWindow2* top = nullptr;
  if (SUCCEEDED(document->get_Script(&script)) && script)
    script->QueryInterface(IID_IHTMLWindow2, reinterpret_cast<void**>(&top));
  SafeRelease(script);
  document->Release();
  if (!top) return nullptr;
  IHTMLWindow2* result = nullptr;
  IHTMLDocument2* page = nullptr;
  IHTMLElement* hit = nullptr;
  IHTMLFrameBase2* frame = nullptr;
  POINT at = cursor;
  // elementFromPoint expects client coordinates, while the cursor position is in screen
  // coordinates.
  ScreenToClient(window, &at);
  if (SUCCEEDED(top->get_document(&page)) && page && SUCCEEDED(page->elementFromPoint(at.x, at.y, &hit)) && hit &&
      SUCCEEDED(hit->QueryInterface(IID_IHTMLFrameBase2, reinterpret_cast<void**>(&frame))) && frame) {
    // The point inside the frame: less the frame's offset and its offset
    // parent's.
    long left = 0, topOffset = 0;
    IHTMLElement* parent = nullptr;
    hit->get_offsetLeft(&left);
    hit->get_offsetTop(&topOffset);
    // With the point at (300, 200), a frame offset of (100, 50) and a parent offset of (10, 20),
    // the inner lookup uses (190, 130).
    at.x -= left;
    at.y -= topOffset;
    if (SUCCEEDED(hit->get_offsetParent(&parent)) && parent) {
      parent->get_offsetLeft(&left);
      parent->get_offsetTop(&topOffset);
      at.x -= left;
      at.y -= topOffset;
      parent->Release();
    }
    IHTMLWindow2* content = nullptr;
    IHTMLDocument2* inner = nullptr;
    IHTMLElement* innerHit = nullptr;
    IHTMLFrameBase2* innerFrame = nullptr;
    if (SUCCEEDED(frame->get_contentWindow(&content)) && content && SUCCEEDED(content->get_document(&inner)) &&
        inner && SUCCEEDED(inner->elementFromPoint(at.x, at.y, &innerHit)) && innerHit &&
        SUCCEEDED(innerHit->QueryInterface(IID_IHTMLFrameBase2, reinterpret_cast<void**>(&innerFrame))) &&
        innerFrame) {
      if (FAILED(innerFrame->get_contentWindow(&result))) result = nullptr;
    }
    SafeRelease(innerFrame);
    SafeRelease(innerHit);
    SafeRelease(inner);
    SafeRelease(content);
  }
  SafeRelease(frame);
  SafeRelease(hit);
  SafeRelease(page);
  if (!result && FAILED(top->get_parent(&result))) result = nullptr;
  top->Release();
  return result;
}

// Returns 1 when a run has started and 0 when the press is ignored or nothing can be scrolled.
int CUniversalScrollHandler::Execute(ActionContext* context) {
  if (!context || !context->device || context->pressState != 1) return 0;
  m_device = context->device;
  // Held until return, so a callback on another thread waits until g_run is completely filled.
  Locked locked(Lib());
  if (g_run.active) return 0;
  g_run.active = true;
  m_speed = 5;
  GetCursorPos(&m_press);
  m_window = WindowFromPoint(m_press);
  const std::wstring cls = ClassOf(m_window, 64);
  g_run.helper = std::make_unique<CScrollHelper>(false);
  g_run.keyMode = false;
  SafeRelease(g_run.html);
  g_run.verticalTarget = g_run.verticalBar = g_run.horizontalTarget = g_run.horizontalBar = nullptr;
  // Enough to undo a failed start, because each use comes before the cursors are replaced and the
  // listener is added.
  auto fail = [] {
    g_run.active = false;
    SafeRelease(g_run.html);
    return 0;
  };
  if (SameNoCase(cls.c_str(), L"Internet Explorer_Server")) {
    g_run.html = HtmlWindowAt(m_window, m_press);
    // Without an HTML window, the run falls back to simulated wheel input, vertical only.
    g_run.keyMode = !g_run.html;
    g_run.axes = g_run.html ? 3 : 1;
    g_run.verticalTarget = m_window;
    if (g_run.html) g_run.horizontalTarget = m_window;
    SetCursorPos(m_press.x, m_press.y);
    SetFocus(m_window);
  } else if (cls.find(L"QPChildWnd") != std::wstring::npos || IsKeyModeClass(cls.c_str())) {
    g_run.keyMode = true;
    g_run.axes = 3;
    g_run.verticalTarget = g_run.horizontalTarget = m_window;
    if (cls.find(L"QPChildWnd") != std::wstring::npos) {
      SetCursorPos(m_press.x, m_press.y);
      SetFocus(m_window);
    }
  } else {
    if (!g_run.helper->Attach(m_window)) return fail();
    orn::FreeScrollInfo& bars = g_run.helper->Bars();
    const bool vertical = bars.vertical.window != nullptr, horizontal = bars.horizontal.window != nullptr;
    if (!vertical && !horizontal) return fail();
    g_run.axes = vertical && horizontal ? 3 : horizontal ? 2 : 1;
    if (vertical) {
      g_run.verticalTarget = bars.verticalTarget;
      // Messages from a window's standard scroll bar carry a null control handle, so the bar is
      // stored just when it is a separate window.
      g_run.verticalBar = bars.vertical.window == bars.verticalTarget ? nullptr : bars.vertical.window;
    }
    if (horizontal) {
      g_run.horizontalTarget = bars.horizontalTarget;
      g_run.horizontalBar = bars.horizontal.window == bars.horizontalTarget ? nullptr : bars.horizontal.window;
    }
  }
  g_run.count = 0;
  if (m_move) m_device->UnregisterEvent(m_move);
  m_move = m_device->RegisterMoveEvent(reinterpret_cast<ULONGLONG>(&OnMove), 0, kMoveFlags);
  if (!m_move) return fail();
  g_run.running = this;
  g_run.lineRepeatX = g_run.lineRepeatY = m_speed;
  g_run.helper->SaveAndReplaceCursors(AnchorZoneCursor(g_run.axes));
  orn::NudgeCursor();
  Sleep(30);
  orn::NudgeCursor();
  g_run.listener = context->rawInput;
  if (g_run.listener) g_run.listener->AddListener(&OnRawInput);
  if (m_button) m_device->UnregisterEvent(m_button);
  m_button = m_device->RegisterButtonCallback(0, 1, &OnDeviceButton, reinterpret_cast<ULONGLONG>(this));
  // EndRunLocked needs the device and both handle pointers to unregister the callbacks.
  g_run.device = m_device;
  g_run.move = &m_move;
  g_run.button = &m_button;
  g_run.lastSample = 0;
  return 1;
}

// Leaves the run going; it ends through the input callbacks, unloading or destruction.
int CUniversalScrollHandler::Stop(ActionContext*) { return 1; }

namespace {

void OnRawInput(ULONG, ULONG code, ULONG, const wchar_t*) {
  // OnMove itself simulates the left and right keys, so reacting to them would end the run on its
  // first sideways step.
  if (code == 0 || code == VK_LEFT || code == VK_RIGHT || code == 0x400) return;
  CUniversalScrollHandler::EndRun();
}

ULONG OnDeviceButton(ULONGLONG, QD_EVENT_DATA*) {
  CUniversalScrollHandler::EndRun();
  return 0;
}

ULONG OnMove(ULONGLONG, QD_EVENT_DATA* event) {
  Locked locked(Lib());
  if (!g_run.active || !g_run.running || !event || static_cast<ULONG>(event->EventType) != kMoveEvent) return 0;
  if (!g_run.html) {
    // The steady clock: the system tick count can lag under load.
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    // Outside HTML windows, five samples at least 100 ms apart limit scrolling to about one step
    // per half second.
    if (g_run.lastSample && now - g_run.lastSample < kSampleSpacingMs) return 0;
    g_run.lastSample = now;
  }
  // Two signed 16-bit values packed in one: 0xFFFD0002 gives x = 2 and y = -3.
  const int x = static_cast<SHORT>(event->Param & 0xFFFF), y = static_cast<SHORT>((event->Param >> 16) & 0xFFFF);
  if (!x && !y) return 0;
  g_run.x[g_run.count] = x;
  g_run.y[g_run.count] = y;
  if (++g_run.count < 5) return 0;
  g_run.count = 0;
  const int dx = (g_run.axes & 2) ? UniversalDirection(g_run.x) : 0;
  const int dy = (g_run.axes & 1) ? UniversalDirection(g_run.y) : 0;
  if (g_run.keyMode) {
    // A positive wheel value scrolls up, so downward movement sends the negative one.
    if (dy) mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(dy > 0 ? -WHEEL_DELTA : WHEEL_DELTA), 0);
    if (dx) {
      const BYTE key = dx > 0 ? VK_RIGHT : VK_LEFT;
      keybd_event(key, 0, 0, 0);
      Sleep(20);
      keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    }
    return 0;
  }
  // The speed (5 at every press) is the line repeat; 10 would scroll pages.
  constexpr int kSpeed = 5;
  if (g_run.html) {
    // Each step moves 25 pixels per active axis: dy = -1 scrolls by -25.
    g_run.html->scrollBy(dx * kSpeed * kSpeed, dy * kSpeed * kSpeed);
    return 0;
  }
  const bool page = kSpeed == 10;
  ScrollAxis(WM_HSCROLL, g_run.horizontalTarget, g_run.horizontalBar, dx, page ? 1 : g_run.lineRepeatX, page);
  ScrollAxis(WM_VSCROLL, g_run.verticalTarget, g_run.verticalBar, dy, page ? 1 : g_run.lineRepeatY, page);
  return 0;
}

}  // namespace

}  // namespace pluggins
