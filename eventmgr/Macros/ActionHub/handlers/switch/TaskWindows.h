// The desktop's top-level windows in the order a task switcher lists them:
// visible, enabled, not tool windows, a program's last active pop-up in
// place of the main window it disables, the foreground window last.
#pragma once

#include <windows.h>

// The system headers keep an old alias of EnumThreadWindows under this name.
#undef EnumTaskWindows

namespace orn {

// 0 for a tool window without WS_EX_APPWINDOW and for a hidden window
// (unless it is `exception`); else 1 when the window has no last active
// pop-up or that pop-up is enabled.
int IsTaskCandidate(HWND window, HWND exception, LONG style, LONG exStyle);

// The first window from `start` along the sibling order that a task
// switcher would activate; with *skipOne set, the first such window is
// passed over once (and the flag cleared). Null when the siblings run out.
HWND FindActivatableWindow(HWND start, bool* skipOne);

// Calls the callback for every such top-level window, the foreground
// window last; false for a null callback or when no window was found.
using TaskWindowCallback = BOOL(CALLBACK*)(HWND window, LPARAM context);
bool EnumTaskWindows(TaskWindowCallback callback, LPARAM context);

}  // namespace orn
