// The visible wizard window: the frame, kept in front and dragged by any
// point, and its view with the caption, the information panel's technology
// line and the four pages.
#pragma once

#include <windows.h>

#include "WizardFrame.h"
#include "WizardView.h"

namespace rfpairwiz {

class CChildView : public wizard::CWizardView {
 public:
  CChildView(bool secureRequestPending, ULONG device, ULONG receiver);

  // Shows the page n + 1 places after the current one; false past the last.
  bool NextPage(int n);

 protected:
  afx_msg int OnCreate(LPCREATESTRUCTW cs);
  afx_msg LRESULT OnUser(WPARAM, LPARAM) { return 1; }
  afx_msg LRESULT OnApp(WPARAM, LPARAM) { return 0; }
  void PaintCaption(CDC& dc) override;
  void PaintExtra(CDC& dc) override;

  bool m_bSecureRequestPending;
  CFont m_technologyFont;

  DECLARE_MESSAGE_MAP()
};

class CMainFrameW : public wizard::CWizardFrame {
 public:
  CMainFrameW(bool secureRequestPending, ULONG device, ULONG receiver);

  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  CChildView& View() { return m_childView; }
  bool m_bModal = false;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCTW cs);
  afx_msg LRESULT OnUser(WPARAM, LPARAM) { return 1; }

  CChildView m_childView;
  bool m_bOnTop = true;

  DECLARE_MESSAGE_MAP()
};

// Loads the frame from resource 128, shows it and, when modal, runs the
// wizard's loop until the wizard ends; false when the window is not made
// (the frame is then deleted).
bool RunWizardFrame(CMainFrameW* frame, bool modal);

}  // namespace rfpairwiz
