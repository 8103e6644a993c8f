// Receivers end to end: a simulated receiver of the maker's radio with
// devices paired on its slots, the real main process with ZEPHXPP.DLL, and a
// client that sees the receiver and its paired devices arrive and go.
#include "XppE2eFixture.h"

#include <algorithm>

using namespace xppe2e;

namespace {

constexpr char kMouseName[] = "SN:1031-11-22-33-44";
constexpr char kKeyboardName[] = "SN:1032-55-66-77-88";

class RcvE2E : public XppE2E {
 protected:
  void SetUp() override {
    XppE2E::SetUp();
    for (const char* file : {"xpprcv.sim", "xpprcvq.sim", "xppwmouse.sim", "xppwkbd.sim", "xppwpocket.sim"})
      ASSERT_TRUE(world_.Load(file)) << file;
    // The scans' waits for devices that do not come.
    ASSERT_TRUE(scanWait_.SetDword(500));
  }

  // The receiver with the mouse on slot 1 and the keyboard on slot 2, as
  // the client first sees them.
  void StartWithTwoChildren() {
    world_.Do("pair xpprcv 1 xppwmouse");
    world_.Do("pair xpprcv 2 xppwkbd");
    world_.Do("plug xpprcv");
    Start();
    receiver_ = WaitForDevice("XPR-0030");
    mouse_ = WaitForDevice(kMouseName);
    keyboard_ = WaitForDevice(kKeyboardName);
  }

  // The receiver's requests, its children's included, from the first one on.
  std::vector<std::string> ReceiverWrites() { return WriteHex("xpprcv"); }
  size_t CountOf(ULONGLONG duid, QD_EVENT type) {
    const std::vector<ULONGLONG> all = Params(type);
    return static_cast<size_t>(std::count(all.begin(), all.end(), duid));
  }
  bool Removed(QD_DUID duid) { return CountOf(duid, QD_EVENT_DEVICE_REMOVAL) == 1; }
  // Waits until the scans the trace shows have all ended.
  bool ScansEnded(size_t count) {
    return WaitFor([&] {
      const std::string t = install_.Trace();
      size_t n = 0;
      for (size_t at = t.find("XPPRcvScanDevices - Exit ("); at != std::string::npos;
           at = t.find("XPPRcvScanDevices - Exit (", at + 1))
        ++n;
      return n >= count;
    });
  }

  RegValueGuard scanWait_{HKEY_LOCAL_MACHINE, kZephKey, L"ReceiverScanWait"};
  QD_DUID receiver_ = QD_INVALID_DUID_VALUE, mouse_ = QD_INVALID_DUID_VALUE, keyboard_ = QD_INVALID_DUID_VALUE;
};

TEST_F(RcvE2E, StartUpScansTheReceiverAndItsPairedDevicesArriveAfterItWithTheirIdentities) {
  StartWithTwoChildren();
  const std::vector<Device> arrived = Arrived();
  ASSERT_EQ(arrived.size(), 3u) << install_.Trace();
  EXPECT_EQ(arrived[0].duid, receiver_) << "the receiver arrives first";
  EXPECT_EQ(Value(arrived[0].info, "type"), QD_DEVICETYPE_RECEIVER);

  const Fields mouse = client_->Do("infoduid " + Num(mouse_));
  EXPECT_EQ(Text(mouse, "id"), "Q1031");
  EXPECT_EQ(Value(mouse, "type"), QD_DEVICETYPE_MOUSE);
  EXPECT_EQ(Value(mouse, "model"), 0x01000B32u);
  EXPECT_EQ(Value(mouse, "parent"), receiver_);
  const Fields keyboard = client_->Do("infoduid " + Num(keyboard_));
  EXPECT_EQ(Text(keyboard, "id"), "Q1032");
  EXPECT_EQ(Value(keyboard, "type"), QD_DEVICETYPE_KEYBOARD);
  EXPECT_EQ(Value(keyboard, "parent"), receiver_);
  // Slot plus 0x100 on a receiver of level 4.
  EXPECT_TRUE(install_.TraceHas("index 0x101, lock")) << install_.Trace();
  EXPECT_TRUE(install_.TraceHas("index 0x102, lock"));

  const std::vector<std::string> writes = ReceiverWrites();
  ASSERT_GE(writes.size(), 7u) << install_.Trace();
  // The reporting flags read once, then written with bit 11 (the receiver
  // type's start: the software is present, which this receiver understands)
  // and with bits 8, 9 and 11 by the scan; the connected count read, then
  // the announcement asked for.
  EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 5),
            (std::vector<std::string>{"10ff8100000000", "10ff8000000800", "10ff8000000b00", "10ff8102000000",
                                      "10ff8002020000"}));
  EXPECT_NE(std::find(writes.begin(), writes.end(), "10ff83b5300000"), writes.end())
      << "slot 1's serial";
  EXPECT_TRUE(ScansEnded(1));
  EXPECT_TRUE(install_.TraceHas("XPPRcvScanDevices - Exit (0).")) << install_.Trace();
}

}  // namespace
