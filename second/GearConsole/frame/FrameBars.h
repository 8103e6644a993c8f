// The bars at the top and bottom of the main window and its left column,
// as plain views on their templates that name the frame's pages (their own
// drawing and controls come with their own parts).
#pragma once

#include <string>

#include "PageBase.h"
#include "PathMonger.h"

namespace gearconsole {

class CMainFrame;

class CTarvNavigationBar : public CDialogBar {
  DECLARE_DYNAMIC(CTarvNavigationBar)
 public:
  CTarvNavigationBar() = default;
  // Invalidates the whole bar with erasing.
  void RedrawAll() {
    if (m_hWnd) Invalidate(TRUE);
  }
  // The breadcrumb on its control, once the bar's window exists.
  bool AttachBreadcrumb();
  CPathMonger& Breadcrumb() { return m_breadcrumb; }

 private:
  CPathMonger m_breadcrumb;
};

class CTarvBottomPanel : public CDialogBar {
  DECLARE_DYNAMIC(CTarvBottomPanel)
 public:
  CTarvBottomPanel() = default;
};

class TarvLeftPane : public CPageBaseFormView {
  DECLARE_DYNCREATE(TarvLeftPane)
 public:
  TarvLeftPane();
  // Loads its texts and names the frame's pages after its buttons.
  void OnInitialUpdate() override;
  void LoadTexts();

  // The profile box: the current device's profiles (sorted), then the
  // separator (when there are any) and the create-new entry.
  void FillProfileCombo(const std::wstring& name);
  // The first entry equal to the name, letters A to Z in either case.
  void SelectProfileEntry(const std::wstring& name, bool notify);
  // True when the removed entry was the selected one.
  bool RemoveProfileEntry(const std::wstring& name);
  bool HasProfileEntry(const std::wstring& name);
  bool IsProfileEntryDuplicated(const std::wstring& name);
  int GetProfileCount();
  void OnProfileSelChange();
  void ShowDeviceControls(bool show);
  // The text of each entry, in order.
  std::wstring EntryText(int index);
  HWND ProfileBox() const { return m_hWnd ? ::GetDlgItem(m_hWnd, 1009) : nullptr; }
  const std::wstring& SeparatorText() const { return m_separatorText; }
  const std::wstring& CreateNewText() const { return m_createNewText; }

 protected:
  afx_msg LRESULT UpdateDeviceStatus(WPARAM wParam, LPARAM lParam);
  afx_msg void OnNothing() {}
  // A page button: the frame's handler of the same command.
  template <void (CMainFrame::*Handler)()>
  void OnPageButton();

 private:
  int FindEntry(const std::wstring& name);
  std::wstring m_separatorText, m_createNewText, m_welcomeText, m_profileCaption;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
