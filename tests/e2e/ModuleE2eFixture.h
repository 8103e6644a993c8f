// The frame of a device module's end-to-end tests: simulated devices in a
// ZEPHSIM world, the real main process with the module's DLLs in a test
// install whose device models are the simulated devices' own, and a client
// program that talks to them through ZEPHAPI.dll. A module's fixture names
// its world's description files, its DLLs and its model files, and adds
// what its tests ask of the world.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "E2eHarness.h"
#include "SimHarness.h"

namespace zephtest::e2e {

class NoInheritedStreams : public ::testing::Environment {
 public:
  void SetUp() override { KeepStandardStreamsToThisProcess(); }
};
inline ::testing::Environment* const g_noInheritedStreams =
    ::testing::AddGlobalTestEnvironment(new NoInheritedStreams);

class ModuleE2E : public ::testing::Test {
 protected:
  // The world's description files, the module DLLs (built as <name>.dll,
  // installed as <name>.DLL) and the model files of the test directory's
  // zephsim folder.
  ModuleE2E(std::vector<std::string> worlds, std::vector<std::wstring> modules, std::vector<std::wstring> models)
      : worlds_(std::move(worlds)), modules_(std::move(modules)), models_(std::move(models)) {}

  void SetUp() override {
    ASSERT_FALSE(SharedMemoryExists()) << "another process still holds QD_ZEPH_SharedGblMem";
    ASSERT_TRUE(world_.Start());
    for (const std::string& file : worlds_) ASSERT_TRUE(world_.Load(file)) << file;
    ASSERT_TRUE(install_.ok());
    for (const std::wstring& module : modules_) {
      const std::wstring built = ProductDir() + module + L".dll", installed = install_.Dir() + module + L".DLL";
      ASSERT_TRUE(CopyFileW(built.c_str(), installed.c_str(), FALSE)) << Narrow(module);
    }
    // The models of the simulated devices, where the main process reads them.
    const std::wstring folder = install_.Dir() + L"Devices";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    for (const std::wstring& ini : models_)
      ASSERT_TRUE(CopyFileW((TestDir() + L"zephsim\\" + ini).c_str(), (folder + L"\\" + ini).c_str(), FALSE))
          << Narrow(ini);
    ASSERT_TRUE(deviceTable_.SetString(folder));
    ASSERT_TRUE(port_.SetString(Widen(world_.Setting())));
    ASSERT_TRUE(trace_.Apply(install_.TraceLog()));
    ASSERT_TRUE(zephFlags_.Delete());
  }
  void TearDown() override {
    Stop();
    world_.Stop();
  }
  // Ends the client and, after it, the main process; the world goes on.
  void Stop() {
    if (client_) client_->Quit();
    client_.reset();
    if (main_.Attached() && main_.Running()) {
      if (HWND window = main_.Window()) PostMessageA(window, WM_CLOSE, 0, 0);
      EXPECT_TRUE(main_.WaitExit(30000).has_value()) << "the main process outlived its client";
    }
    main_.Forget();
  }

  // The client, its main process, and the client's registrations of these
  // global events.
  void StartRegistering(std::initializer_list<QD_EVENT> events) {
    client_ = std::make_unique<Client>();
    ASSERT_TRUE(client_->Start(install_));
    ASSERT_EQ(client_->LoadAndOpen(), "") << install_.Trace();
    ASSERT_TRUE(main_.Attach()) << install_.Trace();
    for (QD_EVENT type : events) ASSERT_EQ(Value(client_->Do("register 0 " + Num(type) + " 0"), "status"), QD_SUCCESS);
    // A device is listed before its arrival goes out: one listed now may
    // have arrived before the registrations, one listed later cannot.
    early_ = ListedNames();
  }

  // The client's events, "type:duid:param:extra" each.
  std::vector<std::string> Events() {
    const Fields f = client_->Do("events");
    std::vector<std::string> out;
    for (ULONGLONG i = 0; i < Value(f, "count"); ++i) out.push_back(Text(f, "e" + std::to_string(i)));
    return out;
  }
  // The parameters of the client's events of a type (of one device, or of
  // any).
  std::vector<ULONGLONG> Params(QD_EVENT type, QD_DUID duid = ~0ull) {
    std::vector<ULONGLONG> out;
    const std::string prefix = Fixed(type) + ":";
    for (const std::string& e : Events()) {
      if (e.rfind(prefix, 0) != 0) continue;
      const size_t a = e.find(':'), b = e.find(':', a + 1), c = e.find(':', b + 1);
      if (duid != ~0ull && strtoull(e.substr(a + 1, b - a - 1).c_str(), nullptr, 16) != duid) continue;
      out.push_back(strtoull(e.substr(b + 1, c - b - 1).c_str(), nullptr, 16));
    }
    return out;
  }
  // The one device of this persistent name, by its arrival event; a device
  // the client listed right after its registrations may instead be found in
  // the list: a loaded machine can let the module's enumeration overtake the
  // registration, and nothing tells that client of the device again.
  QD_DUID WaitForDevice(const std::string& persistentName) {
    QD_DUID found = QD_INVALID_DUID_VALUE;
    const bool early = early_.count(persistentName) != 0;
    EXPECT_TRUE(WaitFor([&] {
      for (ULONGLONG duid : Params(QD_EVENT_DEVICE_ARRIVAL))
        if (Text(client_->Do("infoduid " + Num(duid)), "name") == persistentName) found = duid;
      if (found == QD_INVALID_DUID_VALUE && early) {
        const auto listed = ListedNames();
        if (const auto it = listed.find(persistentName); it != listed.end()) found = it->second;
      }
      return found != QD_INVALID_DUID_VALUE;
    })) << persistentName << "\n" << install_.Trace();
    return found;
  }
  // The DUIDs of the devices that arrived: by their arrival events, after
  // those the client listed right after its registrations and has no
  // arrival of (theirs may have gone out before the registrations).
  std::vector<QD_DUID> ArrivedDuids() {
    const std::vector<ULONGLONG> events = Params(QD_EVENT_DEVICE_ARRIVAL);
    std::vector<QD_DUID> out;
    for (const auto& [name, duid] : early_)
      if (std::find(events.begin(), events.end(), duid) == events.end()) out.push_back(duid);
    out.insert(out.end(), events.begin(), events.end());
    return out;
  }
  // The client's device list: persistent names and DUIDs.
  std::map<std::string, QD_DUID> ListedNames() {
    std::map<std::string, QD_DUID> out;
    Fields step = client_->Do("first");
    for (int n = 0; n < 64 && Value(step, "status") == QD_SUCCESS && Value(step, "pos") != QD_INVALID_POS; ++n) {
      const Fields info = client_->Do("info " + Num(Value(step, "pos")));
      if (Value(info, "status") == QD_SUCCESS) out[Text(info, "name")] = Value(info, "duid");
      step = client_->Do("next " + Num(Value(step, "pos")));
    }
    return out;
  }

  sim::World world_;
  Install install_;
  std::unique_ptr<Client> client_;
  MainProcess main_;
  RegValueGuard deviceTable_{HKEY_LOCAL_MACHINE, kZephKey, L"DeviceTable"};
  RegValueGuard port_{HKEY_LOCAL_MACHINE, kZephKey, L"SimulatedDevicePort"};
  TraceSettings trace_;
  RegValueGuard zephFlags_{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};

 private:
  std::vector<std::string> worlds_;
  std::vector<std::wstring> modules_, models_;
  std::map<std::string, QD_DUID> early_;  // listed once the registrations were made
};

}  // namespace zephtest::e2e
