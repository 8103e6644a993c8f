// The wizard's user-interface thread and its hidden message window, through
// which the host's threads open the wizard window and end the thread.
#pragma once

#include "Afx.h"
#include "HiddenWnd.h"

namespace btwiz {

class CMsgWnd : public CHiddenWnd {
 public:
  static constexpr const wchar_t* kClassName = L"BtPairWizGiHiddenWnd";
  BOOL Create();

 protected:
  afx_msg int OnCreate(CREATESTRUCTW* create);
  // wParam 0: run the wizard window; other: end the thread.
  afx_msg LRESULT OnUser(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

class CStartupThread : public CWinThread {
 public:
  BOOL InitInstance() override;
  int ExitInstance() override;

  CMsgWnd m_hiddenWnd;

 private:
  bool m_oleStarted = false;
};

}  // namespace btwiz
