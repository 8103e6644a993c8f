// The illumination page of a backlit keyboard: the light by hand
// detection, only when typing starts, or off; the idle time after which it
// turns off (six steps); the on-screen display when the light is adjusted
// on the keyboard. Every change goes to the keyboard device at once.
#pragma once

#include "PageBase.h"
#include "SmallControls.h"

namespace ornui {

class CKeyboardIlluminationSettings : public CPageBase {
  DECLARE_DYNAMIC(CKeyboardIlluminationSettings)
 public:
  static constexpr UINT kTemplate = 8199;
  CKeyboardIlluminationSettings(CDeviceVerticalTab* owner, CWnd* parent);

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void RefreshControls(int reset) override;
  bool IsDeviceSupported(orn::IDevice* device) override;
  void SetDevice(orn::IDevice* device) override;

  // The slider's step for a time-out in seconds (the next larger step for
  // values between), and the seconds of a step.
  static int StepOf(int seconds);
  static int SecondsOf(int step);

 protected:
  afx_msg void OnTyping();
  afx_msg void OnHandDetection();
  afx_msg void OnDisable();
  afx_msg void OnDisplay();
  afx_msg void OnHScroll(UINT code, UINT position, CWnd* control);
  afx_msg void OnRestoreDefaults() { RefreshControls(1); }
  afx_msg void OnHelp() { OpenHelpTopic(L"keyboard_illumination"); }
  afx_msg void OnDisplayHelp() { OpenHelpTopic(L"keyboard_illumination_osd_notfn"); }
  DECLARE_MESSAGE_MAP()

 private:
  orn::IKeyboardDevice* Keyboard();
  void EnableTimeOut(bool enable);

  CHelpButton m_help, m_displayHelp;
  CSliderCtrl m_slider;
};

}  // namespace ornui
