// Office and mail commands as key strokes: the key string for a command is
// looked up in "AppCmd.xml" by keyboard language, program and program
// version, with a built-in table behind it.
#pragma once

#include <windows.h>

#include "ForegroundApp.h"

namespace orn {

// True unless the command is empty, the file has no "Languages" element or
// a "LangId" without "Name" in it, or the key string could not be sent. The
// Russian layout presses fixed combinations for four commands instead.
bool ExecuteAppCommand(const wchar_t* command, IRunningApplicationInfo* appInfo);

// Seams for tests, each of which forgets the language chosen: the folder of
// "AppCmd.xml" (the program folder for null; the file read before is
// dropped) and the keyboard layout (the calling thread's for null).
void SetAppCommandFolder(const wchar_t* folder);
using KeyboardLayoutFn = HKL(WINAPI*)(DWORD threadId);
void SetAppCommandLayoutSource(KeyboardLayoutFn source);

}  // namespace orn
