// The switch handlers of ActionHub.dll through the host: each switch is the
// real button trigger with "Buttons" "9,10,11,12,13" or "9,10", the test
// posting the device layer's messages to it; the host dispatches to the
// switch handler of the trigger's set. Driven handlers are the library's
// own (their parameters read through the host's record of what it made) or
// the test plug-in's stand-ins, which log their parameters with each Go;
// keys and the wheel show at guiapp.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "HubTestPlugin.h"
#include "KeyHook.h"
#include "ProcAddress.h"
#include "PumpTranslated.h"
#include "SwitchZoom.h"
#include "TestSupport.h"
#include "ZoomRules.h"
#include "ZoomSupport.h"

namespace {

using zephhost::FakeButton;
using zephhost::FakeEventMgr;
using zephhost::FakeKeyboardDevice;
using zephhost::FakePointingDevice;
using zephhost::FakeTriggerState;
using zephtest::GuiApp;
using Keys = std::vector<zephtest::KeyRecord>;
using zephtest::Down;
using zephtest::Up;

// The message the tests post to the window that a pointing device got registered with it. Its
// wParam carries the position in the low 16 bits and the state above them, 1 for a press and 2 for
// a release.
constexpr UINT kMulti = WM_USER + 0x6A;

// SetUp writes this text to a file and hands it to the host; the set names are what Make takes.
// Auto and Auto2, like Volume and Volume2, name one class twice so that a test can hold two
// objects of it. The 2000 ms in Universal are far from the pace the switch really keeps, so a test
// can tell which of the two applies.
const char kConfiguration[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Configuration>
  <HandlerSets>
    <HandlerSet Name="Auto"><Handler Class="FiveSwitchAutoScroll"/></HandlerSet>
    <HandlerSet Name="Auto2"><Handler Class="FiveSwitchAutoScroll"/></HandlerSet>
    <HandlerSet Name="Universal"><Handler Class="FiveSwitchUniversalScroll"><Param RepeatFirstDelay="2000" RepeatDelay="2000"/></Handler></HandlerSet>
    <HandlerSet Name="Search"><Handler Class="FiveSwitchSearch"/></HandlerSet>
    <HandlerSet Name="Volume"><Handler Class="FiveSwitchVolume"/></HandlerSet>
    <HandlerSet Name="Volume2"><Handler Class="FiveSwitchVolume"/></HandlerSet>
    <HandlerSet Name="Keys5"><Handler Class="FiveSwitchKeystroke"><Param VirtualKey_1="65" Modifier_1="2" DisplayName_1="Ctrl+A" LParam_1="1966081" VirtualKey_2="66" Modifier_2="1" DisplayName_2="Shift+B" LParam_2="3145729" VirtualKey_3="67" Modifier_3="4" DisplayName_3="Alt+C" LParam_3="3014657"/></Handler></HandlerSet>
    <HandlerSet Name="Keys2"><Handler Class="TwoSwitchKeystroke"><Param VirtualKey_2="68" Modifier_2="2" DisplayName_2="Ctrl+D"/></Handler></HandlerSet>
    <HandlerSet Name="Copy"><Handler Class="TwoSwitchCopyPaste"/></HandlerSet>
    <HandlerSet Name="Page"><Handler Class="TwoSwitchPage"/></HandlerSet>
    <HandlerSet Name="Next"><Handler Class="TwoSwitchNextPrevious"/></HandlerSet>
    <HandlerSet Name="TwoVolume"><Handler Class="TwoSwitchVolume"/></HandlerSet>
    <HandlerSet Name="TwoCruise"><Handler Class="TwoSwitchCruise"/></HandlerSet>
    <HandlerSet Name="TwoCruise7"><Handler Class="TwoSwitchCruise"><Param Acceleration="7"/></Handler></HandlerSet>
    <HandlerSet Name="Dpi"><Handler Class="TwoSwitchDPISettings"/></HandlerSet>
    <HandlerSet Name="Zoom5"><Handler Class="FiveSwitchZoom"/></HandlerSet>
    <HandlerSet Name="ZoomMine"><Handler Class="FiveSwitchZoom"><Param MyButton="9"/></Handler></HandlerSet>
  </HandlerSets>
</Configuration>
)";

// A button parameter of a pointing device.
WPARAM PointingParam(int button, int state) { return static_cast<WPARAM>((state << 16) | button); }

// A null object and a parameter that leaves the value untouched both come back as an empty string,
// so a comparison with L"" cannot tell a missing parameter from an empty one.
std::wstring Param(orn::IXMLSaved* object, const wchar_t* name) {
  CStdStr<wchar_t> value;
  if (object) object->GetParam(name, value);
  return value.c_str();
}

// Key events that reached the program, the drain markers left out.
size_t KeyCount(const GuiApp& app) {
  // The count runs over all recorded events and DrainKeys does not lower it. Callers therefore
  // note a number first and wait for growth: one key tap adds 2, a tap with Ctrl held around it
  // adds 4.
  size_t count = 0;
  for (const zephtest::KeyRecord& key : app.Keys())
    if (key.vk != zephtest::KeyHook::kMarkerKey) ++count;
  return count;
}

std::wstring TextOf(HWND window) {
  // The buffer starts zeroed, so a null or vanished window reads as empty text. Longer texts are
  // cut to 511 characters and the terminator.
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

// A switch: the button trigger for its positions with one "ButtonDownUp"
// state whose set is given.
struct Switch {
  // The pointers here are borrowed: the fixture's triggers_ holds the trigger and states_ owns the
  // state. Once a test erases the entry in states_, state dangles and Handler() must not be called
  // on this copy again.
  orn::ITrigger* trigger = nullptr;
  HWND window = nullptr;
  FakeTriggerState* state = nullptr;
  // The sets of the configuration above hold one handler each, so index 0 is the switch handler
  // itself.
  orn::IHandler* Handler() const { return state->GetHandlerSet()->GetHandler(0); }
};

// Each test gets its own host, devices and configuration file. The running position and the driven
// handlers belong to a class and not to an object, so a test should end with its positions
// released and its states removed, which TearDown does for the states.
class SwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.LoadMacroDll(L"ActionHub"));
    ASSERT_TRUE(host_.LoadMacroDll(L"hubtest_plugin"));
    // GetModuleHandleW finds only a module that is already loaded, so this has to follow the
    // second LoadMacroDll. The log lives in the plug-in and not in the fixture, which is why it is
    // emptied before use.
    log_ = BindExport<HubTestLogFn>(GetModuleHandleW(L"hubtest_plugin.dll"), "HubTest_Log")();
    log_->clear();
    const std::wstring path = temp_.Path() + L"configuration.xml";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before SetConfiguration reads it.
    std::ofstream(path.c_str(), std::ios::binary) << kConfiguration;
    ASSERT_TRUE(host_.SetConfiguration(path));
    host_.AddDevice(pointing_);
    host_.AddDevice(keyboard_);
    ASSERT_TRUE(texts_.SetCustomizationFile((zephtest::TestDir() + L"Macros\\ActionHub.xml").c_str(), nullptr));
  }
  // The order matters: the settings window goes first, then the triggers, which were given both
  // the states and the devices, then the states with their handlers, and the devices last.
  void TearDown() override {
    if (parent_.GetSafeHwnd()) parent_.DestroyWindow();
    for (orn::ITrigger* trigger : triggers_) trigger->Release();
    triggers_.clear();
    states_.clear();  // their sets and handlers go with them
    pointing_->Release();
    keyboard_->Release();
  }

  // Builds a switch in the order a trigger expects: context, parameters, OnParamsLoaded, state,
  // OnInitComplete. The defaults describe a five-position switch on the pointing device;
  // two-position classes pass "9,10". When the trigger cannot be made, the result holds null
  // pointers and the test is marked as failed.
  Switch Make(const wchar_t* set, const wchar_t* buttons = L"9,10,11,12,13", orn::IDevice* device = nullptr) {
    Switch made;
    made.trigger = dynamic_cast<orn::ITrigger*>(host_.CreateMacro(L"ButtonPress"));
    if (!made.trigger) {
      ADD_FAILURE() << "no button trigger";
      return made;
    }
    // Listed before the remaining steps, so that TearDown releases the trigger even when one of
    // them goes wrong.
    triggers_.push_back(made.trigger);
    made.trigger->SetContext(&host_, device ? device : pointing_);
    made.trigger->SetParam(L"Buttons", buttons);
    made.trigger->OnParamsLoaded();
    states_.push_back(std::make_unique<FakeTriggerState>(&host_, L"ButtonDownUp", set));
    made.state = states_.back().get();
    made.trigger->AddState(made.state);
    made.trigger->OnInitComplete();
    auto* pointing = dynamic_cast<FakePointingDevice*>(device ? device : pointing_);
    // The window is known only once the trigger has registered with the device, so it is read
    // after OnInitComplete. Without a registration it stays null and the check below reports it.
    if (pointing && pointing->Registered()) made.window = pointing->Registered()->window;
    EXPECT_NE(made.window, nullptr);
    // Make the handler now, as the event manager's first dispatch would.
    EXPECT_NE(made.Handler(), nullptr) << zephtest::Narrow(set);
    return made;
  }
  // A press or release of the position, dispatched by the host before this
  // returns.
  void Send(const Switch& s, int position, bool pressed) {
    // Taken before the post: a count read afterwards might already include the new event, and the
    // wait would then look for one more that never comes.
    const size_t before = host_.events.size();
    // Position 9 pressed travels as 0x00010009 and its release as 0x00020009.
    ASSERT_TRUE(PostMessageW(s.window, kMulti, PointingParam(position, pressed ? 1 : 2), 0));
    ASSERT_TRUE(host_.WaitForEvents(before + 1));
  }
  void Press(const Switch& s, int position) { Send(s, position, true); }
  void Release(const Switch& s, int position) { Send(s, position, false); }
  void Tap(const Switch& s, int position) {
    Press(s, position);
    Release(s, position);
  }

  // The stand-ins' lines, without their serial: "<class> <call>".
  std::vector<std::wstring> StandInCalls() const {
    std::vector<std::wstring> calls;
    for (const std::wstring& line : *log_) {
      // A line such as "cruise#3 Go  | Up=1" is cut at the hash and after the first blank, and
      // becomes "cruise Go  | Up=1". The serial is left out because it depends on how many objects
      // were made before.
      const size_t hash = line.find(L'#'), blank = line.find(L' ');
      const std::wstring call = line.substr(blank + 1);
      // rfind with position 0 answers 0 exactly when the text starts with the prefix. Both results
      // being nonzero means neither Go nor Stop, so lines such as those of a Release are dropped.
      if (call.rfind(L"Go ", 0) && call.rfind(L"Stop ", 0)) continue;
      calls.push_back(line.substr(0, hash) + L" " + call);
    }
    return calls;
  }
  // Call this before the first press that needs the named handler. A class keeps the driven
  // handler it has made, so a later change here shows only after that one was given back.
  void StandIn(const wchar_t* name) { host_.standIns[name] = std::wstring(L"StandIn.") + name; }

  // The parent for the settings panels, made at first use and kept for the test. It is shown
  // without activation, so it does not take the foreground from another window; a test that needs
  // typed keys has to bring it forward itself.
  CWnd* Parent() {
    if (!parent_.GetSafeHwnd()) {
      EXPECT_TRUE(parent_.CreateEx(0, L"STATIC", L"settings", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr));
      parent_.ShowWindow(SW_SHOWNOACTIVATE);
    }
    return &parent_;
  }
  const wchar_t* Text(const wchar_t* id) { return texts_.LoadStringW(id); }

  zephtest::TempDir temp_;
  // Declared ahead of the triggers and states, so it is destroyed after them.
  FakeEventMgr host_{zephtest::TestDir()};
  std::vector<std::wstring>* log_ = nullptr;
  // The devices start with the reference that TearDown gives back, which is why they are plain
  // pointers and not deleted.
  FakePointingDevice* pointing_ = new FakePointingDevice(0x71);
  FakeKeyboardDevice* keyboard_ = new FakeKeyboardDevice(0x72);
  std::vector<orn::ITrigger*> triggers_;
  std::vector<std::unique_ptr<FakeTriggerState>> states_;
  ornxml::CXMLParser texts_;
  CWnd parent_;
};

// Every class of this round by name: its class text, a new object per call
// (the quick switch one shared object).
TEST_F(SwitchTest, ClassTextsByName) {
  for (const wchar_t* name :
       {L"FiveSwitchVolume", L"FiveSwitchAutoScroll", L"FiveSwitchUniversalScroll", L"FiveSwitchSearch",
        L"FiveSwitchKeystroke", L"FiveSwitchZoom", L"TwoSwitchDPISettings", L"TwoSwitchVolume", L"TwoSwitchCruise",
        L"TwoSwitchPage", L"TwoSwitchBackForward", L"TwoSwitchNextPrevious", L"TwoSwitchZoom", L"TwoSwitchCopyPaste",
        L"TwoSwitchKeystroke", L"FiveSwitchQuickSwitch", L"kNav", L"NavigationWheel", L"AppOverrides"}) {
    SCOPED_TRACE(zephtest::Narrow(name));
    auto* first = dynamic_cast<orn::IHandler*>(host_.CreateMacro(name));
    auto* second = dynamic_cast<orn::IHandler*>(host_.CreateMacro(name));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both pointers are released below even when they are equal, since each CreateMacro call hands
    // out a reference of its own.
    EXPECT_EQ(first == second, std::wstring(name) == L"FiveSwitchQuickSwitch");
    CStdStr<wchar_t> text;
    EXPECT_EQ(first->GetClassString(text), 1);
    // The two blanks at the end belong to the class text; the comparison is exact.
    EXPECT_EQ(std::wstring(text.c_str()), L"Class=\"" + std::wstring(name) + L"\"  ");
    second->Release();
    first->Release();
  }
}

// ---------------------------------------------------------------------------
// The model: one running position and one set of driven handlers per class.

TEST_F(SwitchTest, TwoObjectsOfAClassShareTheRunningPositionAndTheDrivenHandlers) {
  // Both names are redirected before any press, because the class makes its driven handlers on
  // demand and then holds on to them.
  StandIn(L"cruise");
  StandIn(L"AutoScroll");
  const Switch first = Make(L"Auto"), second = Make(L"Auto2");
  EXPECT_EQ(Param(first.Handler(), L"Buttons"), L"") << "a handler, not the trigger";

  Press(first, 9);
  Press(second, 11);  // ignored: the class runs an action
  Release(second, 11);  // acts: clears the running position for both
  Press(second, 11);
  Release(second, 11);
  Release(first, 9);  // nothing runs any more
  // Seven messages give only four calls. The press of 11 while 9 runs adds nothing, its release
  // stops the cruise started by 9, and the late release of 9 finds no running position and adds no
  // Stop.
  EXPECT_EQ(StandInCalls(), (std::vector<std::wstring>{L"cruise Go  | Up=1", L"cruise Stop  0",
                                                       L"cruise Go  | Up=0", L"cruise Stop  0"}));
  EXPECT_EQ(host_.MadeFor(L"cruise").size(), 1u) << "one driven cruise for the class";

  // 12 and 13 run the automatic scroll; 10 and an empty argument nothing.
  log_->clear();
  // The two taps of 12 and 13 account for the four lines expected below. Position 10 and the
  // direct calls with a null or empty argument log nothing, yet the direct calls answer 1: that
  // answer means accepted, not that an action ran.
  for (int position : {12, 13, 10}) Tap(first, position);
  EXPECT_EQ(first.Handler()->Go(nullptr, first.trigger), 1);
  EXPECT_EQ(first.Handler()->Go(L"", first.trigger), 1);
  EXPECT_EQ(first.Handler()->Stop(L"", first.trigger, 0), 1);
  EXPECT_EQ(StandInCalls(), (std::vector<std::wstring>{L"AutoScroll Go  |", L"AutoScroll Stop  0",
                                                       L"AutoScroll Go  |", L"AutoScroll Stop  0"}));

  // Disposing of one object gives the driven handlers back; the other's next
  // press makes a fresh one with defaults but what the switch sets.
  CStdStr<wchar_t> cls;
  // What the switch sets goes to the driven handler and not to itself, so its own class text stays
  // bare after use.
  second.Handler()->GetClassString(cls);
  EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"FiveSwitchAutoScroll\"  ");
  log_->clear();
  // The trigger has to let go of the state before the state is destroyed on the next line. Make
  // appends in order of creation, so begin() + 1 is the entry of the second switch.
  second.trigger->RemoveState(second.state);
  states_.erase(states_.begin() + 1);  // the second set and its handler go
  EXPECT_TRUE(std::any_of(log_->begin(), log_->end(), [](const std::wstring& l) {
    return l.rfind(L"cruise#", 0) == 0 && l.find(L" Release") != std::wstring::npos;
  })) << "the driven cruise was given back";
  Press(first, 9);
  Release(first, 9);
  // MadeFor still counts the cruise that was given back, hence 2. The end of any one object drops
  // the shared handlers although another object of the class lives on.
  EXPECT_EQ(host_.MadeFor(L"cruise").size(), 2u) << "a fresh one";
}

// Kept as the model has it: a driven handler that cannot be made leaves
// the running position set until the next release.
TEST_F(SwitchTest, ADrivenHandlerThatCannotBeMadeBlocksUntilTheRelease) {
  // The host finds no class of this name, so making the cruise fails. Go and Stop are called
  // directly in this test because their answers are under test, and posted messages would not
  // bring those back.
  host_.standIns[L"cruise"] = L"NoSuchClass";
  StandIn(L"AutoScroll");
  const Switch s = Make(L"Auto");
  orn::IHandler* handler = s.Handler();
  // The failed press answers 0 but has already set the running position. The press of 12 that
  // follows answers 1 and is ignored, so the two answers must not be read as "ran" and "did not
  // run".
  EXPECT_EQ(handler->Go(L"9", s.trigger), 0);
  EXPECT_EQ(handler->Go(L"12", s.trigger), 1);
  EXPECT_TRUE(StandInCalls().empty()) << "ignored: 9 still counts as running";
  EXPECT_EQ(handler->Stop(L"9", s.trigger, 0), 1);
  EXPECT_EQ(handler->Go(L"12", s.trigger), 1);
  EXPECT_EQ(StandInCalls(), (std::vector<std::wstring>{L"AutoScroll Go  |"}));
  EXPECT_EQ(handler->Stop(L"12", s.trigger, 0), 1);
}

TEST_F(SwitchTest, RuleBIgnoresAThirdPositionWhileTheFirstRepeatsButItsReleaseActs) {
  StandIn(L"UniversalScroll");
  GuiApp app;
  // The key events go to the active program, so guiapp must be started and activated first. The
  // drain that follows clears whatever arrived during that.
  ASSERT_TRUE(app.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(app.Activate());
  app.DrainKeys();
  const Switch s = Make(L"Universal");
  Tap(s, 12);  // starts and stops universal scrolling
  EXPECT_EQ(StandInCalls(), (std::vector<std::wstring>{L"UniversalScroll Go  |", L"UniversalScroll Stop  0"}));
  log_->clear();
  const double start = zephhost::NowMs();
  Press(s, 9);
  // Keys arrive in the other program asynchronously; settling first keeps the drain from reading
  // too early.
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(app.DrainKeys(), zephtest::Tap(VK_PRIOR)) << "Page Up at once";
  // Every 300 ms while held, whatever the parameters (2000 ms) say.
  const size_t first = KeyCount(app);
  // Four events are two taps of Page Up. With a tap at once and repeats near 300 and 600 ms both
  // fit easily under the 1900 ms below, while the configured 2000 ms would allow no repeat at all
  // by then.
  ASSERT_TRUE(PumpTranslatedUntil([&] { return KeyCount(app) >= first + 4; }));
  EXPECT_LT(zephhost::NowMs() - start, 1900.0);
  EXPECT_EQ(app.DrainKeys(), zephtest::Tap(VK_PRIOR) + zephtest::Tap(VK_PRIOR));

  Press(s, 12);  // ignored while 9 runs
  EXPECT_TRUE(StandInCalls().empty());
  Release(s, 12);  // acts: stops the universal scroll and clears the position
  EXPECT_EQ(StandInCalls(), (std::vector<std::wstring>{L"UniversalScroll Stop  0"}));
  const size_t later = KeyCount(app);
  // Two more events are one more tap. It shows that clearing the running position does not end the
  // repeating of 9; its own release does that.
  ASSERT_TRUE(PumpTranslatedUntil([&] { return KeyCount(app) >= later + 2; })) << "9 still repeats";
  Release(s, 9);
  // How many repeats came before the release depends on timing, so they are thrown away to leave
  // only the key of 11 for the final comparison.
  app.DrainKeys();
  Press(s, 11);
  Release(s, 11);
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(app.DrainKeys(), zephtest::Tap(VK_NEXT));
}

TEST_F(SwitchTest, SearchSwitchGoesForwardAndBackOncePerPress) {
  StandIn(L"BrowserCommands");
  const Switch s = Make(L"Search");
  Tap(s, 9);
  Tap(s, 11);
  Press(s, 9);
  Press(s, 11);  // ignored
  Release(s, 11);
  Release(s, 9);
  EXPECT_EQ(StandInCalls(), (std::vector<std::wstring>{L"BrowserCommands Go  | ActionName=FORWARD",
                                                       L"BrowserCommands Go  | ActionName=BACK",
                                                       L"BrowserCommands Go  | ActionName=FORWARD"}))
      << "the release of 9 stops no browser command";
  CStdStr<wchar_t> cls;
  s.Handler()->GetClassString(cls);
  EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"FiveSwitchSearch\"  ");

  // Panel 17080: "Configure" and "Task Description".
  ASSERT_GT(s.Handler()->CreateConfigWindow(Parent(), 0, 0), 0);
  // The handle is kept in a variable because it is needed again after DestroyConfigWindow, to see
  // that the window itself is gone.
  const HWND panel = s.Handler()->GetConfigWindow()->GetSafeHwnd();
  EXPECT_EQ(TextOf(panel), Text(L"IDS_SEARCH_CONFIGURE"));
  EXPECT_EQ(TextOf(GetDlgItem(panel, 17024)), L"Configure");
  EXPECT_EQ(TextOf(GetDlgItem(panel, 17082)), Text(L"IDS_TASK_DESCRIPTION"));
  EXPECT_EQ(s.Handler()->DestroyConfigWindow(), 1);
  EXPECT_FALSE(IsWindow(panel));
}

TEST_F(SwitchTest, VolumeSwitchesMakeOneVolumeHandlerAndSetItsTextsPerPosition) {
  const Switch first = Make(L"Volume"), second = Make(L"Volume2");
  struct Case {
    int position;
    const wchar_t *action, *text, *image;
  };
  const Case cases[] = {{9, L"VOLUMEUP", L"IDS_VOLUMEUP_OSD", L"volume_up.png"},
                        {11, L"VOLUMEDOWN", L"IDS_VOLUMEDOWN_OSD", L"volume_down.png"},
                        {13, L"VOLUMEMUTE", L"IDS_MUTE_OSD", L"mute.png"}};
  for (const Case& c : cases) {
    // Position 11 goes through the second object and the others through the first, so a count of
    // one VolumeMonitor proves that the objects share it. Its parameters are overwritten from
    // press to press, which is why they are read right after each tap.
    Tap(c.position == 11 ? second : first, c.position);
    ASSERT_EQ(host_.MadeFor(L"VolumeMonitor").size(), 1u) << "one for both objects";
    orn::IMacro* volume = host_.MadeFor(L"VolumeMonitor")[0];
    EXPECT_EQ(Param(volume, L"Action"), c.action);
    EXPECT_EQ(Param(volume, L"ActionString"), c.text);
    EXPECT_EQ(Param(volume, L"ActionImageFile"), c.image);
    EXPECT_EQ(Param(volume, L"RepeatDelay"), L"50");
    EXPECT_EQ(Param(volume, L"RepeatFirstDelay"), L"500");
  }
  orn::IMacro* volume = host_.MadeFor(L"VolumeMonitor")[0];
  EXPECT_EQ(Param(volume, L"ImageFileUnmute"), L"unmute.png");
  EXPECT_EQ(Param(volume, L"ActionStringUnmute"), L"IDS_UNMUTE_OSD");
  // 9 held: 11 is ignored.
  Press(first, 9);
  Press(first, 11);
  // The table ended with 13, so Action was VOLUMEMUTE before these presses. Reading VOLUMEUP shows
  // both that 9 took effect and that 11 changed nothing.
  EXPECT_EQ(Param(volume, L"Action"), L"VOLUMEUP");
  Release(first, 11);
  Release(first, 9);
  CStdStr<wchar_t> cls;
  first.Handler()->GetClassString(cls);
  EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"FiveSwitchVolume\"  ");
}

// ---------------------------------------------------------------------------
// Two-position switches.

TEST_F(SwitchTest, CopyAndPageSwitchesKeepTheirOwnKeyStrokeHandlers) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(app.Activate());
  app.DrainKeys();
  const Switch copy = Make(L"Copy", L"9,10"), page = Make(L"Page", L"9,10");
  // The modifier has to enclose the key: Control down, C down, C up, Control up. DrainKeys is
  // compared in order, so a Control released too early would fail the test.
  const Keys ctrlC = Keys{Down(VK_CONTROL)} + zephtest::Tap('C') + Keys{Up(VK_CONTROL)};
  Press(copy, 9);
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(app.DrainKeys(), ctrlC) << "once per press";
  // Held, nothing repeats.
  const size_t pressed = KeyCount(app);
  // This check passes by running into its time limit. The 400 ms outlast the 300 ms at which the
  // universal scroll switch repeats a held key.
  EXPECT_FALSE(PumpTranslatedUntil([&] { return KeyCount(app) > pressed; }, 400));
  Release(copy, 9);
  Tap(page, 9);
  Tap(copy, 10);
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(app.DrainKeys(), zephtest::Tap(VK_PRIOR) + Keys{Down(VK_CONTROL)} + zephtest::Tap('V') +
                                 Keys{Up(VK_CONTROL)});
  // With one KeyStroke handler per class, the Page Up sent between the two taps of the copy switch
  // cannot change what the copy switch sends.
  EXPECT_EQ(host_.MadeFor(L"KeyStroke").size(), 2u) << "each class its own";
}

TEST_F(SwitchTest, NextAndPreviousGoToThePlayerPlugIn) {
  // No StandIn call is needed here: the test plug-in offers MMPlayer under that name itself.
  const Switch s = Make(L"Next", L"9,10");
  Tap(s, 9);
  Tap(s, 10);
  EXPECT_EQ(StandInCalls(), (std::vector<std::wstring>{L"MMPlayer Go  | Action=NEXT", L"MMPlayer Stop  0",
                                                       L"MMPlayer Go  | Action=PREVIOUS", L"MMPlayer Stop  0"}));

  // Without a library that offers it, or with an object of another class,
  // every press answers 0.
  host_.standIns[L"MMPlayer"] = L"Recorder";
  const Switch other = Make(L"Next", L"9,10");
  // The class holds on to its player, so the new entry in standIns has no effect until an object
  // of the class goes. The second switch exists already and makes its own attempt at the next
  // press.
  s.trigger->RemoveState(s.state);
  states_.erase(states_.begin());  // gives the class's player back
  EXPECT_EQ(other.Handler()->Go(L"9", other.trigger), 0);
  host_.standIns[L"MMPlayer"] = L"Nothing";
  EXPECT_EQ(other.Handler()->Go(L"10", other.trigger), 0);
}

TEST_F(SwitchTest, TwoSwitchVolumeIgnoresTheOtherPositionWhileHeldAndItsReleaseStops) {
  const Switch s = Make(L"TwoVolume", L"9,10");
  Press(s, 9);
  // at() throws when no volume handler was made, where an index past the end would be undefined.
  orn::IMacro* volume = host_.MadeFor(L"VolumeMonitor").at(0);
  EXPECT_EQ(Param(volume, L"Action"), L"VOLUMEUP");
  EXPECT_EQ(Param(volume, L"ActionString"), L"") << "this one sets no texts";
  Press(s, 10);
  EXPECT_EQ(Param(volume, L"Action"), L"VOLUMEUP") << "ignored while 9 is held";
  Release(s, 10);  // stops the volume handler, clears the position
  Press(s, 10);
  EXPECT_EQ(Param(volume, L"Action"), L"VOLUMEDOWN");
  Release(s, 10);
  Release(s, 9);
}

// ---------------------------------------------------------------------------
// Keystrokes.

TEST_F(SwitchTest, KeystrokeSwitchesHandTheirAssignmentToTheKeystrokeHandler) {
  StandIn(L"KeystrokeAssignment");
  const Switch five = Make(L"Keys5");
  // The numbers of the assignments do not follow the positions. 9 uses the first, 12 and 13 both
  // use the second, 11 uses the third, and 10 has none, so five taps give four pairs of Go and
  // Stop.
  for (int position : {12, 13, 11, 10, 9}) Tap(five, position);
  const std::wstring two = L"KeystrokeAssignment Go  | DisplayName=Shift+B LParam=3145729 Modifier=1 VirtualKey=66";
  const std::wstring three = L"KeystrokeAssignment Go  | DisplayName=Alt+C LParam=3014657 Modifier=4 VirtualKey=67";
  const std::wstring one = L"KeystrokeAssignment Go  | DisplayName=Ctrl+A LParam=1966081 Modifier=2 VirtualKey=65";
  const std::wstring stop = L"KeystrokeAssignment Stop  0";
  EXPECT_EQ(StandInCalls(), (std::vector<std::wstring>{two, stop, two, stop, three, stop, one, stop}));

  // A second position while one is held is ignored; its release clears.
  log_->clear();
  Press(five, 9);
  Press(five, 11);
  Release(five, 11);
  Release(five, 9);
  // Both releases reach the driven handler. This differs from the automatic scroll switch, where a
  // release with no running position adds no Stop.
  EXPECT_EQ(StandInCalls(), (std::vector<std::wstring>{one, stop, stop}));

  log_->clear();
  const Switch pair = Make(L"Keys2", L"9,10");
  // Position 10 of the pair takes the assignment numbered 2. The configuration gives it no LParam,
  // and it is handed over as 0.
  Tap(pair, 10);
  EXPECT_EQ(StandInCalls(), (std::vector<std::wstring>{
                                L"KeystrokeAssignment Go  | DisplayName=Ctrl+D LParam=0 Modifier=2 VirtualKey=68",
                                stop}));
}

TEST_F(SwitchTest, KeystrokePanelsWriteACompletedCombinationAtOnce) {
  const Switch five = Make(L"Keys5");
  orn::IHandler* handler = five.Handler();
  ASSERT_GT(handler->CreateConfigWindow(Parent(), 0, 0), 0);
  const HWND panel = handler->GetConfigWindow()->GetSafeHwnd();
  // The three edit fields 17084, 17086 and 17088 show the assignments 1, 2 and 3 in that order.
  EXPECT_EQ(TextOf(GetDlgItem(panel, 17084)), L"Ctrl+A");
  EXPECT_EQ(TextOf(GetDlgItem(panel, 17086)), L"Shift+B");
  EXPECT_EQ(TextOf(GetDlgItem(panel, 17088)), L"Alt+C");
  EXPECT_NE(TextOf(panel), Text(L"IDS_SPECIFY_KEYSTROKE")) << "the five-switch panel keeps its own title";
  const HWND edit = GetDlgItem(panel, 17086);
  // Simulated keys go to the focused control of the foreground window, so the parent must come
  // forward and the edit must hold the focus before the first key is sent.
  SetForegroundWindow(Parent()->GetSafeHwnd());
  SetFocus(edit);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return GetFocus() == edit; }));
  // The keys go down with the modifiers first and come up in reverse, as a hand would do it. Ctrl
  // counts 2 and Shift 1, as in the configuration, so the expected modifier is 3.
  for (int vk : {VK_CONTROL, VK_SHIFT, int('F')}) zephtest::KeyDown(static_cast<WORD>(vk));
  for (int vk : {int('F'), VK_SHIFT, VK_CONTROL}) zephtest::KeyUp(static_cast<WORD>(vk));
  ASSERT_TRUE(PumpTranslatedUntil([&] { return Param(handler, L"VirtualKey_2") == L"70"; }))
      << zephtest::Narrow(TextOf(edit));
  EXPECT_EQ(Param(handler, L"Modifier_2"), L"3");
  // LParam has the layout of a key message, with the scan code in bits 16 to 23. The stored
  // 1966081 for Ctrl+A is 0x001E0001: scan code 0x1E and a repeat count of 1.
  EXPECT_EQ((std::stol(Param(handler, L"LParam_2")) >> 16) & 0xFF,
            static_cast<long>(MapVirtualKeyW('F', MAPVK_VK_TO_VSC)));
  EXPECT_EQ(Param(handler, L"DisplayName_2"), TextOf(edit));
  EXPECT_EQ(Param(handler, L"VirtualKey_1"), L"65") << "the others stay";
  EXPECT_EQ(Param(handler, L"VirtualKey_3"), L"67");
  handler->DestroyConfigWindow();

  const Switch pair = Make(L"Keys2", L"9,10");
  ASSERT_GT(pair.Handler()->CreateConfigWindow(Parent(), 0, 0), 0);
  const HWND twoPanel = pair.Handler()->GetConfigWindow()->GetSafeHwnd();
  EXPECT_EQ(TextOf(twoPanel), Text(L"IDS_SPECIFY_KEYSTROKE"));
  // The pair's panel uses the control number of the middle field for its single assignment, and
  // the third field does not exist there.
  EXPECT_EQ(TextOf(GetDlgItem(twoPanel, 17086)), L"Ctrl+D");
  EXPECT_EQ(GetDlgItem(twoPanel, 17088), nullptr);
  pair.Handler()->DestroyConfigWindow();
}

// ---------------------------------------------------------------------------
// Resolution and cruise.

TEST_F(SwitchTest, ResolutionPanelShowsAndWritesThePresets) {
  const Switch s = Make(L"Dpi", L"9,10");
  orn::IHandler* handler = s.Handler();
  zephhost::FakeButton button;
  button.SetTrigger(s.trigger);
  // The panel finds the device through the button and its trigger. The button is a local of this
  // test while the handler lives until TearDown, so the context has to be taken back before the
  // test ends.
  handler->SetContext(&host_, &button);
  struct Case {
    std::vector<int> presets;
    LRESULT plus, minus;
  };
  // The plus slider shows the second preset and the minus slider the first: 1600 sits at position
  // 6, 1200 at 4, and both 800 and 700 at 2.
  for (const Case& c : {Case{{800, 1600}, 6, 2}, Case{{700, 1200}, 4, 2}}) {
    pointing_->dpiPresets = c.presets;
    ASSERT_GT(handler->CreateConfigWindow(Parent(), 0, 0), 0);
    const HWND panel = handler->GetConfigWindow()->GetSafeHwnd();
    EXPECT_EQ(TextOf(panel), Text(L"IDS_DPI_SENSITIVITY"));
    EXPECT_EQ(SendMessageW(GetDlgItem(panel, 17092), TBM_GETPOS, 0, 0), c.plus);
    EXPECT_EQ(SendMessageW(GetDlgItem(panel, 17093), TBM_GETPOS, 0, 0), c.minus);
    handler->DestroyConfigWindow();
  }
  ASSERT_GT(handler->CreateConfigWindow(Parent(), 0, 0), 0);
  const HWND panel = handler->GetConfigWindow()->GetSafeHwnd();
  const HWND plus = GetDlgItem(panel, 17092);
  pointing_->pointerCalls.clear();
  for (int position : {3, 4, 5}) {
    SendMessageW(plus, TBM_SETPOS, TRUE, position);
    // TBM_SETPOS moves the thumb without telling the parent, so the message a user's drag would
    // cause is sent by hand.
    SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(plus));
  }
  SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(plus));
  // Each tracked position is written at once, as preset index 1, the second one. Three moves give
  // three calls, and the end of the drag adds no fourth.
  EXPECT_EQ(pointing_->pointerCalls,
            (std::vector<std::wstring>{L"SetDPIPreset 1 1000", L"SetDPIPreset 1 1200", L"SetDPIPreset 1 1500"}));
  handler->DestroyConfigWindow();
  handler->SetContext(&host_, nullptr);

  // A press of either position has the device read its index again; on a
  // keyboard nothing happens.
  pointing_->pointerCalls.clear();
  Tap(s, 9);
  Tap(s, 10);
  EXPECT_EQ(pointing_->pointerCalls, (std::vector<std::wstring>{L"SyncResolutionIndex", L"SyncResolutionIndex"}));
  zephhost::FakeTrigger onKeyboard(keyboard_);
  // The keyboard's trigger is passed straight to Go; the answer is still 1 although there is no
  // resolution to read.
  EXPECT_EQ(handler->Go(L"9", &onKeyboard), 1);
  CStdStr<wchar_t> cls;
  handler->GetClassString(cls);
  EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"TwoSwitchDPISettings\"  ");
}

TEST_F(SwitchTest, TwoSwitchCruiseHandsItsOwnPaceAndShowsItOnItsPanel) {
  StandIn(L"cruise");
  const Switch s = Make(L"TwoCruise", L"9,10");
  ASSERT_GT(s.Handler()->CreateConfigWindow(Parent(), 0, 0), 0);
  HWND panel = s.Handler()->GetConfigWindow()->GetSafeHwnd();
  EXPECT_EQ(TextOf(panel), Text(L"IDS_CRUISE_CONTROL"));
  const HWND slider = GetDlgItem(panel, 17077);
  // The slider runs opposite to the stored time, and the two add up to 175: position 100 stands
  // for an ElapseTime of 75, 175 for 0 and 40 for 135.
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 100);
  EXPECT_EQ(IsDlgButtonChecked(panel, 17016), BST_CHECKED) << "Medium";
  Press(s, 9);
  Press(s, 10);  // ignored
  Release(s, 10);
  Release(s, 9);
  // The two-position switch passes its Acceleration and ElapseTime along with the direction. The
  // automatic scroll switch passes only Up.
  EXPECT_EQ(StandInCalls(), (std::vector<std::wstring>{L"cruise Go  | Acceleration=2 ElapseTime=75 Up=1",
                                                       L"cruise Stop  0"}));
  // The slider's ends.
  for (const auto& [position, elapse] : {std::pair<int, const wchar_t*>{175, L"0"}, {40, L"135"}}) {
    SendMessageW(slider, TBM_SETPOS, TRUE, position);
    SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(Param(s.Handler(), L"ElapseTime"), elapse);
  }
  s.Handler()->DestroyConfigWindow();

  // A stored 7 shows as Medium and is handed over as 7.
  log_->clear();
  const Switch seven = Make(L"TwoCruise7", L"9,10");
  ASSERT_GT(seven.Handler()->CreateConfigWindow(Parent(), 0, 0), 0);
  panel = seven.Handler()->GetConfigWindow()->GetSafeHwnd();
  EXPECT_EQ(IsDlgButtonChecked(panel, 17016), BST_CHECKED);
  Tap(seven, 10);
  // The log was emptied before this switch was made, so the first line is the Go of position 10,
  // with Up=0 for the opposite direction.
  EXPECT_EQ(StandInCalls().front(), L"cruise Go  | Acceleration=7 ElapseTime=75 Up=0");
  seven.Handler()->DestroyConfigWindow();
}

// ---------------------------------------------------------------------------
// Zoom: the step sizes and waits, and the steps at guiapp.

TEST(SwitchZoomSteps, SizesAndWaits) {
  struct Case {
    int factor, acceleration;
    bool fastOut, slow;
    std::vector<int> sizes, waits;
  };
  const Case cases[] = {
      {50, 0, false, false, {12, 12}, {244, 244}},
      {50, 0, false, true, {12}, {732}},  // the zoom button's settings
      {50, 5, false, false, {12, 18, 25, 25}, {244, 216, 183, 183}},
      {50, 0, true, false, {50}, {65}},
      {50, 5, true, false, {37, 37}, {127, 127}},
      {200, 0, true, false, {200}, {45}},
  };
  for (const Case& c : cases) {
    // NextStepSize changes the state it is called on, so each case begins with a fresh one and its
    // steps have to be taken in order. With factor 50 and acceleration 5 the sizes run 12, 18, 25
    // and then stay at 25.
    orn::SwitchZoomState state;
    state.SetFactor(c.factor);
    state.acceleration = c.acceleration;
    state.fastOutHeld = c.fastOut;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      const int size = state.NextStepSize();
      EXPECT_EQ(size, c.sizes[i]) << c.factor << "/" << c.acceleration << " step " << i;
      // Larger steps get shorter waits: 12 waits 244, 25 waits 183 and 200 waits 45. The slow
      // setting makes three times 244, that is 732. waits is read with the index of sizes, so both
      // lists of a case need the same length.
      EXPECT_EQ(orn::SwitchZoomWait(size, c.slow), c.waits[i]) << "step " << i;
    }
  }
  // A small factor with acceleration grows by one per step up to 20.
  orn::SwitchZoomState small;
  small.SetFactor(8);
  small.acceleration = 1;
  // Starting from 8, twelve steps lead from 9 to 20, and the extra step after the loop shows that
  // the factor holds there.
  for (int expected = 9; expected <= 20; ++expected) {
    small.NextStepSize();
    EXPECT_EQ(small.factor, expected);
  }
  small.NextStepSize();
  EXPECT_EQ(small.factor, 20);
  small.SetFactor(3);
  EXPECT_EQ(small.factor, 4) << "below 5 becomes 4";
}

TEST_F(SwitchTest, ZoomSwitchStepsOncePerPressAndMyButtonTargetsTheArgument) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(app.Activate());
  RECT rect{};
  GetWindowRect(app.Window(), &rect);
  // Puts the pointer over the middle of guiapp's window, where a real wheel turn would reach that
  // program.
  SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  auto wheels = [&] { return app.Messages(WM_MOUSEWHEEL); };
  // A step that comes while another runs is dropped: each one is awaited
  // (and, "RepeatFirstDelay" being 0, no second one comes however long the
  // position is held).
  auto stepped = [&](size_t count) {
    // The count covers the whole test, so callers pass the running total of 1, 2 and 3. The first
    // wait lets the step arrive, and the second must run out its 600 ms without another one.
    EXPECT_TRUE(zephtest::PumpUntil([&] { return wheels().size() >= count; })) << wheels().size();
    EXPECT_FALSE(zephtest::PumpUntil([&] { return wheels().size() > count; }, 600)) << "one step per press";
  };

  // "MyButton" 9: the argument is the target window, the wheel goes there
  // with MK_CONTROL.
  const Switch mine = Make(L"ZoomMine");
  orn::IHandler* handler = mine.Handler();
  // Go takes its argument as text, so the window handle is passed as a decimal number.
  const std::wstring target = std::to_wstring(reinterpret_cast<INT_PTR>(app.Window()));
  EXPECT_EQ(handler->Go(target.c_str(), mine.trigger), 1);
  stepped(1);
  EXPECT_EQ(handler->Stop(target.c_str(), mine.trigger, 0), 1);
  ASSERT_EQ(wheels().size(), 1u);
  EXPECT_EQ(LOWORD(wheels()[0].wParam), MK_CONTROL);
  EXPECT_EQ(static_cast<short>(HIWORD(wheels()[0].wParam)), 120) << "zoomed in as position 9";

  const Switch s = Make(L"Zoom5");
  Press(s, 9);
  stepped(2);
  Release(s, 9);
  Tap(s, 11);
  stepped(3);
  EXPECT_EQ(static_cast<short>(HIWORD(wheels()[1].wParam)), 120);
  // The wheel distance is the signed high word of wParam. Without the cast to short, -120 would
  // read as 65416.
  EXPECT_EQ(static_cast<short>(HIWORD(wheels()[2].wParam)), -120);
  CStdStr<wchar_t> cls;
  s.Handler()->GetClassString(cls);
  EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"FiveSwitchZoom\"  ");
}

// With a zoom button on the switch's device, the settings come from the
// handler the host runs for that button; without one the press answers 0.
TEST_F(SwitchTest, ZoomSwitchTakesTheZoomButtonsSettingsThroughTheHost) {
  const Switch s = Make(L"Zoom5");
  orn::IHandler* handler = s.Handler();
  FakeButton owner, zoomButton;
  owner.SetTrigger(s.trigger);
  handler->SetContext(&host_, &owner);
  zephhost::FakeTrigger zoomTrigger(pointing_);
  zoomButton.SetTrigger(&zoomTrigger);
  // This completes the chain the handler follows: its own button leads to the trigger and the
  // device, the device names its zoom button, and the host is asked which handler runs for that
  // button's trigger.
  pointing_->zoom.button = &zoomButton;
  // No handler is assigned to the zoom button yet, so the press fails, but the query it made is
  // recorded and examined below.
  EXPECT_EQ(handler->Go(L"9", s.trigger), 0);
  ASSERT_FALSE(host_.handlerQueries.empty());
  EXPECT_EQ(host_.handlerQueries.back().trigger, &zoomTrigger);
  EXPECT_EQ(host_.handlerQueries.back().event, L"ButtonDownUp");
  EXPECT_FALSE(host_.handlerQueries.back().wheel);
  auto* keys = dynamic_cast<orn::IHandler*>(host_.CreateMacro(L"zoom"));
  ASSERT_NE(keys, nullptr);
  // With an assigned handler on record the same question finds settings, and the next press
  // answers 1.
  host_.assignedHandlers.push_back({&zoomTrigger, false, keys});
  EXPECT_EQ(handler->Go(L"11", s.trigger), 1);
  EXPECT_EQ(handler->Stop(L"11", s.trigger, 0), 1);
  // The handler and the device outlive the two local buttons, so both must drop their pointers
  // before the test returns.
  handler->SetContext(&host_, nullptr);
  pointing_->zoom.button = nullptr;
  keys->Release();
}

TEST_F(SwitchTest, ZoomSwitchResetsOnlyWhileNothingRepeats) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"medivane.exe"));
  ASSERT_TRUE(app.Activate());
  app.DrainKeys();
  const Switch s = Make(L"Zoom5");
  auto ctrl = [](DWORD vk) { return Keys{Down(VK_CONTROL)} + zephtest::Tap(vk) + Keys{Up(VK_CONTROL)}; };
  Tap(s, 12);  // one reset: the program's own key
  EXPECT_EQ(app.DrainKeys(), ctrl('F'));
  Press(s, 9);  // a zoom step; the press counts as repeating while held
  // The first four events are the reset, still counted after being drained; the other four are the
  // zoom step.
  ASSERT_TRUE(zephtest::PumpUntil([&] { return KeyCount(app) >= 4 + 4; }));
  Tap(s, 13);  // nothing at all
  Release(s, 9);
  // Had the tap of 13 caused a reset, its Ctrl+F would stand here next to the Ctrl+I.
  EXPECT_EQ(app.DrainKeys(), ctrl('I'));
}

// The zoom switch in this program: its worker runs a step that outlasts the
// object's end without touching the object.
std::atomic<bool> g_stepEntered{false}, g_stepLeft{false};
HANDLE g_release = nullptr;
// Takes the place of the flip view query and runs on the zoom worker's thread. It reports its
// start, then blocks until the test sets the event or the long wait ends, so a test that stops
// early does not hold the worker forever. The flags are atomic because two threads use them.
bool SlowFlipQuery() {
  g_stepEntered = true;
  WaitForSingleObject(g_release, zephtest::kLongWaitMs);
  g_stepLeft = true;
  return true;
}

TEST(SwitchZoomInProcess, DestroyingTheObjectDuringASlowStepLeavesNoFault) {
  // A manual-reset event that starts unset: once set it stays so, and it does not matter whether
  // the worker is already waiting by then.
  g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const orn::FlipViewQuery previous = orn::SetFlipViewQuery(&SlowFlipQuery);
  orn::IMacro* macro = orn::CHandlerTwoSwitchZoomBtns::Create();
  auto* handler = dynamic_cast<orn::IHandler*>(macro);
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->Go(L"9", nullptr), 1);
  // Releasing before the worker is inside the query could end the object with no step running, and
  // the test would prove nothing.
  ASSERT_TRUE(zephtest::PumpUntil([] { return g_stepEntered.load(); }));
  // The object's end waits for its worker at most 2.5 s, then goes.
  macro->Release();
  // Set only after Release has returned, which forces the step to outlast the object.
  SetEvent(g_release);
  // The rest of the step reads only the class's state, which stays.
  ASSERT_TRUE(zephtest::PumpUntil([] { return g_stepLeft.load(); }));
  // The old query comes back and the event is closed only after the worker has passed its wait,
  // since the replaced query still uses the event handle until then.
  orn::SetFlipViewQuery(previous);
  CloseHandle(g_release);
  orn::EndZoomSupport();
}

}  // namespace
