// The arithmetic of automatic scrolling around an anchor, shared by the
// handlers that scroll by it: the speed level of a cursor coordinate, the
// direction of the cursor against a square around the anchor, the pacing of
// timer ticks, and the messages of one step.
#pragma once

#include <windows.h>

namespace orn {

// Levels 1 to 5 (5: within 20 pixels of the window's edge on that side);
// low and high are the top window's edges on the axis.
int AutoScrollSpeedLevel(int cursor, int anchor, int low, int high);
// 0 none, 1 left, 2 down, 3 right, 4 up, 5 up-right, 6 up-left,
// 7 down-right, 8 down-left; a cursor at exactly (0, 0) has none.
int AutoScrollDirection(POINT cursor, POINT anchor, int deadZone);
// Whether this tick scrolls: every (5 - level) ticks by the larger level,
// 5 counting as 4; the counter then advances, from 999 back to 1.
bool AutoScrollTickDue(int& tick, int verticalLevel, int horizontalLevel);
// One step on an axis: the code (SB_THUMBPOSITION to 32767 or to the bar's
// minimum at level 5), then SB_ENDSCROLL, both with the bar as second
// parameter, to the target; nothing without a target and bar.
void AutoScrollPostStep(UINT message, HWND target, HWND bar, int level, bool forward, int code, int minimum);
// The cursor one pixel right and back, so that a replaced shape shows.
void NudgeCursor();

}  // namespace orn
