// A keystroke given to a button through the programs: the real VelmarisII.exe
// over a ZEPHSIM world with its fresh Lensa09 gaming mouse, GearConsole.exe
// beside it started from the tray menu's "Settings"; the user opens the mouse
// on the landing page, goes to its button page, gives button 4 of "Game" the
// keystroke task, presses "x" into the box and applies (or cancels); then the
// mouse itself plays the button. Every click and key is real input. One
// world and one run of each program for the whole test program.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <string>

#include "DataLibTestUtil.h"
#include "DesktopKit.h"
#include "LensaWorld.h"
#include "ProgramStage.h"
#include "ProgramWindows.h"
#include "RealInput.h"
#include "Settings.h"
#include "TrayOnScreen.h"
#include "VelmarisRun.h"
#include "WindowPixels.h"

namespace vmtest {
namespace {

constexpr wchar_t kClass[] = L"GearConsMainWndClass";
constexpr int kApply = 1128, kCancel = 10010, kHome = 1007, kProfileBox = 1009, kButtonsLink = 1000, kDeviceList = 1116,
              kButtonList = 1214, kTaskCombo = 1017, kKeystrokeEdit = 1085;

SettingsWorld* const g_world = static_cast<SettingsWorld*>(::testing::AddGlobalTestEnvironment(new SettingsWorld));

// Button 4's entry in the header of the profile that runs, as the mouse holds it.
std::string RunningEntry4() {
  const std::string header = RunningHeaderHex(g_world->vm.lensa);
  return header.size() >= 102 ? header.substr(2 * 48, 6) : std::string();
}

class Keystroke : public ::testing::Test {
 protected:
  HWND window() const { return g_world->window; }
  // From the landing page: the mouse opened, "Game" chosen, the button page
  // by its link, button 4 selected and the keystroke task chosen.
  void ToTheKeystrokeBox() {
    HWND list = WaitDescendant(window(), kDeviceList, WC_LISTVIEWW);
    ASSERT_TRUE(list) << "no landing page";
    ASSERT_TRUE(ClickControl(list, {.at = POINT{40, 12}, .twice = true}));
    HWND box = WaitDescendant(window(), kProfileBox);
    ASSERT_TRUE(box) << "the mouse did not open";
    ChooseEntry(box, g_world->pid, 0);  // "Game", first of the sorted names
    HWND link = WaitDescendant(window(), kButtonsLink);
    ASSERT_TRUE(link);
    ASSERT_TRUE(ClickControl(link));
    HWND buttons = WaitDescendant(window(), kButtonList, WC_LISTVIEWW);
    ASSERT_TRUE(buttons) << "no button page";
    // Row 0 clicked, then down to the fourth row, "Thumb Front" (button 4).
    ASSERT_TRUE(ClickControl(buttons, {.at = POINT{30, 8}}));
    for (int i = 0; i < 3; ++i) PressKey(VK_DOWN);
    ASSERT_TRUE(WaitFor([&] { return ListView_GetNextItem(buttons, -1, LVNI_SELECTED) == 3; }));
    HWND tasks = WaitDescendant(window(), kTaskCombo);
    ASSERT_TRUE(tasks);
    ChooseEntry(tasks, g_world->pid, 0);  // "Keystroke", first of the sorted tasks
    edit = WaitDescendant(window(), kKeystrokeEdit, L"Edit");
    ASSERT_TRUE(edit) << "no keystroke dialog";
    ASSERT_TRUE(ClickControl(edit));
  }
  HWND edit = nullptr;
};

TEST_F(Keystroke, XGivenToButton4IsWrittenAndPlayedByTheMouse) {
  const std::string before = ReadFileBytes(GameFile());
  RefreshCounter refreshes;
  ToTheKeystrokeBox();
  ASSERT_FALSE(HasFatalFailure());
  PressKey('X');
  ASSERT_TRUE(WaitFor([&] { return WindowText(edit) == L"x"; })) << Narrow(WindowText(edit));
  // To look at: the button page with the keystroke dialog.
  WindowPixels(window(), WindowPixels::FromScreen{}).Save(TestDir() + L"gearconsole_keystroke_page.ppm");
  ASSERT_TRUE(ClickControl(WaitDescendant(window(), kApply)));
  std::string game;
  ASSERT_TRUE(WaitFor([&] {
    game = ReadFileBytes(GameFile());
    return game.find("KeystrokeAssignment") != std::string::npos;
  })) << game;
  EXPECT_NE(game.find("Modifier=\"0\""), std::string::npos) << game;
  EXPECT_NE(game.find("VirtualKey=\"88\""), std::string::npos) << game;
  EXPECT_NE(game.find("LParam=\"2949121\""), std::string::npos) << game;  // scan code 0x2D, repeat 1
  EXPECT_NE(game, before);
  ASSERT_TRUE(WaitFor([&] {
    PumpMessages();
    return RefreshCounter::Count() >= 1;
  }));
  // The event manager takes the profile up and writes it into the mouse.
  ASSERT_TRUE(WaitFor([&] { return RunningEntry4() == "82001b"; })) << RunningEntry4();
  PumpFor(500);
  EXPECT_EQ(RefreshCounter::Count(), 1);
  // The mouse plays the key itself into the program in front.
  Notepad notepad;
  ASSERT_TRUE(notepad.Start() && notepad.Activate());
  sim::World& world = g_world->vm.lensa.World();
  ASSERT_TRUE(world.Do("memory vmlensa press 4 1").ok);
  ASSERT_TRUE(world.Do("memory vmlensa press 4 0").ok);
  EXPECT_TRUE(WaitFor([&] { return notepad.Text() == "x"; })) << notepad.Text();
  notepad.Close();
}

// Another key pressed into the box, then Cancel: nothing is written, the
// mouse keeps its bytes. (After the first case.)
TEST_F(Keystroke, CancelWritesNothing) {
  const std::string before = ReadFileBytes(GameFile());
  ASSERT_NE(before.find("VirtualKey=\"88\""), std::string::npos) << "the first case's key";
  ASSERT_TRUE(ClickControl(WaitDescendant(window(), kHome)));
  RefreshCounter refreshes;
  ToTheKeystrokeBox();
  ASSERT_FALSE(HasFatalFailure());
  PressKey('Z');
  ASSERT_TRUE(WaitFor([&] { return WindowText(edit) == L"z"; })) << Narrow(WindowText(edit));
  ASSERT_TRUE(ClickControl(WaitDescendant(window(), kCancel)));
  ASSERT_TRUE(WaitFor([&] { return WindowText(edit) != L"z"; })) << "the page reloaded";
  PumpFor(500);
  EXPECT_EQ(ReadFileBytes(GameFile()), before);
  EXPECT_EQ(RefreshCounter::Count(), 0);
  EXPECT_EQ(RunningEntry4(), "82001b");
}

}  // namespace
}  // namespace vmtest
