// A window's client pixels as painted, read through its device context:
// only what lies on the screen is painted, so tests keep the window inside
// the display.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DesktopKit.h"
#include "TestSupport.h"

namespace zephtest {

class WindowPixels {
 public:
  explicit WindowPixels(HWND window) {
    RECT client{};  // empty for a window that has gone
    GetClientRect(window, &client);
    width_ = client.right;
    height_ = client.bottom;
    HDC dc = GetDC(window);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) pixels_.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
    ReleaseDC(window, dc);
  }
  // The same read from the screen where the client area lies, for a window
  // of another process.
  struct FromScreen {};
  WindowPixels(HWND window, FromScreen) {
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    HDC screen = GetDC(nullptr);
    Copy(window, screen, origin);
    ReleaseDC(nullptr, screen);
  }
  // The whole window, its caption and frame included, as the screen shows it.
  struct WithFrame {};
  WindowPixels(HWND window, WithFrame) {
    RECT frame{};  // empty for a window that has gone
    GetWindowRect(window, &frame);
    HDC screen = GetDC(nullptr);
    Copy(screen, {frame.left, frame.top}, frame.right - frame.left, frame.bottom - frame.top);
    ReleaseDC(nullptr, screen);
  }
  // The window's own drawing (as GetPixel reads it) copied in one step.
  struct Copied {};
  WindowPixels(HWND window, Copied) {
    HDC dc = GetDC(window);
    Copy(window, dc, {0, 0});
    ReleaseDC(window, dc);
  }
  // A drawing into a white bitmap of that size, not on any window.
  struct Drawn {};
  WindowPixels(int width, int height, const std::function<void(HDC)>& draw, Drawn) : width_(width), height_(height) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    draw(dc);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels_.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // CLR_INVALID outside the pixels (a window gone has none): a test reads a
  // wrong colour there, never past the end.
  COLORREF At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
    return pixels_[static_cast<size_t>(y) * width_ + x];
  }
  // Pixels of `colour` inside and outside a rectangle.
  std::pair<int, int> Count(COLORREF colour, const RECT& inside) const {
    int in = 0, out = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (At(x, y) == colour)
          (x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom ? in : out)++;
    return {in, out};
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The pixels as 0xAARRGGBB, opaque, row by row from the top (what
  // WriteImageFile takes).
  std::vector<uint32_t> Argb() const {
    std::vector<uint32_t> argb;
    argb.reserve(pixels_.size());
    for (COLORREF c : pixels_)
      argb.push_back(0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
    return argb;
  }
  // A portable pixmap of what was read, for looking at.
  void Save(const std::wstring& path) const {
    std::string bytes = "P6\n" + std::to_string(width_) + " " + std::to_string(height_) + "\n255\n";
    for (COLORREF c : pixels_)
      bytes += {static_cast<char>(GetRValue(c)), static_cast<char>(GetGValue(c)), static_cast<char>(GetBValue(c))};
    WriteFileBytes(path, bytes);
  }

 private:
  // The client area's size of pixels from `source` at `origin`.
  void Copy(HWND window, HDC source, POINT origin) {
    RECT client{};  // empty for a window that has gone
    GetClientRect(window, &client);
    Copy(source, origin, client.right, client.bottom);
  }
  void Copy(HDC source, POINT origin, int width, int height) {
    width_ = width;
    height_ = height;
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateCompatibleBitmap(source, width_, height_);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width_, height_, source, origin.x, origin.y, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width_, -height_, 1, 32, BI_RGB};
    std::vector<DWORD> bits(static_cast<size_t>(width_) * height_);
    GetDIBits(memory, bitmap, 0, height_, bits.data(), &info, DIB_RGB_COLORS);
    for (DWORD bgr : bits) pixels_.push_back(RGB(GetBValue(bgr), GetGValue(bgr), GetRValue(bgr)));
    DeleteObject(bitmap);
    DeleteDC(memory);
  }

  int width_ = 0, height_ = 0;
  std::vector<COLORREF> pixels_;
};

// Where a flat colour lies among the pixels: the bounding box of its
// pixels and how many there are.
struct ColourBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
  bool Found(int atLeast = 100) const { return count >= atLeast; }
  POINT Centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
  bool Overlaps(const ColourBox& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};
inline std::map<COLORREF, ColourBox> ColourBoxes(const WindowPixels& pixels, std::initializer_list<COLORREF> colours) {
  std::map<COLORREF, ColourBox> boxes;
  for (COLORREF c : colours) boxes[c];
  for (int y = 0; y < pixels.Height(); ++y)
    for (int x = 0; x < pixels.Width(); ++x) {
      auto it = boxes.find(pixels.At(x, y));
      if (it == boxes.end()) continue;
      ColourBox& b = it->second;
      b.left = std::min(b.left, x);
      b.top = std::min(b.top, y);
      b.right = std::max(b.right, x + 1);
      b.bottom = std::max(b.bottom, y + 1);
      ++b.count;
    }
  return boxes;
}

// The window's place on the screen once it holds still: two reads agree,
// and go on agreeing for `spanMs`, longer than the animation that is to end
// (an animation's thread that does not run for a while would otherwise pass
// for one that has ended); `ready` (when given) holds of the pixels too.
// This thread's messages are pumped meanwhile. Read: the part of the window
// read (its client area, or WindowPixels::WithFrame).
template <typename Read = WindowPixels::FromScreen>
inline WindowPixels StillScreen(HWND window, const std::function<bool(const WindowPixels&)>& ready = {},
                                DWORD spanMs = 600) {
  std::optional<WindowPixels> last, now;
  double since = 0;
  PumpUntil([&] {
    now.emplace(window, Read{});
    bool same = last.has_value() && now->Width() == last->Width() && now->Height() == last->Height();
    for (int y = 0; same && y < now->Height(); y += 3)
      for (int x = 0; same && x < now->Width(); x += 3) same = now->At(x, y) == last->At(x, y);
    if (!same) since = PreciseMs();
    last = now;
    return same && PreciseMs() - since >= spanMs && (!ready || ready(*now));
  });
  return *now;
}

}  // namespace zephtest
