// Giving the calling thread the right to change the foreground window: the
// system lets a thread that just received input, or that shares the input
// state of the foreground thread, bring its own window forward.
#pragma once

#include <windows.h>

namespace keyinput {

// On the NT platform taps the left Alt key; when the foreground window is
// another process's, attaches the calling thread's input to its thread and
// briefly creates a pop-up window. The three values are what the scoped
// owner keeps until ReleaseForeground.
void GrabForeground(bool ntPlatform, bool& attached, DWORD& foregroundThread, DWORD& selfThread);
void ReleaseForeground(bool& attached, DWORD foregroundThread, DWORD selfThread);

}  // namespace keyinput
