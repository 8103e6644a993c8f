// The game page of the mouse tab: whether the event manager detects games,
// whether this mouse takes the game settings and which of the user's
// settings game mode keeps, and which implementation moves the pointer
// (the own one, with or without cursor co-habitation, or the system's).
// Every click is written through at once. A mouse with an advanced gaming
// type gets a drawn button with three animated lights that opens its
// advanced gaming window beside the page.
#pragma once

#include <memory>

#include "PageBase.h"
#include "Picture.h"
#include "SmallControls.h"

namespace ornui {

class CMouseGameSettings : public CPageBase {
  DECLARE_DYNAMIC(CMouseGameSettings)
 public:
  static constexpr UINT kTemplate = 5195;
  // The message that closes an open advanced gaming window.
  static constexpr UINT kCloseAdvanced = WM_APP + 5000;
  // The picture button's area, in page pixels.
  static constexpr RECT kBackgroundRect{394, 280, 394 + 316, 280 + 68};
  static constexpr RECT kButtonRect{470, 308, 470 + 233, 308 + 40};
  static constexpr RECT kCaptionRect{513, 318, 513 + 172, 318 + 14};
  static constexpr RECT kLightsRect{477, 316, 477 + 31, 316 + 17};

  CMouseGameSettings(CDeviceVerticalTab* owner, CWnd* parent);
  ~CMouseGameSettings() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  bool IsDeviceSupported(orn::IDevice* device) override;
  void SetDevice(orn::IDevice* device) override;
  void SyncDeviceSelection() override;
  void OnHidePage() override;
  bool OnDeviceRemoved(orn::DeviceHandle handle) override;

  // The advanced window records itself here when it opens.
  void SetAdvancedWindow(HWND window) { m_advancedWindow = window; }
  HWND GetAdvancedWindow() const { return m_advancedWindow; }
  // The light picture the counter shows: 0, 1, 2, then 1 again.
  static int LightPicture(int counter) { return counter == 3 ? 1 : counter; }

 protected:
  afx_msg void OnSettingClicked();
  afx_msg void OnRestoreDefaults();
  afx_msg void OpenAdvancedWindow();
  afx_msg void OnHelpTitle() { OpenHelpTopic(L"mouse_game_setting_page_a"); }
  afx_msg void OnHelpSpeed() { OpenHelpTopic(L"mouse_game_setting_page_c"); }
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  LRESULT OnNcHitTest(CPoint screen);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  enum Picture { kBackground, kButton, kButtonPressed, kLights1, kLights2, kLights3, kPictureCount };

  void LoadSettings();
  void SetDefaults();
  void ApplySettings();
  void UpdateControls(bool fromControls);
  orn::IPointingDevice* CurrentPointing();
  bool InButton(CPoint point) const { return m_advanced && ::PtInRect(&kButtonRect, point); }
  void RedrawRect(const RECT& rect);
  void CloseAdvancedWindow();

  int m_detection = 0, m_keepAcceleration = 1, m_keepSpeed = 1, m_keepRightLeft = 1, m_keepKeypress = 1,
      m_keepOther = 0, m_own = 1, m_coHabitation = 1, m_apply = 0, m_advanced = 0;
  CString m_caption;
  std::unique_ptr<cPicture> m_pictures[kPictureCount];
  bool m_pressed = false;
  int m_lightCounter = 0;
  UINT_PTR m_timer = 0;
  HWND m_advancedWindow = nullptr;
  orn::DeviceHandle m_advancedDevice = 0;
  HCURSOR m_handCursor = nullptr;
  HCURSOR m_firstCursor = nullptr;
  CHelpButton m_helpTitle, m_helpSpeed;
};

}  // namespace ornui
