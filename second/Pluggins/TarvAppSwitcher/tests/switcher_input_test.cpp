// How the switcher is answered: choosing, keys, the wheel, clicks and a
// second start.
#include "SwitcherFixture.h"

namespace {

using namespace zephtest;
using namespace switchertest;

// Which window each way of choosing brings to the front.
TEST_F(SwitcherTest, ChoosingBringsTheWindowForward) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(),
                               {L"n:First@600,500,200,120", L"m:Minimised", L"n:Second@620,520,200,120",
                                L"n:Third@640,540,200,120"}));
  enum How { Enter, DownDownEnter, ClickItem1, ChooseMinimised };
  for (How how : {Enter, DownDownEnter, ClickItem1, ChooseMinimised}) {
    SCOPED_TRACE(how);
    SetCursorPos(300, 0);
    ChildProcess switcher;
    HWND dialog = Start(switcher, L"", L"Application Switcher");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; }));
    RemoteList list(List(dialog), switcher.Pid());
    const std::vector<std::wstring> items = list.Texts();
    ASSERT_EQ(items.size(), 4u);
    int chosen = 0;
    switch (how) {
      case Enter:
        PressKey(VK_RETURN);
        break;
      case DownDownEnter:
        chosen = 2;
        PressKey(VK_DOWN);
        PressKey(VK_DOWN);
        PressKey(VK_RETURN);
        break;
      case ClickItem1:
        chosen = 1;
        Click(Centre(list.ItemRect(1)));
        break;
      case ChooseMinimised:
        chosen = static_cast<int>(std::find(items.begin(), items.end(), L"Minimised") - items.begin());
        for (int i = 0; i < chosen; ++i) PressKey(VK_DOWN);
        PressKey(VK_RETURN);
        break;
    }
    EXPECT_TRUE(Ended(switcher));
    HWND target = FindProcessWindow(windows.Pid(), items[chosen]);
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == target; })) << Narrow(items[chosen]);
    EXPECT_FALSE(IsIconic(target));
    // Minimised again for the next round.
    if (how == ChooseMinimised) ShowWindow(target, SW_SHOWMINNOACTIVE);
  }
}

TEST_F(SwitcherTest, KeysOtherThanArrowsAndEnterEndIt) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), {L"n:One", L"n:Two", L"n:Three"}));
  for (WORD vk : {WORD{VK_ESCAPE}, WORD{VK_TAB}, WORD{'Q'}}) {
    SCOPED_TRACE(vk);
    ChildProcess switcher;
    HWND dialog = Start(switcher, L"", L"Application Switcher");
    ASSERT_NE(dialog, nullptr);
    PressKey(vk);
    EXPECT_TRUE(Ended(switcher));
  }
  // Arrows and Enter typed into another program leave the switcher open:
  // the wheel still moves its selection afterwards.
  ChildProcess switcher;
  HWND dialog = Start(switcher, L"", L"Application Switcher");
  ASSERT_NE(dialog, nullptr);
  RemoteList list(List(dialog), switcher.Pid());
  HWND other = FindProcessWindow(windows.Pid(), L"Two");
  SetForegroundWindow(other);
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == other && ForegroundHasFocus(); }));
  for (WORD vk : {WORD{VK_LEFT}, WORD{VK_UP}, WORD{VK_RIGHT}, WORD{VK_DOWN}, WORD{VK_RETURN}}) PressKey(vk);
  Wheel(-WHEEL_DELTA);
  EXPECT_TRUE(WaitFor([&] { return list.Selected() == 1; }))
      << "selected " << list.Selected() << (GetForegroundWindow() == dialog ? ", the switcher in front" : "");
  EXPECT_FALSE(switcher.Wait(0).has_value());
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(Ended(switcher));
}

TEST_F(SwitcherTest, WheelMovesOneItemAndStaysAtTheEnds) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), {L"n:One", L"n:Two", L"n:Three"}));
  ChildProcess switcher;
  HWND dialog = Start(switcher, L"", L"Application Switcher");
  ASSERT_NE(dialog, nullptr);
  RemoteList list(List(dialog), switcher.Pid());
  ASSERT_EQ(list.Count(), 3);
  // Each step ends in a selection no wrong turn passes through on its way.
  Wheel(WHEEL_DELTA);  // at the top: stays
  Wheel(-WHEEL_DELTA);
  EXPECT_TRUE(WaitFor([&] { return list.Selected() == 1; }));
  Wheel(-WHEEL_DELTA);
  EXPECT_TRUE(WaitFor([&] { return list.Selected() == 2; }));
  Wheel(-WHEEL_DELTA);  // at the bottom: stays
  Wheel(WHEEL_DELTA);
  EXPECT_TRUE(WaitFor([&] { return list.Selected() == 1; }));
  const std::wstring chosen = list.Text(1);
  PressKey(VK_RETURN);
  EXPECT_TRUE(Ended(switcher));
  HWND target = FindProcessWindow(windows.Pid(), chosen);
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == target; }));
}

TEST_F(SwitcherTest, AClickOnAnotherWindowOrTheDesktopEndsIt) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), {L"n:One@600,500,200,150", L"n:Two@650,550,200,150"}));
  for (bool desktop : {false, true}) {
    SCOPED_TRACE(desktop ? "desktop" : "window");
    ChildProcess switcher;
    HWND dialog = Start(switcher, L"", L"Application Switcher");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; }));
    const POINT at = desktop ? POINT{100, 600} : POINT{800, 650};
    MoveCursor(at);
    MouseButtons(MOUSEEVENTF_LEFTDOWN);
    // The press leaves the other window in front; the release sees it there.
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() != dialog && ForegroundHasFocus(); }));
    MouseButtons(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(Ended(switcher));
  }
}

TEST_F(SwitcherTest, ASecondStartClosesOnlyASwitcherWithItsTitle) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), {L"n:One", L"n:Two", L"n:Shared title"}));
  HWND namesake = FindProcessWindow(windows.Pid(), L"Shared title");

  // The same title: the open switcher closes, the second shows nothing.
  ChildProcess first;
  ASSERT_NE(Start(first, L"\"Shared title\"", L"Shared title"), nullptr);
  WindowCreations creations;
  ChildProcess second;
  ASSERT_TRUE(second.Start(SwitcherPath(), L"\"" + SwitcherPath() + L"\" \"Shared title\""));
  EXPECT_TRUE(creations.PumpUntil([&] { return second.Wait(0).has_value(); }));
  EXPECT_TRUE(Ended(second));
  EXPECT_TRUE(Ended(first));
  EXPECT_TRUE(creations.Working());
  EXPECT_EQ(creations.By(second.Pid()), 0u);
  // The test program's window of that title was left alone: a message
  // posted after the second start reaches it still open.
  PostMessageW(namesake, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(WaitFor([&] { return IsIconic(namesake) != FALSE; }));
  EXPECT_TRUE(IsWindow(namesake));
  ShowWindow(namesake, SW_SHOWNOACTIVATE);

  // Another title: neither the open switcher nor the window of that title
  // is touched.
  ChildProcess open;
  HWND dialog = Start(open, L"\"Other title\"", L"Other title");
  ASSERT_NE(dialog, nullptr);
  ChildProcess third;
  ASSERT_TRUE(third.Start(SwitcherPath(), L"\"" + SwitcherPath() + L"\" \"Shared title\""));
  EXPECT_TRUE(Ended(third));
  PostMessageW(namesake, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(WaitFor([&] { return IsIconic(namesake) != FALSE; }));
  EXPECT_TRUE(IsWindow(namesake));
  RemoteList list(List(dialog), open.Pid());
  Wheel(-WHEEL_DELTA);  // input comes after any posted message
  EXPECT_TRUE(WaitFor([&] { return list.Selected() == 1; }));
  EXPECT_FALSE(open.Wait(0).has_value());
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(Ended(open));
}

}  // namespace
