// The switcher's raw-input decisions, placement and growth, as tables.
#include <gtest/gtest.h>

#include "RawEventSamples.h"
#include "SwitcherRules.h"

namespace {

using appswitcher::InputAction;
using tarvtools::RawEvent;
using tarvtools::samples::Key;
using tarvtools::samples::Mouse;

TEST(SwitcherInput, DecodedEventToEffect) {
  RawEvent other;
  other.kind = RawEvent::Other;
  const struct {
    const char* event;
    RawEvent input;
    InputAction effect;
  } table[] = {
      {"Enter press", Key(VK_RETURN), InputAction::None},
      {"Enter release", Key(VK_RETURN, RI_KEY_BREAK), InputAction::None},
      {"Left", Key(VK_LEFT), InputAction::None},
      {"Up", Key(VK_UP), InputAction::None},
      {"Right release", Key(VK_RIGHT, RI_KEY_BREAK), InputAction::None},
      {"Down", Key(VK_DOWN), InputAction::None},
      {"key 0xFF", Key(0xFF), InputAction::None},
      {"Escape", Key(VK_ESCAPE), InputAction::End},
      {"Tab", Key(VK_TAB), InputAction::End},
      {"letter A", Key('A'), InputAction::End},
      {"letter A release", Key('A', RI_KEY_BREAK), InputAction::End},
      {"Shift", Key(VK_SHIFT), InputAction::End},
      {"wheel away (+120)", Mouse(RI_MOUSE_WHEEL, 120), InputAction::SelectAbove},
      {"wheel data 0x8000", Mouse(RI_MOUSE_WHEEL, 0x8000), InputAction::SelectAbove},
      {"wheel towards (-120 reads 0xFF88)", Mouse(RI_MOUSE_WHEEL, 0xFF88), InputAction::SelectBelow},
      {"wheel data 0x8001", Mouse(RI_MOUSE_WHEEL, 0x8001), InputAction::SelectBelow},
      {"wheel with a button", Mouse(RI_MOUSE_WHEEL | RI_MOUSE_LEFT_BUTTON_DOWN, 0xFF88), InputAction::SelectBelow},
      {"left down", Mouse(RI_MOUSE_LEFT_BUTTON_DOWN), InputAction::EndUnlessInFront},
      {"left up", Mouse(RI_MOUSE_LEFT_BUTTON_UP), InputAction::EndUnlessInFront},
      {"right down", Mouse(RI_MOUSE_RIGHT_BUTTON_DOWN), InputAction::EndUnlessInFront},
      {"right up", Mouse(RI_MOUSE_RIGHT_BUTTON_UP), InputAction::None},
      {"middle down", Mouse(RI_MOUSE_MIDDLE_BUTTON_DOWN), InputAction::None},
      {"left and right down together", Mouse(RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_RIGHT_BUTTON_DOWN),
       InputAction::None},
      {"movement only", Mouse(0), InputAction::None},
      {"horizontal wheel", Mouse(RI_MOUSE_HWHEEL, 120), InputAction::None},
      {"other device", other, InputAction::None},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.event);
    EXPECT_EQ(appswitcher::DecideInput(row.input), row.effect);
  }
}

TEST(SwitcherInput, WheelStaysAtTheEnds) {
  EXPECT_EQ(appswitcher::WheelTarget(0, 3, InputAction::SelectAbove), 0);
  EXPECT_EQ(appswitcher::WheelTarget(0, 3, InputAction::SelectBelow), 1);
  EXPECT_EQ(appswitcher::WheelTarget(2, 3, InputAction::SelectBelow), 2);
  EXPECT_EQ(appswitcher::WheelTarget(2, 3, InputAction::SelectAbove), 1);
  EXPECT_EQ(appswitcher::WheelTarget(-1, 3, InputAction::SelectBelow), -1);  // nothing selected
}

TEST(SwitcherLayout, GrowthAndPlacement) {
  EXPECT_EQ(appswitcher::TitleGrowth(500), 270);
  EXPECT_EQ(appswitcher::TitleGrowth(300), 130);
  EXPECT_EQ(appswitcher::TitleGrowth(400), 180);
  EXPECT_EQ(appswitcher::TitleGrowth(401), 220);
  EXPECT_EQ(appswitcher::TitleGrowth(21), -10);

  const RECT work = {0, 0, 1024, 768};
  const SIZE dialog = {300, 120};
  const struct {
    POINT cursor;
    POINT at;
  } table[] = {
      {{500, 400}, {450, 380}},
      {{10, 10}, {5, 5}},              // would start left of and above the work area
      {{1020, 760}, {719, 643}},       // would reach past the right and bottom edges
      {{-7, 400}, {5, 380}},           // truncation toward 0 of negative positions
  };
  for (const auto& row : table) {
    const POINT at = appswitcher::PlaceAtCursor(dialog, row.cursor, work);
    EXPECT_EQ(at.x, row.at.x) << row.cursor.x;
    EXPECT_EQ(at.y, row.at.y) << row.cursor.y;
  }
}

}  // namespace
