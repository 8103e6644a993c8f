#include "LockPopup.h"

#include <string>

#include "KeyLampModule.h"

namespace orn {

namespace {

constexpr wchar_t kPopupClass[] = L"VelmarisLockPopupWnd";
const wchar_t* const kTexts[6] = {L"IDS_POPUP_CAPS_ON",  L"IDS_POPUP_CAPS_OFF",   L"IDS_POPUP_NUM_ON",
                                  L"IDS_POPUP_NUM_OFF",  L"IDS_POPUP_SCROLL_ON",  L"IDS_POPUP_SCROLL_OFF"};

bool RegisterPopupClass() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  if (GetClassInfoW(instance, kPopupClass, &wc)) return true;
  wc = WNDCLASSW{};
  wc.lpfnWndProc = AfxWndProc;
  wc.hInstance = instance;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = kPopupClass;
  return RegisterClassW(&wc) != 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CLockPopupWnd, CWnd)
ON_MESSAGE(WM_CREATE, OnCreateMessage)
ON_MESSAGE(WM_TIMER, OnTimerMessage)
ON_MESSAGE(WM_PAINT, OnPaintMessage)
ON_MESSAGE(WM_LBUTTONDOWN, OnButtonDown)
ON_MESSAGE(WM_MBUTTONDOWN, OnButtonDown)
ON_MESSAGE(WM_RBUTTONDOWN, OnButtonDown)
END_MESSAGE_MAP()

CLockPopupWnd::CLockPopupWnd() : m_visibleTime(KeyLampNumber(L"IDS_POPUP_VISIBLE_MILLISECONDS")) {}

CLockPopupWnd::~CLockPopupWnd() {
  if (GetSafeHwnd()) DestroyWindow();
}

void CLockPopupWnd::Show(const wchar_t* text) {
  if (m_visibleTime == 0) return;
  if (GetSafeHwnd()) {
    SetTimer(kTimerId, static_cast<UINT>(m_visibleTime), nullptr);
    Invalidate(TRUE);
    SetWindowText(text);
    Layout();
    UpdateWindow();
    return;
  }
  if (!RegisterPopupClass()) return;
  if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPopupClass, text, WS_POPUP | WS_BORDER, 0, 0, 0, 0, nullptr,
                nullptr))
    return;
  ShowWindow(SW_SHOWNOACTIVATE);
}

void CLockPopupWnd::Layout() {
  HWND window = GetSafeHwnd();
  if (!window) return;
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowTextW(window, text.data(), length + 1);
  RECT rect{0, 0, 0, 0};
  HDC dc = ::GetDC(window);
  HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(m_font));
  m_textHeight = DrawTextW(dc, text.c_str(), length, &rect, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER);
  SelectObject(dc, old);
  ::ReleaseDC(window, dc);
  AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT taskbar{};
  if (HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr)) {
    RECT raw{};
    ::GetWindowRect(tray, &raw);
    if (!IntersectRect(&taskbar, &raw, &screen)) SetRectEmpty(&taskbar);
  }
  RECT free = screen;
  if (!SubtractRect(&free, &screen, &taskbar)) free = screen;
  const int width = rect.right - rect.left + 2 * m_textHeight;
  const int height = rect.bottom - rect.top + 2 * m_textHeight;
  MoveWindow(free.right - width, free.bottom - height, width, height, TRUE);
}

LRESULT CLockPopupWnd::OnCreateMessage(WPARAM, LPARAM) {
  if (Default() == -1) return -1;
  if (!m_font.GetSafeHandle()) {
    LOGFONTW font{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    font.lfWeight = FW_BOLD;
    m_font.CreateFontIndirect(&font);
  }
  Layout();
  SetTimer(kTimerId, static_cast<UINT>(m_visibleTime), nullptr);
  return 0;
}

LRESULT CLockPopupWnd::OnTimerMessage(WPARAM wParam, LPARAM) {
  if (wParam == kTimerId) {
    KillTimer(kTimerId);
    PostMessage(WM_CLOSE);
  }
  return Default();
}

LRESULT CLockPopupWnd::OnPaintMessage(WPARAM, LPARAM) {
  PAINTSTRUCT paint{};
  HWND window = GetSafeHwnd();
  HDC dc = BeginPaint(window, &paint);
  RECT client{};
  ::GetClientRect(window, &client);
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowTextW(window, text.data(), length + 1);
  HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(m_font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  DrawTextW(dc, text.c_str(), length, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  EndPaint(window, &paint);
  return 0;
}

LRESULT CLockPopupWnd::OnButtonDown(WPARAM, LPARAM) {
  PostMessage(WM_CLOSE);
  return Default();
}

// ---------------------------------------------------------------------------
CHandlerLockPopup::~CHandlerLockPopup() {
  if (m_popup.GetSafeHwnd()) m_popup.SendMessage(WM_CLOSE);
}

int CHandlerLockPopup::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"LockPopup\"  ";
  return 1;
}

int CHandlerLockPopup::Go(const wchar_t* argument, ITrigger* trigger) {
  if (!trigger) return 0;
  const int code = DecimalOf(argument);
  if (code < 1 || code > 6) return 1;
  m_popup.Show(KeyLampText(kTexts[code - 1]).c_str());
  return 1;
}

}  // namespace orn
