// Stand-ins for the main process's units that are still to come: no model
// is loaded, no repository is watched, no event is dispatched, no feature
// list is read, the F-Lock thread only waits for its stop and the mouse
// cohabitation monitor does nothing.
#include "MainPending.h"

#include "DbgTrace.h"
#include "DeviceModels.h"
#include "MainData.h"

ULONG DeviceLoadModelTable() {
  QD_TRACE("DeviceLoadModelTable - No model table is read.\n");
  return 0;
}

void DeviceFreeModelTable() { DeviceModelTableSet(nullptr, 0); }

void StartIniRepositoryWatcher() { QD_TRACE("StartIniRepositoryWatcher - No repository is watched.\n"); }

void StopIniRepositoryWatcher() {}

BOOL ReloadIniFiles() {
  QD_TRACE("ReloadIniFiles - No model table is read.\n");
  return FALSE;
}

BOOL DeviceReportUnknown(ULONG unknownType, const char* /*ident*/, void* /*reserved*/) {
  QD_TRACE("DeviceReportUnknown - Type %d not reported.\n", static_cast<int>(unknownType));
  return FALSE;
}

ULONG DeviceDispatchEvent(tDevice* /*pDevice*/, tHWEvent* /*pHWEvent*/, ULONGLONG /*ulEventParam*/,
                          const void* /*pExtra*/, ULONG /*extraSize*/) {
  QD_TRACE("DeviceDispatchEvent - No dispatcher.\n");
  return 0;
}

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
