// The wizard's dialogs over the grey page look: the close confirmation
// (modal), the troubleshooting and learn-more dialogs (modeless, hidden
// until a page shows them); and the advanced view's pairing error box.
#pragma once

#include "Afx.h"

#include "RichText.h"

namespace qjcu {

class QJController;

enum : int {
  kTemplateLearnMore = 106,
  kTemplateTroubleShoot = 143,
  kTemplateCloseConfirmation = 154,
};

// A dialog with a stretched background (1017), a text (1013), a bottom
// strip (1069) and the maker's logo (1026, retail only): grey behind,
// white under statics and buttons.
class GreyDialog : public CDialog {
 public:
  GreyDialog(UINT templateId, CWnd* parent, bool modeless = false)
      : CDialog(templateId, parent), modeless_(modeless) {}
  ~GreyDialog() override;

  RtfEditCtrlNoZoom& Text() { return text_; }
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // A modeless one hides: a page shows it again.
  void OnOK() override;
  void OnCancel() override;

 protected:
  // Puts the embedded logo (bitmap 334) in place of its mark.
  void InsertQuenmarkLogo();

  bool modeless_;
  RtfEditCtrlNoZoom text_;
  GdiPlusBitmapCtrl logo_;
  GdiPlusBitmapCtrl background_;
  HBRUSH grey_ = nullptr;
  HBRUSH white_ = nullptr;
  HICON icon_ = nullptr;
  HBITMAP quenmarkLogo_ = nullptr;
};

// "Closing now may leave devices not working": Yes ends, No stays.
class CloseConfirmationDialog : public GreyDialog {
 public:
  explicit CloseConfirmationDialog(CWnd* parent) : GreyDialog(kTemplateCloseConfirmation, parent) {}
  BOOL OnInitDialog() override;
};

class TroubleShootDialog : public GreyDialog {
 public:
  TroubleShootDialog() : GreyDialog(kTemplateTroubleShoot, nullptr, true) {}
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class LearnMoreDialog : public GreyDialog {
 public:
  LearnMoreDialog() : GreyDialog(kTemplateLearnMore, nullptr, true) {}
  void SetController(QJController* controller) { controller_ = controller; }
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  QJController* controller_ = nullptr;
};

// The message box of a pairing that the advanced view's receiver panel
// started and that failed: code 1, no device detected; 2, not compatible.
class AdvancedErrorDialog : public CDialog {
 public:
  enum : int { kTemplate = 396, kMessage = 1097 };
  AdvancedErrorDialog(int code, CWnd* parent) : CDialog(kTemplate, parent), code_(code) {}
  ~AdvancedErrorDialog() override;
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int code_;
  GdiPlusBitmapCtrl logo_;
  GdiPlusBitmapCtrl background_;
  HBRUSH white_ = nullptr;
  HICON icon_ = nullptr;
};

// Subclasses the dialog's control of that id, when there is one.
void BindControl(CWnd& control, CDialog* dialog, int id);
// A window's rectangle in its parent's client coordinates.
RECT RectInParent(HWND window);
// The title font of the pages and dialogs: the GUI font at 15 points in
// "MS Shell Dlg", heavier in the East Asian languages.
HFONT CreateTitleFont();
// The restart instruction for a receiver of this family (RadioType) in
// text, put back at textRect, with the picture shown beside it; family 2
// has no picture: the text takes its place down to the picture's bottom.
void ShowRestartInstruction(RtfEditCtrlNoZoom& text, const RECT& textRect, GdiPlusBitmapCtrl& picture, int family);

// Icon 128 on the dialog, the maker's logo (1026, retail only, by flavour)
// and the stretched background (1017); the icon loaded.
HICON SetMakerLook(CDialog* dialog, GdiPlusBitmapCtrl& logo, GdiPlusBitmapCtrl& background);
// Shows a modeless dialog in front.
void ShowInFront(CDialog& dialog);
// Centres a window on the work area of its monitor.
void CentreWindow(HWND window);
// The width and height a button's text needs (BCM_GETIDEALSIZE, or the
// text measured with the button's font where the control has no answer).
SIZE IdealButtonSize(HWND button);

}  // namespace qjcu
