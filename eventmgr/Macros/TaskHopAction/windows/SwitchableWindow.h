// Which top-level windows take part in the switcher, and the process-name
// look-ups of the front-application mode.
#pragma once

#include <windows.h>

#include "StdStr.h"

namespace taskhop {

// Visible, not the switcher's own, not of a shell or helper class, not an
// owned window without WS_EX_APPWINDOW nor a tool window, more than a pixel
// wide and high, and (unless ignoreFrontApplication) of the front program in
// front-application mode.
bool IsSwitchableWindow(HWND window, bool ignoreFrontApplication);

// The executable file name of the window's process through the kept
// finder; false when it cannot be found.
bool ProcessNameOfWindow(HWND window, CStdStr<wchar_t>& name);
// In front-application mode: the front window's program becomes the
// settings' front process name when it can be found.
void RecordFrontProcess(HWND front);
// Opens the window's process for the elevation question; a process that
// cannot be opened or read counts as elevated.
bool IsWindowProcessElevated(HWND window);

}  // namespace taskhop
