// Stand-ins for the event registration and dispatch of the main process:
// a registration request has nowhere to go and no event is dispatched.
#include "DbgTrace.h"
#include "DeviceRecords.h"
#include "DrvEvents.h"
#include "MainPending.h"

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

QD_STATUS UnregisterAllEvents(tDevice* pDevice, DWORD dwFlags) {
  QD_TRACE("UnregisterAllEvents - Device %08X - Flags 0x%X - no event list.",
           static_cast<unsigned>(pDevice ? pDevice->DUID : QD_INVALID_DUID_VALUE), static_cast<unsigned>(dwFlags));
  return QD_SUCCESS;
}

ULONG DeviceDispatchEvent(tDevice* /*pDevice*/, tHWEvent* /*pHWEvent*/, ULONGLONG /*ulEventParam*/,
                          const void* /*pExtra*/, ULONG /*extraSize*/) {
  QD_TRACE("DeviceDispatchEvent - No dispatcher.\n");
  return 0;
}
