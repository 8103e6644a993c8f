// The world of a button press to its action: a ZEPHSIM world with the
// fresh Lensa09 gaming mouse of vmlensa.sim, the driver staged with the two
// modules that serve it (ZEPHXPP for its memory and settings, ZEPHHID's
// mouse kind for its buttons at the simulated filter driver), and Wine's
// notepad as a program in front.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EventMgr.h"
#include "Notepad.h"
#include "SimHarness.h"
#include "VelmarisRun.h"

namespace vmtest {

class LensaWorld {
 public:
  // The world started and the driver of `stage` set to it; the mouse not
  // yet plugged.
  bool Start(const Stage& stage);
  bool Plug() { return world_.Do("plug vmlensa").ok; }
  sim::World& World() { return world_; }
  // The lines of one kind ("watch", "map") of the set the mouse's filter
  // driver keeps (of another mouse of the world, when named).
  std::vector<std::string> FilterSet(const std::string& kind, const std::string& mouse = "vmlensa");
  // Whether the filter driver watches this button.
  bool Watched(int button, const std::string& mouse = "vmlensa");
  // A button pressed (1) or let go (0) at the filter driver; whether the
  // driver sent it.
  bool AtTheMouse(int button, int value);

 private:
  sim::World world_;
  RegValueGuard deviceTable_{HKEY_LOCAL_MACHINE, kZephKey, L"DeviceTable"};
  RegValueGuard port_{HKEY_LOCAL_MACHINE, kZephKey, L"SimulatedDevicePort"};
};

// VelmarisII.exe staged over the Lensa09 world: the installation's files
// and the program folder prepared by the caller, then the world started,
// the mouse plugged and the program running with it; for a test program's
// whole run.
struct LensaProgram {
  // The model's device-description folder of the installation.
  std::wstring ModelFolder() const;
  // `prepare` edits the installation before the world starts; `stage` adds
  // to the program folder and the environment before the mouse comes.
  ::testing::AssertionResult Start(const std::function<void(LensaProgram&)>& prepare,
                                   const std::function<void(Stage&)>& stage);
  void Stop();

  ProgramStage program;
  LensaWorld lensa;
  MainProcess main;
  std::unique_ptr<VelmarisRun> run;
  ULONGLONG duid = 0;
  RegValueGuard seen{HKEY_CURRENT_USER, velmarisii::kInfoKey, velmarisii::kSeenModelsValue};
  RegValueGuard driverType{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  RegValueGuard settingsCleared{HKEY_CURRENT_USER, kZephKey, L"MouseSettingsCleared"};
};

using zephtest::Notepad;

}  // namespace vmtest
