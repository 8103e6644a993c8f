// List views and their header controls. Included by Afx.h.
#pragma once

// A header control (the column headings of a list view).
class AFXLITE_API CHeaderCtrl : public CWnd {
  DECLARE_DYNAMIC(CHeaderCtrl)
 public:
  CHeaderCtrl() = default;
  int GetItemCount() const { return Header_GetItemCount(m_hWnd); }
  BOOL GetItemRect(int index, RECT* rect) const { return Header_GetItemRect(m_hWnd, index, rect); }
};

// A list view control.
class AFXLITE_API CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)
 public:
  CListCtrl() = default;
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetItemCount() const { return ListView_GetItemCount(m_hWnd); }
  // The next item after `start` (-1: from the first) with the LVNI_ flags.
  int GetNextItem(int start, int flags) const { return ListView_GetNextItem(m_hWnd, start, flags); }
  UINT GetItemState(int item, UINT mask) const { return ListView_GetItemState(m_hWnd, item, mask); }
  BOOL SetItemState(int item, UINT state, UINT mask);
  int GetSelectedCount() const { return static_cast<int>(ListView_GetSelectedCount(m_hWnd)); }
  int SetSelectionMark(int item) { return ListView_SetSelectionMark(m_hWnd, item); }
  int GetSelectionMark() const { return ListView_GetSelectionMark(m_hWnd); }
  int InsertColumn(int column, const wchar_t* heading, int format = LVCFMT_LEFT, int width = -1);
  int GetColumnWidth(int column) const { return ListView_GetColumnWidth(m_hWnd, column); }
  int InsertItem(int item, const wchar_t* text, int image = -1);
  BOOL SetItemText(int item, int subItem, const wchar_t* text);
  CString GetItemText(int item, int subItem) const;
  BOOL DeleteAllItems() { return ListView_DeleteAllItems(m_hWnd); }
  BOOL GetItemRect(int item, RECT* rect, UINT code) const { return ListView_GetItemRect(m_hWnd, item, rect, code); }
  // The item at the client point, -1 for none; flags gets the LVHT_ parts.
  int HitTest(POINT point, UINT* flags = nullptr) const;
  CHeaderCtrl* GetHeaderCtrl() const { return static_cast<CHeaderCtrl*>(FromHandle(ListView_GetHeader(m_hWnd))); }
  HIMAGELIST GetImageList(int kind) const { return ListView_GetImageList(m_hWnd, kind); }
  HIMAGELIST SetImageList(CImageList* list, int kind) {
    return ListView_SetImageList(m_hWnd, list ? list->GetSafeHandle() : nullptr, kind);
  }
  DWORD GetExtendedStyle() const { return ListView_GetExtendedListViewStyle(m_hWnd); }
  DWORD SetExtendedStyle(DWORD style) {
    return static_cast<DWORD>(::SendMessageW(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style));
  }
};
