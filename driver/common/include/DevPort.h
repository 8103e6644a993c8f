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

#define DEVPORT_FN(name) decltype(&::name) p##name

struct tDevPort {
  // Setup API and configuration manager: device discovery and the device tree.
  DEVPORT_FN(SetupDiGetClassDevsA);
  DEVPORT_FN(SetupDiEnumDeviceInterfaces);
  DEVPORT_FN(SetupDiGetDeviceInterfaceDetailA);
  DEVPORT_FN(SetupDiEnumDeviceInfo);
  DEVPORT_FN(SetupDiGetDeviceInstanceIdA);
  DEVPORT_FN(SetupDiGetDeviceRegistryPropertyA);
  DEVPORT_FN(SetupDiDestroyDeviceInfoList);
  DEVPORT_FN(CM_Get_Parent);
  DEVPORT_FN(CM_Get_Depth);
  DEVPORT_FN(CM_Get_Device_IDA);
  DEVPORT_FN(CM_Locate_DevNodeA);
  DEVPORT_FN(CMP_WaitNoPendingInstallEvents);

  // Opening a device interface and overlapped I/O on it. The handles are
  // real handles, so CloseHandle and the wait functions stay the system's.
  DEVPORT_FN(CreateFileA);
  DEVPORT_FN(ReadFile);
  DEVPORT_FN(WriteFile);
  DEVPORT_FN(DeviceIoControl);
  DEVPORT_FN(GetOverlappedResult);
  DEVPORT_FN(CancelIo);

  // Device-change notifications for windows.
  DEVPORT_FN(RegisterDeviceNotificationA);
  DEVPORT_FN(UnregisterDeviceNotification);

  // The HID library, bound by name; any entry may be null when not bound.
  DEVPORT_FN(HidD_GetPreparsedData);
  DEVPORT_FN(HidD_FreePreparsedData);
  DEVPORT_FN(HidD_GetAttributes);
  DEVPORT_FN(HidD_GetSerialNumberString);
  DEVPORT_FN(HidD_GetProductString);
  DEVPORT_FN(HidD_GetHidGuid);
  DEVPORT_FN(HidD_GetFeature);
  DEVPORT_FN(HidD_SetFeature);
  DEVPORT_FN(HidD_SetOutputReport);
  DEVPORT_FN(HidD_GetInputReport);
  DEVPORT_FN(HidP_GetCaps);
  DEVPORT_FN(HidP_GetButtonCaps);
  DEVPORT_FN(HidP_GetValueCaps);
  DEVPORT_FN(HidP_GetUsages);
  DEVPORT_FN(HidP_SetUsages);
  DEVPORT_FN(HidP_UnsetUsages);
  DEVPORT_FN(HidP_GetUsagesEx);
  DEVPORT_FN(HidP_GetUsageValue);
  DEVPORT_FN(HidP_GetLinkCollectionNodes);
  DEVPORT_FN(HidP_GetSpecificButtonCaps);
  DEVPORT_FN(HidP_TranslateUsagesToI8042ScanCodes);
};

#undef DEVPORT_FN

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
// const tDevPort* DEVPORT_TABLE_EXPORT(ULONG cbTable, const char* sArgument):
// the library's table when cbTable is its own sizeof(tDevPort), else null.
constexpr char DEVPORT_TABLE_EXPORT[] = "ZephSimPortTable";
typedef const tDevPort* (*PFN_DEVPORT_TABLE)(ULONG cbTable, const char* sArgument);

// The binding of a setting's text, as DevPort chooses it (exposed for tests):
// the library's table, else the binding with no devices.
const tDevPort* DevPortFromSetting(const char* sSetting);
// The binding with no devices: walks find nothing, opens fail.
const tDevPort* DevPortNone();
