// The power kind ("HidPower", tag "HIDP"): the power interface's button as
// presses of the system sleep key. The driver's power-button notification is
// armed while some client listens to that key.
#include <cstring>

#include "DbgTrace.h"
#include "DrvEventRecords.h"
#include "DrvShared.h"
#include "HidFrame.h"
#include "QdDevice.h"
#include "QdFunctions.h"
#include "SynchMgr.h"

namespace {

const ULONG kEvents[] = {QD_EVENT_KEYBOARD_KEY, QD_LAST_FUNCTION};
const ULONG kFunctions[] = {QD_LAST_FUNCTION};
constexpr ULONG kGenericDesktopPage = 1;
constexpr ULONG kSleepPressed = 0x1010082, kSleepReleased = 0x2010082;

}  // namespace

extern tHidKind g_HidPowerKind;
HID_KIND_KEY_CALLBACKS(HidPower, g_HidPowerKind)
void HidPowerUmdCallbackProcessEvent(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength);

tHidKind g_HidPowerKind = {{"HidPower", UMD_HIDFILT_POWER, "HIDP", sizeof(HIDPDEVINFO),
                            &GUID_INTERFACE_RAWPDO_THIDFILT_POWER, "ZEPHHIDC_MainWindow", QD_DEVICETYPE_KEYBOARD,
                            HidPowerUmdCallbackDeviceInit, HidPowerUmdCallbackDeviceStart,
                            HidPowerUmdCallbackGetDevInfo, HidPowerUmdCallbackProcessEvent},
                           kEvents, kFunctions};

HID_KIND_EXPORTS(HidPower, g_HidPowerKind)

namespace {

HIDPDEVINFO* PowerInfo(tDevice* pDevice) {
  return pDevice ? static_cast<HIDPDEVINFO*>(pDevice->pUMDinfo[UMD_HIDFILT_POWER]) : nullptr;
}

// Some registration names a key of the generic-desktop page, or every key.
bool PowerButtonWanted(tHWEvent* pHWEvent) {
  bool wanted = false;
  if (pHWEvent->pSWEventList == nullptr || !CriticalRegionEnter(pHWEvent->hEventListMutex, nullptr)) return false;
  for (tSWEvent* sw = CSWEventList::GetHead(pHWEvent->pSWEventList); sw != nullptr && !wanted;
       sw = CSWEventList::GetNext(pHWEvent->pSWEventList, sw))
    wanted = ((sw->Param >> 16) & 0xFF) == kGenericDesktopPage || (sw->Param & 0xFFFFFF) == 0;
  CriticalRegionLeave(pHWEvent->hEventListMutex);
  return wanted;
}

QD_STATUS Arm(tDevice* pDevice, bool arm) {
  const ULONG id = ID_EVENT_POWER_BUTTON;
  const QD_STATUS status = UmdSendIoctl(g_HidPowerKind.frame.pUmdGlobal, pDevice,
                                        arm ? IOCTL_RAWPDO_REGISTER : IOCTL_RAWPDO_UNREGISTER, &id, sizeof id,
                                        nullptr, 0, nullptr);
  QD_TRACE("IOCTL_RAWPDO_%sREGISTER returned 0x%08X.\n", arm ? "" : "UN", static_cast<unsigned>(status));
  return status;
}

}  // namespace

HID_EXPORT QD_STATUS HidPowerRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  QD_ASSERT(g_pGbl == nullptr || g_pGbl->ulProcessType != PROCESS_CLIENT);
  HIDPDEVINFO* pInfo = PowerInfo(pDevice);
  if (pInfo == nullptr || pHWEvent == nullptr || pDevice->DeviceType != QD_DEVICETYPE_KEYBOARD ||
      pHWEvent->EventType != QD_EVENT_KEYBOARD_KEY) {
    QD_ASSERT(!"a keyboard's key event");
    return QD_SUCCESS;
  }
  QD_TRACE("UpdateEventDataButton old HW event was 0x%p - New HW event is 0x%p.\n", static_cast<void*>(pInfo->pEvent),
           static_cast<void*>(pHWEvent));
  pInfo->pEvent = pHWEvent;
  return Arm(pDevice, PowerButtonWanted(pHWEvent));
}

// The last registration gone, or the kinds disconnected with registrations
// held: the notification is disarmed and the event forgotten, which the
// main process may release after this.
HID_EXPORT QD_STATUS HidPowerUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  QD_TRACE("HidPowerUnregisterEvent - Delegate to HidPowerRegisterEvent.\n");
  HIDPDEVINFO* pInfo = PowerInfo(pDevice);
  if (pInfo == nullptr || pHWEvent == nullptr || pDevice->DeviceType != QD_DEVICETYPE_KEYBOARD ||
      pHWEvent->EventType != QD_EVENT_KEYBOARD_KEY) {
    QD_ASSERT(!"a keyboard's key event");
    return QD_SUCCESS;
  }
  pInfo->pEvent = nullptr;
  return Arm(pDevice, false);
}

void HidPowerUmdCallbackProcessEvent(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength) {
  HidUmdCallbackProcessEvent(&g_HidPowerKind, pDevice, pPacket, ulLength);
  HIDPDEVINFO* pInfo = PowerInfo(pDevice);
  if (pInfo == nullptr || pPacket == nullptr || ulLength < sizeof(ULONG)) return;
  ULONG id;
  memcpy(&id, pPacket, sizeof id);
  if (id != ID_EVENT_POWER_BUTTON) {
    QD_TRACE("Got unexpected event type %d", static_cast<int>(id));
    return;
  }
  tHWEvent* pEvent = pInfo->pEvent;
  if (pEvent == nullptr) return;
  g_pDevMgrApi->DeviceDispatchEvent(pDevice, pEvent, kSleepPressed, nullptr, 0);
  g_pDevMgrApi->DeviceDispatchEvent(pDevice, pEvent, kSleepReleased, nullptr, 0);
}

HID_EXPORT QD_STATUS HidPowerDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize,
                                       ULONG /*phase*/, void* /*reserved*/) {
  return HidDeviceControl(&g_HidPowerKind, pDevice, function, pData, pReturnedSize);
}
