// The mouse tab's pointer and touch-pad scroll pages end to end over mice
// of the debugging module: Velmaris.exe from a copy of the product folder
// with the real settings library and the recording plug-in, an air mouse,
// mice answering their speed, the tilt-wheel mouse (model 0x1000074, the
// one with a horizontal-scroll button) and a gaming mouse whose game page
// switches the pointer implementation. Real input; the effect read in the
// debugging module's call log, the recording plug-in's log, the system's
// values and "user.xml". One stage and one program start for the program.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "HubTestRequests.h"
#include "PageDriving.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::DebugAnswer;
using ornuitest::DescriptionButton;
using ornuitest::DeviceDescription;
using ornuitest::PageItem;
using ornuitest::RecordBytes;
using ornuitest::SettingsWindow;
using ornuitest::Shown;

constexpr ULONG kAirMouse = 0x01000D77, kGameMouse = 0x01000D78, kTiltMouse = 0x01000074;
constexpr int kMouseTab = 1, kPointerPage = 13, kGamePage = 16, kWheelPage = 22, kTouchPadScrollPage = 26;
constexpr int kWheelTitle = 8083, kWheelAppSpecific = 8202, kShiftwellCaption = 8099;
constexpr int kSpeed = 6266, kScrollAmount = 6179, kPointerRestore = 6126, kAirSpeed = 6010, kDistinctAir = 6077,
              kOwn = 8010, kSystem = 8011;
constexpr int kScrollSpeed = 8144, kScrollAcceleration = 8146, kCaption = 8151, kScrollRestore = 8160,
              kTiltSpeed = 17000;
constexpr unsigned long kTiltButton = 7;

// Mice that answer their speed with a value of the speed table's cases:
// the position each shows at.
const struct SpeedCase {
  ULONG model;
  const char* name;
  ULONG speed;
  int position;
} kSpeedCases[] = {{0x01000D79, "Speed 15 Mouse", 15, 1},
                   {0x01000D7A, "Speed 16 Mouse", 16, 2},
                   {0x01000D7B, "Speed 154 Mouse", 154, 9},
                   {0x01000D7C, "Speed 155 Mouse", 155, 10}};

std::string WheelLines() { return ornuitest::UserSystemValue(L"Control Panel\\Desktop", L"WheelScrollLines"); }

// The recording air-cursor handler's calls, in order: the object, the
// device it was handed, the flag, and whether the object was released.
struct AloftCall {
  std::string object, device, flag;
  bool released = false;
};
std::vector<AloftCall> AloftCalls(const std::string& log) {
  std::vector<AloftCall> out;
  for (const std::string& line : Lines(log)) {
    const size_t space = line.find(' ');
    if (line.rfind("HandlerAloft#", 0) != 0 || space == std::string::npos) continue;
    const std::string object = line.substr(0, space), rest = line.substr(space + 1);
    if (rest.rfind("AirCursor ", 0) == 0) {
      const size_t flag = rest.rfind(' ');
      out.push_back({object, rest.substr(10, flag - 10), rest.substr(flag + 1)});
    } else if (rest == "Release") {
      for (AloftCall& call : out)
        if (call.object == object) call.released = true;
    }
  }
  return out;
}

class Mice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    logs_ = new FakeLogs();
    // The recording plug-in takes requests: the air mouse's air mode.
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", L"1");
    program_ = new ornuitest::DebugProgram({L"hubtest_plugin.dll", L"hubtest_plugin.xml"});
    stage_ = &program_->stage;
    run_ = &program_->run;
    devices_ = &program_->devices;
    ok_ = program_->ok() && stage_->PutRealSettingsLibrary() &&
          stage_->AddHandlerSets("<HandlerSet Name=\"RecordHidden\"><Handler Class=\"Recorder\"/></HandlerSet>"
                                 "<HandlerSet Name=\"TiltScroll\" HelpString=\"Scroll sideways\"><Handler "
                                 "Class=\"HorizontalScroll\"><Param ElapseTime=\"1\"/></Handler></HandlerSet>"
                                 "<HandlerSet Name=\"TiltScrollInNotepad\" HelpString=\"Scroll sideways\"><Handler "
                                 "Class=\"HorizontalScroll\"><Param ElapseTime=\"50\"/></Handler></HandlerSet>") &&
          stage_->PutDescription(L"PointingDevice", kAirMouse,
                                 DeviceDescription(kAirMouse, 1, "Air Mouse",
                                                   "VesmiraMice=\"1\" ShowMouseCursorPage=\"1\"",
                                                   // The recording plug-in learns the host from
                                                   // this hidden button's handler, for its requests.
                                                   DescriptionButton(0xF00061, "Recorder", "RecordHidden", "HIDDEN"),
                                                   "hubtest_plugin")) &&
          stage_->PutDescription(L"PointingDevice", kGameMouse,
                                 DeviceDescription(kGameMouse, 1, "Game Mouse",
                                                   "ShowMouseCursorPage=\"1\" ShowGamingUI=\"1\" "
                                                   "ShowScrollSzieUI=\"1\" DefaultLinePerScroll=\"6\"")) &&
          stage_->PutDescription(
              L"PointingDevice", kTiltMouse,
              DeviceDescription(kTiltMouse, 1, "Tilt Mouse",
                                "TouchPadMice=\"1\" ShowMouseCursorPage=\"1\" ShowScrollSzieUI=\"1\" "
                                "DefaultLinePerScroll=\"0\"",
                                DescriptionButton(kTiltButton, "Tilt wheel", "TiltScroll", "HSCROLL",
                                                  "<AppOverride App=\"notepad.exe\" HandlerSet=\"TiltScrollInNotepad\"/>")));
    for (const SpeedCase& c : kSpeedCases)
      ok_ = ok_ && stage_->PutDescription(L"PointingDevice", c.model,
                                          DeviceDescription(c.model, 1, c.name, "ShowMouseCursorPage=\"1\""));
    // The user has slowed the tilt wheel's set for notepad.
    ok_ = ok_ && stage_->PutUserFile(
                     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><Devices><Device Model=\"" +
                     std::to_string(kTiltMouse) + "\"><Buttons><Button Number=\"" + std::to_string(kTiltButton) +
                     "\"><Trigger Class=\"ButtonPress\"><TriggerState Name=\"ButtonDownUp\" HandlerSet=\"TiltScroll\">"
                     "<Handler Class=\"HorizontalScroll\"><Param ElapseTime=\"1\"/></Handler><AppOverride "
                     "App=\"notepad.exe\" HandlerSet=\"TiltScrollInNotepad\"><Handler Class=\"HorizontalScroll\"><Param "
                     "ElapseTime=\"150\"/></Handler></AppOverride></TriggerState></Trigger></Button></Buttons></Device>"
                     "</Devices></Source>\n");
    ok_ = ok_ && program_->Start();
    // Both mice take their speed and acceleration, which their call logs
    // then show; the speed mice only answer theirs, so that the speed the
    // program gives them at their start does not stand in for it.
    const std::vector<ULONG> speedSet = {QD_SET_MOUSE_SPEED, QD_SET_MOUSE_ACCELERATION};
    const std::vector<DebugAnswer> accepts = {{QD_SET_MOUSE_SPEED, {}}, {QD_SET_MOUSE_ACCELERATION, {}}};
    air_ = devices_->Plug(QD_DEVICETYPE_MOUSE, kAirMouse, QD_EVENT_MOUSE_BUTTON, 0, "", QD_INVALID_DUID_VALUE,
                          speedSet, accepts);
    game_ = devices_->Plug(QD_DEVICETYPE_MOUSE, kGameMouse, QD_EVENT_MOUSE_BUTTON, 0, "", QD_INVALID_DUID_VALUE,
                           speedSet, accepts);
    ok_ = ok_ && air_ != QD_INVALID_DUID_VALUE && game_ != QD_INVALID_DUID_VALUE &&
          devices_->Plug(QD_DEVICETYPE_MOUSE, kTiltMouse, QD_EVENT_MOUSE_BUTTON, 0) != QD_INVALID_DUID_VALUE;
    for (const SpeedCase& c : kSpeedCases)
      ok_ = ok_ && devices_->Plug(QD_DEVICETYPE_MOUSE, c.model, QD_EVENT_MOUSE_BUTTON, 0, "", QD_INVALID_DUID_VALUE,
                                  {QD_GET_MOUSE_SPEED},
                                  {{QD_GET_MOUSE_SPEED, RecordBytes({12, c.speed, c.speed})}}) !=
                       QD_INVALID_DUID_VALUE;
  }
  static void TearDownTestSuite() {
    delete program_;
    delete logs_;
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", nullptr);
  }
  // The air mouse into air mode or out of it, through the recording plug-in.
  static ::testing::AssertionResult AirMode(bool on) {
    wchar_t model[16];
    swprintf(model, 16, L"%lx", kAirMouse);
    std::wstring answer;
    if (hubtest::Request(run_->Pid(), kHubTestEdit, std::wstring(L"air|") + model + (on ? L"|1" : L"|0"), answer) &&
        answer == L"1")
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the plug-in answered \"" << Narrow(answer) << "\"";
  }
  void SetUp() override { ASSERT_TRUE(ok_); }
  void TearDown() override { ornuitest::CloseLeftWindow(run_->Pid()); }

  // The window on the mouse tab with that device chosen and the page of
  // that key shown.
  static ::testing::AssertionResult Open(SettingsWindow& window, const wchar_t* device, int page) {
    window = ornuitest::ShowThrough(*stage_, run_->Pid());
    if (auto opened = ornuitest::OpenPage(window, kMouseTab, kPointerPage); !opened) return opened;
    if (auto chosen = ornuitest::ChooseDevice(window, device); !chosen) return chosen;
    return page == kPointerPage ? ::testing::AssertionSuccess() : ShowPage(window, page);
  }
  // Another page of the device shown by its tab.
  static ::testing::AssertionResult ShowPage(SettingsWindow& window, int page) {
    std::optional<ornuitest::Tab> tab;
    if (!WaitFor([&] { return (tab = window.PageTab(page)).has_value(); }))
      return ::testing::AssertionFailure() << "no page tab " << page << " in "
                                           << ::testing::PrintToString(window.PageKeys());
    if (auto clicked = window.ClickTab(*tab); !clicked) return clicked;
    const int probe = page == kPointerPage ? kSpeed
                      : page == kGamePage  ? kOwn
                      : page == kWheelPage ? kWheelTitle
                                           : kScrollSpeed;
    if (!WaitFor([&] { return Shown(window, probe); })) return ::testing::AssertionFailure() << "no page " << page;
    return ::testing::AssertionSuccess();
  }
  static LRESULT Pos(HWND slider) { return SendMessageW(slider, TBM_GETPOS, 0, 0); }
  static LRESULT Pos(const SettingsWindow& window, int id) { return Pos(PageItem(window, id)); }
  static bool Checked(const SettingsWindow& window, int id) {
    return SendMessageW(PageItem(window, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  static ::testing::AssertionResult Click(const SettingsWindow& window, int id) {
    return SettingsWindow::ClickWindow(PageItem(window, id));
  }
  // The values (second words) of the records of a function that a mouse
  // received after that call of the log.
  static std::vector<ULONG> ValuesSince(QD_DUID duid, ULONG function, ULONG mark) {
    std::vector<ULONG> out;
    for (const tDbgCall& call : devices_->Module().ControlCalls(duid, function))
      if (call.ulSequence > mark && call.ulCaptured >= 8) {
        ULONG record[2];
        memcpy(record, call.Bytes, sizeof record);
        out.push_back(record[1]);
      }
    return out;
  }
  static std::vector<ULONG> SpeedsSince(QD_DUID duid, ULONG mark) { return ValuesSince(duid, QD_SET_MOUSE_SPEED, mark); }
  static bool Has(const std::vector<ULONG>& values, ULONG value) {
    return std::find(values.begin(), values.end(), value) != values.end();
  }
  static ULONG LastCall() {
    const std::vector<tDbgCall> calls = devices_->Module().Calls();
    return calls.empty() ? 0 : calls.back().ulSequence;
  }
  static std::string Param(ULONG model, const char* name) { return ornuitest::UserParam(*stage_, model, name); }
  static std::string User() { return ReadFileBytes(stage_->UserFile()); }

  static ornuitest::DebugProgram* program_;
  static FakeLogs* logs_;
  static Stage* stage_;
  static velmaris::Run* run_;
  static ornuitest::DebugDevices* devices_;
  static QD_DUID air_, game_;
  static bool ok_;
};

ornuitest::DebugProgram* Mice::program_ = nullptr;
FakeLogs* Mice::logs_ = nullptr;
Stage* Mice::stage_ = nullptr;
velmaris::Run* Mice::run_ = nullptr;
ornuitest::DebugDevices* Mice::devices_ = nullptr;
QD_DUID Mice::air_ = QD_INVALID_DUID_VALUE, Mice::game_ = QD_INVALID_DUID_VALUE;
bool Mice::ok_ = false;

// An air mouse on the pointer page: the air title and controls shown, its
// stored air acceleration 4 checks "Low", and "Distinct air cursor" hands
// the flag for this device to the recording plug-in's air-cursor handler
// at once, which is then released. The air speed and acceleration are the
// device's air pair: outside air mode nothing reaches the mouse, and OK
// keeps them. A mouse that does not answer its speed shows the one it
// keeps (50).
TEST_F(Mice, AirMouseShowsItsAirSettings) {
  SettingsWindow window(run_->Pid());
  ASSERT_TRUE(Open(window, L"Air Mouse", kPointerPage));
  ASSERT_TRUE(WaitFor([&] { return Shown(window, 6055); }));
  EXPECT_FALSE(Shown(window, 6056));
  for (int id : {6058, 7003, 6057, 6185, 6070, kAirSpeed, 6183, 8184, 8185, 8186, 8187, kDistinctAir})
    EXPECT_TRUE(Shown(window, id)) << id;
  EXPECT_TRUE(Checked(window, 8185));
  EXPECT_TRUE(Checked(window, kDistinctAir));
  EXPECT_EQ(Pos(window, kSpeed), 5);
  EXPECT_EQ(Pos(window, kAirSpeed), 5);
  window.Capture(L"pointer_page_air");
  const std::vector<AloftCall> before = AloftCalls(logs_->Recorded());
  ASSERT_FALSE(before.empty()) << logs_->Recorded();
  const AloftCall shown = before.back();
  EXPECT_EQ(shown.flag, "1");
  EXPECT_TRUE(shown.released);
  ASSERT_TRUE(Click(window, kDistinctAir));
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<AloftCall> calls = AloftCalls(logs_->Recorded());
    return calls.size() > before.size() && calls.back().device == shown.device && calls.back().flag == "0" &&
           calls.back().released;
  })) << logs_->Recorded();

  const ULONG mark = LastCall();
  ASSERT_TRUE(ornuitest::FocusSlider(window, PageItem(window, kAirSpeed)));
  PressKey(VK_HOME);
  PressKey(VK_RIGHT);
  PressKey(VK_RIGHT);
  ASSERT_TRUE(WaitFor([&] { return Pos(window, kAirSpeed) == 2; }));
  ASSERT_TRUE(Click(window, 8187));
  ASSERT_TRUE(WaitFor([&] { return Checked(window, 8187); }));
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([] {
    return Param(kAirMouse, "AirSpeedX") == "18" && Param(kAirMouse, "AIRACCELERATION") == "6" &&
           Param(kAirMouse, "DistinctAirCursor") == "0";
  })) << User();
  EXPECT_EQ(Param(kAirMouse, "SpeedX"), "50");
  EXPECT_EQ(Param(kAirMouse, "ACCELERATION"), "1");
  // OK gives the mouse its pointer pair again, never the air pair.
  EXPECT_FALSE(Has(SpeedsSince(air_, mark), 18)) << ::testing::PrintToString(SpeedsSince(air_, mark));
  EXPECT_FALSE(Has(ValuesSince(air_, QD_SET_MOUSE_ACCELERATION, mark), 6));
}

// In air mode the air mouse takes its air pair: the air speed slider and
// the air acceleration reach it at once, the pointer speed slider does not;
// Cancel, and out of air mode again.
TEST_F(Mice, AnAirMouseInAirModeTakesItsAirPair) {
  ASSERT_TRUE(AirMode(true));
  SettingsWindow window(run_->Pid());
  ASSERT_TRUE(Open(window, L"Air Mouse", kPointerPage));
  ASSERT_TRUE(WaitFor([&] { return Shown(window, kAirSpeed); }));
  const ULONG mark = LastCall();
  ASSERT_TRUE(ornuitest::FocusSlider(window, PageItem(window, kAirSpeed)));
  PressKey(VK_HOME);
  EXPECT_TRUE(WaitFor([&] { return Has(SpeedsSince(air_, mark), 9); })) << ::testing::PrintToString(SpeedsSince(air_, mark));
  PressKey(VK_RIGHT);
  EXPECT_TRUE(WaitFor([&] { return Has(SpeedsSince(air_, mark), 13); })) << ::testing::PrintToString(SpeedsSince(air_, mark));
  ASSERT_TRUE(Click(window, 8187));
  EXPECT_TRUE(WaitFor([&] { return Has(ValuesSince(air_, QD_SET_MOUSE_ACCELERATION, mark), 6); }))
      << ::testing::PrintToString(ValuesSince(air_, QD_SET_MOUSE_ACCELERATION, mark));
  const ULONG air = LastCall();
  ASSERT_TRUE(ornuitest::FocusSlider(window, PageItem(window, kSpeed)));
  PressKey(VK_END);
  ASSERT_TRUE(WaitFor([&] { return Pos(window, kSpeed) == 10; }));
  EXPECT_FALSE(Has(SpeedsSince(air_, air), 168)) << "the pointer pair stays out of air mode";
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  EXPECT_TRUE(AirMode(false));
}

// An air mouse's wheel page is its scroll panel's: the scroll-panel title
// and check-box text, no wheel-shifting caption.
TEST_F(Mice, AirMouseWheelPageIsTheScrollPanels) {
  SettingsWindow window(run_->Pid());
  ASSERT_TRUE(Open(window, L"Air Mouse", kWheelPage));
  EXPECT_TRUE(WaitFor([&] { return WindowText(PageItem(window, kWheelTitle)) == L"Scroll panel settings"; }))
      << Narrow(WindowText(PageItem(window, kWheelTitle)));
  EXPECT_EQ(WindowText(PageItem(window, kWheelAppSpecific)), L"Enable application-specific scroll panel settings");
  EXPECT_FALSE(Shown(window, kShiftwellCaption));
  window.Capture(L"wheel_page_air");
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// The device's speed shows at its position by the speed table: 15 (the
// midpoint of 13 and 18) at 1, 16 at 2, 154 (the midpoint of 141 and 168)
// at 9, above it at 10.
TEST_F(Mice, TheSpeedShowsAtItsTablePosition) {
  SettingsWindow window(run_->Pid());
  ASSERT_TRUE(Open(window, L"Game Mouse", kPointerPage));
  for (const SpeedCase& c : kSpeedCases) {
    std::wstring name(c.name, c.name + strlen(c.name));
    ASSERT_TRUE(ornuitest::ChooseDevice(window, name.c_str())) << c.name;
    EXPECT_TRUE(WaitFor([&] { return Pos(window, kSpeed) == c.position; }))
        << c.name << " shows at " << Pos(window, kSpeed);
  }
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// With the operating system's pointer handling (chosen on the game page)
// the speed slider gives the system its one speed and every pointing
// device takes it, none through its own driver; with the own handling
// again only the chosen mouse gets it. OK keeps each device's speed.
TEST_F(Mice, TheSystemSpeedGoesToEveryMouseTheOwnOnlyToTheChosenOne) {
  {
    SettingsWindow window(run_->Pid());
    ASSERT_TRUE(Open(window, L"Game Mouse", kGamePage));
    ASSERT_TRUE(Click(window, kSystem));
    ASSERT_TRUE(WaitFor([&] { return Checked(window, kSystem); }));
    ASSERT_TRUE(ShowPage(window, kPointerPage));
    const ULONG mark = LastCall();
    ASSERT_TRUE(ornuitest::FocusSlider(window, PageItem(window, kSpeed)));
    PressKey(VK_END);
    PressKey(VK_LEFT);
    ASSERT_TRUE(WaitFor([&] { return Pos(window, kSpeed) == 9; }));
    // 141 is the system's speed 18.
    EXPECT_TRUE(WaitFor([] { return ornuitest::UserSystemValue(L"Control Panel\\Mouse", L"MouseSensitivity") == "18"; }));
    ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
    EXPECT_TRUE(WaitFor([] {
      return Param(kGameMouse, "SpeedX") == "141" && Param(kAirMouse, "SpeedX") == "141" &&
             Param(kTiltMouse, "SpeedX") == "141" && Param(kSpeedCases[0].model, "SpeedX") == "141";
    })) << User();
    EXPECT_EQ(SpeedsSince(game_, mark), std::vector<ULONG>());
    EXPECT_EQ(SpeedsSince(air_, mark), std::vector<ULONG>());
  }
  SettingsWindow window(run_->Pid());
  ASSERT_TRUE(Open(window, L"Game Mouse", kGamePage));
  ASSERT_TRUE(Click(window, kOwn));
  ASSERT_TRUE(WaitFor([&] { return Checked(window, kOwn); }));
  ASSERT_TRUE(ShowPage(window, kPointerPage));
  EXPECT_EQ(Pos(window, kSpeed), 9);
  const ULONG mark = LastCall();
  ASSERT_TRUE(ornuitest::FocusSlider(window, PageItem(window, kSpeed)));
  PressKey(VK_LEFT);
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<ULONG> speeds = SpeedsSince(game_, mark);
    return !speeds.empty() && speeds.back() == 119;
  })) << ::testing::PrintToString(SpeedsSince(game_, mark));
  EXPECT_EQ(SpeedsSince(air_, mark), std::vector<ULONG>());
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([] { return Param(kGameMouse, "SpeedX") == "119"; })) << User();
  EXPECT_EQ(Param(kAirMouse, "SpeedX"), "141");
}

// The "ElapseTime" of the tilt wheel's set, or of its set for notepad, as
// "user.xml" holds it.
std::string TiltElapseTime(const std::string& user, bool notepad) {
  const size_t device = user.find(" Model=\"" + std::to_string(kTiltMouse) + "\"");
  if (device == std::string::npos) return "";
  const size_t app = user.find("<AppOverride App=\"notepad.exe\"", device);
  const size_t from = notepad ? app : device;
  const size_t at = from == std::string::npos ? from : user.find("ElapseTime=\"", from);
  if (at == std::string::npos || (!notepad && app != std::string::npos && at > app)) return "";
  return user.substr(at + 12, user.find('"', at + 12) - at - 12);
}

// The tilt-wheel mouse's horizontal-scroll button shows its handler's
// panel under the caption; a changed speed there is kept by OK, and
// Restore Defaults gives the button its default set and its per-program
// set as the description has them (with the scrolling levels 1 and 1),
// which OK keeps.
TEST_F(Mice, RestoreDefaultsGivesTheHorizontalScrollButtonItsDefaultSets) {
  {
    SettingsWindow window(run_->Pid());
    ASSERT_TRUE(Open(window, L"Tilt Mouse", kTouchPadScrollPage));
    ASSERT_TRUE(WaitFor([&] { return Shown(window, kCaption); }));
    EXPECT_FALSE(WindowText(PageItem(window, kCaption)).empty());
    HWND speed = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (speed = SettingsWindow::VisibleDescendant(window.ShownPage(), kTiltSpeed)); }));
    // "ElapseTime" 1 is the fastest.
    EXPECT_EQ(Pos(speed), 9);
    window.Capture(L"touchpad_scroll_tilt");
    ASSERT_TRUE(ornuitest::FocusSlider(window, speed));
    PressKey(VK_HOME);
    ASSERT_TRUE(WaitFor([&] { return Pos(speed) == 0; }));
    ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
    EXPECT_TRUE(WaitFor([] { return TiltElapseTime(User(), false) == "200"; })) << User();
    EXPECT_EQ(TiltElapseTime(User(), true), "150") << User();
  }
  SettingsWindow window(run_->Pid());
  ASSERT_TRUE(Open(window, L"Tilt Mouse", kTouchPadScrollPage));
  HWND speed = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (speed = SettingsWindow::VisibleDescendant(window.ShownPage(), kTiltSpeed)); }));
  EXPECT_EQ(Pos(speed), 0);
  ASSERT_TRUE(Click(window, kScrollRestore));
  EXPECT_TRUE(WaitFor([&] {
    speed = SettingsWindow::VisibleDescendant(window.ShownPage(), kTiltSpeed);
    return speed && Pos(speed) == 9;
  }));
  EXPECT_EQ(Pos(window, kScrollSpeed), 1);
  EXPECT_EQ(Pos(window, kScrollAcceleration), 1);
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([] { return TiltElapseTime(User(), false) == "1" && TiltElapseTime(User(), true) == "50"; }))
      << User();
}

// Restore Defaults on the pointer page gives the wheel the device's
// "DefaultLinePerScroll" lines, 3 when it is 0; Cancel puts back the lines
// the window found.
TEST_F(Mice, RestoreDefaultsTakesTheDevicesWheelLines) {
  const std::string found = WheelLines();
  const struct {
    const wchar_t* mouse;
    int lines;
  } cases[] = {{L"Tilt Mouse", 3}, {L"Game Mouse", 6}};
  for (const auto& c : cases) {
    SettingsWindow window(run_->Pid());
    ASSERT_TRUE(Open(window, c.mouse, kPointerPage));
    HWND combo = PageItem(window, kScrollAmount);
    ASSERT_TRUE(WaitFor([&] { return Shown(window, kScrollAmount); }));
    ASSERT_TRUE(window.ChooseComboItem(combo, ornuitest::ComboEntryOf(combo, 1)));
    ASSERT_TRUE(WaitFor([] { return WheelLines() == "1"; })) << WheelLines();
    ASSERT_TRUE(Click(window, kPointerRestore));
    EXPECT_TRUE(WaitFor([&] {
      return SendMessageW(combo, CB_GETCURSEL, 0, 0) == ornuitest::ComboEntryOf(combo, c.lines) &&
             WheelLines() == std::to_string(c.lines);
    })) << Narrow(c.mouse) << ": " << WheelLines();
    ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
    EXPECT_TRUE(WaitFor([&] { return WheelLines() == found; })) << WheelLines();
  }
}

}  // namespace
