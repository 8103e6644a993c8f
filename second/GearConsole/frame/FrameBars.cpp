#include "FrameBars.h"

#include "MainFrame.h"
#include "resource.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CTarvNavigationBar, CDialogBar)
IMPLEMENT_DYNAMIC(CTarvBottomPanel, CDialogBar)
IMPLEMENT_DYNCREATE(TarvLeftPane, CPageBaseFormView)

TarvLeftPane::TarvLeftPane() : CPageBaseFormView(IDD_LEFT_PANE) {}

void TarvLeftPane::OnInitialUpdate() {
  if (m_initialised) return;
  CPageBaseFormView::OnInitialUpdate();
  // Each page button's text (as laid out) names its page in the frame.
  static const struct {
    int button;
    int index;  // page kind - 1; 10: the macro manager
    const wchar_t* byDefault;
  } kButtons[] = {{IDC_OVERVIEW, 0, L"Overview"},
                  {IDC_PROFILE_BASICS, 3, L"Profile Basics"},
                  {IDC_BUTTON_ASSIGNMENTS, 1, L"Button Assignments"},
                  {IDC_POINTER_SPEED, 2, L"Pointer Speed"},
                  {IDC_ADVANCED_CUSTOMIZATION, 4, L"Advanced Customization"},
                  {IDC_BATTERY, 9, L"Battery"},
                  {IDC_PROFILE_VAULT, 7, L"Profile Vault"},
                  {IDC_MACRO_MANAGER, 10, L"Macro Manager"},
                  {IDC_PRODUCT_OPTIONS, 5, L"Product Options"},
                  {IDC_VELMARIS_OPTIONS, 6, L"Velmaris Options"}};
  auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  if (!frame) return;
  for (const auto& b : kButtons) {
    wchar_t text[128] = {};
    ::GetDlgItemTextW(m_hWnd, b.button, text, 128);
    frame->SetPageName(b.index, text[0] ? text : b.byDefault);
  }
}

}  // namespace gearconsole
