// CTransparentBitmap: a control's client area painted off screen from
// bitmap layers, each with one colour left transparent, then copied to the
// window in one step, optionally inside a one-colour frame.
#pragma once

#include "Afx.h"

namespace ornui {

class CTransparentBitmap {
 public:
  CTransparentBitmap();
  virtual ~CTransparentBitmap();
  CTransparentBitmap(const CTransparentBitmap&) = delete;
  CTransparentBitmap& operator=(const CTransparentBitmap&) = delete;

  bool Attach(CWnd* window);
  void SetRects(const RECT& client);
  void SetDrawRect(int x, int y, int width, int height) { m_draw = {x, y, x + width, y + height}; }
  void SetDrawRect(const RECT& rect) { m_draw = rect; }
  void SetImageRect(int x, int y, int width, int height) { m_image = {x, y, x + width, y + height}; }
  void SetImageRect(const RECT& rect) { m_image = rect; }
  bool SetColorKey(COLORREF key) {
    m_key = key;
    return true;
  }
  bool SetBackgroundColor(COLORREF colour) {
    m_background = colour;
    return true;
  }
  bool SetBorder(COLORREF colour, int width) {
    m_borderColour = colour;
    m_borderWidth = width;
    return true;
  }
  RECT GetDrawRect() const { return m_draw; }
  RECT GetImageRect() const { return m_image; }
  COLORREF GetColorKey() const { return m_key; }
  COLORREF GetBackgroundColor() const { return m_background; }

  // False when the memory bitmap cannot be made: nothing is drawn then.
  bool BeginDraw(CDC* target);
  bool DrawBitmap(CBitmap* bitmap);
  bool Flush();
  void EndDraw();

 private:
  RECT m_draw{};
  int m_width = 0, m_height = 0;
  RECT m_client{};
  RECT m_image{};
  COLORREF m_key = 0;
  COLORREF m_background;
  HDC m_memory = nullptr;
  CDC* m_target = nullptr;
  CWnd m_window;  // carries the handle, never owns the window
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_previous = nullptr;
  COLORREF m_borderColour;
  int m_borderWidth = 0;
};

}  // namespace ornui
