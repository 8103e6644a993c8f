// The orientation page end to end over moumouse, a trackball behind the
// mouse filter module (PointerStage.h): "Set Orientation" clicked, strokes
// made as cursor moves of the test, each waited for until the page has
// pulled the cursor back to the middle of the animation; the orientation
// and acceleration read in the mouse filter's requests. One stage and one
// program start for the suite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PointerStage.h"

namespace {

using namespace zephtest;
using ornuitest::Hex32;
using ornuitest::PageItem;
using ornuitest::SettingsWindow;
using ornuitest::Shown;

constexpr int kMouseTab = 1, kOrientationPage = 24;
constexpr int kTitle = 8110, kMainText = 8113, kAnimation = 8111, kSetOrientation = 8059, kPrompt = 8068,
              kRestore = 8115;
constexpr unsigned kOrientation = 3103, kAcceleration = 3111;
// The acceleration the device keeps in "user.xml", which a measurement puts
// to 0 and back.
constexpr int kStoredAcceleration = 2;
// The program's waits in full: the silence that ends a measurement lasts
// its 10 seconds, far beyond a stroke's steps on a busy machine.
constexpr DWORD kWaitScale = 100;

bool CursorShowing() {
  CURSORINFO info{sizeof info};
  return GetCursorInfo(&info) && (info.flags & CURSOR_SHOWING) != 0;
}
POINT CursorAt() {
  POINT at{};
  GetCursorPos(&at);
  return at;
}
bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

class OrientationPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stage_ = new ornuitest::PointerStage("ACCELERATION=\"" + std::to_string(kStoredAcceleration) + "\"", kWaitScale);
  }
  static void TearDownTestSuite() { delete stage_; }
  void SetUp() override { ASSERT_TRUE(stage_->ok()); }
  void TearDown() override {
    // A warning box a failed case left: No ends the measurement.
    if (HWND box = Box()) ClickDlgItem(box, IDNO);
    stage_->CloseLeftWindow();
  }

  static ::testing::AssertionResult Open(SettingsWindow& window) {
    if (auto opened = ornuitest::OpenPage(window, kMouseTab, kOrientationPage); !opened) return opened;
    if (!WaitFor([&] { return Shown(window, kSetOrientation); })) return ::testing::AssertionFailure() << "no button";
    return ::testing::AssertionSuccess();
  }
  // The middle of the animation and of its top edge, on the screen.
  static POINT Centre(const SettingsWindow& window) {
    RECT r{};
    GetClientRect(PageItem(window, kAnimation), &r);
    MapWindowPoints(PageItem(window, kAnimation), nullptr, reinterpret_cast<POINT*>(&r), 2);
    return POINT{r.right - (r.right - r.left) / 2, r.bottom - (r.bottom - r.top) / 2};
  }
  static POINT TopMiddle(const SettingsWindow& window) {
    RECT r{};
    GetClientRect(PageItem(window, kAnimation), &r);
    MapWindowPoints(PageItem(window, kAnimation), nullptr, reinterpret_cast<POINT*>(&r), 2);
    return POINT{r.right - (r.right - r.left) / 2, r.top};
  }
  static bool Measuring(const SettingsWindow& window) {
    return !Shown(window, kSetOrientation) && !Shown(window, kMainText);
  }
  static bool Idle(const SettingsWindow& window) { return Shown(window, kSetOrientation) && Shown(window, kMainText); }
  // "Set Orientation" clicked, and the page measuring: the cursor hidden
  // and held at the middle, orientation and acceleration 0 at the filter.
  static ::testing::AssertionResult Start(const SettingsWindow& window) {
    stage_->Clear();
    if (auto clicked = SettingsWindow::ClickWindow(PageItem(window, kSetOrientation)); !clicked) return clicked;
    return Measured(window);
  }
  static ::testing::AssertionResult Measured(const SettingsWindow& window) {
    const POINT centre = Centre(window);
    if (!WaitFor([&] { return Measuring(window) && Same(CursorAt(), centre) && !CursorShowing(); }))
      return ::testing::AssertionFailure() << "not measuring: cursor " << CursorAt().x << "," << CursorAt().y
                                           << " showing " << CursorShowing();
    if (!WaitFor([&] {
          return stage_->LastSet(kOrientation) == Hex32(0) && stage_->LastSet(kAcceleration) == Hex32(0);
        }))
      return ::testing::AssertionFailure() << "not at 0: " << stage_->Log();
    return ::testing::AssertionSuccess();
  }
  // Steps of the stroke made until the page stops measuring (at most
  // `most`), each once the page has pulled the cursor back.
  static int Stroke(const SettingsWindow& window, const std::vector<POINT>& steps, int most = 200) {
    const POINT centre = Centre(window);
    int made = 0;
    for (; made < most && Measuring(window) && !Box(); ++made) {
      const POINT step = steps[made % steps.size()];
      MoveCursor(POINT{centre.x + step.x, centre.y + step.y});
      WaitFor([&] { return Same(CursorAt(), centre) || !Measuring(window) || Box(); });
    }
    return made;
  }
  static HWND Box() { return Run::WindowOf(stage_->Run().Pid(), L"#32770", true); }
  // The text of the box's message.
  static std::wstring BoxText() {
    HWND box = Box();
    return box ? WindowText(GetDlgItem(box, 0xFFFF)) : L"";
  }
  static HWND WaitBox() {
    HWND box = nullptr;
    WaitFor([&] { return (box = Box()) != nullptr && WindowText(box) == L"Warning"; });
    return box;
  }
  static std::string LastSet(unsigned parameter) { return stage_->LastSet(parameter); }

  using Run = velmaris::Run;
  static ornuitest::PointerStage* stage_;
};

ornuitest::PointerStage* OrientationPage::stage_ = nullptr;

// A straight stroke in each direction sends its angle; the acceleration
// comes back afterwards and the cursor shows again.
TEST_F(OrientationPage, StraightStrokesSendTheirAngle) {
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window));
  EXPECT_TRUE(Shown(window, kAnimation));
  window.Capture(L"orientation_page");
  const struct {
    const char* what;
    POINT step;
    ULONG angle;
  } cases[] = {{"up", {0, -14}, 0},          {"left", {-14, 0}, 90},        {"down", {0, 14}, 180},
               {"right", {14, 0}, 270},      {"down-right", {10, 10}, 225}, {"sums (10, 5)", {10, 5}, 244},
               {"up-left", {-12, -12}, 45},  {"down-left", {-10, 10}, 135}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Start(window)) << c.what;
    EXPECT_FALSE(WindowText(PageItem(window, kPrompt)).empty());
    Stroke(window, {c.step});
    ASSERT_TRUE(WaitFor([&] { return Idle(window); })) << c.what << ": " << (Box() ? Narrow(BoxText()) : "no box");
    EXPECT_TRUE(WaitFor([&] { return LastSet(kOrientation) == Hex32(c.angle); }))
        << c.what << " " << stage_->Log();
    EXPECT_TRUE(WaitFor([&] { return LastSet(kAcceleration) == Hex32(kStoredAcceleration); }))
        << c.what << " " << stage_->Log();
    EXPECT_TRUE(WaitFor(CursorShowing)) << c.what;
    EXPECT_TRUE(WindowText(PageItem(window, kPrompt)).empty());
  }
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// A back-and-forth stroke is not straight: the box puts the orientation
// and acceleration back; Yes measures again, No ends the measurement.
TEST_F(OrientationPage, BackAndForthOffersAnotherTry) {
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window));
  ASSERT_TRUE(Start(window));
  Stroke(window, {{-14, 0}});
  ASSERT_TRUE(WaitFor([&] { return Idle(window) && LastSet(kOrientation) == Hex32(90); })) << stage_->Log();

  ASSERT_TRUE(Start(window));
  Stroke(window, {{0, -14}, {0, 14}});
  HWND box = WaitBox();
  ASSERT_TRUE(box);
  EXPECT_TRUE(WaitFor([&] {
    return LastSet(kOrientation) == Hex32(90) && LastSet(kAcceleration) == Hex32(kStoredAcceleration);
  })) << stage_->Log();
  SettingsWindow::CaptureWindow(box, L"orientation_not_straight");
  stage_->Clear();
  ASSERT_TRUE(ClickDlgItem(box, IDYES));
  ASSERT_TRUE(Measured(window));
  Stroke(window, {{0, -14}, {0, 14}});
  box = WaitBox();
  ASSERT_TRUE(box);
  ASSERT_TRUE(ClickDlgItem(box, IDNO));
  ASSERT_TRUE(WaitFor([&] { return Idle(window) && !Box(); }));
  EXPECT_TRUE(WaitFor([&] {
    return LastSet(kOrientation) == Hex32(90) && LastSet(kAcceleration) == Hex32(kStoredAcceleration);
  })) << stage_->Log();
  EXPECT_TRUE(CursorShowing());
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// No step for the silence: the no-movement box, the orientation and
// acceleration put back; No shows the idle texts.
TEST_F(OrientationPage, SilenceAsksAndNoRestores) {
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window));
  ASSERT_TRUE(Start(window));
  Stroke(window, {{0, 14}});
  ASSERT_TRUE(WaitFor([&] { return Idle(window) && LastSet(kOrientation) == Hex32(180); })) << stage_->Log();

  ASSERT_TRUE(Start(window));
  Stroke(window, {{0, -14}}, 3);
  ASSERT_TRUE(Measuring(window));
  HWND box = WaitBox();
  ASSERT_TRUE(box);
  EXPECT_TRUE(WaitFor([&] {
    return LastSet(kOrientation) == Hex32(180) && LastSet(kAcceleration) == Hex32(kStoredAcceleration);
  })) << stage_->Log();
  SettingsWindow::CaptureWindow(box, L"orientation_no_movement");
  ASSERT_TRUE(ClickDlgItem(box, IDNO));
  ASSERT_TRUE(WaitFor([&] { return Idle(window) && !Box(); }));
  EXPECT_FALSE(WindowText(PageItem(window, kMainText)).empty());
  EXPECT_TRUE(WindowText(PageItem(window, kPrompt)).empty());
  EXPECT_TRUE(CursorShowing());
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// Escape while measuring puts both back and leaves the cursor shown at the
// middle of the animation's top edge; Restore Defaults sends 0; the
// window closed mid-measurement leaves the cursor shown.
TEST_F(OrientationPage, EscapeRestoreDefaultsAndClosingMidMeasurement) {
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window));
  // A stroke to the right first: 270 is what Escape must put back.
  ASSERT_TRUE(Start(window));
  Stroke(window, {{14, 0}});
  ASSERT_TRUE(WaitFor([&] { return Idle(window) && LastSet(kOrientation) == Hex32(270); })) << stage_->Log();

  ASSERT_TRUE(Start(window));
  Stroke(window, {{0, -14}}, 2);
  ASSERT_TRUE(Measuring(window));
  stage_->Clear();
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(WaitFor([&] { return Idle(window); }));
  EXPECT_TRUE(WaitFor([&] {
    return LastSet(kOrientation) == Hex32(270) && LastSet(kAcceleration) == Hex32(kStoredAcceleration);
  })) << stage_->Log();
  EXPECT_TRUE(Same(CursorAt(), TopMiddle(window))) << CursorAt().x << "," << CursorAt().y;
  EXPECT_TRUE(CursorShowing());
  ASSERT_TRUE(window.WaitViewShown());

  stage_->Clear();
  ASSERT_TRUE(SettingsWindow::ClickWindow(PageItem(window, kRestore)));
  EXPECT_TRUE(WaitFor([&] { return LastSet(kOrientation) == Hex32(0); })) << stage_->Log();

  ASSERT_TRUE(Start(window));
  ASSERT_FALSE(CursorShowing());
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  EXPECT_TRUE(WaitFor(CursorShowing));
}

}  // namespace
