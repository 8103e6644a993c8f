// The Bluetooth wizard's frame over the shared wizard frame: its settings
// under "Software\Tarvello\Bluetooth", the topmost band it can leave and
// re-enter, and the host's commands handed to the view.
#pragma once

#include "ChildView.h"
#include "GuiCommandBlock.h"
#include "WizardFrame.h"

namespace btwiz {

// A REG_DWORD of HKLM "Software\Tarvello\Bluetooth": the stored value, else
// the default, written back; the default alone when the key cannot be made.
DWORD ReadSetting(const wchar_t* name, DWORD defaultValue);

class CMainFrame : public wizard::CWizardFrame {
 public:
  CMainFrame(HWND hostWindow, UINT hostMessage, GuiCommandBlock* block);

  // Only while "WindowOnTop" is set: in the band with the 500 ms foreground
  // timer, or out of it without; never moved or sized.
  void SetTopMost(bool on);
  CChildView& View() { return m_childView; }

  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

 protected:
  afx_msg int OnCreate(CREATESTRUCTW* create);
  afx_msg LRESULT OnUser(WPARAM wParam, LPARAM lParam);
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  DECLARE_MESSAGE_MAP()

 private:
  CChildView m_childView;
  bool m_topmost = true;
};

}  // namespace btwiz
