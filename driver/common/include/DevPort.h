// The one door through which the driver layer reaches devices and kernel
// drivers. Everything above this table is the same whether the devices are
// real or simulated: by default the table is bound to the system; another
// binding (an in-process fake in unit tests, the simulated device world) is
// installed with DevPortBind and needs no change above it.
#pragma once

#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <dbt.h>
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

// The port's entries, each once: X(library, function, slot). `library` is the
// system library the system binding takes it from; `slot` names the entry's
// DevMgrApi slot (without the leading "p") where the modules get it, or `_`
// where they do not. The HID and configuration-manager lists are in the
// order of their DevMgrApi slots (27 to 42 and 44 to 48).
#define DEVPORT_SETUP_ENTRIES(X)                         \
  X(setupapi, SetupDiGetClassDevsA, _)                   \
  X(setupapi, SetupDiEnumDeviceInterfaces, _)            \
  X(setupapi, SetupDiGetDeviceInterfaceDetailA, _)       \
  X(setupapi, SetupDiEnumDeviceInfo, _)                  \
  X(setupapi, SetupDiGetDeviceInstanceIdA, _)            \
  X(setupapi, SetupDiGetDeviceRegistryPropertyA, _)      \
  X(setupapi, SetupDiDestroyDeviceInfoList, _)         \
  X(setupapi, SetupDiGetClassDevsW, _)                   \
  X(setupapi, SetupDiGetDeviceInterfaceDetailW, _)       \
  X(setupapi, SetupDiGetDeviceRegistryPropertyW, _)      \
  X(setupapi, SetupDiOpenDeviceInterfaceRegKey, _)

#define DEVPORT_CM_ENTRIES(X)                                               \
  X(cfgmgr, CM_Get_Parent, CM_Get_Parent)                                   \
  X(cfgmgr, CM_Get_Depth, CM_Get_Depth)                                     \
  X(cfgmgr, CM_Get_Device_IDA, CM_Get_Device_ID)                            \
  X(cfgmgr, CM_Locate_DevNodeA, CM_Locate_DevNode)                          \
  X(cfgmgr, CMP_WaitNoPendingInstallEvents, CMP_WaitNoPendingInstallEvents)

// Configuration-manager entries of the device-tree walks that the modules do
// not get: children, siblings, node state and bus relations.
#define DEVPORT_CM_TREE_ENTRIES(X)      \
  X(cfgmgr, CM_Get_Child, _)            \
  X(cfgmgr, CM_Get_Sibling, _)          \
  X(cfgmgr, CM_Get_DevNode_Status, _)   \
  X(cfgmgr, CM_Get_Device_ID_ListA, _)

// Opening a device interface and overlapped I/O on it. The handles are real
// handles, so CloseHandle and the wait functions stay the system's.
#define DEVPORT_IO_ENTRIES(X)            \
  X(kernel, CreateFileA, _)              \
  X(kernel, CreateFileW, _)              \
  X(kernel, ReadFile, _)                 \
  X(kernel, WriteFile, _)                \
  X(kernel, DeviceIoControl, _)          \
  X(kernel, GetOverlappedResult, _)      \
  X(kernel, CancelIo, _)                 \
  X(user, RegisterDeviceNotificationA, _) \
  X(user, RegisterDeviceNotificationW, _) \
  X(user, UnregisterDeviceNotification, _)

// The HID entries the modules get, in slot order.
#define DEVPORT_HID_SLOT_ENTRIES(X)                                                   \
  X(hid, HidD_GetPreparsedData, HidD_GetPreparsedData)                                \
  X(hid, HidD_FreePreparsedData, HidD_FreePreparsedData)                              \
  X(hid, HidD_GetAttributes, HidD_GetAttributes)                                      \
  X(hid, HidD_GetSerialNumberString, HidD_GetSerialNumberString)                      \
  X(hid, HidD_GetHidGuid, HidD_GetHidGuid)                                            \
  X(hid, HidP_GetCaps, HidP_GetCaps)                                                  \
  X(hid, HidP_GetButtonCaps, HidP_GetButtonCaps)                                      \
  X(hid, HidP_GetValueCaps, HidP_GetValueCaps)                                        \
  X(hid, HidP_GetUsages, HidP_GetUsages)                                              \
  X(hid, HidP_SetUsages, HidP_SetUsages)                                              \
  X(hid, HidP_UnsetUsages, HidP_UnsetUsages)                                          \
  X(hid, HidP_GetUsagesEx, HidP_GetUsagesEx)                                          \
  X(hid, HidP_GetUsageValue, HidP_GetUsageValue)                                      \
  X(hid, HidP_GetLinkCollectionNodes, HidP_GetLinkCollectionNodes)                    \
  X(hid, HidP_GetSpecificButtonCaps, HidP_GetSpecificButtonCaps)                      \
  X(hid, HidP_TranslateUsagesToI8042ScanCodes, HidP_TranslateUsagesToI8042ScanCodes)

// HID entries of the port that the modules do not get.
#define DEVPORT_HID_ENTRIES(X)             \
  X(hid, HidD_GetProductString, _)         \
  X(hid, HidD_GetIndexedString, _)         \
  X(hid, HidD_GetFeature, _)               \
  X(hid, HidD_SetFeature, _)               \
  X(hid, HidD_SetOutputReport, _)          \
  X(hid, HidD_GetInputReport, _)

// Raw mouse input of the main process's cursor cohabitation monitor: which
// mouse moved is a property of the device world.
#define DEVPORT_RAWINPUT_ENTRIES(X)    \
  X(user, RegisterRawInputDevices, _)  \
  X(user, GetRawInputData, _)          \
  X(user, GetRawInputDeviceInfoA, _)

// Every entry of the port.
#define DEVPORT_ENTRIES(X)   \
  DEVPORT_SETUP_ENTRIES(X)   \
  DEVPORT_CM_ENTRIES(X)      \
  DEVPORT_CM_TREE_ENTRIES(X) \
  DEVPORT_IO_ENTRIES(X)      \
  DEVPORT_HID_SLOT_ENTRIES(X) \
  DEVPORT_HID_ENTRIES(X)     \
  DEVPORT_RAWINPUT_ENTRIES(X)

// The HID library is bound by name; any entry may be null when not bound.
struct tDevPort {
#define DEVPORT_FIELD(library, name, slot) decltype(&::name) p##name;
  DEVPORT_ENTRIES(DEVPORT_FIELD)
#undef DEVPORT_FIELD
};

// The binding in force; never null. Until DevPortBind installs one, the
// binding is chosen once, at the first call: the system's, unless the driver
// setting "SimulatedDevicePort" (machine-wide under the driver key; the
// environment variable ZEPH_SIMULATED_DEVICE_PORT overrides it for a process
// tree) names a test binding as "<full path of its library>|<argument>". The
// library is loaded from that path only and gives its table through
// DEVPORT_TABLE_EXPORT; when that fails the error is traced and the port
// answers with no devices, never with the system's.
const tDevPort* DevPort();
// The system binding (bound on first use; entries the system lacks are null).
const tDevPort* DevPortSystem();
// Installs another binding for this module; nullptr returns to the system.
void DevPortBind(const tDevPort* pPort);

constexpr char DEVPORT_SETTING[] = "SimulatedDevicePort";
constexpr char DEVPORT_SETTING_ENV[] = "ZEPH_SIMULATED_DEVICE_PORT";
// The layout of this build's table: a fingerprint of its entries' names in
// order, so that a library built from another list is refused.
constexpr ULONG DevPortLayout() {
  constexpr const char* names[] = {
#define DEVPORT_NAME(library, name, slot) #name,
      DEVPORT_ENTRIES(DEVPORT_NAME)
#undef DEVPORT_NAME
  };
  ULONG hash = 2166136261u;
  for (const char* name : names) {
    for (const char* c = name; *c; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    hash = (hash ^ ';') * 16777619u;
  }
  return hash;
}
// const tDevPort* DEVPORT_TABLE_EXPORT(ULONG cbTable, ULONG ulLayout, const
// char* sArgument): the library's table when cbTable and ulLayout are its
// own sizeof(tDevPort) and DevPortLayout(), else null.
constexpr char DEVPORT_TABLE_EXPORT[] = "ZephSimPortTable";
typedef const tDevPort* (*PFN_DEVPORT_TABLE)(ULONG cbTable, ULONG ulLayout, const char* sArgument);

// The binding of a setting's text, as DevPort chooses it (exposed for tests):
// the library's table, else the binding with no devices.
const tDevPort* DevPortFromSetting(const char* sSetting);
// The binding with no devices: walks find nothing, opens fail.
const tDevPort* DevPortNone();
