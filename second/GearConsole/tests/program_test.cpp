// GearConsole.exe as other programs meet it: in a folder of its own with the
// marker as "VelmarisII.exe", over the driver layer with the debugging module
// behind a recording driver library, and the data library's test
// installation. Its window, what it asks of the driver, the single instance
// and the hand-over block, the event manager's start and its ends.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "DriverStage.h"
#include "GearConsoleApp.h"
#include "HostProcess.h"
#include "ImageFiles.h"
#include "Marker.h"
#include "RealInput.h"
#include "TestSupport.h"
#include "WindowPixels.h"

namespace {

using namespace zephtest;
using namespace zephtest::e2e;

constexpr wchar_t kClass[] = L"GearConsMainWndClass";
constexpr wchar_t kMapping[] = L"CTarvInstanceCheck_MMF_gearconsole";
constexpr WPARAM kMacroManagerCommand = 1192;

HWND WindowOf(DWORD pid) {
  struct Find {
    DWORD pid;
    HWND found;
  } find{pid, nullptr};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<Find*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        wchar_t name[64] = {};
        GetClassNameW(w, name, 64);
        if (owner == f->pid && wcscmp(name, kClass) == 0) f->found = w;
        return f->found == nullptr;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

bool MappingExists() {
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, kMapping);
  if (mapping) CloseHandle(mapping);
  return mapping != nullptr;
}

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, kLongWaitMs, nullptr);
  return text;
}

struct Stage : gctest::DriverStage {
  void SetUp() {
    gctest::DriverStage::SetUp();
    ASSERT_TRUE(StageRuntime(program.Path()));
    for (const wchar_t* file : {L"GearConsole.exe", L"ProfileVault.dll", L"afxlite.dll"})
      ASSERT_TRUE(CopyFileW((ProductDir() + file).c_str(), (program.Path() + file).c_str(), FALSE)) << Narrow(file);
    ASSERT_TRUE(CopyFileW((TestDir() + L"zephmarker.exe").c_str(), EventManager().c_str(), FALSE));
    ASSERT_TRUE(StageRuntime(recorder.Path()));
    ASSERT_TRUE(CopyFileW((TestDir() + L"vmtest_recorder.dll").c_str(), (recorder.Path() + L"ZephApi.dll").c_str(),
                          FALSE));
    ASSERT_TRUE(path.SetString(recorder.Path().substr(0, recorder.Path().size() - 1)));
  }
  std::wstring Program() const { return program.Path() + L"GearConsole.exe"; }
  std::wstring EventManager() const { return program.Path() + L"VelmarisII.exe"; }

  TempDir program, recorder;
  // No wait at each hide of one of the program's shown windows.
  ManagedWindows unmanaged{L"GearConsole.exe", false};
};

class ProgramEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { stage.SetUp(); }
  void TearDown() override { stage.TearDown(); }
  Stage stage;
};
ProgramEnvironment* const g_env =
    static_cast<ProgramEnvironment*>(::testing::AddGlobalTestEnvironment(new ProgramEnvironment));

// One run of the program, ended by its id at the end.
class ProgramRun {
 public:
  bool Start(const std::wstring& args = L"") {
    const std::wstring program = g_env->stage.Program();
    return process_.Start(program, L"\"" + program + L"\"" + (args.empty() ? L"" : L" " + args),
                          {L"VMTEST_DRIVER_LOG=" + log_, L"VMTEST_REAL_ZEPHAPI=" + g_env->stage.install->Dir() +
                                                              L"ZEPHAPI.dll"});
  }
  // Until its window is shown (start-up is over then), false when it ended first.
  bool WaitForWindow() {
    WaitFor([&] {
      window_ = WindowOf(process_.Pid());
      return (window_ && IsWindowVisible(window_)) || WaitForSingleObject(process_.Handle(), 0) == WAIT_OBJECT_0;
    });
    return window_ && IsWindowVisible(window_);
  }
  std::optional<DWORD> WaitExit() { return process_.Wait(kLongWaitMs); }
  HWND Window() const { return window_; }
  // The recording library's lines: "kind key=value ...".
  std::vector<std::pair<std::string, Fields>> Calls() const {
    std::vector<std::pair<std::string, Fields>> out;
    std::string log = ReadFileBytes(log_);
    for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string line = log.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t space = line.find(' ');
      out.emplace_back(line.substr(0, space), space == std::string::npos ? Fields() : Parse(line.substr(space + 1)));
    }
    return out;
  }

 private:
  TempDir dir_;
  std::wstring log_ = dir_.Path() + L"driver.log";
  ChildProcess process_;
  HWND window_ = nullptr;
};

// A top-level window of the program's class on a thread of its own, on top
// of the others, that counts the closes it is asked for and stays (so that
// a search a moment later finds it again, whatever the machine's load).
class RecordingWindow {
 public:
  RecordingWindow() {
    thread_ = std::thread([this] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (m == WM_CLOSE && self) {
          ++self->closes_;
          return 0;
        }
        if (m == WM_APP) DestroyWindow(w);
        if (m == WM_DESTROY) PostQuitMessage(0);
        return DefWindowProcW(w, m, wp, lp);
      };
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = kClass;
      RegisterClassW(&wc);
      // Topmost: the program's window, which a late activation can still
      // raise, never comes above it in the z-order "/shutdown" searches.
      window_ = CreateWindowExW(WS_EX_TOPMOST, kClass, L"first", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                nullptr, wc.hInstance, nullptr);
      SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      SetEvent(ready_);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    });
  }
  ~RecordingWindow() { Close(); }
  bool Ready() { return WaitForSingleObject(ready_, kLongWaitMs) == WAIT_OBJECT_0 && window_; }
  int Closes() const { return closes_; }
  HWND Window() const { return window_; }
  void Close() {
    if (!thread_.joinable()) return;
    PostMessageW(window_, WM_APP, 0, 0);
    thread_.join();
    CloseHandle(ready_);
  }

 private:
  HANDLE ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND window_ = nullptr;
  std::atomic<int> closes_{0};
  std::thread thread_;
};

TEST(Program, StartsOnceAsksTheDriverAndStartsTheEventManager) {
  MarkerRun marker;
  TempDir starts;
  SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", (starts.Path() + L"starts.txt").c_str());
  ProgramRun run;
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.WaitForWindow());
  HWND window = run.Window();
  EXPECT_TRUE(MappingExists());
  ASSERT_TRUE(g_env->stage.main.Attach());

  // The window.
  EXPECT_EQ(TextOf(window), L"Tarvello Velmaris Settings");
  EXPECT_EQ(GetMenu(window), nullptr);
  HMODULE image = LoadLibraryExW(g_env->stage.Program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(137), RT_GROUP_ICON), nullptr);
  FreeLibrary(image);
  for (int bar : {0xE800, 0xE801}) EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, bar))) << bar;
  RECT left{};
  GetWindowRect(GetDlgItem(GetDlgItem(window, 0xE900), 0xE900), &left);
  EXPECT_EQ(left.right - left.left, 250);

  // At the driver: arrival and removal posted to the frame, then one replay
  // of the present devices.
  std::vector<std::pair<std::string, Fields>> calls;
  ASSERT_TRUE(WaitFor([&] {
    calls = run.Calls();
    for (const auto& c : calls)
      if (c.first == "control") return true;
    return false;
  }));
  std::vector<std::string> seen;
  for (const auto& [kind, fields] : calls) {
    if (kind == "register") {
      EXPECT_EQ(Text(fields, "flags"), "0x10000");
      EXPECT_EQ(Text(fields, "user"), "0x0");
      EXPECT_EQ(Value(fields, "status"), 0u);
      seen.push_back("register " + Text(fields, "type") + " " + Text(fields, "msg"));
    } else if (kind == "control") {
      EXPECT_EQ(Text(fields, "duid"), "0xFFFFFFFFFFFFFFFE");
      seen.push_back("control " + Text(fields, "function"));
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"register 0x0 0x80DF", "register 0x1 0x8141", "control 0xB"}));

  // The event manager, from the program's folder.
  ASSERT_TRUE(marker.Wait());
  EXPECT_EQ(marker.GetW("cwd") + L"\\", g_env->stage.program.Path());
  EXPECT_NE(marker.GetW("cmdline").find(L"VelmarisII.exe"), std::wstring::npos);

  // A second start: the minimised window comes back to the front, and the
  // block holds what the second start was given.
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, gearconsole::kHandOverName);
  ASSERT_NE(mapping, nullptr);
  const auto* bytes = static_cast<const unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 2080));
  ASSERT_NE(bytes, nullptr);
  const struct {
    const wchar_t* args;
    int32_t page;
    uint64_t device;
    const wchar_t *button, *profile;
  } handOvers[] = {{L"/device:1A2B /Profile:Gaming /page:103 /button_no:123456789", 103, 0x1A2B, L"1234567", L"Gaming"},
                {L"", 0, ~0ull, L"", L""}};
  for (const auto& start : handOvers) {
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([&] { return IsIconic(window) != FALSE; }));
    ProgramRun second;
    ASSERT_TRUE(second.Start(start.args));
    EXPECT_EQ(second.WaitExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitFor([&] { return !IsIconic(window); }));
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == window; }));
    int32_t page = -1;
    uint64_t device = 0;
    memcpy(&page, bytes, 4);
    memcpy(&device, bytes + 8, 8);
    EXPECT_EQ(page, start.page);
    EXPECT_EQ(device, start.device);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes + 16)), start.button);  // cut to the field
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes + 32)), start.profile);
  }
  UnmapViewOfFile(bytes);
  CloseHandle(mapping);

  // "/shutdown" posts WM_CLOSE to the window of the class it finds and,
  // a moment later, to the one it finds then: here twice to a window that
  // stays; with that one gone, to the program's, which closes.
  {
    RecordingWindow first;
    ASSERT_TRUE(first.Ready());
    // First of its class in the z-order, which the program's window, just
    // brought to the front by the hand-overs above, can still take from it.
    ASSERT_TRUE(WaitFor([&] {
      if (FindWindowW(kClass, nullptr) == first.Window()) return true;
      SetWindowPos(first.Window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return false;
    }));
    ProgramRun closing;
    ASSERT_TRUE(closing.Start(L"/shutdown"));
    EXPECT_EQ(closing.WaitExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitFor([&] { return first.Closes() == 2; })) << first.Closes();
  }
  EXPECT_TRUE(IsWindow(window));
  ProgramRun closing;
  ASSERT_TRUE(closing.Start(L"/shutdown"));
  EXPECT_EQ(closing.WaitExit(), std::optional<DWORD>(0));
  EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));

  // The marker started once in all.
  EXPECT_EQ(Occurrences(ReadFileBytes(starts.Path() + L"starts.txt"), "start "), 1u);
  SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", nullptr);
}

TEST(Program, ShutdownAloneEndsAtOnce) {
  ProgramRun run;
  ASSERT_TRUE(run.Start(L"-SHUTDOWN"));
  EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
  EXPECT_FALSE(MappingExists());
}

// Another instance's mapping without its window: a start looks for the
// window for up to three seconds and ends; a window that comes meanwhile
// gets the start's request.
TEST(Program, AStartWaitsForTheRunningInstancesWindow) {
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, kMapping);
  ASSERT_NE(mapping, nullptr);
  {
    ProgramRun run;
    ASSERT_TRUE(run.Start(L"/shutdown"));
    RecordingWindow late;
    ASSERT_TRUE(late.Ready());
    EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitFor([&] { return late.Closes() >= 1; }));
  }
  ProgramRun alone;
  const ULONGLONG started = GetTickCount64();
  ASSERT_TRUE(alone.Start(L"/shutdown"));
  EXPECT_EQ(alone.WaitExit(), std::optional<DWORD>(0));
  EXPECT_GE(GetTickCount64() - started, 2500u);  // three waits of a second (with room for early wakes)
  EXPECT_EQ(FindWindowW(kClass, nullptr), nullptr);
  CloseHandle(mapping);
}

// A suspend query ends the program; a console disconnect closes it.
TEST(Program, SuspendAndDisconnect) {
  for (const auto& [message, wParam] : {std::pair<UINT, WPARAM>{WM_POWERBROADCAST, PBT_APMQUERYSUSPEND},
                                        std::pair<UINT, WPARAM>{WM_WTSSESSION_CHANGE, 2}}) {
    ProgramRun run;
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.WaitForWindow());
    PostMessageW(run.Window(), message, wParam, 0);
    EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0)) << message;
  }
}

// Without the event manager beside it nothing starts; without its caption
// text the window is "Tarvello Velmaris"; without a driver library a bare
// frame.
TEST(Program, WhatIsMissing) {
  const std::wstring manager = g_env->stage.EventManager();
  ASSERT_TRUE(MoveFileW(manager.c_str(), (manager + L".away").c_str()));
  const std::wstring strings = g_env->stage.installation->Root() + L"Xml\\Strings.xml";
  const std::string saved = ReadFileBytes(strings);
  datatest::EditFile(strings, "IDS_VELMARIS_CAPTION", "IDS_OTHER_CAPTION");
  {
    MarkerRun marker;
    ProgramRun run;
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.WaitForWindow());
    EXPECT_EQ(TextOf(run.Window()), L"Tarvello Velmaris");
    PostMessageW(run.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
    EXPECT_FALSE(marker.Wait(0));
  }
  datatest::WriteBytes(strings, saved);
  ASSERT_TRUE(MoveFileW((manager + L".away").c_str(), manager.c_str()));

  TempDir empty;
  ASSERT_TRUE(g_env->stage.path.SetString(empty.Path().substr(0, empty.Path().size() - 1)));
  {
    MarkerRun marker;
    ProgramRun run;
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.WaitForWindow());
    EXPECT_EQ(GetWindow(run.Window(), GW_CHILD), nullptr);
    PostMessageW(run.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(marker.Wait());  // the event manager starts all the same
  }
  const std::wstring recorder = g_env->stage.recorder.Path();
  ASSERT_TRUE(g_env->stage.path.SetString(recorder.substr(0, recorder.size() - 1)));
}


// The macro manager command starts "TarvMacroEditor.exe" from the program's
// folder (here a copy of the marker of the test's own), and nothing when it
// is missing.
TEST(Program, TheMacroEditorStartsFromTheProgramsFolder) {
  const std::wstring manager = g_env->stage.EventManager();
  ASSERT_TRUE(MoveFileW(manager.c_str(), (manager + L".away").c_str()));
  const std::wstring editor = g_env->stage.program.Path() + L"TarvMacroEditor.exe";
  ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), editor.c_str(), FALSE));
  {
    // The program's starts take the marker's record place from the run.
    auto marker = std::make_unique<MarkerRun>();
    ProgramRun run;
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.WaitForWindow());
    PostMessageW(run.Window(), WM_COMMAND, kMacroManagerCommand, 0);
    ASSERT_TRUE(marker->Wait());
    EXPECT_NE(marker->GetW("cmdline").find(L"TarvMacroEditor.exe"), std::wstring::npos);
    marker.reset();  // the marker ends
    ASSERT_TRUE(DeleteFileW(editor.c_str()));
    PostMessageW(run.Window(), WM_COMMAND, kMacroManagerCommand, 0);
    PostMessageW(run.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
  }
  ASSERT_TRUE(MoveFileW((manager + L".away").c_str(), manager.c_str()));
}

// A string table that names another logo shows that one; Cancel ends the
// program.
TEST(Program, AnotherLogoAndCancel) {
  const std::wstring strings = g_env->stage.installation->Root() + L"Xml\\Strings.xml";
  const std::string saved = ReadFileBytes(strings);
  datatest::EditFile(strings, "<Group Name=\"GearConsole\">",
                     "<Group Name=\"GearConsole\"><String ALIAS=\"IDS_LOGO_FILE\">logo_other.png</String>");
  const std::wstring logo = g_env->stage.installation->Root() + L"Images\\logo_other.png";
  ASSERT_TRUE(WriteFlatImage(logo, 79, 60, 0xFF10C040));
  {
    MarkerRun marker;
    ProgramRun run;
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.WaitForWindow());
    HWND window = run.Window();
    SetWindowPos(window, nullptr, 0, 0, 800, 740, SWP_NOZORDER | SWP_NOACTIVATE);
    HWND bar = GetDlgItem(window, 0xE800);
    ASSERT_TRUE(WaitFor([&] {
      RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
      const WindowPixels pixels(bar, WindowPixels::FromScreen{});
      return pixels.At(pixels.Width() - 5, 20) == RGB(0x10, 0xC0, 0x40);
    })) << "the other logo is not shown";
    HWND panel = GetDlgItem(window, 0xE801);
    HWND cancel = GetDlgItem(panel, 10010);
    ASSERT_NE(cancel, nullptr);
    // The event manager's window comes up beside the program's at its start
    // and takes the foreground: one that comes to the front between the
    // press and the release takes the click with it (the button loses the
    // focus and lets its press go). The click waits for it, as a user would.
    ASSERT_TRUE(marker.Wait());
    ASSERT_TRUE(ClickControl(cancel));
    EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
  }
  datatest::WriteBytes(strings, saved);
  DeleteFileW(logo.c_str());
}

}  // namespace
