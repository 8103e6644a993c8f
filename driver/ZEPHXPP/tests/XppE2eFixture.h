// The fixture of the report-protocol module's end-to-end tests: simulated
// devices in a ZEPHSIM world, the real main process with ZEPHXPP.DLL in a
// test install whose device models are the simulated devices' own, and a
// client program that talks to them through ZEPHAPI.dll.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "E2eHarness.h"
#include "QdFunctions.h"
#include "SimHarness.h"

namespace xppe2e {

using namespace zephtest;
using namespace zephtest::e2e;


class NoInheritedStreams : public ::testing::Environment {
 public:
  void SetUp() override { KeepStandardStreamsToThisProcess(); }
};
inline ::testing::Environment* const g_streams = ::testing::AddGlobalTestEnvironment(new NoInheritedStreams);

inline constexpr ULONG kGetRegister = 0x11;
inline constexpr ULONG kSetRegister = 0x12;

struct Device {
  QD_DUID duid;
  Fields info;
};

struct Write {
  double ms;
  std::string hex;
};

class XppE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(SharedMemoryExists()) << "another process still holds QD_ZEPH_SharedGblMem";
    ASSERT_TRUE(world_.Start());
    for (const char* file : {"xppmouse.sim", "xppparent.sim", "xppunknown.sim", "xppsilent.sim", "xppgamer.sim",
                             "xppkbd.sim", "xppkbdt.sim", "xppkbdb.sim"})
      ASSERT_TRUE(world_.Load(file)) << file;
    ASSERT_TRUE(install_.ok());
    ASSERT_TRUE(CopyFileW((ProductDir() + L"ZEPHXPP.dll").c_str(), (install_.Dir() + L"ZEPHXPP.DLL").c_str(), FALSE));
    // The models of the simulated devices, where the main process reads them.
    const std::wstring models = install_.Dir() + L"Devices";
    ASSERT_TRUE(CreateDirectoryW(models.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((TestDir() + L"zephsim\\xppsim.ini").c_str(), (models + L"\\xppsim.ini").c_str(), FALSE));
    ASSERT_TRUE(deviceTable_.SetString(models));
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

  // The client, its main process, and the registrations that follow
  // devices: arrival, removal, unknown devices and the end of the first
  // enumeration. The main process enumerates as soon as it starts, so a
  // device present then may arrive before the client has registered: as
  // every client does, the fixture asks for the arrival of the devices
  // already present. The debugging module holds the first enumeration open
  // until the registrations are in, so that its end reaches the client; the
  // arrivals asked for after it end with an end of the enumeration of their
  // own, after which nothing of the start-up is still on its way.
  void Start() {
    SetEnvironmentVariableA(DBG_HOLD_ENUMERATION_VARIABLE, "1");
    client_ = std::make_unique<Client>();
    const bool started = client_->Start(install_);
    SetEnvironmentVariableA(DBG_HOLD_ENUMERATION_VARIABLE, nullptr);
    ASSERT_TRUE(started);
    ASSERT_EQ(client_->LoadAndOpen(), "") << install_.Trace();
    ASSERT_TRUE(main_.Attach()) << install_.Trace();
    for (QD_EVENT type : {QD_EVENT_DEVICE_ARRIVAL, QD_EVENT_DEVICE_REMOVAL, QD_EVENT_UNKNOWN_DEVICE,
                          QD_EVENT_ENUMERATION_COMPLETE})
      ASSERT_EQ(Value(client_->Do("register 0 " + Num(type) + " 0"), "status"), QD_SUCCESS);
    DebugModule debug;
    ASSERT_TRUE(WaitFor([&] { return debug.Connect(main_.Pid()); })) << install_.Trace();
    // Refused until the module's own first enumeration has begun.
    ASSERT_TRUE(WaitFor([&] {
      tDbgReply ended;
      debug.Exchange(DBG_CMD_END_ENUMERATION, &ended);
      return ended.Status == QD_SUCCESS;
    })) << install_.Trace();
    debug.Close();
    ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_ENUMERATION_COMPLETE).size() == 1; })) << install_.Trace();
    ASSERT_EQ(Value(client_->Do("control " + Num(QD_GLOBAL_DUID) + " " + Num(QD_FAKE_DEVICE_ARRIVAL) + " -"), "status"),
              QD_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_ENUMERATION_COMPLETE).size() == 2; })) << install_.Trace();
  }

  // The client's events, "type:duid:param:extra" each.
  std::vector<std::string> Events() {
    const Fields f = client_->Do("events");
    std::vector<std::string> out;
    for (ULONGLONG i = 0; i < Value(f, "count"); ++i) out.push_back(Text(f, "e" + std::to_string(i)));
    return out;
  }
  // The device and the parameter of an event.
  static std::pair<ULONGLONG, ULONGLONG> DeviceAndParam(const std::string& e) {
    const size_t a = e.find(':'), b = e.find(':', a + 1), c = e.find(':', b + 1);
    return {strtoull(e.substr(a + 1, b - a - 1).c_str(), nullptr, 16),
            strtoull(e.substr(b + 1, c - b - 1).c_str(), nullptr, 16)};
  }
  std::vector<ULONGLONG> Params(QD_EVENT type, QD_DUID duid = ~0ull) {
    std::vector<ULONGLONG> out;
    const std::string prefix = Fixed(type) + ":";
    for (const std::string& e : Events()) {
      if (e.rfind(prefix, 0) != 0) continue;
      const auto [device, param] = DeviceAndParam(e);
      if (duid == ~0ull || device == duid) out.push_back(param);
    }
    return out;
  }
  // The devices arrived so far, by their arrival events, with their info.
  // A device announced again while present (one found by the first
  // enumeration after the client registered is also in the arrivals asked
  // for in Start) counts once.
  std::vector<Device> Arrived() {
    const std::string arrival = Fixed(QD_EVENT_DEVICE_ARRIVAL) + ":", removal = Fixed(QD_EVENT_DEVICE_REMOVAL) + ":";
    std::vector<Device> out;
    std::vector<ULONGLONG> present;
    for (const std::string& e : Events()) {
      const bool arrived = e.rfind(arrival, 0) == 0;
      if (!arrived && e.rfind(removal, 0) != 0) continue;
      const ULONGLONG duid = DeviceAndParam(e).second;
      const auto at = std::find(present.begin(), present.end(), duid);
      if (!arrived) {
        if (at != present.end()) present.erase(at);
      } else if (at == present.end()) {
        present.push_back(duid);
        out.push_back({duid, client_->Do("infoduid " + Num(duid))});
      }
    }
    return out;
  }
  std::vector<Write> Writes(const std::string& device) {
    std::vector<Write> out;
    for (const std::string& line : world_.Do("writes " + device).lines) {
      const Fields f = Parse(line);
      out.push_back({strtod(Text(f, "t").c_str(), nullptr), Text(f, "hex")});
    }
    return out;
  }
  std::vector<std::string> WriteHex(const std::string& device) {
    std::vector<std::string> out;
    for (const Write& w : Writes(device)) out.push_back(w.hex);
    return out;
  }
  // The one device whose persistent name this is.
  QD_DUID WaitForDevice(const std::string& persistentName) {
    QD_DUID found = QD_INVALID_DUID_VALUE;
    EXPECT_TRUE(WaitFor([&] {
      for (const Device& d : Arrived())
        if (Text(d.info, "name") == persistentName) found = d.duid;
      return found != QD_INVALID_DUID_VALUE;
    })) << persistentName << "\n" << install_.Trace();
    return found;
  }
  Fields RegIo(QD_DUID duid, ULONG function, ULONG address, ULONG flags, const std::string& data,
               const std::string& mask = "") {
    return client_->Do("regio " + Num(duid) + " " + Num(function) + " " + Num(address) + " " + Num(flags) + " " + data +
                       (mask.empty() ? "" : " " + mask));
  }
  Fields Register(QD_DUID duid, QD_EVENT type) { return client_->Do("register " + Num(duid) + " " + Num(type) + " 0"); }

  sim::World world_;
  Install install_;
  std::unique_ptr<Client> client_;
  MainProcess main_;
  RegValueGuard deviceTable_{HKEY_LOCAL_MACHINE, kZephKey, L"DeviceTable"};
  RegValueGuard port_{HKEY_LOCAL_MACHINE, kZephKey, L"SimulatedDevicePort"};
  TraceSettings trace_;
  RegValueGuard zephFlags_{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
  RegValueGuard driverType_{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  RegValueGuard settingsCleared_{HKEY_CURRENT_USER, kZephKey, L"MouseSettingsCleared"};
};

}  // namespace xppe2e
