// What the tests of the settings program over the real event manager put
// into VelmarisII's stage: the user's tray-icon option and the program
// itself in place of the stage's stand-in.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "LensaWorld.h"
#include "Settings.h"
#include "TestSupport.h"
#include "VelmarisRun.h"

namespace vmtest {

// A user who keeps the event manager's icon in the tray.
inline void KeepTrayIcon() {
  const std::wstring folder = datalib::GetUserDevicesFolder();
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  zephtest::WriteFileBytes(folder + L"Options.xml",
                           "<?xml version=\"1.0\"?>\n<settings><options ShowTrayIcon=\"1\"/></settings>\n");
}

// The settings program in place of the stage's stand-in.
inline bool PutGearConsole(Stage& stage) {
  return CopyFileW((ProductDir() + L"GearConsole.exe").c_str(), (stage.ProgramDir() + L"GearConsole.exe").c_str(),
                   FALSE) != FALSE;
}

}  // namespace vmtest
