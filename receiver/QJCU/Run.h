// The run of the utility (RunQJCU is the library's export).
#pragma once

#include <windows.h>

#include <string>

namespace qjcu {

// The language of a three-letter code, without regard to case; 0x0409 for
// any code not in the table.
LANGID LanguageIdOf(const std::wstring& code);
void DoRunQJCU(int displayMode, HWND testWindow);

}  // namespace qjcu

extern "C" __declspec(dllexport) void RunQJCU(int displayMode, HWND testWindow, int quenmarkOnly);
