#include "WindowSize.h"

#include <cwchar>

namespace keyinput {

UINT WindowSizeCommand(const wchar_t* windowSize, bool maximised) {
  if (_wcsicmp(windowSize, L"Maximize") == 0) return maximised ? SC_RESTORE : SC_MAXIMIZE;
  if (_wcsicmp(windowSize, L"MinMax") == 0) return maximised ? SC_MINIMIZE : SC_MAXIMIZE;
  return SC_MINIMIZE;
}

namespace {

bool SendUnlessHung(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR answer = 0;
  return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 3000, &answer) != 0;
}

}  // namespace

void SendWindowSizeCommand(HWND window, const wchar_t* windowSize) {
  if (!window) return;
  const UINT command = WindowSizeCommand(windowSize ? windowSize : L"", IsZoomed(window) != FALSE);
  HMENU menu = GetSystemMenu(window, FALSE);
  if (!menu) return;
  if (!(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD))
    if (HMENU bar = GetMenu(window)) SendUnlessHung(window, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  // A window that does not answer in time gets the command unchecked.
  if (SendUnlessHung(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0x10000) &&
      GetMenuState(menu, command, MF_BYCOMMAND) == static_cast<UINT>(-1))
    return;
  PostMessageW(window, WM_SYSCOMMAND, command, 0);
}

}  // namespace keyinput
