// velmarisdemo: the newer event manager at work, for the README's run
// command. A ZEPHSIM world plugs a mouse of protocol 2.0 with reprogrammable
// controls; the driver layer is staged with its report-protocol module;
// Velmaris.exe runs from a copy of the product folder with the mouse's
// description, whose control 0x48 switches windows, and a user's settings
// file without assignments. Control 0x48 is pressed over notepad and a test
// window: the switcher's screen is written to "build/taskhop_switcher.png"
// and notepad's tile clicked. A double click on the tray icon opens the
// settings window, whose tabs are printed before Cancel. The tray menu's
// "Settings" opens it again: on the buttons page, reached by clicks,
// control 0x45 gets a keystroke typed into its panel and control 0x48 the
// marker program, and OK keeps them. With notepad in front control 0x45 is
// pressed: notepad's text and the control's element of "user.xml" are
// printed; control 0x48's press prints the marker's command line. After
// "Velmaris.exe /shutdown" and a new start the press types again, and a
// last "/shutdown" closes the event manager; the driver's main process
// leaves with its last client, the world with the program.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdio>

#include "DesktopKit.h"
#include "ImageFiles.h"
#include "Marker.h"
#include "Notepad.h"
#include "PageDriving.h"
#include "RealInput.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "TrayOnScreen.h"
#include "VelmarisStage.h"
#include "WindowPixels.h"

using namespace zephtest;
using namespace zephtest::velmaris;

namespace {

int Fail(const char* what, const Stage& stage) {
  printf("FAILED: %s\n--- the event manager's log ---\n%s\n--- driver trace ---\n%s\n", what,
         ReadFileBytes(VelmarisLog()).c_str(), stage.Driver().Trace().c_str());
  return 1;
}

constexpr ULONG kKeyButton = 0xF00045, kSwitchButton = 0xF00048;
constexpr int kButtonsPage = 12, kButtonList = 6017, kKeystrokeEdit = 15037, kProgramEdit = 15006;

// The choices of control 0x48: the window switcher and the tasks a user
// gives a button most.
constexpr char kSwitcherGroup[] =
    "<HandlerSetGroup Name=\"RunSwitcherGroup\" HandlerSetNames=\"AppSwitch,KeystrokeAssignment,LaunchApplication,"
    "Blank\"/>";

// The switcher's canvas of the run: its shown window over the screen.
HWND Canvas(DWORD pid) {
  for (HWND w : TopLevelWindows(pid)) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    const RECT r = WindowRect(w);
    if (wcsncmp(cls, L"AppSwitchBaseWindow", 19) == 0 && r.right - r.left == GetSystemMetrics(SM_CXVIRTUALSCREEN))
      return w;
  }
  return nullptr;
}

// Whether the event manager's log tells of the button's registration.
bool Registered(ULONG button) {
  return ReadFileBytes(VelmarisLog()).find("DONE Registering button " + std::to_string(button)) != std::string::npos;
}

bool Press(Stage& stage, const char* control) {
  return stage.World().Ask(std::string("controls velmouse20 ") + control).ok && stage.World().Ask("controls velmouse20").ok;
}

// The button's element in "user.xml"; empty without.
std::string UserElement(const Stage& stage, ULONG button) {
  const std::string user = ReadFileBytes(stage.UserFile());
  const size_t number = user.find("Number=\"" + std::to_string(button) + "\"");
  if (number == std::string::npos) return "";
  const size_t from = user.rfind("<Button", number);
  const size_t to = user.find("</Button>", number);
  if (from == std::string::npos || to == std::string::npos) return "";
  return user.substr(from, to + 9 - from);
}

// The list row of the buttons page with that name; -1 without.
int RowNamed(HWND list, const wchar_t* name) {
  const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    if (ornuitest::ListText(list, i, 0) == name) return i;
  return -1;
}

// The row clicked and the choice with that caption clicked; the choice once
// the page has taken it.
HWND ChooseFor(ornuitest::SettingsWindow& window, HWND page, const wchar_t* row, const wchar_t* caption) {
  HWND list = GetDlgItem(page, kButtonList);
  const int index = RowNamed(list, row);
  if (index < 0 || !window.ClickListRow(list, index)) return nullptr;
  if (!WaitFor([&] { return SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED) == index; })) return nullptr;
  HWND choice = nullptr;
  WaitFor([&] { return (choice = ornuitest::ShownWithCaption(page, ornuitest::kMouseChoices, caption)) != nullptr; });
  return choice;
}

}  // namespace

int main() {
  KeepStandardStreamsToThisProcess();
  setvbuf(stdout, nullptr, _IONBF, 0);
  // The pages' dialog font as the settings tests lay them out.
  ornuitest::ArialStandIn font;
  Stage stage;
  if (!stage.ok() || !font.ok) return Fail("staging the event manager, the driver layer and the world", stage);
  const std::string description = ControlMouseWithButton(kSwitchButton, "AppSwitch", "RunSwitcherGroup");
  MarkerRun marker;
  if (!stage.PutRealSettingsLibrary() || !stage.AddHandlerSetGroups(kSwitcherGroup) ||
      !stage.PutDescription(L"PointingDevice", kControlMouseModel, description) ||
      !stage.PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source/>\n") ||
      !stage.PutProductPlugin(L"TaskHopAction"))
    return Fail("writing the mouse's description and the user's settings", stage);
  if (!stage.World().Load("velmouse20.sim") || !stage.World().Ask("plug velmouse20").ok)
    return Fail("plugging the simulated mouse", stage);
  printf("The world has plugged a protocol 2.0 mouse with reprogrammable controls (velmouse20).\n");
  printf("Its description sets control 0x48 to the window switcher; \"user.xml\" holds no assignment.\n");

  DeleteFileW(VelmarisLog().c_str());
  Run run(stage);
  if (!run.Start(L"/log") || !run.WaitForWindow()) return Fail("starting Velmaris.exe", stage);
  printf("Velmaris.exe runs (process %lu); its window of class \"BrantorMainWndClass\" is there.\n", run.Pid());
  // The button trigger logs its registrations with the driver.
  if (!WaitFor([] { return Registered(kKeyButton) && Registered(kSwitchButton); }))
    return Fail("the controls' registration at the driver", stage);
  printf("The mouse is a device object, and its controls 0x45 and 0x48 are registered with the driver.\n");

  // The window switcher over notepad and a test window.
  Notepad notepad;
  ChildProcess windows;
  if (!notepad.Start() ||
      !StartTestWindows(windows, TestDir() + L"zephtestwin.exe", {L"n:Test window@60,80,360,260#3060C0"}))
    return Fail("starting notepad and the test window", stage);
  MoveWindow(notepad.Window(), 520, 120, 400, 300, TRUE);
  HWND canvas = nullptr;
  WaitFor([&] {
    Press(stage, "0x48");
    return WaitFor([&] { return (canvas = Canvas(run.Pid())) != nullptr; }, 2000);
  });
  if (!canvas) return Fail("the window switcher on control 0x48", stage);
  printf("Control 0x48 was pressed and let go: the window switcher covers the screen.\n");
  std::optional<WindowPixels> shot = StillScreen(
      canvas, [](const WindowPixels& p) { return p.At(p.Width() - 10, p.Height() - 10) == RGB(64, 64, 64); });
  std::vector<uint32_t> argb;
  for (int y = 0; y < shot->Height(); ++y)
    for (int x = 0; x < shot->Width(); ++x) {
      const COLORREF c = shot->At(x, y);
      argb.push_back(0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
    }
  const std::wstring picture = TestDir() + L"..\\taskhop_switcher.png";
  WriteImageFile(picture, shot->Width(), shot->Height(), argb);
  auto boxes = ColourBoxes(*shot, {RGB(255, 255, 255), RGB(0x30, 0x60, 0xC0)});
  printf("Its screen is in build/taskhop_switcher.png: notepad's tile %s, the test window's tile %s.\n",
         boxes[RGB(255, 255, 255)].Found() ? "shown" : "missing", boxes[RGB(0x30, 0x60, 0xC0)].Found() ? "shown" : "missing");
  // Other tiles show white too (menus, small windows): notepad's is the one
  // white area wide and tall enough for a square of 60 pixels.
  std::optional<POINT> inNotepad;
  for (int y = 30; !inNotepad && y + 30 < shot->Height(); y += 6)
    for (int x = 30; !inNotepad && x + 30 < shot->Width(); x += 6) {
      bool white = true;
      for (int dy = -30; white && dy <= 30; dy += 6)
        for (int dx = -30; white && dx <= 30; dx += 6) white = shot->At(x + dx, y + dy) == RGB(255, 255, 255);
      if (white) inNotepad = POINT{x, y};
    }
  if (!boxes[RGB(255, 255, 255)].Found() || !inNotepad) return Fail("notepad's tile", stage);
  Click(*inNotepad);
  if (!WaitFor([&] { return Canvas(run.Pid()) == nullptr && GetForegroundWindow() == notepad.Window(); })) {
    wchar_t cls[128] = {};
    GetClassNameW(GetForegroundWindow(), cls, 128);
    printf("The switcher is %s; in front: class \"%s\" \"%s\".\n", Canvas(run.Pid()) ? "still there" : "gone",
           Narrow(cls).c_str(), Narrow(WindowText(GetForegroundWindow())).c_str());
    return Fail("notepad in front after a click on its tile", stage);
  }
  printf("A click on notepad's tile closed the switcher; in front now: \"%s\".\n",
         Narrow(WindowText(GetForegroundWindow())).c_str());

  // The settings window from a double click on the tray icon: its tabs,
  // then Cancel.
  if (!ClickTrayIcon({kTrayIconBlue}, {.twice = true})) return Fail("a double click on the tray icon", stage);
  ornuitest::SettingsWindow settings(run.Pid());
  if (!settings.WaitOpen() || !settings.WaitViewShown()) return Fail("the settings window from the tray", stage);
  if (!WaitFor([&] { return !settings.DeviceTabs().empty() && !settings.PageTitle().empty(); }))
    return Fail("the settings window's tabs", stage);
  printf("A double click on the tray icon opened the settings window \"%s\".\n", Narrow(settings.Title()).c_str());
  const auto name = [](int key) {
    switch (key) {
      case 100: return "tools";
      case 200: return "media keypad";
      case 2: return "keyboard";
      case 1: return "mouse";
    }
    return "?";
  };
  printf("Its device tabs, from the right:");
  for (const ornuitest::Tab& tab : settings.DeviceTabs()) printf(" %s (key %d)", name(tab.key), tab.key);
  printf("\nThe mouse tab's page tabs by key:");
  for (int key : settings.PageKeys()) printf(" %d", key);
  printf("; the page shown: \"%s\".\n", Narrow(settings.PageTitle()).c_str());
  if (!settings.CloseWith(ornuitest::kCancel)) return Fail("Cancel in the settings window", stage);
  printf("Cancel closed the settings window.\n");

  // The tray menu's "Settings": the buttons page by its tabs, a keystroke
  // for control 0x45 and the marker for control 0x48, OK.
  if (!ClickTrayIcon({kTrayIconBlue}, {.right = true}) || !ClickFirstMenuItem())
    return Fail("\"Settings\" of the tray menu", stage);
  ornuitest::SettingsWindow window(run.Pid());
  if (!window.WaitOpen()) return Fail("the settings window from the tray menu", stage);
  printf("The tray menu's \"Settings\" opened the settings window again.\n");
  if (!ornuitest::OpenPage(window, 1, kButtonsPage)) return Fail("the buttons page", stage);
  HWND page = nullptr;
  if (!WaitFor([&] {
        HWND list = (page = window.ShownPage()) ? GetDlgItem(page, kButtonList) : nullptr;
        return list && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 2;
      }))
    return Fail("the buttons page's two rows", stage);
  printf("The mouse tab's page \"%s\" lists controls 0x45 and 0x48.\n", Narrow(window.PageTitle()).c_str());
  HWND keystroke = ChooseFor(window, page, L"Control 45", L"Keystroke");
  if (!keystroke || !window.GiveKeystroke(page, keystroke, 'Q', L"Q"))
    return Fail("the keystroke Q for control 0x45", stage);
  printf("Control 0x45's row: \"Keystroke\" chosen, Q typed into its box.\n");
  HWND start = ChooseFor(window, page, L"Control 48", L"Start a program");
  if (!start || !window.ClickWindow(start)) return Fail("\"Start a program\" for control 0x48", stage);
  HWND file = nullptr;
  if (!WaitFor([&] { return (file = ornuitest::SettingsWindow::VisibleDescendant(page, kProgramEdit)) != nullptr; }) ||
      !window.ClickWindow(file) || !WaitFor([&] { return window.Focus() == file; }))
    return Fail("the program's box", stage);
  TypeText(MarkerRun::Program());
  if (!WaitFor([&] { return WindowText(file) == MarkerRun::Program(); })) return Fail("the program typed", stage);
  printf("Control 0x48's row: \"Start a program\" chosen, %s typed into its box.\n", Narrow(MarkerRun::Program()).c_str());
  if (!window.CloseWith(ornuitest::kOk)) return Fail("OK in the settings window", stage);
  if (!WaitFor([&] {
        return UserElement(stage, kKeyButton).find("VirtualKey=\"81\"") != std::string::npos &&
               UserElement(stage, kSwitchButton).find("zephmarker.exe") != std::string::npos;
      }))
    return Fail("the assignments in \"user.xml\"", stage);
  printf("OK closed the window.\n");

  if (!notepad.Activate()) return Fail("notepad in front", stage);
  if (!Press(stage, "0x45")) return Fail("pressing control 0x45", stage);
  if (!WaitFor([&] { return notepad.Text() == "q"; })) return Fail("the keystroke in notepad", stage);
  printf("With notepad in front control 0x45 was pressed and let go. Notepad's text: \"%s\"\n", notepad.Text().c_str());
  printf("Control 0x45 in \"user.xml\":\n%s\n", UserElement(stage, kKeyButton).c_str());
  if (!Press(stage, "0x48")) return Fail("pressing control 0x48", stage);
  if (!marker.Wait()) return Fail("the marker's start", stage);
  printf("Control 0x48 was pressed and let go. The marker started with the command line: %s\n",
         marker.Get("cmdline").c_str());
  if (HWND started = marker.Window()) PostMessageW(started, WM_CLOSE, 0, 0);

  // A new start keeps the assignment.
  Run shutdown(stage);
  if (!shutdown.Start(L"/shutdown") || !shutdown.WaitExit().has_value() || !run.WaitExit())
    return Fail("Velmaris.exe /shutdown", stage);
  printf("\"Velmaris.exe /shutdown\" closed the event manager.\n");
  DeleteFileW(VelmarisLog().c_str());
  Run again(stage);
  if (!again.Start(L"/log") || !again.WaitForWindow() || !WaitFor([] { return Registered(kKeyButton); }))
    return Fail("starting Velmaris.exe again", stage);
  printf("Velmaris.exe runs again (process %lu).\n", again.Pid());
  if (!notepad.Activate() || !Press(stage, "0x45") || !WaitFor([&] { return notepad.Text() == "qq"; }))
    return Fail("the keystroke after the new start", stage);
  printf("Control 0x45 was pressed and let go again. Notepad's text: \"%s\"\n", notepad.Text().c_str());
  notepad.Close();

  Run last(stage);
  if (!last.Start(L"/shutdown") || !last.WaitExit().has_value()) return Fail("Velmaris.exe /shutdown", stage);
  const std::optional<DWORD> code = again.WaitExit();
  if (!code) return Fail("the event manager's end", stage);
  printf("\"Velmaris.exe /shutdown\" closed the event manager (exit code %lu).\n", *code);
  DeleteFileW(VelmarisLog().c_str());
  return 0;
}
