// Device records in the main process: one record per physical device in the
// shared device list, joined by every module that serves the device, shown
// to clients once the started modules satisfy the model's minterm list, and
// destroyed when the last module has left. The device modules reach these
// through DevMgrApi.
#pragma once

#include "DevMgrApi.h"
#include "QdApi.h"
#include "QdDevice.h"

// ---------------------------------------------------------------------------
// Lifecycle (DevMgrApi services).

// Finds or creates the record of the physical device and joins `umd` to it;
// returns it with one remove lock of slot `umd` held, or none.
tDevice* DeviceCreate(ULONG lockId, ULONG deviceType, ULONG umd, DEVINST ancestorInstance, ULONG deviceIndex,
                      ULONG busType, ULONG umdInfoSize);
// Marks `umd` started, merges its codes (lists ended by QD_LAST_FUNCTION,
// either may be none) and starts and shows the device once its minterm is
// complete. Always 1.
ULONG DeviceStart(tDevice* pDevice, DWORD dwFlags, ULONG umd, const ULONG* pFunctionList, const ULONG* pEventList);
// Takes `umd` off the device (QD_DEVICE_LOCK: only stops and hides it) and
// destroys the record when no module is left. Consumes the caller's remove
// lock of slot `umd`.
BOOL DeviceRemove(ULONG lockId, ULONG umd, tDevice* pDevice, DWORD dwFlags);
BOOL DeviceSetRelationship(ULONG umd, tDevice* pDevice, QD_DUID relativeDuid, ULONG relationship);
// Whether `duid` is the device, its master, or an ancestor (or an
// ancestor's master) through the parent chain.
BOOL DeviceIsChildOrSlaveOf(const tDevice* pDevice, QD_DUID duid);

// List walks: the first two end at, and return, the first record for which
// the callback answers FALSE. Quick runs the callbacks under the device-list
// mutex without remove locks; the other under a remove lock of slot `umd`
// per device, skipping devices that cannot be locked.
tDevice* DeviceParseListQuick(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR ulContext, void* pContext);
tDevice* DeviceParseList(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR ulContext, void* pContext, ULONG umd);
// Removes `umd` from every device it created for which the callback (when
// given) answers TRUE.
void DeviceParseListRemoveUmd(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR ulContext, void* pContext, ULONG umd,
                              DWORD dwFlags);

// ---------------------------------------------------------------------------
// Steps of the lifecycle, exposed for the units that build on them.

// Whether the started modules (and their flavours) satisfy the model.
BOOL IsDeviceMintermComplete(const tDevice* pDevice);

// Append the module's codes of the device's type and the global codes, in
// list order; remove the first run of the module's entries. The caller holds
// hFunctionAndEventListMutex.
void DeviceAddFunctionList(tDevice* pDevice, ULONG umd, const ULONG* pFunctionList);
void DeviceAddEventList(tDevice* pDevice, ULONG umd, const ULONG* pEventList);
void DeviceRemoveFunctionList(tDevice* pDevice, ULONG umd);
void DeviceRemoveEventList(tDevice* pDevice, ULONG umd);

// The battery-status registration that a started device makes for itself;
// FALSE for device types that report no battery status.
BOOL DeviceBuildBatteryRegistration(const tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration);

// ---------------------------------------------------------------------------
// Services of the device manager, the event registration and the battery
// manager that the lifecycle calls.

// Reports (or, while the console is disconnected, holds back) an arrival
// (bArrival TRUE) or removal of a device to the clients. TRUE.
BOOL DeviceMgrDispatchDeviceEvent(QD_DUID duid, BOOL bArrival);
// Removes every software and hardware event of a stopping device; the last
// status of a module's UnregisterEvent, 0 when none was called.
QD_STATUS UnregisterAllEvents(tDevice* pDevice, DWORD dwFlags);
// Callbacks of the battery-status registration.
ULONG OnEnhancedBatteryStatusChange(ULONGLONG userData, QD_EVENT_DATA* pEventData);
ULONG OnLegacyBatteryStatusChange(ULONGLONG userData, QD_EVENT_DATA* pEventData);
// Appends the device's current battery level to its log; TRUE when written.
BOOL SaveCurrentEnhancedBatteryLevel(tDevice* pDevice);
