// Entry of OrnWnd.dll: it registers with the window framework as an
// extension library while a process has it loaded.
#include <windows.h>

#include "Afx.h"

static AFX_EXTENSION_MODULE g_ornWndModule;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (!AfxInitExtensionModule(g_ornWndModule, instance)) return FALSE;
    new CDynLinkLibrary(g_ornWndModule);
  } else if (reason == DLL_PROCESS_DETACH) {
    AfxTermExtensionModule(g_ornWndModule);
  }
  return TRUE;
}
