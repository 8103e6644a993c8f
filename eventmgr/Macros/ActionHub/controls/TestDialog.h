// The settings panel of the on-screen text handler: one edit holding the
// handler's "OSDText", written back at each change.
#pragma once

#include "ActionInterfaces.h"
#include "OrnXML.h"

namespace orn {

class CTestDialog : public ornxml::CXMLDialog {
 public:
  enum { IDD = 15001, IDC_TEXT = 15002 };

  // The handler's parameters are read and written, not owned.
  CTestDialog(CWnd* parent, void* unused, IXMLSaved* handler);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  CString m_text;

 protected:
  afx_msg void OnTextChange();

  IXMLSaved* m_handler;

  DECLARE_MESSAGE_MAP()
};

}  // namespace orn
