// The button trigger of ActionHub.dll as the event manager drives it: made
// by name, given its device and parameters, it registers with the device.
// The test then delivers what the device layer would, as messages to the
// registered window, and reads what reaches the host and its handlers.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>

#include "ActionHost.h"
#include "DesktopKit.h"
#include "HubTestPlugin.h"
#include "KeyHook.h"
#include "LogCapture.h"
#include "ProcAddress.h"
#include "TestSupport.h"

namespace {

using zephhost::FakeEventMgr;
using zephhost::FakeKeyboardDevice;
using zephhost::FakePointingDevice;
using zephhost::FakeTriggerState;
using zephhost::NotificationRegistration;
using zephhost::TriggerEvent;
using Params = std::vector<std::pair<const wchar_t*, const wchar_t*>>;
using Handles = std::vector<orn::RegistrationHandle>;

constexpr UINT kButton = WM_USER + 0x64;
constexpr UINT kMulti = WM_USER + 0x6A;
constexpr LPARAM kAcknowledgement = 0xFFF5FFF5;
constexpr ULONG kPosted = 0x10000;

// A timer may come due this much before the performance counter says: the
// system tick that schedules window timers is this coarse on Windows.
constexpr double kTickSlackMs = 16;

// A button parameter of a pointing device for a button below 0x10000.
WPARAM PointingParam(int button, int state) { return static_cast<WPARAM>((state << 16) | button); }

const char kConfiguration[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Configuration>
  <HandlerSets>
    <HandlerSet Name="Pressed"><Handler Class="Recorder"/><Handler Class="Recorder"/></HandlerSet>
    <HandlerSet Name="CtrlK"><Handler Class="KeystrokeAssignment"><Param Modifier="2" VirtualKey="75"/></Handler></HandlerSet>
  </HandlerSets>
</Configuration>
)";

class ButtonTriggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.LoadMacroDll(L"ActionHub"));
    ASSERT_TRUE(host_.LoadMacroDll(L"hubtest_plugin"));
    log_ = BindExport<HubTestLogFn>(GetModuleHandleW(L"hubtest_plugin.dll"), "HubTest_Log")();
    log_->clear();
    const std::wstring path = temp_.Path() + L"configuration.xml";
    std::ofstream(path.c_str(), std::ios::binary) << kConfiguration;
    ASSERT_TRUE(host_.SetConfiguration(path));
    for (orn::IDevice* device : {static_cast<orn::IDevice*>(pointing_), static_cast<orn::IDevice*>(keyboard_)})
      host_.AddDevice(device);
    pointing_->journal = &host_.journal;
    keyboard_->journal = &host_.journal;
    ASSERT_TRUE(trace_.Open());
  }
  void TearDown() override {
    for (orn::ITrigger* trigger : triggers_) trigger->Release();
    triggers_.clear();
    states_.clear();
    pointing_->Release();
    keyboard_->Release();
  }
  bool Logged(const std::wstring& message) const { return trace_.Has(message); }

  // A button trigger made by name for the device, its parameters set and
  // loaded, a "ButtonDownUp" state added for each handler-set name, and
  // OnInitComplete run (its answer in *init).
  orn::ITrigger* Make(orn::IDevice* device, const Params& params, const std::vector<const wchar_t*>& sets = {},
                      int* init = nullptr) {
    auto* trigger = dynamic_cast<orn::ITrigger*>(host_.CreateMacro(L"ButtonPress"));
    if (!trigger) {
      ADD_FAILURE() << "no button trigger";
      return nullptr;
    }
    triggers_.push_back(trigger);
    trigger->SetContext(&host_, device);
    for (const auto& [name, value] : params) EXPECT_EQ(trigger->SetParam(name, value), 1) << zephtest::Narrow(name);
    trigger->OnParamsLoaded();
    for (const wchar_t* set : sets) AddState(trigger, L"ButtonDownUp", set);
    const int answer = trigger->OnInitComplete();
    if (init) *init = answer;
    return trigger;
  }
  FakeTriggerState* AddState(orn::ITrigger* trigger, const wchar_t* event, const wchar_t* set) {
    states_.push_back(std::make_unique<FakeTriggerState>(&host_, event, set));
    trigger->AddState(states_.back().get());
    return states_.back().get();
  }
  void Drop(orn::ITrigger* trigger) {
    triggers_.erase(std::find(triggers_.begin(), triggers_.end(), trigger));
    trigger->Release();
  }
  static void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam = 0) {
    EXPECT_TRUE(PostMessageW(window, message, wParam, lParam));
  }
  // The handlers' run calls in order, each as "<handler> <call>", the
  // handlers numbered by their first call.
  std::vector<std::wstring> HandlerCalls() {
    std::vector<std::wstring> calls;
    std::map<std::wstring, int> numbers;
    for (const std::wstring& line : *log_) {
      const size_t blank = line.find(L' ');
      const std::wstring call = line.substr(blank + 1);
      if (call.rfind(L"SetState ", 0) && call.rfind(L"Go ", 0) && call.rfind(L"Stop ", 0)) continue;
      const std::wstring object = line.substr(0, blank);
      if (!numbers.count(object)) numbers[object] = static_cast<int>(numbers.size()) + 1;
      calls.push_back(std::to_wstring(numbers[object]) + L" " + call);
    }
    return calls;
  }
  // Events as "<event> <argument> down|up".
  std::vector<std::wstring> Events() const {
    std::vector<std::wstring> lines;
    for (const TriggerEvent& e : host_.events) lines.push_back(e.event + L" " + e.argument + (e.pressed ? L" down" : L" up"));
    return lines;
  }

  zephtest::TempDir temp_;
  FakeEventMgr host_{zephtest::TestDir()};
  std::vector<std::wstring>* log_ = nullptr;
  FakePointingDevice* pointing_ = new FakePointingDevice(0x71);
  FakeKeyboardDevice* keyboard_ = new FakeKeyboardDevice(0x72);
  std::vector<orn::ITrigger*> triggers_;
  std::vector<std::unique_ptr<FakeTriggerState>> states_;
  zephtest::LogCapture trace_;
};

TEST_F(ButtonTriggerTest, SupportsItsEvents) {
  orn::ITrigger* trigger = Make(pointing_, {{L"Silent", L"1"}});
  ASSERT_NE(trigger, nullptr);
  const struct {
    const wchar_t* list;
    bool supported;
  } cases[] = {
      {L"ButtonDownUp", true},
      {L"buttondownup,FIRSTBUTTONUSE,ClearEvent,ButtonLongPress", true},
      {L"ButtonDownUp, ButtonLongPress", false},  // pieces are not trimmed
      {L"ButtonDownUp,", false},
      {L"", false},
      {L"SoftTrigger", false},
  };
  for (const auto& c : cases) EXPECT_EQ(trigger->SupportsEvents(c.list), c.supported) << zephtest::Narrow(c.list);
  EXPECT_FALSE(trigger->SupportsEvents(nullptr));
}

TEST_F(ButtonTriggerTest, RegistersByType) {
  const struct {
    const wchar_t* type;
    UINT message;
    int kind;
    ULONG delivery;
  } rows[] = {
      {L"0", 0x464, 0, kPosted},  {L"1", 0x465, 1, kPosted},  {L"2", 0x466, 3, kPosted},
      {L"3", 0x467, 4, 0x40000},  {L"4", 0x468, 5, kPosted},  {L"5", 0x469, 7, kPosted},
      {L"6", 0x46B, 10, kPosted}, {L"7", 0x46C, 11, kPosted}, {L"8", 0x46D, 12, kPosted},
      {L"9", 0x464, 0, kPosted},  {L"-1", 0x464, 0, kPosted},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(zephtest::Narrow(row.type));
    pointing_->registrations.clear();
    pointing_->unregistered.clear();
    int init = -1;
    orn::ITrigger* trigger = Make(pointing_, {{L"Button", L"5"}, {L"Type", row.type}}, {}, &init);
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(init, 1);
    ASSERT_EQ(pointing_->registrations.size(), 1u);
    const NotificationRegistration r = pointing_->registrations[0];
    EXPECT_EQ(r.button, 5);
    EXPECT_EQ(r.state, 3);
    EXPECT_EQ(r.message, row.message);
    EXPECT_EQ(r.flags, row.delivery);
    EXPECT_EQ(r.kind, row.kind);
    EXPECT_FALSE(r.special);
    EXPECT_EQ(r.eventClass, 0x6000001);
    ASSERT_TRUE(IsWindow(r.window));
    EXPECT_EQ(GetWindowThreadProcessId(r.window, nullptr), GetCurrentThreadId());
    wchar_t className[64] = {};
    GetClassNameW(r.window, className, 64);
    EXPECT_STREQ(className, L"BrantorHiddenWndClass");
    EXPECT_FALSE(IsWindowVisible(r.window));

    EXPECT_EQ(trigger->OnInitComplete(), 0) << "registered already";
    EXPECT_EQ(pointing_->registrations.size(), 1u);
    Drop(trigger);
    EXPECT_EQ(pointing_->unregistered, Handles{r.handle});
    EXPECT_FALSE(IsWindow(r.window));
  }

  pointing_->registrations.clear();
  Make(pointing_, {{L"Button", L"5"}, {L"EventType", L"16777216"}});
  ASSERT_EQ(pointing_->registrations.size(), 1u);
  EXPECT_EQ(pointing_->registrations[0].eventClass, 0x1000000);
}

TEST_F(ButtonTriggerTest, SpecialModels) {
  const struct {
    LONG model;
    bool pointing;
    const wchar_t* type;
    bool special;
  } cases[] = {
      {0x1000045, true, L"0", true},   {0x1000053, true, L"0", true},  {0x1000054, true, L"0", true},
      {0x1000077, true, L"0", true},   {0x1000083, true, L"0", true},  {0x1000046, true, L"0", false},
      {0, true, L"0", false},          {0x1000045, true, L"1", false}, {0x1000045, false, L"0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + (c.pointing ? " pointing" : " keyboard") + " type " +
                 zephtest::Narrow(c.type));
    FakePointingDevice* pointing = new FakePointingDevice(0x90, c.model);
    FakeKeyboardDevice* keyboard = new FakeKeyboardDevice(0x91, c.model);
    orn::ITrigger* trigger =
        Make(c.pointing ? static_cast<orn::IDevice*>(pointing) : keyboard, {{L"Button", L"5"}, {L"Type", c.type}});
    const auto& registrations = c.pointing ? pointing->registrations : keyboard->registrations;
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].special, c.special);
    Drop(trigger);
    pointing->Release();
    keyboard->Release();
  }
  EXPECT_TRUE(Logged(L"Registering button 5 device =16777285"));
  EXPECT_TRUE(Logged(L"DONE Registering button 5 device =16777285"));
}

TEST_F(ButtonTriggerTest, SilentThenEnabled) {
  int init = -1;
  orn::ITrigger* trigger = Make(pointing_, {{L"Button", L"5"}, {L"Silent", L"1"}}, {}, &init);
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(init, 1);
  EXPECT_TRUE(pointing_->registrations.empty());
  EXPECT_EQ(trigger->IsDisabled(), 1);

  trigger->SetDisabled(false);
  EXPECT_EQ(trigger->IsDisabled(), 0);
  ASSERT_EQ(pointing_->registrations.size(), 1u);
  const NotificationRegistration first = pointing_->registrations[0];
  EXPECT_TRUE(IsWindow(first.window));
  CStdStr<wchar_t> silent;
  trigger->OnParamsSaving();
  trigger->GetParam(L"Silent", silent);
  EXPECT_EQ(silent, L"0");

  trigger->SetDisabled(true);
  EXPECT_EQ(trigger->IsDisabled(), 1);
  EXPECT_EQ(pointing_->unregistered, Handles{first.handle});
  EXPECT_FALSE(IsWindow(first.window));
  trigger->OnParamsSaving();
  trigger->GetParam(L"Silent", silent);
  EXPECT_EQ(silent, L"1");

  trigger->SetDisabled(false);
  ASSERT_EQ(pointing_->registrations.size(), 2u);
  const NotificationRegistration second = pointing_->registrations[1];
  EXPECT_NE(second.handle, first.handle);
  EXPECT_TRUE(IsWindow(second.window));
  // The window made again answers the button.
  Post(second.window, kButton, PointingParam(5, 1));
  ASSERT_TRUE(host_.WaitForEvents(1));
  EXPECT_EQ(Events(), std::vector<std::wstring>{L"ButtonDownUp ButtonState=ButtonDown down"});
}

// The handler sets that keep a button from registering, or that have the
// pointing device remap it instead.
TEST_F(ButtonTriggerTest, StatesThatRefuseOrRemap) {
  const struct {
    std::vector<const wchar_t*> sets;
    bool pointing;
    int init;
    bool registered;
    std::vector<std::pair<int, int>> mappings;
  } cases[] = {
      {{L"Unsupported"}, true, 0, false, {}},
      {{L"unknownfeature"}, false, 0, false, {}},
      {{L"Pressed", L"GenericButton"}, true, 0, false, {}},
      {{L"GenericMouseButton"}, true, 0, false, {}},
      {{L"kNavGenericScrollSet"}, false, 0, false, {}},
      {{L"LeftMouseButton"}, true, 0, false, {{5, 1}}},
      {{L"MiddleMouseButton"}, true, 0, false, {{5, 3}}},
      {{L"MiddleMouseButton", L"LeftMouseButton"}, true, 0, false, {{5, 1}}},
      {{L"LeftMouseButton"}, false, 1, true, {}},  // only a pointing device remaps
      {{L"MediaCenterSet"}, false, 1, true, {}},   // not without "MediaCenter"
      {{L"Pressed"}, true, 1, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.sets.back()) + (c.pointing ? " pointing" : " keyboard"));
    pointing_->registrations.clear();
    pointing_->mappings.clear();
    keyboard_->registrations.clear();
    int init = -1;
    orn::IDevice* device = c.pointing ? static_cast<orn::IDevice*>(pointing_) : keyboard_;
    orn::ITrigger* trigger = Make(device, {{L"Button", L"5"}}, c.sets, &init);
    EXPECT_EQ(init, c.init);
    const auto& registrations = c.pointing ? pointing_->registrations : keyboard_->registrations;
    EXPECT_EQ(registrations.size(), c.registered ? 1u : 0u);
    EXPECT_EQ(pointing_->mappings, c.mappings);
    Drop(trigger);
  }
}

TEST_F(ButtonTriggerTest, RemappingIsTakenBack) {
  orn::ITrigger* trigger = Make(pointing_, {{L"Button", L"5"}});
  ASSERT_EQ(pointing_->registrations.size(), 1u);
  const NotificationRegistration registered = pointing_->registrations[0];

  // A state that remaps undoes the registration first.
  FakeTriggerState* left = AddState(trigger, L"ButtonDownUp", L"LeftMouseButton");
  EXPECT_EQ(trigger->OnInitComplete(), 0);
  EXPECT_EQ(pointing_->unregistered, Handles{registered.handle});
  EXPECT_FALSE(IsWindow(registered.window));
  EXPECT_EQ(pointing_->mappings, (std::vector<std::pair<int, int>>{{5, 1}}));

  // Without it the button maps to itself again and registers.
  trigger->RemoveState(left);
  EXPECT_EQ(trigger->OnInitComplete(), 1);
  EXPECT_EQ(pointing_->mappings, (std::vector<std::pair<int, int>>{{5, 1}, {5, 5}}));
  EXPECT_EQ(pointing_->registrations.size(), 2u);
  EXPECT_EQ(trigger->OnInitComplete(), 0);
  EXPECT_EQ(pointing_->mappings.size(), 2u) << "taken back once";

  // A generic set takes a remapping back without registering.
  FakeTriggerState* middle = AddState(trigger, L"ButtonDownUp", L"MiddleMouseButton");
  EXPECT_EQ(trigger->OnInitComplete(), 0);
  trigger->RemoveState(middle);
  AddState(trigger, L"ButtonDownUp", L"GenericMouseButton");
  EXPECT_EQ(trigger->OnInitComplete(), 0);
  EXPECT_EQ(pointing_->mappings, (std::vector<std::pair<int, int>>{{5, 1}, {5, 5}, {5, 3}, {5, 5}}));
  EXPECT_EQ(pointing_->registrations.size(), 2u);
}

TEST_F(ButtonTriggerTest, MediaCenterKeyboard) {
  wchar_t windows[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"WINDIR", windows, MAX_PATH), 0u);
  const std::wstring folder = std::wstring(windows) + L"\\ehome";
  const std::wstring shell = folder + L"\\ehshell.exe";
  ASSERT_EQ(GetFileAttributesW(shell.c_str()), INVALID_FILE_ATTRIBUTES) << "the prefix has none of its own";

  int init = -1;
  Drop(Make(keyboard_, {{L"Button", L"5"}, {L"MediaCenter", L"1"}}, {L"MediaCenterSet"}, &init));
  EXPECT_EQ(init, 1) << "without the media center's program";

  const struct {
    bool keyboard;
    const wchar_t* mediaCenter;
    int init;
  } cases[] = {{true, L"1", 0}, {true, L"0", 1}, {false, L"1", 1}};
  const bool madeFolder = CreateDirectoryW(folder.c_str(), nullptr) != FALSE;
  ASSERT_TRUE(zephtest::WriteFileBytes(shell, "MZ"));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keyboard ? "keyboard" : "pointing") + " MediaCenter " + zephtest::Narrow(c.mediaCenter));
    orn::IDevice* device = c.keyboard ? static_cast<orn::IDevice*>(keyboard_) : pointing_;
    Drop(Make(device, {{L"Button", L"5"}, {L"MediaCenter", c.mediaCenter}}, {L"MediaCenterSet"}, &init));
    EXPECT_EQ(init, c.init);
  }
  DeleteFileW(shell.c_str());
  if (madeFolder) RemoveDirectoryW(folder.c_str());
}

TEST_F(ButtonTriggerTest, MultiButtonLists) {
  const struct {
    const wchar_t* buttons;
    std::vector<int> registered;
    UINT message;
  } cases[] = {
      {L"5,7", {5, 7}, kMulti},
      {L"5, ", {5}, kMulti},         // a blank piece ends the list
      {L" 7 ,0,-2,9", {7, 9}, kMulti},  // pieces trimmed, those not above 0 left out
      {L"5", {3}, kButton},          // one character: the single button
      {L"", {3}, kButton},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.buttons));
    pointing_->registrations.clear();
    orn::ITrigger* trigger = Make(pointing_, {{L"Button", L"3"}, {L"Buttons", c.buttons}});
    std::vector<int> buttons;
    for (const NotificationRegistration& r : pointing_->registrations) {
      buttons.push_back(r.button);
      EXPECT_EQ(r.message, c.message);
      EXPECT_EQ(r.flags, kPosted);
      EXPECT_EQ(r.kind, 0);
      EXPECT_EQ(r.state, 3);
      EXPECT_EQ(r.special, c.message == kMulti) << "multi-button registrations are always special";
    }
    EXPECT_EQ(buttons, c.registered);
    Drop(trigger);
  }
  EXPECT_TRUE(Logged(L"Registering multi button 9 device =0"));
  EXPECT_TRUE(Logged(L"DONE Registering multi button 9 device =0"));

  // Loading the parameters again reads the list afresh.
  pointing_->registrations.clear();
  orn::ITrigger* reloaded = Make(pointing_, {{L"Buttons", L"5,7"}, {L"Silent", L"1"}});
  reloaded->OnParamsLoaded();
  reloaded->SetDisabled(false);
  EXPECT_EQ(pointing_->registrations.size(), 2u);
}

TEST_F(ButtonTriggerTest, MultiButtonEventsAndReenabling) {
  orn::ITrigger* trigger = Make(pointing_, {{L"Buttons", L"5,7"}});
  ASSERT_EQ(pointing_->registrations.size(), 2u);
  const HWND window = pointing_->registrations[0].window;
  EXPECT_EQ(pointing_->registrations[1].window, window);
  Post(window, kMulti, PointingParam(6, 1));  // not one of its buttons
  Post(window, kMulti, PointingParam(7, 1));
  Post(window, kMulti, PointingParam(5, 2));
  ASSERT_TRUE(host_.WaitForEvents(2));
  EXPECT_EQ(Events(), (std::vector<std::wstring>{L"ButtonDownUp 7 down", L"ButtonDownUp 5 up"}));

  const Handles handles{pointing_->registrations[0].handle, pointing_->registrations[1].handle};
  trigger->SetDisabled(true);
  EXPECT_EQ(pointing_->unregistered, handles);
  EXPECT_FALSE(IsWindow(window));
  trigger->SetDisabled(false);
  ASSERT_EQ(pointing_->registrations.size(), 4u);
  EXPECT_EQ(pointing_->registrations[2].button, 5);
  EXPECT_EQ(pointing_->registrations[3].button, 7);
  Post(pointing_->registrations[3].window, kMulti, PointingParam(7, 1));
  ASSERT_TRUE(host_.WaitForEvents(3));
  EXPECT_EQ(Events().back(), L"ButtonDownUp 7 down");

  // Refused registrations keep their 0 handles, which are not given back.
  pointing_->unregistered.clear();
  trigger->SetDisabled(true);
  pointing_->refuse = true;
  trigger->SetDisabled(false);
  EXPECT_EQ(pointing_->registrations.size(), 6u);
  EXPECT_EQ(trigger->OnInitComplete(), 0) << "its handles exist, though 0";
  Drop(trigger);
  EXPECT_EQ(pointing_->unregistered, (Handles{pointing_->registrations[2].handle, pointing_->registrations[3].handle}));
}

// Press and release as the device layer packs them, through the host to
// the handlers of the button's set.
TEST_F(ButtonTriggerTest, PressAndReleaseReachTheHandlers) {
  const struct {
    const char* what;
    bool pointing;
    const wchar_t* button;
    WPARAM press;
    WPARAM release;
  } cases[] = {
      {"pointing", true, L"65541", 0x01010005, 0x01020005},  // button 0x10005
      {"keyboard", false, L"65", 0x01000041, 0x02000041},    // key 0x41
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host_.events.clear();
    log_->clear();
    orn::IDevice* device = c.pointing ? static_cast<orn::IDevice*>(pointing_) : keyboard_;
    orn::ITrigger* trigger = Make(device, {{L"Button", c.button}}, {L"Pressed"});
    const auto& registrations = c.pointing ? pointing_->registrations : keyboard_->registrations;
    ASSERT_FALSE(registrations.empty());
    const HWND window = registrations.back().window;
    host_.journal.clear();
    Post(window, kButton, c.press);
    ASSERT_TRUE(host_.WaitForEvents(1));
    Post(window, kButton, c.release);
    ASSERT_TRUE(host_.WaitForEvents(2));
    EXPECT_EQ(host_.journal, (std::vector<std::wstring>{L"ButtonDownUp ButtonState=ButtonDown down", L"TimeStamp 1",
                                                        L"ButtonDownUp ButtonState=ButtonUp up", L"TimeStamp 1"}));
    EXPECT_EQ(host_.events[0].trigger, trigger);
    EXPECT_EQ(HandlerCalls(), (std::vector<std::wstring>{
                                  L"1 SetState 2", L"1 Go ButtonState=ButtonDown", L"2 SetState 2",
                                  L"2 Go ButtonState=ButtonDown", L"1 SetState 3",
                                  L"1 Stop ButtonState=ButtonUp 0", L"2 SetState 3",
                                  L"2 Stop ButtonState=ButtonUp 0"}));
    Drop(trigger);
  }
}

TEST_F(ButtonTriggerTest, OtherButtonsAndDevicesGiveNothing) {
  Make(pointing_, {{L"Button", L"5"}});
  const HWND window = pointing_->registrations.back().window;
  Post(window, kButton, PointingParam(6, 1));
  Post(window, kButton, 0x01010005);  // 0x10005, not 5
  Post(window, kButton, PointingParam(5, 1));
  ASSERT_TRUE(host_.WaitForEvents(1));
  EXPECT_EQ(Events(), std::vector<std::wstring>{L"ButtonDownUp ButtonState=ButtonDown down"});

  // A device of another class: its button messages are not decoded at all.
  host_.events.clear();
  auto* receiver = new zephhost::FakeDevice(0x73, orn::kReceiverDevice);
  Make(receiver, {{L"Button", L"5"}});
  ASSERT_EQ(receiver->registrations.size(), 1u);
  const HWND other = receiver->registrations[0].window;
  Post(other, kButton, PointingParam(5, 1));
  Post(other, kButton, 0x01000005);
  Post(other, WM_USER + 0x66, 0);  // an event that needs no device, by the same path
  ASSERT_TRUE(host_.WaitForEvents(1));
  EXPECT_EQ(Events(), std::vector<std::wstring>{L"ButtonDownUp  down"});
  for (orn::ITrigger* trigger : triggers_) trigger->Release();
  triggers_.clear();
  receiver->Release();
}

TEST_F(ButtonTriggerTest, AcknowledgementReplacesTheHandle) {
  orn::ITrigger* trigger = Make(pointing_, {{L"Button", L"5"}});
  ASSERT_EQ(pointing_->registrations.size(), 1u);
  const HWND window = pointing_->registrations[0].window;
  Post(window, kButton, 0x7777, kAcknowledgement);
  Post(window, kButton, PointingParam(5, 2));
  ASSERT_TRUE(host_.WaitForEvents(1));
  EXPECT_EQ(Events(), std::vector<std::wstring>{L"ButtonDownUp ButtonState=ButtonUp up"}) << "no event of its own";
  EXPECT_TRUE(Logged(L"acknowledgement of button registration"));
  Drop(trigger);
  EXPECT_EQ(pointing_->unregistered, Handles{0x7777});
}

// The notification types other than a plain button, whatever the trigger
// registered for: the window answers every one of them.
TEST_F(ButtonTriggerTest, OtherNotificationTexts) {
  Make(pointing_, {{L"Button", L"5"}, {L"Type", L"1"}});
  const HWND window = pointing_->registrations.back().window;
  const struct {
    UINT message;
    WPARAM wParam;
    const wchar_t* text;  // null: nothing reported
  } cases[] = {
      {WM_USER + 0x65, 0xFFFF0000, L"-1"},    {WM_USER + 0x65, 0x00030001, L"3"},
      {WM_USER + 0x68, 0xFFFF0000, L"65535"}, {WM_USER + 0x6B, 0xFFFF0000, L"/-1"},
      {WM_USER + 0x6B, 0x00100000, L"/16"},   {WM_USER + 0x6C, 0xFFFF0000, L"65535"},
      {WM_USER + 0x66, 0x12345678, L""},      {WM_USER + 0x69, 0, L""},
      {WM_USER + 0x6D, 0xFFFF0006, nullptr},  {WM_USER + 0x6D, 0x00090007, L"9"},
  };
  std::vector<std::wstring> expected;
  for (const auto& c : cases) {
    Post(window, c.message, c.wParam);
    if (c.text) expected.push_back(std::wstring(L"ButtonDownUp ") + c.text + L" down");
  }
  ASSERT_TRUE(host_.WaitForEvents(expected.size()));
  EXPECT_EQ(Events(), expected);
  EXPECT_EQ(std::count(host_.journal.begin(), host_.journal.end(), L"TimeStamp 1"),
            static_cast<std::ptrdiff_t>(expected.size()));
}

// The text record comes with a sent message and is the device layer's
// again once the send returns.
TEST_F(ButtonTriggerTest, TextRecords) {
  Make(keyboard_, {{L"Button", L"5"}, {L"Type", L"3"}});
  const HWND window = keyboard_->registrations.back().window;
  struct Record {
    BYTE reserved[24];
    const wchar_t* text;
    LONG count;
  };
  static_assert(sizeof(Record) == 40);
  const struct {
    const wchar_t* text;
    LONG count;
    const wchar_t* reported;
  } cases[] = {
      {L"a = 'b' ", 8, L"a  b"},  {L"=Name='x'=", 10, L"Namex"}, {L"abcdef", 3, L"abc"},
      {L"abc", 0, L""},           {L"abc", -4, L""},             {nullptr, 5, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? zephtest::Narrow(c.text) : "null");
    host_.events.clear();
    std::wstring buffer = c.text ? c.text : L"";
    Record record{};
    record.text = c.text ? buffer.c_str() : nullptr;
    record.count = c.count;
    SendMessageW(window, WM_USER + 0x67, reinterpret_cast<WPARAM>(&record), 0);
    ASSERT_EQ(host_.events.size(), 1u) << "reported during the send";
    std::fill(buffer.begin(), buffer.end(), L'#');
    EXPECT_EQ(host_.events[0].argument, c.reported);
  }
  host_.events.clear();
  SendMessageW(window, WM_USER + 0x67, 0, 0);
  EXPECT_EQ(Events(), std::vector<std::wstring>{L"ButtonDownUp  down"}) << "no record";
}

// Timed reports: each is checked against the press it follows, never
// earlier than its due time.
class ButtonTimerTest : public ButtonTriggerTest {
 protected:
  HWND Window() { return pointing_->registrations.back().window; }
  // Posts a press of button 5 and answers when it was posted.
  double Press() {
    const double at = zephhost::NowMs();
    Post(Window(), kButton, PointingParam(5, 1));
    return at;
  }
  void Release() { Post(Window(), kButton, PointingParam(5, 2)); }
  // Pumps until some trigger has reported a long press.
  bool WaitForLongPress() {
    return zephtest::PumpUntil([&] {
      return std::any_of(host_.events.begin(), host_.events.end(),
                         [](const TriggerEvent& e) { return e.event == L"ButtonLongPress"; });
    });
  }
};

TEST_F(ButtonTimerTest, ShortPressIsReportedAtTheRelease) {
  Make(pointing_, {{L"Button", L"5"}, {L"LongPressTime", L"600"}});
  Press();
  Release();
  ASSERT_TRUE(host_.WaitForEvents(2));
  // A long press of the same button bounds the short one: by its long-press
  // report any timer of the first press would have come due too.
  const double second = Press();
  ASSERT_TRUE(host_.WaitForEvents(3));
  Release();
  ASSERT_TRUE(host_.WaitForEvents(4));
  EXPECT_EQ(Events(), (std::vector<std::wstring>{L"ButtonDownUp ButtonState=ButtonDown down",
                                                 L"ButtonDownUp ButtonState=ButtonUp up",
                                                 L"ButtonLongPress LongPressStart down",
                                                 L"ButtonLongPress LongPressUp up"}));
  EXPECT_GE(host_.events[2].atMs - second, 600 - kTickSlackMs);
  EXPECT_LT(host_.events[2].atMs - second, 600 + zephtest::kLongWaitMs);
  EXPECT_EQ(std::count(host_.journal.begin(), host_.journal.end(), L"TimeStamp 1"), 0)
      << "a long-press trigger reports nothing else";
}

TEST_F(ButtonTimerTest, RepeatsAfterTheRepeatDelay) {
  const struct {
    const wchar_t* first;
    const wchar_t* repeat;
    double firstDue;
    double period;
  } cases[] = {
      {L"0", L"100", 100, 100},
      {L"500", L"100", 500, 100},
  };
  const std::wstring down = L"ButtonDownUp ButtonState=ButtonDown down";
  const std::wstring up = L"ButtonDownUp ButtonState=ButtonUp up";
  for (const auto& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.first));
    host_.events.clear();
    orn::ITrigger* trigger =
        Make(pointing_, {{L"Button", L"5"}, {L"FirstRepeatDelay", c.first}, {L"RepeatDelay", c.repeat}});
    auto released = [&] { return !host_.events.empty() && !host_.events.back().pressed; };
    const double pressed = Press();
    ASSERT_TRUE(host_.WaitForEvents(4));  // the press and three repeats at least
    Release();
    ASSERT_TRUE(zephtest::PumpUntil(released));
    const size_t first = host_.events.size();
    for (size_t k = 1; k + 1 < first; ++k) {
      SCOPED_TRACE(k);
      EXPECT_GE(host_.events[k].atMs - pressed, c.firstDue + (k - 1) * c.period - kTickSlackMs);
      EXPECT_LT(host_.events[k].atMs - pressed, c.firstDue + zephtest::kLongWaitMs);
    }
    // A second press: right after it comes its own first repeat, due its
    // delay after it, and nothing left of the first press.
    const double again = Press();
    ASSERT_TRUE(host_.WaitForEvents(first + 2));
    Release();
    ASSERT_TRUE(zephtest::PumpUntil(released));
    std::vector<std::wstring> expected(first - 1, down);
    expected.push_back(up);
    expected.resize(host_.events.size() - 1, down);
    expected.push_back(up);
    EXPECT_EQ(Events(), expected);
    EXPECT_GE(host_.events[first + 1].atMs - again, c.firstDue - kTickSlackMs);
    Drop(trigger);
  }
}

// Without a repeat period the first repeat is the only one. A long press
// of another trigger bounds the time in which a further one would have
// come: both run on this thread's timers.
TEST_F(ButtonTimerTest, FirstRepeatAloneWithoutAPeriod) {
  orn::ITrigger* repeating =
      Make(pointing_, {{L"Button", L"5"}, {L"FirstRepeatDelay", L"200"}, {L"RepeatDelay", L"0"}});
  const double pressed = Press();
  Make(pointing_, {{L"Button", L"6"}, {L"LongPressTime", L"1200"}});
  Post(Window(), kButton, PointingParam(6, 1));
  ASSERT_TRUE(WaitForLongPress());
  std::vector<double> after;
  for (const TriggerEvent& e : host_.events)
    if (e.trigger == repeating) after.push_back(e.atMs - pressed);
  ASSERT_EQ(after.size(), 2u) << "the press and one repeat";
  EXPECT_GE(after[1], 200 - kTickSlackMs);
}

// A trigger disabled during a press hears no release any more: its repeats
// end with the registration.
TEST_F(ButtonTimerTest, DisablingEndsTheRepeats) {
  orn::ITrigger* repeating = Make(pointing_, {{L"Button", L"5"}, {L"RepeatDelay", L"100"}});
  Press();
  ASSERT_TRUE(host_.WaitForEvents(2));  // the press and its first repeat
  repeating->SetDisabled(true);
  auto reports = [&] {
    return std::count_if(host_.events.begin(), host_.events.end(),
                         [&](const TriggerEvent& e) { return e.trigger == repeating; });
  };
  const auto before = reports();
  Make(pointing_, {{L"Button", L"6"}, {L"LongPressTime", L"600"}});
  Post(Window(), kButton, PointingParam(6, 1));
  ASSERT_TRUE(WaitForLongPress());
  EXPECT_EQ(reports(), before);
}

// A held button's repeats press the combination's key again, and the
// release lets go of the Ctrl its first press put down, though every repeat
// found Ctrl down: a Ctrl left down would change every key of the desktop.
TEST_F(ButtonTimerTest, RepeatsOfAKeystrokeLetGoOfItsModifierAtTheRelease) {
  zephtest::FocusWindow window;
  zephtest::KeyHook hook;
  ASSERT_TRUE(hook.Installed());
  hook.Drain();
  orn::ITrigger* trigger = Make(pointing_, {{L"Button", L"5"}, {L"FirstRepeatDelay", L"0"}, {L"RepeatDelay", L"50"}}, {L"CtrlK"});
  ASSERT_NE(trigger, nullptr);
  Press();
  ASSERT_TRUE(host_.WaitForEvents(3));  // the press and two repeats
  Release();
  ASSERT_TRUE(zephtest::PumpUntil([&] { return !host_.events.back().pressed; }));
  const std::vector<std::string> seen = zephtest::Seen(hook.Drain());
  const auto count = [&](const char* line) { return std::count(seen.begin(), seen.end(), std::string(line)); };
  EXPECT_EQ(count("sc1D down"), 1) << ::testing::PrintToString(seen);
  EXPECT_EQ(count("sc1D up"), 1) << ::testing::PrintToString(seen);
  EXPECT_GE(count("4B down"), 3) << ::testing::PrintToString(seen);
  EXPECT_EQ(count("4B up"), 1) << ::testing::PrintToString(seen);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "sc1D down");
  EXPECT_EQ(seen.back(), "sc1D up");
  zephtest::ExpectNoModifierDown();
  if (GetAsyncKeyState(VK_CONTROL) & 0x8000) zephtest::KeyUp(VK_CONTROL);
}

// A host that gives the trigger back while it handles the trigger's event
// (a profile switch rebuilds the triggers): the trigger reports nothing more
// and does not reach its device again.
TEST_F(ButtonTimerTest, AHostThatGivesTheTriggerBackWhileHandlingItsEventHearsNoMore) {
  const struct {
    const char* what;
    Params params;
  } cases[] = {
      {"a plain press", {{L"Button", L"5"}}},
      {"a short press, whose release reports both halves", {{L"Button", L"5"}, {L"LongPressTime", L"60000"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host_.events.clear();
    orn::ITrigger* trigger = Make(pointing_, c.params);
    host_.journal.clear();
    host_.instead = [&](orn::ITrigger* reporting) {
      if (std::find(triggers_.begin(), triggers_.end(), reporting) != triggers_.end()) Drop(reporting);
    };
    Press();
    Release();
    ASSERT_TRUE(host_.WaitForEvents(1));
    zephtest::PumpMessages();
    host_.instead = nullptr;
    EXPECT_EQ(std::find(triggers_.begin(), triggers_.end(), trigger), triggers_.end());
    EXPECT_EQ(Events(), std::vector<std::wstring>{L"ButtonDownUp ButtonState=ButtonDown down"});
    // The event, then what giving the trigger back undid: no time stamp.
    ASSERT_FALSE(host_.journal.empty());
    EXPECT_EQ(host_.journal.front(), L"ButtonDownUp ButtonState=ButtonDown down");
    EXPECT_EQ(std::count(host_.journal.begin(), host_.journal.end(), L"TimeStamp 1"), 0);
  }
}

TEST_F(ButtonTimerTest, ModifierKeysGiveTheirEvents) {
  const struct {
    const wchar_t* states;
    std::vector<WORD> keys;
    const wchar_t* event;
  } cases[] = {
      {L"6", {VK_CONTROL}, L"ButtonDownUp2"},
      {L"6", {VK_CONTROL, VK_MENU}, L"ButtonDownUp6"},
      {L"6", {VK_MENU}, L"ButtonDownUp4"},
      {L"2", {VK_MENU}, L"ButtonDownUp"},
      {L"4", {VK_CONTROL}, L"ButtonDownUp"},
      {L"-1", {VK_CONTROL}, L"ButtonDownUp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.states) + " " + zephtest::Narrow(c.event));
    host_.events.clear();
    orn::ITrigger* trigger = Make(pointing_, {{L"Button", L"5"}, {L"AdditionalStates", c.states}});
    host_.journal.clear();
    for (WORD key : c.keys) zephtest::KeyDown(key);
    ASSERT_TRUE(zephtest::WaitFor([&] {
      return std::all_of(c.keys.begin(), c.keys.end(), [](WORD key) { return (GetAsyncKeyState(key) & 0x8000) != 0; });
    }));
    Press();
    ASSERT_TRUE(host_.WaitForEvents(1));
    // The release keeps what its press found.
    for (WORD key : c.keys) zephtest::KeyUp(key);
    ASSERT_TRUE(zephtest::WaitFor([&] {
      return std::none_of(c.keys.begin(), c.keys.end(), [](WORD key) { return (GetAsyncKeyState(key) & 0x8000) != 0; });
    }));
    Release();
    ASSERT_TRUE(host_.WaitForEvents(2));
    const std::wstring event = c.event;
    EXPECT_EQ(Events(), (std::vector<std::wstring>{event + L" ButtonState=ButtonDown down",
                                                   event + L" ButtonState=ButtonUp up"}));
    const bool plain = event == L"ButtonDownUp";
    EXPECT_EQ(std::count(host_.journal.begin(), host_.journal.end(), L"TimeStamp 1"), plain ? 2 : 0)
        << "only a plain report marks the device used";
    Drop(trigger);
  }
}

}  // namespace
