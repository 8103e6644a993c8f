// "Picture": starts the user's picture program, chosen from the installed
// entries of "externalapps.xml", through the file launcher; without one,
// the help page of "HelpFile" and "HelpURL".
#pragma once

#include <vector>

#include "ExternalApps.h"
#include "Handler.h"
#include "OrnXML.h"

namespace orn {

class CHandlerPicture;

// The panel (template 17048, drop-down list 17049) and the handler's
// working state, which lives without a window too.
class CHandlerPictureDlg : public ornxml::CXMLDialog, public ExternalAppsList {
 public:
  enum { IDD = 17048, IDC_PROGRAMS = 17049 };
  explicit CHandlerPictureDlg(CHandlerPicture* handler);
  BOOL OnInitDialog() override;

  // Reads the file the first time, rebuilds the available entries and
  // chooses one.
  void BuildPictureProgramList();

  CHandlerPicture* m_handler;

 protected:
  afx_msg void OnSelChange();
  LRESULT OnCloseMessage(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
};

class CHandlerPicture : public CHandler {
 public:
  CHandlerPicture();
  ~CHandlerPicture() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override { return &m_panel; }

  CHandlerPictureDlg& Panel() { return m_panel; }

 private:
  CHandlerPictureDlg m_panel;
};

}  // namespace orn
