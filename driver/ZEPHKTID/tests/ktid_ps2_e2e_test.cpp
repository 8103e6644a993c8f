// The keyboard module's PS/2 half end to end: the world's PS/2 keyboard
// driver ("\\.\T8042KBD", ps2drv.sim) with the keyboard or receiver on its
// port, seen as the bytes the keyboard is sent, as devices and events at a
// client, as input the main process sends on to the system and as the link
// key handed out once. Every command costs 300 ms, so the cases share one
// start of the PS/2 side and run in order: a corded keyboard, then a
// receiver with its keyboards; the last case takes the driver away again.
#include "KtidWorld.h"

#include "GuiApp.h"

namespace {

using namespace zephtest;
using namespace zephtest::e2e;
using namespace ktidtest;

std::string Input(const char* flags, const char* scan) {
  return std::string("DeviceMgrSendInput - Flag:") + flags + " - Vk:0x0 - Scan:" + scan + ".";
}

std::string FLockCallback(QD_DUID duid) {
  char t[64];
  snprintf(t, sizeof t, "SetFLock DUID:0x%08X ", static_cast<unsigned>(duid));
  return t;
}

// A client's F-Lock state, once the main process has spread it to the
// device (it may spread a state more than once, so the answers are not
// paired with the sets).
void SetFLock(KtidWorld& w, QD_DUID duid, ULONG state) {
  const std::string line = FLockCallback(duid);
  const size_t before = w.install_.TraceCount(line);
  EXPECT_EQ(w.Call(duid, QD_SET_KBD_FLOCK_STATE, {8, state}).first, QD_SUCCESS);
  EXPECT_TRUE(WaitFor([&] { return w.install_.TraceCount(line) > before; })) << w.install_.Trace();
}

// The last command sent to the PS/2 keyboard since the last Clear; -1 none.
int LastCommand(KtidWorld& w) {
  const std::vector<int> all = w.Ps2Commands();
  return all.empty() ? -1 : all.back();
}

// The PS/2 driver's requests since the last Clear without the F-Lock
// commands (7C 00 17 or 7C 00 1A) the main process spreads after an arrival,
// which may still go out at any time; dropReads also leaves out the event
// reads, which their answers cause.
std::vector<std::string> WithoutFLock(KtidWorld& w, bool dropReads) {
  const std::string byte = KtidWorld::Fixed32(kPs2Byte) + ":", read = KtidWorld::Fixed32(kPs2Read) + ":";
  std::vector<std::string> seen;
  bool started = false;  // the rest of a command under way at the Clear is left out
  for (const std::string& r : w.Requests("ps2drv", "t8042kbd")) {
    const bool isByte = r.compare(0, byte.size(), byte) == 0;
    if (!started && isByte && r != byte + "7C000000") continue;
    started = started || isByte;
    if (dropReads && r.compare(0, read.size(), read) == 0) continue;
    seen.push_back(r);
    const size_t n = seen.size();
    if (n >= 3 && seen[n - 3] == byte + "7C000000" && seen[n - 2] == byte + "00000000" &&
        (r == byte + "17000000" || r == byte + "1A000000"))
      seen.resize(n - 3);
  }
  return seen;
}

// Sends a configuration change and waits for the PS/2 refresh it starts to
// end; the number of devices that refresh reports removed, -1 when none
// ended.
int Ps2Refresh(KtidWorld& w) {
  const std::string head = "KeytideOnPS2DeviceChange - ", tail = " device(s) removed.";
  auto removals = [&] {
    const std::string trace = w.install_.Trace();
    std::vector<int> out;
    for (size_t at = trace.find(head); at != std::string::npos; at = trace.find(head, at + 1)) {
      const char* number = trace.c_str() + at + head.size();
      char* end = nullptr;
      const long n = strtol(number, &end, 10);
      if (end != number && trace.compare(static_cast<size_t>(end - trace.c_str()), tail.size(), tail) == 0)
        out.push_back(static_cast<int>(n));
    }
    return out;
  };
  const size_t ended = removals().size();
  EXPECT_TRUE(w.world_.Do("configchanged").ok);
  std::vector<int> seen;
  if (!WaitFor([&] { return (seen = removals()).size() > ended; })) {
    ADD_FAILURE() << "no PS/2 refresh ended\n" << w.install_.Trace();
    return -1;
  }
  return seen[ended];
}

// A console disconnect and connect: the PS/2 side stops and starts again.
void Reconnect(KtidWorld& w) {
  w.Session(WTS_CONSOLE_DISCONNECT, "MainOnConsoleDisconnectThread - Exit");
  w.Session(WTS_CONSOLE_CONNECT, "MainOnConsoleConnectThread - Exit");
}

TEST_F(Ktid, ThePs2SideStartsOverItsDriverAndStopsWithTheSession) {
  KtidWorld& w = W();
  // Started without the driver: no PS/2 side and no PS/2 device.
  EXPECT_TRUE(w.install_.TraceHas("PS2KbdStartThread - No Keyboard Driver Interface.")) << w.install_.Trace();
  EXPECT_FALSE(w.WithModel(kPs2Corded));
  w.Ps2("info model=33 sub=3 battery=0 channel=0 flags=0 flock=0");
  ASSERT_TRUE(w.world_.Do("plug ps2drv").ok);
  w.Clear("ps2drv");
  Reconnect(w);
  const KtidWorld::Dev corded = w.WaitForModel(kPs2Corded);
  EXPECT_EQ(corded.type, QD_DEVICETYPE_KEYBOARD);
  EXPECT_EQ(corded.parent, QD_INVALID_DUID_VALUE);
  EXPECT_EQ(corded.bus, QD_PS2);
  // The start: 7C 00 12 as 4-byte values, the listener, then 7C 00 01,
  // whose answer is read.
  const std::string byte = w.Fixed32(kPs2Byte) + ":";
  const std::vector<std::string> seen = WithoutFLock(w, false);
  ASSERT_GE(seen.size(), 8u) << w.install_.Trace();
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 3),
            (std::vector<std::string>{byte + "7C000000", byte + "00000000", byte + "12000000"}));
  const std::string word = seen[3].substr(seen[3].find(':') + 1);
  EXPECT_EQ(seen[3], w.Fixed32(kPs2Register) + ":" + word);
  EXPECT_EQ(word.size(), 16u);
  EXPECT_EQ(std::vector<std::string>(seen.begin() + 4, seen.begin() + 7),
            (std::vector<std::string>{byte + "7C000000", byte + "00000000", byte + "01000000"}));
  EXPECT_EQ(seen[7].substr(0, seen[7].find(':') + 17), w.Fixed32(kPs2Read) + ":" + word);

  // A disconnect unregisters the listener and closes the driver; the
  // connect starts again, the keyboard kept.
  w.Clear("ps2drv");
  w.Session(WTS_CONSOLE_DISCONNECT, "MainOnConsoleDisconnectThread - Exit");
  EXPECT_EQ(WithoutFLock(w, true), std::vector<std::string>{w.Fixed32(kPs2Unregister) + ":" + word});
  EXPECT_TRUE(WaitFor([&] { return w.Opens("ps2drv") == 0; }));
  EXPECT_EQ(Value(w.Ps2State(), "registered"), 0u);
  w.Session(WTS_CONSOLE_CONNECT, "MainOnConsoleConnectThread - Exit");
  EXPECT_TRUE(w.AwaitPs2Commands({18, 1}, false));
  EXPECT_EQ(Value(w.Ps2State(), "registered"), 1u);
  w.Ps2Drain();
  EXPECT_EQ(w.WaitForModel(kPs2Corded).duid, corded.duid);

  // A stop lets the command under way end before it unregisters the
  // listener and closes the driver and the events the command uses, and
  // takes none after it. The keyboard is silent, so an F-Lock command waits
  // out its answer while the disconnect comes.
  const auto [flockStatus, flock] = w.Call(corded.duid, QD_GET_KBD_FLOCK_STATE, {8, 9});
  ASSERT_EQ(flockStatus, QD_SUCCESS);
  const int command = flock[1] == 0 ? 23 : 26;
  const std::string ended = "PS2KbdSendCommand - Command " + std::to_string(command) + ": ";
  const size_t ends = w.install_.TraceCount(ended);
  w.Ps2("silent on");
  w.Clear("ps2drv");
  EXPECT_EQ(w.Call(corded.duid, QD_SET_KBD_FLOCK_STATE, {8, flock[1] == 0 ? 1u : 0u}).first, QD_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return LastCommand(w) == command; })) << w.install_.Trace();
  w.Session(WTS_CONSOLE_DISCONNECT, "MainOnConsoleDisconnectThread - Exit");
  EXPECT_TRUE(WaitFor([&] { return w.install_.TraceCount(ended) > ends; })) << w.install_.Trace();
  const std::string trace = w.install_.Trace();
  EXPECT_LT(trace.rfind(ended), trace.rfind("KeytideMainExit - Unregister PS/2 Status")) << trace;
  const std::vector<std::string> stopped = w.Requests("ps2drv", "t8042kbd");
  ASSERT_FALSE(stopped.empty());
  EXPECT_EQ(stopped.back().rfind(w.Fixed32(kPs2Unregister) + ":", 0), 0u) << stopped.back() << ": after the listener went";
  w.Ps2("silent off");
  w.Session(WTS_CONSOLE_CONNECT, "MainOnConsoleConnectThread - Exit");
  w.Ps2Drain();
  EXPECT_EQ(w.WaitForModel(kPs2Corded).duid, corded.duid);
}

TEST_F(Ktid, APs2CordedKeyboardsFunctionsAreCommandsAndItsKeysEventsOrInput) {
  KtidWorld& w = W();
  Events e(w);
  const KtidWorld::Dev corded = w.WaitForModel(kPs2Corded);

  // F-Lock, spread by the main process: 7C 00 17 and 7C 00 1A; a command
  // that fails is reported.
  w.Clear("ps2drv");
  SetFLock(w, corded.duid, 1);
  EXPECT_TRUE(WaitFor([&] { return LastCommand(w) == 23; })) << w.install_.Trace();
  SetFLock(w, corded.duid, 0);
  EXPECT_TRUE(WaitFor([&] { return LastCommand(w) == 26; })) << w.install_.Trace();
  ASSERT_TRUE(w.world_.Do("ioctlfault ps2drv t8042kbd 1 code=0x83022028 error 31 at-once").ok);
  // One of the sets after the fault reports it.
  const std::string failed = FLockCallback(corded.duid);
  EXPECT_EQ(w.Call(corded.duid, QD_SET_KBD_FLOCK_STATE, {8, 1}).first, QD_SUCCESS);
  EXPECT_TRUE(WaitFor([&] {
    const std::string all = w.install_.Trace();
    for (size_t at = all.find(failed); at != std::string::npos; at = all.find(failed, at + 1))
      if (all.compare(all.find("Status:", at), 17, "Status:0x80000010") == 0) return true;
    return false;
  })) << w.install_.Trace();
  SetFLock(w, corded.duid, 0);
  EXPECT_TRUE(WaitFor([&] { return LastCommand(w) == 26; })) << w.install_.Trace();

  // The time stamp of the last used device is the driver's.
  w.Ps2("stamp 4660");
  const auto [lastStatus, last] = w.Call(QD_GLOBAL_DUID, QD_GET_LAST_USED_DEVICE, {0, 0});
  EXPECT_EQ(lastStatus, QD_SUCCESS);
  EXPECT_EQ(last, (std::vector<ULONG>{static_cast<ULONG>(corded.duid), static_cast<ULONG>(corded.duid >> 32)}));
  EXPECT_FALSE(w.IoctlsOf("ps2drv", kPs2Stamp).empty());

  // No key client: the volume key goes on as its extended scan code.
  const size_t inputs = w.install_.TraceCount("DeviceMgrSendInput - Flag:");
  const size_t downs = w.install_.TraceCount(Input("0x9", "0x30")), ups = w.install_.TraceCount(Input("0xB", "0x30"));
  w.Ps2("key 0x30 ext");
  w.Ps2("key 0x30 ext up");
  EXPECT_TRUE(WaitFor([&] { return w.install_.TraceCount(Input("0x9", "0x30")) == downs + 1; })) << w.install_.Trace();
  EXPECT_TRUE(WaitFor([&] { return w.install_.TraceCount(Input("0xB", "0x30")) == ups + 1; })) << w.install_.Trace();

  // A key client takes them: pressed once, however often it repeats.
  QD_STATUS status = 0;
  const QD_HANDLE keys = w.Register(corded.duid, QD_EVENT_KEYBOARD_KEY, &status, kPressed | kReleased);
  ASSERT_EQ(status, QD_SUCCESS);
  const QD_HANDLE state = w.Register(corded.duid, QD_EVENT_KEYBOARD_STATUS, &status);
  ASSERT_EQ(status, QD_SUCCESS);
  e.Mark(QD_EVENT_KEYBOARD_KEY, corded.duid);
  e.Mark(QD_EVENT_KEYBOARD_STATUS, corded.duid);
  for (const char* record : {"key 0x30 ext", "key 0x30 ext", "key 0x1D", "key 0x30 ext up", "key 0x76"}) w.Ps2(record);
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_STATUS, corded.duid, 1), std::vector<ULONGLONG>{0x10004});
  w.Ps2Drain();
  EXPECT_EQ(e.Since(QD_EVENT_KEYBOARD_KEY, corded.duid), (std::vector<ULONGLONG>{0x010C00E9, 0x020C00E9}));
  EXPECT_EQ(w.install_.TraceCount("DeviceMgrSendInput - Flag:"), inputs + 2) << "taken keys and 0x76 stay";

  // Seventeen held keys: the seventeenth is told each time, not kept.
  const int scans[17] = {0x19, 0x10, 0x24, 0x22, 0x20, 0x30, 0x2E, 0x6D, 0x6C,
                         0x21, 0x6B, 0x65, 0x32, 0x6A, 0x69, 0x68, 0x67};
  const ULONGLONG usages[17] = {0xB5, 0xB6, 0xB7, 0xCD, 0xE2, 0xE9, 0xEA, 0x183, 0x18A,
                                0x192, 0x194, 0x221, 0x223, 0x224, 0x225, 0x226, 0x227};
  std::vector<ULONGLONG> expected;
  e.Mark(QD_EVENT_KEYBOARD_KEY, corded.duid);
  char record[32];
  for (int i = 0; i < 17; ++i) {
    snprintf(record, sizeof record, "key 0x%X ext", scans[i]);
    w.Ps2(record);
    expected.push_back(kPressed | 0xC0000 | usages[i]);
  }
  w.Ps2("key 0x67 ext");  // the seventeenth again
  expected.push_back(kPressed | 0xC0000 | 0x227);
  w.Ps2("key 0x19 ext");  // the first again: a repeat
  for (int i = 0; i < 17; ++i) {
    snprintf(record, sizeof record, "key 0x%X ext up", scans[i]);
    w.Ps2(record);
    expected.push_back(kReleased | 0xC0000 | usages[i]);
  }
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_KEY, corded.duid, expected.size()), expected);

  // The roller: on to the system as a wheel without a roller client, to
  // the roller client with one.
  const size_t wheels = w.install_.TraceCount("KeytideForwardWheelToSystem - -360.");
  w.Ps2("roller -3");
  EXPECT_TRUE(WaitFor([&] { return w.install_.TraceCount("KeytideForwardWheelToSystem - -360.") == wheels + 1; }))
      << w.install_.Trace();
  const QD_HANDLE wheel = w.Register(corded.duid, QD_EVENT_KEYBOARD_WHEEL, &status);
  ASSERT_EQ(status, QD_SUCCESS);
  e.Mark(QD_EVENT_KEYBOARD_WHEEL, corded.duid);
  w.Ps2("roller -3");
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_WHEEL, corded.duid, 1), std::vector<ULONGLONG>{0xFFFD0000});
  for (QD_HANDLE h : {wheel, keys, state}) EXPECT_EQ(Value(w.client_->Do("unregister " + Num(h)), "status"), QD_SUCCESS);

  // A key the tables make a virtual key (a button's scan code, the keypad's
  // divide key) reaches the window in front as that key.
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(app.Activate());
  w.Ps2("key 0x71 ext");
  w.Ps2("key 0x71 ext up");
  EXPECT_TRUE(WaitFor([&] {
    std::vector<bool> seen;
    for (const KeyRecord& k : app.Keys())
      if (k.vk == VK_DIVIDE) seen.push_back(k.up);
    return seen == std::vector<bool>{false, true};
  })) << w.install_.Trace();
  EXPECT_TRUE(w.install_.TraceHas("DeviceMgrSendInput - Flag:0x0 - Vk:0x6F")) << w.install_.Trace();
}

TEST_F(Ktid, APs2RecordsIdentityMakesReplacesAndRefreshesItsDevices) {
  KtidWorld& w = W();
  const KtidWorld::Dev corded = w.WaitForModel(kPs2Corded);
  // Unknown sub-models, after their step: reported once, the record dropped.
  for (const char* sub : {"31", "32", "95", "96"}) w.Ps2(std::string("info model=33 sub=") + sub);
  const std::vector<ULONGLONG> unknown = {0x02001F21, 0x02004021, 0x02007F21, 0x0200A021};
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<ULONGLONG> all = w.Params(QD_EVENT_UNKNOWN_DEVICE);
    return std::all_of(unknown.begin(), unknown.end(),
                       [&](ULONGLONG p) { return std::count(all.begin(), all.end(), p) == 1; });
  })) << w.install_.Trace();
  // Sub-model 0 and model 0: nothing made, nothing reported.
  const size_t reported = w.Params(QD_EVENT_UNKNOWN_DEVICE).size(), present = w.Present().size();
  w.Ps2("info model=33 sub=0");
  w.Ps2("info model=0 sub=0");
  w.Ps2("info model=33 sub=3");
  w.Ps2Drain();
  EXPECT_EQ(w.Params(QD_EVENT_UNKNOWN_DEVICE).size(), reported);
  EXPECT_EQ(w.Present().size(), present);

  // A receiver with a known sub-model: it and its keyboard, parented.
  w.Ps2("info model=34 sub=5");
  const KtidWorld::Dev receiver = w.WaitForModel(kPs2Receiver);
  const KtidWorld::Dev cordless = w.WaitForModel(kPs2Cordless);
  EXPECT_EQ(receiver.type, QD_DEVICETYPE_RECEIVER);
  EXPECT_EQ(receiver.bus, QD_PS2);
  EXPECT_EQ(cordless.parent, receiver.duid);
  // Another sub-model replaces the keyboard.
  w.Ps2("info model=34 sub=6");
  const KtidWorld::Dev two = w.WaitForModel(kPs2CordlessTwo);
  EXPECT_EQ(two.parent, receiver.duid);
  EXPECT_TRUE(WaitFor([&] { return !w.WithModel(kPs2Cordless); })) << w.install_.Trace();
  EXPECT_TRUE(w.WithModel(kPs2Corded)) << "no record removes the corded keyboard";

  // A configuration change asks again: what is not reported again goes.
  w.Clear("ps2drv");
  EXPECT_EQ(Ps2Refresh(w), 1) << w.install_.Trace();
  EXPECT_TRUE(w.AwaitPs2Commands({1}, false));
  EXPECT_FALSE(w.WithModel(kPs2Corded));
  EXPECT_EQ(w.WaitForModel(kPs2Receiver).duid, receiver.duid);
  EXPECT_EQ(w.WaitForModel(kPs2CordlessTwo).duid, two.duid);
  // With no answer both go in one sweep; the next record brings them back.
  // The keyboard answers nothing, so no answer to an F-Lock command the
  // main process may still be spreading after the arrivals makes them
  // active again either. The answers it gave before are all handled first:
  // one handled across the refresh's marking would mark the keyboard present
  // again, and the sweep would then count only the receiver, which takes the
  // keyboard with it.
  w.Ps2("silent on");
  w.Ps2Drain();
  EXPECT_EQ(Ps2Refresh(w), 2) << w.install_.Trace();
  w.Ps2("silent off");
  EXPECT_FALSE(w.WithModel(kPs2Receiver));
  EXPECT_FALSE(w.WithModel(kPs2CordlessTwo));
  EXPECT_FALSE(w.install_.TraceHas("assert ulTimeOut < REMOVAL_TIMEOUT")) << w.install_.Trace();
  w.Ps2("info model=34 sub=5");
  EXPECT_NE(w.WaitForModel(kPs2Receiver).duid, receiver.duid);
  EXPECT_EQ(w.WaitForModel(kPs2Cordless).parent, w.WaitForModel(kPs2Receiver).duid);
  (void)corded;
}

TEST_F(Ktid, APs2ReceiversRecordsAreStatusEventsAndItsLinkKeyIsHandedOutOnce) {
  KtidWorld& w = W();
  Events e(w);
  const KtidWorld::Dev receiver = w.WaitForModel(kPs2Receiver);
  const KtidWorld::Dev keyboard = w.WaitForModel(kPs2Cordless);
  w.Ps2Drain();
  // Before a record carries them, battery and secured state are the
  // module's, which has none.
  EXPECT_EQ(w.Call(keyboard.duid, QD_GET_BATTERY_STATUS, {12, 9, 9}).first, QD_NOT_IMPLEMENTED);
  EXPECT_EQ(w.Call(keyboard.duid, QD_GET_KBD_SECURED_STATE, {12, 9, 9}).first, QD_NOT_IMPLEMENTED);
  // Lock and unlock: 7C 00 02 and 03, each answered by a data block; none
  // is an error.
  w.Clear("ps2drv");
  EXPECT_EQ(w.Call(receiver.duid, QD_SET_RCV_LOCK_STATE, {8, 1}).first, QD_SUCCESS);
  EXPECT_EQ(w.Call(receiver.duid, QD_SET_RCV_LOCK_STATE, {8, 2}).first, QD_SUCCESS);
  ASSERT_TRUE(w.world_.Do("ioctlfault ps2drv t8042kbd 1 code=0x83022028 error 31 at-once").ok);
  EXPECT_EQ(w.Call(receiver.duid, QD_SET_RCV_LOCK_STATE, {8, 1}).first, QD_IOCONTROL_ERROR);
  EXPECT_EQ(w.Ps2Commands(false), (std::vector<int>{2, 3}));
  // F-Lock on the cordless keyboard sends nothing and answers 0; its
  // receiver is sent the state.
  const ULONG flockState = Value(w.Ps2State(), "flock") == 0 ? 1 : 0;
  w.Clear("ps2drv");
  SetFLock(w, keyboard.duid, flockState);
  EXPECT_TRUE(WaitFor([&] {
    const std::string all = w.install_.Trace();
    const size_t at = all.rfind(FLockCallback(keyboard.duid));
    return at != std::string::npos && all.compare(all.find("Status:", at), 17, "Status:0x00000000") == 0;
  })) << "a cordless keyboard answers 0";
  EXPECT_TRUE(WaitFor([&] { return LastCommand(w) == (flockState ? 23 : 26); })) << w.install_.Trace();

  QD_STATUS status = 0;
  const QD_HANDLE rcv = w.Register(receiver.duid, QD_EVENT_RECEIVER_STATUS, &status);
  ASSERT_EQ(status, QD_SUCCESS);
  const QD_HANDLE state = w.Register(keyboard.duid, QD_EVENT_KEYBOARD_STATUS, &status);
  ASSERT_EQ(status, QD_SUCCESS);
  const QD_HANDLE keys = w.Register(keyboard.duid, QD_EVENT_KEYBOARD_KEY, &status, kPressed | kReleased);
  ASSERT_EQ(status, QD_SUCCESS);
  w.Ps2Drain();
  e.Mark(QD_EVENT_RECEIVER_STATUS, receiver.duid);
  e.Mark(QD_EVENT_KEYBOARD_STATUS, keyboard.duid);
  e.Mark(QD_EVENT_KEYBOARD_KEY, keyboard.duid);

  // The receiver: a lock request, the link up and down, the lock done.
  for (const char* flags : {"0x82", "0x88", "0x80", "0x84"}) w.Ps2(std::string("info flags=") + flags);
  EXPECT_EQ(e.Await(QD_EVENT_RECEIVER_STATUS, receiver.duid, 4),
            (std::vector<ULONGLONG>{0x0302, 0x10301, 0x20301, 0x0303}));
  // Battery and channel, each once while unchanged.
  w.Ps2("info flags=0 battery=5 channel=1");
  w.Ps2("info flags=0 battery=5 channel=1");
  w.Ps2Drain();
  EXPECT_EQ(e.Since(QD_EVENT_KEYBOARD_STATUS, keyboard.duid), (std::vector<ULONGLONG>{0x00050001, 0x00010002}));
  const auto [battery, level] = w.Call(keyboard.duid, QD_GET_BATTERY_STATUS, {12, 9, 9});
  EXPECT_EQ(battery, QD_SUCCESS) << "from the record now";
  EXPECT_EQ(level[2], 5u);

  // A secure request: the link coming up on channel 0 selects channel 0.
  e.Mark(QD_EVENT_KEYBOARD_STATUS, keyboard.duid);
  w.Clear("ps2drv");
  w.Ps2("info flags=0x8800 channel=0");
  w.Ps2("info flags=0x8888 channel=0");
  EXPECT_TRUE(w.AwaitPs2Commands({13}, false));
  w.Ps2Drain();
  EXPECT_EQ(e.Since(QD_EVENT_KEYBOARD_STATUS, keyboard.duid), (std::vector<ULONGLONG>{0x10202, 0x00000002}));
  // Secured: both states told as they change.
  e.Mark(QD_EVENT_KEYBOARD_STATUS, keyboard.duid);
  w.Ps2("info flags=0x8100 channel=0");
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_STATUS, keyboard.duid, 2), (std::vector<ULONGLONG>{0x0202, 0x10203}));

  // The link key: one read when 0x200 rises, none while it stays.
  const std::string key = "F0E1D2C3B4A59687";
  std::string keyHex;
  for (char c : key) keyHex += std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
  w.Ps2("linkkey " + key);
  w.Clear("ps2drv");
  e.Mark(QD_EVENT_KEYBOARD_STATUS, keyboard.duid);
  e.Mark(QD_EVENT_RECEIVER_STATUS, receiver.duid);
  w.Ps2("info flags=0x200 channel=0");
  w.Ps2("info flags=0x200 channel=0");
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_STATUS, keyboard.duid, 1), std::vector<ULONGLONG>{0x00110204});
  EXPECT_EQ(e.Since(QD_EVENT_RECEIVER_STATUS, receiver.duid), std::vector<ULONGLONG>{0x10302});
  // A block whose answer came later than the module waits (half a second,
  // which a loaded machine can take) is asked again at once: one read still
  // asks each block in turn, once or more.
  std::vector<int> blocks = w.Ps2Commands(false);
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
  EXPECT_EQ(blocks, (std::vector<int>{9, 10, 11, 12})) << w.install_.Trace();
  w.ExpectLinkKeyOnce(keyboard.duid, keyHex);
  std::vector<BYTE> fetch(72, 0);
  fetch[0] = 72;
  // A block whose codes are wrong three times: no key, no event.
  const size_t failed = w.install_.TraceCount("KeytideGetCryptoKeyThread - Exit 80000010");
  w.Ps2("badkey 3");
  w.Ps2("info flags=0 channel=0");
  w.Clear("ps2drv");
  w.Ps2("info flags=0x200 channel=0");
  EXPECT_TRUE(WaitFor([&] { return w.install_.TraceCount("KeytideGetCryptoKeyThread - Exit 80000010") > failed; }))
      << w.install_.Trace();
  EXPECT_EQ(w.Ps2Commands(false), (std::vector<int>{9, 9, 9}));
  EXPECT_EQ(e.Since(QD_EVENT_KEYBOARD_STATUS, keyboard.duid).size(), 1u);
  EXPECT_EQ(Value(w.client_->Control(keyboard.duid, QD_GET_KBD_CRYPTO_KEY, fetch), "status"), QD_IOCONTROL_ERROR);
  const std::string trace = w.install_.Trace();
  EXPECT_EQ(trace.find(key), std::string::npos);
  EXPECT_EQ(trace.find(keyHex), std::string::npos);

  // F-Lock changed at the keyboard, once the module has set it: the key,
  // then the state.
  w.Ps2Drain();
  const ULONGLONG flock = Value(w.Ps2State(), "flock") == 0 ? 1 : 0;
  e.Mark(QD_EVENT_KEYBOARD_STATUS, keyboard.duid);
  e.Mark(QD_EVENT_KEYBOARD_KEY, keyboard.duid);
  w.Ps2("info flags=0 channel=0 flock=" + std::to_string(flock));
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_KEY, keyboard.duid, 2), (std::vector<ULONGLONG>{0x01090040, 0x02090040}));
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_STATUS, keyboard.duid, 1), std::vector<ULONGLONG>{flock << 16 | 0x0201});

  // The data channel: a size above 16 and a data frame while idle are
  // dropped.
  const size_t large = w.install_.TraceCount("Size 17 is too large");
  for (const char* frame : {"e3 0x41", "e3 17", "e4 5"}) w.Ps2(frame);
  w.Ps2Drain();
  EXPECT_EQ(w.install_.TraceCount("Size 17 is too large"), large + 1);
  EXPECT_FALSE(w.install_.TraceHas("E3 was expected")) << "an E4 while idle is ignored";

  for (QD_HANDLE h : {keys, state, rcv}) EXPECT_EQ(Value(w.client_->Do("unregister " + Num(h)), "status"), QD_SUCCESS);
}

// Left as found: the driver goes, a configuration change finds none of its
// devices, and the next start has no driver to open.
TEST_F(Ktid, WithoutItsDriverThePs2DevicesGoAtTheNextConfigurationChange) {
  KtidWorld& w = W();
  ASSERT_TRUE(w.world_.Do("unplug ps2drv").ok);
  ASSERT_TRUE(w.world_.Do("configchanged").ok);
  EXPECT_TRUE(WaitFor([&] { return !w.WithModel(kPs2Receiver) && !w.WithModel(kPs2Cordless); })) << w.install_.Trace();
  const size_t none = w.install_.TraceCount("PS2KbdStartThread - No Keyboard Driver Interface.");
  Reconnect(w);
  EXPECT_EQ(w.install_.TraceCount("PS2KbdStartThread - No Keyboard Driver Interface."), none + 1);
  ASSERT_TRUE(w.world_.Do("configchanged").ok);
  ASSERT_TRUE(w.world_.Do("broadcastwait 30000").ok);
  EXPECT_TRUE(w.install_.TraceHas("KeytideWindowProc - DBT_CONFIGCHANGED."));
}

}  // namespace
