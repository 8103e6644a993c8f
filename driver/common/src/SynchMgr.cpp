// Remove locks on device records and plain records, named-mutex critical
// regions, polite thread stops and the list of handles closed early.
//
// Lock counters are changed only by interlocked operations. A holder raises
// lLock before it looks at lRemoval, and a remover raises lRemoval before it
// looks at lLock, so one of the two always sees the other.

#include "SynchMgr.h"

#include "DbgNames.h"
#include "DbgTrace.h"
#include "QdDevice.h"

namespace {

// RequestRemovalAllUmds labels its requests with this owner id; it has no
// name in the lock-owner table and prints in decimal.
constexpr ULONG kLockIdRequestRemovalAllUmds = 110;

// Wait timings (SynchSetRemovalTiming, SynchSetWaitTimeouts).
DWORD g_dwRemovalPollMs       = REMOVAL_POLL_MS;
ULONG g_ulRemovalMaxPolls     = REMOVAL_TIMEOUT;
DWORD g_dwCriticalRegionWait  = CRITICAL_REGION_WAIT;
DWORD g_dwStopThreadWait      = STOP_THREAD_WAIT;

HANDLE g_hDeviceListMutex = nullptr;

// Handles closed by CloseHandleCleanupLater and not yet claimed by their
// owner's CleanUpHandle; 0 marks a free slot. The high-water count of slots
// ever used only grows, so a scan up to it sees every recorded handle.
HANDLE volatile g_DeadHandles[MAX_DEVICES];
LONG volatile g_lDeadHandleCount;

LONG ReadLong(const LONG* p) { return *static_cast<const volatile LONG*>(p); }

// Low 32 bits of a handle for the %X of trace lines.
unsigned HandleBits(HANDLE h) { return static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(h)); }

// The locks a module index names: 14 is module slots 0 to 12, any other
// valid index its own slot. False for an index past 14.
bool LockRange(ULONG DeviceUMD, ULONG* pFirst, ULONG* pEnd) {
  if (DeviceUMD == QD_ALL_UMDS) {
    *pFirst = 0;
    *pEnd = QD_UMD_COUNT;
    return true;
  }
  if (DeviceUMD < QD_REMOVE_LOCK_COUNT) {
    *pFirst = DeviceUMD;
    *pEnd = DeviceUMD + 1;
    return true;
  }
  return false;
}

ULONG DeadHandleScanCount() {
  ULONG n = static_cast<ULONG>(g_lDeadHandleCount);
  return n < MAX_DEVICES ? n : MAX_DEVICES;
}

}  // namespace

void SynchSetDeviceListMutex(HANDLE hDeviceListMutex) { g_hDeviceListMutex = hDeviceListMutex; }

void SynchSetRemovalTiming(DWORD pollMs, ULONG maxPolls) {
  g_dwRemovalPollMs = pollMs;
  g_ulRemovalMaxPolls = maxPolls;
}

void SynchSetWaitTimeouts(DWORD criticalRegionMs, DWORD stopThreadMs) {
  g_dwCriticalRegionWait = criticalRegionMs;
  g_dwStopThreadWait = stopThreadMs;
}

// ---------------------------------------------------------------------------
// Remove locks of device records.

BOOL AcquireRemoveLock(ULONG DeviceUMD, ULONG ulLockId, tDevice* pDevice) {
  if (pDevice == nullptr) {
    QD_ERROR("pDevice is NULL - DeviceUMD:%d - ulLockId:%s.", static_cast<int>(DeviceUMD),
             DbgLockName(ulLockId));
    return FALSE;
  }
  ULONG first, end;
  if (!LockRange(DeviceUMD, &first, &end)) {
    QD_ASSERT(DeviceUMD <= QD_ALL_UMDS);
    return FALSE;
  }

  // The device manager, the record's own slot and the all-modules range are
  // always admitted; a module only on a record it created.
  if (DeviceUMD != UMD_DEVICE_MGR && DeviceUMD < QD_UMD_COUNT &&
      (pDevice->UMDcreated & (1u << DeviceUMD)) == 0) {
    QD_ASSERT(pDevice->pUMDinfo[ DeviceUMD ] == NULL);
    QD_TRACE("Device 0x%08X %s was not created by UMD:%s.", static_cast<unsigned>(pDevice->DUID),
             DbgDeviceName(pDevice), DbgUmdName(DeviceUMD));
    return FALSE;
  }

  QD_TRACE_MASK(DBG_MASK_LOCK, "AquireRemoveLock - Locking UMDs %d to %d.\n", static_cast<int>(first),
                static_cast<int>(end));
  for (ULONG i = first; i < end; ++i) {
    InterlockedIncrement(&pDevice->RemoveLock[i].lLock);
    QD_ASSERT(pDevice->RemoveLock[ i ].lLock > 0);
    if (ReadLong(&pDevice->RemoveLock[i].lRemoval) > 0) {
      QD_TRACE_MASK(DBG_MASK_LOCK, "AcquireRemoveLock - REMOVAL is pending for UMD %d.\n",
                    static_cast<int>(i));
      // Give back this lock and every one taken before it.
      for (ULONG j = i + 1; j-- > first;) InterlockedDecrement(&pDevice->RemoveLock[j].lLock);
      return FALSE;
    }
  }
  return TRUE;
}

BOOL ReleaseRemoveLock(ULONG DeviceUMD, ULONG ulLockId, tDevice* pDevice) {
  if (pDevice == nullptr) {
    QD_TRACE_MASK(DBG_MASK_LOCK, "ReleaseRemoveLock - pDevice is NULL - DeviceUMD:%d - ulLockId:%s.\n",
                  static_cast<int>(DeviceUMD), DbgLockName(ulLockId));
    QD_ASSERT(pDevice != NULL);
    return FALSE;
  }
  ULONG first, end;
  if (!LockRange(DeviceUMD, &first, &end)) {
    QD_ASSERT(DeviceUMD <= QD_ALL_UMDS);
    return FALSE;
  }
  QD_TRACE_MASK(DBG_MASK_LOCK, "ReleaseRemoveLock - UN-locking UMDs %d to %d.\n", static_cast<int>(first),
                static_cast<int>(end));
  for (ULONG i = first; i < end; ++i) {
    InterlockedDecrement(&pDevice->RemoveLock[i].lLock);
    QD_ASSERT(pDevice->RemoveLock[ i ].lLock >= 0);
  }
  return TRUE;
}

BOOL RequestRemoval(ULONG DeviceUMD, tDevice* pDevice, BOOL bReleaseRemoveLock, ULONG ulLockId) {
  QD_TRACE_MASK(DBG_MASK_REMOVAL, "RequestRemoval - Entry.\n");
  if (pDevice == nullptr) {
    QD_ERROR("pDevice is NULL - DeviceUMD:%d - ulLockId:%s.", static_cast<int>(DeviceUMD),
             DbgLockName(ulLockId));
    return FALSE;
  }
  // One slot only: a module's or the record's own.
  if (DeviceUMD >= QD_REMOVE_LOCK_COUNT) {
    QD_ASSERT(DeviceUMD < QD_REMOVE_LOCK_COUNT);
    return FALSE;
  }
  tRemoveLock* pLock = &pDevice->RemoveLock[DeviceUMD];

  // Removing the record itself: the module masks are tested and the slot is
  // marked under the device-list mutex, so that a module joining at this
  // moment revives the record instead of losing it.
  BOOL bMutexHeld = FALSE;
  if (DeviceUMD == QD_DEVICE_LOCK) {
    bMutexHeld = CriticalRegionEnter(g_hDeviceListMutex, nullptr);
    if (!bMutexHeld) QD_ERROR("couldn't acquire mutex pDevice->hDeviceListMutex");
    if (pDevice->UMDcreated != 0) {
      QD_TRACE("there is still a UMD created, or a new UMD just attached to this device and revived it");
      if (bMutexHeld) CriticalRegionLeave(g_hDeviceListMutex);
      QD_ASSERT(bReleaseRemoveLock == FALSE);
      return FALSE;
    }
  }
  LONG lBefore = InterlockedIncrement(&pLock->lRemoval) - 1;
  if (bMutexHeld) CriticalRegionLeave(g_hDeviceListMutex);

  if (bReleaseRemoveLock) {
    QD_ASSERT(DeviceUMD != QD_DEVICE_LOCK);
    ReleaseRemoveLock(DeviceUMD, ulLockId, pDevice);
  }
  if (lBefore != 0) {
    QD_TRACE("Device is already being removed by someone else");
    return FALSE;
  }

  // Wait for the holders to drain; past the limit the removal completes
  // all the same.
  ULONG ulTimeOut = 0;
  while (ReadLong(&pLock->lLock) != 0) {
    if (ulTimeOut >= g_ulRemovalMaxPolls) {
      DbgAssertFailed(__func__, __FILE__, __LINE__, "ulTimeOut < REMOVAL_TIMEOUT");
      break;
    }
    ++ulTimeOut;
    Sleep(g_dwRemovalPollMs);
  }
  QD_TRACE_MASK(DBG_MASK_REMOVAL, "RequestRemoval - Exit TRUE.\n");
  return TRUE;
}

void RequestRemovalAllUmds(tDevice* pDevice) {
  for (ULONG m = 0; m < QD_UMD_COUNT; ++m) RequestRemoval(m, pDevice, FALSE, kLockIdRequestRemovalAllUmds);
}

BOOL IsRemovalPending(ULONG DeviceUMD, const tDevice* pDevice) {
  ULONG first, end;
  if (pDevice == nullptr || !LockRange(DeviceUMD, &first, &end)) {
    QD_ASSERT(pDevice != NULL && DeviceUMD <= QD_ALL_UMDS);
    return FALSE;
  }
  for (ULONG i = first; i < end; ++i)
    if (ReadLong(&pDevice->RemoveLock[i].lRemoval) > 0) return TRUE;
  return FALSE;
}

BOOL IsRemoveLockOwned(ULONG DeviceUMD, const tDevice* pDevice) {
  ULONG first, end;
  if (pDevice == nullptr || !LockRange(DeviceUMD, &first, &end)) {
    QD_ASSERT(pDevice != NULL && DeviceUMD <= QD_ALL_UMDS);
    return FALSE;
  }
  for (ULONG i = first; i < end; ++i)
    if (ReadLong(&pDevice->RemoveLock[i].lLock) == 0) return FALSE;
  return TRUE;
}

// ---------------------------------------------------------------------------
// Plain remove locks.

BOOL AcquireLock(tRemoveLock* pLock) {
  if (pLock == nullptr) {
    QD_ASSERT(pLock != NULL);
    return FALSE;
  }
  LONG lCount = InterlockedIncrement(&pLock->lLock);
  if (lCount <= 0) QD_ERROR("Remove Lock count (%d).", static_cast<int>(lCount));
  if (ReadLong(&pLock->lRemoval) > 0) {
    InterlockedDecrement(&pLock->lLock);
    return FALSE;
  }
  return TRUE;
}

void ReleaseLock(tRemoveLock* pLock) {
  if (pLock == nullptr) {
    QD_ASSERT(pLock != NULL);
    return;
  }
  LONG lCount = InterlockedDecrement(&pLock->lLock);
  if (lCount < 0) QD_ERROR("Remove Lock count (%d).", static_cast<int>(lCount));
}

BOOL SignalRemoval(tRemoveLock* pLock) {
  if (pLock == nullptr) {
    QD_ASSERT(pLock != NULL);
    return FALSE;
  }
  QD_ASSERT(pLock->lLock > 0);
  if (InterlockedIncrement(&pLock->lRemoval) == 1) return TRUE;
  QD_WARN("Removal already requested.");
  return FALSE;
}

BOOL WaitForLocks(tRemoveLock* pLock) {
  if (pLock == nullptr) {
    QD_ASSERT(pLock != NULL);
    return FALSE;
  }
  QD_ASSERT(pLock->lLock > 0);
  // The caller's own hold is the one that stays.
  ULONG ulTimeOut = 0;
  while (ReadLong(&pLock->lLock) != 1) {
    if (ulTimeOut >= g_ulRemovalMaxPolls) {
      DbgAssertFailed(__func__, __FILE__, __LINE__, "ulTimeOut < REMOVAL_TIMEOUT");
      return FALSE;
    }
    ++ulTimeOut;
    QD_TRACE("Lock is held. Waiting for %d ms... (%d/%d)", static_cast<int>(g_dwRemovalPollMs),
             static_cast<int>(ulTimeOut), static_cast<int>(g_ulRemovalMaxPolls));
    Sleep(g_dwRemovalPollMs);
  }
  return TRUE;
}

BOOL SignalRemovalAndWait(tRemoveLock* pLock) {
  if (!SignalRemoval(pLock)) return FALSE;
  WaitForLocks(pLock);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Handles closed early.

BOOL CloseHandleCleanupLater(HANDLE handle) {
  QD_TRACE("entry, handle=%08X", HandleBits(handle));
  // Nothing to close, and 0 would read as a free slot.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    QD_TRACE("exit");
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }

  ULONG ulUsed = DeadHandleScanCount();
  for (ULONG i = 0; i < ulUsed; ++i) {
    if (g_DeadHandles[i] == handle) {
      QD_TRACE("found handle 0x%08X is already in DeadHandles list at slot %d", HandleBits(handle),
               static_cast<int>(i));
      return FALSE;
    }
  }

  BOOL bStatus = CloseHandle(handle);
  DWORD dwLastError = bStatus ? 0 : GetLastError();
  QD_TRACE("Closed handle 0x%X, status=%d, err=%d", HandleBits(handle), bStatus,
           static_cast<int>(dwLastError));
  QD_ASSERT(bStatus || dwLastError == ERROR_INVALID_HANDLE);

  if (bStatus) {
    ULONG i = 0;
    for (; i < MAX_DEVICES; ++i) {
      // Raise the high-water count to cover slot i before using it; it never
      // goes down.
      InterlockedCompareExchange(&g_lDeadHandleCount, static_cast<LONG>(i + 1), static_cast<LONG>(i));
      if (InterlockedCompareExchangePointer(&g_DeadHandles[i], handle,
                                            nullptr) == nullptr) {
        QD_TRACE("added handle %08X to DeadHandles list at slot %d", HandleBits(handle), static_cast<int>(i));
        break;
      }
    }
    QD_ASSERT(i != MAX_DEVICES);
  }
  QD_TRACE("exit");
  if (!bStatus) SetLastError(dwLastError);
  return bStatus;
}

BOOL CleanUpHandle(HANDLE* pHandle) {
  if (pHandle == nullptr) {
    QD_ERROR("Got NULL pointer.n");
    return FALSE;
  }
  HANDLE handle = *pHandle;
  QD_TRACE("Handle is 0x%X.\n", HandleBits(handle));
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    SetLastError(0);
    return FALSE;
  }

  // Closed early by another thread: claim the slot and do not close again,
  // the value may already belong to something else.
  BOOL bStatus = FALSE;
  DWORD dwLastError = 0;
  bool bFound = false;
  ULONG ulUsed = DeadHandleScanCount();
  for (ULONG i = 0; i < ulUsed; ++i) {
    if (InterlockedCompareExchangePointer(&g_DeadHandles[i], nullptr,
                                          handle) == handle) {
      QD_TRACE("found handle 0x%X in DeadHandles list at slot %d", HandleBits(handle), static_cast<int>(i));
      bFound = true;
      break;
    }
  }
  if (!bFound) {
    bStatus = CloseHandle(handle);
    dwLastError = bStatus ? 0 : GetLastError();
    QD_TRACE("Closed handle %08X, status=%d, err=%d", HandleBits(handle), bStatus,
             static_cast<int>(dwLastError));
    QD_ASSERT(bStatus);
  }
  *pHandle = nullptr;
  if (!bStatus) SetLastError(dwLastError);
  return bStatus;
}

BOOL IsDeadHandle(HANDLE handle) {
  if (handle == nullptr) return FALSE;  // free slots hold 0
  ULONG ulUsed = DeadHandleScanCount();
  for (ULONG i = 0; i < ulUsed; ++i)
    if (g_DeadHandles[i] == handle) return TRUE;
  return FALSE;
}

// ---------------------------------------------------------------------------
// Threads and critical regions.

BOOL StopNiceThread(HANDLE hThread, HANDLE hStopEvent) {
  QD_ASSERT(NULL != hThread);
  QD_ASSERT(NULL != hStopEvent);
  QD_TRACE("Entry.");

  BOOL bStatus = SetEvent(hStopEvent);
  QD_ASSERT(TRUE == bStatus);
  if (bStatus) {
    QD_TRACE("StopNiceThread - Waiting for Thread %X to end.\n", HandleBits(hThread));
    bStatus = WaitForSingleObject(hThread, g_dwStopThreadWait) == WAIT_OBJECT_0;
    QD_ASSERT(TRUE == bStatus);
  }
  if (!bStatus) {
    QD_WARN("StopNiceThread called TerminateThread");
    QD_TRACE("StopNiceThread - Thread %X did not stop. Forcing Termination.\n", HandleBits(hThread));
    bStatus = TerminateThread(hThread, 0);
    QD_ASSERT(TRUE == bStatus);
  }
  QD_TRACE("StopNiceThread - Exit - %d.\n", bStatus);
  return bStatus;
}

BOOL CriticalRegionEnter(HANDLE hMutex, HANDLE hCancelEvent) {
  QD_TRACE_MASK(DBG_MASK_LOCK, "CriticalRegionEnter( %08X, %08X ) - Entry.\n", HandleBits(hMutex),
                HandleBits(hCancelEvent));
  if (hMutex == nullptr) {
    QD_TRACE_MASK(DBG_MASK_SUPPORT, "CriticalRegionEnter - hMutex is NULL.");
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }

  // The wait status counts the mutex as object 1 in both forms of the wait.
  DWORD dwStatus;
  if (hCancelEvent != nullptr) {
    HANDLE handles[2] = {hCancelEvent, hMutex};
    dwStatus = WaitForMultipleObjects(2, handles, FALSE, g_dwCriticalRegionWait);
  } else {
    dwStatus = WaitForSingleObject(hMutex, g_dwCriticalRegionWait);
    if (dwStatus == WAIT_OBJECT_0 || dwStatus == WAIT_ABANDONED_0) dwStatus += 1;
  }
  DWORD dwLastError = dwStatus == WAIT_FAILED ? GetLastError() : 0;
  // An abandoned mutex is owned all the same.
  BOOL bStatus = dwStatus == WAIT_OBJECT_0 + 1 || dwStatus == WAIT_ABANDONED_0 + 1;

  if (dwStatus == WAIT_FAILED)
    QD_TRACE_MASK(DBG_MASK_LOCK, "CriticalRegionEnter - WaitForSingleObject failed last error: 0x%X.\n",
                  static_cast<unsigned>(dwLastError));
  if (!bStatus) {
    if (hCancelEvent != nullptr && dwStatus == WAIT_OBJECT_0) {
      QD_TRACE("Cancel event fired. Mutex not held.");
      dwLastError = ERROR_CANCELLED;
    } else {
      QD_WARN("Failed to enter critical region 0x%X, dwStatus=0x%x", HandleBits(hMutex),
              static_cast<unsigned>(dwStatus));
      // A time-out sets no error of its own; report it as one.
      if (dwStatus == WAIT_TIMEOUT) dwLastError = WAIT_TIMEOUT;
    }
  }
  QD_TRACE_MASK(DBG_MASK_LOCK, "CriticalRegionEnter - Exit - bStatus:%d - dwStatus:0x%X.\n", bStatus,
                static_cast<unsigned>(dwStatus));
  if (!bStatus) SetLastError(dwLastError);
  return bStatus;
}

BOOL CriticalRegionLeave(HANDLE hMutex) {
  QD_ASSERT(hMutex != NULL);
  QD_TRACE_MASK(DBG_MASK_LOCK, "CriticalRegionLeave( %08X ) - Entry.\n", HandleBits(hMutex));
  BOOL bStatus = ReleaseMutex(hMutex);
  DWORD dwLastError = bStatus ? 0 : GetLastError();
  QD_TRACE_MASK(DBG_MASK_LOCK, "CriticalRegionLeave - Exit Status %d (%d).\n", bStatus,
                static_cast<int>(dwLastError));
  QD_ASSERT(bStatus);
  if (!bStatus) SetLastError(dwLastError);
  return bStatus;
}
