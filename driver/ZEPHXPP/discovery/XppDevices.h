// Discovery and the device's life in the module: enumeration, what
// discovery shares with the kinds, initialisation, the connection state and
// the searches of the device list, and the reconfiguration of a device that
// came back (XppEnum.cpp, XppDevices.cpp, XppInit.cpp, XppState.cpp,
// XppReconfigure.cpp).
#pragma once

#include <setupapi.h>

#include "IniDb.h"
#include "XppTypes.h"

// Connection state and searches (XppState.cpp).
BOOL XPPSetConnectedState(tDevice* pDevice);
void XPPSetDisconnectedState(tDevice* pDevice);
void XPPUpdateActivityStatus(tDevice* pDevice);
void XPPPowerDownTimerCallback(UINT_PTR timerId, LPARAM lParam);
tDevice* XPPFindChildDeviceWithIndex(QD_DUID parentDuid, ULONG ulIndex, ULONG lockOwner);
tDevice* XPPFindDeviceFromPersistentName(const char* sName, ULONG lockOwner);
tDevice* XPPFindDeviceFromNode(DEVINST diDeviceNode, ULONG lockOwner);
tDevice* XPPFindDeviceFromHandle(HANDLE hHandle, ULONG lockOwner);

// Device initialisation (XppInit.cpp).
BOOL XPPDeviceInit(tDevice* pDevice, tDevice* pParent, tModelInfo* pModel, DWORD dwFlags);
void XPPReconfigureDevice(tDevice* pDevice);

// Discovery (XppEnum.cpp) and what it shares with the kinds (XppDevices.cpp).
BOOL XPPEnumerateDevices();
DWORD WINAPI XPPEnumeratorThread(LPVOID pContext);
BOOL XPPProcessHidDevice(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, PSP_DEVICE_INTERFACE_DETAIL_DATA_A pDetail,
                         ULONG ulPass);
void XPPAnalyzeLockedHidDevice(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData);
ULONG DeviceFindSiblings(ULONG ulType, DEVINST diNode, ULONG ulRank, tDevice** pList, ULONG ulListSize);
// The serial number as read (64 UTF-16 units, not always terminated) as a
// persistent name: the low byte of each unit, at most 63, terminated.
constexpr size_t XPP_SERIAL_UNITS = 64;
void XppSerialToName(const WCHAR (&serial)[XPP_SERIAL_UNITS], CHAR (&sName)[64]);
BOOL XPPIsDeviceInitComplete(tDevice* pDevice);
ULONG XPPGetDeviceState(tDevice* pDevice);
BOOL XPPRefreshDevice(tDevice* pDevice);
void XPPCreateChildDevice(tDevice* pParent);
// A protocol 2.0 device whose firmware or features no longer match its model
// goes, with the lock the caller held, and comes back in the next pass
// under the cache path it now has.
void XppReplace20Device(tDevice* pDevice, ULONG ulLockId);
void XPPRemoveAllDevices(DWORD dwChildFlag);

// The walk that wakes a receiver's children (pContext: the receiver's DUID
// as the pointer's value; XppReconfigure.cpp).
BOOL XPPFindSleepingChilds(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
