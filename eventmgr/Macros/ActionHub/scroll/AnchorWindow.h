// The small borderless, topmost window shaped like its picture that marks
// where a pointer action started; shown at the cursor without taking the
// focus. The derived class names the window and paints it.
#pragma once

#include <windows.h>

#include <string>

namespace orn {

class CAnchorWindow {
 public:
  CAnchorWindow() = default;
  virtual ~CAnchorWindow();
  CAnchorWindow(const CAnchorWindow&) = delete;
  CAnchorWindow& operator=(const CAnchorWindow&) = delete;

  // This class answers 1 to every message.
  virtual LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  virtual HWND GetWindow() { return m_window; }
  virtual bool Hide();
  // Stores a non-null bitmap (the previous one stays the caller's).
  virtual bool SetBitmap(HBITMAP bitmap);
  virtual bool ChangeBitmap(int id);
  virtual bool LoadBitmap(int id);

  // An existing top-level window of the class and title is adopted.
  bool Create(const RECT& rect);
  bool CreateAtCursor();
  bool ShowAtCursor();
  // False without a picture.
  bool Show();
  bool Paint();
  RECT CalcWindowRect(POINT point) const;

  POINT AnchorPoint() const { return m_anchor; }
  HBITMAP Bitmap() const { return m_bitmap; }

 protected:
  std::wstring m_className;  // class name and title
  POINT m_anchor{};
  HBITMAP m_bitmap = nullptr;
  HPALETTE m_palette = nullptr;
  HWND m_window = nullptr;
};

LRESULT CALLBACK AnchorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Moves the rectangle, keeping its size, into the work area of the monitor
// nearest to the point.
void ClampRectToWorkArea(RECT& rect, POINT point);

}  // namespace orn
