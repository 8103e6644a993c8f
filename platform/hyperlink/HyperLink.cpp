#include "HyperLink.h"

#include <shellapi.h>

IMPLEMENT_DYNAMIC(CHyperLink, CStatic)

BEGIN_MESSAGE_MAP(CHyperLink, CStatic)
  ON_WM_CTLCOLOR_REFLECT()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_SETCURSOR()
  // A click the link does not take goes on to the parent.
  {WM_REFLECT_BASE + WM_COMMAND, [](CWnd* w, WPARAM wParam, LPARAM, LRESULT* result) -> BOOL {
     if (HIWORD(wParam) != STN_CLICKED) return FALSE;
     *result = 0;
     return static_cast<CHyperLink*>(w)->OnClicked();
   }},
END_MESSAGE_MAP()

HCURSOR CHyperLink::s_linkCursor = nullptr;

void CHyperLink::SetLinkCursor(HCURSOR cursor) { s_linkCursor = cursor; }

CHyperLink::CHyperLink() : m_hand(::LoadCursorW(nullptr, IDC_HAND)) {}

CHyperLink::~CHyperLink() = default;

void CHyperLink::PreSubclassWindow() {
  CStatic::PreSubclassWindow();
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetStyle() | SS_NOTIFY);
  SetUnderline(m_underline);
}

void CHyperLink::SetColours(COLORREF link, COLORREF visited, COLORREF hover) {
  m_link = link;
  m_visitedColour = visited;
  m_hoverColour = hover;
  if (m_hWnd) Invalidate();
}

void CHyperLink::SetUnderline(BOOL underline) {
  m_underline = underline != FALSE;
  if (!m_hWnd) return;
  LOGFONTW font{};
  if (CFont* current = GetFont()) current->GetLogFont(&font);
  else ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  font.lfUnderline = m_underline;
  m_font.DeleteObject();
  m_font.CreateFontIndirect(&font);
  SetFont(&m_font);
}

HBRUSH CHyperLink::CtlColor(CDC* dc, UINT) {
  dc->SetTextColor(m_over ? m_hoverColour : m_visited ? m_visitedColour : m_link);
  dc->SetBkMode(TRANSPARENT);
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

void CHyperLink::OnMouseMove(UINT, CPoint) {
  if (!m_over) {
    m_over = true;
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&track);
    Invalidate();
  }
  Default();
}

void CHyperLink::OnMouseLeave() {
  m_over = false;
  Invalidate();
  Default();
}

BOOL CHyperLink::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(s_linkCursor ? s_linkCursor : m_hand);
  return TRUE;
}

bool CHyperLink::Open() {
  CString address = m_url;
  if (address.IsEmpty()) GetWindowText(address);
  if (address.IsEmpty()) return false;
  const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", address, nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) return false;
  m_visited = true;
  Invalidate();
  return true;
}

BOOL CHyperLink::OnClicked() {
  if (m_notifyParent) return FALSE;
  Open();
  return TRUE;
}
