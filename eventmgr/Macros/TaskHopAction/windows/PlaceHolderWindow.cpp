#include "PlaceHolderWindow.h"

#include <shellapi.h>

#include "ProcessFinder.h"

namespace taskhop {

PlaceHolderWindow::PlaceHolderWindow(BaseWindow* parent)
    : BaseWindow(parent, std::wstring(L"Place Holder Window"), 400, 300, false) {
  m_style = WS_OVERLAPPEDWINDOW;
  m_exStyle = WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW;
}

PlaceHolderWindow::~PlaceHolderWindow() {
  if (m_bigIcon) DestroyIcon(m_bigIcon);
  if (m_smallIcon) DestroyIcon(m_smallIcon);
}

void PlaceHolderWindow::OnCreated() { SetLayeredWindowAttributes(m_window, 0, 0, LWA_ALPHA); }

void PlaceHolderWindow::Paint(HDC dc) {
  BaseWindow::Paint(dc);
  if (!m_bigIcon) return;
  RECT rect{};
  GetWindowRect(m_window, &rect);
  const int W = rect.right - rect.left, H = rect.bottom - rect.top;
  const int iconWidth = static_cast<int>(W * 0.15), iconHeight = static_cast<int>(H * 0.15);
  DrawIconEx(dc, W / 2 - iconWidth * 3 / 4, H / 2 - iconHeight * 3 / 4, m_bigIcon, iconWidth, iconHeight, 0, nullptr,
             DI_NORMAL);
}

void PlaceHolderWindow::Park() {
  SetWindowLongPtrW(m_window, GWL_EXSTYLE, WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT);
  MoveWindow(m_window, -10000, -10000, 400, 300, TRUE);
}

PlaceHolderWindow::Icons PlaceHolderWindow::LookUpIcons(HWND window) {
  Icons found;
  found.window = window;
  for (HWND at = window; at; at = GetWindow(at, GW_OWNER)) {
    HICON small = static_cast<HICON>(GetPropW(at, MAKEINTATOM(0xC042)));
    HICON big = static_cast<HICON>(GetPropW(at, MAKEINTATOM(0xC03E)));
    if (!small) {
      DWORD_PTR answer = 0;
      if (SendMessageTimeoutW(at, WM_QUERYDRAGICON, 0, 0, SMTO_ABORTIFHUNG, 3000, &answer) && answer)
        small = reinterpret_cast<HICON>(answer);
      else
        small = reinterpret_cast<HICON>(GetClassLongPtrW(at, GCLP_HICONSM));
    }
    if (!big) big = reinterpret_cast<HICON>(GetClassLongPtrW(at, GCLP_HICON));
    if (small) {
      if (found.small) DestroyIcon(found.small);
      found.small = CopyIcon(small);
    }
    if (big || small) {
      if (found.big) DestroyIcon(found.big);
      found.big = CopyIcon(big ? big : small);
    }
  }
  if (!found.big) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    CStdStr<wchar_t> path;
    if (CProcessFinder* finder = CProcessFinder::Instance(false); finder && finder->GetProcessFullName(process, path)) {
      HICON first = ExtractIconW(GetModuleHandleW(nullptr), path.c_str(), 0);
      if (first && first != reinterpret_cast<HICON>(1)) found.big = first;
    }
  }
  if (!found.big) found.big = CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
  return found;
}

void PlaceHolderWindow::SetUp(const CStdStr<wchar_t>& title, int width, int height, HWND window) {
  SetWindowLongPtrW(m_window, GWL_EXSTYLE, WS_EX_LAYERED | WS_EX_TRANSPARENT);
  SetWindowTextW(m_window, title.c_str());
  MoveWindow(m_window, 0, 0, width, height, TRUE);
  const Icons icons = LookUpIcons(window);
  if (icons.small) {
    SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icons.small));
    if (m_smallIcon) DestroyIcon(m_smallIcon);
    m_smallIcon = icons.small;
  }
  if (m_bigIcon) DestroyIcon(m_bigIcon);
  m_bigIcon = icons.big;
  if (HDC dc = GetWindowDC(m_window)) {
    Paint(dc);
    ReleaseDC(m_window, dc);
  }
}

}  // namespace taskhop
