// A mouse's settings through the device-control dispatch, over a ZEPHSIM
// mouse with the settings registers: what each request answers, the exact
// reports the mouse receives, and the device record's mirrors, which change
// only when a write succeeded.
#include "QdCapabilities.h"
#include "XppTestHost.h"

#include <cmath>
#include <cstring>

#include "QdFunctions.h"
#include "XppRegister.h"

using namespace xpptest;

namespace {

// 400, 800, 1600 and 3200 dpi marked, register 0x63 long, codes remembered.
constexpr ULONG kResolutions = 0xC0808088;
constexpr ULONG kToggle = 0x80000000;
// Registers 0x00, 0x01, 0x07, 0x55, 0x63, 0x64 and 0x65.
char kMap[] = "0x00000083-00000000-00200000-00000038-00000000-00000000-00000000-00000000";

// Request records are arrays of ULONG words, so a float travels as its bit pattern. A cast would
// convert the value instead and turn 1.5 into 1, where this gives 0x3FC00000.
ULONG F(float f) {
  ULONG u;
  memcpy(&u, &f, sizeof u);
  return u;
}

// Bytes of the whole record, its leading size word included: 20 is that word and four fields, and
// the default 8 is that word and one field. The largest, 32, fills the eight-word buffer in Run,
// so a longer record needs a larger buffer there.
ULONG RecordSize(ULONG function) {
  switch (function) {
    case QD_GET_MOUSE_SENSOR_TOGGLE:
    case QD_SET_MOUSE_SENSOR_TOGGLE: return 20;
    case QD_GET_MOUSE_HSCROLL_ACCELERATION:
    case QD_SET_MOUSE_HSCROLL_ACCELERATION: return 24;
    case QD_GET_MOUSE_HSCROLL_SPEED:
    case QD_SET_MOUSE_HSCROLL_SPEED: return 12;
    case QD_GET_MOUSE_AIR_FEATURE:
    case QD_SET_MOUSE_AIR_FEATURE: return 32;
    default: return 8;
  }
}

// The float fields of a record, counted after its size word.
bool IsFloat(ULONG function, size_t field) {
  // Fields 0 to 2 of the acceleration record are integers, and the two factors follow. The SET
  // functions are left out because no step gives expected float output for one; such a step would
  // have its float bits compared as an integer.
  if (function == QD_GET_MOUSE_HSCROLL_ACCELERATION) return field >= 3;
  return function == QD_GET_MOUSE_HSCROLL_SPEED;
}

// The settings the device record remembers, compared member by member after every step. The flags
// add up as settings are first written and stay set when a setting is turned off: in the first
// test 0x10 comes with keenscroll, 0x80 with the button, 0x40 with the rate and 0x800 with sleep.
struct Mirror {
  DWORD flags;
  BOOL keenscroll, resButton;
  DWORD rate, sleep;
  bool operator==(const Mirror&) const = default;
};

// One request and everything expected of it. An empty out skips the check of the record, and a
// short one checks only the leading fields, but an empty traffic demands that no report was sent.
// The record may hold at most seven words, the room Run has after the size word.
struct Step {
  const char* name;
  const char* world;  // a request to the world first, or null
  ULONG function;
  std::vector<ULONG> record;  // after the size word
  QD_STATUS status;
  ULONG returned;
  std::vector<double> out;  // the record after the call, when given
  std::vector<std::string> traffic;
  Mirror mirror;
};

// Pads a report's leading hex digits with zeros to 40 digits, which is 20 bytes. The head must not
// be longer than that, as the subtraction is unsigned.
std::string Long(const std::string& head) { return head + std::string(40 - head.size(), '0'); }

// Holds one simulated mouse for a whole test. Steps run against it one after another and nothing
// is reset between them, so each step starts from the registers, mirrors and modifier that the
// earlier ones left.
class Settings : public XppHost {
 protected:
  void SetUp() override {
    XppHost::SetUp();
    // Any capability other than these two reads as 0. The second test swaps this callback to
    // change what the mouse can do without plugging in another.
    mgr_->capability = [](const tDevice*, ULONG c) {
      return c == QD_CAP_RES ? kResolutions : c == QD_CAP_RCB ? kToggle : 0u;
    };
    const SimDevice sim = Plug("xppgamer.sim", "xppgamer");
    mouse_ = MakeDevice(QD_DEVICETYPE_MOUSE, sim, 0, true);
    // The lock is held for the whole test, across every request, and TearDown gives it back with
    // the same tag and number.
    ASSERT_TRUE(AcquireRemoveLock(UMD_XRPP, 93, mouse_));
    tModelInfo model = {};
    model.sRegisters = kMap;
    XPPDeviceInitRegisters(mouse_, &model);
    // Two 8.8 fixed-point halves, each 0x0100 or 1.0, which is why the speed reads 1.0 and 1.0
    // before any step has set it.
    XppInfo(mouse_)->kind.mse.HScroll.SpeedFactor = 0x01000100;  // as the mouse's start-up leaves it
  }
  void TearDown() override {
    ReleaseRemoveLock(UMD_XRPP, 93, mouse_);
    XppHost::TearDown();
  }
  Mirror Mirrored() const {
    const tDeviceMouse& m = mouse_->mse;
    return {m.dwSettingsFlags, m.bSMSEnabled, m.bRCBEnabled, m.dwReportRate, m.dwSleepSetting};
  }
  // Arranges the world, sends the request, then checks status, returned size, record, traffic and
  // mirrors. The checks do not stop at the first failure, so one bad step reports all its
  // differences and the later steps still run.
  void Run(const Step& s) {
    SCOPED_TRACE(s.name);
    if (s.world) World().Do(s.world);
    // The words after those given are zero, so a read that passes only an index, or nothing, has
    // defined contents in the fields it expects to be filled.
    ULONG record[8] = {RecordSize(s.function)};
    std::copy(s.record.begin(), s.record.end(), record + 1);
    // A value no step expects, so a call that leaves the count untouched fails the check, also
    // where the request is refused and 0 is due.
    ULONG returned = 77;
    EXPECT_EQ(XrppDeviceControl(mouse_, s.function, record, &returned, 2, nullptr), s.status);
    EXPECT_EQ(returned, s.returned);
    for (size_t i = 0; i < s.out.size(); ++i) {
      if (IsFloat(s.function, i)) {
        float f;
        memcpy(&f, &record[i + 1], sizeof f);
        EXPECT_FALSE(std::isnan(f)) << "field " << i;
        // The tolerance is far below one 8.8 step (1/256, about 0.0039), so rounding in the stored
        // factors shows: 1.998535 does not pass for 2.0.
        EXPECT_NEAR(f, s.out[i], 0.00001) << "field " << i;
      } else {
        EXPECT_EQ(record[i + 1], static_cast<ULONG>(s.out[i])) << "field " << i;
      }
    }
    std::vector<std::string> traffic;
    // Takes the reports since the previous call. A report the device answered with an error counts
    // too, as the failed rate 7 step shows.
    for (const zephtest::sim::Write& w : Writes("xppgamer")) traffic.push_back(w.hex);
    EXPECT_EQ(traffic, s.traffic);
    EXPECT_TRUE(Mirrored() == s.mirror) << std::hex << "flags " << Mirrored().flags << " keenscroll "
                                        << Mirrored().keenscroll << " button " << Mirrored().resButton << " rate "
                                        << Mirrored().rate << " sleep " << Mirrored().sleep;
  }

  tDevice* mouse_ = nullptr;
};

// The order of the steps matters. Putting the original resolution back needs the earlier write
// that read it, the second keenscroll request sends nothing because the first succeeded, and the
// sleep setting can be read only after it was written.
TEST_F(Settings, EachRequestAnswersSendsExactlyItsReportsAndMirrorsOnlyWhatSucceeded) {
  const Mirror none{0, 0, 0, 0, 0};
  const Mirror ks{0x10, 1, 0, 0, 0}, ksOff{0x10, 0, 0, 0, 0}, rcb{0x90, 0, 1, 0, 0};
  const Mirror rate{0xD0, 0, 1, 5, 0}, sleep{0x8D0, 0, 1, 5, 2};
  const Step steps[] = {
      // Sensor resolution: the first write reads the register's original.
      {"1600 dpi", nullptr, QD_SET_MOUSE_SENSOR_RESOLUTION, {1600}, QD_SUCCESS, 0, {},
       {"10008363000000", Long("1100826382")}, none},
      {"1000 dpi is not marked", nullptr, QD_SET_MOUSE_SENSOR_RESOLUTION, {1000}, QD_INVALID_PARAMETER, 0, {}, {}, none},
      {"read back", nullptr, QD_GET_MOUSE_SENSOR_RESOLUTION, {}, QD_SUCCESS, 8, {1600}, {"10008363000000"}, none},
      {"code 0x83", "set xppgamer 0x63 83000000000000000000000000000000", QD_GET_MOUSE_SENSOR_RESOLUTION, {},
       QD_SUCCESS, 8, {3200}, {"10008363000000"}, none},
      {"code 0x85, past the last", "set xppgamer 0x63 85000000000000000000000000000000",
       QD_GET_MOUSE_SENSOR_RESOLUTION, {}, QD_SUCCESS, 8, {3200}, {"10008363000000"}, none},
      {"old code 5", "set xppgamer 0x63 05000000000000000000000000000000", QD_GET_MOUSE_SENSOR_RESOLUTION, {},
       QD_SUCCESS, 8, {800}, {"10008363000000"}, none},
      {"code 0x20", "set xppgamer 0x63 20000000000000000000000000000000", QD_GET_MOUSE_SENSOR_RESOLUTION, {},
       QD_DEVICE_RETURNED_INVALID_DATA, 0, {}, {"10008363000000"}, none},
      {"0 puts the original back", nullptr, QD_SET_MOUSE_SENSOR_RESOLUTION, {0}, QD_SUCCESS, 0, {},
       {Long("1100826381")}, none},
      // The toggle.
      {"toggle read", nullptr, QD_GET_MOUSE_SENSOR_TOGGLE, {}, QD_SUCCESS, 20, {800, 3200, 1, 2}, {"10008165000000"},
       none},
      {"toggle with B alone", nullptr, QD_SET_MOUSE_SENSOR_TOGGLE, {0, 1600, 0, 0}, QD_SUCCESS, 0, {},
       {"10008065008200"}, none},
      {"toggle all 0 restores", nullptr, QD_SET_MOUSE_SENSOR_TOGGLE, {0, 0, 0, 0}, QD_SUCCESS, 0, {},
       {"10008065818321"}, none},
      // Keenscroll and the resolution button: masked writes of register 0x01.
      {"keenscroll on", nullptr, QD_SET_MOUSE_KEEN_SCROLL, {1}, QD_SUCCESS, 0, {},
       {"10008101000000", "10008001020000"}, ks},
      {"keenscroll on again", nullptr, QD_SET_MOUSE_KEEN_SCROLL, {1}, QD_SUCCESS, 0, {}, {}, ks},
      {"keenscroll off", nullptr, QD_SET_MOUSE_KEEN_SCROLL, {0}, QD_SUCCESS, 0, {},
       {"10008101000000", "10008001000000"}, ksOff},
      {"keenscroll on, the device fails", "fault xppgamer 1 error 5", QD_SET_MOUSE_KEEN_SCROLL, {1},
       QD_IOCONTROL_ERROR, 0, {}, {"10008101000000"}, ksOff},
      {"resolution button on", nullptr, QD_SET_MOUSE_RES_CHANGE_BTN, {1}, QD_SUCCESS, 0, {},
       {"10008101000000", "10008001800000"}, rcb},
      // Report rate and sleep share register 0x64.
      {"rate 5", nullptr, QD_SET_MOUSE_REPORT_RATE, {5}, QD_SUCCESS, 0, {}, {"10008064050000"}, rate},
      {"rate 9", nullptr, QD_SET_MOUSE_REPORT_RATE, {9}, QD_INVALID_PARAMETER, 0, {}, {}, rate},
      {"rate 0", nullptr, QD_SET_MOUSE_REPORT_RATE, {0}, QD_INVALID_PARAMETER, 0, {}, {}, rate},
      {"rate 7, the device fails", "fault xppgamer 1 error 5", QD_SET_MOUSE_REPORT_RATE, {7}, QD_IOCONTROL_ERROR, 0,
       {}, {"10008064070000"}, rate},
      {"rate read", nullptr, QD_GET_MOUSE_REPORT_RATE, {}, QD_SUCCESS, 8, {5}, {"10008164000000"}, rate},
      {"no sleep setting yet", nullptr, QD_GET_MOUSE_SLEEP_SETTINGS, {}, QD_DEVICE_NOT_CAPABLE, 0, {},
       {"10008164000000"}, rate},
      {"sleep 0", nullptr, QD_SET_MOUSE_SLEEP_SETTINGS, {0}, QD_INVALID_PARAMETER, 0, {}, {}, rate},
      {"sleep 2", nullptr, QD_SET_MOUSE_SLEEP_SETTINGS, {2}, QD_SUCCESS, 0, {}, {"10008064000200"}, sleep},
      {"sleep read", nullptr, QD_GET_MOUSE_SLEEP_SETTINGS, {}, QD_SUCCESS, 8, {2}, {"10008164000000"}, sleep},
      // Air features: one instance of register 0x55 each.
      {"air feature 2", nullptr, QD_SET_MOUSE_AIR_FEATURE, {2, 5, 1, 0, 50, 100, 0}, QD_SUCCESS, 0, {},
       {"100080552315e8"}, sleep},
      {"air feature 2 read", nullptr, QD_GET_MOUSE_AIR_FEATURE, {2}, QD_SUCCESS, 32, {2, 5, 1, 0, 53, 100, 0},
       {"10008155030000"}, sleep},
      {"sensitivity 101", nullptr, QD_SET_MOUSE_AIR_FEATURE, {4, 0, 1, 0, 101, 0, 0}, QD_INVALID_PARAMETER, 0, {}, {},
       sleep},
      {"mode 2 carries byte 0 alone", nullptr, QD_SET_MOUSE_AIR_FEATURE, {4, 7, 2, 3, 200, 0, 0}, QD_SUCCESS, 0, {},
       {"10008055350000"}, sleep},
      {"air feature 2 kept", nullptr, QD_GET_MOUSE_AIR_FEATURE, {2}, QD_SUCCESS, 32, {2, 5, 1, 0, 53, 100, 0},
       {"10008155030000"}, sleep},
      // Horizontal scroll: the modifier only, no traffic.
      {"speed before any setting", nullptr, QD_GET_MOUSE_HSCROLL_SPEED, {}, QD_SUCCESS, 12, {1.0, 1.0}, {}, sleep},
      {"acceleration before any setting", nullptr, QD_GET_MOUSE_HSCROLL_ACCELERATION, {}, QD_SUCCESS, 24,
       {0, 0, 0, 0.0, 0.0}, {}, sleep},
      {"speed 1.5", nullptr, QD_SET_MOUSE_HSCROLL_SPEED, {F(1.5f), F(1.0f)}, QD_SUCCESS, 0, {}, {}, sleep},
      {"speed 1.5 read", nullptr, QD_GET_MOUSE_HSCROLL_SPEED, {}, QD_SUCCESS, 12, {1.5, 1.0}, {}, sleep},
      {"speed 128 at 2", nullptr, QD_SET_MOUSE_HSCROLL_SPEED, {F(128.0f), F(2.0f)}, QD_INVALID_PARAMETER, 0, {}, {},
       sleep},
      {"acceleration 0", nullptr, QD_SET_MOUSE_HSCROLL_SPEED, {F(1.0f), F(0.0f)}, QD_INVALID_PARAMETER, 0, {}, {},
       sleep},
      {"a speed that is no number", nullptr, QD_SET_MOUSE_HSCROLL_SPEED, {F(NAN), F(1.0f)}, QD_INVALID_PARAMETER, 0,
       {}, {}, sleep},
      {"acceleration 100..400", nullptr, QD_SET_MOUSE_HSCROLL_ACCELERATION, {1, 100, 400, F(2.0f), F(1.25f)},
       QD_SUCCESS, 0, {}, {}, sleep},
      {"acceleration read", nullptr, QD_GET_MOUSE_HSCROLL_ACCELERATION, {}, QD_SUCCESS, 24,
       {1, 100, 400, 1.998535, 1.250916}, {}, sleep},
      {"minimum above maximum", nullptr, QD_SET_MOUSE_HSCROLL_ACCELERATION, {1, 400, 100, F(2.0f), F(1.0f)},
       QD_INVALID_PARAMETER, 0, {}, {}, sleep},
      {"factor below 1", nullptr, QD_SET_MOUSE_HSCROLL_ACCELERATION, {1, 100, 400, F(0.5f), F(1.0f)},
       QD_INVALID_PARAMETER, 0, {}, {}, sleep},
      {"a factor that would not fit 8.8", nullptr, QD_SET_MOUSE_HSCROLL_ACCELERATION, {1, 100, 400, F(200.0f), F(2.0f)},
       QD_INVALID_PARAMETER, 0, {}, {}, sleep},
      {"a speed that would not fit 16 bits", nullptr, QD_SET_MOUSE_HSCROLL_ACCELERATION,
       {1, 100, 40000, F(2.0f), F(2.0f)}, QD_INVALID_PARAMETER, 0, {}, {}, sleep},
      {"off keeps the values", nullptr, QD_SET_MOUSE_HSCROLL_ACCELERATION, {0, 1, 2, F(9.0f), F(9.0f)}, QD_SUCCESS, 0,
       {}, {}, sleep},
      {"off read", nullptr, QD_GET_MOUSE_HSCROLL_ACCELERATION, {}, QD_SUCCESS, 24, {0, 100, 400, 1.998535, 1.250916},
       {}, sleep},
  };
  // The result is dropped on purpose: it clears the reports sent while the mouse was set up, which
  // would otherwise count as the first step's traffic.
  Writes("xppgamer");
  for (const Step& s : steps) Run(s);

  const tScrollModifier& h = XppInfo(mouse_)->kind.mse.HScroll;
  // Speed 1.5 with acceleration 1.0 gives 1.5 in both halves: 1.5 * 256 = 0x180. The refused
  // settings after it must leave this alone; 128 at 2 makes 256, which is past 8.8.
  EXPECT_EQ(h.SpeedFactor, 0x01800180u);
  // The second factor, 1.25, spreads each speed both ways: 100 / 1.25 = 80 and 100 * 1.25 = 125,
  // and likewise 400 gives 320 and 500. The same product refuses 40000 at 2, as 80000 exceeds 16
  // bits.
  EXPECT_EQ(h.LowSpeed, 80u | 125u << 16);
  EXPECT_EQ(h.HighSpeed, 320u | 500u << 16);
  // 2.0 * 1.25 = 2.5 is 0x0280, and 2.0 / 1.25 = 1.6 is 409.6 / 256, cut to 409 or 0x0199. That
  // cut explains the values read back: the square root of 2.5 * 1.597656 is 1.998535, and that of
  // 2.5 / 1.597656 is 1.250916.
  EXPECT_EQ(h.MaxFactor, 0x0280u | 0x0199u << 16);
  // This is the code of the 1600 dpi step. Setting 0 later sends the original 0x81 to the mouse
  // but is not expected to change the remembered code.
  EXPECT_EQ(XppInfo(mouse_)->ucEnsureResolution, 0x82) << "the last code written";
  // The one rate that was written is passed on to the mouse's other modules.
  const auto controls = mgr_->Controls();
  // Rates 9 and 0 were refused and rate 7 failed on the device, so none of them may appear here.
  // The assertion is fatal because the next lines index the first entry.
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(controls[0].duid, mouse_->DUID);
  EXPECT_EQ(controls[0].function, QD_SET_MOUSE_REPORT_RATE_ACC);
  // The record as little-endian bytes: the size word 8, then the rate 5.
  EXPECT_EQ(controls[0].record, (Bytes{8, 0, 0, 0, 5, 0, 0, 0}));
}

TEST_F(Settings, OnTheInvertedModelKeenscrollInvertsTheRequestAndASingleResolutionNeedsNoExchange) {
  // Set before the first keenscroll request, since the model decides which way the request is
  // turned.
  mouse_->Model = 0x1000037;
  const Mirror off{0x10, 0, 0, 0, 0}, on{0x10, 1, 0, 0, 0};
  // The mirror follows the register bit and not the requested state, so state 1 leaves it 0. The
  // first step still sends its reports although the mirror already reads 0, because flag 0x10 is
  // not yet set; once it is, the repeated request sends nothing.
  const Step inverted[] = {
      {"state 1 clears the bit, the record goes back with 0", nullptr, QD_SET_MOUSE_KEEN_SCROLL, {1}, QD_SUCCESS, 0,
       {0}, {"10008101000000", "10008001000000"}, off},
      {"state 1 again", nullptr, QD_SET_MOUSE_KEEN_SCROLL, {1}, QD_SUCCESS, 0, {}, {}, off},
      {"state 0 sets it", nullptr, QD_SET_MOUSE_KEEN_SCROLL, {0}, QD_SUCCESS, 0, {},
       {"10008101000000", "10008001020000"}, on},
  };
  Writes("xppgamer");
  for (const Step& s : inverted) Run(s);

  // 1600 dpi alone: answered and accepted without an exchange; no native
  // resolution at all: not capable; no toggle: not capable.
  mgr_->capability = [](const tDevice*, ULONG c) { return c == QD_CAP_RES ? 0x00008000u : 0u; };
  // The expected mirror is still the one the keenscroll steps left, as it is the same mouse and
  // none of these requests writes a setting.
  const Step single[] = {
      {"the single resolution", nullptr, QD_GET_MOUSE_SENSOR_RESOLUTION, {}, QD_SUCCESS, 8, {1600}, {}, on},
      {"set to it", nullptr, QD_SET_MOUSE_SENSOR_RESOLUTION, {1600}, QD_SUCCESS, 0, {}, {}, on},
      {"set to another", nullptr, QD_SET_MOUSE_SENSOR_RESOLUTION, {800}, QD_INVALID_PARAMETER, 0, {}, {}, on},
      {"no toggle", nullptr, QD_SET_MOUSE_SENSOR_TOGGLE, {800, 0, 0, 0}, QD_DEVICE_NOT_CAPABLE, 0, {}, {}, on},
  };
  for (const Step& s : single) Run(s);
  // With no callback at all the resolution request is expected to answer as not capable, again
  // without traffic.
  mgr_->capability = nullptr;
  Run({"no resolution", nullptr, QD_GET_MOUSE_SENSOR_RESOLUTION, {}, QD_DEVICE_NOT_CAPABLE, 0, {}, {}, on});
}

}  // namespace
