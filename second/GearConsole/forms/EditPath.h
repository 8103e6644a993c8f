// A one-line edit for names that become part of a file name: characters
// that file names do not allow, and tabs, are kept out of its text (typed
// or pasted); every loss of focus is told to the parent.
#pragma once

#include "Afx.h"

namespace gearconsole {

class CEditPath : public CEdit {
  DECLARE_DYNAMIC(CEditPath)
 public:
  // The forbidden characters are the application object's.
  CEditPath();
  ~CEditPath() override = default;

  const CString& Forbidden() const { return m_forbidden; }

 protected:
  afx_msg void OnChar(UINT character, UINT repeat, UINT flags);
  afx_msg void OnUpdate();
  afx_msg void OnKillFocus(CWnd* newWindow);

 private:
  bool IsForbidden(wchar_t c) const { return c && m_forbidden.str().find(c) != std::wstring::npos; }

  CString m_forbidden;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
