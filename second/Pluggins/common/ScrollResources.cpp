#include "ScrollResources.h"

namespace pluggins {

int AnchorZoneCursor(int axes) {
  return axes == 1 ? kZoneVertical : axes == 2 ? kZoneHorizontal : kZoneBoth;
}

int AnchorMark(int axes) { return axes == 1 ? kMarkVertical : axes == 2 ? kMarkHorizontal : kMarkBoth; }

int DirectionCursor(int direction, int axes) {
  auto up = [](int d) { return d == 4 || d == 5 || d == 6; };
  auto down = [](int d) { return d == 2 || d == 7 || d == 8; };
  auto left = [](int d) { return d == 1 || d == 6 || d == 8; };
  auto right = [](int d) { return d == 3 || d == 5 || d == 7; };
  if (axes == 1) direction = up(direction) ? 4 : down(direction) ? 2 : 0;
  if (axes == 2) direction = left(direction) ? 1 : right(direction) ? 3 : 0;
  static const int kCursors[9] = {0,        kCursorLeft,      kCursorDown,     kCursorRight,   kCursorUp,
                                  kCursorUpRight, kCursorUpLeft, kCursorDownRight, kCursorDownLeft};
  return direction >= 1 && direction <= 8 ? kCursors[direction] : AnchorZoneCursor(axes);
}

}  // namespace pluggins
