// Registration of software events needs the main process's hardware-event
// list; without it a registration request has nowhere to go.
#include "DbgTrace.h"
#include "DrvEvents.h"

QD_STATUS DeviceRegisterEvent(tDevice* /*pDevice*/, void* /*pRegistration*/, ULONG* pOutSize, void* /*reserved*/) {
  QD_TRACE("DeviceRegisterEvent - No event list in this process.\n");
  if (pOutSize) *pOutSize = 0;
  return QD_NOT_IMPLEMENTED;
}

QD_STATUS DeviceUnregisterEvent(tDevice* /*pDevice*/, void* /*pRequest*/, ULONG* pOutSize, void* /*reserved*/) {
  QD_TRACE("DeviceUnregisterEvent - No event list in this process.\n");
  if (pOutSize) *pOutSize = 0;
  return QD_NOT_IMPLEMENTED;
}
