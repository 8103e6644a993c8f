// Display keyboards end to end: ZEPHSIM's display keyboard through the real
// main process and ZEPHXPP.DLL to a client, the display made as the
// keyboard's child, and the display functions as exact register writes at
// the device.
#include "XppE2eFixture.h"

using namespace xppe2e;

namespace {

class XppLcdE2E : public XppE2E {
 protected:
  // The keyboard and its display, arrived.
  void PlugDisplayKeyboard() {
    ASSERT_TRUE(world_.Load("xpplcd.sim"));
    ASSERT_NO_FATAL_FAILURE(Start());
    world_.Do("plug xpplcd");
    keyboard_ = WaitForDevice("XPL-0013");
    display_ = WaitForDevice("LCD:XPL-0013");
    ASSERT_NE(display_, QD_INVALID_DUID_VALUE);
    world_.Do("writes xpplcd clear");
  }
  // A device function on the display: its record of 32-bit words, the size
  // word first, as hex.
  Fields Control(ULONG function, const std::vector<ULONG>& words) {
    std::string hex;
    char b[16];
    auto add = [&](ULONG w) {
      snprintf(b, sizeof b, "%02x%02x%02x%02x", w & 0xFF, w >> 8 & 0xFF, w >> 16 & 0xFF, w >> 24);
      hex += b;
    };
    add(static_cast<ULONG>(4 * (words.size() + 1)));
    for (ULONG w : words) add(w);
    return client_->Do("control " + Num(display_) + " " + Num(function) + " " + hex);
  }
  // The display's writes at the device since the last call: sub-id,
  // register and the three data bytes of each short write.
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const std::string& hex : WriteHex("xpplcd")) {
      if (hex.size() < 14 || hex.substr(2, 2) != "02") continue;  // the keyboard's own
      out.push_back(hex.substr(4, 2) + " " + hex.substr(6, 2) + (hex.substr(4, 2) == "80" ? " " + hex.substr(8, 6) : ""));
    }
    world_.Do("writes xpplcd clear");
    return out;
  }
  QD_DUID keyboard_ = QD_INVALID_DUID_VALUE;
  QD_DUID display_ = QD_INVALID_DUID_VALUE;
};

using Traffic = std::vector<std::string>;

TEST_F(XppLcdE2E, TheDisplayArrivesAsTheKeyboardsChildWithTheGeometryOfItsModel) {
  ASSERT_NO_FATAL_FAILURE(PlugDisplayKeyboard());
  const Fields info = client_->Do("infoduid " + Num(display_));
  EXPECT_EQ(Value(info, "type"), QD_DEVICETYPE_DISPLAY) << install_.Trace();
  EXPECT_EQ(Value(info, "parent"), keyboard_);
  EXPECT_TRUE(install_.TraceHas("3 lines of 16 columns, 3 buffers, months of 5")) << install_.Trace();
}

TEST_F(XppLcdE2E, ModesPagesControlsClockAndFormatsReachTheDisplayAsRegisterWrites) {
  ASSERT_NO_FATAL_FAILURE(PlugDisplayKeyboard());
  const struct {
    const char* name;
    ULONG function;
    std::vector<ULONG> words;  // after the size word
    QD_STATUS status;
    Traffic traffic;
  } cases[] = {
      {"page 2", QD_SET_DISPLAY_MODE, {3, 2}, QD_SUCCESS, {"80 10 000000", "80 12 121212"}},
      {"page 3 refused", QD_SET_DISPLAY_MODE, {3, 3}, QD_INVALID_PARAMETER, {}},
      {"normal text", QD_SET_DISPLAY_MODE, {0, 0}, QD_SUCCESS, {"80 10 000000"}},
      {"new icons 0x1011", QD_SET_DISPLAY_CONTROL, {1, 0x1011, 0}, QD_SUCCESS, {"80 52 110100"}},
      {"backlight 4096 s: 68 minutes", QD_SET_DISPLAY_CONTROL, {7, 4096, 0}, QD_SUCCESS, {"80 17 441001"}},
      {"backlight state 5: a trigger", QD_SET_DISPLAY_CONTROL, {8, 5, 0}, QD_SUCCESS, {"80 17 000002"}},
      {"the second LED register has no write", QD_SET_DISPLAY_CONTROL, {5, 0x11, 0}, QD_INVALID_FUNCTION, {}},
      {"time of 2024", QD_SET_DISPLAY_TIME, {2024, 1, 29, 4, 13, 14, 15}, QD_SUCCESS,
       {"80 33 180000", "80 32 041d01", "80 31 0f0e0d"}},
      {"day 0 refused", QD_SET_DISPLAY_TIME, {2024, 1, 0, 4, 13, 14, 15}, QD_INVALID_PARAMETER, {}},
      {"month 12 refused", QD_SET_DISPLAY_TIME, {2024, 12, 1, 4, 13, 14, 15}, QD_INVALID_PARAMETER, {}},
      {"the English format", QD_SET_DISPLAY_TIME_FORMAT, {1, 1, 1, 1, 0, 7, 3, 0}, QD_SUCCESS,
       {"81 30", "80 30 010000"}},
      {"Fahrenheit", QD_SET_DISPLAY_TEMP_FORMAT, {1, 0, 0, 0}, QD_SUCCESS, {"81 30", "80 30 010001"}},
      {"calculator separators", QD_SET_DISPLAY_CALC_FORMAT, {0x2E2C, 0}, QD_SUCCESS, {"80 35 2e2c00"}},
  };
  for (const auto& c : cases) {
    const Fields f = Control(c.function, c.words);
    EXPECT_EQ(Value(f, "status"), c.status) << c.name << "\n" << install_.Trace();
    EXPECT_EQ(Sent(), c.traffic) << c.name;
  }

  // The mode reads back, and a page selection reads as normal text.
  ASSERT_EQ(Value(Control(QD_SET_DISPLAY_MODE, {5, 0}), "status"), QD_SUCCESS);
  Fields f = Control(QD_GET_DISPLAY_MODE, {0x63, 0x63});
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(f, "data"), "0c0000000500000063000000");
  ASSERT_EQ(Value(Control(QD_SET_DISPLAY_MODE, {3, 1}), "status"), QD_SUCCESS);
  f = Control(QD_GET_DISPLAY_MODE, {0x63, 0x63});
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(f, "data"), "0c0000000000000063000000");
}

}  // namespace
