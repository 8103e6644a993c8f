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
  RegValueGuard driverType_{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
};

TEST_F(ZwSlave, ASlaveJoinsTheReportMouseByItsHidPath) {
  ASSERT_TRUE(world_.Do("plug xppmouse").ok);
  const std::string path = HidPath("HID\\VID_2F1D&PID_C101");
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(world_.Do("legacyset legacyslave 0 path=" + path).ok);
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

}  // namespace
