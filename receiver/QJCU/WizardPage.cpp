#include "WizardPage.h"

#include <shellapi.h>

#include "Configuration.h"
#include "Controller.h"
#include "Device.h"
#include "States.h"
#include "Wizard.h"

namespace qjcu {

namespace {

// A page's caption is the Mirenkai English one only in that market.
UINT CaptionFor(UINT captionId) { return GetConfiguration()->IsMirenkaiEnglish() ? captionId : 0; }

LPARAM ScreenPlace(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  return static_cast<LPARAM>((static_cast<uint32_t>(r.top) << 16) | (static_cast<uint32_t>(r.left) & 0xFFFF));
}

}  // namespace

QJWizardPage::QJWizardPage(int templateId, UINT captionId)
    : CPropertyPage(static_cast<UINT>(templateId), CaptionFor(captionId)), pageId_(templateId) {
  titleFont_ = CreateTitleFont();
}

QJWizardPage::~QJWizardPage() {
  if (title_.m_hWnd) title_.UnsubclassWindow();
  for (auto& text : richTexts_)
    if (text->m_hWnd) text->UnsubclassWindow();
  if (background_) ::DeleteObject(background_);
  if (titleFont_) ::DeleteObject(titleFont_);
}

RtfEditCtrlNoZoom* QJWizardPage::AddRichText(int controlId, int resourceId, std::wstring linkMark,
                                             std::wstring linkTarget) {
  richTexts_.push_back(
      std::make_unique<RtfEditCtrlNoZoom>(controlId, resourceId, std::move(linkMark), std::move(linkTarget)));
  return richTexts_.back().get();
}

RtfEditCtrlNoZoom* QJWizardPage::RichText(int controlId) const {
  for (auto& text : richTexts_)
    if (text->ControlId() == controlId) return text.get();
  return nullptr;
}

void QJWizardPage::SetTitle(const std::wstring& text) { ::SetDlgItemTextW(m_hWnd, kControlTitle, text.c_str()); }

void QJWizardPage::SetSheetText(int id, const std::wstring& text) { ::SetWindowTextW(SheetItem(id), text.c_str()); }

void QJWizardPage::PaintBackground(HDC dc, const RECT& part, POINT at) {
  if (!background_) return;
  RECT client{};
  GetClientRect(&client);
  if (client.right <= 0 || client.bottom <= 0) return;
  BITMAP info{};
  ::GetObjectW(background_, sizeof info, &info);
  const double sx = static_cast<double>(info.bmWidth) / client.right, sy = static_cast<double>(info.bmHeight) / client.bottom;
  HDC source = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(source, background_);
  const int mode = ::SetStretchBltMode(dc, COLORONCOLOR);
  ::StretchBlt(dc, at.x, at.y, part.right - part.left, part.bottom - part.top,
               source, static_cast<int>(part.left * sx), static_cast<int>(part.top * sy),
               static_cast<int>((part.right - part.left) * sx), static_cast<int>((part.bottom - part.top) * sy), SRCCOPY);
  ::SetStretchBltMode(dc, mode);
  ::SelectObject(source, old);
  ::DeleteDC(source);
}

void QJWizardPage::PaintBackgroundBehind(HDC dc, HWND control) {
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
  PaintBackground(dc, r, POINT{0, 0});
}

void QJWizardPage::OpenLink(RtfEditCtrlNoZoom* text) { OpenWithShell(text->GetLinkTarget()); }

QJController* QJWizardPage::Controller() { return QJController::Get(); }

BOOL QJWizardPage::OnInitDialog() {
  backgroundSource_.Create(L"", 0x50000907, RECT{0, 0, 10, 10}, this, kControlBackground);
  backgroundSource_.LoadPng(392);
  backgroundSource_.ShowWindow(SW_HIDE);
  CPropertyPage::OnInitDialog();
  if (HWND title = GetDlgItem(kControlTitle)) {
    title_.SubclassWindow(title);
    ::SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(titleFont_), TRUE);
  }
  for (auto& text : richTexts_) {
    if (HWND control = GetDlgItem(text->ControlId())) text->SubclassWindow(control);
    text->Load();
  }
  initialised_ = true;
  return TRUE;
}

BOOL QJWizardPage::OnSetActive() {
  if (background_) ::DeleteObject(background_);
  background_ = nullptr;
  if (auto* core = backgroundSource_.Picture().Core()) background_ = core->GetHBITMAP();
  CPropertySheet* sheet = Sheet();
  RECT sheetRect{}, own{};
  ::GetWindowRect(sheet->m_hWnd, &sheetRect);
  GetWindowRect(&own);
  SetWindowPos(nullptr, 0, 0, sheetRect.right - sheetRect.left, own.bottom - own.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // The system's wizard puts a new page above its buttons, which the frame
  // moved up into the page's area: the page goes below them.
  SetWindowPos(HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  QJController* controller = Controller();
  if (controller) controller->ChangeState(pageId_, false);
  UpdateWizardButtons(CanGoNext());
  if (controller && controller->TestWindow()) ReportButtonPositions(controller->TestWindow());
  return CPropertyPage::OnSetActive();
}

BOOL QJWizardPage::OnKillActive() {
  if (QJController* controller = Controller()) controller->LeaveState(pageId_);
  if (background_) ::DeleteObject(background_);
  background_ = nullptr;
  return CPropertyPage::OnKillActive();
}

namespace {

// The state's call and the peer's notification, when a state is current.
bool ToState(UINT peerMessage, void (*call)(QJState*)) {
  QJState* state = QJState::Current();
  if (!state) return false;
  QJController* controller = QJController::Get();
  if (controller && peerMessage) controller->NotifyPeer(peerMessage, 0, 0);
  call(state);
  return true;
}

}  // namespace

LRESULT QJWizardPage::OnWizardBack() {
  UpdateData(TRUE);
  ToState(kPeerBack, [](QJState* s) { s->OnBack(); });
  return -1;
}

LRESULT QJWizardPage::OnWizardNext() {
  UpdateData(TRUE);
  ToState(kPeerNext, [](QJState* s) { s->OnNext(); });
  return -1;
}

void QJWizardPage::OnCancel() {
  UpdateData(TRUE);
  ToState(kPeerCancel, [](QJState* s) { s->OnCancel(); });
}

// Esc: exactly Cancel, and the sheet stays.
BOOL QJWizardPage::OnQueryCancel() {
  OnCancel();
  return FALSE;
}

BOOL QJWizardPage::OnWizardFinish() {
  UpdateData(TRUE);
  CPropertyPage::OnWizardFinish();
  if (auto* wizard = dynamic_cast<QJWizard*>(Sheet())) wizard->CloseRequest();
  return FALSE;
}

void QJWizardPage::UpdateWizardButtons(bool canGoNext) {
  CPropertySheet* sheet = Sheet();
  if (!sheet || !sheet->m_hWnd) return;
  const int i = sheet->GetPageIndex(this), n = sheet->GetPageCount();
  DWORD flags = 0;
  if (i > 0) flags |= PSWIZB_BACK;
  if (canGoNext) flags |= i == n - 1 ? PSWIZB_FINISH : PSWIZB_NEXT;
  sheet->SetWizardButtons(flags);
}

void QJWizardPage::ReportButtonPositions(HWND testWindow) { ReportPlaces(testWindow, {kButtonNext, kButtonBack}); }

void QJWizardPage::ReportPlaces(HWND testWindow, std::initializer_list<int> sheetIds,
                                std::initializer_list<int> pageIds) {
  for (int id : sheetIds)
    if (HWND control = SheetItem(id)) ::PostMessageW(testWindow, kPeerButtonPosition, id, ScreenPlace(control));
  for (int id : pageIds)
    if (HWND control = GetDlgItem(id)) ::PostMessageW(testWindow, kPeerButtonPosition, id, ScreenPlace(control));
  ::PostMessageW(testWindow, kPeerButtonPosition, 0, 0);
}

LRESULT QJWizardPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC) {
    ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
  }
  if (message == WM_ERASEBKGND && background_) {
    RECT client{};
    GetClientRect(&client);
    PaintBackground(reinterpret_cast<HDC>(wParam), client, POINT{0, 0});
    return TRUE;
  }
  const LRESULT result = CPropertyPage::WindowProc(message, wParam, lParam);
  // Only the page shown sets the sheet's buttons: a hidden page hears its
  // controls too (a text of it that kept the focus loses it to the button
  // the user presses), and its buttons would replace the shown page's under
  // the press.
  if (message == WM_COMMAND && Sheet() && Sheet()->GetActivePage() == this) {
    UpdateData(TRUE);
    UpdateWizardButtons(CanGoNext());
  }
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == EN_LINK) {
    const auto* link = reinterpret_cast<ENLINK*>(lParam);
    if (link->msg == WM_LBUTTONDOWN)
      if (RtfEditCtrlNoZoom* text = RichText(static_cast<int>(link->nmhdr.idFrom))) OpenLink(text);
    return 0;
  }
  return result;
}

std::wstring GetSliderLocationText(int location, int kind) {
  static const UINT kIds[13][3] = {
      {300, 286, 312}, {301, 275, 313}, {308, 276, 320}, {305, 277, 317}, {300, 286, 312},
      {310, 278, 322}, {303, 279, 315}, {311, 280, 323}, {304, 281, 316}, {309, 282, 321},
      {307, 283, 319}, {306, 284, 318}, {302, 285, 314},
  };
  if (location < 0 || location > 12) return {};
  if (kind < 1 || kind > 3) return LoadText(386);
  return LoadText(kIds[location][kind - 1]);
}

}  // namespace qjcu
