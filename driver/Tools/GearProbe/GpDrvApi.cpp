// Binding of the driver client interface. The library is looked for once;
// whether or not it loads, nothing is reported here: the wrappers' fixed
// status shows it at the first call.
#include "GpDrvApi.h"

#include <cstring>

#include "BindByName.h"
#include "GearProbe.h"

typedef QD_STATUS (*PFN_QD_SetEventPropertyFlags)(QD_HANDLE, ULONG);
typedef QD_STATUS (*PFN_QD_ClearEventPropertyFlags)(QD_HANDLE, ULONG);

namespace {

struct tBinding {
  LONG bBound = 0;
  PFN_QD_GetDeviceCount pGetDeviceCount = nullptr;
  PFN_QD_GetFirstDevicePosition pGetFirstDevicePosition = nullptr;
  PFN_QD_GetNextDevicePosition pGetNextDevicePosition = nullptr;
  PFN_QD_GetDeviceInfo pGetDeviceInfo = nullptr;
  PFN_QD_GetDeviceDetails pGetDeviceDetails = nullptr;
  PFN_QD_RegisterEvent pRegisterEvent = nullptr;
  PFN_QD_SetEventPropertyFlags pSetEventPropertyFlags = nullptr;
  PFN_QD_ClearEventPropertyFlags pClearEventPropertyFlags = nullptr;
  PFN_QD_UnregisterEvent pUnregisterEvent = nullptr;
  PFN_QD_DeviceControl pDeviceControl = nullptr;
  PFN_QD_GetDeviceName pGetDeviceName = nullptr;
  PFN_QD_GetDriverVersionString pGetDriverVersionString = nullptr;
  PFN_QD_Open pOpen = nullptr;
  PFN_QD_Close pClose = nullptr;
  PFN_QD_GetFeatureList pGetFeatureList = nullptr;
  PFN_QD_GetFeatureInfo pGetFeatureInfo = nullptr;
};
tBinding g_Binding;

// "Path" into the folder's buffer; false when the key or the value is
// missing (an empty folder), *pbTooLong when it does not fit.
bool ReadZephFolder(char (&sFolder)[MAX_PATH + 1], bool* pbTooLong) {
  sFolder[0] = '\0';
  *pbTooLong = false;
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, GP_ZEPH_KEY, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  const LONG result = ReadZephPathValue(hKey, sFolder, &type);
  RegCloseKey(hKey);
  if (result == ERROR_MORE_DATA) *pbTooLong = true;
  return result == ERROR_SUCCESS;
}

}  // namespace

LONG ReadZephPathValue(HKEY hKey, char (&sFolder)[MAX_PATH + 1], DWORD* pType) {
  DWORD cb = MAX_PATH;
  const LONG result = RegQueryValueExA(hKey, "Path", nullptr, pType, reinterpret_cast<BYTE*>(sFolder), &cb);
  sFolder[result == ERROR_SUCCESS && cb <= MAX_PATH ? cb : 0] = '\0';
  return result;
}

bool ZephLibraryFileName(const char* sFolder, char (&sFile)[MAX_PATH]) {
  const size_t length = strlen(sFolder);
  const bool bSeparator = length > 0 && sFolder[length - 1] != '\\';
  const int n = snprintf(sFile, sizeof sFile, "%s%s%s", sFolder, bSeparator ? "\\" : "", GP_ZEPH_LIBRARY);
  if (n < 0 || static_cast<size_t>(n) >= sizeof sFile) {
    sFile[0] = '\0';
    return false;
  }
  return true;
}

void DrvApi_Load() {
  if (g_Binding.bBound) return;
  g_Binding.bBound = 1;
  char sFolder[MAX_PATH + 1];
  bool bTooLong = false;
  ReadZephFolder(sFolder, &bTooLong);
  char sFile[MAX_PATH];
  if (bTooLong || !ZephLibraryFileName(sFolder, sFile)) return;
  // A bare name is looked for in the program's and the system's folders
  // only: one of that name planted in the current folder or on the path
  // must not be loaded.
  HMODULE hApi = sFolder[0] ? LoadLibraryA(sFile) : LoadLibraryExA(sFile, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!hApi) return;
  BindByName(g_Binding.pGetDeviceCount, hApi, "QD_GetDeviceCount");
  BindByName(g_Binding.pGetFirstDevicePosition, hApi, "QD_GetFirstDevicePosition");
  BindByName(g_Binding.pGetNextDevicePosition, hApi, "QD_GetNextDevicePosition");
  BindByName(g_Binding.pGetDeviceInfo, hApi, "QD_GetDeviceInfo");
  BindByName(g_Binding.pGetDeviceDetails, hApi, "QD_GetDeviceDetails");
  BindByName(g_Binding.pRegisterEvent, hApi, "QD_RegisterEvent");
  BindByName(g_Binding.pSetEventPropertyFlags, hApi, "QD_SetEventPropertyFlags");
  BindByName(g_Binding.pClearEventPropertyFlags, hApi, "QD_ClearEventPropertyFlags");
  BindByName(g_Binding.pUnregisterEvent, hApi, "QD_UnregisterEvent");
  BindByName(g_Binding.pDeviceControl, hApi, "QD_DeviceControl");
  BindByName(g_Binding.pGetDeviceName, hApi, "QD_GetDeviceName");
  BindByName(g_Binding.pGetDriverVersionString, hApi, "QD_GetDriverVersionString");
  BindByName(g_Binding.pOpen, hApi, "QD_Open");
  BindByName(g_Binding.pClose, hApi, "QD_Close");
  BindByName(g_Binding.pGetFeatureList, hApi, "QD_GetFeatureList");
  BindByName(g_Binding.pGetFeatureInfo, hApi, "QD_GetFeatureInfo");
}

// The bound function with the caller's arguments, else the fixed answer.
#define GP_FORWARD(entry, fixed, ...)        \
  DrvApi_Load();                             \
  if (!g_Binding.entry) return fixed;        \
  return g_Binding.entry(__VA_ARGS__)

QD_STATUS PQD_GetDeviceCount(ULONG* pCount) { GP_FORWARD(pGetDeviceCount, QD_DLL_OR_FUNCTION_NOT_FOUND, pCount); }
QD_STATUS PQD_GetFirstDevicePosition(QD_POSITION* pPos) {
  GP_FORWARD(pGetFirstDevicePosition, QD_DLL_OR_FUNCTION_NOT_FOUND, pPos);
}
QD_STATUS PQD_GetNextDevicePosition(QD_POSITION* pPos) {
  GP_FORWARD(pGetNextDevicePosition, QD_DLL_OR_FUNCTION_NOT_FOUND, pPos);
}
QD_STATUS PQD_GetDeviceInfo(QD_POSITION pos, QD_DEVICEINFO* pInfo) {
  GP_FORWARD(pGetDeviceInfo, QD_DLL_OR_FUNCTION_NOT_FOUND, pos, pInfo);
}
QD_STATUS PQD_GetDeviceDetails(QD_DUID duid, void* pDetails) {
  GP_FORWARD(pGetDeviceDetails, QD_DLL_OR_FUNCTION_NOT_FOUND, duid, pDetails);
}
QD_HANDLE PQD_RegisterEvent(QD_EVENT_REGISTRATION* pReg) { GP_FORWARD(pRegisterEvent, QD_INVALID_HANDLE_VALUE, pReg); }
QD_STATUS PQD_SetEventPropertyFlags(QD_HANDLE handle, ULONG flags) {
  GP_FORWARD(pSetEventPropertyFlags, QD_DLL_OR_FUNCTION_NOT_FOUND, handle, flags);
}
QD_STATUS PQD_ClearEventPropertyFlags(QD_HANDLE handle, ULONG flags) {
  GP_FORWARD(pClearEventPropertyFlags, QD_DLL_OR_FUNCTION_NOT_FOUND, handle, flags);
}
QD_STATUS PQD_UnregisterEvent(QD_HANDLE handle) {
  GP_FORWARD(pUnregisterEvent, QD_DLL_OR_FUNCTION_NOT_FOUND, handle);
}
QD_STATUS PQD_DeviceControl(QD_DUID duid, QD_DEVICE_FUNCTION function, void* pData) {
  GP_FORWARD(pDeviceControl, QD_DLL_OR_FUNCTION_NOT_FOUND, duid, function, pData);
}
QD_STATUS PQD_GetDeviceName(QD_DUID duid, char* pName, ULONG size) {
  GP_FORWARD(pGetDeviceName, QD_DLL_OR_FUNCTION_NOT_FOUND, duid, pName, size);
}
QD_STATUS PQD_GetDriverVersionString(char* pVersion, ULONG size) {
  GP_FORWARD(pGetDriverVersionString, QD_DLL_OR_FUNCTION_NOT_FOUND, pVersion, size);
}
QD_STATUS PQD_Open() { GP_FORWARD(pOpen, QD_DLL_OR_FUNCTION_NOT_FOUND); }
QD_STATUS PQD_Close() { GP_FORWARD(pClose, QD_DLL_OR_FUNCTION_NOT_FOUND); }
QD_STATUS PQD_GetFeatureList(QD_DEVICE_MODEL model, QD_FEATURE_ID* pList, ULONG* pCount) {
  GP_FORWARD(pGetFeatureList, QD_DLL_OR_FUNCTION_NOT_FOUND, model, pList, pCount);
}
QD_STATUS PQD_GetFeatureInfo(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, QD_FEATURE_INFO* pInfo, ULONG* pSize) {
  GP_FORWARD(pGetFeatureInfo, QD_DLL_OR_FUNCTION_NOT_FOUND, model, feature, pInfo, pSize);
}
