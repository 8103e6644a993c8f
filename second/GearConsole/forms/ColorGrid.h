// A colour picker: a swatch of the current colour over a grid of palette
// cells.
#pragma once

#include <vector>

#include "Afx.h"

namespace gearconsole {

// A click or a drag selects a cell and notifies the
// parent; cells under the mouse light up with a frame that fades.
struct ColorCell {
  COLORREF colour = 0xFFFFFF;
  RECT rect{0, 0, 16, 16};
  bool selected = false;
  int hover = 0;  // 0 to 4: how far the highlight has faded in
};

class CColorGrid : public CButton {
  DECLARE_DYNAMIC(CColorGrid)
 public:
  CColorGrid();
  ~CColorGrid() override;

  static constexpr UINT_PTR kNotifyId = 2280, kMouseDownTimer = 666;

  // 15 colours in cells of 24, 5 by 3; 204 colours in cells of 15, 17 by 12.
  // No cell is selected anew and nothing is repainted.
  void FillBasicColors();
  void FillExtendedColors();
  COLORREF GetColor() const { return m_current; }
  // The first cell of exactly that colour becomes the selected one; false,
  // no cell framed and the colour in the preview, when none has it.
  bool SelectColor(COLORREF colour);
  // The cell of the least distance (sum of the channel differences); the
  // earlier one of equals. No repaint, no notice.
  UINT SelectNearestColor(COLORREF colour);

  int SelectedIndex() const { return m_selected; }
  int HoverIndex() const { return m_hoverIndex; }
  const ColorCell& Cell(int n) const { return m_cells[static_cast<size_t>(n)]; }
  int CellCount() const { return static_cast<int>(m_cells.size()); }
  SIZE GridSize() const { return m_gridSize; }
  int GridTop() const { return m_preview.bottom + 20; }
  const RECT& PreviewRect() const { return m_preview; }
  int HitTestCell(POINT point) const;

  void PreSubclassWindow() override;
  BOOL PreTranslateMessage(MSG* msg) override { return CButton::PreTranslateMessage(msg); }
  void DrawItem(DRAWITEMSTRUCT* item) override { Draw(item->hDC); }

 protected:
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }

 private:
  void LayoutCells();
  void Fill(int cellSize, int columns, int rows, const COLORREF* colours);
  void SelectCell(HDC dc, int index);
  void DeselectCell(HDC dc);
  void HoverCell(HDC dc, int index);
  void Draw(HDC dc);
  void DrawPreview(HDC dc);
  void DrawCellSwatch(HDC dc, const ColorCell& cell);
  void DrawCellFrame(HDC dc, const ColorCell& cell);
  bool Valid(int index) const { return index >= 0 && index < CellCount(); }

  HFONT m_font;
  bool m_doubleBuffer = true;
  RECT m_preview{0, 0, 100, 100};
  COLORREF m_background = 0xFFFFFF;
  COLORREF m_current = 0xFFFFFF;
  int m_cellWidth = 16, m_cellHeight = 16;
  int m_columns = 16, m_rows = 13;
  SIZE m_gridSize{};
  int m_selected = 0;
  int m_hoverIndex = -1;
  bool m_mouseDown = false;
  std::vector<ColorCell> m_cells;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
