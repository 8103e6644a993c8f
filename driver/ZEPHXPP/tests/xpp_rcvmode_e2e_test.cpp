// A receiver's mode, pairing lock and software-present bit, and a paired
// mouse that loses its link and comes back, end to end: a simulated receiver
// of the maker's radio, the real main process with ZEPHXPP.DLL, and a client
// that sends the requests and receives the events.
#include "XppE2eFixture.h"

#include <algorithm>

#include <wtsapi32.h>

using namespace xppe2e;

namespace {

constexpr char kMouseName[] = "SN:1035-11-22-33-55";
constexpr ULONG kSetLock = 0x03000000, kSetMode = 0x03000001, kGetMode = 0x03000002;

std::string Block(ULONG value) {
  char text[17];
  snprintf(text, sizeof text, "08000000%02X%02X%02X%02X", static_cast<unsigned>(value & 0xFF),
           static_cast<unsigned>((value >> 8) & 0xFF), static_cast<unsigned>((value >> 16) & 0xFF),
           static_cast<unsigned>(value >> 24));
  return text;
}

class RcvModeE2E : public XppE2E {
 protected:
  void SetUp() override {
    XppE2E::SetUp();
    for (const char* file : {"xpprcv.sim", "xppwmset.sim"}) ASSERT_TRUE(world_.Load(file)) << file;
    ASSERT_TRUE(scanWait_.SetDword(500));
  }
  void StartWithMouse() {
    world_.Do("pair xpprcv 1 xppwmset");
    world_.Do("plug xpprcv");
    Start();
    receiver_ = WaitForDevice("XPR-0030");
    mouse_ = WaitForDevice(kMouseName);
    ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("XPPRcvScanDevices - Exit ("); })) << install_.Trace();
  }
  // The writes to a device since the last call.
  std::vector<std::string> NewWrites(const std::string& device) {
    std::vector<std::string> all = WriteHex(device);
    size_t& seen = seen_[device];
    std::vector<std::string> out(all.begin() + std::min(seen, all.size()), all.end());
    seen = all.size();
    for (std::string& w : out) w = w.substr(0, 14);
    return out;
  }
  bool WaitForWrite(const std::string& device, const std::string& hex) {
    return WaitFor([&] {
      const std::vector<std::string> all = WriteHex(device);
      return std::any_of(all.begin() + std::min(seen_[device], all.size()), all.end(),
                         [&](const std::string& w) { return w.rfind(hex, 0) == 0; });
    });
  }
  Fields Control(QD_DUID duid, ULONG function, ULONG value) {
    return client_->Do("control " + Num(duid) + " " + Num(function) + " " + Block(value));
  }
  void PostToMain(UINT msg, WPARAM w, LPARAM l) {
    HWND window = main_.Window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PostMessageA(window, msg, w, l));
  }

  RegValueGuard scanWait_{HKEY_LOCAL_MACHINE, kZephKey, L"ReceiverScanWait"};
  QD_DUID receiver_ = QD_INVALID_DUID_VALUE, mouse_ = QD_INVALID_DUID_VALUE;
  std::map<std::string, size_t> seen_;
};

TEST_F(RcvModeE2E, TheModeIsReadWithoutTrafficWrittenToItsRegisterAndTheLockGivesStatusEventsToTheClient) {
  StartWithMouse();
  NewWrites("xpprcv");
  // A receiver without Bluetooth is full embedded: no traffic, which the
  // mode write that follows shows.
  Fields got = Control(receiver_, kGetMode, 0);
  EXPECT_EQ(Value(got, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(got, "data"), Block(3));
  EXPECT_EQ(Value(Control(receiver_, kSetMode, 2), "status"), QD_SUCCESS);
  EXPECT_EQ(NewWrites("xpprcv"), (std::vector<std::string>{"10ff8080020000"}));

  // Lock events reach a client now that the receiver row checks them.
  EXPECT_EQ(Value(client_->Do("register " + Num(receiver_) + " " + Num(QD_EVENT_RECEIVER_STATUS) + " 772"),
                  "status"),
            QD_INVALID_PARAMETER)
      << "status 0x304 cannot be registered";
  ASSERT_EQ(Value(Register(receiver_, QD_EVENT_RECEIVER_STATUS), "status"), QD_SUCCESS);
  ASSERT_TRUE(world_.Do("lockcodes xpprcv 5 0 0").ok);
  EXPECT_EQ(Value(Control(receiver_, kSetLock, 1), "status"), QD_SUCCESS);
  EXPECT_EQ(NewWrites("xpprcv"), (std::vector<std::string>{"10ff80b201001d"})) << "open: {1, 0, 29}";
  ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_RECEIVER_STATUS, receiver_).size() >= 2; }));

  ASSERT_TRUE(world_.Do("lockcodes xpprcv 0 7 9").ok);
  EXPECT_EQ(Value(Control(receiver_, kSetLock, 2), "status"), QD_SUCCESS);
  EXPECT_EQ(NewWrites("xpprcv"), (std::vector<std::string>{"10ff80b2020000"})) << "close: {2, 0, 0}";
  ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_RECEIVER_STATUS, receiver_).size() >= 5; }));
  EXPECT_EQ(Params(QD_EVENT_RECEIVER_STATUS, receiver_),
            (std::vector<ULONGLONG>{0x10301, 0x50304, 0x20301, 0x90306, 0x70305}));

  EXPECT_EQ(Value(Control(receiver_, kSetLock, 3), "status"), QD_INVALID_PARAMETER);
  EXPECT_EQ(Value(Control(receiver_, kGetMode, 0), "status"), QD_SUCCESS);
  EXPECT_TRUE(NewWrites("xpprcv").empty()) << "an unknown lock value never reaches the receiver";
}

TEST_F(RcvModeE2E, TheSoftwareIsPresentAtStartAfterAResumeOrAConsoleConnectAndAbsentAfterADisconnectOrAtTheEnd) {
  // A bit 11 left on the receiver by an earlier run.
  ASSERT_TRUE(world_.Do("set xpprcv 0 00 08 00").ok);
  StartWithMouse();
  const std::vector<std::string> start = NewWrites("xpprcv");
  ASSERT_GE(start.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(start.begin(), start.begin() + 3),
            (std::vector<std::string>{"10ff8100000000", "10ff8000000800", "10ff8000000b00"}))
      << "present at start, then the scan's bits";
  EXPECT_TRUE(install_.TraceHas("bSoftwarePresent flag was already set.")) << install_.Trace();

  PostToMain(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  PostToMain(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
  // Each step waits for the main process to finish the one before, so a
  // late write is never taken for the next step's.
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("MainOnResumeThread - exit"); })) << install_.Trace();
  EXPECT_TRUE(WaitForWrite("xpprcv", "10ff8000000b00")) << install_.Trace();
  NewWrites("xpprcv");

  // A console disconnect: absent. The receiver belongs to the other session
  // now, so the write waits in the register store.
  const DWORD console = WTSGetActiveConsoleSessionId();
  PostToMain(WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, console);
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("MainOnConsoleDisconnectThread - Exit."); })) << install_.Trace();
  EXPECT_TRUE(install_.TraceHas("software present 0 - 0x00000000.")) << install_.Trace();
  PostToMain(WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, console);
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("MainOnConsoleConnectThread - Exit."); })) << install_.Trace();
  EXPECT_TRUE(WaitForWrite("xpprcv", "10ff8000000b00")) << install_.Trace();
  NewWrites("xpprcv");

  // The end of the main process: absent.
  client_->Quit();
  client_.reset();
  PostToMain(WM_CLOSE, 0, 0);
  ASSERT_TRUE(main_.WaitExit(30000).has_value());
  const std::vector<std::string> end = NewWrites("xpprcv");
  EXPECT_NE(std::find(end.begin(), end.end(), "10ff8000000300"), end.end()) << install_.Trace();
}

TEST_F(RcvModeE2E, BetweenTheEmbeddedModesThePairedMouseStaysAndIntoHciModeItGoes) {
  StartWithMouse();
  const auto removals = [&] {
    const std::vector<ULONGLONG> all = Params(QD_EVENT_DEVICE_REMOVAL);
    return std::count(all.begin(), all.end(), mouse_);
  };
  ASSERT_TRUE(world_.Do("modechange xpprcv 2").ok);
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("XPPRcvProcessModeChange - EMBEDDED MODE WITH SW CONTROL."); }))
      << install_.Trace();
  ASSERT_TRUE(world_.Do("modechange xpprcv 3").ok);
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("XPPRcvProcessModeChange - FULL EMBEDDED MODE."); }))
      << install_.Trace();
  ASSERT_TRUE(world_.Do("modechange xpprcv 2").ok);
  ASSERT_TRUE(WaitFor([&] {
    const std::string t = install_.Trace();
    const size_t first = t.find("XPPRcvProcessModeChange - EMBEDDED MODE WITH SW CONTROL.");
    return t.find("XPPRcvProcessModeChange - EMBEDDED MODE WITH SW CONTROL.", first + 1) != std::string::npos &&
           t.rfind("XPPRcvProcessModeChange - Exit .") > t.rfind("EMBEDDED MODE WITH SW CONTROL.");
  })) << install_.Trace();
  EXPECT_EQ(removals(), 0) << "2 to 3 and back keeps the mouse";
  EXPECT_EQ(Value(RegIo(mouse_, kGetRegister, 0x00, 0, "000000"), "status"), QD_SUCCESS) << "and it still answers";

  ASSERT_TRUE(world_.Do("modechange xpprcv 1").ok);
  EXPECT_TRUE(WaitFor([&] { return removals() == 1; })) << "2 to 1 takes it off\n" << install_.Trace();
}

TEST_F(RcvModeE2E, AMouseThatLosesItsLinkAndComesBackGetsItsSettingsAgainInTheOrderTheyWereMade) {
  StartWithMouse();
  ASSERT_EQ(Value(Register(mouse_, QD_EVENT_MOUSE_STATUS), "status"), QD_SUCCESS);
  NewWrites("xppwmset");
  EXPECT_EQ(Value(RegIo(mouse_, kSetRegister, 0x00, 0, "112233"), "status"), QD_SUCCESS);
  EXPECT_EQ(Value(RegIo(mouse_, kSetRegister, 0x01, 0, "040000", "040000"), "status"), QD_SUCCESS);  // one bit
  EXPECT_EQ(Value(RegIo(mouse_, kSetRegister, 0x64, 0, "640000"), "status"), QD_SUCCESS);  // never refreshed
  EXPECT_EQ(NewWrites("xppwmset"),
            (std::vector<std::string>{"10018000112233", "10018101000000", "10018001040000", "10018064640000"}));

  ASSERT_TRUE(world_.Do("range xppwmset out").ok);
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("XPPSetDisconnectedState - 1 -> 2."); })) << install_.Trace();
  // Written while it is away: success, no traffic.
  EXPECT_EQ(Value(RegIo(mouse_, kSetRegister, 0x00, 0, "445566"), "status"), QD_SUCCESS);
  EXPECT_TRUE(NewWrites("xppwmset").empty());
  // Meanwhile the mouse changed the bits of register 1 not written here.
  ASSERT_TRUE(world_.Do("set xppwmset 1 30 11 22").ok);

  ASSERT_TRUE(world_.Do("range xppwmset in").ok);
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<ULONGLONG> p = Params(QD_EVENT_MOUSE_STATUS, mouse_);
    return std::find(p.begin(), p.end(), 3ull) != p.end();
  })) << "status 3 at the client\n"
      << install_.Trace();
  EXPECT_EQ(NewWrites("xppwmset"), (std::vector<std::string>{
                                        "10018101000000",  // the read before the partial write
                                        "10018001341122",  // register 1 through its mask
                                        "10018000445566",  // the one written while away, last
                                    }));
}

}  // namespace
