// Replacing a file whole: the new content goes to a temporary file beside
// the target, is flushed, and is moved over the target with write-through.
// A target that another program holds open without letting it be replaced
// refuses the move; the move is retried for a short while, and a save that
// still cannot land fails with the target as it was and no temporary file
// left. Readers of the target therefore see the old content or the new one,
// never a part. Readers of the system's own files open them with ReadWhole,
// which lets a replacement go through while they read.
#pragma once

#include <windows.h>

#include <string>

namespace filesave {

// How long a move refused because another program has the target open is
// tried again.
constexpr DWORD kRefusedRetryMs = 1000;

// The largest file ReadWhole reads.
constexpr size_t kReadLimit = 64u << 20;

// The whole file, opened so that others may read, write and replace it
// meanwhile (what was opened is read to its end). False when it cannot be
// opened or read, or is larger than the limit.
// (A file over the limit fails with ERROR_FILE_TOO_LARGE.)
bool ReadWhole(const std::wstring& path, std::string& bytes, size_t limit = kReadLimit);

// The same for a path in the system's 8-bit code page.
bool ReadWhole(const char* path, std::string& bytes, size_t limit = kReadLimit);

// Deletes the temporary files that saves with this prefix left in the
// target's folder when their process ended midway: the names the saves
// make (the prefix, one to four hexadecimal digits, ".tmp") that no program
// has open. A save in progress keeps its temporary file open, so it is never
// taken.
void SweepLeftovers(const std::wstring& target, const wchar_t* prefix);

// Writes the bytes to a temporary file beside the target (made with the
// security attributes, when given: the target then carries them), flushes
// it and puts it in place; the temporary file is held open all along.
// False, with the last error, when the save did not happen; the target is
// then untouched.
bool SaveWhole(const std::wstring& target, const void* data, size_t size, const wchar_t* prefix = L"sav",
               SECURITY_ATTRIBUTES* security = nullptr);

// The same for a path in the system's 8-bit code page.
bool SaveWhole(const char* target, const void* data, size_t size, const wchar_t* prefix = L"sav",
               SECURITY_ATTRIBUTES* security = nullptr);

}  // namespace filesave
