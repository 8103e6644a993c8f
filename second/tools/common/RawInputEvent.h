// Raw keyboard and mouse input of the small programs, which watch input while
// another program is in the foreground.
#pragma once

#include <windows.h>

namespace tarvtools {

// One raw input event as the programs judge it.
struct RawEvent {
  enum Kind { Keyboard, Mouse, Other } kind = Other;
  USHORT virtualKey = 0;   // keyboard
  USHORT keyFlags = 0;     // keyboard: RI_KEY_BREAK on release
  USHORT buttonFlags = 0;  // mouse: RI_MOUSE_* flags
  USHORT buttonData = 0;   // mouse: wheel data
};

// Keyboard (usage page 1, usage 6) and mouse (usage page 1, usage 2) input to
// `window`, also while it is not in the foreground (RIDEV_INPUTSINK).
bool RegisterInputSink(HWND window);

// Reads the event of a WM_INPUT message; Other when it cannot be read.
RawEvent ReadRawEvent(HRAWINPUT input);

}  // namespace tarvtools
