// The base of handlers whose settings panel is one "Task Description"
// button that opens the handler's help ("HelpFile", titled by the text of
// "HelpTitle"). It has no Go of its own and no factory.
#pragma once

#include "Handler.h"
#include "OrnXML.h"

namespace orn {

// The panel: dialog 17081, its one button 17082 opening the help.
class CHandlerConfigureDlg : public ornxml::CXMLDialog {
 public:
  enum { IDD = 17081 };
  static constexpr int kTaskDescription = 17082;

  explicit CHandlerConfigureDlg(IHandler* handler);

 protected:
  afx_msg void OnTaskDescription();
  DECLARE_MESSAGE_MAP()

 private:
  IHandler* m_handler;
};

// A panel the handler embeds: without a window it is made from its template
// as a child of parent and moved to (x, y) in its template size, an
// existing one stays where it is; then shown. Its height, 0 when the
// window cannot be made.
int ShowEmbeddedPanel(CDialog& panel, UINT templateId, CWnd* parent, int x, int y);
// The same behind the handler's "ShowUIDlg" (true when missing): 0 when it
// is false.
int ShowEmbeddedPanelUnlessHidden(CXMLSaved& params, CDialog& panel, UINT templateId, CWnd* parent, int x, int y);
// Destroys the panel's window when "ShowUIDlg" is true and it exists; 1.
int DestroyEmbeddedPanelUnlessHidden(CXMLSaved& params, CDialog& panel);

class CHandlerHelpLauncher : public virtual CHandler {
 public:
  // 0 when "ShowUIDlg" is false. A panel without window is made a child of
  // parent at (x, y) in its template size; an existing one stays where it
  // is. Shown; its height.
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override { return &m_panel; }

 protected:
  CHandlerHelpLauncher();
  ~CHandlerHelpLauncher() override;

  CHandlerConfigureDlg m_panel;
};

}  // namespace orn
