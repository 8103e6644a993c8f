#include "OsdLayout.h"

#include <cstdio>

namespace tarvosd {

namespace {
constexpr int kBaseWidth = 276, kBaseHeight = 212;
constexpr int kMargin = 20, kBottomMargin = 16;
}  // namespace

COLORREF ParseColour(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(size > 0 ? static_cast<size_t>(size) : 1, '\0');
  if (size > 0) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), size, nullptr, nullptr);
  unsigned int red = 0, green = 0, blue = 0;
  sscanf(narrow.c_str(), "RGB(%u,%u,%u)", &red, &green, &blue);
  return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}

COLORREF MessageColour(const std::wstring& text) {
  const COLORREF colour = text.empty() ? 0 : ParseColour(text);
  return colour ? colour : 0xFFFFFF;
}

int MessageFontHeight(int requested) {
  constexpr int kDefaultHeight = 30;
  return requested < 1 ? kDefaultHeight : requested < kDefaultHeight ? requested : kDefaultHeight;
}

void ClampMeter(int& value, int& maximum) {
  if (maximum < 0) maximum = 0;
  if (value > maximum) value = maximum;
}

std::vector<Segment> MeterSegments(int value, int maximum) {
  std::vector<Segment> segments;
  if (value >= 1) segments.push_back(kSegmentLeft);
  for (int i = 0; i < value - 2; ++i) segments.push_back(kSegmentMiddle);
  if (value == maximum)
    segments.push_back(kSegmentFullEnd);
  else if (value >= 2)
    segments.push_back(kSegmentNotFullEnd);
  return segments;
}

Layout Arrange(const LayoutInput& in) {
  Layout out{};
  const bool hasText = in.hasText;
  const int tw = in.text.cx, th = in.text.cy;
  int w = kBaseWidth, h = kBaseHeight, f = in.fontHeight;
  bool small = in.smallScreen;
  if (hasText && tw > w) f -= 4;
  const int ww = in.workArea.right - in.workArea.left;
  if (ww >= 1480 && ww <= 1680) {
    if (tw > w) f -= 1;
    w = static_cast<int>(w * 0.9);
    h = static_cast<int>(h * 0.9);
    small = true;
    if (hasText) f -= 4;
  }
  // A text wider than the window on a screen up to 1480 wide takes the
  // font nine sizes down: four for the width, one here, four for the small
  // screen.
  if (ww <= 1480) {
    if (tw > w) {
      w = static_cast<int>(w * 0.9);
      f -= 1;
    } else {
      h = static_cast<int>(h * 0.8);
    }
    small = true;
    if (hasText) f -= 4;
  }
  if (w < tw) w = tw + 5;

  int y;
  if (tw > 0) {
    out.text = {kMargin, h - kBottomMargin - th, w - kMargin, h - kBottomMargin};
    y = h - kBottomMargin - th;
  } else {
    y = h - kBottomMargin;
  }
  if (in.meter) {
    const int bw = in.meterBackground.cx, bh = in.meterBackground.cy;
    out.meterWidth = w < bw ? static_cast<int>(bw * 0.7) : bw;
    out.meterX = (w - out.meterWidth) / 2;
    if (out.meterX < 0) out.meterX = (w - out.meterWidth) / 3;
    out.meterY = tw > 0 ? y - bh - kMargin : y - bh;
    y = out.meterY;
  } else {
    y -= kMargin;
  }
  if (in.hasPicture) {
    int iw = in.picture.cx, ih = in.picture.cy;
    if (small) {
      iw = static_cast<int>(iw * 0.8);
      ih = static_cast<int>(ih * 0.8);
      y += 8;
    }
    out.picture.left = (w - iw) / 2;
    out.picture.top = y - ih - kMargin;
    out.picture.right = out.picture.left + iw;
    out.picture.bottom = y - kMargin;
  }
  out.width = w;
  out.height = h;
  out.fontHeight = f;
  out.smallScreen = small;
  return out;
}

RECT ReadWorkArea() {
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

POINT PlaceWindow(int position, int w, int h, const RECT& work, const Placement& placement) {
  const double horizontal = placement.horizontalPercent, margin = placement.verticalMargin;
  const float centredX = static_cast<float>(horizontal / 100.0 * (work.right - w - work.left));
  const float middleY = static_cast<float>((work.bottom / 2 - h / 2) * (100.0 - margin) / 100.0);
  float x = centredX, y = 0;
  switch (position) {
    case 0: y = static_cast<float>((100.0 - margin) / 100.0 * (work.bottom - h)); break;
    case 1: y = middleY; break;
    case 2: y = static_cast<float>((margin + 100.0) / 100.0 * (h / 2 + work.top)); break;
    case 3:
      x = static_cast<float>(w * 0.1);
      y = middleY;
      break;
    case 4:
      x = static_cast<float>((work.right - w) * (100.0 - margin) / 100.0);
      y = middleY;
      break;
    default: break;
  }
  return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && folder.back() == L'\\') return folder + name;
  return folder + L"\\" + name;
}

}  // namespace tarvosd
