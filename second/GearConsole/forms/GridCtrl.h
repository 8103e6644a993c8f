// Report lists: a header whose locked columns cannot be resized, a list
// with grid lines and full-row selection in which a click always leaves
// exactly one row selected and a double click on a row tells the parent,
// and the landing page's device list class.
#pragma once

#include "Afx.h"

namespace gearconsole {

class CLockableHeader : public CHeaderCtrl {
 public:
  explicit CLockableHeader(int lock) : m_lock(lock) {}
  ~CLockableHeader() override = default;

  void LockFirstColumn(int column) {
    m_lock = 1;
    m_first = column;
  }
  void LockSecondColumn(int column) {
    m_lock = 1;
    m_second = column;
  }
  bool IsLocking() const { return m_lock != 0; }
  bool IsLocked(int column) const { return column == m_first || column == m_second; }

  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  int m_lock;
  int m_first = -1, m_second = -1;
};

// WM_APP + 3001, posted with the double-clicked row's index.
constexpr UINT kGridDoubleClickMessage = WM_APP + 3001;

class CSimpleGridCtrl : public CListCtrl {
 public:
  explicit CSimpleGridCtrl(int lock = 0) : m_header(lock) {}
  ~CSimpleGridCtrl() override;

  // The first selected row, else the focused one, else -1.
  int GetCurrentItem() const;
  int GetFocusedItem() const { return GetNextItem(-1, LVNI_FOCUSED); }
  // Only row n selected and focused (none when n is past the end); no scroll.
  BOOL SelectItem(int n);
  BOOL SelectCurrentItem();
  HIMAGELIST EnsureSmallImageList(int kind);
  CLockableHeader& Header() { return m_header; }

  void PreSubclassWindow() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCTW create);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);

 private:
  void MakeImageList();

  CImageList m_images;
  CLockableHeader m_header;

  DECLARE_MESSAGE_MAP()
};

// The landing page's list of devices; what its handlers do is the page's.
class CDeviceListCtrl : public CListCtrl {
 public:
  CDeviceListCtrl() = default;
  ~CDeviceListCtrl() override = default;

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point) { CListCtrl::OnLButtonDown(flags, point); }
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point) { CListCtrl::OnLButtonDblClk(flags, point); }
  afx_msg void OnRButtonDown(UINT flags, CPoint point) { CListCtrl::OnRButtonDown(flags, point); }
  afx_msg void OnRenameProduct() {}
  afx_msg void OnKillFocus(CWnd* window) { CListCtrl::OnKillFocus(window); }

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
