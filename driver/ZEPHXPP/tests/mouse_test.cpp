// A mouse's notifications as client events, the horizontal-scroll modifier's
// arithmetic, the event registrations that set the notification register,
// and the discovery's name helpers.
#include "QdCapabilities.h"
#include "XppMutexName.h"
#include "XppTestHost.h"

#include "DrvEventRecords.h"
#include "QdFunctions.h"
#include "XppDevices.h"
#include "XppEvents.h"
#include "XppMouse.h"
#include "XppRegister.h"

using namespace xpptest;

namespace {

// ---------------------------------------------------------------------------
// The modifier alone.

tScrollModifier Plain() {
  tScrollModifier m = {};
  // The factor has 256 for 1.0 and one 16-bit half for each direction: the low half serves
  // positive counts, the high half negative ones.
  m.SpeedFactor = 0x01000100;
  return m;
}

// XppScrollModify rewrites the count in place; this returns the rewritten copy so that a step fits
// in one expectation.
LONG Modify(tScrollModifier* m, LONG count, ULONG divisor = 1, ULONG now = 1000) {
  XppScrollModify(m, &count, divisor, now);
  return count;
}

TEST(ScrollModifier, FactorsRemaindersAndDirectionChangesAsTheRollerCountsArrive) {
  struct Step {
    LONG in, out, remainder;
  };
  // Remainders are in 256ths of a count. At half speed a count of 1 gives 128, so 0 goes out and
  // 128 stays; the next 1 gives 128 + 128 = 256, so 1 goes out and nothing stays. In the third
  // case -1 must leave -128: adding the old 128 would have left 0.
  const struct {
    const char* name;
    tScrollModifier start;
    std::vector<Step> steps;
  } cases[] = {
      {"the default passes counts unchanged", Plain(), {{3, 3, 0}, {-2, -2, 0}, {1, 1, 0}}},
      {"half speed carries the half count", {0x00800080, 0, 0, 0, 0, 0, 0}, {{1, 0, 128}, {1, 1, 0}}},
      {"a negative count after a positive remainder starts afresh", {0x00800080, 0, 0, 0, 0, 128, 0},
       {{-1, 0, -128}, {-1, -1, 0}}},
      {"double speed one way, unchanged the other", {0x01000200, 0, 0, 0, 0, 0, 0}, {{2, 4, 0}, {-3, -3, 0}}},
  };
  for (const auto& c : cases) {
    // One modifier serves all steps of a case, since the remainder of one step feeds the next.
    tScrollModifier m = c.start;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(Modify(&m, c.steps[i].in), c.steps[i].out) << c.name << ", step " << i;
      EXPECT_EQ(m.Remainder, c.steps[i].remainder) << c.name << ", step " << i;
    }
  }
}

TEST(ScrollModifier, AccelerationTakesItsFactorFromTheSpeedAndTwoStepsInOneMillisecondCountEight) {
  tScrollModifier m = Plain();
  m.bAccelerate = 1;
  // Both halves of each limit hold the same value, so the direction of the count does not matter
  // here.
  m.LowSpeed = 100 | (100u << 16);
  m.HighSpeed = 600 | (600u << 16);
  m.MaxFactor = 512 | (512u << 16);
  m.LastTime = 5000;
  // dt 0 counts as 8: speed 1 x 2500 / 8 = 312, factor 256 + 212 x 256 / 500.
  EXPECT_EQ(Modify(&m, 1, 1, 5000), 1);
  EXPECT_EQ(m.Remainder, 364 - 256);
  // Slow: factor 1.0. Fast: the maximum.
  m.Remainder = 0;
  // The time since the last call is now 1000, so the speed is 1 x 2500 / 1000 = 2, under the low
  // speed of 100. One millisecond later 4 x 2500 / 1 = 10000 takes the factor 512, and 4 x 512 /
  // 256 = 8.
  EXPECT_EQ(Modify(&m, 1, 1, 5000 + 1000), 1);
  EXPECT_EQ(m.Remainder, 0);
  EXPECT_EQ(Modify(&m, 4, 1, 6001), 8) << "speed 10000 is above the high speed";
}

TEST(ScrollModifier, ALongPauseWithALargeDivisorGivesTheSlowFactorWhereThirtyTwoBitsWouldDivideByZero) {
  // dt x d = 2^25 x 128 = 2^32: zero in 32 bits.
  EXPECT_EQ(XppScrollSpeed(1, 1u << 25, 128), 0);
  // The largest pause with a negative count: -12500 divided by so large a product truncates to 0,
  // not to -1.
  EXPECT_EQ(XppScrollSpeed(-5, 0xFFFFFFFFu, 255), 0);
  tScrollModifier m = Plain();
  m.bAccelerate = 1;
  // Only the low halves are filled in, which is enough for the positive count below.
  m.LowSpeed = 10;
  m.HighSpeed = 600;
  m.MaxFactor = 1024;
  m.LastTime = 7;
  // Speed 0 is under the low speed, so the 3 passes unchanged; the maximum factor 1024 would have
  // made it 12.
  EXPECT_EQ(Modify(&m, 3, 128, 7 + (1u << 25)), 3);
  // Shorter pauses give what 32 bits give.
  for (ULONG dt : {1u, 8u, 1000u, 65535u, 1u << 20}) {
    for (ULONG d : {1u, 2u, 128u, 255u}) {
      for (LONG count : {-127L, -1L, 1L, 64L, 127L}) {
        // The comparison value is worked out in signed 32 bits, so it means something only while
        // the product stays below 2^31. Division truncates toward zero on both sides: -1 x 2500 /
        // 1000 is -2.
        if (static_cast<unsigned long long>(dt) * d >= (1ull << 31)) continue;
        const LONG narrow = count * 2500 / static_cast<LONG>(dt * d);
        EXPECT_EQ(XppScrollSpeed(count, dt, d), narrow) << count << " " << dt << " " << d;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// A mouse's reports through its dispatcher, and its registrations.

class Mouse : public XppHost {
 protected:
  // Registers 0x00 and 0x01 start at zero, so the bits in later writes come from the registrations
  // alone. The base set-up goes first, as the simulated device needs its world.
  void SetUp() override {
    XppHost::SetUp();
    dev_ = Plug("xppregs.sim", "xppregs");
    World().Do("set xppregs 0x00 000000");
    World().Do("set xppregs 0x01 000000");
  }
  // The locks from MakeMouse go back while the devices still exist; the base tear-down then
  // destroys them.
  void TearDown() override {
    for (tDevice* d : locked_) ReleaseRemoveLock(UMD_XRPP, 91, d);
    XppHost::TearDown();
  }
  // The mouse is returned with its remove lock held under tag 91, and TearDown releases it. The
  // horizontal factor is set to 1.0 so that roller counts come out unchanged. The tests that look
  // at register requests pass io as true; the others feed the dispatcher directly.
  tDevice* MakeMouse(BYTE index = 0, bool io = false) {
    tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, dev_, index, io);
    EXPECT_TRUE(AcquireRemoveLock(UMD_XRPP, 91, d));
    locked_.push_back(d);
    tScrollModifier& h = XppInfo(d)->kind.mse.HScroll;
    h.SpeedFactor = 0x01000100;
    return d;
  }
  // Picks the parameters of one event in the order they were dispatched, so that several events
  // can be checked side by side.
  std::vector<ULONGLONG> Params(tHWEvent* pEvent) {
    std::vector<ULONGLONG> out;
    for (const xpptest::Dispatch& d : mgr_->Dispatches())
      if (d.pEvent == pEvent) out.push_back(d.param);
    return out;
  }
  std::vector<Bytes> Requests() { return Written(dev_.name); }
  // Pads the report with zeros to full size, so a test spells out only the bytes it cares about.
  // The dispatcher runs on the calling thread, and its dispatches can be read as soon as this
  // returns.
  ULONG Report(tDevice* d, Bytes report) {
    report.resize(XPP_REPORT_SIZE);
    return XPPMseDispatchEvent(d, report.data(), 7, nullptr);
  }

  SimDevice dev_;
  std::vector<tDevice*> locked_;
  tModelInfo model_ = {};
};

TEST_F(Mouse, ExtraButtonChangesGoOutOneEventEachInAscendingOrderAndEarlyReportsOnlyMoveTheState) {
  tDevice* d = MakeMouse();
  tHWEvent buttons = {};
  Report(d, {kShortId, 0, 0x06, 0x02, 0x00});
  EXPECT_TRUE(mgr_->Dispatches().empty()) << "no client registered";
  XppInfo(d)->kind.mse.pExtraButtons = &buttons;
  // The state goes from 0x02 to 0x05: button 1 down, 2 up, 3 down. The upper word of the parameter
  // is 1 for a press and 2 for a release, the lower word is the button's number, so 0x20002 is the
  // release of button 2.
  Report(d, {kShortId, 0, 0x06, 0x05, 0x00});
  Report(d, {kShortId, 0, 0x06, 0x04, 0x00});
  EXPECT_EQ(Params(&buttons), (std::vector<ULONGLONG>{0x10001, 0x20002, 0x10003, 0x20001}))
      << "button 2 was remembered as pressed";
  // The fifth byte holds buttons 9 to 16, so its top bit is button 16, which is 0x10 in the
  // parameter.
  Report(d, {kShortId, 0, 0x06, 0x04, 0x80});
  EXPECT_EQ(Params(&buttons).back(), 0x10010u) << "button 16";
}

TEST_F(Mouse, ReportsOfAnotherIndexAreDroppedAndIndexZeroReachesEveryMouse) {
  tDevice* d = MakeMouse(1);
  tHWEvent buttons = {};
  XppInfo(d)->kind.mse.pExtraButtons = &buttons;
  Report(d, {kShortId, 2, 0x06, 0x01, 0x00});
  EXPECT_TRUE(Params(&buttons).empty());
  // This also shows that the dropped report left the state alone: had it marked button 1 as
  // pressed, the same bit here would be no change and give no event.
  Report(d, {kShortId, 0, 0x06, 0x01, 0x00});
  Report(d, {kShortId, 1, 0x06, 0x00, 0x00});
  EXPECT_EQ(Params(&buttons), (std::vector<ULONGLONG>{0x10001, 0x20001}));
}

TEST_F(Mouse, GestureProfileUserInterfaceAndWheelReportsGiveTheirParameters) {
  tDevice* d = MakeMouse();
  XPPDEVINFO* p = XppInfo(d);
  tHWEvent gesture = {}, status = {}, hscroll = {}, vscroll = {};
  p->kind.mse.pGesture = &gesture;
  p->pStatusEvent = &status;
  p->pHorizontalScrollEvent = &hscroll;
  p->pVerticalScrollEvent = &vscroll;
  // For 0x03 the last two bytes form the upper word, low byte first, so 0x34 0x12 becomes 0x1234.
  // For 0x05 the parameter is the bare 5, although the same bytes follow.
  Report(d, {kShortId, 0, 0x65, 0x03, 0x2A, 0x34, 0x12});
  Report(d, {kShortId, 0, 0x65, 0x05, 0x2A, 0x34, 0x12});
  EXPECT_EQ(Params(&gesture), (std::vector<ULONGLONG>{0x1234010A, 5}));

  Report(d, {kShortId, 0, 0x60, 0, 0, 0, 0});
  Report(d, {kShortId, 0, 0x60, 0, 0, 1, 0});
  Report(d, {kShortId, 0, 0x08, 0x00, 0x00, 0x01});
  Report(d, {kShortId, 0, 0x08, 0x20, 0x00, 0x00});
  EXPECT_EQ(Params(&status), (std::vector<ULONGLONG>{0x101, 0x10100, 0x10004, 0x100}))
      << "profile, then user-interface states; a channel error first";

  // The two rollers are signed bytes and their counts go into the upper word: 0xFF is -1 and gives
  // 0xFFFF0000 for the vertical one, 0x02 gives 0x20000 for the horizontal one.
  Report(d, {kShortId, 0, 0x05, 0xFF, 0x02});
  EXPECT_EQ(Params(&vscroll), (std::vector<ULONGLONG>{0xFFFF0000}));
  EXPECT_EQ(Params(&hscroll), (std::vector<ULONGLONG>{0x20000}));
  // A roller that did not move sends no event, which is why the vertical list still has one entry
  // at the end; 0xFE is -2.
  Report(d, {kShortId, 0, 0x05, 0x00, 0xFE});
  EXPECT_EQ(Params(&hscroll).back(), 0xFFFE0000u);
  mgr_->SetSessionState(SESSION_DISCONNECTED);
  Report(d, {kShortId, 0, 0x05, 0x01, 0x01});
  mgr_->SetSessionState(0);
  EXPECT_EQ(Params(&vscroll).size(), 1u) << "no rollers while the session is away";
}

TEST_F(Mouse, RegistrationsSetTheirNotificationBitsOnceAndTheLastUnregistrationClearsThem) {
  tDevice* d = MakeMouse(0, true);
  mgr_->capability = [](const tDevice*, ULONG capability) { return capability == 1 ? 1u : 0u; };
  model_ = {};
  static char map[] = "0x00000003-00000000-00000000-00000000-00000000-00000000-00000000-00000000";
  model_.sRegisters = map;
  XPPDeviceInitRegisters(d, &model_);

  HwEvent extra(d, QD_EVENT_MOUSE_EXTRA_BUTTONS), hscroll(d, QD_EVENT_MOUSE_H_SCROLL), st(d, QD_EVENT_MOUSE_STATUS),
      move(d, QD_EVENT_MOUSE_MOVE);
  // Resize sets how many registrations the event holds before the module is told, so 0 ahead of an
  // unregistration makes it the last one.
  extra.Resize(1);
  EXPECT_EQ(XrppRegisterEvent(d, &extra.hw, 0), QD_SUCCESS);
  // The first registration reads the register (0x81) before it writes (0x80), so that bits already
  // set there are kept.
  EXPECT_EQ(Requests(), (std::vector<Bytes>{{kShortId, 0, 0x81, 0x00, 0, 0, 0}, {kShortId, 0, 0x80, 0x00, 0x08, 0, 0}}));
  EXPECT_EQ(XppInfo(d)->kind.mse.pExtraButtons, &extra.hw);
  extra.Resize(2);
  EXPECT_EQ(XrppRegisterEvent(d, &extra.hw, 0), QD_SUCCESS);
  EXPECT_EQ(Requests().size(), 2u) << "registering again writes nothing";

  hscroll.Resize(1);
  EXPECT_EQ(XrppRegisterEvent(d, &hscroll.hw, 0), QD_SUCCESS);
  // The new bit joins the old one: 0x08 | 0x20 = 0x28.
  EXPECT_EQ(Requests().back(), (Bytes{kShortId, 0, 0x80, 0x00, 0x28, 0, 0}));

  st.Resize(1);
  EXPECT_EQ(XrppRegisterEvent(d, &st.hw, 0), QD_SUCCESS);
  EXPECT_EQ(Requests().back(), (Bytes{kShortId, 0, 0x80, 0x00, 0x28, 0x03, 0}));
  st.Resize(0);
  EXPECT_EQ(XrppUnregisterEvent(d, &st.hw, 0), QD_SUCCESS);
  EXPECT_EQ(Requests().back(), (Bytes{kShortId, 0, 0x80, 0x00, 0x28, 0x01, 0})) << "the connection bit stays";
  EXPECT_EQ(XppInfo(d)->pStatusEvent, nullptr);

  extra.Resize(0);
  EXPECT_EQ(XrppUnregisterEvent(d, &extra.hw, 0), QD_SUCCESS);
  EXPECT_EQ(Requests().back(), (Bytes{kShortId, 0, 0x80, 0x00, 0x20, 0x01, 0}));
  EXPECT_EQ(XppInfo(d)->kind.mse.pExtraButtons, nullptr);

  // Move and wheel events are passed on to another module and an unknown type is refused; none of
  // the three may touch the register, so the request count must stand still.
  const size_t before = Requests().size();
  move.Resize(1);
  EXPECT_EQ(XrppRegisterEvent(d, &move.hw, 0), QD_FORWARD_TO_ANOTHER_UMD);
  HwEvent wheel(d, QD_EVENT_MOUSE_WHEEL);
  wheel.Resize(1);
  EXPECT_EQ(XrppRegisterEvent(d, &wheel.hw, 0), QD_FORWARD_TO_ANOTHER_UMD);
  HwEvent unknown(d, 0x4444);
  unknown.Resize(1);
  EXPECT_EQ(XrppRegisterEvent(d, &unknown.hw, 0), QD_INVALID_EVENT);
  EXPECT_EQ(Requests().size(), before);

  QD_EVENT_REGISTRATION reg = {};
  reg.EventType = QD_EVENT_MOUSE_H_SCROLL;
  EXPECT_TRUE(XrppEvaluateEventCompatibility(d, &reg, &hscroll.hw, 0));
  reg.EventType = QD_EVENT_MOUSE_GESTURE;
  EXPECT_FALSE(XrppEvaluateEventCompatibility(d, &reg, &hscroll.hw, 0));
}

TEST_F(Mouse, AStatusRegistrationOnAMouseWithBatteryAndChannelSetsThreeBitsAndTheLastWithdrawalKeepsTheChannel) {
  tDevice* d = MakeMouse(0, true);
  mgr_->capability = [](const tDevice*, ULONG c) { return c == QD_CAP_BAT || c == QD_CAP_CH ? 1u : 0u; };
  static char map[] = "0x00000003-00000000-00000000-00000000-00000000-00000000-00000000-00000000";
  model_.sRegisters = map;
  XPPDeviceInitRegisters(d, &model_);
  // Both data bits are marked valid beforehand, so that the last withdrawal can be seen to clear
  // one and keep the other.
  d->dwDataValidFlags = 0x3;

  HwEvent st(d, QD_EVENT_MOUSE_STATUS);
  st.Resize(1);
  EXPECT_EQ(XrppRegisterEvent(d, &st.hw, 0), QD_SUCCESS);
  EXPECT_EQ(Requests(), (std::vector<Bytes>{{kShortId, 0, 0x81, 0x00, 0, 0, 0}, {kShortId, 0, 0x80, 0x00, 0x10, 0x03, 0}}))
      << "battery 0x10, channel 0x100, mouse status 0x200";
  EXPECT_EQ(d->dwEventEnabledFlags, 0x3u);
  st.Resize(2);
  EXPECT_EQ(XrppRegisterEvent(d, &st.hw, 0), QD_SUCCESS);
  EXPECT_EQ(Requests().size(), 2u) << "the same bits again: nothing sent";

  st.Resize(0);
  EXPECT_EQ(XrppUnregisterEvent(d, &st.hw, 0), QD_SUCCESS);
  EXPECT_EQ(Requests().size(), 4u);
  // Of 0x310, the battery bit 0x10 and the status bit 0x200 go and 0x100 stays, which leaves 0x00
  // 0x01 in the two data bytes.
  EXPECT_EQ(Requests().back(), (Bytes{kShortId, 0, 0x80, 0x00, 0x00, 0x01, 0})) << "the channel bit stays";
  EXPECT_EQ(d->dwEventEnabledFlags, 0x1u);
  EXPECT_EQ(d->dwDataValidFlags, 0x1u) << "battery data no longer valid";
  EXPECT_EQ(XppInfo(d)->pStatusEvent, nullptr);
}

}  // namespace

namespace {

TEST(Discovery, ASerialOfSixtyFourUnitsOrMoreLeavesAPersistentNameOfSixtyThreeTerminated) {
  const struct {
    size_t units;
    size_t expected;
  } cases[] = {{0, 0}, {8, 8}, {63, 63}, {64, 63}};
  for (const auto& c : cases) {
    WCHAR serial[XPP_SERIAL_UNITS] = {};
    for (size_t i = 0; i < c.units; ++i) serial[i] = static_cast<WCHAR>(L'A' + i % 26);
    CHAR name[64];
    // Filled with a letter so that a missing terminator shows as a length of 64 instead of passing
    // on a stray zero.
    memset(name, 'x', sizeof name);
    XppSerialToName(serial, name);
    EXPECT_EQ(strnlen(name, sizeof name), c.expected) << c.units;
    if (c.units) {
      EXPECT_EQ(name[0], 'A');
    }
  }
}

TEST(Discovery, TheNamedCommandMutexTakesOnlyTheUpperCasedLettersAndDigitsOfThePath) {
  char name[MAX_PATH];
  XppCommandMutexName("\\\\?\\hid#vid_2f1d&pid_c52b&mi_01&col02#8&1a2b{884b96c3-56ef}", name, sizeof name);
  EXPECT_STREQ(name, "Global\\XPPHIDVID2F1DPIDC52BMI01COL0281A2B884B96C356EF");
}

}  // namespace
