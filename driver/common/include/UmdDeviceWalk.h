// A walk over the devices one module created, for the modules that keep
// their own frame (not the filter-module manager).
#pragma once

#include "QdTypes.h"

struct tDevice;
struct DevMgrApi;

// Calls pVisit(device, context) under the device-list region for each
// device of the shared list whose UMDcreated has the module's bit, in list
// order; a false answer ends the walk. False when the region could not be
// entered (or the record lacks the shared memory), and nothing was visited.
BOOL UmdWalkModuleDevices(const DevMgrApi* pApi, ULONG umd, BOOL (*pVisit)(tDevice* pDevice, void* pContext),
                          void* pContext);

struct tHWEvent;
// Calls pVisit(device, hardware event, context) under the hardware-event
// list mutex for every hardware event the module serves, with the event's
// remove lock and the module's remove lock on its device (owner lockId)
// held; events whose device cannot be locked are skipped. The answers are
// gathered: QD_SUCCESS when every call answered it, else the last other.
QD_STATUS UmdWalkModuleEvents(const DevMgrApi* pApi, ULONG umd, ULONG lockId,
                              QD_STATUS (*pVisit)(tDevice* pDevice, tHWEvent* pHWEvent, void* pContext),
                              void* pContext);
