// The handler's settings panel: two radio buttons that choose between all
// windows and the front application's windows, written at each click.
#pragma once

#include "OrnXML.h"

namespace taskhop {

class CHandlerAppSwitch;

class CHandlerAppSwitchModeDlg : public ornxml::CXMLDialog {
 public:
  enum { IDD = 20001, IDC_ALL_WINDOWS = 22000, IDC_CURRENT_WINDOWS = 22001, IDC_MODE_LIST = 17083 };

  explicit CHandlerAppSwitchModeDlg(CHandlerAppSwitch* owner);

  BOOL Create(UINT templateId, CWnd* parent);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

 protected:
  afx_msg void OnModeClicked();
  afx_msg void OnClose();
  afx_msg LRESULT OnModalState(WPARAM modal, LPARAM);

  CHandlerAppSwitch* m_owner;

  DECLARE_MESSAGE_MAP()
};

}  // namespace taskhop
