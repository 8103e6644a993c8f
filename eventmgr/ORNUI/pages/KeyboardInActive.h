// The inactive keys page: Caps Lock, the Windows key, Scroll Lock, Num Lock
// and Insert switched off against slips. A key the keyboard lacks has its
// box disabled; every box's state goes to the keyboard device at once,
// which blocks or releases the key in the driver layer.
#pragma once

#include "PageBase.h"
#include "SmallControls.h"

namespace ornui {

class CKeyboardInActiveSettings : public CPageBase {
  DECLARE_DYNAMIC(CKeyboardInActiveSettings)
 public:
  static constexpr UINT kTemplate = 8173;
  CKeyboardInActiveSettings(CDeviceVerticalTab* owner, CWnd* parent);

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void RefreshControls(int reset) override;
  bool IsDeviceSupported(orn::IDevice* device) override;
  void SetDevice(orn::IDevice* device) override;

 protected:
  // A click on one of the five boxes.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnRestoreDefaults() { RefreshControls(1); }
  afx_msg void OnHelp() { OpenHelpTopic(L"keyboard_inactive_page_a"); }
  DECLARE_MESSAGE_MAP()

 private:
  // Writes the box of that key to the keyboard.
  void ApplyKey(size_t key);

  CHelpButton m_help;
};

}  // namespace ornui
