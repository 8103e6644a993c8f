// CQuickList, the virtual list-control kit: an afx CListCtrl of owner data
// (LVS_OWNERDATA), bound by subclassing, that keeps no items of its own.
// For every item it shows it sends its parent WM_USER + 1979 with a
// CListItemData, which the parent fills: the text, whether the item may be
// edited, its text and background colours. In-place label editing starts
// only for items the parent marks editable; its end reaches the parent as
// the list view's own LVN_ENDLABELEDIT.
#pragma once

#include "Afx.h"

class CQuickList : public CListCtrl {
  DECLARE_DYNAMIC(CQuickList)
 public:
  static constexpr UINT kItemDataMessage = WM_USER + 1979;

  class CListItemData {
   public:
    CListItemData(int item, int subItem) : m_item(item), m_subItem(subItem) {}
    int GetItem() const { return m_item; }
    int GetSubItem() const { return m_subItem; }

    CString m_text;
    bool m_allowEdit = false;
    struct Colours {
      COLORREF m_textColor = ::GetSysColor(COLOR_WINDOWTEXT);
      COLORREF m_backColor = ::GetSysColor(COLOR_WINDOW);
    } m_colors;

   private:
    int m_item, m_subItem;
  };

  CQuickList() = default;
  ~CQuickList() override = default;

  // The number of items the list shows (asked of the parent one by one).
  void SetItemCount(int count) { ::SendMessageW(m_hWnd, LVM_SETITEMCOUNT, count, LVSICF_NOSCROLL); }
  // Shows every item again from what the parent says now.
  void RedrawItems() { ::InvalidateRect(m_hWnd, nullptr, TRUE); }
  // What the parent says of an item; the defaults when it has no parent.
  void GetItemData(CListItemData& data) const;

  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  CString m_shown;  // the text handed to the list for the item it asked for last
};
