// A hardware event of the global device with its software events, entered
// into the handle table as the registration enters it: what module 0 is
// handed by the event registration, without a registration behind it.
#pragma once

#include "DeviceLookup.h"
#include "DrvEvents.h"

namespace zephtest {

struct FakeHWEvent {
  tHWEvent hw = {};
  CSWEventList list = {};
  bool entered = false;  // in the handle table

  FakeHWEvent(const tDevice* pDevice, QD_EVENT type) {
    hw.DUID = pDevice->ThisPos;
    hw.EventType = type;
    hw.EventUMDFlag = 1u << UMD_DEVICE_MGR;
    hw.pSWEventList = &list;
    hw.RemoveLock.lLock = 1;
    entered = AddHardwareEventToLookupTable(&hw) != FALSE;
  }
  ~FakeHWEvent() {
    RemoveHardwareEventFromLookupTable(hw.hHWEvent);
    list.RemoveAll();
  }
  FakeHWEvent(const FakeHWEvent&) = delete;
  FakeHWEvent& operator=(const FakeHWEvent&) = delete;

  // A software event of `client` at the tail; null when none could be made.
  tSWEventNode* Add(QD_POSITION client, ULONG param = 0, ULONG flags = QD_EVENT_FLAG_ENABLED) {
    tSWEvent sw = {};
    sw.EventType = hw.EventType;
    sw.Param = param;
    sw.Flags = flags;
    sw.hHWEvent = hw.hHWEvent;
    sw.Client = client;
    return list.Add(&sw, false);
  }
  void Remove(QD_POSITION client) {
    for (tSWEventNode* pNode = list.pHead; pNode; pNode = pNode->pNext) {
      if (pNode->SWEvent.Client != client) continue;
      list.Remove(pNode);
      return;
    }
  }
  tSWEvent* First() { return CSWEventList::GetHead(&list); }
};

}  // namespace zephtest
