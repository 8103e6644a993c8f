// The zoom page of a keyboard with a zoom button: the option panels of the
// handlers of the button's handler set, and, where the device has
// per-program settings of its own (application tier 2), the program whose
// set they edit. Choosing a program without a set of its own gives it one
// at once, named as the default set. Every panel change goes to the live
// set; the window's OK, Apply and Cancel decide about it.
#pragma once

#include "PageBase.h"
#include "SmallControls.h"

namespace ornui {

class CAdvancedZoomSettings : public CPageBase {
  DECLARE_DYNAMIC(CAdvancedZoomSettings)
 public:
  static constexpr UINT kTemplate = 6237;
  // kind: 1 on the mouse tab, 2 on the keyboard tab; the page is the same.
  CAdvancedZoomSettings(int kind, CDeviceVerticalTab* owner, CWnd* parent);
  ~CAdvancedZoomSettings() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void RefreshControls(int reset) override;
  void SyncDeviceSelection() override;
  bool IsDeviceSupported(orn::IDevice* device) override;
  void SetDevice(orn::IDevice* device) override;

 protected:
  afx_msg void OnProgramChanged();
  afx_msg void OnManageProgramsClicked();
  afx_msg void OnRestoreDefaults();
  afx_msg void OnHelp() { OpenHelpTopic(L"keyboard_zoom_page_a"); }
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void FindZoomButton(orn::IDevice* device);
  void ShowOptions();
  void HideOptions();
  // The shown set while it is still one of the zoom state's sets: another
  // page or dialog may have removed its program, or its device may be gone.
  orn::CHandlerSet* LiveShownSet();

  CComboBox m_programs;
  CButton m_manage;
  CStatic m_caption;
  CHelpButton m_help;
  int m_kind;
  int m_anchor = 8103;
  orn::IButton* m_zoomButton = nullptr;
  orn::ITriggerState* m_zoomState = nullptr;
  CShownSet m_shownSet;
  // The device the zoom button and its sets belong to.
  orn::DeviceHandle m_zoomDevice = 0;
};

}  // namespace ornui
