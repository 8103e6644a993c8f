// The device tabs across the top of the view and, in each device tab, its
// selection bar and its strip of page tabs; a page tab owns its pages and
// makes their windows the first time it is drawn. None of these is a
// window: they keep the tabs, their rectangles, the selection and the
// ownership, and draw themselves into the view when it paints. Ownership
// runs downwards; every link also points back up.
#pragma once

#include <memory>
#include <vector>

#include "Afx.h"
#include "DeviceFamily.h"
#include "Picture.h"

namespace ornui {

class CChildView;
class CDeviceSelectionDlg;
class CDeviceTab;
class CPageBase;
class CVerticalTabControl;

// Device-tab keys.
inline constexpr int kMouseTab = 1, kKeyboardTab = 2, kToolsTab = 100, kTablixTab = 200;

// One page tab: its pages (most hold one), pictures, key and tooltip.
class CDeviceVerticalTab {
 public:
  explicit CDeviceVerticalTab(CVerticalTabControl* owner);
  virtual ~CDeviceVerticalTab();
  CDeviceVerticalTab(const CDeviceVerticalTab&) = delete;
  CDeviceVerticalTab& operator=(const CDeviceVerticalTab&) = delete;

  // The page at the current index, null when the index is out of range.
  CPageBase* GetActivePage() const;
  void HidePages();
  void Draw(CDC* dc, bool selected);

  CRect m_rect;
  std::vector<CPageBase*> m_pages;  // owned
  std::unique_ptr<cPicture> m_selected, m_deselected;
  int m_key = 0;
  int m_currentPage = 0;
  CString m_tooltip;
  CVerticalTabControl* m_owner;
};

// The strip of page tabs of one device tab.
class CVerticalTabControl {
 public:
  explicit CVerticalTabControl(CDeviceTab* owner);
  virtual ~CVerticalTabControl();
  CVerticalTabControl(const CVerticalTabControl&) = delete;
  CVerticalTabControl& operator=(const CVerticalTabControl&) = delete;

  // Appends a page tab, keeping the rectangle its factory gave it.
  void AddPageTab(CDeviceVerticalTab* tab);
  // False (and nothing changed) for a null tab or a position outside the
  // strip; the caller then deletes the tab.
  bool InsertPageTab(CDeviceVerticalTab* tab, int position);
  void Relayout();
  void RemovePageTabAt(int index);
  void SelectPageTab(int index);
  void Draw(CDC* dc, bool selected);
  int GetCount() const { return static_cast<int>(m_tabs.size()); }
  CDeviceVerticalTab* GetTab(int index) const;
  int GetCurSel() const { return m_current; }
  // The first page tab with the key, or null; its index in `index`.
  CDeviceVerticalTab* FindTab(int key, int* index = nullptr) const;

  // The rectangle of page tab j.
  static CRect TabRect(int j) { return CRect(11, 87 + 45 * j, 53, 132 + 45 * j); }

  CDeviceTab* m_owner;
  std::vector<CDeviceVerticalTab*> m_tabs;  // owned
  int m_current = -1;
};

// One device tab: its key, device, pictures, texts, page strip and bar.
class CDeviceTab {
 public:
  CDeviceTab(class CHorizontalTabControl* owner, int key, orn::IDevice* device, int position);
  virtual ~CDeviceTab();
  CDeviceTab(const CDeviceTab&) = delete;
  CDeviceTab& operator=(const CDeviceTab&) = delete;

  void AddPageTab(CDeviceVerticalTab* tab);
  void RemovePageTabs(int key);
  void Draw(CDC* dc, bool selected);
  // A new, empty page strip in place of the old one (deleted with its tabs).
  void ReplacePageStrip();

  CRect m_rect;
  std::unique_ptr<cPicture> m_selected, m_deselected;
  int m_key;
  CString m_text, m_tooltip;
  CVerticalTabControl* m_pageTabs;  // owned
  CHorizontalTabControl* m_owner;
  orn::IDevice* m_device;
  CDeviceSelectionDlg* m_bar = nullptr;  // owned
};

// The strip of device tabs; tab 0 is the rightmost.
class CHorizontalTabControl {
 public:
  explicit CHorizontalTabControl(CChildView* owner);
  virtual ~CHorizontalTabControl();
  CHorizontalTabControl(const CHorizontalTabControl&) = delete;
  CHorizontalTabControl& operator=(const CHorizontalTabControl&) = delete;

  void AddTab(CDeviceTab* tab);
  bool InsertTab(CDeviceTab* tab, int position);
  void Relayout();
  void RemoveTabAt(int index);
  void RemoveTab(CDeviceTab* tab);
  CDeviceTab* FindTab(int key) const;
  int FindIndex(int key) const;
  int GetCurSel() const { return m_current; }
  void SelectTab(int index);
  void SelectTabByKey(int key);
  int GetCount() const { return static_cast<int>(m_tabs.size()); }
  CDeviceTab* GetTab(int index) const;
  CDeviceTab* GetCurrentTab() const { return GetTab(m_current); }
  void Draw(CDC* dc);

  // The rectangle of device tab i from the anchor.
  static CRect TabRect(int i);

  CChildView* m_owner;
  std::vector<CDeviceTab*> m_tabs;  // owned
  int m_current = 0;
};

}  // namespace ornui
