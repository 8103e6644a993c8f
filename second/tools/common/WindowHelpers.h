// Window helpers of the older line's programs: bringing a window of another
// program forward and sending to a window that may hang.
#pragma once

#include <windows.h>

namespace tarvtools {

// Sends the message, giving up when the receiving thread hangs or after
// 3000 ms; true when it was delivered and answered in time. `result` may be
// null.
bool SendMessageWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result);

// Makes the window the foreground window, on top and with the keyboard
// focus, with the calling thread's input attached to the foreground
// window's thread meanwhile (the system lets the switch through then);
// the result of detaching again (false when nothing was attached).
bool ForceForegroundWindow(HWND window);

// A running program's window to the front: restored when minimised, else
// made the foreground window.
void BringWindowForward(HWND window);

}  // namespace tarvtools
