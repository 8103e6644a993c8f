// The mouse tab's buttons page: a task for each button of the current
// pointing device, the swap of the device's primary buttons beside the one
// Windows performs, and the notices for devices this software cannot serve
// (a future model, one without software, one at its end of life).
#pragma once

#include "ButtonsPageBase.h"

namespace ornui {

class CMouseSetting : public CDeviceButtonsPageBase {
  DECLARE_DYNAMIC(CMouseSetting)
 public:
  static constexpr UINT kTemplate = 5172;
  CMouseSetting(CDeviceVerticalTab* owner, int filter, CWnd* parent);
  ~CMouseSetting() override;

  UINT GetTemplateId() override { return kTemplate; }
  bool IsDeviceSupported(orn::IDevice* device) override;
  void SetDevice(orn::IDevice* device) override;
  void SyncDeviceSelection() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  void RefreshSwapState();

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  afx_msg void OnSwapButtons();
  afx_msg void OnRestoreDefaults();
  afx_msg void OnHelp() { OpenHelpTopic(L"mouse_button_settings_c"); }
  afx_msg void OnLink() { OpenOnlineHelp(); }
  afx_msg void OnCheckUpdates();
  afx_msg LRESULT OnSettingChange(WPARAM setting, LPARAM);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  void OnButtonSelected();
  void ShowWindowsSwap();
  void SetColumnWidths();
  // The rows whose buttons carry the device's swap pair's numbers; false
  // when the device names no such pair.
  bool SwapRows(int& first, int& second);
  orn::IPointingDevice* Pointing();

  CQEListCtrl m_buttons;
  CHelpButton m_help;
  bool m_swapOn = false, m_windowsSwap = false, m_swappable = false, m_unsupported = false, m_initialised = false;
};

}  // namespace ornui
