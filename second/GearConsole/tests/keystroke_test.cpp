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
#include "KeystrokeSteps.h"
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

using namespace keysteps;

SettingsWorld* const g_world = static_cast<SettingsWorld*>(::testing::AddGlobalTestEnvironment(new SettingsWorld));

class Keystroke : public ::testing::Test {
 protected:
  HWND window() const { return g_world->window; }
  HWND edit = nullptr;
};

TEST_F(Keystroke, XGivenToButton4IsWrittenAndPlayedByTheMouse) {
  const std::string before = ReadFileBytes(GameFile());
  RefreshCounter refreshes;
  ASSERT_TRUE(ToTheKeystrokeBox(window(), g_world->pid, edit));
  ASSERT_TRUE(PressIntoBox(edit, 'X', L"x"));
  // To look at: the button page with the keystroke dialog.
  WindowPixels(window(), WindowPixels::FromScreen{}).Save(TestDir() + L"gearconsole_keystroke_page.ppm");
  ASSERT_TRUE(ClickControl(WaitDescendant(window(), kApply)));
  std::string game;
  ASSERT_TRUE(WaitKeystrokeInGame(game));
  EXPECT_NE(game.find("Modifier=\"0\""), std::string::npos) << game;
  EXPECT_NE(game.find("VirtualKey=\"88\""), std::string::npos) << game;
  EXPECT_NE(game.find("LParam=\"2949121\""), std::string::npos) << game;  // scan code 0x2D, repeat 1
  EXPECT_NE(game, before);
  ASSERT_TRUE(WaitFor([&] {
    PumpMessages();
    return RefreshCounter::Count() >= 1;
  }));
  // The event manager takes the profile up and writes it into the mouse.
  LensaWorld& lensa = g_world->vm.lensa;
  ASSERT_TRUE(WaitFor([&] { return RunningEntry4(lensa) == "82001b"; })) << RunningEntry4(lensa);
  PumpFor(500);
  EXPECT_EQ(RefreshCounter::Count(), 1);
  // The mouse plays the key itself into the program in front.
  Notepad notepad;
  ASSERT_TRUE(notepad.Start() && notepad.Activate());
  ASSERT_TRUE(PlayButton4(lensa));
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
  ASSERT_TRUE(ToTheKeystrokeBox(window(), g_world->pid, edit));
  ASSERT_TRUE(PressIntoBox(edit, 'Z', L"z"));
  ASSERT_TRUE(ClickControl(WaitDescendant(window(), kCancel)));
  ASSERT_TRUE(WaitFor([&] { return WindowText(edit) != L"z"; })) << "the page reloaded";
  PumpFor(500);
  EXPECT_EQ(ReadFileBytes(GameFile()), before);
  EXPECT_EQ(RefreshCounter::Count(), 0);
  EXPECT_EQ(RunningEntry4(g_world->vm.lensa), "82001b");
}

}  // namespace
}  // namespace vmtest
