// The other vendor usages kind ("HidOther", tag "HIDO"): its table row, exports and
// manager callbacks over the shared frame and the key kinds' merge.
#include "HidFrame.h"
#include "QdFunctions.h"

namespace {

const ULONG kEvents[] = {QD_EVENT_KEYBOARD_KEY, QD_LAST_FUNCTION};
const ULONG kFunctions[] = {QD_LAST_FUNCTION};

}  // namespace

extern tHidKind g_HidOtherKind;
HID_KIND_KEY_CALLBACKS(HidOther, g_HidOtherKind)
void HidOtherUmdCallbackProcessEvent(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength);

tHidKind g_HidOtherKind = {{"HidOther", UMD_HIDFILT_OTHER, "HIDO", sizeof(HIDODEVINFO),
                            &GUID_INTERFACE_RAWPDO_THIDFILT_OTHER, "ZEPHHIDC_MainWindow", QD_DEVICETYPE_KEYBOARD,
                            HidOtherUmdCallbackDeviceInit, HidOtherUmdCallbackDeviceStart,
                            HidOtherUmdCallbackGetDevInfo, HidOtherUmdCallbackProcessEvent},
                           kEvents, kFunctions};

HID_KIND_EXPORTS(HidOther, g_HidOtherKind)

namespace {
// The vendor page 0xBC, watched as 0xFFBC.
const tHidKeyKind kKeys = {&g_HidOtherKind, {0xBC, 0}, FALSE};
}  // namespace

HID_EXPORT QD_STATUS HidOtherRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return HidKeyRegisterEvent(&kKeys, pDevice, pHWEvent);
}

HID_EXPORT QD_STATUS HidOtherUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return HidKeyUnregisterEvent(&kKeys, pDevice, pHWEvent);
}

void HidOtherUmdCallbackProcessEvent(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength) {
  HidKeyProcessEvent(&kKeys, pDevice, pPacket, ulLength);
}

HID_EXPORT QD_STATUS HidOtherDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize,
                                       ULONG /*phase*/, void* /*reserved*/) {
  return HidDeviceControl(&g_HidOtherKind, pDevice, function, pData, pReturnedSize);
}
