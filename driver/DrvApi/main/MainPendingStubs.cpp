// Stand-ins for the main process's units that are still to come: the F-Lock
// thread only waits for its stop.
#include "MainPending.h"

#include "DbgTrace.h"
#include "MainData.h"

DWORD WINAPI KeyboardFLockThread(LPVOID /*pIgnored*/) {
  QD_STAND_IN("the keyboard F-Lock thread");
  if (g_pMain && g_pMain->hStopMainProcessThreadEvent)
    WaitForSingleObject(g_pMain->hStopMainProcessThreadEvent, INFINITE);
  return 0;
}
