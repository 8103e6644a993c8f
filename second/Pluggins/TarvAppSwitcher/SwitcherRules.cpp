#include "SwitcherRules.h"

namespace appswitcher {

InputAction DecideInput(const tarvtools::RawEvent& event) {
  using tarvtools::RawEvent;
  switch (event.kind) {
    case RawEvent::Keyboard:
      switch (event.virtualKey) {
        case VK_RETURN:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case 0xFF:
          return InputAction::None;
        default:
          return InputAction::End;
      }
    case RawEvent::Mouse:
      if (event.buttonFlags & RI_MOUSE_WHEEL)
        return event.buttonData <= 0x8000 ? InputAction::SelectAbove : InputAction::SelectBelow;
      if (event.buttonFlags == RI_MOUSE_LEFT_BUTTON_DOWN || event.buttonFlags == RI_MOUSE_LEFT_BUTTON_UP ||
          event.buttonFlags == RI_MOUSE_RIGHT_BUTTON_DOWN)
        return InputAction::EndUnlessInFront;
      return InputAction::None;
    default:
      return InputAction::None;
  }
}

int TitleGrowth(int titleWidth) { return titleWidth <= 400 ? titleWidth / 2 - 20 : titleWidth / 2 + 20; }

POINT PlaceAtCursor(SIZE dialog, POINT cursor, const RECT& work) {
  POINT at = {cursor.x - dialog.cx / 6, cursor.y - dialog.cy / 6};
  if (at.x < work.left)
    at.x = work.left + 5;
  else if (at.x + dialog.cx > work.right)
    at.x = work.right - dialog.cx - 5;
  if (at.y < work.top)
    at.y = work.top + 5;
  else if (at.y + dialog.cy > work.bottom)
    at.y = work.bottom - dialog.cy - 5;
  return at;
}

int WheelTarget(int selected, int count, InputAction action) {
  if (selected < 0) return selected;
  if (action == InputAction::SelectAbove && selected > 0) return selected - 1;
  if (action == InputAction::SelectBelow && selected + 1 < count) return selected + 1;
  return selected;
}

}  // namespace appswitcher
