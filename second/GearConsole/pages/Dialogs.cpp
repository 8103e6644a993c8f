#include "Dialogs.h"

#include <cwctype>

#include "MainFrame.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CWarningMsgDlg, CXMLDialog)
IMPLEMENT_DYNAMIC(CNewProfileDlg, CXMLDialog)

BEGIN_MESSAGE_MAP(CWarningMsgDlg, CXMLDialog)
  ON_BN_CLICKED(IDC_DO_NOT_SHOW_AGAIN, OnDoNotShowAgain)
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

void CNewProfileDlg::OnOK() {
  wchar_t text[256] = {};
  ::GetDlgItemTextW(m_hWnd, IDC_PROFILE_NAME, text, 256);
  std::wstring name = text;
  while (!name.empty() && std::iswspace(name.back())) name.pop_back();
  size_t first = 0;
  while (first < name.size() && std::iswspace(name[first])) ++first;
  m_name = name.substr(first);
  CXMLDialog::OnOK();
}

}  // namespace gearconsole
