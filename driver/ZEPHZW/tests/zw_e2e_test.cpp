// The legacy mouse module end to end (ZwWorld.h): its start, its scan and
// its events, checked at the driver's control device byte for byte and at
// a client.
#include "ZwWorld.h"

namespace {

using namespace zwtest;

// The start opens the control device and hands the driver the window, the
// two message numbers and the notification event; the window watches the
// legacy driver's interface class.
TEST_F(Zw, TheStartOpensTheControlDeviceAndEnablesTheDriversMessages) {
  ZwWorld& w = W();
  const std::vector<LoggedIoctl> all = w.Ioctls(kDriver, false);
  ASSERT_FALSE(all.empty()) << w.install_.Trace();
  EXPECT_EQ(all[0].code, Code(279));
  EXPECT_EQ(all[0].out, 40u);
  const HWND window = w.Window();
  ASSERT_NE(window, nullptr);
  const ULONGLONG event = FieldAt(all[0].in, 32, 8);
  EXPECT_NE(event, 0u);
  EXPECT_EQ(all[0].in, Record()
                           .U32(0)
                           .U32(0)
                           .U64(static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(window)))
                           .U32(0x417)
                           .U32(0)
                           .U32(0x8000)
                           .U32(0)
                           .U64(event)
                           .Hex());
  size_t classes = 0;
  const std::vector<std::string> registrations = w.world_.Do("registrations").lines;
  for (const std::string& line : registrations)
    classes += Value(Parse(line), "pid") == w.main_.Pid() &&
               Text(Parse(line), "class") == "b3b917f1656ed211a14800001c2053de";
  EXPECT_EQ(classes, 1u) << ::testing::PrintToString(registrations);
}

// Each driver number becomes what its models say: a receiver and its mouse,
// a corded mouse, a receiver alone, a PS/2 mouse with its display; unknown
// models are reported or skipped.
TEST_F(Zw, TheScanMakesTheRecordsTheDriversNumbersDescribe) {
  ZwWorld& w = W();
  struct Case {
    ULONGLONG model, type, parentModel, bus;
  } cases[] = {
      {kReceiver, QD_DEVICETYPE_RECEIVER, 0, QD_USB},     {kCordless, QD_DEVICETYPE_MOUSE, kReceiver, QD_USB},
      {kPs2, QD_DEVICETYPE_MOUSE, 0, QD_PS2},             {kReceiverTwo, QD_DEVICETYPE_RECEIVER, 0, QD_USB},
      {kOdd, QD_DEVICETYPE_MOUSE, 0, 0},                  {kSensor1600, QD_DEVICETYPE_MOUSE, 0, QD_USB},
      {kSensor1800, QD_DEVICETYPE_MOUSE, 0, QD_USB},      {kSensor800, QD_DEVICETYPE_MOUSE, 0, QD_USB},
      {kDisplayMouse, QD_DEVICETYPE_MOUSE, 0, QD_PS2},    {kDisplay, QD_DEVICETYPE_DISPLAY, kDisplayMouse, QD_PS2},
  };
  for (const Case& c : cases) {
    const ZwWorld::Dev d = w.WaitForModel(c.model);
    EXPECT_EQ(d.type, c.type) << std::hex << c.model;
    EXPECT_EQ(d.parent, c.parentModel ? w.WaitForModel(c.parentModel).duid : QD_INVALID_DUID_VALUE)
        << std::hex << c.model;
    EXPECT_EQ(d.bus, c.bus) << std::hex << c.model;
  }
  EXPECT_EQ(w.Present().size(), std::size(cases)) << "the unknown receiver's mouse has no record";
  EXPECT_FALSE(w.WithModel(kOrphan));
  const std::vector<ULONGLONG> unknown = w.Params(QD_EVENT_UNKNOWN_DEVICE);
  for (ULONGLONG id : {65, 176})
    EXPECT_GE(std::count(unknown.begin(), unknown.end(), 1ull << 24 | id), 1) << id;
  EXPECT_EQ(std::count(unknown.begin(), unknown.end(), 1ull << 24 | 160), 0) << "173 and below are skipped";
}

// A receiver whose mouse went off keeps its record; the mouse goes at the
// next rescan and comes back under the receiver when it is on again.
TEST_F(Zw, AMouseSwitchedOffLeavesTheReceiverAlone) {
  ZwWorld& w = W();
  const ZwWorld::Dev receiver = w.WaitForModel(kReceiver);
  const ZwWorld::Dev mouse = w.WaitForModel(kCordless);
  w.Legacy("0 model=33 speed=0");
  w.Rescan();
  EXPECT_TRUE(WaitFor([&] { return !w.WithModel(kCordless); })) << w.install_.Trace();
  ASSERT_TRUE(w.WithModel(kReceiver));
  EXPECT_EQ(w.WithModel(kReceiver)->duid, receiver.duid);
  w.Legacy("0 model=32 speed=1");
  w.Rescan();
  const ZwWorld::Dev again = w.WaitForModel(kCordless);
  EXPECT_EQ(again.parent, receiver.duid);
  EXPECT_NE(again.duid, QD_INVALID_DUID_VALUE);
  (void)mouse;
}

// A receiver the rescan no longer finds goes in the same sweep as its mouse:
// the receiver's removal takes the mouse with it, without waiting out a
// lock the sweep itself holds on that mouse.
TEST_F(Zw, AReceiverGoneFromTheScanGoesWithItsMouseAtOnce) {
  ZwWorld& w = W();
  const ZwWorld::Dev receiver = w.WaitForModel(kReceiver);
  w.WaitForModel(kCordless);
  const char kStalled[] = "assert ulTimeOut < REMOVAL_TIMEOUT";
  const size_t stalled = w.install_.TraceCount(kStalled);
  // The model query of number 0, the receiver's, fails once.
  ASSERT_TRUE(w.world_.Do("legacyfault legacydrv 513 1 status -1").ok);
  w.Rescan();
  EXPECT_FALSE(w.WithModel(kReceiver));
  EXPECT_FALSE(w.WithModel(kCordless));
  EXPECT_EQ(w.install_.TraceCount(kStalled), stalled) << w.install_.Trace();
  w.Rescan();
  EXPECT_NE(w.WaitForModel(kReceiver).duid, receiver.duid);
  EXPECT_EQ(w.WaitForModel(kCordless).parent, w.WithModel(kReceiver)->duid);
}

// The button registrations of a mouse share one notification whose mask
// grows with them; a button beyond 16 asks for every button.
TEST_F(Zw, ButtonRegistrationsShareOneNotificationOfTheirMask) {
  ZwWorld& w = W();
  const ZwWorld::Dev mouse = w.WaitForModel(kPs2);
  w.Clear(kDriver);
  QD_STATUS s2 = 0, s5 = 0, s20 = 0, sniff = 0;
  const QD_HANDLE h2 = w.Register(mouse.duid, QD_EVENT_MOUSE_BUTTON, kDownUp | 2, &s2);
  const QD_HANDLE h5 = w.Register(mouse.duid, QD_EVENT_MOUSE_BUTTON, kDownUp | 5, &s5);
  EXPECT_EQ(s2, QD_SUCCESS);
  EXPECT_EQ(s5, QD_SUCCESS);
  std::vector<LoggedIoctl> sets = w.Requests(558);
  ASSERT_FALSE(sets.empty()) << w.install_.Trace();
  const LoggedIoctl last = sets.back();
  EXPECT_EQ(FieldAt(last.in, 4, 4), 1u) << "the PS/2 mouse's number";
  const ULONGLONG message = FieldAt(last.in, 16, 4);
  EXPECT_GE(message, 0x8000u);
  EXPECT_LT(message, 0x8100u);
  EXPECT_EQ(FieldAt(last.in, 20, 4), 0u) << "button notification";
  EXPECT_EQ(FieldAt(last.in, 24, 4), 0xC012u);
  EXPECT_EQ(FieldAt(last.in, 40, 8), 16u);

  w.Clear(kDriver);
  const QD_HANDLE h20 = w.Register(mouse.duid, QD_EVENT_MOUSE_BUTTON, kDownUp | 20, &s20);
  EXPECT_EQ(s20, QD_SUCCESS);
  const std::vector<LoggedIoctl> widened = w.Ioctls(kDriver);
  ASSERT_EQ(widened.size(), 2u) << w.install_.Trace();
  EXPECT_EQ(widened[0].code, Code(280)) << "the old notification goes first";
  EXPECT_EQ(widened[1].code, Code(558));
  EXPECT_EQ(FieldAt(widened[1].in, 24, 4), 0xFFFFu);

  w.Register(mouse.duid, QD_EVENT_MOUSE_MOVE, 0, &sniff, QD_EVENT_FLAG_PASS_THROUGH);
  EXPECT_EQ(sniff, QD_INVALID_EVENT);
  for (QD_HANDLE h : {h2, h5, h20}) w.client_->Do("unregister " + Num(h));
}

}  // namespace

namespace {

// Button reports become one event per changed button in increasing order;
// movements of 0, 0 give nothing; the receiver's
// battery report reaches the mouse behind it.
TEST_F(Zw, DriverReportsBecomeButtonMovementAndStatusEvents) {
  ZwWorld& w = W();
  const ZwWorld::Dev ps2 = w.WaitForModel(kPs2);
  const ZwWorld::Dev cordless = w.WaitForModel(kCordless);
  QD_STATUS s = 0;
  std::vector<QD_HANDLE> handles;
  w.Clear(kDriver);
  for (ULONG button : {1u, 3u}) {
    handles.push_back(w.Register(ps2.duid, QD_EVENT_MOUSE_BUTTON, kDownUp | button, &s));
    ASSERT_EQ(s, QD_SUCCESS) << w.install_.Trace();
  }
  handles.push_back(w.Register(ps2.duid, QD_EVENT_MOUSE_MOVE, 0, &s));
  ASSERT_EQ(s, QD_SUCCESS);
  handles.push_back(w.Register(cordless.duid, QD_EVENT_MOUSE_STATUS, 0, &s));
  ASSERT_EQ(s, QD_SUCCESS);

  ASSERT_TRUE(w.world_.Do("legacy legacydrv 1 buttons 0x5").ok);
  ASSERT_TRUE(w.world_.Do("legacy legacydrv 1 buttons 0x0").ok);
  const std::vector<ULONGLONG> buttons = {0x10001, 0x10003, 0x20001, 0x20003};
  EXPECT_TRUE(WaitFor([&] { return w.Params(QD_EVENT_MOUSE_BUTTON, ps2.duid).size() >= 4; })) << w.install_.Trace();
  EXPECT_EQ(w.Params(QD_EVENT_MOUSE_BUTTON, ps2.duid), buttons);

  ASSERT_TRUE(w.world_.Do("legacy legacydrv 1 move 0 0").ok);
  ASSERT_TRUE(w.world_.Do("legacy legacydrv 1 move 0xFF 0x01").ok);
  EXPECT_TRUE(WaitFor([&] { return !w.Params(QD_EVENT_MOUSE_MOVE, ps2.duid).empty(); })) << w.install_.Trace();
  EXPECT_EQ(w.Params(QD_EVENT_MOUSE_MOVE, ps2.duid), std::vector<ULONGLONG>{0x0001FFFF}) << "0, 0 gives nothing";

  w.Legacy("0 param=6:0x85");
  ASSERT_TRUE(w.world_.Do("legacy legacydrv 0 cordless 0x100").ok);
  EXPECT_TRUE(WaitFor([&] { return !w.Params(QD_EVENT_MOUSE_STATUS, cordless.duid).empty(); })) << w.install_.Trace();
  EXPECT_EQ(w.Params(QD_EVENT_MOUSE_STATUS, cordless.duid), std::vector<ULONGLONG>{0x00850001});
  for (QD_HANDLE h : handles) w.client_->Do("unregister " + Num(h));
}

// A battery report with bit 7 set changes the low byte of the status
// alone; one without it sets both; the battery status shows what the
// reports left.
TEST_F(Zw, BatteryReportsLeaveTheStatusTheClientReads) {
  ZwWorld& w = W();
  const ZwWorld::Dev cordless = w.WaitForModel(kCordless);
  QD_STATUS s = 0;
  const QD_HANDLE h = w.Register(cordless.duid, QD_EVENT_MOUSE_STATUS, 0, &s);
  ASSERT_EQ(s, QD_SUCCESS) << w.install_.Trace();
  struct Case {
    ULONG report;
    ULONGLONG event;
    std::vector<ULONG> status;  // the battery status record afterwards
  } cases[] = {{0x05, 0x00050001, {12, 0x05, 0x05}}, {0x85, 0x00850001, {12, 0x05, 0x85}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    const size_t before = w.Params(QD_EVENT_MOUSE_STATUS, cordless.duid).size();
    w.Legacy("0 param=6:" + Num(c.report));
    ASSERT_TRUE(w.world_.Do("legacy legacydrv 0 cordless 0x100").ok);
    EXPECT_TRUE(WaitFor([&] { return w.Params(QD_EVENT_MOUSE_STATUS, cordless.duid).size() > before; }))
        << w.install_.Trace();
    EXPECT_EQ(w.Params(QD_EVENT_MOUSE_STATUS, cordless.duid).back(), c.event);
    const Fields f = w.client_->Control(cordless.duid, QD_GET_BATTERY_STATUS, Block({12, 0, 0}));
    EXPECT_EQ(Value(f, "status"), QD_SUCCESS);
    std::vector<BYTE> want(c.status.size() * 4);
    memcpy(want.data(), c.status.data(), want.size());
    EXPECT_EQ(Upper(Text(f, "data")), Upper(Hex(want)));
  }
  w.client_->Do("unregister " + Num(h));
}

// Smart scroll steps aside while a client holds a button that drives it
// (SMS 0x08: button 4) and comes back when the client lets go; other
// buttons leave it on.
TEST_F(Zw, HookingTheSmartScrollButtonTurnsSmartScrollOff) {
  ZwWorld& w = W();
  const ZwWorld::Dev mouse = w.WaitForModel(kSensor1600);
  const std::string on = Record().U32(0).U32(7).U32(24).U32(1).Hex(),
                    off = Record().U32(0).U32(7).U32(24).U32(0).Hex();
  auto smartScroll = [&]() {
    std::vector<std::string> out;
    for (const LoggedIoctl& i : w.Requests(585))
      if (FieldAt(i.in, 4, 4) == 7 && FieldAt(i.in, 8, 4) == 24) out.push_back(i.in);
    return out;
  };
  QD_STATUS s = 0;
  w.Clear(kDriver);
  const QD_HANDLE h2 = w.Register(mouse.duid, QD_EVENT_MOUSE_BUTTON, kDownUp | 2, &s);
  ASSERT_EQ(s, QD_SUCCESS) << w.install_.Trace();
  const std::vector<std::string> first = smartScroll();
  EXPECT_TRUE(first.empty() || first == std::vector<std::string>{on}) << "on, if it was not yet";
  w.Clear(kDriver);
  const QD_HANDLE h4 = w.Register(mouse.duid, QD_EVENT_MOUSE_BUTTON, kDownUp | 4, &s);
  ASSERT_EQ(s, QD_SUCCESS) << w.install_.Trace();
  EXPECT_EQ(smartScroll(), std::vector<std::string>{off});
  w.Clear(kDriver);
  EXPECT_EQ(Value(w.client_->Do("unregister " + Num(h4)), "status"), QD_SUCCESS);
  EXPECT_EQ(smartScroll(), std::vector<std::string>{on}) << "button 2 alone is still hooked";
  w.Clear(kDriver);
  EXPECT_EQ(Value(w.client_->Do("unregister " + Num(h2)), "status"), QD_SUCCESS);
  EXPECT_TRUE(smartScroll().empty()) << "already on";
}

// A cordless mouse's buttons beyond the five of its receiver (BUT) come
// from another module's extra-buttons event: a client hooking button 12
// makes the module register it for the mouse, and none here serves it.
TEST_F(Zw, ButtonsBeyondTheReceiversComeAsExtraButtons) {
  ZwWorld& w = W();
  const ZwWorld::Dev mouse = w.WaitForModel(kCordless);
  const char kNoServer[] = "Could not find UMD for event QD_EVENT_MOUSE_EXTRA_BUTTONS";
  const size_t before = w.install_.TraceCount(kNoServer);
  QD_STATUS s = 0;
  const QD_HANDLE h5 = w.Register(mouse.duid, QD_EVENT_MOUSE_BUTTON, kDownUp | 5, &s);
  EXPECT_EQ(s, QD_SUCCESS) << w.install_.Trace();
  EXPECT_EQ(w.install_.TraceCount(kNoServer), before) << "button 5 is the receiver's";
  const QD_HANDLE h12 = w.Register(mouse.duid, QD_EVENT_MOUSE_BUTTON, kDownUp | 12, &s);
  EXPECT_EQ(s, QD_INVALID_EVENT);
  EXPECT_EQ(w.install_.TraceCount(kNoServer), before + 1) << w.install_.Trace();
  for (QD_HANDLE h : {h5, h12})
    if (h != QD_INVALID_HANDLE_VALUE && h != 0) w.client_->Do("unregister " + Num(h));
}

// Pairing as the receiver reports it: wait for lock, lock request, closed
// for lock, locked; the lock rescans the receiver's number and removes the
// mouse no longer behind it.
TEST_F(Zw, APairingReachesTheClientAndTheLockRescansTheReceiver) {
  ZwWorld& w = W();
  const ZwWorld::Dev receiver = w.WaitForModel(kReceiver);
  w.WaitForModel(kCordless);
  QD_STATUS s = 0;
  const QD_HANDLE h = w.Register(receiver.duid, QD_EVENT_RECEIVER_STATUS, 0, &s);
  ASSERT_EQ(s, QD_SUCCESS) << w.install_.Trace();
  w.Legacy("0 model=33 speed=0");  // what the driver says after the lock: the receiver alone
  for (const char* bits : {"0x008", "0x080", "0x020", "0x010"})
    ASSERT_TRUE(w.world_.Do(std::string("legacy legacydrv 0 cordless ") + bits).ok) << bits;
  EXPECT_TRUE(WaitFor([&] { return w.Params(QD_EVENT_RECEIVER_STATUS, receiver.duid).size() >= 4; }))
      << w.install_.Trace();
  EXPECT_EQ(w.Params(QD_EVENT_RECEIVER_STATUS, receiver.duid),
            (std::vector<ULONGLONG>{0x10301, 0x302, 0x20301, 0x303}));
  EXPECT_TRUE(WaitFor([&] { return !w.WithModel(kCordless); })) << w.install_.Trace();
  ASSERT_TRUE(w.WithModel(kReceiver));
  EXPECT_EQ(w.WithModel(kReceiver)->duid, receiver.duid);
  w.Legacy("0 model=32 speed=1");
  w.Rescan();
  EXPECT_EQ(w.WaitForModel(kCordless).parent, receiver.duid);
  w.client_->Do("unregister " + Num(h));
}

// A session away clears the driver's notifications and closes the driver;
// a rescan then does nothing and signals no refresh; the session back arms
// the notifications again.
TEST_F(Zw, ASessionAwayClearsTheNotificationsAndTheReturnArmsThem) {
  ZwWorld& w = W();
  const ZwWorld::Dev mouse = w.WaitForModel(kPs2);
  QD_STATUS s = 0;
  const QD_HANDLE h = w.Register(mouse.duid, QD_EVENT_MOUSE_BUTTON, kDownUp | 2, &s);
  ASSERT_EQ(s, QD_SUCCESS) << w.install_.Trace();
  const char kStopped[] = "GlidemarkNotificationThread - Normal Thread Stop.";
  const size_t stops = w.install_.TraceCount(kStopped);
  w.Clear(kDriver);
  w.Session(WTS_CONSOLE_DISCONNECT, "MainOnConsoleDisconnectThread - Exit");
  EXPECT_FALSE(w.Requests(280).empty()) << w.install_.Trace();
  EXPECT_GT(w.install_.TraceCount(kStopped), stops) << "the driver was closed";

  const char kAway[] = "GlidemarkEnumeratorThread - Session is not connected";
  const size_t away = w.install_.TraceCount(kAway), refreshes = w.Refreshes();
  ASSERT_TRUE(PostMessageA(w.Window(), WM_USER + 23, 0, 0));
  EXPECT_TRUE(WaitFor([&] { return w.install_.TraceCount(kAway) > away; })) << w.install_.Trace();
  EXPECT_EQ(w.Refreshes(), refreshes);

  w.Clear(kDriver);
  w.Session(WTS_CONSOLE_CONNECT, "MainOnConsoleConnectThread - Exit");
  EXPECT_TRUE(WaitFor([&] {
    for (const LoggedIoctl& i : w.Requests(558))
      if (FieldAt(i.in, 4, 4) == 1 && FieldAt(i.in, 24, 4) == 0xC002) return true;
    return false;
  })) << w.install_.Trace();
  w.client_->Do("unregister " + Num(h));
}

// The control device's removal ends its devices and its handle; when the
// driver is back, the module opens it again and finds its devices.
TEST_F(Zw, TheDriverRemovedAndBackIsOpenedAgain) {
  ZwWorld& w = W();
  const ZwWorld::Dev before = w.WaitForModel(kPs2);
  const char kRemoved[] = "GlidemarkWindowProc - Glidemark Controlling DO is being removed.";
  const size_t removed = w.install_.TraceCount(kRemoved);
  ASSERT_TRUE(w.world_.Do("unplug legacydrv").ok);
  EXPECT_TRUE(WaitFor([&] { return w.install_.TraceCount(kRemoved) > removed; })) << w.install_.Trace();
  EXPECT_TRUE(WaitFor([&] { return w.Present().empty(); })) << w.install_.Trace();
  w.Clear(kDriver);
  ASSERT_TRUE(w.world_.Do("plug legacydrv").ok);
  const ZwWorld::Dev after = w.WaitForModel(kPs2);
  EXPECT_NE(after.duid, QD_INVALID_DUID_VALUE);
  const std::vector<LoggedIoctl> sent = w.Ioctls(kDriver);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].code, Code(279)) << "opened again";
  for (ULONGLONG model : {kReceiver, kCordless, kSensor1600, kDisplay}) w.WaitForModel(model);
  (void)before;
}

// Reports the driver posts to the window are handled as the queued ones;
// a report for a slot no event holds any longer gives nothing; the posted
// device-change message rescans.
TEST_F(Zw, PostedReportsAreHandledAsQueuedOnes) {
  ZwWorld& w = W();
  const ZwWorld::Dev ps2 = w.WaitForModel(kPs2);
  QD_STATUS s = 0;
  w.Clear(kDriver);
  const QD_HANDLE h = w.Register(ps2.duid, QD_EVENT_MOUSE_BUTTON, kDownUp | 1, &s);
  ASSERT_EQ(s, QD_SUCCESS) << w.install_.Trace();
  const std::vector<LoggedIoctl> sets = w.Requests(558);
  ASSERT_FALSE(sets.empty());
  const UINT message = static_cast<UINT>(FieldAt(sets.back().in, 16, 4));
  const size_t before = w.Params(QD_EVENT_MOUSE_BUTTON, ps2.duid).size();
  ASSERT_TRUE(w.world_.Do("legacy legacydrv 1 buttons 0x1 post").ok);
  ASSERT_TRUE(w.world_.Do("legacy legacydrv 1 buttons 0x0 post").ok);
  EXPECT_TRUE(WaitFor([&] { return w.Params(QD_EVENT_MOUSE_BUTTON, ps2.duid).size() >= before + 2; }))
      << w.install_.Trace();
  std::vector<ULONGLONG> got = w.Params(QD_EVENT_MOUSE_BUTTON, ps2.duid);
  EXPECT_EQ(std::vector<ULONGLONG>(got.begin() + before, got.end()), (std::vector<ULONGLONG>{0x10001, 0x20001}));
  EXPECT_EQ(Value(w.client_->Do("unregister " + Num(h)), "status"), QD_SUCCESS);

  const char kFreed[] = "GlidemarkHandleMessage - no event in slot";
  const size_t freed = w.install_.TraceCount(kFreed);
  ASSERT_TRUE(PostMessageA(w.Window(), message, 0, 0x1));
  EXPECT_TRUE(WaitFor([&] { return w.install_.TraceCount(kFreed) > freed; })) << w.install_.Trace();
  EXPECT_EQ(w.Params(QD_EVENT_MOUSE_BUTTON, ps2.duid).size(), got.size());

  const size_t refreshes = w.Refreshes();
  ASSERT_TRUE(w.world_.Do("legacychange legacydrv post").ok);
  EXPECT_TRUE(WaitFor([&] { return w.Refreshes() > refreshes; })) << w.install_.Trace();
}

// Without the driver the module starts all the same; the driver that
// comes later is opened once, while requests from several client threads
// reach the module, and its devices are found. (Ends with a main process
// of its own: the last test of the program.)
TEST_F(Zw, WithoutTheDriverTheModuleStartsAndOpensItOnceWhenItComes) {
  ZwWorld& w = W();
  w.Stop();
  ASSERT_TRUE(w.world_.Do("unplug legacydrv").ok);
  w.Start();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_NE(w.Window(), nullptr) << "the module started";
  EXPECT_TRUE(w.Present().empty());
  w.Clear(kDriver);
  ASSERT_TRUE(w.world_.Do("plug legacydrv").ok);
  const std::string type = Upper(Hex(Block({12, 2, 0})));
  const Fields hammered =
      w.client_->Do("hammer " + Num(QD_GLOBAL_DUID) + " " + Num(QD_SET_MOUSE_DRIVER_TYPE) + " " + type + " 8 4 " + type);
  // Answered, or refused while every request slot of the client was taken.
  EXPECT_EQ(Value(hammered, "wrong"), 0u) << ::testing::PrintToString(hammered);
  EXPECT_GT(Value(hammered, "answered"), 0u) << ::testing::PrintToString(hammered);
  for (ULONGLONG model : {kReceiver, kCordless, kPs2, kDisplay}) w.WaitForModel(model);
  size_t enables = 0;
  for (const LoggedIoctl& i : w.Ioctls(kDriver)) enables += i.code == Code(279);
  EXPECT_EQ(enables, 1u) << w.install_.Trace();
  size_t opens = 0;
  for (const std::string& line : w.world_.Do("list").lines)
    opens += line.rfind("open ", 0) == 0 && line.find(" device=legacydrv ") != std::string::npos &&
             Value(Parse(line), "pid") == w.main_.Pid();
  EXPECT_EQ(opens, 1u);
}

}  // namespace
