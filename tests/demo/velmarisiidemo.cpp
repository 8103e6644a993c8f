// velmarisiidemo: the older event manager at work, for the README's run
// command. A ZEPHSIM world plugs a fresh older gaming mouse (Lensa09, every
// byte of its memory FF); the driver layer is staged with the two modules
// that serve it; VelmarisII.exe runs with the data library's test
// installation, whose profile "Game" binds button 4 to a "Keystroke" that
// types "abc", and with the user's tray icon; GearConsole.exe stands beside
// it. VelmarisII takes the mouse and puts "Game" in slot 1; Wine's notepad
// is brought to the front, button 4 is pressed and let go at the mouse's
// filter driver, and notepad's text is printed. Then the tray menu's
// "Settings" opens GearConsole.exe, where the user opens the mouse, gives
// button 4 of "Game" the keystroke "x" on its button page and applies; the
// handler in "Game.xml" and button 4's entry in the running profile's header
// are printed, the mouse plays the button from its memory, and notepad's
// text is printed again. Both programs are closed; the driver's main
// process leaves with its last client, the world with the program.
#include <windows.h>
#include <objbase.h>

#include <cstdio>

#include "DataLibTestUtil.h"
#include "KeystrokeSteps.h"
#include "LensaWorld.h"
#include "ProgramStage.h"
#include "ProgramWindows.h"
#include "Settings.h"

using namespace vmtest;

namespace {

int Fail(const std::string& what, LensaProgram& vm) {
  printf("FAILED: %s\n--- driver calls ---\n%s\n", what.c_str(), vm.run ? vm.run->Log().c_str() : "");
  if (vm.program.stage) printf("--- driver trace ---\n%s\n", vm.program.stage->Driver().Trace().c_str());
  return 1;
}

// The step's answer printed on failure.
std::string Why(const char* what, const ::testing::AssertionResult& answer) {
  return std::string(what) + ": " + answer.message();
}

}  // namespace

int main() {
  KeepStandardStreamsToThisProcess();
  setvbuf(stdout, nullptr, _IONBF, 0);
  CoInitialize(nullptr);
  RegValueGuard ini(HKEY_LOCAL_MACHINE, datalib::kInstallKey, datalib::kIniLocationValue);
  if (!ini.SetString(datatest::SettingsPath())) return 1;
  int code = 0;
  std::wstring userFolder;
  {
    LensaProgram vm;
    bool staged = false;
    if (auto started = vm.Start([](LensaProgram&) { KeepTrayIcon(); },
                                [&](Stage& stage) { staged = PutGearConsole(stage); });
        !started || !staged)
      return Fail(Why("staging the event manager, the driver layer and the world", started), vm);
    // (The installation names the user's folders.)
    userFolder = datalib::GetUserDevicesFolder();
    printf("The world has plugged a fresh older gaming mouse (vmlensa, Lensa09, its memory all FF).\n");
    printf("Its profile \"Game\" binds button 4 to \"Keystroke\" \"abc\".\n");
    printf("VelmarisII.exe runs (process %lu); its window of class \"DOVEDIVAZAD\" is there.\n", vm.run->Pid());
    LensaWorld& lensa = vm.lensa;
    if (!WaitFor([&] { return lensa.Watched(4); })) return Fail("button 4's registration at the filter driver", vm);
    printf("The mouse is taken, \"Game\" is in slot 1, and its filter driver watches button 4.\n");

    Notepad notepad;
    if (!notepad.Start()) return Fail("starting notepad", vm);
    // Away from the tray at the screen's top left.
    MoveWindow(notepad.Window(), 520, 120, 400, 300, TRUE);
    if (!notepad.Activate()) return Fail("bringing notepad to the front", vm);
    printf("Notepad is in front.\n");
    if (!lensa.AtTheMouse(4, 1) || !lensa.AtTheMouse(4, 0)) return Fail("pressing button 4", vm);
    printf("Button 4 was pressed and let go.\n");
    const bool typed = WaitFor([&] { return notepad.Text() == "abc"; });
    printf("Notepad's text: \"%s\"\n", notepad.Text().c_str());
    if (!typed) return Fail("the keystrokes in notepad", vm);

    // The settings program from the tray menu gives button 4 the key "x".
    HWND settings = OpenSettingsFromTray();
    if (!settings) return Fail("GearConsole.exe from the tray menu's \"Settings\"", vm);
    DWORD pid = 0;
    GetWindowThreadProcessId(settings, &pid);
    printf("The tray menu's \"Settings\" started GearConsole.exe (process %lu).\n", pid);
    HWND edit = nullptr;
    if (auto reached = keysteps::ToTheKeystrokeBox(settings, pid, edit); !reached)
      return Fail(Why("the keystroke box of button 4", reached), vm);
    printf("The mouse opened on the landing page, \"Game\" chosen, the button page reached by its link,\n"
           "button 4 selected and \"Keystroke\" chosen.\n");
    if (auto pressed = keysteps::PressIntoBox(edit, 'X', L"x"); !pressed) return Fail(Why("x in the box", pressed), vm);
    if (auto clicked = ClickControl(WaitDescendant(settings, keysteps::kApply)); !clicked)
      return Fail(Why("Apply", clicked), vm);
    printf("\"x\" was pressed into the box and Apply clicked.\n");
    std::string game;
    if (auto written = keysteps::WaitKeystrokeInGame(game); !written) return Fail(Why("\"Game.xml\"", written), vm);
    printf("Button 4 in the user's \"Game.xml\":\n%s\n", keysteps::ButtonElement(game, 4).c_str());
    if (!WaitFor([&] { return keysteps::RunningEntry4(lensa) == "82001b"; }))
      return Fail("button 4's entry in the running profile: " + keysteps::RunningEntry4(lensa), vm);
    printf("Button 4's entry in the running profile's header, read from the mouse: %s (a key, no modifier, usage 0x1B).\n",
           keysteps::RunningEntry4(lensa).c_str());
    if (!notepad.Activate()) return Fail("bringing notepad to the front again", vm);
    if (auto played = keysteps::PlayButton4(lensa); !played) return Fail(Why("the mouse's button 4", played), vm);
    printf("The mouse played button 4 from its memory.\n");
    const bool typedAgain = WaitFor([&] { return notepad.Text() == "abcx"; });
    printf("Notepad's text: \"%s\"\n", notepad.Text().c_str());
    if (!typedAgain) code = Fail("the mouse's key in notepad", vm);
    notepad.Close();

    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    PostMessageW(settings, WM_CLOSE, 0, 0);
    const bool closed = process && WaitForSingleObject(process, kLongWaitMs) == WAIT_OBJECT_0;
    if (process) CloseHandle(process);
    if (!closed) return Fail("GearConsole.exe's end", vm);
    printf("GearConsole.exe closed.\n");
    PostMessageW(vm.run->Window(), WM_CLOSE, 0, 0);
    const std::optional<DWORD> exit = vm.run->WaitExit();
    if (!exit) return Fail("the event manager's end", vm);
    printf("VelmarisII.exe closed (exit code %lu).\n", *exit);
    vm.Stop();
  }
  // What the run left in the user's folders.
  RemoveTree(userFolder + L"PointingDevice\\1000093\\");
  DeleteFileW((userFolder + L"Options.xml").c_str());
  DeleteFileW(datatest::SettingsPath().c_str());
  return code;
}
