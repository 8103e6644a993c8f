// The battery, radio and small register functions of the report protocol
// over a ZEPHSIM keyboard with their registers and the stand-in DevMgrApi:
// each function's exact register traffic, its record and returned size, the
// device record's fields and the status events, once each.
#include "QdCapabilities.h"
#include "XppTestHost.h"

#include <cstring>
#include <map>

#include "IniDb.h"
#include "QdFunctions.h"
#include "XppBattery.h"
#include "XppKeyboard.h"
#include "XppRadio.h"
#include "XppRegSettings.h"
#include "XppRegister.h"

using namespace xpptest;

namespace {

// Make acquires each device's remove lock with this value and TearDown releases it with the same
// one, so the two calls have to stay matched.
constexpr ULONG kLock = 94;
// A register map is a comma-separated list of single numbers and ranges, decimal or hex.
// kNoMileage is the same list without 0x0D, which is what sends a battery read to register 0x07
// instead.
constexpr char kAll[] = "0-1,7,9,0x0D,0x17,0x40,0x54,0x63,0x93";
constexpr char kNoMileage[] = "0-1,7,9,0x17,0x40,0x54,0x63,0x93";

// Fixture for devices that all sit on one plugged simulator device, xppbatt. Make builds a device
// record with its own register map and status event, Cap gives it capabilities, and Traffic and
// Statuses hand over what was written and told since they were last asked. A test may hold several
// records at once, and they share the simulated registers and the write log.
class Battery : public XppHost {
 protected:
  void SetUp() override {
    XppHost::SetUp();
    if (HasFatalFailure()) return;
    sim_dev_ = Plug("xppbatt.sim", "xppbatt");
    mgr_->capability = [this](const tDevice* d, ULONG capability) {
      auto it = caps_.find({d, capability});
      return it == caps_.end() ? 0u : it->second;
    };
  }
  void TearDown() override {
    // The locks go back while the device records still exist, before the base fixture's TearDown
    // takes its turn.
    for (tDevice* d : locked_) ReleaseRemoveLock(UMD_XRPP, kLock, d);
    XppHost::TearDown();
  }

  // A device of `type` on the simulated keyboard with the registers of
  // `map`, its status event registered; the traffic so far dropped.
  tDevice* Make(ULONG type = QD_DEVICETYPE_KEYBOARD, const char* map = kAll, bool reader = true) {
    // Index 0 is passed in place of the default XPP_INDEX_SELF, which is why the expected reports
    // of these tests carry 00 as their second byte.
    tDevice* d = MakeDevice(type, sim_dev_, 0, reader);
    EXPECT_TRUE(AcquireRemoveLock(UMD_XRPP, kLock, d));
    locked_.push_back(d);
    // RegStringToMap works in place on a writable buffer, so the constant is copied here first.
    // The copy is not bounded: a map text must fit in 256 bytes with its terminator.
    char sMap[256] = {};
    strcpy(sMap, map);
    EXPECT_TRUE(RegStringToMap(sMap, sizeof sMap));
    maps_.push_back(sMap);
    models_.emplace_back();
    // The model keeps a bare pointer into the stored string, so the string must outlive the
    // device's use of its registers and must not move.
    models_.back().sRegisters = maps_.back().data();
    XPPDeviceInitRegisters(d, &models_.back());
    events_.push_back(std::make_unique<HwEvent>(d, QD_EVENT_KEYBOARD_STATUS));
    XppInfo(d)->pStatusEvent = &events_.back()->hw;
    // Whatever the set-up wrote is discarded, so the first Traffic call in a test sees just the
    // test's own requests. As the log belongs to the shared simulator device, this also drops
    // unread writes of devices made earlier.
    Traffic();
    return d;
  }
  // Takes effect at once, also for a device already built, because the lookup runs at each query.
  // Setting the same pair again replaces the value.
  void Cap(const tDevice* d, ULONG capability, ULONG value) { caps_[{d, capability}] = value; }
  // Reading consumes: each call returns the writes since the one before, as hex strings in order.
  // The log is kept by simulator device, so the writes of all records built on xppbatt appear
  // together.
  std::vector<std::string> Traffic() {
    std::vector<std::string> out;
    for (const auto& w : Writes("xppbatt")) out.push_back(w.hex);
    return out;
  }
  // The status events of a device since the last call: code and value.
  std::vector<std::pair<ULONG, ULONG>> Statuses(const tDevice* d) {
    std::vector<std::pair<ULONG, ULONG>> out;
    const std::vector<Dispatch> all = mgr_->Dispatches();
    // A device asked about for the first time starts at 0, because operator[] creates its entry,
    // and so gets its events from the beginning of the test.
    for (size_t i = seen_[d]; i < all.size(); ++i)
      if (all[i].duid == d->DUID) {
        EXPECT_TRUE(all[i].extra.empty());
        // The code is in the low 16 bits and the value above them: a param of 0x00850001 becomes
        // {1, 0x85}, and 0x00320005 becomes {5, 50}.
        out.push_back({static_cast<ULONG>(all[i].param & 0xFFFF), static_cast<ULONG>(all[i].param >> 16)});
      }
    // The mark counts the dispatches of all devices, not just this one's. That is sound because
    // the loop filters by DUID, and each device has a mark of its own, so reading one leaves the
    // others' events unread.
    seen_[d] = all.size();
    return out;
  }
  // Moves the device's mark past its pending events, for steps whose events are not under test.
  void Drop(const tDevice* d) { Statuses(d); }
  // Calls a handler directly, without the reader. The buffer is zero-padded to the full
  // XPP_REPORT_SIZE while the length passed stays 7, that of a short report. The result is the
  // handler's own: in these tests 1 for a report it took and 0 for one it left alone.
  static ULONG Notify(tDevice* d, ULONG (*handler)(tDevice*, BYTE*, ULONG), Bytes report) {
    report.resize(XPP_REPORT_SIZE);
    return handler(d, report.data(), 7);
  }
  // Each function answers QD_DEVICE_NOT_CAPABLE, its state record untouched.
  void ExpectNotCapable(tDevice* d, std::initializer_list<ULONG> functions) {
    // State 5 is a marker that neither a set nor a get of a one-bit state would leave behind, so
    // finding it afterwards shows that the record was not written.
    for (ULONG function : functions) {
      tXppStateRecord record = {8, 5};
      ULONG returned = 0;
      EXPECT_EQ(Control(d, function, &record, &returned), QD_DEVICE_NOT_CAPABLE) << std::hex << function;
      EXPECT_EQ(record.ulState, 5u);
      EXPECT_EQ(returned, 0u);
    }
  }
  // The returned size is preset to 77, a value no test expects, so a 0 seen afterwards was written
  // by the call and is not left over from the caller's own initialisation.
  QD_STATUS Control(tDevice* d, ULONG function, void* record, ULONG* returned) {
    *returned = 77;
    return XrppDeviceControl(d, function, record, returned, 2, nullptr);
  }

  SimDevice sim_dev_;
  std::map<std::pair<const tDevice*, ULONG>, ULONG> caps_;
  // These are deques because push_back on a deque leaves existing elements where they are. The
  // models point into maps_, and the devices are initialised from models_; in a vector, growth
  // would move the strings and leave those pointers dangling.
  std::deque<std::string> maps_;
  std::deque<tModelInfo> models_;
  std::deque<std::unique_ptr<HwEvent>> events_;
  std::vector<tDevice*> locked_;
  // For each device, the index in the manager's dispatch list from which Statuses reads on.
  std::map<const tDevice*, size_t> seen_;
};

using Events = std::vector<std::pair<ULONG, ULONG>>;

// ---------------------------------------------------------------------------
// Battery status and mileage.

TEST(BatteryCompose, TheLevelAndStatusBytesComposeWithTheLegacyChargingBitMovedToBit7) {
  // The result is the level in the high byte and the status in the low byte. 05 25 gives level 05,
  // and status 0x25 loses bit 5 (0x20) and gains bit 7: 0x85, so 0x0585. When the second byte is 0
  // the first serves as status too: 05 gives 0x0505, but 25, with its charging bit, gives level 0
  // and 0x0085. The third byte has no effect, as the 0x99 row shows.
  const struct {
    BYTE p[3];
    ULONG composed;
  } cases[] = {
      {{0x05, 0x00, 0x00}, 0x0505}, {{0x05, 0x25, 0x00}, 0x0585}, {{0x25, 0x00, 0x00}, 0x0085},
      {{0x07, 0x30, 0x00}, 0x0790}, {{0x64, 0x01, 0x99}, 0x6401}, {{0x00, 0x00, 0x00}, 0x0000},
      {{0x20, 0x00, 0x00}, 0x0080}, {{0x05, 0x80, 0x00}, 0x0580},
  };
  for (const auto& c : cases)
    EXPECT_EQ(XppComposeBatteryStatus(c.p), c.composed) << std::hex << int(c.p[0]) << " " << int(c.p[1]);
}

// Two changes are tracked separately. Event 1 carries the status byte and is sent when the
// composed value differs from the stored one, even if just the level moved. Event 6 depends on bit
// 7 alone: 2 when it becomes set, 1 when it clears. The steps build on each other, each compared
// with the value stored by the one before.
TEST_F(Battery, ANotificationStoresTheComposedStatusAndTellsTheStatusByteOnceAndChargingOnlyWhenBit7Changes) {
  tDevice* d = Make();
  Cap(d, QD_CAP_BAT, 0x07000001);
  d->dwEventEnabledFlags = QD_DATA_VALID_BATTERY;
  const struct {
    Bytes params;
    ULONG stored;
    Events events;
  } steps[] = {
      {{0x05, 0x00, 0x00}, 0x0505, {{1, 0x05}}},
      {{0x05, 0x00, 0x00}, 0x0505, {}},                   // the same again: nothing
      {{0x05, 0x25, 0x00}, 0x0585, {{1, 0x85}, {6, 2}}},  // charging
      {{0x06, 0x25, 0x00}, 0x0685, {{1, 0x85}}},          // only the level changed
      {{0x25, 0x00, 0x00}, 0x0085, {{1, 0x85}}},
      {{0x04, 0x01, 0x00}, 0x0401, {{1, 0x01}, {6, 1}}},  // in use again
  };
  for (const auto& s : steps) {
    EXPECT_EQ(Notify(d, XPPProcessBatteryStatus, {kShortId, 0, 0x07, s.params[0], s.params[1], s.params[2], 0}), 1u);
    EXPECT_EQ(d->ulBatteryStatus, s.stored);
    EXPECT_EQ(Statuses(d), s.events) << std::hex << s.stored;
  }
  EXPECT_EQ(d->dwDataValidFlags, QD_DATA_VALID_BATTERY);
  EXPECT_TRUE(Traffic().empty());

  // Without the battery capability the report is not the module's.
  tDevice* none = Make();
  // The 0 returned leaves the report unclaimed, and the stored status and the events stay as they
  // were.
  EXPECT_EQ(Notify(none, XPPProcessBatteryStatus, {kShortId, 0, 0x07, 5, 0, 0, 0}), 0u);
  EXPECT_EQ(none->ulBatteryStatus, 0u);
  EXPECT_TRUE(Statuses(none).empty());
  // Without the enabled bit the data is stored but not marked valid.
  tDevice* quiet = Make();
  Cap(quiet, QD_CAP_BAT, 1);
  EXPECT_EQ(Notify(quiet, XPPProcessBatteryStatus, {kShortId, 0, 0x07, 5, 0, 0, 0}), 1u);
  EXPECT_EQ(quiet->ulBatteryStatus, 0x0505u);
  EXPECT_EQ(quiet->dwDataValidFlags, 0u);
}

// A nonzero ucEnsureResolution is the value register 0x63 ought to hold. Each battery notification
// then reads the register: a mismatch writes the wanted value and keeps the field for another
// check, a match clears it to 0, and with 0 nothing is sent.
TEST_F(Battery, ABatteryNotificationChecksAMousesResolutionUntilItReadsRight) {
  tDevice* m = Make(QD_DEVICETYPE_MOUSE);
  Cap(m, QD_CAP_BAT, 1);
  XppInfo(m)->ucEnsureResolution = 0x82;  // the mouse holds 0x81
  Notify(m, XPPProcessBatteryStatus, {kShortId, 0, 0x07, 5, 0, 0, 0});
  // A report reads as id 10, index 00, request, register, three parameters. Request 81 reads and
  // 80 writes, so this is a read of 0x63 followed by a write of 82 to it.
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"10008163000000", "10008063820000"}));
  EXPECT_EQ(XppInfo(m)->ucEnsureResolution, 0x82) << "checked again next time";
  Notify(m, XPPProcessBatteryStatus, {kShortId, 0, 0x07, 5, 0, 0, 0});
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"10008163000000"}));
  EXPECT_EQ(XppInfo(m)->ucEnsureResolution, 0) << "it reads right: done";
  Notify(m, XPPProcessBatteryStatus, {kShortId, 0, 0x07, 5, 0, 0, 0});
  EXPECT_TRUE(Traffic().empty());

  // A failed read keeps the check.
  XppInfo(m)->ucEnsureResolution = 0x81;
  // The fault hits the next request alone. The register now holds 0x82 while 0x81 is wanted, so a
  // successful read would have been followed by a write; the single report in the traffic shows
  // that a failed read stops before it.
  World().Do("fault xppbatt 1 error 2");
  Notify(m, XPPProcessBatteryStatus, {kShortId, 0, 0x07, 5, 0, 0, 0});
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"10008163000000"}));
  EXPECT_EQ(XppInfo(m)->ucEnsureResolution, 0x81);
}

TEST_F(Battery, AMileageReportSetsTheRunningTimeLevelAndStateAndTellsThemOnceEach) {
  tDevice* d = Make();
  Cap(d, QD_CAP_BAT, 0x87000001);  // range index 7, mileage
  // The first byte is the level, the second a count, the third holds the state in bits 6-7 and the
  // time unit in bits 4-5: seconds, minutes, hours, days. For 32 0A 20 the level is 50, the unit
  // is 2 and 10 hours make 36000 seconds, with state 1. B0 is state 3 in days, so a count of 2
  // gives 172800. Any change tells all three events again, as the last row does with its unchanged
  // level 16.
  const struct {
    Bytes params;
    ULONG state, level, range, raw, mileage;
    Events events;
  } steps[] = {
      {{0x32, 0x0A, 0x20}, 1, 50, 100, 50, 36000, {{6, 1}, {5, 50}, {1, 7}}},
      {{0x32, 0x0A, 0x20}, 1, 50, 100, 50, 36000, {}},  // the same report twice: once
      {{0x7F, 0x0A, 0x20}, 0, 127, 100, 127, 36000, {{6, 0}, {5, 127}, {1, 7}}},  // level unknown
      {{0x28, 0x05, 0x50}, 2, 40, 100, 40, 5 * 60, {{6, 2}, {5, 40}, {1, 7}}},  // charging, minutes
      {{0x64, 0x02, 0xB0}, 3, 100, 100, 100, 2 * 86400, {{6, 3}, {5, 100}, {1, 7}}},  // complete, days
      {{0x10, 0x00, 0xC0}, 0, 16, 100, 16, 0, {{6, 0}, {5, 16}, {1, 7}}},  // no count, no unit: unknown
      {{0x10, 0x03, 0xC0}, 4, 16, 100, 16, 3, {{6, 4}, {5, 16}, {1, 7}}},  // charge error, seconds
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << std::hex << int(s.params[0]) << " " << int(s.params[1]) << " "
                                    << int(s.params[2]));
    Bytes report = {kShortId, 0, 0x0D, s.params[0], s.params[1], s.params[2], 0};
    report.resize(XPP_REPORT_SIZE);
    // This handler takes a pointer to the parameters, three bytes into the report, where the
    // battery status handler takes the report from its id on.
    EXPECT_EQ(XPPProcessBatteryMileage(d, report.data() + 3, 7), 1u);
    EXPECT_EQ(d->PowerState, s.state);
    EXPECT_EQ(d->ulBatteryLevel, s.level);
    EXPECT_EQ(d->ulBatteryRange, s.range);
    EXPECT_EQ(d->ulRawBatteryValue, s.raw);
    EXPECT_EQ(d->ulNominalBatteryMileage, s.mileage);
    EXPECT_EQ(Statuses(d), s.events);
  }
}

// Bits 24-26 of the capability pick the range, with 0 and 1 both meaning 20 steps. The reported 50
// percent is scaled with integer division, so a range of 25 gives 50 * 25 / 100 = 12 and a range
// of 5 gives 2.
TEST_F(Battery, TheMileageLevelScalesByTheRangeOfTheCapabilityAndADeviceWithoutBatteryIgnoresIt) {
  const struct {
    ULONG capability;
    ULONG range, level;
  } cases[] = {
      {0x80000001, 20, 10}, {0x81000001, 20, 10}, {0x82000001, 4, 2},  {0x83000001, 5, 2},
      {0x84000001, 10, 5},  {0x85000001, 25, 12}, {0x86000001, 50, 25}, {0x87000001, 100, 50},
  };
  for (const auto& c : cases) {
    tDevice* d = Make();
    Cap(d, QD_CAP_BAT, c.capability);
    BYTE p[3] = {0x32, 0x0A, 0x20};
    XPPProcessBatteryMileage(d, p, 3);
    EXPECT_EQ(d->ulBatteryRange, c.range) << std::hex << c.capability;
    EXPECT_EQ(d->ulBatteryLevel, c.level) << std::hex << c.capability;
  }
  // QD_CAP_NOT_LOADED must be caught by its value, since its bits are not a real capability. The
  // handler still answers 1 in both cases, unlike the battery status handler, which answers 0
  // without the capability.
  for (ULONG capability : {ULONG(0), QD_CAP_NOT_LOADED}) {
    tDevice* d = Make();
    Cap(d, QD_CAP_BAT, capability);
    BYTE p[3] = {0x32, 0x0A, 0x20};
    EXPECT_EQ(XPPProcessBatteryMileage(d, p, 3), 1u);
    EXPECT_EQ(d->ulNominalBatteryMileage, 0u);
    EXPECT_TRUE(Statuses(d).empty());
  }
}

// The two registers answer in different ways. The mileage read puts its result in the device
// record and the events and returns size 0 with the caller's record unchanged. The status read
// fills the 12-byte record and sends no events.
TEST_F(Battery, TheBatteryReadGoesToTheMileageRegisterWhenThereIsOneElseToTheStatusRegisterWithARecord) {
  tDevice* mileage = Make();
  Cap(mileage, QD_CAP_BAT, 0x87000001);
  tXppBatteryRecord record = {12, 0xAA, 0xBB};
  ULONG returned = 0;
  EXPECT_EQ(Control(mileage, QD_GET_BATTERY_STATUS, &record, &returned), QD_SUCCESS);
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"1000810d000000"}));
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(record.ulLevel, 0xAAu) << "the record is not the answer";
  // The simulated register 0x0D holds 32 0A 20, so the read goes through the same decoding as a
  // mileage notification and ends in the same fields and events.
  EXPECT_EQ(mileage->ulNominalBatteryMileage, 36000u);
  EXPECT_EQ(Statuses(mileage), (Events{{6, 1}, {5, 50}, {1, 7}}));

  tDevice* legacy = Make(QD_DEVICETYPE_KEYBOARD, kNoMileage);
  Cap(legacy, QD_CAP_BAT, 1);
  legacy->dwEventEnabledFlags = QD_DATA_VALID_BATTERY;
  World().Do("set xppbatt 0x07 05 25 00");
  EXPECT_EQ(Control(legacy, QD_GET_BATTERY_STATUS, &record, &returned), QD_SUCCESS);
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"10008107000000"}));
  EXPECT_EQ(returned, 12u);
  // 05 25 00 composes to 0x0585, which the record carries split into level 0x05 and status 0x85,
  // while the device keeps it whole.
  EXPECT_EQ(record.ulLevel, 0x05u);
  EXPECT_EQ(record.ulStatus, 0x85u);
  EXPECT_EQ(legacy->ulBatteryStatus, 0x0585u);
  EXPECT_EQ(legacy->dwDataValidFlags, QD_DATA_VALID_BATTERY);
  EXPECT_TRUE(Statuses(legacy).empty()) << "a read tells no events";

  // A read that fails is the register engine's status, the record untouched.
  tDevice* without = Make(QD_DEVICETYPE_KEYBOARD, "0-1");
  record = {12, 0xAA, 0xBB};
  EXPECT_EQ(Control(without, QD_GET_BATTERY_STATUS, &record, &returned), QD_DEVICE_NOT_CAPABLE);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(record.ulLevel, 0xAAu);
  EXPECT_TRUE(Traffic().empty());
}

TEST_F(Battery, APowerLevelIsWrittenAsItsCodeAndAnyOtherLevelOrStateWritesNothing) {
  tDevice* d = Make();
  // Raw and state must both be exactly 1, otherwise the device is not capable, and a raw of 2
  // fails as well. The level must then be a multiple of 5 from 5 to 30 and is written as level / 5
  // in the third parameter: 15 becomes 03. 12 falls between two steps, and 0 and 35 lie outside
  // the range.
  const struct {
    ULONG raw, state, level;
    QD_STATUS status;
    const char* write;
  } cases[] = {
      {1, 1, 5, QD_SUCCESS, "10008007000001"},  {1, 1, 10, QD_SUCCESS, "10008007000002"},
      {1, 1, 15, QD_SUCCESS, "10008007000003"}, {1, 1, 20, QD_SUCCESS, "10008007000004"},
      {1, 1, 25, QD_SUCCESS, "10008007000005"}, {1, 1, 30, QD_SUCCESS, "10008007000006"},
      {1, 1, 12, QD_INVALID_PARAMETER, nullptr}, {1, 1, 0, QD_INVALID_PARAMETER, nullptr},
      {1, 1, 35, QD_INVALID_PARAMETER, nullptr}, {0, 1, 10, QD_DEVICE_NOT_CAPABLE, nullptr},
      {1, 0, 10, QD_DEVICE_NOT_CAPABLE, nullptr}, {2, 1, 10, QD_DEVICE_NOT_CAPABLE, nullptr},
  };
  for (const auto& c : cases) {
    // The record holds the state before the raw value, the reverse of the table's columns.
    tXppPowerStatusRecord record = {28, c.state, {0, 0}, c.raw, c.level, 0};
    ULONG returned = 0;
    EXPECT_EQ(Control(d, QD_SET_POWER_STATUS, &record, &returned), c.status) << c.level;
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(Traffic(), c.write ? std::vector<std::string>{c.write} : std::vector<std::string>{}) << c.level;
  }
}

// A refresh reads register 0x07 each time, whether or not anything changed. It compares the whole
// composed value, as a notification does, but sends event 1 alone: the step to 25 sets the
// charging bit without an event 6.
TEST_F(Battery, ARefreshComparesTheComposedStatusWithTheOneBeforeAndTellsTheStatusByte) {
  tDevice* d = Make(QD_DEVICETYPE_KEYBOARD, kNoMileage);
  Cap(d, QD_CAP_BAT, 1);
  d->dwEventEnabledFlags = QD_DATA_VALID_BATTERY;
  const struct {
    const char* value;
    ULONG stored;
    Events events;
  } steps[] = {
      {"05 00 00", 0x0505, {{1, 0x05}}},
      {"05 00 00", 0x0505, {}},  // the same status once valid: nothing
      {"05 25 00", 0x0585, {{1, 0x85}}},
      {"06 25 00", 0x0685, {{1, 0x85}}},  // the level alone changed: told
      {"25 00 00", 0x0085, {{1, 0x85}}},
      {"25 00 00", 0x0085, {}},
  };
  for (const auto& s : steps) {
    World().Do(std::string("set xppbatt 0x07 ") + s.value);
    EXPECT_EQ(XPPRefreshBatteryStatus(d), QD_SUCCESS) << s.value;
    EXPECT_EQ(Traffic(), (std::vector<std::string>{"10008107000000"})) << s.value;
    EXPECT_EQ(d->ulBatteryStatus, s.stored) << s.value;
    EXPECT_EQ(Statuses(d), s.events) << s.value;
  }

  // The same status that a notification stored before is not told again;
  // one whose data is not valid yet is.
  Notify(d, XPPProcessBatteryStatus, {kShortId, 0, 0x07, 0x07, 0x01, 0, 0});
  // Takes the events of the notification just made, so that the next check sees those of the
  // refresh alone.
  Drop(d);
  World().Do("set xppbatt 0x07 07 01 00");
  EXPECT_EQ(XPPRefreshBatteryStatus(d), QD_SUCCESS);
  EXPECT_TRUE(Statuses(d).empty());
  // With the valid flag cleared the stored 0x0701 no longer counts as known, so the same value
  // read again is told as new.
  d->dwDataValidFlags = 0;
  EXPECT_EQ(XPPRefreshBatteryStatus(d), QD_SUCCESS);
  EXPECT_EQ(Statuses(d), (Events{{1, 0x01}}));
  Traffic();

  // No battery: not a function of the device, nothing sent.
  tDevice* none = Make(QD_DEVICETYPE_KEYBOARD, kNoMileage);
  EXPECT_EQ(XPPRefreshBatteryStatus(none), QD_INVALID_FUNCTION);
  EXPECT_TRUE(Traffic().empty());
  // A mileage device's read tells its own events.
  tDevice* mileage = Make();
  Cap(mileage, QD_CAP_BAT, 0x87000001);
  EXPECT_EQ(XPPRefreshBatteryStatus(mileage), QD_SUCCESS);
  EXPECT_EQ(Statuses(mileage), (Events{{6, 1}, {5, 50}, {1, 7}}));
  // A failed read is the refresh's answer.
  World().Do("fault xppbatt 1 error 2");
  EXPECT_EQ(XPPRefreshBatteryStatus(d), QD_DEVICE_NOT_CAPABLE);
  // The failed read leaves the last good status, 07 with 01, in place.
  EXPECT_EQ(d->ulBatteryStatus, 0x0701u);
}

// ---------------------------------------------------------------------------
// F-Lock, wheel acceleration, radio signal and device details.

TEST_F(Battery, FLockWritesBit0UnderItsMaskAndReadsItBack) {
  tDevice* d = Make();
  // A set reads the register, changes bit 0 and writes all three bytes back, so the other bits
  // survive: fe 12 34 with state 1 becomes ff 12 34. The input is reduced to its bit, and the
  // record comes back as 1 for an input of 5. A set returns size 0 and a get 8. The keyboard and
  // receiver set functions act on the same register 0x09.
  const struct {
    ULONG function;
    ULONG in;
    const char* world;
    QD_STATUS status;
    ULONG out, returned;
    std::vector<std::string> traffic;
  } steps[] = {
      {QD_SET_KBD_FLOCK_STATE, 1, nullptr, QD_SUCCESS, 1, 0, {"10008109000000", "10008009010000"}},
      {QD_GET_KBD_FLOCK_STATE, 7, nullptr, QD_SUCCESS, 1, 8, {"10008109000000"}},
      {QD_SET_KBD_FLOCK_STATE, 5, "set xppbatt 0x09 fe 12 34", QD_SUCCESS, 1, 0, {"10008109000000", "10008009ff1234"}},
      {QD_SET_RCV_FLOCK_STATE, 0, nullptr, QD_SUCCESS, 0, 0, {"10008109000000", "10008009fe1234"}},
      {QD_GET_KBD_FLOCK_STATE, 9, nullptr, QD_SUCCESS, 0, 8, {"10008109000000"}},
  };
  for (const auto& s : steps) {
    if (s.world) World().Do(s.world);
    tXppStateRecord record = {8, s.in};
    ULONG returned = 0;
    EXPECT_EQ(Control(d, s.function, &record, &returned), s.status) << std::hex << s.function;
    EXPECT_EQ(record.ulState, s.out) << std::hex << s.function;
    EXPECT_EQ(returned, s.returned);
    EXPECT_EQ(Traffic(), s.traffic) << std::hex << s.function;
  }

  // Without register 0x09: nothing sent, the record unchanged.
  ExpectNotCapable(Make(QD_DEVICETYPE_KEYBOARD, "0-1"),
                   {QD_SET_KBD_FLOCK_STATE, QD_GET_KBD_FLOCK_STATE, QD_SET_RCV_FLOCK_STATE});
  EXPECT_TRUE(Traffic().empty());
  // A device error is the answer, the record unchanged.
  World().Do("fault xppbatt 1 error 3");
  tXppStateRecord record = {8, 5};
  ULONG returned = 0;
  // The answer follows the device's error code: error 3 becomes QD_INVALID_PARAMETER here, while
  // error 2 gives QD_DEVICE_NOT_CAPABLE in the other tests.
  EXPECT_EQ(Control(d, QD_GET_KBD_FLOCK_STATE, &record, &returned), QD_INVALID_PARAMETER);
  EXPECT_EQ(record.ulState, 5u);
  EXPECT_EQ(returned, 0u);
}

TEST_F(Battery, WheelAccelerationWritesBit6OfTheFeaturesOnlyWithItsCapability) {
  tDevice* d = Make();
  // The bit that matters is 0x2. The device below with 0x1 lacks it, and the one with 0x2 has it
  // but no register 0x01, so each is refused for a reason of its own.
  Cap(d, QD_CAP_KNAV, 0x3);
  const struct {
    ULONG function, in;
    ULONG out, returned;
    std::vector<std::string> traffic;
  } steps[] = {
      {QD_SET_KBD_SWHEELACC_STATE, 1, 1, 0, {"10008101000000", "10008001400000"}},
      {QD_GET_KBD_SWHEELACC_STATE, 0, 1, 8, {"10008101000000"}},
      {QD_SET_KBD_SWHEELACC_STATE, 0, 0, 0, {"10008101000000", "10008001000000"}},
      {QD_GET_KBD_SWHEELACC_STATE, 1, 0, 8, {"10008101000000"}},
  };
  for (const auto& s : steps) {
    tXppStateRecord record = {8, s.in};
    ULONG returned = 0;
    EXPECT_EQ(Control(d, s.function, &record, &returned), QD_SUCCESS) << std::hex << s.function;
    EXPECT_EQ(record.ulState, s.out);
    EXPECT_EQ(returned, s.returned);
    EXPECT_EQ(Traffic(), s.traffic) << std::hex << s.function;
  }
  // Without the capability's bit, or without the register: nothing sent.
  tDevice* noCap = Make();
  Cap(noCap, QD_CAP_KNAV, 0x1);
  tDevice* noReg = Make(QD_DEVICETYPE_KEYBOARD, "0,7,9");
  Cap(noReg, QD_CAP_KNAV, 0x2);
  for (tDevice* x : {noCap, noReg}) ExpectNotCapable(x, {QD_SET_KBD_SWHEELACC_STATE, QD_GET_KBD_SWHEELACC_STATE});
  EXPECT_TRUE(Traffic().empty());
}

TEST_F(Battery, TheRadioSignalIsRegister0x93InItsRecordAndTheDetailsAreTheUsbIdentity) {
  tDevice* d = Make();
  ULONG signal[5] = {20, 9, 9, 9, 9};
  ULONG returned = 0;
  EXPECT_EQ(Control(d, QD_GET_RADIO_SIGNAL, signal, &returned), QD_SUCCESS);
  EXPECT_EQ(returned, 20u);
  // The first value after the size is the register; the remaining three are filled in with 100, 3
  // and 0.
  EXPECT_EQ(std::vector<ULONG>(signal, signal + 5), (std::vector<ULONG>{20, 0x2A, 100, 3, 0}));
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"10008193000000"}));
  World().Do("set xppbatt 0x93 01 02 03");
  EXPECT_EQ(Control(d, QD_GET_RADIO_SIGNAL, signal, &returned), QD_SUCCESS);
  // The three register bytes are joined lowest first, so 01 02 03 becomes 0x030201.
  EXPECT_EQ(signal[1], 0x030201u);
  tDevice* none = Make(QD_DEVICETYPE_KEYBOARD, "0-1");
  ULONG untouched[5] = {20, 9, 9, 9, 9};
  EXPECT_EQ(Control(none, QD_GET_RADIO_SIGNAL, untouched, &returned), QD_DEVICE_NOT_CAPABLE);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(untouched[1], 9u);

  XPPDEVINFO* pInfo = XppInfo(d);
  pInfo->ulVendorID = 0x12F1D;  // 16 bits of each go out
  pInfo->ulProductID = 0xC140;
  pInfo->ulVersion = 0x0142;
  tXppDeviceDetailsRecord details = {};
  // The 0xEE fill makes unwritten fields visible: ulUntouched must still hold it after a success,
  // and so must the vendor id after the refused bus type.
  memset(&details, 0xEE, sizeof details);
  details.ulSize = 140;
  d->BusType = static_cast<QD_BUS_TYPE>(2);
  EXPECT_EQ(Control(d, QD_GET_DEVICE_DETAILS, &details, &returned), QD_SUCCESS);
  EXPECT_EQ(returned, 140u);
  EXPECT_EQ(details.ulUntouched, 0xEEEEEEEEu);
  EXPECT_EQ(details.ulBusType, 2u);
  EXPECT_EQ(details.usVendorId, 0x2F1D);
  EXPECT_EQ(details.usProductId, 0xC140);
  EXPECT_EQ(details.usVersion, 0x0142);
  memset(&details, 0xEE, sizeof details);
  d->BusType = static_cast<QD_BUS_TYPE>(5);
  EXPECT_EQ(Control(d, QD_GET_DEVICE_DETAILS, &details, &returned), QD_NOT_IMPLEMENTED);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(details.ulBusType, 5u) << "the bus type all the same";
  EXPECT_EQ(details.usVendorId, 0xEEEE);
  EXPECT_TRUE(Traffic().empty());
}

// ---------------------------------------------------------------------------
// Backlight.

TEST(BacklightFields, TimeoutsModesAndIntensitiesConvertBothWays) {
  // The top four bits of the field are the unit and the low twelve the count: 0x1005 is 5 minutes
  // or 300 seconds, 0x2003 is 3 hours, 0x300A is 10 days. Units from 4 up have no meaning here and
  // give 0.
  const struct {
    ULONG field, seconds;
  } from[] = {{0x1005, 300}, {0x0005, 5}, {0x0FFF, 4095}, {0x2003, 10800}, {0x300A, 864000},
              {0x4005, 0},   {0xF005, 0}, {0x0000, 0},    {0x1000, 0}};
  for (const auto& c : from) EXPECT_EQ(BacklightTimeoutFromRegister(c.field), c.seconds) << std::hex << c.field;
  // The smallest unit whose count fits in twelve bits is taken, and the count is rounded to the
  // nearest. 4095 stays in seconds; 4096 / 60 is 68.3, so 0x1044, while 4110 / 60 is 68.5 and goes
  // up to 0x1045. 864000 fits as 240 hours, so it does not become days. A count too large even in
  // days is held at 0xFFF, giving 0x3FFF.
  const struct {
    ULONG seconds, field;
  } to[] = {{0, 0},          {300, 0x012C},   {4095, 0x0FFF},  {4096, 0x1044},  {4110, 0x1045},
            {7200, 0x1078},  {245700, 0x1FFF}, {245760, 0x2044}, {864000, 0x20F0}, {0xFFFFFFFF, 0x3FFF}};
  for (const auto& c : to) EXPECT_EQ(BacklightTimeoutToRegister(c.seconds), c.field) << c.seconds;
  // Whole units come back exactly.
  for (ULONG seconds : {1u, 4095u, 4140u, 7200u, 245700u, 14400u * 60, 4095u * 3600, 4095u * 86400})
    EXPECT_EQ(BacklightTimeoutFromRegister(BacklightTimeoutToRegister(seconds)), seconds) << seconds;
  // Levels 1 to 5 are quarter steps, (level - 1) * 25. 255 is a value of its own and gives 128,
  // and the other levels give 255.
  const struct {
    ULONG level, percent;
  } levels[] = {{0, 255}, {1, 0}, {2, 25}, {3, 50}, {4, 75}, {5, 100}, {6, 255}, {255, 128}, {254, 255}};
  for (const auto& c : levels) EXPECT_EQ(BacklightIntensityToPercent(c.level), c.percent) << c.level;
}

TEST_F(Battery, TheBacklightSettingsComeFromRegister0x17AndAreWrittenUnderTheirMasks) {
  tDevice* d = Make();
  // The first two bytes are the timeout field, low byte first: 05 10 is 0x1005, 300 seconds. In
  // the third byte bit 0 gives mode 1, bit 1 alone gives mode 0, and neither gives -1; with 03 bit
  // 0 wins. The last row has the unknown unit 4, so its timeout is 0.
  const struct {
    const char* value;
    LONG mode;
    ULONG timeout;
  } reads[] = {{"05 10 01", 1, 300}, {"00 00 02", 0, 0}, {"05 10 00", -1, 300}, {"05 10 03", 1, 300},
               {"03 20 00", -1, 10800}, {"05 40 02", 0, 0}};
  for (const auto& r : reads) {
    World().Do(std::string("set xppbatt 0x17 ") + r.value);
    tXppBacklightRecord record = {16, 9, 9, 9};
    ULONG returned = 0;
    EXPECT_EQ(Control(d, QD_GET_BACKLIGHT_SETTINGS, &record, &returned), QD_SUCCESS) << r.value;
    EXPECT_EQ(returned, 16u);
    EXPECT_EQ(record.lMode, r.mode) << r.value;
    EXPECT_EQ(record.ulTimeout, r.timeout) << r.value;
    EXPECT_EQ(record.ulIntensity, 0u);
    EXPECT_EQ(Traffic(), (std::vector<std::string>{"10008117000000"}));
  }

  // The starting value for the write steps, which run in sequence: each one reads what the step
  // before left in the register.
  World().Do("set xppbatt 0x17 05 10 01");
  // A timeout write replaces the first two bytes and keeps the mode: 300 is 0x012C, sent as 2c 01,
  // with 01 unchanged. A mode write keeps the timeout, here 78 10 from the 7200 step, and sets the
  // third byte to 01 for mode 1 and to 02 otherwise, as for 0 and 7.
  const struct {
    bool mode;
    tXppBacklightRecord record;
    std::vector<std::string> traffic;
  } writes[] = {
      {false, {16, 0, 300, 0}, {"10008117000000", "100080172c0101"}},
      {false, {16, 0, 7200, 0}, {"10008117000000", "10008017781001"}},
      {true, {16, 0, 0, 0}, {"10008117000000", "10008017781002"}},
      {true, {16, 1, 0, 0}, {"10008117000000", "10008017781001"}},
      {true, {16, 7, 0, 0}, {"10008117000000", "10008017781002"}},
  };
  for (const auto& w : writes) {
    tXppBacklightRecord record = w.record;
    ULONG returned = 0;
    EXPECT_EQ(w.mode ? XPPSetBacklightMode(d, &record, &returned)
                     : Control(d, QD_SET_BACKLIGHT_TIMEOUT, &record, &returned),
              QD_SUCCESS);
    EXPECT_EQ(returned, 16u);
    EXPECT_EQ(Traffic(), w.traffic);
  }

  // All three register bytes count towards the level. 03 01 00 is 0x0103 and not level 3, so it
  // gives 255 where 03 00 00 gives 50.
  const struct {
    const char* level;
    ULONG percent;
  } intensities[] = {{"01 00 00", 0}, {"03 00 00", 50}, {"05 00 00", 100}, {"00 00 00", 255},
                     {"06 00 00", 255}, {"ff 00 00", 128}, {"03 01 00", 255}};
  for (const auto& i : intensities) {
    World().Do(std::string("set xppbatt 0x54 ") + i.level);
    tXppBacklightRecord record = {16, 9, 9, 9};
    ULONG returned = 0;
    EXPECT_EQ(Control(d, QD_GET_BACKLIGHT_INTENSITY, &record, &returned), QD_SUCCESS);
    EXPECT_EQ(returned, 16u);
    EXPECT_EQ(record.lMode, 0);
    EXPECT_EQ(record.ulTimeout, 0u);
    EXPECT_EQ(record.ulIntensity, i.percent) << i.level;
    EXPECT_EQ(Traffic(), (std::vector<std::string>{"10008154000000"}));
  }
}

TEST_F(Battery, ABacklightNotificationTellsItsPercentOnlyWithTheCapability) {
  tDevice* d = Make();
  Cap(d, QD_CAP_BKLT, 1);
  const struct {
    BYTE level;
    ULONG percent;
  } cases[] = {{1, 0}, {4, 75}, {5, 100}, {255, 128}, {9, 255}};
  for (const auto& c : cases) {
    // The level is the last byte of the seven-byte report and goes through the same conversion as
    // the intensity register: 4 is told as {7, 75}.
    EXPECT_EQ(Notify(d, XPPProcessBacklightStatus, {kShortId, 0, 0x17, 0, 0, 0, c.level}), 1u);
    EXPECT_EQ(Statuses(d), (Events{{7, c.percent}})) << int(c.level);
  }
  tDevice* none = Make();
  EXPECT_EQ(Notify(none, XPPProcessBacklightStatus, {kShortId, 0, 0x17, 0, 0, 0, 3}), 0u);
  EXPECT_TRUE(Statuses(none).empty());
}

// ---------------------------------------------------------------------------
// The EEPROM wait.

TEST_F(Battery, TheEepromWaitPollsUntilReadyAndGivesUpWithATimeoutWhenItNeverIs) {
  tDevice* d = Make(QD_DEVICETYPE_DISPLAY, "0-1,0x40");
  // The poll depends on this slot having been filled from the register map, so the test stops here
  // if it was not.
  ASSERT_EQ(XppInfo(d)->kind.dsp.ucSlot40, 0x40);
  // Counts the polls since the last call and checks that each was a plain read of register 0x40.
  // Calling it also empties the log, so every check below starts from zero.
  auto reads = [&] {
    size_t n = 0;
    for (const std::string& w : Traffic()) {
      EXPECT_EQ(w, "10008140000000");
      ++n;
    }
    return n;
  };
  EXPECT_EQ(XPPIsEEPROMReady(d, 500), QD_SUCCESS);
  EXPECT_EQ(reads(), 1u);
  ASSERT_TRUE(World().Do("eeprom xppbatt busy 3").ok);
  // The wait ends as soon as the register reads ready. The long limit just keeps a slow machine
  // from turning this success into a timeout.
  EXPECT_EQ(XPPIsEEPROMReady(d, 60000), QD_SUCCESS);
  EXPECT_EQ(reads(), 4u) << "three busy reads, then ready";

  ASSERT_TRUE(World().Do("eeprom xppbatt never").ok);
  const double start = NowMs();
  EXPECT_EQ(XPPIsEEPROMReady(d, 500), QD_TIMEOUT);
  const double elapsed = NowMs() - start;
  // The lower bound sits a little under the 500 ms asked for, to allow for timer granularity. The
  // upper one is wide because it catches a wait that does not end and does not measure speed.
  EXPECT_GE(elapsed, 450.0);
  EXPECT_LT(elapsed, 30000.0);
  EXPECT_GE(reads(), 2u);

  // A failed read is the answer at once.
  World().Do("fault xppbatt 1 error 2");
  EXPECT_EQ(XPPIsEEPROMReady(d, 500), QD_DEVICE_NOT_CAPABLE);
  EXPECT_EQ(reads(), 1u);
  ASSERT_TRUE(World().Do("eeprom xppbatt ready").ok);
  // The register is read before the limit is looked at, so a ready device succeeds even with a
  // timeout of 0.
  EXPECT_EQ(XPPIsEEPROMReady(d, 0), QD_SUCCESS);
  EXPECT_EQ(reads(), 1u);
}

// ---------------------------------------------------------------------------
// Radio link and device-information change.

TEST_F(Battery, AMouseOrKeyboardLinkNotificationTellsItsChannelOnceAndOnlyWithTheChannelCapability) {
  // The channel is the low two bits of the last byte: 0x06 and 0xFE both give 2, so the second
  // tells nothing. The FF bytes before it must not matter. Without the capability the report is
  // still answered with 1, but no channel is stored.
  for (ULONG type : {QD_DEVICETYPE_MOUSE, QD_DEVICETYPE_KEYBOARD}) {
    tDevice* d = Make(type);
    Cap(d, QD_CAP_CH, 1);
    d->dwEventEnabledFlags = QD_DATA_VALID_RADIO;
    const struct {
      BYTE byte6;
      ULONG channel;
      Events events;
    } steps[] = {{0x06, 2, {{2, 2}}}, {0x06, 2, {}}, {0xFE, 2, {}}, {0x01, 1, {{2, 1}}}, {0x00, 0, {{2, 0}}}};
    for (const auto& s : steps) {
      EXPECT_EQ(Notify(d, XPPProcessRFLinkChange, {kShortId, 0, 0x46, 0xFF, 0xFF, 0xFF, s.byte6}), 1u);
      EXPECT_EQ(d->ulChannel, s.channel);
      EXPECT_EQ(Statuses(d), s.events) << type << " " << int(s.byte6);
    }
    EXPECT_EQ(d->dwDataValidFlags, QD_DATA_VALID_RADIO);
    tDevice* none = Make(type);
    EXPECT_EQ(Notify(none, XPPProcessRFLinkChange, {kShortId, 0, 0x46, 0, 0, 0, 0x06}), 1u);
    EXPECT_EQ(none->ulChannel, 0u);
    EXPECT_TRUE(Statuses(none).empty());
  }
}

// A receiver with children of the fake device list.
class Radio : public Battery {
 protected:
  tDevice* Receiver(ULONG radio) {
    tDevice* r = Make(QD_DEVICETYPE_RECEIVER);
    // The radio index decides which of the three channel bytes of a link report, and which bit of
    // its mask, belong to this receiver.
    XppInfo(r)->ucRadioIndex = radio;
    Cap(r, QD_CAP_CH, 1);
    return r;
  }
  tDevice* Child(tDevice* r, ULONG type, ULONG channel, bool withChannel = true) {
    tDevice* c = MakeChild(r, type, static_cast<BYTE>(made_.size()));
    c->ulChannel = channel;
    // Children do not pass through Make, so their status event is registered here. They have no
    // register map and no kLock remove lock from this fixture.
    events_.push_back(std::make_unique<HwEvent>(c, QD_EVENT_MOUSE_STATUS));
    XppInfo(c)->pStatusEvent = &events_.back()->hw;
    Cap(c, QD_CAP_CH, withChannel ? 1 : 0);
    return c;
  }
  // Builds a receiver's link report: a mask with one bit for each radio, then the channels of
  // radios 0, 1 and 2.
  static ULONG Link(tDevice* r, BYTE mask, BYTE c0, BYTE c1, BYTE c2) {
    return Notify(r, XPPProcessRFLinkChange, {kShortId, 0xFF, 0x46, mask, c0, c1, c2});
  }
};

// For radio 1 the mask 0x02 opens its lock and its channel is the second one, 2. Code 0x301 tells
// the lock, 1 for open and 2 for closed, before code 2 tells the channel. The inverted mask sets
// the bits of the other radios, so this lock closes; sending it again changes nothing.
TEST_F(Radio, AReceiverReadsTheChannelAndLockOfItsOwnRadio) {
  for (ULONG radio : {0u, 1u, 2u}) {
    tDevice* r = Receiver(radio);
    const BYTE channels[3] = {1, 2, 3};
    EXPECT_EQ(Link(r, static_cast<BYTE>(1u << radio), 1, 2, 3), 1u);
    EXPECT_EQ(r->ulChannel, channels[radio]) << radio;
    EXPECT_EQ(r->rcv.bWaitLockOpen, TRUE);
    EXPECT_EQ(Statuses(r), (Events{{0x301, 1}, {2, channels[radio]}})) << radio;
    // Another radio's lock is not this one's.
    EXPECT_EQ(Link(r, static_cast<BYTE>(~(1u << radio)), 1, 2, 3), 1u);
    EXPECT_EQ(r->rcv.bWaitLockOpen, FALSE);
    EXPECT_EQ(Statuses(r), (Events{{0x301, 2}})) << radio;
    EXPECT_EQ(Link(r, static_cast<BYTE>(~(1u << radio)), 1, 2, 3), 1u);
    EXPECT_TRUE(Statuses(r).empty());
  }
}

// When the receiver's channel changes, each child with the channel capability is compared with it.
// Code 4 with value 2 says they differ and is repeated at each change; value 3 is told when a
// flagged child agrees again. Going from 1 to 2, the mouse on 1 gets 2 and the keyboard on 2 gets
// 3. The mask stays 0, so no lock events mix in.
TEST_F(Radio, AReceiversChannelChangeFlagsEveryChildOnAnotherChannelEachTimeAndClearsThemWhenTheyAgree) {
  tDevice* r = Receiver(0);
  tDevice* on1 = Child(r, QD_DEVICETYPE_MOUSE, 1);
  tDevice* on2 = Child(r, QD_DEVICETYPE_KEYBOARD, 2);
  tDevice* blind = Child(r, QD_DEVICETYPE_MOUSE, 3, false);
  tDevice* stranger = Make(QD_DEVICETYPE_MOUSE);  // no parent
  Cap(stranger, QD_CAP_CH, 1);
  stranger->ulChannel = 3;
  const struct {
    BYTE channel;
    Events receiver, on1, on2;
  } steps[] = {
      {1, {{2, 1}}, {}, {{4, 2}}},
      {1, {}, {}, {}},  // no change: no check
      {2, {{2, 2}}, {{4, 2}}, {{4, 3}}},
      {3, {{2, 3}}, {{4, 2}}, {{4, 2}}},  // told again while they differ
      {1, {{2, 1}}, {{4, 3}}, {{4, 2}}},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(Link(r, 0, s.channel, 0, 0), 1u);
    EXPECT_EQ(Statuses(r), s.receiver) << int(s.channel);
    EXPECT_EQ(Statuses(on1), s.on1) << int(s.channel);
    EXPECT_EQ(Statuses(on2), s.on2) << int(s.channel);
    EXPECT_EQ(on1->bChannelError, on1->ulChannel != r->ulChannel);
    EXPECT_TRUE(Statuses(blind).empty());
    EXPECT_FALSE(blind->bChannelError) << "a child without a channel is never flagged";
    EXPECT_TRUE(Statuses(stranger).empty());
  }
  EXPECT_TRUE(Traffic().empty());
}

// Work item that blocks the module's worker until the event is set. The one-minute limit lets the
// worker go on even if the test ends without setting it.
DWORD WINAPI HoldWorker(LPVOID pEvent) {
  WaitForSingleObject(static_cast<HANDLE>(pEvent), 60000);
  return 0;
}

TEST_F(Battery, ADeviceInformationChangeBringsAJoinedDeviceUpToDateAndIgnoresOtherReports) {
  tDevice* d = Make();
  XPPDEVINFO* pInfo = XppInfo(d);
  // The module's worker held, so that the passes it is given stay counted.
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Queued before the notifications, so their reconfiguration passes line up behind it and
  // lPendingReconfigure can be read without racing the worker.
  ASSERT_TRUE(WndQueueWorkItem(&g_pXPPMain->WorkItems.List, HoldWorker, release));
  pInfo->lState = XPP_STATE_DISCONNECTED;
  EXPECT_EQ(Notify(d, XPPProcessDeviceInfoChange, {kShortId, 0, 0x4B, 0xFE, 0, 0, 0}), 1u);
  EXPECT_EQ(pInfo->lState, XPP_STATE_DISCONNECTED) << "bit 0 clear: nothing";
  EXPECT_EQ(pInfo->lPendingReconfigure, 0);
  EXPECT_EQ(Notify(d, XPPProcessDeviceInfoChange, {kShortId, 0, 0x4B, 0x01, 0, 0, 0}), 1u);
  EXPECT_EQ(pInfo->lState, XPP_STATE_CONNECTED);
  EXPECT_EQ(pInfo->lPendingReconfigure, 1) << "connected: one pass";
  // Connected already: reconfigured all the same.
  EXPECT_EQ(Notify(d, XPPProcessDeviceInfoChange, {kShortId, 0, 0x4B, 0x01, 0, 0, 0}), 1u);
  EXPECT_EQ(pInfo->lState, XPP_STATE_CONNECTED);
  EXPECT_EQ(pInfo->lPendingReconfigure, 2);
  // From here the passes run, so the pending count must be checked before this point.
  SetEvent(release);
  // Each pass ends by telling clients the device is back (status 3); with
  // nothing written before, it rewrites nothing.
  Events statuses;
  EXPECT_TRUE(zephtest::WaitFor([&] {
    // Statuses consumes what it returns and the condition may run several times, so the events are
    // gathered across the calls.
    for (const auto& e : Statuses(d)) statuses.push_back(e);
    return statuses.size() >= 2;
  }));
  // Closed after the passes have been seen. They were queued behind HoldWorker, so by then the
  // worker no longer waits on this handle.
  CloseHandle(release);
  EXPECT_EQ(statuses, (Events{{3, 0}, {3, 0}}));
  EXPECT_EQ(pInfo->lPendingReconfigure, 0);
  EXPECT_TRUE(Traffic().empty());
}


// ---------------------------------------------------------------------------
// The notifications as the world sends them, through the reader and the
// kinds' dispatchers.

TEST_F(Battery, TheWorldsNotificationsReachTheHandlersThroughTheKeyboardsAndMousesDispatchers) {
  tDevice* k = Make();
  // With the keyboard dispatcher installed, the reports the reader takes from the simulated pipe
  // are routed to the same handlers the other tests call directly.
  XppInfo(k)->ProcessEvent = XPPKbdDispatchEvent;
  Cap(k, QD_CAP_BAT, 0x87000001);
  Cap(k, QD_CAP_BKLT, 1);
  Cap(k, QD_CAP_CH, 1);
  // Waits until n more events have arrived, then returns all that are there, so a surplus event
  // fails the comparison. The count is of this device's dispatches while seen_ counts everybody's;
  // the two agree because this test has a single device.
  auto arrive = [&](tDevice* d, size_t n) {
    EXPECT_TRUE(zephtest::WaitFor([&] {
      size_t count = 0;
      for (const Dispatch& x : mgr_->Dispatches()) count += x.duid == d->DUID;
      return count >= seen_[d] + n;
    }));
    return Statuses(d);
  };
  ASSERT_TRUE(World().Do("notification xppbatt 0x07 05 25 00").ok);
  EXPECT_EQ(arrive(k, 2), (Events{{1, 0x85}, {6, 2}}));
  EXPECT_EQ(k->ulBatteryStatus, 0x0585u);
  ASSERT_TRUE(World().Do("notification xppbatt 0x0D 32 0a 20").ok);
  EXPECT_EQ(arrive(k, 3), (Events{{6, 1}, {5, 50}, {1, 7}}));
  EXPECT_EQ(k->ulNominalBatteryMileage, 36000u);
  ASSERT_TRUE(World().Do("notification xppbatt 0x17 00 00 00 04").ok);
  EXPECT_EQ(arrive(k, 1), (Events{{7, 75}}));
  ASSERT_TRUE(World().Do("radio xppbatt 6").ok);
  EXPECT_EQ(arrive(k, 1), (Events{{2, 2}}));
  // The same link again, then a battery change: only the battery is told.
  ASSERT_TRUE(World().Do("radio xppbatt 6").ok);
  ASSERT_TRUE(World().Do("notification xppbatt 0x07 06 00 00").ok);
  // The battery report follows the repeated link report through the same reader, so a link event
  // would already have arrived ahead of these two. The 1 of event 6 comes from bit 7 clearing
  // after the earlier 0x85.
  EXPECT_EQ(arrive(k, 2), (Events{{1, 0x06}, {6, 1}}));
  EXPECT_TRUE(Traffic().empty());
}

TEST_F(Battery, TheWorldsNotificationAndRadioRequestsMakeTheirReportsAndRefuseWhatTheyCannot) {
  tDevice* k = Make();
  XppInfo(k)->ProcessEvent = Processor::Process;
  const SimDevice receiver = Plug("receiver.sim", "receiver");
  tDevice* r = MakeDevice(QD_DEVICETYPE_RECEIVER, receiver, 0xFF, true);
  XppInfo(r)->ProcessEvent = Processor::Process;
  ASSERT_TRUE(World().Do("notification xppbatt 0x4B 01").ok);
  ASSERT_TRUE(World().Do("radio xppbatt 2").ok);
  ASSERT_TRUE(World().Do("radio receiver 0x05 1 2 3").ok);
  // Channels left out of a receiver's radio request are sent as 0, so this becomes mask 02 and
  // channels 3, 0, 0. For the keyboard the single value goes into the last byte.
  ASSERT_TRUE(World().Do("radio receiver 0x02 3").ok);
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Calls().size() == 4; }));
  // Each device's reports in their order; the two devices' read threads
  // take turns as the machine runs them.
  std::vector<Bytes> keyboard, receiverReports;
  for (const Processed& p : Processor::Get().Calls())
    (p.report.size() > 1 && p.report[1] == 0xFF ? receiverReports : keyboard).push_back(p.report);
  EXPECT_EQ(keyboard, (std::vector<Bytes>{{kShortId, 0x00, 0x4B, 0x01, 0, 0, 0}, {kShortId, 0x00, 0x46, 0, 0, 0, 0x02}}));
  EXPECT_EQ(receiverReports,
            (std::vector<Bytes>{{kShortId, 0xFF, 0x46, 0x05, 1, 2, 3}, {kShortId, 0xFF, 0x46, 0x02, 3, 0, 0}}));
  // Refusals cover missing arguments, a register above one byte, five parameters, text that is not
  // hex, too many or too few channels, and an unknown device or keyword.
  for (const char* bad : {"notification xppbatt", "notification xppbatt 0x100 00", "notification xppbatt 7 0102030405",
                          "notification xppbatt 7 zz", "radio xppbatt", "radio xppbatt 1 2", "radio receiver 1",
                          "radio receiver 1 1 2 3 4", "radio nobody 1", "eeprom xppbatt busy", "eeprom xppbatt soon",
                          "eeprom nobody never"})
    EXPECT_FALSE(World().Ask(bad).ok) << bad;
  World().Load("mouse10.sim");
  // Loaded is not plugged: the device is known but has no open link, and rfind with position 0
  // checks just the beginning of the status text.
  EXPECT_EQ(World().Ask("radio mouse10 1").status.rfind("error not-plugged", 0), 0u);
}


// ---------------------------------------------------------------------------
// The resolution restore after a reconfiguration.

TEST_F(Battery, TheResolutionRestoreWritesTheActiveIndexBackOnlyForAMouseOnItsNativeList) {
  tDevice* m = Make(QD_DEVICETYPE_MOUSE);
  // All four conditions must hold: a mouse, flag 0x200, a nonzero resolution count and the native
  // list active. Each later row breaks one of them; 0x020 shows that another settings flag does
  // not do.
  const struct {
    ULONG type;
    DWORD flags;
    ULONG count;
    BOOL native;
    bool restored;
  } cases[] = {
      {QD_DEVICETYPE_MOUSE, 0x200, 3, TRUE, true},      {QD_DEVICETYPE_MOUSE, 0x020, 3, TRUE, false},
      {QD_DEVICETYPE_MOUSE, 0x200, 0, TRUE, false},     {QD_DEVICETYPE_MOUSE, 0x200, 3, FALSE, false},
      {QD_DEVICETYPE_KEYBOARD, 0x200, 3, TRUE, false},
  };
  for (const auto& c : cases) {
    // The manager keeps its control requests for the whole test, so each case looks only at those
    // added after this count.
    const size_t before = mgr_->Controls().size();
    m->DeviceType = static_cast<QD_DEVICETYPE>(c.type);
    m->mse.dwSettingsFlags = c.flags;
    m->mse.mrlFlysettings.ulResolutionCount = c.count;
    m->mse.mrlFlysettingsNativeActive = c.native;
    EXPECT_EQ(XPPRestoreLastActiveDPI(m), QD_SUCCESS);
    const std::vector<FakeDevMgr::Control> all = mgr_->Controls();
    std::vector<ULONG> functions;
    for (size_t i = before; i < all.size(); ++i) {
      EXPECT_EQ(all[i].duid, m->DUID);
      EXPECT_EQ(all[i].record.size(), 8u);
      functions.push_back(all[i].function);
    }
    const std::vector<ULONG> restore = {QD_GET_MOUSE_RESOLUTION_INDEX, QD_SET_MOUSE_RESOLUTION_INDEX};
    EXPECT_EQ(functions, c.restored ? restore : std::vector<ULONG>()) << std::hex << c.flags << " " << c.count;
  }
  // The record was turned into a keyboard by the last case; it gets back the type it was built
  // with before the fixture cleans it up.
  m->DeviceType = QD_DEVICETYPE_MOUSE;
  EXPECT_TRUE(Traffic().empty());
}

}  // namespace
