// The pages of the pairing road that add to the base page: welcome,
// restart, confirm, the two results and finish.
#pragma once

#include "WizardPage.h"

namespace qjcu {

// The page object for a template id: its own class, or the base page.
QJWizardPage* CreatePage(int pageId);

class WelcomePage : public QJWizardPage {
 public:
  WelcomePage();
  ~WelcomePage() override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  void OpenLink(RtfEditCtrlNoZoom* text) override;
  void ReportButtonPositions(HWND testWindow) override;

 private:
  GdiPlusBitmapCtrl picture_;
  RtfEditCtrlNoZoom* text_;
  HBITMAP logo_ = nullptr;
};

class RestartPage : public QJWizardPage {
 public:
  RestartPage();
  ~RestartPage() override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  bool CanGoNext() override { return false; }
  void ReportButtonPositions(HWND testWindow) override;

 private:
  GdiPlusBitmapCtrl picture_;
  RtfEditCtrlNoZoom* text_;
  RECT textRect_{};
};

class Device;

class ConfirmPairingPage : public QJWizardPage {
 public:
  ConfirmPairingPage();
  ~ConfirmPairingPage() override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  LRESULT OnWizardNext() override;
  bool CanGoNext() override { return answer_ != -1; }
  void OnWizardMoved(int x, int y) override;
  void OnCloseRequest() override;
  void OnDeviceEvent(int kind, Device* device, int value) override;
  void ReportButtonPositions(HWND testWindow) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void SetDevice(Device* device);

 private:
  void StartWait();
  void StopTimer();
  void Announce();
  void OnTimer(UINT_PTR id);
  void OnHelpClicked();
  void PlaceCountdown(bool atRight);
  void PlaceHelp();

  CStatic question_;
  CStatic instruction_;
  GdiPlusBitmapCtrl helpButton_;
  Device* device_ = nullptr;
  int answer_ = -1;
  UINT_PTR timerId_ = 0;
  HWND countdownBalloon_ = nullptr;
  HWND helpBalloon_ = nullptr;
  int countdown_ = 0;
  bool helpShown_ = false;
};

// The Back button relabelled and widened, and put back when left.
class ResultPage : public QJWizardPage {
 public:
  using QJWizardPage::QJWizardPage;

 protected:
  void SaveBack();
  void RestoreBack();
  // Back's text; widened to the left when the text needs it.
  void LabelBack(const std::wstring& text);
  void SetSheetText(int id, const std::wstring& text);

  RECT savedBackRect_{};
};

class ConnectionFailedPage : public ResultPage {
 public:
  ConnectionFailedPage();
  ~ConnectionFailedPage() override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  bool CanGoNext() override;
  void ReportButtonPositions(HWND testWindow) override;
  void OpenLink(RtfEditCtrlNoZoom* text) override;

 private:
  GdiPlusBitmapCtrl picture_;
  RtfEditCtrlNoZoom* text_;
};

class ConnectionSucceedPage : public ResultPage {
 public:
  ConnectionSucceedPage();
  ~ConnectionSucceedPage() override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  void UpdateWizardButtons(bool canGoNext) override;

 private:
  GdiPlusBitmapCtrl picture_;
  RtfEditCtrlNoZoom* text_;
  Device* device_ = nullptr;
};

class FinishPage : public ResultPage {
 public:
  FinishPage();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  void OpenLink(RtfEditCtrlNoZoom* text) override;

 private:
  RtfEditCtrlNoZoom* capacityText_;
  RtfEditCtrlNoZoom* ideasText_;
  RECT capacityRect_{};
  RECT ideasRect_{};
};

}  // namespace qjcu
