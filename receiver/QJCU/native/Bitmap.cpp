#include "Bitmap.h"

#include <cmath>
#include <cstring>
#include <map>

#include "Picture.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace Tarvello::Native::GdiPlus {

namespace {

std::map<UINT, GdiPlusBitmapCore*>& Cache() {
  static std::map<UINT, GdiPlusBitmapCore*> cache;
  return cache;
}

}  // namespace

GdiPlusBitmapCore::~GdiPlusBitmapCore() { Release(); }

void GdiPlusBitmapCore::Release() {
  delete picture_;
  picture_ = nullptr;
  if (block_) {
    ::GlobalUnlock(block_);
    ::GlobalFree(block_);
    block_ = nullptr;
  }
  if (gdiBitmap_) ::DeleteObject(gdiBitmap_);
  gdiBitmap_ = nullptr;
}

HRESULT GdiPlusBitmapCore::Load(UINT id, const wchar_t* type, HMODULE module) {
  Release();
  if (!module) module = reinterpret_cast<HMODULE>(&__ImageBase);
  cPicture* picture = nullptr;
  if (type == RT_BITMAP) {
    gdiBitmap_ = static_cast<HBITMAP>(
        ::LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!gdiBitmap_) return E_FAIL;
    picture = new cPicture(gdiBitmap_);
  } else {
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
    const DWORD size = found ? ::SizeofResource(module, found) : 0;
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes || size == 0) return E_FAIL;
    block_ = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block_) return E_FAIL;
    std::memcpy(::GlobalLock(block_), bytes, size);
    IStream* stream = nullptr;
    // The block stays the core's: GDI+ reads the picture from it later.
    if (::CreateStreamOnHGlobal(block_, FALSE, &stream) == S_OK) {
      picture = new cPicture(stream);
      stream->Release();
    }
  }
  if (!picture || !picture->isLoaded()) {
    delete picture;
    Release();
    return E_FAIL;
  }
  picture_ = picture;
  return S_OK;
}

HRESULT GdiPlusBitmapCore::GetSize(UINT* width, UINT* height) const {
  if (!width || !height) return E_INVALIDARG;
  if (!picture_) return E_FAIL;
  *width = static_cast<UINT>(picture_->getWidth());
  *height = static_cast<UINT>(picture_->getHeight());
  return S_OK;
}

HRESULT GdiPlusBitmapCore::DrawStretched(HDC dc, int x, int y, int width, int height, bool keepAspect) const {
  if (!picture_) return E_FAIL;
  if (keepAspect && picture_->getHeight() > 0) {
    const double r = static_cast<double>(picture_->getWidth()) / picture_->getHeight();
    if (r * height > width)
      height = static_cast<int>(std::floor(width / r));
    else
      width = static_cast<int>(std::floor(r * height));
  }
  picture_->render(dc, x, y, width, height);
  return S_OK;
}

HBITMAP GdiPlusBitmapCore::GetHBITMAP() const { return picture_ ? picture_->GetHBITMAP(0) : nullptr; }

GdiPlusBitmap::~GdiPlusBitmap() {
  if (!shared_) delete core_;
}

HRESULT GdiPlusBitmap::LoadPng(UINT id, HMODULE module) {
  auto& cache = Cache();
  auto it = cache.find(id);
  GdiPlusBitmapCore* core = nullptr;
  if (it != cache.end()) {
    core = it->second;
  } else {
    core = new GdiPlusBitmapCore;
    if (FAILED(core->Load(id, L"PNG", module))) {
      delete core;
      core = nullptr;
    } else {
      cache[id] = core;
    }
  }
  if (!shared_) delete core_;
  core_ = core;
  shared_ = true;
  return core_ ? S_OK : E_FAIL;
}

void ClearBitmapCache() {
  for (auto& [id, core] : Cache()) delete core;
  Cache().clear();
}

}  // namespace Tarvello::Native::GdiPlus
