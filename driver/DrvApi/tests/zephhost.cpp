// zephhost: loads ZEPHAPI.dll by name from the product folder, in whatever
// role its own command line gives it, and reports what it then sees: its
// priority class and the shared global memory "QD_ZEPH_SharedGblMem". It
// waits until told to end, unloads the library and reports again.
//
//   zephhost.exe [--role TEXT] [--quit-event NAME] [--ready-event NAME]
//                [--timeout MS] [--report FILE] [--dump FILE]
//                [--priority idle|below|normal|above|high]
//                [--product-dir DIR] [--show-log] [--no-load]
//
// The library picks the main role when "ZEPHMNPR.EXE" (any case) appears in
// the command line and the service role for "ZEPHSRV.EXE"; --role TEXT only
// exists to put such a text there. Without --quit-event and --timeout the
// host waits for Enter. The report (key=value lines) is rewritten after the
// load and after the unload; --dump writes the shared memory as loaded.
// The environment values ZEPHHOST_REPORT and ZEPHHOST_NOLOAD=1 stand in for
// --report and --no-load when the host is started without arguments.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DrvGlobals.h"
#include "TestSupport.h"

namespace {

struct Options {
  std::wstring role, quitEvent, readyEvent, report, dump, priority, productDir;
  DWORD timeoutMs = 0;
  bool hasTimeout = false;
  bool showLog = false;
  bool noLoad = false;
};

std::wstring Env(const wchar_t* name) {
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetEnvironmentVariableW(name, buf, static_cast<DWORD>(std::size(buf)));
  return n && n < std::size(buf) ? std::wstring(buf, n) : std::wstring();
}

bool ParseArgs(Options& o) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return false;
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    std::wstring a = argv[i];
    auto value = [&](std::wstring& out) {
      if (i + 1 >= argc) return ok = false;
      out = argv[++i];
      return true;
    };
    if (a == L"--role") value(o.role);
    else if (a == L"--quit-event") value(o.quitEvent);
    else if (a == L"--ready-event") value(o.readyEvent);
    else if (a == L"--report") value(o.report);
    else if (a == L"--dump") value(o.dump);
    else if (a == L"--priority") value(o.priority);
    else if (a == L"--product-dir") value(o.productDir);
    else if (a == L"--timeout") {
      std::wstring t;
      if (value(t)) {
        o.timeoutMs = wcstoul(t.c_str(), nullptr, 0);
        o.hasTimeout = true;
      }
    } else if (a == L"--show-log") o.showLog = true;
    else if (a == L"--no-load") o.noLoad = true;
    else if (a.rfind(L"--", 0) == 0) ok = false;
    // Anything else is free text of the command line (for example a role name).
  }
  LocalFree(argv);
  if (o.report.empty()) o.report = Env(L"ZEPHHOST_REPORT");
  if (Env(L"ZEPHHOST_NOLOAD") == L"1") o.noLoad = true;
  return ok;
}

struct PriorityName {
  const wchar_t* name;
  DWORD cls;
};
constexpr PriorityName kPriorities[] = {
    {L"idle", IDLE_PRIORITY_CLASS},          {L"below", BELOW_NORMAL_PRIORITY_CLASS},
    {L"normal", NORMAL_PRIORITY_CLASS},      {L"above", ABOVE_NORMAL_PRIORITY_CLASS},
    {L"high", HIGH_PRIORITY_CLASS},          {L"realtime", REALTIME_PRIORITY_CLASS},
};

const char* PriorityText(DWORD cls) {
  switch (cls) {
    case IDLE_PRIORITY_CLASS: return "idle";
    case BELOW_NORMAL_PRIORITY_CLASS: return "below normal";
    case NORMAL_PRIORITY_CLASS: return "normal";
    case ABOVE_NORMAL_PRIORITY_CLASS: return "above normal";
    case HIGH_PRIORITY_CLASS: return "high";
    case REALTIME_PRIORITY_CLASS: return "realtime";
    default: return "unknown";
  }
}

const char* StateText(LONG state) {
  switch (state) {
    case QD_MAINPROC_STOPPED: return "stopped";
    case QD_MAINPROC_STARTING: return "starting";
    case QD_MAINPROC_RUNNING: return "running";
    case QD_MAINPROC_STOPPING: return "stopping";
    case QD_MAINPROC_SESSION_END: return "session end";
    default: return "unknown";
  }
}

// Report lines, rewritten whole each time so that a reader never sees half.
class Report {
 public:
  explicit Report(std::wstring path) : path_(std::move(path)) {}
  void Add(const char* key, const std::string& value) { text_ += std::string(key) + "=" + value + "\n"; }
  void Add(const char* key, unsigned long long value) { Add(key, std::to_string(value)); }
  void AddSigned(const char* key, long long value) { Add(key, std::to_string(value)); }
  void Write() const {
    if (path_.empty()) return;
    std::wstring tmp = path_ + L".tmp";
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD n = 0;
    WriteFile(h, text_.data(), static_cast<DWORD>(text_.size()), &n, nullptr);
    CloseHandle(h);
    MoveFileExW(tmp.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
  }

 private:
  std::wstring path_;
  std::string text_;
};

void WriteBytes(const std::wstring& path, const void* data, size_t size) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(h, data, static_cast<DWORD>(size), &n, nullptr);
  CloseHandle(h);
}

// The log file the trace output writes (machine "DebugLogFile", else trace.txt).
std::wstring LogFilePath() {
  wchar_t name[MAX_PATH] = L"trace.txt";
  DWORD size = sizeof name - sizeof(wchar_t);
  DWORD type = 0;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\ZEPH", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    wchar_t value[MAX_PATH] = {};
    if (RegQueryValueExW(key, L"DebugLogFile", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && value[0])
      wcscpy(name, value);
    RegCloseKey(key);
  }
  return name;
}

void ReportShare(Report& report, const tMainShare* s, const char* prefix) {
  auto key = [&](const char* k) { return std::string(prefix) + k; };
  report.AddSigned(key("lSize").c_str(), s->shareHeader.lSize);
  report.AddSigned(key("lCounter").c_str(), s->shareHeader.lCounter);
  report.Add(key("dwMainProcessId").c_str(), s->dwMainProcessId);
  report.AddSigned(key("lMainProcessState").c_str(), s->lMainProcessState);
  report.AddSigned(key("lFLockState").c_str(), s->lFLockState);
  report.Add(key("ulDriverType").c_str(), s->ulDriverType);
  report.Add(key("dwDebugLevel").c_str(), s->dwDebugLevel);
  report.Add(key("dwDebugModuleFlag").c_str(), s->dwDebugModuleFlag);
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  Options o;
  if (!ParseArgs(o)) {
    fprintf(stderr, "zephhost: bad arguments (see the head of zephhost.cpp)\n");
    return 64;
  }

  const DWORD pid = GetCurrentProcessId();
  Report report(o.report);
  report.Add("pid", pid);
  report.Add("commandline", zephtest::Narrow(GetCommandLineW()));
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  report.Add("cwd", zephtest::Narrow(cwd));

  if (!o.priority.empty()) {
    for (const auto& p : kPriorities)
      if (o.priority == p.name) SetPriorityClass(GetCurrentProcess(), p.cls);
  }
  report.Add("priority_before", GetPriorityClass(GetCurrentProcess()));

  if (o.noLoad) {
    report.Write();
    return 0;
  }

  // Load by name, as a program installed beside the product would.
  std::wstring productDir = o.productDir.empty() ? zephtest::ProductDir() : o.productDir;
  if (!productDir.empty() && productDir.back() != L'\\') productDir += L'\\';
  SetDllDirectoryW(productDir.c_str());
  printf("zephhost: loading ZEPHAPI.dll from %s\n", zephtest::Narrow(productDir).c_str());
  HMODULE module = LoadLibraryW(L"ZEPHAPI.dll");
  const DWORD loadError = module ? 0 : GetLastError();
  report.Add("loaded", module ? 1 : 0);
  report.Add("load_error", loadError);
  if (module) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    report.Add("module", zephtest::Narrow(path));
  }

  // Our own view of the shared memory, kept until the end so that what the
  // unload leaves behind can be read as well.
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"QD_ZEPH_SharedGblMem");
  const tMainShare* share =
      mapping ? static_cast<const tMainShare*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(tMainShare)))
              : nullptr;
  const DWORD priorityLoaded = GetPriorityClass(GetCurrentProcess());
  report.Add("priority_loaded", priorityLoaded);
  report.Add("share", share ? 1 : 0);
  bool owner = false;
  if (share) {
    owner = share->dwMainProcessId == pid;
    report.Add("main_owner", owner ? 1 : 0);
    ReportShare(report, share, "");
    if (!o.dump.empty()) WriteBytes(o.dump, share, sizeof(tMainShare));
  }
  report.Write();

  printf("  pid             : %lu\n", pid);
  printf("  library         : %s\n", module ? "loaded" : "NOT loaded");
  if (!module) printf("  load error      : %lu\n", loadError);
  if (share) {
    printf("  role            : %s\n", owner ? "main process" : "client");
    printf("  main process id : %lu\n", share->dwMainProcessId);
    printf("  main state      : %ld (%s)\n", share->lMainProcessState, StateText(share->lMainProcessState));
    printf("  shared memory   : %ld bytes; devices %lu/%lu, clients %lu/%lu, requests in FIFO %lu/%lu\n",
           share->shareHeader.lSize, share->deviceList.ulItemCount, share->deviceList.ulMaxItems,
           share->clientList.ulItemCount, share->clientList.ulMaxItems,
           (share->ioFctFifo.ulIn + share->ioFctFifo.ulMaxElements - share->ioFctFifo.ulOut) %
               (share->ioFctFifo.ulMaxElements ? share->ioFctFifo.ulMaxElements : 1),
           share->ioFctFifo.ulMaxElements ? share->ioFctFifo.ulMaxElements - 1 : 0);
  } else {
    printf("  shared memory   : not present\n");
  }
  printf("  priority class  : %s\n", PriorityText(priorityLoaded));

  if (!o.readyEvent.empty()) {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, o.readyEvent.c_str());
    if (ready) {
      SetEvent(ready);
      CloseHandle(ready);
    }
  }

  if (!o.quitEvent.empty()) {
    HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, o.quitEvent.c_str());
    printf("zephhost: waiting for event %s\n", zephtest::Narrow(o.quitEvent).c_str());
    WaitForSingleObject(quit, o.hasTimeout ? o.timeoutMs : 120000);
    if (quit) CloseHandle(quit);
  } else if (o.hasTimeout) {
    Sleep(o.timeoutMs);
  } else {
    printf("zephhost: press Enter to unload\n");
    getchar();
  }

  if (module) FreeLibrary(module);
  const DWORD priorityUnloaded = GetPriorityClass(GetCurrentProcess());
  report.Add("unloaded", module ? 1 : 0);
  report.Add("priority_unloaded", priorityUnloaded);
  if (share) ReportShare(report, share, "after_");
  report.Write();

  printf("zephhost: unloaded\n");
  if (share) {
    printf("  main process id : %lu\n", share->dwMainProcessId);
    printf("  main state      : %ld (%s)\n", share->lMainProcessState, StateText(share->lMainProcessState));
  }
  printf("  priority class  : %s\n", PriorityText(priorityUnloaded));

  if (share) UnmapViewOfFile(share);
  if (mapping) CloseHandle(mapping);

  if (o.showLog) {
    std::wstring log = LogFilePath();
    printf("---- %s ----\n%s", zephtest::Narrow(log).c_str(), zephtest::ReadFileBytes(log).c_str());
  }
  return module ? 0 : 2;
}
