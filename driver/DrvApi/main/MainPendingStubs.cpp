// Stand-ins for the main process's units that are still to come: no feature
// list is read and the F-Lock thread only waits for its stop.
#include "MainPending.h"

#include "DbgTrace.h"
#include "MainData.h"

QD_STATUS LoadFeatureListFile(const char* /*path*/, void** ppList, BOOL /*bVisibleOnly*/) {
  QD_STAND_IN("the feature list files");
  if (ppList) *ppList = nullptr;
  return QD_NOT_IMPLEMENTED;
}

DWORD WINAPI KeyboardFLockThread(LPVOID /*pIgnored*/) {
  QD_STAND_IN("the keyboard F-Lock thread");
  if (g_pMain && g_pMain->hStopMainProcessThreadEvent)
    WaitForSingleObject(g_pMain->hStopMainProcessThreadEvent, INFINITE);
  return 0;
}
