// Program files of running processes, for the small programs that tell their
// own windows from other programs' windows.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

namespace tarvtools {

// Ids of all running processes. The list is read again with a larger buffer
// until it no longer fills the buffer, so no process is left out however many
// run; `firstCapacity` is the size of the first try.
std::vector<DWORD> ListProcessIds(size_t firstCapacity = 1024);

// Full path of the program file of process `pid` (its first module), or empty
// when the process does not run or cannot be opened for query and read access.
std::wstring GetProcessImagePath(DWORD pid);

// Full path of the calling process's program file.
std::wstring OwnImagePath();

// Whether two program file paths name the same file, ignoring case; an empty
// path matches nothing.
bool SameImagePath(const std::wstring& a, const std::wstring& b);

// Whether the window belongs to a process whose program file is `image`.
bool WindowRunsImage(HWND window, const std::wstring& image);

}  // namespace tarvtools
