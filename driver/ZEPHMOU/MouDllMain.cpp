// Library entry: trace set-up and the process heap at load, trace shut-down
// at unload.
#include <windows.h>

BOOL MouProcessAttach();
BOOL MouProcessDetach();

BOOL WINAPI DllMain(HINSTANCE /*hInstance*/, DWORD dwReason, LPVOID /*reserved*/) {
  if (dwReason == DLL_PROCESS_ATTACH) return MouProcessAttach();
  if (dwReason == DLL_PROCESS_DETACH) return MouProcessDetach();
  return TRUE;
}
