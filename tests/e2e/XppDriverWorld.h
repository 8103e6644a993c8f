// One world of ZEPHSIM devices for a whole test program and the real main
// process over it, with ZEPHXPP.DLL and the simulated devices' models in a
// test install: Stage sets everything up before the program's own client
// binds the driver layer; Finish, after the client unloaded, closes the main
// process and stops the world.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "E2eHarness.h"
#include "SimHarness.h"

namespace zephtest::e2e {

class XppDriverWorld {
 public:
  // Loads the descriptions and sends the world the requests (plugs,
  // pairings); the driver layer's settings name the install.
  ::testing::AssertionResult Stage(std::initializer_list<const char*> descriptions,
                                   std::initializer_list<const char*> requests) {
    KeepStandardStreamsToThisProcess();
    if (SharedMemoryExists()) return ::testing::AssertionFailure() << "another process still holds QD_ZEPH_SharedGblMem";
    if (!world.Start()) return ::testing::AssertionFailure() << "the world did not start";
    for (const char* file : descriptions)
      if (!world.Load(file)) return ::testing::AssertionFailure() << "cannot load " << file;
    if (!install.ok()) return ::testing::AssertionFailure() << "no install";
    const std::wstring models = install.Dir() + L"Devices";
    if (!CopyFileW((ProductDir() + L"ZEPHXPP.dll").c_str(), (install.Dir() + L"ZEPHXPP.DLL").c_str(), FALSE) ||
        !CreateDirectoryW(models.c_str(), nullptr) ||
        !CopyFileW((TestDir() + L"zephsim\\xppsim.ini").c_str(), (models + L"\\xppsim.ini").c_str(), FALSE))
      return ::testing::AssertionFailure() << "cannot stage the module and its models";
    if (!deviceTable.SetString(models) || !port.SetString(Widen(world.Setting())) ||
        !trace.Apply(install.TraceLog()) || !zephFlags.Delete() ||
        !path.SetString(install.Dir().substr(0, install.Dir().size() - 1)))
      return ::testing::AssertionFailure() << "cannot write the driver layer's settings";
    for (const char* request : requests) world.Do(request);
    return ::testing::AssertionSuccess();
  }
  void Finish() {
    if (main.Attached() && main.Running()) {
      if (HWND window = main.Window()) PostMessageA(window, WM_CLOSE, 0, 0);
      EXPECT_TRUE(main.WaitExit(30000).has_value()) << "the main process outlived its client";
    }
    main.Forget();
    world.Stop();
  }

  sim::World world;
  Install install;
  MainProcess main;
  RegValueGuard deviceTable{HKEY_LOCAL_MACHINE, kZephKey, L"DeviceTable"};
  RegValueGuard port{HKEY_LOCAL_MACHINE, kZephKey, L"SimulatedDevicePort"};
  RegValueGuard path{HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZEPH", L"Path"};
  TraceSettings trace;
  RegValueGuard zephFlags{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
};

}  // namespace zephtest::e2e
