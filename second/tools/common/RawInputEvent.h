// Raw keyboard and mouse input of the small programs, which watch input while
// another program is in the foreground.
#pragma once

#include <windows.h>

namespace tarvtools {

// One raw input event as the programs judge it.
struct RawEvent {
  enum Kind { Keyboard, Mouse, Other } kind = Other;
  USHORT scanCode = 0;     // keyboard: the make code
  USHORT keyFlags = 0;     // keyboard: RI_KEY_BREAK on release, RI_KEY_E0, RI_KEY_E1
  USHORT virtualKey = 0;   // keyboard
  UINT message = 0;        // keyboard: WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP
  USHORT buttonFlags = 0;  // mouse: RI_MOUSE_* flags
  USHORT buttonData = 0;   // mouse: wheel data
  bool moved = false;      // mouse: either relative coordinate is not 0
};

// Keyboard (usage page 1, usage 6) and mouse (usage page 1, usage 2) input to
// `window`, also while it is not in the foreground (RIDEV_INPUTSINK).
bool RegisterInputSink(HWND window);

// Reads the event of a WM_INPUT message; Other when it cannot be read or its
// size changed between asking and reading.
RawEvent ReadRawEvent(HRAWINPUT input);

}  // namespace tarvtools
