// Remove locks on device records and plain records, named-mutex critical
// regions, polite thread stops and the list of handles closed early.
#pragma once

#include "QdTypes.h"

struct tDevice;

constexpr DWORD REMOVAL_POLL_MS       = 100;
constexpr ULONG REMOVAL_TIMEOUT       = 300;    // polls
constexpr DWORD CRITICAL_REGION_WAIT  = 10000;  // ms
constexpr DWORD STOP_THREAD_WAIT      = 60000;  // ms
constexpr ULONG MAX_DEVICES           = 64;

BOOL AcquireRemoveLock(ULONG DeviceUMD, ULONG ulLockId, tDevice* pDevice);
BOOL ReleaseRemoveLock(ULONG DeviceUMD, ULONG ulLockId, tDevice* pDevice);
BOOL RequestRemoval(ULONG DeviceUMD, tDevice* pDevice, BOOL bReleaseRemoveLock, ULONG ulLockId);
void RequestRemovalAllUmds(tDevice* pDevice);
BOOL IsRemovalPending(ULONG DeviceUMD, const tDevice* pDevice);
BOOL IsRemoveLockOwned(ULONG DeviceUMD, const tDevice* pDevice);

BOOL AcquireLock(tRemoveLock* pLock);
void ReleaseLock(tRemoveLock* pLock);
BOOL SignalRemoval(tRemoveLock* pLock);
BOOL WaitForLocks(tRemoveLock* pLock);
BOOL SignalRemovalAndWait(tRemoveLock* pLock);

BOOL CloseHandleCleanupLater(HANDLE handle);
BOOL CleanUpHandle(HANDLE* pHandle);
BOOL IsDeadHandle(HANDLE handle);
BOOL StopNiceThread(HANDLE hThread, HANDLE hStopEvent);
BOOL CriticalRegionEnter(HANDLE hMutex, HANDLE hCancelEvent);
BOOL CriticalRegionLeave(HANDLE hMutex);

// The device-list mutex that RequestRemoval takes for QD_DEVICE_LOCK; set by
// the process that owns the shared global memory.
void SynchSetDeviceListMutex(HANDLE hDeviceListMutex);

// Wait timings of this module, for tests and tuning; the defaults are the
// constants above. The soft assertions of a removal that gave up keep their
// texts whatever the limit.
void SynchSetRemovalTiming(DWORD pollMs, ULONG maxPolls);
void SynchSetWaitTimeouts(DWORD criticalRegionMs, DWORD stopThreadMs);
