// The trigger base's defaults: reporting to the host, the list of trigger
// states and the look-up of the device button that carries the trigger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActionHost.h"
#include "Trigger.h"

namespace {

class Plain : public orn::CTrigger {
 public:
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"Plain\" ";
    return 1;
  }
  bool SupportsEvents(const wchar_t*) override { return true; }
  int OnInitComplete() override { return 1; }
};

struct Reported {
  orn::ITrigger* trigger;
  std::wstring event, argument;
  bool pressed;
};

class ReportingHost : public zephhost::NullEventMgr {
 public:
  void OnTriggerEvent(orn::ITrigger* trigger, const wchar_t* event, const wchar_t* argument, bool pressed) override {
    reported.push_back({trigger, event, argument, pressed});
  }
  std::vector<Reported> reported;
};

// A device whose buttons are those the test gives it.
class ButtonedDevice : public zephhost::FakeDevice {
 public:
  ButtonedDevice() : FakeDevice(5) {}
  orn::IButton* GetButton(int index) override {
    ++asked;
    return index >= 0 && index < static_cast<int>(buttons.size()) ? buttons[static_cast<size_t>(index)] : nullptr;
  }
  std::vector<orn::IButton*> buttons;
  int asked = 0;
};

TEST(TriggerTest, FireReachesTheHostOnlyWhenThereIsOne) {
  auto* trigger = new Plain;
  trigger->Fire(L"ButtonDownUp", L"ButtonState=ButtonDown", true);  // no host: nothing to reach

  ReportingHost host;
  zephhost::FakeDevice device(9);
  trigger->SetContext(&host, &device);
  EXPECT_EQ(trigger->GetHost(), &host);
  EXPECT_EQ(trigger->GetDevice(), &device);
  trigger->Fire(L"ButtonDownUp", L"ButtonState=ButtonUp", false);
  ASSERT_EQ(host.reported.size(), 1u);
  EXPECT_EQ(host.reported[0].trigger, static_cast<orn::ITrigger*>(trigger));
  EXPECT_EQ(host.reported[0].event, L"ButtonDownUp");
  EXPECT_EQ(host.reported[0].argument, L"ButtonState=ButtonUp");
  EXPECT_FALSE(host.reported[0].pressed);

  EXPECT_EQ(trigger->SetDisabled(true), 0);
  EXPECT_EQ(trigger->IsDisabled(), 0);
  EXPECT_EQ(trigger->UnusedA(), 0);
  EXPECT_EQ(trigger->UnusedB(), 0);
  trigger->Release();
}

TEST(TriggerTest, StatesInTheOrderAdded) {
  Plain trigger;
  zephhost::NullTriggerState a, b, c;
  EXPECT_EQ(trigger.GetState(0), nullptr);
  trigger.AddState(&a);
  trigger.AddState(&b);
  trigger.AddState(&a);
  EXPECT_EQ(trigger.GetState(-1), nullptr);
  EXPECT_EQ(trigger.GetState(0), &a);
  EXPECT_EQ(trigger.GetState(1), &b);
  EXPECT_EQ(trigger.GetState(2), &a);
  EXPECT_EQ(trigger.GetState(3), nullptr) << "an index equal to the count";

  trigger.RemoveState(nullptr);
  trigger.RemoveState(&c);
  EXPECT_EQ(trigger.GetStateCount(), 3) << "null and a state not in the list change nothing";
  trigger.RemoveState(&a);  // the first of its two entries
  EXPECT_EQ(trigger.GetStateCount(), 2);
  EXPECT_EQ(trigger.GetState(0), &b);
  EXPECT_EQ(trigger.GetState(1), &a);
}

TEST(TriggerTest, ButtonIsTheFirstThatCarriesThisTrigger) {
  Plain trigger, other;
  EXPECT_EQ(trigger.GetButton(), nullptr) << "no device";

  ButtonedDevice device;
  zephhost::FakeButton foreign, first, second, after;
  foreign.SetTrigger(&other);
  first.SetTrigger(&trigger);
  second.SetTrigger(&trigger);
  device.buttons = {&foreign, &first, nullptr, &after};
  after.SetTrigger(&trigger);
  trigger.SetContext(nullptr, &device);
  EXPECT_EQ(trigger.GetButton(), &first);
  EXPECT_EQ(device.asked, 2);

  // The walk ends at the first null button.
  device.buttons = {&foreign, nullptr, &second};
  EXPECT_EQ(trigger.GetButton(), nullptr);
  device.buttons = {&foreign};
  EXPECT_EQ(trigger.GetButton(), nullptr);
}

}  // namespace
