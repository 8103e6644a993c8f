#include "TarvCombo.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CTarvCombo, CComboBox)

BEGIN_MESSAGE_MAP(CTarvCombo, CComboBox)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CTarvCombo::CTarvCombo(COLORREF background, COLORREF text)
    : m_background(background), m_text(background == 0 && text == 0 ? 0xFFFFFF : text) {
  m_brush.CreateSolidBrush(m_background);
}

CTarvCombo::~CTarvCombo() { m_brush.DeleteObject(); }

bool CTarvCombo::RemoveString(const std::wstring& text) {
  // From index 0: entries 1 onwards are searched first, entry 0 last.
  const int found = static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>(text.c_str())));
  if (found == CB_ERR) return true;
  const bool selected = GetCurSel() == found;
  DeleteString(static_cast<UINT>(found));
  if (!selected) return false;
  SetCurSel(0);
  Invalidate(FALSE);
  return true;
}

HBRUSH CTarvCombo::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  HBRUSH brush = CComboBox::OnCtlColor(dc, window, kind);
  if (kind == CTLCOLOR_MSGBOX || kind == CTLCOLOR_EDIT || kind == CTLCOLOR_LISTBOX) {
    dc->SetTextColor(m_text);
    dc->SetBkColor(m_background);
    return m_brush;
  }
  return brush;
}

BOOL CTarvCombo::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLOR) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    ::SetTextColor(dc, m_text);
    ::SetBkColor(dc, m_background);
    if (result) *result = reinterpret_cast<LRESULT>(static_cast<HBRUSH>(m_brush));
    return TRUE;
  }
  return CComboBox::OnChildNotify(message, wParam, lParam, result);
}

}  // namespace gearconsole
