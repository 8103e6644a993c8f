#include "GridCtrl.h"

namespace gearconsole {

namespace {

bool IsBeginTrack(LPARAM lParam, int* item) {
  const auto* header = reinterpret_cast<const NMHEADERW*>(lParam);
  if (!header || (header->hdr.code != HDN_BEGINTRACKW && header->hdr.code != HDN_BEGINTRACKA)) return false;
  *item = header->iItem;
  return true;
}

}  // namespace

BOOL CLockableHeader::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  int item = -1;
  if (message == WM_NOTIFY && m_lock && IsBeginTrack(lParam, &item)) {
    const BOOL locked = IsLocked(item);
    if (result) *result = locked;
    return locked;
  }
  return CHeaderCtrl::OnChildNotify(message, wParam, lParam, result);
}

BEGIN_MESSAGE_MAP(CSimpleGridCtrl, CListCtrl)
  ON_WM_CREATE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CSimpleGridCtrl::~CSimpleGridCtrl() {
  if (m_header.GetSafeHwnd()) m_header.UnsubclassWindow();
  m_images.DeleteImageList();
}

void CSimpleGridCtrl::MakeImageList() {
  m_images.DeleteImageList();
  m_images.Create(16, 16, ILC_COLOR8 | ILC_MASK, 0, 10);
  SetImageList(&m_images, LVSIL_SMALL);
}

void CSimpleGridCtrl::PreSubclassWindow() {
  if (HWND header = ListView_GetHeader(m_hWnd)) m_header.SubclassWindow(header);
  m_header.LockFirstColumn(0);
  m_header.LockSecondColumn(3);
  MakeImageList();
  SetExtendedStyle(GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT |
                   LVS_EX_ONECLICKACTIVATE | LVS_EX_INFOTIP);
  CListCtrl::PreSubclassWindow();
}

BOOL CSimpleGridCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  int item = -1;
  if (m_header.IsLocking() && IsBeginTrack(lParam, &item) && m_header.IsLocked(item)) {
    *result = TRUE;  // tracking refused
    return TRUE;
  }
  return CListCtrl::OnNotify(wParam, lParam, result);
}

int CSimpleGridCtrl::OnCreate(LPCREATESTRUCTW) { return Default() == -1 ? -1 : 0; }

int CurrentListItem(const CListCtrl& list) {
  const int selected = list.GetNextItem(-1, LVNI_SELECTED);
  return selected >= 0 ? selected : list.GetNextItem(-1, LVNI_FOCUSED);
}

BOOL SelectListItem(CListCtrl& list, int n) {
  for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED))
    list.SetItemState(i, 0, LVIS_SELECTED);
  const int focused = list.GetNextItem(-1, LVNI_FOCUSED);
  if (focused >= 0) list.SetItemState(focused, 0, LVIS_FOCUSED);
  if (n >= 0 && n < list.GetItemCount())
    list.SetItemState(n, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  return TRUE;
}

BOOL SelectCurrentListItem(CListCtrl& list) {
  int item = CurrentListItem(list);
  if (item < 0) item = 0;
  list.SetSelectionMark(item);
  return SelectListItem(list, item);
}

void SetListItemImage(CListCtrl& list, int row, int column, int image) {
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  item.iSubItem = column;
  item.iImage = image;
  ListView_SetItem(list.GetSafeHwnd(), &item);
}

int GetListItemImage(const CListCtrl& list, int row, int column) {
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  item.iSubItem = column;
  ListView_GetItem(list.GetSafeHwnd(), &item);
  return item.iImage;
}

HIMAGELIST CSimpleGridCtrl::EnsureSmallImageList(int kind) {
  if (HIMAGELIST list = GetImageList(kind)) return list;
  MakeImageList();
  return m_images.GetSafeHandle();
}

void CSimpleGridCtrl::OnLButtonDown(UINT flags, CPoint point) {
  CListCtrl::OnLButtonDown(flags, point);
  SelectCurrentItem();
}

void CSimpleGridCtrl::OnLButtonDblClk(UINT flags, CPoint point) {
  CListCtrl::OnLButtonDblClk(flags, point);
  SelectCurrentItem();
  UINT hit = 0;
  const int item = HitTest(point, &hit);
  if (hit & LVHT_ONITEM)
    if (HWND parent = ::GetParent(m_hWnd)) ::PostMessageW(parent, kGridDoubleClickMessage, static_cast<WPARAM>(item), 0);
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CQEListCtrl, CListCtrl)

BEGIN_MESSAGE_MAP(CQEListCtrl, CListCtrl)
  ON_WM_CREATE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

void CQEListCtrl::PreSubclassWindow() {
  SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
  CListCtrl::PreSubclassWindow();
}

int CQEListCtrl::OnCreate(LPCREATESTRUCTW) { return Default() == -1 ? -1 : 0; }

int CQEListCtrl::AutoSizeColumns() {
  HWND header = m_hWnd ? ListView_GetHeader(m_hWnd) : nullptr;
  if (!header) return 0;
  const int columns = Header_GetItemCount(header);
  for (int column = 0; column < columns; ++column) {
    ListView_SetColumnWidth(m_hWnd, column, LVSCW_AUTOSIZE);
    if (column == 0) continue;
    const int content = ListView_GetColumnWidth(m_hWnd, column);
    ListView_SetColumnWidth(m_hWnd, column, LVSCW_AUTOSIZE_USEHEADER);
    if (ListView_GetColumnWidth(m_hWnd, column) < content) ListView_SetColumnWidth(m_hWnd, column, content);
  }
  return columns;
}

void CQEListCtrl::OnLButtonDown(UINT flags, CPoint point) {
  CListCtrl::OnLButtonDown(flags, point);
  SelectCurrentListItem(*this);
}

void CQEListCtrl::OnLButtonDblClk(UINT flags, CPoint point) {
  CListCtrl::OnLButtonDblClk(flags, point);
  SelectCurrentListItem(*this);
}

}  // namespace gearconsole
