// The utility's one modal window: a wizard sheet holding every page, driven
// by the states through IQJView.
#pragma once

#include "Afx.h"

#include <vector>

#include "View.h"
#include "WizardPage.h"

namespace qjcu {

class QJController;

enum : int {
  kControlLogo = 1500,
  kControlActionButton = 1502,
  kTemplateCloseConfirmation = 154,
  kWizardClosed = 8,
};

// "Closing now may leave devices not working": Yes ends, No stays.
class CloseConfirmationDialog : public CDialog {
 public:
  explicit CloseConfirmationDialog(CWnd* parent) : CDialog(kTemplateCloseConfirmation, parent) {}
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  HBRUSH grey_ = nullptr;
  HBRUSH white_ = nullptr;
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
  HWND lastActivatedWindow_ = nullptr;
  HHOOK hook_ = nullptr;
  CButton actionButton_;
  CStatic logo_;
  HICON icon_ = nullptr;
  std::vector<QJWizardPage*> pages_;
};

}  // namespace qjcu
