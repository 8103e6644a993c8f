// "Messenger": starts the user's instant messenger, chosen among the
// installed ones (found in the registry) in a one-list panel and stored in
// "MessengerClient" as "<display name>,<command line>".
#pragma once

#include <vector>

#include "Handler.h"
#include "OrnXML.h"

namespace orn {

class CHandlerMessenger;

struct CMessengerClientData {
  CStdStr<wchar_t> name, commandLine;
};

// The panel (template 15063, drop-down list 15047) and the working list of
// installed messengers, which lives without a window too.
class CHandlerMessengerDlg : public ornxml::CXMLDialog {
 public:
  enum { IDD = 15063, IDC_CLIENTS = 15047 };
  explicit CHandlerMessengerDlg(CHandlerMessenger* handler);
  BOOL OnInitDialog() override;

  // Rebuilds the list of installed messengers; the first becomes the
  // chosen client.
  void DetectMessengerClients();

  CHandlerMessenger* m_handler;
  CMessengerClientData m_chosen;
  std::vector<CMessengerClientData> m_clients;

 protected:
  afx_msg void OnSelChange();
  LRESULT OnCloseMessage(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
};

class CHandlerMessenger : public CHandler {
 public:
  CHandlerMessenger();
  ~CHandlerMessenger() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override { return &m_panel; }

 private:
  CHandlerMessengerDlg m_panel;
};

// "MessengerClient" split at its first comma; both empty without one.
void SplitMessengerClient(const CStdStr<wchar_t>& value, CStdStr<wchar_t>& name, CStdStr<wchar_t>& commandLine);

}  // namespace orn
