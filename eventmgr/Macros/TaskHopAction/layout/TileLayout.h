// Spreads the tiles of one monitor over its work area without overlap:
// single rectangles slide sideways or up and down to the nearest place with
// less overlap, and when sliding cannot remove it all, every rectangle
// shrinks by 5 % about its centre and the sliding starts again.
#pragma once

#include <windows.h>

#include <list>
#include <vector>

namespace taskhop {

class WindowTile;

struct LayoutRect {
  WindowTile* tile;
  int x, y, w, h;  // relative to the work area's left and top
  RECT workArea;
};

class TileLayout {
 public:
  TileLayout(int width, int height) : m_width(width), m_height(height) {}

  void Run(const std::list<WindowTile*>& tiles);

  // The steps of Run, open for tests that lay out rectangles without tiles.
  std::vector<LayoutRect>& Rectangles() { return m_rects; }
  double Overlap(size_t i, int px, int py) const;
  double BestX(size_t i, int& bestX) const;
  double BestY(size_t i, int& bestY) const;
  bool Relax();
  void Solve();
  static void Shrink(LayoutRect& rect, double factor);

 private:
  int m_width, m_height;
  std::vector<LayoutRect> m_rects;
};

}  // namespace taskhop
