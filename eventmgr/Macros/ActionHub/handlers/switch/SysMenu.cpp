#include "SysMenu.h"

#include <cwchar>
#include <new>

#include "WindowContext.h"

namespace orn {

CHandlerSysMenu::CHandlerSysMenu() { DefineParam(L"WindowSize", L""); }

IMacro* CHandlerSysMenu::Create() { return new (std::nothrow) CHandlerSysMenu; }

int CHandlerSysMenu::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"SysMenu\"  ";
  return 1;
}

UINT CHandlerSysMenu::Command(const wchar_t* windowSize, bool maximised) {
  if (_wcsicmp(windowSize, L"Maximize") == 0) return maximised ? SC_RESTORE : SC_MAXIMIZE;
  if (_wcsicmp(windowSize, L"MinMax") == 0) return maximised ? SC_MINIMIZE : SC_MAXIMIZE;
  return SC_MINIMIZE;
}

int CHandlerSysMenu::Go(const wchar_t*, ITrigger*) {
  CStdStr<wchar_t> windowSize;
  GetParam(L"WindowSize", windowSize);
  const HWND window = GetForegroundWindow();
  if (!window) return 1;
  const UINT command = Command(windowSize.c_str(), IsZoomed(window) != FALSE);
  HMENU menu = GetSystemMenu(window, FALSE);
  if (!menu) return 1;
  if (!(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD))
    if (HMENU bar = GetMenu(window))
      SendMessageAbortIfHung(window, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0, nullptr);
  // A window that does not answer in time gets the command unchecked.
  if (SendMessageAbortIfHung(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0x10000, nullptr) &&
      GetMenuState(menu, command, MF_BYCOMMAND) == static_cast<UINT>(-1))
    return 1;
  PostMessageW(window, WM_SYSCOMMAND, command, 0);
  return 1;
}

}  // namespace orn
