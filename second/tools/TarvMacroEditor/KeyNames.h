// The names the macro editor shows for recorded keys and mouse events.
#pragma once

#include <windows.h>

#include <string>

#include "EditorStrings.h"

namespace tarvmacro {

// Text values of the wheel names (beside the button-transition values).
inline constexpr int kWheelForwardName = 3000;
inline constexpr int kWheelBackwardName = 3001;

// The system's name of the key; media and launch keys (virtual keys 166 to
// 183) and keys without a name as "0X" and the scan code in hexadecimal.
std::wstring GetKeyDisplayName(USHORT scanCode, USHORT keyFlags, USHORT virtualKey);
// The text of a button-transition value (1, 2, 4 ... 512) or of a wheel name
// value; empty for any other.
std::wstring GetMouseEventName(int value, const EditorStrings& strings);

}  // namespace tarvmacro
