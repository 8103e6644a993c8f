// The audio class: row 5 of the device-type handler table. An audio device
// answers a few of the global functions as a mouse does and passes all else
// through; every audio registration matches every audio event.
#include "DeviceTypes.h"

#include <type_traits>

#include "DbgTrace.h"

static_assert(std::is_same_v<decltype(&AudioInit), PFN_DEVICE_INIT>);
static_assert(std::is_same_v<decltype(&AudioCompareEvent), PFN_DEVICE_COMPARE_EVENT>);
static_assert(std::is_same_v<decltype(&AudioPreDeviceControl), PFN_DEVICE_PRE_CONTROL>);
static_assert(std::is_same_v<decltype(&AudioPostDeviceControl), PFN_DEVICE_POST_CONTROL>);
static_assert(std::is_same_v<decltype(&AudioIsEventValid), PFN_DEVICE_IS_EVENT_VALID>);
static_assert(std::is_same_v<decltype(&AudioRestoreAllSettings), PFN_DEVICE_RESTORE_ALL>);

const tDeviceTypeHandlers g_AudioTypeHandlers = {
    AudioInit,
    nullptr,
    nullptr,
    AudioCompareEvent,
    AudioPreDeviceControl,
    AudioPostDeviceControl,
    AudioIsEventValid,
    AudioRestoreAllSettings,
};

void AudioInit(tDevice* /*pDevice*/) {}

void AudioRestoreAllSettings(tDevice* /*pDevice*/, ULONG /*ulReason*/) {}

ULONG AudioCompareEvent(tDevice* /*pDevice*/, tSWEvent* /*pSWEvent*/, ULONGLONG /*ulEventParam*/, void* /*pExtra*/) {
  return 2;
}

QD_STATUS AudioIsEventValid(tDevice* /*pDevice*/, QD_EVENT_REGISTRATION* /*pRegistration*/) { return QD_SUCCESS; }

QD_STATUS AudioPreDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, ULONG* pulDataSize) {
  QD_TRACE("AudioPreDeviceControl - Entry( 0x%X,%d ).\n", DbgLo32(pDevice->DUID), static_cast<int>(ulFunction));
  QD_STATUS status = QD_MORE_PROCESSING_REQUIRED;
  switch (ulFunction) {
    case QD_GET_BATTERY_STATUS:
    case QD_GET_CAPABILITY:
    case QD_GET_POWER_STATUS:
    case QD_GET_REGISTER:
    case QD_SET_REGISTER:
    case QD_GET_DEVICE_FEATURE:
    case QD_SET_DEVICE_FEATURE:
      status = DeviceTypeGlobalPreDeviceControl(pDevice, ulFunction, ppData, pulDataSize, TRUE);
      break;
    default: break;  // the framed-transfer write too
  }
  QD_TRACE("AudioPreDeviceControl - Exit %X.\n", static_cast<unsigned>(status));
  return status;
}

void AudioPostDeviceControl(tDevice* /*pDevice*/, ULONG ulFunction, void** ppData, QD_STATUS* /*pStatus*/) {
  if (ulFunction == QD_GET_REGISTER || ulFunction == QD_SET_REGISTER) UnstageRegisterRequest(ppData);
}
