// The frame's two modal dialogs: a warning with its "do not show again"
// box, and the name of a new profile.
#pragma once

#include <string>

#include "ImageButtons.h"
#include "XmlForms.h"
#include "resource.h"

namespace gearconsole {

class CMainFrame;

class CWarningMsgDlg : public CXMLDialog {
  DECLARE_DYNAMIC(CWarningMsgDlg)
 public:
  CWarningMsgDlg(CMainFrame* frame, const std::wstring& textKey);
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;

 protected:
  // The box turns warnings off (checked) or on again, at once.
  afx_msg void OnDoNotShowAgain();

 private:
  CMainFrame* m_frame;
  std::wstring m_textKey;
  CSquareButton m_ok;
  DECLARE_MESSAGE_MAP()
};

class CNewProfileDlg : public CXMLDialog {
  DECLARE_DYNAMIC(CNewProfileDlg)
 public:
  explicit CNewProfileDlg(CWnd* parent);
  // Keeps the typed name, its surrounding blanks removed.
  void OnOK() override;
  const std::wstring& Name() const { return m_name; }

 private:
  std::wstring m_name;
};

}  // namespace gearconsole
