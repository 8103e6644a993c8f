// The consumer-control kind ("HidCc", tag "HIDC"): its table row, exports and
// manager callbacks over the shared frame.
#include "HidFrame.h"
#include "QdFunctions.h"

namespace {

const ULONG kEvents[] = {QD_EVENT_KEYBOARD_KEY, QD_LAST_FUNCTION};
// The kind's own device functions come with its notification set.
const ULONG kFunctions[] = {QD_LAST_FUNCTION};

}  // namespace

extern tHidKind g_HidCcKind;
HID_KIND_CALLBACKS(HidCc, g_HidCcKind)

tHidKind g_HidCcKind = {"HidCc", UMD_HIDFILT_CC, "HIDC", sizeof(HIDCDEVINFO), &GUID_INTERFACE_RAWPDO_THIDFILT_CC, "ZEPHHIDC_MainWindow", QD_DEVICETYPE_KEYBOARD,
                      kEvents, kFunctions, HidCcUmdCallbackDeviceInit, HidCcUmdCallbackDeviceStart,
                      HidCcUmdCallbackGetDevInfo, HidCcUmdCallbackProcessEvent, nullptr};

HID_KIND_EXPORTS(HidCc, g_HidCcKind)

HID_EXPORT QD_STATUS HidCcRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return HidRegisterEventPending(&g_HidCcKind, pDevice, pHWEvent);
}

HID_EXPORT QD_STATUS HidCcUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return HidRegisterEventPending(&g_HidCcKind, pDevice, pHWEvent);
}

HID_EXPORT QD_STATUS HidCcDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize,
                                       ULONG /*phase*/, void* /*reserved*/) {
  return HidDeviceControl(&g_HidCcKind, pDevice, function, pData, pReturnedSize);
}
