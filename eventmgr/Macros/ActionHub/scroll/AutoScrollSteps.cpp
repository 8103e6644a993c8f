#include "AutoScrollSteps.h"

#include <algorithm>

namespace orn {

int AutoScrollSpeedLevel(int c, int a, int low, int high) {
  if (c < a) {
    if (c - 20 < low) return 5;
    if (c > a - 100) return 1;
    if (c > a - 200) return 2;
    return c <= a - 250 ? 4 : 3;
  }
  if (c + 20 > high) return 5;
  if (c < a + 100) return 1;
  if (c < a + 200) return 2;
  return c >= a + 250 ? 4 : 3;
}

int AutoScrollDirection(POINT cursor, POINT anchor, int deadZone) {
  if (cursor.x == 0 && cursor.y == 0) return 0;
  const bool left = cursor.x < anchor.x - deadZone, right = cursor.x > anchor.x + deadZone;
  const bool up = cursor.y < anchor.y - deadZone, down = cursor.y > anchor.y + deadZone;
  if (up && right) return 5;
  if (up && left) return 6;
  if (down && right) return 7;
  if (down && left) return 8;
  if (left) return 1;
  if (right) return 3;
  if (up) return 4;
  if (down) return 2;
  return 0;
}

bool AutoScrollTickDue(int& tick, int verticalLevel, int horizontalLevel) {
  int m = std::max(verticalLevel, horizontalLevel);
  if (m == 5) m = 4;
  const bool due = m >= 1 && m <= 4 && tick % (5 - m) == 0;
  tick = tick >= 999 ? 1 : tick + 1;
  return due;
}

void AutoScrollPostStep(UINT message, HWND target, HWND bar, int level, bool forward, int code, int minimum) {
  if (!target && !bar) return;
  const LPARAM lParam = reinterpret_cast<LPARAM>(bar);
  WPARAM wParam = static_cast<WPARAM>(code);
  if (level == 5) wParam = MAKEWPARAM(SB_THUMBPOSITION, forward ? 0x7FFF : (minimum & 0xFFFF));
  PostMessageW(target, message, wParam, lParam);
  PostMessageW(target, message, SB_ENDSCROLL, lParam);
}

void NudgeCursor() {
  mouse_event(MOUSEEVENTF_MOVE, 1, 0, 0, 0);
  mouse_event(MOUSEEVENTF_MOVE, static_cast<DWORD>(-1), 0, 0, 0);
}

}  // namespace orn
