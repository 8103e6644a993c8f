// The keyboard tab's key pages on the button pages' base: the F-key page
// (filter 4) with the F-key mode box that switches the keyboard's F keys
// between their printed features and plain F1 to F12, and the hot-key page
// (filter 2), which lists only keyboards with hot keys. Both show the
// notices for keyboards this software does not serve and the end-of-life
// warning.
#pragma once

#include "ButtonsPageBase.h"

namespace ornui {

class CKeyboardSetting : public CDeviceButtonsPageBase {
  DECLARE_DYNAMIC(CKeyboardSetting)
 public:
  static constexpr UINT kTemplate = 5190;
  CKeyboardSetting(CDeviceVerticalTab* owner, CWnd* parent, int filter);
  ~CKeyboardSetting() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void SetDevice(orn::IDevice* device) override;
  // The argument is a reset flag: with it the F-key mode goes back to its
  // default (off). Row 0 is always shown.
  void RefreshControls(int reset) override;

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  afx_msg void OnRestoreDefaults();
  afx_msg void OnFKeyMode();
  afx_msg void OnLink() { OpenOnlineHelp(); }
  afx_msg void OnHotKeyHelp() { OpenHelpTopic(L"keyboard_hotkey_setting_page_b"); }
  afx_msg void OnFKeyHelp() { OpenHelpTopic(L"keyboard_fkey_settings_page_a"); }
  afx_msg void OnFKeyModeHelp() { OpenHelpTopic(L"keyboard_fkey_settings_page_b"); }
  afx_msg void OnCheckUpdates();
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  orn::IKeyboardDevice* Keyboard();

  CQEListCtrl m_keys;
  CHelpButton m_hotKeyHelp, m_fKeyHelp, m_modeHelp;
};

class CHotKeyKeyboardSetting : public CKeyboardSetting {
  DECLARE_DYNAMIC(CHotKeyKeyboardSetting)
 public:
  CHotKeyKeyboardSetting(CDeviceVerticalTab* owner, CWnd* parent, int filter) : CKeyboardSetting(owner, parent, filter) {}
  // Keyboards that are not remote-view devices and have a hot key.
  bool IsDeviceSupported(orn::IDevice* device) override;
};

}  // namespace ornui
