// A second program holding a translator, as the settings program does: it
// binds the driver client itself, links ProfileVault.dll, synchronises the mouse given, signals the event
// named second and destroys its translator when the event named third is
// set. Exit code 0, or the error it met.
#include <windows.h>

#include <cstdlib>

#include "DrvApi.h"
#include "ProfileTranslator.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const unsigned __int64 duid = wcstoull(argv[1], nullptr, 16);
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE quit = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
  if (!ready || !quit || !DrvApi_Open()) return 3;
  GUID owner = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
  int result = 0;
  {
    CProfileTranslator translator(duid, nullptr);
    result = translator.Synchronize(owner, nullptr, false, nullptr);
    if (result == 0) {
      SetEvent(ready);
      WaitForSingleObject(quit, INFINITE);
    }
  }
  DrvApi_Unload();
  return result;
}
