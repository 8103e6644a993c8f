// Entry of OrnWnd.dll: it registers with the window framework as an
// extension library while a process has it loaded.
#include <windows.h>

#include "Afx.h"

static AFX_EXTENSION_MODULE g_ornWndModule;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  return AfxExtensionLibraryMain(g_ornWndModule, instance, reason);
}
