// The bars at the top and bottom of the main window and its left column:
// the navigation bar (Back, Next, Home, the breadcrumb and the logo over the
// header tile), the bottom panel (OK, Cancel, Apply) and the left pane (the
// device's name, the profile box, the status pictures and the page links
// over the texture).
#pragma once

#include <memory>
#include <string>

#include "AfxGdi.h"
#include "DeviceInterfaces.h"
#include "HyperButton.h"
#include "ImageButtons.h"
#include "ImgHolder.h"
#include "PageBase.h"
#include "PathMonger.h"
#include "TarvCombo.h"

namespace gearconsole {

class CMainFrame;

class CTarvNavigationBar : public CDialogBar {
  DECLARE_DYNAMIC(CTarvNavigationBar)
 public:
  CTarvNavigationBar();
  ~CTarvNavigationBar() override;
  // Invalidates the whole bar with erasing.
  void RedrawAll() {
    if (m_hWnd) Invalidate(TRUE);
  }
  CPathMonger& Breadcrumb() { return m_breadcrumb; }
  COpaqueButton& BackButton() { return m_back; }
  const RECT& LogoRect() const { return m_logoRect; }
  const std::wstring& LogoFile() const { return m_logoFile; }
  void DoDataExchange(CDataExchange* dx) override;

 protected:
  afx_msg LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam);
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);

 private:
  COpaqueButton m_back{true}, m_next{true}, m_home{true};
  CPathMonger m_breadcrumb;
  std::unique_ptr<cPicture> m_logo;
  CImgHolder m_headerTile;
  CDwmHelper m_dwm;
  RECT m_logoRect{};
  std::wstring m_logoFile;

  DECLARE_MESSAGE_MAP()
};

class CTarvBottomPanel : public CDialogBar {
  DECLARE_DYNAMIC(CTarvBottomPanel)
 public:
  CTarvBottomPanel();
  ~CTarvBottomPanel() override;
  void DoDataExchange(CDataExchange* dx) override;
  // The OK button's wait before the program closes (3000 ms); tests
  // shorten it.
  static void SetCloseDelayForTests(UINT milliseconds) { s_closeDelay = milliseconds; }
  static constexpr UINT_PTR kCloseTimer = 110;
  // Each visible button sized to its caption and right-aligned, 10 pixels
  // apart (while the panel is visible).
  void LayOutButtons();

 protected:
  afx_msg LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam);
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnOk();
  afx_msg void OnCancel();
  afx_msg void OnApply();

 private:
  static void CALLBACK OnCloseTimer(HWND window, UINT message, UINT_PTR id, DWORD time);

  CSquareButton m_apply, m_ok, m_cancel;
  CDwmHelper m_dwm;
  CImgHolder m_headerTile;
  static inline UINT s_closeDelay = 3000;

  DECLARE_MESSAGE_MAP()
};

class TarvLeftPane : public CPageBaseFormView {
  DECLARE_DYNCREATE(TarvLeftPane)
 public:
  TarvLeftPane();
  ~TarvLeftPane() override;
  // Attaches its controls, loads its texts and names the frame's pages
  // after its buttons.
  void OnInitialUpdate() override;
  void DoDataExchange(CDataExchange* dx) override;
  void LoadTexts();

  // The profile box: the current device's profiles (sorted), then the
  // separator (when there are any) and the create-new entry.
  void FillProfileCombo(const std::wstring& name);
  // The first entry equal to the name, letters A to Z in either case.
  // False when the box holds no entry of that name.
  bool SelectProfileEntry(const std::wstring& name, bool notify);
  // True when the removed entry was the selected one.
  bool RemoveProfileEntry(const std::wstring& name);
  bool HasProfileEntry(const std::wstring& name);
  // The entry's text replaced, the profiles kept in order above the
  // separator and the selection kept; nothing without the old entry.
  void RenameProfileEntry(const std::wstring& oldName, const std::wstring& newName);
  bool IsProfileEntryDuplicated(const std::wstring& name);
  int GetProfileCount();
  void OnProfileSelChange();
  void ShowDeviceControls(bool show);
  // The text of each entry, in order.
  std::wstring EntryText(int index);
  HWND ProfileBox() const { return m_hWnd ? ::GetDlgItem(m_hWnd, 1009) : nullptr; }
  const std::wstring& SeparatorText() const { return m_separatorText; }
  const std::wstring& CreateNewText() const { return m_createNewText; }

  // Link states: 0 corded, 1155 disconnected, any other connected.
  static constexpr int kCorded = 0, kDisconnected = 1155, kConnected = 210;
  void SetLinkPicture(int code);
  void UpdateBatteryPicture(QD_DUID device);
  // The battery picture of an icon class; one outside 0 to 6 is unknown.
  static const wchar_t* BatteryPictureFile(int iconClass);
  // The files the two pictures show now.
  const std::wstring& LinkPictureFile() const { return m_linkFile; }
  const std::wstring& BatteryPictureFileShown() const { return m_batteryFile; }
  CHyperButtonEx* PageButton(int id);

 protected:
  afx_msg int OnCreate(LPCREATESTRUCTW cs);
  afx_msg LRESULT UpdateDeviceStatus(WPARAM wParam, LPARAM lParam);
  afx_msg void OnNothing() {}
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg void OnSetFocus(CWnd* oldWindow);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  // A page button: the frame's handler of the same command.
  template <void (CMainFrame::*Handler)()>
  void OnPageButton();

 private:
  int FindEntry(const std::wstring& name);
  bool ProfileBoxVisible() const;
  void CaptureButtonBackgrounds();
  void SetPicture(COpaqueButton& picture, int id, const std::wstring& file, std::wstring& shown);

  CImgHolder m_texture;
  HRGN m_childRegion = nullptr;
  CBrush m_controlBrush;
  // In the order 1001, 1000, 1002, 1003, 1004, 1165, 1130, 1192, 1053, 1011.
  CHyperButtonEx m_pageButtons[10];
  COpaqueButton m_linkPicture{false}, m_batteryPicture{false};
  std::wstring m_separatorText, m_createNewText, m_welcomeText, m_profileCaption;
  CTarvCombo m_profileBox{0, 0};
  std::wstring m_linkFile, m_batteryFile;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
