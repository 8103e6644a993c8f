// Pictures stored as PNG (or BITMAP) resources, drawn through GDI+ (the
// OrnWnd picture class, compiled in), and the process-wide cache of the
// PNG pictures by resource id. User-interface thread only; GDI+ must be
// started before the first load.
#pragma once

#include <windows.h>

class cPicture;

namespace Tarvello::Native::GdiPlus {

class GdiPlusBitmapCore {
 public:
  GdiPlusBitmapCore() = default;
  virtual ~GdiPlusBitmapCore();
  GdiPlusBitmapCore(const GdiPlusBitmapCore&) = delete;
  GdiPlusBitmapCore& operator=(const GdiPlusBitmapCore&) = delete;

  // type RT_BITMAP, or a named type such as L"PNG"; module none: the module
  // holding this code. E_FAIL for a missing, empty or unreadable resource.
  HRESULT Load(UINT id, const wchar_t* type, HMODULE module = nullptr);
  HRESULT GetSize(UINT* width, UINT* height) const;
  // With keepAspect the picture fits the rectangle at its top left corner.
  HRESULT DrawStretched(HDC dc, int x, int y, int width, int height, bool keepAspect) const;
  // A new GDI bitmap of the picture on transparent black, owned by the
  // caller; none when nothing is loaded.
  HBITMAP GetHBITMAP() const;
  bool Loaded() const { return picture_ != nullptr; }

 private:
  void Release();

  HBITMAP gdiBitmap_ = nullptr;
  cPicture* picture_ = nullptr;
  HGLOBAL block_ = nullptr;
};

class GdiPlusBitmap {
 public:
  GdiPlusBitmap() = default;
  virtual ~GdiPlusBitmap();
  GdiPlusBitmap(const GdiPlusBitmap&) = delete;
  GdiPlusBitmap& operator=(const GdiPlusBitmap&) = delete;

  // The cached core of that PNG resource (loaded on first request): 0, or
  // E_FAIL when there is none.
  HRESULT LoadPng(UINT id, HMODULE module = nullptr);
  GdiPlusBitmapCore* Core() const { return core_; }

 private:
  GdiPlusBitmapCore* core_ = nullptr;
  bool shared_ = true;
};

// Deletes every cached core; bitmaps still pointing at one are not drawn
// afterwards.
void ClearBitmapCache();

}  // namespace Tarvello::Native::GdiPlus
