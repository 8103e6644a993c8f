// Which binding the port takes when nothing was installed: the system's, or
// the test binding that the driver setting names. A real installation never
// has the setting; each copy of the port (every module that compiles in this
// library) reads it the same way, so all of them reach the same devices.
#include <mutex>
#include <string>

#include "DbgTrace.h"
#include "DevPortSelect.h"
#include "DrvSettings.h"

namespace {

// The binding with no devices, for a test binding that could not be set up.
HDEVINFO WINAPI NoneGetClassDevs(const GUID*, PCSTR, HWND, DWORD) {
  // The stubs set the last error before they return, because callers of the real functions read it
  // after a failure. A device set fails with INVALID_HANDLE_VALUE, not null.
  SetLastError(ERROR_DEVICE_NOT_CONNECTED);
  return INVALID_HANDLE_VALUE;
}
BOOL WINAPI NoneEnumInterfaces(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD, PSP_DEVICE_INTERFACE_DATA) {
  // This is the code of a normal end of enumeration, so a loop that starts at index 0 stops there
  // as it would on an empty list.
  SetLastError(ERROR_NO_MORE_ITEMS);
  return FALSE;
}
BOOL WINAPI NoneInterfaceDetail(HDEVINFO, PSP_DEVICE_INTERFACE_DATA, PSP_DEVICE_INTERFACE_DETAIL_DATA_A, DWORD, PDWORD,
                                PSP_DEVINFO_DATA) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
BOOL WINAPI NoneEnumDeviceInfo(HDEVINFO, DWORD, PSP_DEVINFO_DATA) {
  SetLastError(ERROR_NO_MORE_ITEMS);
  return FALSE;
}
BOOL WINAPI NoneInstanceId(HDEVINFO, PSP_DEVINFO_DATA, PSTR, DWORD, PDWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
BOOL WINAPI NoneRegistryProperty(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE, DWORD, PDWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
BOOL WINAPI NoneDestroy(HDEVINFO) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
HDEVINFO WINAPI NoneGetClassDevsW(const GUID*, PCWSTR, HWND, DWORD) {
  SetLastError(ERROR_DEVICE_NOT_CONNECTED);
  return INVALID_HANDLE_VALUE;
}
BOOL WINAPI NoneInterfaceDetailW(HDEVINFO, PSP_DEVICE_INTERFACE_DATA, PSP_DEVICE_INTERFACE_DETAIL_DATA_W, DWORD, PDWORD,
                                 PSP_DEVINFO_DATA) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
BOOL WINAPI NoneRegistryPropertyW(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE, DWORD, PDWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
HKEY WINAPI NoneInterfaceKey(HDEVINFO, PSP_DEVICE_INTERFACE_DATA, DWORD, REGSAM) {
  SetLastError(ERROR_INVALID_HANDLE);
  // The real function also reports failure by INVALID_HANDLE_VALUE, so a test against null would
  // miss it.
  return static_cast<HKEY>(INVALID_HANDLE_VALUE);
}
// The CM_ functions report through their return value, so these stubs leave the last error alone.
CONFIGRET WINAPI NoneParent(PDEVINST, DEVINST, ULONG) { return CR_NO_SUCH_DEVNODE; }
CONFIGRET WINAPI NoneDepth(PULONG, DEVINST, ULONG) { return CR_NO_SUCH_DEVNODE; }
CONFIGRET WINAPI NoneDeviceId(DEVINST, PSTR, ULONG, ULONG) { return CR_NO_SUCH_DEVNODE; }
CONFIGRET WINAPI NoneLocate(PDEVINST, DEVINSTID_A, ULONG) { return CR_NO_SUCH_DEVNODE; }
// Answers that no installation is pending, so a caller that waits for the system to settle goes on
// at once instead of running into its timeout.
DWORD WINAPI NoneWaitInstall(DWORD) { return WAIT_OBJECT_0; }
CONFIGRET WINAPI NoneRelative(PDEVINST, DEVINST, ULONG) { return CR_NO_SUCH_DEVNODE; }
CONFIGRET WINAPI NoneStatus(PULONG, PULONG, DEVINST, ULONG) { return CR_NO_SUCH_DEVNODE; }
CONFIGRET WINAPI NoneIdList(PCSTR, PCHAR, ULONG, ULONG) { return CR_NO_SUCH_DEVNODE; }
HANDLE WINAPI NoneCreateFile(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}
HANDLE WINAPI NoneCreateFileW(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}
BOOL WINAPI NoneRead(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
BOOL WINAPI NoneWrite(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
BOOL WINAPI NoneIoControl(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
BOOL WINAPI NoneResult(HANDLE, LPOVERLAPPED, LPDWORD, BOOL) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
BOOL WINAPI NoneCancel(HANDLE) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
HDEVNOTIFY WINAPI NoneRegister(HANDLE, LPVOID, DWORD) {
  SetLastError(ERROR_NOT_SUPPORTED);
  // Unlike the file and device-set stubs, failure is a null handle here.
  return nullptr;
}
BOOL WINAPI NoneUnregister(HDEVNOTIFY) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
BOOL WINAPI NoneRegisterRawInput(PCRAWINPUTDEVICE, UINT, UINT) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
UINT WINAPI NoneRawInputData(HRAWINPUT, UINT, LPVOID, PUINT, UINT) {
  SetLastError(ERROR_INVALID_HANDLE);
  // The raw input calls return a count or size, with 0 as a valid answer, so failure is the
  // largest UINT.
  return static_cast<UINT>(-1);
}
UINT WINAPI NoneRawInputDeviceInfo(HANDLE, UINT, LPVOID, PUINT) {
  SetLastError(ERROR_INVALID_HANDLE);
  return static_cast<UINT>(-1);
}

// The HID entries stay null: the table allows an unbound HID library.
const tDevPort g_nonePort = [] {
  // Zeroing first makes each entry that is not assigned below null. An entry added to the table
  // without a stub here would therefore be a null pointer for its callers.
  tDevPort p = {};
  p.pSetupDiGetClassDevsA = NoneGetClassDevs;
  p.pSetupDiEnumDeviceInterfaces = NoneEnumInterfaces;
  p.pSetupDiGetDeviceInterfaceDetailA = NoneInterfaceDetail;
  p.pSetupDiEnumDeviceInfo = NoneEnumDeviceInfo;
  p.pSetupDiGetDeviceInstanceIdA = NoneInstanceId;
  p.pSetupDiGetDeviceRegistryPropertyA = NoneRegistryProperty;
  p.pSetupDiDestroyDeviceInfoList = NoneDestroy;
  p.pSetupDiGetClassDevsW = NoneGetClassDevsW;
  p.pSetupDiGetDeviceInterfaceDetailW = NoneInterfaceDetailW;
  p.pSetupDiGetDeviceRegistryPropertyW = NoneRegistryPropertyW;
  p.pSetupDiOpenDeviceInterfaceRegKey = NoneInterfaceKey;
  p.pCM_Get_Parent = NoneParent;
  p.pCM_Get_Depth = NoneDepth;
  p.pCM_Get_Device_IDA = NoneDeviceId;
  p.pCM_Locate_DevNodeA = NoneLocate;
  p.pCMP_WaitNoPendingInstallEvents = NoneWaitInstall;
  // Child and sibling look-ups have the same signature and the same answer, so one stub serves
  // both.
  p.pCM_Get_Child = NoneRelative;
  p.pCM_Get_Sibling = NoneRelative;
  p.pCM_Get_DevNode_Status = NoneStatus;
  p.pCM_Get_Device_ID_ListA = NoneIdList;
  p.pCreateFileA = NoneCreateFile;
  p.pCreateFileW = NoneCreateFileW;
  p.pReadFile = NoneRead;
  p.pWriteFile = NoneWrite;
  p.pDeviceIoControl = NoneIoControl;
  p.pGetOverlappedResult = NoneResult;
  p.pCancelIo = NoneCancel;
  p.pRegisterDeviceNotificationA = NoneRegister;
  p.pRegisterDeviceNotificationW = NoneRegister;
  p.pUnregisterDeviceNotification = NoneUnregister;
  p.pRegisterRawInputDevices = NoneRegisterRawInput;
  p.pGetRawInputData = NoneRawInputData;
  p.pGetRawInputDeviceInfoA = NoneRawInputDeviceInfo;
  return p;
}();

// Accepts a drive path with at least one character after the root, or a network path.
// "C:\t\port.dll" passes; "port.dll", "C:port.dll" and "C:/t/port.dll" do not, nor do the "\\?\"
// and "\\.\" forms or a path with "\..\" inside.
bool IsFullPath(const std::string& path) {
  const bool drive = path.size() > 3 && isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\';
  const bool share = path.size() > 2 && path[0] == '\\' && path[1] == '\\' && path[2] != '?' && path[2] != '.';
  return (drive || share) && path.find("\\..\\") == std::string::npos;
}

// The setting's text: the environment first, then the machine's driver key.
bool ReadSetting(std::string* out) {
  char env[1024];
  const DWORD n = GetEnvironmentVariableA(DEVPORT_SETTING_ENV, env, sizeof env);
  // On success n is the length without the terminator; for a buffer that is too small it is the
  // size needed. An unset, empty or overlong variable thus falls through to the registry.
  if (n > 0 && n < sizeof env) {
    out->assign(env, n);
    return true;
  }
  char value[1024] = {};
  DWORD size = sizeof value - 1;
  // The type filter makes a value of another type fail like a missing one, and the caller then
  // sees no setting at all.
  if (RegGetValueA(HKEY_LOCAL_MACHINE, ZEPH_REGISTRY_KEY, DEVPORT_SETTING, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS)
    return false;
  out->assign(value);
  return true;
}

// Written only inside the call_once below, which also makes the value visible to threads that did
// not run it.
const tDevPort* g_selected = nullptr;
std::once_flag g_selectOnce;

}  // namespace

// The table is static, so the pointer stays valid as long as this module is loaded.
const tDevPort* DevPortNone() { return &g_nonePort; }

// Splits the setting at the first bar: "C:\t\port.dll|two mice" gives the path "C:\t\port.dll" and
// the argument "two mice". Each failure ends in the binding without devices, not in the system's,
// so a mistyped test setting never reaches real hardware. A null or empty setting fails the path
// check and ends there too.
const tDevPort* DevPortFromSetting(const char* sSetting) {
  const std::string setting = sSetting ? sSetting : "";
  const size_t bar = setting.find('|');
  // Without a bar the count is npos and the path is the whole setting.
  const std::string path = setting.substr(0, bar);
  const std::string argument = bar == std::string::npos ? std::string() : setting.substr(bar + 1);
  if (!IsFullPath(path)) {
    QD_ERROR("DevPort - %s '%s' is not a full path: no devices.", DEVPORT_SETTING, path.c_str());
    return DevPortNone();
  }
  // One wide character per byte is enough for text in the ANSI code page, plus one for the
  // terminator, which the length of -1 below includes in the conversion.
  std::wstring wide(path.size() + 1, L'\0');
  const int chars = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  // The library's own folder serves its dependencies; no search path is used.
  HMODULE library = chars > 0 ? LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH) : nullptr;
  if (library == nullptr) {
    QD_ERROR("DevPort - %s '%s' not loaded (%d): no devices.", DEVPORT_SETTING, path.c_str(),
             static_cast<int>(GetLastError()));
    return DevPortNone();
  }
  auto table = reinterpret_cast<PFN_DEVPORT_TABLE>(reinterpret_cast<void*>(GetProcAddress(library, DEVPORT_TABLE_EXPORT)));
  // The size and layout value let the library refuse a port built with another table, by returning
  // null. The argument text lives only until this function returns, so the library must copy what
  // it wants to keep.
  const tDevPort* pPort = table ? table(sizeof(tDevPort), DevPortLayout(), argument.c_str()) : nullptr;
  if (pPort == nullptr) {
    // The library stays loaded: another copy of the port may hold its table.
    QD_ERROR("DevPort - '%s' gave no table of this layout for '%s': no devices.", path.c_str(), argument.c_str());
    return DevPortNone();
  }
  QD_TRACE("DevPort - bound to '%s' (%s).", path.c_str(), argument.c_str());
  // The table belongs to the library, which this function never unloads, so the pointer can be
  // kept.
  return pPort;
}

// The first call decides for good: a later change to the environment or registry has no effect on
// this copy. Concurrent first callers wait for the decision.
const tDevPort* DevPortSelected() {
  std::call_once(g_selectOnce, [] {
    std::string setting;
    // Only a missing setting selects the system's devices. A setting that is present but unusable
    // gives the binding without devices.
    g_selected = ReadSetting(&setting) ? DevPortFromSetting(setting.c_str()) : DevPortSystem();
  });
  return g_selected;
}
