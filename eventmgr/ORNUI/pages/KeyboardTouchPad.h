// The keyboard page of a keyboard whose touch disc or click pad is a
// pointing device of its own (the keyboard its child): it names the kind
// of pad in its title, text, button and page tab, and its button opens
// that pointing device's page on the mouse tab. It changes nothing itself.
#pragma once

#include "PageBase.h"
#include "SmallControls.h"

namespace ornui {

class CKeyboardTouchPadSettings : public CPageBase {
  DECLARE_DYNAMIC(CKeyboardTouchPadSettings)
 public:
  static constexpr UINT kTemplate = 6240;
  CKeyboardTouchPadSettings(CDeviceVerticalTab* owner, CWnd* parent);
  ~CKeyboardTouchPadSettings() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  bool IsDeviceSupported(orn::IDevice* device) override;
  void SetDevice(orn::IDevice* device) override;

 protected:
  afx_msg void OnConfigure();
  afx_msg void OnRestoreDefaults() {}
  afx_msg void OnHelp() { OpenHelpTopic(L"keyboard_touch_scroll_page_a"); }
  DECLARE_MESSAGE_MAP()

 private:
  // The pointing device the keyboard belongs to, or null.
  orn::IPointingDevice* PadOf(orn::IDevice* keyboard);
  void UpdateTouchPadTexts();
  void SetPageTabTitle(const CString& title);

  CHelpButton m_help;
};

}  // namespace ornui
