// The fourteen entry points of the driver client interface that programs
// above the driver layer bind by name at run time, in their lookup order,
// and the wrappers that call them. A bound entry gets the caller's
// arguments; a missing one answers QD_DLL_OR_FUNCTION_NOT_FOUND
// (PQD_RegisterEvent: the invalid handle).
//
// Each program keeps its own load rules: every wrapper first calls
// DrvBinding_BeforeCall with its entry, which the program defines (it may
// load the library there, or do nothing). A static library: each module
// that links it has a table of its own.
#pragma once

#include <windows.h>

#include "QdApi.h"

typedef QD_STATUS (*PFN_QD_SetEventPropertyFlags)(QD_HANDLE, ULONG);
typedef QD_STATUS (*PFN_QD_ClearEventPropertyFlags)(QD_HANDLE, ULONG);

enum class DrvEntry {
  GetDeviceCount,
  GetFirstDevicePosition,
  GetNextDevicePosition,
  GetDeviceInfo,
  GetDeviceDetails,
  RegisterEvent,
  SetEventPropertyFlags,
  ClearEventPropertyFlags,
  UnregisterEvent,
  DeviceControl,
  GetDeviceName,
  GetDriverVersionString,
  Open,
  Close,
  GetFeatureList,  // of DrvInstalled.h
  GetFeatureInfo,
};

struct tDrvEntries {
  PFN_QD_GetDeviceCount pGetDeviceCount;
  PFN_QD_GetFirstDevicePosition pGetFirstDevicePosition;
  PFN_QD_GetNextDevicePosition pGetNextDevicePosition;
  PFN_QD_GetDeviceInfo pGetDeviceInfo;
  PFN_QD_GetDeviceDetails pGetDeviceDetails;
  PFN_QD_RegisterEvent pRegisterEvent;
  PFN_QD_SetEventPropertyFlags pSetEventPropertyFlags;
  PFN_QD_ClearEventPropertyFlags pClearEventPropertyFlags;
  PFN_QD_UnregisterEvent pUnregisterEvent;
  PFN_QD_DeviceControl pDeviceControl;
  PFN_QD_GetDeviceName pGetDeviceName;
  PFN_QD_GetDriverVersionString pGetDriverVersionString;
  PFN_QD_Open pOpen;
  PFN_QD_Close pClose;
};

// The module's table; all null until bound.
extern tDrvEntries g_DrvEntries;

// Looks the fourteen names up in `library`, in table order (a null library
// binds nothing); each missing name leaves its entry null.
void DrvBinding_Bind(HMODULE library);
void DrvBinding_Clear();

// Defined by the program that links this library.
void DrvBinding_BeforeCall(DrvEntry entry);

QD_STATUS PQD_GetDeviceCount(ULONG* pCount);
QD_STATUS PQD_GetFirstDevicePosition(QD_POSITION* pPos);
QD_STATUS PQD_GetNextDevicePosition(QD_POSITION* pPos);
QD_STATUS PQD_GetDeviceInfo(QD_POSITION pos, QD_DEVICEINFO* pInfo);
QD_STATUS PQD_GetDeviceDetails(QD_DUID duid, void* pDetails);
QD_HANDLE PQD_RegisterEvent(QD_EVENT_REGISTRATION* pReg);
QD_STATUS PQD_SetEventPropertyFlags(QD_HANDLE handle, ULONG flags);
QD_STATUS PQD_ClearEventPropertyFlags(QD_HANDLE handle, ULONG flags);
QD_STATUS PQD_UnregisterEvent(QD_HANDLE handle);
QD_STATUS PQD_DeviceControl(QD_DUID duid, QD_DEVICE_FUNCTION function, void* pData);
QD_STATUS PQD_GetDeviceName(QD_DUID duid, char* pName, ULONG size);
QD_STATUS PQD_GetDriverVersionString(char* pVersion, ULONG size);
QD_STATUS PQD_Open();
QD_STATUS PQD_Close();
