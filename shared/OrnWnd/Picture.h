// Images drawn through GDI+ (with the process-wide start of GDI+), and the
// one default dialog font.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Afx.h"
#include "OrnWndApi.h"
#include "StdStr.h"

class ORNWND_API cPicture {
 public:
  // GDI+ for the process: one DeInitialize per successful Initialize.
  static bool Initialize();
  static void DeInitialize();

  // A file that cannot be read still gives an image, of size 0 by 0. The
  // flags have no effect.
  explicit cPicture(const CStdStr<wchar_t>& path);
  cPicture(const CStdStr<wchar_t>& path, bool flag1, bool flag2);
  // The image the stream holds (read at once; the caller keeps the stream's
  // memory alive as long as the picture, as GDI+ may read it again).
  explicit cPicture(IStream* stream);
  // A copy of a GDI bitmap's image.
  explicit cPicture(HBITMAP bitmap);
  cPicture(const cPicture& other);
  cPicture& operator=(const cPicture& other);
  virtual ~cPicture();

  bool isValid() const { return m_pImage != nullptr; }
  // An image that could be read.
  bool isLoaded() const { return m_pImage && m_pImage->GetLastStatus() == Gdiplus::Ok; }
  int getWidth() const;
  int getHeight() const;
  int GetWidth() const { return getWidth(); }
  int GetHeight() const { return getHeight(); }
  CSize GetImageSize() const { return m_size; }
  void calcSize();

  void rotateBy90();
  void rotateBy270();

  // A new bitmap of the image on opaque black, owned by the caller; null
  // without an image.
  operator HBITMAP() const;
  // The same on a background of that ARGB colour.
  HBITMAP GetHBITMAP(Gdiplus::ARGB background) const;
  int SelectRealizePalette(HWND window);

  // Where render(dc, rect, keepAspect, enlarge) draws.
  Gdiplus::RectF getRenderRect(CRect rect, bool keepAspect, bool enlarge) const;

  void render(HDC dc, int x, int y, int width, int height);
  void render(HDC dc, int x, int y);
  void render(HDC dc, RECT rect, bool keepAspect, bool enlarge);
  // Pixels of exactly the transparent colour are left out.
  void render(HDC dc, RECT rect, COLORREF transparent, bool keepAspect, bool enlarge);

 protected:
  void Draw(HDC dc, const Gdiplus::RectF& target, const Gdiplus::ImageAttributes* attributes);

  Gdiplus::Bitmap* m_pImage = nullptr;
  CSize m_size;

  static ULONG_PTR s_token;
  static int s_useCount;
};

class ORNWND_API CDefFont {
 public:
  // The stock GUI font, with the face "MS Shell Dlg 2" for "MS Shell Dlg"
  // on NT 5 and later; made on first use.
  static CFont* GetDefaultFont();

  static CFont s_defFont;
};
