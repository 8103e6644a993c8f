// Report-protocol keyboards end to end: a simulated keyboard's registrations,
// keys, F-Lock and link key through the real main process and ZEPHXPP.DLL
// to a client, and the keys no client takes as the system's input.
#include "XppE2eFixture.h"

#include "FLockTrace.h"

#include "KeyHook.h"

using namespace xppe2e;

namespace {

constexpr ULONG kKeyParamAll = 0x3000000;
constexpr ULONG kGetCryptoKey = 0x02000000;
constexpr ULONG kGetTouchpad = 0x02000006;
constexpr ULONG kSetTouchpad = 0x02000007;
constexpr ULONG kGetPlatformMode = 0x02000008;
constexpr ULONG kGetFnState = 0x02000009;
constexpr ULONG kSetFnState = 0x0200000A;

class XppKbdE2E : public XppE2E {
 protected:
  // Registers the key event with every key, delivered to the events list.
  Fields RegisterKeys(QD_DUID keyboard) {
    return client_->Do("register " + Num(keyboard) + " " + Num(QD_EVENT_KEYBOARD_KEY) + " " + Num(kKeyParamAll));
  }
  // Sends the reports and waits until the keyboard's dispatcher has taken
  // each of them.
  void SendAndWait(const std::string& device, const std::vector<std::string>& reports) {
    const size_t before = install_.TraceCount("XPPKbdDispatchEvent - Exit");
    for (const std::string& r : reports) ASSERT_TRUE(world_.Do("send " + device + " " + r).ok) << r;
    ASSERT_TRUE(WaitFor([&] { return install_.TraceCount("XPPKbdDispatchEvent - Exit") >= before + reports.size(); }))
        << install_.Trace();
  }
  // The main process sets the keyboard's F-Lock once it has started it; the
  // traffic of a test begins after that.
  void ClearWritesAfterFLock(QD_DUID keyboard) {
    char line[64];
    snprintf(line, sizeof line, "SetFLock DUID:0x%08X", static_cast<unsigned>(keyboard));
    ASSERT_TRUE(WaitFor([&] { return install_.TraceHas(line); })) << install_.Trace();
    world_.Do("writes xppkbd clear");
  }
  RegValueGuard flockMode_{HKEY_CURRENT_USER, kZephKey, L"FMode"};
};

TEST_F(XppKbdE2E, AKeyRegistrationSetsTheKeyboardsBitsOnceAndItsKeysReachTheClientInReportOrder) {
  world_.Do("plug xppkbd");
  Start();
  const QD_DUID keyboard = WaitForDevice("XPK-0011");
  EXPECT_EQ(Value(client_->Do("infoduid " + Num(keyboard)), "type"), QD_DEVICETYPE_KEYBOARD);
  ClearWritesAfterFLock(keyboard);

  const Fields keys = RegisterKeys(keyboard);
  ASSERT_EQ(Value(keys, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(WriteHex("xppkbd"),
            (std::vector<std::string>{"10008100000000", "10008000c31122", "10008101000000", "10008001fd3344"}))
      << "0x03 into the reporting flags (0x40 is the main process's F-Lock registration) and 0x0C under 0x0E "
         "into the features, the rest as read";
  const Fields again = client_->Do("registerx " + Num(keyboard) + " " + Num(QD_EVENT_KEYBOARD_KEY) + " " +
                                   Num(kKeyParamAll) + " " + Num(QD_EVENT_FLAG_CALLBACK) + " 7");
  ASSERT_EQ(Value(again, "status"), QD_SUCCESS);
  EXPECT_EQ(WriteHex("xppkbd").size(), 4u) << "the same registration again sends nothing";

  SendAndWait("xppkbd", {"100003e9000000", "10000300000000", "100003e220e900", "10000300000000", "10000323510000",
                         "10000483000000", "10000400000000"});
  ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_KEYBOARD_KEY, keyboard).size() >= 8; })) << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_KEYBOARD_KEY, keyboard),
            (std::vector<ULONGLONG>{0x010C00E9, 0x020C00E9, 0x010700E2, 0x010C00E9, 0x020700E2, 0x020C00E9,
                                    0x01010083, 0x02010083}));
  EXPECT_TRUE(install_.TraceHas("XPPKbdProcessCCKey - Unsupported key range [5] 5123.")) << install_.Trace();

  // The last key registration gone, the keyboard stops sending keys.
  world_.Do("writes xppkbd clear");
  ASSERT_EQ(Value(client_->Do("unregister " + Text(keys, "handle")), "status"), QD_SUCCESS);
  EXPECT_TRUE(WriteHex("xppkbd").empty());
  ASSERT_EQ(Value(client_->Do("unregister " + Text(again, "handle")), "status"), QD_SUCCESS);
  EXPECT_EQ(WriteHex("xppkbd"),
            (std::vector<std::string>{"10008100000000", "10008000c01122", "10008101000000", "10008001f13344"}))
      << install_.Trace();
}

TEST_F(XppKbdE2E, AKeyNoRegistrationConsumesIsSynthesisedAndOneThatIsConsumedIsNot) {
  KeyHook hook;
  ASSERT_TRUE(hook.Installed());
  world_.Do("plug xppkbdt");
  Start();
  const QD_DUID keyboard = WaitForDevice("XPK-0012");
  hook.Drain();

  // Volume up: the consumer table's extended scan code 0x30.
  SendAndWait("xppkbdt", {"100003e9000000", "10000300000000"});
  ASSERT_TRUE(WaitFor([&] { return install_.TraceCount("XPPKbdForwardToSystem - QD_SEND_INPUT - Status:00000000") == 2; }))
      << install_.Trace();
  EXPECT_TRUE(install_.TraceHas("XPPKbdForwardToSystem - QD_SEND_INPUT - Status:00000000 Flags:00000009 Vk:0000 "
                                "Scan:0030."));
  EXPECT_TRUE(install_.TraceHas("XPPKbdForwardToSystem - QD_SEND_INPUT - Status:00000000 Flags:0000000B Vk:0000 "
                                "Scan:0030."));
  std::vector<KeyRecord> seen = hook.Drain();
  ASSERT_EQ(seen.size(), 2u) << Describe(seen);
  EXPECT_EQ(seen[0].scan, 0x30u);
  EXPECT_FALSE(seen[0].up);
  EXPECT_EQ(seen[1].scan, 0x30u);
  EXPECT_TRUE(seen[1].up);
  EXPECT_TRUE(seen[0].injected && seen[1].injected);

  // A registration without pass-through takes the key from the system.
  ASSERT_EQ(Value(RegisterKeys(keyboard), "status"), QD_SUCCESS) << install_.Trace();
  SendAndWait("xppkbdt", {"100003e9000000", "10000300000000"});
  ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_KEYBOARD_KEY, keyboard).size() == 2; })) << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_KEYBOARD_KEY, keyboard), (std::vector<ULONGLONG>{0x010C00E9, 0x020C00E9}));
  EXPECT_TRUE(hook.Drain().empty());
  EXPECT_EQ(install_.TraceCount("XPPKbdForwardToSystem - QD_SEND_INPUT"), 2u);
}

TEST_F(XppKbdE2E, FLockIsToldWhenItDiffersAndTheLinkKeyGoesToTheStatusEventAndOneFetchOnly) {
  ASSERT_TRUE(flockMode_.SetDword(1));
  world_.Do("plug xppkbd");
  Start();
  const QD_DUID keyboard = WaitForDevice("XPK-0011");
  ClearWritesAfterFLock(keyboard);
  ASSERT_EQ(Value(Register(keyboard, QD_EVENT_KEYBOARD_STATUS), "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_TRUE(WriteHex("xppkbd").empty())
      << "the function-key state bit is set already, by the main process's own F-Lock registration";

  // F-Lock on is the system's state already; off is told.
  SendAndWait("xppkbd", {"10000901000000", "10000900000000"});
  ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_KEYBOARD_STATUS, keyboard).size() == 1; })) << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_KEYBOARD_STATUS, keyboard), (std::vector<ULONGLONG>{0x0201}));

  // A key of 16 bytes on the long collection, then one that claims 65.
  const std::string key = "K3y-0f-The-Link!";
  std::string keyHex;
  for (unsigned char c : key) {
    char two[3];
    snprintf(two, sizeof two, "%02x", c);
    keyHex += two;
  }
  SendAndWait("xppkbd", {"11004710" + keyHex});
  ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_KEYBOARD_STATUS, keyboard).size() == 2; })) << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_KEYBOARD_STATUS, keyboard).back(), 0x110204u);
  const std::vector<std::string> events = Events();
  EXPECT_EQ(events.back(), Fixed(QD_EVENT_KEYBOARD_STATUS) + ":" + Fixed(keyboard) + ":" + Fixed(0x110204) + ":17")
      << "17 bytes of extra data: the key and its zero";
  EXPECT_EQ(SharedMemoryHolds(key.substr(0, 8)), 0) << "not in the shared device record";

  // The one fetch: 72 bytes, the length 17, the key and two zeros.
  const std::string block = "48000000" + std::string(136, '0');
  Fields f = client_->Do("control " + Num(keyboard) + " " + Num(kGetCryptoKey) + " " + block);
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Text(f, "data"), "4800000011000000" + keyHex + "0000" + std::string(2 * 46, '0'));
  f = client_->Do("control " + Num(keyboard) + " " + Num(kGetCryptoKey) + " " + block);
  EXPECT_EQ(Value(f, "status"), QD_IOCONTROL_ERROR);

  SendAndWait("xppkbd", {"11004741" + keyHex});
  EXPECT_TRUE(install_.TraceHas("key length 65 refused")) << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_KEYBOARD_STATUS, keyboard).size(), 2u) << "no event for a key that does not fit";
  f = client_->Do("control " + Num(keyboard) + " " + Num(kGetCryptoKey) + " " + block);
  EXPECT_EQ(Value(f, "status"), QD_IOCONTROL_ERROR);

  const std::string trace = install_.Trace();
  EXPECT_EQ(trace.find(key.substr(0, 8)), std::string::npos) << "the key in the trace log";
  EXPECT_EQ(trace.find(" 4b 33 79 2d 30 66"), std::string::npos) << "the key's bytes in the trace log";
  EXPECT_EQ(SharedMemoryHolds(key.substr(0, 8)), 0);
}

TEST_F(XppKbdE2E, TheKeyboardFunctionsReachTheirHandlersWithTheirTraffic) {
  // F-Lock off: register 0x09 keeps the value it was plugged with.
  ASSERT_TRUE(flockMode_.SetDword(0));
  world_.Do("plug xppkbd");
  Start();
  const QD_DUID keyboard = WaitForDevice("XPK-0011");
  ClearWritesAfterFLock(keyboard);
  auto control = [&](ULONG function, const std::string& block) {
    return client_->Do("control " + Num(keyboard) + " " + Num(function) + " " + block);
  };
  // Register 0x08 holds {00 20 00}: platform mode 2.
  Fields f = control(kGetPlatformMode, "0800000000000000");
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Text(f, "data"), "0800000002000000");
  // Register 0x09 holds {40 00 04}: the Fn keys are not inverted; inverting
  // them changes bit 0 of byte 1 only.
  f = control(kGetFnState, "0c0000000000000007000000");
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(f, "data"), "0c0000000000000000000000");
  EXPECT_EQ(Value(control(kSetFnState, "0c0000000000000001000000"), "status"), QD_SUCCESS);
  EXPECT_EQ(WriteHex("xppkbd"),
            (std::vector<std::string>{"10008108000000", "10008109000000", "10008109000000", "10008009400104"}));
  // No touchpad register: not capable, nothing sent.
  world_.Do("writes xppkbd clear");
  EXPECT_EQ(Value(control(kGetTouchpad, "14000000" + std::string(32, '0')), "status"), QD_DEVICE_NOT_CAPABLE);
  EXPECT_EQ(Value(control(kSetTouchpad, "1400000023000000320000006300000000000000"), "status"),
            QD_DEVICE_NOT_CAPABLE);
  EXPECT_TRUE(WriteHex("xppkbd").empty());
}

// One F-Lock state for both keyboards: a press on one is written into the
// other's F-Lock register, a client's state into both, and "FMode" keeps it.
TEST_F(XppKbdE2E, FLockPressedOnOneKeyboardIsWrittenToTheOtherAndAClientsStateToBoth) {
  ASSERT_TRUE(flockMode_.SetDword(0));
  world_.Do("plug xppkbd");
  world_.Do("plug xppkbdb");
  Start();
  const QD_DUID a = WaitForDevice("XPK-0011");
  const QD_DUID b = WaitForDevice("XPK-0013");
  const auto LastFLockWrite = [&](const std::string& device) {
    std::string last;
    for (const std::string& hex : WriteHex(device))
      if (hex.rfind("10008009", 0) == 0) last = hex;
    return last;
  };
  FLockWalk walk;
  ASSERT_TRUE(WaitFor([&] { return FindFLockWalk(install_.Trace(), 0, 0, QD_INVALID_DUID_VALUE, {a, b}, &walk); }))
      << FLockLines(install_.Trace());

  // The user switches F-Lock on at A.
  size_t offset = install_.Trace().size();
  SendAndWait("xppkbd", {"10000901000000"});
  ASSERT_TRUE(WaitFor([&] { return FindFLockWalk(install_.Trace(), offset, 1, a, {b}, &walk); }))
      << FLockLines(install_.Trace());
  EXPECT_EQ(walk.set, std::vector<std::string>{Duid8(b)}) << "A itself is not written";
  ASSERT_TRUE(WaitFor([&] { return LastFLockWrite("xppkbdb") == "10008009010000"; })) << install_.Trace();
  EXPECT_EQ(main_.Share()->lFLockState, 1);

  // A client's 5 on B: stored as 1 and written to both keyboards.
  world_.Do("writes xppkbd clear");
  world_.Do("writes xppkbdb clear");
  offset = install_.Trace().size();
  const Fields set = client_->Do("control " + Num(b) + " " + Num(QD_SET_KBD_FLOCK_STATE) + " 0800000005000000");
  EXPECT_EQ(Value(set, "status"), QD_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return FindFLockWalk(install_.Trace(), offset, 1, QD_INVALID_DUID_VALUE, {a, b}, &walk); }))
      << FLockLines(install_.Trace());
  ASSERT_TRUE(WaitFor([&] { return LastFLockWrite("xppkbd") == "10008009410004"; })) << install_.Trace();
  ASSERT_TRUE(WaitFor([&] { return LastFLockWrite("xppkbdb") == "10008009010000"; })) << install_.Trace();
  const Fields got = client_->Do("control " + Num(a) + " " + Num(QD_GET_KBD_FLOCK_STATE) + " 0800000000000000");
  EXPECT_EQ(Text(got, "data"), "0800000001000000");
  DWORD fmode = 0, size = sizeof fmode;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kZephKey, L"FMode", RRF_RT_REG_DWORD, nullptr, &fmode, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(fmode, 1u);
}

}  // namespace
