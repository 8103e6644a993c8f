// The PS/2 half of the keyboard module: its driver and thread come with the
// PS/2 keyboards; until then the module starts and stops nothing there.
#include "Keytide.h"

#include "DbgTrace.h"

DWORD WINAPI PS2KbdStartThread(LPVOID) {
  QD_TRACE("PS2KbdStartThread - no PS/2 keyboard driver here.\n");
  return 0;
}

void PS2KbdStop() {}
