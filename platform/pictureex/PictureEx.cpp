#include "PictureEx.h"

#include <objidl.h>
#include <gdiplus.h>

namespace {

constexpr UINT_PTR kFrameTimer = 1;
// The property of a GIF's frame delays, in hundredths of a second.
constexpr PROPID kFrameDelay = 0x5100;

}  // namespace

CPictureEx::~CPictureEx() { UnLoad(); }

BOOL CPictureEx::Load(HINSTANCE instance, const wchar_t* name, const wchar_t* type) {
  UnLoad();
  HRSRC found = ::FindResourceW(instance, name, type);
  const DWORD bytes = found ? ::SizeofResource(instance, found) : 0;
  const void* data = bytes ? ::LockResource(::LoadResource(instance, found)) : nullptr;
  if (!data) return FALSE;
  // GDI+ reads the stream again for each frame: it owns a copy.
  block_ = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!block_) return FALSE;
  memcpy(::GlobalLock(block_), data, bytes);
  ::GlobalUnlock(block_);
  IStream* stream = nullptr;
  if (FAILED(::CreateStreamOnHGlobal(block_, FALSE, &stream))) {
    UnLoad();
    return FALSE;
  }
  image_ = Gdiplus::Bitmap::FromStream(stream);
  stream->Release();
  if (!image_ || image_->GetLastStatus() != Gdiplus::Ok) {
    UnLoad();
    return FALSE;
  }
  size_ = SIZE{static_cast<LONG>(image_->GetWidth()), static_cast<LONG>(image_->GetHeight())};
  GUID dimension = Gdiplus::FrameDimensionTime;
  UINT frames = image_->GetFrameCount(&dimension);
  if (frames == 0) frames = 1;
  delays_.assign(frames, 100);
  const UINT propertyBytes = image_->GetPropertyItemSize(kFrameDelay);
  if (propertyBytes >= sizeof(Gdiplus::PropertyItem)) {
    std::vector<BYTE> buffer(propertyBytes);
    auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
    if (image_->GetPropertyItem(kFrameDelay, propertyBytes, item) == Gdiplus::Ok) {
      const auto* hundredths = static_cast<const UINT*>(item->value);
      const UINT count = item->length / sizeof(UINT);
      for (UINT i = 0; i < frames && i < count; ++i) delays_[i] = hundredths[i] < 2 ? 100 : hundredths[i] * 10;
    }
  }
  frame_ = 0;
  if (m_hWnd) {
    SetWindowPos(nullptr, 0, 0, size_.cx, size_.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate();
  }
  return TRUE;
}

BOOL CPictureEx::Draw() {
  if (!image_ || !m_hWnd) return FALSE;
  Stop();
  ShowFrame(0);
  if (delays_.size() > 1) {
    playing_ = true;
    ::SetTimer(m_hWnd, kFrameTimer, delays_[0], nullptr);
  }
  return TRUE;
}

void CPictureEx::Stop() {
  if (playing_ && m_hWnd) ::KillTimer(m_hWnd, kFrameTimer);
  playing_ = false;
}

void CPictureEx::UnLoad() {
  Stop();
  delete image_;
  image_ = nullptr;
  if (block_) ::GlobalFree(block_);
  block_ = nullptr;
  delays_.clear();
  size_ = SIZE{0, 0};
  frame_ = 0;
}

void CPictureEx::ShowFrame(int frame) {
  frame_ = frame;
  GUID dimension = Gdiplus::FrameDimensionTime;
  if (delays_.size() > 1) image_->SelectActiveFrame(&dimension, static_cast<UINT>(frame));
  Invalidate(FALSE);
}

void CPictureEx::Paint(HDC dc) {
  if (!image_) return;
  Gdiplus::Graphics graphics(dc);
  graphics.DrawImage(image_, 0, 0, static_cast<INT>(size_.cx), static_cast<INT>(size_.cy));
}

LRESULT CPictureEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kFrameTimer) {
    if (!playing_ || !image_) return 0;
    const int next = (frame_ + 1) % static_cast<int>(delays_.size());
    ShowFrame(next);
    ::SetTimer(m_hWnd, kFrameTimer, delays_[static_cast<size_t>(next)], nullptr);
    return 0;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    Paint(dc);
    ::EndPaint(m_hWnd, &paint);
    return 0;
  }
  if (message == WM_ERASEBKGND) return TRUE;
  if (message == WM_DESTROY) Stop();
  return CStatic::WindowProc(message, wParam, lParam);
}
