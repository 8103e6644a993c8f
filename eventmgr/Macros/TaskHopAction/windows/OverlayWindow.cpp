#include "OverlayWindow.h"

#include "BandText.h"

namespace taskhop {

OverlayWindow::OverlayWindow(BaseWindow* parent, const RECT& band, const std::wstring& text)
    : BaseWindow(parent, std::wstring(L"Overlay Window"), band.right - band.left, 50, false),
      m_band(band),
      m_text(text) {
  m_style = WS_POPUP | WS_VISIBLE;
  m_exStyle = WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST;
}

void OverlayWindow::OnCreated() {
  const int height = m_band.bottom - m_band.top;
  MoveWindow(m_window, m_band.left, m_band.top + (height - 50) / 2, m_band.right - m_band.left, 50, TRUE);
  SetLayeredWindowAttributes(m_window, 0, 255, LWA_ALPHA);
  if (HDC dc = GetWindowDC(m_window)) {
    Paint(dc);
    ReleaseDC(m_window, dc);
  }
}

void OverlayWindow::Paint(HDC dc) {
  RECT client{};
  GetClientRect(m_window, &client);
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_GRAYTEXT));
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  DrawBandText(dc, client, m_text.c_str(), 36, false, false);
}

void OverlayWindow::OnClick(int x, int y) {
  if (m_parent) m_parent->OnClick(x, y);
}

void OverlayWindow::RaiseTopmost() { SetWindowPos(m_window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

void OverlayWindow::ShowAt(const RECT& rect, const std::wstring& text) {
  m_text = text;
  ShowWindow(m_window, SW_SHOW);
  SetWindowPos(m_window, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0);
  InvalidateRect(m_window, nullptr, TRUE);
}

void OverlayWindow::HideBand() { ShowWindow(m_window, SW_HIDE); }

void OverlayWindow::SendClose() {
  if (m_window) SendMessageW(m_window, WM_CLOSE, 0, 0);
}

}  // namespace taskhop
