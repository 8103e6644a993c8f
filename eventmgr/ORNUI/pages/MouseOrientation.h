// The orientation page of a trackball: "Set Orientation" hides the cursor,
// keeps pulling it back to the middle of the animation and adds up every
// step the user makes while the picture climbs; a straight stroke's angle
// becomes the device's orientation. While measuring, the device's
// orientation and acceleration are 0 so that the raw movement is seen.
#pragma once

#include "PageBase.h"
#include "SmallControls.h"

namespace ornui {

class CMouseOrientationSettings : public CPageBase {
  DECLARE_DYNAMIC(CMouseOrientationSettings)
 public:
  static constexpr UINT kTemplate = 6238;
  // Posted by the timer after the silence without a step.
  static constexpr UINT kNoMovementMessage = 0x55A;
  CMouseOrientationSettings(CDeviceVerticalTab* owner, CWnd* parent);
  ~CMouseOrientationSettings() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  bool IsDeviceSupported(orn::IDevice* device) override;
  void RefreshControls(int reset) override;
  void SetDevice(orn::IDevice* device) override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // The angle of a stroke from its summed displacement (screen
  // coordinates), counter-clockwise from straight up in whole degrees.
  static int StrokeAngle(int sumX, int sumY);

 protected:
  afx_msg void OnSetOrientation();
  afx_msg void OnRestoreDefaults();
  afx_msg void OnHelp() { OpenHelpTopic(L"mouse_orientation_settings_a"); }
  afx_msg void OnOnlineHelp() { OpenOnlineHelp(); }
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  LRESULT OnNoMovement(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  orn::IPointingDevice* Pointer();
  void StartSampling();
  void StopTimer();
  void SetCaptureMode(bool enter);
  void EndMeasurement();
  void ProcessSample(POINT at);
  RECT AnimationRect();
  POINT AnimationCentre();
  // The box of the page's warnings; false when the device went meanwhile.
  bool AskWarning(const wchar_t* key, int& answer);

  CSkyStatic m_animation;
  CHelpButton m_help;
  bool m_firstSample = false, m_measuring = false, m_cursorVisible = true;
  UINT_PTR m_timer = 0;
  POINT m_reference{};
  int m_weightedX = 0, m_weightedY = 0, m_rawX = 0, m_rawY = 0;
  double m_lastMovement = 0;
  int m_savedOrientation = 0, m_savedAcceleration = 0;
  bool m_warningOpen = false;
  // The silence that ends a measurement, scaled for tests once.
  UINT m_silenceMs = 10000;
  static POINT s_previous;
};

}  // namespace ornui
