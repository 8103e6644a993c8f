// The power kind ("HidPower", tag "HIDP"): its table row, exports and
// manager callbacks over the shared frame.
#include "HidFrame.h"
#include "QdFunctions.h"

namespace {

const ULONG kEvents[] = {QD_EVENT_KEYBOARD_KEY, QD_LAST_FUNCTION};
// The kind's own device functions come with its notification set.
const ULONG kFunctions[] = {QD_LAST_FUNCTION};

}  // namespace

extern tHidKind g_HidPowerKind;
HID_KIND_CALLBACKS(HidPower, g_HidPowerKind)

tHidKind g_HidPowerKind = {"HidPower", UMD_HIDFILT_POWER, "HIDP", sizeof(HIDPDEVINFO), &GUID_INTERFACE_RAWPDO_THIDFILT_POWER, "ZEPHHIDC_MainWindow", QD_DEVICETYPE_KEYBOARD,
                      kEvents, kFunctions, HidPowerUmdCallbackDeviceInit, HidPowerUmdCallbackDeviceStart,
                      HidPowerUmdCallbackGetDevInfo, HidPowerUmdCallbackProcessEvent, nullptr};

HID_KIND_EXPORTS(HidPower, g_HidPowerKind)

HID_EXPORT QD_STATUS HidPowerRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return HidRegisterEventPending(&g_HidPowerKind, pDevice, pHWEvent);
}

HID_EXPORT QD_STATUS HidPowerUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return HidRegisterEventPending(&g_HidPowerKind, pDevice, pHWEvent);
}

HID_EXPORT QD_STATUS HidPowerDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize,
                                       ULONG /*phase*/, void* /*reserved*/) {
  return HidDeviceControl(&g_HidPowerKind, pDevice, function, pData, pReturnedSize);
}
