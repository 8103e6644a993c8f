// Handlers that stand in a button's set where there is no real action:
// "HandlerBlank" (a button without an action, which may hand the button to
// the event manager's main window), "ButtonUsage" (does nothing) and
// "HandlerUnsupported" (an action this version cannot perform; its panel
// says so and offers a software update).
#pragma once

#include "Handler.h"
#include "OrnXML.h"

namespace orn {

class CHandlerBlank : public CHandler {
 public:
  CHandlerBlank();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // With "ReAssign" set, posts the caller's button and "FocusSelectTask"
  // to the event manager's main window. 0 only when "PromptToAssign" is
  // missing; 1 otherwise.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
};

class CHandlerButtonUsageInfo : public CHandler {
 public:
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t*, ITrigger*) override { return 1; }
};

class CHandlerUnsupported;

// The panel: message 17109 and the download button 17110.
class CHandlerUnsupportedDlg : public ornxml::CXMLDialog {
 public:
  enum { IDD = 15128 };
  static constexpr int kMessage = 17109;
  static constexpr int kDownload = 17110;

  explicit CHandlerUnsupportedDlg(CHandlerUnsupported* handler);

  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnDownload();
  LRESULT OnCloseMessage(WPARAM, LPARAM) { return 0; }
  DECLARE_MESSAGE_MAP()

 private:
  CHandlerUnsupported* m_handler;
  CWnd m_message;
};

class CHandlerUnsupported : public CHandler {
 public:
  CHandlerUnsupported();
  ~CHandlerUnsupported() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t*, ITrigger*) override { return 1; }
  // Only while "NoDownloadRequired" exists and is false; "ShowUIDlg" is not
  // consulted. A new window is placed at (x, y); an existing one stays.
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override { return &m_panel; }

 private:
  CHandlerUnsupportedDlg m_panel;
};

}  // namespace orn
