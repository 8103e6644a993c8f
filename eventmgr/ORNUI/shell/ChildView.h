// The only child of the settings frame: background and logo, the device
// tabs with their selection bars and page strips, the pages, and the OK,
// Cancel and Apply buttons, which ask the event manager to commit or roll
// back and save.
#pragma once

#include <memory>
#include <vector>

#include "Afx.h"
#include "DeviceFamily.h"
#include "Picture.h"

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
  CPageBase* GetCurrentPage();

  // Pages set it when they change a Windows setting that Cancel restores.
  bool m_systemSettingsChanged = false;
  bool m_oem = false;
  CStdStr<wchar_t> m_imagesFolder;
  CFont m_tabCaptionFont, m_buttonFont, m_windowCaptionFont;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCTW cs);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  LRESULT OnCommandMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnCancelMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnRebuild(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

  void OnOK();
  void OnCancel();
  void OnApply();
  void MakeFonts();
  void DrawBackground(CDC* dc);

  CButton m_ok, m_cancel, m_apply;
  std::unique_ptr<cPicture> m_background, m_logo, m_tileB, m_patchTop;
  std::vector<std::unique_ptr<cPicture>> m_tiles;
  bool m_ready = false;
  UINT m_wheelLines = 0;
  BOOL m_snapToDefault = FALSE;
  UINT m_mouseTrails = 0;
};

}  // namespace ornui
