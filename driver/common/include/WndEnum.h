// Setup-API walks over the present interfaces or devices of one class, the
// climb from a device node to its ancestors, and the wait for device
// installations still in progress. Stateless: each call opens and closes what
// it needs. Setup-API calls go through the device port (DevPort.h); the device
// tree and the install wait use the entries bound in DevMgrApi.
#pragma once

#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>

struct DevMgrApi;

// x64 layouts of the records handed to the callbacks.
static_assert(sizeof(SP_DEVINFO_DATA) == 32);
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 8);
static_assert(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) == 4);

// Non-zero to go on with the next interface, 0 to stop. The detail record and
// its path are freed when the callback returns.
typedef BOOL (*PFN_WND_INTERFACE_CALLBACK)(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData,
                                           PSP_DEVICE_INTERFACE_DETAIL_DATA_A pInterfaceDetail, PVOID pContext);
// Non-zero to go on with the next device, 0 to stop.
typedef BOOL (*PFN_WND_DEVICE_CALLBACK)(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, ULONG_PTR ulValue);

// Calls the callback for each present interface of the class; interfaces
// whose detail cannot be fetched are skipped.
void WndEnumerateInterfaces(REFGUID InterfaceClassGuid, PFN_WND_INTERFACE_CALLBACK CallBackProcessFunction,
                            PVOID pContext);
// Calls the callback for each present device of the setup class.
void WndEnumerateDevices(REFGUID ClassGuid, PFN_WND_DEVICE_CALLBACK CallBackProcessFunction, ULONG_PTR ulValue);

// Fills pTree[0] with dnDevInst and pTree[i] with the parent of pTree[i-1]
// until the system reports no parent or ulTreeSize entries are filled.
// Returns the number of entries filled; 0 when CM_Get_Parent, CM_Get_Depth or
// CM_Get_Device_ID is not bound in pDevMgrApi.
ULONG WndBuildDeviceTree(const DevMgrApi* pDevMgrApi, DEVINST dnDevInst, DEVINST* pTree, ULONG ulTreeSize);

// Polls CMP_WaitNoPendingInstallEvents every dwPollIntervalMs until nothing is
// pending (TRUE), dwTimeoutMs have been spent, hCancelEvent (may be null) is
// set after a poll, or the call fails (FALSE). FALSE at once when the entry is
// not bound.
BOOL WndWaitForPendingInstall(const DevMgrApi* pDevMgrApi, HANDLE hCancelEvent, DWORD dwTimeoutMs,
                              DWORD dwPollIntervalMs);
