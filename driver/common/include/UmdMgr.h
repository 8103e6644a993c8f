// The filter-module manager: what every device module over one of the maker's
// kernel filter drivers shares. One instance per module kind finds the
// kind's interfaces, follows their arrivals and removals through a hidden
// window and a change queue worked off on the kind's work-item list, opens
// each interface once and ties it to its device record, reads the driver's
// event packets on a thread per device and turns overlapped requests into
// calls with a time limit and a driver-layer status.
#pragma once

#include <windows.h>
#include <setupapi.h>

#include "DeviceDump.h"
#include "DevMgrApi.h"
#include "QdTypes.h"
#include "WndWorkItem.h"

struct tDevice;
struct tHWEvent;
struct tModelInfo;
struct tSWEvent;

// Filter-driver requests (device type 0x22, buffered, any access).
constexpr DWORD IOCTL_RAWPDO_REGISTER   = 0x220404;  // list id, then the list's entries
constexpr DWORD IOCTL_RAWPDO_UNREGISTER = 0x220408;  // list id
constexpr DWORD IOCTL_RAWPDO_READ_EVENT = 0x22040C;  // no input; one packet out
constexpr DWORD IOCTL_RAWPDO_GET        = 0x220410;  // parameter id; its value out
constexpr DWORD IOCTL_RAWPDO_SET        = 0x220414;  // parameter id, then the value

constexpr ULONG UMD_EVENT_PACKET_SIZE  = 100;   // the largest event packet
constexpr ULONG UMD_PARAM_TIME_STAMP   = 4000;  // the driver's 64-bit time stamp
constexpr ULONG UMD_MAX_INSTANCES      = 9;     // module kinds per deliverable
constexpr DWORD UMD_IOCTL_TIMEOUT_MS   = 2000;
constexpr ULONG UMD_EVENT_FAILURE_LIMIT = 5;    // failed reads in a row that end the event thread
constexpr ULONG UMD_DEVICE_TREE_SIZE   = 4;

// DeviceChangeProcessingActive.
constexpr LONG DCPA_IDLE     = 0;
constexpr LONG DCPA_ACTIVE   = 1;
constexpr LONG DCPA_CONTINUE = 2;

// The head of every kind's per-device block.
struct UmdDevInfo {
  CHAR sPath[MAX_PATH];
  HANDLE hHandle;
  HANDLE hEventThread;
  HANDLE hEventThreadStopEvent;
  DEVINST diDeviceNode;
  HDEVNOTIFY hHandleNotification;
  BOOL bVirtual;
  ULONG ulProductID;
  ULONG ulVendorID;
  ULONG ulVersion;
  BYTE ucInterface;
  BOOL bSingleInterface;
};
static_assert(offsetof(UmdDevInfo, hHandle) == 264);
static_assert(offsetof(UmdDevInfo, diDeviceNode) == 288);
static_assert(offsetof(UmdDevInfo, hHandleNotification) == 296);
static_assert(offsetof(UmdDevInfo, ucInterface) == 320);
static_assert(sizeof(UmdDevInfo) == 328);

typedef BOOL (*PFN_UMD_CALLBACK_DEVICE_INIT)(tDevice* pDevice, void* pReserved, tModelInfo* pModel);
typedef BOOL (*PFN_UMD_CALLBACK_DEVICE_START)(tDevice* pDevice);
typedef UmdDevInfo* (*PFN_UMD_CALLBACK_GET_DEV_INFO)(tDevice* pDevice);
typedef void (*PFN_UMD_CALLBACK_PROCESS_EVENT)(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength);
// UmdParseEventList's callback: (device, hardware event, null).
typedef QD_STATUS (*PFN_UMD_EVENT_CALLBACK)(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR reserved);
// SniffModeState's filter of software events; TRUE selects one.
typedef BOOL (*PFN_UMD_SW_EVENT_FILTER)(tSWEvent* pSWEvent);

struct UmdChange;

struct UmdGlobal {
  ULONG ulSize;
  LONG lReserved;  // 0; with ulSize it heads the record as a storage block for the work-item FIFO
  BOOLEAN bInUse;
  DevMgrApi* pDevMgrApi;
  HWND hWnd;
  GUID InterfaceClassGuid;
  HDEVNOTIFY hDeviceChangeNotification;
  ULONG DeviceUMD;
  ULONG DefaultDeviceType;
  CHAR sTag[5];
  ULONG ulDevInfoSize;
  LIST_ENTRY ChangeQueue;
  CRITICAL_SECTION ChangeQueueLock;
  volatile LONG DeviceChangeProcessingActive;
  WndWorkItemListWithStorage WorkItemList;
  PFN_UMD_CALLBACK_DEVICE_INIT pUmdCallbackDeviceInit;
  PFN_UMD_CALLBACK_DEVICE_START pUmdCallbackDeviceStart;
  PFN_UMD_CALLBACK_GET_DEV_INFO pUmdCallbackGetDevInfo;
  PFN_UMD_CALLBACK_PROCESS_EVENT pUmdCallbackProcessEvent;
};
static_assert(offsetof(UmdGlobal, lReserved) == 4);

// Instances, device changes and enumeration.
BOOL UmdMainInit(UmdGlobal** ppUmdGlobal, DevMgrApi* pDevMgrApi, ULONG DeviceUMD, ULONG ulDevInfoSize,
                 const char* sTag, HINSTANCE hInstance, const char* sClassName, REFGUID InterfaceClassGuid,
                 ULONG DefaultDeviceType, PFN_UMD_CALLBACK_DEVICE_INIT pDeviceInit,
                 PFN_UMD_CALLBACK_DEVICE_START pDeviceStart, PFN_UMD_CALLBACK_GET_DEV_INFO pGetDevInfo,
                 PFN_UMD_CALLBACK_PROCESS_EVENT pProcessEvent);
void UmdMainExit(UmdGlobal* pUmdGlobal);
BOOL UmdEnumerateDevices(UmdGlobal* pUmdGlobal);
BOOL UmdRemoveAllDevices(UmdGlobal* pUmdGlobal);
void UmdDeviceCleanup(UmdGlobal* pUmdGlobal, tDevice* pDevice);
// The module's device with the remove lock of ulLockId taken, or null.
tDevice* UmdFindDeviceFromNode(UmdGlobal* pUmdGlobal, DEVINST diDeviceNode, ULONG ulLockId);
tDevice* UmdFindDeviceFromPath(UmdGlobal* pUmdGlobal, const char* sPath, ULONG ulLockId);
tDevice* UmdFindDeviceFromHandle(UmdGlobal* pUmdGlobal, HANDLE hHandle, ULONG ulLockId);
tDevice* UmdFindDeviceFromPersistentName(UmdGlobal* pUmdGlobal, const char* sName, ULONG ulLockId);

// Requests, the event thread and the dump.
QD_STATUS UmdSendIoctl(UmdGlobal* pUmdGlobal, tDevice* pDevice, DWORD dwIoctl, const void* pIn, ULONG ulInSize,
                       void* pOut, ULONG ulOutSize, ULONG* pulReturned);
BOOL UmdStartEventThread(UmdGlobal* pUmdGlobal, tDevice* pDevice, UmdDevInfo* pDevInfo);
void UmdStopEventThread(UmdGlobal* pUmdGlobal, tDevice* pDevice);
// pRecord: the 24-byte block of QD_GET_TIME_STAMP (header, DUID, time stamp).
QD_STATUS UmdMgrGetTimeStamp(UmdGlobal* pUmdGlobal, tDevice* pDevice, void* pRecord);
void UmdParseEventList(UmdGlobal* pUmdGlobal, PFN_UMD_EVENT_CALLBACK pCallback);
// 1: every selected software event has the flag 0x10, 2: none has, 3: mixed, 0: none selected.
ULONG SniffModeState(tHWEvent* pHWEvent, PFN_UMD_SW_EVENT_FILTER pFilter);
QD_STATUS UmdDeviceDump(UmdGlobal* pUmdGlobal, tDevice* pDevice, const tDeviceDumpContext* pContext);

// Identity and device creation. UmdFoundDevice's context: only the
// interface of this path when it is set.
struct UmdEnumContext {
  const char* sPathFilter;
  UmdGlobal* pUmdGlobal;
};
BOOL UmdFoundDevice(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData,
                    PSP_DEVICE_INTERFACE_DETAIL_DATA_A pInterfaceDetail, PVOID pContext);
BOOL UmdGetVidAndPidAndRev(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, ULONG* pVendor, ULONG* pProduct,
                           ULONG* pRevision, BYTE* pInterface, BYTE* pCollection, BOOL* pSingleInterface,
                           BYTE* pQjId);
// The same over an instance identifier that is already at hand.
BOOL UmdParseInstanceId(const char* sInstanceId, ULONG* pVendor, ULONG* pProduct, ULONG* pRevision,
                        BYTE* pInterface, BYTE* pCollection, BOOL* pSingleInterface, BYTE* pQjId);
BOOL UmdIsOwnDevicePath(const UmdGlobal* pUmdGlobal, const char* sText);

// The device type, ancestor depth and index that a module's DEPTH value and
// the interface's numbers give (exposed for tests).
struct UmdPlacement {
  ULONG ulAncestorDepth;
  ULONG ulDeviceType;  // 0 when DEPTH does not override it
  ULONG ulDeviceIndex;
};
UmdPlacement UmdPlaceDevice(ULONG ulDepthValue, ULONG ulTreeSize, BYTE ucInterface, BYTE ucCollection, BYTE ucQjId);

// Test hook: the slot array, to start a tenth kind against.
UmdGlobal* UmdInstanceSlot(ULONG index);
