// A slave of the legacy mouse driver end to end: the driver's device 0 is
// the legacy side of a report-protocol mouse that ZEPHXPP.DLL serves, named
// by the path of one of its HID nodes; the legacy module joins that mouse's
// record, with the reduced lists.
#include "ModuleE2eFixture.h"

#include "QdApi.h"
#include "QdFunctions.h"

namespace {

using namespace zephtest;
using namespace zephtest::e2e;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

class ZwSlave : public ModuleE2E {
 protected:
  ZwSlave() : ModuleE2E({"legacyslave.sim", "xppmouse.sim"}, {L"ZEPHZW", L"ZEPHXPP"}, {L"legacyslave.ini", L"xppsim.ini"}) {}
  // The path the legacy driver gives of a HID node: "\??\" and the
  // instance id, '#' for '\', with the HID interface class.
  std::string HidPath(const std::string& instancePrefix) {
    for (const std::string& line : world_.Do("devnodes").lines) {
      std::string id = Text(Parse(line), "instance");
      if (id.rfind(instancePrefix, 0) != 0) continue;
      for (char& c : id)
        if (c == '\\') c = '#';
      return "\\??\\" + id + "#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    }
    return std::string();
  }
  // The report-protocol mouse plugged and the legacy driver's device 0 named
  // the slave of its first HID node.
  bool PlugMouseAndNameTheSlave() {
    if (!world_.Do("plug xppmouse").ok) return false;
    const std::string path = HidPath("HID\\VID_2F1D&PID_C101");
    return !path.empty() && world_.Do("legacyset legacyslave 0 path=" + path).ok;
  }
  // The report-protocol module makes the mouse's record but cannot start
  // it: the mouse and the short vendor collection cannot be opened at its
  // first pass, and the long one makes the record, which waits for the
  // short one. The legacy driver's slave comes: its module joins the record
  // and shows it.
  void SlaveShowsTheMouseBeforeTheReportModuleStartsIt() {
    ASSERT_TRUE(world_.Load("hidmouse.sim"));
    ASSERT_TRUE(PlugMouseAndNameTheSlave());
    ASSERT_TRUE(world_.Do("fault xppmouse 2 deny").ok);
    StartWithPresentDevices({QD_EVENT_DEVICE_ARRIVAL, QD_EVENT_DEVICE_REMOVAL, QD_EVENT_UNKNOWN_DEVICE});
    ASSERT_TRUE(install_.TraceHas("not all collections present yet")) << install_.Trace();
    ASSERT_TRUE(ArrivedOnce().empty()) << install_.Trace();
    ASSERT_TRUE(world_.Do("plug legacyslave").ok);
    ASSERT_TRUE(WaitFor([&] { return !ArrivedOnce().empty(); })) << install_.Trace();
    EXPECT_TRUE(install_.TraceHas("Device is a SLAVE !.")) << install_.Trace();
  }
  RegValueGuard driverType_{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
};

TEST_F(ZwSlave, ASlaveJoinsTheReportMouseByItsHidPath) {
  ASSERT_TRUE(PlugMouseAndNameTheSlave());
  ASSERT_TRUE(world_.Do("plug legacyslave").ok);
  StartWithPresentDevices({QD_EVENT_DEVICE_ARRIVAL, QD_EVENT_DEVICE_REMOVAL, QD_EVENT_UNKNOWN_DEVICE});
  const QD_DUID mouse = WaitForDevice("XPM-0001");
  EXPECT_TRUE(install_.TraceHas("Device is a SLAVE !.")) << install_.Trace();
  // The wheel speed is the legacy module's alone: it reaches the legacy
  // driver for the slave's number.
  Clear("legacyslave");
  EXPECT_TRUE(WaitFor([&] {
    const Fields f = client_->Control(mouse, QD_SET_MOUSE_WHEEL_SPEED, Block({12, 0x3F800000, 0x3F800000}));
    return Value(f, "status") == QD_SUCCESS;
  })) << install_.Trace();
  std::vector<std::string> sent;
  for (const LoggedIoctl& i : IoctlsOf("legacyslave", 0xF0000 | ((0x800 + 585) << 2))) sent.push_back(Upper(i.in));
  EXPECT_EQ(sent, std::vector<std::string>{Upper(Hex(Block({0, 0, 168, 0x01000100})))}) << install_.Trace();
  // Smart scroll and the sensor resolution are not in a slave's list: the
  // report-protocol module serves them, nothing reaches the legacy driver.
  Clear("legacyslave");
  client_->Control(mouse, QD_SET_MOUSE_KEEN_SCROLL, Block({8, 1}));
  client_->Control(mouse, QD_SET_MOUSE_SENSOR_RESOLUTION, Block({8, 800}));
  EXPECT_TRUE(Ioctls("legacyslave").empty()) << install_.Trace();
}

// The other order of the two modules: the report-protocol module has made
// the mouse's record but not yet started it (its first pass could open only
// some of the collections), the slave joins and shows it, and the report
// module's next pass completes the mouse: it still starts its own part, with
// the serial name, its reader and its functions.
TEST_F(ZwSlave, TheReportModuleStartsAMouseTheSlaveShowedFirst) {
  ASSERT_NO_FATAL_FAILURE(SlaveShowsTheMouseBeforeTheReportModuleStartsIt());
  // Another HID device's arrival makes the report module look again.
  ASSERT_TRUE(world_.Do("plug hidmouse").ok);
  const QD_DUID mouse = WaitForDevice("XPM-0001");
  EXPECT_EQ(ArrivedOnce(), std::vector<ULONGLONG>{mouse}) << install_.Trace();
  // Its name comes before its start ends.
  EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("XPPMseInit - Exit"); })) << install_.Trace();
}

// A pass of the report-protocol module that still cannot open what the
// mouse lacks (another program holds it) finds the record the slave shows
// again: the mouse stays shown, and a later pass completes it.
TEST_F(ZwSlave, AMouseTheSlaveShowedStaysWhileTheReportModuleCannotCompleteIt) {
  ASSERT_NO_FATAL_FAILURE(SlaveShowsTheMouseBeforeTheReportModuleStartsIt());
  const std::vector<ULONGLONG> shown = ArrivedOnce();

  // The next pass is denied the same two collections.
  ASSERT_TRUE(world_.Do("fault xppmouse 2 deny").ok);
  const size_t passes = install_.TraceCount("XPPEnumerateDevices - Exit.");
  ASSERT_TRUE(world_.Do("plug hidmouse").ok);
  ASSERT_TRUE(WaitFor([&] { return install_.TraceCount("XPPEnumerateDevices - Exit.") > passes; })) << install_.Trace();
  EXPECT_TRUE(Params(QD_EVENT_DEVICE_REMOVAL).empty()) << install_.Trace();
  EXPECT_EQ(Value(client_->Do("count"), "count"), 1u);

  // The pass after it opens them and starts the mouse, still the one shown.
  ASSERT_TRUE(world_.Do("unplug hidmouse").ok);
  ASSERT_TRUE(world_.Do("plug hidmouse").ok);
  const QD_DUID mouse = WaitForDevice("XPM-0001");
  EXPECT_EQ(shown, std::vector<ULONGLONG>{mouse});
  EXPECT_EQ(ArrivedOnce(), shown) << install_.Trace();
  EXPECT_TRUE(Params(QD_EVENT_DEVICE_REMOVAL).empty()) << install_.Trace();
}

}  // namespace
