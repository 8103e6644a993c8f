// Services that the device lifecycle calls but that belong to the battery
// manager. Until it is in this process they only trace what would have been
// done.
#include "DbgTrace.h"
#include "DeviceRecords.h"

ULONG OnEnhancedBatteryStatusChange(ULONGLONG /*userData*/, QD_EVENT_DATA* pEventData) {
  QD_STAND_IN("the battery manager");
  QD_TRACE("OnEnhancedBatteryStatusChange - Device %08X - no battery manager.",
           static_cast<unsigned>(pEventData ? pEventData->DUID : QD_INVALID_DUID_VALUE));
  return 1;
}

ULONG OnLegacyBatteryStatusChange(ULONGLONG /*userData*/, QD_EVENT_DATA* pEventData) {
  QD_STAND_IN("the battery manager");
  QD_TRACE("OnLegacyBatteryStatusChange - Device %08X - no battery manager.",
           static_cast<unsigned>(pEventData ? pEventData->DUID : QD_INVALID_DUID_VALUE));
  return 1;
}

BOOL SaveCurrentEnhancedBatteryLevel(tDevice* pDevice) {
  QD_STAND_IN("the battery log");
  QD_TRACE("SaveCurrentEnhancedBatteryLevel - Device %08X - no battery log.",
           static_cast<unsigned>(pDevice ? pDevice->DUID : QD_INVALID_DUID_VALUE));
  return FALSE;
}
