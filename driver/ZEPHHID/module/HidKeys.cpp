// What the three key kinds share: a keyboard's key registrations merged
// over the kind's pages into its button record, and its packets turned
// into key events.
#include <cstring>

#include "DbgTrace.h"
#include "DrvEventRecords.h"
#include "DrvShared.h"
#include "HidFrame.h"
#include "IniDb.h"
#include "QdDevice.h"

namespace {

HIDKEYDEVINFO* KeyInfo(const tHidKeyKind* pKeys, tDevice* pDevice) {
  return pDevice ? static_cast<HIDKEYDEVINFO*>(pDevice->pUMDinfo[pKeys->pKind->frame.DeviceUMD]) : nullptr;
}

void DispatchKey(tDevice* pDevice, HIDKEYDEVINFO* pInfo, ULONG ulParam) {
  if (pInfo->butdata.pEvent != nullptr)
    g_pDevMgrApi->DeviceDispatchEvent(pDevice, pInfo->butdata.pEvent, ulParam, nullptr, 0);
}

}  // namespace

QD_STATUS HidKeyRegisterEvent(const tHidKeyKind* pKeys, tDevice* pDevice, tHWEvent* pHWEvent) {
  QD_ASSERT(g_pGbl == nullptr || g_pGbl->ulProcessType != PROCESS_CLIENT);
  QD_TRACE("HidRegisterEvent - (%08X) Entry.\n", static_cast<unsigned>(pDevice ? pDevice->DUID : 0));
  HIDKEYDEVINFO* pInfo = KeyInfo(pKeys, pDevice);
  if (pInfo == nullptr || pHWEvent == nullptr || pDevice->DeviceType != QD_DEVICETYPE_KEYBOARD ||
      pHWEvent->EventType != QD_EVENT_KEYBOARD_KEY)
    return QD_INVALID_EVENT;
  QD_ASSERT(pHWEvent->EventUMDFlag & (1u << pKeys->pKind->frame.DeviceUMD));
  const tKeySequence* pSequences =
      pKeys->bSequences && pDevice->pModelInfo != nullptr ? pDevice->pModelInfo->pKeySequences : nullptr;
  UpdateEventDataButton(&pInfo->butdata, pHWEvent, nullptr, pKeys->Pages[0], nullptr);
  if (pKeys->Pages[1] != 0)
    UpdateEventDataButton(&pInfo->butdata, pHWEvent, nullptr, pKeys->Pages[1] | HID_UPDATE_APPEND, pSequences);
  const QD_STATUS status =
      HidSetNotification(pKeys->pKind->frame.pUmdGlobal, pDevice, nullptr, nullptr, nullptr, &pInfo->butdata, nullptr);
  QD_TRACE("HidRegisterEvent - Exit - %X.\n", static_cast<unsigned>(status));
  return status;
}

// The last registration gone, or the kinds disconnected with registrations
// still held: the set is withdrawn either way, and the record forgets the
// hardware event, which the main process may release after this.
QD_STATUS HidKeyUnregisterEvent(const tHidKeyKind* pKeys, tDevice* pDevice, tHWEvent* pHWEvent) {
  HIDKEYDEVINFO* pInfo = KeyInfo(pKeys, pDevice);
  if (pInfo == nullptr || pHWEvent == nullptr) {
    QD_TRACE("HidUnregisterEvent - pDevice:%p - pHWEvent:%p\n", static_cast<void*>(pDevice),
             static_cast<void*>(pHWEvent));
    QD_ASSERT(pInfo && pHWEvent);
    return QD_INTERNAL_ERROR;
  }
  QD_ASSERT(pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD && pHWEvent->EventType == QD_EVENT_KEYBOARD_KEY);
  UpdateEventDataButton(&pInfo->butdata, nullptr, nullptr, pKeys->Pages[0], nullptr);
  return HidSetNotification(pKeys->pKind->frame.pUmdGlobal, pDevice, nullptr, nullptr, nullptr, &pInfo->butdata, nullptr);
}

void HidKeyProcessEvent(const tHidKeyKind* pKeys, tDevice* pDevice, const BYTE* pPacket, ULONG ulLength) {
  HidUmdCallbackProcessEvent(pKeys->pKind, pDevice, pPacket, ulLength);
  HIDKEYDEVINFO* pInfo = KeyInfo(pKeys, pDevice);
  if (pInfo == nullptr || pPacket == nullptr || ulLength < sizeof(ULONG)) return;
  ULONG id;
  memcpy(&id, pPacket, sizeof id);
  if (pKeys->bSequences) QD_TRACE("pResponse->Id = 0x%x.", static_cast<unsigned>(id));
  if (id == ID_EVENT_KEY_SEQUENCE && pKeys->bSequences) {
    if (ulLength < 2 * sizeof(ULONG)) return;
    ULONG key;
    memcpy(&key, pPacket + sizeof(ULONG), sizeof key);
    QD_TRACE("Keyboard sequence key 0x%08X\n", static_cast<unsigned>(key));
    DispatchKey(pDevice, pInfo, (key & 0xFFFFFF) | 0x1000000);
    DispatchKey(pDevice, pInfo, (key & 0xFFFFFF) | 0x2000000);
    return;
  }
  if (id != ID_EVENT_HID_USAGES) {
    if (pKeys->Pages[0] == 0xBC) QD_TRACE("Got unexpected event type %d", static_cast<int>(id));
    return;
  }
  // Only whole items: a short tail is never read.
  const ULONG items = (ulLength - sizeof(ULONG)) / HID_PACKET_ITEM_SIZE;
  QD_TRACE("count = %d\n", static_cast<int>(items));
  for (ULONG i = 0; i < items; ++i) {
    HIDPACKETITEM item;
    memcpy(&item, pPacket + sizeof(ULONG) + i * HID_PACKET_ITEM_SIZE, sizeof item);
    if (item.EventType != QD_EVENT_KEYBOARD_KEY) {
      QD_TRACE("Unexpected event context event type 0x%x\n", static_cast<unsigned>(item.EventType));
      return;
    }
    QD_TRACE("Keyboard key %d:%d state %d\n", item.Page, item.Usage, static_cast<int>(item.Value));
    const ULONG state = item.Value != 0 ? 1 : 2;
    DispatchKey(pDevice, pInfo, ((static_cast<ULONG>(item.Page) << 16 | item.Usage) & 0xFFFFFF) | state << 24);
  }
}
