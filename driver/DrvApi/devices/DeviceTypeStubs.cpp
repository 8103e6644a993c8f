// Services that the device-type rows call but that belong to the battery
// manager and the framed-transfer write hooks. Until those are in this
// process they do the least that keeps the callers sound.
#include "DbgTrace.h"
#include "DeviceTypes.h"

// The device modules answer the battery status themselves.
QD_STATUS DeviceGetBatteryStatus(tDevice* /*pDevice*/, void* /*pData*/, ULONG* /*pulSize*/) {
  QD_STAND_IN("the battery manager");
  return QD_MORE_PROCESSING_REQUIRED;
}

// The power status is the battery manager's own answer; never sent on.
QD_STATUS DeviceGetPowerStatus(tDevice* /*pDevice*/, void* /*pData*/, ULONG* pulSize) {
  QD_STAND_IN("the battery manager");
  *pulSize = 0;
  return QD_NOT_IMPLEMENTED;
}

// A framed-transfer write carries pointers into the caller's memory: without
// its staging it must not leave the calling process.
QD_STATUS HOTMgrWritePreDeviceControl(tDevice* pDevice, void** /*ppData*/, ULONG* /*pulSize*/) {
  QD_STAND_IN("the framed-transfer write hooks");
  QD_TRACE("HOTMgrWritePreDeviceControl - Device %08X - no framed-transfer staging.\n",
           static_cast<unsigned>(pDevice ? pDevice->DUID : QD_INVALID_DUID_VALUE));
  return QD_NOT_IMPLEMENTED;
}

void HOTMgrWritePostDeviceControl(void** /*ppData*/, QD_STATUS* /*pStatus*/) {
  QD_STAND_IN("the framed-transfer write hooks");
}
