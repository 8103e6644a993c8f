// "HandlerMacroLauncher": starts the synchronisation program ("Action"
// "Launch") or, when it is not installed or does not start, opens its web
// page and remembers "Find". The panel chooses between the two.
#pragma once

#include "Handler.h"
#include "OrnXML.h"

namespace orn {

class CHandlerMacroLaucher;

// Drop-down list 15102: item 0 the web page, item 1 (only when the program
// is installed) the program.
class CHandlerMacroLaucherDlg : public ornxml::CXMLDialog {
 public:
  enum { IDD = 15101, IDC_ACTION = 15102 };
  CHandlerMacroLaucherDlg(CWnd* parent, CHandlerMacroLaucher* handler);

  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnSelChange();
  DECLARE_MESSAGE_MAP()

 private:
  CHandlerMacroLaucher* m_handler;
};

class CHandlerMacroLaucher : public HandlerWithConfigDlg<CHandlerMacroLaucherDlg, CHandlerMacroLaucher> {
 public:
  CHandlerMacroLaucher();
  ~CHandlerMacroLaucher() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // Always 1.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  // "Launch" without the program installed becomes "Find".
  int OnParamsLoaded() override;

  // The App Paths entry that "RegKey" names exists.
  bool IsInstalled();
};

}  // namespace orn
