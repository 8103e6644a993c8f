// Library entry: trace set-up and the process heap at load, trace shut-down
// at unload.
#include "HidFrame.h"

BOOL WINAPI DllMain(HINSTANCE /*hInstance*/, DWORD dwReason, LPVOID /*reserved*/) {
  if (dwReason == DLL_PROCESS_ATTACH) return HidProcessAttach();
  if (dwReason == DLL_PROCESS_DETACH) return HidProcessDetach();
  return TRUE;
}
