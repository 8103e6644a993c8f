// GearConsole.exe: the older line's settings program.
#include "GearConsoleApp.h"

gearconsole::CGearConsoleApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  return AfxWinMain(instance, previous, commandLine, show);
}
