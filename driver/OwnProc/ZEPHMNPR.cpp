// ZEPHMNPR: the host of the driver main process. It carries no driver code of
// its own: with "/API" it loads ZEPHAPI.DLL from its own folder and runs the
// main process through QD_Main until that returns. Two test switches only
// write a trace line.
#include <windows.h>

#include <cstring>

#include "BindByName.h"
#include "DbgTrace.h"

typedef ULONG (*PFN_QD_MAIN)(HINSTANCE hInstance);

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int) {
  constexpr DWORD kMask = DBG_MASK_SUPPORT;
  DbgInitialize("ZEPHMNPR", DBG_MASK_DEFAULT);
  const char* sCmdLine = lpCmdLine ? lpCmdLine : "";
  QD_TRACE_MASK(kMask, "WinMain - Entry:'%s'.\n", sCmdLine);

  if (strstr(sCmdLine, "/API")) {
    char sLibrary[MAX_PATH] = "";
    strncat(sLibrary, "ZEPHAPI.DLL", sizeof sLibrary - 1);
    QD_TRACE_MASK(kMask, "WinMain - Loading '%s'.\n", sLibrary);

    // Only the program's own folder (and the system's) is searched: the
    // library is installed beside the program, and one of that name planted
    // in the current folder or on the path must not be picked up.
    HMODULE hApi = LoadLibraryExA(sLibrary, nullptr,
                                  LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    const DWORD dwError = GetLastError();
    if (hApi) {
      auto pQdMain = BindByName<PFN_QD_MAIN>(hApi, "QD_Main");
      if (pQdMain) pQdMain(hInstance);
      FreeLibrary(hApi);
    } else {
      QD_TRACE_MASK(kMask, "WinMain - ZEPHAPI.DLL FAILED TO LOAD ERR:%d.\n", (int)dwError);
    }
  } else if (strstr(sCmdLine, "/TESTERROR")) {
    QD_ERROR("Command line switch /TESTERROR");
    Sleep(500);
  } else if (strstr(sCmdLine, "/TESTWARNING")) {
    QD_WARN("Command line switch /TESTWARNING");
    Sleep(500);
  }

  QD_TRACE("Exit");
  DbgUninitialize();
  return 0;
}
