// An image in a device-independent bitmap section: loaded from PNG, BMP and
// the other formats of the system's imaging library (GDI+) or from a bitmap
// resource, or made empty; its bits can be read and written, and it draws
// itself alpha-blended when it has an alpha channel and copied otherwise.
// A 32-bit image keeps its colours as they are (not multiplied by alpha):
// drawing does the multiplying.
#pragma once

#include <windows.h>

#include "Afx.h"

class AFXLITE_API CImage {
 public:
  // Create's flag: a 32-bit image whose fourth byte is alpha.
  static constexpr DWORD createAlphaChannel = 0x01;

  CImage() = default;
  ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // A new image of that size; a negative height makes it top-down. The
  // bits start as zero.
  BOOL Create(int width, int height, int bitsPerPixel, DWORD flags = 0);
  // An image file: 32 bits with the file's alpha when it has an alpha
  // channel, 24 bits otherwise. E_FAIL when it cannot be read.
  HRESULT Load(const wchar_t* path);
  // A bitmap resource of the module, kept in its own depth.
  void LoadFromResource(HINSTANCE module, UINT id);
  void LoadFromResource(HINSTANCE module, const wchar_t* name);
  // A bitmap handle (a bottom-up section or a device-dependent bitmap).
  void Attach(HBITMAP bitmap);
  HBITMAP Detach();
  void Destroy();

  bool IsNull() const { return m_bitmap == nullptr; }
  operator HBITMAP() const { return m_bitmap; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetBPP() const { return m_bpp; }
  // Bytes from one row to the next, negative for a bottom-up image.
  int GetPitch() const { return m_pitch; }
  // The first byte of row 0 (the top row).
  void* GetBits() { return m_bits; }
  const void* GetBits() const { return m_bits; }
  void* GetPixelAddress(int x, int y);
  COLORREF GetPixel(int x, int y) const;
  void SetPixel(int x, int y, COLORREF colour);
  bool HasAlphaChannel() const { return m_hasAlpha; }
  // Whether Draw blends; only a 32-bit image can have alpha.
  void SetHasAlphaChannel(bool hasAlpha) { m_hasAlpha = hasAlpha && m_bpp == 32; }

  // A memory DC with the image selected, shared by nested calls; one
  // ReleaseDC for each GetDC.
  HDC GetDC() const;
  void ReleaseDC() const;

  // Blended by the alpha channel when there is one, else copied.
  BOOL Draw(HDC dc, int x, int y) const;
  BOOL Draw(HDC dc, const RECT& target) const;
  BOOL Draw(HDC dc, int x, int y, int width, int height, int xSource, int ySource, int widthSource,
            int heightSource) const;
  // Per-pixel alpha with the constant alpha on top (AC_SRC_ALPHA).
  BOOL AlphaBlend(HDC dc, int x, int y, BYTE alpha = 0xFF) const;
  BOOL AlphaBlend(HDC dc, const RECT& target, BYTE alpha = 0xFF) const;
  BOOL BitBlt(HDC dc, int x, int y, DWORD rop = SRCCOPY) const;
  BOOL StretchBlt(HDC dc, const RECT& target, DWORD rop = SRCCOPY) const;

 private:
  // topDown: the section was made with a negative height.
  void TakeSection(HBITMAP bitmap, bool topDown);
  // A premultiplied copy of the 32-bit image blended onto the DC.
  BOOL Blend(HDC dc, int x, int y, int width, int height, int xSource, int ySource, int widthSource,
             int heightSource, BYTE alpha) const;

  HBITMAP m_bitmap = nullptr;
  void* m_bits = nullptr;  // the top row
  int m_width = 0, m_height = 0, m_bpp = 0, m_pitch = 0;
  bool m_hasAlpha = false;
  mutable HDC m_dc = nullptr;
  mutable HGDIOBJ m_oldBitmap = nullptr;
  mutable int m_dcUses = 0;
};
