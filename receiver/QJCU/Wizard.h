// The utility's one modal window: a wizard sheet holding every page, driven
// by the states through IQJView.
#pragma once

#include "Afx.h"

#include <vector>

#include "Dialogs.h"
#include "View.h"
#include "WizardPage.h"

namespace qjcu {

class AdvancedView;
class QJController;

enum : int {
  kControlLogo = 1500,
  kControlActionButton = 1502,
  kWizardClosed = 8,
};

class QJWizard : public CPropertySheet, public IQJView {
 public:
  QJWizard(QJController* controller, const wchar_t* title);
  ~QJWizard() override;

  static QJWizard* Live();

  bool IsShown() override { return shown_; }
  void Close() override;
  void DismissCloseConfirmation() override;
  void Show(bool visible) override;
  void GoToPage(int pageId) override;
  bool AskCloseConfirmation() override;
  void ShowAdvancedView() override;
  void CloseAdvancedView() override;
  void OnDeviceEvent(int kind, Device* device, int value) override;

  // The action button: its text, shown or hidden, centred or beside the
  // logo.
  void SetActionButton(bool show, const wchar_t* text, bool besideLogo);
  // The user asked to close (system menu, Finish).
  void CloseRequest();
  LearnMoreDialog& LearnMore() { return learnMore_; }
  TroubleShootDialog& TroubleShoot() { return troubleShoot_; }

  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  static LRESULT CALLBACK ActivationHook(int code, WPARAM wParam, LPARAM lParam);
  QJWizardPage* ActivePage() const;

  bool shown_ = false;
  QJController* controller_;
  RECT sheetRect_{};
  HBRUSH whiteBrush_ = nullptr;
  CloseConfirmationDialog* closeConfirmation_ = nullptr;
  AdvancedView* advancedView_ = nullptr;
  HWND lastActivatedWindow_ = nullptr;
  HHOOK hook_ = nullptr;
  CButton actionButton_;
  GdiPlusBitmapCtrl logo_;
  LearnMoreDialog learnMore_;
  TroubleShootDialog troubleShoot_;
  bool gdiplusStarted_ = false;
  HICON icon_ = nullptr;
  std::vector<QJWizardPage*> pages_;
};

}  // namespace qjcu
