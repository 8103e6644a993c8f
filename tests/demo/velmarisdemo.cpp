// velmarisdemo: the newer event manager at work, for the README's run
// command. A ZEPHSIM world plugs a mouse of protocol 2.0 with reprogrammable
// controls; the driver layer is staged with its report-protocol module;
// Velmaris.exe runs from a copy of the product folder with the mouse's
// description, whose control 0x48 switches windows, and a user's settings
// file without assignments. Control 0x48 is pressed over notepad and a test
// window: the switcher's screen is written to "build/taskhop_switcher.png"
// and notepad's tile clicked. A double click on the tray icon opens the
// settings window, whose tabs are printed and whose picture, caption
// included, is written to "build/settings_window.png" before Cancel. The
// tray menu's "Settings" opens it again: on the buttons page, reached by
// clicks, control 0x45 gets a keystroke typed into its panel and control
// 0x48 the marker program, and OK keeps them. With notepad in front control 0x45 is
// pressed: notepad's text and the control's element of "user.xml" are
// printed; control 0x48's press prints the marker's command line. After
// "Velmaris.exe /shutdown" the world plugs the first display keyboard,
// whose description folder is the product's, and at a new start the press
// types again while the keyboard's library writes its flash: the sectors
// written are printed from the keyboard's journal, then its volume-up key
// ("VolumeMonitor", over the tests' fake audio endpoint) is pressed and the
// volume screen printed as the keyboard decoded it. A last "/shutdown"
// closes the event manager; the driver's main process leaves with its last
// client, the world with the program.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdio>

#include "DesktopKit.h"
#include "FakeServer.h"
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

// What a failed step of the tray found on the screen: the window in front,
// the pointer, and the visible top-level windows from the top.
std::string OnScreen() {
  const auto describe = [](HWND w) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    const RECT r = WindowRect(w);
    char line[512];
    snprintf(line, sizeof line, "%p \"%s\" \"%s\" of process %lu at (%ld,%ld)-(%ld,%ld)", static_cast<void*>(w),
             Narrow(cls).c_str(), Narrow(WindowText(w)).c_str(), pid, r.left, r.top, r.right, r.bottom);
    return std::string(line);
  };
  POINT pointer{};
  GetCursorPos(&pointer);
  const HWND front = GetForegroundWindow();
  std::string out = "\nin front: " + (front ? describe(front) : std::string("nothing")) + "; the pointer at (" +
                    std::to_string(pointer.x) + "," + std::to_string(pointer.y) + ")\nshown, from the top:";
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
    if (IsWindowVisible(w)) out += "\n  " + describe(w);
  return out;
}

// why: what the failed step found, when it says.
int Fail(const char* what, const Stage& stage, const std::string& why = "") {
  printf("FAILED: %s%s%s\n--- the event manager's log ---\n%s\n--- driver trace ---\n%s\n", what,
         why.empty() ? "" : ": ", why.c_str(), ReadFileBytes(VelmarisLog()).c_str(), stage.Driver().Trace().c_str());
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

// --- the display keyboard ---

constexpr char kKeyboard[] = "xppqk1000";
constexpr ULONG kKeyboardModel = 0x2000B16;
constexpr char kVolumeSet[] = "<HandlerSet Name=\"VolumeUp\"><Handler Class=\"VolumeMonitor\"/></HandlerSet>";

// The keyboard's description: "VolumeMonitor" on its volume-up key
// (consumer usage 0xE9).
std::string KeyboardDescription() {
  return "<Devices><Device Model=\"" + std::to_string(kKeyboardModel) +
         "\" Class=\"2\" DisplayName=\"QK1000 Keyboard\" NumberOfButtons=\"1\"><Buttons>"
         "<Button Number=\"786665\" Name=\"Volume Up\"><Trigger Class=\"ButtonPress\"><Param Button=\"786665\"/>"
         "<TriggerState Name=\"ButtonDownUp\" HandlerSet=\"VolumeUp\"><Handler Class=\"VolumeMonitor\">"
         "<Param Action=\"VolumeUp\"/></Handler></TriggerState></Trigger></Button></Buttons></Device></Devices>";
}

// The files the keyboard's library keeps in the user's folder: each start
// here is the keyboard's first.
void ForgetFlashCaches() {
  DeleteFileW(AppDataFile(L"qk1000-flash.bin").c_str());
  DeleteFileW(AppDataFile(L"last_qk1000-flash.bin").c_str());
}

// A screen the keyboard ran, as it decoded it: its "draw" lines.
struct KeyboardScreen {
  std::vector<std::string> lines;
  std::vector<Fields> Texts() const {
    std::vector<Fields> out;
    for (const std::string& line : lines)
      if (Text(Parse(line), "op") == "text") out.push_back(Parse(line));
    return out;
  }
  bool Draws(const char* op) const {
    for (const std::string& line : lines)
      if (Text(Parse(line), "op") == op) return true;
    return false;
  }
};

// The screens that ran since the last look, added to `all`.
void TakeScreens(Stage& stage, std::vector<KeyboardScreen>& all) {
  for (const std::string& line : stage.World().Ask(std::string("memory ") + kKeyboard + " screens take").lines) {
    if (line.rfind("screen ", 0) == 0) all.emplace_back();
    else if (!all.empty()) all.back().lines.push_back(line);
  }
}

// Waits for a screen from `from` on that `match` takes; its index or -1.
template <class F>
int WaitForScreen(Stage& stage, std::vector<KeyboardScreen>& all, size_t from, F&& match, DWORD timeoutMs = kLongWaitMs) {
  int found = -1;
  WaitFor([&] {
    TakeScreens(stage, all);
    for (size_t i = from; i < all.size(); ++i)
      if (match(all[i])) return found = static_cast<int>(i), true;
    return false;
  }, timeoutMs);
  return found;
}

// A decoded text as it reads: "%XX" back to its byte where that is
// printable, a glyph code kept as "%XX".
std::string Readable(const std::string& chars) {
  std::string out;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == '%' && i + 2 < chars.size()) {
      const int b = static_cast<int>(strtol(chars.substr(i + 1, 2).c_str(), nullptr, 16));
      if (b >= 0x20 && b < 0x7F) out += static_cast<char>(b);
      else out += chars.substr(i, 3);
      i += 2;
    } else {
      out += chars[i];
    }
  }
  return out;
}

// The greeting the library shows once its flash update ended: two lines,
// the second in mode 1, no picture.
bool IsGreeting(const KeyboardScreen& s) {
  const auto texts = s.Texts();
  return texts.size() == 2 && !s.Draws("bitmap") && Text(texts[0], "y") == "10" && Text(texts[1], "mode") == "1";
}
// The volume screen: its title, then the level as "NN%" in mode 1 ending
// at the right edge (x 63 - 6n).
bool IsVolume(const KeyboardScreen& s) {
  const auto texts = s.Texts();
  if (texts.size() != 2 || Text(texts[1], "mode") != "1") return false;
  const std::string level = Readable(Text(texts[1], "chars"));
  return level.size() >= 2 && level.back() == '%' &&
         Text(texts[1], "x") == std::to_string(63 - 6 * static_cast<int>(level.size()));
}
bool IsIdle(const KeyboardScreen& s) {
  return s.lines.size() == 1 && Text(Parse(s.lines[0]), "op") == "head" && Text(Parse(s.lines[0]), "value") == "0";
}

// The sectors the journal shows erased and copied, in order; empty when an
// operation failed or a copy did not follow its sector's erase.
std::vector<int> SectorsWritten(const std::vector<std::string>& journal) {
  std::vector<int> out;
  int erased = -1;
  for (const std::string& line : journal) {
    const Fields f = Parse(line);
    if (Text(f, "failed") == "1") return {};
    const std::string op = Text(f, "op");
    const int sector = atoi(Text(f, "sector").c_str());
    if (op == "erase") erased = sector;
    else if (op == "copy") {
      if (sector != erased) return {};
      out.push_back(sector);
    }
  }
  return out;
}

}  // namespace

int main() {
  KeepStandardStreamsToThisProcess();
  setvbuf(stdout, nullptr, _IONBF, 0);
  // The fake audio endpoint is a class of this thread's apartment; and a
  // volume key pressed here never reaches the machine's own sound.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  FakeServerLog endpointLog;
  FakeServer endpoint(AudioEndpointsSpec(L"Speakers"), endpointLog);
  Stage stage;
  if (!stage.ok()) return Fail("staging the event manager, the driver layer and the world", stage);
  const std::string description = ControlMouseWithButton(kSwitchButton, "AppSwitch", "RunSwitcherGroup");
  MarkerRun marker;
  if (!stage.PutRealSettingsLibrary() || !stage.AddHandlerSetGroups(kSwitcherGroup) ||
      !stage.PutDescription(L"PointingDevice", kControlMouseModel, description) ||
      !stage.PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source/>\n") ||
      !stage.PutProductPlugin(L"TaskHopAction") || !stage.AddHandlerSets(kVolumeSet) ||
      !stage.PutDescription(L"Keyboard", kKeyboardModel, KeyboardDescription()) ||
      !stage.PutProductDescriptionFolder(L"Display\\4000b17"))
    return Fail("writing the devices' descriptions and the user's settings", stage);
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
  WriteImageFile(TestDir() + L"..\\taskhop_switcher.png", shot->Width(), shot->Height(), shot->Argb());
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
  const WindowPixels framed = StillScreen<WindowPixels::WithFrame>(settings.Frame());
  if (!WriteImageFile(TestDir() + L"..\\settings_window.png", framed.Width(), framed.Height(), framed.Argb()))
    return Fail("the settings window's picture", stage);
  printf("The window as the screen shows it, caption and frame included, is in build/settings_window.png.\n");
  if (!settings.CloseWith(ornuitest::kCancel)) return Fail("Cancel in the settings window", stage);
  printf("Cancel closed the settings window.\n");

  // The tray menu's "Settings": the buttons page by its tabs, a keystroke
  // for control 0x45 and the marker for control 0x48, OK.
  if (auto icon = ClickTrayIcon({kTrayIconBlue}, {.right = true}); !icon)
    return Fail("the tray icon's menu", stage, icon.message() + OnScreen());
  if (auto item = ClickFirstMenuItem(); !item) return Fail("\"Settings\" of the tray menu", stage, item.message() + OnScreen());
  ornuitest::SettingsWindow window(run.Pid());
  if (!window.WaitOpen()) return Fail("the settings window from the tray menu", stage, OnScreen());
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

  // The display keyboard, met at the next start.
  ForgetFlashCaches();
  if (!stage.World().Load("xppqk1000.sim") || !stage.World().Ask(std::string("plug ") + kKeyboard).ok)
    return Fail("plugging the display keyboard", stage);
  printf("The world has plugged the first display keyboard (%s, its flash all FF); its display's description\n"
         "folder is the product's DeviceXML\\Devices\\Display\\4000b17, the user has no flash cache.\n", kKeyboard);
  std::vector<KeyboardScreen> screens;
  DeleteFileW(VelmarisLog().c_str());
  Run again(stage);
  if (!again.Start(L"/log") || !again.WaitForWindow() || !WaitFor([] { return Registered(kKeyButton); }))
    return Fail("starting Velmaris.exe again", stage);
  printf("Velmaris.exe runs again (process %lu).\n", again.Pid());
  if (!notepad.Activate() || !Press(stage, "0x45") || !WaitFor([&] { return notepad.Text() == "qq"; }))
    return Fail("the keystroke after the new start", stage);
  printf("Control 0x45 was pressed and let go again. Notepad's text: \"%s\"\n", notepad.Text().c_str());
  notepad.Close();

  // The library's first start: all of its flash, then the greeting.
  const int greeting = WaitForScreen(stage, screens, 0, IsGreeting, 3 * kLongWaitMs);
  if (greeting < 0) return Fail("the display keyboard's greeting after its flash update", stage);
  const std::vector<std::string> journal = stage.World().Ask(std::string("memory ") + kKeyboard + " journal take").lines;
  const std::vector<int> written = SectorsWritten(journal);
  std::vector<int> all;
  for (int s = 2; s < 32; ++s) all.push_back(s);
  std::string list;
  for (int s : written) list += " " + std::to_string(s);
  printf("Velmaris.exe loaded Qk1000.dll for the keyboard's display; its first start wrote the flash sectors\n"
         "(memory %s journal: %zu operations, each sector uploaded, erased and copied):%s\n", kKeyboard, journal.size(),
         list.c_str());
  if (written != all) return Fail("flash sectors 2 to 31 written once each, in order", stage);
  printf("Sectors 2 to 31, each once, in order. Then the keyboard greeted the user: \"%s\" \"%s\"\n",
         Readable(Text(screens[greeting].Texts()[0], "chars")).c_str(),
         Readable(Text(screens[greeting].Texts()[1], "chars")).c_str());

  // Its volume-up key.
  if (!stage.World().Ask(std::string("send ") + kKeyboard + " 100003e9000000").ok ||
      !stage.World().Ask(std::string("send ") + kKeyboard + " 10000300000000").ok)
    return Fail("pressing the keyboard's volume-up key", stage);
  const int volume = WaitForScreen(stage, screens, greeting + 1, IsVolume);
  if (volume < 0) return Fail("the volume screen after the volume-up key", stage);
  printf("The keyboard's volume-up key was pressed and let go; \"VolumeMonitor\" raised the endpoint's volume and\n"
         "the keyboard ran the volume screen (memory %s screens):\n", kKeyboard);
  for (const std::string& line : screens[volume].lines) printf("  %s\n", line.c_str());
  printf("It reads \"%s\" and \"%s\".\n", Readable(Text(screens[volume].Texts()[0], "chars")).c_str(),
         Readable(Text(screens[volume].Texts()[1], "chars")).c_str());
  if (WaitForScreen(stage, screens, volume + 1, IsIdle) < 0) return Fail("the idle screen after the volume screen", stage);
  printf("When its time was up the keyboard went back to the idle screen.\n");

  Run last(stage);
  if (!last.Start(L"/shutdown") || !last.WaitExit().has_value()) return Fail("Velmaris.exe /shutdown", stage);
  const std::optional<DWORD> code = again.WaitExit();
  if (!code) return Fail("the event manager's end", stage);
  printf("\"Velmaris.exe /shutdown\" closed the event manager (exit code %lu).\n", *code);
  DeleteFileW(VelmarisLog().c_str());
  ForgetFlashCaches();
  return 0;
}
