// BCMenu, the menu kit: a popup menu filled by position with text items,
// checked by position, shown under a point. One object owns one popup.
#pragma once

#include "Afx.h"

class BCMenu : public CMenu {
 public:
  BCMenu() = default;
  ~BCMenu() override = default;

  // A text item with its command at the end.
  BOOL AppendMenu(UINT flags, UINT_PTR id, const wchar_t* text) {
    return ::AppendMenuW(m_hMenu, flags | MF_STRING, id, text);
  }
  // Checks (or unchecks) the item at the position; the previous state.
  UINT CheckMenuItem(UINT position, BOOL check) {
    return ::CheckMenuItem(m_hMenu, position, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
  }
  bool IsChecked(UINT position) const {
    return (::GetMenuState(m_hMenu, position, MF_BYPOSITION) & MF_CHECKED) != 0;
  }
};
