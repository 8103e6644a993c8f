// A window's client pixels as painted, read through its device context:
// only what lies on the screen is painted, so tests keep the window inside
// the display.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace zephtest {

class WindowPixels {
 public:
  explicit WindowPixels(HWND window) {
    RECT client;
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
    RECT client;
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    width_ = client.right;
    height_ = client.bottom;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width_, height_);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width_, height_, screen, origin.x, origin.y, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width_, -height_, 1, 32, BI_RGB};
    std::vector<DWORD> bits(static_cast<size_t>(width_) * height_);
    GetDIBits(memory, bitmap, 0, height_, bits.data(), &info, DIB_RGB_COLORS);
    for (DWORD bgr : bits) pixels_.push_back(RGB(GetBValue(bgr), GetGValue(bgr), GetRValue(bgr)));
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
  }
  COLORREF At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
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
  // A portable pixmap of what was read, for looking at.
  void Save(const std::wstring& path) const {
    std::string bytes = "P6\n" + std::to_string(width_) + " " + std::to_string(height_) + "\n255\n";
    for (COLORREF c : pixels_)
      bytes += {static_cast<char>(GetRValue(c)), static_cast<char>(GetGValue(c)), static_cast<char>(GetBValue(c))};
    WriteFileBytes(path, bytes);
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<COLORREF> pixels_;
};

}  // namespace zephtest
