// The switcher's bitmap: a device-independent bitmap of 16 (5-5-5) or 32
// bits per pixel, top row first, whose pixels live in a mapped temporary
// file of its own; other depths fall back to a bitmap compatible with the
// screen. Copies, stretches, downscales, shaded and tinted fills, and the
// snapshot of a window (from the capture cache when it holds one).
#pragma once

#include <windows.h>

#include "StdStr.h"

namespace taskhop {

class ZBufferList;

class WindowPicture {
 public:
  WindowPicture() = default;
  explicit WindowPicture(int bitsPerPixel) : bitsPerPixel(bitsPerPixel) {}
  ~WindowPicture() { Release(); }
  WindowPicture(const WindowPicture&) = delete;
  WindowPicture& operator=(const WindowPicture&) = delete;

  // The folder of the pictures' files, with a trailing backslash.
  static CStdStr<wchar_t> TempFolder();
  static void DeleteTempFiles();

  // Makes the file and a mapping of at least bytes; a larger need replaces
  // the mapping (the bitmap must be gone by then).
  void EnsureTempMapping(SIZE_T bytes);
  void Create();
  void Resize(int width, int height, int bitsPerPixel);
  void Release();

  void CopyTo(WindowPicture& target, int x, int y);
  void DrawTo(HDC dc, int x, int y);
  void StretchTo(WindowPicture& target, int left, int top, int right, int bottom);
  void FillDarkGray();
  void ScaleFrom(WindowPicture& source, int width, int height);
  void CaptureBlank(HWND window);
  // The rectangle the canvas takes as the window's place.
  RECT Snapshot(HWND window, bool minimised, const CStdStr<wchar_t>& title, bool noTitleBand);

  void ShadeRect(const ZBufferList& zbuffer, int depth, int x, int y, int w, int h, float topLeft, float topRight,
                 float bottomLeft, float bottomRight);
  void TintRect(const ZBufferList& zbuffer, const unsigned char (*table)[256][4], int depth, int x, int y, int w,
                int h, float topLeft, float topRight, float bottomLeft, float bottomRight);

  // A memory device context with the bitmap selected, for drawing into it;
  // the caller deletes it with EndDraw.
  HDC BeginDraw();
  void EndDraw(HDC dc);
  // The pixel at (x, y) as 0x00RRGGBB (16 and 32 bits only).
  COLORREF PixelRgb(int x, int y) const;

  wchar_t filePath[512] = {};
  HBITMAP bitmap = nullptr;
  int width = -1, height = -1;
  int rowStride = 0;
  unsigned char* bits = nullptr;
  int bitsPerPixel = -1;
  bool created = false;
  HANDLE file = nullptr, mapping = nullptr;
  void* view = nullptr;
  SIZE_T mappingSize = 0;

 private:
  void DeleteBitmap();
  void StretchSoftware(WindowPicture& target, int x0, int y0, int x1, int y1);
  template <class Kernel>
  void Fill(const ZBufferList& zbuffer, int depth, int x, int y, int w, int h, float tl, float tr, float bl, float br,
            Kernel kernel);
  void DrawTitleBand(const CStdStr<wchar_t>& text);
};

// The screen's bits per pixel.
int ScreenBitsPerPixel();

}  // namespace taskhop
