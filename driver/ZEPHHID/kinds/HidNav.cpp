// The navigation-wheel kind ("HidNav", tag "HIDN"): its table row, exports and
// manager callbacks over the shared frame.
#include "HidFrame.h"
#include "QdFunctions.h"

namespace {

const ULONG kEvents[] = {QD_EVENT_KEYBOARD_WHEEL, QD_LAST_FUNCTION};
// The kind's own device functions come with its notification set.
const ULONG kFunctions[] = {QD_LAST_FUNCTION};

}  // namespace

extern tHidKind g_HidNavKind;
HID_KIND_CALLBACKS(HidNav, g_HidNavKind)

tHidKind g_HidNavKind = {"HidNav", UMD_HIDFILT_NAV, "HIDN", sizeof(HIDNDEVINFO), &GUID_INTERFACE_RAWPDO_THIDFILT_WHEEL, "ZEPHHIDN_MainWindow", QD_DEVICETYPE_KEYBOARD,
                      kEvents, kFunctions, HidNavUmdCallbackDeviceInit, HidNavUmdCallbackDeviceStart,
                      HidNavUmdCallbackGetDevInfo, HidNavUmdCallbackProcessEvent, nullptr};

HID_KIND_EXPORTS(HidNav, g_HidNavKind)

HID_EXPORT QD_STATUS HidNavRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return HidRegisterEventPending(&g_HidNavKind, pDevice, pHWEvent);
}

HID_EXPORT QD_STATUS HidNavUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return HidRegisterEventPending(&g_HidNavKind, pDevice, pHWEvent);
}

HID_EXPORT QD_STATUS HidNavDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize,
                                       ULONG /*phase*/, void* /*reserved*/) {
  return HidDeviceControl(&g_HidNavKind, pDevice, function, pData, pReturnedSize);
}
