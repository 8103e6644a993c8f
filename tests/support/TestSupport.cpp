#include "TestSupport.h"

#include <objbase.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zephtest {

std::wstring SelfPath() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  return std::wstring(buf, n);
}

std::wstring TestDir() {
  std::wstring p = SelfPath();
  return p.substr(0, p.find_last_of(L"\\/") + 1);
}

std::wstring ProductDir() {
  std::wstring t = TestDir();
  t.pop_back();
  std::wstring parent = t.substr(0, t.find_last_of(L"\\/") + 1);
  return parent + L"bin\\";
}

std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), (int)w.size(), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring Widen(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), (int)s.size(), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), (int)s.size(), w.data(), n);
  return w;
}

RegValueGuard::RegValueGuard(HKEY root, const wchar_t* subKey, const wchar_t* valueName)
    : root_(root), subKey_(subKey), name_(valueName) {
  HKEY key;
  if (RegOpenKeyExW(root_, subKey_.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD size = 0;
    if (RegQueryValueExW(key, name_.c_str(), nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
      data_.resize(size);
      if (RegQueryValueExW(key, name_.c_str(), nullptr, &type_, data_.data(), &size) == ERROR_SUCCESS) {
        existed_ = true;
        data_.resize(size);
      }
    }
    RegCloseKey(key);
  }
}

RegValueGuard::~RegValueGuard() {
  HKEY key;
  if (RegCreateKeyExW(root_, subKey_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  if (existed_)
    RegSetValueExW(key, name_.c_str(), 0, type_, data_.data(), (DWORD)data_.size());
  else
    RegDeleteValueW(key, name_.c_str());
  RegCloseKey(key);
}

bool RegValueGuard::SetDword(DWORD value) {
  HKEY key;
  if (RegCreateKeyExW(root_, subKey_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  bool ok = RegSetValueExW(key, name_.c_str(), 0, REG_DWORD, (const BYTE*)&value, sizeof value) ==
            ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

bool RegValueGuard::SetString(const std::wstring& value) {
  HKEY key;
  if (RegCreateKeyExW(root_, subKey_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  bool ok = RegSetValueExW(key, name_.c_str(), 0, REG_SZ, (const BYTE*)value.c_str(),
                           (DWORD)((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

bool RegValueGuard::Delete() {
  HKEY key;
  if (RegOpenKeyExW(root_, subKey_.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return true;
  LONG r = RegDeleteValueW(key, name_.c_str());
  RegCloseKey(key);
  return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

ManagedWindows::ManagedWindows(const std::wstring& exeName, bool managed)
    : managed_(HKEY_CURRENT_USER, (L"Software\\Wine\\AppDefaults\\" + exeName + L"\\X11 Driver").c_str(), L"Managed"),
      ok_(managed_.SetString(managed ? L"Y" : L"N")) {}

TraceSettings::TraceSettings()
    : level_(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\ZEPH", L"DebugLevel"),
      flags_(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\ZEPH", L"DebugFlags"),
      file_(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\ZEPH", L"DebugLogFile"),
      ts_(HKEY_CURRENT_USER, L"SOFTWARE\\Tarvello", L"TsZeph") {}

bool TraceSettings::Apply(const std::wstring& logFile) {
  return level_.SetDword(0xFFFFFFFF) && flags_.SetDword(2) && file_.SetString(logFile) && ts_.SetDword(0x6);
}

ChildProcess::~ChildProcess() { Kill(); }

bool ChildProcess::Start(const std::wstring& program, const std::wstring& commandLine,
                         const std::vector<std::wstring>& extraEnv) {
  Kill();
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &sa, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul;

  std::vector<wchar_t> env;
  if (!extraEnv.empty()) {
    wchar_t* block = GetEnvironmentStringsW();
    // An extra entry replaces the inherited one of the same name.
    auto replaced = [&](const wchar_t* entry) {
      const wchar_t* eq = wcschr(entry + 1, L'=');
      const size_t n = eq ? static_cast<size_t>(eq - entry) + 1 : wcslen(entry);
      for (const auto& e : extraEnv)
        if (e.size() >= n && _wcsnicmp(e.c_str(), entry, n) == 0) return true;
      return false;
    };
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1)
      if (!replaced(p)) env.insert(env.end(), p, p + wcslen(p) + 1);
    FreeEnvironmentStringsW(block);
    for (const auto& e : extraEnv) env.insert(env.end(), e.c_str(), e.c_str() + e.size() + 1);
    env.push_back(L'\0');
  }

  std::wstring cmd = commandLine;
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                           env.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT,
                           env.empty() ? nullptr : env.data(), nullptr, &si, &pi);
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  CloseHandle(nul);
  if (!ok) {
    SetLastError(error);  // the caller's to report
    return false;
  }
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  pid_ = pi.dwProcessId;
  return true;
}

std::optional<DWORD> ChildProcess::Wait(DWORD timeoutMs) {
  if (!process_) return std::nullopt;
  if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

void ChildProcess::Kill() {
  if (!process_) return;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, kLongWaitMs);
  }
  CloseHandle(process_);
  process_ = nullptr;
  pid_ = 0;
}

std::vector<ProcessEntry> ProcessesNamed(const wchar_t* exe) {
  std::vector<ProcessEntry> out;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return out;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry))
    if (_wcsicmp(entry.szExeFile, exe) == 0) out.push_back({entry.th32ProcessID, entry.th32ParentProcessID});
  CloseHandle(snapshot);
  return out;
}

void KillProcessById(DWORD pid) {
  if (!pid) return;
  HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  if (!h) return;
  TerminateProcess(h, 1);
  WaitForSingleObject(h, kLongWaitMs);
  CloseHandle(h);
}

TempDir::TempDir() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  for (unsigned i = 0;; ++i) {
    wchar_t name[MAX_PATH];
    swprintf(name, MAX_PATH, L"%lszeph%lu_%u\\", base, GetCurrentProcessId(), i);
    if (CreateDirectoryW(name, nullptr)) {
      path_ = name;
      break;
    }
  }
}

std::wstring UniqueName(const std::wstring& prefix) {
  GUID id{};
  wchar_t text[40] = {};
  CoCreateGuid(&id);
  StringFromGUID2(id, text, 40);
  return prefix + text;
}

size_t FilesIn(const std::wstring& dir) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((dir + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  size_t n = 0;
  do n += !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  while (FindNextFileW(search, &found));
  FindClose(search);
  return n;
}

void RemoveTree(const std::wstring& dir) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring n = fd.cFileName;
      if (n == L"." || n == L"..") continue;
      std::wstring full = dir + n;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(full + L"\\");
      else {
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryW(dir.c_str());
}

std::map<std::wstring, std::string> FilesBelow(const std::wstring& dir) {
  std::map<std::wstring, std::string> files;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((dir + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      files.merge(FilesBelow(dir + name + L"\\"));
    else
      files[dir + name] = ReadFileBytes(dir + name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return files;
}

bool CopyTree(const std::wstring& from, const std::wstring& to) {
  // The target's folders first, from its drive on.
  for (size_t at = to.find(L'\\', 3); at != std::wstring::npos; at = to.find(L'\\', at + 1))
    CreateDirectoryW(to.substr(0, at).c_str(), nullptr);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((from + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  do {
    const std::wstring n = fd.cFileName;
    if (n == L"." || n == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ok = CopyTree(from + n + L"\\", to + n + L"\\") && ok;
    else
      ok = CopyFileW((from + n).c_str(), (to + n).c_str(), FALSE) && ok;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return ok;
}

TempDir::~TempDir() {
  if (!path_.empty()) RemoveTree(path_);
}

double PreciseMs() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(20);
  }
  return true;
}

std::optional<LRESULT> SendAndWait(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, timeoutMs, &answer)) return std::nullopt;
  return static_cast<LRESULT>(answer);
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string ReadFileBytes(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string out;
  char buf[4096];
  DWORD n;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) out.append(buf, n);
  CloseHandle(h);
  return out;
}

// The system's handle table (SystemExtendedHandleInformation) names each
// handle's process; Wine answers no handle count for a process itself.
namespace {
struct tHandleEntry {
  void* pObject;
  ULONG_PTR UniqueProcessId;
  ULONG_PTR HandleValue;
  ULONG GrantedAccess;
  USHORT CreatorBackTraceIndex;
  USHORT ObjectTypeIndex;
  ULONG HandleAttributes;
  ULONG Reserved;
};
static_assert(sizeof(tHandleEntry) == 40);
}  // namespace

DWORD HandlesOfProcess(DWORD pid) {
  using PFN_QUERY = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<PFN_QUERY>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  constexpr ULONG kExtendedHandleInformation = 64;
  constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
  std::vector<BYTE> buffer(1 << 16);
  for (;;) {
    ULONG needed = 0;
    if (!query) return 0;
    const LONG status = query(kExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kLengthMismatch && buffer.size() < (64u << 20)) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
      continue;
    }
    if (status != 0) return 0;
    break;
  }
  ULONG_PTR count = 0;
  memcpy(&count, buffer.data(), sizeof count);
  const size_t kHeader = 2 * sizeof(ULONG_PTR);
  count = std::min<ULONG_PTR>(count, (buffer.size() - kHeader) / sizeof(tHandleEntry));
  DWORD mine = 0;
  for (ULONG_PTR i = 0; i < count; ++i) {
    tHandleEntry entry;
    memcpy(&entry, buffer.data() + kHeader + i * sizeof entry, sizeof entry);
    if (entry.UniqueProcessId == pid) ++mine;
  }
  return mine;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
  CloseHandle(h);
  return ok;
}

std::vector<std::string> ImportedModules(HMODULE module) {
  std::vector<std::string> names;
  auto* base = reinterpret_cast<const BYTE*>(module);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    std::string name(reinterpret_cast<const char*>(base + d->Name));
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    names.push_back(name);
  }
  return names;
}

}  // namespace zephtest
