// The key-message parameter with which the system is asked a key's name.
#pragma once

#include <windows.h>

namespace orn {

struct KeyLParam {
  BYTE keyDown;
  WORD repeatCount;
  BYTE previousState;
  BYTE dontCare;  // left and right Ctrl and Shift are not told apart

  // Key down, repeat count 1, no previous state, don't-care set.
  KeyLParam& Init();
  // Repeat count in bits 0-15, the scan code in 16-23, don't-care in 25,
  // bit 30 the previous state (1 for a key up), bit 31 set for a key up.
  LPARAM Build(BYTE scanCode) const;
};

}  // namespace orn
