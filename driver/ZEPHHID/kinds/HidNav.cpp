// The navigation-wheel kind ("HidNav", tag "HIDN"): a keyboard's wheel as
// the keyboard-wheel event. The driver takes the wheel from the system while
// a client listens, so a movement no client consumed is handed back to the
// system as wheel input.
#include <cstring>

#include "DbgTrace.h"
#include "DrvEventRecords.h"
#include "DrvShared.h"
#include "HidFrame.h"
#include "QdCapabilities.h"
#include "QdDevice.h"
#include "QdFunctions.h"
#include "QdSendInput.h"

namespace {

const ULONG kEvents[] = {QD_EVENT_KEYBOARD_WHEEL, QD_LAST_FUNCTION};
const ULONG kFunctions[] = {QD_LAST_FUNCTION};
constexpr ULONG kSpecialWheel = 0x4;  // of KNAV: the driver reports the wheel its own way
constexpr LONG kWheelStep = 120;
constexpr USHORT kSpecialWheelAction = 16;

}  // namespace

extern tHidKind g_HidNavKind;
HID_KIND_KEY_CALLBACKS(HidNav, g_HidNavKind)
void HidNavUmdCallbackProcessEvent(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength);

tHidKind g_HidNavKind = {{"HidNav", UMD_HIDFILT_NAV, "HIDN", sizeof(HIDNDEVINFO),
                          &GUID_INTERFACE_RAWPDO_THIDFILT_WHEEL, "ZEPHHIDN_MainWindow", QD_DEVICETYPE_KEYBOARD,
                          HidNavUmdCallbackDeviceInit, HidNavUmdCallbackDeviceStart,
                          HidNavUmdCallbackGetDevInfo, HidNavUmdCallbackProcessEvent},
                         kEvents, kFunctions};

HID_KIND_EXPORTS(HidNav, g_HidNavKind)

namespace {

HIDNDEVINFO* NavInfo(tDevice* pDevice) {
  return pDevice ? static_cast<HIDNDEVINFO*>(pDevice->pUMDinfo[UMD_HIDFILT_NAV]) : nullptr;
}

QD_STATUS SendWheelSet(tDevice* pDevice, HIDNDEVINFO* pInfo) {
  return HidSetNotification(g_HidNavKind.frame.pUmdGlobal, pDevice, nullptr, &pInfo->wheeldata, nullptr, nullptr, nullptr);
}

}  // namespace

BOOL HidNavHasSpecialWheel(tDevice* pDevice) {
  const ULONG knav = g_pDevMgrApi->DeviceGetCapability(pDevice, QD_CAP_KNAV, QD_CAP_PARENT);
  return knav != QD_CAP_NOT_LOADED && (knav & kSpecialWheel) != 0;
}

void HidNavForceSendInput(ULONG ulParam) {
  tDevMgrSendInput input = {};
  input.ulSize = sizeof input;
  input.ulKind = DEVMGR_INPUT_MOUSE;
  input.mouse.ulMouseData = static_cast<ULONG>(static_cast<SHORT>(ulParam >> 16) * kWheelStep);
  input.mouse.ulFlags = MOUSEEVENTF_WHEEL;
  const QD_STATUS status = g_pDevMgrApi->QD_DeviceControl(QD_GLOBAL_DUID, QD_SEND_INPUT, &input);
  QD_ASSERT(status == QD_SUCCESS);
  QD_TRACE("ForwardToSystem - QD_SEND_INPUT - Status:%08X Flags:%08X dwMouseData %08X.\n",
           static_cast<unsigned>(status), static_cast<unsigned>(input.mouse.ulFlags),
           static_cast<unsigned>(input.mouse.ulMouseData));
}

HID_EXPORT QD_STATUS HidNavRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  QD_ASSERT(g_pGbl == nullptr || g_pGbl->ulProcessType != PROCESS_CLIENT);
  HIDNDEVINFO* pInfo = NavInfo(pDevice);
  if (pInfo == nullptr || pHWEvent == nullptr || pDevice->DeviceType != QD_DEVICETYPE_KEYBOARD ||
      pHWEvent->EventType != QD_EVENT_KEYBOARD_WHEEL)
    return QD_INVALID_EVENT;
  QD_ASSERT(pHWEvent->EventUMDFlag & (1u << UMD_HIDFILT_NAV));
  UpdateEventDataWheel(&pInfo->wheeldata, pHWEvent);
  if (HidNavHasSpecialWheel(pDevice) && pInfo->wheeldata.WatchCount > 0) {
    HIDWATCHITEM& item = pInfo->wheeldata.WatchItems[0];
    item.Action = kSpecialWheelAction;
    item.Page = 8;
    item.UsageFirst = 8;
  }
  return SendWheelSet(pDevice, pInfo);
}

HID_EXPORT QD_STATUS HidNavUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  HIDNDEVINFO* pInfo = NavInfo(pDevice);
  if (pInfo == nullptr || pHWEvent == nullptr) {
    QD_TRACE("HidUnregisterEvent - pDevice:%p - pHWEvent:%p\n", static_cast<void*>(pDevice),
             static_cast<void*>(pHWEvent));
    QD_ASSERT(pInfo && pHWEvent);
    return QD_INTERNAL_ERROR;
  }
  QD_ASSERT(pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD && pHWEvent->EventType == QD_EVENT_KEYBOARD_WHEEL);
  UpdateEventDataWheel(&pInfo->wheeldata, nullptr);
  return SendWheelSet(pDevice, pInfo);
}

// Each item adds the low byte of its value as a signed step; the sum is one
// event, and goes on to the system when no client consumed it.
void HidNavUmdCallbackProcessEvent(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength) {
  HidUmdCallbackProcessEvent(&g_HidNavKind, pDevice, pPacket, ulLength);
  HIDNDEVINFO* pInfo = NavInfo(pDevice);
  if (pInfo == nullptr || pPacket == nullptr || ulLength < sizeof(ULONG)) return;
  ULONG id;
  memcpy(&id, pPacket, sizeof id);
  if (id != ID_EVENT_HID_USAGES) return;
  const ULONG items = (ulLength - sizeof(ULONG)) / HID_PACKET_ITEM_SIZE;
  LONG sum = 0;
  for (ULONG i = 0; i < items; ++i) {
    HIDPACKETITEM item;
    memcpy(&item, pPacket + sizeof(ULONG) + i * HID_PACKET_ITEM_SIZE, sizeof item);
    if (item.EventType != QD_EVENT_KEYBOARD_WHEEL) {
      QD_TRACE("Unexpected event context event type 0x%x\n", static_cast<unsigned>(item.EventType));
      return;
    }
    sum += static_cast<signed char>(item.Value & 0xFF);
    QD_TRACE("Mouse wheel Y will be given as %d\n", static_cast<int>(sum));
  }
  const ULONG param = (static_cast<ULONG>(sum) & 0xFFFF) << 16;
  tHWEvent* pEvent = pInfo->wheeldata.pEvent;
  if (param == 0 || pEvent == nullptr) return;
  QD_TRACE("Reporting wheel movement X=%d Y=%d", 0, static_cast<int>(sum));
  if (g_pDevMgrApi->DeviceDispatchEvent(pDevice, pEvent, param, nullptr, 0) != 0) HidNavForceSendInput(param);
}

HID_EXPORT QD_STATUS HidNavDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize,
                                       ULONG /*phase*/, void* /*reserved*/) {
  return HidDeviceControl(&g_HidNavKind, pDevice, function, pData, pReturnedSize);
}
