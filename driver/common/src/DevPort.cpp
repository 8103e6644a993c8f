#include "DevPort.h"

#include <atomic>
#include <mutex>

#include "DevPortSelect.h"

namespace {

template <typename Fn>
void BindByName(Fn& slot, HMODULE module, const char* name) {
  slot = module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

tDevPort g_systemPort;
std::once_flag g_systemOnce;
std::atomic<const tDevPort*> g_pPort{nullptr};

void BindSystem() {
  tDevPort& p = g_systemPort;
  // Loaded from the system folder only, and kept for the life of the process.
  HMODULE setupapi = LoadLibraryExW(L"setupapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  HMODULE cfgmgr = LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  HMODULE hid = LoadLibraryExW(L"hid.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  HMODULE user = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);

#define BIND(module, name) BindByName(p.p##name, module, #name)
  BIND(setupapi, SetupDiGetClassDevsA);
  BIND(setupapi, SetupDiEnumDeviceInterfaces);
  BIND(setupapi, SetupDiGetDeviceInterfaceDetailA);
  BIND(setupapi, SetupDiEnumDeviceInfo);
  BIND(setupapi, SetupDiGetDeviceInstanceIdA);
  BIND(setupapi, SetupDiGetDeviceRegistryPropertyA);
  BIND(setupapi, SetupDiDestroyDeviceInfoList);
  BIND(cfgmgr, CM_Get_Parent);
  BIND(cfgmgr, CM_Get_Depth);
  BIND(cfgmgr, CM_Get_Device_IDA);
  BIND(cfgmgr, CM_Locate_DevNodeA);
  BIND(cfgmgr, CMP_WaitNoPendingInstallEvents);

  BIND(kernel, CreateFileA);
  BIND(kernel, ReadFile);
  BIND(kernel, WriteFile);
  BIND(kernel, DeviceIoControl);
  BIND(kernel, GetOverlappedResult);
  BIND(kernel, CancelIo);

  BIND(user, RegisterDeviceNotificationA);
  BIND(user, UnregisterDeviceNotification);

  BIND(hid, HidD_GetPreparsedData);
  BIND(hid, HidD_FreePreparsedData);
  BIND(hid, HidD_GetAttributes);
  BIND(hid, HidD_GetSerialNumberString);
  BIND(hid, HidD_GetProductString);
  BIND(hid, HidD_GetHidGuid);
  BIND(hid, HidD_GetFeature);
  BIND(hid, HidD_SetFeature);
  BIND(hid, HidD_SetOutputReport);
  BIND(hid, HidD_GetInputReport);
  BIND(hid, HidP_GetCaps);
  BIND(hid, HidP_GetButtonCaps);
  BIND(hid, HidP_GetValueCaps);
  BIND(hid, HidP_GetUsages);
  BIND(hid, HidP_SetUsages);
  BIND(hid, HidP_UnsetUsages);
  BIND(hid, HidP_GetUsagesEx);
  BIND(hid, HidP_GetUsageValue);
  BIND(hid, HidP_GetLinkCollectionNodes);
  BIND(hid, HidP_GetSpecificButtonCaps);
  BIND(hid, HidP_TranslateUsagesToI8042ScanCodes);
#undef BIND
}

}  // namespace

const tDevPort* DevPortSystem() {
  std::call_once(g_systemOnce, BindSystem);
  return &g_systemPort;
}

const tDevPort* DevPort() {
  const tDevPort* p = g_pPort.load(std::memory_order_acquire);
  return p ? p : DevPortSelected();
}

void DevPortBind(const tDevPort* pPort) { g_pPort.store(pPort, std::memory_order_release); }
