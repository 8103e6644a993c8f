// Report-protocol devices end to end: simulated devices in a ZEPHSIM world,
// the real main process with ZEPHXPP.DLL in a test install whose device
// models are the simulated devices' own, and a client program that talks to
// them through ZEPHAPI.dll.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "E2eHarness.h"
#include "QdFunctions.h"
#include "SimHarness.h"

using namespace zephtest;
using namespace zephtest::e2e;

namespace {

class NoInheritedStreams : public ::testing::Environment {
 public:
  void SetUp() override { KeepStandardStreamsToThisProcess(); }
};
::testing::Environment* const g_streams = ::testing::AddGlobalTestEnvironment(new NoInheritedStreams);

constexpr ULONG kGetRegister = 0x11;
constexpr ULONG kSetRegister = 0x12;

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
    for (const char* file : {"xppmouse.sim", "xppparent.sim", "xppunknown.sim", "xppsilent.sim", "xppgamer.sim"})
      ASSERT_TRUE(world_.Load(file)) << file;
    ASSERT_TRUE(install_.ok());
    ASSERT_TRUE(CopyFileW((ProductDir() + L"ZEPHXPP.dll").c_str(), (install_.Dir() + L"ZEPHXPP.DLL").c_str(), FALSE));
    // The models of the simulated devices, where the main process reads them.
    const std::wstring models = install_.Dir() + L"Devices";
    ASSERT_TRUE(CreateDirectoryW(models.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((TestDir() + L"zephsim\\xppsim.ini").c_str(), (models + L"\\xppsim.ini").c_str(), FALSE));
    ASSERT_TRUE(deviceTable_.SetString(models));
    ASSERT_TRUE(port_.SetString(Widen(world_.Setting())));
    ASSERT_TRUE(level_.SetDword(0xFFFFFFFF));
    ASSERT_TRUE(traceFlags_.SetDword(2));
    ASSERT_TRUE(logFile_.SetString(install_.TraceLog()));
    ASSERT_TRUE(ts_.SetDword(0x6));
    ASSERT_TRUE(zephFlags_.Delete());
  }
  void TearDown() override {
    if (client_) client_->Quit();
    client_.reset();
    if (main_.Attached() && main_.Running()) {
      if (HWND window = main_.Window()) PostMessageA(window, WM_CLOSE, 0, 0);
      EXPECT_TRUE(main_.WaitExit(30000).has_value()) << "the main process outlived its client";
    }
    main_.Forget();
    world_.Stop();
  }

  // The client, its main process, and the registrations that follow
  // devices: arrival, removal and unknown devices.
  void Start() {
    client_ = std::make_unique<Client>();
    ASSERT_TRUE(client_->Start(install_));
    ASSERT_EQ(client_->LoadAndOpen(), "") << install_.Trace();
    ASSERT_TRUE(main_.Attach()) << install_.Trace();
    for (QD_EVENT type : {QD_EVENT_DEVICE_ARRIVAL, QD_EVENT_DEVICE_REMOVAL, QD_EVENT_UNKNOWN_DEVICE})
      ASSERT_EQ(Value(client_->Do("register 0 " + Num(type) + " 0"), "status"), QD_SUCCESS);
  }

  // The client's events, "type:duid:param:extra" each.
  std::vector<std::string> Events() {
    const Fields f = client_->Do("events");
    std::vector<std::string> out;
    for (ULONGLONG i = 0; i < Value(f, "count"); ++i) out.push_back(Text(f, "e" + std::to_string(i)));
    return out;
  }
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
  // The devices arrived so far, by their arrival events, with their info.
  std::vector<Device> Arrived() {
    std::vector<Device> out;
    for (ULONGLONG duid : Params(QD_EVENT_DEVICE_ARRIVAL))
      out.push_back({duid, client_->Do("infoduid " + Num(duid))});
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
  RegValueGuard level_{HKEY_LOCAL_MACHINE, kZephKey, L"DebugLevel"};
  RegValueGuard traceFlags_{HKEY_LOCAL_MACHINE, kZephKey, L"DebugFlags"};
  RegValueGuard logFile_{HKEY_LOCAL_MACHINE, kZephKey, L"DebugLogFile"};
  RegValueGuard ts_{HKEY_CURRENT_USER, L"SOFTWARE\\Tarvello", L"TsZeph"};
  RegValueGuard zephFlags_{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
  RegValueGuard driverType_{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  RegValueGuard settingsCleared_{HKEY_CURRENT_USER, kZephKey, L"MouseSettingsCleared"};
};

TEST_F(XppE2E, AMousePluggedBeforeTheStartArrivesOnceWithItsIdentityAndGoesOnUnplug) {
  world_.Do("plug xppmouse");
  Start();
  const QD_DUID mouse = WaitForDevice("XPM-0001");
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("XPPEnumerateDevices - Exit."); })) << install_.Trace();
  const std::vector<Device> arrived = Arrived();
  ASSERT_EQ(arrived.size(), 1u) << "its two collections make one device; usage 4 and the mouse collection none";
  EXPECT_EQ(Text(arrived[0].info, "id"), "H2F1D_C101_12");
  EXPECT_EQ(Value(arrived[0].info, "type"), QD_DEVICETYPE_MOUSE);
  EXPECT_EQ(Value(arrived[0].info, "model"), 0x01000B01u);
  EXPECT_EQ(Text(client_->Do("name " + Num(mouse)), "name"), "Sim_Report_Mouse") << install_.Trace();
  EXPECT_TRUE(install_.TraceHas("Found eWeave Step4 QJ collection.")) << install_.Trace();
  EXPECT_TRUE(install_.TraceHas("XPPProcessHidDevice - not all collections present yet"))
      << "the first collection alone leaves the device incomplete";

  world_.Do("unplug xppmouse");
  EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_DEVICE_REMOVAL) == std::vector<ULONGLONG>{mouse}; }))
      << install_.Trace();
}

TEST_F(XppE2E, AMousePluggedWhileRunningArrivesAndADeclaredChildFollowsUnderTheParentsName) {
  Start();
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("XPPEnumerateDevices - Exit."); })) << install_.Trace();
  EXPECT_TRUE(Arrived().empty());
  world_.Do("plug xppparent");
  const QD_DUID parent = WaitForDevice("XPP-0002");
  const QD_DUID child = WaitForDevice("MSE:XPP-0002");
  EXPECT_EQ(Value(client_->Do("infoduid " + Num(child)), "model"), 0x01000B03u);
  EXPECT_EQ(Arrived().size(), 2u);
  // The child announces itself before its own declared children are looked at.
  EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("XPPCreateChildDevice - Child model 0x01000B02 of"); }))
      << "the child's own declared child is its parent's model: refused\n" << install_.Trace();
  EXPECT_TRUE(install_.TraceHas("XPPCreateChildDevice - Child model 0x01000B7F not found.")) << install_.Trace();

  world_.Do("plug xppmouse");
  WaitForDevice("XPM-0001");
  EXPECT_EQ(Arrived().size(), 3u);
  world_.Do("unplug xppparent");
  EXPECT_TRUE(WaitFor([&] {
    auto removed = Params(QD_EVENT_DEVICE_REMOVAL);
    return std::count(removed.begin(), removed.end(), parent) == 1 && std::count(removed.begin(), removed.end(), child) == 1;
  })) << install_.Trace();
}

TEST_F(XppE2E, RegistrationsWriteTheReportRegisterExactlyOnceAndTheMousesReportsReachTheClient) {
  world_.Do("plug xppmouse");
  Start();
  const QD_DUID mouse = WaitForDevice("XPM-0001");
  world_.Do("writes xppmouse clear");

  const Fields hscroll = Register(mouse, QD_EVENT_MOUSE_H_SCROLL);
  ASSERT_EQ(Value(hscroll, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(WriteHex("xppmouse"), (std::vector<std::string>{"10008100000000", "10008000200000"}));
  // A second registration, delivered to another callback: nothing to write.
  const Fields again = client_->Do("registerx " + Num(mouse) + " " + Num(QD_EVENT_MOUSE_H_SCROLL) + " 0 " +
                                   Num(QD_EVENT_FLAG_CALLBACK) + " 7");
  ASSERT_EQ(Value(again, "status"), QD_SUCCESS);
  EXPECT_EQ(WriteHex("xppmouse").size(), 2u) << "registering again writes nothing";
  // The mouse class takes no client registration for extra buttons.
  const Fields extra = client_->Do("register " + Num(mouse) + " " + Num(QD_EVENT_MOUSE_EXTRA_BUTTONS) + " 0x30000");
  EXPECT_EQ(Value(extra, "status"), QD_INVALID_EVENT);
  EXPECT_EQ(WriteHex("xppmouse").size(), 2u);
  ASSERT_EQ(Value(Register(mouse, QD_EVENT_MOUSE_STATUS), "status"), QD_SUCCESS);
  EXPECT_EQ(WriteHex("xppmouse").back(), "10008000200200") << "the status bit of a mouse";

  world_.Do("wheel xppmouse 0 3");
  world_.Do("wheel xppmouse 0 -2");
  world_.Do("send xppmouse 10000800000100");
  ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_MOUSE_STATUS, mouse).size() == 1; })) << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_MOUSE_H_SCROLL, mouse), (std::vector<ULONGLONG>{0x30000, 0xFFFE0000}))
      << "the roller parameter";
  EXPECT_EQ(Params(QD_EVENT_MOUSE_STATUS, mouse), (std::vector<ULONGLONG>{0x10100})) << "user-interface state 1";

  // The last unregistration of the horizontal scroll takes its bit away.
  world_.Do("writes xppmouse clear");
  ASSERT_EQ(Value(client_->Do("unregister " + Text(hscroll, "handle")), "status"), QD_SUCCESS);
  EXPECT_TRUE(WriteHex("xppmouse").empty()) << "one registration is left";
  ASSERT_EQ(Value(client_->Do("unregister " + Text(again, "handle")), "status"), QD_SUCCESS);
  EXPECT_EQ(WriteHex("xppmouse"), (std::vector<std::string>{"10008100000000", "10008000000200"}))
      << install_.Trace();
}

TEST_F(XppE2E, ClientRegisterRequestsGiveTheExactReportsAndTheRefusedOnesReachNothing) {
  world_.Do("plug xppmouse");
  Start();
  const QD_DUID mouse = WaitForDevice("XPM-0001");
  world_.Do("writes xppmouse clear");

  Fields f = RegIo(mouse, kSetRegister, 0x01, 0, "010203");
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  f = RegIo(mouse, kGetRegister, 0x07, 0, "000000");
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(f, "data"), "073000");
  EXPECT_EQ(WriteHex("xppmouse"), (std::vector<std::string>{"10008001010203", "10008107000000"}));

  world_.Do("writes xppmouse clear");
  f = RegIo(mouse, kSetRegister, 0x01, 0, "400000", "f00000");
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS);
  EXPECT_EQ(WriteHex("xppmouse"), (std::vector<std::string>{"10008101000000", "10008001410203"}))
      << "a masked write reads, then writes the merged value";

  // 0x0F is in the model but not on the device: the 1.0 error comes back.
  world_.Do("writes xppmouse clear");
  f = RegIo(mouse, kSetRegister, 0x0F, 1, "aabbcc");
  EXPECT_EQ(Value(f, "status"), QD_DEVICE_NOT_CAPABLE);
  EXPECT_EQ(Text(f, "data"), "0f0200") << "the answer from its byte 4 on";
  EXPECT_EQ(WriteHex("xppmouse"), (std::vector<std::string>{"1000800faabbcc"}));

  world_.Do("writes xppmouse clear");
  EXPECT_EQ(Value(RegIo(mouse, kSetRegister, 0xA2, 0, std::string(32, '1')), "status"), QD_INVALID_FUNCTION)
      << "a read-only register";
  EXPECT_EQ(Value(RegIo(mouse, kGetRegister, 0xA0, 0, std::string(32, '0')), "status"), QD_INVALID_FUNCTION)
      << "a write-only register";
  EXPECT_EQ(Value(RegIo(mouse, kGetRegister, 0x07, 0, "0000"), "status"), QD_INVALID_PARAMETER)
      << "fewer bytes than the register has";
  EXPECT_TRUE(WriteHex("xppmouse").empty());
}

TEST_F(XppE2E, TheModelsResponseTimeOutPacesTheWritesToASilentDevice) {
  world_.Do("plug xppsilent");
  Start();
  const QD_DUID mouse = WaitForDevice("XPS-0004");
  world_.Do("writes xppsilent clear");
  world_.Do("fault xppsilent 3 silence");
  const Fields f = RegIo(mouse, kGetRegister, 0x07, 0, "000000");
  EXPECT_EQ(Value(f, "status"), QD_TIMEOUT);
  const std::vector<Write> writes = Writes("xppsilent");
  ASSERT_EQ(writes.size(), 3u) << "the model's two retries";
  // ZEPHSIM stamps a write when its reader wakes for it; a late wake for
  // one write can take a few milliseconds off the gap that follows.
  for (size_t i = 1; i < writes.size(); ++i) EXPECT_GE(writes[i].ms - writes[i - 1].ms, 90.0) << i;
  for (size_t i = 1; i < writes.size(); ++i) EXPECT_LT(writes[i].ms - writes[i - 1].ms, 2500.0) << "not the default 3 s";
}

TEST_F(XppE2E, ADeviceWhoseHandleNoticeIsLostIsRemovedAtTheEndOfTheNextPass) {
  world_.Do("plug xppmouse");
  Start();
  const QD_DUID mouse = WaitForDevice("XPM-0001");
  world_.Do("unplug xppmouse unnoticed");
  // Its reader ends on the broken collections; nothing else removes it.
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("XPPReadThread - Exit."); })) << install_.Trace();
  EXPECT_TRUE(Params(QD_EVENT_DEVICE_REMOVAL).empty());
  // The next pass, brought by another device's arrival, no longer finds it.
  world_.Do("plug xppsilent");
  WaitForDevice("XPS-0004");
  EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_DEVICE_REMOVAL) == std::vector<ULONGLONG>{mouse}; }))
      << install_.Trace();
  EXPECT_FALSE(install_.TraceHas("XPPTerminatorThread - CALLING REMOVAL")) << "not removed by its handle";
}

TEST_F(XppE2E, AMouseWithBatteryAndChannelReportsAndItsSettingsReachTheDevice) {
  world_.Do("plug xppgamer");
  Start();
  const QD_DUID mouse = WaitForDevice("XPG-0005");
  // The main process's own battery registration at the start: battery,
  // channel and mouse status in one masked write, read first.
  ASSERT_TRUE(WaitFor([&] {
    const auto w = WriteHex("xppgamer");
    return std::find(w.begin(), w.end(), "10018000100300") != w.end();
  })) << install_.Trace();
  std::vector<std::string> writes = WriteHex("xppgamer");
  EXPECT_EQ(std::count_if(writes.begin(), writes.end(), [](const std::string& h) { return h.rfind("10018000", 0) == 0; }),
            1);
  EXPECT_EQ(*(std::find(writes.begin(), writes.end(), "10018000100300") - 1), "10018100000000");
  world_.Do("writes xppgamer clear");

  // A client's status registration finds the bits set; move and wheel are
  // other modules' events.
  const Fields status = Register(mouse, QD_EVENT_MOUSE_STATUS);
  ASSERT_EQ(Value(status, "status"), QD_SUCCESS) << install_.Trace();
  for (QD_EVENT type : {QD_EVENT_MOUSE_MOVE, QD_EVENT_MOUSE_WHEEL}) Register(mouse, type);
  EXPECT_TRUE(WriteHex("xppgamer").empty()) << "nothing to write";

  // Settings: the sensor resolution in the long register, the report rate.
  Fields f = client_->Do("control " + Num(mouse) + " " + Num(QD_SET_MOUSE_SENSOR_RESOLUTION) + " 0800000040060000");
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  f = client_->Do("control " + Num(mouse) + " " + Num(QD_GET_MOUSE_REPORT_RATE) + " 0800000000000000");
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(f, "data"), "0800000003000000");
  f = client_->Do("control " + Num(mouse) + " " + Num(QD_SET_MOUSE_REPORT_RATE) + " 0800000009000000");
  EXPECT_EQ(Value(f, "status"), QD_INVALID_PARAMETER);
  // A rate written is passed on to the mouse's other modules, from inside
  // the main process.
  f = client_->Do("control " + Num(mouse) + " " + Num(QD_SET_MOUSE_REPORT_RATE) + " 0800000004000000");
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(WriteHex("xppgamer"), (std::vector<std::string>{"10018363000000", "1101826382000000000000000000000000000000",
                                                           "10018164000000", "10018064040000"}));
}

TEST_F(XppE2E, ProfileAndGestureReportsOfTheMousesIndexReachTheClient) {
  world_.Do("plug xppgamer");
  Start();
  const QD_DUID mouse = WaitForDevice("XPG-0005");
  ASSERT_EQ(Value(Register(mouse, QD_EVENT_MOUSE_STATUS), "status"), QD_SUCCESS);
  world_.Do("writes xppgamer clear");
  ASSERT_EQ(Value(Register(mouse, QD_EVENT_MOUSE_GESTURE), "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(WriteHex("xppgamer"), (std::vector<std::string>{"10018100000000", "10018000100301"}))
      << "the gesture bit, the others as read";

  world_.Do("send xppgamer 10016000010000");  // a profile report with a byte set: nothing
  world_.Do("send xppgamer 10016000000000");
  world_.Do("send xppgamer 1002650500");      // another index: dropped
  world_.Do("send xppgamer 1000650500");      // index 0: every mouse's
  world_.Do("send xppgamer 100165032a3412");
  ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_MOUSE_GESTURE, mouse).size() == 2; })) << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_MOUSE_GESTURE, mouse), (std::vector<ULONGLONG>{5, 0x1234010A}));
  EXPECT_EQ(Params(QD_EVENT_MOUSE_STATUS, mouse), (std::vector<ULONGLONG>{0x101}));
}

TEST_F(XppE2E, AMakerDeviceHeldByAnotherProgramWithNoModelIsReportedUnknownOnceAcrossPasses) {
  Start();
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("XPPEnumerateDevices - Exit."); })) << install_.Trace();
  world_.Do("fault xppunknown 1000 deny");
  world_.Do("plug xppunknown");
  ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_UNKNOWN_DEVICE).size() == 1; })) << install_.Trace();
  // More passes: a plug and an unplug each bring one.
  world_.Do("plug xppmouse");
  WaitForDevice("XPM-0001");
  world_.Do("unplug xppmouse");
  ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_DEVICE_REMOVAL).size() == 1; }));
  world_.Do("plug xppmouse");
  ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_DEVICE_ARRIVAL).size() == 2; })) << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_UNKNOWN_DEVICE).size(), 1u) << install_.Trace();
  EXPECT_TRUE(install_.TraceHas("XPPAnalyzeLockedHidDevice - unknown product 0xC1EE")) << install_.Trace();
}

}  // namespace
