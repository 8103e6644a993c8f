// The battery page of the mouse, keyboard and media-keypad tabs: the
// battery manager's status of the tab's device with its icon, the
// remaining life in days or percent, and the low-battery warning level.
// Every change goes at once into the live device; OK, Apply and Cancel are
// the view's.
#pragma once

#include "PageBase.h"
#include "SmallControls.h"

namespace ornui {

class CDeviceBatterySettings : public CPageBase {
  DECLARE_DYNAMIC(CDeviceBatterySettings)
 public:
  static constexpr UINT kTemplate = 5176;
  CDeviceBatterySettings(int kind, CDeviceVerticalTab* owner, CWnd* parent);
  ~CDeviceBatterySettings() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void SetDevice(orn::IDevice* device) override;
  bool IsDeviceSupported(orn::IDevice* device) override;

  // The level the slider shows for a stored one: 26 to 30 and anything
  // above 30 (or negative) show 30, below 5 shows 5.
  static LONG ClampLevel(LONG level);

 protected:
  afx_msg LRESULT OnBatteryStatus(WPARAM, LPARAM);
  afx_msg void OnHScroll(UINT code, UINT position, CWnd* control);
  afx_msg void OnRemainingUnitChanged() { OnBatteryStatus(0, 0); }
  afx_msg void OnBatteriesHelp();
  afx_msg void OnLowBatteryHelp();
  afx_msg void OnLink() { OpenOnlineHelp(); }
  DECLARE_MESSAGE_MAP()

 private:
  void UpdateControls();
  void SetUpSlider(orn::IDevice* device);

  int m_kind;
  CString m_prefix;
  CHelpButton m_batteriesHelp, m_lowBatteryHelp;
  HICON m_icon = nullptr;
  CSliderCtrl m_slider;
  CComboBox m_unit;
};

}  // namespace ornui
