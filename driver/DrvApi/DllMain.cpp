// Entry point of ZEPHAPI.dll.
#include "DbgTrace.h"
#include "DllProcess.h"
#include "DrvEvents.h"

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID /*lpReserved*/) {
  switch (dwReason) {
    case DLL_PROCESS_ATTACH:
      DbgInitialize("ZEPHAPI", DBG_MASK_DEFAULT);
      DisableThreadLibraryCalls(hInstance);
      return DllProcessInit(hInstance);
    case DLL_PROCESS_DETACH:
      DllProcessExit();
      DispatchReleaseThreadEvents();
      DbgUninitialize();
      return TRUE;
    // Nothing is traced under the loader lock: a trace line may wait for
    // the log file's mutex, held by a thread of another process.
    case DLL_THREAD_ATTACH:
    case DLL_THREAD_DETACH:
    default:
      return TRUE;
  }
}
