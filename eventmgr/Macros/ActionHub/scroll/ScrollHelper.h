// The base of the handlers that scroll the window under the cursor by
// driving its scroll bars: the library's scroll cursor in place of the five
// common system cursors while a scroll runs, the free-scroll locator, and
// the refusal of windows that must not be driven.
#pragma once

#include <windows.h>

#include "FreeScroll.h"
#include "Handler.h"
#include "ScrollCursors.h"

namespace orn {

class CScrollHelper : public CHandler {
 public:
  // Saves the five system cursors and puts the library's cursor `id` in
  // their place; 0.
  int ReplaceSystemCursors(int id);
  // Puts the saved cursors back; 1.
  int RestoreSystemCursors();
  bool SetSystemCursorFrom(HCURSOR cursor, DWORD id);
  HCURSOR LoadScrollCursor(int id, const wchar_t* fileName);
  bool CreateFreeScroll();
  // False for a refused window or when the locator finds no bar.
  bool InitFreeScroll(HWND window);

  CFreeScrollMacro* FreeScroll() const { return m_freeScroll; }
  POINT CursorPoint() const { return m_cursorPoint; }
  HWND TargetWindow() const { return m_targetWindow; }
  bool CursorReplacementDisabled() const { return m_cursors.Disabled(); }

 protected:
  CScrollHelper();
  ~CScrollHelper() override;

  CFreeScrollMacro* m_freeScroll = nullptr;
  POINT m_cursorPoint{};
  HWND m_startWindow = nullptr;
  HWND m_targetWindow = nullptr;
  ScrollCursorSet m_cursors;
  int m_locatorSetting = 0;
};

}  // namespace orn
