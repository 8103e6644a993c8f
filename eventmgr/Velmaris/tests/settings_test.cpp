// The settings requests and the user's edits end to end: Velmaris.exe from a
// copy of the product folder with the stand-in settings library as
// "ornui.dll" (tests/fakeornui), the probed mouse of velmouse20.sim under
// ZEPHSIM, edits made through the event manager the library was given, and
// the presses that show which handler set runs; "user.xml" as written.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <sstream>

#include <tlhelp32.h>

#include "FakeOrnUI.h"
#include "Marker.h"
#include "VelmarisStage.h"
#include "WindowPixels.h"
#include "WindowThread.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;

const char kSets[] =
    "<HandlerSet Name=\"RecordA\"><Handler Class=\"Recorder\"/></HandlerSet>"
    "<HandlerSet Name=\"RecordB\"><Handler Class=\"OtherRecorder\"/></HandlerSet>";
const char kGroup[] = "<HandlerSetGroup Name=\"VelTestGroup\" HandlerSetNames=\"RecordA,RecordB\" VisibleHandlerSetCount=\"2\"/>";
const wchar_t kMouse[] = L"1001001";
const wchar_t kButton[] = L"15728709";

std::string Description() {
  std::string xml = ReadFileBytes(TestDir() + L"velmaris\\velmouse20.xml");
  xml.insert(xml.find("<Devices>") + 9, "\n  <Macros><Macro>hubtest_plugin</Macro></Macros>");
  const std::string group = "HandlerSetGroup=\"MouseButtonGroup\"";
  xml.replace(xml.find(group), group.size(), "HandlerSetGroup=\"VelTestGroup\"");
  return xml;
}

const char kUserFile[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><Devices><Device Model=\"16781313\"><Buttons>"
    "<Button Number=\"15728709\"><Trigger><TriggerState Name=\"ButtonDownUp\" HandlerSet=\"RecordA\"/>"
    "</Trigger></Button></Buttons></Device></Devices></Source>\n";

// The first shown top-level window of the screen's order that is not
// kept above the others.
HWND FirstShownWindow() {
  for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT))
    if (IsWindowVisible(window) && !(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST)) return window;
  return nullptr;
}

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    KeepStandardStreamsToThisProcess();
    ASSERT_TRUE(stage_.ok());
    DeleteFileW(VelmarisLog().c_str());
    ASSERT_TRUE(stage_.AddHandlerSets(kSets));
    ASSERT_TRUE(stage_.AddHandlerSetGroups(kGroup));
    ASSERT_TRUE(stage_.PutDescription(L"PointingDevice", kControlMouseModel, Description()));
    ASSERT_TRUE(stage_.PutSettingsLibrary());
    ASSERT_TRUE(stage_.PutUserFile(kUserFile));
    ASSERT_TRUE(stage_.World().Load("velmouse20.sim"));
  }
  std::string Recorded() const { return logs_.Recorded(); }
  std::string UiLog() const { return logs_.UiLog(); }
  bool WaitForUi(const std::string& line, size_t count = 1) const {
    return WaitFor([&] {
      size_t n = 0;
      for (const std::string& l : Lines(UiLog())) n += l == line;
      return n >= count;
    });
  }
  size_t UiCount(const std::string& line) const {
    size_t n = 0;
    for (const std::string& l : Lines(UiLog())) n += l == line;
    return n;
  }
  // The presses run so far by handler class.
  size_t Goes(const std::string& handlerClass) const {
    size_t n = 0;
    for (const std::string& line : Lines(Recorded()))
      n += line.rfind(handlerClass + "#", 0) == 0 && line.find(" Go ButtonState=ButtonDown") != std::string::npos;
    return n;
  }
  // One press and release; the class whose handler ran.
  std::string Press() {
    const size_t before = Occurrences(Recorded(), " Stop ButtonState=ButtonUp");
    const size_t a = Goes("Recorder"), b = Goes("OtherRecorder");
    EXPECT_TRUE(stage_.World().Ask("controls velmouse20 0x45").ok);
    EXPECT_TRUE(stage_.World().Ask("controls velmouse20").ok);
    if (!WaitFor([&] { return Occurrences(Recorded(), " Stop ButtonState=ButtonUp") > before; })) return "none";
    if (Goes("Recorder") > a && Goes("OtherRecorder") == b) return "Recorder";
    if (Goes("OtherRecorder") > b && Goes("Recorder") == a) return "OtherRecorder";
    return "both";
  }
  bool WaitForRegistration(size_t count) const {
    return WaitFor([&] {
      return Occurrences(ReadFileBytes(VelmarisLog()), "DONE Registering button 15728709") >= count;
    });
  }
  // The settings window of the run, once it shows.
  HWND WaitForSettingsWindow(const velmaris::Run& run) const {
    HWND found = nullptr;
    WaitFor([&] { return (found = velmaris::Run::WindowOf(run.Pid(), L"ORNUIMainWndClass", true)) != nullptr; });
    return found;
  }
  // One command to the stand-in library, done when this returns.
  static bool Command(HWND window, const std::wstring& text) {
    return SendFakeOrnUICommand(window, text, kLongWaitMs);
  }
  // The settings command and the window it opens.
  HWND OpenSettings(velmaris::Run& run) {
    PostMessageW(run.WaitForWindow(), WM_COMMAND, 132, 0);
    return WaitForSettingsWindow(run);
  }
  // The program started while an installation holds the driver's scan,
  // and the settings command: the waiting dialog it shows.
  HWND RequestDuringTheScan(velmaris::Run& run) {
    HWND dialog = nullptr;
    if (!stage_.World().Ask("installing on").ok || !run.Start()) return nullptr;
    PostMessageW(run.WaitForWindow(), WM_COMMAND, 132, 0);
    WaitFor([&] { return (dialog = velmaris::Run::WindowOf(run.Pid(), L"#32770", true)) != nullptr; });
    return dialog;
  }
  static std::wstring Select(int index) {
    return std::wstring(L"select ") + kMouse + L" " + kButton + L" ButtonDownUp " + std::to_wstring(index);
  }
  void Shutdown(velmaris::Run& run) {
    velmaris::Run shutdown(stage_);
    ASSERT_TRUE(shutdown.Start(L"/shutdown"));
    EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
  }

  Stage stage_{{L"hubtest_plugin.dll", L"hubtest_plugin.xml"}};
  FakeLogs logs_;
};

// OK, Cancel and Apply over the event manager's edits; "user.xml" as OK and
// Apply write it, read back at the next start and written again the same;
// and a file changed on disk taken by 0x8D2D.
TEST_F(Settings, EditsAreKeptByOkAndApplyAndUndoneByCancelAcrossARestart) {
  ASSERT_TRUE(stage_.World().Ask("plug velmouse20").ok);
  auto run = std::make_unique<velmaris::Run>(stage_);
  ASSERT_TRUE(run->Start(L"/log"));
  ASSERT_TRUE(run->WaitForWindow());
  ASSERT_TRUE(WaitForRegistration(1)) << ReadFileBytes(VelmarisLog());
  EXPECT_EQ(Press(), "Recorder") << Recorded();

  // OK: the other set of the group and an option with a backslash.
  HWND window = OpenSettings(*run);
  ASSERT_TRUE(window) << UiLog();
  ASSERT_TRUE(Command(window, Select(1)));
  ASSERT_TRUE(Command(window, L"option VelTestPath C:\\tmp\\a"));
  ASSERT_TRUE(Command(window, L"ok"));
  ASSERT_TRUE(WaitForUi("detach")) << UiLog();
  EXPECT_EQ(Press(), "OtherRecorder") << Recorded();
  std::string saved = ReadFileBytes(stage_.UserFile());
  EXPECT_NE(saved.find("HandlerSet=\"RecordB\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("<Handler Class=\"OtherRecorder\">"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<UserOption Name=\"VelTestPath\">C:\\\\tmp\\\\a</UserOption>"), std::string::npos) << saved;

  // Cancel: the set and the option as OK left them, the file untouched.
  window = OpenSettings(*run);
  ASSERT_TRUE(window);
  ASSERT_TRUE(Command(window, Select(0)));
  ASSERT_TRUE(Command(window, L"option VelTestPath C:\\other"));
  ASSERT_TRUE(Command(window, L"cancel"));
  ASSERT_TRUE(WaitForUi("detach", 2));
  EXPECT_EQ(Press(), "OtherRecorder") << Recorded();
  EXPECT_EQ(ReadFileBytes(stage_.UserFile()), saved);
  window = OpenSettings(*run);
  ASSERT_TRUE(window);
  ASSERT_TRUE(Command(window, L"option? VelTestPath"));
  EXPECT_EQ(UiCount("option VelTestPath=C:\\tmp\\a"), 1u) << UiLog();

  // Apply, then Cancel: back to the state at Apply.
  ASSERT_TRUE(Command(window, Select(0)));
  ASSERT_TRUE(Command(window, L"apply"));
  ASSERT_TRUE(Command(window, Select(1)));
  ASSERT_TRUE(Command(window, L"cancel"));
  ASSERT_TRUE(WaitForUi("detach", 3));
  EXPECT_EQ(Press(), "Recorder") << Recorded();
  saved = ReadFileBytes(stage_.UserFile());
  EXPECT_NE(saved.find("HandlerSet=\"RecordA\""), std::string::npos) << saved;

  // A restart reads it back; a save with nothing changed writes the same
  // bytes.
  Shutdown(*run);
  run = std::make_unique<velmaris::Run>(stage_);
  ASSERT_TRUE(run->Start(L"/log"));
  ASSERT_TRUE(WaitForRegistration(2));
  EXPECT_EQ(Press(), "Recorder") << Recorded();
  window = OpenSettings(*run);
  ASSERT_TRUE(window);
  ASSERT_TRUE(Command(window, L"option? VelTestPath"));
  EXPECT_EQ(UiCount("option VelTestPath=C:\\tmp\\a"), 2u) << UiLog();
  ASSERT_TRUE(Command(window, L"ok"));
  ASSERT_TRUE(WaitForUi("detach", 4));
  EXPECT_EQ(ReadFileBytes(stage_.UserFile()), saved);

  // The file changed on disk, then 0x8D2D: the new set runs.
  std::string changed = saved;
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"HandlerSet=\"RecordA\"", "HandlerSet=\"RecordB\""},
                                 {"Class=\"Recorder\"", "Class=\"OtherRecorder\""}}) {
    const size_t at = changed.find(from);
    ASSERT_NE(at, std::string::npos) << changed;
    changed.replace(at, from.size(), to);
  }
  ASSERT_TRUE(WriteFileBytes(stage_.UserFile(), changed));
  PostMessageW(run->WaitForWindow(), 0x8D2D, 0, 0);
  ASSERT_TRUE(WaitForRegistration(3));
  EXPECT_EQ(Press(), "OtherRecorder") << Recorded();
  Shutdown(*run);
}

// A window of the settings window's class in this process, standing in for
// the settings window of a library not loaded in the event manager: it
// records the device messages and answers 0x8D1D with `handled`. It lives on
// a thread of its own that always waits on its queue: the event manager
// gives up on a settings window whose thread seems hung (five seconds
// without taking a message), which the test's thread, busy between two
// pumps on a loaded machine, can be.
class SettingsWindowStandIn {
 public:
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };

  explicit SettingsWindowStandIn(LRESULT handled) {
    static ATOM atom = [] {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"ORNUIMainWndClass";
      return RegisterClassW(&wc);
    }();
    (void)atom;
    {
      std::lock_guard<std::mutex> lock(Lock());
      List().clear();
      Handled() = handled;
    }
    thread_.Make(L"ORNUIMainWndClass", L"stand-in", WS_POPUP, 0, nullptr, nullptr, 1, 1);
  }
  std::vector<Message> Received() const {
    std::lock_guard<std::mutex> lock(Lock());
    return List();
  }
  size_t Count(UINT message) const {
    size_t n = 0;
    for (const Message& m : Received()) n += m.message == message;
    return n;
  }

 private:
  static std::mutex& Lock() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<Message>& List() {
    static std::vector<Message> list;
    return list;
  }
  static LRESULT& Handled() {
    static LRESULT handled = 0;
    return handled;
  }
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == 0x8D1C || message == 0x8D1D) {
      std::lock_guard<std::mutex> lock(Lock());
      List().push_back({message, wParam, lParam});
      return message == 0x8D1D ? Handled() : 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  WindowThread thread_;
};

// The requests: the settings command held until the start-up settled, a
// device's page by the forwarded command line, a button's page posted by a
// page of the library; the library told of arrivals and removals while
// loaded, the settings window by message while not; closing unloads it.
TEST_F(Settings, RequestsReachTheLibraryAndArrivalsAndRemovalsFollowIt) {
  // The start-up settles after 18 s here: room for the early requests even
  // when a loaded machine takes many seconds to the first registration
  // (6.75 s was passed at load 160).
  RegValueGuard scale(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris", L"WaitScalePercent");
  ASSERT_TRUE(scale.SetDword(400));
  ASSERT_TRUE(stage_.World().Ask("plug velmouse20").ok);
  velmaris::Run run(stage_);
  ASSERT_TRUE(run.Start(L"/log"));
  HWND main = run.WaitForWindow();
  ASSERT_TRUE(main);
  ASSERT_TRUE(WaitForRegistration(1)) << ReadFileBytes(VelmarisLog());
  // Posted in this order, so the command is taken before the library loads
  // for a model that no device has: it loads and shows nothing.
  PostMessageW(main, WM_COMMAND, 132, 0);
  PostMessageW(main, 0x8D29, 2, 0xABCD);
  ASSERT_TRUE(WaitForUi("Initialize host batteries texts")) << UiLog();
  EXPECT_EQ(UiCount("Show"), 0u) << UiLog();
  EXPECT_EQ(UiLog().find("ShowDeviceTopic"), std::string::npos) << UiLog();
  ASSERT_TRUE(WaitForSettingsWindow(run)) << UiLog();
  EXPECT_EQ(UiCount("Show"), 1u) << UiLog();

  struct Forwarded {
    const wchar_t* args;
    std::string reached;
  } forwarded[] = {
      {L"/show /device:1001001 /tab:2 /button_no:5", "ShowButtonSettings 5 1001001"},
      {L"/show /device:1001001 /tab:2", "ShowDeviceTopic 2 1001001"},
  };
  for (const Forwarded& f : forwarded) {
    velmaris::Run second(stage_);
    ASSERT_TRUE(second.Start(f.args));
    EXPECT_EQ(second.WaitExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitForUi(f.reached)) << Narrow(f.args) << "\n" << UiLog();
  }
  HWND window = WaitForSettingsWindow(run);
  ASSERT_TRUE(Command(window, std::wstring(L"post ") + kMouse + L" " + kButton + L" 1"));
  EXPECT_TRUE(WaitForUi("ShowButtonPage 15728709 1")) << UiLog();
  // The event manager's own requests reach the library the same way.
  ASSERT_TRUE(Command(window, std::wstring(L"topic 3 ") + kMouse));
  ASSERT_TRUE(Command(window, std::wstring(L"button 15728709 ") + kMouse));
  ASSERT_TRUE(Command(window, L"parser?"));
  for (const char* line : {"ShowDeviceTopic 3 1001001", "topic answered 1", "ShowButtonSettings 15728709 1001001",
                           "button answered 1", "parser given"})
    EXPECT_EQ(UiCount(line), 1u) << line << "\n" << UiLog();
  // A device's status changed (the updater names its model).
  PostMessageW(main, WM_APP + 10, kControlMouseModel, 0);
  EXPECT_TRUE(WaitFor([&] { return UiLog().find("OnDeviceStatusChanged ") != std::string::npos; })) << UiLog();

  // Loaded: the library is told; a removal it did not handle rebuilds it.
  ASSERT_TRUE(stage_.World().Ask("unplug velmouse20").ok);
  ASSERT_TRUE(WaitForUi("RebuildTats")) << UiLog();
  const std::vector<std::string> lines = Lines(UiLog());
  const auto removal = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("OnDeviceRemoval ", 0) == 0;
  });
  ASSERT_NE(removal, lines.end()) << UiLog();
  EXPECT_EQ(removal->substr(removal->rfind(' ') + 1), "10010001") << "model 0x1001 above class 1";
  EXPECT_EQ(*(removal + 1), "RebuildTats");
  ASSERT_TRUE(stage_.World().Ask("plug velmouse20").ok);
  ASSERT_TRUE(WaitFor([&] {
    const std::string log = UiLog();
    return log.find("OnDeviceArrival ") != std::string::npos && log.find(" 1\n", log.find("OnDeviceArrival ")) != std::string::npos;
  })) << UiLog();

  // OK closes it: the object is closed and released, the library unloaded.
  ASSERT_TRUE(Command(window, L"ok"));
  ASSERT_TRUE(WaitForUi("detach")) << UiLog();
  const std::vector<std::string> end = Lines(UiLog());
  ASSERT_GE(end.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(end.end() - 3, end.end()), (std::vector<std::string>{"Close", "Release", "detach"}));

  // Not loaded: the settings window is told by message; 0x8D1D is sent and
  // answered, 0x8D1C posted.
  SettingsWindowStandIn standIn(1);
  ASSERT_TRUE(stage_.World().Ask("unplug velmouse20").ok);
  ASSERT_TRUE(WaitFor([&] { return standIn.Count(0x8D1D) == 1; }));
  EXPECT_EQ(static_cast<ULONG>(standIn.Received()[0].lParam), 0x10010001u);
  ASSERT_TRUE(stage_.World().Ask("plug velmouse20").ok);
  ASSERT_TRUE(WaitFor([&] { return standIn.Count(0x8D1C) == 1; }));
  EXPECT_EQ(standIn.Received()[1].lParam, 1);
  EXPECT_EQ(UiCount("CreateUI"), 1u) << "the library stayed unloaded";
  Shutdown(run);
}

// While the driver still scans (an installation holds its enumeration), a
// settings request shows the waiting dialog, white with the text of
// "orn.xml"; a second request only raises it; the scan's end closes it and
// the settings window opens.
TEST_F(Settings, ARequestDuringTheScanWaitsInTheDialogUntilTheScanEnds) {
  // A 15 s end of the dialog here, which the scan's end comes before.
  RegValueGuard scale(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris", L"WaitScalePercent");
  ASSERT_TRUE(scale.SetDword(50));
  velmaris::Run run(stage_);
  HWND dialog = RequestDuringTheScan(run);
  ASSERT_TRUE(dialog);
  HWND main = run.WaitForWindow();
  wchar_t text[128] = {}, title[64] = {};
  GetWindowTextW(GetDlgItem(dialog, 2021), text, 128);
  GetWindowTextW(dialog, title, 64);
  EXPECT_STREQ(text, L"Please wait while we scan for devices....");
  EXPECT_STREQ(title, L"Velmaris");
  // As the screen shows it: white, with the text's dark pixels inside the
  // text's control only.
  RECT label;
  GetWindowRect(GetDlgItem(dialog, 2021), &label);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&label), 2);
  RECT client;
  GetClientRect(dialog, &client);
  ASSERT_TRUE(WaitFor([&] {
    WindowPixels pixels(dialog, WindowPixels::FromScreen{});
    const auto white = pixels.Count(RGB(255, 255, 255), label);
    const auto black = pixels.Count(RGB(0, 0, 0), label);
    return black.first > 20 && black.second == 0 &&
           white.first + white.second + black.first > client.right * client.bottom * 9 / 10;
  })) << "the dialog's look";

  // The second request only raises it: the dialog under a window of the
  // test comes back on top, and there is one dialog and no library yet.
  HWND cover = CreateWindowExW(0, L"STATIC", L"cover", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  ASSERT_EQ(FirstShownWindow(), cover);
  PostMessageW(main, WM_COMMAND, 132, 0);
  ASSERT_TRUE(WaitFor([&] { return FirstShownWindow() == dialog; }));
  DestroyWindow(cover);
  EXPECT_EQ(UiCount("CreateUI"), 0u) << UiLog();
  ASSERT_TRUE(stage_.World().Ask("installing off").ok);
  ASSERT_TRUE(WaitForSettingsWindow(run)) << UiLog();
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(UiCount("CreateUI"), 1u) << UiLog();
  EXPECT_EQ(UiCount("Show"), 1u) << UiLog();
  Shutdown(run);
}

// The dialog ends by itself after its time (30 s; a tenth here) and the
// settings window opens though the driver never finished.
TEST_F(Settings, TheWaitingDialogEndsAfterItsTime) {
  velmaris::Run run(stage_);
  HWND dialog = RequestDuringTheScan(run);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(UiCount("CreateUI"), 0u) << UiLog();
  ASSERT_TRUE(WaitForSettingsWindow(run)) << UiLog();
  EXPECT_FALSE(IsWindow(dialog));
  ASSERT_TRUE(stage_.World().Ask("installing off").ok);
  Shutdown(run);
}

// The session ends while the dialog waits: the device services stop from
// inside the dialog's run, which ends it; the program goes on.
TEST_F(Settings, TheSessionsEndWhileTheDialogWaitsEndsIt) {
  velmaris::Run run(stage_);
  HWND dialog = RequestDuringTheScan(run);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(SendAndWait(run.WaitForWindow(), WM_ENDSESSION, TRUE, 0));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  EXPECT_TRUE(run.Running());
  ASSERT_TRUE(stage_.World().Ask("installing off").ok);
  Shutdown(run);
}

// Receivers of the fourth radio level from the debugging module: the
// second starts the reconnection host "QJCUHost.exe -p", the first does not.
TEST_F(Settings, ASecondReceiverOfTheFourthRadioLevelStartsTheReconnectionHost) {
  MarkerRun host;
  ASSERT_TRUE(stage_.PutAs(MarkerRun::Program(), L"QJCUHost.exe"));
  velmaris::Run run(stage_);
  ASSERT_TRUE(run.Start());
  // The loaded library's arrival line marks each arrival's end.
  ASSERT_TRUE(OpenSettings(run));
  MainProcess main;
  ASSERT_TRUE(main.Attach());
  DebugModule debug;
  ASSERT_TRUE(debug.Connect(main.Pid()));
  auto receiver = [](const std::string& name) {
    return SimDevice{QD_DEVICETYPE_RECEIVER, static_cast<QD_DEVICE_MODEL>(0x3000042), 0, 0, QD_USB,
                     {QD_GET_CAPABILITY}, {QD_EVENT_RECEIVER_STATUS}, "Sim_" + name, name, "R1234_5678_01",
                     "\\WEAVE#0x04"};
  };
  auto arrivals = [&] {
    size_t n = 0;
    for (const std::string& line : Lines(UiLog())) n += line.rfind("OnDeviceArrival ", 0) == 0 && line.back() == '3';
    return n;
  };
  const QD_DUID first = debug.Plug(receiver("weave4a"));
  ASSERT_NE(first, QD_INVALID_DUID_VALUE);
  ASSERT_TRUE(WaitFor([&] { return arrivals() == 1; })) << UiLog();
  EXPECT_EQ(ProcessesNamed(L"QJCUHost.exe").size(), 0u);
  const QD_DUID second = debug.Plug(receiver("weave4b"));
  ASSERT_NE(second, QD_INVALID_DUID_VALUE);
  ASSERT_TRUE(WaitFor([&] { return arrivals() == 2; })) << UiLog();
  ASSERT_TRUE(host.Wait());
  EXPECT_NE(host.Get("cmdline").find("QJCUHost.exe\" -p"), std::string::npos) << host.Get("cmdline");
  EXPECT_EQ(ProcessesNamed(L"QJCUHost.exe").size(), 1u);
  if (HWND window = host.Window()) PostMessageW(window, WM_CLOSE, 0, 0);
  debug.Remove(first);
  debug.Remove(second);
  debug.Close();
  // The program's end closes and releases the open settings object.
  Shutdown(run);
  const std::string log = UiLog();
  EXPECT_NE(log.find("Close\nRelease\n", log.rfind("OnDeviceArrival ")), std::string::npos) << log;
}

}  // namespace
