// The tools tab's options page: the program-wide options of the event
// manager that belong to no device (its tray icon, the lock keys' on-screen
// and tray indicators and beep, which events raise a notice) and the
// outside updater's buttons. Every box writes its option into the event
// manager's option map the moment it changes.
#pragma once

#include "PageBase.h"
#include "SmallControls.h"

namespace ornui {

class CToolsIndicatorSettings : public CPageBase {
  DECLARE_DYNAMIC(CToolsIndicatorSettings)
 public:
  static constexpr UINT kTemplate = 5178;
  CToolsIndicatorSettings(CDeviceVerticalTab* owner, CWnd* parent);

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // Shows or hides the keyboard-indicator boxes by the keyboards present
  // and the lock-key plug-in.
  void UpdateIndicatorVisibility();
  void ReadOptions();

  // Decided by the first page made while the library is loaded: -1 not
  // yet, 0 no, 1 the lock-key plug-in is there and a keyboard asks for it.
  static int KeyboardTrayOptionsAvailable;

  // The options the page holds, in this order.
  enum Option {
    kOptShowKeyboard, kOptShowBattery, kOptShowVolume, kOptShowKey, kOptBeep, kOptShowTray, kOptShowPopup,
    kOptTrayIcon, kOptShowConnection, kOptShowFunctionKey, kOptOsdPosition, kOptionCount
  };
  static const wchar_t* OptionName(Option option);

 protected:
  afx_msg void OnShowKeyboardSettings();
  afx_msg void OnShowAllTrayLockIcons();
  afx_msg void OnShowKeyboardPopup();
  afx_msg void OnBeepKeyboard();
  afx_msg void OnShowTrayIcon();
  afx_msg void OnShowBattery();
  afx_msg void OnShowVolume();
  afx_msg void OnShowKey();
  afx_msg void OnCheckUpdates();
  afx_msg void OnConfigureUpdates();
  afx_msg void OnDiagnostics();
  afx_msg void OnRestoreDefaults();
  afx_msg void OnSoftwareHelp() { OpenHelpTopic(L"tool_indicator_settings_page_b"); }
  afx_msg void OnIndicatorsHelp() { OpenHelpTopic(L"tool_indicator_settings_page_d"); }
  DECLARE_MESSAGE_MAP()

 private:
  // The box's state as "1" or "0", kept and stored as the option.
  void StoreBox(UINT id, Option option);
  void RunBoxCommands(std::initializer_list<UINT> ids);

  CStdStr<wchar_t> m_values[kOptionCount];
  CHelpButton m_softwareHelp, m_indicatorsHelp;
};

}  // namespace ornui
