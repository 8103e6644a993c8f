#include "CruiseControlWnd.h"

#include "ActionHubModule.h"
#include "ShapedPicture.h"

namespace orn {

namespace {

constexpr wchar_t kDefaultClass[] = L"QvBrantorCruiseWindow";

CCruiseControlWnd* g_shared = nullptr;
int g_references = 0;
int g_currentSlot = CCruiseControlWnd::kUp;
// Ticks since the last speed-up of the run.
int g_ticks = 0;

}  // namespace

CCruiseControlWnd* AcquireCruiseControlWnd() {
  if (!g_shared) g_shared = new CCruiseControlWnd;
  ++g_references;
  return g_shared;
}

void ReleaseCruiseControlWnd(CCruiseControlWnd* window) {
  if (!window || window != g_shared) return;
  if (--g_references > 0) return;
  delete g_shared;
  g_shared = nullptr;
  g_references = 0;
}

int CCruiseControlWnd::CurrentSlot() { return g_currentSlot; }

CCruiseControlWnd::~CCruiseControlWnd() {
  if (m_window) {
    KillTimer(m_window, m_timerId);
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
  }
  for (HBITMAP& picture : m_pictures)
    if (picture) DeleteObject(picture);
  if (m_palette) DeleteObject(m_palette);
}

bool CCruiseControlWnd::LoadSlot(int slot, int id) {
  if (m_pictures[slot]) return true;
  if (HBITMAP loaded = LoadBitmapW(GetModuleInstance(), MAKEINTRESOURCEW(id))) m_pictures[slot] = loaded;
  return m_pictures[slot] != nullptr;
}

bool CCruiseControlWnd::LoadUpImage(int id) { return LoadSlot(m_slots[3], id); }
bool CCruiseControlWnd::LoadDownImage(int id) { return LoadSlot(m_slots[4], id); }

bool CCruiseControlWnd::LoadDirectionImage(int id) {
  int slot = -1;
  if (id == 15119) slot = m_slots[0];
  else if (id == 15121) slot = m_slots[2];
  else if (id == 15120) slot = m_slots[1];
  if (slot < 0) return false;
  g_currentSlot = slot;
  return LoadSlot(slot, id);
}

bool CCruiseControlWnd::ShowUp() {
  g_currentSlot = m_slots[3];
  return m_pictures[g_currentSlot] && ShowAtCursor();
}

bool CCruiseControlWnd::ShowDown() {
  g_currentSlot = m_slots[4];
  return m_pictures[g_currentSlot] && ShowAtCursor();
}

bool CCruiseControlWnd::ShowCurrent() { return m_pictures[g_currentSlot] && ShowAtCursor(); }

bool CCruiseControlWnd::Hide() {
  if (m_window) {
    ClipCursor(&m_savedClip);
    ShowWindow(m_window, SW_HIDE);
    ShowCursor(TRUE);
    SetCursorPos(m_anchor.x, m_anchor.y);
  }
  return true;
}

bool CCruiseControlWnd::Start(ISubscriber* client, UINT period, int acceleration, HWND target) {
  // A refused start leaves a running one as it is: its pace, schedule and
  // stop state.
  if (!client || m_client) return false;
  m_acceleration = acceleration;
  m_stopped = false;
  m_target = target;
  m_period = period < kMinimumPeriod ? kMinimumPeriod : period;
  m_steps = 0;
  // Every run follows the same schedule from its start.
  g_ticks = 0;
  m_client = client;
  SetTimer(m_window, m_timerId, m_period, nullptr);
  return true;
}

void CCruiseControlWnd::Stop() {
  m_stopped = true;
  if (m_window) KillTimer(m_window, m_timerId);
  m_client = nullptr;
}

void CCruiseControlWnd::Tick() {
  if (!m_client || m_stopped) return;
  m_client->OnTick();
  if (++g_ticks < 2 * m_steps + 6) return;
  g_ticks = 0;
  ++m_steps;
  if (!m_acceleration || m_period < kMinimumPeriod) return;
  UINT next = (static_cast<UINT>(32 - m_acceleration) * m_period) / 32;
  if (next == m_period) --next;
  m_period = next < kMinimumPeriod ? kMinimumPeriod : next;
  if (m_window) {
    KillTimer(m_window, m_timerId);
    SetTimer(m_window, m_timerId, m_period, nullptr);
  }
}

LRESULT CCruiseControlWnd::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case kDeviceButtonMessage:
      if (!m_stopped && m_client) {
        m_stopped = true;
        m_client->OnCancel(message);
      }
      return 0;
    case WM_CHAR:
      if (wParam == VK_ESCAPE && !m_stopped && m_client) {
        m_stopped = true;
        m_client->OnCancel(WM_CHAR);
        return 0;
      }
      break;
    case WM_TIMER:
      if (wParam == m_timerId) {
        Tick();
        return 0;
      }
      break;
    case kWindowUnderCursorMessage:
      return reinterpret_cast<LRESULT>(m_underCursor);
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK CruiseWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return 1;
  }
  if (auto* self = reinterpret_cast<CCruiseControlWnd*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
    return self->OnMessage(window, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

RECT CCruiseControlWnd::CalcWindowRect(POINT point) const {
  RECT r{};
  bool any = false;
  for (HBITMAP picture : m_pictures) any = any || picture;
  if (!any) return r;
  BITMAP info{};
  if (m_pictures[g_currentSlot]) GetObjectW(m_pictures[g_currentSlot], sizeof(info), &info);
  const LONG w = info.bmWidth ? info.bmWidth : 10, h = info.bmHeight;
  r.left = point.x - w / 2;
  r.right = r.left + w;
  r.top = point.y - w / 2;
  r.bottom = r.top + h;
  // The down arrow stands on the bottom edge of the w x w square round the
  // point; every other picture hangs from its top edge.
  if (g_currentSlot == m_slots[4] && h) OffsetRect(&r, 0, w - h);
  return r;
}

bool CCruiseControlWnd::Create(const RECT& rect) {
  const std::wstring name = m_className.empty() ? kDefaultClass : m_className;
  m_window = CreateMarkerWindow(GetModuleInstance(), name.c_str(), CruiseWindowProc, rect, this, true);
  return m_window != nullptr;
}

bool CCruiseControlWnd::CreateAtCursor() {
  if (m_window) return true;
  m_anchor = CursorPositionOrOrigin();
  return Create(CalcWindowRect(m_anchor));
}

bool CCruiseControlWnd::ShowAtCursor() {
  m_underCursor = WindowFromPoint(CursorPositionOrOrigin());
  if (!m_window && !CreateAtCursor()) return false;
  m_anchor = CursorPositionOrOrigin();
  GetClipCursor(&m_savedClip);
  PlaceMarkerWindow(m_window, CalcWindowRect(m_anchor));
  return true;
}

bool CCruiseControlWnd::Paint() { return PaintShapedPicture(m_window, m_pictures[g_currentSlot], &m_palette); }

}  // namespace orn
