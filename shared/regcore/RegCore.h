// One open registry key held in a caller's HKEY: how it is opened and
// closed, and how string values are written and read. The key holder
// classes of both lines keep their own interfaces over these.
#pragma once

#include <windows.h>

#include <string>

namespace regcore {

// Closes a key already held, then opens: read-only with read access, and
// failing that in the 32-bit registry view; otherwise created or opened with
// full access, non-volatile. The key is null after a failure. Answers the
// system error code.
LONG Open(HKEY& key, HKEY root, const wchar_t* path, bool readOnly);
// Closes the key and clears it; ERROR_INVALID_HANDLE when none is held.
LONG Close(HKEY& key);
// REG_SZ with its terminating null.
LONG SetString(HKEY key, const wchar_t* name, const wchar_t* text, size_t length);
// 0 and the characters of a REG_SZ or REG_EXPAND_SZ value (not expanded) up
// to its first null or the end of its data; 1 and an empty text otherwise.
int GetString(HKEY key, const wchar_t* name, std::wstring& text);

}  // namespace regcore
