// The frame's small modal dialogs: a warning with its "do not show again"
// box, the name of a new profile, and the question an import asks when the
// device holds a profile of the imported name.
#pragma once

#include <string>

#include "EditPath.h"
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
  static constexpr int kMaxNameLength = 60;
  explicit CNewProfileDlg(CWnd* parent);
  BOOL OnInitDialog() override;
  // Refuses an empty name and one the current device has already (in any
  // letter case); otherwise keeps the name, its surrounding blanks removed.
  void OnOK() override;
  // Kept between showings, so a refused name is offered again.
  const std::wstring& Name() const { return m_name; }

 private:
  std::wstring m_name;
  CEditPath m_edit;
  CSquareButton m_ok, m_cancel;
};

class CImportProfilePromptDlg : public CXMLDialog {
  DECLARE_DYNAMIC(CImportProfilePromptDlg)
 public:
  explicit CImportProfilePromptDlg(CWnd* parent);
  BOOL OnInitDialog() override;
  // Read after OK: keep the device's own profile rather than replace it.
  bool UseExisting() const { return m_useExisting; }

 protected:
  afx_msg void OnReplace();
  afx_msg void OnUseExisting();

 private:
  bool m_useExisting = false;
  CSquareButton m_replace, m_keep, m_cancel;
  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
