// The window and cursor services the older scroll plug-ins compile in over
// the shared scroll engine: the application classifier the engine asks
// about the window under the cursor, the child counter, the foreground
// switch with its retry limit, and CScrollHelper, the object of one scroll
// run (the engine and the saved system cursors).
#pragma once

#include <windows.h>

#include "FreeScroll.h"
#include "ScrollCursors.h"

namespace pluggins {

// The classifier's bits of the window under the cursor (0x100: an HTML
// view), from the window and its primary top window.
DWORD Marks(HWND window, HWND top);
// The engine's answer for the window: 0 refuses it; notes the handled,
// no-click, spreadsheet and paging marks in the info.
int Classify(orn::FreeScrollInfo& info, HWND window, const wchar_t* className);
// Children of the window of the class whose rectangle is not empty.
int CountChildren(HWND window, const wchar_t* className);
// The foreground switch of an analysis (a third retry for the same window
// within a second fails without trying); with check, whether the window
// then answers and is, or is related to, the foreground window.
bool BringToFront(HWND window, bool check);
// A fresh cursor of the library's resource; null when missing.
HCURSOR LoadLibraryCursor(int id);

class CScrollHelper {
 public:
  // refuseOwnThread: windows of the calling thread are never attached.
  explicit CScrollHelper(bool refuseOwnThread);
  CScrollHelper(const CScrollHelper&) = delete;
  CScrollHelper& operator=(const CScrollHelper&) = delete;

  // Refuses full-screen top-most and "MozillaWindowClass" windows; else the
  // engine's analysis of the window at the cursor.
  bool Attach(HWND window);
  orn::FreeScrollInfo& Bars() { return m_engine.Bars(); }
  HWND Window() const { return m_window; }

  void SaveAndReplaceCursors(int id) { m_cursors.SaveAndReplace(id, &LoadLibraryCursor); }
  void ReplaceCursors(int id) { m_cursors.Replace(id, &LoadLibraryCursor); }
  void RestoreCursors() { m_cursors.Restore(); }
  bool CursorsSaved() const { return m_cursors.Saved(); }

 private:
  orn::CFreeScrollMacro m_engine;
  orn::ScrollCursorSet m_cursors;
  bool m_refuseOwnThread;
  HWND m_window = nullptr;
  POINT m_cursor{};
};

}  // namespace pluggins
