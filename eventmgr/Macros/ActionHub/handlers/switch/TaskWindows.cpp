/*
 * Walks the desktop's top-level windows in sibling order and reports the entries of a task list.
 * EnumTaskWindows asks FindActivatableWindow for each next entry and holds the foreground window
 * back until the end. IsTaskCandidate is the test applied to a window and along its owner chain.
 */
#include "TaskWindows.h"

namespace orn {

namespace {

LONG Style(HWND window) { return static_cast<LONG>(GetWindowLongPtrW(window, GWL_STYLE)); }
LONG ExStyle(HWND window) { return static_cast<LONG>(GetWindowLongPtrW(window, GWL_EXSTYLE)); }

}  // namespace

int IsTaskCandidate(HWND window, HWND exception, LONG style, LONG exStyle) {
  if ((exStyle & WS_EX_TOOLWINDOW) && !(exStyle & WS_EX_APPWINDOW)) return 0;
  if (!(style & WS_VISIBLE) && window != exception) return 0;
  const HWND popup = GetLastActivePopup(window);
  if (!popup) return 1;
  return (Style(popup) & WS_DISABLED) ? 0 : 1;
}

HWND FindActivatableWindow(HWND start, bool* skipOne) {
  for (HWND w = start; w; w = GetWindow(w, GW_HWNDNEXT)) {
    const LONG style = Style(w);
    if ((style & (WS_CHILD | WS_DISABLED)) || !(style & WS_VISIBLE)) continue;
    if (!IsTaskCandidate(w, nullptr, style, ExStyle(w))) return w;
    // The root of the owner chain: an app window or the last owner; a tool
    // window on the way makes this window its own entry.
    HWND root = w;
    bool toolOwner = false;
    while (!(ExStyle(root) & WS_EX_APPWINDOW)) {
      const HWND owner = GetWindow(root, GW_OWNER);
      if (!owner) break;
      if (ExStyle(owner) & WS_EX_TOOLWINDOW) {
        toolOwner = true;
        break;
      }
      root = owner;
    }
    if (toolOwner) return w;
    HWND candidate = GetLastActivePopup(root);
    if (!candidate) continue;
    while (candidate && !IsTaskCandidate(candidate, nullptr, Style(candidate), ExStyle(candidate)))
      candidate = GetWindow(candidate, GW_OWNER);
    if (candidate && candidate != w) continue;
    if (skipOne && *skipOne) {
      *skipOne = false;
      continue;
    }
    return w;
  }
  return nullptr;
}

bool EnumTaskWindows(TaskWindowCallback callback, LPARAM context) {
  if (!callback) return false;
  const HWND desktop = GetDesktopWindow();
  if (!desktop) return false;
  HWND current = GetWindow(desktop, GW_CHILD);
  if (!current) return false;
  // Read once before any callback runs, so a callback that changes the foreground does not change
  // which window comes last.
  const HWND foreground = GetForegroundWindow();
  bool found = false, foregroundSeen = false;
  while (current) {
    const HWND w = FindActivatableWindow(current, nullptr);
    if (!w) break;
    found = true;
    if (w == foreground)
      foregroundSeen = true;
    else
      callback(w, context);
    // Goes on from the window found, not from the old start, or the same entry would come up
    // again.
    current = GetWindow(w, GW_HWNDNEXT);
  }
  if (foregroundSeen) callback(foreground, context);
  return found;
}

}  // namespace orn
