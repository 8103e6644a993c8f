// Image holders for the bars, the breadcrumb and the sliders, and the
// functions that turn image files into plain bitmaps and icons for list and
// combo controls.
#pragma once

#include <string>

#include "AfxImage.h"

namespace gearconsole {

// One image as it was loaded.
class CImgHolder {
 public:
  CImgHolder() = default;
  explicit CImgHolder(const std::wstring& path) { Load(path); }
  CImgHolder(const CImgHolder&) = delete;
  CImgHolder& operator=(const CImgHolder&) = delete;
  virtual ~CImgHolder() = default;

  // False, the holder empty, when the file cannot be read.
  virtual bool Load(const std::wstring& path);
  // Stretched into the rectangle (blended when the image has alpha).
  virtual void Draw(HDC dc, const RECT& rect);
  // In its own size at x, y.
  virtual void Draw(HDC dc, int x, int y);

  bool IsEmpty() const { return m_image.IsNull(); }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  CImage& Image() { return m_image; }

 protected:
  CImage m_image;
  int m_width = 0, m_height = 0;
};

// What it loads becomes 32 bits with alpha: the colour of the top-left
// pixel transparent (all four bytes 0), every other pixel opaque.
class CImgHolder2 : public CImgHolder {
 public:
  CImgHolder2() = default;

  bool Load(const std::wstring& path) override;
  void Draw(HDC dc, const RECT& rect) override;
  void Draw(HDC dc, int x, int y) override;
  // A bitmap resource of the program.
  virtual bool LoadFromResource(UINT id);
  // An icon resource in its own size: transparent where its mask equals the
  // mask's top-left pixel.
  virtual bool LoadIcon(UINT id);

  void ApplyColorKey();

 private:
  // The loaded image's colours into a new 32-bit image, then the key.
  bool TakeColours(CImage& loaded);
};

// The file drawn on a new bitmap of its size; none when it cannot be read.
HBITMAP CreateBitmapFromImageFile(const std::wstring& path);
// The file drawn through GDI+ over the colour (soft edges blended); none when
// it cannot be read.
HBITMAP CreateBitmapFromImageOnColor(const std::wstring& path, COLORREF colour);
// An icon, opaque everywhere, of the bitmap (deleted with its mask).
HICON CreateIconFromBitmap(HBITMAP bitmap);
void GetBitmapSize(HBITMAP bitmap, int& width, int& height);

}  // namespace gearconsole
