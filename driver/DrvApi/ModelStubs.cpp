// Stand-ins for the model repository of the main process: no model table
// is read and no repository is watched.
#include "MainPending.h"

#include "DbgTrace.h"
#include "DeviceModels.h"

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
