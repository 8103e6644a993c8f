/*
 * Starts the program as a child process whose driver library is swapped for a recorder, then
 * judges the run by the text log that recorder writes. Stage prepares the folders and the registry
 * value, VelmarisRun::Start passes the log's path through the environment, and Calls() turns the
 * log into records on which the waits and counts are built. A run has to be started before it is
 * waited for, and its window handle is known only after WaitForWindow has found it. The closing
 * helpers end the program and the driver's main process.
 */
#include "VelmarisRun.h"

#include "EventMgr.h"
#include "Names.h"

namespace vmtest {

// Log fields are compared as text, so ids must be spelled the same way: upper-case digits, no
// leading zeros, 10 as "0xA". The longest result, "0x" with 16 digits and the terminator, takes 19
// of the 24 bytes.
std::string Hex64(ULONGLONG v) {
  char text[24];
  snprintf(text, sizeof text, "0x%llX", v);
  return text;
}

// The device objects a run made: a device object's initialisation asks
// the driver for the pointer speed twice.
size_t ObjectsMadeFor(const VelmarisRun& run, QD_DUID duid) {
  size_t asks = 0;
  for (const DriverCall& c : run.Calls("control"))
    if (Text(c.fields, "duid") == Hex64(duid) && Text(c.fields, "function") == Hex64(QD_GET_MOUSE_SPEED)) ++asks;
  // Integer division drops an unpaired ask: 5 asks count as 2 objects.
  return asks / 2;
}
// Selects by the "user" field and only then checks "duid", so a registration made for the wrong
// device fails the test instead of silently dropping out of the count.
size_t StatusRegistrations(const VelmarisRun& run, QD_DUID duid) {
  size_t n = 0;
  for (const DriverCall& c : run.Calls("register"))
    if (Text(c.fields, "type") == "0x1000003" && Text(c.fields, "user") == Hex64(duid)) {
      EXPECT_EQ(Text(c.fields, "duid"), Hex64(duid));
      EXPECT_EQ(Text(c.fields, "flags"), "0x10000");
      EXPECT_EQ(Text(c.fields, "msg"), "0x8010");
      ++n;
    }
  return n;
}
// Until the run has taken in `count` status registrations in all.
bool WaitForStatusRegistrations(const VelmarisRun& run, size_t count) {
  // Counts registrations of all devices together, unlike StatusRegistrations, which keeps to one.
  return run.WaitForCall([](const DriverCall& c) { return c.kind == "register" && Text(c.fields, "type") == "0x1000003"; },
                         count);
}
size_t AnnouncementsAsked(const VelmarisRun& run) {
  size_t n = 0;
  for (const DriverCall& c : run.Calls("control"))
    if (Text(c.fields, "function") == "0xB" && Text(c.fields, "duid") == Hex64(QD_GLOBAL_DUID)) ++n;
  return n;
}

std::wstring SeenModels() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, velmarisii::kInfoKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return L"<none>";
  wchar_t value[256] = {};
  DWORD size = sizeof value - sizeof(wchar_t), type = 0;
  const LONG result = RegQueryValueExW(key, velmarisii::kSeenModelsValue, nullptr, &type,
                                       reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_SZ ? std::wstring(value) : L"<none>";
}


LONGLONG VelmarisDword(const wchar_t* name) {
  DWORD value = 0, size = sizeof value;
  return RegGetValueW(HKEY_CURRENT_USER, velmarisii::kVelmarisKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) ==
                 ERROR_SUCCESS
             ? value
             : -1;
}

Stage::Stage() {
  // The chain stops at the first step that fails and leaves ok_ false. UseRecorder comes last, so
  // "Path" is redirected only once the recording library is in its folder.
  ok_ = install_.ok() && trace_.Apply(install_.TraceLog()) && StageRuntime(ProgramDir()) &&
        CopyFileW((ProductDir() + L"VelmarisII.exe").c_str(), Program().c_str(), FALSE) &&
        CopyFileW((ProductDir() + L"ProfileVault.dll").c_str(), (ProgramDir() + L"ProfileVault.dll").c_str(), FALSE) &&
        CopyFileW((ProductDir() + L"TarvOSD.dll").c_str(), (ProgramDir() + L"TarvOSD.dll").c_str(), FALSE) &&
        CopyFileW((ProductDir() + L"afxlite.dll").c_str(), (ProgramDir() + L"afxlite.dll").c_str(), FALSE) &&
        CopyFileW((TestDir() + L"zephmarker.exe").c_str(), (ProgramDir() + L"GearConsole.exe").c_str(), FALSE) &&
        StageRuntime(RecorderDir()) &&
        CopyFileW((TestDir() + L"vmtest_recorder.dll").c_str(), (RecorderDir() + L"ZephApi.dll").c_str(), FALSE) &&
        UseRecorder();
}

bool VelmarisRun::Start(const std::wstring& args, const std::wstring& program) {
  const std::wstring file = program.empty() ? stage_.Program() : program;
  // The path is quoted because it may contain spaces, which would otherwise split it into
  // arguments.
  std::wstring line = L"\"" + file + L"\"";
  if (!args.empty()) line += L" " + args;
  if (!process_.Start(file, line,
                      {L"VMTEST_DRIVER_LOG=" + log_, L"VMTEST_REAL_ZEPHAPI=" + stage_.RealLibrary()})) {
    fprintf(stderr, "VelmarisII did not start (error %lu)\n", GetLastError());
    return false;
  }
  return true;
}

bool VelmarisRun::WaitForWindow() {
  // Polling also stops when the process ends, so the wait's own result can't tell the two cases
  // apart; the handle decides.
  WaitFor([&] { return (window_ = MainWindowOf(Pid())) != nullptr || !Running(); });
  return window_ != nullptr;
}

bool VelmarisRun::WaitForStarted() {
  // The window comes first because this step also fills window_, which PostAndSync and CloseRun
  // use.
  return WaitForWindow() && WaitForCall([](const DriverCall& c) {
           return c.kind == "control" && Text(c.fields, "function") == "0xB";
         });
}

// Reads and parses the whole log again on each call, so results already handed out don't grow with
// the run.
std::vector<DriverCall> VelmarisRun::Calls() const {
  std::vector<DriverCall> out;
  const std::string log = Log();
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) break;  // a line still being written
    std::string line = log.substr(at, end - at);
    // Without this the last field would keep the '\r' and fail text comparisons.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t space = line.find(' ');
    // "control duid=0x1" becomes kind "control" with one field; a line without a space is all kind
    // and has no fields.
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
    // The count restarts at each poll because Calls() returns the log from its beginning.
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
// Carries the search through the LPARAM of EnumWindows; a null windowClass accepts windows of
// every class.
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
  // TRUE keeps the enumeration going, so all matches are gathered and not just the first.
  return TRUE;
}
}  // namespace

bool ProgramStage::Make() {
  KeepStandardStreamsToThisProcess();
  stage = std::make_unique<Stage>();
  // On failure the stage object stays and installation stays null; Drop() copes with both.
  if (!stage->ok()) return false;
  installation = std::make_unique<datatest::Installation>();
  return true;
}

void ProgramStage::Drop() {
  // Released in the reverse of the order in which Make() built them.
  installation.reset();
  stage.reset();
}

::testing::AssertionResult StartWithMouse(VelmarisRun& run, const Stage& stage, ULONGLONG& duid) {
  if (!run.Start()) return ::testing::AssertionFailure() << "it did not start";
  if (!run.WaitForStarted()) return ::testing::AssertionFailure() << run.Log();
  if (!WaitForStatusRegistrations(run, 1)) return ::testing::AssertionFailure() << run.Log() << stage.Driver().Trace();
  // The loop has no break, so the last matching registration sets duid; on the failing returns
  // above, duid keeps its old value.
  for (const DriverCall& c : run.Calls("register"))
    if (Text(c.fields, "type") == "0x1000003") duid = Value(c.fields, "duid");
  return ::testing::AssertionSuccess();
}

void CloseRun(std::unique_ptr<VelmarisRun>& run) {
  if (!run) return;
  // Without a known window nothing is posted, and the run must end by itself within the time
  // limit.
  if (run->Window()) PostMessageW(run->Window(), WM_CLOSE, 0, 0);
  // A timeout yields no value and fails here too; the reset then destroys the run, whose
  // destructor kills the process.
  EXPECT_EQ(run->WaitExit(), std::optional<DWORD>(0));
  run.reset();
}

void EndMainProcess(MainProcess& main, bool attach) {
  // The main process ends by itself once its last client is gone: waiting
  // for one to run would only wait out the time limit.
  if (attach) main.AttachIfThere();
  if (main.Attached() && main.Running())
    if (HWND window = main.Window()) PostMessageA(window, WM_CLOSE, 0, 0);
  if (main.Attached()) {
    // Any exit code will do here, unlike in CloseRun; only a process that doesn't end fails.
    EXPECT_TRUE(main.WaitExit().has_value()) << "the main process outlived its clients";
  }
  main.Forget();
}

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
