/*
 * Reads the utility's settings from the registry once, at construction, and keeps copies for the
 * getters. Machine values pass through MachineString and MachineNumber, which fall back to a
 * default when the key or the value is absent. The popup setting is the one value written back, at
 * a change and again at destruction. A single shared instance is made under a lock on first use
 * and lives until DeleteConfiguration. Log asks that instance for its path, so logging can be what
 * creates it.
 */
#include "Configuration.h"

#include <shlobj.h>

#include <cstdarg>
#include <cwchar>
#include <mutex>

#include "native/Native.h"

namespace qjcu {

namespace native = Tarvello::Native;

namespace {

// Guards creation and deletion of the pointer, not later use of the object. A std::mutex is not
// recursive, so the constructor and destructor, which run under it, must not call Log or
// GetConfiguration.
std::mutex g_configurationLock;
QJCUConfiguration* g_configuration = nullptr;

bool SameText(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

}  // namespace

QJCUConfiguration::QJCUConfiguration()
    : userKey_(native::NoKey()), machineKey_(native::NoKey()), hostAppPathKey_(native::NoKey()) {
  if (native::RegistryKeyExists(HKEY_LOCAL_MACHINE, names::kUtilityKey))
    machineKey_ = native::OpenRegistryKey(HKEY_LOCAL_MACHINE, names::kUtilityKey, KEY_READ);
  if (native::RegistryKeyExists(HKEY_LOCAL_MACHINE, names::kHostAppPathKey))
    hostAppPathKey_ = native::OpenRegistryKey(HKEY_LOCAL_MACHINE, names::kHostAppPathKey, KEY_READ);

  try {
    executablePath_ = native::GetModuleFilePath(nullptr);
  } catch (const native::Exception&) {
  }
  // The two values replace the module path only as a pair. They are joined without a separator, so
  // the folder value has to end in its own backslash.
  const std::wstring folder = MachineString(names::kExecutablePath, {}), file = MachineString(names::kExecutableName, {});
  if (!folder.empty() && !file.empty()) executablePath_ = folder + file;

  language_ = MachineString(names::kLanguage, names::kDefaultLanguage);
  removeGhostDevices_ = MachineNumber(names::kRemoveGhostDevices, 1) != 0;
  runInBackground_ = MachineNumber(names::kRunInBackground, 0) != 0;
  openLockTimeout_ = MachineNumber(names::kOpenLockTimeout, 60);
  noAnswerTimeout_ = MachineNumber(names::kNoAnswerTimeout, 60000);
  countDownTimeout_ = MachineNumber(names::kCountDownTimeout, 10);
  flavor_ = MachineString(names::kFlavor, names::kDefaultFlavor);
  channel_ = MachineString(names::kChannel, names::kDefaultChannel);

  std::wstring host;
  // An App Paths entry alone is not enough: the path read from it must also exist on disk.
  if (hostAppPathKey_ != native::NoKey() && native::ReadRegistryString(hostAppPathKey_, std::wstring(), host) && !host.empty())
    hostProgramInstalled_ = GetFileAttributesW(host.c_str()) != INVALID_FILE_ATTRIBUTES;

  // Needs flavor_ and language_ from above. SameText ignores case, so "mirenkai" with "enu" sets
  // both flags, while another flavour leaves both false whatever the language.
  mirenkaiFlavor_ = SameText(flavor_, L"Mirenkai");
  mirenkaiEnglish_ = mirenkaiFlavor_ && SameText(language_, L"ENU");
  quenmarkOnly_ = false;

  OpenUserKey();
  native::RegistryValue popup;
  // Only a stored 1 turns popup mode off; a missing value or, say, 2 reads as false.
  popupModeDisabled_ = userKey_ != native::NoKey() && native::ReadRegistryValue(userKey_, names::kDisablePopupMode, popup) &&
                       popup.GetDword() == 1;
}

QJCUConfiguration::~QJCUConfiguration() {
  native::CloseRegistryKey(machineKey_);
  native::CloseRegistryKey(userKey_);
  // Opened anew so that a per-user key deleted during the run is created again before the setting
  // is stored.
  OpenUserKey();
  if (userKey_ != native::NoKey()) native::WriteRegistryDword(userKey_, names::kDisablePopupMode, popupModeDisabled_ ? 1 : 0);
  native::CloseRegistryKey(userKey_);
  native::CloseRegistryKey(hostAppPathKey_);
}

void QJCUConfiguration::OpenUserKey() {
  if (native::RegistryKeyExists(HKEY_CURRENT_USER, names::kUtilityKey))
    userKey_ = native::OpenRegistryKey(HKEY_CURRENT_USER, names::kUtilityKey, KEY_ALL_ACCESS);
  else
    userKey_ = native::CreateRegistryKey(HKEY_CURRENT_USER, names::kUtilityKey, KEY_ALL_ACCESS, nullptr,
                                         REG_OPTION_NON_VOLATILE, nullptr, nullptr);
}

std::wstring QJCUConfiguration::MachineString(const wchar_t* name, const std::wstring& fallback) {
  std::wstring text = fallback;
  if (machineKey_ != native::NoKey()) native::ReadRegistryString(machineKey_, name, text);
  return text;
}

int QJCUConfiguration::MachineNumber(const wchar_t* name, int fallback) {
  native::RegistryValue value;
  if (machineKey_ == native::NoKey() || !native::ReadRegistryValue(machineKey_, name, value)) return fallback;
  // The DWORD is reinterpreted as signed: 0xFFFFFFFF comes back as -1.
  return static_cast<int>(value.GetDword());
}

void QJCUConfiguration::SetPopupModeDisabled(bool disabled) {
  popupModeDisabled_ = disabled;
  if (userKey_ != native::NoKey()) native::WriteRegistryDword(userKey_, names::kDisablePopupMode, disabled ? 1 : 0);
}

std::wstring QJCUConfiguration::GetProductVersion() {
  // A missing file and an unreadable version resource both give an empty string, so callers need
  // no handler for them.
  if (!IsExecutablePresent()) return {};
  try {
    return native::FileVersionInfo(executablePath_).GetString(L"ProductVersion");
  } catch (const native::Exception&) {
    return {};
  }
}

bool QJCUConfiguration::IsExecutablePresent() {
  return GetFileAttributesW(executablePath_.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring QJCUConfiguration::GetLogFilePath() {
  wchar_t folder[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
  return native::AddTrailingBackslash(folder) + names::kLogFile;
}

bool QJCUConfiguration::IsRetailChannel() { return SameText(channel_, L"RETAIL"); }

QJCUConfiguration* GetConfiguration() {
  std::lock_guard<std::mutex> lock(g_configurationLock);
  if (!g_configuration) g_configuration = new QJCUConfiguration();
  // The pointer stays owned here and dangles after DeleteConfiguration, so fetch it again instead
  // of keeping it.
  return g_configuration;
}

void DeleteConfiguration() {
  std::lock_guard<std::mutex> lock(g_configurationLock);
  delete g_configuration;
  g_configuration = nullptr;
}

void Log(const wchar_t* format, ...) {
  wchar_t text[1024];
  va_list args;
  va_start(args, format);
  vswprintf(text, 1024, format, args);
  va_end(args);
  native::WriteLogLine(GetConfiguration()->GetLogFilePath(), text);
}

}  // namespace qjcu
