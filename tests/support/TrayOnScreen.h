// A notification icon on the screen: Wine's standalone tray window (class
// "__winex11_standalone_tray", at the screen's top left, shown while it
// holds icons) read through a capture of the screen, where pixels of the
// icon's own colours are in it, and the icon clicked with real input.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

#include "RealInput.h"
#include "TestSupport.h"

namespace zephtest {

// A 16 x 16 icon file (an OEM tray icon of a test's own), its left half
// one colour and its right half the other.
inline std::string TwoColourIcon(COLORREF left, COLORREF right) {
  std::string pixels, mask(16 * 4, '\0');
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const COLORREF c = x < 8 ? left : right;
      pixels += {static_cast<char>(GetBValue(c)), static_cast<char>(GetGValue(c)), static_cast<char>(GetRValue(c)),
                 static_cast<char>(0xFF)};
    }
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = 16;
  header.biHeight = 32;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biSizeImage = static_cast<DWORD>(pixels.size() + mask.size());
  const std::string image = std::string(reinterpret_cast<const char*>(&header), sizeof header) + pixels + mask;
  const WORD dir[3] = {0, 1, 1};
  struct {
    BYTE w, h, colours, reserved;
    WORD planes, bits;
    DWORD bytes, offset;
  } entry = {16, 16, 0, 0, 1, 32, static_cast<DWORD>(image.size()), 6 + 16};
  return std::string(reinterpret_cast<const char*>(dir), 6) + std::string(reinterpret_cast<const char*>(&entry), 16) +
         image;
}

struct IconOnScreen {
  bool shown = false;
  POINT centre = {};
  long pixels = 0;  // of the colours looked for
};

// shown: more than minimum pixels of the colours (a 16 or 32 pixel icon
// shows a good part of its picture).
inline IconOnScreen FindTrayIcon(std::initializer_list<COLORREF> colours, long minimum = 40) {
  IconOnScreen out;
  HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
  if (!tray || !IsWindowVisible(tray)) return out;
  // Wine moves the icons after one was removed without painting them at
  // their new places: they are painted (on the tray's thread) first.
  RedrawWindow(tray, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT r = {};
  GetWindowRect(tray, &r);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  long sx = 0, sy = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = GetPixel(memory, x, y);
      for (COLORREF wanted : colours)
        if (c == wanted) {
          sx += x;
          sy += y;
          ++out.pixels;
          break;
        }
    }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  out.shown = out.pixels > minimum;
  if (out.pixels) out.centre = {r.left + sx / out.pixels, r.top + sy / out.pixels};
  return out;
}

// The icon drawn in these colours clicked as a user's mouse does (how: the
// secondary button, a double click; its place is the icon's), once it
// shows in the tray.
inline ::testing::AssertionResult ClickTrayIcon(std::initializer_list<COLORREF> colours, ClickHow how = {}) {
  IconOnScreen icon;
  if (!WaitFor([&] { return (icon = FindTrayIcon(colours)).shown; }))
    return ::testing::AssertionFailure() << "the icon is not in the tray";
  HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
  if (!tray) return ::testing::AssertionFailure() << "no tray window";
  POINT at = icon.centre;
  ScreenToClient(tray, &at);
  how.at = at;
  return ClickControl(tray, how);
}

// The one icon in the tray clicked where the shell shows it (Wine's window
// for it), whatever its picture: a product's own icon.
inline ::testing::AssertionResult ClickShownTrayIcon(bool right) {
  HWND icon = nullptr;
  if (!WaitFor([&] {
        HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
        icon = tray && IsWindowVisible(tray) ? FindWindowExW(tray, nullptr, L"__winex11_tray_icon", nullptr) : nullptr;
        return icon && IsWindowVisible(icon);
      }))
    return ::testing::AssertionFailure() << "no icon in the tray";
  ClickHow how;
  how.right = right;
  return ClickControl(icon, how);
}

// The first item of the pop-up menu that shows (a tray icon's), clicked.
inline ::testing::AssertionResult ClickFirstMenuItem() {
  HWND menu = nullptr;
  if (!WaitFor([&] { return (menu = FindWindowW(L"#32768", nullptr)) != nullptr && IsWindowVisible(menu); }))
    return ::testing::AssertionFailure() << "no menu shows";
  ClickHow how;
  how.at = POINT{24, 8};
  return ClickControl(menu, how);
}

}  // namespace zephtest
