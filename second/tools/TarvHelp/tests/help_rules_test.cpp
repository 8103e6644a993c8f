// The help viewer's raw-input decisions, placement and argument reading.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

#include "HelpRules.h"
#include "RawEventSamples.h"

namespace {

using tarvhelp::InputAction;
using tarvtools::RawEvent;
using tarvtools::samples::Key;
using tarvtools::samples::Mouse;

TEST(HelpInput, DecodedEventToEffect) {
  RawEvent other;
  const struct {
    const char* event;
    RawEvent input;
    InputAction effect;
  } table[] = {
      {"Enter press", Key(VK_RETURN), InputAction::None},
      {"Enter release", Key(VK_RETURN, RI_KEY_BREAK), InputAction::None},
      {"letter press", Key('A'), InputAction::Close},
      {"letter release", Key('A', RI_KEY_BREAK), InputAction::Close},
      {"Escape", Key(VK_ESCAPE), InputAction::Close},
      {"arrow", Key(VK_DOWN), InputAction::Close},
      {"left down", Mouse(RI_MOUSE_LEFT_BUTTON_DOWN), InputAction::CheckClick},
      {"left up", Mouse(RI_MOUSE_LEFT_BUTTON_UP), InputAction::CheckClick},
      {"left down with the wheel", Mouse(RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_WHEEL, 0x78), InputAction::None},
      {"left and right down together", Mouse(RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_RIGHT_BUTTON_DOWN),
       InputAction::None},
      {"right down", Mouse(RI_MOUSE_RIGHT_BUTTON_DOWN), InputAction::None},
      {"right up", Mouse(RI_MOUSE_RIGHT_BUTTON_UP), InputAction::None},
      {"wheel", Mouse(RI_MOUSE_WHEEL, 0xFF88), InputAction::None},
      {"movement", Mouse(0), InputAction::None},
      {"other device", other, InputAction::None},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.event);
    EXPECT_EQ(tarvhelp::DecideInput(row.input), row.effect);
  }
}

TEST(HelpLayout, PlacedAtTheCursorAndKeptInside) {
  const RECT work = {0, 0, 1024, 768};
  const struct {
    SIZE window, page;
    POINT cursor, at;
  } table[] = {
      {{0, 0}, {400, 300}, {924, 200}, {619, 200}},     // 100 from the right edge: right - 405
      {{400, 300}, {400, 300}, {924, 200}, {619, 199}}, // shown once already: a pixel up
      {{0, 0}, {400, 300}, {100, 700}, {100, 463}},
      {{0, 0}, {2000, 300}, {500, 100}, {-981, 100}},   // wider than the screen: the right edge wins
      {{0, 0}, {0, 300}, {-3, -3}, {5, 5}},
      {{600, 900}, {10, 10}, {1, 1}, {5, 5}},          // 600/300 = 2 past the left edge
  };
  for (const auto& row : table) {
    const POINT at = tarvhelp::PlaceAtCursor(row.window, row.page, row.cursor, work);
    EXPECT_EQ(at.x, row.at.x) << row.cursor.x;
    EXPECT_EQ(at.y, row.at.y) << row.cursor.y;
  }
}

TEST(HelpArguments, TextIsReadAsDecimalNumbersByValueNoneAsZero) {
  const struct {
    const wchar_t* text;
    int value;
  } decimals[] = {{L"400", 400}, {L"  +250px", 250}, {L"\t-12", -12}, {L"abc", 0}, {L"", 0}, {L"-", 0},
                  {L"300", 300}, {L" 1 2", 1}};
  for (const auto& row : decimals) EXPECT_EQ(tarvhelp::ReadDecimal(row.text), row.value) << row.value;
  EXPECT_EQ(tarvhelp::ReadDecimal(nullptr), 0);

  VARIANT text, number, real, byRef, empty, object, second;
  V_VT(&text) = VT_BSTR;
  V_BSTR(&text) = SysAllocString(L" 77 pixels");
  V_VT(&number) = VT_I4;
  V_I4(&number) = 400;
  V_VT(&real) = VT_R8;
  V_R8(&real) = 320.0;
  V_VT(&byRef) = VT_VARIANT | VT_BYREF;
  V_VARIANTREF(&byRef) = &number;
  VariantInit(&empty);
  V_VT(&object) = VT_DISPATCH;
  V_DISPATCH(&object) = nullptr;
  V_VT(&second) = VT_I4;
  V_I4(&second) = 9;
  const struct {
    const char* name;
    VARIANT* args;
    UINT count;
    int value;
  } table[] = {
      {"text", &text, 1, 77},   {"number", &number, 1, 400}, {"real", &real, 1, 320},
      {"by reference", &byRef, 1, 400}, {"empty", &empty, 1, 0}, {"object", &object, 1, 0},
      {"no argument", nullptr, 0, 0},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    DISPPARAMS params = {row.args, nullptr, row.count, 0};
    EXPECT_EQ(tarvhelp::FirstArgumentAsInt(params), row.value);
  }
  // Arguments arrive last first: the first is at the end of the array.
  VARIANT two[2] = {second, number};
  DISPPARAMS params = {two, nullptr, 2, 0};
  EXPECT_EQ(tarvhelp::FirstArgumentAsInt(params), 400);
  VariantClear(&text);
}

}  // namespace
