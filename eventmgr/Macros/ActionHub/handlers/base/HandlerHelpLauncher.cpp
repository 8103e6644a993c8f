/*
 * Shows a handler's settings panel inside a parent window and opens the handler's help from the
 * panel's button. The free functions create, show and destroy a given panel, with the "ShowUIDlg"
 * parameter deciding whether it appears; CHandlerHelpLauncher applies them to the panel it holds
 * as a member.
 */
#include "HandlerHelpLauncher.h"

#include <cstdlib>

#include "ActionHubModule.h"
#include "HelpLaunch.h"

namespace orn {

int ShowEmbeddedPanel(CDialog& panel, UINT templateId, CWnd* parent, int x, int y) {
  // An existing panel is only shown again and keeps its position, whatever x and y say.
  if (!panel.GetSafeHwnd()) {
    if (!panel.Create(templateId, parent)) return 0;
    panel.SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  panel.ShowWindow(SW_SHOWNORMAL);
  RECT rect{};
  panel.GetWindowRect(&rect);
  // The height in pixels; 0 tells the caller that no panel was created.
  return std::abs(static_cast<int>(rect.bottom - rect.top));
}

namespace {
bool PanelShown(CXMLSaved& params) {
  // Starts as true, so a parameter that the call leaves untouched means shown.
  bool show = true;
  params.GetParamBool(L"ShowUIDlg", show);
  return show;
}
}  // namespace

int ShowEmbeddedPanelUnlessHidden(CXMLSaved& params, CDialog& panel, UINT templateId, CWnd* parent, int x, int y) {
  return PanelShown(params) ? ShowEmbeddedPanel(panel, templateId, parent, x, y) : 0;
}

int DestroyEmbeddedPanelUnlessHidden(CXMLSaved& params, CDialog& panel) {
  if (PanelShown(params) && panel.GetSafeHwnd()) panel.DestroyWindow();
  return 1;
}

BEGIN_MESSAGE_MAP(CHandlerConfigureDlg, ornxml::CXMLDialog)
ON_BN_CLICKED(CHandlerConfigureDlg::kTaskDescription, OnTaskDescription)
END_MESSAGE_MAP()

CHandlerConfigureDlg::CHandlerConfigureDlg(IHandler* handler)
    : CXMLDialog(GetXMLParser(), IDD, nullptr), m_handler(handler) {}

void CHandlerConfigureDlg::OnTaskDescription() { ShowHandlerHelp(m_handler); }

CHandlerHelpLauncher::CHandlerHelpLauncher() : m_panel(this) {
  DefineParamText(L"HelpFile", L"");
  DefineParamText(L"HelpTitle", L"");
  DefineParamBool(L"ShowUIDlg", true);
}

CHandlerHelpLauncher::~CHandlerHelpLauncher() {
  // The window has to go while m_panel still exists; members are destroyed after this body.
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
}

int CHandlerHelpLauncher::CreateConfigWindow(CWnd* parent, int x, int y) {
  return ShowEmbeddedPanelUnlessHidden(*this, m_panel, CHandlerConfigureDlg::IDD, parent, x, y);
}

int CHandlerHelpLauncher::DestroyConfigWindow() {
  // "ShowUIDlg" is not asked here, so a panel created before the parameter was turned off is still
  // removed.
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
  return 1;
}

}  // namespace orn
