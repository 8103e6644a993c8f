// The window-size commands of a "WindowSize" value (maximise, restore,
// minimise), carried out as the window's own system menu would: only when
// that menu offers the command.
#pragma once

#include <windows.h>

namespace keyinput {

// "Maximize": SC_RESTORE for a maximised window, else SC_MAXIMIZE;
// "MinMax": SC_MINIMIZE for a maximised window, else SC_MAXIMIZE; any
// other value (also empty): SC_MINIMIZE. Values compare without case.
UINT WindowSizeCommand(const wchar_t* windowSize, bool maximised);

// The command of `windowSize` for `window`: nothing without a window or its
// system menu. A top-level window with a menu bar first gets WM_INITMENU,
// every window WM_INITMENUPOPUP with its system menu (each sent, up to 3 s,
// not to a hung window); when the window answered and its menu lacks the
// command nothing more happens, else WM_SYSCOMMAND is posted.
void SendWindowSizeCommand(HWND window, const wchar_t* windowSize);

}  // namespace keyinput
