// "FiveSwitchQuickSwitch" through the host and the real button trigger.
// Wine composes no desktop at its default version: this program runs the
// window-list path, and runs itself again, pinned to a later Windows (where
// Wine composes), for the flip path.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "ProcAddress.h"
#include "QuickSwitch.h"
#include "TestSupport.h"
#include "WindowsHelper.h"

namespace {

using zephhost::FakeButton;
using zephhost::FakeEventMgr;
using zephhost::FakeKeyboardDevice;
using zephhost::FakePointingDevice;
using zephhost::FakeTriggerState;
using zephtest::Down;
using zephtest::GuiApp;
using zephtest::Up;
using Keys = std::vector<zephtest::KeyRecord>;

constexpr UINT kMulti = WM_USER + 0x6A;
constexpr wchar_t kChildVariable[] = L"ZEPH_QUICKSWITCH_FLIP";

const char kConfiguration[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Configuration>
  <HandlerSets>
    <HandlerSet Name="Quick"><Handler Class="FiveSwitchQuickSwitch"/></HandlerSet>
    <HandlerSet Name="Quick2"><Handler Class="FiveSwitchQuickSwitch"/></HandlerSet>
  </HandlerSets>
</Configuration>
)";

// The keys that reached the program, without drain markers.
Keys KeysOf(const GuiApp& app) {
  Keys keys;
  for (const zephtest::KeyRecord& key : app.Keys())
    if (key.vk != zephtest::KeyHook::kMarkerKey) keys.push_back(key);
  return keys;
}

bool IsFlipChild() { return GetEnvironmentVariableW(kChildVariable, nullptr, 0) > 0; }

class QuickSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.LoadMacroDll(L"ActionHub"));
    const std::wstring path = temp_.Path() + L"configuration.xml";
    std::ofstream(path.c_str(), std::ios::binary) << kConfiguration;
    ASSERT_TRUE(host_.SetConfiguration(path));
    host_.AddDevice(pointing_);
    host_.AddDevice(keyboard_);
    exclusive_ = BindExport<orn::IHandler**>(GetModuleHandleW(L"ActionHub.dll"), "s_pHandler");
  }
  void TearDown() override {
    for (auto& [trigger, state] : made_)
      if (state) trigger->RemoveState(state);
    states_.clear();
    for (auto& [trigger, state] : made_) trigger->Release();
    pointing_->Release();
    keyboard_->Release();
  }
  // A five-position switch on the device, its button the device's, with the
  // set's handler made.
  orn::ITrigger* Make(const wchar_t* set, orn::IDevice* device = nullptr) {
    if (!device) device = pointing_;
    auto* trigger = dynamic_cast<orn::ITrigger*>(host_.CreateMacro(L"ButtonPress"));
    if (!trigger) return nullptr;
    trigger->SetContext(&host_, device);
    trigger->SetParam(L"Buttons", L"9,10,11,12,13");
    trigger->OnParamsLoaded();
    states_.push_back(std::make_unique<FakeTriggerState>(&host_, L"ButtonDownUp", set));
    trigger->AddState(states_.back().get());
    const size_t before = pointing_->registrations.size();
    trigger->OnInitComplete();
    made_.emplace_back(trigger, states_.back().get());
    windows_.push_back(pointing_->registrations.size() > before ? pointing_->registrations.back().window : nullptr);
    buttons_.push_back(std::make_unique<FakeButton>());
    buttons_.back()->SetTrigger(trigger);
    device->AddButton(buttons_.back().get());
    EXPECT_NE(states_.back()->GetHandlerSet()->GetHandler(0), nullptr);
    return trigger;
  }
  orn::IHandler* HandlerOf(size_t index) { return states_[index]->GetHandlerSet()->GetHandler(0); }
  void Send(size_t index, int position, bool pressed) {
    const size_t before = host_.events.size();
    ASSERT_TRUE(PostMessageW(windows_[index], kMulti, static_cast<WPARAM>(((pressed ? 1 : 2) << 16) | position), 0));
    ASSERT_TRUE(host_.WaitForEvents(before + 1));
  }
  void Tap(size_t index, int position) {
    Send(index, position, true);
    Send(index, position, false);
  }
  // Gives the set and its handler back (the trigger stays).
  void DropSet(size_t index) {
    made_[index].first->RemoveState(made_[index].second);
    made_[index].second = nullptr;
    states_[index].reset();
  }
  orn::CHandlerQuickSwitch* Classic() {
    const std::vector<orn::IMacro*> made = host_.MadeFor(L"QuickSwitchClassic");
    return made.empty() ? nullptr : dynamic_cast<orn::CHandlerQuickSwitch*>(made.back());
  }
  HWND List() {
    orn::CHandlerQuickSwitch* classic = Classic();
    return classic && classic->IsListOpen() ? classic->TaskList()->m_hWnd : nullptr;
  }

  zephtest::TempDir temp_;
  FakeEventMgr host_{zephtest::TestDir()};
  FakePointingDevice* pointing_ = new FakePointingDevice(0x71);
  FakeKeyboardDevice* keyboard_ = new FakeKeyboardDevice(0x72);
  std::vector<std::unique_ptr<FakeTriggerState>> states_;
  std::vector<std::pair<orn::ITrigger*, FakeTriggerState*>> made_;
  std::vector<std::unique_ptr<FakeButton>> buttons_;
  std::vector<HWND> windows_;  // each switch's notification window
  orn::IHandler** exclusive_ = nullptr;
};

TEST_F(QuickSwitchTest, WithoutCompositionTheListOpensScrollsAndPicks) {
  if (IsFlipChild()) GTEST_SKIP() << "the window-list path runs in the parent";
  ASSERT_FALSE(cVistaHelper().IsDWMCompositionEnabled()) << "Wine at its default version";
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"QsAlpha", L"--title", L"Alpha", L"--rect", L"40,40,200,120",
                                            L"--window", L"QsBeta", L"--title", L"Beta", L"--rect", L"300,40,200,120"}));
  ASSERT_TRUE(app.Activate());
  Make(L"Quick");
  Make(L"Quick2");
  EXPECT_EQ(HandlerOf(0), HandlerOf(1)) << "one object for both sets";
  CStdStr<wchar_t> cls;
  HandlerOf(0)->GetClassString(cls);
  EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"FiveSwitchQuickSwitch\"  ");

  // The first press of any position only opens the list.
  Tap(0, 12);
  HWND list = List();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(IsWindow(list));
  const HWND box = GetWindow(list, GW_CHILD);
  ASSERT_NE(box, nullptr);
  const LRESULT count = SendMessageW(box, LB_GETCOUNT, 0, 0);
  ASSERT_GE(count, 2);
  // The wheel at the list: 9 one way, 11 back.
  RECT item{};
  SendMessageW(box, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
  MapWindowPoints(box, nullptr, reinterpret_cast<POINT*>(&item), 2);
  SetCursorPos((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  const LRESULT before = SendMessageW(box, LB_GETCURSEL, 0, 0);
  Tap(1, 11);  // the other set, the same object
  ASSERT_TRUE(zephtest::PumpUntil([&] { return SendMessageW(box, LB_GETCURSEL, 0, 0) != before; }));
  const LRESULT moved = SendMessageW(box, LB_GETCURSEL, 0, 0);
  Tap(0, 9);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return SendMessageW(box, LB_GETCURSEL, 0, 0) != moved; }));
  Tap(0, 10);  // nothing on this path
  EXPECT_TRUE(IsWindow(list));

  // 12 clicks the entry under the cursor: the first, its window comes forward.
  wchar_t chosen[128] = {};
  SendMessageW(box, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(chosen));
  Tap(0, 12);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return List() == nullptr; })) << "picked and closed";
  wchar_t front[128] = {};
  ASSERT_TRUE(zephtest::PumpUntil([&] {
    GetWindowTextW(GetForegroundWindow(), front, 128);
    return std::wstring(front) == chosen;
  })) << zephtest::Narrow(chosen) << " / " << zephtest::Narrow(front);

  // After the list closed, the next press opens it again; one set's release
  // keeps the object for the other.
  DropSet(1);
  Tap(0, 9);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return List() != nullptr; }));
  Tap(0, 12);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return List() == nullptr; }));
}

// The flip path, in the child pinned to a later Windows.
TEST_F(QuickSwitchTest, FlipPathInAComposedProgram) {
  if (!IsFlipChild()) {
    zephtest::RegValueGuard pin(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\actionhub_switches_test.exe",
                                L"Version");
    ASSERT_TRUE(pin.SetString(L"win10"));
    const std::wstring report = temp_.Path() + L"flip.xml";
    zephtest::ChildProcess child;
    const std::wstring program = zephtest::TestDir() + L"actionhub_switches_test.exe";
    ASSERT_TRUE(child.Start(program,
                            L"\"" + program + L"\" --gtest_filter=QuickSwitchTest.FlipPathInAComposedProgram "
                                              L"--gtest_output=xml:" + report,
                            {std::wstring(kChildVariable) + L"=1"}));
    const std::optional<DWORD> code = child.Wait(zephtest::kLongWaitMs * 2);
    std::ifstream file(report.c_str());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(code, std::optional<DWORD>(0)) << text;
    EXPECT_NE(text.find("tests=\"1\""), std::string::npos) << text;
    return;
  }
  ASSERT_TRUE(cVistaHelper().IsDWMCompositionEnabled()) << "Wine composes at win10";
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"QsFlip", L"--rect", L"40,40,400,300"}));
  ASSERT_TRUE(app.Activate());
  RECT rect{};
  GetWindowRect(app.Window(), &rect);
  SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  // Keys are read without a drain marker while exclusive input is held:
  // the marker is a foreign key, which ends it.
  Make(L"Quick");
  orn::IHandler* quick = HandlerOf(0);
  const Keys flipKeys = {Down(VK_CONTROL), Down(VK_RWIN), Down(VK_TAB), Up(VK_TAB), Up(VK_RWIN), Up(VK_CONTROL)};
  auto keysAre = [&](const Keys& expected) {
    zephtest::PumpUntil([&] { return KeysOf(app).size() >= expected.size(); });
    return KeysOf(app) == expected;
  };

  // The first 12 opens the flip and takes exclusive input, without ending it.
  Tap(0, 12);
  EXPECT_TRUE(keysAre(flipKeys));
  EXPECT_EQ(*exclusive_, quick);
  // 9: one wheel notch forward ("RepeatFirstDelay" 0: once however long held).
  Send(0, 9, true);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_MOUSEWHEEL).size() == 1; }));
  EXPECT_EQ(static_cast<short>(HIWORD(app.Messages(WM_MOUSEWHEEL)[0].wParam)), 120);
  EXPECT_FALSE(zephtest::PumpUntil([&] { return app.Messages(WM_MOUSEWHEEL).size() > 1; }, 500));
  Send(0, 9, false);
  EXPECT_EQ(*exclusive_, quick);
  // A second 12 ends it, sending nothing to the flip.
  Tap(0, 12);
  EXPECT_EQ(*exclusive_, nullptr);
  EXPECT_TRUE(keysAre(flipKeys));

  // While the window-switching handler's flip is open, every press does
  // nothing.
  auto* flip = dynamic_cast<orn::IHandler*>(host_.CreateMacro(L"QuickSwitch"));
  ASSERT_NE(flip, nullptr);
  flip->SetContext(&host_, nullptr);
  EXPECT_EQ(flip->Go(L"", nullptr), 1);
  EXPECT_TRUE(keysAre(flipKeys + flipKeys));
  ASSERT_EQ(*exclusive_, flip);
  Tap(0, 12);
  Tap(0, 9);
  EXPECT_EQ(*exclusive_, flip);
  EXPECT_EQ(app.Messages(WM_MOUSEWHEEL).size(), 1u);
  EXPECT_EQ(KeysOf(app).size(), 12u);
  EXPECT_EQ(flip->Go(L"", nullptr), 1);  // ends it
  EXPECT_EQ(*exclusive_, nullptr);

  // With repeats set, 10 turns the flip until its release, which ends the
  // repeat as 9's does.
  ASSERT_EQ(quick->SetParam(L"RepeatFirstDelay", L"100"), 1);
  ASSERT_EQ(quick->SetParam(L"RepeatDelay", L"100"), 1);
  Tap(0, 12);
  ASSERT_EQ(*exclusive_, quick);
  const size_t wheelsBefore = app.Messages(WM_MOUSEWHEEL).size();
  Send(0, 10, true);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_MOUSEWHEEL).size() >= wheelsBefore + 3; }));
  Send(0, 10, false);
  const size_t released = app.Messages(WM_MOUSEWHEEL).size();
  EXPECT_FALSE(zephtest::PumpUntil([&] { return app.Messages(WM_MOUSEWHEEL).size() > released + 1; }, 600))
      << "no repeat after the release";
  Tap(0, 12);
  ASSERT_EQ(*exclusive_, nullptr);
  quick->SetParam(L"RepeatFirstDelay", L"0");
  quick->SetParam(L"RepeatDelay", L"0");

  // Destroyed with its flip open while its owner is another device's button:
  // the ending is refused, but the exclusive registration goes with the
  // object and the other handler can open its flip again.
  Tap(0, 12);
  ASSERT_EQ(*exclusive_, quick);
  zephhost::FakeTrigger onKeyboard(keyboard_);
  FakeButton keyboardButton;
  onKeyboard.button = &keyboardButton;
  keyboardButton.SetTrigger(&onKeyboard);
  keyboard_->AddButton(&keyboardButton);
  quick->Cancel(&onKeyboard);  // the owner becomes the keyboard's button
  DropSet(0);
  EXPECT_EQ(*exclusive_, nullptr);
  EXPECT_EQ(flip->Go(L"", nullptr), 1);
  EXPECT_EQ(*exclusive_, flip) << "the flip mode ended with the object";
  EXPECT_EQ(flip->Go(L"", nullptr), 1);
  flip->Release();
}

}  // namespace
