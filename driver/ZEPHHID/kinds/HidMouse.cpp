// The mouse kind ("HidMouse", tag "HIDM"): its table row, exports and
// manager callbacks over the shared frame.
#include "HidFrame.h"
#include "QdFunctions.h"

namespace {

const ULONG kEvents[] = {QD_EVENT_MOUSE_MOVE, QD_EVENT_MOUSE_WHEEL, QD_EVENT_MOUSE_H_SCROLL, QD_EVENT_MOUSE_BUTTON, QD_LAST_FUNCTION};
// The kind's own device functions come with its notification set.
const ULONG kFunctions[] = {QD_LAST_FUNCTION};

}  // namespace

extern tHidKind g_HidMouseKind;
HID_KIND_CALLBACKS(HidMouse, g_HidMouseKind)

tHidKind g_HidMouseKind = {"HidMouse", UMD_HIDFILT_MOUSE, "HIDM", sizeof(HIDMDEVINFO), &GUID_INTERFACE_RAWPDO_THIDFILT_MOUSE, "ZEPHHIDM_MainWindow", QD_DEVICETYPE_MOUSE,
                      kEvents, kFunctions, HidMouseUmdCallbackDeviceInit, HidMouseUmdCallbackDeviceStart,
                      HidMouseUmdCallbackGetDevInfo, HidMouseUmdCallbackProcessEvent, nullptr};

HID_KIND_EXPORTS(HidMouse, g_HidMouseKind)

HID_EXPORT QD_STATUS HidMouseRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return HidRegisterEventPending(&g_HidMouseKind, pDevice, pHWEvent);
}

HID_EXPORT QD_STATUS HidMouseUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return HidRegisterEventPending(&g_HidMouseKind, pDevice, pHWEvent);
}

HID_EXPORT QD_STATUS HidMouseDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize,
                                       ULONG /*phase*/, void* /*reserved*/) {
  return HidDeviceControl(&g_HidMouseKind, pDevice, function, pData, pReturnedSize);
}
