#include "SectionHyperlink.h"

#include "FormLayout.h"
#include "PageFunctions.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CSectionHyperlink, CButton)

BEGIN_MESSAGE_MAP(CSectionHyperlink, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_TIMER()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSectionHyperlink::CSectionHyperlink()
    : m_captionFont(CreateFontSimple(L"Arial", 14, 400, false)), m_linkFont(CreateFontSimple(L"Arial", 14, 100, true)) {
  if (auto* host = dynamic_cast<IXMLLayoutHost*>(AfxGetMainWnd())) m_linkText = host->GetMoreInfoText();
}

CSectionHyperlink::~CSectionHyperlink() {
  if (m_captionFont) DeleteObject(m_captionFont);
  if (m_linkFont) DeleteObject(m_linkFont);
}

void CSectionHyperlink::SetLineLength(int x) {
  m_ruleEnd = x;
  if (m_hWnd) Invalidate(FALSE);
}

bool CSectionHyperlink::SetLayoutFont(CFont* font) {
  HFONT described = font ? static_cast<HFONT>(font->GetSafeHandle()) : nullptr;
  HFONT caption = CreateFontLike(described, false);
  if (!caption) return false;
  HFONT link = CreateFontLike(described, true);
  if (m_captionFont) DeleteObject(m_captionFont);
  if (m_linkFont) DeleteObject(m_linkFont);
  m_captionFont = caption;
  m_linkFont = link;
  return true;
}

void CSectionHyperlink::PreSubclassWindow() {
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetStyle() | BS_OWNERDRAW);
  CButton::PreSubclassWindow();
}

namespace {

SIZE LineExtent(HDC dc, const std::wstring& text) {
  RECT r{0, 0, 0, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
  return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

void CSectionHyperlink::DrawItem(DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  RECT client;
  GetClientRect(&client);
  ::FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  CString text;
  GetWindowText(text);
  const std::wstring caption = text.str();
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  const UINT oldAlign = ::SetTextAlign(dc, TA_LEFT);
  const COLORREF oldColour = ::SetTextColor(dc, m_normal);
  HGDIOBJ oldFont = ::SelectObject(dc, m_captionFont ? m_captionFont : GetStockObject(DEFAULT_GUI_FONT));

  RECT captionRect{0, 0, 0, 0};
  int linkX;
  if (!m_wrap) {
    const SIZE extent = LineExtent(dc, caption);
    RECT at{0, 0, extent.cx, extent.cy};
    // Unclipped: a last glyph such as "t" or "s" inks a pixel past the
    // extent, which the measured rectangle would cut off.
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &at,
                DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_NOCLIP);
    captionRect = at;
    linkX = captionRect.right + 4;
  } else {
    const int linkWidth = LineExtent(dc, m_linkText).cx;
    RECT area = client;
    area.right -= linkWidth + 8;
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &area,
                DT_WORDBREAK | DT_NOPREFIX | DT_LEFT | DT_NOCLIP);
    captionRect = area;
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &captionRect,
                DT_WORDBREAK | DT_NOPREFIX | DT_LEFT | DT_CALCRECT);
    linkX = captionRect.right + 8;
  }

  if (m_linkFont) ::SelectObject(dc, m_linkFont);
  ::SetTextColor(dc, m_pressed ? m_pressedColor : m_hover ? m_hoverColor : m_normal);
  const SIZE link = LineExtent(dc, m_linkText);
  RECT linkAt{linkX, captionRect.top, linkX + link.cx, captionRect.top + link.cy};
  ::DrawTextW(dc, m_linkText.c_str(), static_cast<int>(m_linkText.size()), &linkAt, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT);
  m_link = {captionRect.right + 4, captionRect.top, captionRect.right + 4 + link.cx, captionRect.top + link.cy};

  if (m_rule) {
    ::MoveToEx(dc, m_link.right + 10, m_link.bottom - 2, nullptr);
    ::LineTo(dc, m_ruleEnd - 40, m_link.bottom - 2);
  }
  ::SelectObject(dc, oldFont);
  ::SetTextColor(dc, oldColour);
  ::SetTextAlign(dc, oldAlign);
  ::SetBkMode(dc, oldMode);
}

void CSectionHyperlink::OnMouseMove(UINT flags, CPoint point) {
  if (::PtInRect(&m_link, point)) {
    if (!m_hover) {
      m_hover = true;
      SetTimer(kHoverTimer, 10, nullptr);
      Invalidate(FALSE);
    }
  } else if (m_hover) {
    m_hover = false;
    KillTimer(kHoverTimer);
    KillTimer(kHoverTimer2);
    Invalidate(FALSE);
  }
  CButton::OnMouseMove(flags, point);
}

void CSectionHyperlink::OnLButtonDown(UINT, CPoint point) {
  // No default handling: the heading neither captures the mouse nor takes
  // the focus, and only the link notifies.
  m_pressed = true;
  m_hover = false;
  KillTimer(kHoverTimer);
  KillTimer(kHoverTimer2);
  if (::PtInRect(&m_link, point)) {
    if (HWND parent = ::GetParent(m_hWnd))
      ::PostMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
    SetTimer(kPressTimer, 10, nullptr);
  }
}

void CSectionHyperlink::OnLButtonUp(UINT flags, CPoint point) {
  m_pressed = false;
  CButton::OnLButtonUp(flags, point);
}

void CSectionHyperlink::OnTimer(UINT_PTR id) {
  POINT cursor;
  ::GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  if (!::PtInRect(&m_link, cursor)) {
    m_pressed = m_hover = false;
    KillTimer(id);
    Invalidate(FALSE);
  }
  CButton::OnTimer(id);
}

}  // namespace gearconsole
