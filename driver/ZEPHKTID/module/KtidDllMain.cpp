// Library entry: the trace and the module state at load, their end at unload.
#include "Keytide.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID) {
  if (dwReason == DLL_PROCESS_ATTACH) return KeytideProcessAttach();
  if (dwReason == DLL_PROCESS_DETACH) return KeytideProcessDetach();
  return TRUE;
}
