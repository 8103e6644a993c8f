#include "ButtonST.h"

#include "AfxGdi.h"

IMPLEMENT_DYNAMIC(CButtonST, CButton)

BEGIN_MESSAGE_MAP(CButtonST, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  // A click opens the menu; without one it stays the parent's.
  {WM_REFLECT_BASE + WM_COMMAND, [](CWnd* w, WPARAM wParam, LPARAM, LRESULT* result) -> BOOL {
     if (HIWORD(wParam) != BN_CLICKED) return FALSE;
     *result = 0;
     return static_cast<CButtonST*>(w)->OnClicked();
   }},
END_MESSAGE_MAP()

CButtonST::CButtonST() {
  m_colours[BTNST_COLOR_BK_IN] = m_colours[BTNST_COLOR_BK_OUT] = m_colours[BTNST_COLOR_BK_FOCUS] =
      ::GetSysColor(COLOR_BTNFACE);
  m_colours[BTNST_COLOR_FG_IN] = m_colours[BTNST_COLOR_FG_OUT] = m_colours[BTNST_COLOR_FG_FOCUS] =
      ::GetSysColor(COLOR_BTNTEXT);
  m_borderColour = ::GetSysColor(COLOR_3DSHADOW);
}

CButtonST::~CButtonST() = default;

void CButtonST::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  SetButtonStyle((GetButtonStyle() & ~BS_TYPEMASK) | BS_OWNERDRAW, FALSE);
}

void CButtonST::SetIcon(HICON in, HICON out) {
  m_iconIn = in;
  m_iconOut = out;
  if (m_hWnd) Invalidate();
}

void CButtonST::SetAlign(Align align, BOOL repaint) {
  m_align = align;
  if (repaint && m_hWnd) Invalidate();
}

void CButtonST::SetColor(Colour which, COLORREF colour, BOOL repaint) {
  m_colours[which] = colour;
  if (repaint && m_hWnd) Invalidate();
}

void CButtonST::SetPressedStyle(int shift, BOOL repaint) {
  m_pressedShift = shift;
  if (repaint && m_hWnd) Invalidate();
}

BCMenu* CButtonST::CreateDropDownMenu(HWND owner) {
  m_menu = std::make_unique<BCMenu>();
  m_menu->CreatePopupMenu();
  m_menuOwner = owner;
  return m_menu.get();
}

void CButtonST::OnMouseMove(UINT, CPoint) {
  if (!m_over) {
    m_over = true;
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&track);
    Invalidate(FALSE);
  }
  Default();
}

void CButtonST::OnMouseLeave() {
  m_over = false;
  Invalidate(FALSE);
  Default();
}

BOOL CButtonST::OnClicked() {
  if (!m_menu || !m_menu->GetSafeHmenu()) return FALSE;
  CRect rect;
  GetWindowRect(&rect);
  m_menuOpen = true;
  Invalidate(FALSE);
  ::TrackPopupMenu(m_menu->GetSafeHmenu(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, rect.left, rect.bottom, 0,
                   m_menuOwner ? m_menuOwner : ::GetParent(m_hWnd), nullptr);
  m_menuOpen = false;
  if (m_hWnd) Invalidate(FALSE);
  return TRUE;
}

void CButtonST::OnDrawBackground(CDC* dc, const CRect& rect, bool) {
  const COLORREF colour = m_over ? m_colours[BTNST_COLOR_BK_IN]
                          : m_focus ? m_colours[BTNST_COLOR_BK_FOCUS]
                                    : m_colours[BTNST_COLOR_BK_OUT];
  dc->FillSolidRect(&rect, colour);
}

void CButtonST::OnDrawBorder(CDC* dc, const CRect& rect, bool pressed) {
  if (pressed) dc->Draw3dRect(&rect, ::GetSysColor(COLOR_3DSHADOW), ::GetSysColor(COLOR_3DHILIGHT));
  else if (m_over) dc->Draw3dRect(&rect, ::GetSysColor(COLOR_3DHILIGHT), ::GetSysColor(COLOR_3DSHADOW));
}

void CButtonST::DrawItem(DRAWITEMSTRUCT* item) {
  CDC* dc = CDC::FromHandle(item->hDC);
  CRect rect(item->rcItem.left, item->rcItem.top, item->rcItem.right, item->rcItem.bottom);
  m_focus = (item->itemState & ODS_FOCUS) != 0;
  const bool pressed = (item->itemState & ODS_SELECTED) != 0 || m_menuOpen;
  OnDrawBackground(dc, rect, pressed);
  OnDrawBorder(dc, rect, pressed);

  CRect content = rect;
  content.left += 4;
  content.right -= 4;
  if (pressed) {
    content.top += m_pressedShift;
    content.bottom += m_pressedShift;
  }
  HICON icon = m_over && m_iconIn ? m_iconIn : m_iconOut;
  constexpr int kIcon = 16;
  if (icon) {
    const int y = content.top + (content.Height() - kIcon) / 2;
    const int x = m_align == ST_ALIGN_HORIZ_RIGHT ? content.right - kIcon : content.left;
    ::DrawIconEx(dc->GetSafeHdc(), x, y, icon, kIcon, kIcon, 0, nullptr, DI_NORMAL);
    if (m_align == ST_ALIGN_HORIZ_RIGHT) content.right -= kIcon + 2;
    else content.left += kIcon + 2;
  }
  CString text;
  GetWindowText(text);
  const COLORREF fg = m_over ? m_colours[BTNST_COLOR_FG_IN]
                      : m_focus ? m_colours[BTNST_COLOR_FG_FOCUS]
                                : m_colours[BTNST_COLOR_FG_OUT];
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(fg);
  CFont* old = dc->SelectObject(GetFont());
  dc->DrawText(text, &content, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (old) dc->SelectObject(old);
}

IMPLEMENT_DYNAMIC(CWinXPButtonST, CButtonST)

void CWinXPButtonST::SetRounded(BOOL rounded, BOOL repaint) {
  m_rounded = rounded != FALSE;
  if (repaint && m_hWnd) Invalidate();
}

void CWinXPButtonST::OnDrawBackground(CDC* dc, const CRect& rect, bool pressed) {
  if (!m_rounded) return CButtonST::OnDrawBackground(dc, rect, pressed);
  // The parent's colour in the corners, then the rounded face.
  dc->FillSolidRect(&rect, m_colours[BTNST_COLOR_BK_OUT]);
  if (!m_over && !pressed) return;
  CBrush face(m_colours[BTNST_COLOR_BK_IN]);
  HGDIOBJ oldBrush = ::SelectObject(dc->GetSafeHdc(), face.GetSafeHandle());
  HGDIOBJ oldPen = ::SelectObject(dc->GetSafeHdc(), ::GetStockObject(NULL_PEN));
  ::RoundRect(dc->GetSafeHdc(), rect.left, rect.top, rect.right + 1, rect.bottom + 1, 8, 8);
  ::SelectObject(dc->GetSafeHdc(), oldPen);
  ::SelectObject(dc->GetSafeHdc(), oldBrush);
}

void CWinXPButtonST::OnDrawBorder(CDC* dc, const CRect& rect, bool pressed) {
  if (!m_rounded) return CButtonST::OnDrawBorder(dc, rect, pressed);
  if (!m_over && !pressed) return;
  CPen pen(PS_SOLID, 1, m_borderColour);
  HGDIOBJ oldPen = ::SelectObject(dc->GetSafeHdc(), pen.GetSafeHandle());
  HGDIOBJ oldBrush = ::SelectObject(dc->GetSafeHdc(), ::GetStockObject(NULL_BRUSH));
  ::RoundRect(dc->GetSafeHdc(), rect.left, rect.top, rect.right, rect.bottom, 8, 8);
  ::SelectObject(dc->GetSafeHdc(), oldBrush);
  ::SelectObject(dc->GetSafeHdc(), oldPen);
}
