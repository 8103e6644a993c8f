// The arithmetic of a message: layout, meter segments, colour texts and
// placement, as tables.
#include <gtest/gtest.h>

#include "OsdLayout.h"

using namespace tarvosd;

namespace {

std::string Describe(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}
bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

TEST(OsdLayoutTest, WindowSizeFontAndRectangles) {
  const SIZE wideText{400, 34}, shortText{100, 34}, noText{0, 0};
  struct Case {
    const char* name;
    int workWidth;
    bool hasText;
    SIZE text;
    int w, h, f;
    RECT textRect;
    bool small;
  } cases[] = {
      {"400 px text, 1920", 1920, true, wideText, 405, 212, 26, {20, 162, 385, 196}, false},
      {"400 px text, 1600", 1600, true, wideText, 405, 190, 21, {20, 140, 385, 174}, true},
      {"short text, 1366", 1366, true, shortText, 276, 169, 26, {20, 119, 256, 153}, true},
      {"short text, exactly 1480", 1480, true, shortText, 248, 152, 22, {20, 102, 228, 136}, true},
      {"no text, exactly 1480", 1480, false, noText, 248, 152, 30, {}, true},
      {"short text, 1680", 1680, true, shortText, 248, 190, 26, {20, 140, 228, 174}, true},
      {"short text, 1681", 1681, true, shortText, 276, 212, 30, {20, 162, 256, 196}, false},
      {"400 px text, 1366", 1366, true, wideText, 405, 212, 21, {20, 162, 385, 196}, true},
  };
  for (const Case& c : cases) {
    LayoutInput in{};
    in.workArea = {0, 0, c.workWidth, 1000};
    in.hasText = c.hasText;
    in.text = c.text;
    in.fontHeight = 30;
    const Layout out = Arrange(in);
    EXPECT_EQ(out.width, c.w) << c.name;
    EXPECT_EQ(out.height, c.h) << c.name;
    EXPECT_EQ(out.fontHeight, c.f) << c.name;
    EXPECT_TRUE(Same(out.text, c.textRect)) << c.name << ": " << Describe(out.text);
    EXPECT_EQ(out.smallScreen, c.small) << c.name;
  }
  // A small screen seen once stays: the picture shrinks on a wide one too.
  LayoutInput in{};
  in.workArea = {0, 0, 1920, 1000};
  in.hasPicture = true;
  in.picture = {50, 40};
  in.smallScreen = true;
  const Layout out = Arrange(in);
  EXPECT_TRUE(out.smallScreen);
  EXPECT_TRUE(Same(out.picture, RECT{118, 132, 158, 164})) << Describe(out.picture);
}

TEST(OsdLayoutTest, PictureAndMeterAboveTheText) {
  struct Case {
    const char* name;
    int workWidth;
    SIZE picture, meter;
    bool hasMeter;
    RECT pictureRect;
    int meterX, meterY, meterWidth;
  } cases[] = {
      // Text 100 x 34 on 1920: text top 162; meter 16 high 20 above it;
      // the picture 20 above the meter.
      {"picture and meter", 1920, {60, 40}, {200, 16}, true, {108, 66, 168, 106}, 38, 126, 200},
      {"picture only", 1920, {60, 40}, {}, false, {108, 82, 168, 122}, 0, 0, 0},
      // On 1366 the picture is 80 % and 8 pixels lower.
      {"small screen", 1366, {50, 40}, {}, false, {118, 55, 158, 87}, 0, 0, 0},
      // A missing picture reads 0 by 0 and keeps its gap.
      {"missing picture", 1920, {0, 0}, {200, 16}, true, {138, 106, 138, 106}, 38, 126, 200},
      // A background wider than the window: 70 %, then a third of the
      // negative difference.
      {"wide meter", 1920, {0, 0}, {400, 16}, true, {138, 106, 138, 106}, -1, 126, 280},
      {"wider meter", 1920, {0, 0}, {300, 16}, true, {138, 106, 138, 106}, 33, 126, 210},
  };
  for (const Case& c : cases) {
    LayoutInput in{};
    in.workArea = {0, 0, c.workWidth, 1000};
    in.hasText = true;
    in.text = {100, 34};
    in.fontHeight = 30;
    in.hasPicture = true;
    in.picture = c.picture;
    in.meter = c.hasMeter;
    in.meterBackground = c.meter;
    const Layout out = Arrange(in);
    EXPECT_TRUE(Same(out.picture, c.pictureRect)) << c.name << ": " << Describe(out.picture);
    EXPECT_EQ(out.meterX, c.meterX) << c.name;
    EXPECT_EQ(out.meterY, c.meterY) << c.name;
    EXPECT_EQ(out.meterWidth, c.meterWidth) << c.name;
  }
  // Without a text the meter sits on the bottom margin.
  LayoutInput in{};
  in.workArea = {0, 0, 1920, 1000};
  in.meter = true;
  in.meterBackground = {200, 16};
  EXPECT_EQ(Arrange(in).meterY, 212 - 16 - 16);
}

TEST(OsdLayoutTest, FontHeights) {
  const int cases[][2] = {{50, 30}, {30, 30}, {0, 30}, {-3, 30}, {12, 12}, {1, 1}};
  for (const auto& c : cases) EXPECT_EQ(MessageFontHeight(c[0]), c[1]) << c[0];
}

TEST(OsdLayoutTest, MeterSegments) {
  const Segment L = kSegmentLeft, M = kSegmentMiddle, F = kSegmentFullEnd, N = kSegmentNotFullEnd;
  struct Case {
    int value, maximum;
    int clampedMaximum;
    std::vector<Segment> segments;
  } cases[] = {
      {1, 1, 1, {L, F}},
      {2, 5, 5, {L, N}},
      {0, 5, 5, {}},
      {3, 10, 10, {L, M, N}},
      {12, 10, 10, {L, M, M, M, M, M, M, M, M, F}},
      {2, 2, 2, {L, F}},
      {-4, 5, 5, {}},
      {3, -1, 0, {}},
  };
  for (const Case& c : cases) {
    int value = c.value, maximum = c.maximum;
    ClampMeter(value, maximum);
    EXPECT_EQ(maximum, c.clampedMaximum) << c.value << "/" << c.maximum;
    if (maximum > 0) {
      EXPECT_EQ(MeterSegments(value, maximum), c.segments) << c.value << "/" << c.maximum;
    }
  }
}

TEST(OsdLayoutTest, ColourTexts) {
  const struct {
    const wchar_t* text;
    COLORREF parsed, shown;
  } cases[] = {
      {L"RGB(255,0,0)", 0x0000FF, 0x0000FF},
      {L"RGB( 1, 2,\t3)", 0x030201, 0x030201},
      {L"RGB(300,0,0)", 44, 44},
      {L"RGB(10", 10, 10},
      {L"RGB(10,x,5)", 10, 10},
      {L"RGB(1,2,3)tail", 0x030201, 0x030201},
      {L"RGB(0,0,0)", 0, 0xFFFFFF},
      {L"rgb(1,2,3)", 0, 0xFFFFFF},
      {L"255,255,255", 0, 0xFFFFFF},
      {L" RGB(1,2,3)", 0, 0xFFFFFF},
      {L"", 0, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseColour(c.text), c.parsed) << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(MessageColour(c.text), c.shown) << testing::PrintToString(std::wstring(c.text));
  }
}

TEST(OsdLayoutTest, Placement) {
  const RECT screen{0, 0, 1920, 1080}, shifted{100, 50, 1700, 1000};
  const struct {
    int position;
    RECT work;
    POINT at;
  } cases[] = {
      {0, screen, {822, 781}},  {1, screen, {822, 390}},  {2, screen, {822, 116}}, {3, screen, {27, 390}},
      {4, screen, {1479, 390}}, {7, screen, {822, 0}},    {-1, screen, {822, 0}},
      // The work area's left edge is subtracted, not added.
      {0, shifted, {662, 709}}, {2, shifted, {662, 171}}, {4, shifted, {1281, 354}},
  };
  for (const auto& c : cases) {
    const POINT at = PlaceWindow(c.position, 276, 212, c.work);
    EXPECT_EQ(at.x, c.at.x) << c.position;
    EXPECT_EQ(at.y, c.at.y) << c.position;
  }
}

TEST(OsdLayoutTest, PicturePaths) {
  EXPECT_EQ(JoinPath(L"C:\\Images", L"a.png"), L"C:\\Images\\a.png");
  EXPECT_EQ(JoinPath(L"C:\\Images\\", L"a.png"), L"C:\\Images\\a.png");
}

}  // namespace
