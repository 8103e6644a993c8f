// A walk over the devices one module created, for the modules that keep
// their own frame (not the filter-module manager).
#pragma once

#include "QdApi.h"
#include "QdTypes.h"

struct tDevice;
struct DevMgrApi;

// Calls pVisit(device, context) under the device-list region for each
// device of the shared list whose UMDcreated has the module's bit, in list
// order; a false answer ends the walk. False when the region could not be
// entered (or the record lacks the shared memory), and nothing was visited.
BOOL UmdWalkModuleDevices(const DevMgrApi* pApi, ULONG umd, BOOL (*pVisit)(tDevice* pDevice, void* pContext),
                          void* pContext);

// Removes the module's devices that a sweep finds gone, at most 64 a call:
// pGone picks them during a walk as above (it may note other things of the
// devices it sees), and only their identifiers are kept. A removal also
// removes the device's children and waits for every remove lock on them, so
// no lock is held across the sweep: each device is taken with the module's
// remove lock (owner lockId) just before its own removal, asked pGone again,
// and given up with DeviceRemove and the flags pRemoveFlags gives (it may
// trace); one already gone (as a child of an earlier one, or by another
// thread) or found again is skipped. The number of the devices picked that
// are gone afterwards.
ULONG UmdRemoveGoneDevices(const DevMgrApi* pApi, ULONG umd, ULONG lockId, BOOL (*pGone)(tDevice* pDevice, void* pContext),
                           ULONG (*pRemoveFlags)(tDevice* pDevice, void* pContext), void* pContext);

struct tHWEvent;
// Calls pVisit(device, hardware event, context) under the hardware-event
// list mutex for every hardware event the module serves, with the event's
// remove lock and the module's remove lock on its device (owner lockId)
// held; events whose device cannot be locked are skipped. The answers are
// gathered: QD_SUCCESS when every call answered it, else the last other.
QD_STATUS UmdWalkModuleEvents(const DevMgrApi* pApi, ULONG umd, ULONG lockId,
                              QD_STATUS (*pVisit)(tDevice* pDevice, tHWEvent* pHWEvent, void* pContext),
                              void* pContext);

// A module's own registration of an event on one of its devices (served by
// another module, or by itself), delivered to callback with the hardware
// event's handle as its caller value: enabled, non-maskable, by callback.
// On success *pHandle is the registration's handle.
QD_STATUS UmdRegisterOwnEvent(const DevMgrApi* pApi, tDevice* pDevice, tHWEvent* pHWEvent, ULONG eventType,
                              ULONG param, QD_EVENT_CALLBACK callback, QD_HANDLE* pHandle);
// Withdraws it; *pHandle becomes QD_INVALID_HANDLE_VALUE either way.
QD_STATUS UmdUnregisterOwnEvent(const DevMgrApi* pApi, tDevice* pDevice, QD_HANDLE* pHandle);
// What such a registration delivers, dispatched again on the hardware event
// of the caller value, with the module's remove lock (owner lockId) on the
// event's device; answers 1 (the callback's answer).
ULONG UmdRedispatchOwnEvent(const DevMgrApi* pApi, ULONG umd, ULONG lockId, ULONGLONG ullHWEvent,
                            QD_EVENT_DATA* pEventData);
