/*
 * Runs a button-derived control that shows a palette as a grid of cells under a preview of the
 * current colour. The fill methods rebuild the cell vector, the mouse handlers turn points into
 * cell indices and change selection or hover, and the drawing methods read the result. Where a
 * method takes a device context, a null one means that state changes without drawing. Each
 * highlighted cell fades on a timer of its own, with the cell index as the timer id.
 */
#include "ColorGrid.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "PageFunctions.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CColorGrid, CButton)

BEGIN_MESSAGE_MAP(CColorGrid, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_TIMER()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

// Row by row for the 5 by 3 grid. Fill reads one entry per cell, so the array must not be shorter
// than columns times rows.
const COLORREF kBasic[15] = {RGB(255, 148, 0), RGB(255, 45, 0),  RGB(255, 0, 0),   RGB(255, 0, 125), RGB(255, 0, 205),
                             RGB(255, 102, 0), RGB(0, 255, 90),  RGB(0, 255, 170), RGB(0, 255, 205), RGB(0, 140, 255),
                             RGB(0, 95, 255),  RGB(0, 0, 255),   RGB(0, 255, 252), RGB(0, 255, 0),   RGB(175, 255, 0)};

// Row by row, as RRGGBB.
const char kExtended[] =
    "FF9B00 FF9600 FF9100 FF8C00 FF8700 FF8200 FF7D00 FF7800 FF7300 FF6E00 FF6900 FF6400 FF5F00 FF5A00 FF5500 FF5000 FF4B00 "
    "FF4600 FF4100 FF3C00 FF3700 FF3200 FF2D00 FF2800 FF2300 FF1E00 FF1900 FF1400 FF0F00 FF0A00 FF0500 FF0000 FF000F FF0012 "
    "FF0014 FF0017 FF0019 FF001C FF001E FF0021 FF0023 FF0026 FF0028 FF002B FF002D FF0032 FF0037 FF003C FF0041 FF0046 FF004B "
    "FF0050 FF0055 FF005A FF005F FF0064 FF0069 FF006E FF0073 FF0078 FF007D FF0082 FF0085 FF0087 FF008A FF008C FF008F FF0091 "
    "FF0094 FF0096 FF0099 FF009B FF009E FF00A0 FF00A5 FF00AA FF00AF FF00B4 FF00B9 FF00BE FF00C3 FF00C8 FF00CB FF00CF FF00D2 "
    "FF00D5 FF00D9 FF00DC FF00E1 FF00E6 FF00E9 FF00ED FF00F0 FF00F3 FF00F7 FF00FA FF00FF 00FF32 00FF37 00FF3C 00FF3F 00FF43 "
    "00FF46 00FF49 00FF4D 00FF52 00FF55 00FF58 00FF5A 00FF5C 00FF61 00FF64 00FF69 00FF6E 00FF73 00FF78 00FF7D 00FF82 00FF87 "
    "00FFFF 00FAFF 00F5FF 00F0FF 00EBFF 00E6FF 00E1FF 00DCFF 00D7FF 00D2FF 00CDFF 00C8FF 00C3FF 00BAFF 00B4FF 00B1FF 00AFFF "
    "00ADFF 00AAFF 00A7FF 00A5FF 00A3FF 00A0FF 009EFF 009BFF 0099FF 0096FF 0093FF 0091FF 008FFF 008CFF 008AFF 0087FF 0082FF "
    "0080FF 007DFF 007BFF 0078FF 0075FF 0073FF 0071FF 006EFF 006CFF 0069FF 0067FF 0064FF 0062FF 005FFF 005DFF 005AFF 0058FF "
    "0055FF 0053FF 0050FF 004EFF 004BFF 0049FF 0046FF 0044FF 0041FF 003FFF 003AFF 0032FF 002DFF 0028FF 0023FF 001EFF 0019FF "
    "0014FF 000FFF 000AFF 0005FF 0000FF 00FF00 6EFF00 73FF00 78FF00 7DFF00 82FF00 87FF00 8CFF00 8FFF00 93FF00 96FF00 9BFF00";

const std::vector<COLORREF>& ExtendedColours() {
  // Parsed on first use and kept until the program ends, so the pointer FillExtendedColors passes
  // on stays valid.
  static const std::vector<COLORREF> colours = [] {
    std::vector<COLORREF> out;
    for (const char* p = kExtended; *p;) {
      char* end = nullptr;
      const unsigned long rgb = strtoul(p, &end, 16);
      // A COLORREF keeps red in the low byte, so the channels are taken apart and put together
      // anew: FF9B00 gives red 255, green 155, blue 0.
      out.push_back(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
      // strtoul stops at the space after the digits. Each token has to begin as a hex number;
      // otherwise end would equal p and the loop would not advance.
      p = end;
      while (*p == ' ') ++p;
    }
    return out;
  }();
  return colours;
}

void Frame(HDC dc, RECT r, COLORREF colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FrameRect(dc, &r, brush);
  ::DeleteObject(brush);
}

RECT Shrunk(RECT r, int by) {
  ::InflateRect(&r, -by, -by);
  return r;
}

}  // namespace

// Lays out the default 16 by 13 white cells, so hit tests and drawing work before a palette is
// filled in.
CColorGrid::CColorGrid() : m_font(CreateFontSimple(L"Microsoft Sans Serif", 10, 100, false)) { LayoutCells(); }

CColorGrid::~CColorGrid() {
  if (m_font) DeleteObject(m_font);
}

// With BS_OWNERDRAW, Windows asks for the drawing through WM_DRAWITEM instead of painting its own
// button look.
void CColorGrid::PreSubclassWindow() {
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetStyle() | BS_OWNERDRAW);
  CButton::PreSubclassWindow();
}

// Replaces all cells, so their colours, selection flags and hover counts start over at the
// defaults.
void CColorGrid::LayoutCells() {
  m_gridSize = {m_columns * m_cellWidth, m_rows * m_cellHeight};
  m_cells.assign(static_cast<size_t>(m_rows * m_columns), ColorCell{});
  // HitTestCell subtracts this same offset, so both have to change together. In the basic grid the
  // offset is 120, and cell 7 (row 1, column 2) spans 48 to 72 across and 144 to 168 down.
  const int top = m_preview.bottom + 20;
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_columns; ++c)
      m_cells[static_cast<size_t>(r * m_columns + c)].rect = {c * m_cellWidth, top + r * m_cellHeight,
                                                              (c + 1) * m_cellWidth, top + (r + 1) * m_cellHeight};
  if (Valid(m_selected)) m_current = m_cells[static_cast<size_t>(m_selected)].colour;
}

// colours has to hold at least columns times rows entries, as no count is passed to check against.
void CColorGrid::Fill(int cellSize, int columns, int rows, const COLORREF* colours) {
  m_cellWidth = m_cellHeight = cellSize;
  m_columns = columns;
  m_rows = rows;
  LayoutCells();
  for (size_t i = 0; i < m_cells.size(); ++i) m_cells[i].colour = colours[i];
  // The preview turns white until a colour is chosen from the new palette.
  m_current = 0xFFFFFF;
}

void CColorGrid::FillBasicColors() { Fill(24, 5, 3, kBasic); }
void CColorGrid::FillExtendedColors() { Fill(15, 17, 12, ExtendedColours().data()); }

int CColorGrid::HitTestCell(POINT point) const {
  const int x = point.x, y = point.y - (m_preview.bottom + 20);
  // Negative values are refused before the division, which rounds toward zero and would place -5
  // in column 0.
  if (x < 0 || x >= m_gridSize.cx || y < 0 || y >= m_gridSize.cy) return -1;
  // In the basic grid the point (50, 150) has y = 30 below the offset, so it falls in column 2 of
  // row 1: 2 + 1 * 5 = 7.
  const int index = x / m_cellWidth + (y / m_cellHeight) * m_columns;
  return index < CellCount() ? index : -1;
}

void CColorGrid::SelectCell(HDC dc, int index) {
  // A point outside the grid arrives as -1 and leaves the present selection alone.
  if (index == m_selected || !Valid(index)) return;
  // Has to run before m_selected changes, since DeselectCell finds the old cell through it.
  DeselectCell(dc);
  m_selected = index;
  ColorCell& cell = m_cells[static_cast<size_t>(index)];
  cell.selected = true;
  if (dc) DrawCellFrame(dc, cell);
  m_current = cell.colour;
  if (dc) DrawPreview(dc);
  // Sent last, because SendMessage returns only after the parent has handled it, and the handler
  // may already ask GetColor for the new colour. In the header, idFrom carries kNotifyId and code
  // carries the control's id.
  if (HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr) {
    NMHDR header{m_hWnd, kNotifyId, static_cast<UINT>(GetDlgCtrlID())};
    ::SendMessageW(parent, WM_NOTIFY, reinterpret_cast<WPARAM>(m_hWnd), reinterpret_cast<LPARAM>(&header));
  }
}

// Clears the cell's flag but leaves m_selected for the caller to set.
void CColorGrid::DeselectCell(HDC dc) {
  if (!Valid(m_selected)) return;
  ColorCell& cell = m_cells[static_cast<size_t>(m_selected)];
  cell.selected = false;
  if (dc) DrawCellFrame(dc, cell);
}

bool CColorGrid::SelectColor(COLORREF colour) {
  // Set before the search, so the preview shows the colour even when no cell has it.
  m_current = colour;
  int found = -1;
  for (int i = 0; i < CellCount() && found < 0; ++i)
    if (m_cells[static_cast<size_t>(i)].colour == colour) found = i;
  // The selected cell's own colour keeps it selected (and framed) without
  // a notice.
  if (found >= 0 && found == m_selected) {
    m_cells[static_cast<size_t>(found)].selected = true;
  } else {
    // Null contexts skip drawing here, as the Invalidate below repaints everything; a newly
    // selected cell is still notified to the parent.
    DeselectCell(nullptr);
    if (found >= 0)
      SelectCell(nullptr, found);
    else
      m_selected = -1;
  }
  if (m_hWnd) Invalidate(TRUE);
  return found >= 0;
}

UINT CColorGrid::SelectNearestColor(COLORREF colour) {
  DeselectCell(nullptr);
  // One more than the greatest possible distance, 3 * 255 = 765, so the first cell is always
  // accepted. It is also the answer for an empty grid.
  UINT best = 766;
  int bestIndex = -1;
  for (int i = 0; i < CellCount(); ++i) {
    const COLORREF c = m_cells[static_cast<size_t>(i)].colour;
    // For example, (250,100,0) against (255,102,0) gives 5 + 2 + 0 = 7.
    const UINT d = static_cast<UINT>(abs(GetRValue(c) - GetRValue(colour)) + abs(GetGValue(c) - GetGValue(colour)) +
                                     abs(GetBValue(c) - GetBValue(colour)));
    if (d < best) {
      best = d;
      bestIndex = i;
    }
  }
  if (bestIndex < 0) return best;
  m_selected = bestIndex;
  m_cells[static_cast<size_t>(bestIndex)].selected = true;
  m_current = m_cells[static_cast<size_t>(bestIndex)].colour;
  return best;
}

void CColorGrid::HoverCell(HDC dc, int index) {
  if (index == m_hoverIndex) return;
  if (!Valid(index)) {
    // The cell left behind is no longer the hover cell, so its own timer starts to fade it out.
    m_hoverIndex = -1;
    return;
  }
  ColorCell& cell = m_cells[static_cast<size_t>(index)];
  if (cell.hover > 0) return;  // still fading out
  ++cell.hover;
  if (dc) DrawCellFrame(dc, cell);
  m_hoverIndex = index;
  // Cell indices have to stay below kMouseDownTimer, which shares this id space; the largest grid
  // here has 208 cells.
  SetTimer(static_cast<UINT_PTR>(index), 100, nullptr);
}

void CColorGrid::OnTimer(UINT_PTR id) {
  // While the button is down the cursor is polled, so a drag that leaves the control ends even if
  // the release is not seen here.
  if (id == kMouseDownTimer) {
    POINT cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    RECT client;
    GetClientRect(&client);
    if (!::PtInRect(&client, cursor)) {
      m_mouseDown = false;
      KillTimer(kMouseDownTimer);
    }
    return;
  }
  const int index = static_cast<int>(id);
  // A timer started on a larger palette can name a cell that a smaller one no longer has.
  if (!Valid(index)) {
    KillTimer(id);
    return;
  }
  ColorCell& cell = m_cells[static_cast<size_t>(index)];
  HDC dc = ::GetDC(m_hWnd);
  if (index == m_hoverIndex) {
    // The count climbs from 1 to 4 and stays there. The timer keeps running, because it is needed
    // for the fade once the mouse moves on.
    if (cell.hover <= 3) {
      ++cell.hover;
      DrawCellFrame(dc, cell);
    }
  } else {
    // From 4 the count goes 3, 2, 1, 0, one step per tick of 100 ms; the timer stops with the step
    // to 0.
    if (cell.hover > 1) {
      --cell.hover;
    } else {
      cell.hover = 0;
      KillTimer(id);
    }
    DrawCellFrame(dc, cell);
  }
  ::ReleaseDC(m_hWnd, dc);
}

void CColorGrid::OnLButtonDown(UINT flags, CPoint point) {
  if (!m_mouseDown) {
    m_mouseDown = true;
    SetTimer(kMouseDownTimer, 100, nullptr);
  }
  const int cell = HitTestCell(point);
  if (cell != m_selected) {
    HDC dc = ::GetDC(m_hWnd);
    SelectCell(dc, cell);
    ::ReleaseDC(m_hWnd, dc);
  }
  CButton::OnLButtonDown(flags, point);
}

void CColorGrid::OnMouseMove(UINT flags, CPoint point) {
  const int cell = HitTestCell(point);
  HDC dc = ::GetDC(m_hWnd);
  if (m_mouseDown && cell != m_selected) SelectCell(dc, cell);
  // Tested again because SelectCell may just have made this the selected cell, whose frame takes
  // precedence over any highlight.
  if (cell != m_selected) HoverCell(dc, cell);
  ::ReleaseDC(m_hWnd, dc);
  CButton::OnMouseMove(flags, point);
}

void CColorGrid::OnLButtonUp(UINT flags, CPoint point) {
  m_mouseDown = false;
  KillTimer(kMouseDownTimer);
  CButton::OnLButtonUp(flags, point);
}

void CColorGrid::OnPaint() {
  CPaintDC paint(this);
  Draw(paint.m_hDC);
}

void CColorGrid::Draw(HDC target) {
  RECT client;
  GetClientRect(&client);
  HDC dc = target;
  HDC memory = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  if (m_doubleBuffer) {
    memory = ::CreateCompatibleDC(target);
    // Made from the target, because a new memory context holds a monochrome bitmap and would yield
    // another one.
    bitmap = ::CreateCompatibleBitmap(target, client.right, client.bottom);
    old = ::SelectObject(memory, bitmap);
    dc = memory;
  }
  HBRUSH brush = ::CreateSolidBrush(m_background);
  ::FillRect(dc, &client, brush);
  ::DeleteObject(brush);
  DrawPreview(dc);
  for (const ColorCell& cell : m_cells) {
    DrawCellSwatch(dc, cell);
    DrawCellFrame(dc, cell);
  }
  // The finished picture is copied in one step to avoid flicker. The old bitmap goes back into the
  // context first, since a bitmap should not be deleted while selected.
  if (memory) {
    ::BitBlt(target, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
  }
}

void CColorGrid::DrawPreview(HDC dc) {
  const RECT inner = Shrunk(m_preview, 1);
  HBRUSH brush = ::CreateSolidBrush(m_current);
  ::FillRect(dc, &inner, brush);
  ::DeleteObject(brush);
  RECT edge = m_preview;
  ::DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
  HGDIOBJ oldFont = ::SelectObject(dc, m_font);
  ::SetTextAlign(dc, TA_CENTER);
  // The longest text, "(255,255,255)", needs 13 characters and the terminator.
  wchar_t text[32];
  swprintf(text, 32, L"(%d,%d,%d)", GetRValue(m_current), GetGValue(m_current), GetBValue(m_current));
  ::TextOutW(dc, m_preview.right + 30, 20, text, static_cast<int>(wcslen(text)));
  ::SelectObject(dc, oldFont);
}

void CColorGrid::DrawCellSwatch(HDC dc, const ColorCell& cell) {
  // The fill starts 3 pixels in and the black border 2, leaving the two outer rings to
  // DrawCellFrame. That is why hover and selection can redraw a frame without touching the swatch.
  const RECT swatch = Shrunk(cell.rect, 3);
  HBRUSH brush = ::CreateSolidBrush(cell.colour);
  ::FillRect(dc, &swatch, brush);
  ::DeleteObject(brush);
  const RECT border = Shrunk(cell.rect, 2);
  ::FrameRect(dc, &border, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
}

void CColorGrid::DrawCellFrame(HDC dc, const ColorCell& cell) {
  static const COLORREF kHover[4][2] = {{RGB(192, 236, 251), RGB(230, 245, 250)},
                                        {RGB(128, 219, 248), RGB(205, 235, 245)},
                                        {RGB(64, 202, 244), RGB(180, 227, 240)},
                                        {RGB(0, 185, 240), RGB(155, 217, 235)}};
  // White rings match the default background, so drawing an unmarked cell wipes off an earlier
  // frame.
  COLORREF inner = RGB(255, 255, 255), outer = RGB(255, 255, 255);
  if (cell.selected) {
    inner = RGB(0, 0, 0);
    outer = RGB(128, 128, 128);
  } else if (cell.hover >= 1 && cell.hover <= 4) {
    // Counts run from 1 and rows from 0: hover 3 takes the row that begins with (64,202,244).
    inner = kHover[cell.hover - 1][0];
    outer = kHover[cell.hover - 1][1];
  }
  Frame(dc, Shrunk(cell.rect, 1), inner);
  Frame(dc, cell.rect, outer);
}

}  // namespace gearconsole
