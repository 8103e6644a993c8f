// The library's load and unload.
#include <windows.h>

#include "DfuController.h"
#include "Device.h"
#include "EngineLog.h"
#include "Enumerator.h"
#include "LibraryThreads.h"

// At FreeLibrary of the last reference the library goes: the client's
// callback is cleared first (no event reaches it afterwards, no DEVICE
// REMOVAL either), a running update ends at a packet or line boundary
// through its own recovery (the worker is waited for up to 5000 ms), then
// every thread is stopped and waited for (none needs the loader's lock to
// end, see LibraryThreads.h) up to 5000 ms more, and the device objects are
// deleted when none had to be cut. At process end the other threads are gone already: only the log is
// closed, and a transfer's marker file stays.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  if (reason != DLL_PROCESS_DETACH) return TRUE;
  qj::CEventNotifier::Get().Clear();
  if (!reserved) {
    qj::BeginLibraryUnload();
    qj::CDFUController::Destroy();
    qj::CDFUController::WaitWorker(5000);
    qj::CEnumerator::Shutdown(module);
    if (qj::EndLibraryThreads(5000)) qj::CEnumerator::DeleteDevices();
  }
  qj::CEngineLog::Shutdown();
  return TRUE;
}
