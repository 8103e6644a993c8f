// The arithmetic of an on-screen message: its colour text, the meter's
// segments, the window's size and the rectangles inside it, and where the
// window goes in the work area.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tarvosd {

// "RGB(r,g,b)" as red | green << 8 | blue << 16; what is not read counts as
// 0, only the low 8 bits of each number are used.
COLORREF ParseColour(const std::wstring& text);
// The text colour of a message: white for an empty text or one that parses
// to 0.
COLORREF MessageColour(const std::wstring& text);

// The font height a message asks for: below 1 the default 30, never above it.
int MessageFontHeight(int requested);
// A maximum below 0 counts as 0 (no meter); a value above it is lowered to it.
void ClampMeter(int& value, int& maximum);

enum Segment { kSegmentLeft, kSegmentMiddle, kSegmentFullEnd, kSegmentNotFullEnd };
// The meter's segments, left to right.
std::vector<Segment> MeterSegments(int value, int maximum);

struct LayoutInput {
  RECT workArea;
  bool hasText;
  SIZE text;         // measured extent; 0 by 0 without a text
  int fontHeight;    // the requested height, at most 30
  bool hasPicture;
  SIZE picture;      // 0 by 0 when it could not be loaded
  bool meter;        // maximum above 0
  SIZE meterBackground;
  bool smallScreen;  // kept from earlier messages
};

struct Layout {
  int width, height, fontHeight;
  RECT text, picture;
  int meterX, meterY;
  int meterWidth;  // the background's drawn width
  bool smallScreen;
};

Layout Arrange(const LayoutInput& in);

struct Placement {
  float horizontalPercent = 50.0f;
  float verticalMargin = 10.0f;
};
// The primary monitor's work area.
RECT ReadWorkArea();
POINT PlaceWindow(int position, int width, int height, const RECT& workArea, const Placement& placement = {});

// The folder and the file name joined by one backslash.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);

}  // namespace tarvosd
