#include "TreeCtrlEx.h"

IMPLEMENT_DYNAMIC(CTreeCtrlEx, CTreeCtrl)

BEGIN_MESSAGE_MAP(CTreeCtrlEx, CTreeCtrl)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

bool CTreeCtrlEx::IsSelected(HTREEITEM item) const {
  return item && (TreeView_GetItemState(m_hWnd, item, TVIS_SELECTED) & TVIS_SELECTED) != 0;
}

void CTreeCtrlEx::SetItemSelected(HTREEITEM item, bool selected) {
  if (item) TreeView_SetItemState(m_hWnd, item, selected ? TVIS_SELECTED : 0, TVIS_SELECTED);
}

void CTreeCtrlEx::ClearSelection() {
  for (HTREEITEM item = GetRootItem(); item; item = GetNextItemInOrder(item, false)) SetItemSelected(item, false);
}

HTREEITEM CTreeCtrlEx::GetNextItemInOrder(HTREEITEM item, bool visibleOnly) const {
  if (!item) return nullptr;
  if (HTREEITEM child = GetChildItem(item)) {
    const bool expanded = (TreeView_GetItemState(m_hWnd, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    if (!visibleOnly || expanded) return child;
  }
  for (HTREEITEM up = item; up; up = GetParentItem(up))
    if (HTREEITEM next = GetNextSiblingItem(up)) return next;
  return nullptr;
}

HTREEITEM CTreeCtrlEx::GetFirstSelectedItem() const {
  for (HTREEITEM item = GetRootItem(); item; item = GetNextItemInOrder(item, false))
    if (IsSelected(item)) return item;
  return nullptr;
}

HTREEITEM CTreeCtrlEx::GetNextSelectedItem(HTREEITEM after) const {
  for (HTREEITEM item = GetNextItemInOrder(after, false); item; item = GetNextItemInOrder(item, false))
    if (IsSelected(item)) return item;
  return nullptr;
}

void CTreeCtrlEx::Notify() {
  NMTREEVIEWW change{};
  change.hdr.hwndFrom = m_hWnd;
  change.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(m_hWnd));
  change.hdr.code = TVN_SELCHANGEDW;
  change.action = TVC_BYMOUSE;
  ::SendMessageW(::GetParent(m_hWnd), WM_NOTIFY, change.hdr.idFrom, reinterpret_cast<LPARAM>(&change));
}

void CTreeCtrlEx::OnLButtonDown(UINT flags, CPoint point) {
  UINT where = 0;
  HTREEITEM item = HitTest(point, &where);
  if (!item || !(where & (TVHT_ONITEM))) {
    Default();
    return;
  }
  ::SetFocus(m_hWnd);
  if (flags & MK_CONTROL) {
    SetItemSelected(item, !IsSelected(item));
    m_anchor = item;
  } else if ((flags & MK_SHIFT) && m_anchor) {
    ClearSelection();
    bool inside = false;
    for (HTREEITEM at = GetRootItem(); at; at = GetNextItemInOrder(at, true)) {
      const bool edge = at == m_anchor || at == item;
      if (edge || inside) SetItemSelected(at, true);
      if (edge && m_anchor != item) inside = !inside;
    }
  } else {
    ClearSelection();
    SetItemSelected(item, true);
    m_anchor = item;
  }
  Notify();
}
