// The one way the library replaces system cursors. SetSystemCursor changes
// every program's cursor, so tests record the calls here instead.
#pragma once

#include <windows.h>

namespace orn {

using SetSystemCursorFunction = BOOL(WINAPI*)(HCURSOR cursor, DWORD id);

// SetSystemCursor, or the function put in its place (null: the real one).
BOOL SetSystemCursorThrough(HCURSOR cursor, DWORD id);
// The previous function; null restores the real one.
SetSystemCursorFunction ReplaceSetSystemCursor(SetSystemCursorFunction replacement);

}  // namespace orn
