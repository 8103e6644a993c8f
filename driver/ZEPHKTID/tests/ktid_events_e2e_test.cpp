// The keyboard module's notifications end to end: the keyboard filter's
// records (consumer keys, the sleep key, the roller) and the receiver's
// status records, completed by the world into the module's pending reads,
// as a client's events, as input the main process sends on to the system
// (its trace) and as the link key handed out once.
#include "KtidWorld.h"

namespace {

using namespace zephtest;
using namespace zephtest::e2e;
using namespace ktidtest;

TEST_F(Ktid, AUsbKeyboardsConsumerKeysSleepKeyAndRollerReachClientsOrTheSystem) {
  KtidWorld& w = W();
  Events e(w);
  const size_t parsed = w.install_.TraceCount("HIDKbdProcessHID - PreParsedData @");
  ASSERT_TRUE(w.world_.Do("plug kbdcorded").ok);
  const KtidWorld::Dev corded = w.WaitForModel(kCordedModel);
  ASSERT_TRUE(WaitFor([&] { return w.install_.TraceCount("HIDKbdProcessHID - PreParsedData @") > parsed; }))
      << w.install_.Trace();
  QD_STATUS status = 0;
  const QD_HANDLE state = w.Register(corded.duid, QD_EVENT_KEYBOARD_STATUS, &status);
  ASSERT_EQ(status, QD_SUCCESS);

  // No key client: the volume key goes on as its extended scan code.
  const std::string down = "Flag:0x9 - Vk:0x0 - Scan:0x30.", up = "Flag:0xB - Vk:0x0 - Scan:0x30.";
  e.Send("kbdcorded", "kbdnotify", "cc E90000");
  EXPECT_TRUE(WaitFor([&] { return e.Inputs(down) == 1; })) << w.install_.Trace();
  e.Send("kbdcorded", "kbdnotify", "cc 000000");
  EXPECT_TRUE(WaitFor([&] { return e.Inputs(up) == 1; })) << w.install_.Trace();

  // A key client: press once however often the report names it; the
  // discarded usage gives nothing; the release when a report no longer has it.
  const QD_HANDLE keys = w.Register(corded.duid, QD_EVENT_KEYBOARD_KEY, &status, kPressed | kReleased);
  ASSERT_EQ(status, QD_SUCCESS);
  e.Mark(QD_EVENT_KEYBOARD_KEY, corded.duid);
  e.Send("kbdcorded", "kbdnotify", "cc 1FE900");
  e.Await(QD_EVENT_KEYBOARD_KEY, corded.duid, 1);
  e.Send("kbdcorded", "kbdnotify", "cc E90000");
  e.Settled("kbdcorded", true);
  e.Send("kbdcorded", "kbdnotify", "cc 000000");
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_KEY, corded.duid, 2), (std::vector<ULONGLONG>{0x010C00E9, 0x020C00E9}));

  // The F-Lock button of a corded keyboard: its release, then the opposite
  // of the global F-Lock state for the status clients.
  const auto [flockStatus, flock] = w.Call(corded.duid, QD_GET_KBD_FLOCK_STATE, {8, 9});
  ASSERT_EQ(flockStatus, QD_SUCCESS);
  e.Mark(QD_EVENT_KEYBOARD_KEY, corded.duid);
  e.Mark(QD_EVENT_KEYBOARD_STATUS, corded.duid);
  e.Send("kbdcorded", "kbdnotify", "cc 000001");
  e.Await(QD_EVENT_KEYBOARD_KEY, corded.duid, 1);
  e.Send("kbdcorded", "kbdnotify", "cc 000000");
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_KEY, corded.duid, 2), (std::vector<ULONGLONG>{0x01090040, 0x02090040}));
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_STATUS, corded.duid, 1),
            (std::vector<ULONGLONG>{(flock[1] == 0 ? 0x10000u : 0u) | 0x0201u}));

  // The sleep key: events only, never input; other values nothing.
  const size_t inputs = w.install_.TraceCount("DeviceMgrSendInput - Flag:");
  e.Mark(QD_EVENT_KEYBOARD_KEY, corded.duid);
  for (const char* value : {"01", "02", "00"}) e.Send("kbdcorded", "kbdnotify", std::string("sleep ") + value);
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_KEY, corded.duid, 2), (std::vector<ULONGLONG>{0x01010082, 0x02010082}));
  // The key map gives nothing either.
  e.Send("kbdcorded", "kbdnotify", "keymap 010000");
  e.Settled("kbdcorded", true);
  EXPECT_EQ(w.install_.TraceCount("DeviceMgrSendInput - Flag:"), inputs);
  EXPECT_EQ(e.Since(QD_EVENT_KEYBOARD_KEY, corded.duid).size(), 2u);

  // The roller: on to the system as a wheel without a roller client, to the
  // roller client with one.
  e.Send("kbdcorded", "kbdnotify", "roller FD");
  EXPECT_TRUE(WaitFor([&] { return w.install_.TraceHas("KeytideForwardWheelToSystem - -360."); })) << w.install_.Trace();
  const QD_HANDLE wheel = w.Register(corded.duid, QD_EVENT_KEYBOARD_WHEEL, &status);
  ASSERT_EQ(status, QD_SUCCESS);
  e.Mark(QD_EVENT_KEYBOARD_WHEEL, corded.duid);
  e.Send("kbdcorded", "kbdnotify", "roller FD");
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_WHEEL, corded.duid, 1), (std::vector<ULONGLONG>{0xFFFD0000}));

  for (QD_HANDLE h : {wheel, keys, state}) EXPECT_EQ(Value(w.client_->Do("unregister " + Num(h)), "status"), QD_SUCCESS);
  w.world_.Do("unplug kbdcorded");
  EXPECT_TRUE(WaitFor([&] { return !w.WithModel(kCordedModel) && w.Opens("kbdcorded") == 0; })) << w.install_.Trace();
}

TEST_F(Ktid, AReceiversStatusRecordsBecomeReceiverAndKeyboardEvents) {
  KtidWorld& w = W();
  Events e(w);
  // A fresh receiver: its first record is compared with nothing.
  w.world_.Do("unplug kbdrcv");
  EXPECT_TRUE(WaitFor([&] { return !w.WithModel(kReceiverModel); })) << w.install_.Trace();
  ASSERT_TRUE(w.world_.Do("kbdrcv kbdrcv channel 0").ok);
  w.world_.Do("plug kbdrcv");
  const KtidWorld::Dev receiver = w.WaitForModel(kReceiverModel);
  const KtidWorld::Dev keyboard = w.WaitForModel(kCordlessModel);
  QD_STATUS status = 0;
  std::vector<QD_HANDLE> handles = {w.Register(receiver.duid, QD_EVENT_RECEIVER_STATUS, &status)};
  ASSERT_EQ(status, QD_SUCCESS);
  handles.push_back(w.Register(keyboard.duid, QD_EVENT_KEYBOARD_STATUS, &status));
  ASSERT_EQ(status, QD_SUCCESS);
  handles.push_back(w.Register(keyboard.duid, QD_EVENT_KEYBOARD_KEY, &status, kPressed | kReleased));
  ASSERT_EQ(status, QD_SUCCESS);
  auto mark = [&] {
    e.Mark(QD_EVENT_RECEIVER_STATUS, receiver.duid);
    e.Mark(QD_EVENT_KEYBOARD_STATUS, keyboard.duid);
    e.Mark(QD_EVENT_KEYBOARD_KEY, keyboard.duid);
  };
  mark();
  w.Clear("kbdrcv");

  // Battery and channel: keyboard status; the battery query is then answered
  // from the record.
  e.Send("kbdrcv", "kbdstatus", "Battery=03 Channel=01");
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_STATUS, keyboard.duid, 2), (std::vector<ULONGLONG>{0x00030001, 0x00020002}));
  // Nothing to tell: no event.
  e.Send("kbdrcv", "kbdstatus", "");
  // The lock request: 0x0302, then 0x0303 in the same pass.
  e.Send("kbdrcv", "kbdstatus", "DeviceLocked=01");
  EXPECT_EQ(e.Await(QD_EVENT_RECEIVER_STATUS, receiver.duid, 2), (std::vector<ULONGLONG>{0x0302, 0x0303}));
  EXPECT_EQ(e.Since(QD_EVENT_KEYBOARD_STATUS, keyboard.duid).size(), 2u) << "the empty record gave nothing";

  // A request for a secured link, then the lock: the channel is read and,
  // being 0, set to 0.
  mark();
  e.Send("kbdrcv", "kbdstatus", "UserAct=01");
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_STATUS, keyboard.duid, 1), (std::vector<ULONGLONG>{0x10202}));
  w.Clear("kbdrcv");
  e.Send("kbdrcv", "kbdstatus", "LockState=01");
  EXPECT_EQ(e.Await(QD_EVENT_RECEIVER_STATUS, receiver.duid, 1), (std::vector<ULONGLONG>{0x10301}));
  e.Settled("kbdrcv", false);
  // (The receiver's own status client rescans it meanwhile: its commands
  // 20, 24 and 25 are left out.)
  std::vector<std::string> sent;
  for (const LoggedIoctl& i : w.Ioctls("kbdrcv"))
    if (i.code == kRead || (i.code == kPid && i.in.substr(4, 2) == "1B")) sent.push_back(w.Fixed32(i.code) + ":" + i.in);
  EXPECT_EQ(sent, (std::vector<std::string>{w.Fixed32(kPid) + ":" + Record(8, 27, 1),
                                            w.Fixed32(kRead) + ":" + Record(8, 11, 1, "00")}));
  e.Send("kbdrcv", "kbdstatus", "LockState=00");
  e.Send("kbdrcv", "kbdstatus", "Unlock=01");
  EXPECT_EQ(e.Await(QD_EVENT_RECEIVER_STATUS, receiver.duid, 3), (std::vector<ULONGLONG>{0x10301, 0x20301, 0x10301}));

  // The secured state, then answered from the record; the undefined key
  // each time it is named.
  e.Send("kbdrcv", "kbdstatus", "Secured=01");
  e.Send("kbdrcv", "kbdstatus", "Secured=01 UndefinedKey=05");
  e.Send("kbdrcv", "kbdstatus", "UndefinedKey=05");
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_STATUS, keyboard.duid, 4),
            (std::vector<ULONGLONG>{0x10202, 0x10203, 0x10004, 0x10004}));
  w.Clear("kbdrcv");
  EXPECT_EQ(w.Call(keyboard.duid, QD_GET_KBD_SECURED_STATE, {12, 9, 9}),
            (std::pair<QD_STATUS, std::vector<ULONG>>{QD_SUCCESS, {12, 1, 1}}));
  EXPECT_EQ(w.Call(keyboard.duid, QD_GET_BATTERY_STATUS, {12, 9, 9}).second[2], 3u);
  // (The rescans the lock records started may still send their command 20.)
  const std::vector<LoggedIoctl> asked = w.IoctlsOf("kbdrcv", kOnOff);
  EXPECT_TRUE(std::none_of(asked.begin(), asked.end(), [](const LoggedIoctl& i) { return i.in == Record(8, 29); }))
      << "the secured state came from the record";

  // F-Lock: nothing before the module set it; once set, a state away from
  // the global one presses and releases 0xC0040 and tells the state.
  mark();
  e.Send("kbdrcv", "kbdstatus", "F-Lock=01");
  e.Settled("kbdrcv", false);
  ASSERT_EQ(w.Call(keyboard.duid, QD_SET_KBD_FLOCK_STATE, {8, 0}).first, QD_SUCCESS);
  e.Send("kbdrcv", "kbdstatus", "F-Lock=00");
  e.Send("kbdrcv", "kbdstatus", "F-Lock=01");
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_KEY, keyboard.duid, 2), (std::vector<ULONGLONG>{0x010C0040, 0x020C0040}));
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_STATUS, keyboard.duid, 1), (std::vector<ULONGLONG>{0x10201}));
  EXPECT_TRUE(e.Since(QD_EVENT_RECEIVER_STATUS, receiver.duid).empty());

  for (QD_HANDLE h : handles) EXPECT_EQ(Value(w.client_->Do("unregister " + Num(h)), "status"), QD_SUCCESS);
  ASSERT_TRUE(w.world_.Do("kbdrcv kbdrcv channel 1").ok);

  // Paired anew: the lock's status reaches the module's own callback, which
  // rescans the receiver and makes the new keyboard, parented to it.
  ASSERT_TRUE(w.world_.Do("kbdrcv kbdrcv subid 258").ok);
  e.Send("kbdrcv", "kbdstatus", "DeviceLocked=00");
  const KtidWorld::Dev two = w.WaitForModel(kCordlessTwo);
  EXPECT_EQ(two.parent, receiver.duid);
  EXPECT_FALSE(w.WithModel(kCordlessModel));
  ASSERT_TRUE(w.world_.Do("kbdrcv kbdrcv subid 257").ok);
  e.Send("kbdrcv", "kbdstatus", "DeviceLocked=01");
  w.WaitForModel(kCordlessModel);
}

TEST_F(Ktid, ASecureLockRequestReadsTheLinkKeyForTheStatusClientsAndOneFetch) {
  KtidWorld& w = W();
  Events e(w);
  const KtidWorld::Dev receiver = w.WaitForModel(kReceiverModel);
  const KtidWorld::Dev keyboard = w.WaitForModel(kCordlessModel);
  const std::string key = "5a3c0f9e71b2d4886a1e3f5c7b9d0e2f";
  ASSERT_TRUE(w.world_.Do("kbdrcv kbdrcv key " + key).ok);
  QD_STATUS status = 0;
  const QD_HANDLE state = w.Register(keyboard.duid, QD_EVENT_KEYBOARD_STATUS, &status);
  ASSERT_EQ(status, QD_SUCCESS);
  const QD_HANDLE rcv = w.Register(receiver.duid, QD_EVENT_RECEIVER_STATUS, &status);
  ASSERT_EQ(status, QD_SUCCESS);
  e.Mark(QD_EVENT_KEYBOARD_STATUS, keyboard.duid);
  e.Mark(QD_EVENT_RECEIVER_STATUS, receiver.duid);
  w.Clear("kbdrcv");
  e.Send("kbdrcv", "kbdstatus", "SecLockReq=00");
  e.Send("kbdrcv", "kbdstatus", "SecLockReq=01");
  EXPECT_EQ(e.Await(QD_EVENT_KEYBOARD_STATUS, keyboard.duid, 1), (std::vector<ULONGLONG>{0x00110204}));
  EXPECT_EQ(e.Await(QD_EVENT_RECEIVER_STATUS, receiver.duid, 2), (std::vector<ULONGLONG>{0x10302, 0x10302}));
  EXPECT_EQ(w.IoctlsOf("kbdrcv", kKey).size(), 1u);
  EXPECT_EQ(w.IoctlsOf("kbdrcv", kKey)[0].in, Record(22, 23));
  w.ExpectLinkKeyOnce(keyboard.duid, key);
  std::vector<BYTE> record(72, 0);
  record[0] = 72;

  // A failed read tells nothing and leaves nothing to fetch.
  ASSERT_TRUE(w.world_.Do("ioctlfault kbdrcv thidusbk 1 cmd=23 error 31").ok);
  const size_t ends = w.install_.TraceCount("KeytideGetCryptoKeyThread - Exit 80000010");
  e.Send("kbdrcv", "kbdstatus", "SecLockReq=00");
  e.Send("kbdrcv", "kbdstatus", "SecLockReq=01");
  EXPECT_TRUE(WaitFor([&] { return w.install_.TraceCount("KeytideGetCryptoKeyThread - Exit 80000010") > ends; }))
      << w.install_.Trace();
  EXPECT_EQ(e.Since(QD_EVENT_KEYBOARD_STATUS, keyboard.duid).size(), 1u);
  EXPECT_EQ(Value(w.client_->Control(keyboard.duid, QD_GET_KBD_CRYPTO_KEY, record), "status"), QD_IOCONTROL_ERROR);

  // The key is in no trace.
  const std::string trace = w.install_.Trace();
  EXPECT_EQ(trace.find(key.substr(0, 8)), std::string::npos);
  for (const char* form : {"5A3C0F9E", "5a 3c 0f 9e", "5A 3C 0F 9E"}) EXPECT_EQ(trace.find(form), std::string::npos) << form;
  for (QD_HANDLE h : {state, rcv}) EXPECT_EQ(Value(w.client_->Do("unregister " + Num(h)), "status"), QD_SUCCESS);
  ASSERT_TRUE(w.world_.Do("kbdrcv kbdrcv key 00000000000000000000000000000000").ok);
}

// A consumer report before the keyboard's HID data gives nothing; while
// the data is missing, any HID arrival refreshes.
TEST_F(Ktid, AReportBeforeTheHidDataGivesNothingAndAnyHidArrivalRefreshes) {
  KtidWorld& w = W();
  Events e(w);
  ASSERT_TRUE(w.world_.Do("edit kbdcorded drop collection 0x000C").ok);
  ASSERT_TRUE(w.world_.Do("plug kbdcorded").ok);
  const KtidWorld::Dev corded = w.WaitForModel(kCordedModel);
  QD_STATUS status = 0;
  const QD_HANDLE keys = w.Register(corded.duid, QD_EVENT_KEYBOARD_KEY, &status, kPressed | kReleased);
  ASSERT_EQ(status, QD_SUCCESS);
  e.Mark(QD_EVENT_KEYBOARD_KEY, corded.duid);
  const char* missing = "HIDKbdDispatchTccfltrEvent - Missing HID parsing Info";
  const size_t before = w.install_.TraceCount(missing);
  e.Send("kbdcorded", "kbdnotify", "cc E90000");
  e.Settled("kbdcorded", true);
  EXPECT_EQ(w.install_.TraceCount(missing), before + 1) << w.install_.Trace();
  EXPECT_TRUE(e.Since(QD_EVENT_KEYBOARD_KEY, corded.duid).empty());
  // A mouse's HID collections: not the module's, yet a refresh.
  ASSERT_TRUE(w.world_.Load("vmcorded.sim"));
  // The keyboard's own arrivals are all handled first.
  w.Settle();
  const size_t refreshes = w.Refreshes();
  ASSERT_TRUE(w.world_.Do("plug vmcorded").ok);
  w.WaitForRefreshes(refreshes + 1);

  EXPECT_EQ(Value(w.client_->Do("unregister " + Num(keys)), "status"), QD_SUCCESS);
  w.world_.Do("unplug vmcorded");
  w.world_.Do("unplug kbdcorded");
  EXPECT_TRUE(WaitFor([&] { return !w.WithModel(kCordedModel) && w.Opens("kbdcorded") == 0; })) << w.install_.Trace();
  ASSERT_TRUE(w.world_.Do("edit kbdcorded collection 0x000C 0x0001 id=0x03 in=4 out=0 cc=2 buttons=0x40").ok);
  w.Settle();
}

}  // namespace
