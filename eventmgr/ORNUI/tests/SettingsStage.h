// The settings tests' program over its stage: Velmaris.exe started with its
// log, ready once the mouse's control 0x45 is registered, and the settings
// window opened as a second start hands "/show" on.
#pragma once

#include <windows.h>

#include <string>

#include "SettingsWindow.h"
#include "TestSupport.h"
#include "VelmarisStage.h"

namespace ornuitest {

// Starts the program with "/log" and waits until it has registered a
// button: the mouse's control 0x45 unless another is given.
inline bool StartLogged(zephtest::velmaris::Run& run, unsigned long button = 15728709) {
  DeleteFileW(zephtest::velmaris::VelmarisLog().c_str());
  const std::string done = "DONE Registering button " + std::to_string(button);
  return run.Start(L"/log") && run.WaitForWindow() && zephtest::WaitFor([&] {
           return zephtest::Occurrences(zephtest::ReadFileBytes(zephtest::velmaris::VelmarisLog()), done) >= 1;
         });
}

// The arguments handed on to the running program by a second start, and
// the settings window it opens.
inline SettingsWindow ShowThrough(zephtest::velmaris::Stage& stage, DWORD pid, const std::wstring& args = L"/show") {
  zephtest::velmaris::Run second(stage);
  second.Start(args);
  second.WaitExit();
  SettingsWindow window(pid);
  window.WaitOpen();
  return window;
}

}  // namespace ornuitest
