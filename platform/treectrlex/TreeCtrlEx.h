// CTreeCtrlEx, the multiple-selection tree control kit: an afx CTreeCtrl
// (bound by subclassing) on which a click selects one item, a Ctrl+click
// adds an item to the selection or takes it away, and a Shift+click selects
// the visible items from the last clicked one. The selection is the items'
// TVIS_SELECTED state; every change reaches the parent as TVN_SELCHANGED.
#pragma once

#include "Afx.h"

class CTreeCtrlEx : public CTreeCtrl {
  DECLARE_DYNAMIC(CTreeCtrlEx)
 public:
  CTreeCtrlEx() = default;
  ~CTreeCtrlEx() override = default;

  bool IsSelected(HTREEITEM item) const;
  // Selects or unselects one item, leaving the others as they are.
  void SetItemSelected(HTREEITEM item, bool selected);
  void ClearSelection();
  // The selected items in display order of the visible ones, or of all.
  HTREEITEM GetFirstSelectedItem() const;
  HTREEITEM GetNextSelectedItem(HTREEITEM after) const;
  // The next item in display order: the child, else the next sibling of
  // the item or of a parent; visibleOnly skips collapsed children.
  HTREEITEM GetNextItemInOrder(HTREEITEM item, bool visibleOnly) const;

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  void Notify();
  HTREEITEM m_anchor = nullptr;
};
