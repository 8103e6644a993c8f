// Services that the device manager calls but that belong to the device
// dump. Until it is in this process it does the least that keeps the
// callers sound.
#include "DeviceMgr.h"

#include "DbgTrace.h"

void DeviceMgrDump(tDevice* /*pGlobalDevice*/, tHWEvent* /*pDumpEvent*/, ULONGLONG ulEventParam) {
  QD_STAND_IN("the device dump");
  QD_TRACE("DeviceMgrDump - No device dump in this process (client 0x%X).\n", static_cast<unsigned>(ulEventParam));
}
