// Hardware and software events of the main process, and the handle tables
// that turn an event handle back into its record.
#pragma once

#include "DrvEventRecords.h"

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
// Drops what a client's pipe still owes it of a record cut short (the client
// is leaving).
void DispatchForgetClient(QD_POSITION clientPos);
// Gives back the threads' events of the notification writes: at unload.
void DispatchReleaseThreadEvents();

// Notification-pipe write waits: a client whose last write timed out gets
// the short one until a write completes in time again.
constexpr DWORD QD_NOTIFY_WRITE_TIMEOUT_MS = 1000;
constexpr DWORD QD_NOTIFY_SLOW_CLIENT_TIMEOUT_MS = 100;
// How long a synchronous delivery waits for the client to finish.
constexpr DWORD QD_NOTIFY_SYNC_WAIT_MS = 1000;
// The three waits in use, for tests and tuning; the defaults are the
// constants above.
void EventDispatchSetWaits(DWORD writeMs, DWORD slowClientMs, DWORD syncWaitMs);
