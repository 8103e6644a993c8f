// Decoded raw-input events for the tables of the small programs' decisions.
#pragma once

#include "RawInputEvent.h"

namespace tarvtools::samples {

inline RawEvent Key(USHORT vk, USHORT flags = RI_KEY_MAKE) {
  RawEvent e;
  e.kind = RawEvent::Keyboard;
  e.virtualKey = vk;
  e.keyFlags = flags;
  return e;
}

inline RawEvent Mouse(USHORT buttons, USHORT data = 0) {
  RawEvent e;
  e.kind = RawEvent::Mouse;
  e.buttonFlags = buttons;
  e.buttonData = data;
  return e;
}

}  // namespace tarvtools::samples
