#include "BackForward.h"

#include <cwchar>
#include <new>

#include "AppOverrides.h"
#include "BrowserCommands.h"

namespace orn {

namespace {

CHandlerBrowserCommands* g_browser = nullptr;
CHandlerAppOverrides* g_overrides = nullptr;
int g_users = 0;

constexpr const wchar_t* kOverridden[] = {L"outlook.exe", L"msimn.exe",   L"winword.exe", L"powerpnt.exe",
                                          L"mm.exe",      L"nlnotes.exe", L"excel.exe"};

bool Overridden(const CStdStr<wchar_t>& program) {
  for (const wchar_t* name : kOverridden)
    if (_wcsicmp(program.c_str(), name) == 0) return true;
  return false;
}

}  // namespace

CHandlerBackForward::CHandlerBackForward() {
  DefineParamText(L"ActionName", L"");
  DefineParamBool(L"ShowUIDlg", true);
  ++g_users;
  // A failed allocation leaves the pointer null: the next handler tries
  // again.
  if (!g_browser) g_browser = new (std::nothrow) CHandlerBrowserCommands;
  if (!g_overrides) g_overrides = new (std::nothrow) CHandlerAppOverrides;
}

CHandlerBackForward::~CHandlerBackForward() {
  if (--g_users > 0) return;
  g_users = 0;
  if (g_browser) g_browser->Release();
  if (g_overrides) g_overrides->Release();
  g_browser = nullptr;
  g_overrides = nullptr;
}

IMacro* CHandlerBackForward::Create() { return new (std::nothrow) CHandlerBackForward; }

int CHandlerBackForward::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"BackForward\"  ";
  return 1;
}

int CHandlerBackForward::Go(const wchar_t* argument, ITrigger* trigger) {
  CStdStr<wchar_t> program;
  if (m_host) m_host->GetForegroundProgramName(program);
  const bool overridden = m_host && Overridden(program);
  IButton* button = trigger ? trigger->GetButton() : nullptr;
  CHandler* shared = overridden ? static_cast<CHandler*>(g_overrides) : static_cast<CHandler*>(g_browser);
  if (!shared) return 0;
  shared->SetContext(m_host, button);
  if (overridden) shared->SetParamText(L"ExeName", program.c_str());
  // The override handler has no "ShowUIDlg" and refuses it.
  for (const wchar_t* name : {L"ActionName", L"ShowUIDlg"}) {
    CStdStr<wchar_t> value;
    GetParam(name, value);
    shared->SetParam(name, value);
  }
  return shared->Go(argument, trigger);
}

CHandlerBrowserCommands* CHandlerBackForward::SharedBrowser() { return g_browser; }
CHandlerAppOverrides* CHandlerBackForward::SharedOverrides() { return g_overrides; }
int CHandlerBackForward::Users() { return g_users; }

}  // namespace orn
