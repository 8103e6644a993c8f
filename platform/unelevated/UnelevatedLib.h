// UnelevatedLib.dll: starts a program with the ordinary rights of the
// logged-on user, whatever the rights of the caller.
#pragma once

#include <windows.h>

#ifdef UNELEVATED_BUILD
#define UNELEVATED_API extern "C" __declspec(dllexport)
#else
#define UNELEVATED_API extern "C" __declspec(dllimport)
#endif

// Starts `program` (a command line, a quoted path with its arguments
// included) with `arguments` appended after a blank when given, in `folder`
// when given. Nonzero when the program started. `window` owns nothing this
// layer shows.
UNELEVATED_API int WINAPI RunNonElevated(HWND window, LPCWSTR program, LPCWSTR arguments, LPCWSTR folder);
