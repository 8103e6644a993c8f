// The mouse kind ("HidMouse", tag "HIDM"): its table row, exports, its
// notification set (buttons, movement, wheel, horizontal scroll) and the
// decoder of its event packets.
#include <cstring>

#include "DbgTrace.h"
#include "DrvEventRecords.h"
#include "DrvShared.h"
#include "HidMouse.h"
#include "QdDevice.h"
#include "QdCapabilities.h"
#include "QdFunctions.h"
#include "SynchMgr.h"

namespace {

const ULONG kEvents[] = {QD_EVENT_MOUSE_MOVE, QD_EVENT_MOUSE_WHEEL, QD_EVENT_MOUSE_H_SCROLL, QD_EVENT_MOUSE_BUTTON, QD_LAST_FUNCTION};
bool InMainProcess() { return g_pGbl == nullptr || g_pGbl->ulProcessType != PROCESS_CLIENT; }

}  // namespace

HID_KIND_COMMON_CALLBACKS(HidMouse, g_HidMouseKind)
BOOL HidMouseUmdCallbackDeviceInit(tDevice* pDevice, void*, tModelInfo* pModel);
void HidMouseUmdCallbackProcessEvent(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength);

tHidKind g_HidMouseKind = {{"HidMouse", UMD_HIDFILT_MOUSE, "HIDM", sizeof(HIDMDEVINFO),
                            &GUID_INTERFACE_RAWPDO_THIDFILT_MOUSE, "ZEPHHIDM_MainWindow", QD_DEVICETYPE_MOUSE,
                            HidMouseUmdCallbackDeviceInit, HidMouseUmdCallbackDeviceStart,
                            HidMouseUmdCallbackGetDevInfo, HidMouseUmdCallbackProcessEvent},
                           kEvents, g_HidMouseFunctions};

HID_KIND_COMMON_EXPORTS(HidMouse, g_HidMouseKind)

HIDMDEVINFO* HidMouseInfo(tDevice* pDevice) {
  return pDevice ? static_cast<HIDMDEVINFO*>(pDevice->pUMDinfo[UMD_HIDFILT_MOUSE]) : nullptr;
}

ULONG HidMouseCap(const tDevice* pDevice, ULONG capability, ULONG combine) {
  const ULONG value = g_pDevMgrApi->DeviceGetCapability(pDevice, capability, combine);
  return value == QD_CAP_NOT_LOADED ? 0 : value;
}

QD_STATUS HidMouseSendSet(tDevice* pDevice, HIDMDEVINFO* pInfo) {
  return HidSetNotification(g_HidMouseKind.frame.pUmdGlobal, pDevice, &pInfo->movedata, &pInfo->wheeldata,
                            &pInfo->acpandata, &pInfo->butdata, &pInfo->remap);
}

namespace {

void Dispatch(tDevice* pDevice, tHWEvent* pHWEvent, ULONG ulParam) {
  if (pHWEvent != nullptr) g_pDevMgrApi->DeviceDispatchEvent(pDevice, pHWEvent, ulParam, nullptr, 0);
}

}  // namespace

BOOL HidMouseUmdCallbackDeviceInit(tDevice* pDevice, void*, tModelInfo* pModel) {
  if (HIDMDEVINFO* pInfo = HidMouseInfo(pDevice)) {
    HidMouseInitFeatures(pInfo);
    UpdateEventDataMove(&pInfo->movedata, nullptr);
    UpdateEventDataWheel(&pInfo->wheeldata, nullptr);
    pInfo->acpandata.pEvent = pInfo->acpandata.pButtonEvent = nullptr;
    UpdateEventDataACPan(&pInfo->acpandata, 0, nullptr);
    UpdateEventDataButton(&pInfo->butdata, nullptr, nullptr, 9, nullptr);
    memset(&pInfo->remap, 0, sizeof pInfo->remap);
    if (pInfo->hHidDataMutex == nullptr) pInfo->hHidDataMutex = CreateMutexA(nullptr, FALSE, nullptr);
    QD_ASSERT(pInfo->hHidDataMutex);
  }
  return HidUmdCallbackDeviceInit(&g_HidMouseKind, pDevice, pModel);
}

HID_EXPORT BOOL HidMouseDeviceCleanup(tDevice* pDevice, DWORD, ULONG_PTR) {
  if (HIDMDEVINFO* pInfo = HidMouseInfo(pDevice)) CleanUpHandle(&pInfo->hHidDataMutex);
  return HidDeviceCleanup(&g_HidMouseKind, pDevice);
}

HID_EXPORT QD_STATUS HidMouseRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  QD_ASSERT(InMainProcess());
  HIDMDEVINFO* pInfo = HidMouseInfo(pDevice);
  if (pInfo == nullptr || pHWEvent == nullptr) {
    QD_ERROR("pDevice:%p - pHWEvent:%p", static_cast<void*>(pDevice), static_cast<void*>(pHWEvent));
    return QD_INTERNAL_ERROR;
  }
  QD_ASSERT(pHWEvent->EventUMDFlag & (1u << UMD_HIDFILT_MOUSE));
  if (!CriticalRegionEnter(pInfo->hHidDataMutex, nullptr)) {
    QD_ERROR("Unable to get mutex");
    return QD_MUTEX_ERROR;
  }
  QD_STATUS status = QD_SUCCESS;
  ULONG buttons = 0, changed = 0;
  if (pDevice->DeviceType != QD_DEVICETYPE_MOUSE) {
    QD_ERROR("Invalid device type (%d).", static_cast<int>(pDevice->DeviceType));
    status = QD_INVALID_EVENT;
  } else {
    switch (pHWEvent->EventType) {
      case QD_EVENT_MOUSE_BUTTON: {
        ULONG mask = 0;
        UpdateEventDataButton(&pInfo->butdata, pHWEvent, &mask, 9, nullptr);
        UpdateEventDataACPan(&pInfo->acpandata, QD_EVENT_MOUSE_BUTTON, pHWEvent);
        buttons = mask | pInfo->RemappedButtons;
        changed = (pInfo->RegisteredButtons ^ mask) & ~pInfo->RemappedButtons;
        pInfo->RegisteredButtons = mask;
        break;
      }
      case QD_EVENT_MOUSE_MOVE:
        UpdateEventDataMove(&pInfo->movedata, pHWEvent);
        break;
      case QD_EVENT_MOUSE_WHEEL:
        UpdateEventDataWheel(&pInfo->wheeldata, pHWEvent);
        break;
      case QD_EVENT_MOUSE_H_SCROLL:
        UpdateEventDataACPan(&pInfo->acpandata, QD_EVENT_MOUSE_H_SCROLL, pHWEvent);
        break;
      default:
        QD_ERROR("Invalid event type (%d).", static_cast<int>(pHWEvent->EventType));
        status = QD_INVALID_EVENT;
    }
  }
  if (status == QD_SUCCESS) status = HidMouseSendSet(pDevice, pInfo);
  CriticalRegionLeave(pInfo->hHidDataMutex);
  if (status == QD_SUCCESS && pHWEvent->EventType == QD_EVENT_MOUSE_BUTTON)
    status = HidSpecialButtonFeatures(pDevice, pHWEvent, buttons, changed, HID_REASON_REGISTRATION);
  return status;
}

HID_EXPORT QD_STATUS HidMouseUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  QD_ASSERT(InMainProcess());
  HIDMDEVINFO* pInfo = HidMouseInfo(pDevice);
  if (pInfo == nullptr || pHWEvent == nullptr) {
    QD_ERROR("pDevice:%p - pHWEvent:%p", static_cast<void*>(pDevice), static_cast<void*>(pHWEvent));
    return QD_INTERNAL_ERROR;
  }
  if (!CriticalRegionEnter(pInfo->hHidDataMutex, nullptr)) {
    QD_ERROR("Unable to get mutex");
    return QD_MUTEX_ERROR;
  }
  ULONG buttons = 0, changed = 0;
  if (pDevice->DeviceType != QD_DEVICETYPE_MOUSE) {
    QD_ERROR("Invalid device type (%d).", static_cast<int>(pDevice->DeviceType));
  } else {
    switch (pHWEvent->EventType) {
      case QD_EVENT_MOUSE_BUTTON:
        UpdateEventDataButton(&pInfo->butdata, nullptr, nullptr, 9, nullptr);
        UpdateEventDataACPan(&pInfo->acpandata, QD_EVENT_MOUSE_BUTTON, nullptr);
        buttons = pInfo->RemappedButtons;
        changed = pInfo->RegisteredButtons & ~pInfo->RemappedButtons;
        pInfo->RegisteredButtons = 0;
        break;
      case QD_EVENT_MOUSE_MOVE:
        UpdateEventDataMove(&pInfo->movedata, nullptr);
        break;
      case QD_EVENT_MOUSE_WHEEL:
        UpdateEventDataWheel(&pInfo->wheeldata, nullptr);
        break;
      case QD_EVENT_MOUSE_H_SCROLL:
        UpdateEventDataACPan(&pInfo->acpandata, QD_EVENT_MOUSE_H_SCROLL, nullptr);
        break;
      default:
        QD_ERROR("Invalid Event type (%d) for mouse.", static_cast<int>(pHWEvent->EventType));
    }
  }
  QD_STATUS status = HidMouseSendSet(pDevice, pInfo);
  CriticalRegionLeave(pInfo->hHidDataMutex);
  if (status == QD_SUCCESS && pHWEvent->EventType == QD_EVENT_MOUSE_BUTTON && pDevice->DeviceType == QD_DEVICETYPE_MOUSE)
    status = HidSpecialButtonFeatures(pDevice, pHWEvent, buttons, changed, HID_REASON_REGISTRATION);
  return status;
}

// Buttons are dispatched one by one as they come; movement, wheel and pan
// are summed over the packet and dispatched after it, once each.
void HidMouseUmdCallbackProcessEvent(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength) {
  HidUmdCallbackProcessEvent(&g_HidMouseKind, pDevice, pPacket, ulLength);
  HIDMDEVINFO* pInfo = HidMouseInfo(pDevice);
  if (pInfo == nullptr || pPacket == nullptr || ulLength < sizeof(ULONG)) return;
  ULONG id;
  memcpy(&id, pPacket, sizeof id);
  if (id != ID_EVENT_HID_USAGES) return;
  // Only whole items: a short tail is never read.
  const ULONG items = (ulLength - sizeof(ULONG)) / HID_PACKET_ITEM_SIZE;
  USHORT x = 0, y = 0, wheel = 0, pan = 0;
  for (ULONG i = 0; i < items; ++i) {
    HIDPACKETITEM item;
    memcpy(&item, pPacket + sizeof(ULONG) + i * HID_PACKET_ITEM_SIZE, sizeof item);
    switch (item.EventType) {
      case QD_EVENT_MOUSE_BUTTON: {
        QD_ASSERT(item.Page == 9);
        QD_TRACE("Mouse button %d state %d (usage page %d)", item.Usage, static_cast<int>(item.Value), item.Page);
        const ULONG state = item.Value != 0 ? 1 : 2;
        Dispatch(pDevice, pInfo->butdata.pEvent, item.Usage | state << 16);
        break;
      }
      case QD_EVENT_MOUSE_MOVE:
        if (item.Usage == 0x30) x = static_cast<USHORT>(x + item.Value);
        if (item.Usage == 0x31) y = static_cast<USHORT>(y + item.Value);
        break;
      case QD_EVENT_MOUSE_WHEEL:
        wheel = static_cast<USHORT>(wheel - item.Value);
        break;
      case QD_EVENT_MOUSE_H_SCROLL:
        pan = static_cast<USHORT>(item.Value);
        break;
      default:
        QD_TRACE("Unexpected event context event type 0x%x", static_cast<unsigned>(item.EventType));
        return;
    }
  }
  const ULONG move = x | static_cast<ULONG>(y) << 16;
  const ULONG wheelParam = pan | static_cast<ULONG>(wheel) << 16;
  const ULONG panParam = static_cast<ULONG>(pan) << 16;
  if (move != 0 && pInfo->movedata.pEvent != nullptr) {
    QD_TRACE("Reporting mouse movement X=%d Y=%d", static_cast<SHORT>(x), static_cast<SHORT>(y));
    Dispatch(pDevice, pInfo->movedata.pEvent, move);
  }
  if (wheelParam != 0 && pInfo->wheeldata.pEvent != nullptr) {
    QD_TRACE("Reporting wheel movement X=%d Y=%d", static_cast<SHORT>(pan), static_cast<SHORT>(wheel));
    Dispatch(pDevice, pInfo->wheeldata.pEvent, wheelParam);
  }
  if (panParam != 0 && pInfo->acpandata.pEvent != nullptr) {
    QD_TRACE("Reporting ACPan delta=%d", static_cast<SHORT>(pan));
    Dispatch(pDevice, pInfo->acpandata.pEvent, panParam);
  }
}

HID_EXPORT QD_STATUS HidMouseDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize,
                                       ULONG /*phase*/, void* /*reserved*/) {
  const QD_STATUS status = HidDeviceControl(&g_HidMouseKind, pDevice, function, pData, pReturnedSize);
  if (status != QD_INVALID_FUNCTION || function == QD_SET_MOUSE_BUTTON_SWAPPING) return status;
  return HidMouseIoControl(pDevice, function, pData, pReturnedSize);
}
