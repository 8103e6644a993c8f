#include "BrowserCommands.h"

#include <cwchar>
#include <new>

#include "ActionHubModule.h"
#include "BrowserBridge.h"

namespace orn {

CHandlerBrowserCommands::CHandlerBrowserCommands() {
  DefineParamText(L"URL", L"");
  DefineParamText(L"ActionName", L"GOTOWEBADDRESS");
  DefineParamBool(L"ShowUIDlg", true);
}

IMacro* CHandlerBrowserCommands::Create() { return new (std::nothrow) CHandlerBrowserCommands; }

int CHandlerBrowserCommands::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"BrowserCommands\"  ";
  return 1;
}

int CHandlerBrowserCommands::Go(const wchar_t*, ITrigger*) {
  CStdStr<wchar_t> action, url;
  GetParam(L"ActionName", action);
  GetParam(L"URL", url);
  auto is = [&](const wchar_t* command) { return _wcsicmp(action.c_str(), command) == 0; };
  if (is(L"GOTOWEBADDRESS")) {
    GoToWebAddress(url, nullptr);
  } else if (is(L"BACK")) {
    // The media centre takes back as an application command at the window
    // under the pointer.
    CStdStr<wchar_t> program;
    if (m_host) m_host->GetForegroundProgramName(program);
    POINT cursor{};
    if (m_host && _wcsicmp(program.c_str(), L"ehshell.exe") == 0 && GetCursorPos(&cursor)) {
      const HWND window = WindowFromPoint(cursor);
      PostMessageW(window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window), 0x80010000);
      return 1;
    }
    BrowserBack(nullptr, false);
  } else if (is(L"FORWARD")) {
    BrowserForward(nullptr, false);
  } else if (is(L"GOHOME")) {
    BrowserHome(nullptr);
  } else if (is(L"STOP") || is(L"REFRESH")) {
  } else if (is(L"SEARCH")) {
    BrowserSearch(nullptr);
  } else if (is(L"SHOWFAVORITES")) {
    BrowserShowFavorites(nullptr);
  }
  return 1;
}

bool CHandlerBrowserCommands::IsConfigWindowSuppressed(CWnd*, int, int) {
  bool show = true;
  GetParamBool(L"ShowUIDlg", show);
  return !show;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CURLLauncherDlg, ornxml::CXMLDialog)
ON_EN_CHANGE(CURLLauncherDlg::kEdit, OnAddressChanged)
ON_MESSAGE(WM_CLOSE, OnCloseMessage)
END_MESSAGE_MAP()

CURLLauncherDlg::CURLLauncherDlg(CWnd* parent, CHandlerBrowserCommands* handler)
    : CXMLDialog(GetXMLParser(), IDD, parent), m_handler(handler) {}

BOOL CURLLauncherDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  m_edit.SubclassDlgItem(kEdit, this);
  CStdStr<wchar_t> url;
  if (m_handler) m_handler->GetParam(L"URL", url);
  if (url.empty()) url = L"http://";
  m_filling = true;
  m_edit.SetFullText(url.c_str(), true);
  m_filling = false;
  return TRUE;
}

void CURLLauncherDlg::OnAddressChanged() {
  if (!m_filling && m_handler) m_handler->SetParam(L"URL", CStdStr<wchar_t>(m_edit.GetFullText()));
}

}  // namespace orn
