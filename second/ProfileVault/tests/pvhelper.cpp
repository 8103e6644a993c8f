// A second process of the shared-state tests: it opens the shared block of
// a mouse as one client more, signals the event named second, and leaves
// when the event named third is set. Exit code 0, or the error it met.
#include <windows.h>

#include <cstdlib>

#include "MemoryManager.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const QD_DUID duid = wcstoull(argv[1], nullptr, 16);
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE quit = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
  if (!ready || !quit || !DrvApi_Open()) return 3;
  int result = 0;
  {
    CProfileMemoryManager manager(duid);
    result = manager.EnsureDevice();
    if (result == 0 && manager.Lock()) {
      result = manager.OpenSharedState();
      manager.Unlock();
    }
    if (result == 0) {
      SetEvent(ready);
      WaitForSingleObject(quit, INFINITE);
    }
  }
  DrvApi_Unload();
  return result;
}
