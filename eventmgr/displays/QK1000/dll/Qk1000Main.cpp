// Qk1000.dll: an extension module of the window framework whose one export
// makes the first display keyboard's display-state manager.
#include <windows.h>

#include <new>

#include "TessaryLCDManager.h"

extern "C" {

__declspec(dllexport) orn::IDisplayStateMgr* CreateDisplayStateMgr() { return new (std::nothrow) qk1000::cTessaryLCDManager; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) { return qk::DisplayLibraryMain(instance, reason); }

}  // extern "C"
