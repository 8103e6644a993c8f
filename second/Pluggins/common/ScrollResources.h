// The resources the older scroll plug-ins carry (the same ids in each):
// cursors 101 to 112 and the anchor marks 113 to 115, and which of them a
// run shows.
#pragma once

namespace pluggins {

// Resource ids of the library (cursors 101 to 112, bitmaps 113 to 115).
enum GlideResource {
  kZoneBoth = 102,
  kCursorLeft = 103,
  kCursorRight = 104,
  kZoneHorizontal = 105,
  kCursorUp = 106,
  kCursorUpRight = 107,
  kCursorUpLeft = 108,
  kCursorDown = 109,
  kCursorDownRight = 110,
  kCursorDownLeft = 111,
  kZoneVertical = 112,
  kMarkBoth = 113,
  kMarkHorizontal = 114,
  kMarkVertical = 115,
};
// The anchor-zone cursor and the mark of axes 1 (vertical), 2, 3 (both).
int AnchorZoneCursor(int axes);
int AnchorMark(int axes);
// The cursor of a direction (AutoScrollDirection's codes) restricted to the
// axes; no direction: the anchor-zone cursor.
int DirectionCursor(int direction, int axes);

}  // namespace pluggins
