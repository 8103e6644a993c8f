// Services that the device lifecycle calls but that belong to the event
// registration and the battery manager. Until those are in this process they
// only trace what would have been done.
#include "DbgTrace.h"
#include "DeviceRecords.h"

QD_STATUS UnregisterAllEvents(tDevice* pDevice, DWORD dwFlags) {
  QD_TRACE("UnregisterAllEvents - Device %08X - Flags 0x%X - no event list.",
           static_cast<unsigned>(pDevice ? pDevice->DUID : QD_INVALID_DUID_VALUE), static_cast<unsigned>(dwFlags));
  return QD_SUCCESS;
}

ULONG OnEnhancedBatteryStatusChange(ULONGLONG /*userData*/, QD_EVENT_DATA* pEventData) {
  QD_TRACE("OnEnhancedBatteryStatusChange - Device %08X - no battery manager.",
           static_cast<unsigned>(pEventData ? pEventData->DUID : QD_INVALID_DUID_VALUE));
  return 1;
}

ULONG OnLegacyBatteryStatusChange(ULONGLONG /*userData*/, QD_EVENT_DATA* pEventData) {
  QD_TRACE("OnLegacyBatteryStatusChange - Device %08X - no battery manager.",
           static_cast<unsigned>(pEventData ? pEventData->DUID : QD_INVALID_DUID_VALUE));
  return 1;
}

BOOL SaveCurrentEnhancedBatteryLevel(tDevice* pDevice) {
  QD_TRACE("SaveCurrentEnhancedBatteryLevel - Device %08X - no battery log.",
           static_cast<unsigned>(pDevice ? pDevice->DUID : QD_INVALID_DUID_VALUE));
  return FALSE;
}
