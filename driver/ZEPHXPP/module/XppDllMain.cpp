// Library entry: the module record is made at load and goes at unload.
#include "XppModule.h"

BOOL WINAPI DllMain(HINSTANCE /*hInstance*/, DWORD dwReason, LPVOID /*reserved*/) {
  if (dwReason == DLL_PROCESS_ATTACH) return XrppProcessAttach();
  if (dwReason == DLL_PROCESS_DETACH) XrppProcessDetach();
  return TRUE;
}
