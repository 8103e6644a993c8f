// Stand-ins for the main process's units that are still to come: no feature
// list is read, the F-Lock thread only waits for its stop and the mouse
// cohabitation monitor does nothing.
#include "MainPending.h"

#include "DbgTrace.h"
#include "MainData.h"

QD_STATUS LoadFeatureListFile(const char* /*path*/, void** ppList, BOOL /*bVisibleOnly*/) {
  if (ppList) *ppList = nullptr;
  return QD_NOT_IMPLEMENTED;
}

DWORD WINAPI KeyboardFLockThread(LPVOID /*pIgnored*/) {
  if (g_pMain && g_pMain->hStopMainProcessThreadEvent)
    WaitForSingleObject(g_pMain->hStopMainProcessThreadEvent, INFINITE);
  return 0;
}

void MainCohabProcessRawInput(LPARAM /*hRawInput*/) {}

BOOL MainCohabStartMouseSwitching(ULONG /*ulMode*/) { return TRUE; }

void MainCohabStopMouseSwitching(ULONG /*ulDisable*/) {}
