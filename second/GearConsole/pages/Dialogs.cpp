#include "Dialogs.h"

#include <cwchar>

#include "MainFrame.h"
#include "PageFunctions.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CWarningMsgDlg, CXMLDialog)
IMPLEMENT_DYNAMIC(CNewProfileDlg, CXMLDialog)
IMPLEMENT_DYNAMIC(CImportProfilePromptDlg, CXMLDialog)

BEGIN_MESSAGE_MAP(CWarningMsgDlg, CXMLDialog)
  ON_BN_CLICKED(IDC_DO_NOT_SHOW_AGAIN, OnDoNotShowAgain)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CImportProfilePromptDlg, CXMLDialog)
  ON_BN_CLICKED(IDC_REPLACE_PROFILE, OnReplace)
  ON_BN_CLICKED(IDC_USE_EXISTING_PROFILE, OnUseExisting)
END_MESSAGE_MAP()

CWarningMsgDlg::CWarningMsgDlg(CMainFrame* frame, const std::wstring& textKey)
    : CXMLDialog(IDD_WARNING, frame), m_frame(frame), m_textKey(textKey) {}

BOOL CWarningMsgDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  UpdateData(FALSE);
  m_ok.LoadStandardImages();
  m_ok.Invalidate();
  // Without a key the template's texts stay.
  if (m_textKey.empty() || !m_frame) return TRUE;
  std::wstring text, caption, box;
  m_frame->GetString(m_textKey, text);
  m_frame->GetString(L"IDS_VELMARIS_CAPTION", caption);
  m_frame->GetString(L"IDS_CHECKBOX_DO_NOT_SHOW_AGAIN", box);
  SetDlgItemText(IDC_WARNING_TEXT, text.c_str());
  SetWindowText(caption.c_str());
  SetDlgItemText(IDC_DO_NOT_SHOW_AGAIN, box.c_str());
  return TRUE;
}

void CWarningMsgDlg::DoDataExchange(CDataExchange* dx) {
  CXMLDialog::DoDataExchange(dx);
  if (!m_ok.GetSafeHwnd()) m_ok.SubclassDlgItem(IDOK, this);
}

void CWarningMsgDlg::OnDoNotShowAgain() {
  const bool checked = ::SendMessageW(GetDlgItem(IDC_DO_NOT_SHOW_AGAIN), BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (m_frame) m_frame->SetOptionBool(L"EnableMessages", !checked);
}

CNewProfileDlg::CNewProfileDlg(CWnd* parent) : CXMLDialog(IDD_NEW_PROFILE, parent) {}

BOOL CNewProfileDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  m_ok.SubclassDlgItem(IDOK, this);
  m_ok.LoadStandardImages();
  m_cancel.SubclassDlgItem(IDCANCEL, this);
  m_cancel.LoadStandardImages();
  m_edit.SubclassDlgItem(IDC_PROFILE_NAME, this);
  ::SendMessageW(m_edit.GetSafeHwnd(), EM_LIMITTEXT, kMaxNameLength, 0);
  m_edit.SetWindowText(m_name.c_str());
  // The dialog manager selects the whole text as it gives the edit the
  // focus; the caret goes to the end once that is done.
  const auto end = static_cast<WPARAM>(m_name.size());
  ::PostMessageW(m_edit.GetSafeHwnd(), EM_SETSEL, end, static_cast<LPARAM>(end));
  return TRUE;
}

void CNewProfileDlg::OnOK() {
  CMainFrame* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  const int length = ::GetWindowTextLengthW(m_edit.GetSafeHwnd());
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowTextW(m_edit.GetSafeHwnd(), text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  if (!frame) {
    m_name = text;
    CXMLDialog::OnOK();
    return;
  }
  auto refuse = [&](const wchar_t* key) {
    std::wstring message, caption;
    frame->GetString(key, message);
    frame->GetString(L"IDS_TITLE", caption);
    ::MessageBoxW(m_hWnd, message.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  };
  if (text.empty()) {
    refuse(L"IDS_ERROR_ENTER_PROFILENAME");
    return;
  }
  const std::wstring name = TrimBlanks(text);
  m_name = name;
  if (frame->IsProfileNameTaken(name)) {
    refuse(L"IDS_ERROR_PROFILE_EXISTS");
    m_edit.SetFocus();
    return;
  }
  CXMLDialog::OnOK();
}

CImportProfilePromptDlg::CImportProfilePromptDlg(CWnd* parent) : CXMLDialog(IDD_IMPORT_PROFILE_PROMPT, parent) {}

BOOL CImportProfilePromptDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  m_replace.SubclassDlgItem(IDC_REPLACE_PROFILE, this);
  m_replace.LoadStandardImages();
  m_keep.SubclassDlgItem(IDC_USE_EXISTING_PROFILE, this);
  m_keep.LoadStandardImages();
  m_cancel.SubclassDlgItem(IDCANCEL, this);
  m_cancel.LoadStandardImages();
  return TRUE;
}

void CImportProfilePromptDlg::OnReplace() {
  m_useExisting = false;
  CXMLDialog::OnOK();
}

void CImportProfilePromptDlg::OnUseExisting() {
  m_useExisting = true;
  CXMLDialog::OnOK();
}

}  // namespace gearconsole
