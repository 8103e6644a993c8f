// The hook triggers of ActionHub.dll with the real OrnMon.dll beside the
// program: a key typed on the desktop ends an exclusive handler, and the
// foreground event another program raises reaches the foreground trigger.
#include <gtest/gtest.h>

#include "ActionHost.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "HookTestKit.h"
#include "KeyObserver.h"
#include "TestSupport.h"

using namespace hooktest;
using namespace zephtest;

namespace {

TEST(RealHookTest, TypedKeyEndsTheExclusiveHandler) {
  // The keys go to another program in front; OrnMon hears them in the
  // background once that program's thread has its focus.
  GuiApp front;
  ASSERT_TRUE(front.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(front.Activate());
  ASSERT_TRUE(WaitFor(ForegroundHasFocus));
  zephhost::FakeEventMgr host(TestDir());
  ASSERT_TRUE(host.LoadMacroDll(L"ActionHub"));
  const ExclusiveExports exclusive(GetModuleHandleW(L"ActionHub.dll"));

  KeyObserver observer;
  WaitForListener(observer);
  ASSERT_FALSE(HasFatalFailure());

  auto* handler = new RecordingHandler(exclusive.remove);
  exclusive.set(handler, 1);
  ASSERT_EQ(*exclusive.handler, handler);
  for (WORD passing : {VK_SHIFT, VK_CONTROL, VK_LEFT, VK_DOWN, VK_MENU}) PressKey(passing);
  PressKey('Q');
  // The observer's pump dispatches the helper's notifications too.
  ASSERT_TRUE(WaitFor([&] { return observer.Heard('Q') && !handler->calls.empty(); }));
  // Everything typed before Q reached the helper first, in order.
  EXPECT_EQ(handler->calls, (std::vector<Call>{{L"Stop", L"<null>", nullptr, 'Q'}}));
  EXPECT_EQ(*exclusive.handler, nullptr) << "the handler removed itself";
  for (WORD heard : {VK_SHIFT, VK_CONTROL, VK_LEFT, VK_DOWN}) EXPECT_TRUE(observer.Heard(heard)) << heard;
  EXPECT_FALSE(observer.Heard(VK_MENU)) << "OrnMon never posts Alt";
  EXPECT_EQ(exclusive.remove(), 0);
  handler->Release();
}

TEST(RealHookTest, ForeignForegroundEventReachesTheForegroundTrigger) {
  zephhost::FakeEventMgr host(TestDir());
  ASSERT_TRUE(host.LoadMacroDll(L"ActionHub"));
  zephhost::FakeTrigger wheelTrigger(nullptr);
  zephhost::FakeButton wheelButton;
  wheelButton.SetTrigger(&wheelTrigger);
  zephhost::FakePointingDevice mouse(1);
  mouse.shiftwell = {&wheelButton, true};
  RecordingHandler handler;
  host.AddDevice(&mouse);
  host.assignedHandlers = {{&wheelTrigger, true, &handler}};

  auto* trigger = dynamic_cast<orn::ITrigger*>(host.CreateMacro(L"ForegroundWindowNotifications"));
  ASSERT_NE(trigger, nullptr);
  trigger->SetContext(&host, nullptr);
  ASSERT_EQ(trigger->OnInitComplete(), 1) << "OrnMon installed its foreground hook";

  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--raise-foreground"}));
  const std::wstring expected = WindowProcessText(app.Window(), app.Pid());
  // The hook windows and OrnMon's event hooks live on this thread.
  ASSERT_TRUE(PumpUntil([&] {
    for (const Call& call : handler.calls)
      if (call.argument == expected) return true;
    return false;
  })) << "the event raised by the program";
  bool named = false;
  for (const auto& n : host.notifications.received) named = named || (n.kind == 17 && n.text == L"zephguiapp.exe");
  EXPECT_TRUE(named);
  trigger->Release();
}

}  // namespace

TEST(RealHookTest, TheWheelManagerHearsCtrlBesideTheLockKeysAndExclusiveInput) {
  GuiApp front;
  ASSERT_TRUE(front.Start(L"chrome.exe", {L"--window", L"Chrome_WidgetWin_1"}));
  ASSERT_TRUE(front.Activate());
  ASSERT_TRUE(WaitFor(ForegroundHasFocus));
  zephhost::FakeEventMgr host(TestDir());
  ASSERT_TRUE(host.LoadMacroDll(L"ActionHub"));
  const ExclusiveExports exclusive(GetModuleHandleW(L"ActionHub.dll"));
  KeyObserver observer;
  WaitForListener(observer);
  ASSERT_FALSE(HasFatalFailure());

  // The lock-key trigger and exclusive input take a keyboard place each.
  zephhost::FakeKeyboardDevice keyboard(0x4901);
  auto* lockKeys = dynamic_cast<orn::ITrigger*>(host.CreateMacro(L"LockKeyNotifications"));
  ASSERT_NE(lockKeys, nullptr);
  lockKeys->SetContext(&host, &keyboard);
  lockKeys->OnParamsLoaded();
  lockKeys->OnInitComplete();
  auto* handler = new RecordingHandler(exclusive.remove);
  exclusive.set(handler, 1);

  // The manager takes the fourth; Ctrl held turns the wheel to standard
  // resolution, released back to high for the program in front.
  auto* mouse = new zephhost::FakePointingDevice(0x4902);
  mouse->host = &host;
  mouse->EnableHiResManager(true);
  ASSERT_NE(mouse->hiRes, nullptr);
  KeyDown(VK_CONTROL);
  EXPECT_TRUE(WaitFor([&] {
    observer.Keys();
    return mouse->resolutions == std::vector<ULONG>{2};
  }));
  KeyUp(VK_CONTROL);
  EXPECT_TRUE(WaitFor([&] {
    observer.Keys();
    return mouse->resolutions == (std::vector<ULONG>{2, 1});
  }));
  EXPECT_TRUE(handler->calls.empty()) << "Ctrl passes exclusive input";

  mouse->EnableHiResManager(false);
  mouse->Release();
  EXPECT_EQ(exclusive.remove(), 0);
  handler->Release();
  lockKeys->Release();
}
