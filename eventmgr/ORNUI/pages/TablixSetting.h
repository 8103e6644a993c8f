// The media-keypad tab's key page: a task for each hot key of the current
// keypad, and the notices for keypads this software cannot serve (a future
// model, one without software, one at its end of life). The page always
// edits the tasks all programs share.
#pragma once

#include "ButtonsPageBase.h"

namespace ornui {

class CTablixSetting : public CDeviceButtonsPageBase {
  DECLARE_DYNAMIC(CTablixSetting)
 public:
  static constexpr UINT kTemplate = 5193;
  CTablixSetting(CDeviceVerticalTab* owner, CWnd* parent, int filter);
  ~CTablixSetting() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void SetDevice(orn::IDevice* device) override;
  // Rebuilds the key rows and selects the first.
  void RefreshControls(int) override;

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  afx_msg void OnRestoreDefaults() { RestoreDefaults(true, true); }
  afx_msg void OnHelp() { OpenHelpTopic(L"numberpad_buttons_page_a"); }
  afx_msg void OnLink() { OpenOnlineHelp(); }
  afx_msg void OnCheckUpdates();
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  CQEListCtrl m_keys;
  CHelpButton m_help;
};

}  // namespace ornui
