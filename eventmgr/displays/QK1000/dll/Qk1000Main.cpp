// Qk1000.dll: an extension module of the window framework whose one export
// makes the first display keyboard's display-state manager.
#include <windows.h>

#include <new>

#include "Afx.h"
#include "TessaryLCDManager.h"

namespace {
AFX_EXTENSION_MODULE g_module;
}

extern "C" {

__declspec(dllexport) orn::IDisplayStateMgr* CreateDisplayStateMgr() { return new (std::nothrow) qk1000::cTessaryLCDManager; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (!AfxInitExtensionModule(g_module, instance)) return FALSE;
    new CDynLinkLibrary(g_module);
  } else if (reason == DLL_PROCESS_DETACH) {
    AfxTermExtensionModule(g_module);
  }
  return TRUE;
}

}  // extern "C"
