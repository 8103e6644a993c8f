// The only child of the settings frame: background and logo, the device
// tabs with their selection bars and page strips, the pages, and the OK,
// Cancel and Apply buttons, which ask the event manager to commit or roll
// back and save. It builds the device tabs from the event manager's
// devices, follows arrivals, removals and status changes, navigates to a
// page for a device, and drives the keyboard between strips, pages and
// buttons. The catalogue of tabs and pages (Catalogue.cpp) and the rules
// that decide which page tabs a device tab holds (PresenceRules.cpp) are
// operations of the view too.
#pragma once

#include <memory>
#include <vector>

#include "Afx.h"
#include "DeviceFamily.h"
#include "Picture.h"
#include "TabCtrls.h"

namespace ornui {

class CPageBase;

inline constexpr UINT kOkButton = 6, kCancelButton = 7, kApplyButton = 8;
inline constexpr UINT_PTR kShowTimer = 1800;

class CChildView : public CWnd {
  DECLARE_DYNAMIC(CChildView)
 public:
  CChildView();
  ~CChildView() override;

  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  BOOL PreTranslateMessage(MSG* msg) override;

  bool BuildTats();
  bool ShowPageForDevice(int pageKey, orn::IDevice* device, orn::IButton* button, int flags);
  LRESULT OnDeviceArrival(orn::DeviceHandle handle, LONG deviceClass);
  bool OnDeviceRemoval(orn::DeviceHandle handle, LONG modelAndClass);
  bool OnDeviceStatus(orn::DeviceHandle handle, LONG deviceClass);
  void OnShowMusicLists();
  void RecordSystemSettings();
  void RestoreSystemSettings();
  // The Windows values are recorded: pages may write them.
  bool IsSystemRecordReady() const { return m_ready; }
  CPageBase* GetCurrentPage();
  void SelectPageByKey(int key);
  void RebuildPageTabTooltips(CVerticalTabControl* strip);
  void RebuildDeviceTabTooltips();
  // The tip of the page tab of that key, when it has one.
  void SetPageTabTip(int key, const CString& text);

  // Keyboard helpers of the pages: the next or previous page tab of the
  // current device tab (wrapping), a strip's focus mark, a button's focus.
  void StepPageTab(int delta);
  void MarkStrip(bool deviceStrip);
  void FocusButton(UINT id);

  // Device counts (each walks the event manager's devices of a class).
  int CountTabDevices(LONG deviceClass);
  int CountCommMgrKeyboards();
  int CountRemoteViewKeyboards();
  int GetDeviceTabInsertPosition(int key);
  static bool IsTablixDevice(orn::IDevice* device);

  // --- the catalogue: device tabs, page strips and page-tab factories.
  CDeviceTab* CreateToolsTab();
  CDeviceTab* CreateTablixTab(orn::IDevice* device, int position);
  CDeviceTab* CreateKeyboardTab(orn::IDevice* device, int position);
  CDeviceTab* CreateMouseTab(orn::IDevice* device, int position);
  void BuildKeyboardPages(CDeviceTab* tab, orn::IDevice* device);
  void UpdateKeyboardPages(CDeviceTab* tab, orn::IDevice* device);
  void UpdateTablixPages(CDeviceTab* tab, orn::IDevice* device);
  void UpdateMousePages(CDeviceTab* tab, orn::IDevice* device);
  void RefreshKeyboardPages(CPageBase* page);
  void RefreshTablixPages(CPageBase* page);
  void RefreshMousePages(CPageBase* page);
  void SetDeviceOnPages(CDeviceTab* tab, orn::IDevice* device);
  // A page tab of the catalogue for the key (the placement is the caller's).
  CDeviceVerticalTab* CreatePageTab(CDeviceTab* tab, int key, orn::IDevice* device);
  CDeviceVerticalTab* CreateHotKeyPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateFKeyPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateKNavPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateKeyboardTouchPadPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateWheelPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreatePreferencesPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateMusicListPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateNotificationsPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateConnectPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateBatteryPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateZoomPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateInactiveKeysPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateReceiverInfoPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateIlluminationPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateSolarPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateNewFeaturesPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateMouseButtonsPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateMouseMovementPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateMouseGamingPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateOrientationPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateTouchPadScrollPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateCommMgrPageTab(CDeviceTab* tab, orn::IDevice* device);
  CDeviceVerticalTab* CreateMouseAdvancedPageTab(CDeviceTab* tab, orn::IDevice* device);
  void UpdateMouseAdvancedPage(CDeviceTab* tab, orn::IDevice* device);
  void AddMouseAdvancedPage(CDeviceTab* tab);

  // --- the presence rules.
  void UpdateHotKeyPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateFKeyPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateKNavPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateKeyboardTouchPadPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateWheelPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdatePreferencesPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateMusicListPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateNotificationsPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateConnectPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateBatteryPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateZoomPage(CDeviceTab* tab, orn::IDevice* device, CPageBase* page);
  void UpdateInactiveKeysPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateReceiverInfoPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateIlluminationPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateSolarPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateNewFeaturesPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateMouseButtonsPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateMouseMovementPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateMouseGamingPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateOrientationPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateTouchPadScrollPage(CDeviceTab* tab, orn::IDevice* device);
  void UpdateCommMgrPage(CDeviceTab* tab, orn::IDevice* device);
  int GetFKeyPagePosition(CDeviceTab* tab);
  int GetKNavPagePosition(CDeviceTab* tab);
  int GetZoomPagePosition(CDeviceTab* tab);
  static bool HasHotKeyButtons(orn::IDevice* device);
  static bool HasFKeyButtons(orn::IDevice* device);
  static bool HasShiftwellCapableButtons(orn::IDevice* device);
  static bool SupportsInactiveKeysPage(orn::IDevice* device);
  static bool SupportsTouchPadScroll(orn::IDevice* device);
  bool HasCommMgrKeyboard();
  void RefreshConnectPage(CPageBase* page);
  void RefreshBatteryPage(CPageBase* page);
  void RefreshNotificationsPage(CPageBase* page);
  void RefreshWheelPage(CPageBase* page);
  void RefreshZoomPage(CPageBase* page);
  void RefreshTouchPadScrollPage(CPageBase* page);
  void RefreshReceiverInfoPage(CPageBase* page);

  // Pages set it when they change a Windows setting that Cancel restores.
  bool m_systemSettingsChanged = false;
  bool m_oem = false;
  bool m_deviceStripMark = false, m_pageStripMark = false;
  CStdStr<wchar_t> m_imagesFolder;
  CFont m_tabCaptionFont, m_buttonFont, m_windowCaptionFont;
  std::unique_ptr<CHorizontalTabControl> m_tabs;
  std::unique_ptr<cPicture> m_background, m_logo, m_tileB, m_patchTop;
  std::vector<std::unique_ptr<cPicture>> m_tiles;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCTW cs);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnSetFocus(CWnd* oldWindow);
  afx_msg void OnKillFocus(CWnd* newWindow);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  LRESULT OnCommandMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnViewMessage(UINT message, WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

  void OnOK();
  void OnCancel();
  void OnApply();
  void MakeFonts();
  void DrawBackground(CDC* dc);
  void DropAllTabs();
  void RememberSelection();
  void AddDeviceToTab(CDeviceTab* tab, orn::DeviceHandle handle);
  void TakeDeviceOutOfTab(CDeviceTab* tab, orn::DeviceHandle handle);
  void RefreshIndicatorPage();
  void SendBarSelChange(CDeviceTab* tab);
  void RefreshTooltipsAndDraw();
  CDeviceTab* TabForPage(CPageBase* page);
  // The adders of the rules: append, or insert at a position (refused: the
  // page tab goes again).
  void AppendPage(CDeviceTab* tab, CDeviceVerticalTab* pageTab);
  void InsertPage(CDeviceTab* tab, CDeviceVerticalTab* pageTab, int position);
  bool HasAnyKey(CDeviceTab* tab, std::initializer_list<int> keys);

  CButton m_ok, m_cancel, m_apply;
  std::unique_ptr<CToolTipCtrl> m_pageTips, m_deviceTips;
  int m_rememberedKey = -1, m_rememberedPage = 0;
  bool m_ready = false;
  bool m_hover = false;
  HCURSOR m_hand = nullptr, m_arrow = nullptr;
  UINT m_wheelLines = 0;
  BOOL m_snapToDefault = FALSE;
  UINT m_mouseTrails = 0;
};

}  // namespace ornui
