// The hook triggers of ActionHub.dll with the real OrnMon.dll beside the
// program: a key typed on the desktop ends an exclusive handler, and the
// foreground event another program raises reaches the foreground trigger.
#include <gtest/gtest.h>

#include <algorithm>

#include "ActionHost.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "HookTestKit.h"
#include "KeyHook.h"
#include "TestSupport.h"

using namespace hooktest;
using namespace zephtest;

namespace {

// A window of the test registered with OrnMon for the keys, beside the
// library under test: it tells when OrnMon's listener hears the desktop.
class KeyObserver {
 public:
  static constexpr UINT kMessage = WM_APP + 7;
  KeyObserver() {
    window_ = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ornmon_ = LoadLibraryW(L"OrnMon.dll");
    add_ = BindExport<BOOL(WINAPI*)(int, HWND, UINT)>(ornmon_, MAKEINTRESOURCEA(1));
    remove_ = BindExport<BOOL(WINAPI*)(int, HWND, UINT64)>(ornmon_, MAKEINTRESOURCEA(2));
    registered_ = add_ && add_(0, window_, kMessage);
  }
  ~KeyObserver() {
    if (registered_) remove_(0, window_, kMessage);
    DestroyWindow(window_);
  }
  bool Registered() const { return registered_; }
  // Pumps the thread and collects the keys posted to the observer.
  const std::vector<LPARAM>& Keys() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.hwnd == window_ && msg.message == kMessage)
        keys_.push_back(msg.lParam);
      else
        DispatchMessageW(&msg);
    }
    return keys_;
  }
  bool Heard(LPARAM key) { return Count(key) > 0; }
  size_t Count(LPARAM key) {
    const auto& keys = Keys();
    return static_cast<size_t>(std::count(keys.begin(), keys.end(), key));
  }

 private:
  HWND window_ = nullptr;
  HMODULE ornmon_ = nullptr;
  BOOL(WINAPI* add_)(int, HWND, UINT) = nullptr;
  BOOL(WINAPI* remove_)(int, HWND, UINT64) = nullptr;
  bool registered_ = false;
  std::vector<LPARAM> keys_;
};

// OrnMon's listener is up once the observer hears a key. The listener tells
// its clients of a key on its own thread: a marker's release, or a marker
// pressed again while the first was on its way, may still be passing when
// the observer hears the first, and would reach a client registered after
// this (an exclusive handler would take it for a typed key). So a last key
// is pressed and heard down and up: everything typed before it has passed.
void WaitForListener(KeyObserver& observer) {
  constexpr WORD kLastKey = VK_F23;
  ASSERT_TRUE(observer.Registered());
  ASSERT_TRUE(WaitFor([&] {
    PressKey(static_cast<WORD>(KeyHook::kMarkerKey));
    return WaitFor([&] { return observer.Heard(KeyHook::kMarkerKey); }, 500);
  }));
  PressKey(kLastKey);
  ASSERT_TRUE(WaitFor([&] { return observer.Count(kLastKey) == 2; }));
}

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
