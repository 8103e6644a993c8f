/*
 * Shows the handler's window mode as two radio buttons and writes changes back to it. OnInitDialog
 * reads the mode, a click writes it at once, and OnClose writes it only where the template has a
 * mode list. The dialog keeps no copy, so a newly created panel shows what the handler holds.
 */
#include "ModeDialog.h"

#include "AfxModal.h"
#include "AppSwitchHandler.h"
#include "Module.h"

namespace taskhop {

BEGIN_MESSAGE_MAP(CHandlerAppSwitchModeDlg, ornxml::CXMLDialog)
  ON_BN_CLICKED(IDC_ALL_WINDOWS, OnModeClicked)
  ON_BN_CLICKED(IDC_CURRENT_WINDOWS, OnModeClicked)
  ON_WM_CLOSE()
  ON_MESSAGE(WM_AFX_MODALSTATE, OnModalState)
END_MESSAGE_MAP()

CHandlerAppSwitchModeDlg::CHandlerAppSwitchModeDlg(CHandlerAppSwitch* owner)
    : CXMLDialog(&Parser(), IDD, nullptr), m_owner(owner) {}

BOOL CHandlerAppSwitchModeDlg::Create(UINT templateId, CWnd* parent) { return CXMLDialog::Create(templateId, parent); }

BOOL CHandlerAppSwitchModeDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_APPSWITCHMODES_SELECTION"));
  SetDlgItemText(IDC_ALL_WINDOWS, m_custom.LoadStringW(L"SHOW_ALL_WINDOWS"));
  SetDlgItemText(IDC_CURRENT_WINDOWS, m_custom.LoadStringW(L"SHOW_CURENT_WINDOWS"));
  const bool current = m_owner && m_owner->GetShowAppWindows();
  // Clears every button from 22000 to 22001 except the chosen one, so both ids must stay within
  // this range. Without an owner, all windows is checked.
  CheckRadioButton(m_hWnd, IDC_ALL_WINDOWS, IDC_CURRENT_WINDOWS, current ? IDC_CURRENT_WINDOWS : IDC_ALL_WINDOWS);
  UpdateData(FALSE);
  return TRUE;
}

void CHandlerAppSwitchModeDlg::DoDataExchange(CDataExchange* dx) { CXMLDialog::DoDataExchange(dx); }

void CHandlerAppSwitchModeDlg::OnModeClicked() {
  // Both buttons land here, so the state of 22001 alone decides.
  if (m_owner) m_owner->SetShowAppWindows(IsDlgButtonChecked(m_hWnd, IDC_CURRENT_WINDOWS) == BST_CHECKED);
}

void CHandlerAppSwitchModeDlg::OnClose() {
  // A template with the mode list lets its selection decide; template 20001
  // has none.
  if (HWND list = GetDlgItem(IDC_MODE_LIST)) {
    const LRESULT selection = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
    // Entry 1 stores true, entry 0 false; CB_ERR (no selection) leaves the mode as it was.
    if (selection != CB_ERR && m_owner) m_owner->SetShowAppWindows(selection == 1);
  }
  Default();
}

LRESULT CHandlerAppSwitchModeDlg::OnModalState(WPARAM modal, LPARAM) {
  // A modal dialog runs over the settings window: the panel is not to be
  // used until it ends.
  ::EnableWindow(m_hWnd, modal ? FALSE : TRUE);
  return 0;
}

}  // namespace taskhop
