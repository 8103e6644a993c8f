// The connection page: a device on Bluetooth gets a Connect button that
// starts the pairing wizard; a keyboard with a secure radio link shows
// whether the link is secured and its channel, and its Connect asks the
// event manager for the radio-link wizard. The page changes no setting.
#pragma once

#include "PageBase.h"
#include "SmallControls.h"

namespace ornui {

class CDeviceConnectSettings : public CPageBase {
  DECLARE_DYNAMIC(CDeviceConnectSettings)
 public:
  static constexpr UINT kTemplate = 5187;
  CDeviceConnectSettings(int kind, CDeviceVerticalTab* owner, CWnd* parent);
  ~CDeviceConnectSettings() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void SetDevice(orn::IDevice* device) override;
  bool IsDeviceSupported(orn::IDevice* device) override;

 protected:
  afx_msg void OnConnect();
  afx_msg LRESULT OnConnectionChanged(WPARAM, LPARAM);
  afx_msg void OnHelp() { OpenHelpTopic(L"keyboard_connection_settings_page_a"); }
  DECLARE_MESSAGE_MAP()

 private:
  int m_kind;
  CHelpButton m_help;
  HICON m_secureIcon = nullptr;
};

}  // namespace ornui
