/*
 * Changes services, registry values and files for a test and undoes the changes in destructors, so
 * a fixture has to outlive whatever reads its state. Registry changes go through SetValue under a
 * RegKeyTreeGuard made before the first write. HidService also works through the service control
 * manager, and its destructor removes the service before its member guards go. ClassFilters
 * collects guards as Set and Remove meet new keys, while WindowsFiles keeps old file contents in
 * memory. Failures come back as false, and HidService alone keeps a message as well.
 */
#include "ProbeFixtures.h"

#include "TestSupport.h"

namespace probefix {

using zephtest::Narrow;
using zephtest::RegKeyTreeGuard;
using zephtest::TestDir;

namespace {

// Ends in a backslash because ServiceKey appends the service name directly.
constexpr wchar_t kServicesKey[] = L"SYSTEM\\CurrentControlSet\\Services\\";
constexpr wchar_t kSvchostKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Svchost";

std::wstring ServiceKey(const std::wstring& name) { return kServicesKey + name; }

// A multi-string of the texts: each ended, and one more end.
std::wstring MultiString(const std::vector<std::wstring>& texts) {
  std::wstring out;
  // The terminator is added as a character: appending the literal L"\0" would add nothing. {"A",
  // "BC"} becomes A, 0, B, C, 0, 0: six characters. An empty list gives a single 0.
  for (const std::wstring& t : texts) out += t + L'\0';
  return out + L'\0';
}

// Creates the key, with any missing parents, or opens the existing one, so callers need not check
// for it first.
LSTATUS SetValue(const std::wstring& key, const wchar_t* name, DWORD type, const std::wstring& data) {
  HKEY k = nullptr;
  LSTATUS s = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr);
  if (s != ERROR_SUCCESS) return s;
  // The size is in bytes and must cover the terminators. A multi-string already counts its own in
  // size(), while other strings need one more: "AB" is stored as 3 characters, 6 bytes.
  const DWORD bytes = static_cast<DWORD>((type == REG_MULTI_SZ ? data.size() : data.size() + 1) * sizeof(wchar_t));
  s = RegSetValueExW(k, name, 0, type, reinterpret_cast<const BYTE*>(data.c_str()), bytes);
  RegCloseKey(k);
  return s;
}

// Waits (bounded) until the service reaches `state`; false on a failed query
// or when it never does.
bool WaitForState(SC_HANDLE service, DWORD state) {
  return zephtest::WaitFor([&] {
    SERVICE_STATUS s = {};
    return QueryServiceStatus(service, &s) && s.dwCurrentState == state;
  });
}

}  // namespace

HidService::HidService()
    : serviceKey_(HKEY_LOCAL_MACHINE, ServiceKey(kServiceName)), svchostKey_(HKEY_LOCAL_MACHINE, kSvchostKey) {}

// Members are destroyed after this body, so the two registry guards restore their keys once the
// service has been dealt with, even on the early returns. Without created_ there is no service of
// this fixture to delete, such as when CreateService failed because the name was taken.
HidService::~HidService() {
  if (!created_) return;
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return;
  if (SC_HANDLE service = OpenServiceW(manager, kServiceName, SERVICE_ALL_ACCESS)) {
    SERVICE_STATUS_PROCESS process = {};
    DWORD bytes = 0;
    QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&process), sizeof process, &bytes);
    SERVICE_STATUS s = {};
    // A service from RegisterStopped is normally stopped already and skips the control request. If
    // the query failed, the zeroed state is not SERVICE_STOPPED, so a stop is still tried, but the
    // process id stays 0 and nothing is killed.
    const bool stopped = process.dwCurrentState == SERVICE_STOPPED ||
                         (ControlService(service, SERVICE_CONTROL_STOP, &s) && WaitForState(service, SERVICE_STOPPED));
    // A service that would not stop is the test's own program: ended by its id.
    if (!stopped && process.dwProcessId) zephtest::KillProcessById(process.dwProcessId);
    // This only marks the service for deletion: it goes once it has stopped and the open handles
    // to it are closed.
    DeleteService(service);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

// Returns false so that callers can report and fail in one expression.
bool HidService::Fail(const std::string& what) {
  error_ = what + " (error " + std::to_string(GetLastError()) + ")";
  return false;
}

bool HidService::StartRunning() { return Start(nullptr, SERVICE_RUNNING); }
bool HidService::StartPending() { return Start(L"pending", SERVICE_START_PENDING); }

bool HidService::Start(const wchar_t* argument, DWORD state) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return Fail("OpenSCManager");
  // The quotes keep a folder with spaces from splitting the command line.
  const std::wstring image = L"\"" + TestDir() + L"hidservsvc.exe\"";
  SC_HANDLE service = CreateServiceW(manager, kServiceName, L"Human Interface Device Access", SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                     image.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  bool ok = service != nullptr;
  // Reported before the handles are closed, since a later call may overwrite the last error.
  if (!ok) Fail("CreateService");
  // Stays true once set: a second call that fails on the existing name must not stop the
  // destructor from deleting the first call's service.
  created_ = created_ || ok;
  const wchar_t* arguments[] = {argument};
  // The service's main function receives the service name as argv[0], so "pending" arrives there
  // as argv[1].
  if (ok && !StartServiceW(service, argument ? 1 : 0, argument ? arguments : nullptr)) ok = Fail("StartService");
  if (ok && !WaitForState(service, state)) ok = Fail("the service never reached its state");
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return ok;
}

bool HidService::RegisterStopped(DWORD start, bool listedInNetsvcs, const std::wstring& dll) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return Fail("OpenSCManager");
  SC_HANDLE service = CreateServiceW(manager, kServiceName, L"Human Interface Device Access", SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_SHARE_PROCESS, start, SERVICE_ERROR_NORMAL,
                                     L"%SystemRoot%\\System32\\svchost.exe -k netsvcs", nullptr, nullptr, nullptr,
                                     nullptr, nullptr);
  bool ok = service != nullptr;
  if (!ok) Fail("CreateService");
  created_ = created_ || ok;
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  if (!ok) return false;
  // The control manager keeps the path as given; the diagnostics expand it.
  const std::wstring key = ServiceKey(kServiceName);
  if (SetValue(key, L"ImagePath", REG_EXPAND_SZ, L"%SystemRoot%\\System32\\svchost.exe -k netsvcs") != ERROR_SUCCESS)
    return Fail("ImagePath");
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return Fail("service key");
  RegSetValueExW(k, L"Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&start), sizeof start);
  RegCloseKey(k);
  const std::wstring library = dll.empty() ? TestDir() + L"hidservdll.dll" : dll;
  if (SetValue(key + L"\\Parameters", L"ServiceDll", REG_EXPAND_SZ, library) != ERROR_SUCCESS)
    return Fail("Parameters");
  std::vector<std::wstring> netsvcs = {L"AudioSrv", L"Browser", L"CryptSvc"};
  // Placed in the middle: AudioSrv, Browser, HidServ, CryptSvc. SetValue then replaces the whole
  // list, which svchostKey_ has saved.
  if (listedInNetsvcs) netsvcs.insert(netsvcs.begin() + 2, kServiceName);
  if (SetValue(kSvchostKey, L"netsvcs", REG_MULTI_SZ, MultiString(netsvcs)) != ERROR_SUCCESS) return Fail("netsvcs");
  return true;
}

ClassFilters::~ClassFilters() {
  // Newest first, so that a key guarded twice comes back as it first was.
  while (!guards_.empty()) guards_.pop_back();
}

// guarded_[i] is the path of guards_[i], so both vectors must grow together. Registry names ignore
// case, hence _wcsicmp. Reusing the guard keeps a second Set from saving already changed values as
// the original, and unique_ptr keeps the returned reference valid when the vector grows.
RegKeyTreeGuard& ClassFilters::Guard(const std::wstring& path) {
  for (size_t i = 0; i < guarded_.size(); ++i)
    if (_wcsicmp(guarded_[i].c_str(), path.c_str()) == 0) return *guards_[i];
  guarded_.push_back(path);
  guards_.push_back(std::make_unique<RegKeyTreeGuard>(HKEY_LOCAL_MACHINE, path));
  return *guards_.back();
}

// Keys are guarded before they are written. A failure returns at once and leaves earlier writes in
// place until the destructor. An empty filter list still writes the value, with no names in it,
// unlike Remove.
bool ClassFilters::Set(const std::wstring& classGuid, const wchar_t* value, const std::vector<Filter>& filters) {
  const std::wstring classKey = L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + classGuid;
  Guard(classKey);
  std::vector<std::wstring> names;
  for (const Filter& f : filters) {
    names.push_back(f.name);
    const std::wstring key = ServiceKey(f.name);
    Guard(key);
    if (!f.imagePath.empty() && SetValue(key, L"ImagePath", REG_EXPAND_SZ, f.imagePath) != ERROR_SUCCESS) return false;
    if (!f.description.empty() && SetValue(key, L"Description", REG_SZ, f.description) != ERROR_SUCCESS) return false;
  }
  return SetValue(classKey, value, REG_MULTI_SZ, MultiString(names)) == ERROR_SUCCESS;
}

bool ClassFilters::Remove(const std::wstring& classGuid, const wchar_t* value) {
  const std::wstring classKey = L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + classGuid;
  Guard(classKey);
  const LSTATUS s = RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, classKey.c_str(), value);
  // A value that was already absent counts as removed.
  return s == ERROR_SUCCESS || s == ERROR_FILE_NOT_FOUND;
}

std::wstring WindowsFiles::Folder() {
  wchar_t folder[MAX_PATH] = {};
  const UINT n = GetSystemWindowsDirectoryW(folder, MAX_PATH);
  std::wstring out(folder, n);
  // The empty test must come first, as back() on an empty string is undefined.
  if (out.empty() || out.back() != L'\\') out += L'\\';
  return out;
}

WindowsFiles::~WindowsFiles() {
  // Backwards, so that a file written twice first gets its intermediate contents and then its
  // original ones, or is deleted if it did not exist at first.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->existed)
      zephtest::WriteFileBytes(it->path, it->bytes);
    else
      DeleteFileW(it->path.c_str());
  }
}

bool WindowsFiles::Write(const std::wstring& relative, const std::string& bytes) {
  const std::wstring path = Folder() + relative;
  const bool existed = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  // Recorded before the write, so that a write that fails halfway is undone too.
  saved_.push_back({path, existed, existed ? zephtest::ReadFileBytes(path) : std::string()});
  const size_t slash = relative.rfind(L'\\');
  // For "inf\setupapi.dev.log" this makes the "inf" folder. An existing folder makes the call fail
  // harmlessly, and missing parents above it are not created.
  if (slash != std::wstring::npos) CreateDirectoryW((Folder() + relative.substr(0, slash)).c_str(), nullptr);
  return zephtest::WriteFileBytes(path, bytes);
}

// The image paths come in two spellings, "\SystemRoot\..." and relative to the Windows folder, so
// readers meet both. The changes last as long as `filters` does.
bool SetSoundFilters(ClassFilters& filters) {
  const std::vector<Filter> hid = {
      {L"THidFilt", L"\\SystemRoot\\system32\\DRIVERS\\THidFilt.sys", L"Tarvello HID filter"},
      {L"TKbdFilt", L"system32\\DRIVERS\\TKbdFilt.sys", L"Tarvello keyboard filter"}};
  const std::vector<Filter> usb = {
      {L"TUsbFilt", L"\\SystemRoot\\system32\\DRIVERS\\TUsbFilt.sys", L"Tarvello USB filter"}};
  if (!filters.Set(kHidClass, L"UpperFilters", hid)) return false;
  if (!filters.Set(kUsbClass, L"UpperFilters", usb)) return false;
  return filters.Remove(kHidClass, L"LowerFilters") && filters.Remove(kUsbClass, L"LowerFilters");
}

}  // namespace probefix
