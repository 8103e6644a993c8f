// Work-item lists: short jobs (a routine and its context) handed off by the
// threads that learn of device changes and run, one at a time and in queue
// order, on the list's own worker thread.
#pragma once

#include "QdTypes.h"
#include "ShareFifo.h"

// Shaped like a thread start routine so that a job can also be started on a
// thread of its own; the result is ignored.
typedef DWORD (WINAPI* WND_WORK_ITEM_ROUTINE)(PVOID Context);

struct WndWorkItem {
  WND_WORK_ITEM_ROUTINE WorkItemRoutine;  // never null in a queued item
  PVOID Context;                          // passed to the routine unchanged
};
static_assert(sizeof(WndWorkItem) == 16);

constexpr ULONG WND_WORK_ITEM_STORAGE_SIZE = 1024;  // 64 slots, 63 waiting items

// Embedded in its owner's record. The FIFO's storage is the
// WND_WORK_ITEM_STORAGE_SIZE bytes directly behind this record: embed
// WndWorkItemListWithStorage, or put the storage right after the list.
struct WndWorkItemList {
  void* pBase;       // storage block (the owner record) the FIFO's positions refer to
  HANDLE hThread;    // the worker
  DWORD ThreadId;    // traces only
  HANDLE hEvent;     // auto-reset: wakes the worker
  HANDLE hMutex;     // guards the FIFO
  BOOL bRun;         // 1 from set-up until clean-up starts; read without a lock
  tFifo Fifo;        // 16-byte elements in the storage behind the record
};
static_assert(offsetof(WndWorkItemList, pBase) == 0);
static_assert(offsetof(WndWorkItemList, hThread) == 8);
static_assert(offsetof(WndWorkItemList, ThreadId) == 16);
static_assert(offsetof(WndWorkItemList, hEvent) == 24);
static_assert(offsetof(WndWorkItemList, hMutex) == 32);
static_assert(offsetof(WndWorkItemList, bRun) == 40);
static_assert(offsetof(WndWorkItemList, Fifo) == 48);
static_assert(sizeof(WndWorkItemList) == 80);

struct WndWorkItemListWithStorage {
  WndWorkItemList List;
  BYTE Storage[WND_WORK_ITEM_STORAGE_SIZE];
};
static_assert(offsetof(WndWorkItemListWithStorage, Storage) == sizeof(WndWorkItemList));
static_assert(sizeof(WndWorkItemListWithStorage) == 1104);

// pBase is the storage block (starting with shareHeader) that holds pWList and
// its storage. Always TRUE; failures to create the list's objects are traced.
BOOL WndInitWorkItemList(void* pBase, WndWorkItemList* pWList);
// TRUE when the item was queued; FALSE for a null routine, a full queue or a
// list whose clean-up has started.
BOOL WndQueueWorkItem(WndWorkItemList* pWList, WND_WORK_ITEM_ROUTINE WorkItemRoutine, PVOID Context);
// Items still waiting are dropped; the one running completes. The result is
// that of StopNiceThread: TRUE when the worker ended.
BOOL WndCleanupWorkItemList(WndWorkItemList* pWList);
// The worker's thread routine; the argument is the list record.
DWORD WINAPI WndWorkItemThread(LPVOID pParameter);
