// The pages of a firmware update of one receiver or wireless device: the
// confirmation, the restarts before and after it, the retry question, the
// progress and the outcomes. They show texts and progress for the
// controller's target (read at each activation); the firmware-update
// states decide the order of the pages.
#pragma once

#include "Pages.h"

namespace qjcu {

class Device;

// The firmware-update page of a template id, or null for another id.
QJWizardPage* CreateFirmwarePage(int pageId);

// The base of the firmware-update pages: the update's caption, the target
// and the wizard's buttons put back when the page is left.
class DfuPage : public ResultPage {
 public:
  explicit DfuPage(int templateId);
  BOOL OnKillActive() override;

 protected:
  // The controller's target, read anew at each activation.
  Device* Target() const { return target_; }
  int TargetKind() const;
  std::wstring TargetName() const;
  void ReadTarget();
  void ShowBack(bool show);
  void ShowNext(bool show);
  // The picture control bound at the dialog's initialisation.
  void BindPicture(int controlId, UINT pngId);
  // Back relabelled and widened as the result pages do, its place kept.
  void LabelRetry();

 private:
  Device* target_ = nullptr;
  GdiPlusBitmapCtrl picture_;
  bool backMoved_ = false;
};

// 188: what is updated and from which version to which; the left button
// starts the update, the right one cancels.
class DfuConfirmPage : public DfuPage {
 public:
  DfuConfirmPage();
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;
};

// 192 and 193: switch the device off and on, before and after the update;
// 331: the device to recover. The page gives up after NoAnswerTimeout.
class DfuRestartPage : public DfuPage {
 public:
  explicit DfuRestartPage(int templateId);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  bool CanGoNext() override { return false; }
  void UpdateWizardButtons(bool canGoNext) override;
  void ReportButtonPositions(HWND testWindow) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void StopTimer();

  RtfEditCtrlNoZoom* text_;
  UINT_PTR timerId_ = 0;
};

// 187 and 196: the device was not seen in time; retry, recover or cancel.
class DfuRetryRestartPage : public DfuPage {
 public:
  explicit DfuRetryRestartPage(int templateId);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  void ReportButtonPositions(HWND testWindow) override;
};

// 186: the progress bar and the milestone line; no way out but the
// update's end.
class DfuStatusPage : public DfuPage {
 public:
  DfuStatusPage();
  ~DfuStatusPage() override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  bool CanGoNext() override { return false; }
  void OnDeviceEvent(int kind, Device* device, int value) override;
  void ShowMilestone(int milestone);

 private:
  void DestroyMilestone();

  RtfEditCtrlNoZoom* text_;
  CProgressCtrl progress_;
  HWND milestone_ = nullptr;
};

// 190: the updated device, by its kind.
class DfuSucceededPage : public DfuPage {
 public:
  DfuSucceededPage();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
};

// 189: the update failed, Retry recovers; 197: it cannot be recovered,
// the support page's address is the link.
class DfuFailedPage : public DfuPage {
 public:
  explicit DfuFailedPage(int templateId);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;

 private:
  RtfEditCtrlNoZoom* text_;
};

// 191 and 195: the battery is too low, or charging; "OK" ends the update.
class DfuBatteryPage : public DfuPage {
 public:
  // bodyId: the static of the body text; titles and bodies by kind
  // (keyboard, mouse, number pad, other device).
  DfuBatteryPage(int templateId, int bodyId, const UINT (&titles)[4], const UINT (&bodies)[4]);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;

 private:
  int bodyId_;
  UINT titles_[4];
  UINT bodies_[4];
};

class DfuLowBatteryPage : public DfuBatteryPage {
 public:
  DfuLowBatteryPage();
};

class DfuBatteryChargingPage : public DfuBatteryPage {
 public:
  DfuBatteryChargingPage();
};

// 194: this software has no update for the device; the link leads to the
// latest software.
class DfuNewSwNeededPage : public DfuPage {
 public:
  DfuNewSwNeededPage();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;

 private:
  RtfEditCtrlNoZoom* text_;
};

}  // namespace qjcu
