// The application switcher's decisions, apart from its windows.
#pragma once

#include <windows.h>

#include "RawInputEvent.h"

namespace appswitcher {

enum class InputAction {
  None,              // the list moves its own selection; Enter arrives as a command
  End,               // any other key
  SelectAbove,       // wheel turned away from the user
  SelectBelow,       // wheel turned towards the user
  EndUnlessInFront,  // a click: ends when it left another window in the foreground
};

InputAction DecideInput(const tarvtools::RawEvent& event);

// How much wider the dialog grows for a title wider than any before it.
int TitleGrowth(int titleWidth);

// The dialog's top-left corner near the cursor, kept 5 pixels inside the work
// area where it would leave it.
POINT PlaceAtCursor(SIZE dialog, POINT cursor, const RECT& workArea);

// The item the wheel selects from `selected` in a list of `count` items.
int WheelTarget(int selected, int count, InputAction action);

}  // namespace appswitcher
