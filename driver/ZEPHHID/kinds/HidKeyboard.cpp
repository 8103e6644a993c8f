// The keyboard kind ("HidKeyboard", tag "HIDK"): its table row, exports and
// manager callbacks over the shared frame and the key kinds' merge.
#include "HidFrame.h"
#include "QdFunctions.h"

namespace {

const ULONG kEvents[] = {QD_EVENT_KEYBOARD_KEY, QD_LAST_FUNCTION};
const ULONG kFunctions[] = {QD_LAST_FUNCTION};

}  // namespace

extern tHidKind g_HidKeyboardKind;
HID_KIND_KEY_CALLBACKS(HidKeyboard, g_HidKeyboardKind)
void HidKeyboardUmdCallbackProcessEvent(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength);

tHidKind g_HidKeyboardKind = {{"HidKeyboard", UMD_HIDFILT_NONCC, "HIDK", sizeof(HIDKDEVINFO),
                               &GUID_INTERFACE_RAWPDO_THIDFILT_KEYBOARD, "ZEPHHIDC_MainWindow", QD_DEVICETYPE_KEYBOARD,
                               HidKeyboardUmdCallbackDeviceInit, HidKeyboardUmdCallbackDeviceStart,
                               HidKeyboardUmdCallbackGetDevInfo, HidKeyboardUmdCallbackProcessEvent},
                              kEvents, kFunctions};

HID_KIND_EXPORTS(HidKeyboard, g_HidKeyboardKind)

namespace {
// The keyboard page, then 0xF0, with the model's key sequences.
const tHidKeyKind kKeys = {&g_HidKeyboardKind, {7, 0xF0}, TRUE};
}  // namespace

HID_EXPORT QD_STATUS HidKeyboardRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return HidKeyRegisterEvent(&kKeys, pDevice, pHWEvent);
}

HID_EXPORT QD_STATUS HidKeyboardUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return HidKeyUnregisterEvent(&kKeys, pDevice, pHWEvent);
}

void HidKeyboardUmdCallbackProcessEvent(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength) {
  HidKeyProcessEvent(&kKeys, pDevice, pPacket, ulLength);
}

HID_EXPORT QD_STATUS HidKeyboardDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize,
                                       ULONG /*phase*/, void* /*reserved*/) {
  return HidDeviceControl(&g_HidKeyboardKind, pDevice, function, pData, pReturnedSize);
}
