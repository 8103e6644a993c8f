// The other vendor usages kind ("HidOther", tag "HIDO"): its table row, exports and
// manager callbacks over the shared frame.
#include "HidFrame.h"
#include "QdFunctions.h"

namespace {

const ULONG kEvents[] = {QD_EVENT_KEYBOARD_KEY, QD_LAST_FUNCTION};
// The kind's own device functions come with its notification set.
const ULONG kFunctions[] = {QD_LAST_FUNCTION};

}  // namespace

extern tHidKind g_HidOtherKind;
HID_KIND_CALLBACKS(HidOther, g_HidOtherKind)

tHidKind g_HidOtherKind = {"HidOther", UMD_HIDFILT_OTHER, "HIDO", sizeof(HIDODEVINFO), &GUID_INTERFACE_RAWPDO_THIDFILT_OTHER, "ZEPHHIDC_MainWindow", QD_DEVICETYPE_KEYBOARD,
                      kEvents, kFunctions, HidOtherUmdCallbackDeviceInit, HidOtherUmdCallbackDeviceStart,
                      HidOtherUmdCallbackGetDevInfo, HidOtherUmdCallbackProcessEvent, nullptr};

HID_KIND_EXPORTS(HidOther, g_HidOtherKind)

HID_EXPORT QD_STATUS HidOtherRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return HidRegisterEventPending(&g_HidOtherKind, pDevice, pHWEvent);
}

HID_EXPORT QD_STATUS HidOtherUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return HidRegisterEventPending(&g_HidOtherKind, pDevice, pHWEvent);
}

HID_EXPORT QD_STATUS HidOtherDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize,
                                       ULONG /*phase*/, void* /*reserved*/) {
  return HidDeviceControl(&g_HidOtherKind, pDevice, function, pData, pReturnedSize);
}
