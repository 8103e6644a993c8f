// The display preferences of a keyboard or media keypad with a screen: the
// lock-key beep, touch media controls, the new-mail alert, the calculator's
// clipboard, the temperature format, media interruption and the greeting
// name. Every value belongs to the device's child display device and goes
// there at once.
#pragma once

#include "PageBase.h"
#include "SmallControls.h"

namespace ornui {

class CNumpadPreferences : public CPageBase {
  DECLARE_DYNAMIC(CNumpadPreferences)
 public:
  static constexpr UINT kTemplate = 5185;
  CNumpadPreferences(int kind, CDeviceVerticalTab* owner, CWnd* parent);

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void RefreshControls(int reset) override;
  bool IsDeviceSupported(orn::IDevice* device) override;
  void SetDevice(orn::IDevice* device) override;

 protected:
  afx_msg void OnBeep();
  afx_msg void OnTouchMedia();
  afx_msg void OnPlaySound();
  afx_msg void OnBlinkLed();
  afx_msg void OnPutInClipboard();
  afx_msg void OnGreetings();
  afx_msg void OnCelsius();
  afx_msg void OnFahrenheit();
  afx_msg void OnPriority();
  afx_msg void OnTestSound();
  afx_msg void OnNameFocusLost();
  afx_msg void OnChangeFormat();
  afx_msg void OnRestoreDefaults() { RefreshControls(1); }
  afx_msg void OnHelp() { OpenHelpTopic(L"display_settings_page_a"); }
  DECLARE_MESSAGE_MAP()

 private:
  orn::IDisplayDevice* Display();

  int m_kind;
  CHelpButton m_help;
  // The greeting name last sent to the device.
  CStdStr<wchar_t> m_sentName;
};

}  // namespace ornui
