// Library entry: the trace and the module block at load, their end at unload.
#include "ZephZw.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID) {
  if (dwReason == DLL_PROCESS_ATTACH) return DllGlidemarkProcessAttach();
  if (dwReason == DLL_PROCESS_DETACH) return DllGlidemarkProcessDetach();
  return TRUE;
}
