// The hidden main frame of the single-document program: it checks the
// keyboard and runs the visible wizard window in a loop of its own.
#pragma once

#include <windows.h>

#include "Afx.h"
#include "AfxDoc.h"
#include "AfxFrame.h"
#include "DrvBinding.h"

namespace rfpairwiz {

// WM_USER's wParam: the run of the wizard, posted by the frame to itself.
constexpr WPARAM WIZARD_START = 0x4100;
// WM_USER's wParam to the outside window of class "BrantorHiddenWnd".
constexpr WPARAM WIZARD_ENDED = 0x4040;
// No registration (QD_INVALID_HANDLE, sign-extended).
constexpr QD_HANDLE kNoRegistration = 0xFFFFFFFF8000000Eull;

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  CMainFrame() = default;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCTW cs);
  afx_msg LRESULT OnRunWizard(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDestroy();

  void RegisterRemoval();
  void UnregisterRemoval();
  // Reads the tutorial's registration after the first complete run.
  void FirstRunStep();

  QD_HANDLE m_hRemoval = kNoRegistration;
  QD_HANDLE m_hF12 = kNoRegistration;
  DWORD m_dwQuickGuide = 0;
  char m_szQuickGuidePath[260] = {};
  char m_szQuickGuideCommand[260] = {};

  DECLARE_MESSAGE_MAP()
};

}  // namespace rfpairwiz
