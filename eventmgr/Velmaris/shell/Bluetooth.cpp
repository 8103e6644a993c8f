#include "Bluetooth.h"

#include <shellapi.h>

#include <vector>

#include "FileName.h"
#include "Launch.h"
#include "ProcAddress.h"
#include "VerInfo.h"

namespace velmaris {

namespace {

cBluetoothInterface* g_bluetooth = nullptr;
HANDLE g_wizardThread = nullptr;

// A string value of HKLM of any length; false when missing or not a string.
bool ReadMachineString(const wchar_t* path, const wchar_t* name, std::wstring& out) {
  out.clear();
  DWORD bytes = 0;
  const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, path, name, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return false;
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1);
  bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_LOCAL_MACHINE, path, name, flags, nullptr, buffer.data(), &bytes) != ERROR_SUCCESS) return false;
  out = buffer.data();
  return true;
}

// A path the system's calls can take whole; a longer one loads nothing
// rather than a cut one.
HMODULE LoadWholePath(const std::wstring& path) {
  if (path.empty() || path.size() >= MAX_PATH) return nullptr;
  return ::LoadLibraryW(path.c_str());
}

DWORD WINAPI BluetoothWizardThreadProc(void*) {
  const Text wizard = CFileName(static_cast<HMODULE>(nullptr), L"BtPairWiz", L".exe").c_str();
  if (CFileName::FileExists(wizard.c_str())) ShellOpenWithFocus(wizard.c_str(), L"", nullptr, true);
  return 0;
}

}  // namespace

cBluetoothInterface::~cBluetoothInterface() {
  if (m_module) ::FreeLibrary(m_module);
}

bool cBluetoothInterface::LoadLibrary() {
  std::wstring folder;
  if (ReadMachineString(L"SOFTWARE\\Tarvello\\Bluetooth", L"Path", folder)) m_module = LoadWholePath(folder + L"\\TBTServ.dll");
  std::wstring named;
  if (!m_module &&
      ReadMachineString(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify\\TBTServ", L"DllName", named))
    m_module = LoadWholePath(named);
  if (!m_module) return false;
  m_isAvailable = BindExport<AvailableFunction>(m_module, "QVBT_IsBluetoothAvailable");
  m_selectDevice = BindExport<FARPROC>(m_module, "QVBT_SelectDevice");
  return m_isAvailable && m_selectDevice;
}

ULONG cBluetoothInterface::GetBluetoothState() {
  if (!m_isAvailable) return 0;
  BYTE record[96] = {};
  const ULONG size = sizeof record;
  memcpy(record, &size, sizeof size);
  ULONG state = 0;
  m_isAvailable(record, &state);
  return state;
}

bool cBluetoothInterface::StartBluetoothWizard() {
  if (g_wizardThread) {
    if (::WaitForSingleObject(g_wizardThread, 25) == WAIT_TIMEOUT) return false;
    ::CloseHandle(g_wizardThread);
  }
  g_wizardThread = ::CreateThread(nullptr, 0, &BluetoothWizardThreadProc, nullptr, 0, nullptr);
  return false;
}

HANDLE cBluetoothInterface::WizardThread() { return g_wizardThread; }

bool cBluetoothInterface::OpenBluetoothPlaces() {
  return ShellOpenWithFocus(L"Explorer.exe", L"::{6af09ec9-b429-11d4-a1fb-0090960218cb}", nullptr, true);
}

Text BluetoothResourcesDefaultUrl() {
  std::wstring url;
  if (ReadMachineString(L"Software\\Tarvello\\Velmaris", L"BluetoothResourcesURL", url) && !url.empty())
    return url.c_str();
  return L"http://" + CSWandDeviceInfo::s_strKeytideURL1 + L"/re.php?B=10002";
}

void cBluetoothInterface::OpenBluetoothResources() {
  constexpr wchar_t kId[] = L"IDS_BLUETOOTH_RESOURCES_URL_2";
  Text url = m_texts ? m_texts(kId) : Text();
  if (url.empty() || url == kId) url = BluetoothResourcesDefaultUrl();
  const Text query = CSWandDeviceInfo().search(url);
  if (!query.empty()) url = url.substr(0, url.find(L'?')) + query;
  ShellOpenWithFocus(url.c_str(), L"", nullptr, true);
}

bool CreateBluetoothInterface(cBluetoothInterface::TextSource texts) {
  if (g_bluetooth) return false;
  g_bluetooth = new cBluetoothInterface(std::move(texts));
  return g_bluetooth->LoadLibrary();
}

void DestroyBluetoothInterface() {
  delete g_bluetooth;
  g_bluetooth = nullptr;
  // A wizard start still running ends on its own; only the handle goes.
  if (g_wizardThread) ::CloseHandle(g_wizardThread);
  g_wizardThread = nullptr;
}

cBluetoothInterface* GetBluetoothObject() { return g_bluetooth; }

}  // namespace velmaris
