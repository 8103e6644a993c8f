// The software switcher: a canvas over the whole virtual screen that shows
// every switchable window as a tile holding its picture, glides the tiles
// from their windows into a layout, enlarges the tile under the mouse, and
// on a click glides them back and brings the chosen window to the front.
// Every frame is composed off screen in one picture.
#pragma once

#include <windows.h>

#include <list>
#include <memory>
#include <set>

#include "BaseWindow.h"
#include "WindowPicture.h"

namespace taskhop {

class CHandlerAppSwitch;
class OverlayWindow;
class WindowTile;

class Canvas : public BaseWindow {
 public:
  explicit Canvas(CHandlerAppSwitch* owner);
  ~Canvas() override;

  void Paint(HDC dc) override;
  void OnMouseMove(int x, int y) override;
  void OnClick(int x, int y) override;
  void OnDoubleClick(int x, int y) override;
  void OnCreated() override {}
  void Close() override { BaseWindow::Close(); }
  void Create() override;
  void OnTimer() override;
  virtual void CollectWindows();
  virtual void RestartAnimation() { StartAnimation(); }

  void Show();
  void Dismiss(bool immediately);

  bool IsShown() const { return m_shown; }
  bool IsClosing() const { return m_closing; }
  WindowTile* Selected() const { return m_selected; }
  const std::list<WindowTile*>& Tiles() const { return m_tiles; }
  OverlayWindow* TitleBand() const { return m_titleBand; }
  WindowPicture& Frame() { return m_frame; }
  WindowTile* HitTest(int x, int y) const;
  double Progress() const { return m_progress; }

 private:
  void AddWindow(HWND window);
  WindowTile* MakeTile(HWND window);
  void Open();
  void LayOutTiles();
  void Select(WindowTile* tile);
  void MoveSelectedUp();
  void BeginClosing(WindowTile* tile);
  void StartAnimation();
  double Easing() const;
  int AnimatedFrameWidth() const;
  void HideSidebar();
  void RestoreSidebar();
  void Hide();
  void CloseTitleBand();
  void DestroyTiles();

  std::set<HWND> m_windowSet;
  WindowPicture m_frame;
  bool m_shown = false;
  bool m_closing = false;
  bool m_positioned = false;
  std::list<WindowTile*> m_tiles;
  std::list<WindowTile*> m_savedOrder;
  double m_progress = 0;
  DWORD m_lastTick = 0;
  DWORD m_openTick = 0;
  int m_frameWidthStart = 0, m_frameWidthEnd = 0;
  int m_screenDepth = 0;
  WindowTile* m_selected = nullptr;
  CHandlerAppSwitch* m_owner;
  OverlayWindow* m_titleBand = nullptr;
  bool m_sidebarHidden = false;
  bool m_busy = false;
  int m_shownCount = 0;
};

}  // namespace taskhop
