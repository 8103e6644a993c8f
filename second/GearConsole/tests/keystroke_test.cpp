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
#include "LabelFit.h"
#include "LensaWorld.h"
#include "ProgramStage.h"
#include "ProgramWindows.h"
#include "RealInput.h"
#include "RemoteList.h"
#include "Settings.h"
#include "SquareCaptions.h"
#include "TrayOnScreen.h"
#include "VelmarisRun.h"
#include "WindowPixels.h"

namespace vmtest {
namespace {

using namespace keysteps;

SettingsWorld* const g_world = static_cast<SettingsWorld*>(::testing::AddGlobalTestEnvironment(new SettingsWorld));

constexpr int kRenameEdit = 1150, kOk = 1129;
constexpr COLORREF kBand = RGB(126, 30, 32), kWhite = RGB(255, 255, 255);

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
  // To look at: the button page with the keystroke dialog; its header band
  // to y 40 with the icon at (30, 15) and the white title, and every
  // control of the page and of the dialog clear of the others and fitting
  // its text.
  WindowPixels(window(), WindowPixels::FromScreen{}).Save(TestDir() + L"gearconsole_keystroke_page.ppm");
  HWND page = GetParent(WaitDescendant(window(), kButtonList, WC_LISTVIEWW));
  const WindowPixels shot(page, WindowPixels::FromScreen{});
  EXPECT_EQ(shot.At(2, 2), kBand);
  EXPECT_NE(shot.At(2, 40), kBand) << "the band ends at y 40";
  EXPECT_LT(shot.Count(kBand, RECT{30, 15, 46, 31}).first, 16 * 16) << "the icon at (30, 15)";
  EXPECT_GT(shot.Count(kWhite, RECT{56, 12, 300, 36}).first, 20) << "the white title right of the icon";
  CheckLabelFit(page, "the button page");
  CheckLabelFit(GetParent(edit), "the keystroke dialog");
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

// Another key pressed into the box, then Cancel, which closes the window:
// nothing is written, the mouse keeps its bytes. (After the first case.)
TEST_F(Keystroke, CancelWritesNothing) {
  const std::string before = ReadFileBytes(GameFile());
  ASSERT_NE(before.find("VirtualKey=\"88\""), std::string::npos) << "the first case's key";
  ASSERT_TRUE(ClickControl(WaitDescendant(window(), kHome)));
  RefreshCounter refreshes;
  ASSERT_TRUE(ToTheKeystrokeBox(window(), g_world->pid, edit));
  ASSERT_TRUE(PressIntoBox(edit, 'Z', L"z"));
  ASSERT_TRUE(ClickControl(WaitDescendant(window(), kCancel)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(window()); })) << "Cancel closes the window";
  PumpFor(500);
  EXPECT_EQ(ReadFileBytes(GameFile()), before);
  EXPECT_EQ(RefreshCounter::Count(), 0);
  EXPECT_EQ(RunningEntry4(g_world->vm.lensa), "82001b");
}


// The landing page with the mouse as the screen shows it: the header band
// to y 40 with its icon at (30, 15) and the white title, every control
// clear of the others. The list's menu renames the mouse: the dialog, looked
// at, takes a new name and OK; the landing page's OK opens the mouse, and
// Apply keeps the name in its "ProfileIndependent.xml". (After the
// keystroke cases.)
TEST_F(Keystroke, TheLandingPageShowsTheMouseAndApplyKeepsItsNewName) {
  ASSERT_TRUE(g_world->Reopen()) << "no settings window";
  HWND list = ToTheLandingPage(window());
  ASSERT_TRUE(list) << "no landing page";
  HWND page = GetParent(list);
  const zephtest::RemoteList rows(list, g_world->pid);
  ASSERT_TRUE(WaitFor([&] { return rows.Count() == 1 && IsWindowVisible(list); }));
  std::optional<WindowPixels> shot;
  ASSERT_TRUE(WaitFor([&] {
    shot.emplace(page, WindowPixels::FromScreen{});
    return shot->At(2, 2) == kBand;
  })) << "no band";
  EXPECT_EQ(shot->At(shot->Width() - 3, 39), kBand);
  EXPECT_NE(shot->At(2, 40), kBand) << "the band ends at y 40";
  EXPECT_LT(shot->Count(kBand, RECT{30, 15, 46, 31}).first, 16 * 16) << "the icon at (30, 15)";
  EXPECT_GT(shot->Count(kWhite, RECT{56, 12, 300, 36}).first, 20) << "the white title right of the icon";
  shot->Save(TestDir() + L"gearconsole_landing_page.ppm");
  CheckLabelFit(page, "the landing page");

  const std::wstring independent = UserDeviceFile(L"ProfileIndependent.xml");
  const std::string before = independent.empty() ? std::string() : ReadFileBytes(independent);
  ASSERT_TRUE(ClickControl(list, {.at = POINT{40, 12}, .right = true}));
  ASSERT_TRUE(ClickFirstMenuItem());
  HWND dialog = WaitForWindow(g_world->pid, L"Rename Product");
  ASSERT_TRUE(dialog) << "no rename dialog";
  HWND edit = GetDlgItem(dialog, kRenameEdit);
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(edit) && WindowText(edit) == rows.Text(0); }))
      << Narrow(WindowText(edit));
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; }));
  // Looked at once both buttons are drawn: each shows more than the
  // dialog's white.
  const auto drawn = [&](const WindowPixels& pixels) {
    for (int id : {IDOK, IDCANCEL}) {
      RECT r = WindowRect(GetDlgItem(dialog, id));
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
      if (pixels.Count(kWhite, r).first >= (r.right - r.left) * (r.bottom - r.top)) return false;
    }
    return true;
  };
  StillScreen(dialog, drawn).Save(TestDir() + L"gearconsole_rename_dialog.ppm");
  CheckLabelFit(dialog, "the rename dialog", {.drawn = SquareCaptions({IDOK})});
  ASSERT_TRUE(ClickControl(edit));
  PressKey(VK_END);
  PressChord({VK_SHIFT, VK_HOME});
  PressKey(VK_DELETE);
  ASSERT_TRUE(WaitFor([&] { return WindowText(edit).empty(); }));
  TypeText(L"My Lensa");
  ASSERT_TRUE(WaitFor([&] { return WindowText(edit) == L"My Lensa"; })) << Narrow(WindowText(edit));
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, IDOK)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog) && rows.Text(0) == L"My Lensa"; })) << Narrow(rows.Text(0));

  // The landing page's OK opens the mouse, whose page has Apply.
  ASSERT_TRUE(ClickControl(WaitDescendant(window(), kOk)));
  ASSERT_TRUE(ClickControl(WaitDescendant(window(), kApply)));
  std::string after;
  EXPECT_TRUE(WaitFor([&] {
    const std::wstring file = UserDeviceFile(L"ProfileIndependent.xml");
    after = file.empty() ? std::string() : ReadFileBytes(file);
    return after.find("DisplayName=\"My Lensa\"") != std::string::npos;
  })) << after;
  EXPECT_NE(after, before);
}

// Without the mouse the landing page tells so in the middle of the page, with
// no band and no list. (Last: the mouse stays away.)
TEST_F(Keystroke, WithoutTheMouseTheLandingPageTellsSo) {
  ASSERT_TRUE(g_world->Reopen()) << "no settings window";
  HWND list = ToTheLandingPage(window());
  ASSERT_TRUE(list) << "no landing page";
  HWND page = GetParent(list);
  ASSERT_TRUE(g_world->vm.lensa.World().Do("unplug vmlensa").ok);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(list); }));
  RECT client{};
  GetClientRect(page, &client);
  const RECT middle{client.right / 3, client.bottom / 3, client.right - client.right / 3, client.bottom};
  std::optional<WindowPixels> shot;
  // The message can show before the rest of the page is repainted: the
  // page is read once it is drawn whole.
  WaitFor([&] {
    shot.emplace(page, WindowPixels::FromScreen{});
    return shot->Count(RGB(51, 37, 0), middle).first > 20 && shot->Count(RGB(51, 37, 0), middle).second == 0 &&
           shot->At(2, 2) == kWhite;
  });
  ASSERT_GT(shot->Count(RGB(51, 37, 0), middle).first, 20) << "no message in the middle third";
  EXPECT_EQ(shot->Count(RGB(51, 37, 0), middle).second, 0);
  EXPECT_EQ(shot->At(2, 2), kWhite) << "no band";
  shot->Save(TestDir() + L"gearconsole_landing_nodevice.ppm");
  CheckLabelFit(page, "the landing page without the mouse");
}

}  // namespace
}  // namespace vmtest
