#include "Afx.h"

IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!::GetModuleHandleW(L"riched20.dll") && !::LoadLibraryW(L"riched20.dll")) return FALSE;
  return CWnd::Create(L"RichEdit20W", L"", style, rect, parent, id);
}

IRichEditOle* CRichEditCtrl::GetIRichEditOle() const {
  IRichEditOle* ole = nullptr;
  ::SendMessageW(m_hWnd, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
  return ole;
}
