// The pointer page of the mouse tab: the pointer speed and acceleration of
// the current pointing device (and its air speed, air acceleration and
// distinct air cursor when it has an air mode), its high-resolution
// scrolling, and three Windows values: the wheel scroll amount, pointer
// trails and Smart Move. Device values go to the device as the controls
// change; Windows values are written only once the window's tabs are
// built, and the window puts them back on Cancel.
#pragma once

#include "PageBase.h"
#include "SmallControls.h"

namespace ornui {

class CMouseCursorSettings : public CPageBase {
  DECLARE_DYNAMIC(CMouseCursorSettings)
 public:
  static constexpr UINT kTemplate = 5174;
  CMouseCursorSettings(CDeviceVerticalTab* owner, CWnd* parent);
  ~CMouseCursorSettings() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void RefreshControls(int useDefault) override;
  void SyncDeviceSelection() override;
  void SetDevice(orn::IDevice* device) override;

  // The eleven speeds the sliders stand for, slow to fast.
  static constexpr int kSpeeds[] = {9, 13, 18, 25, 35, 50, 71, 100, 119, 141, 168};
  // The slider position of a device speed: the first whose midpoint to the
  // next reaches it, else the last.
  static int SpeedPosition(int speed);
  static int SpeedAt(int position) { return kSpeeds[position < 0 ? 0 : position > 10 ? 10 : position]; }

 protected:
  afx_msg void OnHScroll(UINT code, UINT position, CWnd* control);
  afx_msg void OnScrollAmountChanged();
  afx_msg void OnAcceleration(UINT id);
  afx_msg void OnAirAcceleration(UINT id);
  afx_msg void OnSmartMove();
  afx_msg void OnPointerTrails();
  afx_msg void OnHighResScrolling();
  afx_msg void OnDistinctAirCursor();
  afx_msg void OnRestoreDefaults();
  afx_msg void OnHelp() { OpenHelpTopic(L"mouse_movement_page_a"); }
  afx_msg void OnAirHelp() { OpenHelpTopic(L"mouse_movement_page_b"); }
  DECLARE_MESSAGE_MAP()

 private:
  orn::IPointingDevice* Pointer();
  void LoadPointerControls(bool useDefault);
  bool SetTrailsEnabled(bool on);
  void SetTrailLength(int length);

  CSliderCtrl m_speed, m_airSpeed, m_trails;
  CComboBox m_scrollAmount;
  CHelpButton m_help, m_airHelp;
  int m_trailLength = 0;
};

}  // namespace ornui
