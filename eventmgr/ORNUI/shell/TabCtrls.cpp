/*
 * Draws two nested tab strips into the view and switches the child windows that belong to them. A
 * paint enters at CHorizontalTabControl::Draw and runs down through the device tab and its page
 * strip to the page tab. Drawing has side effects: it creates missing bar and page windows, shows
 * those of the selected tabs and hides the rest. The selection is an index in each strip;
 * inserting or removing first shifts that index, then Relayout sets the rectangles and finds the
 * selection again by key. Much of the code reaches the view through the global s_pChildView and
 * has to work while it is null or has no window yet.
 */
#include "TabCtrls.h"

#include "AfxGdi.h"
#include "ChildView.h"
#include "Module.h"
#include "PageBase.h"
#include "SelectionBar.h"

namespace ornui {

using namespace orn;

namespace {

// The view's paint context for drawing outside WM_PAINT.
bool ViewHasWindow() { return s_pChildView && s_pChildView->GetSafeHwnd(); }

// Moves the window without resizing, restacking or activating it, so a repaint does not steal the
// focus. UpdateWindow paints it at once instead of waiting for the message queue.
void ShowAt(CWnd* window, int x, int y) {
  window->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  window->ShowWindow(SW_SHOW);
  window->UpdateWindow();
}

void DrawPicture(CDC* dc, cPicture* picture, int x, int y) {
  if (picture && picture->GetWidth() > 0) picture->render(dc->GetSafeHdc(), x, y, picture->GetWidth(), picture->GetHeight());
}

}  // namespace

// ---------------------------------------------------------------------------
CDeviceVerticalTab::CDeviceVerticalTab(CVerticalTabControl* owner) : m_owner(owner) {}

// The window is destroyed while the page is still a complete object, so its own overrides can
// still run; by the time the CWnd destructor runs, they are gone.
CDeviceVerticalTab::~CDeviceVerticalTab() {
  for (CPageBase* page : m_pages) {
    if (page->GetSafeHwnd()) page->DestroyWindow();
    delete page;
  }
}

CPageBase* CDeviceVerticalTab::GetActivePage() const {
  return m_currentPage >= 0 && m_currentPage < static_cast<int>(m_pages.size()) ? m_pages[m_currentPage] : nullptr;
}

void CDeviceVerticalTab::HidePages() {
  for (CPageBase* page : m_pages)
    if (page->GetSafeHwnd()) {
      page->OnHidePage();
      page->ShowWindow(SW_HIDE);
    }
}

// Page windows are made here on the first draw, so until then the pages have no handle and the
// handle checks below skip them.
void CDeviceVerticalTab::Draw(CDC* dc, bool selected) {
  for (CPageBase* page : m_pages)
    if (!page->GetSafeHwnd() && s_pChildView) page->CreatePage(s_pChildView);
  CPageBase* current = GetActivePage();
  // The other pages are hidden before the current one is shown, so two pages of a tab do not
  // overlap. OnHidePage runs on each draw, also for a page that is already hidden.
  for (CPageBase* page : m_pages)
    if (page != current && page->GetSafeHwnd()) {
      page->OnHidePage();
      page->ShowWindow(SW_HIDE);
    }
  if (!selected) {
    DrawPicture(dc, m_deselected.get(), m_rect.left, m_rect.top);
    if (current && current->GetSafeHwnd()) {
      current->OnHidePage();
      current->ShowWindow(SW_HIDE);
    }
    return;
  }
  DrawPicture(dc, m_selected.get(), m_rect.left, m_rect.top);
  if (current && current->GetSafeHwnd()) {
    current->SyncDeviceSelection();
    // The page sits just right of the strip, whose tabs end at x = 53, and level with the top of
    // the first page tab at y = 87.
    ShowAt(current, 55, 87);
  }
  if (s_pChildView && s_pChildView->m_pageStripMark) {
    CRect focus(m_rect.left + 10, m_rect.top + 3, m_rect.right - 3, m_rect.bottom - 3);
    dc->DrawFocusRect(&focus);
  }
}

// ---------------------------------------------------------------------------
CVerticalTabControl::CVerticalTabControl(CDeviceTab* owner) : m_owner(owner) {}

CVerticalTabControl::~CVerticalTabControl() {
  for (CDeviceVerticalTab* tab : m_tabs) delete tab;
}

CDeviceVerticalTab* CVerticalTabControl::GetTab(int index) const {
  return index >= 0 && index < GetCount() ? m_tabs[index] : nullptr;
}

// Leaves index untouched when the key is not found; Relayout relies on this for its default of 0.
CDeviceVerticalTab* CVerticalTabControl::FindTab(int key, int* index) const {
  for (int i = 0; i < GetCount(); ++i)
    if (m_tabs[i]->m_key == key) {
      if (index) *index = i;
      return m_tabs[i];
    }
  return nullptr;
}

// Does not change m_current: in a new strip it stays -1, and no page shows until SelectPageTab or
// Relayout sets it.
void CVerticalTabControl::AddPageTab(CDeviceVerticalTab* tab) {
  if (!tab) return;
  m_tabs.push_back(tab);
  if (s_pChildView) {
    s_pChildView->RebuildPageTabTooltips(this);
    if (s_pChildView->GetSafeHwnd()) s_pChildView->Invalidate();
  }
}

bool CVerticalTabControl::InsertPageTab(CDeviceVerticalTab* tab, int position) {
  if (!tab || position < 0 || position > GetCount()) return false;
  // Done before the insert, so that Relayout reads the key of the tab that was selected. With tabs
  // A, B, C and B current (1), inserting at 0 makes it 2, which is B's new place.
  if (m_current >= position) m_current = std::min(m_current + 1, GetCount());
  m_tabs.insert(m_tabs.begin() + position, tab);
  Relayout();
  if (s_pChildView) {
    s_pChildView->RebuildPageTabTooltips(this);
    if (s_pChildView->GetSafeHwnd()) s_pChildView->Invalidate();
  }
  return true;
}

void CVerticalTabControl::Relayout() {
  const CDeviceVerticalTab* current = GetTab(m_current);
  const int key = current ? current->m_key : 0;
  for (int j = 0; j < GetCount(); ++j) m_tabs[j]->m_rect = TabRect(j);
  int select = 0;
  // With duplicate keys the first match wins, so the selection can move to an earlier tab with the
  // same key.
  FindTab(key, &select);
  // An emptied strip keeps -1 if nothing was selected and otherwise gets 0; GetTab returns null
  // for both.
  m_current = GetCount() ? select : m_current < 0 ? -1 : 0;
}

void CVerticalTabControl::RemovePageTabAt(int index) {
  if (index < 0 || index >= GetCount()) return;
  // Removing a tab before the current one keeps the selection: current 2, removing 0, gives 1, the
  // same tab. Removing the current tab selects the one before it, or the next one when it was the
  // first.
  if (m_current >= index) m_current = std::max(m_current - 1, 0);
  CDeviceVerticalTab* tab = m_tabs[index];
  // Taken out of the list before it is deleted, so Relayout and the tooltips do not meet a dead
  // pointer.
  m_tabs.erase(m_tabs.begin() + index);
  delete tab;
  Relayout();
  // The tooltips name the page tabs there are now.
  if (s_pChildView && s_pChildView->m_tabs && s_pChildView->m_tabs->GetCurrentTab() == m_owner) {
    s_pChildView->RebuildPageTabTooltips(this);
    if (s_pChildView->GetSafeHwnd()) s_pChildView->Invalidate();
  }
}

void CVerticalTabControl::SelectPageTab(int index) {
  if (index < 0 || index >= GetCount()) return;
  const bool view = ViewHasWindow();
  if (view) {
    CClientDC dc(s_pChildView);
    // Drawing the old tab deselected also hides its page, so this comes before the new tab's draw
    // shows its own.
    if (CDeviceVerticalTab* old = GetTab(m_current); old && old != m_tabs[index]) old->Draw(&dc, false);
    m_current = index;
    m_tabs[index]->Draw(&dc, true);
  } else {
    m_current = index;
  }
  // While a strip is marked the keyboard stays on the strip.
  const bool marked = s_pChildView && (s_pChildView->m_pageStripMark || s_pChildView->m_deviceStripMark);
  if (CPageBase* page = m_tabs[index]->GetActivePage(); page && page->GetSafeHwnd() && !marked) page->SetFocus();
  if (view) s_pChildView->Invalidate(FALSE);
  if (s_pChildView) {
    CHorizontalTabControl* strip = s_pChildView->m_tabs.get();
    CDeviceTab* tab = strip ? strip->GetCurrentTab() : nullptr;
    // Built from the current device tab's strip, which need not be this one: a page tab can be
    // selected in a device tab that is not in front.
    if (tab) s_pChildView->RebuildPageTabTooltips(tab->m_pageTabs);
  }
}

void CVerticalTabControl::Draw(CDC* dc, bool selected) {
  if (selected) {
    for (int j = 0; j < GetCount(); ++j)
      if (j != m_current) m_tabs[j]->Draw(dc, false);
    // The current tab goes last, after the others have hidden their pages.
    if (CDeviceVerticalTab* current = GetTab(m_current)) current->Draw(dc, true);
  } else {
    for (CDeviceVerticalTab* tab : m_tabs) tab->HidePages();
  }
  if (!s_pChildView) return;
  if (selected) {
    // Filler tiles below the last page tab, up to nine slots; a strip
    // without page tabs measures them from the first slot's place.
    const int top = GetCount() ? m_tabs.back()->m_rect.top : TabRect(0).top - 45;
    // With three page tabs, i runs from 1 to 6 and top is 87 + 90 = 177; with nine or more there
    // are no tiles. Each tile is placed by its own height, moved up by 10.
    for (int i = 1; i <= 9 - GetCount(); ++i) {
      cPicture* tile = i == 1 ? s_pChildView->m_tileB.get() : s_pChildView->m_tiles[i - 1].get();
      if (!tile) continue;
      DrawPicture(dc, tile, 2, top + i * tile->GetHeight() - 10);
    }
  }
  DrawPicture(dc, s_pChildView->m_patchTop.get(), 2, 78);
}

// ---------------------------------------------------------------------------
CDeviceTab::CDeviceTab(CHorizontalTabControl* owner, int key, IDevice* device, int position)
    : m_key(key), m_pageTabs(new CVerticalTabControl(this)), m_owner(owner), m_device(device) {
  // The owner takes the tab over and deletes it later. InsertTab lays the strip out at once, while
  // AddTab leaves m_rect empty until the next Relayout.
  if (owner) {
    if (position < 0) owner->AddTab(this);
    else owner->InsertTab(this, position);
  }
  m_bar = new CDeviceSelectionDlg(this, s_pChildView);
  if (!m_bar->GetSafeHwnd() && s_pChildView && s_pChildView->GetSafeHwnd()) m_bar->CreatePage(s_pChildView);
}

// Does not take the tab out of its owner's list; RemoveTabAt does that before deleting.
CDeviceTab::~CDeviceTab() {
  if (m_bar) {
    if (m_bar->GetSafeHwnd()) m_bar->DestroyWindow();
    delete m_bar;
  }
  delete m_pageTabs;
}

// Pointers to the old strip or its page tabs are invalid after this. The new strip has no
// selection.
void CDeviceTab::ReplacePageStrip() {
  delete m_pageTabs;
  m_pageTabs = new CVerticalTabControl(this);
}

void CDeviceTab::AddPageTab(CDeviceVerticalTab* tab) {
  m_pageTabs->AddPageTab(tab);
  if (ViewHasWindow()) s_pChildView->Invalidate();
}

void CDeviceTab::RemovePageTabs(int key) {
  // Runs backwards because each removal shifts the later tabs down.
  for (int i = m_pageTabs->GetCount() - 1; i >= 0; --i)
    if (m_pageTabs->GetTab(i)->m_key == key) m_pageTabs->RemovePageTabAt(i);
}

void CDeviceTab::Draw(CDC* dc, bool selected) {
  if (m_bar && !m_bar->GetSafeHwnd() && s_pChildView) m_bar->CreatePage(s_pChildView);
  if (m_bar && m_bar->GetSafeHwnd()) {
    if (selected) {
      m_bar->SyncDeviceSelection();
      ShowAt(m_bar, 18, 43);
    } else {
      m_bar->ShowWindow(SW_HIDE);
    }
  }
  DrawPicture(dc, (selected ? m_selected : m_deselected).get(), m_rect.left, m_rect.top);
  const COLORREF old = dc->SetTextColor(selected ? RGB(255, 255, 255) : 0xAAAAAA);
  dc->SetBkMode(TRANSPARENT);
  CRect text = m_rect;
  dc->DrawText(m_text, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  dc->SetTextColor(old);
  m_pageTabs->Draw(dc, selected);
  if (selected && s_pChildView && s_pChildView->m_deviceStripMark) {
    CRect focus(m_rect.left + 5, m_rect.top + 5, m_rect.right - 4, m_rect.bottom - 3);
    dc->DrawFocusRect(&focus);
  }
}

// ---------------------------------------------------------------------------
CHorizontalTabControl::CHorizontalTabControl(CChildView* owner) : m_owner(owner) {}

CHorizontalTabControl::~CHorizontalTabControl() {
  for (CDeviceTab* tab : m_tabs) delete tab;
}

CRect CHorizontalTabControl::TabRect(int i) {
  // Tabs are 121 wide and 123 apart, leaving a gap of 2. With an anchor of 800, tab 1 spans 677 to
  // 798.
  const int x = s_deviceTabAnchor - 123 * i;
  return CRect(x, 8, x + 121, 35);
}

void CHorizontalTabControl::AddTab(CDeviceTab* tab) {
  if (tab) m_tabs.push_back(tab);
}

bool CHorizontalTabControl::InsertTab(CDeviceTab* tab, int position) {
  if (!tab || position < 0) return false;
  // A position past the end appends, unlike InsertPageTab, which refuses it.
  position = std::min(position, GetCount());
  if (m_current >= position) m_current = std::min(m_current + 1, GetCount());
  m_tabs.insert(m_tabs.begin() + position, tab);
  Relayout();
  return true;
}

void CHorizontalTabControl::Relayout() {
  const CDeviceTab* current = GetTab(m_current);
  // Without a current tab the tools tab is looked for, and index 0 is used if that is missing too.
  const int key = current ? current->m_key : kToolsTab;
  for (int i = 0; i < GetCount(); ++i) m_tabs[i]->m_rect = TabRect(i);
  const int found = FindIndex(key);
  m_current = found >= 0 ? found : 0;
}

void CHorizontalTabControl::RemoveTabAt(int index) {
  if (index < 0 || index >= GetCount()) return;
  if (m_current >= index) m_current = std::max(m_current - 1, 0);
  CDeviceTab* tab = m_tabs[index];
  m_tabs.erase(m_tabs.begin() + index);
  delete tab;
  Relayout();
}

void CHorizontalTabControl::RemoveTab(CDeviceTab* tab) {
  // The tab is found by its key, not its address. An unknown key gives -1, which RemoveTabAt
  // ignores.
  if (tab) RemoveTabAt(FindIndex(tab->m_key));
}

int CHorizontalTabControl::FindIndex(int key) const {
  for (int i = 0; i < GetCount(); ++i)
    if (m_tabs[i]->m_key == key) return i;
  return -1;
}

CDeviceTab* CHorizontalTabControl::FindTab(int key) const { return GetTab(FindIndex(key)); }

CDeviceTab* CHorizontalTabControl::GetTab(int index) const {
  return index >= 0 && index < GetCount() ? m_tabs[index] : nullptr;
}

void CHorizontalTabControl::SelectTab(int index) {
  if (index < 0 || index >= GetCount()) return;
  if (CDeviceTab* old = GetTab(m_current); old && ViewHasWindow()) {
    // Also runs when the same tab is selected again; its bar is then shown again below.
    if (old->m_bar && old->m_bar->GetSafeHwnd()) old->m_bar->ShowWindow(SW_HIDE);
    if (old != m_tabs[index]) {
      CClientDC dc(s_pChildView);
      old->Draw(&dc, false);
    }
  }
  m_current = index;
  CDeviceTab* tab = m_tabs[index];
  if (tab->m_bar && tab->m_bar->GetSafeHwnd()) {
    tab->m_bar->ShowWindow(SW_SHOW);
    tab->m_bar->UpdateWindow();
  }
  if (m_owner) {
    m_owner->RebuildPageTabTooltips(tab->m_pageTabs);
    m_owner->RebuildDeviceTabTooltips();
    // The new tab's picture and page appear with the paint this requests; only its bar is shown
    // directly.
    if (m_owner->GetSafeHwnd()) m_owner->Invalidate();
  }
}

void CHorizontalTabControl::SelectTabByKey(int key) {
  const int index = FindIndex(key);
  if (index >= 0) SelectTab(index);
}

void CHorizontalTabControl::Draw(CDC* dc) {
  CFont* old = m_owner ? dc->SelectObject(&m_owner->m_tabCaptionFont) : nullptr;
  // Deselected tabs hide their bars and pages first, then the current tab shows its own.
  for (int i = 0; i < GetCount(); ++i)
    if (i != m_current) m_tabs[i]->Draw(dc, false);
  if (CDeviceTab* current = GetTab(m_current)) current->Draw(dc, true);
  // Puts the previous font back so that the caption font does not stay selected in the context.
  if (old) dc->SelectObject(old);
}

}  // namespace ornui
