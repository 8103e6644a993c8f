// "BrowserCommands": one web-browser command per press through the browser
// bridge (open "URL", back, forward, home, search, favourites), and the
// library's way of opening a web address: other handlers make one, set
// "ActionName" "GOTOWEBADDRESS" and "URL", and call Go.
#pragma once

#include "Handler.h"
#include "OrnXML.h"
#include "TruncatingEdit.h"

namespace orn {

class CHandlerBrowserCommands;

// The panel: label 15076 and edit 15019 with the address (shortened to its
// width, the whole address as tooltip).
class CURLLauncherDlg : public ornxml::CXMLDialog {
 public:
  enum { IDD = 15008 };
  static constexpr int kLabel = 15076;
  static constexpr int kEdit = 15019;

  CURLLauncherDlg(CWnd* parent, CHandlerBrowserCommands* handler);

  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnAddressChanged();
  // Closing requests are the settings page's matter, not the panel's.
  LRESULT OnCloseMessage(WPARAM wParam, LPARAM lParam) { return Default(); }
  DECLARE_MESSAGE_MAP()

 private:
  CHandlerBrowserCommands* m_handler;
  TruncatingEdit m_edit;
  bool m_filling = false;
};

class CHandlerBrowserCommands : public HandlerWithConfigDlg<CURLLauncherDlg, CHandlerBrowserCommands> {
 public:
  CHandlerBrowserCommands();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // Carries out "ActionName" (compared without case); 1 whatever happens.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  bool IsConfigWindowSuppressed(CWnd* parent, int x, int y) override;
};

}  // namespace orn
