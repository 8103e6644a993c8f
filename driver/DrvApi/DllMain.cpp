// Entry point of ZEPHAPI.dll.
#include "DbgTrace.h"
#include "DllProcess.h"

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID /*lpReserved*/) {
  switch (dwReason) {
    case DLL_PROCESS_ATTACH:
      DbgInitialize("ZEPHAPI", DBG_MASK_DEFAULT);
      DisableThreadLibraryCalls(hInstance);
      return DllProcessInit(hInstance);
    case DLL_PROCESS_DETACH:
      DllProcessExit();
      DbgUninitialize();
      return TRUE;
    case DLL_THREAD_ATTACH:
      QD_TRACE("DllMain - Thread attach.\n");
      return TRUE;
    case DLL_THREAD_DETACH:
      QD_TRACE("DllMain - Thread detach.\n");
      return TRUE;
    default:
      return TRUE;
  }
}
