// VelmarisII over a ZEPHSIM world through the report-protocol module: the
// older line's mice, corded and behind a receiver, plugged before and after
// the program starts, as the driver names them.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>

#include "DrvApi.h"
#include "EventMgr.h"
#include "SimHarness.h"
#include "VelmarisRun.h"

namespace vmtest {
namespace {

class SimWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    KeepStandardStreamsToThisProcess();
    ASSERT_TRUE(stage_.ok());
    ASSERT_TRUE(world_.Start());
    for (const char* file : {"vmmouse86.sim", "vmmouse93.sim", "vmcorded.sim", "vmwireless.sim", "xpprcvch.sim"})
      ASSERT_TRUE(world_.Load(file)) << file;
    const std::wstring dir = stage_.Driver().Dir();
    ASSERT_TRUE(CopyFileW((ProductDir() + L"ZEPHXPP.dll").c_str(), (dir + L"ZEPHXPP.DLL").c_str(), FALSE));
    const std::wstring models = dir + L"Devices";
    ASSERT_TRUE(CreateDirectoryW(models.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((TestDir() + L"zephsim\\xppsim.ini").c_str(), (models + L"\\xppsim.ini").c_str(), FALSE));
    ASSERT_TRUE(deviceTable_.SetString(models));
    ASSERT_TRUE(port_.SetString(Widen(world_.Setting())));
    ASSERT_TRUE(scanWait_.SetDword(500));
    ASSERT_TRUE(seen_.Delete());
    SetEnvironmentVariableW(L"VMTEST_REAL_ZEPHAPI", stage_.RealLibrary().c_str());
  }
  void TearDown() override {
    DrvApi_Unload();
    EndMainProcess(main_, true);
    world_.Stop();
  }

  // The driver's devices by name, as this process sees them.
  std::map<std::string, QD_DEVICEINFO> Devices() {
    std::map<std::string, QD_DEVICEINFO> out;
    QD_POSITION pos = QD_INVALID_POS;
    for (QD_STATUS s = PQD_GetFirstDevicePosition(&pos); s == QD_SUCCESS && pos != QD_INVALID_POS;
         s = PQD_GetNextDevicePosition(&pos)) {
      QD_DEVICEINFO info = {};
      info.Size = QD_DEVICEINFO_SIZE_BASE;
      if (PQD_GetDeviceInfo(pos, &info) == QD_SUCCESS) out[info.sName] = info;
    }
    return out;
  }
  QD_DUID WaitForDevice(const std::string& name) {
    QD_DUID duid = QD_INVALID_DUID_VALUE;
    EXPECT_TRUE(WaitFor([&] {
      const auto devices = Devices();
      auto it = devices.find(name);
      if (it != devices.end()) duid = it->second.DUID;
      return duid != QD_INVALID_DUID_VALUE;
    })) << name << "\n" << stage_.Driver().Trace();
    return duid;
  }

  Stage stage_;
  datatest::Installation installation_;
  sim::World world_;
  MainProcess main_;
  RegValueGuard deviceTable_{HKEY_LOCAL_MACHINE, kZephKey, L"DeviceTable"};
  RegValueGuard port_{HKEY_LOCAL_MACHINE, kZephKey, L"SimulatedDevicePort"};
  RegValueGuard scanWait_{HKEY_LOCAL_MACHINE, kZephKey, L"ReceiverScanWait"};
  RegValueGuard seen_{HKEY_CURRENT_USER, velmarisii::kInfoKey, velmarisii::kSeenModelsValue};
  RegValueGuard driverType_{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  RegValueGuard settingsCleared_{HKEY_CURRENT_USER, kZephKey, L"MouseSettingsCleared"};
};

TEST_F(SimWorld, MicePluggedBeforeAndAfterStartUp) {
  world_.Do("plug vmmouse86");
  world_.Do("plug vmcorded");
  ASSERT_TRUE(DrvApi_Open());
  const QD_DUID mouse86 = WaitForDevice("VMM-0086");
  const QD_DUID corded = WaitForDevice("SN:1023-AB-CD-EF-01");
  VelmarisRun run(stage_);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.WaitForStarted()) << run.Log();
  ASSERT_TRUE(WaitForStatusRegistrations(run, 2)) << run.Log();
  // After start-up: the wireless link of the same mouse behind its
  // receiver, and another corded mouse.
  world_.Do("pair xpprcvch 1 vmwireless");
  world_.Do("plug xpprcvch");
  const QD_DUID wireless = WaitForDevice("SN:10AA-AB-CD-EF-01");
  const QD_DUID receiver = WaitForDevice("XPR-0041");
  ASSERT_TRUE(WaitForStatusRegistrations(run, 3)) << run.Log();
  world_.Do("plug vmmouse93");
  const QD_DUID mouse93 = WaitForDevice("VMM-0093");
  ASSERT_TRUE(WaitForStatusRegistrations(run, 4)) << run.Log();
  run.PostAndSync(WM_NULL, 0, 0);
  for (QD_DUID duid : {mouse86, corded, mouse93}) {
    EXPECT_EQ(ObjectsMadeFor(run, duid), 1u) << Hex64(duid) << "\n" << run.Log();
    EXPECT_EQ(StatusRegistrations(run, duid), 1u) << Hex64(duid);
  }
  // The wireless link joins the cable's object: registered, no object.
  EXPECT_EQ(ObjectsMadeFor(run, wireless), 0u) << run.Log();
  EXPECT_EQ(StatusRegistrations(run, wireless), 1u);
  EXPECT_EQ(ObjectsMadeFor(run, receiver), 0u);
  EXPECT_EQ(StatusRegistrations(run, receiver), 0u);
  // In order of first arrival; the two plugged first came in either order.
  const std::wstring seen = SeenModels();
  EXPECT_TRUE(seen == L"1000086,10000ab,10000aa,1000093" || seen == L"10000ab,1000086,10000aa,1000093")
      << Narrow(seen);
  PostMessageW(run.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));

  // The firmware version of the cable's object, from the two instances of
  // its register 0xF1, read through this process's own event manager.
  world_.Do("set vmcorded 0xF1 01 12 00");
  world_.Do("set vmcorded 0xF1 02 00 0A");
  HWND window = CreateWindowExW(0, L"STATIC", L"main", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  velmarisii::tDeviceFolders folders;
  velmarisii::CEventMgr manager;
  manager.Initialize(window, &folders);
  velmarisii::IDevice* device = manager.OnDeviceArrival(corded);
  ASSERT_NE(device, nullptr);
  std::wstring version;
  EXPECT_EQ(device->GetFirmwareVersion(version), QD_SUCCESS);
  EXPECT_EQ(version, L"12.0A");
  manager.Cleanup();
  DestroyWindow(window);
}

}  // namespace
}  // namespace vmtest
