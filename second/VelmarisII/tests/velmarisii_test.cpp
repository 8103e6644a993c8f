// VelmarisII as a user meets it: the real program started in the test
// prefix against the staged driver layer, its driver traffic recorded on the
// way, devices of the debugging module plugged before and after start-up,
// what it writes to the registry, its windows and its tray icon.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <set>

#include "Battery.h"
#include "DebugOutput.h"
#include "DrvApi.h"
#include "EventMgr.h"
#include "GuiApp.h"
#include "Marker.h"
#include "Names.h"
#include "PointingDevice.h"
#include "Settings.h"
#include "TrayOnScreen.h"
#include "VelmarisRun.h"
#include "RealInput.h"

namespace vmtest {
namespace {

constexpr UINT kTrayId = 129;
constexpr UINT kTrayMessage = WM_APP + 11;
constexpr wchar_t kSettingsClass[] = L"GearConsMainWndClass";
// The two colours of the program's icon, as the screen shows them.
constexpr COLORREF kIconDark = RGB(20, 30, 90);
constexpr COLORREF kIconLight = RGB(255, 200, 40);

std::wstring Lower(std::wstring text) {
  for (wchar_t& ch : text) ch = static_cast<wchar_t>(towlower(ch));
  return text;
}

SimDevice Device(ULONG type, ULONG model, ULONG ancestor, const std::string& name) {
  return {type, model, ancestor, 0, QD_USB,
          {QD_GET_MOUSE_SPEED, QD_SET_MOUSE_SPEED, QD_GET_REGISTER}, {QD_EVENT_MOUSE_STATUS, QD_EVENT_MOUSE_BUTTON},
          "Sim_" + name, name, "H1234_5678_01"};
}
SimDevice Mouse(ULONG model, ULONG ancestor, const std::string& name) {
  return Device(QD_DEVICETYPE_MOUSE, model, ancestor, name);
}

// The stage and the test's own session with the driver layer, which keeps the
// main process and its debugging module for the whole program.
class Program : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(program.Make());
    Stage* stage = program.stage.get();
    SetEnvironmentVariableW(L"VMTEST_REAL_ZEPHAPI", stage->RealLibrary().c_str());
    ASSERT_TRUE(DrvApi_Open());
    ASSERT_TRUE(main.Attach()) << stage->Driver().Trace();
    ASSERT_TRUE(debug.Connect(main.Pid())) << stage->Driver().Trace();
  }
  void TearDown() override {
    debug.Close();
    DrvApi_Unload();
    EndMainProcess(main, false);
    program.Drop();
  }

  ProgramStage program;
  MainProcess main;
  DebugModule debug;
};
Program* const g_program = static_cast<Program*>(::testing::AddGlobalTestEnvironment(new Program));

class Velmaris : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_program->program.stage && g_program->program.stage->ok());
    ASSERT_TRUE(g_program->program.stage->UseRecorder());
    ASSERT_TRUE(seen_.Delete());
    SetTrayOption(1);
  }
  void TearDown() override {
    for (QD_DUID duid : plugged_) debug().Remove(duid);
    DeleteFileW(OptionsFile().c_str());
  }

  static DebugModule& debug() { return g_program->debug; }
  Stage& stage() { return *g_program->program.stage; }

  static std::wstring OptionsFile() { return datalib::GetUserDevicesFolder() + L"Options.xml"; }
  // The user's copy of the options, which the program reads.
  static void SetTrayOption(int show) {
    WriteFileBytes(OptionsFile(), "<?xml version=\"1.0\"?>\n<settings><options ShowTrayIcon=\"" +
                                      std::to_string(show) + "\"/></settings>\n");
  }

  QD_DUID Plug(const SimDevice& device) {
    const QD_DUID duid = debug().Plug(device);
    EXPECT_NE(duid, QD_INVALID_DUID_VALUE) << device.persistentName;
    plugged_.push_back(duid);
    return duid;
  }
  void Unplug(QD_DUID duid) {
    EXPECT_EQ(debug().Remove(duid), QD_SUCCESS);
    plugged_.erase(std::remove(plugged_.begin(), plugged_.end(), duid), plugged_.end());
  }

  // A run that has finished its start-up.
  std::unique_ptr<VelmarisRun> Started(const std::wstring& args = L"") {
    auto run = std::make_unique<VelmarisRun>(stage());
    EXPECT_TRUE(run->Start(args));
    EXPECT_TRUE(run->WaitForStarted()) << run->Log();
    return run;
  }
  static void Close(VelmarisRun& run) {
    if (run.Window()) PostMessageW(run.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
  }

  RegValueGuard seen_{HKEY_CURRENT_USER, velmarisii::kInfoKey, velmarisii::kSeenModelsValue};
  std::vector<QD_DUID> plugged_;
};

// ---------------------------------------------------------------------------
// The tray icon on the screen: the standalone tray of Wine at the top left,
// and where the icon's colours are in it.

IconOnScreen FindIcon() { return FindTrayIcon({kIconDark, kIconLight}); }

bool IconExists(HWND window) {
  NOTIFYICONDATAW probe = {};
  probe.cbSize = sizeof probe;
  probe.hWnd = window;
  probe.uID = kTrayId;
  return Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
}

// ---------------------------------------------------------------------------
// Binding the driver client library.

TEST_F(Velmaris, AFolderWithoutTheLibraryEndsStartUpSilently) {
  TempDir empty;
  ASSERT_TRUE(stage().UseFolder(empty.Path().substr(0, empty.Path().size() - 1)));
  VelmarisRun run(stage());
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
  EXPECT_FALSE(FindIcon().shown);
}

TEST_F(Velmaris, ALibraryWithOnlyOpenAndCloseLetsStartUpGoOn) {
  TempDir folder;
  ASSERT_TRUE(CopyFileW((TestDir() + L"vmtest_openonly.dll").c_str(), (folder.Path() + L"ZephApi.dll").c_str(), FALSE));
  ASSERT_TRUE(stage().UseFolder(folder.Path().substr(0, folder.Path().size() - 1)));
  VelmarisRun run(stage());
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.WaitForWindow());
  // Start-up reaches its tray icon, which exists once start-up is through.
  EXPECT_TRUE(WaitFor([&] { return IconExists(run.Window()); }));
  EXPECT_TRUE(run.Running());
  EXPECT_FALSE(IsWindowVisible(run.Window()));
  Close(run);
}

// ---------------------------------------------------------------------------
// Single instance.

TEST_F(Velmaris, APlainSecondStartLeavesTheFirstRunning) {
  auto first = Started();
  for (const wchar_t* args : {L"", L"x", L"-restart"}) {
    VelmarisRun second(stage());
    ASSERT_TRUE(second.Start(args));
    EXPECT_EQ(second.WaitExit(), std::optional<DWORD>(0)) << Narrow(args);
    EXPECT_TRUE(first->Running()) << Narrow(args);
    EXPECT_EQ(MainWindowOf(second.Pid()), nullptr);
  }
  Close(*first);
}

TEST_F(Velmaris, TheShutdownSwitchClosesTheFirst) {
  for (const wchar_t* args : {L"/X", L"-SHUTDOWN", L"/shutdown"}) {
    auto first = Started();
    VelmarisRun second(stage());
    ASSERT_TRUE(second.Start(args));
    EXPECT_EQ(second.WaitExit(), std::optional<DWORD>(0)) << Narrow(args);
    EXPECT_EQ(first->WaitExit(), std::optional<DWORD>(0)) << Narrow(args);
  }
}

TEST_F(Velmaris, TheShutdownSwitchAloneLeavesNoMapping) {
  VelmarisRun run(stage());
  ASSERT_TRUE(run.Start(L"-x"));
  EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"CTarvInstanceCheck_MMF_velmarisii");
  EXPECT_EQ(mapping, nullptr);
  if (mapping) CloseHandle(mapping);
  EXPECT_TRUE(run.Calls().empty()) << run.Log();
}

TEST_F(Velmaris, ACopyUnderAnotherNameIsAnotherProgram) {
  const std::wstring copy = stage().ProgramDir() + L"VelmarisCopy.exe";
  ASSERT_TRUE(CopyFileW(stage().Program().c_str(), copy.c_str(), FALSE));
  auto first = Started();
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"CTarvInstanceCheck_MMF_velmarisii");
  EXPECT_NE(mapping, nullptr);
  if (mapping) CloseHandle(mapping);
  VelmarisRun other(stage());
  ASSERT_TRUE(other.Start(L"", copy));
  EXPECT_TRUE(other.WaitForStarted()) << other.Log();
  EXPECT_TRUE(first->Running());
  Close(other);
  Close(*first);
  DeleteFileW(copy.c_str());
}

// ---------------------------------------------------------------------------
// Start-up and shutdown at the driver.

TEST_F(Velmaris, StartUpRegistersFourGlobalEventsThenAsksForEveryDevice) {
  auto run = Started();
  const std::vector<DriverCall> calls = run->Calls();
  ASSERT_GE(calls.size(), 6u) << run->Log();
  EXPECT_EQ(calls[0].kind, "open");
  const struct {
    const char* type;
    const char* msg;
  } expected[] = {{"0x3", "0x8008"}, {"0x0", "0x8002"}, {"0x1", "0x8003"}, {"0x5", "0x800C"}};
  for (size_t i = 0; i < 4; ++i) {
    const DriverCall& c = calls[1 + i];
    EXPECT_EQ(c.kind, "register") << i;
    EXPECT_EQ(Text(c.fields, "type"), expected[i].type) << i;
    EXPECT_EQ(Text(c.fields, "msg"), expected[i].msg) << i;
    EXPECT_EQ(Text(c.fields, "flags"), "0x10000") << i;
    EXPECT_EQ(Text(c.fields, "user"), "0x0") << i;
    EXPECT_EQ(Text(c.fields, "param"), "0x0") << i;
    EXPECT_EQ(Text(c.fields, "status"), "0x00000000") << i;
  }
  EXPECT_EQ(calls[5].kind, "control");
  EXPECT_EQ(Text(calls[5].fields, "duid"), Hex64(QD_GLOBAL_DUID));
  EXPECT_EQ(Text(calls[5].fields, "function"), "0xB");
  EXPECT_EQ(AnnouncementsAsked(*run), 1u);
  Close(*run);
}

// The handles of the four global registrations, in the order made.
std::vector<std::string> GlobalHandles(const VelmarisRun& run) {
  std::vector<std::string> out;
  for (const DriverCall& c : run.Calls("register"))
    if (Text(c.fields, "user") == "0x0") out.push_back(Text(c.fields, "handle"));
  return out;
}

TEST_F(Velmaris, ShutdownUnregistersInOrderAndClosesOnce) {
  // By WM_CLOSE, by the session's end (which answers that it may end), and
  // by the menu's Exit; a settings program's window is closed each time.
  for (const char* how : {"close", "endsession", "exit"}) {
    GuiApp settings;
    ASSERT_TRUE(settings.Start(L"GearConsole.exe", {L"--window", kSettingsClass}));
    auto run = Started();
    const std::vector<std::string> handles = GlobalHandles(*run);
    ASSERT_EQ(handles.size(), 4u) << run->Log();
    if (std::string(how) == "endsession") {
      DWORD_PTR answer = 0;
      EXPECT_TRUE(SendMessageTimeoutW(run->Window(), WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, kLongWaitMs, &answer));
      EXPECT_EQ(answer, 1u);
    } else if (std::string(how) == "exit") {
      PostMessageW(run->Window(), WM_COMMAND, 105, 0);
    } else {
      PostMessageW(run->Window(), WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(run->WaitExit(), std::optional<DWORD>(0)) << how;
    std::vector<std::string> unregistered;
    for (const DriverCall& c : run->Calls("unregister")) unregistered.push_back(Text(c.fields, "handle"));
    // Arrival, removal, unrecognised device, user session.
    EXPECT_EQ(unregistered, (std::vector<std::string>{handles[1], handles[2], handles[0], handles[3]})) << how;
    EXPECT_EQ(run->Calls("close").size(), 1u) << how;
    EXPECT_EQ(run->Calls().back().kind, "close") << how;
    EXPECT_TRUE(settings.WaitForLine("msg 0 0x0010 0x0 0x0")) << how;
  }
}

// ---------------------------------------------------------------------------
// Devices.

TEST_F(Velmaris, EachAcceptedMouseGetsOneObject) {
  const ULONG accepted[] = {0x1000086, 0x1000093, 0x100009D, 0x10000AA, 0x10000AB};
  // Before start-up: three accepted models, one that is not, a keyboard.
  std::vector<QD_DUID> early;
  for (size_t i = 0; i < 3; ++i)
    early.push_back(Plug(Mouse(accepted[i], 0x7100 + static_cast<ULONG>(i), "Mouse_" + std::to_string(i))));
  const QD_DUID other = Plug(Mouse(0x1000099, 0x7110, "Other_mouse"));
  const QD_DUID keyboard = Plug(Device(QD_DEVICETYPE_KEYBOARD, 0x2000B02, 0x7111, "Desk_keyboard"));
  auto run = Started();
  ASSERT_TRUE(WaitForStatusRegistrations(*run, 3)) << run->Log();
  // After it: the two links of a gaming mouse with serials of their own.
  const QD_DUID wireless = Plug(Mouse(accepted[3], 0x7103, "SN:0001-11-22-33-44"));
  const QD_DUID corded = Plug(Mouse(accepted[4], 0x7104, "SN:1023-55-66-77-88"));
  ASSERT_TRUE(WaitForStatusRegistrations(*run, 5)) << run->Log();
  // A second announcement of every device makes nothing new.
  run->PostAndSync(WM_APP + 12, 2, 0);
  ASSERT_TRUE(run->WaitForCall([](const DriverCall& c) { return c.kind == "control" && Text(c.fields, "function") == "0xB"; }, 2));
  run->PostAndSync(WM_NULL, 0, 0);
  std::vector<QD_DUID> all = early;
  all.push_back(wireless);
  all.push_back(corded);
  // Devices the second announcement brought have been handled once the
  // window is through with its queue: one more round makes sure.
  for (int i = 0; i < 2; ++i) run->PostAndSync(WM_NULL, 0, 0);
  for (QD_DUID duid : all) {
    EXPECT_EQ(ObjectsMadeFor(*run, duid), 1u) << Hex64(duid) << "\n" << run->Log();
    EXPECT_EQ(StatusRegistrations(*run, duid), 1u) << Hex64(duid);
  }
  for (QD_DUID duid : {other, keyboard}) {
    EXPECT_EQ(ObjectsMadeFor(*run, duid), 0u) << Hex64(duid);
    EXPECT_EQ(StatusRegistrations(*run, duid), 0u) << Hex64(duid);
  }
  EXPECT_EQ(SeenModels(), L"1000086,1000093,100009d,10000aa,10000ab");
  Close(*run);
  // A later run adds nothing that is there.
  auto again = Started();
  ASSERT_TRUE(WaitForStatusRegistrations(*again, 5)) << again->Log();
  EXPECT_EQ(SeenModels(), L"1000086,1000093,100009d,10000aa,10000ab");
  Close(*again);
}

TEST_F(Velmaris, TheTwoLinksOfOneMouseMakeOneObject) {
  const QD_DUID wireless = Plug(Mouse(0x10000AA, 0x7201, "SN:0042-AB-CD-EF-01"));
  auto run = Started();
  ASSERT_TRUE(WaitForStatusRegistrations(*run, 1)) << run->Log();
  const QD_DUID corded = Plug(Mouse(0x10000AB, 0x7202, "SN:1023-AB-CD-EF-01"));
  ASSERT_TRUE(WaitForStatusRegistrations(*run, 2)) << run->Log();
  run->PostAndSync(WM_NULL, 0, 0);
  EXPECT_EQ(ObjectsMadeFor(*run, wireless), 1u);
  EXPECT_EQ(ObjectsMadeFor(*run, corded), 0u) << run->Log();
  EXPECT_EQ(StatusRegistrations(*run, corded), 1u);
  Close(*run);
}

TEST_F(Velmaris, TheUserSessionDropsAndBringsBackTheObjects) {
  const QD_DUID mouse = Plug(Mouse(0x100009D, 0x7301, "Session_mouse"));
  auto run = Started();
  ASSERT_TRUE(WaitForStatusRegistrations(*run, 1)) << run->Log();
  size_t objects = 1;
  for (auto [drop, back] : {std::pair{1, 2}, std::pair{3, 4}}) {
    run->PostAndSync(WM_APP + 12, drop, 0);
    EXPECT_EQ(ObjectsMadeFor(*run, mouse), objects) << drop;
    run->PostAndSync(WM_APP + 12, back, 0);
    ++objects;
    ASSERT_TRUE(WaitForStatusRegistrations(*run, objects)) << back << "\n" << run->Log();
    run->PostAndSync(WM_NULL, 0, 0);
    EXPECT_EQ(ObjectsMadeFor(*run, mouse), objects) << back;
  }
  // Other kinds of session change do nothing.
  const size_t asked = AnnouncementsAsked(*run);
  run->PostAndSync(WM_APP + 12, 5, 0);
  EXPECT_EQ(AnnouncementsAsked(*run), asked);
  Close(*run);
}

// Messages about devices it does not hold, a move value that is no
// registered callback, and the other messages it leaves alone: nothing
// happens, and the program runs on.
TEST_F(Velmaris, MessagesAboutUnknownDevicesDoNothing) {
  const QD_DUID mouse = Plug(Mouse(0x100009D, 0x7351, "Quiet_mouse"));
  auto run = Started();
  ASSERT_TRUE(WaitForStatusRegistrations(*run, 1)) << run->Log();
  const size_t calls = run->Calls().size();
  const struct {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  } cases[] = {
      {WM_APP + 9, 0x10004, 0x123456789},   // a press on an unknown device
      {WM_APP + 9, 0x10004, static_cast<LPARAM>(mouse)},
      {WM_APP + 10, 5, 0x1234},             // not a registered move callback
      {WM_APP + 16, 3, 0x123456789},
      {WM_APP + 16, 0x101, 0x123456789},
      {WM_APP + 16, 0x10101, static_cast<LPARAM>(mouse)},
      {WM_APP + 18, 0x123456789, 2},
      {WM_APP + 18, mouse, 2},              // no valid slot yet
      {WM_APP + 19, 0x123456789, 0},
      {WM_APP + 8, 0, 0},
      {WM_APP + 3, 0x123456789, 0},
      {WM_POWERBROADCAST, 7, 0},
      {WM_COMMAND, 104, 0},
      {RegisterWindowMessageW(L"ASSOCIATE_DEVICE"), 0x123456789, 0},
      {RegisterWindowMessageW(L"PREVIEW_RESTORE"), 0x123456789, 0},
      {RegisterWindowMessageW(L"REFRESH_MACRO"), 0, 0},
  };
  for (const auto& c : cases) {
    run->PostAndSync(c.message, c.wParam, c.lParam);
    EXPECT_TRUE(run->Running()) << std::hex << c.message;
  }
  EXPECT_EQ(run->Calls().size(), calls) << run->Log();
  EXPECT_EQ(ObjectsMadeFor(*run, mouse), 1u);
  Close(*run);
}

// ---------------------------------------------------------------------------
// The tray icon and the settings program.

TEST_F(Velmaris, TheOptionHidesTheIconAndTheSettingsProgramShowsIt) {
  const UINT show = RegisterWindowMessageW(L"SHOW_TRAYICON");
  {
    SetTrayOption(0);
    auto run = Started();
    EXPECT_TRUE(IconExists(run->Window()));
    // Added, then hidden at once: the screen may lag behind.
    EXPECT_TRUE(WaitFor([] { return !FindIcon().shown; }));
    run->PostAndSync(show, 1, 0);
    EXPECT_TRUE(WaitFor([] { return FindIcon().shown; }));
    Close(*run);
  }
  SetTrayOption(1);
  auto run = Started();
  EXPECT_TRUE(WaitFor([] { return FindIcon().shown; }));
  run->PostAndSync(show, 0, 0);
  EXPECT_TRUE(WaitFor([] { return !FindIcon().shown; }));
  // Hidden by its state, not removed.
  EXPECT_TRUE(IconExists(run->Window()));
  run->PostAndSync(show, 7, 0);
  run->PostAndSync(show, 1, 0);
  EXPECT_TRUE(WaitFor([] { return FindIcon().shown; }));
  Close(*run);
  EXPECT_TRUE(WaitFor([] { return !FindIcon().shown; }));
}

TEST_F(Velmaris, ACallbackForAnotherIconIsNotHandled) {
  auto run = Started();
  DWORD_PTR answer = 7;
  SendMessageTimeoutW(run->Window(), kTrayMessage, kTrayId + 1, WM_RBUTTONUP, SMTO_NORMAL, kLongWaitMs, &answer);
  EXPECT_EQ(answer, 0u);
  SendMessageTimeoutW(run->Window(), kTrayMessage, kTrayId, WM_MOUSEMOVE, SMTO_NORMAL, kLongWaitMs, &answer);
  EXPECT_EQ(answer, 1u);
  Close(*run);
}

TEST_F(Velmaris, SettingsAndADoubleClickStartTheSettingsProgram) {
  for (const char* how : {"menu", "double click"}) {
    // The record file goes to the programs started from here on.
    MarkerRun settings;
    auto run = Started();
    if (std::string(how) == "menu")
      PostMessageW(run->Window(), WM_COMMAND, 32771, 0);
    else
      PostMessageW(run->Window(), kTrayMessage, kTrayId, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(settings.Wait()) << how;
    const std::wstring folder = stage().ProgramDir().substr(0, stage().ProgramDir().size() - 1);
    EXPECT_NE(Lower(settings.GetW("cmdline")).find(Lower(folder + L"\\GearConsole.exe")), std::wstring::npos)
        << settings.Get("cmdline");
    std::wstring cwd = settings.GetW("cwd");
    if (!cwd.empty() && cwd.back() == L'\\') cwd.pop_back();
    EXPECT_EQ(Lower(cwd), Lower(folder)) << settings.Get("cwd");
    KillProcessById(settings.Pid());
    Close(*run);
  }
}

TEST_F(Velmaris, SettingsRestoresOrBringsForwardTheOpenWindow) {
  auto run = Started();
  {
    GuiApp minimised;
    ASSERT_TRUE(minimised.Start(L"GearConsole.exe", {L"--window", kSettingsClass, L"--show", L"minimized"}));
    run->PostAndSync(WM_COMMAND, 32771, 0);
    EXPECT_TRUE(minimised.WaitForLine("msg 0 0x0112 0xf120 0x0")) << "no SC_RESTORE";
  }
  {
    GuiApp open;
    ASSERT_TRUE(open.Start(L"GearConsole.exe", {L"--window", kSettingsClass}));
    // Another program's window in front.
    GuiApp front;
    ASSERT_TRUE(front.Start(L"vmfront.exe"));
    ASSERT_TRUE(front.Activate());
    run->PostAndSync(WM_COMMAND, 32771, 0);
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == open.Window(); }));
  }
  Close(*run);
}

// A real right click on the icon in Wine's tray: the menu opens at the
// cursor; a click on its second item, "Exit", ends the program.
TEST_F(Velmaris, TheTrayMenuOpensAtTheCursorAndExits) {
  auto run = Started();
  IconOnScreen icon;
  ASSERT_TRUE(WaitFor([&] { return (icon = FindIcon()).shown; }));
  EXPECT_LT(icon.centre.x, 200);
  EXPECT_LT(icon.centre.y, 100);
  SetCursorPos(icon.centre.x, icon.centre.y);
  INPUT click[2] = {};
  click[0].type = click[1].type = INPUT_MOUSE;
  click[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
  click[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
  ASSERT_EQ(SendInput(2, click, sizeof(INPUT)), 2u);
  HWND menu = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (HWND w : WindowsOf(run->Pid(), L"#32768"))
      if (IsWindowVisible(w)) menu = w;
    return menu != nullptr;
  }));
  RECT r = {};
  GetWindowRect(menu, &r);
  EXPECT_LE(std::abs(r.left - icon.centre.x), 2);
  EXPECT_LE(std::abs(r.top - icon.centre.y), 2);
  // Its texts are read in-process (velmarisii_core_test): Wine keeps a
  // menu's items in the process that made it.
  const POINT exitItem = {r.left + 12, r.top + (r.bottom - r.top) * 3 / 4};
  SetCursorPos(exitItem.x, exitItem.y);
  click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ASSERT_EQ(SendInput(2, click, sizeof(INPUT)), 2u);
  EXPECT_EQ(run->WaitExit(), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

// ---------------------------------------------------------------------------
// The burn-fail warning and the outside updater.

class Updater : public Velmaris {
 protected:
  void SetUp() override {
    Velmaris::SetUp();
    ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), (folder_.Path() + L"ZEZudoz.exe").c_str(), FALSE));
    ASSERT_TRUE(location_.SetString(folder_.Path().substr(0, folder_.Path().size() - 1)));
    ASSERT_TRUE(config_.Delete());
  }
  // The parameters the updater was started with.
  static std::string Parameters(const MarkerRun& updater) {
    const std::string line = updater.Get("cmdline");
    const size_t at = line.find("/version:");
    return at == std::string::npos ? "<no parameters: " + line + ">" : line.substr(at);
  }

  TempDir folder_;
  RegValueGuard location_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\VM6", L"QXInstallLocation"};
  RegValueGuard config_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\VM6", L"QXConfigPath"};
  RegValueGuard scale_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris II", L"WaitScalePercent"};
};

TEST_F(Updater, ItIsStartedOnceWithTheVersionTheLanguageTheModelsAndTheConfiguration) {
  // Its full wait: the mice are in by then.
  ASSERT_TRUE(scale_.Delete());
  ASSERT_TRUE(config_.SetString(L"C:\\vmconfig"));
  Plug(Mouse(0x1000093, 0x7301, "Mouse_93"));
  Plug(Mouse(0x10000AA, 0x7302, "SN:0077-AB-CD-EF-02"));
  MarkerRun updater;
  auto run = Started();
  ASSERT_TRUE(WaitForStatusRegistrations(*run, 2)) << run->Log();
  ASSERT_TRUE(updater.Wait());
  EXPECT_EQ(Parameters(updater),
            "/version:2.0.0.1 /lang:enu /qs:hit=3.2&hcd1=16777363&hcd2=16777386 /conffile=C:\\vmconfig\\QxProduct.VMP.xml");
  KillProcessById(updater.Pid());
  Close(*run);
}

TEST_F(Updater, WithoutDevicesOrConfigurationItsPartsAreLeftOut) {
  ASSERT_TRUE(scale_.SetDword(1));
  MarkerRun updater;
  auto run = Started();
  ASSERT_TRUE(updater.Wait());
  EXPECT_EQ(Parameters(updater), "/version:2.0.0.1 /lang:enu /conffile=");
  KillProcessById(updater.Pid());
  Close(*run);
}

TEST_F(Updater, AnExitWithinTheWaitOrNoUpdaterFolderStartsNothing) {
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "exit within the wait" : "no folder");
    if (folder) {
      ASSERT_TRUE(scale_.Delete());
    } else {
      ASSERT_TRUE(scale_.SetDword(1));
      ASSERT_TRUE(location_.Delete());
    }
    MarkerRun updater;
    auto run = Started();
    // Without a folder nothing starts, though the wait (1 % of 10 s) is
    // long over.
    if (!folder) {
      EXPECT_FALSE(updater.Wait(2000));
    }
    Close(*run);
    EXPECT_TRUE(ProcessesNamed(L"ZEZudoz.exe").empty());
    EXPECT_FALSE(updater.Wait(0));
  }
}

// An updater file that is no program: the failed start is logged to the
// debugger, and the shell shows no box of its own in the event manager.
TEST_F(Updater, AStartThatFailsShowsNoBoxAndIsLogged) {
  ASSERT_TRUE(WriteFileBytes(folder_.Path() + L"ZEZudoz.exe", "not a program\r\n"));
  ASSERT_TRUE(scale_.SetDword(1));
  const DebugOutput& debugger = DebugOutput::Get();
  ASSERT_TRUE(debugger.Listening());
  auto run = Started();
  EXPECT_TRUE(debugger.WaitFor(run->Pid(), "ZEZudoz.exe could not be started")) << debugger.Of(run->Pid());
  bool boxShown = false;
  for (HWND w : WindowsOf(run->Pid(), L"#32770")) boxShown = boxShown || IsWindowVisible(w);
  EXPECT_FALSE(boxShown) << "the shell's error box";
  Close(*run);
}

// The co-existence monitor, with the markers in the prefix's shared
// documents folder and a marker copy as the newer event manager.
class Monitor : public Velmaris {
 protected:
  void SetUp() override {
    Velmaris::SetUp();
    wchar_t shared[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, shared, CSIDL_COMMON_DOCUMENTS, TRUE));
    markers_ = std::wstring(shared) + L"\\Tarvshrd\\Velmaris\\";
    SHCreateDirectoryExW(nullptr, markers_.c_str(), nullptr);
    ClearMarkers();
    ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), (folder_.Path() + L"Velmaris.exe").c_str(), FALSE));
    ASSERT_TRUE(location_.SetString(folder_.Path().substr(0, folder_.Path().size() - 1)));
  }
  void TearDown() override {
    ClearMarkers();
    Velmaris::TearDown();
  }
  void ClearMarkers() {
    for (const wchar_t* name : {L"gaming", L"productivity"}) {
      DeleteFileW((markers_ + name).c_str());
      RemoveDirectoryW((markers_ + name).c_str());
    }
  }
  void Marker(const wchar_t* name) { WriteFileBytes(markers_ + name, ""); }
  bool HasMarker(const wchar_t* name) const {
    return GetFileAttributesW((markers_ + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // A run with these devices present at its start, once it has handled
  // their arrivals (an older mouse among them is taken in last).
  std::unique_ptr<VelmarisRun> StartedWith(size_t accepted) {
    auto run = Started();
    EXPECT_TRUE(WaitForStatusRegistrations(*run, accepted)) << run->Log();
    run->PostAndSync(WM_NULL, 0, 0);
    return run;
  }
  static size_t Running(const wchar_t* program) { return ProcessesNamed(program).size(); }

  std::wstring markers_;
  TempDir folder_;
  RegValueGuard location_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\ZARARU6", L"InstallLocation"};
};

TEST_F(Monitor, OnlyGamingAndANewerLineDeviceStartTheNewerManagerOnce) {
  Marker(L"gaming");
  MarkerRun velmaris;
  auto run = StartedWith(0);
  // An older mouse and a keyboard's display part are no newer devices.
  Plug(Mouse(0x1000093, 0x7401, "Mouse_93"));
  Plug(Device(QD_DEVICETYPE_DISPLAY, 0x4000003, 0x7402, "Display_part"));
  ASSERT_TRUE(WaitForStatusRegistrations(*run, 1)) << run->Log();
  run->PostAndSync(WM_NULL, 0, 0);
  EXPECT_FALSE(HasMarker(L"productivity"));
  // A newer-line mouse: the marker, and the newer manager started.
  Plug(Mouse(0x1000B01, 0x7403, "Newer_mouse"));
  ASSERT_TRUE(velmaris.Wait());
  EXPECT_TRUE(HasMarker(L"productivity"));
  // A second one starts nothing.
  Plug(Mouse(0x1000B02, 0x7404, "Newer_mouse_2"));
  run->PostAndSync(WM_NULL, 0, 0);
  Close(*run);
  EXPECT_EQ(Running(L"Velmaris.exe"), 1u);
  KillProcessById(velmaris.Pid());
}

TEST_F(Monitor, AGamingMousesWirelessLinkPresentAtStartCountsAsNewer) {
  Marker(L"gaming");
  Plug(Mouse(0x10000AA, 0x7411, "SN:0099-AB-CD-EF-09"));
  MarkerRun velmaris;
  auto run = StartedWith(1);
  ASSERT_TRUE(velmaris.Wait());
  EXPECT_TRUE(HasMarker(L"productivity"));
  Close(*run);
  KillProcessById(velmaris.Pid());
}

TEST_F(Monitor, NoMarkerOrBothArmNothing) {
  Plug(Mouse(0x1000B01, 0x7421, "Newer_mouse"));
  Plug(Mouse(0x1000093, 0x7422, "Mouse_93"));
  for (const bool both : {false, true}) {
    SCOPED_TRACE(both ? "gaming and a folder named productivity" : "no marker");
    if (both) {
      Marker(L"gaming");
      ASSERT_TRUE(CreateDirectoryW((markers_ + L"productivity").c_str(), nullptr));
    }
    MarkerRun velmaris;
    auto run = StartedWith(1);
    Close(*run);
    EXPECT_EQ(Running(L"Velmaris.exe"), 0u);
    EXPECT_FALSE(velmaris.Wait(0));
    EXPECT_EQ(HasMarker(L"productivity"), both);
  }
}

TEST_F(Velmaris, AnOldBatteryCheckIsDueSoonAfterStartUp) {
  RegValueGuard stamp{HKEY_CURRENT_USER, velmarisii::kVelmarisKey, velmarisii::kBatteryTimeStamp};
  RegValueGuard scale{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris II", L"WaitScalePercent"};
  ASSERT_TRUE(scale.SetDword(1));
  const DWORD now = static_cast<DWORD>(time(nullptr));
  ASSERT_TRUE(stamp.SetDword(now - velmarisii::kBatteryPeriodSeconds - 100));
  auto run = Started();
  // Its short timer ran the check, which sets the clock going again.
  EXPECT_TRUE(WaitFor([&] { return VelmarisDword(velmarisii::kBatteryTimeStamp) >= now; }));
  Close(*run);
}

TEST_F(Velmaris, TheBurnFailWarningShowsUntilTheUserTurnsItOff) {
  RegValueGuard doNotShow{HKEY_CURRENT_USER, L"SOFTWARE\\Tarvello\\Velmaris II", L"DoNotShowBurnFailWarning"};
  ASSERT_TRUE(doNotShow.Delete());
  const std::wstring strings = g_program->program.installation->Root() + L"Xml\\Strings.xml";
  const std::string added =
      "<String ALIAS=\"IDS_WARNING_BURN_LINKLOSS\">The link was lost while writing.</String>"
      "<String ALIAS=\"IDS_VELMARIS_CAPTION\">Sim Velmaris</String>";
  // Ahead of the fixture's own texts: the first of an alias counts.
  datatest::EditFile(strings, "<Strings>", "<Strings>" + added);
  auto run = Started();
  const auto dialog = [&] {
    HWND found = nullptr;
    WaitFor([&] {
      // Shown once its initialisation is through.
      const std::vector<HWND> windows = WindowsOf(run->Pid(), L"#32770");
      found = windows.empty() ? nullptr : windows[0];
      return found && IsWindowVisible(found) && GetDlgItem(found, IDOK);
    });
    return found;
  };
  const auto text = [](HWND window) {
    wchar_t buffer[256] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL, kLongWaitMs, nullptr);
    return Narrow(buffer);
  };
  PostMessageW(run->Window(), WM_APP + 17, 0, 0);
  HWND warning = dialog();
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(text(warning), "Sim Velmaris");
  EXPECT_EQ(text(GetDlgItem(warning, 1001)), "The link was lost while writing.");
  // The box writes its state at every click.
  HWND box = GetDlgItem(warning, 1000);
  for (const char* expected : {"1", "0", "1"}) {
    ASSERT_TRUE(ClickControl(box));
    std::string stored;
    EXPECT_TRUE(WaitFor([&] {
      wchar_t value[8] = {};
      DWORD size = sizeof value;
      stored = RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarvello\\Velmaris II", L"DoNotShowBurnFailWarning",
                            RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS
                   ? Narrow(value)
                   : "";
      return stored == expected;
    })) << stored;
  }
  ASSERT_TRUE(ClickDlgItem(warning, IDOK));
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(warning); }));
  // Turned off: the message returns at once, no dialog.
  DWORD_PTR result = 0;
  EXPECT_NE(SendMessageTimeoutW(run->Window(), WM_APP + 17, 0, 0, SMTO_NORMAL, kLongWaitMs, &result), 0);
  EXPECT_TRUE(WindowsOf(run->Pid(), L"#32770").empty());
  // The value deleted: shown again.
  ASSERT_TRUE(doNotShow.Delete());
  PostMessageW(run->Window(), WM_APP + 17, 0, 0);
  warning = dialog();
  ASSERT_NE(warning, nullptr);
  ASSERT_TRUE(ClickDlgItem(warning, IDOK));
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(warning); }));
  Close(*run);
  datatest::EditFile(strings, added, "");
}

// ---------------------------------------------------------------------------
// The event manager's bookkeeping in this process, over the same driver
// session: which object each link of a mouse reaches.

class EventManager : public Velmaris {
 protected:
  void SetUp() override {
    Velmaris::SetUp();
    window_ = CreateWindowExW(0, L"STATIC", L"main", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    manager_.Initialize(window_, &folders_);
  }
  void TearDown() override {
    manager_.Cleanup();
    DestroyWindow(window_);
    Velmaris::TearDown();
  }
  velmarisii::IPointingDevice* Pointing(QD_DUID duid) {
    return dynamic_cast<velmarisii::IPointingDevice*>(manager_.FindDevice(duid));
  }

  HWND window_ = nullptr;
  velmarisii::tDeviceFolders folders_;
  velmarisii::CEventMgr manager_;
};

constexpr QD_DUID kNone = velmarisii::kNoLinkDuid;

TEST_F(EventManager, TheLinksOfOneMouseShareItsObject) {
  const QD_DUID wireless = Plug(Mouse(0x10000AA, 0x7401, "SN:0042-AB-CD-EF-01"));
  velmarisii::IDevice* device = manager_.OnDeviceArrival(wireless);
  ASSERT_NE(device, nullptr);
  auto* mouse = dynamic_cast<velmarisii::IPointingDevice*>(device);
  ASSERT_NE(mouse, nullptr);
  std::wstring serial;
  EXPECT_EQ(device->GetSerial(serial), L"ABCDEF01");
  EXPECT_EQ(device->GetModel(), 0x10000AA);
  EXPECT_EQ(device->GetDuid(), wireless);
  EXPECT_EQ(mouse->GetCordedDuid(), kNone);
  // The cable while the wireless link is there: the object keeps the
  // wireless link in use.
  const QD_DUID corded = Plug(Mouse(0x10000AB, 0x7402, "SN:1023-AB-CD-EF-01"));
  EXPECT_EQ(manager_.OnDeviceArrival(corded), nullptr);
  EXPECT_EQ(Pointing(corded), mouse);
  EXPECT_EQ(device->GetDuid(), wireless);
  EXPECT_EQ(mouse->GetCordedDuid(), corded);
  // The cable goes: the object stays.
  Unplug(corded);
  EXPECT_TRUE(manager_.OnDeviceRemoval(corded));
  EXPECT_EQ(Pointing(wireless), mouse);
  EXPECT_EQ(mouse->GetCordedDuid(), kNone);
  EXPECT_EQ(manager_.FindDevice(corded), nullptr);
  // It comes back, and the wireless link goes: the object moves to the cable.
  const QD_DUID again = Plug(Mouse(0x10000AB, 0x7403, "SN:1023-AB-CD-EF-01"));
  EXPECT_EQ(manager_.OnDeviceArrival(again), nullptr);
  Unplug(wireless);
  EXPECT_TRUE(manager_.OnDeviceRemoval(wireless));
  EXPECT_EQ(Pointing(again), mouse);
  EXPECT_EQ(device->GetDuid(), again);
  EXPECT_EQ(mouse->GetWirelessDuid(), kNone);
  EXPECT_EQ(manager_.FindDevice(wireless), nullptr);
  // The last link's removal deletes it.
  Unplug(again);
  EXPECT_TRUE(manager_.OnDeviceRemoval(again));
  EXPECT_EQ(manager_.FindDevice(again), nullptr);
  EXPECT_TRUE(manager_.PointingDevices().empty());
  EXPECT_FALSE(manager_.OnDeviceRemoval(again));
}

TEST_F(EventManager, AWirelessArrivalTakesOverTheCabledObject) {
  const QD_DUID corded = Plug(Mouse(0x10000AB, 0x7411, "SN:1023-12-34-56-78"));
  velmarisii::IDevice* device = manager_.OnDeviceArrival(corded);
  ASSERT_NE(device, nullptr);
  auto* mouse = dynamic_cast<velmarisii::IPointingDevice*>(device);
  EXPECT_EQ(device->GetModel(), 0x10000AA);
  EXPECT_EQ(mouse->GetCordedDuid(), corded);
  EXPECT_EQ(mouse->GetWirelessDuid(), kNone);
  const QD_DUID wireless = Plug(Mouse(0x10000AA, 0x7412, "SN:0007-12-34-56-78"));
  EXPECT_EQ(manager_.OnDeviceArrival(wireless), nullptr);
  EXPECT_EQ(device->GetDuid(), wireless);
  EXPECT_EQ(mouse->GetWirelessDuid(), wireless);
  EXPECT_EQ(manager_.PointingDevices().size(), 1u);
}

TEST_F(EventManager, MiceWithoutASerialStayApart) {
  // Neither name gives eight letters and digits.
  const QD_DUID first = Plug(Mouse(0x10000AB, 0x7421, "SN:1023-AB-CD"));
  const QD_DUID second = Plug(Mouse(0x10000AA, 0x7422, "wire"));
  EXPECT_NE(manager_.OnDeviceArrival(first), nullptr);
  EXPECT_NE(manager_.OnDeviceArrival(second), nullptr);
  EXPECT_EQ(manager_.PointingDevices().size(), 2u);
}

TEST_F(EventManager, KnownDevicesAndTheirRemoval) {
  const QD_DUID mouse = Plug(Mouse(0x1000093, 0x7431, "Desk_mouse"));
  const QD_DUID keyboard = Plug(Device(QD_DEVICETYPE_KEYBOARD, 0x2000B02, 0x7432, "Desk_keyboard"));
  velmarisii::IDevice* device = manager_.OnDeviceArrival(mouse);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(manager_.OnDeviceArrival(mouse), nullptr);
  EXPECT_EQ(manager_.OnDeviceArrival(keyboard), nullptr);
  EXPECT_EQ(manager_.OnDeviceArrival(0x123456789ull), nullptr);
  EXPECT_EQ(manager_.PointingDevices().size(), 1u);
  EXPECT_EQ(device->GetModel(), 0x1000093);
  EXPECT_EQ(device->GetDeviceType(), 1);
  EXPECT_EQ(device->GetBusType(), static_cast<unsigned>(QD_USB));
  // All removed, then announced again: a new object.
  manager_.RemoveAllDevices();
  EXPECT_EQ(manager_.FindDevice(mouse), nullptr);
  EXPECT_NE(manager_.OnDeviceArrival(mouse), nullptr);
  EXPECT_EQ(manager_.PointingDevices().size(), 1u);
}

TEST_F(EventManager, FirmwareVersionFromRegisterF1) {
  SimDevice described = Mouse(0x100009D, 0x7441, "Firmware_mouse");
  const QD_DUID duid = Plug(described);
  velmarisii::IDevice* device = manager_.OnDeviceArrival(duid);
  ASSERT_NE(device, nullptr);
  std::wstring version = L"old";
  // Unanswered, the module refuses the read: its status comes back.
  EXPECT_EQ(device->GetFirmwareVersion(version), QD_INVALID_FUNCTION);
  EXPECT_EQ(version, L"old");
  // Reads of register 0xF1 (the start-up asked the onboard memory too).
  auto firmwareReads = [&] {
    std::vector<tDbgCall> out;
    for (const tDbgCall& c : debug().ControlCalls(duid, QD_GET_REGISTER))
      if (c.Bytes[12] == 0xF1) out.push_back(c);
    return out;
  };
  const auto reads = firmwareReads();
  ASSERT_EQ(reads.size(), 1u);
  ASSERT_EQ(reads[0].ulDataSize, 56u) << "the 48-byte request and 8 bytes of data";
  EXPECT_EQ(reads[0].Bytes[12], 0xF1);
  EXPECT_EQ(reads[0].Bytes[48], 1) << "sub-index 1 first";
  // Both reads get bytes 1 and 2 as 0x12 and 0x0A.
  std::vector<BYTE> answer(reads[0].Bytes, reads[0].Bytes + 56);
  const BYTE value[8] = {0x01, 0x12, 0x0A, 0, 0, 0, 0, 0};
  memcpy(answer.data() + 48, value, sizeof value);
  ASSERT_EQ(debug().Answer(duid, QD_GET_REGISTER, QD_SUCCESS, answer, 56), QD_SUCCESS);
  EXPECT_EQ(device->GetFirmwareVersion(version), QD_SUCCESS);
  EXPECT_EQ(version, L"12.0A");
  const auto all = firmwareReads();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].Bytes[48], 2) << "sub-index 2 second";
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

ULONG Ignore(ULONGLONG, QD_EVENT_DATA*) { return 0; }

// What a mouse object asks of the driver: its registrations, as the
// recording library saw them in this process, and its settings.
TEST_F(EventManager, AMouseRegistersAndSetsAsAsked) {
  TempDir dir;
  const std::wstring log = dir.Path() + L"driver.log";
  SetEnvironmentVariableW(L"VMTEST_DRIVER_LOG", log.c_str());
  SimDevice described = Mouse(0x1000086, 0x7501, "Event_mouse");
  described.events = {QD_EVENT_MOUSE_BUTTON, QD_EVENT_MOUSE_MOVE};
  const QD_DUID duid = Plug(described);
  velmarisii::IDevice* device = manager_.OnDeviceArrival(duid);
  ASSERT_NE(device, nullptr);
  auto* mouse = dynamic_cast<velmarisii::IPointingDevice*>(device);
  const ULONGLONG moveValue = reinterpret_cast<ULONGLONG>(&Ignore);
  const QD_HANDLE button = device->RegisterButtonCallback(4, 3, Ignore, 77);
  const QD_HANDLE posted = device->RegisterButtonEvent(5, 3, window_, WM_APP + 9, QD_EVENT_FLAG_POST_MESSAGE, duid);
  const QD_HANDLE wheel = device->RegisterWheelCallback(Ignore, 5);
  const QD_HANDLE move = device->RegisterMoveEvent(moveValue, 123, QD_EVENT_FLAG_CALLBACK | QD_EVENT_FLAG_SYNCHRONOUS);
  // The module takes buttons and moves, not the wheel: a refused
  // registration gives no handle.
  (void)button;
  (void)posted;
  EXPECT_EQ(wheel, 0u);
  EXPECT_TRUE(velmarisii::CPointingDevice::IsMoveCallback(moveValue));
  EXPECT_FALSE(velmarisii::CPointingDevice::IsMoveCallback(moveValue + 1));
  EXPECT_TRUE(device->UnregisterEvent(move));
  EXPECT_FALSE(velmarisii::CPointingDevice::IsMoveCallback(moveValue));
  // A registration the driver refuses gives no handle.
  device->SetDuid(0x123456789ull);
  EXPECT_EQ(device->RegisterWheelCallback(Ignore, 6), 0u);
  device->SetDuid(duid);
  // Settings: the speed is set whatever the answer; a refused acceleration
  // reads -1; the operating system's pointer handling is driver type 0 on
  // the global device.
  EXPECT_TRUE(mouse->SetSpeed(7, 9));
  EXPECT_EQ(mouse->GetAcceleration(), -1);
  EXPECT_FALSE(mouse->SetAcceleration(2));
  EXPECT_TRUE(mouse->SetUseOsDrivers(true));
  EXPECT_TRUE(mouse->SetUseOsDrivers(false));
  SetEnvironmentVariableW(L"VMTEST_DRIVER_LOG", nullptr);

  std::vector<std::string> lines;
  const std::string text = ReadFileBytes(log);
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Controls the module refuses keep their status out of the comparison.
    if (line.rfind("control", 0) == 0)
      line = line.substr(0, line.find(" status="));
    else if (line.rfind("register", 0) == 0)
      line = line.substr(0, line.find(" handle="));
    lines.push_back(line);
  }
  const std::string d = Hex64(duid);
  const std::string ok = " status=0x00000000";
  const std::vector<std::string> expected = {
      // The arrival: the speed asked twice, the onboard memory's owner asked
      // (refused: the mouse keeps its own profiles), the status
      // registration.
      "control duid=" + d + " function=0x1000000 data=0c00000000000000" "00000000",
      "control duid=" + d + " function=0x1000000 data=0c00000000000000" "00000000",
      "control duid=" + d + " function=0x11 data=30000000",
      "register duid=" + d + " type=0x1000003 param=0x0 user=" + d + " flags=0x10000 msg=0x8010 status=0x80000015",
      "register duid=" + d + " type=0x1000000 param=0x30004 user=0x4D flags=0x20000 msg=0x0" + ok,
      "register duid=" + d + " type=0x1000000 param=0x30005 user=" + d + " flags=0x10000 msg=0x8009" + ok,
      "register duid=" + d + " type=0x1000002 param=0x0 user=0x5 flags=0x20000 msg=0x0 status=0x80000015",
      "register duid=" + d + " type=0x1000001 param=0x0 user=" + Hex64(moveValue) + " flags=0x10008 msg=0x800A" + ok,
      "unregister handle=" + Hex64(move) + ok,
      "register duid=0x123456789 type=0x1000002 param=0x0 user=0x6 flags=0x20000 msg=0x0 status=0x80000006",
      "control duid=" + d + " function=0x1000001 data=0c00000007000000" "09000000",
      "control duid=" + d + " function=0x1000002 data=0800000000000000",
      "control duid=" + d + " function=0x1000003 data=0800000002000000",
      "control duid=0xFFFFFFFFFFFFFFFE function=0xE data=0c00000000000000" "00000000",
      "control duid=0xFFFFFFFFFFFFFFFE function=0xE data=0c00000001000000" "00000000",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace vmtest
