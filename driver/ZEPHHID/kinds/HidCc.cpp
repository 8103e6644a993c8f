// The consumer-control kind ("HidCc", tag "HIDC"): its table row, exports and
// manager callbacks over the shared frame and the key kinds' merge.
#include "HidFrame.h"
#include "QdFunctions.h"

namespace {

const ULONG kEvents[] = {QD_EVENT_KEYBOARD_KEY, QD_LAST_FUNCTION};
const ULONG kFunctions[] = {QD_LAST_FUNCTION};

}  // namespace

extern tHidKind g_HidCcKind;
HID_KIND_KEY_CALLBACKS(HidCc, g_HidCcKind)
void HidCcUmdCallbackProcessEvent(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength);

tHidKind g_HidCcKind = {{"HidCc", UMD_HIDFILT_CC, "HIDC", sizeof(HIDCDEVINFO),
                         &GUID_INTERFACE_RAWPDO_THIDFILT_CC, "ZEPHHIDC_MainWindow", QD_DEVICETYPE_KEYBOARD,
                         HidCcUmdCallbackDeviceInit, HidCcUmdCallbackDeviceStart,
                         HidCcUmdCallbackGetDevInfo, HidCcUmdCallbackProcessEvent},
                        kEvents, kFunctions};

HID_KIND_EXPORTS(HidCc, g_HidCcKind)

namespace {
// The consumer page, then the button page.
const tHidKeyKind kKeys = {&g_HidCcKind, {12, 9}, FALSE};
}  // namespace

HID_EXPORT QD_STATUS HidCcRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return HidKeyRegisterEvent(&kKeys, pDevice, pHWEvent);
}

HID_EXPORT QD_STATUS HidCcUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return HidKeyUnregisterEvent(&kKeys, pDevice, pHWEvent);
}

void HidCcUmdCallbackProcessEvent(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength) {
  HidKeyProcessEvent(&kKeys, pDevice, pPacket, ulLength);
}

HID_EXPORT QD_STATUS HidCcDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize,
                                       ULONG /*phase*/, void* /*reserved*/) {
  return HidDeviceControl(&g_HidCcKind, pDevice, function, pData, pReturnedSize);
}
