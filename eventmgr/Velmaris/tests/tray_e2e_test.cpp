// The tray icon of the running program: Velmaris.exe from a copy of the
// product folder (tests/e2e/VelmarisStage.h) with an OEM tray icon of the
// test's own colours, seen on Wine's tray through the real shell call; the
// hide switch, the option message and a new taskbar; the menu's timing and
// the tray commands, which start copies of the marker.
#include <gtest/gtest.h>

#include <windows.h>

#include <ctime>
#include <sstream>

#include "DesktopKit.h"
#include "Marker.h"
#include "RegTree.h"
#include "TrayOnScreen.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;

constexpr COLORREF kLeft = RGB(250, 0, 250), kRight = RGB(0, 200, 0);

bool IconShown() { return FindTrayIcon({kLeft, kRight}).shown; }

constexpr wchar_t kUserKey[] = L"Software\\Tarvello\\Velmaris";
// The battery check's time stamp, seconds since 1970; 0 when missing.
DWORD BatteryStamp() {
  DWORD value = 0, bytes = sizeof value;
  RegGetValueW(HKEY_CURRENT_USER, kUserKey, L"BatteryTimeStamp", RRF_RT_DWORD, nullptr, &value, &bytes);
  return value;
}
DWORD Now() { return static_cast<DWORD>(_time64(nullptr)); }

// The message handled by the window before this returns (a sent message
// overtakes the posted ones, so checks after posts would run too early).
void Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, 30000, &ignored);
}

HWND VisibleMenu() {
  HWND menu = FindWindowW(L"#32768", nullptr);
  return menu && IsWindowVisible(menu) ? menu : nullptr;
}

class Tray : public ::testing::Test {
 protected:
  void SetUp() override {
    KeepStandardStreamsToThisProcess();
    ASSERT_TRUE(stage_.ok());
    ASSERT_TRUE(stage_.World().Load("velmouse20.sim"));
    CreateDirectoryW((stage_.ProgramDir() + L"Images").c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(stage_.ProgramDir() + L"Images\\128.ico", TwoColourIcon(kLeft, kRight)));
  }
  Stage stage_;
};

// Also the battery check: a time stamp older than the interval makes the
// first pass run 15 s after start (a tenth of it here), which writes the
// stamp anew; without one the stamp is written at start.
TEST_F(Tray, TheIconShowsHidesAndComesBackOnTheScreen) {
  EXPECT_FALSE(IconShown());
  RegValueGuard stamp(HKEY_CURRENT_USER, kUserKey, L"BatteryTimeStamp");
  ASSERT_TRUE(stamp.SetDword(Now() - 300000));
  {
    velmaris::Run run(stage_);
    ASSERT_TRUE(run.Start());
    HWND window = run.WaitForWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitFor(IconShown)) << FindTrayIcon({kLeft, kRight}).pixels;
    // All 256 pixels of the 16 x 16 icon, inside the tray window.
    const IconOnScreen icon = FindTrayIcon({kLeft, kRight});
    EXPECT_GE(icon.pixels, 200);
    RECT tray = {};
    GetWindowRect(FindWindowW(L"__winex11_standalone_tray", nullptr), &tray);
    EXPECT_TRUE(PtInRect(&tray, icon.centre));
    EXPECT_TRUE(WaitFor([] { return Now() - BatteryStamp() < 120; })) << Now() - BatteryStamp();

    velmaris::Run hide(stage_);
    ASSERT_TRUE(hide.Start(L"/h"));
    EXPECT_EQ(hide.WaitExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitFor([] { return !IconShown(); }));
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    Send(window, taskbarCreated);
    EXPECT_FALSE(IconShown());  // the option keeps it away
    Send(window, 0x8D1E, 1, 0);
    EXPECT_TRUE(WaitFor(IconShown));
    Send(window, taskbarCreated);
    EXPECT_TRUE(WaitFor(IconShown));
    Send(window, 0x8D1E, 0, 0);  // no change: the rule again
    EXPECT_TRUE(IconShown());
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitFor([] { return !IconShown(); }));
  }
  // A start with the switch keeps it away.
  ASSERT_TRUE(stamp.Delete());
  velmaris::Run again(stage_);
  ASSERT_TRUE(again.Start(L"/h"));
  HWND window = again.WaitForWindow();
  ASSERT_TRUE(window);
  // The stamp is written near the end of the window's creation.
  EXPECT_TRUE(WaitFor([] { return Now() - BatteryStamp() < 120; })) << Now() - BatteryStamp();
  Send(window, WM_NULL);
  EXPECT_TRUE(WaitFor([] { return !IconShown(); }));
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(again.WaitExit(), std::optional<DWORD>(0));
}

// The starts the marker copies recorded ("start <pid> <tick> <command
// line>"), each ended.
std::vector<std::string> TakeStarts(const std::wstring& file) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFileBytes(file));
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line.substr(line.find(' ', line.find(' ', 6) + 1) + 1));
    KillProcessById(static_cast<DWORD>(std::stoul(line.substr(6))));
  }
  DeleteFileW(file.c_str());
  return lines;
}

TEST_F(Tray, TheMenuOpensLaterAndTheCommandsStartTheirPrograms) {
  ASSERT_TRUE(stage_.PutSettingsLibrary());
  ASSERT_TRUE(stage_.PutAs(MarkerRun::Program(), L"QuickGuide.exe"));
  ASSERT_TRUE(stage_.PutAs(MarkerRun::Program(), L"MDeck.exe"));
  TempDir logs;
  const std::wstring starts = logs.Path() + L"starts";
  SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", starts.c_str());
  SetEnvironmentVariableW(L"FAKEORNUI_LOG", (logs.Path() + L"ui").c_str());
  RegKeyTreeGuard deck(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\MDeck.exe");
  RegValueGuard deckPath(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\MDeck.exe", L"");
  ASSERT_TRUE(deckPath.SetString(stage_.ProgramDir() + L"MDeck.exe"));
  RegValueGuard showUi(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", L"ShowUI");
  velmaris::Run run(stage_);
  ASSERT_TRUE(run.Start());
  HWND window = run.WaitForWindow();
  ASSERT_TRUE(window);

  // A click opens the menu 700 ms later.
  const double clicked = PreciseMs();
  PostMessageW(window, WM_APP + 1, 0, WM_LBUTTONDOWN);
  HWND menu = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (menu = VisibleMenu()) != nullptr; }));
  EXPECT_GE(PreciseMs() - clicked, 690);
  PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(WaitFor([] { return VisibleMenu() == nullptr; }));

  // Without a user interface a right click shows nothing.
  ASSERT_TRUE(showUi.SetString(L"no"));
  Send(window, WM_APP + 1, 0, WM_RBUTTONDOWN);
  EXPECT_FALSE(VisibleMenu());
  showUi.Delete();

  // A double click on the icon runs the settings command and shows no menu:
  // the shell's events for it reach the window while it asks the shell to
  // refresh the tooltip for the first press.
  ASSERT_TRUE(WaitFor(IconShown));
  ASSERT_TRUE(ClickTrayIcon({kLeft, kRight}, {.twice = true}));
  bool menuSeen = false;
  EXPECT_TRUE(WaitFor([&] {
    menuSeen = menuSeen || VisibleMenu();
    return velmaris::Run::WindowOf(run.Pid(), L"ORNUIMainWndClass") != nullptr;
  }));
  const double opened = PreciseMs();
  WaitFor([&] { return (menuSeen = menuSeen || VisibleMenu()) || PreciseMs() - opened > 1000; });
  EXPECT_FALSE(menuSeen);

  // The quick guide from the program folder, the media program by its
  // registered path.
  PostMessageW(window, WM_COMMAND, 1003, 0);
  ASSERT_TRUE(WaitFor([&] { return Occurrences(ReadFileBytes(starts), "\n") == 1; }));
  PostMessageW(window, WM_COMMAND, 1002, 0);
  ASSERT_TRUE(WaitFor([&] { return Occurrences(ReadFileBytes(starts), "\n") == 2; }));
  const std::vector<std::string> lines = TakeStarts(starts);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("QuickGuide.exe"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("MDeck.exe"), std::string::npos) << lines[1];
  SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", nullptr);
  SetEnvironmentVariableW(L"FAKEORNUI_LOG", nullptr);
  PostMessageW(window, WM_COMMAND, 131, 0);
  EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
}

}  // namespace
