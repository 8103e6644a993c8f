// The base of every page of the wizard: one look for all pages, and every
// user action handed to the current state (pages never navigate by
// themselves).
#pragma once

#include "Afx.h"

#include <memory>
#include <string>
#include <vector>

#include "RichText.h"

namespace qjcu {

class Device;
class QJController;

// Ids of the sheet's buttons and of every page's title.
enum : int {
  kButtonHelp = 9,
  kButtonBack = 0x3023,
  kButtonNext = 0x3024,
  kButtonFinish = 0x3025,
  kDividerLine = 0x3026,
  kControlTitle = 1012,
  kControlBackground = 1501,
  kPeerButtonPosition = 0x8900,
};

class QJWizardPage : public CPropertyPage {
 public:
  // captionId: the Mirenkai English caption (353, or 357 for the firmware
  // update's confirmation page).
  explicit QJWizardPage(int templateId, UINT captionId = 353);
  ~QJWizardPage() override;

  int PageId() const { return pageId_; }
  bool Initialised() const { return initialised_; }

  virtual void OnWizardMoved(int x, int y) {}
  virtual void OnCloseRequest() {}
  virtual void OnDeviceEvent(int kind, Device* device, int value) {}
  // Posts the screen places of Next and Back, then the end mark.
  virtual void ReportButtonPositions(HWND testWindow);
  virtual void UpdateWizardButtons(bool canGoNext);
  virtual bool CanGoNext() { return true; }
  // Opens the text's link target with the shell.
  virtual void OpenLink(RtfEditCtrlNoZoom* text);

  // The page's text bound to that control id, or none.
  RtfEditCtrlNoZoom* RichText(int controlId) const;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  void OnCancel() override;
  BOOL OnQueryCancel() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;
  BOOL OnWizardFinish() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  static QJController* Controller();
  CPropertySheet* Sheet() const { return m_pSheet; }
  // A text the page owns and loads at its initialisation.
  RtfEditCtrlNoZoom* AddRichText(int controlId, int resourceId, std::wstring linkMark = {},
                                 std::wstring linkTarget = {});
  // A control of the sheet (the wizard's buttons).
  HWND SheetItem(int id) const { return ::GetDlgItem(Sheet()->m_hWnd, id); }
  // Posts the screen place of each control (sheet buttons first, then the
  // page's own), then the end mark.
  void ReportPlaces(HWND testWindow, std::initializer_list<int> sheetIds, std::initializer_list<int> pageIds = {});
  // The title's text.
  void SetTitle(const std::wstring& text);
  void SetSheetText(int id, const std::wstring& text);
  // Paints into dc the part of the stretched background that the control
  // covers, so that the control looks transparent.
  void PaintBackgroundBehind(HDC dc, HWND control);

 private:
  // The part (client coordinates) of the background stretched over the
  // client area, drawn into dc at `at`.
  void PaintBackground(HDC dc, const RECT& part, POINT at);

  int pageId_;
  std::vector<std::unique_ptr<RtfEditCtrlNoZoom>> richTexts_;
  bool initialised_ = false;
  CStatic title_;
  GdiPlusBitmapCtrl backgroundSource_;
  HBITMAP background_ = nullptr;
  HFONT titleFont_ = nullptr;
};

// The text telling where the OFF-ON slider of a device is; empty for a
// location outside 0 to 12.
std::wstring GetSliderLocationText(int location, int kind);

}  // namespace qjcu
