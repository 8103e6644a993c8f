// Access to the device records of the shared device list from any process.
#pragma once

#include "QdDevice.h"

// The record named by `duid`, looked up under the device-list mutex. With a
// lock id other than LOCK_DoNotAcquireLock a remove lock of slot `umd` (all
// module slots for QD_ALL_UMDS) is taken, which the caller gives back with
// ReleaseRemoveLock; with LOCK_DoNotAcquireLock no lock is taken, but a
// record whose slot `umd` has a removal pending is none all the same.
tDevice* DeviceGetAndLock(ULONG umd, ULONG lockId, QD_DUID duid);

// The record at `pos` when it is a live item of the device list, else none.
// The caller holds the device-list mutex.
tDevice* DeviceAtPosition(QD_POSITION pos);
