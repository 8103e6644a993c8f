#include "DrvBinding.h"

#include "BindByName.h"

tDrvEntries g_DrvEntries = {};

void DrvBinding_Bind(HMODULE library) {
  tDrvEntries& t = g_DrvEntries;
  BindByName(t.pGetDeviceCount, library, "QD_GetDeviceCount");
  BindByName(t.pGetFirstDevicePosition, library, "QD_GetFirstDevicePosition");
  BindByName(t.pGetNextDevicePosition, library, "QD_GetNextDevicePosition");
  BindByName(t.pGetDeviceInfo, library, "QD_GetDeviceInfo");
  BindByName(t.pGetDeviceDetails, library, "QD_GetDeviceDetails");
  BindByName(t.pRegisterEvent, library, "QD_RegisterEvent");
  BindByName(t.pSetEventPropertyFlags, library, "QD_SetEventPropertyFlags");
  BindByName(t.pClearEventPropertyFlags, library, "QD_ClearEventPropertyFlags");
  BindByName(t.pUnregisterEvent, library, "QD_UnregisterEvent");
  BindByName(t.pDeviceControl, library, "QD_DeviceControl");
  BindByName(t.pGetDeviceName, library, "QD_GetDeviceName");
  BindByName(t.pGetDriverVersionString, library, "QD_GetDriverVersionString");
  BindByName(t.pOpen, library, "QD_Open");
  BindByName(t.pClose, library, "QD_Close");
}

void DrvBinding_Clear() { g_DrvEntries = {}; }

// The bound function with the caller's arguments, else the fixed answer.
#define DRV_FORWARD(which, entry, fixed, ...)   \
  DrvBinding_BeforeCall(DrvEntry::which);       \
  if (!g_DrvEntries.entry) return fixed;        \
  return g_DrvEntries.entry(__VA_ARGS__)

QD_STATUS PQD_GetDeviceCount(ULONG* pCount) {
  DRV_FORWARD(GetDeviceCount, pGetDeviceCount, QD_DLL_OR_FUNCTION_NOT_FOUND, pCount);
}
QD_STATUS PQD_GetFirstDevicePosition(QD_POSITION* pPos) {
  DRV_FORWARD(GetFirstDevicePosition, pGetFirstDevicePosition, QD_DLL_OR_FUNCTION_NOT_FOUND, pPos);
}
QD_STATUS PQD_GetNextDevicePosition(QD_POSITION* pPos) {
  DRV_FORWARD(GetNextDevicePosition, pGetNextDevicePosition, QD_DLL_OR_FUNCTION_NOT_FOUND, pPos);
}
QD_STATUS PQD_GetDeviceInfo(QD_POSITION pos, QD_DEVICEINFO* pInfo) {
  DRV_FORWARD(GetDeviceInfo, pGetDeviceInfo, QD_DLL_OR_FUNCTION_NOT_FOUND, pos, pInfo);
}
QD_STATUS PQD_GetDeviceDetails(QD_DUID duid, void* pDetails) {
  DRV_FORWARD(GetDeviceDetails, pGetDeviceDetails, QD_DLL_OR_FUNCTION_NOT_FOUND, duid, pDetails);
}
QD_HANDLE PQD_RegisterEvent(QD_EVENT_REGISTRATION* pReg) {
  DRV_FORWARD(RegisterEvent, pRegisterEvent, QD_INVALID_HANDLE_VALUE, pReg);
}
QD_STATUS PQD_SetEventPropertyFlags(QD_HANDLE handle, ULONG flags) {
  DRV_FORWARD(SetEventPropertyFlags, pSetEventPropertyFlags, QD_DLL_OR_FUNCTION_NOT_FOUND, handle, flags);
}
QD_STATUS PQD_ClearEventPropertyFlags(QD_HANDLE handle, ULONG flags) {
  DRV_FORWARD(ClearEventPropertyFlags, pClearEventPropertyFlags, QD_DLL_OR_FUNCTION_NOT_FOUND, handle, flags);
}
QD_STATUS PQD_UnregisterEvent(QD_HANDLE handle) {
  DRV_FORWARD(UnregisterEvent, pUnregisterEvent, QD_DLL_OR_FUNCTION_NOT_FOUND, handle);
}
QD_STATUS PQD_DeviceControl(QD_DUID duid, QD_DEVICE_FUNCTION function, void* pData) {
  DRV_FORWARD(DeviceControl, pDeviceControl, QD_DLL_OR_FUNCTION_NOT_FOUND, duid, function, pData);
}
QD_STATUS PQD_GetDeviceName(QD_DUID duid, char* pName, ULONG size) {
  DRV_FORWARD(GetDeviceName, pGetDeviceName, QD_DLL_OR_FUNCTION_NOT_FOUND, duid, pName, size);
}
QD_STATUS PQD_GetDriverVersionString(char* pVersion, ULONG size) {
  DRV_FORWARD(GetDriverVersionString, pGetDriverVersionString, QD_DLL_OR_FUNCTION_NOT_FOUND, pVersion, size);
}
QD_STATUS PQD_Open() { DRV_FORWARD(Open, pOpen, QD_DLL_OR_FUNCTION_NOT_FOUND); }
QD_STATUS PQD_Close() { DRV_FORWARD(Close, pClose, QD_DLL_OR_FUNCTION_NOT_FOUND); }
