// A keyboard's battery, backlight and radio end to end: a simulated
// keyboard with their registers, the real main process with ZEPHXPP.DLL,
// and a client that registers the keyboard's status and calls its
// functions; what the client receives and what the keyboard was sent.
#include "XppE2eFixture.h"

#include <algorithm>

using namespace xppe2e;

namespace {

constexpr char kName[] = "XPB-0040";

std::string Hex(std::initializer_list<ULONG> words) {
  std::string out;
  char b[9];
  for (ULONG w : words) {
    snprintf(b, sizeof b, "%02x%02x%02x%02x", static_cast<unsigned>(w & 0xFF), static_cast<unsigned>((w >> 8) & 0xFF),
             static_cast<unsigned>((w >> 16) & 0xFF), static_cast<unsigned>(w >> 24));
    out += b;
  }
  return out;
}

ULONGLONG Status(ULONG code, ULONG value) { return code | static_cast<ULONGLONG>(value) << 16; }

class XppBattE2E : public XppE2E {
 protected:
  void SetUp() override {
    XppE2E::SetUp();
    ASSERT_TRUE(world_.Load("xppbatt.sim"));
    world_.Do("plug xppbatt");
    Start();
    keyboard_ = WaitForDevice(kName);
  }
  Fields Control(ULONG function, const std::string& data) {
    return client_->Do("control " + Num(keyboard_) + " " + Num(function) + " " + data);
  }
  // The keyboard's status events from `from` on, once the one with `last`
  // has come.
  std::vector<ULONGLONG> StatusesUpTo(size_t from, ULONGLONG last) {
    std::vector<ULONGLONG> all;
    EXPECT_TRUE(WaitFor([&] {
      all = Params(QD_EVENT_KEYBOARD_STATUS, keyboard_);
      return std::find(all.begin() + std::min(from, all.size()), all.end(), last) != all.end();
    })) << install_.Trace();
    return std::vector<ULONGLONG>(all.begin() + std::min(from, all.size()), all.end());
  }

  QD_DUID keyboard_ = QD_INVALID_DUID_VALUE;
};

TEST_F(XppBattE2E, TheKeyboardsBatteryBacklightAndRadioNotificationsReachTheClientOnceWithTheirParameters) {
  ASSERT_EQ(Value(Register(keyboard_, QD_EVENT_KEYBOARD_STATUS), "status"), QD_SUCCESS) << install_.Trace();
  // The registration reads the battery: its mileage register.
  EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("XPPUpdateEnhancedBatteryStatus - State is IN USE."); }))
      << install_.Trace();
  const size_t before = Params(QD_EVENT_KEYBOARD_STATUS, keyboard_).size();

  for (const char* request :
       {"notification xppbatt 0x07 05 25 00", "notification xppbatt 0x0D 28 05 50", "notification xppbatt 0x0D 28 05 50",
        "notification xppbatt 0x17 00 00 00 04", "radio xppbatt 2", "radio xppbatt 2", "notification xppbatt 0x4B 00",
        "notification xppbatt 0x17 00 00 00 05"})
    ASSERT_TRUE(world_.Do(request).ok) << request;
  EXPECT_EQ(StatusesUpTo(before, Status(7, 100)),
            (std::vector<ULONGLONG>{Status(1, 0x85), Status(6, 2),                // legacy status, charging
                                    Status(6, 2), Status(5, 40), Status(1, 7),  // mileage, once
                                    Status(7, 75), Status(2, 2),                // backlight, channel once
                                    Status(7, 100)}))
      << install_.Trace();
}

TEST_F(XppBattE2E, TheClientReadsTheRadioSignalAndBacklightAndSwitchesWheelAccelerationWithTheirTraffic) {
  world_.Do("writes xppbatt clear");
  Fields f = Control(QD_GET_RADIO_SIGNAL, Hex({20, 0, 0, 0, 0}));
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Text(f, "data"), Hex({20, 0x2A, 100, 3, 0}));
  EXPECT_EQ(WriteHex("xppbatt"), (std::vector<std::string>{"10008193000000"}));

  world_.Do("writes xppbatt clear");
  f = Control(QD_GET_BACKLIGHT_SETTINGS, Hex({16, 9, 9, 9}));
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Text(f, "data"), Hex({16, 1, 300, 0})) << "on, 0x1005: 5 minutes";
  EXPECT_EQ(WriteHex("xppbatt"), (std::vector<std::string>{"10008117000000"}));

  world_.Do("writes xppbatt clear");
  f = Control(QD_SET_BACKLIGHT_TIMEOUT, Hex({16, 0, 7200, 0}));
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(WriteHex("xppbatt"), (std::vector<std::string>{"10008117000000", "10008017781001"}));

  world_.Do("writes xppbatt clear");
  f = Control(QD_GET_BACKLIGHT_INTENSITY, Hex({16, 9, 9, 9}));
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Text(f, "data"), Hex({16, 0, 0, 50}));
  EXPECT_EQ(WriteHex("xppbatt"), (std::vector<std::string>{"10008154000000"}));

  world_.Do("writes xppbatt clear");
  f = Control(QD_SET_KBD_SWHEELACC_STATE, Hex({8, 1}));
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(WriteHex("xppbatt"), (std::vector<std::string>{"10008101000000", "10008001400000"}));
  world_.Do("writes xppbatt clear");
  f = Control(QD_GET_KBD_SWHEELACC_STATE, Hex({8, 0}));
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Text(f, "data"), Hex({8, 1}));
  EXPECT_EQ(WriteHex("xppbatt"), (std::vector<std::string>{"10008101000000"}));

  // A power level: its code into the battery register; a level without a
  // code is refused and sends nothing.
  world_.Do("writes xppbatt clear");
  f = Control(QD_SET_POWER_STATUS, Hex({28, 1, 0, 0, 1, 10, 0}));
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(WriteHex("xppbatt"), (std::vector<std::string>{"10008007000002"}));
  world_.Do("writes xppbatt clear");
  f = Control(QD_SET_POWER_STATUS, Hex({28, 1, 0, 0, 1, 12, 0}));
  EXPECT_EQ(Value(f, "status"), QD_INVALID_PARAMETER) << install_.Trace();
  EXPECT_TRUE(WriteHex("xppbatt").empty());
}


// A receiver's channel against its paired devices' own: each child on
// another channel is told each time the receiver's channel changes, and
// told when they agree again.
class XppChannelE2E : public XppE2E {
 protected:
  void SetUp() override {
    XppE2E::SetUp();
    for (const char* file : {"xpprcvch.sim", "xppwchm.sim", "xppwchk.sim"}) ASSERT_TRUE(world_.Load(file)) << file;
    ASSERT_TRUE(scanWait_.SetDword(500));
  }
  RegValueGuard scanWait_{HKEY_LOCAL_MACHINE, kZephKey, L"ReceiverScanWait"};
};

TEST_F(XppChannelE2E, AReceiversChannelChangeTellsEachChildOnAnotherChannelAndThoseThatAgreeAgain) {
  world_.Do("pair xpprcvch 1 xppwchm");
  world_.Do("pair xpprcvch 2 xppwchk");
  world_.Do("plug xpprcvch");
  Start();
  WaitForDevice("XPR-0041");
  const QD_DUID mouse = WaitForDevice("SN:1037-11-22-33-55");
  const QD_DUID keyboard = WaitForDevice("SN:1036-55-66-77-99");
  ASSERT_EQ(Value(Register(mouse, QD_EVENT_MOUSE_STATUS), "status"), QD_SUCCESS) << install_.Trace();
  ASSERT_EQ(Value(Register(keyboard, QD_EVENT_KEYBOARD_STATUS), "status"), QD_SUCCESS) << install_.Trace();

  // Both children are on channel 0, as their connection notifications leave
  // them; the receiver's channel comes with its link notification.
  const ULONGLONG differs = Status(4, 2), agrees = Status(4, 3);
  const struct {
    const char* request;
    std::vector<ULONGLONG> told;  // to each child, all of them so far
  } steps[] = {
      {"radio xpprcvch 0 2", {differs}},
      {"radio xpprcvch 0 0", {differs, agrees}},
      {"radio xpprcvch 0 1", {differs, agrees, differs}},
      {"radio xpprcvch 0 1", {differs, agrees, differs}},  // no change: no check
      {"radio xpprcvch 0 3", {differs, agrees, differs, differs}},  // told again while they differ
  };
  for (const auto& s : steps) {
    ASSERT_TRUE(world_.Do(s.request).ok) << s.request;
    EXPECT_TRUE(WaitFor([&] {
      return Params(QD_EVENT_MOUSE_STATUS, mouse).size() >= s.told.size() &&
             Params(QD_EVENT_KEYBOARD_STATUS, keyboard).size() >= s.told.size();
    })) << s.request << "\n" << install_.Trace();
    EXPECT_EQ(Params(QD_EVENT_MOUSE_STATUS, mouse), s.told) << s.request;
    EXPECT_EQ(Params(QD_EVENT_KEYBOARD_STATUS, keyboard), s.told) << s.request;
  }
}

}  // namespace
