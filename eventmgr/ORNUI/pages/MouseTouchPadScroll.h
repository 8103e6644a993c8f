// The touch-pad scroll page of a mouse with a touch scroll panel: the
// vertical scrolling speed (18 levels) and acceleration (6 levels), each
// sent to the device while its slider moves, and the option panels of the
// horizontal-scroll button's handlers.
#pragma once

#include "PageBase.h"
#include "SmallControls.h"

namespace ornui {

class CMouseTouchPadScrollSettings : public CPageBase {
  DECLARE_DYNAMIC(CMouseTouchPadScrollSettings)
 public:
  static constexpr UINT kTemplate = 6241;
  CMouseTouchPadScrollSettings(CDeviceVerticalTab* owner, CWnd* parent);
  ~CMouseTouchPadScrollSettings() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  bool IsDeviceSupported(orn::IDevice* device) override;
  void SetDevice(orn::IDevice* device) override;

  // A device's level as the slider shows it: 1 to top.
  static int SliderLevel(LONG value, int top) { return value > top ? top : value < 1 ? 1 : static_cast<int>(value); }

 protected:
  afx_msg void OnHScroll(UINT code, UINT position, CWnd* control);
  afx_msg void OnRestoreDefaults();
  afx_msg void OnHelp() { OpenHelpTopic(L"mouse_touchpad_page_a"); }
  afx_msg void OnOnlineHelp() { OpenOnlineHelp(); }
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void LoadControls();
  void SelectHScrollSet();
  void ShowHScrollOptions();
  void HideOptions();

  CSliderCtrl m_speed, m_acceleration;
  CStatic m_caption;
  CHelpButton m_help;
  int m_anchor = 8092;
  orn::ITriggerState* m_hScrollState = nullptr;
  orn::IButton* m_hScrollButton = nullptr;
  CShownSet m_shownSet;
  // The device the button and its state belong to.
  orn::DeviceHandle m_hScrollDevice = 0;
};

}  // namespace ornui
