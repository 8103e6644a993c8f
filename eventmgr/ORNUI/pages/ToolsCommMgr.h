// The tools tab's page of the outside communication manager, shown while a
// headset keyboard is attached: the messengers it serves (whether the chosen
// one is installed, launching it or opening its download page), the
// silencing of music during calls in the manager and on the headset's audio
// device, the setup wizard and the sound control panel. It keeps nothing to
// commit: every change reaches the manager and the device at once.
#pragma once

#include "HyperLink.h"
#include "PageBase.h"

namespace ornui {

class CToolsCommunicationMgrSettings : public CPageBase {
  DECLARE_DYNAMIC(CToolsCommunicationMgrSettings)
 public:
  static constexpr UINT kTemplate = 6239;
  CToolsCommunicationMgrSettings(CDeviceVerticalTab* owner, CWnd* parent);

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void RefreshControls(int reset) override;
  // The page takes no device.
  bool IsDeviceSupported(orn::IDevice*) override { return false; }

  // The download address used when the customised one is empty.
  static CStdStr<wchar_t> BuiltInDownloadAddress(const CStdStr<wchar_t>& key);

 protected:
  afx_msg void OnSelchangeApplication();
  afx_msg void OnLaunchMessenger();
  afx_msg void OnSilenceMusic();
  afx_msg void OnOpenWizard();
  afx_msg void OnOpenSoundSettings();
  afx_msg void OnRestoreDefaults() { RefreshControls(1); }
  DECLARE_MESSAGE_MAP()

 private:
  // The selected entry's key name; empty without a selection.
  CStdStr<wchar_t> SelectedKey();

  CComboBox m_applications;
  CHyperLink m_soundLink;
  CBitmap m_installed, m_missing;
  // The entries' key names, which the combo's item data point at.
  CStdStr<wchar_t> m_keys[3];
};

}  // namespace ornui
