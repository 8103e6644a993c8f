/*
 * Turns window messages into virtual calls on the object that owns the window. Create registers a
 * class, makes the window and enters the object in a registry; WindowProc looks the handle up
 * there and calls Paint, OnClick, OnMouseMove and the like. Close destroys the window, takes the
 * object out of the registry and unregisters the class. The registry and the animating flag are
 * shared by all windows of the process.
 */
#include "BaseWindow.h"

#include <wtsapi32.h>

#include <algorithm>
#include <cwctype>
#include <vector>

#include "Module.h"
#include "Settings.h"

namespace taskhop {

namespace {

// The pointers are not owned: an entry stands here from Create until ForgetWindow.
std::vector<BaseWindow*>& Registry() {
  static std::vector<BaseWindow*> registry;
  return registry;
}
unsigned g_classCounter = 0;
bool g_animating = false;

BaseWindow* Find(HWND window) {
  for (BaseWindow* entry : Registry())
    if (entry->Handle() == window) return entry;
  return nullptr;
}

// Reads the text in the system's ANSI code page. The length asked for counts the closing null, so
// "abc" gives 4 and a string of 3; null, empty or unconvertible text gives an empty string.
std::wstring Widen(const char* text) {
  if (!text || !*text) return {};
  const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
  if (length > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
  return wide;
}

}  // namespace

BaseWindow::BaseWindow(BaseWindow* parent, const std::wstring& title, int width, int height, bool withTimer)
    : m_parent(parent), m_title(title), m_width(width), m_height(height), m_withTimer(withTimer) {}

BaseWindow::BaseWindow(BaseWindow* parent, const char* title, int width, int height, bool withTimer)
    : BaseWindow(parent, Widen(title), width, height, withTimer) {}

// The derived part is gone by now, so OnTimer has no override left and the timer must stop first.
// Close here is this class's own version.
BaseWindow::~BaseWindow() {
  if (m_withTimer) StopTimer();
  Close();
}

// Runs twice for a canvas that has finished closing, from its OnTimer and from the destructor, so
// both steps ask the timer's state first.
void BaseWindow::StopTimer() {
  if (m_timer.IsTimerRunning()) m_timer.KillTimer();
  if (m_timer.GetSafeHwnd()) m_timer.Shutdown();
}

void BaseWindow::ForgetWindow() {
  m_window = nullptr;
  auto& registry = Registry();
  registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
  // Each window has a class of its own: the class goes with its window, so
  // that a session's many openings do not fill the atom table.
  if (!m_className.empty()) UnregisterClassW(m_className.c_str(), ModuleInstance());
}

// The session notice needs a live handle and so ends before DestroyWindow; the class can only be
// unregistered once its window is gone, so ForgetWindow comes last.
void BaseWindow::Close() {
  if (m_window) {
    if (m_sessionRegistered) WTSUnRegisterSessionNotification(m_window);
    DestroyWindow(m_window);
  }
  m_sessionRegistered = false;
  ForgetWindow();
}

void BaseWindow::Paint(HDC dc) {
  RECT client{};
  GetClientRect(m_window, &client);
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  // With the null pen Rectangle leaves out the last column and row; the added 1 makes it cover the
  // whole client area.
  Rectangle(dc, client.left, client.top, client.right + 1, client.bottom + 1);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
}

void BaseWindow::Create() {
  wchar_t number[30];
  swprintf(number, 30, L"%u", g_classCounter++);
  const std::wstring className = std::wstring(L"AppSwitchBaseWindow") + number;

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &BaseWindow::WindowProc;
  wc.hInstance = ModuleInstance();
  wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Windows erases nothing before a paint, which avoids flicker; Paint has to cover the client
  // area itself.
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  wc.lpszClassName = className.c_str();
  wc.hIconSm = LoadIconW(nullptr, IDI_WINLOGO);
  if (!RegisterClassExW(&wc)) return;
  m_className = className;

  // An owned window stays above its owner and is destroyed along with it.
  HWND owner = nullptr;
  if (m_parent && m_parent->Handle())
    owner = m_parent->Handle();
  else if (HWND main = FindWindowW(L"BrantorMainWndClass", nullptr))
    owner = main;
  else
    owner = GetDesktopWindow();

  m_window = CreateWindowExW(m_exStyle, m_className.c_str(), m_title.c_str(), m_style, m_x, m_y, m_width, m_height,
                             owner, nullptr, ModuleInstance(), nullptr);
  // Only from here on does WindowProc find the object: messages sent inside CreateWindowExW,
  // WM_CREATE among them, get the default handling.
  Registry().push_back(this);
  m_sessionRegistered = m_window && WTSRegisterSessionNotification(m_window, NOTIFY_FOR_THIS_SESSION) != FALSE;
  OnCreated();
  ShowWindow(m_window, SW_SHOWNORMAL);
  if (m_withTimer && m_timer.Create(nullptr, nullptr))
    m_timer.StartTimer(10, &BaseWindow::TimerCallback, reinterpret_cast<long long>(this));
}

// The timer runs on between animations; its ticks are dropped here while the flag is off.
void BaseWindow::TimerCallback(long long self) {
  if (IsAnimating()) reinterpret_cast<BaseWindow*>(self)->OnTimer();
}

unsigned BaseWindow::ClassCounter() { return g_classCounter; }

LRESULT CALLBACK BaseWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BaseWindow* self = Find(window);
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  const int x = LOWORD(lParam), y = HIWORD(lParam);
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      self->Paint(dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_CLOSE:
      self->Close();
      return 0;
    case kDeleteWindowMessage:
      self->Close();
      delete self;
      // The object no longer exists, so this must not fall through to code that uses it.
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Keys are not told apart: each becomes a click at a point that Canvas::OnClick takes as
      // leaving without a choice.
      self->OnClick(10000, 10000);
      break;
    case WM_MOUSEMOVE:
      self->OnMouseMove(x, y);
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (SwitcherOpen()) self->OnClick(x, y);
      break;
    case WM_LBUTTONDBLCLK:
      self->OnDoubleClick(x, y);
      break;
    case WM_WTSSESSION_CHANGE:
      // Canvas::Open reads this flag and does not show the canvas while the session is locked.
      if (wParam == WTS_SESSION_LOCK)
        Settings::Instance()->sessionLocked = true;
      else if (wParam == WTS_SESSION_UNLOCK)
        Settings::Instance()->sessionLocked = false;
      break;
    case kClickAtCursorMessage:
      if (SwitcherOpen()) {
        // The message carries no position, so the cursor's is turned into client coordinates, as
        // the button messages give them.
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(window, &cursor);
        self->OnClick(cursor.x, cursor.y);
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void GetVirtualScreenRect(RECT& rect) {
  rect.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  rect.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  rect.right = rect.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  rect.bottom = rect.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
}

bool EqualNoCase(const wchar_t* a, const wchar_t* b) {
  // Two nulls are equal; a null and a string are not.
  if (!a || !b) return a == b;
  for (;; ++a, ++b) {
    if (std::towlower(*a) != std::towlower(*b)) return false;
    if (!*a) return true;
  }
}

void SetAnimating(bool animating) { g_animating = animating; }
bool IsAnimating() { return g_animating; }

}  // namespace taskhop
