// The key navigation page of a keyboard with a navigation wheel: the lines
// the system scrolls per notch, and the speeds of the keyboard's
// horizontal-scroll and cruise buttons where it has them. The scroll
// amount is a Windows value changed at once that Cancel leaves alone; the
// speeds live in the buttons' handlers.
#pragma once

#include "PageBase.h"

namespace ornui {

class CKeyboardkNavSettings : public CPageBase {
  DECLARE_DYNAMIC(CKeyboardkNavSettings)
 public:
  static constexpr UINT kTemplate = 5192;
  CKeyboardkNavSettings(CDeviceVerticalTab* owner, CWnd* parent);
  ~CKeyboardkNavSettings() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  bool IsDeviceSupported(orn::IDevice* device) override;
  void SyncDeviceSelection() override;
  void SetDevice(orn::IDevice* device) override;

 protected:
  afx_msg void OnScrollAmountChanged() { ApplyScrollLines(&m_scrollAmount, false); }
  afx_msg void OnRestoreDefaults();
  afx_msg void OnHScroll(UINT code, UINT position, CWnd* control);
  DECLARE_MESSAGE_MAP()

 private:
  void InitSliders(bool reset);

  CComboBox m_scrollAmount;
  CSliderCtrl m_scrollSpeed, m_cruiseSpeed;
};

}  // namespace ornui
