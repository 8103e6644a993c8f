// The one world and driver of the device test program: ZEPHSIM's gaming
// mice with their onboard memory (pvlensa, pvolder, pvmarbeck and its
// wireless link pvmarbeckw behind xpprcv), the real main process with
// ZEPHXPP.DLL in a test install, and this process a client of it through
// the older line's binding, loaded from the folder "Path" names.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

#include "DrvApi.h"
#include "E2eHarness.h"
#include "SimHarness.h"

namespace pvtest {

using namespace zephtest;
using namespace zephtest::e2e;

struct SimMouse {
  const char* device;
  QD_DEVICE_MODEL model;
};
inline constexpr SimMouse kMice[] = {
    {"pvlensa", 0x010000C5}, {"pvolder", 0x01000086}, {"pvmarbeck", 0x010000AB}, {"pvmarbeckw", 0x010000AA}};

class DriverWorld : public ::testing::Environment {
 public:
  void SetUp() override {
    KeepStandardStreamsToThisProcess();
    ASSERT_FALSE(SharedMemoryExists()) << "another process still holds QD_ZEPH_SharedGblMem";
    ASSERT_TRUE(world.Start());
    for (const char* file : {"pvlensa.sim", "pvolder.sim", "pvmarbeck.sim", "pvmarbeckw.sim", "xpprcv.sim"})
      ASSERT_TRUE(world.Load(file)) << file;
    ASSERT_TRUE(install.ok());
    ASSERT_TRUE(CopyFileW((ProductDir() + L"ZEPHXPP.dll").c_str(), (install.Dir() + L"ZEPHXPP.DLL").c_str(), FALSE));
    const std::wstring models = install.Dir() + L"Devices";
    ASSERT_TRUE(CreateDirectoryW(models.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((TestDir() + L"zephsim\\xppsim.ini").c_str(), (models + L"\\xppsim.ini").c_str(), FALSE));
    ASSERT_TRUE(deviceTable.SetString(models));
    ASSERT_TRUE(port.SetString(Widen(world.Setting())));
    ASSERT_TRUE(trace.Apply(install.TraceLog()));
    ASSERT_TRUE(zephFlags.Delete());
    ASSERT_TRUE(path.SetString(install.Dir().substr(0, install.Dir().size() - 1)));
    for (const char* plug : {"plug pvlensa", "plug pvolder", "plug pvmarbeck", "plug xpprcv", "pair xpprcv 1 pvmarbeckw"})
      world.Do(plug);
    ASSERT_TRUE(DrvApi_Open()) << install.Trace();
    ASSERT_TRUE(main.Attach()) << install.Trace();
    // Every mouse and pvlensa's display child known to the driver.
    ASSERT_TRUE(WaitFor([&] { return Scan() && duids.size() == 4 && displays == 1; }))
        << "mice " << duids.size() << ", displays " << displays << "\n" << install.Trace();
  }
  void TearDown() override {
    DrvApi_Unload();
    if (main.Attached() && main.Running()) {
      if (HWND window = main.Window()) PostMessageA(window, WM_CLOSE, 0, 0);
      EXPECT_TRUE(main.WaitExit(30000).has_value()) << "the main process outlived its client";
    }
    main.Forget();
    world.Stop();
  }

  // The driver's devices: the mice by their simulated names.
  bool Scan() {
    duids.clear();
    displays = 0;
    QD_POSITION pos = 0;
    for (QD_STATUS s = PQD_GetFirstDevicePosition(&pos); s == QD_SUCCESS && pos != static_cast<QD_POSITION>(-1);
         s = PQD_GetNextDevicePosition(&pos)) {
      QD_DEVICEINFO info = {};
      info.Size = QD_DEVICEINFO_SIZE_BASE;
      if (PQD_GetDeviceInfo(pos, &info) != QD_SUCCESS) continue;
      if (info.DeviceType == 4) ++displays;
      for (const SimMouse& m : kMice)
        if (info.Model == m.model) duids[m.device] = info.DUID;
    }
    return true;
  }

  sim::World world;
  Install install;
  MainProcess main;
  std::map<std::string, QD_DUID> duids;
  int displays = 0;
  RegValueGuard deviceTable{HKEY_LOCAL_MACHINE, kZephKey, L"DeviceTable"};
  RegValueGuard port{HKEY_LOCAL_MACHINE, kZephKey, L"SimulatedDevicePort"};
  RegValueGuard path{HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZEPH", L"Path"};
  TraceSettings trace;
  RegValueGuard zephFlags{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
  RegValueGuard driverType{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  RegValueGuard settingsCleared{HKEY_CURRENT_USER, kZephKey, L"MouseSettingsCleared"};
};

DriverWorld& Driver();

}  // namespace pvtest
