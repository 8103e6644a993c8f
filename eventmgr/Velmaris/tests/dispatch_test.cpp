// Dispatch of trigger events over the event manager's trigger states, with
// the recording plug-in's handlers loaded from the test folder's "Macros".
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "DeviceClasses.h"
#include "EventMgr.h"
#include "FakeWrapper.h"
#include "GuiApp.h"
#include "HubTestPlugin.h"
#include "ProcAddress.h"
#include "TestSupport.h"
#include "Trigger.h"

namespace {

using namespace velmaris;

// Fires trigger events by hand at the event manager and compares what the plug-in's recording
// handlers wrote to their log. A test ties a handler set to the one fake trigger with State(),
// calls OnTriggerEvent and reads the outcome through Runs(). Runs() empties the log as it reads,
// so an expectation covers just the events since the call before. The fixture owns the states, the
// trigger and the device and takes them apart in that order. The last two tests also open real
// windows, because there the set depends on the program in front.
class FakeTrigger : public orn::CTrigger {
 public:
  // The fixture makes the trigger with new and ends it through this call, so it must not live on
  // the stack or be used afterwards.
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"Fake\" ";
    return 1;
  }
  // The trigger turns no event name away, so a name that runs nothing was refused further on.
  bool SupportsEvents(const wchar_t*) override { return true; }
  int OnInitComplete() override { return 1; }
};

// The states name these sets. In BreaksFirst the throwing handler stands ahead of a recorder,
// whose silence shows that the set was given up.
const char kConfiguration[] =
    "<Configuration><HandlerSetGroups/><HandlerSets>"
    "<HandlerSet Name=\"Two\"><Handler Class=\"Recorder\"/><Handler Class=\"Recorder\"/></HandlerSet>"
    "<HandlerSet Name=\"Other\"><Handler Class=\"Recorder\"/></HandlerSet>"
    "<HandlerSet Name=\"BreaksFirst\"><Handler Class=\"Throwing\"/><Handler Class=\"Recorder\"/></HandlerSet>"
    "</HandlerSets></Configuration>";

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    fakewrapper::Fake().Clear();
    const std::wstring file = temp_.Path() + L"default.xml";
    ASSERT_TRUE(zephtest::WriteFileBytes(file, kConfiguration));
    ASSERT_TRUE(host_.GetXMLParser()->SetCustomizationFile(file.c_str(), nullptr));
    // The plug-in has to be loaded first: GetModuleHandleW finds modules already in the process
    // and loads none.
    ASSERT_TRUE(host_.LoadMacroDll(L"hubtest_plugin"));
    HMODULE plugin = GetModuleHandleW(L"hubtest_plugin.dll");
    ASSERT_TRUE(plugin);
    // The export returns the plug-in's own vector, not a copy, so clearing through log_ empties
    // the log the handlers write to.
    log_ = BindExport<HubTestLogFn>(plugin, "HubTest_Log")();
    log_->clear();
    QD_DEVICEINFO info = {};
    info.Size = QD_DEVICEINFO_SIZE_FULL;
    info.DUID = 0x7008A0;
    info.DeviceType = QD_DEVICETYPE_MOUSE;
    device_ = CreateDeviceFromInfo(&host_, info);
    device_->SetParamBool(L"AppSpecific", false);
    trigger_ = new FakeTrigger;
    trigger_->SetContext(&host_, device_);
  }
  void TearDown() override {
    for (CTriggerState* state : states_) {
      // A state leaves the trigger before it is deleted, so the trigger never holds a pointer to a
      // dead state. The trigger goes before the device it was given as context.
      trigger_->RemoveState(state);
      delete state;
    }
    trigger_->Release();
    device_->Release();
  }
  // Ties a new state to the trigger and registers it with the manager. events is a comma-separated
  // list of names. The fixture deletes the state, so a test must not.
  CTriggerState* State(const wchar_t* events, const wchar_t* set) {
    auto* state = new CTriggerState(&host_, events, L"", L"", set, set, nullptr, nullptr, nullptr);
    state->SetOwner(device_);
    trigger_->AddState(state);
    host_.RegisterState(state, trigger_);
    states_.push_back(state);
    return state;
  }
  // The plug-in's lines about its handlers' runs, in order.
  std::vector<std::wstring> Runs() {
    std::vector<std::wstring> runs;
    for (const std::wstring& line : *log_)
      if (line.find(L" SetState ") != std::wstring::npos || line.find(L" Go ") != std::wstring::npos ||
          line.find(L" Stop ") != std::wstring::npos)
        runs.push_back(line);
    log_->clear();
    return runs;
  }

  zephtest::TempDir temp_;
  CEventMgr host_;
  IDevice* device_ = nullptr;
  FakeTrigger* trigger_ = nullptr;
  std::vector<CTriggerState*> states_;
  std::vector<std::wstring>* log_ = nullptr;
};

using Lines = std::vector<std::wstring>;

TEST_F(Dispatch, APressBeforeTheDeviceSettledIsDroppedItsReleaseStillStops) {
  State(L"ButtonDownUp,FirstButtonUse", L"Two");
  // From here the device counts as not settled.
  device_->SetSettleTime(false, GetTickCount());
  host_.OnTriggerEvent(trigger_, L"ButtonDownUp", L"ButtonState=ButtonDown", true);
  EXPECT_EQ(Runs(), Lines{});
  // The release passes although no press ran: each recorder gets SetState 3 and then Stop.
  host_.OnTriggerEvent(trigger_, L"ButtonDownUp", L"ButtonState=ButtonUp", false);
  EXPECT_EQ(Runs(), (Lines{L"Recorder#1 SetState 3", L"Recorder#1 Stop ButtonState=ButtonUp 0",
                           L"Recorder#2 SetState 3", L"Recorder#2 Stop ButtonState=ButtonUp 0"}));
  // Settled: the state answers under both of its names.
  device_->SetSettleTime(true, 0);
  host_.OnTriggerEvent(trigger_, L"FirstButtonUse", L"x", true);
  EXPECT_EQ(Runs(), (Lines{L"Recorder#1 SetState 2", L"Recorder#1 Go x", L"Recorder#2 SetState 2", L"Recorder#2 Go x"}));
  // The state lists no such name, so nothing runs, whatever the trigger says it supports.
  host_.OnTriggerEvent(trigger_, L"NoSuchEvent", L"x", true);
  EXPECT_EQ(Runs(), Lines{});
}

TEST_F(Dispatch, OnlyASoftTriggerSparesTheRunningHandler) {
  State(L"ButtonDownUp,SoftTrigger", L"Two");
  host_.OnTriggerEvent(trigger_, L"ButtonDownUp", L"", true);
  CHandlerSet* set = states_[0]->GetHandlerSet();
  // GetHandler counts from 0, so Recorder#2 becomes the running handler.
  device_->SetActiveHandler(set->GetHandler(1));
  Runs();
  host_.OnTriggerEvent(trigger_, L"SoftTrigger", L"a", true);
  EXPECT_EQ(Runs(), (Lines{L"Recorder#1 SetState 2", L"Recorder#1 Go a", L"Recorder#2 SetState 2", L"Recorder#2 Go a"}));
  // Recorder#2 is stopped, Recorder#1 runs, Recorder#2 is stopped again and then runs itself. The
  // soft trigger above gave no Stop lines.
  host_.OnTriggerEvent(trigger_, L"ButtonDownUp", L"b", true);
  EXPECT_EQ(Runs(), (Lines{L"Recorder#2 SetState 3", L"Recorder#2 Stop  0", L"Recorder#1 SetState 2", L"Recorder#1 Go b",
                           L"Recorder#2 SetState 3", L"Recorder#2 Stop  0", L"Recorder#2 SetState 2",
                           L"Recorder#2 Go b"}))
      << "the running handler is stopped before each handler of the set";
  // The device must not keep a handler reached through a state that TearDown is about to delete.
  device_->SetActiveHandler(nullptr);
}

TEST_F(Dispatch, AThrowingHandlerEndsTheEventQuietly) {
  State(L"ButtonDownUp", L"BreaksFirst");
  // An exception that escaped this call would fail the test, so it also checks that the manager
  // catches it.
  host_.OnTriggerEvent(trigger_, L"ButtonDownUp", L"", true);
  EXPECT_EQ(Runs(), Lines{}) << "the handlers after the failing one do not run";
}

// With per-program sets on, the program in front chooses its override;
// the desktop compositor in front runs the own set. The handler look-up
// makes no such exception. The own set has two handlers, the override one.
TEST_F(Dispatch, TheProgramInFrontRunsItsOverrideTheCompositorTheOwnSet) {
  CTriggerState* state = State(L"ButtonDownUp", L"Two");
  device_->SetParamBool(L"AppSpecific", true);
  // dwm.exe gets an override too. Its own set running below is therefore the exception at work and
  // not a missing override.
  for (const wchar_t* program : {L"zephguiapp.exe", L"dwm.exe"}) state->AddAppOverride(program, L"Other", nullptr, false);
  CHandlerSet* own = state->GetHandlerSet();
  CHandlerSet* other = state->FindAppOverride(L"zephguiapp.exe");
  ASSERT_TRUE(own && other && other != own);
  struct Case {
    const wchar_t* program;
    CHandlerSet* set;
  } cases[] = {{L"zephguiapp.exe", other}, {L"dwm.exe", own}};
  for (const Case& c : cases) {
    zephtest::GuiApp app;
    ASSERT_TRUE(app.Start(c.program));
    ASSERT_TRUE(app.Activate());
    Text front;
    host_.GetForegroundProgramName(front);
    // With another window in front the event would test the wrong program, so the test stops here.
    ASSERT_EQ(front, Text(c.program));
    Runs();
    host_.OnTriggerEvent(trigger_, L"ButtonDownUp", L"x", true);
    // A press logs SetState and Go for a handler: 2 lines for the override's one handler, 4 for
    // the own set's two.
    EXPECT_EQ(Runs().size(), static_cast<size_t>(2 * c.set->GetCount())) << zephtest::Narrow(c.program);
    EXPECT_EQ(host_.FindTriggerHandler(trigger_, L"ButtonDownUp", false),
              state->FindAppOverride(c.program)->GetHandler(0))
        << zephtest::Narrow(c.program);
  }
}

// The program in front is taken at each press: with two programs open and
// brought to the front in turn, each press runs the set of the one in
// front, also when a window comes back that was in front before.
TEST_F(Dispatch, EachPressTakesTheProgramThatIsInFrontThen) {
  CTriggerState* state = State(L"ButtonDownUp", L"Two");
  device_->SetParamBool(L"AppSpecific", true);
  state->AddAppOverride(L"zephguiapp.exe", L"Other", nullptr, false);
  const int own = state->GetHandlerSet()->GetCount(), other = state->FindAppOverride(L"zephguiapp.exe")->GetCount();
  // The number of log lines is what tells the two sets apart below, so the counts have to differ.
  ASSERT_NE(own, other);
  zephtest::GuiApp overridden, plain;
  ASSERT_TRUE(overridden.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(plain.Start(L"appone.exe"));
  // The order repeats a program and also returns to one, so a choice kept from an earlier press
  // would give the wrong count.
  const struct {
    zephtest::GuiApp* app;
    const wchar_t* program;
    int handlers;
  } turns[] = {{&overridden, L"zephguiapp.exe", other}, {&overridden, L"zephguiapp.exe", other},
               {&plain, L"appone.exe", own},         {&overridden, L"zephguiapp.exe", other},
               {&plain, L"appone.exe", own},         {&plain, L"appone.exe", own}};
  int turn = 0;
  for (const auto& t : turns) {
    SCOPED_TRACE(turn++);
    ASSERT_TRUE(t.app->Activate());
    Text front;
    host_.GetForegroundProgramName(front);
    EXPECT_EQ(front, Text(t.program));
    Runs();
    host_.OnTriggerEvent(trigger_, L"ButtonDownUp", L"x", true);
    host_.OnTriggerEvent(trigger_, L"ButtonDownUp", L"x", false);
    // Press and release make four lines for a handler: 4 with the override, 8 with the own set.
    EXPECT_EQ(Runs().size(), static_cast<size_t>(4 * t.handlers)) << "SetState and Go, SetState and Stop";
  }
}

}  // namespace
