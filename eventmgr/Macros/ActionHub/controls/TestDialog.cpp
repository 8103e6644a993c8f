/*
 * Fills an edit from a handler's parameter and passes each change of the edit back, with m_text as
 * the buffer between the two.
 */
#include "TestDialog.h"

#include "ActionHubModule.h"

namespace orn {

BEGIN_MESSAGE_MAP(CTestDialog, ornxml::CXMLDialog)
  ON_EN_CHANGE(IDC_TEXT, OnTextChange)
END_MESSAGE_MAP()

CTestDialog::CTestDialog(CWnd* parent, void*, IXMLSaved* handler)
    : CXMLDialog(GetXMLParser(), IDD, parent), m_handler(handler) {}

BOOL CTestDialog::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  CStdStr<wchar_t> text;
  if (m_handler) m_handler->GetParam(L"OSDText", text);
  // Without a handler the edit starts empty, and later changes reach m_text only.
  m_text = text.c_str();
  UpdateData(FALSE);
  return TRUE;
}

void CTestDialog::DoDataExchange(CDataExchange* dx) {
  CXMLDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_TEXT, m_text);
}

void CTestDialog::OnTextChange() {
  UpdateData(TRUE);
  if (m_handler) m_handler->SetParam(L"OSDText", m_text.str());
}

}  // namespace orn
