/*
 * Filters the text of an edit control twice: OnChar drops single characters as they are typed, and
 * OnUpdate goes over the whole text, which also covers pasting.
 */
#include "EditPath.h"

#include <cwctype>

#include "GearConsoleApp.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CEditPath, CEdit)

BEGIN_MESSAGE_MAP(CEditPath, CEdit)
  ON_WM_CHAR()
  ON_CONTROL_REFLECT(EN_UPDATE, OnUpdate)
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CEditPath::CEditPath() {
  const auto* app = dynamic_cast<const CGearConsoleApp*>(AfxGetApp());
  // The built-in list serves when the application object is absent or of another class.
  m_forbidden = app ? app->m_forbiddenNameChars : CString(kForbiddenNameChars);
}

void CEditPath::OnChar(UINT character, UINT repeat, UINT flags) {
  const auto c = static_cast<wchar_t>(character);
  if (c == L'\\' || IsForbidden(c)) return;
  CEdit::OnChar(character, repeat, flags);
}

void CEditPath::OnUpdate() {
  CString text;
  GetWindowText(text);
  std::wstring kept;
  for (wchar_t c : text.str())
    if (c != L'\t' && !IsForbidden(c)) kept += c;
  size_t start = 0;
  while (start < kept.size() && iswspace(kept[start])) ++start;
  kept.erase(0, start);
  // Written back only on a change: setting the text raises EN_UPDATE again, and that second pass
  // finds nothing to remove and ends the recursion.
  if (kept != text.str()) SetWindowText(kept.c_str());
}

void CEditPath::OnKillFocus(CWnd* newWindow) {
  CEdit::OnKillFocus(newWindow);
  if (HWND parent = ::GetParent(m_hWnd)) {
    NMHDR header{m_hWnd, 0, static_cast<UINT>(GetDlgCtrlID())};
    ::SendMessageW(parent, WM_NOTIFY, reinterpret_cast<WPARAM>(m_hWnd), reinterpret_cast<LPARAM>(&header));
  }
}

}  // namespace gearconsole
