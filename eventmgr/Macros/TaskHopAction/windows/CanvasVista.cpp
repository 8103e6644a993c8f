#include "CanvasVista.h"

#include <algorithm>

#include "AppSwitchHandler.h"
#include "Dwm.h"
#include "Module.h"
#include "OverlayWindow.h"
#include "Settings.h"
#include "SwitchableWindow.h"
#include "TileLayout.h"

namespace taskhop {

namespace {

constexpr DWORD kAllProperties = DWM_TNP_RECTDESTINATION | DWM_TNP_OPACITY | DWM_TNP_VISIBLE;  // 13

void SetDelta(LONG (&delta)[4], const RECT& from, const RECT& to) {
  delta[0] = to.left - from.left;
  delta[1] = to.top - from.top;
  delta[2] = to.right - from.right;
  delta[3] = to.bottom - from.bottom;
}

RECT Along(const RECT& from, const LONG (&delta)[4], double x, int sign) {
  return {from.left + sign * static_cast<LONG>(delta[0] * x), from.top + sign * static_cast<LONG>(delta[1] * x),
          from.right + sign * static_cast<LONG>(delta[2] * x), from.bottom + sign * static_cast<LONG>(delta[3] * x)};
}

// Right and bottom edges past the bounds move the rectangle back by the
// overshoot; then the left and top edges are held at the bounds, the
// rectangle keeping its size where it still fits and ending at the far
// bound where it does not.
RECT KeepInBounds(RECT r, const RECT& bounds) {
  if (r.right > bounds.right) {
    r.left -= r.right - bounds.right;
    r.right = bounds.right;
  }
  if (r.bottom > bounds.bottom) {
    r.top -= r.bottom - bounds.bottom;
    r.bottom = bounds.bottom;
  }
  if (r.left < bounds.left) {
    r.right = std::min(bounds.right, r.right + (bounds.left - r.left));
    r.left = bounds.left;
  }
  if (r.top < bounds.top) {
    r.bottom = std::min(bounds.bottom, r.bottom + (bounds.top - r.top));
    r.top = bounds.top;
  }
  return r;
}

RECT Enlarged(const RECT& r) {
  const LONG dx = (r.right - r.left) / 10, dy = (r.bottom - r.top) / 10;
  return {r.left - dx, r.top - dy, r.right + dx, r.bottom + dy};
}

}  // namespace

RECT& CompositionCanvasRect() {
  static RECT rect{};
  return rect;
}

// --- WindowThumbnail -------------------------------------------------------

WindowThumbnail::WindowThumbnail(HWND handle, HWND canvasWindow) : window(handle) {
  wchar_t text[261] = {};
  GetWindowTextW(window, text, 261);
  title = text;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(window, &placement);
  start = target = placement.rcNormalPosition;
  maximised = placement.flags == WPF_RESTORETOMAXIMIZED &&
              (placement.showCmd == SW_SHOWMINIMIZED || placement.showCmd == SW_SHOWMAXIMIZED);
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  bounds = {left + 4, top + 4, left + 4 + width - 8, top + 4 + height - 8};
  Register(canvasWindow, start, 210);
  SIZE size{start.right - start.left, start.bottom - start.top};
  if (thumbnail) Dwm().queryThumbnailSourceSize(thumbnail, &size);
  Unregister();
  start.right = start.left + size.cx;
  start.bottom = start.top + size.cy;
  target = KeepInBounds(start, bounds);
  start = target;
}

WindowThumbnail::~WindowThumbnail() { Unregister(); }

void WindowThumbnail::Register(HWND canvasWindow, const RECT& destination, BYTE opacity) {
  Unregister();
  if (FAILED(Dwm().registerThumbnail(canvasWindow, window, &thumbnail))) thumbnail = nullptr;
  properties = {};
  properties.dwFlags = kAllProperties;
  properties.rcDestination = destination;
  properties.opacity = opacity;
  properties.fVisible = TRUE;
  if (thumbnail) Dwm().updateThumbnailProperties(thumbnail, &properties);
}

void WindowThumbnail::Unregister() {
  if (thumbnail) Dwm().unregisterThumbnail(thumbnail);
  thumbnail = nullptr;
}

void WindowThumbnail::MoveTo(const RECT& destination) {
  properties.dwFlags = DWM_TNP_RECTDESTINATION;
  properties.rcDestination = destination;
  if (thumbnail) Dwm().updateThumbnailProperties(thumbnail, &properties);
}

// --- ThumbnailFade ---------------------------------------------------------

bool ThumbnailFade::Step(DWORD now, OverlayWindow* band) {
  const bool running = now < endTick;
  const double x = running ? static_cast<double>(now - startTick) / (endTick - startTick) : 1.0;
  properties.dwFlags = DWM_TNP_RECTDESTINATION | DWM_TNP_OPACITY;
  properties.opacity = static_cast<BYTE>(startOpacity + static_cast<int>(opacityChange * x));
  last = KeepInBounds(Along(start, delta, x, 1), bounds);
  properties.rcDestination = last;
  if (thumbnail) Dwm().updateThumbnailProperties(thumbnail, &properties);
  if (running) {
    if (band) band->HideBand();
    return false;
  }
  if (opacityChange <= 0 || !IsWindow(window) || !IsWindowVisible(window)) return true;
  if (band) {
    const LONG lastHeight = last.bottom - last.top;
    const LONG sourceWidth = source.right - source.left, sourceHeight = source.bottom - source.top;
    RECT at{};
    at.left = last.left;
    at.right = at.left + (sourceHeight ? lastHeight * sourceWidth / sourceHeight : 0);
    at.top = last.top + (lastHeight - 50 > 0 ? (lastHeight - 50) / 2 : 0);
    at.bottom = at.top + 50;
    band->ShowAt(at, title);
  }
  return true;
}

// --- ThumbnailSet ----------------------------------------------------------

ThumbnailSet::ThumbnailSet() {
  taskbar = FindWindowW(L"Shell_TrayWnd", L"");
  desktop = GetDesktopWindow();
}

ThumbnailSet::~ThumbnailSet() { ReleaseAll(); }

void ThumbnailSet::ReleaseAll() {
  for (ThumbnailFade* fade : fading) delete fade;
  fading.clear();
  delete zoom;
  zoom = nullptr;
  for (WindowThumbnail* thumbnail : thumbnails) delete thumbnail;
  thumbnails.clear();
  hoverIndex = -1;
}

bool ThumbnailSet::Accepts(HWND window, HWND titleBandWindow) const {
  if (window == canvasWindow || !IsWindowVisible(window) || window == taskbar || window == desktop ||
      window == titleBandWindow)
    return false;
  const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  if ((GetWindow(window, GW_OWNER) && !(exStyle & WS_EX_APPWINDOW)) || (exStyle & WS_EX_TOOLWINDOW)) return false;
  bool selfElevated = false;
  Settings::IsProcessElevated(GetCurrentProcess(), selfElevated);
  if (!selfElevated && IsWindowProcessElevated(window)) return false;
  Settings* settings = Settings::Instance();
  if (settings->IsFrontApplicationOnly() && !settings->GetFrontProcessName().empty()) {
    CStdStr<wchar_t> name;
    return ProcessNameOfWindow(window, name) && EqualNoCase(name.c_str(), settings->GetFrontProcessName().c_str());
  }
  return true;
}

bool ThumbnailSet::Populate(HWND titleBandWindow) {
  std::vector<HWND> windows;
  EnumWindows(
      [](HWND window, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  for (HWND window : windows)
    if (Accepts(window, titleBandWindow)) thumbnails.insert(thumbnails.begin(), new WindowThumbnail(window, canvasWindow));
  if (thumbnails.empty()) return false;
  Layout();
  StartAnimation(kOpening);
  return true;
}

void ThumbnailSet::Layout() {
  RECT area{};
  GetWindowRect(GetDesktopWindow(), &area);
  const int W = area.right - area.left - 8, H = area.bottom - area.top - 8;
  TileLayout layout(W, H);
  auto& elements = layout.Rectangles();
  for (WindowThumbnail* t : thumbnails) {
    const int w = t->start.right - t->start.left, h = t->start.bottom - t->start.top;
    const int boundsWidth = t->bounds.right - t->bounds.left, boundsHeight = t->bounds.bottom - t->bounds.top;
    elements.push_back({nullptr, boundsWidth / 2 - w / 2, boundsHeight / 2 - h / 2, w, h, {0, 0, W, H}});
  }
  while (layout.Relax()) {
    // Elements under a tenth of the area in a direction never shrink; once
    // none can, the overlap that is left stays.
    bool shrunk = false;
    for (LayoutRect& e : elements) {
      if (e.w < 0.1 * W || e.h < 0.1 * H) continue;
      const int w = static_cast<int>(e.w * 0.98), h = static_cast<int>(e.h * 0.98);
      e.x = e.x + e.w / 2 - w / 2;
      e.y = e.y + e.h / 2 - h / 2;
      e.w = w;
      e.h = h;
      shrunk = true;
    }
    if (!shrunk) break;
  }
  for (size_t i = 0; i < thumbnails.size(); ++i) {
    WindowThumbnail* t = thumbnails[i];
    const LayoutRect& e = elements[i];
    t->target = {e.x, e.y, e.x + e.w, e.y + e.h};
    SetDelta(t->delta, t->start, t->target);
    t->Register(canvasWindow, t->start, 210);
  }
}

void ThumbnailSet::StartAnimation(int kind) {
  startTick = Now();
  duration = 400 + 50 * std::max(0, static_cast<int>(thumbnails.size()) - 6);
  endTick = startTick + duration;
  animationKind |= kind;
}

bool ThumbnailSet::Step(OverlayWindow* band) {
  const DWORD now = Now();
  if (!animationKind) {
    if (zoom) zoom->Step(now, band);
    for (auto it = fading.begin(); it != fading.end();) {
      if ((*it)->Step(now, band)) {
        delete *it;
        it = fading.erase(it);
      } else {
        ++it;
      }
    }
    return false;
  }
  if (now >= endTick) {
    if (animationKind & kOpening) {
      for (WindowThumbnail* t : thumbnails) t->MoveTo(t->target);
      animationKind &= ~kOpening;
    }
    if (animationKind & kClosing) {
      for (WindowThumbnail* t : thumbnails) t->MoveTo(t->start);
      ReleaseAll();
      animationKind &= ~kClosing;
    }
    return true;
  }
  const double x = static_cast<double>(now - startTick) / duration;
  for (WindowThumbnail* t : thumbnails) {
    const RECT at = (animationKind & kClosing) ? Along(t->target, t->delta, x, -1) : Along(t->start, t->delta, x, 1);
    t->MoveTo(at);
  }
  return false;
}

int ThumbnailSet::HitTest(int x, int y) const {
  for (size_t i = 0; i < thumbnails.size(); ++i) {
    const RECT& r = thumbnails[i]->target;
    if (x > r.left && x < r.right && y > r.top && y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}

void ThumbnailSet::Click(int x, int y) {
  if (animationKind) return;
  int i = HitTest(x, y);
  if (i < 0 && !thumbnails.empty()) {
    const HWND front = Settings::Instance()->GetFrontWindow();
    for (size_t k = 0; k < thumbnails.size(); ++k)
      if (thumbnails[k]->window == front) i = static_cast<int>(k);
  }
  if (i >= 0) {
    WindowThumbnail* t = thumbnails[i];
    t->target = Enlarged(t->target);
    SetDelta(t->delta, t->start, t->target);
    SetForegroundWindow(t->window);
    if (GetWindowLongPtrW(t->window, GWL_STYLE) & WS_MINIMIZE) ShowWindow(t->window, SW_RESTORE);
    const BYTE opacity = t->properties.opacity;
    // Registered again, it lies on top of the others.
    t->Register(canvasWindow, t->target, opacity ? opacity : 210);
    for (ThumbnailFade* fade : fading)
      if (fade->window == t->window) fade->thumbnail = t->thumbnail;
    if (zoom && zoom->window == t->window) zoom->thumbnail = t->thumbnail;
  }
  StartAnimation(kClosing);
}

ThumbnailFade* ThumbnailSet::MakeFade(WindowThumbnail& t, const RECT& from, int fromOpacity, const RECT& to,
                                      int toOpacity) const {
  auto* fade = new ThumbnailFade();
  fade->properties = t.properties;
  fade->thumbnail = t.thumbnail;
  fade->title = t.title;
  fade->window = t.window;
  fade->startTick = Now();
  fade->endTick = fade->startTick + 500;
  fade->startOpacity = fromOpacity;
  fade->opacityChange = toOpacity - fromOpacity;
  fade->start = from;
  SetDelta(fade->delta, from, to);
  fade->last = to;
  fade->bounds = t.bounds;
  fade->source = t.start;
  fade->maximised = t.maximised;
  return fade;
}

void ThumbnailSet::Hover(int x, int y) {
  if (animationKind) return;
  const int c = HitTest(x, y);
  if (c == hoverIndex) return;
  if (hoverIndex >= 0 && hoverIndex < static_cast<int>(thumbnails.size()) && zoom) {
    WindowThumbnail& p = *thumbnails[hoverIndex];
    fading.push_back(MakeFade(p, zoom->last, zoom->properties.opacity, p.target, 220));
    delete zoom;
    zoom = nullptr;
  }
  if (c >= 0) {
    WindowThumbnail& l = *thumbnails[c];
    ThumbnailFade* f = nullptr;
    for (auto it = fading.begin(); it != fading.end(); ++it)
      if ((*it)->window == l.window) {
        f = *it;
        fading.erase(it);
        break;
      }
    const RECT zoomRect = KeepInBounds(Enlarged(l.target), l.bounds);
    const RECT from = f ? f->last : l.target;
    const int fromOpacity = f ? f->properties.opacity : 220;
    l.Register(canvasWindow, from, static_cast<BYTE>(fromOpacity));
    zoom = MakeFade(l, from, fromOpacity, zoomRect, 255);
    delete f;
  }
  hoverIndex = c;
}

// --- CanvasVista -----------------------------------------------------------

CanvasVista::CanvasVista(CHandlerAppSwitch* owner)
    : BaseWindow(nullptr, std::wstring(), 30, 30, true), m_thumbnails(new ThumbnailSet()), m_owner(owner) {
  m_x = -320;
  m_y = -320;
  m_style = WS_POPUP | WS_VISIBLE;
  m_exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
}

CanvasVista::~CanvasVista() {
  if (m_titleBand) {
    if (Settings::Instance()->GetOverlayWindow() == m_titleBand) Settings::Instance()->SetOverlayWindow(nullptr);
    m_titleBand->SendClose();
    delete m_titleBand;
  }
  delete m_thumbnails;
  if (m_desktopThumbnail) Dwm().unregisterThumbnail(m_desktopThumbnail);
}

void CanvasVista::Create() {
  // The window in front is where a leave without a choice returns to.
  const HWND front = GetForegroundWindow();
  Settings::Instance()->SetFrontWindow(front);
  RecordFrontProcess(front);
  BaseWindow::Create();
  GetVirtualScreenRect(CompositionCanvasRect());
}

void CanvasVista::OnCreated() {
  m_titleBand = new OverlayWindow(this, RECT{}, std::wstring());
  m_titleBand->Create();
  Settings::Instance()->SetOverlayWindow(m_titleBand);
  if (HWND desktop = FindWindowW(L"Progman", nullptr)) {
    if (SUCCEEDED(Dwm().registerThumbnail(m_window, desktop, &m_desktopThumbnail)) && m_desktopThumbnail) {
      WINDOWPLACEMENT placement{};
      placement.length = sizeof(placement);
      GetWindowPlacement(GetDesktopWindow(), &placement);
      DWM_THUMBNAIL_PROPERTIES properties{};
      properties.dwFlags = kAllProperties;
      properties.rcDestination = placement.rcNormalPosition;
      properties.opacity = 70;
      properties.fVisible = TRUE;
      Dwm().updateThumbnailProperties(m_desktopThumbnail, &properties);
    } else {
      m_desktopThumbnail = nullptr;
    }
  }
}

void CanvasVista::Paint(HDC dc) {
  RECT client{};
  GetClientRect(m_window, &client);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void CanvasVista::OnMouseMove(int x, int y) {
  m_thumbnails->Hover(x, y);
  SetAnimating(true);
}

void CanvasVista::OnClick(int x, int y) {
  m_thumbnails->Click(x, y);
  SetAnimating(true);
  m_closing = true;
}

void CanvasVista::Show() {
  if (!m_shown) Open();
}

void CanvasVista::Open() {
  RECT& rect = CompositionCanvasRect();
  GetVirtualScreenRect(rect);
  SetWindowPos(m_window, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0);
  m_shown = true;
  SetAnimating(true);
  m_closing = false;
  SetActiveWindow(m_window);
  m_thumbnails->canvasWindow = m_window;
  if (!m_thumbnails->Populate(m_titleBand ? m_titleBand->Handle() : nullptr)) End();
}

void CanvasVista::End() {
  SetWindowPos(m_window, HWND_BOTTOM, 3200, 3200, 100, 20, 0);
  m_shown = false;
  SetAnimating(false);
  m_closing = false;
  // The handler deletes this canvas: nothing of it is touched after.
  m_owner->CloseSwitcher(true);
}

void CanvasVista::OnTimer() {
  if (m_inStep) return;
  m_inStep = true;
  const bool finished = m_thumbnails->Step(m_titleBand);
  if (m_closing && finished) {
    SetAnimating(false);
    StopTimer();
    m_thumbnails->Step(m_titleBand);
    End();
    return;
  }
  m_inStep = false;
}

void CanvasVista::Dismiss(bool immediately) {
  if (!m_shown) return;
  if (!immediately) m_thumbnails->Click(-99999999, -9999999);
  SetAnimating(true);
  m_closing = true;
  m_shown = false;
}

}  // namespace taskhop
