// Report-protocol devices end to end: simulated devices in a ZEPHSIM world,
// the real main process with ZEPHXPP.DLL in a test install whose device
// models are the simulated devices' own, and a client program that talks to
// them through ZEPHAPI.dll.
#include "XppE2eFixture.h"

#include <algorithm>

#include "XppDumpNames.h"

using namespace xppe2e;

namespace {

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

// The live-trace flag word only chooses where lines go: with traces,
// warnings or both switched off a mouse still arrives and its reports
// still reach the client.
TEST_F(XppE2E, AMouseArrivesAndItsReportsReachTheClientWhateverTheLiveTraceFlags) {
  for (DWORD flags : {0x0u, 0x4u, 0x200u}) {
    SCOPED_TRACE(testing::Message() << "TsZeph 0x" << std::hex << flags);
    ASSERT_TRUE(trace_.SetLiveFlags(flags));
    world_.Do("plug xppmouse");
    Start();
    const QD_DUID mouse = WaitForDevice("XPM-0001");
    ASSERT_EQ(Value(Register(mouse, QD_EVENT_MOUSE_H_SCROLL), "status"), QD_SUCCESS);
    world_.Do("wheel xppmouse 0 3");
    EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_MOUSE_H_SCROLL, mouse) == std::vector<ULONGLONG>{0x30000}; }));
    // Each start begins the trace log afresh: traces off leave the module's
    // enumeration out of it.
    if (!(flags & 0x444)) {
      EXPECT_FALSE(install_.TraceHas("XPPEnumerateDevices - Exit.")) << "traces were off";
    }
    Stop();
    world_.Do("unplug xppmouse");
  }
}

// A thousand wheel reports in a row reach the client each once and in order:
// the device's pipe, the reader, the queue of spontaneous reports, the
// dispatch and the notification pipe all keep them. Every report has another
// step than the one before it; at most kAhead are on their way at a time,
// well inside the queue's 64 places, so that several wait in it together.
TEST_F(XppE2E, AThousandWheelReportsInARowReachTheClientEachOnceAndInOrder) {
  constexpr int kReports = 1000;
  constexpr int kAhead = 24;
  world_.Do("plug xppmouse");
  Start();
  const QD_DUID mouse = WaitForDevice("XPM-0001");
  ASSERT_EQ(Value(Register(mouse, QD_EVENT_MOUSE_H_SCROLL), "status"), QD_SUCCESS);
  const auto count = [&] { return Value(client_->Do("events 0xFFFFFFFF"), "count"); };
  const ULONGLONG before = count();
  std::vector<ULONGLONG> sent;
  for (int i = 0; i < kReports; ++i) {
    // Steps 1..127 and -1..-127 in a order that never repeats a step at once.
    const int turn = (i * 37) % 254 + 1;
    const int step = turn <= 127 ? turn : 127 - turn;
    if (i >= kAhead && count() - before < static_cast<ULONGLONG>(i - kAhead)) {
      ASSERT_TRUE(WaitFor([&] { return count() - before >= static_cast<ULONGLONG>(i - kAhead / 2); }))
          << "report " << i - kAhead << " did not arrive\n" << install_.Trace();
    }
    world_.Do("wheel xppmouse 0 " + std::to_string(step));
    sent.push_back(static_cast<ULONGLONG>(static_cast<USHORT>(step)) << 16);
  }
  ASSERT_TRUE(WaitFor([&] { return count() - before >= kReports; })) << install_.Trace();
  const std::vector<ULONGLONG> got = Params(QD_EVENT_MOUSE_H_SCROLL, mouse);
  const auto differ = std::mismatch(got.begin(), got.end(), sent.begin(), sent.end());
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(differ.first == got.end() && differ.second == sent.end())
      << "report " << differ.first - got.begin() << " arrived as 0x" << std::hex
      << (differ.first == got.end() ? 0 : *differ.first) << ", sent as 0x"
      << (differ.second == sent.end() ? 0 : *differ.second);
  EXPECT_EQ(count() - before, static_cast<ULONGLONG>(kReports)) << "nothing else arrived";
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
  // The model waits 1 s. ZEPHSIM stamps a write when its reader wakes for it,
  // and on a loaded machine a late wake takes a while off the gap that
  // follows: the bounds only tell the model's wait from none and from 3 s.
  for (size_t i = 1; i < writes.size(); ++i) EXPECT_GE(writes[i].ms - writes[i - 1].ms, 500.0) << i;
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
  EXPECT_EQ(WriteHex("xppgamer"), (std::vector<std::string>{"10018107000000"}))
      << "nothing to write; the battery is read";
  world_.Do("writes xppgamer clear");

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

// The module's dump records of a mouse: the block, a group for its short and
// one for its long collection, the device tree last; a read buffer holding a
// report with the link-key sub-id is dumped as zeros.
TEST_F(XppE2E, AMousesRecordsFollowItsTableWithTwoCollectionGroupsAndALinkKeyReportShowsAsZeros) {
  world_.Do("plug xppmouse");
  Start();
  ASSERT_EQ(Value(Register(0, QD_EVENT_DEVICE_DUMP), "status"), QD_SUCCESS);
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
    if (r.name == "pXPP->ulProductID") {
      EXPECT_EQ(r.value, (std::vector<BYTE>{0x01, 0xC1, 0, 0}));
    }
    if (r.name == "pXPP->pCol[0]->ucReportId") {
      EXPECT_EQ(r.value, std::vector<BYTE>{0x10});
    }
    if (r.name == "pXPP->diDeviceTree") {
      EXPECT_EQ(r.value.size(), 16u);
    }
  }
}

}  // namespace
