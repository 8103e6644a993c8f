#include "AfxImage.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// GDI+ for the image loader, started on first use and kept for the
// process (shutting it down from a static destructor or a DLL's detach is
// not allowed).
bool StartGdiplus() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    started = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  });
  return started;
}

}  // namespace

CImage::~CImage() { Destroy(); }

void CImage::TakeSection(HBITMAP bitmap, bool topDown) {
  m_bitmap = bitmap;
  DIBSECTION section{};
  if (::GetObjectW(bitmap, sizeof section, &section) == sizeof section) {
    m_width = section.dsBm.bmWidth;
    m_height = section.dsBm.bmHeight;
    m_bpp = section.dsBm.bmBitsPixel;
    const int stride = section.dsBm.bmWidthBytes;
    auto* first = static_cast<BYTE*>(section.dsBm.bmBits);
    // The section's header does not tell the orientation on every system.
    if (!topDown && section.dsBmih.biHeight > 0) {  // bottom-up: row 0 is the last in memory
      m_bits = first + static_cast<ptrdiff_t>(stride) * (m_height - 1);
      m_pitch = -stride;
    } else {
      m_bits = first;
      m_pitch = stride;
    }
    return;
  }
  BITMAP plain{};
  ::GetObjectW(bitmap, sizeof plain, &plain);
  m_width = plain.bmWidth;
  m_height = plain.bmHeight;
  m_bpp = plain.bmBitsPixel;
  m_bits = nullptr;
  m_pitch = 0;
}

BOOL CImage::Create(int width, int height, int bitsPerPixel, DWORD flags) {
  Destroy();
  if (width <= 0 || height == 0) return FALSE;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return FALSE;
  TakeSection(bitmap, height < 0);
  m_hasAlpha = bitsPerPixel == 32 && (flags & createAlphaChannel) != 0;
  return TRUE;
}

HRESULT CImage::Load(const wchar_t* path) {
  Destroy();
  if (!path || !StartGdiplus()) return E_FAIL;
  Gdiplus::Bitmap source(path, FALSE);
  if (source.GetLastStatus() != Gdiplus::Ok) return E_FAIL;
  const int width = static_cast<int>(source.GetWidth()), height = static_cast<int>(source.GetHeight());
  if (width <= 0 || height <= 0) return E_FAIL;
  const bool alpha = Gdiplus::IsAlphaPixelFormat(source.GetPixelFormat()) != FALSE;
  if (!Create(width, -height, alpha ? 32 : 24, alpha ? createAlphaChannel : 0)) return E_FAIL;
  Gdiplus::BitmapData data{};
  data.Width = static_cast<UINT>(width);
  data.Height = static_cast<UINT>(height);
  data.Stride = m_pitch;
  data.PixelFormat = alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
  data.Scan0 = m_bits;
  Gdiplus::Rect whole(0, 0, width, height);
  if (source.LockBits(&whole, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf, data.PixelFormat,
                      &data) != Gdiplus::Ok) {
    Destroy();
    return E_FAIL;
  }
  source.UnlockBits(&data);
  return S_OK;
}

void CImage::LoadFromResource(HINSTANCE module, const wchar_t* name) {
  Destroy();
  auto bitmap = static_cast<HBITMAP>(::LoadImageW(module, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (bitmap) TakeSection(bitmap, false);
}

void CImage::LoadFromResource(HINSTANCE module, UINT id) { LoadFromResource(module, MAKEINTRESOURCEW(id)); }

void CImage::Attach(HBITMAP bitmap) {
  Destroy();
  if (bitmap) TakeSection(bitmap, false);
}

HBITMAP CImage::Detach() {
  while (m_dcUses > 0) ReleaseDC();
  HBITMAP bitmap = m_bitmap;
  m_bitmap = nullptr;
  m_bits = nullptr;
  m_width = m_height = m_bpp = m_pitch = 0;
  m_hasAlpha = false;
  return bitmap;
}

void CImage::Destroy() {
  if (HBITMAP bitmap = Detach()) ::DeleteObject(bitmap);
}

void* CImage::GetPixelAddress(int x, int y) {
  if (!m_bits || x < 0 || y < 0 || x >= m_width || y >= m_height) return nullptr;
  return static_cast<BYTE*>(m_bits) + static_cast<ptrdiff_t>(m_pitch) * y + (x * m_bpp) / 8;
}

COLORREF CImage::GetPixel(int x, int y) const {
  const BYTE* p = static_cast<const BYTE*>(const_cast<CImage*>(this)->GetPixelAddress(x, y));
  if (p && (m_bpp == 24 || m_bpp == 32)) return RGB(p[2], p[1], p[0]);
  if (m_bitmap == nullptr) return CLR_INVALID;
  HDC dc = GetDC();
  const COLORREF colour = ::GetPixel(dc, x, y);
  ReleaseDC();
  return colour;
}

void CImage::SetPixel(int x, int y, COLORREF colour) {
  BYTE* p = static_cast<BYTE*>(GetPixelAddress(x, y));
  if (p && (m_bpp == 24 || m_bpp == 32)) {
    p[0] = GetBValue(colour);
    p[1] = GetGValue(colour);
    p[2] = GetRValue(colour);
    return;
  }
  if (m_bitmap == nullptr) return;
  HDC dc = GetDC();
  ::SetPixel(dc, x, y, colour);
  ReleaseDC();
}

HDC CImage::GetDC() const {
  if (!m_bitmap) return nullptr;
  if (m_dcUses++ == 0) {
    m_dc = ::CreateCompatibleDC(nullptr);
    m_oldBitmap = ::SelectObject(m_dc, m_bitmap);
  }
  return m_dc;
}

void CImage::ReleaseDC() const {
  if (m_dcUses <= 0 || --m_dcUses > 0) return;
  ::SelectObject(m_dc, m_oldBitmap);
  ::DeleteDC(m_dc);
  m_dc = nullptr;
  m_oldBitmap = nullptr;
}

BOOL CImage::Blend(HDC dc, int x, int y, int width, int height, int xSource, int ySource, int widthSource,
                   int heightSource, BYTE alpha) const {
  // The blend wants each colour already multiplied by its alpha.
  CImage premultiplied;
  if (!m_bits || !premultiplied.Create(m_width, -m_height, 32)) return FALSE;
  for (int row = 0; row < m_height; ++row) {
    const BYTE* from = static_cast<const BYTE*>(m_bits) + static_cast<ptrdiff_t>(m_pitch) * row;
    BYTE* to = static_cast<BYTE*>(premultiplied.m_bits) + static_cast<ptrdiff_t>(premultiplied.m_pitch) * row;
    for (int column = 0; column < m_width; ++column, from += 4, to += 4) {
      const unsigned a = from[3];
      for (int i = 0; i < 3; ++i) to[i] = static_cast<BYTE>((from[i] * a + 127) / 255);
      to[3] = from[3];
    }
  }
  HDC source = premultiplied.GetDC();
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
  const BOOL done = ::AlphaBlend(dc, x, y, width, height, source, xSource, ySource, widthSource, heightSource, blend);
  premultiplied.ReleaseDC();
  return done;
}

BOOL CImage::Draw(HDC dc, int x, int y, int width, int height, int xSource, int ySource, int widthSource,
                  int heightSource) const {
  if (!m_bitmap || !dc) return FALSE;
  if (m_hasAlpha) return Blend(dc, x, y, width, height, xSource, ySource, widthSource, heightSource, 0xFF);
  HDC source = GetDC();
  BOOL done;
  if (width == widthSource && height == heightSource) {
    done = ::BitBlt(dc, x, y, width, height, source, xSource, ySource, SRCCOPY);
  } else {
    const int oldMode = ::SetStretchBltMode(dc, COLORONCOLOR);
    done = ::StretchBlt(dc, x, y, width, height, source, xSource, ySource, widthSource, heightSource, SRCCOPY);
    ::SetStretchBltMode(dc, oldMode);
  }
  ReleaseDC();
  return done;
}

BOOL CImage::Draw(HDC dc, int x, int y) const { return Draw(dc, x, y, m_width, m_height, 0, 0, m_width, m_height); }

BOOL CImage::Draw(HDC dc, const RECT& target) const {
  return Draw(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, 0, 0, m_width,
              m_height);
}

BOOL CImage::AlphaBlend(HDC dc, int x, int y, BYTE alpha) const {
  return AlphaBlend(dc, RECT{x, y, x + m_width, y + m_height}, alpha);
}

BOOL CImage::AlphaBlend(HDC dc, const RECT& target, BYTE alpha) const {
  if (!m_bitmap || !dc) return FALSE;
  const int width = target.right - target.left, height = target.bottom - target.top;
  if (m_bpp == 32) return Blend(dc, target.left, target.top, width, height, 0, 0, m_width, m_height, alpha);
  HDC source = GetDC();
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, 0};
  const BOOL done = ::AlphaBlend(dc, target.left, target.top, width, height, source, 0, 0, m_width, m_height, blend);
  ReleaseDC();
  return done;
}

BOOL CImage::BitBlt(HDC dc, int x, int y, DWORD rop) const {
  if (!m_bitmap || !dc) return FALSE;
  HDC source = GetDC();
  const BOOL done = ::BitBlt(dc, x, y, m_width, m_height, source, 0, 0, rop);
  ReleaseDC();
  return done;
}

BOOL CImage::StretchBlt(HDC dc, const RECT& target, DWORD rop) const {
  if (!m_bitmap || !dc) return FALSE;
  HDC source = GetDC();
  const BOOL done = ::StretchBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top,
                                 source, 0, 0, m_width, m_height, rop);
  ReleaseDC();
  return done;
}
