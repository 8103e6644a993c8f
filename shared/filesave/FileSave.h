// Replacing a file whole: the new content goes to a temporary file beside
// the target, is flushed, and is moved over the target with write-through.
// A target that another program holds open refuses the move; the move is
// retried for a short while, and a save that still cannot land fails with
// the target as it was and no temporary file left. Readers of the target
// therefore see the old content or the new one, never a part.
#pragma once

#include <windows.h>

#include <string>

namespace filesave {

// How long a move refused because another program has the target open is
// tried again.
constexpr DWORD kRefusedRetryMs = 1000;

// A new, empty file in the target's folder, named after `prefix` (at most
// three characters) with the extension ".tmp"; empty when none could be
// made (the error is the last error).
std::wstring TemporaryBeside(const std::wstring& target, const wchar_t* prefix = L"sav");

// Puts a complete, flushed and closed temporary file in the target's place.
// False when it could not: the target is untouched, the temporary file is
// deleted, and the last error tells why.
bool PutInPlace(const std::wstring& temporary, const std::wstring& target);

// Writes the bytes to a temporary file beside the target, flushes it and
// puts it in place. False, with the last error, when the save did not
// happen; the target is then untouched.
bool SaveWhole(const std::wstring& target, const void* data, size_t size, const wchar_t* prefix = L"sav");

// The same for a path in the system's 8-bit code page.
bool SaveWhole(const char* target, const void* data, size_t size, const wchar_t* prefix = L"sav");

}  // namespace filesave
