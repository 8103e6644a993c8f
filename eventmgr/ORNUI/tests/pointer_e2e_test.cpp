// The touch-pad scroll page end to end over moumouse behind the mouse
// filter module (PointerStage.h), reached by its tab and driven with real
// input, its effect read in the mouse filter's requests. One stage and one
// program start for the suite.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "PointerStage.h"

namespace {

using namespace zephtest;
using ornuitest::Hex32;
using ornuitest::PageItem;
using ornuitest::SettingsWindow;

constexpr int kMouseTab = 1, kTouchPadPage = 26;
constexpr int kSpeed = 8144, kAcceleration = 8146, kRestore = 8160, kCaption = 8151;
constexpr unsigned kWheelSpeed = 3107, kWheelAcceleration = 3106;

// The page opened, its sliders there.
::testing::AssertionResult OpenTouchPadPage(SettingsWindow& window) {
  if (auto opened = ornuitest::OpenPage(window, kMouseTab, kTouchPadPage); !opened) return opened;
  if (!WaitFor([&] { return PageItem(window, kSpeed) != nullptr; })) return ::testing::AssertionFailure() << "no slider";
  return ::testing::AssertionSuccess();
}

// The speed half of the wheel-speed word the filter gets for a level, in
// 8.8 fixed point, as the request's first two bytes.
std::string SpeedHalf(int level) {
  const float speed = 1.0f + (level - 1) * 19.0f / 17.0f;
  return Hex32(static_cast<ULONG>(speed * 256.0f)).substr(0, 4);
}

class TouchPadScrollPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { stage_ = new ornuitest::PointerStage("VScrollSpeed=\"25\" VScrollAcceleration=\"0\""); }
  static void TearDownTestSuite() { delete stage_; }
  void SetUp() override { ASSERT_TRUE(stage_->ok()); }
  void TearDown() override { stage_->CloseLeftWindow(); }

  static SettingsWindow Show() { return stage_->Show(); }
  static std::vector<std::string> Sets(unsigned parameter) { return stage_->Sets(parameter); }
  static std::vector<std::string> SpeedHalves() {
    std::vector<std::string> out;
    for (const std::string& word : Sets(kWheelSpeed)) out.push_back(word.substr(0, 4));
    return out;
  }
  static std::string LastSpeed() {
    const std::vector<std::string> halves = SpeedHalves();
    return halves.empty() ? std::string() : halves.back();
  }
  static std::string Log() { return stage_->Log(); }
  static void Clear() { stage_->Clear(); }
  static LRESULT Pos(const SettingsWindow& window, int id) { return SendMessageW(PageItem(window, id), TBM_GETPOS, 0, 0); }
  static bool FocusSlider(const SettingsWindow& window, int id) {
    return ornuitest::FocusSlider(window, PageItem(window, id));
  }

  static ornuitest::PointerStage* stage_;
};

ornuitest::PointerStage* TouchPadScrollPage::stage_ = nullptr;

// Stored speed 25 shows 18 and acceleration 0 shows 1, on ranges 1 to 18
// and 1 to 6; a mouse without a horizontal-scroll button shows no
// horizontal options.
TEST_F(TouchPadScrollPage, SlidersShowTheDeviceLevelsClamped) {
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenTouchPadPage(window));
  EXPECT_TRUE(window.WaitPageTitle(L"Scroll Panel Settings")) << Narrow(window.PageTitle());
  EXPECT_EQ(SendMessageW(PageItem(window, kSpeed), TBM_GETRANGEMIN, 0, 0), 1);
  EXPECT_EQ(SendMessageW(PageItem(window, kSpeed), TBM_GETRANGEMAX, 0, 0), 18);
  EXPECT_EQ(SendMessageW(PageItem(window, kAcceleration), TBM_GETRANGEMIN, 0, 0), 1);
  EXPECT_EQ(SendMessageW(PageItem(window, kAcceleration), TBM_GETRANGEMAX, 0, 0), 6);
  EXPECT_EQ(Pos(window, kSpeed), 18);
  EXPECT_EQ(Pos(window, kAcceleration), 1);
  EXPECT_FALSE(IsWindowVisible(PageItem(window, kCaption)));
  window.Capture(L"touchpad_scroll");
}

// Each key writes its one level (the end of the move adds nothing); a drag
// writes slider positions only and ends at the one released; the
// acceleration slider sends the wheel acceleration, enabled above level 1.
TEST_F(TouchPadScrollPage, SlidersWriteEveryPositionToTheFilter) {
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenTouchPadPage(window));
  ASSERT_TRUE(FocusSlider(window, kSpeed));
  Clear();
  PressKey(VK_HOME);
  ASSERT_TRUE(WaitFor([&] { return Pos(window, kSpeed) == 1 && LastSpeed() == SpeedHalf(1); })) << Log();
  const size_t atHome = SpeedHalves().size();
  PressKey(VK_RIGHT);
  ASSERT_TRUE(WaitFor([&] { return LastSpeed() == SpeedHalf(2); })) << Log();
  PressKey(VK_RIGHT);
  ASSERT_TRUE(WaitFor([&] { return LastSpeed() == SpeedHalf(3); })) << Log();
  EXPECT_EQ(SpeedHalves().size(), atHome + 2) << Log();

  Clear();
  ASSERT_TRUE(window.DragSlider(PageItem(window, kSpeed), 9));
  ASSERT_TRUE(WaitFor([&] { return Pos(window, kSpeed) == 9; })) << Pos(window, kSpeed);
  ASSERT_TRUE(WaitFor([&] { return LastSpeed() == SpeedHalf(9); })) << Log();
  for (const std::string& half : SpeedHalves()) {
    bool known = false;
    for (int level = 1; level <= 18; ++level) known = known || half == SpeedHalf(level);
    EXPECT_TRUE(known) << half << " " << Log();
  }

  ASSERT_TRUE(FocusSlider(window, kAcceleration));
  Clear();
  PressKey(VK_END);
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<std::string> sets = Sets(kWheelAcceleration);
    return Pos(window, kAcceleration) == 6 && !sets.empty() && sets.back() == Hex32(1);
  })) << Log();
  PressKey(VK_HOME);
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<std::string> sets = Sets(kWheelAcceleration);
    return Pos(window, kAcceleration) == 1 && !sets.empty() && sets.back() == Hex32(0);
  })) << Log();
  window.Capture(L"touchpad_scroll_moved");
  ASSERT_TRUE(window.ClickControl(ornuitest::kCancel));
  ASSERT_TRUE(window.WaitGone());
}

// Cancel puts the device's levels back at the filter; Restore Defaults
// writes level 1 for both.
TEST_F(TouchPadScrollPage, CancelPutsTheLevelsBackAndRestoreDefaultsWritesOne) {
  {
    SettingsWindow window = Show();
    ASSERT_TRUE(OpenTouchPadPage(window));
    ASSERT_EQ(Pos(window, kSpeed), 18);
    ASSERT_TRUE(FocusSlider(window, kSpeed));
    PressKey(VK_HOME);
    ASSERT_TRUE(WaitFor([&] { return Pos(window, kSpeed) == 1; }));
    Clear();
    ASSERT_TRUE(window.ClickControl(ornuitest::kCancel));
    ASSERT_TRUE(window.WaitGone());
    EXPECT_TRUE(WaitFor([&] { return LastSpeed() == SpeedHalf(18); })) << Log();
  }
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenTouchPadPage(window));
  EXPECT_EQ(Pos(window, kSpeed), 18);
  Clear();
  ASSERT_TRUE(SettingsWindow::ClickWindow(PageItem(window, kRestore)));
  ASSERT_TRUE(WaitFor([&] { return !Sets(kWheelSpeed).empty() && !Sets(kWheelAcceleration).empty(); })) << Log();
  EXPECT_EQ(SpeedHalves(), std::vector<std::string>{SpeedHalf(1)}) << Log();
  EXPECT_EQ(Sets(kWheelAcceleration), std::vector<std::string>{Hex32(0)}) << Log();
  EXPECT_EQ(Pos(window, kSpeed), 1);
  EXPECT_EQ(Pos(window, kAcceleration), 1);
  ASSERT_TRUE(window.ClickControl(ornuitest::kCancel));
  ASSERT_TRUE(window.WaitGone());
}

}  // namespace
