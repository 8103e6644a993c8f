#include "WindowTile.h"

#include <algorithm>
#include <cstdlib>

#include "Settings.h"
#include "Spans.h"
#include "WindowPicture.h"

namespace taskhop {

RECT& CanvasRect() {
  static RECT rect{};
  return rect;
}

WindowTile::WindowTile(Canvas* owner, HWND handle, const WINDOWPLACEMENT& place, const CStdStr<wchar_t>& text,
                       const CStdStr<wchar_t>& windowClass, int bitsPerPixel)
    : canvas(owner), title(text), className(windowClass), window(handle), placement(place) {
  GetWindowRect(window, &windowRect);
  if (_wcsicmp(className.c_str(), L"Shell_TrayWnd") == 0)
    kind = 0;
  else if (_wcsicmp(className.c_str(), L"Progman") == 0)
    kind = 1;
  else if (_wcsicmp(className.c_str(), L"Desktop") == 0)
    kind = 2;
  fixed = kind <= 2;
  picture = new WindowPicture(bitsPerPixel);
  minimised = placement.showCmd == SW_SHOWMINIMIZED || placement.showCmd == SW_MINIMIZE;
  Settings* settings = Settings::Instance();
  if (!settings->printWindowAvailable)
    picture->CaptureBlank(window);
  else if (kind != 1)
    windowRect = picture->Snapshot(window, minimised, title, false);
  else if (settings->windowsVersion6)
    picture->Snapshot(window, minimised, title, true);
  else
    picture->CaptureBlank(window);
  scaledPictures.push_back({picture, picture, picture->width, picture->height});
  homeRect = currentRect = startRect = targetRect = windowRect;
  shown = kind == 3;
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromRect(&windowRect, MONITOR_DEFAULTTOPRIMARY), &info);
  workArea = info.rcWork;
}

WindowTile::~WindowTile() {
  for (Scaled& entry : scaledPictures) delete entry.scaled;
  scaledPictures.clear();
}

void WindowTile::SetHomeRect(int left, int top, int right, int bottom) { homeRect = {left, top, right, bottom}; }

void WindowTile::Interpolate(double x) {
  auto edge = [x](LONG start, LONG target) { return static_cast<LONG>((target - start) * x + start); };
  currentRect.left = edge(startRect.left, targetRect.left);
  currentRect.top = edge(startRect.top, targetRect.top);
  currentRect.right = edge(startRect.right, targetRect.right);
  currentRect.bottom = edge(startRect.bottom, targetRect.bottom);
  highlight = (targetHighlight - startHighlight) * x + startHighlight;
}

RECT WindowTile::ZoomRect(const RECT& bounds) const {
  const int h = homeRect.right - homeRect.left;
  const int w = windowRect.right - windowRect.left;
  double factor;
  if (h * 1.2 <= w) {
    factor = 1.2;
  } else {
    factor = h ? static_cast<double>(w) / h : 1.1;
    if (factor < 1.1) factor = 1.1;
  }
  int newWidth = static_cast<int>(h * factor), newHeight;
  if (newWidth > w) {
    newWidth = w;
    newHeight = windowRect.bottom - windowRect.top;
  } else {
    newHeight = static_cast<int>((homeRect.bottom - homeRect.top) * factor);
  }
  int left = (homeRect.left + homeRect.right) / 2 - newWidth / 2;
  int top = (homeRect.top + homeRect.bottom) / 2 - newHeight / 2;
  if (left < bounds.left) left = bounds.left;
  if (top < bounds.top) top = bounds.top;
  if (left + newWidth > bounds.right) left = bounds.right - newWidth;
  if (top + newHeight > bounds.bottom) top = bounds.bottom - newHeight;
  return {left, top, left + newWidth, top + newHeight};
}

void WindowTile::SetZoomTarget(const RECT& bounds) { targetRect = ZoomRect(bounds); }

void WindowTile::PrepareScaledPictures() {
  if (!shown) return;
  const RECT z = ZoomRect({-10000, -10000, 10000, 10000});
  auto* zoomed = new WindowPicture();
  zoomed->ScaleFrom(*picture, z.right - z.left, z.bottom - z.top);
  scaledPictures.push_front({picture, zoomed, z.right - z.left, z.bottom - z.top});
  scaledPictures.push_front(
      {picture, nullptr, homeRect.right - homeRect.left, homeRect.bottom - homeRect.top});
}

WindowPicture* WindowTile::PictureForWidth(int width) {
  Scaled* best = nullptr;
  long long bound = 2000000000;
  for (Scaled& entry : scaledPictures) {
    const long long difference = std::llabs(static_cast<long long>(entry.width) - width);
    if (difference < bound) {
      bound = difference;
      best = &entry;
    }
  }
  if (!best) return nullptr;
  if (!best->scaled) {
    best->scaled = new WindowPicture();
    best->scaled->ScaleFrom(*best->source, best->width, best->height);
  }
  return best->scaled;
}

void WindowTile::Draw(ZBufferList& zbuffer, int depth, WindowPicture& frame) {
  WindowPicture* p = PictureForWidth(currentRect.right - currentRect.left);
  if (!p) return;
  const int ox = CanvasRect().left, oy = CanvasRect().top;
  if (shown) {
    p->StretchTo(frame, currentRect.left - ox, currentRect.top - oy, currentRect.right - ox, currentRect.bottom - oy);
    DrawHighlight(zbuffer, depth, frame);
  }
  if (fixed) {
    if (p->bitsPerPixel == 16 || p->bitsPerPixel == 32)
      p->StretchTo(frame, currentRect.left - ox, currentRect.top - oy,
                   currentRect.left - ox + (windowRect.right - windowRect.left),
                   currentRect.top - oy + (windowRect.bottom - windowRect.top));
    else
      p->CopyTo(frame, currentRect.left - ox, currentRect.top - oy);
  }
  zbuffer.AddRect(currentRect.left - ox, currentRect.top - oy, currentRect.right - ox, currentRect.bottom - oy, depth);
}

void WindowTile::DrawHighlight(ZBufferList& zbuffer, int depth, WindowPicture& frame) {
  if (highlight > 0.9) return;
  const int ox = CanvasRect().left, oy = CanvasRect().top;
  const LONG left = currentRect.left, top = currentRect.top, right = currentRect.right, bottom = currentRect.bottom;
  const int b = std::min<int>({4, right - left, bottom - top});
  const auto* table = RemapManager::Instance().tint;
  const float v = static_cast<float>(highlight);
  frame.TintRect(zbuffer, table, depth, left - ox, top - oy, b, bottom - top, v, v, v, v);
  frame.TintRect(zbuffer, table, depth, right - ox - b, top - oy, b, bottom - top, v, v, v, v);
  frame.TintRect(zbuffer, table, depth, left + b - ox, top - oy, right - left - b, b, v, v, v, v);
  frame.TintRect(zbuffer, table, depth, left + b - ox, bottom - oy - b, right - left - b, b, v, v, v, v);
}

void WindowTile::DrawShadow(ZBufferList& zbuffer, int depth, WindowPicture& frame, int w) {
  const int ox = CanvasRect().left, oy = CanvasRect().top;
  const LONG left = currentRect.left, top = currentRect.top, right = currentRect.right, bottom = currentRect.bottom;
  frame.ShadeRect(zbuffer, depth, left - ox - w, top + w - oy, w, bottom - top - w, 1.0f, 0.5f, 1.0f, 0.5f);
  frame.ShadeRect(zbuffer, depth, right - ox, top + w - oy, w, bottom - top - w, 0.5f, 1.0f, 0.5f, 1.0f);
  frame.ShadeRect(zbuffer, depth, left - ox, bottom - oy, right - left, w, 0.5f, 0.5f, 1.0f, 1.0f);
  frame.ShadeRect(zbuffer, depth, left - ox - w, bottom - oy, w, w, 1.0f, 0.5f, 1.0f, 1.0f);
  frame.ShadeRect(zbuffer, depth, right - ox, bottom - oy, w, w, 0.5f, 1.0f, 1.0f, 1.0f);
}

}  // namespace taskhop
