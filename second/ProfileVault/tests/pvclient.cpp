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
  // The owner mark both programs of one computer write.
  GUID owner = {0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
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
