// velmarisdemo: the newer event manager at work, for the README's run
// command. A ZEPHSIM world plugs a mouse of protocol 2.0 with reprogrammable
// controls; the driver layer is staged with its report-protocol module;
// Velmaris.exe runs from a copy of the product folder with the mouse's
// description and a user's settings file that gives control 0x45 a
// "FileLauncher" for the marker program with an argument. The control is
// pressed and let go, the marker's command line is printed; the settings
// window is opened from the tray icon (a double click), its tabs are
// printed and its Cancel button pressed; control 0x48, set to the window
// switcher, is pressed over notepad and a test window: the switcher's
// screen is written to "build/taskhop_switcher.png" and notepad's tile
// clicked; and "Velmaris.exe /shutdown" closes the event manager; the
// driver's main process leaves with its last client, the world with the
// program.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>

#include "DesktopKit.h"
#include "ImageFiles.h"
#include "Marker.h"
#include "Notepad.h"
#include "RealInput.h"
#include "SettingsWindow.h"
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

std::string UserFile(const std::wstring& program, const std::string& arguments) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Velmaris>\n  <Devices>\n"
         "    <Device Model=\"16781313\" Class=\"1\">\n      <Buttons>\n"
         "        <Button Number=\"15728709\" Name=\"Control 45\">\n"
         "          <Trigger Class=\"ButtonPress\">\n"
         "            <TriggerState Name=\"ButtonDownUp\" HandlerSet=\"LaunchApplication\">\n"
         "              <Handler Class=\"FileLauncher\"><Param FileName=\"" + Narrow(program) +
         "\" Parameters=\"" + arguments + "\"/></Handler>\n"
         "            </TriggerState>\n          </Trigger>\n        </Button>\n"
         "      </Buttons>\n    </Device>\n  </Devices>\n</Velmaris>\n";
}

constexpr ULONG kSwitchButton = 0xF00048;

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

}  // namespace

int main() {
  KeepStandardStreamsToThisProcess();
  setvbuf(stdout, nullptr, _IONBF, 0);
  Stage stage;
  if (!stage.ok()) return Fail("staging the event manager, the driver layer and the world", stage);
  const std::string description = ControlMouseWithButton(kSwitchButton, "AppSwitch");
  MarkerRun marker;
  if (!stage.PutRealSettingsLibrary() || !stage.PutDescription(L"PointingDevice", kControlMouseModel, description) ||
      !stage.PutUserFile(UserFile(MarkerRun::Program(), "--pressed control45")) ||
      !stage.PutProductPlugin(L"TaskHopAction"))
    return Fail("writing the mouse's description and the user's settings", stage);
  if (!stage.World().Load("velmouse20.sim") || !stage.World().Ask("plug velmouse20").ok)
    return Fail("plugging the simulated mouse", stage);
  printf("The world has plugged a protocol 2.0 mouse with reprogrammable controls (velmouse20).\n");
  printf("Its control 0x45 is set to start %s with \"--pressed control45\".\n", Narrow(MarkerRun::Program()).c_str());

  DeleteFileW(VelmarisLog().c_str());
  Run run(stage);
  if (!run.Start(L"/log") || !run.WaitForWindow()) return Fail("starting Velmaris.exe", stage);
  printf("Velmaris.exe runs (process %lu); its window of class \"BrantorMainWndClass\" is there.\n", run.Pid());
  // The button trigger logs its registration with the driver.
  if (!WaitFor([] { return ReadFileBytes(VelmarisLog()).find("DONE Registering button 15728709") != std::string::npos; }))
    return Fail("the control's registration at the driver", stage);
  printf("The mouse is a device object, and its control is registered with the driver.\n");

  stage.World().Do("controls velmouse20 0x45");
  stage.World().Do("controls velmouse20");
  printf("The control was pressed and let go.\n");
  if (!marker.Wait()) return Fail("the marker's start", stage);
  printf("The marker started with the command line: %s\n", marker.Get("cmdline").c_str());

  // The settings window from the tray: the icon's double click as the
  // shell reports it to the program's window.
  HWND main = run.WaitForWindow();
  PostMessageW(main, WM_APP + 1, 0, WM_LBUTTONDOWN);
  PostMessageW(main, WM_APP + 1, 0, WM_LBUTTONDBLCLK);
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
  if (!settings.ClickControl(ornuitest::kCancel) || !settings.WaitGone())
    return Fail("Cancel in the settings window", stage);
  printf("Cancel closed the settings window.\n");

  // The window switcher over notepad and a test window.
  Notepad notepad;
  ChildProcess windows;
  if (!notepad.Start() ||
      !StartTestWindows(windows, TestDir() + L"zephtestwin.exe", {L"n:Test window@60,80,360,260#3060C0"}))
    return Fail("starting notepad and the test window", stage);
  MoveWindow(notepad.Window(), 520, 120, 400, 300, TRUE);
  if (!WaitFor([] {
        return ReadFileBytes(VelmarisLog()).find("DONE Registering button " + std::to_string(kSwitchButton)) !=
               std::string::npos;
      }))
    return Fail("the registration of control 0x48", stage);
  HWND canvas = nullptr;
  WaitFor([&] {
    stage.World().Do("controls velmouse20 0x48");
    stage.World().Do("controls velmouse20");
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
  notepad.Close();

  Run shutdown(stage);
  if (!shutdown.Start(L"/shutdown") || !shutdown.WaitExit().has_value()) return Fail("Velmaris.exe /shutdown", stage);
  const std::optional<DWORD> code = run.WaitExit();
  if (!code) return Fail("the event manager's end", stage);
  printf("\"Velmaris.exe /shutdown\" closed the event manager (exit code %lu).\n", *code);
  if (HWND window = marker.Window()) PostMessageW(window, WM_CLOSE, 0, 0);
  DeleteFileW(VelmarisLog().c_str());
  return 0;
}
