// The library's load and unload.
#include <windows.h>

#include "DfuController.h"
#include "EngineLog.h"
#include "Enumerator.h"

// Unload never waits for a thread of the library nor ends one: inside the
// loader's lock neither can be done safely. Every thread holds the module
// while it runs, so a client's FreeLibrary leaves the code in place until
// they are done; at detach the client's callback is cleared first (no event
// reaches it afterwards, so no DEVICE REMOVAL either), the threads are asked
// to end, and the engine log gets its closing line. The device objects stay:
// a thread may still touch them.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH) {
    // A running update ends at a packet or line boundary; at process end
    // it ends with the process and its marker file stays.
    if (!reserved) qj::CDFUController::Destroy();
    qj::CEnumerator::Shutdown(reserved != nullptr);
    qj::CEngineLog::Shutdown();
  }
  return TRUE;
}
