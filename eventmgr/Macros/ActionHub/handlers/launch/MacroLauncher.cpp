#include "MacroLauncher.h"

#include <cwchar>
#include <new>

#include "ActionHubModule.h"
#include "BrowserCommands.h"
#include "FileLauncher.h"
#include "Registry.h"

namespace orn {

namespace {

constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

bool IsLaunch(const CStdStr<wchar_t>& action) { return _wcsicmp(action.c_str(), L"Launch") == 0; }

}  // namespace

CHandlerMacroLaucher::CHandlerMacroLaucher() {
  DefineParamText(L"Args", L"");
  DefineParamText(L"RegKey", L"");
  DefineParamText(L"FILE", L"");
  DefineParamText(L"Action", L"");
  DefineParamText(L"URL", L"");
}

CHandlerMacroLaucher::~CHandlerMacroLaucher() { DestroyConfigWindow(); }

IMacro* CHandlerMacroLaucher::Create() { return new (std::nothrow) CHandlerMacroLaucher; }

int CHandlerMacroLaucher::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"HandlerMacroLauncher\"  ";
  return 1;
}

bool CHandlerMacroLaucher::IsInstalled() {
  CStdStr<wchar_t> name;
  GetParam(L"RegKey", name);
  CRegistry registry;
  return registry.OpenKey(HKEY_LOCAL_MACHINE, CStdStr<wchar_t>(kAppPaths) + name, true) == ERROR_SUCCESS;
}

int CHandlerMacroLaucher::OnParamsLoaded() {
  CStdStr<wchar_t> action;
  GetParam(L"Action", action);
  if (IsLaunch(action) && !IsInstalled()) SetParamText(L"Action", L"Find");
  return 1;
}

int CHandlerMacroLaucher::Go(const wchar_t* argument, ITrigger* trigger) {
  CStdStr<wchar_t> action;
  GetParam(L"Action", action);
  if (IsLaunch(action)) {
    CStdStr<wchar_t> file, args;
    GetParam(L"FILE", file);
    GetParam(L"Args", args);
    if (!file.empty()) {
      CHandlerFileLauncher launcher(file.c_str(), args.c_str(), false);
      if (launcher.Go(argument, trigger)) return 1;
    }
    SetParamText(L"Action", L"Find");
  }
  CStdStr<wchar_t> url;
  GetParam(L"URL", url);
  CHandlerBrowserCommands browser;
  browser.SetParamText(L"ActionName", L"GOTOWEBADDRESS");
  browser.SetParam(L"URL", url);
  browser.Go(argument, trigger);
  return 1;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerMacroLaucherDlg, ornxml::CXMLDialog)
ON_CONTROL(CBN_SELCHANGE, CHandlerMacroLaucherDlg::IDC_ACTION, OnSelChange)
END_MESSAGE_MAP()

CHandlerMacroLaucherDlg::CHandlerMacroLaucherDlg(CWnd* parent, CHandlerMacroLaucher* handler)
    : CXMLDialog(GetXMLParser(), IDD, parent), m_handler(handler) {}

BOOL CHandlerMacroLaucherDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_SIMPLE_SYNC_SELECTION"));
  IEventMgr* host = m_handler ? m_handler->GetHost() : nullptr;
  ornxml::CXMLParser* texts = host ? host->GetXMLParser() : nullptr;
  if (!texts) return TRUE;
  const HWND list = ::GetDlgItem(m_hWnd, IDC_ACTION);
  auto add = [&](const wchar_t* id) {
    ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts->LoadStringW(id)));
  };
  add(L"HELP_KEYTIDE_SEARCH");
  int selected = 0;
  if (m_handler->IsInstalled()) {
    add(L"HELP_SINGLETAPSYNC");
    CStdStr<wchar_t> action;
    m_handler->GetParam(L"Action", action);
    if (IsLaunch(action)) selected = 1;
  }
  ::SendMessageW(list, CB_SETCURSEL, selected, 0);
  return TRUE;
}

void CHandlerMacroLaucherDlg::OnSelChange() {
  const LRESULT item = ::SendDlgItemMessageW(m_hWnd, IDC_ACTION, CB_GETCURSEL, 0, 0);
  if (item == CB_ERR || !m_handler) return;
  m_handler->SetParam(L"Action", item == 1 ? L"Launch" : L"Find");
}

}  // namespace orn
