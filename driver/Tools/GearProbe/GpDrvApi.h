// The driver client interface, bound by name at run time from the folder
// that the driver layer's "Path" names. Every wrapper binds on first use and
// answers QD_DLL_OR_FUNCTION_NOT_FOUND (PQD_RegisterEvent: no handle) for a
// function that is not bound.
#pragma once

#include "QdApi.h"

void DrvApi_Load();

// The value "Path" of the open driver key, at most 260 bytes, terminated (in
// the spare byte when the value lacks its terminator; empty unless read);
// the registry's result, and the value's type in *pType.
LONG ReadZephPathValue(HKEY hKey, char (&sFolder)[MAX_PATH + 1], DWORD* pType);

// The file the binding loads: the folder of "Path" with a separator, then
// the library's name; the bare name when the value is missing or empty.
// False when the name would not fit in MAX_PATH, which counts as no library.
bool ZephLibraryFileName(const char* sFolder, char (&sFile)[MAX_PATH]);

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
QD_STATUS PQD_GetFeatureList(QD_DEVICE_MODEL model, QD_FEATURE_ID* pList, ULONG* pCount);
QD_STATUS PQD_GetFeatureInfo(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, QD_FEATURE_INFO* pInfo, ULONG* pSize);
