// A left click on a tree item as the user's mouse gives it.
#pragma once

#include "Afx.h"

namespace qjcutest {

// The press goes to the middle of the item's text with these key flags
// (MK_CONTROL); the release is queued first, since the tree's own press
// handling waits for it. False when the item has no place on screen.
inline bool ClickTreeItem(CTreeCtrl& tree, HTREEITEM item, UINT keys) {
  RECT place{};
  if (!tree.GetItemRect(item, &place, TRUE)) return false;
  const LPARAM at = MAKELPARAM((place.left + place.right) / 2, (place.top + place.bottom) / 2);
  PostMessageW(tree.m_hWnd, WM_LBUTTONUP, 0, at);
  SendMessageW(tree.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
  return true;
}

}  // namespace qjcutest
