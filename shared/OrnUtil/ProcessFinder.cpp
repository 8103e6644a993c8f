#include "ProcessFinder.h"

#include <mutex>
#include <vector>

#include "FileName.h"
#include "OSInfo.h"
#include "ProcAddress.h"

std::unique_ptr<CProcessFinder> CProcessFinder::s_pInstance;

namespace {
std::mutex g_instanceLock;
// The finder of the name form that the first caller did not ask for.
std::unique_ptr<CProcessFinder> g_otherForm;
}  // namespace

CProcessFinder::CProcessFinder() = default;
CProcessFinder::~CProcessFinder() = default;

// One finder per name form: a caller that compares names with ".exe" must
// not get the stripped names an earlier caller asked for, or the reverse.
CProcessFinder* CProcessFinder::Instance(bool stripExtension) {
  std::lock_guard<std::mutex> hold(g_instanceLock);
  if (!s_pInstance) {
    s_pInstance.reset(Instantiate(stripExtension));
    return s_pInstance.get();
  }
  if (s_pInstance->m_stripExtension == stripExtension) return s_pInstance.get();
  if (!g_otherForm) g_otherForm.reset(Instantiate(stripExtension));
  return g_otherForm.get();
}

CProcessFinder* CProcessFinder::Instantiate(bool stripExtension) {
  OSInfo info;
  CProcessFinder* finder;
  if (info.useVxdDriver())
    finder = new (std::nothrow) CProcessFinder95;
  else if (info.version() == OSInfo::OS_NT4)
    finder = new (std::nothrow) CProcessFinderNT;
  else
    finder = new (std::nothrow) CProcessFinder2kPlus;
  if (finder) finder->m_stripExtension = stripExtension;
  return finder;
}

HWND CProcessFinder::WaitForegroundWindow() {
  for (int round = 0; round < 10 && !GetForegroundWindow(); ++round) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (msg.message == WM_QUIT || msg.message == WM_COMMAND) break;
      if (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    Sleep(0);
  }
  return GetForegroundWindow();
}

CStdStr<wchar_t> CProcessFinder::ForegroundText(unsigned long long window, bool fullPath) {
  HWND target = window ? reinterpret_cast<HWND>(static_cast<ULONG_PTR>(window)) : WaitForegroundWindow();
  CStdStr<wchar_t> text;
  DWORD processId = 0;
  if (!target || !GetWindowThreadProcessId(target, &processId)) return text;
  const bool found = fullPath ? GetProcessFullName(processId, text) : GetProcessName(processId, text);
  if (!found) text.Empty();
  if (m_stripExtension) CFileName::StripExtension(text);
  return text;
}

CStdStr<wchar_t> CProcessFinder::GetForegroundProcessName(unsigned long long window) {
  return ForegroundText(window, false);
}

CStdStr<wchar_t> CProcessFinder::GetForegroundProcessFullName(unsigned long long window) {
  return ForegroundText(window, true);
}

CStdStr<wchar_t> CProcessFinder::ExeTarget(const CStdStr<wchar_t>& exeName) {
  CStdStr<wchar_t> target = exeName;
  if (target.GetLength() < 4 || target.Right(4).ToLower() != L".exe") target += L".exe";
  return target;
}

// ---------------------------------------------------------------------------
namespace {

// Closes a tool-help snapshot at the end of the scope.
struct Snapshot {
  explicit Snapshot(HANDLE h) : handle(h) {}
  ~Snapshot() {
    if (valid()) CloseHandle(handle);
  }
  bool valid() const { return handle && handle != INVALID_HANDLE_VALUE; }
  HANDLE handle;
};

}  // namespace

CProcessFinder95::CProcessFinder95() {
  m_kernel = LoadLibraryW(L"KERNEL32");
  m_CreateToolhelp32Snapshot = BindExport<CreateSnapshotFn>(m_kernel, "CreateToolhelp32Snapshot");
  m_Process32FirstW = BindExport<ProcessWalkFn>(m_kernel, "Process32FirstW");
  m_Process32NextW = BindExport<ProcessWalkFn>(m_kernel, "Process32NextW");
  m_Module32FirstW = BindExport<ModuleWalkFn>(m_kernel, "Module32FirstW");
  m_Module32NextW = BindExport<ModuleWalkFn>(m_kernel, "Module32NextW");
  m_ProcessIdToSessionId = BindExport<ProcessIdToSessionIdFn>(m_kernel, "ProcessIdToSessionId");
  m_WTSGetActiveConsoleSessionId = BindExport<ActiveConsoleSessionFn>(m_kernel, "WTSGetActiveConsoleSessionId");
}

CProcessFinder95::~CProcessFinder95() {
  if (m_kernel) FreeLibrary(m_kernel);
}

bool CProcessFinder95::FindProcess(const std::function<bool(const PROCESSENTRY32W&)>& match) {
  if (!m_CreateToolhelp32Snapshot || !m_Process32FirstW || !m_Process32NextW) return false;
  Snapshot snapshot(m_CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = m_Process32FirstW(snapshot.handle, &entry); more;
       more = m_Process32NextW(snapshot.handle, &entry))
    if (match(entry)) return true;
  return false;
}

bool CProcessFinder95::GetProcessFullName(DWORD processId, CStdStr<wchar_t>& path) {
  return FindProcess([&](const PROCESSENTRY32W& entry) {
    if (entry.th32ProcessID != processId) return false;
    GetEntryPath(entry, path);
    return true;
  });
}

bool CProcessFinder95::GetProcessName(DWORD processId, CStdStr<wchar_t>& name) {
  name.Empty();
  if (!GetProcessFullName(processId, name)) return false;
  CFileName::StripPath(name);
  return !name.IsEmpty();
}

void CProcessFinder95::GetEntryPath(const PROCESSENTRY32W& entry, CStdStr<wchar_t>& text) {
  text = entry.szExeFile;
}

bool CProcessFinder95::GetProcessModules(DWORD processId, ModuleList& list) {
  list.clear();
  if (!m_CreateToolhelp32Snapshot || !m_Module32FirstW || !m_Module32NextW) return false;
  Snapshot snapshot(m_CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, processId));
  if (!snapshot.valid()) return false;
  MODULEENTRY32W module{};
  module.dwSize = sizeof module;
  for (BOOL more = m_Module32FirstW(snapshot.handle, &module); more;
       more = m_Module32NextW(snapshot.handle, &module))
    list.push_back(module.szModule);
  return !list.empty();
}

bool CProcessFinder95::IsProcessRunning(const CStdStr<wchar_t>& exeName, bool activeSessionOnly) {
  const CStdStr<wchar_t> target = ExeTarget(exeName);
  const bool checkSession = activeSessionOnly && m_ProcessIdToSessionId && m_WTSGetActiveConsoleSessionId;
  return FindProcess([&](const PROCESSENTRY32W& entry) {
    CStdStr<wchar_t> name = entry.szExeFile;
    CFileName::StripPath(name);
    if (name.CompareNoCase(target) != 0) return false;
    if (!checkSession) return true;
    DWORD session = 0;
    return m_ProcessIdToSessionId(entry.th32ProcessID, &session) && session == m_WTSGetActiveConsoleSessionId();
  });
}

void CProcessFinder2kPlus::GetEntryPath(const PROCESSENTRY32W& entry, CStdStr<wchar_t>& text) {
  if (!m_CreateToolhelp32Snapshot || !m_Module32FirstW) {
    text = entry.szExeFile;
    return;
  }
  Snapshot snapshot(m_CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, entry.th32ProcessID));
  MODULEENTRY32W module{};
  module.dwSize = sizeof module;
  if (!snapshot.valid() || !m_Module32FirstW(snapshot.handle, &module)) {
    text = entry.szExeFile;
    return;
  }
  std::vector<wchar_t> longPath(32768);
  const DWORD n = GetLongPathNameW(module.szExePath, longPath.data(), static_cast<DWORD>(longPath.size()));
  text = (n > 0 && n < longPath.size()) ? CStdStr<wchar_t>(longPath.data()) : CStdStr<wchar_t>(module.szExePath);
}

// ---------------------------------------------------------------------------
CProcessFinderNT::CProcessFinderNT() {
  m_psapi = LoadLibraryW(L"PSAPI");
  m_EnumProcessModules = BindExport<EnumProcessModulesFn>(m_psapi, "EnumProcessModules");
  m_GetModuleBaseNameW = BindExport<GetModuleBaseNameFn>(m_psapi, "GetModuleBaseNameW");
  m_EnumProcesses = BindExport<EnumProcessesFn>(m_psapi, "EnumProcesses");
  m_GetModuleFileNameExW = BindExport<GetModuleFileNameExFn>(m_psapi, "GetModuleFileNameExW");
}

CProcessFinderNT::~CProcessFinderNT() {
  if (m_psapi) FreeLibrary(m_psapi);
}

bool CProcessFinderNT::FirstModuleText(DWORD processId, CStdStr<wchar_t>& text, bool fullPath) {
  auto read = fullPath ? m_GetModuleFileNameExW : m_GetModuleBaseNameW;
  if (!m_EnumProcessModules || !read) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (!process) return false;
  HMODULE module = nullptr;
  DWORD needed = 0;
  wchar_t buffer[MAX_PATH] = {};
  bool found = false;
  if (m_EnumProcessModules(process, &module, sizeof module, &needed) && read(process, module, buffer, MAX_PATH)) {
    text = buffer;
    found = true;
  }
  CloseHandle(process);
  return found;
}

bool CProcessFinderNT::GetProcessName(DWORD processId, CStdStr<wchar_t>& name) {
  return FirstModuleText(processId, name, false);
}

bool CProcessFinderNT::GetProcessFullName(DWORD processId, CStdStr<wchar_t>& path) {
  return FirstModuleText(processId, path, true);
}

bool CProcessFinderNT::GetProcessModules(DWORD, ModuleList&) { return false; }

bool CProcessFinderNT::IsProcessRunning(const CStdStr<wchar_t>& exeName, bool) {
  if (!m_EnumProcesses) return false;
  auto lower = [](CStdStr<wchar_t> text) {
    if (!text.IsEmpty())
      LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_LOWERCASE, text.c_str(), text.GetLength(), text.data(),
                   text.GetLength());
    return text;
  };
  const CStdStr<wchar_t> target = lower(ExeTarget(exeName));
  // The list may be longer than the room given: grow until it fits.
  std::vector<DWORD> ids(128);
  DWORD bytes = 0;
  for (;;) {
    const DWORD room = static_cast<DWORD>(ids.size() * sizeof(DWORD));
    if (!m_EnumProcesses(ids.data(), room, &bytes)) return false;
    if (bytes < room) break;
    ids.resize(ids.size() * 2);
  }
  for (size_t i = 0; i < bytes / sizeof(DWORD); ++i) {
    CStdStr<wchar_t> name;
    if (GetProcessName(ids[i], name) && lower(name) == target) return true;
  }
  return false;
}
