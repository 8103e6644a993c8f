// Entry of OrnUtil.dll: it registers with the window framework as an
// extension library while a process has it loaded.
#include <windows.h>

#include "Afx.h"
#include "Launch.h"

static AFX_EXTENSION_MODULE g_ornUtilModule;

HWND s_VesmiraConfigHwnd = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (!AfxInitExtensionModule(g_ornUtilModule, instance)) return FALSE;
    new CDynLinkLibrary(g_ornUtilModule);
  } else if (reason == DLL_PROCESS_DETACH) {
    AfxTermExtensionModule(g_ornUtilModule);
  }
  return TRUE;
}
