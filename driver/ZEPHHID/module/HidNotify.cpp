// Sending a complete notification set to a kind's raw interface.
#include "HidNotify.h"

#include <cstring>

#include "DbgTrace.h"
#include "IniDb.h"
#include "QdDevice.h"
#include "UmdMgr.h"

namespace {

// A zero-filled packet of the process heap: the id, then the body.
struct Packet {
  BYTE* p = nullptr;
  ULONG ulSize = 0;
  explicit Packet(ULONG ulBody) : ulSize(sizeof(ULONG) + ulBody) {
    p = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, ulSize));
  }
  ~Packet() {
    if (p != nullptr) HeapFree(GetProcessHeap(), 0, p);
  }
  Packet(const Packet&) = delete;
  Packet& operator=(const Packet&) = delete;
};

template <typename Item>
BYTE* Append(BYTE* at, const Item* items, LONG count) {
  if (count <= 0) return at;
  memcpy(at, items, sizeof(Item) * static_cast<size_t>(count));
  return at + sizeof(Item) * static_cast<size_t>(count);
}

bool HasKeySequences(const tDevice* pDevice) {
  return pDevice->pModelInfo != nullptr && pDevice->pModelInfo->pKeySequences != nullptr;
}

QD_STATUS SendPacket(UmdGlobal* pUmdGlobal, tDevice* pDevice, DWORD dwIoctl, ULONG ulId, ULONG ulBody,
                     const auto& fill) {
  Packet packet(ulBody);
  if (packet.p == nullptr) {
    QD_ASSERT(!"packet buffer");
    return QD_LOW_RESOURCES;
  }
  memcpy(packet.p, &ulId, sizeof ulId);
  fill(packet.p + sizeof(ULONG));
  const QD_STATUS status = UmdSendIoctl(pUmdGlobal, pDevice, dwIoctl, packet.p, packet.ulSize, nullptr, 0, nullptr);
  QD_TRACE("HidSetNotification - id %u, %u bytes: 0x%X\n", static_cast<unsigned>(ulId),
           static_cast<unsigned>(packet.ulSize), static_cast<unsigned>(status));
  return status;
}

}  // namespace

QD_STATUS HidSetNotification(UmdGlobal* pUmdGlobal, tDevice* pDevice, const HIDMOVEDATA* pMove,
                             const HIDWHEELDATA* pWheel, const HIDACPANDATA* pPan, const HIDBUTTONDATA* pButtons,
                             const HIDREMAPTABLE* pRemap) {
  if (pDevice == nullptr) {
    QD_TRACE("HidSetNotification - NULL POINTERS.\n");
    QD_ASSERT(pDevice);
    return QD_INTERNAL_ERROR;
  }
  LONG watch = 0, map = 0;
  if (pMove != nullptr) watch += pMove->WatchCount, map += pMove->MapperCount;
  if (pWheel != nullptr) watch += pWheel->WatchCount, map += pWheel->MapperCount;
  if (pPan != nullptr) watch += pPan->WatchCount, map += pPan->MapperCount;
  if (pButtons != nullptr) watch += pButtons->WatchCount, map += pButtons->MapperCount;
  if (pRemap != nullptr) map += pRemap->RemapCount;
  if (watch > static_cast<LONG>(HID_MAX_SET_ITEMS) || map > static_cast<LONG>(HID_MAX_SET_ITEMS) || watch < 0 ||
      map < 0) {
    QD_TRACE("Number if HID values to watch is too large Watch:%d - Map:%d.", static_cast<int>(watch),
             static_cast<int>(map));
    QD_ASSERT(!"too many usages");
    return QD_INTERNAL_ERROR;
  }
  QD_TRACE("Registering %d usages to watch and %d usages to remap.", static_cast<int>(watch), static_cast<int>(map));

  QD_STATUS status = SendPacket(pUmdGlobal, pDevice, IOCTL_RAWPDO_REGISTER, ID_EVENT_HID_USAGES,
                                static_cast<ULONG>(watch) * sizeof(HIDWATCHITEM), [&](BYTE* at) {
                                  if (pMove) at = Append(at, pMove->WatchItems, pMove->WatchCount);
                                  if (pWheel) at = Append(at, pWheel->WatchItems, pWheel->WatchCount);
                                  if (pPan) at = Append(at, pPan->WatchItems, pPan->WatchCount);
                                  if (pButtons) Append(at, pButtons->WatchItems, pButtons->WatchCount);
                                });
  if (status == QD_SUCCESS)
    status = SendPacket(pUmdGlobal, pDevice, IOCTL_RAWPDO_SET, ID_PARAMETER_USAGE_MAP,
                        static_cast<ULONG>(map) * sizeof(HIDMAPPERITEM), [&](BYTE* at) {
                          if (pMove) at = Append(at, pMove->MapperItems, pMove->MapperCount);
                          if (pWheel) at = Append(at, pWheel->MapperItems, pWheel->MapperCount);
                          if (pPan) at = Append(at, pPan->MapperItems, pPan->MapperCount);
                          if (pButtons) at = Append(at, pButtons->MapperItems, pButtons->MapperCount);
                          if (pRemap) Append(at, pRemap->RemapItems, pRemap->RemapCount);
                        });
  const bool sequences = HasKeySequences(pDevice);
  if (status == QD_SUCCESS && sequences) {
    ULONG bytes = 0;
    if (pButtons != nullptr && pButtons->SequenceBytes != 0)
      bytes = static_cast<ULONG>(pButtons->SequenceBytes < HID_SEQUENCE_BUFFER ? pButtons->SequenceBytes
                                                                               : HID_SEQUENCE_BUFFER);
    status = SendPacket(pUmdGlobal, pDevice, IOCTL_RAWPDO_REGISTER, ID_EVENT_KEY_SEQUENCE, bytes,
                        [&](BYTE* at) {
                          if (bytes != 0) memcpy(at, pButtons->Sequences, bytes);
                        });
  }
  if (status != QD_SUCCESS) {
    // Leave the interface with nothing watched, an empty map and no sequences.
    const ULONG ids[] = {ID_EVENT_HID_USAGES, ID_PARAMETER_USAGE_MAP, ID_EVENT_KEY_SEQUENCE};
    UmdSendIoctl(pUmdGlobal, pDevice, IOCTL_RAWPDO_UNREGISTER, &ids[0], sizeof(ULONG), nullptr, 0, nullptr);
    UmdSendIoctl(pUmdGlobal, pDevice, IOCTL_RAWPDO_SET, &ids[1], sizeof(ULONG), nullptr, 0, nullptr);
    if (sequences)
      UmdSendIoctl(pUmdGlobal, pDevice, IOCTL_RAWPDO_UNREGISTER, &ids[2], sizeof(ULONG), nullptr, 0, nullptr);
  }
  return status;
}
