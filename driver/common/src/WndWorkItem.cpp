// Work-item lists: one worker thread per list drains a FIFO of routines.
#include "WndWorkItem.h"

#include "DbgTrace.h"
#include "SynchMgr.h"

namespace {


// bRun is written by the cleaning thread and polled by the worker and the
// queuers without a lock; the volatile access keeps each read a fresh load.
inline BOOL IsRunning(const WndWorkItemList* pWList) {
  return *static_cast<const volatile BOOL*>(&pWList->bRun);
}

inline void* FifoStorage(WndWorkItemList* pWList) { return pWList + 1; }

}  // namespace

BOOL WndInitWorkItemList(void* pBase, WndWorkItemList* pWList) {
  QD_ASSERT(NULL != pBase);
  QD_ASSERT(NULL != pWList);
  if (pBase == NULL || pWList == NULL) return TRUE;

  pWList->pBase = pBase;
  pWList->hThread = NULL;
  pWList->ThreadId = 0;
  InterlockedExchange(reinterpret_cast<volatile LONG*>(&pWList->bRun), TRUE);

  FifoInit(pBase, &pWList->Fifo, FifoStorage(pWList), WND_WORK_ITEM_STORAGE_SIZE, sizeof(WndWorkItem));

  pWList->hEvent = CreateEventW(NULL, FALSE, FALSE, NULL);
  QD_ASSERT(pWList->hEvent);
  pWList->hMutex = CreateMutexW(NULL, FALSE, NULL);
  QD_ASSERT(pWList->hMutex);

  // Without its wake event the worker could only spin on failed waits; the
  // list stays unusable instead (queueing fails on the missing mutex or the
  // FIFO fills up).
  if (pWList->hEvent != NULL) {
    pWList->hThread = CreateThread(NULL, 0, WndWorkItemThread, pWList, 0, &pWList->ThreadId);
  }
  QD_ASSERT(pWList->hThread);

  QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndInitWorkItemList - Thread %X.\n", (unsigned)pWList->ThreadId);
  return TRUE;
}

BOOL WndQueueWorkItem(WndWorkItemList* pWList, WND_WORK_ITEM_ROUTINE WorkItemRoutine, PVOID Context) {
  QD_ASSERT(NULL != pWList);
  QD_ASSERT(WorkItemRoutine != NULL);
  if (pWList == NULL || WorkItemRoutine == NULL) return FALSE;

  // After clean-up started nothing would ever run the item.
  if (IsRunning(pWList) != TRUE) return FALSE;

  const WndWorkItem WorkItem = {WorkItemRoutine, Context};
  const LONG lCount = FifoAdd(pWList->pBase, &pWList->Fifo, &WorkItem, pWList->hMutex);
  if (lCount < 0) return FALSE;  // FIFO full (or no mutex): dropped

  // The worker drains the whole FIFO after every wake-up, so only the step
  // from empty to one item needs to wake it.
  if (lCount == 1) {
    const BOOL bStatus = SetEvent(pWList->hEvent);
    QD_ASSERT(bStatus == TRUE);
  }
  return TRUE;
}

BOOL WndCleanupWorkItemList(WndWorkItemList* pWList) {
  QD_ASSERT(NULL != pWList);
  if (pWList == NULL) return FALSE;
  QD_ASSERT(NULL != pWList->pBase);

  // The worker finishes the item it is running and then sees the flag.
  InterlockedExchange(reinterpret_cast<volatile LONG*>(&pWList->bRun), FALSE);

  const BOOL bStatus = StopNiceThread(pWList->hThread, pWList->hEvent);
  if (!bStatus) {
    QD_TRACE_MASK(DBG_MASK_SUPPORT, "Failed to stop the workItem processing thread. Reason:%d.",
                  (int)GetLastError());
  }

  CleanUpHandle(&pWList->hEvent);
  CleanUpHandle(&pWList->hMutex);
  CleanUpHandle(&pWList->hThread);
  return bStatus;
}

DWORD WINAPI WndWorkItemThread(LPVOID pParameter) {
  WndWorkItemList* pWList = static_cast<WndWorkItemList*>(pParameter);

  while (IsRunning(pWList)) {
    const DWORD dwWait = WaitForSingleObject(pWList->hEvent, INFINITE);
    if (dwWait != WAIT_OBJECT_0) {
      QD_ASSERT(dwWait == WAIT_OBJECT_0);
      continue;
    }

    while (IsRunning(pWList)) {
      WndWorkItem WorkItem = {};
      if (FifoGet(pWList->pBase, &pWList->Fifo, &WorkItem, pWList->hMutex) == 0) break;

      QD_ASSERT(WorkItem.WorkItemRoutine != NULL);
      if (WorkItem.WorkItemRoutine == NULL) continue;

      QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndWorkItemThread - WorkItem @0x%08X (0x%08X) Started.\n",
                    DbgLo32(reinterpret_cast<const void*>(WorkItem.WorkItemRoutine)), DbgLo32(WorkItem.Context));
      WorkItem.WorkItemRoutine(WorkItem.Context);
      QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndWorkItemThread - WorkItem Completed - bRun:%d.\n",
                    (int)IsRunning(pWList));
    }
  }

  QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndWorkItemThread - Exit %X.\n", (unsigned)GetCurrentThreadId());
  return 0;
}
