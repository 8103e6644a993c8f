/*
 * Loads pictures from files or resources into a CImage and paints them, or turns them into bare
 * bitmap and icon handles. The plain holder keeps the image as loaded; the derived one copies it
 * pixel by pixel into a 32-bit image whose alpha byte is 0 or 255, and draws that with AlphaBlend.
 * File and bitmap resource loads share one copying step that ends in the colour key, while icons
 * take their transparency from the mask. The free functions at the end return handles that the
 * caller has to release.
 */
#include "ImgHolder.h"

#include <cstring>
#include <string>

#include "AfxGdi.h"
#include "PageFunctions.h"
#include "Picture.h"

namespace gearconsole {

bool CImgHolder::Load(const std::wstring& path) {
  // Size and image are cleared before the load, so a failure leaves nothing of the previous
  // picture behind.
  m_width = m_height = 0;
  m_image.Destroy();
  if (FAILED(m_image.Load(path.c_str()))) return false;
  m_width = m_image.GetWidth();
  m_height = m_image.GetHeight();
  return true;
}

void CImgHolder::Draw(HDC dc, const RECT& rect) {
  if (!m_image.IsNull()) m_image.Draw(dc, rect);
}

void CImgHolder::Draw(HDC dc, int x, int y) {
  if (!m_image.IsNull()) m_image.Draw(dc, x, y);
}

// ---------------------------------------------------------------------------
bool CImgHolder2::TakeColours(CImage& loaded) {
  const int width = loaded.GetWidth(), height = loaded.GetHeight();
  if (loaded.IsNull() || width <= 0 || height <= 0) return false;
  // The old picture goes only after the new one has proved usable, so a file that fails to load
  // leaves this holder as it was.
  m_image.Destroy();
  m_width = m_height = 0;
  if (!m_image.Create(width, -height, 32, CImage::createAlphaChannel)) return false;
  m_width = width;
  m_height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) m_image.SetPixel(x, y, loaded.GetPixel(x, y));
  ApplyColorKey();
  return true;
}

bool CImgHolder2::Load(const std::wstring& path) {
  CImage loaded;
  if (FAILED(loaded.Load(path.c_str()))) return false;
  return TakeColours(loaded);
}

bool CImgHolder2::LoadFromResource(UINT id) {
  const wchar_t* name = MAKEINTRESOURCEW(id);
  HINSTANCE module = AfxFindResourceHandle(name, reinterpret_cast<const wchar_t*>(RT_BITMAP));
  if (!module) return false;
  CImage loaded;
  loaded.LoadFromResource(module, id);
  return TakeColours(loaded);
}

void CImgHolder2::ApplyColorKey() {
  if (m_image.IsNull()) return;
  auto* corner = static_cast<BYTE*>(m_image.GetPixelAddress(0, 0));
  // The key is copied because the corner pixel matches itself and is zeroed first; comparing with
  // it in place would from then on look for black. The match is exact: with a corner of 255, 0,
  // 255 a pixel of 254, 0, 255 stays opaque.
  const BYTE key[3] = {corner[0], corner[1], corner[2]};
  for (int y = 0; y < m_height; ++y)
    for (int x = 0; x < m_width; ++x) {
      auto* p = static_cast<BYTE*>(m_image.GetPixelAddress(x, y));
      if (std::memcmp(p, key, 3) == 0)
        std::memset(p, 0, 4);
      else
        p[3] = 0xFF;
    }
}

bool CImgHolder2::LoadIcon(UINT id) {
  const wchar_t* name = MAKEINTRESOURCEW(id);
  HINSTANCE module = AfxFindResourceHandle(name, reinterpret_cast<const wchar_t*>(RT_GROUP_ICON));
  if (!module) return false;
  // Zero sizes without LR_DEFAULTSIZE give the size stored in the resource, not the system icon
  // size.
  auto icon = static_cast<HICON>(::LoadImageW(module, name, IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
  if (!icon) return false;
  HBITMAP maskBitmap = GetIconMaskBitmap(icon);
  HBITMAP colourBitmap = GetIconColorBitmap(icon);
  ::DestroyIcon(icon);
  bool done = false;
  if (maskBitmap && colourBitmap) {
    CImage mask, colour;
    mask.Attach(maskBitmap);
    colour.Attach(colourBitmap);
    // The two CImage objects now own the bitmaps and delete them, so the handles are cleared to
    // keep the DeleteObject calls below from freeing them again. Those calls serve the case where
    // just one bitmap was obtained.
    maskBitmap = colourBitmap = nullptr;
    const int width = colour.GetWidth(), height = colour.GetHeight();
    if (width > 0 && height > 0 && m_image.Create(width, -height, 32, CImage::createAlphaChannel)) {
      m_width = width;
      m_height = height;
      const COLORREF reference = mask.GetPixel(0, 0);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          if (mask.GetPixel(x, y) == reference) continue;  // stays all zero: transparent
          m_image.SetPixel(x, y, colour.GetPixel(x, y));
          static_cast<BYTE*>(m_image.GetPixelAddress(x, y))[3] = 0xFF;
        }
      done = true;
    }
  }
  if (maskBitmap) ::DeleteObject(maskBitmap);
  if (colourBitmap) ::DeleteObject(colourBitmap);
  return done;
}

void CImgHolder2::Draw(HDC dc, const RECT& rect) {
  if (!m_image.IsNull()) m_image.AlphaBlend(dc, rect, 0xFF);
}

void CImgHolder2::Draw(HDC dc, int x, int y) {
  if (!m_image.IsNull()) m_image.AlphaBlend(dc, x, y, 0xFF);
}

// ---------------------------------------------------------------------------
HBITMAP CreateBitmapFromImageFile(const std::wstring& path) {
  CImgHolder holder;
  if (!holder.Load(path)) return nullptr;
  // The image is selected into this DC, so the compatible bitmap takes its colour format; a new
  // memory DC would give a monochrome one.
  HDC imageDc = holder.Image().GetDC();
  HBITMAP bitmap = ::CreateCompatibleBitmap(imageDc, holder.Width(), holder.Height());
  if (bitmap) {
    HDC memory = ::CreateCompatibleDC(imageDc);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    holder.Draw(memory, 0, 0);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
  }
  holder.Image().ReleaseDC();
  return bitmap;
}

HBITMAP CreateBitmapFromImageOnColor(const std::wstring& path, COLORREF colour) {
  CImage probe;
  if (FAILED(probe.Load(path.c_str()))) return nullptr;
  const int width = probe.GetWidth(), height = probe.GetHeight();
  HDC screen = ::GetDC(nullptr);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  if (bitmap) {
    HDC memory = ::CreateCompatibleDC(screen);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    RECT all{0, 0, width, height};
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FillRect(memory, &all, brush);
    ::DeleteObject(brush);
    if (cPicture::Initialize()) {
      {
        // The inner block destroys the picture before DeInitialize ends the use of GDI+.
        cPicture picture(path);
        if (picture.isValid()) picture.render(memory, 0, 0);
      }
      cPicture::DeInitialize();
    }
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
  }
  ::ReleaseDC(nullptr, screen);
  return bitmap;
}

void GetBitmapSize(HBITMAP bitmap, int& width, int& height) {
  width = height = 0;
  BITMAP info{};
  if (bitmap && ::GetObjectW(bitmap, sizeof info, &info)) {
    width = info.bmWidth;
    height = info.bmHeight;
  }
}

HICON CreateIconFromBitmap(HBITMAP bitmap) {
  int width = 0, height = 0;
  GetBitmapSize(bitmap, width, height);
  if (width <= 0 || height <= 0) return nullptr;
  // A width of 16 takes one word, 2 bytes; 17 gives 32 / 16 = 2 words, 4 bytes.
  const int stride = ((width + 15) / 16) * 2;  // monochrome rows are word-aligned
  // A zero bit in an icon mask means opaque, so this mask hides nothing.
  std::string zeros(static_cast<size_t>(stride) * height, '\0');
  HBITMAP mask = ::CreateBitmap(width, height, 1, 1, zeros.data());
  if (!mask) return nullptr;
  return CreateIconFromBitmaps(bitmap, mask);
}

}  // namespace gearconsole
