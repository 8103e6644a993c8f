#include "HyperButton.h"

#include "PageFunctions.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CHyperButtonEx, CButton)

BEGIN_MESSAGE_MAP(CHyperButtonEx, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CHyperButtonEx::CHyperButtonEx()
    : m_font(CreateFontSimple(L"Arial", 12, 400, false)),
      m_disabledColor(GetSysColor(COLOR_ACTIVEBORDER)),
      // A shared system cursor: DestroyCursor leaves it alone.
      m_hand(LoadCursorW(nullptr, IDC_HAND)) {}

CHyperButtonEx::~CHyperButtonEx() {
  if (m_hand) DestroyCursor(m_hand);
  if (m_background) DeleteObject(m_background);
  m_picture.reset();
  if (m_font) DeleteObject(m_font);
}

bool CHyperButtonEx::SetImage(const std::wstring& path) {
  m_picture = std::make_unique<cPicture>(CStdStr<wchar_t>(path.c_str()));
  if (m_picture->isValid()) return true;
  m_picture.reset();
  return false;
}

void CHyperButtonEx::SetFont(const wchar_t* face, int height, int weight) {
  if (m_font) DeleteObject(m_font);
  m_font = CreateFontSimple(face, height, weight, false);
}

bool CHyperButtonEx::SetLayoutFont(CFont* font) {
  HFONT made = font ? CreateFontLike(static_cast<HFONT>(font->GetSafeHandle()), false) : nullptr;
  if (!made) return false;
  if (m_font) DeleteObject(m_font);
  m_font = made;
  return true;
}

void CHyperButtonEx::PreSubclassWindow() {
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetStyle() | BS_OWNERDRAW);
  CButton::PreSubclassWindow();
}

void CHyperButtonEx::CaptureBackground(HDC dc) {
  if (!dc) return;
  if (m_background) DeleteObject(m_background);
  m_background = nullptr;
  HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
  if (!parent) return;
  RECT rect;
  GetWindowRect(&rect);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  CString caption;
  GetWindowText(caption);
  RECT text{0, 0, 10000, 100};
  ::DrawTextW(dc, caption.GetString(), caption.GetLength(), &text, DT_CALCRECT | DT_VCENTER);
  const int pictureWidth = m_picture ? m_picture->GetWidth() : 0;
  const int width = (text.right - text.left) + pictureWidth + 12, height = text.bottom - text.top;
  SetWindowPos(nullptr, rect.left, rect.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  RECT client;
  GetClientRect(&client);
  m_background = ::CreateCompatibleBitmap(dc, client.right, client.bottom);
  if (!m_background) return;
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(memory, m_background);
  ::BitBlt(memory, 0, 0, client.right, client.bottom, dc, rect.left, rect.top, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}

void CHyperButtonEx::DrawItem(DRAWITEMSTRUCT* item) {
  RECT client;
  GetClientRect(&client);
  HDC memory = ::CreateCompatibleDC(item->hDC);
  HBITMAP canvas = ::CreateCompatibleBitmap(item->hDC, client.right, client.bottom);
  HGDIOBJ oldCanvas = ::SelectObject(memory, canvas);
  if (m_background) {
    HDC source = ::CreateCompatibleDC(item->hDC);
    HGDIOBJ old = ::SelectObject(source, m_background);
    ::BitBlt(memory, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
    ::SelectObject(source, old);
    ::DeleteDC(source);
  }
  const bool enabled = (item->itemState & ODS_DISABLED) == 0;
  const COLORREF colour = m_hover ? m_hoverColor : enabled ? m_normalColor : m_disabledColor;
  CString caption;
  GetWindowText(caption);
  if (!caption.IsEmpty()) {
    ::SetBkMode(memory, TRANSPARENT);
    RECT text = item->rcItem;
    if (m_picture) {
      m_picture->render(memory, text.left, text.top);
      text.left += 2 * m_picture->GetWidth();
    }
    ::SetTextColor(memory, colour);
    HGDIOBJ oldFont = m_font ? ::SelectObject(memory, m_font) : nullptr;
    ::DrawTextW(memory, caption.GetString(), caption.GetLength(), &text, DT_LEFT | DT_TOP | DT_SINGLELINE);
    if (oldFont) ::SelectObject(memory, oldFont);
  }
  ::BitBlt(item->hDC, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, oldCanvas);
  ::DeleteObject(canvas);
  ::DeleteDC(memory);
}

void CHyperButtonEx::OnMouseMove(UINT, CPoint) {
  if (m_pressed) return;
  if (IsWindowEnabled()) {
    ::ShowCursor(FALSE);
    ::SetCursor(m_hand);
    ::ShowCursor(TRUE);
  }
  if (!m_hover) {
    m_hover = true;
    Invalidate(TRUE);
    SetTimer(kHoverTimer, 100, nullptr);
  }
}

void CHyperButtonEx::OnTimer(UINT_PTR) {
  if (m_pressed) return;
  const DWORD at = ::GetMessagePos();
  POINT point{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  ScreenToClient(&point);
  RECT client;
  GetClientRect(&client);
  if (!PtInRect(&client, point)) {
    m_hover = false;
    KillTimer(kHoverTimer);
    Invalidate(TRUE);
  }
}

void CHyperButtonEx::OnLButtonDown(UINT, CPoint) {
  m_pressed = true;
  Invalidate(TRUE);
  Default();
}

void CHyperButtonEx::OnLButtonUp(UINT, CPoint) {
  m_pressed = false;
  Invalidate(TRUE);
  Default();
}

}  // namespace gearconsole
