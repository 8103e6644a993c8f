// The on-screen display window and its handler: the layout as a function of
// the text extents, the global object's state after each message, the window
// read back through the system (place, region, opacity, style, pixels), its
// fade on the real clock, the messages that end it, and the handler made
// in-process and through ActionHub.dll in the test host.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "ActionHubModule.h"
#include "KeyHook.h"
#include "DesktopKit.h"
#include "Dib.h"
#include "GlobalOsd.h"
#include "HandlerScreenDisplay.h"
#include "IlluminationMonitor.h"
#include "OnScreenDisplay.h"
#include "StatusWnd.h"
#include "TestSupport.h"
#include "WindowPixels.h"

using namespace zephtest;
using orn::CTarvOSDModalEx;
using orn::GetGlobalOsd;
using orn::OsdState;
using zephhost::FakeEventMgr;
using zephhost::FakeKeyboardDevice;
using zephhost::FakePointingDevice;
using zephhost::FakeTrigger;
using Seg = tarvosd::Segment;

namespace {

HWND OsdWindow() { return FindWindowW(orn::kOsdWindowClass, orn::kOsdWindowClass); }

BYTE Opacity(HWND window) {
  BYTE alpha = 0;
  DWORD flags = 0;
  GetLayeredWindowAttributes(window, nullptr, &alpha, &flags);
  return alpha;
}

bool Visible() {
  HWND window = OsdWindow();
  return window && IsWindowVisible(window);
}

// The work area as this process sees it, put back afterwards.
class WorkArea {
 public:
  explicit WorkArea(RECT area) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &saved_, 0);
    SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, 0);
  }
  ~WorkArea() { SystemParametersInfoW(SPI_SETWORKAREA, 0, &saved_, 0); }

 private:
  RECT saved_{};
};

constexpr COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0),
                   kBlue = RGB(0, 0, 255), kYellow = RGB(255, 255, 0);

class DisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TDib::SetImagesDir((TestDir() + L"tarvosd_fixtures\\").c_str()); }
  void TearDown() override {
    orn::DestroyGlobalOsd();
    orn::SetGlobalOsdModel(false);
    orn::SetOnScreenSwitch(true);
    PumpMessages();
  }
  WorkArea area_{RECT{0, 0, 1024, 740}};
};

// ---------------------------------------------------------------------------
// A work area 1440 wide: a one-line text narrower than 276 gives 276 x 169;
// a wider one a window 5 wider than the text and 212 high, its font nine
// sizes down (four for the width, one for the narrower window, four for the
// small screen). A wide screen keeps 276 x 212 and the font.
TEST(OsdLayout, NormalModelOverWorkAreaWidths) {
  const SIZE narrow{100, 34}, wide{400, 34};
  struct Case {
    int workWidth;
    SIZE text;
    int w, h, f;
    bool small;
  } cases[] = {
      {1440, narrow, 276, 169, 26, true},
      {1440, wide, 400 + 5, 212, 30 - 9, true},
      {1920, narrow, 276, 212, 30, false},
  };
  for (const Case& c : cases) {
    orn::OsdLayoutInput in;
    in.workArea = {0, 0, c.workWidth, 1000};
    in.hasText = true;
    in.text = c.text;
    const orn::OsdLayoutResult out = orn::ArrangeOsd(in);
    const std::string name = std::to_string(c.workWidth) + " " + std::to_string(c.text.cx);
    EXPECT_EQ(out.width, c.w) << name;
    EXPECT_EQ(out.height, c.h) << name;
    EXPECT_EQ(out.fontSize, c.f) << name;
    EXPECT_EQ(out.smallScreen, c.small) << name;
    // The text sits on the bottom margin, the sides 20 in.
    EXPECT_EQ(out.text.bottom, c.h - 16) << name;
    EXPECT_EQ(out.text.right, c.w - 20) << name;
  }
}

TEST(OsdLayout, LargeModelFitsItsLinesAndImage) {
  // Extents that shrink with the font: 10 pixels a size.
  orn::OsdLayoutInput in;
  in.workArea = {0, 0, 1920, 1000};
  in.large = true;
  in.lineCount = 3;
  in.widestLine = {300, 34};
  in.hasImage = true;
  in.image = {60, 40};
  in.measure = [](bool, int size) { return SIZE{10 * size, 34}; };
  const orn::OsdLayoutResult out = orn::ArrangeOsd(in);
  // 0.8 of 1920 is 1536, wider than the line: narrowed to 300 + 40 + 40.
  EXPECT_EQ(out.width, 380);
  EXPECT_EQ(out.fontSize, 30);
  const int q = (static_cast<int>(0.65 * 1536) / 2 - 40) / 4;
  EXPECT_EQ(out.text.top, 10);
  EXPECT_EQ(out.text.bottom, 10 + 2 * q);
  EXPECT_EQ(out.image.left, (380 - 60) / 2);
  EXPECT_EQ(out.image.top, out.text.bottom + 20);
  EXPECT_EQ(out.height, out.image.bottom + 20);

  // On a small screen lines lose one size; a line still wider than the
  // window loses one more, and the window is widened to fit it.
  in.workArea = {0, 0, 400, 1000};
  in.hasImage = false;
  const orn::OsdLayoutResult small = orn::ArrangeOsd(in);
  EXPECT_EQ(small.fontSize, 29);
  EXPECT_EQ(small.width, std::min(320, 290 + 40) + 40);
  in.measure = [](bool, int size) { return SIZE{size == 29 ? 500 : 400, 34}; };
  const orn::OsdLayoutResult tight = orn::ArrangeOsd(in);
  EXPECT_EQ(tight.fontSize, 28);
  EXPECT_EQ(tight.width, 400 + 80);
}

// ---------------------------------------------------------------------------
TEST_F(DisplayTest, FontColourAndMeterOfEachMessage) {
  CTarvOSDModalEx* osd = GetGlobalOsd();
  ASSERT_NE(osd, nullptr);
  const struct {
    int size, drawn;
  } fonts[] = {{60, 30}, {0, 30}, {12, 12}};
  for (const auto& f : fonts) {
    // No text: the layout leaves the size alone.
    osd->DisplayText(L"", L"", L"", L"", f.size, L"", 0, nullptr);
    EXPECT_EQ(osd->State().fontSize, f.drawn) << f.size;
    EXPECT_EQ(osd->State().fontName, L"Arial");
  }
  for (const wchar_t* colour : {L"RGB(0,0,0)", L"255,255,255", L""}) {
    osd->DisplayText(L"", L"", L"", L"Tahoma", 0, colour, 0, nullptr);
    EXPECT_EQ(osd->State().colour, kWhite) << colour;
  }
  osd->DisplayText(L"", L"", L"", L"", 0, L"RGB(1,258,3)", 0, nullptr);
  EXPECT_EQ(osd->State().colour, RGB(1, 2, 3));
  // Lines take their kinds by index: too few kinds is the caller's fault.
  EXPECT_THROW(osd->DisplayLines({L"One", L"Two"}, {1}, L"", L"", L"", 0, L"", 0, nullptr), std::invalid_argument);
  osd->DisplayLines({L"One", L"Two", L"Three"}, {1, 0, 2}, L"", L"", L"", 0, L"", 0, nullptr);
  EXPECT_EQ(osd->State().lines.size(), 3u);
  EXPECT_EQ(osd->State().linePictures, 2);  // kinds 1 and 2 have pictures

  const struct {
    int value, maximum;
    std::vector<Seg> segments;
    int stored;
  } meters[] = {
      {1, 5, {tarvosd::kSegmentLeft}, 1},
      {5, 5, {tarvosd::kSegmentLeft, tarvosd::kSegmentMiddle, tarvosd::kSegmentMiddle, tarvosd::kSegmentMiddle,
              tarvosd::kSegmentFullEnd}, 5},
      {2, 5, {tarvosd::kSegmentLeft, tarvosd::kSegmentNotFullEnd}, 2},
      {9, 3, {tarvosd::kSegmentLeft, tarvosd::kSegmentMiddle, tarvosd::kSegmentFullEnd}, 3},
      {2, -4, {}, 0},
  };
  for (const auto& m : meters) {
    osd->DisplayMeter(m.value, m.maximum, L"Level", L"", L"", L"", 0, L"", 0, nullptr);
    const OsdState s = osd->State();
    EXPECT_EQ(s.segments, m.segments) << m.value << " of " << m.maximum;
    EXPECT_EQ(s.meterValue, m.stored) << m.value << " of " << m.maximum;
  }
}

TEST_F(DisplayTest, PositionsFollowTheTable) {
  CTarvOSDModalEx* osd = GetGlobalOsd();
  ASSERT_NE(osd, nullptr);
  const RECT work{0, 0, 1024, 740};
  for (int position = 0; position <= 5; ++position) {
    osd->DisplayText(L"Where", L"", L"", L"", 0, L"", position, nullptr);
    const OsdState s = osd->State();
    const RECT r = WindowRect(OsdWindow());
    const int w = s.width, h = s.height;
    const int centred = static_cast<int>(0.5f * (work.right - w - work.left));
    const int middle = static_cast<int>((work.bottom / 2 - h / 2) * 0.9);
    const POINT expected[] = {{centred, static_cast<int>(0.9 * (work.bottom - h))},
                              {centred, middle},
                              {centred, static_cast<int>((h / 2 + work.top) * 1.1)},
                              {static_cast<int>(0.1 * w), middle},
                              {static_cast<int>((work.right - w) * 0.9), middle},
                              {centred, 0}};
    EXPECT_EQ(r.left, expected[position].x) << position;
    EXPECT_EQ(r.top, expected[position].y) << position;
    EXPECT_EQ(r.right - r.left, w) << position;
    EXPECT_EQ(r.bottom - r.top, h) << position;
  }
  // Rounded corners: the region leaves the corner pixel out.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(OsdWindow(), region), ERROR);
  const OsdState s = osd->State();
  EXPECT_FALSE(PtInRegion(region, 0, 0));
  EXPECT_TRUE(PtInRegion(region, s.width / 2, s.height / 2));
  DeleteObject(region);
}

TEST_F(DisplayTest, FadeCorrections) {
  CTarvOSDModalEx* osd = GetGlobalOsd();
  ASSERT_NE(osd, nullptr);
  const struct {
    BYTE maximum, minimum, maximumSet, minimumSet;
  } cases[] = {
      {10, 5, 125, 5}, {255, 5, 125, 5}, {200, 1, 200, 10}, {200, 255, 200, 10},
      {100, 200, 100, 50}, {11, 2, 11, 2}, {254, 254, 254, 254},
  };
  for (const auto& c : cases) {
    osd->SetFade(true, c.maximum, c.minimum);
    EXPECT_EQ(osd->State().maximumOpacity, c.maximumSet) << int(c.maximum) << "/" << int(c.minimum);
    EXPECT_EQ(osd->State().minimumOpacity, c.minimumSet) << int(c.maximum) << "/" << int(c.minimum);
  }
}

TEST_F(DisplayTest, FadesAfterItsTimeAndTheNextMessageStartsAfresh) {
  CTarvOSDModalEx* osd = GetGlobalOsd();
  ASSERT_NE(osd, nullptr);
  osd->SetDisplayTime(400);
  const ULONGLONG shown = GetTickCount64();
  osd->DisplayText(L"Fading", L"", L"", L"", 0, L"", 0, nullptr);
  HWND window = OsdWindow();
  ASSERT_TRUE(Visible());
  EXPECT_EQ(Opacity(window), 125);
  std::vector<int> seen{125};
  ULONGLONG firstFall = 0;
  ASSERT_TRUE(PumpUntil([&] {
    if (!IsWindow(window)) return true;
    const int alpha = Opacity(window);
    if (alpha != seen.back()) {
      if (!firstFall) firstFall = GetTickCount64();
      seen.push_back(alpha);
    }
    return false;
  }));
  EXPECT_GE(firstFall - shown, 400u - 16u);
  for (int value : seen) EXPECT_EQ((125 - value) % 3, 0) << value;
  EXPECT_GT(seen.back(), 10);  // every applied step is above the minimum
  EXPECT_EQ(orn::GlobalOsdOpacity(), 8);  // the step that ended it
  EXPECT_EQ(OsdWindow(), nullptr);
  // The object went with the window: a fresh one has the defaults again.
  CTarvOSDModalEx* fresh = GetGlobalOsd();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->State().displayTime, 800u);
}

TEST_F(DisplayTest, ASecondMessageReplacesTheFirstInPlace) {
  CTarvOSDModalEx* osd = GetGlobalOsd();
  ASSERT_NE(osd, nullptr);
  osd->DisplayText(L"First", L"", L"", L"", 0, L"", 0, nullptr);
  HWND window = OsdWindow();
  const ULONGLONG first = GetTickCount64();
  PumpUntil([&] { return GetTickCount64() - first >= 300; });
  ASSERT_EQ(GetGlobalOsd(), osd);
  osd->DisplayText(L"Second, longer", L"", L"", L"", 0, L"", 0, nullptr);
  const ULONGLONG second = GetTickCount64();
  EXPECT_EQ(OsdWindow(), window);
  EXPECT_EQ(osd->State().text, L"Second, longer");
  EXPECT_EQ(Opacity(window), 125);
  ULONGLONG fall = 0;
  ASSERT_TRUE(PumpUntil([&] {
    if (Opacity(window) < 125) fall = GetTickCount64();
    return fall != 0;
  }));
  EXPECT_GE(fall - second, 800u - 16u);
}

TEST_F(DisplayTest, TheModelFlagMakesAWindowThatTakesClicks) {
  for (bool model : {true, false}) {
    orn::DestroyGlobalOsd();
    orn::SetGlobalOsdModel(model);
    ASSERT_NE(GetGlobalOsd(), nullptr);
    const LONG_PTR style = GetWindowLongPtrW(OsdWindow(), GWL_EXSTYLE);
    EXPECT_EQ((style & WS_EX_TRANSPARENT) != 0, !model) << model;
    EXPECT_NE(style & WS_EX_LAYERED, 0);
    EXPECT_NE(style & WS_EX_TOPMOST, 0);
    // Setting the flag later leaves the window's style alone.
    orn::SetGlobalOsdModel(!model);
    EXPECT_EQ(GetWindowLongPtrW(OsdWindow(), GWL_EXSTYLE), style);
  }
}

TEST_F(DisplayTest, NullAndCommandTenEndTheMessageFromTheWindowsQueue) {
  for (bool command : {false, true}) {
    CTarvOSDModalEx* osd = GetGlobalOsd();
    ASSERT_NE(osd, nullptr);
    osd->SetFade(false, 125, 10);
    osd->DisplayText(L"Held", L"", L"", L"", 0, L"", 0, nullptr);
    HWND window = OsdWindow();
    ASSERT_TRUE(Visible());
    if (command)
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(10, 0), 0);
    else
      SendMessageW(window, WM_NULL, 0, 0);
    // The sender got its answer from a window that still exists.
    EXPECT_TRUE(IsWindow(window));
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
    WNDCLASSEXW wc{sizeof wc};
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), orn::kOsdWindowClass, &wc));
  }
}

// What a message looks like: text, picture and meter each in their own place.
TEST_F(DisplayTest, TextPictureAndMeterAreDrawnInTheirRectangles) {
  CTarvOSDModalEx* osd = GetGlobalOsd();
  ASSERT_NE(osd, nullptr);
  osd->SetFade(false, 125, 10);
  osd->DisplayMeter(3, 5, L"Volume", L"", L"picture.png", L"", 0, L"", 0, nullptr);
  const OsdState s = osd->State();
  ASSERT_TRUE(s.imageLoaded);
  ASSERT_TRUE(PumpUntil([] { return !GetUpdateRect(OsdWindow(), nullptr, FALSE); }));
  const WindowPixels pixels(OsdWindow());
  pixels.Save(TestDir() + L"actionhub_osd.ppm");

  const auto white = pixels.Count(kWhite, s.textRect);
  EXPECT_GT(white.first, 50);
  EXPECT_EQ(white.second, 0);
  // The fixture picture is red with a blue corner; drawn into its rectangle.
  const auto red = pixels.Count(kRed, s.imageRect);
  EXPECT_GT(red.first, 500);
  EXPECT_EQ(red.second, 0);
  // The meter's segments (green left, yellow middle, blue partial end in the
  // fixtures, 12 pixels each) touch: one unbroken run from the meter's left.
  const int y = s.meterTop - 10 + 8;
  int x = s.meterLeft;
  int run = 0;
  while (x < s.width && (pixels.At(x, y) == kGreen || pixels.At(x, y) == kYellow || pixels.At(x, y) == kBlue)) {
    ++x;
    ++run;
  }
  EXPECT_EQ(run, 3 * 12);
}

// ---------------------------------------------------------------------------
class DisplayHandlerTest : public DisplayTest {
 protected:
  void SetUp() override {
    handler_ = dynamic_cast<orn::CHandlerOnScreenDisplay*>(orn::CHandlerOnScreenDisplay::Create());
    ASSERT_NE(handler_, nullptr);
    handler_->SetContext(&host_, nullptr);
  }
  void TearDown() override {
    handler_->Release();
    DisplayTest::TearDown();
  }
  FakeEventMgr host_{TestDir()};
  orn::CHandlerOnScreenDisplay* handler_ = nullptr;
};

TEST_F(DisplayHandlerTest, KeyboardSettingsOffShowsNothingAndSwitchesTheLibraryOff) {
  handler_->SetParam(L"OSDText", L"Caps");
  host_.options[L"ShowKeyboardSettings"] = L"0";
  EXPECT_EQ(handler_->Go(L"", nullptr), 1);
  EXPECT_FALSE(Visible());
  EXPECT_FALSE(orn::OnScreenSwitch());
  host_.options[L"ShowKeyboardSettings"] = L"yes";
  EXPECT_EQ(handler_->Go(L"", nullptr), 1);
  EXPECT_TRUE(orn::OnScreenSwitch());
  EXPECT_TRUE(Visible());
}

TEST_F(DisplayHandlerTest, ADeviceWithoutMessagesGivesFalse) {
  FakeKeyboardDevice keyboard(0x20);
  FakeTrigger trigger(&keyboard);
  handler_->SetParam(L"OSDText", L"Caps");
  keyboard.osdAllowed = FALSE;
  EXPECT_EQ(handler_->Go(L"", &trigger), 0);
  EXPECT_FALSE(Visible());
  keyboard.osdAllowed = TRUE;
  EXPECT_EQ(handler_->Go(L"", &trigger), 1);
  EXPECT_TRUE(Visible());
}

TEST_F(DisplayHandlerTest, ParametersReachTheWindow) {
  handler_->SetParam(L"OSDText", L"Hello");
  handler_->SetParam(L"AutoOffMS", L"6000");
  handler_->SetParam(L"FontColor", L"RGB(10,20,30)");
  handler_->SetParam(L"ImageFile", L"picture.png");
  host_.options[L"OSDWindowPosition"] = L"4";
  ASSERT_EQ(handler_->Go(L"", nullptr), 1);
  const OsdState s = GetGlobalOsd()->State();
  EXPECT_EQ(s.text, L"Hello");
  EXPECT_EQ(s.displayTime, 6000u);
  EXPECT_EQ(s.colour, RGB(10, 20, 30));
  EXPECT_LE(s.fontSize, 30);
  EXPECT_TRUE(s.imageLoaded);
  const RECT r = WindowRect(OsdWindow());
  EXPECT_EQ(r.left, static_cast<int>((1024 - s.width) * 0.9));
  // Still at full opacity after the default display time has long passed.
  const ULONGLONG shown = GetTickCount64();
  PumpUntil([&] { return GetTickCount64() - shown >= 1500; });
  EXPECT_EQ(Opacity(OsdWindow()), 125);
}

TEST_F(DisplayHandlerTest, TheLargeModelWithoutLinesShowsTheImageOnly) {
  handler_->SetParam(L"OSDText", L"Not a line");
  handler_->SetParam(L"OsdModel", L"True");
  handler_->SetParam(L"ImageFile", L"picture.png");
  ASSERT_EQ(handler_->Go(L"", nullptr), 1);
  const OsdState s = GetGlobalOsd()->State();
  EXPECT_TRUE(s.text.empty());
  EXPECT_TRUE(s.lines.empty());
  EXPECT_TRUE(s.imageLoaded);
  EXPECT_EQ(s.width, static_cast<int>(0.8 * 1024));
  EXPECT_EQ(s.height, 20 + 20 + 32 + 20);  // picture 40 high drawn at 0.8
}

TEST_F(DisplayHandlerTest, TheEventManagersSequenceShowsTheLines) {
  // As the event manager drives it: by name, through the interface.
  orn::IMacro* made = orn::CreateMacroByName(L"OnScreenDisplay");
  ASSERT_NE(made, nullptr);
  auto* display = dynamic_cast<orn::IHandlerScreenDisplay*>(made);
  ASSERT_NE(display, nullptr);
  int time = 6000, size = 30;
  display->SetAutoOffMS(time);
  display->SetImageFile(L"picture.png");
  display->SetOsdModel(1);
  display->AddLine(L"Mouse battery", 2);
  display->AddLine(L"Keyboard battery", 3);
  display->SetFontSize(size);
  EXPECT_EQ(display->ShowWithHost(L"", &host_), 1);
  const OsdState s = GetGlobalOsd()->State();
  EXPECT_EQ(s.lines, (std::vector<std::wstring>{L"Mouse battery", L"Keyboard battery"}));
  EXPECT_EQ(s.kinds, (std::vector<int>{2, 3}));
  EXPECT_EQ(s.displayTime, 6000u);
  EXPECT_EQ(s.host, &host_);
  EXPECT_TRUE(Visible());
  made->Release();
}

TEST_F(DisplayHandlerTest, ThePanelOnlyWithShowUIDlg) {
  HWND parent = CreateWindowExW(0, L"STATIC", L"panel parent", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  CWnd* host = CWnd::FromHandle(parent);
  handler_->SetParam(L"OSDText", L"Typed before");
  EXPECT_EQ(handler_->CreateConfigWindow(host, 5, 7), 0);
  EXPECT_EQ(handler_->GetConfigWindow(), nullptr);
  handler_->SetParam(L"ShowUIDlg", L"1");
  EXPECT_GT(handler_->CreateConfigWindow(host, 5, 7), 0);
  CWnd* panel = handler_->GetConfigWindow();
  ASSERT_NE(panel, nullptr);
  HWND edit = GetDlgItem(panel->GetSafeHwnd(), orn::CTestDialog::IDC_TEXT);
  ASSERT_NE(edit, nullptr);
  wchar_t text[64] = {};
  GetWindowTextW(edit, text, 64);
  EXPECT_STREQ(text, L"Typed before");
  SetWindowTextW(edit, L"Typed after");
  PumpMessages();
  CStdStr<wchar_t> stored;
  handler_->GetParam(L"OSDText", stored);
  EXPECT_EQ(std::wstring(stored.c_str()), L"Typed after");
  EXPECT_EQ(handler_->DestroyConfigWindow(), 1);
  EXPECT_FALSE(IsWindow(edit));
  DestroyWindow(parent);
}

TEST_F(DisplayHandlerTest, IlluminationLevelsAsAFiveSegmentMeter) {
  orn::IMacro* made = orn::CreateMacroByName(L"IlluminationMonitor");
  auto* monitor = dynamic_cast<orn::IHandler*>(made);
  ASSERT_NE(monitor, nullptr);
  monitor->SetParam(L"Action", L"illumination");
  monitor->SetParam(L"ActionImageFile", L"on.png");
  monitor->SetParam(L"ActionImageFileOff", L"off.png");
  monitor->SetParam(L"ActionImageFileOnZero", L"zero.png");
  FakeKeyboardDevice keyboard(0x20);
  FakeTrigger trigger(&keyboard);
  using tarvosd::kSegmentLeft;
  using tarvosd::kSegmentMiddle;
  using tarvosd::kSegmentNotFullEnd;
  const struct {
    const wchar_t* level;
    int backlight;
    const wchar_t* picture;
    std::vector<Seg> segments;
  } cases[] = {
      {L"100", 3, L"on.png", {kSegmentLeft, kSegmentMiddle, kSegmentMiddle, kSegmentNotFullEnd}},
      {L"50", 3, L"on.png", {kSegmentLeft, kSegmentNotFullEnd}},
      {L"24", 3, L"zero.png", {}},
      {L"101", 3, L"off.png", {}},
      {L"75", 0, L"off.png", {}},
  };
  for (const auto& c : cases) {
    orn::DestroyGlobalOsd();
    keyboard.illumination = c.backlight;
    EXPECT_EQ(monitor->Go(c.level, &trigger), 1) << c.level;
    ASSERT_TRUE(Visible()) << c.level;
    const OsdState s = GetGlobalOsd()->State();
    EXPECT_EQ(s.imageFile, c.picture) << c.level;
    EXPECT_EQ(s.meterMaximum, 5) << c.level;
    EXPECT_EQ(s.segments, c.segments) << c.level;
    EXPECT_TRUE(s.text.empty());
  }
  // Nothing for a mouse, a keyboard without messages or with the
  // illumination notice off, and "ShowOSD" "0".
  orn::DestroyGlobalOsd();
  FakePointingDevice mouse(0x21);
  FakeTrigger mouseTrigger(&mouse);
  EXPECT_EQ(monitor->Go(L"50", &mouseTrigger), 1);
  keyboard.showIlluminationOsd = 0;
  EXPECT_EQ(monitor->Go(L"50", &trigger), 1);
  keyboard.showIlluminationOsd = 1;
  keyboard.osdAllowed = FALSE;
  EXPECT_EQ(monitor->Go(L"50", &trigger), 1);
  keyboard.osdAllowed = TRUE;
  monitor->SetParam(L"ShowOSD", L"0");
  EXPECT_EQ(monitor->Go(L"50", &trigger), 1);
  EXPECT_FALSE(Visible());
  monitor->SetParam(L"ShowOSD", L"");
  EXPECT_EQ(monitor->Go(L"50", nullptr), 0);
  monitor->SetParam(L"Action", L"Volume");
  EXPECT_EQ(monitor->Go(L"50", &trigger), 0);
  EXPECT_FALSE(Visible());
  made->Release();
}

// ---------------------------------------------------------------------------
class StatusTest : public DisplayTest {
 protected:
  static void SetUpTestSuite() {
    DisplayTest::SetUpTestSuite();
    orn::GetXMLParser()->SetCustomizationFile((TestDir() + L"Macros\\ActionHub.xml").c_str(), nullptr);
  }
  void SetUp() override {
    status_ = orn::GetStatusWnd();
    ASSERT_NE(status_, nullptr);
  }
  void TearDown() override {
    status_->Hide();
    DisplayTest::TearDown();
  }
  bool Visible() const { return status_->IsWindowVisible() != FALSE; }
  // The full bars read from the screen: a column in each bar's middle, just
  // below the full bars' top, where short bars do not reach.
  int FullBarsOnScreen() {
    RECT client;
    status_->GetClientRect(&client);
    const int s = client.right / 64, t = client.bottom / 3;
    const WindowPixels pixels(status_->GetSafeHwnd());
    int full = 0;
    for (int i = 0; i < 32; ++i)
      if (pixels.At(client.right / 4 + i * s + (s - s / 2) / 2, 2 * t + 2) == kGreen) ++full;
    return full;
  }
  orn::CStatusWnd* status_ = nullptr;
};

TEST_F(StatusTest, PlacedAtTheWorkAreasBottomWithMagentaTransparent) {
  status_->ShowText(L"Calling", nullptr, 0, nullptr, nullptr);
  ASSERT_TRUE(Visible());
  const RECT r = WindowRect(status_->GetSafeHwnd());
  HDC dc = GetDC(nullptr);
  HFONT font = CreateFontW(48, 0, 0, 0, 0, 0, 0, 0, static_cast<BYTE>(GetTextCharset(dc)), 0, 0,
                           NONANTIALIASED_QUALITY, 0, L"Arial");
  HGDIOBJ old = SelectObject(dc, font);
  SIZE sample{};
  GetTextExtentPoint32W(dc, L"Track 88", 8, &sample);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 1024);
  EXPECT_EQ(r.bottom - r.top, 2 * sample.cy);
  EXPECT_EQ(r.top, 740 - 2 * sample.cy - 15);
  COLORREF key = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(status_->GetSafeHwnd(), &key, nullptr, &flags));
  EXPECT_EQ(key, orn::kStatusTransparent);
  EXPECT_NE(flags & LWA_COLORKEY, 0u);
  const LONG_PTR style = GetWindowLongPtrW(status_->GetSafeHwnd(), GWL_EXSTYLE);
  EXPECT_NE(style & WS_EX_TOPMOST, 0);
  EXPECT_NE(style & WS_EX_TOOLWINDOW, 0);
  EXPECT_NE(GetForegroundWindow(), status_->GetSafeHwnd());
}

TEST_F(StatusTest, MeterBarsFillByValueAndAZeroMaximumFillsNone) {
  const struct {
    int value, maximum, full;
  } cases[] = {{16, 32, 16}, {0, 32, 0}, {32, 32, 32}, {5, 10, 16}, {3, 0, 0}};
  for (const auto& c : cases) {
    status_->ShowMeter(c.value, c.maximum, L"Volume");
    ASSERT_TRUE(PumpUntil([&] { return !GetUpdateRect(status_->GetSafeHwnd(), nullptr, FALSE); }));
    EXPECT_EQ(status_->FullBars(), c.full) << c.value << " of " << c.maximum;
    EXPECT_EQ(FullBarsOnScreen(), c.full) << c.value << " of " << c.maximum;
  }
}

// What the strip looks like: its caption and meter, then a text.
TEST_F(StatusTest, TextAndMeterAreDrawnInTheTextColourOnTransparentMagenta) {
  status_->ShowMeter(16, 32, L"Volume");
  ASSERT_TRUE(PumpUntil([&] { return !GetUpdateRect(status_->GetSafeHwnd(), nullptr, FALSE); }));
  const WindowPixels meter(status_->GetSafeHwnd());
  meter.Save(TestDir() + L"actionhub_status_meter.ppm");
  RECT client;
  status_->GetClientRect(&client);
  const int t = client.bottom / 3;
  // The caption in the top third, bars below; nothing but green and magenta.
  const auto captionGreen = meter.Count(kGreen, RECT{0, 0, client.right, 2 * t});
  EXPECT_GT(captionGreen.first, 50);
  const auto magenta = meter.Count(orn::kStatusTransparent, client);
  const auto green = meter.Count(kGreen, client);
  EXPECT_EQ(magenta.first + green.first, client.right * client.bottom);

  status_->ShowText(L"Call from Ada", nullptr, 0, nullptr, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !GetUpdateRect(status_->GetSafeHwnd(), nullptr, FALSE); }));
  const WindowPixels text(status_->GetSafeHwnd());
  text.Save(TestDir() + L"actionhub_status_text.ppm");
  // Centred: as much green left of the middle as right of it, give or take.
  const auto left = text.Count(kGreen, RECT{0, 0, client.right / 2, client.bottom});
  EXPECT_GT(left.first, 50);
  EXPECT_NEAR(left.first, left.second, (left.first + left.second) / 5);
}

TEST_F(StatusTest, AWideTextShrinksAndIsCutWithDots) {
  std::wstring wide;
  for (int i = 0; i < 8; ++i) wide += L"Incoming call ";
  status_->ShowText(wide.c_str(), nullptr, 0, nullptr, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !GetUpdateRect(status_->GetSafeHwnd(), nullptr, FALSE); }));
  EXPECT_EQ(status_->DrawnFontSize(), 36);
  EXPECT_EQ(status_->DrawnText().substr(status_->DrawnText().size() - 3), L"...");
  EXPECT_LT(status_->DrawnText().size(), wide.size());
  status_->ShowText(L"Short", nullptr, 0, nullptr, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !GetUpdateRect(status_->GetSafeHwnd(), nullptr, FALSE); }));
  EXPECT_EQ(status_->DrawnFontSize(), 48);
  EXPECT_EQ(status_->DrawnText(), L"Short");
}

TEST_F(StatusTest, NothingShowsWhileAGameRunsOrMessagesAreOff) {
  HANDLE game = OpenEventW(EVENT_MODIFY_STATE, FALSE, orn::kGameDetectedEvent);
  ASSERT_NE(game, nullptr);
  SetEvent(game);
  status_->ShowText(L"Hidden", nullptr, 0, nullptr, nullptr);
  status_->ShowMeter(3, 5, L"Hidden");
  EXPECT_FALSE(Visible());
  ResetEvent(game);
  CloseHandle(game);
  // The on-screen handler's "ShowKeyboardSettings" "0" switches it off too.
  FakeEventMgr host(TestDir());
  host.options[L"ShowKeyboardSettings"] = L"0";
  orn::IMacro* made = orn::CreateMacroByName(L"OnScreenDisplay");
  auto* handler = dynamic_cast<orn::IHandler*>(made);
  handler->SetContext(&host, nullptr);
  EXPECT_EQ(handler->Go(L"", nullptr), 1);
  status_->ShowText(L"Hidden", nullptr, 0, nullptr, nullptr);
  EXPECT_FALSE(Visible());
  made->Release();
  orn::SetOnScreenSwitch(true);
  status_->ShowText(L"Shown", nullptr, 0, nullptr, nullptr);
  EXPECT_TRUE(Visible());
}

TEST_F(StatusTest, AltF4LeavesItOpenAndTheSameTextOnlyRestartsTheTimer) {
  status_->ShowText(L"Twice", nullptr, 0, nullptr, nullptr);
  HWND window = status_->GetSafeHwnd();
  SendMessageW(window, WM_SYSKEYDOWN, VK_F4, 1 << 29);
  PumpMessages();
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(Visible());

  const ULONGLONG first = GetTickCount64();
  PumpUntil([&] { return GetTickCount64() - first >= 1200; });
  // The same text with another colour: the colour is not read again.
  status_->ShowText(L"Twice", nullptr, 0, L"(255,0,0)", nullptr);
  const double second = zephtest::PreciseMs();
  EXPECT_EQ(status_->Colour(), kGreen);
  ASSERT_TRUE(PumpUntil([&] { return !Visible(); }));
  // Restarted: the first showing had 800 ms left. Under load Wine delivered
  // the 2 s timer up to 53 ms early by the performance counter, so the
  // bound tells a restart from none and no more.
  EXPECT_GE(zephtest::PreciseMs() - second, 1500.0);
}

TEST(DisplayLibrary, ShutdownDeletesTheWindowAndItsClass) {
  FakeEventMgr host(TestDir());
  ASSERT_TRUE(host.LoadMacroDll(L"ActionHub"));
  orn::IMacro* made = host.CreateMacro(L"OnScreenDisplay");
  ASSERT_NE(made, nullptr);
  auto* handler = dynamic_cast<orn::IHandler*>(made);
  ASSERT_NE(handler, nullptr);
  handler->SetParam(L"OSDText", L"From the library");
  handler->SetParam(L"FadeOutEnable", L"False");
  EXPECT_EQ(handler->Go(L"", nullptr), 1);
  ASSERT_TRUE(Visible());
  made->Release();
  ASSERT_TRUE(host.Libraries().front().shutdown());
  EXPECT_EQ(OsdWindow(), nullptr);
  WNDCLASSEXW wc{sizeof wc};
  EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), orn::kOsdWindowClass, &wc));
}

}  // namespace
