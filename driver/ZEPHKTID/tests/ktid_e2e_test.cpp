// The keyboard module end to end: the real main process loading ZEPHKTID.DLL
// by name over the simulated keyboard drivers of a ZEPHSIM world, what
// reaches those drivers (byte for byte) and what a client of ZEPHAPI.dll
// sees. One world and one main process serve the whole program; each test
// leaves the world as it found it.
#include "KtidWorld.h"

namespace {

using namespace zephtest;
using namespace zephtest::e2e;
using namespace ktidtest;

// Started without devices, the module watches its classes; a receiver's
// arrival is scanned at once and its paired keyboard bound to its filter.
TEST_F(Ktid, AnArrivingReceiverIsScannedAndItsPairedKeyboardBoundToItsFilter) {
  EXPECT_TRUE(W().Present().empty());
  EXPECT_EQ(W().WorldLines("registrations").size(), 3u) << "the window's three classes";
  ASSERT_TRUE(W().world_.Do("plug kbdrcv").ok);
  const KtidWorld::Dev receiver = W().WaitForModel(kReceiverModel);
  const KtidWorld::Dev keyboard = W().WaitForModel(kCordlessModel);
  EXPECT_EQ(receiver.type, QD_DEVICETYPE_RECEIVER);
  EXPECT_EQ(keyboard.type, QD_DEVICETYPE_KEYBOARD);
  EXPECT_EQ(keyboard.parent, receiver.duid);
  const std::vector<std::string> expected = {
      W().Fixed32(kOnOff) + ":" + Record(0, 20),            // creation: VID and PID
      W().Fixed32(kOnOff) + ":" + Record(0, 20),            // the scan
      W().Fixed32(kPid) + ":" + Record(0, 25),              // device id
      W().Fixed32(kPid) + ":" + Record(0, 24, 1),           // sub-device id of device 1
      W().Fixed32(kStatus) + ":" + "1400000001000000000000000000000000000000",  // the module's status read
  };
  // The receiver's thread issues its status read after the arrivals: waited
  // for before the requests are compared. The F-Lock state the main process
  // spreads after the arrivals (command 30) may go before or after it: left
  // out.
  EXPECT_TRUE(W().LastIs("kbdrcv", "thidusbk", kStatus, "1400000001000000000000000000000000000000", ERROR_IO_PENDING))
      << "the status read waits";
  const std::string flock = W().Fixed32(kKey) + ":" + Record(8, 30).substr(0, 8);
  std::vector<std::string> seen;
  for (const std::string& r : W().Requests("kbdrcv", "thidusbk"))
    if (r.compare(0, flock.size(), flock) != 0) seen.push_back(r);
  seen.resize(std::min(seen.size(), expected.size()));
  EXPECT_EQ(seen, expected) << W().install_.Trace();
  // The main process's own status registration starts the keyboard's thread.
  EXPECT_TRUE(W().LastIs("kbdrcv", "tccfltr", kRead, "0500000000", ERROR_IO_PENDING)) << W().install_.Trace();
  // The keyboard's filter: opened by its control device's upper-cased name,
  // asked for its product id, and switched on in its own time: the requests
  // are read until the switch-on is in.
  const std::string on = W().Fixed32(kOnOff) + ":01";
  std::vector<std::string> filter;
  EXPECT_TRUE(WaitFor([&] {
    filter = W().Requests("kbdrcv", "tccfltr");
    return std::find(filter.begin(), filter.end(), on) != filter.end();
  })) << "no " << on << " to the filter";
  ASSERT_FALSE(filter.empty());
  EXPECT_EQ(filter[0], W().Fixed32(kPid) + ":00000000");
  EXPECT_TRUE(W().install_.TraceHas("HIDKbdOpenTccFltrDriver - PATH = '\\\\.\\TUSBKBD#VID_2F1D&PID_C701&MI_00#"))
      << W().install_.Trace();
  EXPECT_TRUE(W().install_.TraceHas("HIDKbdProcessUSBFilter - Found Hidden keyboard")) << W().install_.Trace();
  // The window's three classes, and now the receiver's handle.
  std::vector<std::string> registrations;
  for (const std::string& line : W().WorldLines("registrations")) {
    const Fields f = Parse(line);
    registrations.push_back(line.find(" handle=") != std::string::npos ? "handle:" + Text(f, "device") : Text(f, "class"));
  }
  std::sort(registrations.begin(), registrations.end());
  EXPECT_EQ(registrations, (std::vector<std::string>{"46b8554c86b463459e673dbfd5ab7784", "b2551e4d6ff1cf1188cb001111000030",
                                                     "fc0abb78ea68c24f84999ae9d54a3a0e", "handle:kbdrcv"}));
  // The consumer collection's data is kept; each HID collection opened was
  // closed: only the two driver handles stay.
  EXPECT_TRUE(WaitFor([&] { return W().install_.TraceCount("HIDKbdProcessHID - PreParsedData @") == 1; }))
      << W().install_.Trace();
  EXPECT_TRUE(WaitFor([&] { return W().Opens("kbdrcv") == 2; })) << "HID handles closed again";
  // Found, the data is missing no more after the next refresh, which looks
  // for none.
  EXPECT_TRUE(W().install_.TraceHas("KeytideOnDeviceChange - bMissingPPData:1")) << W().install_.Trace();
  W().Reenumerate();
  const size_t hidPasses = W().install_.TraceCount("HIDKbdProcessHID - ");
  W().Reenumerate();
  EXPECT_EQ(W().install_.TraceCount("HIDKbdProcessHID - "), hidPasses) << "no HID pass once nothing is missing";
  EXPECT_TRUE(W().install_.TraceHas("KeytideOnDeviceChange - bMissingPPData:0")) << W().install_.Trace();
  EXPECT_EQ(W().install_.TraceCount("HIDKbdProcessHID - PreParsedData @"), 1u) << W().install_.Trace();
  EXPECT_EQ(W().Opens("kbdrcv"), 2u) << "the same interfaces again: no second open";
  EXPECT_EQ(W().Present().size(), 2u) << "and no second record";
}

TEST_F(Ktid, DeviceFunctionsReachTheDriversAsRecordsAndAnswerFromThem) {
  KtidWorld& w = W();
  const KtidWorld::Dev receiver = w.WaitForModel(kReceiverModel);
  const KtidWorld::Dev keyboard = w.WaitForModel(kCordlessModel);
  // The broadcasts of the receiver's plug are all handled: no refresh
  // rescans it among the requests counted below.
  w.Settle();
  w.Clear("kbdrcv");
  // A client's F-Lock is spread by the main process to the keyboards with
  // the key.
  for (const char* state : {"01", "00"}) {
    EXPECT_EQ(w.Call(keyboard.duid, QD_SET_KBD_FLOCK_STATE, {8, state[1] == '1' ? 1u : 0u}).first, QD_SUCCESS);
    EXPECT_TRUE(w.LastIs("kbdrcv", "tccfltr", kVendor, std::string("40021A00") + state + "000000", 0))
        << state << "\n" << w.install_.Trace();
  }
  w.Clear("kbdrcv");
  struct Case {
    const char* what;
    QD_DUID duid;
    ULONG function;
    std::vector<ULONG> io;
    QD_STATUS status;
    std::vector<ULONG> answer;
    std::string kind;   // empty: nothing is sent
    ULONG code;
    std::string in;
  } cases[] = {
      {"receiver F-Lock", receiver.duid, QD_SET_RCV_FLOCK_STATE, {8, 1}, QD_SUCCESS, {8, 1}, "thidusbk", kKey,
       Record(8, 30, 0, "01")},
      {"lock", receiver.duid, QD_SET_RCV_LOCK_STATE, {8, 1}, QD_SUCCESS, {8, 1}, "thidusbk", kRead, Record(8, 1, 0, "01")},
      {"unlock", receiver.duid, QD_SET_RCV_LOCK_STATE, {8, 2}, QD_SUCCESS, {8, 2}, "thidusbk", kRead, Record(8, 1, 0, "00")},
      {"lock 3", receiver.duid, QD_SET_RCV_LOCK_STATE, {8, 3}, QD_INVALID_PARAMETER, {8, 3}, "", 0, ""},
      {"battery", keyboard.duid, QD_GET_BATTERY_STATUS, {12, 9, 9}, QD_SUCCESS, {12, 0, 5}, "thidusbk", kPid,
       Record(8, 26, 1)},
      {"secured", keyboard.duid, QD_GET_KBD_SECURED_STATE, {12, 9, 9}, QD_SUCCESS, {12, 0, 1}, "thidusbk", kOnOff,
       Record(8, 29)},
      {"channel", keyboard.duid, QD_GET_CHANNEL_STATUS, {8, 9}, QD_SUCCESS, {8, 1}, "thidusbk", kPid, Record(8, 27, 1)},
      {"channel from the record", keyboard.duid, QD_GET_CHANNEL_STATUS, {8, 9}, QD_SUCCESS, {8, 1}, "", 0, ""},
  };
  for (const Case& c : cases) {
    const size_t before = w.Ioctls("kbdrcv").size();
    const auto [status, answer] = w.Call(c.duid, c.function, c.io);
    EXPECT_EQ(status, c.status) << c.what << "\n" << w.install_.Trace();
    EXPECT_EQ(answer, c.answer) << c.what;
    const std::vector<LoggedIoctl> all = w.Ioctls("kbdrcv");
    std::vector<LoggedIoctl> sent(all.begin() + static_cast<long>(std::min(before, all.size())), all.end());
    if (c.kind.empty()) {
      EXPECT_TRUE(sent.empty()) << c.what << ": sent " << (sent.empty() ? "" : sent[0].in);
      continue;
    }
    EXPECT_EQ(sent.size(), 1u) << c.what;
    if (sent.empty()) continue;
    EXPECT_EQ(sent[0].kind, c.kind) << c.what;
    EXPECT_EQ(sent[0].code, c.code) << c.what;
    EXPECT_EQ(sent[0].in, c.in) << c.what;
  }
  EXPECT_EQ(Value(w.KbdState("kbdrcv"), "lock"), 0u) << "unlocked again";

  // Not valid: the record is as the client sent it.
  w.world_.Do("kbdrcv kbdrcv valid 0");
  EXPECT_EQ(w.Call(keyboard.duid, QD_GET_KBD_SECURED_STATE, {12, 9, 9}),
            (std::pair<QD_STATUS, std::vector<ULONG>>{QD_UNSUCCESSFULL, {12, 9, 9}}));
  w.world_.Do("kbdrcv kbdrcv valid 1");
  // Held past the module's limit: cancelled and an I/O error.
  w.world_.Do("ioctlfault kbdrcv thidusbk 1 cmd=26 pending 3000");
  EXPECT_EQ(w.Call(keyboard.duid, QD_GET_BATTERY_STATUS, {12, 9, 9}).first, QD_IOCONTROL_ERROR);
  const std::vector<LoggedIoctl> held = w.Ioctls("kbdrcv");
  ASSERT_FALSE(held.empty());
  EXPECT_TRUE(held.back().cancelled);
  EXPECT_EQ(held.back().result, static_cast<ULONG>(ERROR_OPERATION_ABORTED));
}

TEST_F(Ktid, ACordedKeyboardStartsAtOnceAndHasNoReceiverToAsk) {
  KtidWorld& w = W();
  w.world_.Do("plug kbdcorded");
  const KtidWorld::Dev corded = w.WaitForModel(kCordedModel);
  EXPECT_EQ(corded.parent, QD_INVALID_DUID_VALUE);
  w.Clear("kbdcorded");
  EXPECT_EQ(w.Call(corded.duid, QD_GET_CHANNEL_STATUS, {8, 9}).first, QD_IOCONTROL_ERROR);
  EXPECT_EQ(w.Call(corded.duid, QD_GET_BATTERY_STATUS, {12, 9, 9}),
            (std::pair<QD_STATUS, std::vector<ULONG>>{QD_SUCCESS, {12, 9, 9}}));
  EXPECT_EQ(w.Call(corded.duid, QD_GET_KBD_SECURED_STATE, {12, 9, 9}),
            (std::pair<QD_STATUS, std::vector<ULONG>>{QD_SUCCESS, {12, 9, 9}}));
  w.world_.Do("unplug kbdcorded");
  EXPECT_TRUE(WaitFor([&] { return !w.WithModel(kCordedModel) && w.Opens("kbdcorded") == 0; })) << w.install_.Trace();
}

// The receiver scan keeps the paired keyboard's record in step with what
// the receiver reports.
TEST_F(Ktid, TheReceiverScanCreatesRemovesAndReplacesThePairedKeyboard) {
  KtidWorld& w = W();
  const KtidWorld::Dev receiver = w.WaitForModel(kReceiverModel);
  const KtidWorld::Dev first = w.WaitForModel(kCordlessModel);
  const size_t opens = w.Opens("kbdrcv");

  // Unpaired: the keyboard goes at the next refresh; its filter alone
  // makes a hidden keyboard (the receiver reports no sub-device id).
  w.Receiver("id", "0");
  EXPECT_TRUE(WaitFor([&] { return !w.WithModel(kCordlessModel); })) << w.install_.Trace();
  EXPECT_EQ(w.Present().size(), 1u) << "only the receiver is shown";
  // Paired again: bound and shown, the receiver its parent.
  w.Receiver("id", "1");
  const KtidWorld::Dev again = w.WaitForModel(kCordlessModel);
  EXPECT_NE(again.duid, first.duid);
  EXPECT_EQ(again.parent, receiver.duid);

  // An unknown sub-device id: reported once, no keyboard.
  w.Receiver("subid", "0x1FF");
  EXPECT_TRUE(WaitFor([&] { return w.Count(QD_EVENT_UNKNOWN_DEVICE, 0x040001FF) == 1 && !w.WithModel(kCordlessModel); }))
      << w.install_.Trace();
  w.Reenumerate();
  EXPECT_EQ(w.Count(QD_EVENT_UNKNOWN_DEVICE, 0x040001FF), 1u);
  w.Receiver("subid", "257");
  const KtidWorld::Dev back = w.WaitForModel(kCordlessModel);
  // Its thread, started by the main process's own registration after the
  // arrival, has switched the notifications on once its read waits.
  EXPECT_TRUE(w.LastIs("kbdrcv", "tccfltr", kRead, "0500000000", ERROR_IO_PENDING)) << w.install_.Trace();

  // Another model paired: removal, then arrival on the same handle, shown
  // as the old one was; the old keyboard's thread ended first.
  const std::vector<std::string> ids = w.OpenIds("kbdrcv", opens);
  w.Clear("kbdrcv");
  w.Receiver("subid", "258");
  const KtidWorld::Dev two = w.WaitForModel(kCordlessTwo);
  EXPECT_FALSE(w.WithModel(kCordlessModel));
  EXPECT_EQ(two.parent, receiver.duid);
  EXPECT_EQ(w.OpenIds("kbdrcv", opens), ids) << "no new open";
  // The old thread's end turned the notifications off; nothing turned them on.
  const std::vector<std::string> filter = w.Requests("kbdrcv", "tccfltr");
  EXPECT_NE(std::find(filter.begin(), filter.end(), w.Fixed32(kOnOff) + ":00"), filter.end());
  EXPECT_EQ(std::find(filter.begin(), filter.end(), w.Fixed32(kOnOff) + ":01"), filter.end());
  const std::vector<LoggedIoctl> all = w.Ioctls("kbdrcv");
  EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const LoggedIoctl& i) { return i.result == ERROR_IO_PENDING && i.kind == "tccfltr"; }));
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<ULONGLONG> gone = w.EventParams(QD_EVENT_DEVICE_REMOVAL);
    return std::find(gone.begin(), gone.end(), back.duid) != gone.end();
  }));

  w.Receiver("subid", "257");
  w.WaitForModel(kCordlessModel);
  EXPECT_EQ(w.OpenIds("kbdrcv", opens).size(), opens);
}

TEST_F(Ktid, AReceiverOfAnUnknownProductIsReportedOnceAndKeepsNothingOpen) {
  KtidWorld& w = W();
  w.world_.Do("plug kbdrcvx");
  EXPECT_TRUE(WaitFor([&] { return w.Count(QD_EVENT_UNKNOWN_DEVICE, 0x0300C7FF) == 1; })) << w.install_.Trace();
  w.Reenumerate();
  EXPECT_EQ(w.Count(QD_EVENT_UNKNOWN_DEVICE, 0x0300C7FF), 1u);
  // The scan's handle closes after the report and the refresh: waited for.
  EXPECT_TRUE(WaitFor([&] { return w.Opens("kbdrcvx") == 0; })) << w.Opens("kbdrcvx") << " handles stay open";
  EXPECT_EQ(w.Present().size(), 2u);
  w.world_.Do("unplug kbdrcvx");
}

// A client's registrations on a keyboard run its notification thread; the
// second cordless model has none of the main process's own.
TEST_F(Ktid, RegistrationsStartAndStopAKeyboardsThreadAndAReceiversOwnRegistrationItsThread) {
  KtidWorld& w = W();
  const KtidWorld::Dev receiver = w.WaitForModel(kReceiverModel);
  w.Receiver("subid", "258");
  const KtidWorld::Dev two = w.WaitForModel(kCordlessTwo);
  w.Clear("kbdrcv");
  QD_STATUS status = 0;
  const QD_HANDLE key = w.Register(two.duid, QD_EVENT_KEYBOARD_KEY, &status, 0x01000000);
  EXPECT_EQ(status, QD_SUCCESS);
  EXPECT_TRUE(w.LastIs("kbdrcv", "tccfltr", kRead, "0500000000", ERROR_IO_PENDING)) << w.install_.Trace();
  const QD_HANDLE state = w.Register(two.duid, QD_EVENT_KEYBOARD_KEY, &status, 0x02000000);
  EXPECT_EQ(status, QD_SUCCESS);
  EXPECT_EQ(Value(w.client_->Do("unregister " + Num(key)), "status"), QD_SUCCESS);
  EXPECT_EQ(w.Requests("kbdrcv", "tccfltr"),
            (std::vector<std::string>{w.Fixed32(kOnOff) + ":01", w.Fixed32(kRead) + ":0500000000"}));
  EXPECT_EQ(Value(w.client_->Do("unregister " + Num(state)), "status"), QD_SUCCESS);
  EXPECT_TRUE(w.LastIs("kbdrcv", "tccfltr", kOnOff, "00", 0)) << w.install_.Trace();
  const std::vector<LoggedIoctl> all = w.Ioctls("kbdrcv");
  const auto read = std::find_if(all.rbegin(), all.rend(), [](const LoggedIoctl& i) { return i.kind == "tccfltr" && i.code == kRead; });
  ASSERT_NE(read, all.rend());
  EXPECT_TRUE(read->cancelled) << "the last withdrawal cancels the read";

  // Sniffing is refused and nothing is kept of it.
  w.Clear("kbdrcv");
  const Fields sniff = w.client_->Do("registerx " + Num(two.duid) + " " + Num(QD_EVENT_KEYBOARD_KEY) + " " +
                                     Num(0x03000000) + " " + Num(QD_EVENT_FLAG_CALLBACK | 0x10) + " 1 0");
  EXPECT_EQ(Value(sniff, "status"), QD_INVALID_EVENT);
  EXPECT_TRUE(w.Requests("kbdrcv", "tccfltr").empty()) << "no thread for the refused";

  // The device goes under the read: the handle is closed, nothing more sent.
  w.Register(two.duid, QD_EVENT_KEYBOARD_KEY, &status, 0x03000000);
  ASSERT_TRUE(w.LastIs("kbdrcv", "tccfltr", kRead, "0500000000", ERROR_IO_PENDING)) << w.install_.Trace();
  w.world_.Do("unplug kbdrcv");
  EXPECT_TRUE(WaitFor([&] { return w.Present().empty() && w.Opens("kbdrcv") == 0; })) << w.install_.Trace();
  EXPECT_TRUE(w.LastIs("kbdrcv", "tccfltr", kRead, "0500000000", ERROR_OPERATION_ABORTED));
  EXPECT_EQ(w.Requests("kbdrcv", "tccfltr").back(), w.Fixed32(kRead) + ":0500000000");
  (void)receiver;
  EXPECT_TRUE(w.install_.TraceHas("HIDKBDKeyboardNotificationThread - Device Removed. Closing Handle.")) << w.install_.Trace();

  ASSERT_TRUE(w.world_.Do("kbdrcv kbdrcv subid 257").ok);
  w.world_.Do("plug kbdrcv");
  w.WaitForModel(kCordlessModel);
}

TEST_F(Ktid, DeviceChangesArriveAtOnceUnlessTheSessionIsAwayAndRemovalsGo) {
  KtidWorld& w = W();
  const KtidWorld::Dev receiver = w.WaitForModel(kReceiverModel);
  w.WaitForModel(kCordlessModel);
  // Suspended, an arrival is dropped; the next refresh catches up. The
  // world's broadcasts of earlier plugs are all handled, and no refresh of
  // the earlier tests may still be running into the suspension.
  w.Settle();
  w.Power(PBT_APMSUSPEND, "KeytideControl - QD_API_SUSPEND");
  const size_t refreshes = w.Refreshes();
  const char* ignored = "arrival ignored while the session is away";
  const size_t before = w.install_.TraceCount(ignored);
  w.world_.Do("plug kbdcorded");
  // All three broadcasts (two HID collections, the filter's interface)
  // handled before the resume.
  ASSERT_TRUE(w.world_.Do("broadcastwait 60000").ok);
  EXPECT_EQ(w.install_.TraceCount(ignored), before + 3) << w.install_.Trace();
  w.Power(PBT_APMRESUMESUSPEND, "KeytideControl - QD_API_RESUME");
  EXPECT_EQ(w.Refreshes(), refreshes) << w.install_.Trace();
  EXPECT_FALSE(w.WithModel(kCordedModel));
  // The debug message answers 0 and refreshes.
  HWND window = FindWindowA("ZEPHKeytide_MainWindow", "ZEPHKeytide_MainWindow");
  DWORD_PTR result = 1;
  ASSERT_TRUE(SendMessageTimeoutA(window, WM_APP + 10, 0, 0, SMTO_NORMAL, 30000, &result));
  EXPECT_EQ(result, 0u);
  const KtidWorld::Dev corded = w.WaitForModel(kCordedModel);
  // A vanished interface goes at the next refresh.
  w.world_.Do("unplug kbdcorded silent");
  w.Reenumerate();
  EXPECT_TRUE(WaitFor([&] { return !w.WithModel(kCordedModel); })) << w.install_.Trace();
  EXPECT_EQ(w.Opens("kbdcorded"), 0u);

  // The removal query of the receiver's handle removes it (and its
  // keyboard) and closes its handles.
  ASSERT_TRUE(w.world_.Do("queryremove kbdrcv").ok);
  EXPECT_TRUE(WaitFor([&] { return w.Present().empty() && w.Opens("kbdrcv") == 0; })) << w.install_.Trace();
  w.Reenumerate();
  w.WaitForModel(kCordlessModel);
  // A removal notice of the keyboard's interface, spelt as the system does.
  ASSERT_TRUE(w.world_.Do("renotify kbdrcv tccfltr removal").ok);
  EXPECT_TRUE(WaitFor([&] { return !w.WithModel(kCordlessModel); })) << w.install_.Trace();
  EXPECT_TRUE(w.WithModel(kReceiverModel));
  w.Reenumerate();
  w.WaitForModel(kCordlessModel);
  (void)receiver;
  (void)corded;
}

// A receiver the refresh no longer finds goes with its keyboard in one
// sweep: the receiver's removal takes the keyboard with it, without waiting
// out a lock the sweep itself holds on that keyboard.
TEST_F(Ktid, AReceiverGoneFromTheRefreshGoesWithItsKeyboardAtOnce) {
  KtidWorld& w = W();
  const KtidWorld::Dev receiver = w.WaitForModel(kReceiverModel);
  w.WaitForModel(kCordlessModel);
  const char kStalled[] = "assert ulTimeOut < REMOVAL_TIMEOUT";
  const size_t stalled = w.install_.TraceCount(kStalled);
  ASSERT_TRUE(w.world_.Do("unplug kbdrcv silent").ok);
  w.Reenumerate();
  EXPECT_TRUE(WaitFor([&] { return !w.WithModel(kReceiverModel) && !w.WithModel(kCordlessModel); }))
      << w.install_.Trace();
  EXPECT_EQ(w.install_.TraceCount(kStalled), stalled) << w.install_.Trace();
  ASSERT_TRUE(w.world_.Do("plug kbdrcv").ok);
  const KtidWorld::Dev again = w.WaitForModel(kReceiverModel);
  EXPECT_NE(again.duid, receiver.duid);
  EXPECT_EQ(w.WaitForModel(kCordlessModel).parent, again.duid);
}

TEST_F(Ktid, ADisconnectStopsTheRunningThreadsAndTheConnectRestartsExactlyThose) {
  KtidWorld& w = W();
  w.WaitForModel(kReceiverModel);
  // The broadcasts of the last test's plug are all handled and no refresh
  // runs: the first one's HID pass opens the receiver's collections.
  w.Settle();
  w.Receiver("subid", "258");
  w.WaitForModel(kCordlessTwo);  // no registrations, no thread
  w.Clear("kbdrcv");
  const std::vector<std::string> before = w.OpenIds("kbdrcv", 2);
  ASSERT_EQ(before.size(), 2u);
  w.Session(WTS_CONSOLE_DISCONNECT, "MainOnConsoleDisconnectThread - Exit");
  // The receiver's thread ended and its handle went; the keyboard's stays.
  std::vector<std::string> now = w.OpenIds("kbdrcv", 1);
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0].find("/4096"), std::string::npos) << now[0];
  std::vector<LoggedIoctl> all = w.Ioctls("kbdrcv", false);
  ASSERT_FALSE(all.empty());
  const auto status = std::find_if(all.rbegin(), all.rend(), [](const LoggedIoctl& i) { return i.code == kStatus; });
  ASSERT_NE(status, all.rend());
  EXPECT_TRUE(status->cancelled) << "the status read ended";
  w.Clear("kbdrcv");
  w.Session(WTS_CONSOLE_CONNECT, "MainOnConsoleConnectThread - Exit");
  // The connect's refresh rescans the receiver, clearing its id for a
  // moment: the new read may carry either.
  EXPECT_TRUE(w.LastIs("kbdrcv", "thidusbk", kStatus, "", ERROR_IO_PENDING)) << w.install_.Trace();
  now = w.OpenIds("kbdrcv", 2);
  EXPECT_NE(std::find(now.begin(), now.end(), before[0]) == now.end(), std::find(now.begin(), now.end(), before[1]) == now.end())
      << "one handle kept, one opened anew";
  size_t handles = 0;
  for (const std::string& line : w.WorldLines("registrations")) handles += line.find(" device=kbdrcv") != std::string::npos;
  EXPECT_EQ(handles, 1u) << "the receiver's handle registered anew";
  EXPECT_TRUE(w.Requests("kbdrcv", "tccfltr").empty()) << "no thread for the keyboard";
  w.Receiver("subid", "257");
  w.WaitForModel(kCordlessModel);
}

}  // namespace
