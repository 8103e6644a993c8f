#include "Afx.h"

IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_LISTVIEWW, nullptr, style, rect, parent, id);
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  LVITEMW entry{};
  entry.stateMask = mask;
  entry.state = state;
  return static_cast<BOOL>(::SendMessageW(m_hWnd, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&entry)));
}

int CListCtrl::InsertColumn(int column, const wchar_t* heading, int format, int width) {
  LVCOLUMNW entry{};
  entry.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0);
  entry.fmt = format;
  entry.cx = width;
  entry.pszText = const_cast<wchar_t*>(heading);
  return static_cast<int>(::SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&entry)));
}

int CListCtrl::InsertItem(int item, const wchar_t* text, int image) {
  LVITEMW entry{};
  entry.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0);
  entry.iItem = item;
  entry.pszText = const_cast<wchar_t*>(text);
  entry.iImage = image;
  return static_cast<int>(::SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&entry)));
}

BOOL CListCtrl::SetItemText(int item, int subItem, const wchar_t* text) {
  LVITEMW entry{};
  entry.iSubItem = subItem;
  entry.pszText = const_cast<wchar_t*>(text);
  return static_cast<BOOL>(::SendMessageW(m_hWnd, LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&entry)));
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  wchar_t buffer[512] = {};
  LVITEMW entry{};
  entry.iSubItem = subItem;
  entry.pszText = buffer;
  entry.cchTextMax = 512;
  ::SendMessageW(m_hWnd, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&entry));
  return CString(buffer);
}

int CListCtrl::HitTest(POINT point, UINT* flags) const {
  LVHITTESTINFO info{};
  info.pt = point;
  const int item = static_cast<int>(::SendMessageW(m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  if (flags) *flags = info.flags;
  return item;
}
