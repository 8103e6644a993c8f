#include "TileLayout.h"

#include <algorithm>

#include "WindowTile.h"

namespace taskhop {

double TileLayout::Overlap(size_t i, int px, int py) const {
  double sum = -0.01;
  const LayoutRect& a = m_rects[i];
  for (size_t j = 0; j < m_rects.size(); ++j) {
    if (j == i) continue;
    const LayoutRect& b = m_rects[j];
    const int w = std::min(px + a.w, b.x + b.w) - std::max(px, b.x);
    const int h = std::min(py + a.h, b.y + b.h) - std::max(py, b.y);
    if (w > 0 && h > 0) sum += static_cast<double>(w) * h;
  }
  return sum;
}

double TileLayout::BestX(size_t i, int& bestX) const {
  const LayoutRect& a = m_rects[i];
  double best = 1e34;
  bestX = a.x;
  auto consider = [&](int x) {
    const double overlap = Overlap(i, x, a.y);
    if (overlap < best) {
      best = overlap;
      bestX = x;
    }
  };
  for (size_t j = 0; j < m_rects.size(); ++j) {
    if (j == i) continue;
    const LayoutRect& b = m_rects[j];
    if (!(b.y < a.y + a.h && a.y < b.y + b.h)) continue;
    if (b.x - a.w >= 0) consider(b.x - a.w);
    if (b.x + b.w + a.w < m_width) consider(b.x + b.w);
  }
  consider(0);
  consider(m_width - a.w);
  return best;
}

double TileLayout::BestY(size_t i, int& bestY) const {
  const LayoutRect& a = m_rects[i];
  double best = 1e34;
  bestY = a.y;
  auto consider = [&](int y) {
    const double overlap = Overlap(i, a.x, y);
    if (overlap < best) {
      best = overlap;
      bestY = y;
    }
  };
  for (size_t j = 0; j < m_rects.size(); ++j) {
    if (j == i) continue;
    const LayoutRect& b = m_rects[j];
    if (!(b.x < a.x + a.w && a.x < b.x + b.w)) continue;
    if (b.y - a.h >= 0 && b.y < m_height) consider(b.y - a.h);
    const int below = b.y + b.h;
    if (below > 0 && below + a.h < m_height) consider(below);
  }
  consider(0);
  consider(m_height - a.h);
  return best;
}

bool TileLayout::Relax() {
  if (m_rects.empty()) return false;
  bool moved = true;
  while (moved) {
    moved = false;
    for (size_t i = 0; i < m_rects.size();) {
      const double current = Overlap(i, m_rects[i].x, m_rects[i].y);
      int bx = 0, by = 0;
      const double overlapX = BestX(i, bx), overlapY = BestY(i, by);
      if (current - 0.1 > overlapX || current - 0.1 > overlapY) {
        if (overlapX < overlapY)
          m_rects[i].x = bx;
        else
          m_rects[i].y = by;
        moved = true;
        continue;  // the same rectangle again
      }
      ++i;
    }
  }
  double total = 0;
  for (size_t i = 0; i < m_rects.size(); ++i) total += Overlap(i, m_rects[i].x, m_rects[i].y);
  return total > 0.1;
}

void TileLayout::Shrink(LayoutRect& r, double factor) {
  const int w = static_cast<int>(r.w * factor), h = static_cast<int>(r.h * factor);
  int x = r.w / 2 + r.x - w / 2, y = r.h / 2 + r.y - h / 2;
  const int areaWidth = r.workArea.right - r.workArea.left, areaHeight = r.workArea.bottom - r.workArea.top;
  if (x > areaWidth - w) x = areaWidth - w;
  if (x < 10) x = 10;
  if (y > areaHeight - h) y = areaHeight - h;
  if (y < 10) y = 10;
  r.x = x;
  r.y = y;
  r.w = w;
  r.h = h;
}

void TileLayout::Solve() {
  while (Relax())
    for (LayoutRect& r : m_rects) Shrink(r, 0.95);
}

void TileLayout::Run(const std::list<WindowTile*>& tiles) {
  m_rects.clear();
  for (WindowTile* tile : tiles) {
    if (!tile->shown) continue;
    const RECT& w = tile->windowRect;
    m_rects.push_back({tile, w.left - tile->workArea.left, w.top - tile->workArea.top, w.right - w.left,
                       w.bottom - w.top, tile->workArea});
  }
  Solve();
  for (const LayoutRect& r : m_rects) {
    const int left = r.workArea.left + r.x, top = r.workArea.top + r.y;
    r.tile->SetHomeRect(left, top, left + r.w, top + r.h);
  }
}

}  // namespace taskhop
