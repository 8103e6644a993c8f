// Hardware and software events as the main process keeps them. The device
// modules get hardware events in their entry points and walk a hardware
// event's software events, so these layouts are pinned.
#pragma once

#include "QdApi.h"
#include "QdTypes.h"

struct tDevice;
struct CSWEventList;

// One registration of one client. A copy travels in every notification
// record, so the layout is pinned.
struct tSWEvent {
  QD_EVENT EventType;
  QD_DUID DUID;
  ULONG Param;
  HWND hWnd;
  UINT Message;
  QD_EVENT_CALLBACK Callback;
  ULONGLONG UserData;
  ULONGLONG Context;
  ULONG Flags;  // the registration's flags with QD_EVENT_FLAG_ENABLED added
  QD_HANDLE hHWEvent;
  QD_HANDLE hEventHandle;
  QD_POSITION Client;  // position of the registering client's record
};
static_assert(offsetof(tSWEvent, DUID) == 8);
static_assert(offsetof(tSWEvent, Param) == 16);
static_assert(offsetof(tSWEvent, hWnd) == 24);
static_assert(offsetof(tSWEvent, Message) == 32);
static_assert(offsetof(tSWEvent, Callback) == 40);
static_assert(offsetof(tSWEvent, UserData) == 48);
static_assert(offsetof(tSWEvent, Context) == 56);
static_assert(offsetof(tSWEvent, Flags) == 64);
static_assert(offsetof(tSWEvent, hHWEvent) == 72);
static_assert(offsetof(tSWEvent, hEventHandle) == 80);
static_assert(offsetof(tSWEvent, Client) == 88);
static_assert(sizeof(tSWEvent) == 96);

// A hardware event's software events: a singly linked list {head, count}
// whose nodes are the record followed by the link to the next node. The
// device modules walk it with GetHead and GetNext under the hardware event's
// hEventListMutex, so the layout is pinned.
struct tSWEventNode {
  tSWEvent SWEvent;
  tSWEventNode* pNext;
};
static_assert(offsetof(tSWEventNode, SWEvent) == 0);
static_assert(sizeof(tSWEventNode) == 104);

struct CSWEventList {
  tSWEventNode* pHead;
  ULONG ulCount;

  // Kept by the main process (ZEPHAPI); a module only walks the list with
  // GetHead and GetNext.
  // Copies the record into a new node at the tail (or the head); none when
  // no node can be made.
  tSWEventNode* Add(const tSWEvent* pRecord, bool bAtHead);
  // Unlinks and frees the node; whether it was in the list.
  bool Remove(tSWEventNode* pNode);
  // Exchanges the places of two nodes of the list.
  void Swap(tSWEventNode* pA, tSWEventNode* pB);
  // Frees every node.
  void RemoveAll();

  bool IsEmpty() const { return pHead == nullptr; }
  static tSWEvent* GetHead(CSWEventList* pList) {
    return pList != nullptr && pList->pHead != nullptr ? &pList->pHead->SWEvent : nullptr;
  }
  // pSWEvent is a record of this list: the first member of its node.
  static tSWEvent* GetNext(CSWEventList* /*pList*/, tSWEvent* pSWEvent) {
    if (pSWEvent == nullptr) return nullptr;
    tSWEventNode* pNext = reinterpret_cast<tSWEventNode*>(pSWEvent)->pNext;
    return pNext != nullptr ? &pNext->SWEvent : nullptr;
  }
};
static_assert(sizeof(CSWEventList) == 16);

// What the device modules set a device up for: one per device, event type
// and compatible set of modules, shared by the software events hanging from
// it. Main-process memory only.
struct tHWEvent {
  QD_DUID DUID;
  QD_HANDLE hHWEvent;
  QD_EVENT EventType;
  ULONG EventUMDFlag;  // modules that provide the event on the device
  CSWEventList* pSWEventList;
  HANDLE hEventListMutex;  // guards pSWEventList and pUMDEventData
  tRemoveLock RemoveLock;  // starts at 1: the list's own reference
  void* pUMDEventData[QD_UMD_COUNT];
};
static_assert(offsetof(tHWEvent, EventType) == 16);
static_assert(offsetof(tHWEvent, pSWEventList) == 24);
static_assert(offsetof(tHWEvent, RemoveLock) == 40);
static_assert(offsetof(tHWEvent, pUMDEventData) == 48);
static_assert(sizeof(tHWEvent) == 152);

// A node of the main process's hardware-event list (CHWEventList of
// MainData.h, guarded by hHWListMutex): the record followed by the link to
// the next node, as in the software-event lists.
struct tHWEventNode {
  tHWEvent HWEvent;
  tHWEventNode* pNext;
};
static_assert(offsetof(tHWEventNode, HWEvent) == 0);
