// Mice through the running program: Velmaris.exe from a copy of the product
// folder over the staged driver layer, its mouse made by the debugging
// module (tests/ZEPHDBG), whose call log holds every record a device
// function received; button presses raised at the driver; the user's edits
// through the stand-in settings library; game mode with the real game
// manager and a program of the game list in front.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>

#include "FakeOrnUI.h"
#include "GameTestSupport.h"
#include "GuiApp.h"
#include "QdFunctions.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using Record = std::vector<ULONG>;
using Records = std::vector<Record>;

constexpr ULONG kMouseModel = 0x1007701;
constexpr wchar_t kMouseHex[] = L"1007701";
constexpr ULONG kCycleButton = 0xF00045;
constexpr ULONG kAddGameButton = 0xF00046;

const char kCycleSet[] =
    "<HandlerSet Name=\"CycleResolution\"><Handler Class=\"HandlerSensitivity\">"
    "<Param SensitivityUp=\"1\" SensitivityToggle=\"1\"/></Handler></HandlerSet>";

// A described mouse: its speed, acceleration and swapped buttons, its
// resolution presets, the add-game button, and one button that cycles the
// resolution.
std::string Description(const std::string& presets) {
  const int count = static_cast<int>(std::count(presets.begin(), presets.end(), ',')) + 1;
  return "<Devices><Device Model=\"" + std::to_string(kMouseModel) +
         "\" Class=\"1\" DisplayName=\"Debug Mouse\" NumberOfButtons=\"4\"><Param SpeedX=\"30\" SpeedY=\"30\" "
         "ACCELERATION=\"2\" ButtonSwapped=\"1\" SwapButtons=\"1,2\" GameUseAdvanced=\"1\" GamingType=\"1\" "
         "GameModeResolutionNbPreset=\"" + std::to_string(count) + "\" GameModeResolutionPresets=\"" + presets +
         "\" GameParticipate=\"1\" GameModeKeepSpeed=\"0\" GameModeKeepAcceleration=\"0\" "
         "GameModeKeepRightLeft=\"0\" GameModeButtonAddGame=\"" + std::to_string(kAddGameButton) +
         "\"/><Buttons><Button Number=\"" + std::to_string(kCycleButton) +
         "\" Name=\"Cycle\"><Trigger Class=\"ButtonPress\"><Param Button=\"" + std::to_string(kCycleButton) +
         "\"/><TriggerState Name=\"ButtonDownUp\" HandlerSet=\"CycleResolution\"/></Trigger></Button></Buttons>"
         "</Device></Devices>";
}

// The user's file: options only (no suggestion at arrival).
std::string UserFile(const std::string& options) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><UserOptions>"
         "<UserOption Name=\"OSSwitchHasBeenSuggested\">1</UserOption>" + options +
         "</UserOptions><Devices/></Source>\n";
}

// A button event's parameter: the button's code, its state (1 pressed,
// 2 released) and its extra byte.
ULONGLONG ButtonParam(ULONG number, ULONG state) {
  return (number & 0xFFFF) | (state << 16) | (static_cast<ULONGLONG>((number >> 16) & 0xFF) << 24);
}

class DebugMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    KeepStandardStreamsToThisProcess();
    ASSERT_TRUE(stage_.ok());
    SetEnvironmentVariableW(L"FAKEORNUI_LOG", uiLog_.c_str());
    DeleteFileW(VelmarisLog().c_str());
    ASSERT_TRUE(stage_.AddHandlerSets(kCycleSet));
  }
  void TearDown() override {
    debug_.Close();
    SetEnvironmentVariableW(L"FAKEORNUI_LOG", nullptr);
  }

  // The program started, the driver's main process found, and the mouse
  // plugged at its debugging module.
  void StartWithMouse() {
    run_ = std::make_unique<velmaris::Run>(stage_);
    ASSERT_TRUE(run_->Start(L"/log"));
    ASSERT_TRUE(run_->WaitForWindow());
    main_.Forget();
    ASSERT_TRUE(main_.Attach()) << stage_.Driver().Trace();
    debug_.Close();
    ASSERT_TRUE(debug_.Connect(main_.Pid()));
    const SimDevice mouse{QD_DEVICETYPE_MOUSE, static_cast<QD_DEVICE_MODEL>(kMouseModel), 0x7701, 0, QD_USB,
                          {QD_SET_MOUSE_SPEED, QD_GET_MOUSE_ACCELERATION, QD_SET_MOUSE_ACCELERATION,
                           QD_GET_MOUSE_BUTTON_MAPPING, QD_SET_MOUSE_BUTTON_MAPPING, QD_GET_MOUSE_BUTTON_SWAPPING,
                           QD_SET_MOUSE_BUTTON_SWAPPING, QD_GET_MOUSE_REPORT_RATE, QD_SET_MOUSE_REPORT_RATE,
                           QD_GET_MOUSE_RESOLUTION_LIST, QD_SET_MOUSE_RESOLUTION_LIST, QD_GET_MOUSE_RESOLUTION_INDEX,
                           QD_SET_MOUSE_RESOLUTION_INDEX, QD_GET_MOUSE_RESOLUTION_BUTTONS,
                           QD_SET_MOUSE_RESOLUTION_BUTTONS, QD_GET_MOUSE_SLEEP_SETTINGS, QD_SET_MOUSE_SLEEP_SETTINGS},
                          {QD_EVENT_MOUSE_BUTTON}, "Debug mouse", "DBGMOUSE"};
    mouse_ = debug_.Plug(mouse);
    ASSERT_NE(mouse_, QD_INVALID_DUID_VALUE);
    ASSERT_TRUE(WaitFor([&] {
      return Occurrences(ReadFileBytes(VelmarisLog()),
                         "DONE Registering button " + std::to_string(kCycleButton)) >= 1;
    })) << ReadFileBytes(VelmarisLog());
  }
  void Shutdown() {
    velmaris::Run shutdown(stage_);
    ASSERT_TRUE(shutdown.Start(L"/shutdown"));
    EXPECT_EQ(run_->WaitExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(main_.Close());
  }

  // The records one function of the mouse received, in order: as many
  // ULONGs as the record's size gives, of those captured.
  Records Sent(ULONG function) { return debug_.ControlRecords(mouse_, function); }
  // Until the function has received more than `count` records; the last.
  Record WaitForRecord(ULONG function, size_t count) {
    Records sent;
    WaitFor([&] { return (sent = Sent(function)).size() > count; });
    return sent.size() > count ? sent.back() : Record{};
  }
  // The device's resolution index as the program reads it.
  void AnswerIndex(ULONG index) {
    const ULONG record[2] = {8, index};
    const auto* bytes = reinterpret_cast<const BYTE*>(record);
    ASSERT_EQ(debug_.Answer(mouse_, QD_GET_MOUSE_RESOLUTION_INDEX, QD_SUCCESS, {bytes, bytes + sizeof record},
                            sizeof record),
              QD_SUCCESS);
  }
  void Button(ULONG number, ULONG state) {
    ASSERT_EQ(debug_.Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, ButtonParam(number, state), {}).Reply.Status,
              QD_SUCCESS);
  }

  // The stand-in settings library: the window the settings command opens,
  // one command to it, and its log.
  HWND OpenSettings() {
    PostMessageW(run_->WaitForWindow(), WM_COMMAND, 132, 0);
    HWND found = nullptr;
    WaitFor([&] { return (found = velmaris::Run::WindowOf(run_->Pid(), L"ORNUIMainWndClass", true)) != nullptr; });
    return found;
  }
  static bool Command(HWND window, const std::wstring& text) {
    return SendFakeOrnUICommand(window, text, kLongWaitMs);
  }
  bool WaitForDetach(size_t count) const {
    return WaitFor([&] { return Occurrences(ReadFileBytes(uiLog_), "detach\n") >= count; });
  }

  Stage stage_{{}};
  TempDir temp_;
  std::wstring uiLog_ = temp_.Path() + L"ornui.log";
  std::unique_ptr<velmaris::Run> run_;
  MainProcess main_;
  DebugModule debug_;
  QD_DUID mouse_ = QD_INVALID_DUID_VALUE;
};

// Activation sends the described settings as exact records; a button whose
// set cycles the resolution walks the levels, each step sent as the
// device's index. (The index the program reads back right after a step is
// the answer the test set before it, not the one sent, so the level it
// keeps is not checked here.)
TEST_F(DebugMouse, ActivationSendsItsSettingsAndAButtonCyclesTheResolutionLevels) {
  ASSERT_TRUE(stage_.PutDescription(L"PointingDevice", kMouseModel, Description("1600,800,400,200")));
  ASSERT_TRUE(stage_.PutUserFile(UserFile("")));
  StartWithMouse();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(WaitForRecord(QD_SET_MOUSE_RESOLUTION_INDEX, 0).empty()) << "activation ends with the level";
  EXPECT_EQ(Sent(QD_SET_MOUSE_SPEED).front(), (Record{12, 30, 30}));
  EXPECT_EQ(Sent(QD_SET_MOUSE_ACCELERATION).front(), (Record{8, 2}));
  const Records mappings = Sent(QD_SET_MOUSE_BUTTON_MAPPING);
  ASSERT_GE(mappings.size(), 2u);
  EXPECT_EQ(Records(mappings.begin(), mappings.begin() + 2), (Records{{12, 1, 2}, {12, 2, 1}})) << "swapped";
  // The list goes the device's way round: the lowest resolution first.
  const Record list = Sent(QD_SET_MOUSE_RESOLUTION_LIST).at(0);
  ASSERT_GE(list.size(), 6u);
  EXPECT_EQ(Record(list.begin(), list.begin() + 6), (Record{140, 200, 400, 800, 1600, 0}));
  // "GameResIndex" starts at level 2: the device's index 1.
  EXPECT_EQ(Sent(QD_SET_MOUSE_RESOLUTION_INDEX).front(), (Record{8, 1}));

  // From level 3 the cycle visits 2, 1, 0 and turns back.
  ULONG level = 3;
  for (const ULONG next : {2u, 1u, 0u, 1u, 2u, 1u}) {
    AnswerIndex(3 - level);
    const size_t before = Sent(QD_SET_MOUSE_RESOLUTION_INDEX).size();
    Button(kCycleButton, 1);
    Button(kCycleButton, 2);
    EXPECT_EQ(WaitForRecord(QD_SET_MOUSE_RESOLUTION_INDEX, before), (Record{8, 3 - next})) << "from " << level;
    level = next;
  }
  Shutdown();
}

// Edits through the settings library: Cancel sends the old speed back; OK
// keeps the new speed and presets, which the next start sends again.
TEST_F(DebugMouse, CancelSendsTheOldSettingsBackAndOkKeepsTheNewOnesAcrossARestart) {
  ASSERT_TRUE(stage_.PutDescription(L"PointingDevice", kMouseModel, Description("1600,800,200")));
  ASSERT_TRUE(stage_.PutUserFile(UserFile("")));
  ASSERT_TRUE(stage_.PutSettingsLibrary());
  StartWithMouse();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(WaitForRecord(QD_SET_MOUSE_RESOLUTION_INDEX, 0).empty());

  HWND window = OpenSettings();
  ASSERT_TRUE(window) << ReadFileBytes(uiLog_);
  size_t speeds = Sent(QD_SET_MOUSE_SPEED).size();
  ASSERT_TRUE(Command(window, std::wstring(L"speed ") + kMouseHex + L" 70 70"));
  EXPECT_EQ(WaitForRecord(QD_SET_MOUSE_SPEED, speeds), (Record{12, 70, 70}));
  speeds = Sent(QD_SET_MOUSE_SPEED).size();
  ASSERT_TRUE(Command(window, L"cancel"));
  ASSERT_TRUE(WaitForDetach(1)) << ReadFileBytes(uiLog_);
  EXPECT_EQ(WaitForRecord(QD_SET_MOUSE_SPEED, speeds), (Record{12, 30, 30})) << "put back";

  window = OpenSettings();
  ASSERT_TRUE(window);
  const size_t lists = Sent(QD_SET_MOUSE_RESOLUTION_LIST).size();
  ASSERT_TRUE(Command(window, std::wstring(L"preset ") + kMouseHex + L" 2 400"));
  ASSERT_TRUE(Command(window, std::wstring(L"speed ") + kMouseHex + L" 60 60"));
  const Record list = WaitForRecord(QD_SET_MOUSE_RESOLUTION_LIST, lists);
  ASSERT_GE(list.size(), 5u);
  EXPECT_EQ(Record(list.begin(), list.begin() + 5), (Record{140, 400, 800, 1600, 0}));
  ASSERT_TRUE(Command(window, L"ok"));
  ASSERT_TRUE(WaitForDetach(2)) << ReadFileBytes(uiLog_);
  const std::string saved = ReadFileBytes(stage_.UserFile());
  EXPECT_NE(saved.find("GameModeResolutionPresets=\"1600,800,400\""), std::string::npos) << saved;
  Shutdown();

  StartWithMouse();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(WaitForRecord(QD_SET_MOUSE_RESOLUTION_INDEX, 0).empty());
  EXPECT_EQ(Sent(QD_SET_MOUSE_SPEED).front(), (Record{12, 60, 60})) << "the kept speed";
  const Record again = Sent(QD_SET_MOUSE_RESOLUTION_LIST).at(0);
  ASSERT_GE(again.size(), 5u);
  EXPECT_EQ(Record(again.begin(), again.begin() + 5), (Record{140, 400, 800, 1600, 0}));
  Shutdown();
}

// A game of the list in front: the participating mouse gets the game speed
// without acceleration and unswapped, and the game event is set; another
// program in front puts it all back. The add-game button held past the
// game mark adds the program in front to the user's list.
TEST_F(DebugMouse, GameModeTakesTheMouseOverAndTheAddGameButtonMarksTheProgramInFront) {
  ASSERT_TRUE(stage_.PutDescription(L"PointingDevice", kMouseModel, Description("1600,800,400,200")));
  ASSERT_TRUE(stage_.PutUserFile(UserFile("<UserOption Name=\"GameModeEnabledSetting\">1</UserOption>")));
  ASSERT_TRUE(WriteFileBytes(AppDataFile(L"gamelist.xml"), gametest::ListXml({{"Race", {"RACE.EXE"}}})));
  StartWithMouse();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(WaitForRecord(QD_SET_MOUSE_RESOLUTION_INDEX, 0).empty());
  const size_t speeds = Sent(QD_SET_MOUSE_SPEED).size(), accelerations = Sent(QD_SET_MOUSE_ACCELERATION).size(),
               mappings = Sent(QD_SET_MOUSE_BUTTON_MAPPING).size();

  GuiApp race;
  ASSERT_TRUE(race.Start(L"race.exe", {L"--raise-foreground"}));
  EXPECT_EQ(WaitForRecord(QD_SET_MOUSE_SPEED, speeds), (Record{12, 50, 50}));
  EXPECT_EQ(WaitForRecord(QD_SET_MOUSE_ACCELERATION, accelerations), (Record{8, 0}));
  ASSERT_TRUE(WaitFor([&] { return Sent(QD_SET_MOUSE_BUTTON_MAPPING).size() >= mappings + 2; }));
  Records unswapped = Sent(QD_SET_MOUSE_BUTTON_MAPPING);
  EXPECT_EQ(Records(unswapped.begin() + mappings, unswapped.begin() + mappings + 2), (Records{{12, 1, 1}, {12, 2, 2}}));
  HANDLE detected = OpenEventW(SYNCHRONIZE, FALSE, L"VelmarisGameDetectedEvent");
  ASSERT_TRUE(detected);
  EXPECT_EQ(WaitForSingleObject(detected, 0), WAIT_OBJECT_0);

  GuiApp front;
  ASSERT_TRUE(front.Start(L"zephguiapp.exe", {L"--raise-foreground"}));
  EXPECT_EQ(WaitForRecord(QD_SET_MOUSE_SPEED, speeds + 1), (Record{12, 30, 30})) << "the stored speed";
  EXPECT_EQ(WaitForRecord(QD_SET_MOUSE_ACCELERATION, accelerations + 1), (Record{8, 2}));
  ASSERT_TRUE(WaitFor([&] { return Sent(QD_SET_MOUSE_BUTTON_MAPPING).size() >= mappings + 4; }));
  const Records swapped = Sent(QD_SET_MOUSE_BUTTON_MAPPING);
  EXPECT_EQ(Records(swapped.begin() + mappings + 2, swapped.begin() + mappings + 4), (Records{{12, 1, 2}, {12, 2, 1}}));
  EXPECT_TRUE(WaitFor([&] { return WaitForSingleObject(detected, 0) == WAIT_TIMEOUT; })) << "reset on leaving";
  CloseHandle(detected);

  // Held: the program in front is marked, no earlier than 600 ms after
  // the press.
  const ULONGLONG pressed = GetTickCount64();
  Button(kAddGameButton, 1);
  EXPECT_TRUE(WaitFor([&] {
    return ReadFileBytes(AppDataFile(L"gamelist.xml")).find("ZEPHGUIAPP.EXE") != std::string::npos;
  })) << ReadFileBytes(AppDataFile(L"gamelist.xml"));
  EXPECT_GE(GetTickCount64() - pressed, 550u);
  Button(kAddGameButton, 2);
  Shutdown();
}

}  // namespace
