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

// The cursor the pointer shows, through GetAccCursorInfo where User32
// exports it, else GetCursorInfo; null when neither answers.
HCURSOR CurrentCursor();
// A fresh handle of the library's cursor resource (SetSystemCursor takes
// over the handle it is given); null when missing.
HCURSOR LoadLibraryCursor(int id);
// System cursors are replaced only where the system version can be read.
bool CursorReplacementAllowed();

}  // namespace orn
