// Report lists: a header whose locked columns cannot be resized, a list
// with grid lines and full-row selection in which a click always leaves
// exactly one row selected and a double click on a row tells the parent,
// the landing page's device list class and the button page's list.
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

// The selection rules the report lists share: the first selected row, else
// the focused one, else -1; only row n selected and focused (none past the
// end), without scrolling; and the current row (row 0 without one) made the
// selection mark and selected.
int CurrentListItem(const CListCtrl& list);
BOOL SelectListItem(CListCtrl& list, int n);
BOOL SelectCurrentListItem(CListCtrl& list);
// A cell's image index (-1: none).
void SetListItemImage(CListCtrl& list, int row, int column, int image);
int GetListItemImage(const CListCtrl& list, int row, int column);

// WM_APP + 3001, posted with the double-clicked row's index.
constexpr UINT kGridDoubleClickMessage = WM_APP + 3001;

class CSimpleGridCtrl : public CListCtrl {
 public:
  explicit CSimpleGridCtrl(int lock = 0) : m_header(lock) {}
  ~CSimpleGridCtrl() override;

  // The first selected row, else the focused one, else -1.
  int GetCurrentItem() const { return CurrentListItem(*this); }
  int GetFocusedItem() const { return GetNextItem(-1, LVNI_FOCUSED); }
  // Only row n selected and focused (none when n is past the end); no scroll.
  BOOL SelectItem(int n) { return SelectListItem(*this, n); }
  BOOL SelectCurrentItem() { return SelectCurrentListItem(*this); }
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

// The landing page's list of devices; its handlers are the landing page's
// (pages/LandingPage.cpp).
class CDeviceListCtrl : public CListCtrl {
 public:
  CDeviceListCtrl() = default;
  ~CDeviceListCtrl() override = default;

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnRenameProduct();
  afx_msg void OnKillFocus(CWnd* window);
  afx_msg void OnTimer(UINT_PTR id);

  DECLARE_MESSAGE_MAP()
};

// The button list of the button page: a click anywhere leaves exactly one
// row selected and focused.
class CQEListCtrl : public CListCtrl {
  DECLARE_DYNAMIC(CQEListCtrl)
 public:
  CQEListCtrl() = default;
  ~CQEListCtrl() override = default;

  int GetCurrentItem() const { return CurrentListItem(*this); }
  BOOL SelectItem(int index) { return SelectListItem(*this, index); }
  // Column 0 to its content, the others to the wider of content and header;
  // the column count (0 without window or header).
  int AutoSizeColumns();

  void PreSubclassWindow() override;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCTW create);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);

 private:
  [[maybe_unused]] int m_unused = 0;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
