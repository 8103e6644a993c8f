#include "FirmwarePages.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "Configuration.h"
#include "Controller.h"
#include "Device.h"
#include "Wizard.h"

namespace qjcu {

namespace {

enum : int {
  kFwConfirmSentence = 1053,
  kFwConfirmVersions = 1055,
  kFwFooter = 1014,
  kFwRetryBody = 1073,
  kFwStatusText = 1013,
  kFwProgress = 1050,
  kFwMilestoneModel = 1093,
  kFwMilestone = 0xFFFF,
  kFwSucceededText = 1060,
  kFwLowBatteryBody = 1062,
  kFwChargingBody = 1074,
};

enum : UINT_PTR { kFwNoAnswerTimer = 50 };
// Posted to a restart page behind the sheet's buttons, which show Next
// again when the sheet takes them.
constexpr UINT kFwMsgHideNext = WM_APP + 50;

// The row of a text table by kind: keyboard, mouse, number pad, other.
int FwKindRow(int kind) {
  switch (kind) {
    case kDevKeyboard: return 0;
    case kDevMouse: return 1;
    case kDevNumberPad: return 2;
    default: return 3;
  }
}

void FwShowItem(HWND window, bool show) { ::ShowWindow(window, show ? SW_SHOW : SW_HIDE); }

}  // namespace

// ---------------------------------------------------------------------------

DfuPage::DfuPage(int templateId) : ResultPage(templateId, 357) {}

void DfuPage::ReadTarget() {
  QJController* controller = Controller();
  target_ = controller ? controller->DfuDevice() : nullptr;
}

int DfuPage::TargetKind() const { return target_ ? target_->DevType() : kDevNone; }

std::wstring DfuPage::TargetName() const { return target_ ? target_->GetName() : std::wstring(); }

void DfuPage::ShowBack(bool show) { FwShowItem(SheetItem(kButtonBack), show); }

void DfuPage::ShowNext(bool show) { FwShowItem(SheetItem(kButtonNext), show); }

void DfuPage::BindPicture(int controlId, UINT pngId) {
  BindControl(picture_, this, controlId);
  picture_.LoadPng(pngId);
}

void DfuPage::LabelRetry() {
  SaveBack();
  backMoved_ = true;
  LabelBack(LoadText(188));
}

BOOL DfuPage::OnKillActive() {
  SetSheetText(kButtonBack, LoadText(190));
  SetSheetText(kButtonNext, LoadText(189));
  ShowBack(true);
  ShowNext(true);
  if (backMoved_) RestoreBack();
  backMoved_ = false;
  return QJWizardPage::OnKillActive();
}

// ---------------------------------------------------------------------------

DfuConfirmPage::DfuConfirmPage() : DfuPage(kPageDfuConfirm) {}

BOOL DfuConfirmPage::OnSetActive() {
  ReadTarget();
  const BOOL result = QJWizardPage::OnSetActive();
  const int kind = TargetKind();
  UINT sentence = 376;
  switch (kind) {
    case kDevReceiver:
    case kDevReceiverDfu: sentence = 219; break;
    case kDevMouse: sentence = 232; break;
    case kDevKeyboard: sentence = 231; break;
    case kDevNumberPad: sentence = 218; break;
    default: break;
  }
  SetDlgItemText(kFwConfirmSentence, Formatted(sentence, TargetName().c_str()).c_str());
  const std::wstring current = Target() ? Target()->GetFirmwareVersionText() : std::wstring();
  const bool versions = Target() && Target()->Info().DFUStatus != kDfuUnknown && !current.empty();
  if (versions)
    SetDlgItemText(kFwConfirmVersions,
                   Formatted(233, current.c_str(), Target()->GetNextFirmwareVersionText().c_str()).c_str());
  FwShowItem(GetDlgItem(kFwConfirmVersions), versions);
  SetSheetText(kButtonBack, LoadText(235));
  SetSheetText(kButtonNext, LoadText(202));
  FwShowItem(GetDlgItem(kFwFooter), false);
  return result;
}

// The left button ("Update") goes on as Next does, the right one
// ("Cancel") as Back does.
LRESULT DfuConfirmPage::OnWizardBack() { return QJWizardPage::OnWizardNext(); }
LRESULT DfuConfirmPage::OnWizardNext() { return QJWizardPage::OnWizardBack(); }

// ---------------------------------------------------------------------------

DfuRestartPage::DfuRestartPage(int templateId) : DfuPage(templateId), text_(AddRichText(1013, 143)) {}

BOOL DfuRestartPage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  BindPicture(65535, 168);
  return TRUE;
}

BOOL DfuRestartPage::OnSetActive() {
  ReadTarget();
  const BOOL result = QJWizardPage::OnSetActive();
  if (PageId() == kPageDfuRecoverDevice) {
    SetTitle(LoadText(332));
    text_->SetResourceId(143);
    text_->Load();
  } else {
    static const UINT kTitles[] = {250, 251, 252, 379}, kTexts[] = {218, 219, 217, 143};
    const int kind = TargetKind(), row = FwKindRow(kind);
    const std::wstring slider = GetSliderLocationText(Target() ? Target()->Info().Slider : -1, kind);
    SetTitle(Formatted(kTitles[row], TargetName().c_str()));
    text_->SetResourceId(static_cast<int>(kTexts[row]));
    text_->Load();
    text_->ReplaceText(L"{LOCATE_SLIDER}", slider);
  }
  SetSheetText(kButtonBack, LoadText(202));
  ShowNext(false);
  StopTimer();
  timerId_ = ::SetTimer(m_hWnd, kFwNoAnswerTimer, static_cast<UINT>(GetConfiguration()->GetNoAnswerTimeout()), nullptr);
  return result;
}

void DfuRestartPage::StopTimer() {
  if (timerId_) ::KillTimer(m_hWnd, timerId_);
  timerId_ = 0;
}

BOOL DfuRestartPage::OnKillActive() {
  StopTimer();
  return DfuPage::OnKillActive();
}

void DfuRestartPage::UpdateWizardButtons(bool canGoNext) {
  DfuPage::UpdateWizardButtons(canGoNext);
  PostMessage(kFwMsgHideNext, 0, 0);
}

void DfuRestartPage::ReportButtonPositions(HWND testWindow) { ReportPlaces(testWindow, {kButtonBack}); }

LRESULT DfuRestartPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kFwMsgHideNext) {
    if (Sheet() && Sheet()->GetActivePage() == this) ShowNext(false);
    return 0;
  }
  if (message == WM_TIMER && wParam == kFwNoAnswerTimer) {
    // The device did not power up in time: the page cancels.
    StopTimer();
    OnCancel();
    return 0;
  }
  return DfuPage::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------

DfuRetryRestartPage::DfuRetryRestartPage(int templateId) : DfuPage(templateId) {}

BOOL DfuRetryRestartPage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  BindPicture(1016, 165);
  return TRUE;
}

BOOL DfuRetryRestartPage::OnSetActive() {
  ReadTarget();
  const std::wstring recover = LoadText(265), retry = LoadText(188);
  if (QJWizard* wizard = QJWizard::Live()) wizard->SetActionButton(true, recover.c_str(), true);
  const BOOL result = QJWizardPage::OnSetActive();
  static const UINT kTitles[] = {274, 288, 289, 380};
  static const UINT kBodies[][4] = {{290, 295, 326, 381}, {291, 292, 293, 382}};
  const int row = FwKindRow(TargetKind());
  const std::wstring name = TargetName();
  SetTitle(Formatted(kTitles[row], name.c_str()));
  const UINT body = kBodies[PageId() == kPageDfuRetryRestartEnd ? 1 : 0][row];
  SetDlgItemText(kFwRetryBody, Formatted(body, name.c_str(), recover.c_str(), retry.c_str()).c_str());
  LabelRetry();
  SetSheetText(kButtonNext, LoadText(202));
  return result;
}

BOOL DfuRetryRestartPage::OnKillActive() {
  if (QJWizard* wizard = QJWizard::Live()) wizard->SetActionButton(false, L"", false);
  return DfuPage::OnKillActive();
}

void DfuRetryRestartPage::ReportButtonPositions(HWND testWindow) {
  ReportPlaces(testWindow, {kButtonNext, kButtonBack, kControlActionButton});
}

// ---------------------------------------------------------------------------

DfuStatusPage::DfuStatusPage() : DfuPage(kPageDfuStatus), text_(AddRichText(kFwStatusText, 233)) {}

DfuStatusPage::~DfuStatusPage() {
  DestroyMilestone();
  if (progress_.m_hWnd) progress_.UnsubclassWindow();
}

BOOL DfuStatusPage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  BindPicture(1016, 165);
  BindControl(progress_, this, kFwProgress);
  return TRUE;
}

BOOL DfuStatusPage::OnSetActive() {
  ReadTarget();
  const BOOL result = QJWizardPage::OnSetActive();
  progress_.SetPos(0);
  QJController* controller = Controller();
  int rtf = IsReceiverType(TargetKind()) ? 339 : 233;
  if (controller && controller->RecoveryDeviceKind() != kNoRecoveryKind) rtf = 338;
  text_->SetResourceId(rtf);
  text_->Load();
  ShowBack(false);
  FwShowItem(GetDlgItem(kFwMilestoneModel), false);
  return result;
}

void DfuStatusPage::OnDeviceEvent(int kind, Device* device, int value) {
  if (!device || device != Target()) return;
  if (kind == 16) progress_.SetPos(value);
  if (kind == 17) ShowMilestone(value);
}

void DfuStatusPage::DestroyMilestone() {
  if (milestone_ && ::IsWindow(milestone_)) ::DestroyWindow(milestone_);
  milestone_ = nullptr;
}

void DfuStatusPage::ShowMilestone(int milestone) {
  static const UINT kTexts[] = {340, 347, 342, 343, 344, 345, 346, 348, 349, 350, 350};
  const auto m = static_cast<unsigned>(milestone);
  const std::wstring text = m < std::size(kTexts) ? LoadText(kTexts[m]) : std::wstring();
  DestroyMilestone();
  if (text.empty()) return;
  // A static made as 1093 is: its style, place and font.
  HWND model = GetDlgItem(kFwMilestoneModel);
  if (!model) return;
  const RECT r = RectInParent(model);
  const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(model, GWL_STYLE));
  milestone_ = ::CreateWindowExW(0, L"Static", text.c_str(), style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                 m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFwMilestone)),
                                 reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(m_hWnd, GWLP_HINSTANCE)), nullptr);
  if (!milestone_) return;
  ::SendMessageW(milestone_, WM_SETFONT, ::SendMessageW(model, WM_GETFONT, 0, 0), FALSE);
  ::ShowWindow(milestone_, SW_SHOW);
}

// ---------------------------------------------------------------------------

DfuSucceededPage::DfuSucceededPage() : DfuPage(kPageDfuSucceeded) {}

BOOL DfuSucceededPage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  BindPicture(1017, 169);
  return TRUE;
}

BOOL DfuSucceededPage::OnSetActive() {
  ReadTarget();
  const BOOL result = QJWizardPage::OnSetActive();
  int kind = TargetKind();
  std::wstring name = TargetName();
  QJController* controller = Controller();
  // After a recovery: the kind of the device that came back, no name.
  if (controller && controller->RecoveryDeviceKind() != kNoRecoveryKind) {
    kind = controller->RecoveryDeviceKind();
    name.clear();
  }
  const UINT text = kind == kDevMouse ? 262 : kind == kDevKeyboard ? 263 : kind == kDevNumberPad ? 264 : 294;
  if (name.empty()) name = LoadText(208);
  SetDlgItemText(kFwSucceededText, Formatted(text, name.c_str()).c_str());
  ShowBack(false);
  return result;
}

// ---------------------------------------------------------------------------

namespace {

// The support page's address, the link target of the unrecoverable page.
std::wstring SupportAddress() { return LoadText(GetConfiguration()->IsMirenkaiEnglish() ? 365 : 205); }

}  // namespace

DfuFailedPage::DfuFailedPage(int templateId)
    : DfuPage(templateId),
      text_(templateId == kPageDfuFailed ? AddRichText(1013, 234)
                                         : AddRichText(1013, 235, L"{LINK_SUPPORT}", SupportAddress())) {}

BOOL DfuFailedPage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  BindPicture(1020, 165);
  return TRUE;
}

BOOL DfuFailedPage::OnSetActive() {
  ReadTarget();
  const BOOL result = QJWizardPage::OnSetActive();
  LabelRetry();
  text_->Load();
  if (PageId() == kPageDfuFailed) {
    text_->ReplaceText(L"{RETRY}", LoadText(188));
    SetSheetText(kButtonNext, LoadText(202));
  } else {
    // The link reads as the support page's address.
    text_->ReplaceText(L"{LINK_SUPPORT}", LoadText(GetConfiguration()->IsMirenkaiEnglish() ? 367 : 216));
    SetSheetText(kButtonNext, LoadText(186));
    ShowBack(false);
  }
  return result;
}

// ---------------------------------------------------------------------------

DfuBatteryPage::DfuBatteryPage(int templateId, int bodyId, const UINT (&titles)[4], const UINT (&bodies)[4])
    : DfuPage(templateId), bodyId_(bodyId) {
  std::copy(std::begin(titles), std::end(titles), titles_);
  std::copy(std::begin(bodies), std::end(bodies), bodies_);
}

BOOL DfuBatteryPage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  BindPicture(1020, 165);
  return TRUE;
}

BOOL DfuBatteryPage::OnSetActive() {
  ReadTarget();
  const BOOL result = QJWizardPage::OnSetActive();
  const int row = FwKindRow(TargetKind());
  const std::wstring name = TargetName();
  SetTitle(Formatted(titles_[row], name.c_str()));
  SetDlgItemText(bodyId_, Formatted(bodies_[row], name.c_str()).c_str());
  SetSheetText(kButtonNext, LoadText(267));
  ShowBack(false);
  FwShowItem(GetDlgItem(kFwFooter), false);
  return result;
}

namespace {

constexpr UINT kFwLowBatteryTitles[] = {234, 228, 236, 378}, kFwLowBatteryBodies[] = {254, 255, 256, 377};
constexpr UINT kFwChargingTitles[] = {237, 238, 239, 375}, kFwChargingBodies[] = {257, 258, 259, 374};

}  // namespace

DfuLowBatteryPage::DfuLowBatteryPage()
    : DfuBatteryPage(kPageDfuLowBattery, kFwLowBatteryBody, kFwLowBatteryTitles, kFwLowBatteryBodies) {}

DfuBatteryChargingPage::DfuBatteryChargingPage()
    : DfuBatteryPage(kPageDfuBatteryCharging, kFwChargingBody, kFwChargingTitles, kFwChargingBodies) {}

// ---------------------------------------------------------------------------

DfuNewSwNeededPage::DfuNewSwNeededPage()
    : DfuPage(kPageDfuNewSwNeeded),
      text_(AddRichText(1013, 236, L"{LINK_HERE}", LoadText(GetConfiguration()->IsMirenkaiEnglish() ? 368 : 227))) {}

BOOL DfuNewSwNeededPage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  BindPicture(1020, 165);
  return TRUE;
}

BOOL DfuNewSwNeededPage::OnSetActive() {
  ReadTarget();
  const BOOL result = QJWizardPage::OnSetActive();
  text_->Load();
  text_->ReplaceText(L"{LINK_HERE}", LoadText(195));
  SetSheetText(kButtonNext, LoadText(186));
  ShowBack(false);
  if (GetConfiguration()->IsMirenkaiEnglish()) SetTitle(LoadText(358));
  return result;
}

// ---------------------------------------------------------------------------

QJWizardPage* CreateFirmwarePage(int pageId) {
  switch (pageId) {
    case kPageDfuConfirm: return new DfuConfirmPage;
    case kPageDfuRestartBegin:
    case kPageDfuRestartEnd:
    case kPageDfuRecoverDevice: return new DfuRestartPage(pageId);
    case kPageDfuRetryRestart:
    case kPageDfuRetryRestartEnd: return new DfuRetryRestartPage(pageId);
    case kPageDfuStatus: return new DfuStatusPage;
    case kPageDfuSucceeded: return new DfuSucceededPage;
    case kPageDfuFailed:
    case kPageDfuUnrecoverable: return new DfuFailedPage(pageId);
    case kPageDfuLowBattery: return new DfuLowBatteryPage;
    case kPageDfuBatteryCharging: return new DfuBatteryChargingPage;
    case kPageDfuNewSwNeeded: return new DfuNewSwNeededPage;
    default: return nullptr;
  }
}

}  // namespace qjcu
