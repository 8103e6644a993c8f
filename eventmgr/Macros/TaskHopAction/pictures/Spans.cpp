#include "Spans.h"

#include <algorithm>

namespace taskhop {

namespace {
PaintedMask* g_active = nullptr;
}  // namespace

PaintedMask::PaintedMask(int width, int height)
    : m_width(width), m_height(height), m_rows(height > 0 ? height : 0, Row{Range{0, width}}) {}

PaintedMask* PaintedMask::Active() { return g_active; }
void PaintedMask::SetActive(PaintedMask* mask) { g_active = mask; }

PaintedMask::Position PaintedMask::Search(Position from, int row, int x0, int x1, int& c0, int& c1) {
  for (Position it = from; it != m_rows[row].end(); ++it) {
    if (it->start <= x1 && it->end >= x0) {
      c0 = std::max(x0, it->start);
      c1 = std::min(x1, it->end);
      return it;
    }
  }
  c0 = x0;
  c1 = x1;
  return m_rows[row].end();
}

PaintedMask::Position PaintedMask::FirstFree(int row, int x0, int x1, int& c0, int& c1) {
  return Search(m_rows[row].begin(), row, x0, x1, c0, c1);
}

PaintedMask::Position PaintedMask::NextFree(Position position, int row, int x0, int x1, int& c0, int& c1) {
  if (position == m_rows[row].end()) return position;
  return Search(std::next(position), row, x0, x1, c0, c1);
}

void PaintedMask::MarkPainted(int row, int x0, int x1) {
  if (row < 0 || row >= m_height || x0 >= x1) return;
  Row& ranges = m_rows[row];
  for (auto it = ranges.begin(); it != ranges.end();) {
    if (it->end <= x0 || it->start >= x1) {
      ++it;
    } else if (it->start >= x0 && it->end <= x1) {
      it = ranges.erase(it);
    } else if (it->start < x0 && it->end > x1) {
      const Range right{x1, it->end};
      it->end = x0;
      ranges.insert(std::next(it), right);
      return;
    } else if (it->start < x0) {
      it->end = x0;
      ++it;
    } else {
      it->start = x1;
      ++it;
    }
  }
}

ZBufferList::ZBufferList(int width, int height)
    : m_width(width), m_height(height), m_rows(height > 0 ? height : 0, Row{Range{0, width, kFarthest}}) {}

void ZBufferList::AddRect(int x0, int y0, int x1, int y1, int depth) {
  x1 = std::min(x1, m_width);
  if (x1 < 0) return;
  y1 = std::min(y1, m_height);
  if (y1 < 0) return;
  x0 = std::max(x0, 0);
  if (x0 > m_width) return;
  y0 = std::max(y0, 0);
  if (y0 > m_height) return;
  for (int row = y0; row < y1; ++row) RaiseRow(row, x0, x1, depth);
}

void ZBufferList::RaiseRow(int row, int x0, int x1, int depth) {
  Row& ranges = m_rows[row];
  for (auto it = ranges.begin(); it != ranges.end(); ++it) {
    if (!(it->start < x1 && x0 < it->end) || it->depth >= depth) continue;
    if (it->start < x0) {
      ranges.insert(it, Range{it->start, x0, it->depth});
      it->start = x0;
    }
    if (it->end > x1) {
      ranges.insert(std::next(it), Range{x1, it->end, it->depth});
      it->end = x1;
    }
    it->depth = depth;
  }
  for (auto it = ranges.begin(); it != ranges.end();) {
    auto next = std::next(it);
    if (next != ranges.end() && next->depth == it->depth) {
      it->end = next->end;
      ranges.erase(next);
    } else {
      it = next;
    }
  }
}

ZBufferList::Position ZBufferList::Search(Position from, int row, int depth, int x0, int x1) const {
  for (Position it = from; it != m_rows[row].end(); ++it)
    if (it->depth < depth && it->end > x0 && it->start < x1) return it;
  return m_rows[row].end();
}

ZBufferList::Position ZBufferList::FirstBelow(int row, int depth, int x0, int x1) const {
  return Search(m_rows[row].begin(), row, depth, x0, x1);
}

ZBufferList::Position ZBufferList::NextBelow(Position position, int row, int depth, int x0, int x1) const {
  if (position == m_rows[row].end()) return position;
  return Search(std::next(position), row, depth, x0, x1);
}

bool ZBufferList::ClipSpan(const Range& range, int& x0, int& x1) {
  if (range.end < x0 || range.start > x1) return false;
  x0 = std::max(x0, range.start);
  x1 = std::min(x1, range.end);
  return true;
}

RemapManager& RemapManager::Instance() {
  static RemapManager manager;
  return manager;
}

RemapManager::RemapManager() {
  for (int i = 0; i < 32; ++i) {
    const double a = i / 31.0;
    for (int j = 0; j < 256; ++j) {
      brightness[i][j] = static_cast<unsigned char>(a * j);
      tint[i][j][0] = static_cast<unsigned char>(j * a + (1 - a) * 255);
      tint[i][j][1] = static_cast<unsigned char>(j * a + (1 - a) * 192);
      tint[i][j][2] = static_cast<unsigned char>(j * a);
      tint[i][j][3] = 0;
    }
  }
}

}  // namespace taskhop
