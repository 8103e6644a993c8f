// The world of a button press to its action: a ZEPHSIM world with the
// fresh Lensa09 gaming mouse of vmlensa.sim, the driver staged with the two
// modules that serve it (ZEPHXPP for its memory and settings, ZEPHHID's
// mouse kind for its buttons at the simulated filter driver), and Wine's
// notepad as a program in front.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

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
  // driver keeps.
  std::vector<std::string> FilterSet(const std::string& kind);
  // Whether the filter driver watches this button.
  bool Watched(int button);
  // A button pressed (1) or let go (0) at the filter driver; whether the
  // driver sent it.
  bool AtTheMouse(int button, int value);

 private:
  sim::World world_;
  RegValueGuard deviceTable_{HKEY_LOCAL_MACHINE, kZephKey, L"DeviceTable"};
  RegValueGuard port_{HKEY_LOCAL_MACHINE, kZephKey, L"SimulatedDevicePort"};
};

// Wine's notepad: its window and the text of its edit control.
class Notepad {
 public:
  bool Start();
  bool Activate() const;
  std::string Text() const;
  HWND Window() const { return window_; }
  void Close();

 private:
  ChildProcess process_;
  HWND window_ = nullptr, edit_ = nullptr;
};

}  // namespace vmtest
