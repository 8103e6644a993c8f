// Report-protocol devices end to end: simulated devices in a ZEPHSIM world,
// the real main process with ZEPHXPP.DLL in a test install whose device
// models are the simulated devices' own, and a client program that talks to
// them through ZEPHAPI.dll.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "E2eHarness.h"
#include "XppDumpNames.h"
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
    for (const char* file : {"xppmouse.sim", "xppparent.sim", "xppunknown.sim", "xppsilent.sim"}) ASSERT_TRUE(world_.Load(file)) << file;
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

// The module's dump records of a mouse: the block, a group for its short and
// one for its long collection, the device tree last; a read buffer holding a
// report with the link-key sub-id is dumped as zeros.
TEST_F(XppE2E, AMousesRecordsFollowItsTableWithTwoCollectionGroupsAndALinkKeyReportShowsAsZeros) {
  world_.Do("plug xppmouse");
  Start();
  for (QD_EVENT type : {QD_EVENT_DEVICE_DUMP, QD_EVENT_ENUMERATION_COMPLETE})
    ASSERT_EQ(Value(Register(0, type), "status"), QD_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("XPPEnumerateDevices - Exit."); })) << install_.Trace();

  // A report with the link-key sub-id on the short collection; the reader
  // traces it cut after its header.
  ASSERT_TRUE(world_.Do("send xppmouse 10004710414243").ok);
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("xrpp read data size   4 is  10 00 47 10"); }))
      << install_.Trace();

  const size_t ended = Params(QD_EVENT_ENUMERATION_COMPLETE).size();
  const size_t before = DumpRecords(*client_).size();
  ASSERT_EQ(Value(client_->Do("control " + Num(QD_GLOBAL_DUID) + " " + Num(QD_FAKE_DEVICE_ARRIVAL) + " -"), "status"),
            QD_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_ENUMERATION_COMPLETE).size() == ended + 1; })) << install_.Trace();
  std::vector<DumpRecord> dump;
  const std::vector<std::vector<BYTE>> all = DumpRecords(*client_);
  for (size_t i = before; i < all.size(); ++i) dump.push_back(SplitDumpRecord(all[i]));

  // The module's records of the mouse: from its first "pXPP->" record to
  // the end of the dump (the mouse is the last device of the list).
  const auto first =
      std::find_if(dump.begin(), dump.end(), [](const DumpRecord& r) { return r.name.rfind("pXPP->", 0) == 0; });
  ASSERT_NE(first, dump.end()) << install_.Trace();
  const std::vector<DumpRecord> xpp(first, dump.end());
  const std::vector<std::string> expected = XppDumpNames({0, 1});
  std::vector<std::string> names;
  for (const DumpRecord& r : xpp) names.push_back(r.name);
  EXPECT_EQ(names, expected) << "the short and the long collection, then the device tree last";

  // Each group's path is the interface path as enumerated: the short
  // collection's and the long one's.
  std::vector<std::string> paths;
  for (const std::string& line : world_.Do("interfaces").lines)
    if (line.find(" device=xppmouse ") != std::string::npos) paths.push_back(Text(Parse(line), "path"));
  const auto path = [&](int slot) {
    for (const DumpRecord& r : xpp)
      if (r.name == "pXPP->pCol[" + std::to_string(slot) + "]->sPath")
        return std::string(reinterpret_cast<const char*>(r.value.data()));
    return std::string();
  };
  for (auto [slot, col] : {std::pair{0, "&col02"}, std::pair{1, "&col03"}}) {
    EXPECT_NE(std::find(paths.begin(), paths.end(), path(slot)), paths.end()) << path(slot);
    EXPECT_NE(path(slot).find(col), std::string::npos) << path(slot);
  }
  for (const DumpRecord& r : xpp) {
    if (r.name == "pXPP->pCol[0]->ReadReport") {
      EXPECT_EQ(r.value, std::vector<BYTE>(128, 0)) << "the read holding the link-key report";
      EXPECT_EQ(r.format, 20);
    }
    if (r.name == "pXPP->ulProductID") EXPECT_EQ(r.value, (std::vector<BYTE>{0x01, 0xC1, 0, 0}));
    if (r.name == "pXPP->pCol[0]->ucReportId") EXPECT_EQ(r.value, std::vector<BYTE>{0x10});
    if (r.name == "pXPP->diDeviceTree") EXPECT_EQ(r.value.size(), 16u);
  }
}

}  // namespace
