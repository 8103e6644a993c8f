// Hardware and software events of the main process, and the handle tables
// that turn an event handle back into its record.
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

// ---------------------------------------------------------------------------
// Handle tables. A handle is (counter << 16) | index: the low 16 bits pick
// the table entry, the high 16 bits are the counter's low bits when the
// entry was filled, so a handle kept after its event went is not found again
// when the entry is reused. Callers hold the main process's event-list mutex.
constexpr ULONG QD_SW_EVENT_TABLE_SIZE = 1000;
constexpr ULONG QD_HW_EVENT_TABLE_SIZE = 100;

// Empties both tables and starts the handle counter afresh.
void EventTablesReset();

BOOL AddHardwareEventToLookupTable(tHWEvent* pHWEvent);
void RemoveHardwareEventFromLookupTable(QD_HANDLE handle);
// Also takes the event's remove lock; none when its removal is pending.
tHWEvent* GetAndLockHardwareEventFromHandle(QD_HANDLE handle);

BOOL AddSoftwareEventToLookupTable(tSWEvent* pSWEvent);
void RemoveSoftwareEventFromLookupTable(QD_HANDLE handle);
tSWEvent* GetSoftwareEventFromHandle(QD_HANDLE handle);

// ---------------------------------------------------------------------------
// Registration and unregistration of one software event, run by the main
// process for the requests QD_REGISTER_EVENT and QD_UNREGISTER_EVENT.
//
// Lock order: hHWListMutex, then a device's hFunctionAndEventListMutex or a
// hardware event's hEventListMutex. Registration never takes a device's
// hDeviceUMDStateMutex, so a device start or stop may register and remove
// events while it holds its state mutex.
QD_STATUS DeviceRegisterEvent(tDevice* pDevice, void* pRegistration, ULONG* pOutSize, void* reserved);
QD_STATUS DeviceUnregisterEvent(tDevice* pDevice, void* pRequest, ULONG* pOutSize, void* reserved);

// A new hardware event of the device at the tail of the main process's list
// and in the handle table, with its remove lock at 1 (the list's own
// reference); none when it cannot be made. The caller holds hHWListMutex.
tHWEvent* DeviceCreateHardwareEvent(tDevice* pDevice);
// Orders a newly added software event in its list: an exclusive one before
// the first ordinary one, a non-maskable one at the head. The caller holds
// the hardware event's hEventListMutex.
QD_STATUS DeviceRegisterExclusiveEvent(tDevice* pDevice, tHWEvent* pHWEvent, tSWEventNode* pNode);

// ---------------------------------------------------------------------------
// Dispatch: offers an event of the device to the software events of the
// hardware event and delivers it to those that match. 1 when the event
// should still go on to the system. The caller keeps the device and the
// hardware event alive for the call.
ULONG DeviceDispatchEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONGLONG ulEventParam, const void* pExtra,
                          ULONG extraSize);

// Notification-pipe write waits: a client whose last write timed out gets
// the short one until a write completes in time again.
constexpr DWORD QD_NOTIFY_WRITE_TIMEOUT_MS = 1000;
constexpr DWORD QD_NOTIFY_SLOW_CLIENT_TIMEOUT_MS = 100;
// How long a synchronous delivery waits for the client to finish.
constexpr DWORD QD_NOTIFY_SYNC_WAIT_MS = 1000;
// The three waits in use, for tests and tuning; the defaults are the
// constants above.
void EventDispatchSetWaits(DWORD writeMs, DWORD slowClientMs, DWORD syncWaitMs);
