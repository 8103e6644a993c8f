#include "HandlerHelpLauncher.h"

#include <cstdlib>

#include "ActionHubModule.h"
#include "HelpLaunch.h"

namespace orn {

int ShowEmbeddedPanel(CDialog& panel, UINT templateId, CWnd* parent, int x, int y) {
  if (!panel.GetSafeHwnd()) {
    if (!panel.Create(templateId, parent)) return 0;
    panel.SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  panel.ShowWindow(SW_SHOWNORMAL);
  RECT rect{};
  panel.GetWindowRect(&rect);
  return std::abs(static_cast<int>(rect.bottom - rect.top));
}

CStdStr<wchar_t> WindowTextOf(HWND window) {
  CStdStr<wchar_t> text(static_cast<size_t>(GetWindowTextLengthW(window)), L'\0');
  const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()) + 1);
  text.resize(static_cast<size_t>(length > 0 ? length : 0));
  return text;
}

BEGIN_MESSAGE_MAP(CHandlerConfigureDlg, ornxml::CXMLDialog)
ON_MESSAGE(WM_COMMAND, OnCommandMessage)
END_MESSAGE_MAP()

CHandlerConfigureDlg::CHandlerConfigureDlg(IHandler* handler)
    : CXMLDialog(GetXMLParser(), IDD, nullptr), m_handler(handler) {}

LRESULT CHandlerConfigureDlg::OnCommandMessage(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) == kTaskDescription && HIWORD(wParam) == BN_CLICKED) {
    ShowHandlerHelp(m_handler);
    return 0;
  }
  return Default();
}

CHandlerHelpLauncher::CHandlerHelpLauncher() : m_panel(this) {
  DefineParamText(L"HelpFile", L"");
  DefineParamText(L"HelpTitle", L"");
  DefineParamBool(L"ShowUIDlg", true);
}

CHandlerHelpLauncher::~CHandlerHelpLauncher() {
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
}

int CHandlerHelpLauncher::CreateConfigWindow(CWnd* parent, int x, int y) {
  bool show = true;
  GetParamBool(L"ShowUIDlg", show);
  if (!show) return 0;
  return ShowEmbeddedPanel(m_panel, CHandlerConfigureDlg::IDD, parent, x, y);
}

int CHandlerHelpLauncher::DestroyConfigWindow() {
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
  return 1;
}

}  // namespace orn
