// The coexistence monitor and the PS/2 driver offer through the running
// program: devices of the gaming, display and productivity lines made and
// removed at the debugging module (tests/ZEPHDBG), the marker program as
// the older event manager "VelmarisII.exe" and as the cordless driver
// package's configuration program (their starts appended to one record,
// their exit codes chosen by their arguments), the shared marker files, and
// the offer read through the test plug-in's requests.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include "HubTestRequests.h"
#include "QdFunctions.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;

constexpr ULONG kGamingModel = 0x1000086, kDisplayModel = 0x4000001, kKeyboardModel = 0x2007702,
                kMouseModel = 0x1007701;
constexpr ULONG kButton = 0xF00045;

const char kRecordSet[] = "<HandlerSet Name=\"Record\"><Handler Class=\"Recorder\"/></HandlerSet>";

// The described mouse: its one button records, which gives the test
// plug-in its host.
std::string MouseDescription() {
  return "<Devices><Macros><Macro>hubtest_plugin</Macro></Macros><Device Model=\"" + std::to_string(kMouseModel) +
         "\" Class=\"1\" DisplayName=\"Debug Mouse\" NumberOfButtons=\"3\"><Buttons><Button Number=\"" +
         std::to_string(kButton) + "\" Name=\"Record\"><Trigger Class=\"ButtonPress\"><Param Button=\"" +
         std::to_string(kButton) +
         "\"/><TriggerState Name=\"ButtonDownUp\" HandlerSet=\"Record\"/></Trigger></Button></Buttons></Device>"
         "</Devices>";
}

std::wstring SharedFolder() {
  wchar_t documents[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, documents, CSIDL_COMMON_DOCUMENTS, FALSE);
  return std::wstring(documents) + L"\\Tarvshrd\\Velmaris";
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class Coexistence : public ::testing::Test {
 protected:
  void SetUp() override {
    KeepStandardStreamsToThisProcess();
    ASSERT_TRUE(stage_.ok());
    DeleteFileW(VelmarisLog().c_str());
    // Both programs are marker copies; each start is appended to one
    // record, and both end at once with the code their arguments choose.
    const std::wstring older = temp_.Path() + L"older";
    CreateDirectoryW(older.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((TestDir() + L"zephmarker.exe").c_str(), (older + L"\\VelmarisII.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((TestDir() + L"zephmarker.exe").c_str(), config_.c_str(), FALSE));
    ASSERT_TRUE(installLocation_.SetString(older));
    SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", starts_.c_str());
    SetEnvironmentVariableW(L"ZEPH_MARKER_EXITS", L"=0;-PS2MOU:QUERY=1;-PS2KBD:QUERY=3");
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", L"1");
    SetEnvironmentVariableW(L"HUBTEST_LOG_FILE", recorderLog_.c_str());
    ASSERT_TRUE(stage_.AddHandlerSets(kRecordSet));
    ASSERT_TRUE(stage_.PutDescription(L"PointingDevice", kMouseModel, MouseDescription()));
    ClearMarkers(true);
  }
  void TearDown() override {
    debug_.Close();
    for (const wchar_t* name : {L"ZEPH_MARKER_STARTS", L"ZEPH_MARKER_EXITS", L"HUBTEST_REQUESTS", L"HUBTEST_LOG_FILE"})
      SetEnvironmentVariableW(name, nullptr);
    ClearMarkers(true);
  }

  std::string Log() const { return ReadFileBytes(VelmarisLog()); }
  std::string Starts() const { return ReadFileBytes(starts_); }
  size_t OlderStarts() const { return Occurrences(Starts(), "VelmarisII.exe"); }
  static void ClearMarkers(bool folders) {
    const std::wstring folder = SharedFolder();
    DeleteFileW((folder + L"\\productivity").c_str());
    DeleteFileW((folder + L"\\gaming").c_str());
    if (!folders) return;
    RemoveDirectoryW(folder.c_str());
    RemoveDirectoryW(folder.substr(0, folder.rfind(L'\\')).c_str());
  }
  static bool PutMarker(const wchar_t* name) {
    const std::wstring folder = SharedFolder();
    CreateDirectoryW(folder.substr(0, folder.rfind(L'\\')).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    return WriteFileBytes(folder + L"\\" + name, "");
  }

  void Start(const std::wstring& args) {
    run_ = std::make_unique<velmaris::Run>(stage_);
    ASSERT_TRUE(run_->Start(args));
    ASSERT_TRUE(run_->WaitForWindow());
    main_.Forget();
    ASSERT_TRUE(main_.Attach()) << stage_.Driver().Trace();
    debug_.Close();
    ASSERT_TRUE(debug_.Connect(main_.Pid()));
  }
  void Shutdown() {
    velmaris::Run shutdown(stage_);
    ASSERT_TRUE(shutdown.Start(L"/shutdown"));
    EXPECT_EQ(run_->WaitExit(), std::optional<DWORD>(0));
  }
  QD_DUID Plug(ULONG type, ULONG model, const char* name, std::vector<ULONG> events = {},
               std::vector<ULONG> functions = {}) {
    const SimDevice device{type, static_cast<QD_DEVICE_MODEL>(model), model & 0xFFFF, 0, QD_USB, functions, events,
                           name, name};
    return debug_.Plug(device);
  }
  // Until the monitor has handled the device's arrival; its outcome.
  bool WaitForArrival(QD_DUID device, const std::string& outcome) const {
    const std::string line = "DUID = " + std::to_string(device) + " " + outcome;
    return WaitFor([&] { return Occurrences(Log(), line) >= 1; });
  }

  Stage stage_{{L"hubtest_plugin.dll", L"hubtest_plugin.xml"}};
  TempDir temp_;
  std::wstring starts_ = temp_.Path() + L"starts.txt", config_ = temp_.Path() + L"CordlessConfig.exe";
  std::wstring recorderLog_ = temp_.Path() + L"recorder.log";
  RegValueGuard installLocation_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\VERIDE5", L"InstallLocation"};
  RegValueGuard configPath_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\CWDRV", L"ConfigPath"};
  RegValueGuard waitScale_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris", L"WaitScalePercent"};
  std::unique_ptr<velmaris::Run> run_;
  MainProcess main_;
  DebugModule debug_;
};

// A first run: the shared folder made, a display of neither line, a
// productivity keyboard recorded without a start, an ignored arrival, a
// gaming mouse starting the older event manager once; and the PS/2 offer
// of the configuration program's answers 1 and 3.
TEST_F(Coexistence, AFirstRunRecordsTheLinesAndStartsTheOlderLineOnce) {
  ASSERT_TRUE(configPath_.SetString(config_));
  // The queries' whole 5 s: a loaded machine can take longer than the
  // stage's tenth to start and end a program.
  ASSERT_TRUE(waitScale_.SetDword(100));
  Start(L"/log");
  // The main window is found while it is still being made: the monitor's
  // start-up decision and the queries run during its creation.
  EXPECT_TRUE(WaitFor([] { return Exists(SharedFolder()); })) << "the shared folder is made";
  ASSERT_TRUE(WaitFor([&] { return Occurrences(Starts(), "-PS2KBD:QUERY") == 1; })) << Starts();
  const std::string started = Starts();
  const size_t mouseQuery = started.find("\"" + Narrow(config_) + "\" -PS2MOU:QUERY\n");
  EXPECT_NE(mouseQuery, std::string::npos) << started;
  EXPECT_GT(started.find("\"" + Narrow(config_) + "\" -PS2KBD:QUERY\n"), mouseQuery) << started;
  EXPECT_EQ(Occurrences(started, "start "), 2u) << started;

  const QD_DUID display = Plug(QD_DEVICETYPE_DISPLAY, kDisplayModel, "Debug display");
  ASSERT_TRUE(WaitForArrival(display, "nothing")) << Log();
  EXPECT_FALSE(Exists(SharedFolder() + L"\\productivity"));
  const QD_DUID keyboard = Plug(QD_DEVICETYPE_KEYBOARD, kKeyboardModel, "Debug keyboard");
  ASSERT_TRUE(WaitForArrival(keyboard, "productivity")) << Log();
  EXPECT_TRUE(Exists(SharedFolder() + L"\\productivity"));
  EXPECT_EQ(OlderStarts(), 0u);

  // An arrival marked 0xFFF5FFF5 is answered and not handled.
  const HWND monitor = velmaris::Run::WindowOf(run_->Pid(), L"VelmarisMonitor");
  ASSERT_TRUE(monitor);
  EXPECT_EQ(SendAndWait(monitor, WM_APP + 2, 0x4321, static_cast<LPARAM>(0xFFF5FFF5)), std::optional<LRESULT>(1));
  EXPECT_EQ(Occurrences(Log(), "DUID = " + std::to_string(0x4321)), 0u);

  const QD_DUID gaming = Plug(QD_DEVICETYPE_MOUSE, kGamingModel, "Debug gaming mouse");
  ASSERT_TRUE(WaitForArrival(gaming, "gaming")) << Log();
  EXPECT_TRUE(WaitFor([&] { return OlderStarts() == 1; })) << Starts();
  EXPECT_NE(Starts().find("\\VelmarisII.exe\"\n"), std::string::npos) << "without parameters: " << Starts();
  EXPECT_TRUE(Exists(SharedFolder() + L"\\gaming"));
  ASSERT_EQ(debug_.Remove(gaming), QD_SUCCESS);
  const QD_DUID again = Plug(QD_DEVICETYPE_MOUSE, kGamingModel, "Debug gaming mouse");
  ASSERT_TRUE(WaitForArrival(again, "nothing")) << Log();
  EXPECT_EQ(OlderStarts(), 1u) << Starts();

  // The offer through the plug-in, once it knows its host (a press).
  const QD_DUID mouse = Plug(QD_DEVICETYPE_MOUSE, kMouseModel, "Debug mouse", {QD_EVENT_MOUSE_BUTTON},
                             {QD_SET_MOUSE_SPEED, QD_GET_MOUSE_ACCELERATION, QD_SET_MOUSE_ACCELERATION,
                              QD_GET_MOUSE_BUTTON_MAPPING, QD_SET_MOUSE_BUTTON_MAPPING, QD_GET_MOUSE_BUTTON_SWAPPING,
                              QD_SET_MOUSE_BUTTON_SWAPPING});
  ASSERT_TRUE(WaitFor([&] { return Occurrences(Log(), "DONE Registering button " + std::to_string(kButton)) >= 1; }))
      << Log();
  const ULONGLONG press = (kButton & 0xFFFF) | (1u << 16) | (static_cast<ULONGLONG>((kButton >> 16) & 0xFF) << 24);
  ASSERT_EQ(debug_.Dispatch(mouse, QD_EVENT_MOUSE_BUTTON, press, {}).Reply.Status, QD_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return Occurrences(ReadFileBytes(recorderLog_), "SetContext") >= 1; }))
      << ReadFileBytes(recorderLog_);
  std::wstring offer;
  ASSERT_TRUE(hubtest::Request(run_->Pid(), kHubTestPs2, L"get", offer));
  EXPECT_EQ(offer, L"1\noffer=1 mouse=1 keyboard=0");
  ASSERT_TRUE(hubtest::Request(run_->Pid(), kHubTestPs2, L"set|0", offer));
  ASSERT_TRUE(hubtest::Request(run_->Pid(), kHubTestPs2, L"get", offer));
  EXPECT_EQ(offer, L"1\noffer=0 mouse=1 keyboard=0");
  Shutdown();
}

// Started for the gaming line where only gaming devices were seen: the
// older event manager at once, and this one closes after the refresh;
// without the configuration program's key nothing else starts.
TEST_F(Coexistence, StartedForGamingItClosesAfterTheRefresh) {
  ASSERT_TRUE(configPath_.Delete());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\CWDRV");
  ASSERT_TRUE(PutMarker(L"gaming"));
  Start(L"/log /LaunchGaming");
  EXPECT_TRUE(WaitFor([&] { return OlderStarts() == 1; })) << Starts() << Log();
  EXPECT_EQ(run_->WaitExit(), std::optional<DWORD>(0)) << Log();
  EXPECT_EQ(Occurrences(Log(), "close timer started"), 1u) << Log();
  EXPECT_EQ(Occurrences(Log(), "message=\"closing\""), 1u) << Log();
  EXPECT_EQ(Occurrences(Starts(), "start "), 1u) << "no configuration program: " << Starts();
  EXPECT_FALSE(Exists(SharedFolder() + L"\\productivity"));
}

// The same start without the older event manager's install location: it
// starts nothing; a productivity device plugged within the close's wait
// keeps this one running.
TEST_F(Coexistence, AProductivityDeviceInTheWaitKeepsItRunning) {
  ASSERT_TRUE(installLocation_.Delete());
  ASSERT_TRUE(PutMarker(L"gaming"));
  ASSERT_TRUE(waitScale_.SetDword(50));  // the close's wait of 6 s
  Start(L"/log /LaunchGaming");
  ASSERT_TRUE(WaitFor([&] { return Occurrences(Log(), "close timer started") >= 1; })) << Log();
  const QD_DUID keyboard = Plug(QD_DEVICETYPE_KEYBOARD, kKeyboardModel, "Debug keyboard");
  ASSERT_TRUE(WaitForArrival(keyboard, "productivity")) << Log();
  ASSERT_TRUE(WaitFor([&] { return Occurrences(Log(), "message=\"staying\"") >= 1; }, 30000)) << Log();
  EXPECT_TRUE(run_->Running());
  EXPECT_EQ(Occurrences(Log(), "no install location: nothing started"), 1u) << Log();
  EXPECT_EQ(OlderStarts(), 0u) << Starts();
  Shutdown();
}

}  // namespace
