#include "VelmarisRun.h"

namespace vmtest {

Stage::Stage() {
  ok_ = install_.ok() && trace_.Apply(install_.TraceLog()) && StageRuntime(ProgramDir()) &&
        CopyFileW((ProductDir() + L"VelmarisII.exe").c_str(), Program().c_str(), FALSE) &&
        CopyFileW((TestDir() + L"zephmarker.exe").c_str(), (ProgramDir() + L"GearConsole.exe").c_str(), FALSE) &&
        StageRuntime(RecorderDir()) &&
        CopyFileW((TestDir() + L"vmtest_recorder.dll").c_str(), (RecorderDir() + L"ZephApi.dll").c_str(), FALSE) &&
        UseRecorder();
}

bool VelmarisRun::Start(const std::wstring& args, const std::wstring& program) {
  const std::wstring file = program.empty() ? stage_.Program() : program;
  const std::wstring line = L"\"" + file + L"\"" + (args.empty() ? L"" : L" " + args);
  if (!process_.Start(file, line,
                      {L"VMTEST_DRIVER_LOG=" + log_, L"VMTEST_REAL_ZEPHAPI=" + stage_.RealLibrary()})) {
    fprintf(stderr, "VelmarisII did not start (error %lu)\n", GetLastError());
    return false;
  }
  return true;
}

bool VelmarisRun::WaitForWindow() {
  WaitFor([&] { return (window_ = MainWindowOf(Pid())) != nullptr || !Running(); });
  return window_ != nullptr;
}

bool VelmarisRun::WaitForStarted() {
  return WaitForWindow() && WaitForCall([](const DriverCall& c) {
           return c.kind == "control" && Text(c.fields, "function") == "0xB";
         });
}

std::vector<DriverCall> VelmarisRun::Calls() const {
  std::vector<DriverCall> out;
  const std::string log = Log();
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) break;  // a line still being written
    std::string line = log.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t space = line.find(' ');
    out.push_back({line.substr(0, space), space == std::string::npos ? Fields() : Parse(line.substr(space + 1))});
    at = end + 1;
  }
  return out;
}

std::vector<DriverCall> VelmarisRun::Calls(const std::string& kind) const {
  std::vector<DriverCall> out;
  for (const DriverCall& c : Calls())
    if (c.kind == kind) out.push_back(c);
  return out;
}

bool VelmarisRun::WaitForCall(const std::function<bool(const DriverCall&)>& match, size_t count) const {
  return WaitFor([&] {
    size_t n = 0;
    for (const DriverCall& c : Calls())
      if (match(c)) ++n;
    return n >= count;
  });
}

void VelmarisRun::PostAndSync(UINT message, WPARAM wParam, LPARAM lParam) {
  PostMessageW(window_, message, wParam, lParam);
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, kLongWaitMs, &result);
}

namespace {
struct tFind {
  DWORD pid;
  const wchar_t* windowClass;
  std::vector<HWND> found;
};
BOOL CALLBACK Collect(HWND window, LPARAM context) {
  auto* find = reinterpret_cast<tFind*>(context);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (pid == find->pid && (!find->windowClass || wcscmp(name, find->windowClass) == 0)) find->found.push_back(window);
  return TRUE;
}
}  // namespace

std::vector<HWND> WindowsOf(DWORD pid, const wchar_t* windowClass) {
  tFind find = {pid, windowClass, {}};
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&find));
  return find.found;
}

HWND MainWindowOf(DWORD pid) {
  const std::vector<HWND> windows = WindowsOf(pid, kMainClass);
  return windows.empty() ? nullptr : windows[0];
}

}  // namespace vmtest
