/*
 * Each press reads "WindowSize" afresh and passes it, with the window in the foreground at that
 * moment, to the shared keyinput helper.
 */
#include "SysMenu.h"

#include <cwchar>
#include <new>

#include "WindowSize.h"

namespace orn {

CHandlerSysMenu::CHandlerSysMenu() { DefineParam(L"WindowSize", L""); }

IMacro* CHandlerSysMenu::Create() { return new (std::nothrow) CHandlerSysMenu; }

int CHandlerSysMenu::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"SysMenu\"  ";
  return 1;
}

// Answers the choice of command alone; nothing is sent to a window.
UINT CHandlerSysMenu::Command(const wchar_t* windowSize, bool maximised) {
  return keyinput::WindowSizeCommand(windowSize, maximised);
}

int CHandlerSysMenu::Go(const wchar_t*, ITrigger*) {
  CStdStr<wchar_t> windowSize;
  GetParam(L"WindowSize", windowSize);
  keyinput::SendWindowSizeCommand(GetForegroundWindow(), windowSize.c_str());
  return 1;
}

}  // namespace orn
