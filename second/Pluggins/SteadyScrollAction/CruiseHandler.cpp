/*
 * Keeps a window scrolling after a press by posting wheel notches to it at a fixed interval, with
 * an arrow picture shown at the pointer meanwhile. The handlers share one reference-counted
 * picture window, which owns the timer and the pictures and serves one subscriber at a time.
 * Execute prepares and shows that window and subscribes the handler; each timer message then calls
 * Notify, which posts a notch. A release, a mouse button or Esc on the picture leads to Cancel,
 * which hides the window and ends the subscription.
 */
#include "CruiseHandler.h"

#include <new>

#include "Composition.h"
#include "ModuleInstance.h"
#include "ShapedPicture.h"

namespace pluggins {

namespace {

// Owned by the reference count: the first handler creates the window and the last one to let go
// deletes it.
CCruiseControlWnd* g_shared = nullptr;
int g_references = 0;
int g_shownSlot = CCruiseControlWnd::kUpSlot;

CCruiseControlWnd* AcquireShared() {
  if (!g_shared) g_shared = new (std::nothrow) CCruiseControlWnd;
  // A failed allocation is not counted, and the handler then holds null, which Execute and Cancel
  // check for.
  if (g_shared) ++g_references;
  return g_shared;
}

void ReleaseShared(CCruiseControlWnd* window) {
  // Null, or a window that is no longer the shared one, leaves the count alone. With two handlers
  // the first release lowers it from 2 to 1 and keeps the window.
  if (!window || window != g_shared || --g_references > 0) return;
  delete g_shared;
  g_shared = nullptr;
  g_references = 0;
}

// An exclusive rectangle as the marker functions take it: its last pixels.
RECT Inclusive(const RECT& r) { return {r.left, r.top, r.right - 1, r.bottom - 1}; }

}  // namespace

// ---------------------------------------------------------------------------
// The picture window.

CCruiseControlWnd::~CCruiseControlWnd() {
  if (m_window) {
    // A window can be destroyed only by its own thread, so it is asked to close by message. The
    // timeout keeps a hung thread from blocking the destructor for more than about a second.
    SendMessageTimeoutW(m_window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 1000, nullptr);
    // If the window outlived the request, its link to this object is cut, and WindowProc falls
    // back to default handling instead of calling a deleted object.
    if (IsWindow(m_window)) SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
  }
  for (HBITMAP& picture : m_pictures)
    if (picture) DeleteObject(picture);
  if (m_palette) DeleteObject(m_palette);
}

bool CCruiseControlWnd::Start(ISubscriber* subscriber, UINT interval, int, HWND target) {
  m_stopped = false;
  m_interval = interval;
  m_target = target;
  // Refuses a second subscriber while one is registered; the interval and target above have been
  // replaced by then.
  if (!subscriber || m_subscriber) return false;
  m_subscriber = subscriber;
  if (m_window) SetTimer(m_window, kTimerId, m_interval, nullptr);
  return true;
}

void CCruiseControlWnd::Stop() {
  // A timer message may still be in the queue after KillTimer; the flag and the cleared subscriber
  // make OnMessage ignore it.
  m_stopped = true;
  if (m_window) KillTimer(m_window, kTimerId);
  m_subscriber = nullptr;
}

bool CCruiseControlWnd::LoadPicture(int slot) {
  // The slot is used as an array index, so anything but the two known values is turned away. A
  // picture is loaded once and kept until the destructor.
  if (slot != kUpSlot && slot != kDownSlot) return false;
  if (!m_pictures[slot])
    m_pictures[slot] =
        LoadBitmapW(orn::GetModuleInstance(), MAKEINTRESOURCEW(slot == kUpSlot ? kUpPicture : kDownPicture));
  return m_pictures[slot] != nullptr;
}

void CCruiseControlWnd::SetShownSlot(int slot) { g_shownSlot = slot; }

RECT CCruiseControlWnd::PlaceAtCursor(POINT point) const {
  RECT r{};
  const HBITMAP measured = m_pictures[kUpSlot] ? m_pictures[kUpSlot] : m_pictures[kDownSlot];
  // Before any picture is loaded there is nothing to measure, and the rectangle stays empty.
  if (!measured) return r;
  BITMAP info{};
  GetObjectW(measured, sizeof info, &info);
  const LONG w = info.bmWidth ? info.bmWidth : 10, h = info.bmHeight;
  // The downward arrow ends at the foot of the w by w square round the
  // point, the upward one starts at its head.
  const LONG offset = g_shownSlot == kDownSlot && h ? w - h : 0;
  r.left = point.x - w / 2;
  r.top = point.y + offset - w / 2;
  r.right = r.left + w;
  r.bottom = r.top + h;
  RECT work{};
  // A rectangle over the edge is moved, not resized: a right side of 1930 against a limit of 1920
  // shifts it 10 to the left.
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    if (r.left < work.left) OffsetRect(&r, work.left - r.left, 0);
    else if (r.right > work.right) OffsetRect(&r, work.right - r.right, 0);
    if (r.top < work.top) OffsetRect(&r, 0, work.top - r.top);
    else if (r.bottom > work.bottom) OffsetRect(&r, 0, work.bottom - r.bottom);
  }
  return r;
}

// Execute calls this before LoadPicture, so the very first window is created with an empty
// rectangle and gets its real place in ShowAtCursor.
bool CCruiseControlWnd::EnsureWindow() {
  if (m_window) return true;
  m_savedPointer = orn::CursorPositionOrOrigin();
  return CreateTheWindow(PlaceAtCursor(m_savedPointer));
}

bool CCruiseControlWnd::CreateTheWindow(const RECT& rect) {
  // Only the host program's module holds the class; a window of that class
  // in another process (the newer line's) cannot be driven from here.
  const HINSTANCE host = GetModuleHandleW(kHostModule);
  if (!host) return false;
  m_window = orn::CreateMarkerWindow(host, kName, &WindowProc, Inclusive(rect), this, true);
  return m_window != nullptr;
}

bool CCruiseControlWnd::ShowAtCursor() {
  // Read before the picture is placed, as the picture itself would otherwise be found there.
  // kWindowUnderPointerMessage hands this window out.
  m_underPointer = WindowFromPoint(orn::CursorPositionOrOrigin());
  if (!EnsureWindow()) return false;
  m_savedPointer = orn::CursorPositionOrOrigin();
  GetClipCursor(&m_savedClip);
  orn::PlaceMarkerWindow(m_window, Inclusive(PlaceAtCursor(m_savedPointer)));
  return true;
}

void CCruiseControlWnd::Hide() {
  if (!m_window) return;
  // The old clip area comes back before the pointer is moved, since SetCursorPos cannot leave the
  // area in force.
  ClipCursor(&m_savedClip);
  ShowWindow(m_window, SW_HIDE);
  SetCursorPos(m_savedPointer.x, m_savedPointer.y);
}

void CCruiseControlWnd::CancelBy(UINT message) {
  if (m_stopped || !m_subscriber) return;
  // Set before the call, so that further button messages cannot cancel the same run twice.
  m_stopped = true;
  m_subscriber->Cancel(message);
}

LRESULT CCruiseControlWnd::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      return 0;
    case WM_PAINT:
    case WM_NCPAINT:
      orn::PaintShapedPicture(window, m_pictures[g_shownSlot], &m_palette);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case kDeviceButtonMessage:
      CancelBy(message);
      return 0;
    case WM_CHAR:
      // The character code of Esc equals VK_ESCAPE, so the comparison holds for WM_CHAR too.
      if (wParam != VK_ESCAPE) break;
      CancelBy(message);
      return 0;
    case WM_TIMER:
      if (wParam != kTimerId) break;
      if (m_subscriber && !m_stopped) m_subscriber->Notify();
      return 0;
    case kWindowUnderPointerMessage:
      return reinterpret_cast<LRESULT>(m_underPointer);
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK CCruiseControlWnd::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages that arrive before WM_CREATE find no stored object and get default handling. Any
  // result but -1 lets the creation go on.
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return 1;
  }
  if (auto* self = reinterpret_cast<CCruiseControlWnd*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
    return self->OnMessage(window, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

void ForgetCruiseWindowClass() {
  // The window has to go before its class, because a class cannot be unregistered while a window
  // of it exists.
  if (g_shared) {
    delete g_shared;
    g_shared = nullptr;
    g_references = 0;
  }
  if (const HINSTANCE host = GetModuleHandleW(CCruiseControlWnd::kHostModule))
    UnregisterClassW(CCruiseControlWnd::kName, host);
}

// ---------------------------------------------------------------------------
// The handler.

CCruiseHandler::CCruiseHandler() : m_window(AcquireShared()) {}

IMacro* CCruiseHandler::Create() {
  auto* handler = new (std::nothrow) CCruiseHandler;
  return handler ? static_cast<IMacro*>(static_cast<velmarisii::IHandler*>(handler)) : nullptr;
}

CCruiseHandler::~CCruiseHandler() {
  // Ends this handler's run first, since the shared window may outlive the handler and still hold
  // it as its subscriber.
  Cancel(0);
  ReleaseShared(m_window);
}

CCruiseControlWnd* CCruiseHandler::SharedWindow() { return g_shared; }

int CCruiseHandler::IntervalOf(int elapsedTime, int minTime, int maxTime) {
  // Speeds run from 1, the slowest, to 10. With the defaults 25 and 165, speed 10 gives 25 ms and
  // speed 7 gives 25 + 3 * 15.56, cut to 71.
  if (elapsedTime > 10 || elapsedTime <= 0) elapsedTime = 7;
  // The step in single precision, as the speeds were measured: speed 1 of
  // 25 to 165 gives 164 ms.
  const float step = static_cast<float>(maxTime - minTime) / 9.0f;
  return static_cast<int>(minTime + (10 - elapsedTime) * static_cast<double>(step));
}

int CCruiseHandler::Execute(ActionContext* context) {
  if (!context || context->pressState != 1) return 0;
  const datalib::StringMap& parameters = context->parameters;
  const int interval = IntervalOf(ParamIntOr(parameters, L"ElapsedTime", 7), ParamIntOr(parameters, L"MinTime", 25),
                                  ParamIntOr(parameters, L"MaxTime", 165));
  const bool up = ParamInt(parameters, L"Up") == 1;
  // A press during a run changes nothing and returns 0.
  if (m_active) return 0;

  m_press = orn::CursorPositionOrOrigin();
  // Taken before the picture appears, so the notches go to the window beneath it.
  m_target = WindowFromPoint(m_press);
  if (!m_window || !m_window->EnsureWindow()) return 0;
  m_device = context->device;

  const int slot = up ? CCruiseControlWnd::kUpSlot : CCruiseControlWnd::kDownSlot;
  if (!m_window->LoadPicture(slot)) return 0;
  // The slot has to be set before ShowAtCursor, because the placement differs for the downward
  // arrow.
  CCruiseControlWnd::SetShownSlot(slot);
  if (!m_window->ShowAtCursor() || !m_window->Start(this, static_cast<UINT>(interval), 0, m_target)) return 0;
  m_up = up;
  // The first notch goes out at once; the timer's first one follows a full interval later.
  Notify();
  m_active = true;
  return 1;
}

int CCruiseHandler::Stop(ActionContext* context) {
  if (!context || context->pressState != 2) return 0;
  Cancel(0);
  return 1;
}

void CCruiseHandler::Notify() {
  // Posted to no window, the notch would land in the host's own thread.
  if (!m_target) return;
  // The sign gives the direction; -120 travels in the high word as 0xFF88, with the low word 0 for
  // no keys held.
  const short notch = m_up ? WHEEL_DELTA : -WHEEL_DELTA;
  PostMessageW(m_target, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(notch)),
               MAKELPARAM(static_cast<WORD>(m_press.x), static_cast<WORD>(m_press.y)));
  SetActiveWindow(m_target);
}

void CCruiseHandler::Cancel(UINT) {
  // A handler that is not active leaves the window alone, so destroying an idle one does not stop
  // another handler's run.
  if (m_window && m_window->Window() && m_active) {
    if (m_window->IsVisible()) m_window->Hide();
    m_window->Stop();
    if (m_device) m_active = false;
  }
  // With the target cleared, a late Notify posts nothing.
  m_target = nullptr;
  m_device = nullptr;
}

}  // namespace pluggins
