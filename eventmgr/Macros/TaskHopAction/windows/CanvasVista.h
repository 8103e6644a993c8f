// The composition switcher: live thumbnails of the switchable windows, drawn
// by the desktop window manager over a dimmed thumbnail of the desktop on a
// black canvas, glide into an overlap-free layout; the one under the mouse
// grows and becomes opaque with a title band over it; a click brings the
// chosen window to the front while all glide back. Rectangles are client
// coordinates of the canvas, which lies over the virtual screen.
#pragma once

#include <windows.h>
#include <dwmapi.h>

#include <string>
#include <vector>

#include "BaseWindow.h"

namespace taskhop {

class CHandlerAppSwitch;
class OverlayWindow;

struct WindowThumbnail {
  WindowThumbnail(HWND window, HWND canvasWindow);
  ~WindowThumbnail();
  WindowThumbnail(const WindowThumbnail&) = delete;
  WindowThumbnail& operator=(const WindowThumbnail&) = delete;

  void Register(HWND canvasWindow, const RECT& destination, BYTE opacity);
  void Unregister();
  void MoveTo(const RECT& destination);

  HWND window;
  HTHUMBNAIL thumbnail = nullptr;
  DWM_THUMBNAIL_PROPERTIES properties{};
  RECT start{}, target{};
  LONG delta[4] = {};
  RECT bounds{};
  std::wstring title;
  bool maximised = false;
};

struct ThumbnailFade {
  // Finished: true. Moves the thumbnail and, at the end of a zoom, shows
  // the title band over it.
  bool Step(DWORD now, OverlayWindow* band);

  DWM_THUMBNAIL_PROPERTIES properties{};
  HTHUMBNAIL thumbnail = nullptr;
  std::wstring title;
  HWND window = nullptr;
  DWORD startTick = 0, endTick = 0;
  int startOpacity = 0, opacityChange = 0;
  RECT start{};
  LONG delta[4] = {};
  RECT last{};
  RECT bounds{};
  RECT source{};
  bool maximised = false;
};

class ThumbnailSet {
 public:
  enum { kOpening = 1, kClosing = 2 };
  ThumbnailSet();
  ~ThumbnailSet();
  ThumbnailSet(const ThumbnailSet&) = delete;
  ThumbnailSet& operator=(const ThumbnailSet&) = delete;

  bool Populate(HWND titleBandWindow);
  void Layout();
  void StartAnimation(int kind);
  bool Step(OverlayWindow* band);
  int HitTest(int x, int y) const;
  void Click(int x, int y);
  void Hover(int x, int y);
  void ReleaseAll();

  std::vector<WindowThumbnail*> thumbnails;
  std::vector<ThumbnailFade*> fading;
  ThumbnailFade* zoom = nullptr;
  DWORD startTick = 0, endTick = 0, duration = 0;
  int animationKind = 0;
  int hoverIndex = -1;
  HWND canvasWindow = nullptr;
  HWND taskbar = nullptr;
  HWND desktop = nullptr;

 private:
  bool Accepts(HWND window, HWND titleBandWindow) const;
  ThumbnailFade* MakeFade(WindowThumbnail& thumbnail, const RECT& from, int fromOpacity, const RECT& to,
                          int toOpacity) const;
};

class CanvasVista : public BaseWindow {
 public:
  explicit CanvasVista(CHandlerAppSwitch* owner);
  ~CanvasVista() override;

  void Paint(HDC dc) override;
  void OnMouseMove(int x, int y) override;
  void OnClick(int x, int y) override;
  void OnDoubleClick(int, int) override {}
  void OnCreated() override;
  void Close() override { BaseWindow::Close(); }
  void Create() override;
  void OnTimer() override;

  void Show();
  void Dismiss(bool immediately);

  bool IsShown() const { return m_shown; }
  bool IsClosing() const { return m_closing; }
  ThumbnailSet& Thumbnails() { return *m_thumbnails; }
  HTHUMBNAIL DesktopThumbnail() const { return m_desktopThumbnail; }
  OverlayWindow* TitleBand() const { return m_titleBand; }

 private:
  void Open();
  void End();

  bool m_shown = false;
  bool m_closing = false;
  ThumbnailSet* m_thumbnails;
  HTHUMBNAIL m_desktopThumbnail = nullptr;
  CHandlerAppSwitch* m_owner;
  bool m_inStep = false;
  OverlayWindow* m_titleBand = nullptr;
};

// The composition canvas's rectangle: the virtual screen at the last
// Create or Show.
RECT& CompositionCanvasRect();

}  // namespace taskhop
