// Qk1500.dll: an extension module of the window framework whose one export
// makes the second display keyboard's display-state manager.
#include <windows.h>

#include <new>

#include "PellamLCDManager.h"

extern "C" {

__declspec(dllexport) orn::IDisplayStateMgr* CreateDisplayStateMgr() { return new (std::nothrow) qk1500::cPellamLCDManager; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) { return qk::DisplayLibraryMain(instance, reason); }

}  // extern "C"
