// A dialog's push button turned into a flat owner-drawn button with an icon
// and its caption: text colours of their own while the mouse is over it or
// it is pressed, a thin 3-D edge, optionally the dialog's background showing
// through, and a focus rectangle. The dialog reflects the button's drawing
// request back to it.
#pragma once

#include <windows.h>

#include "Wtl.h"

class CTarvButton : public CWindowImpl<CTarvButton, CButton> {
 public:
  // Colour slots: background and text while hovered or pressed, otherwise.
  enum { BTNST_COLOR_BK_IN = 0, BTNST_COLOR_FG_IN = 1, BTNST_COLOR_BK_OUT = 2, BTNST_COLOR_FG_OUT = 3 };
  enum { BTNST_OK = 0, BTNST_INVALIDINDEX = 3 };
  enum { ST_ALIGN_HORIZ = 0, ST_ALIGN_VERT = 1, ST_ALIGN_HORIZ_RIGHT = 2 };

  CTarvButton();
  ~CTarvButton();
  CTarvButton(const CTarvButton&) = delete;
  CTarvButton& operator=(const CTarvButton&) = delete;

  // Makes the push button owner-drawn and routes it through the object.
  BOOL Attach(HWND button);
  // Icons of the program's resources at their own size; the first shows
  // while hovered or pressed, the second (0: none) otherwise.
  void SetIcon(int iconIn, int iconOut = 0);
  DWORD SetColor(BYTE index, COLORREF color, BOOL repaint = TRUE);
  void SetFlatFocus(BOOL drawFlatFocus, BOOL repaint = TRUE);
  // Paints the parent's background under the button, copied at the next
  // paint.
  void DrawTransparent(BOOL repaint = FALSE);
  void SetAlign(int align) { m_align = align; }

  BOOL IsHovered() const { return m_hovered; }

  BEGIN_MSG_MAP(CTarvButton)
    MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnDoubleClick)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnEndHover)
    MESSAGE_HANDLER(WM_CANCELMODE, OnEndHover)
    MESSAGE_HANDLER(WM_ACTIVATE, OnEndHover)
    MESSAGE_HANDLER(WM_ENABLE, OnEndHover)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    MESSAGE_HANDLER(WM_SYSCOLORCHANGE, OnSysColorChange)
    MESSAGE_HANDLER(OCM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(OCM_CTLCOLORBTN, OnCtlColor)
  END_MSG_MAP()

 private:
  LRESULT OnDoubleClick(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnMouseMove(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnEndHover(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnCaptureChanged(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnSysColorChange(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnDrawItem(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnCtlColor(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

  struct Icon {
    HICON handle = nullptr;
    int width = 0, height = 0;
  };
  void FreeIcons();
  void FreeBackground();
  void PaintBackground(HDC dc, const RECT& rect);
  // Draws the icon and leaves in `caption` the rectangle left for the text.
  void DrawIcon(HDC dc, bool hasText, const RECT& item, RECT& caption);
  void Repaint();

  BOOL m_hovered = FALSE;
  BOOL m_transparent = FALSE;
  BOOL m_pressed = FALSE;
  BOOL m_focused = FALSE;
  BOOL m_disabled = FALSE;
  BOOL m_drawBorder = TRUE;
  BOOL m_flat = TRUE;
  BOOL m_drawFlatFocus = FALSE;
  BOOL m_default = FALSE;
  int m_align = ST_ALIGN_HORIZ;
  COLORREF m_colors[4];
  Icon m_icons[2];
  HDC m_backgroundDc = nullptr;
  HBITMAP m_backgroundBitmap = nullptr;
  HGDIOBJ m_backgroundOld = nullptr;
};
