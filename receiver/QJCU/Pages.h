// The pages that add to the base page: welcome, restart, confirm, the two
// results and finish on the pairing road; the seven receiver pages, the
// replace-device page and the candidates page beside it.
#pragma once

#include "Device.h"
#include "Dialogs.h"
#include "DeviceLists.h"
#include "PictureEx.h"
#include "WizardPage.h"

namespace qjcu {

// The page object for a template id: its own class, or the base page.
QJWizardPage* CreatePage(int pageId);

// The string's "%s" and "%i" filled the system's way (a wide "%s").
template <typename... Arguments>
std::wstring Formatted(UINT id, Arguments... arguments) {
  wchar_t text[1025];
  ::wsprintfW(text, LoadText(id).c_str(), arguments...);
  return text;
}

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
struct CandidateDevice;

// A help icon's balloon: each click on the icon shows or hides it; it sits
// on the icon's centre, and a click elsewhere on the page hides it.
class HelpBalloon {
 public:
  HelpBalloon(UINT titleId, UINT textId) : titleId_(titleId), textId_(textId) {}
  ~HelpBalloon();
  HelpBalloon(const HelpBalloon&) = delete;
  HelpBalloon& operator=(const HelpBalloon&) = delete;

  // The icon clicked; the balloon is made on first use.
  void Toggle(HWND page, HWND icon);
  // On the icon again (the wizard moved); nothing before first use.
  void FollowIcon(HWND icon);
  void Hide(HWND page);
  // The page's own messages for the balloon: true when handled.
  bool Handle(HWND page, UINT message, LPARAM lParam);

 private:
  UINT titleId_;
  UINT textId_;
  HWND balloon_ = nullptr;
  bool shown_ = false;
};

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
  void PlaceCountdown(bool atRight);

  CStatic question_;
  CStatic instruction_;
  GdiPlusBitmapCtrl helpButton_;
  Device* device_ = nullptr;
  int answer_ = -1;
  UINT_PTR timerId_ = 0;
  HWND countdownBalloon_ = nullptr;
  HelpBalloon help_{224, 223};
  int countdown_ = 0;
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
  ~FinishPage() override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  void OpenLink(RtfEditCtrlNoZoom* text) override;

 private:
  void RefreshLists();

  DeviceListControl pairedList_;
  DeviceListControl unpairedList_;
  RtfEditCtrlNoZoom* capacityText_;
  RtfEditCtrlNoZoom* ideasText_;
  RECT capacityRect_{};
  RECT ideasRect_{};
};

// ---------------------------------------------------------------------------
// The receiver pages: a picture (1028) and texts set on activation; Next
// only with exactly one receiver attached.
class ReceiverPage : public QJWizardPage {
 public:
  // hintId: the static that tells to wait for Next (0: none);
  // backCancels: Back reads "Cancel" on this page.
  ReceiverPage(int templateId, UINT pictureId, int textId, int hintId, bool backCancels);
  ~ReceiverPage() override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  bool CanGoNext() override;

 protected:
  static int CountReceivers();
  RtfEditCtrlNoZoom* Text() const { return text_; }

 private:
  GdiPlusBitmapCtrl picture_;
  RtfEditCtrlNoZoom* text_ = nullptr;
  UINT pictureId_;
  int hintId_;
  bool backCancels_;
};

class PlugReceiverPage : public ReceiverPage {
 public:
  PlugReceiverPage() : ReceiverPage(150, 166, 0, 1070, false) {}
};

class UnplugReceiverPage : public ReceiverPage {
 public:
  UnplugReceiverPage() : ReceiverPage(149, 164, 0, 1071, true) {}
};

class ReplugReceiverPage : public ReceiverPage {
 public:
  ReplugReceiverPage() : ReceiverPage(153, 166, 0, 1070, true) {}
};

class RemoveReceiverPage : public ReceiverPage {
 public:
  RemoveReceiverPage() : ReceiverPage(144, 164, 327, 0, false) {}
  BOOL OnSetActive() override;
};

class SwitchReceiverPage : public ReceiverPage {
 public:
  SwitchReceiverPage() : ReceiverPage(152, 232, 174, 0, false) {}
  BOOL OnSetActive() override;
};

class TooManyDevicesPage : public ReceiverPage {
 public:
  TooManyDevicesPage() : ReceiverPage(151, 165, 173, 0, false) {}
  BOOL OnSetActive() override;
  bool CanGoNext() override { return true; }
};

// The question whether to keep several receivers: the left button ("OK")
// answers, the right one ("Cancel") closes.
class MultipleReceiversPage : public QJWizardPage {
 public:
  MultipleReceiversPage();
  ~MultipleReceiversPage() override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;
  bool CanGoNext() override { return answer_ != -1; }
  void UpdateWizardButtons(bool canGoNext) override;
  void OpenLink(RtfEditCtrlNoZoom* text) override;
  void ReportButtonPositions(HWND testWindow) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void StopAnimation();

  GdiPlusBitmapCtrl header_;
  GdiPlusBitmapCtrl still_;
  CPictureEx animation_;
  RtfEditCtrlNoZoom* text_;
  int answer_ = -1;
  int popupDisabled_ = 0;
  UINT_PTR timerId_ = 0;
};

// A full receiver: the user picks the paired device to give up.
class ReplaceDevicePage : public QJWizardPage {
 public:
  ReplaceDevicePage();
  ~ReplaceDevicePage() override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  bool CanGoNext() override;
  LRESULT OnWizardNext() override;
  void OnWizardMoved(int x, int y) override;
  void ReportButtonPositions(HWND testWindow) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void FillDeviceList(Device* receiver);

 private:
  GdiPlusBitmapCtrl picture_;
  CComboBox list_;
  Device* receiver_ = nullptr;
  std::vector<Device*> devices_;
  GdiPlusBitmapCtrl helpIcon_;
  HelpBalloon help_{226, 225};
  RtfEditCtrlNoZoom* text_;
};

// The devices paired with a receiver just removed, to pair again.
class CandidateDevicesPage : public QJWizardPage {
 public:
  CandidateDevicesPage();
  ~CandidateDevicesPage() override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void AddCandidate(const CandidateDevice& candidate);

 private:
  CListCtrl list_;
};

}  // namespace qjcu
