// The device-type handler table of this process, filled once at load and
// only read afterwards.
#include "DeviceTypes.h"

#include "DeviceMgr.h"

void DeviceTypeInstallHandlers(tDeviceTypeHandlers (&table)[QD_DEVICETYPE_COUNT]) {
  table[QD_DEVICETYPE_GLOBAL] = g_DeviceMgrTypeHandlers;
  table[QD_DEVICETYPE_MOUSE] = g_MouseTypeHandlers;
  table[QD_DEVICETYPE_KEYBOARD] = g_KeyboardTypeHandlers;
  table[QD_DEVICETYPE_DISPLAY] = g_DisplayTypeHandlers;
  table[QD_DEVICETYPE_AUDIO] = g_AudioTypeHandlers;
}
