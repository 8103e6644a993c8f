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
#include "RealInput.h"
#include "Settings.h"
#include "TrayOnScreen.h"
#include "VelmarisRun.h"
#include "WindowPixels.h"

namespace vmtest {
namespace {

constexpr wchar_t kClass[] = L"GearConsMainWndClass";
constexpr COLORREF kIconDark = RGB(20, 30, 90), kIconLight = RGB(255, 200, 40);
constexpr int kApply = 1128, kCancel = 10010, kHome = 1007, kProfileBox = 1009, kButtonsLink = 1000, kDeviceList = 1116,
              kButtonList = 1214, kTaskCombo = 1017, kKeystrokeEdit = 1085;

// The first descendant of `top` with this identifier (and class, when given).
HWND Descendant(HWND top, int id, const wchar_t* className = nullptr) {
  struct Find {
    int id;
    const wchar_t* cls;
    HWND found;
  } find{id, className, nullptr};
  EnumChildWindows(top, [](HWND w, LPARAM p) -> BOOL {
    auto* f = reinterpret_cast<Find*>(p);
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    if (GetDlgCtrlID(w) == f->id && IsWindowVisible(w) && (!f->cls || _wcsicmp(cls, f->cls) == 0)) {
      f->found = w;
      return FALSE;
    }
    return TRUE;
  }, reinterpret_cast<LPARAM>(&find));
  return find.found;
}

HWND WaitDescendant(HWND top, int id, const wchar_t* className = nullptr) {
  HWND found = nullptr;
  WaitFor([&] { return (found = Descendant(top, id, className)) != nullptr; });
  return found;
}

// Posted REFRESH_PROFILE broadcasts, counted by a window of the test.
class RefreshCounter {
 public:
  RefreshCounter() {
    static ATOM atom = [] {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"GearConsoleRefreshCounter";
      return RegisterClassW(&wc);
    }();
    (void)atom;
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"GearConsoleRefreshCounter", L"counter", WS_POPUP, 0, 0, 1, 1,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    Count() = 0;
  }
  ~RefreshCounter() { DestroyWindow(window_); }
  static int& Count() {
    static int count = 0;
    return count;
  }

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    static const UINT refresh = RegisterWindowMessageW(L"REFRESH_PROFILE");
    if (m == refresh) ++Count();
    return DefWindowProcW(w, m, wp, lp);
  }
  HWND window_;
};

class World : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(vm.Start(
        [](LensaProgram&) { KeepTrayIcon(); }, [](Stage& stage) { PutGearConsole(stage); }));
    ASSERT_TRUE(WaitFor([&] { return vm.lensa.Watched(4); })) << "button 4 not taken";
    // "Settings" of the tray icon's menu.
    IconOnScreen icon;
    ASSERT_TRUE(WaitFor([&] { return (icon = FindTrayIcon({kIconDark, kIconLight})).shown; }));
    HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
    ASSERT_TRUE(tray);
    POINT at = icon.centre;
    ScreenToClient(tray, &at);
    ASSERT_TRUE(ClickControl(tray, {.at = at, .right = true}));
    HWND menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = FindWindowW(L"#32768", nullptr)) != nullptr && IsWindowVisible(menu); }));
    // Its first item, at the top of the menu.
    ASSERT_TRUE(ClickControl(menu, {.at = POINT{24, 8}}));
    HWND any = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (any = FindWindowW(kClass, nullptr)) != nullptr && IsWindowVisible(any); }))
        << "no settings window";
    window = any;
    GetWindowThreadProcessId(window, &pid);
  }
  void TearDown() override {
    if (pid) KillProcessById(pid);
    vm.Stop();
  }
  LensaProgram vm;
  DWORD pid = 0;
  HWND window = nullptr;
};
World* const g_world = static_cast<World*>(::testing::AddGlobalTestEnvironment(new World));

std::wstring GameFile() {
  const std::wstring models = datalib::GetUserDevicesFolder() + L"PointingDevice\\1000093\\";
  WIN32_FIND_DATAW found = {};
  HANDLE search = FindFirstFileW((models + L"*").c_str(), &found);
  std::wstring file;
  if (search == INVALID_HANDLE_VALUE) return file;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != L'.' &&
        GetFileAttributesW((models + found.cFileName + L"\\profiles\\Game.xml").c_str()) != INVALID_FILE_ATTRIBUTES)
      file = models + found.cFileName + L"\\profiles\\Game.xml";
  } while (file.empty() && FindNextFileW(search, &found));
  FindClose(search);
  return file;
}

// Button 4's entry in the header of the profile that runs, as the mouse holds it.
std::string RunningEntry4() {
  sim::World& world = g_world->vm.lensa.World();
  const Fields state = Parse(world.Do("memory vmlensa state").lines.at(0));
  const std::string running = Text(state, "running");
  const ULONGLONG sector = running == "slot" ? Value(state, "slot") + 2 : Value(state, "sector");
  const ULONGLONG word = running == "slot" ? 0 : Value(state, "word");
  const auto lines = world.Do("memory vmlensa dump " + std::to_string(sector)).lines;
  if (lines.empty()) return "";
  return Text(Parse(lines[0]), "hex").substr(static_cast<size_t>(2 * (2 * word + 48)), 6);
}

// A drop-down list's first entry chosen as a user does: dropped by a click,
// Home, Enter.
void ChooseFirst(HWND combo) {
  ASSERT_TRUE(ClickControl(combo));
  auto dropped = [] {
    for (HWND w : TopLevelWindows(g_world->pid)) {
      wchar_t cls[32] = {};
      GetClassNameW(w, cls, 32);
      if (wcscmp(cls, L"ComboLBox") == 0) return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitFor(dropped)) << "the list did not drop";
  PressKey(VK_HOME);
  PressKey(VK_RETURN);
  ASSERT_TRUE(WaitFor([&] { return !dropped(); }));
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
    ChooseFirst(box);  // "Game", first of the sorted names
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
    ChooseFirst(tasks);  // "Keystroke", first of the sorted tasks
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
