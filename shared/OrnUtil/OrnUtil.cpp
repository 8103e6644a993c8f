// Entry of OrnUtil.dll: it registers with the window framework as an
// extension library while a process has it loaded.
#include <windows.h>

#include "Afx.h"
#include "Launch.h"

static AFX_EXTENSION_MODULE g_ornUtilModule;

HWND s_VesmiraConfigHwnd = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  return AfxExtensionLibraryMain(g_ornUtilModule, instance, reason);
}
