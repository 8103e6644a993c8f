// PlainLaunch.exe: hands its whole command line to RunNonElevated as the
// program to start and ends; it shows nothing and runs no message loop.
#include <windows.h>

#include "UnelevatedLib.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  if (!commandLine || !*commandLine) return 0;
  // The text is one program to the library, never split here; what the
  // start gave is not this program's concern.
  RunNonElevated(nullptr, commandLine, nullptr, nullptr);
  return 1;
}
