// velmarisiidemo: the older event manager at work, for the README's run
// command. A ZEPHSIM world plugs a fresh older gaming mouse (Lensa09, every
// byte of its memory FF); the driver layer is staged with the two modules
// that serve it; VelmarisII.exe runs with the data library's test
// installation, whose profile "Game" binds button 4 to a "Keystroke" that
// types "abc". VelmarisII takes the mouse and puts "Game" in slot 1; Wine's
// notepad is brought to the front, button 4 is pressed and let go at the
// mouse's filter driver, notepad's text is printed, and VelmarisII is
// closed; the driver's main process leaves with its last client, the world
// with the program.
#include <windows.h>
#include <objbase.h>

#include <cstdio>

#include "DataLibTestUtil.h"
#include "LensaWorld.h"
#include "Settings.h"

using namespace vmtest;

namespace {

int Fail(const char* what, const Stage& stage, const VelmarisRun* run) {
  printf("FAILED: %s\n--- driver calls ---\n%s\n--- driver trace ---\n%s\n", what, run ? run->Log().c_str() : "",
         stage.Driver().Trace().c_str());
  return 1;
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
    datatest::Installation installation;
    Stage stage;
    LensaWorld lensa;
    if (!stage.ok() || !lensa.Start(stage)) return Fail("staging the event manager, the driver layer and the world", stage, nullptr);
    if (!lensa.Plug()) return Fail("plugging the simulated mouse", stage, nullptr);
    printf("The world has plugged a fresh older gaming mouse (vmlensa, Lensa09, its memory all FF).\n");
    printf("Its profile \"Game\" binds button 4 to \"Keystroke\" \"abc\".\n");
    userFolder = datalib::GetUserDevicesFolder() + L"PointingDevice\\1000093\\";

    VelmarisRun run(stage);
    if (!run.Start() || !run.WaitForStarted()) return Fail("starting VelmarisII.exe", stage, &run);
    printf("VelmarisII.exe runs (process %lu); its window of class \"DOVEDIVAZAD\" is there.\n", run.Pid());
    if (!WaitFor([&] { return lensa.Watched(4); })) return Fail("button 4's registration at the filter driver", stage, &run);
    printf("The mouse is taken, \"Game\" is in slot 1, and its filter driver watches button 4.\n");

    Notepad notepad;
    if (!notepad.Start() || !notepad.Activate()) return Fail("bringing notepad to the front", stage, &run);
    printf("Notepad is in front.\n");
    if (!lensa.AtTheMouse(4, 1) || !lensa.AtTheMouse(4, 0)) return Fail("pressing button 4", stage, &run);
    printf("Button 4 was pressed and let go.\n");
    if (!WaitFor([&] { return notepad.Text() == "abc"; })) {
      printf("Notepad's text: \"%s\"\n", notepad.Text().c_str());
      code = Fail("the keystrokes in notepad", stage, &run);
    } else {
      printf("Notepad's text: \"%s\"\n", notepad.Text().c_str());
    }
    notepad.Close();
    PostMessageW(run.Window(), WM_CLOSE, 0, 0);
    const std::optional<DWORD> exit = run.WaitExit();
    if (!exit) return Fail("the event manager's end", stage, &run);
    printf("VelmarisII.exe closed (exit code %lu).\n", *exit);
    MainProcess main;
    EndMainProcess(main, true);
  }
  // What the run left in the user's folders.
  RemoveTree(userFolder);
  DeleteFileW(datatest::SettingsPath().c_str());
  return code;
}
