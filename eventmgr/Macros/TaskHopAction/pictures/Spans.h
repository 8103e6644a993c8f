// Span structures of the software canvas, so that no pixel is painted twice
// or over something nearer: the painted mask (per row the columns still
// free while pictures are stretched front to back) and the z-buffer list
// (per row ranges with a depth, for shading and tinting); and the brightness
// and tint tables of the fills.
#pragma once

#include <list>
#include <vector>

namespace taskhop {

class PaintedMask {
 public:
  struct Range {
    int start, end;  // end exclusive
  };
  using Row = std::list<Range>;
  using Position = Row::iterator;

  PaintedMask(int width, int height);

  // The first free range of the row with start <= x1 and end >= x0; c0 and
  // c1 clipped to it. The row's end (and [x0, x1) unchanged) when none.
  Position FirstFree(int row, int x0, int x1, int& c0, int& c1);
  Position NextFree(Position position, int row, int x0, int x1, int& c0, int& c1);
  bool AtEnd(int row, Position position) { return position == m_rows[row].end(); }
  void MarkPainted(int row, int x0, int x1);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  const Row& RowRanges(int row) const { return m_rows[row]; }

  // The mask that stretches consult; null outside a canvas repaint.
  static PaintedMask* Active();
  static void SetActive(PaintedMask* mask);

 private:
  Position Search(Position from, int row, int x0, int x1, int& c0, int& c1);

  int m_width, m_height;
  std::vector<Row> m_rows;
};

class ZBufferList {
 public:
  struct Range {
    int start, end, depth;
  };
  using Row = std::list<Range>;
  using Position = Row::const_iterator;
  static constexpr int kFarthest = -2147483646;

  ZBufferList(int width, int height);
  virtual ~ZBufferList() = default;

  void AddRect(int x0, int y0, int x1, int y1, int depth);
  void RaiseRow(int row, int x0, int x1, int depth);
  // Ranges of the row lower than depth that overlap [x0, x1); AtEnd after
  // the last.
  Position FirstBelow(int row, int depth, int x0, int x1) const;
  Position NextBelow(Position position, int row, int depth, int x0, int x1) const;
  bool AtEnd(int row, Position position) const { return position == m_rows[row].end(); }
  static bool ClipSpan(const Range& range, int& x0, int& x1);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  const Row& RowRanges(int row) const { return m_rows[row]; }

 private:
  Position Search(Position from, int row, int depth, int x0, int x1) const;

  int m_width, m_height;
  std::vector<Row> m_rows;
};

class RemapManager {
 public:
  static RemapManager& Instance();
  virtual ~RemapManager() = default;

  unsigned char brightness[32][256];
  unsigned char tint[32][256][4];

 private:
  RemapManager();
};

}  // namespace taskhop
