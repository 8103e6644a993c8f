// Device features, wheel modes, raw writes, the console session and audio
// jacks end to end: the simulated feature mouse (xppfeat) in a ZEPHSIM
// world, the real main process with ZEPHXPP.DLL, and a client program.
#include "XppE2eFixture.h"

#include <wtsapi32.h>

using namespace xppe2e;

namespace {

constexpr ULONG kEventReadComplete = 2;
constexpr ULONG kEventExternalAudio = 0x5000000;

class DevFnE2E : public XppE2E {
 protected:
  void SetUp() override {
    XppE2E::SetUp();
    ASSERT_TRUE(world_.Load("xppfeat.sim"));
  }
  // The mouse plugged before the start, with nothing yet written to it.
  QD_DUID StartWithMouse() {
    world_.Do("plug xppfeat");
    Start();
    const QD_DUID mouse = WaitForDevice("XPF-0006");
    EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("XPPEnumerateDevices - Exit."); })) << install_.Trace();
    world_.Do("writes xppfeat clear");
    return mouse;
  }
  // QD_DeviceControl with a block of words: its status and the block after.
  // A raw write is not answered: it may be taken before the world logs it.
  std::vector<std::string> LoggedHex(size_t n) {
    std::vector<std::string> all;
    WaitFor([&] {
      for (const std::string& line : world_.Do("writes xppfeat clear").lines) all.push_back(Text(Parse(line), "hex"));
      return all.size() >= n;
    });
    return all;
  }
  std::pair<ULONGLONG, std::string> Control(QD_DUID duid, ULONG function, const std::vector<BYTE>& block) {
    const Fields f = client_->Do("control " + Num(duid) + " " + Num(function) + " " + Hex(block));
    return {Value(f, "status"), Text(f, "data")};
  }
  static std::vector<BYTE> RawRecord(const std::vector<BYTE>& report) {
    std::vector<BYTE> record = Block({static_cast<ULONG>(report.size() + 4)});
    record.insert(record.end(), report.begin(), report.end());
    return record;
  }
  void Session(WPARAM change) {
    const LPARAM console = static_cast<LPARAM>(WTSGetActiveConsoleSessionId());
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutA(main_.Window(), WM_WTSSESSION_CHANGE, change, console, SMTO_BLOCK, 60000, &result));
  }
};

TEST_F(DevFnE2E, FeaturesAndWheelModesGiveTheirRegisterTrafficAndRecordsAtTheClient) {
  const QD_DUID mouse = StartWithMouse();
  struct Step {
    const char* name;
    ULONG function;
    std::vector<ULONG> block;
    ULONGLONG status;
    std::vector<ULONG> after;  // the block the client gets back; empty: unchecked
    std::vector<std::string> traffic;
  } steps[] = {
      {"sound read", QD_GET_DEVICE_FEATURE, {16, 2, 9, 0}, QD_SUCCESS, {16, 2, 0, 0}, {"10008101000000"}},
      {"sound set to 5: a read, then bit 16 alone", QD_SET_DEVICE_FEATURE, {16, 2, 5, 0}, QD_SUCCESS, {},
       {"10008101000000", "10008001011227"}},
      {"sound read back", QD_GET_DEVICE_FEATURE, {16, 2, 0, 0}, QD_SUCCESS, {16, 2, 1, 0}, {"10008101000000"}},
      {"touchpad read", QD_GET_DEVICE_FEATURE, {16, 1, 0, 0}, QD_SUCCESS, {16, 1, 1, 0}, {"10008101000000"}},
      {"backlight: not a capability of the mouse", QD_GET_DEVICE_FEATURE, {16, 3, 0, 0}, QD_DEVICE_NOT_CAPABLE, {},
       {}},
      {"mode 5", QD_SET_3GWHEEL_STATE, {20, 5, 44, 30, 0}, QD_SUCCESS, {}, {"10008056050202"}},
      {"mode 5 read back", QD_GET_3GWHEEL_STATE, {20, 0, 0, 0, 0}, QD_SUCCESS, {20, 5, 30, 30, 0},
       {"10008156000000"}},
      {"mode 7", QD_SET_3GWHEEL_STATE, {20, 7, 3, 9, 0}, QD_SUCCESS, {}, {"10008056079300"}},
      {"mode 7 read back", QD_GET_3GWHEEL_STATE, {20, 0, 0, 0, 0}, QD_SUCCESS, {20, 7, 3, 9, 0}, {"10008156000000"}},
      {"mode 9", QD_SET_3GWHEEL_STATE, {20, 9, 1, 1, 0}, QD_INVALID_PARAMETER, {}, {}},
      // The high-resolution wheel: bit 6, written when the request differs
      // from the state the mouse's record holds.
      {"high resolution on", QD_SET_MOUSE_WHEEL_RESOLUTION, {12, 1, 0}, QD_SUCCESS, {},
       {"10008101000000", "10008001411227"}},
      {"on again", QD_SET_MOUSE_WHEEL_RESOLUTION, {12, 2, 0}, QD_SUCCESS, {}, {}},
      {"a read asks nothing of the mouse", QD_GET_MOUSE_WHEEL_RESOLUTION, {12, 0, 0}, QD_SUCCESS, {}, {}},
      {"off", QD_SET_MOUSE_WHEEL_RESOLUTION, {12, 0, 0}, QD_SUCCESS, {}, {"10008101000000", "10008001011227"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    std::vector<BYTE> block = Block({});
    for (ULONG w : s.block) {
      const std::vector<BYTE> one = Block({w});
      block.insert(block.end(), one.begin(), one.end());
    }
    const auto [status, data] = Control(mouse, s.function, block);
    EXPECT_EQ(status, s.status) << install_.Trace();
    if (!s.after.empty()) {
      std::vector<BYTE> after;
      for (ULONG w : s.after) {
        const std::vector<BYTE> one = Block({w});
        after.insert(after.end(), one.begin(), one.end());
      }
      EXPECT_EQ(data, Hex(after));
    }
    EXPECT_EQ(WriteHex("xppfeat"), s.traffic);
    world_.Do("writes xppfeat clear");
  }
}

TEST_F(DevFnE2E, ARawWriteReachesTheMouseAndItsReadCompleteRegistrantsAndAHeldOneTimesOut) {
  const QD_DUID mouse = StartWithMouse();
  // Bit 31 of the registration's parameter takes what this software wrote.
  ASSERT_EQ(Value(client_->Do("register " + Num(mouse) + " " + Num(kEventReadComplete) + " 0x80000000"), "status"),
            QD_SUCCESS)
      << install_.Trace();
  world_.Do("writes xppfeat clear");
  const std::vector<BYTE> report = {0x10, 0x00, 0x7A, 0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(Control(mouse, QD_DEVICE_WRITE, RawRecord(report)).first, QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(LoggedHex(1), std::vector<std::string>{Hex(report)});
  const std::string written = Fixed(kEventReadComplete) + ":" + Fixed(mouse) + ":" + Fixed(0x80000000) + ":7";
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<std::string> e = Events();
    return std::count(e.begin(), e.end(), written) == 1;
  })) << install_.Trace();

  EXPECT_EQ(Control(mouse, QD_DEVICE_WRITE, RawRecord(std::vector<BYTE>(10, 0x10))).first, QD_INVALID_PARAMETER);

  // A write the mouse does not take ends after the model's write time-out
  // (300 ms) and is gone: released, the mouse reads only the next one.
  world_.Do("writes xppfeat clear");
  ASSERT_TRUE(world_.Ask("hold xppfeat").ok);
  const std::vector<BYTE> held = {0x10, 0x00, 0x7A, 0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(Control(mouse, QD_DEVICE_WRITE, RawRecord(held)).first, QD_IOCONTROL_ERROR) << install_.Trace();
  ASSERT_TRUE(world_.Ask("release xppfeat").ok);
  const std::vector<BYTE> next = {0x10, 0x00, 0x7A, 0xBB, 0xBB, 0xBB, 0xBB};
  EXPECT_EQ(Control(mouse, QD_DEVICE_WRITE, RawRecord(next)).first, QD_SUCCESS);
  EXPECT_EQ(LoggedHex(1), std::vector<std::string>{Hex(next)});
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<std::string> e = Events();
    return std::count(e.begin(), e.end(), written) == 2;
  })) << "one read complete for the second write, none for the held one\n" << install_.Trace();
}

TEST_F(DevFnE2E, ConsoleDisconnectGivesTheMouseItsOwnRegistersBackAndConnectReadsItAgain) {
  const QD_DUID mouse = StartWithMouse();
  ASSERT_EQ(Control(mouse, QD_SET_DEVICE_FEATURE, Block({16, 2, 1, 0})).first, QD_SUCCESS) << install_.Trace();
  ASSERT_EQ(Value(Register(mouse, QD_EVENT_MOUSE_STATUS), "status"), QD_SUCCESS) << install_.Trace();
  ASSERT_EQ(Value(RegIo(mouse, kGetRegister, 0x63, 1, "000000"), "status"), QD_SUCCESS) << install_.Trace();
  ASSERT_EQ(Value(RegIo(mouse, kSetRegister, 0x63, 0, "830000"), "status"), QD_SUCCESS) << install_.Trace();
  world_.Do("writes xppfeat clear");

  Session(WTS_CONSOLE_DISCONNECT);
  // Features, notifications (never changed: what the mouse had), then the
  // resolution; the toggle was never written.
  EXPECT_TRUE(WaitFor([&] { return WriteHex("xppfeat").size() >= 3; })) << install_.Trace();
  EXPECT_EQ(WriteHex("xppfeat"), (std::vector<std::string>{"10008001011226", "10008000000000", "10008063810000"}))
      << install_.Trace();
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("XPPStopReadThreadCallback - Exit."); })) << install_.Trace();
  // No reader, no open collection: nothing reaches the mouse while the
  // session is away.
  const std::vector<BYTE> report = {0x10, 0x00, 0x7A, 0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(Control(mouse, QD_DEVICE_WRITE, RawRecord(report)).first, QD_DEVICE_NOT_CONNECTED);

  world_.Do("writes xppfeat clear");
  Session(WTS_CONSOLE_CONNECT);
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("XPPConnectCallback - RECONNECTING " + Fixed(mouse).substr(2)); }))
      << install_.Trace();
  EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("XPPReconfigureDevice - Entry - " + Fixed(mouse).substr(2)); }))
      << install_.Trace();
  // The reconfiguration writes the client's values again, least recently
  // written first (features and notifications merged under their masks); the
  // resolution is its last write.
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("XPPReconfiguratorThread - SetRegister 63 "); }))
      << install_.Trace();
  EXPECT_EQ(LoggedHex(5), (std::vector<std::string>{"10008101000000", "10008001011227", "10008100000000",
                                                   "10008000000200", "10008063830000"}))
      << install_.Trace();
  EXPECT_EQ(Control(mouse, QD_DEVICE_WRITE, RawRecord(report)).first, QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(LoggedHex(1), std::vector<std::string>{Hex(report)}) << "open again";
}

// The audio child's events need the audio row of the device-type table; its
// jack state answers through the module already.
TEST_F(DevFnE2E, TheAudioChildArrivesAndAnswersItsJackState) {
  world_.Do("plug xppfeat");
  Start();
  const QD_DUID audio = WaitForDevice("AUD:XPF-0006");
  EXPECT_EQ(Value(client_->Do("infoduid " + Num(audio)), "type"), QD_DEVICETYPE_AUDIO);
  auto state = [&](ULONG jack) {
    const Fields f = client_->Do("control " + Num(audio) + " " + Num(QD_GET_EXT_AUDIO_DEVICES_STATE) + " " +
                                 Hex(Block({12, jack, 0})));
    EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
    return Text(f, "data");
  };
  world_.Do("writes xppfeat clear");
  EXPECT_EQ(state(1), Hex(Block({12, 1, 2}))) << "no headset yet";
  EXPECT_EQ(WriteHex("xppfeat"), std::vector<std::string>{"10038108000000"}) << "the child's index";
  ASSERT_TRUE(world_.Ask("jacks xppfeat headset=in index=3").ok);
  EXPECT_EQ(state(1), Hex(Block({12, 1, 1})));
  EXPECT_EQ(state(2), Hex(Block({12, 2, 2})));
  const Fields bad = client_->Do("control " + Num(audio) + " " + Num(QD_GET_EXT_AUDIO_DEVICES_STATE) + " " +
                                 Hex(Block({12, 3, 0})));
  EXPECT_EQ(Value(bad, "status"), QD_INVALID_PARAMETER);
}

}  // namespace
