#include "Pages.h"

#include <commctrl.h>

#include <algorithm>

#include "Configuration.h"
#include "Controller.h"
#include "Device.h"
#include "DeviceManager.h"
#include "FirmwarePages.h"
#include "States.h"
#include "Wizard.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace qjcu {

namespace {

HMODULE ThisModule() { return reinterpret_cast<HMODULE>(&__ImageBase); }

HBITMAP LoadQuenmarkLogo() {
  return static_cast<HBITMAP>(::LoadImageW(ThisModule(), MAKEINTRESOURCEW(334), IMAGE_BITMAP, 0, 0, 0));
}

QJWizard* Wizard() { return QJWizard::Live(); }

void HideActionButton() {
  if (QJWizard* wizard = Wizard()) wizard->SetActionButton(false, L"", false);
}

PairingInfo* Pairing() {
  QJController* controller = QJController::Get();
  return controller ? controller->Pairing() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------

WelcomePage::WelcomePage() : QJWizardPage(kPageWelcome), text_(AddRichText(1013, 177, L"{LINK_CLICK_HERE}")) {}

WelcomePage::~WelcomePage() {
  if (logo_) ::DeleteObject(logo_);
}

BOOL WelcomePage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  BindControl(picture_, this, 329);
  picture_.LoadPng(172);
  logo_ = LoadQuenmarkLogo();
  return TRUE;
}

BOOL WelcomePage::OnSetActive() {
  QJCUConfiguration* configuration = GetConfiguration();
  if (configuration->IsRetailChannel())
    if (QJWizard* wizard = Wizard()) wizard->SetActionButton(true, LoadText(269).c_str(), true);
  const BOOL result = QJWizardPage::OnSetActive();
  picture_.ShowWindow(SW_HIDE);
  QJController* controller = Controller();
  const bool skipped = controller && controller->Devices()->GetSkippedDeviceCount() > 0;
  text_->SetResourceId(skipped ? 177 : 404);
  text_->Load();
  InsertLogo(*text_, logo_);
  text_->ReplaceText(L"{LINK_CLICK_HERE}", LoadText(207));
  ::ShowWindow(SheetItem(kButtonBack), SW_HIDE);
  ::ShowWindow(GetDlgItem(1014), SW_HIDE);
  text_->SetOptions(ECOOP_OR, text_->GetOptions() | ECO_SAVESEL);
  return result;
}

BOOL WelcomePage::OnKillActive() {
  ::ShowWindow(SheetItem(kButtonBack), SW_SHOW);
  HideActionButton();
  return QJWizardPage::OnKillActive();
}

void WelcomePage::OpenLink(RtfEditCtrlNoZoom*) {
  QJCUConfiguration* configuration = GetConfiguration();
  if (configuration->IsHostProgramInstalled())
    OpenWithShell(L"QJCUHost.exe");
  else
    OpenWithShell(LoadText(configuration->IsMirenkaiFlavor() ? 364 : 197));
}

void WelcomePage::ReportButtonPositions(HWND testWindow) {
  ReportPlaces(testWindow, {kButtonNext, kControlActionButton});
}

// ---------------------------------------------------------------------------

RestartPage::RestartPage() : QJWizardPage(kPageRestart), text_(AddRichText(1013, 143)) {}

RestartPage::~RestartPage() = default;

BOOL RestartPage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  BindControl(picture_, this, 65535);
  picture_.LoadPng(168);
  if (HWND text = GetDlgItem(1013)) textRect_ = RectInParent(text);
  return TRUE;
}

BOOL RestartPage::OnSetActive() {
  HideActionButton();
  const BOOL result = QJWizardPage::OnSetActive();
  PairingInfo* pairing = Pairing();
  Device* receiver = pairing ? pairing->receiver : nullptr;
  ShowRestartInstruction(*text_, textRect_, picture_, receiver ? receiver->Info().RadioType : -1);
  SetTitle(LoadText(206));
  Invalidate();
  return result;
}

BOOL RestartPage::OnKillActive() {
  HideActionButton();
  return QJWizardPage::OnKillActive();
}

void RestartPage::ReportButtonPositions(HWND testWindow) { ReportPlaces(testWindow, {kButtonBack}); }

// ---------------------------------------------------------------------------

namespace {

enum : UINT_PTR { kTimerWait = 1, kTimerCountdown = 2 };
enum : int { kYes = 1023, kNo = 1024, kTypedText = 1032, kInstruction = 1033, kHint = 1051, kQuestion = 1088,
             kHelp = 1065 };

HWND CreateBalloon(HWND owner, UINT extraFlags, const wchar_t* text) {
  HWND balloon = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_BALLOON | TTS_NOPREFIX, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, ThisModule(), nullptr);
  if (!balloon) return nullptr;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE | extraFlags;
  tool.hwnd = owner;
  tool.uId = reinterpret_cast<UINT_PTR>(owner);
  tool.lpszText = const_cast<wchar_t*>(text);
  ::SendMessageW(balloon, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  return balloon;
}

void SetBalloonText(HWND balloon, HWND owner, const std::wstring& text) {
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = owner;
  tool.uId = reinterpret_cast<UINT_PTR>(owner);
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(balloon, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TrackBalloon(HWND balloon, HWND owner, bool show) {
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = owner;
  tool.uId = reinterpret_cast<UINT_PTR>(owner);
  ::SendMessageW(balloon, TTM_TRACKACTIVATE, show, reinterpret_cast<LPARAM>(&tool));
}

void MoveBalloon(HWND balloon, int x, int y) {
  ::SendMessageW(balloon, TTM_TRACKPOSITION, 0, MAKELPARAM(x, y));
}

void MoveToCentre(HWND balloon, HWND icon) {
  RECT r{};
  ::GetWindowRect(icon, &r);
  MoveBalloon(balloon, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

}  // namespace

HelpBalloon::~HelpBalloon() {
  if (balloon_ && ::IsWindow(balloon_)) ::DestroyWindow(balloon_);
}

void HelpBalloon::Toggle(HWND page, HWND icon) {
  if (!balloon_) balloon_ = CreateBalloon(page, TTF_TRANSPARENT, LPSTR_TEXTCALLBACKW);
  if (!balloon_) return;
  MoveToCentre(balloon_, icon);
  TrackBalloon(balloon_, page, true);
  const std::wstring title = LoadText(titleId_);
  ::SendMessageW(balloon_, TTM_SETTITLEW, TTI_INFO, reinterpret_cast<LPARAM>(title.c_str()));
  SetBalloonText(balloon_, page, LoadText(textId_));
  shown_ = !shown_;
  TrackBalloon(balloon_, page, shown_);
}

void HelpBalloon::FollowIcon(HWND icon) {
  if (balloon_) MoveToCentre(balloon_, icon);
}

void HelpBalloon::Hide(HWND page) {
  shown_ = false;
  if (balloon_) TrackBalloon(balloon_, page, false);
}

bool HelpBalloon::Handle(HWND page, UINT message, LPARAM lParam) {
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TTN_GETDISPINFOW) {
    ::SendMessageW(reinterpret_cast<NMHDR*>(lParam)->hwndFrom, TTM_SETMAXTIPWIDTH, 0, 300);
    return true;
  }
  if (message == WM_LBUTTONDOWN) {
    Hide(page);
    return true;
  }
  return false;
}

ConfirmPairingPage::ConfirmPairingPage() : QJWizardPage(kPageConfirmPairing) {}

ConfirmPairingPage::~ConfirmPairingPage() {
  if (countdownBalloon_ && ::IsWindow(countdownBalloon_)) ::DestroyWindow(countdownBalloon_);
}

BOOL ConfirmPairingPage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  BindControl(question_, this, kQuestion);
  BindControl(instruction_, this, kInstruction);
  BindControl(helpButton_, this, kHelp);
  helpButton_.LoadPng(201);
  return TRUE;
}

void ConfirmPairingPage::SetDevice(Device* device) {
  device_ = device;
  const int kind = device ? device->DevType() : -1;
  const std::wstring name = device ? device->GetName() : std::wstring();
  HWND typed = GetDlgItem(kTypedText);
  auto showTyped = [&](bool show) {
    ::SetWindowTextW(typed, L"");
    ::ShowWindow(typed, show ? SW_SHOW : SW_HIDE);
    ::EnableWindow(typed, show);
    if (show) ::SetFocus(typed);
  };
  if (!device) {
    SetTitle(Formatted(371, L""));
    SetDlgItemText(kInstruction, LoadText(373).c_str());
    SetDlgItemText(kQuestion, LoadText(372).c_str());
  } else if (kind == 1) {
    SetTitle(Formatted(181, name.c_str()));
    SetDlgItemText(kInstruction, LoadText(183).c_str());
    SetDlgItemText(kQuestion, LoadText(182).c_str());
    ::ShowWindow(typed, SW_HIDE);
    ::EnableWindow(typed, FALSE);
  } else if (kind == 2 || kind == 3) {
    SetTitle(Formatted(kind == 2 ? 260 : 261, name.c_str()));
    SetDlgItemText(kInstruction, LoadText(kind == 2 ? 184 : 203).c_str());
    SetDlgItemText(kQuestion, LoadText(194).c_str());
    showTyped(true);
  } else {
    SetTitle(Formatted(371, L""));
    SetDlgItemText(kInstruction, LoadText(373).c_str());
    SetDlgItemText(kQuestion, LoadText(372).c_str());
    showTyped(true);
  }
  SetDlgItemText(kHint, Formatted(217, LoadText(189).c_str()).c_str());
  UpdateData(FALSE);
}

void ConfirmPairingPage::StartWait() {
  // A no-answer time-out shorter than the countdown starts the countdown
  // at once (a negative interval would be read as a very long one).
  const int wait = std::max(0, GetConfiguration()->GetNoAnswerTimeout() - countdown_ * 1000);
  timerId_ = ::SetTimer(m_hWnd, kTimerWait, static_cast<UINT>(wait), nullptr);
}

void ConfirmPairingPage::StopTimer() {
  if (timerId_) ::KillTimer(m_hWnd, timerId_);
  timerId_ = 0;
}

BOOL ConfirmPairingPage::OnSetActive() {
  answer_ = -1;
  const BOOL result = QJWizardPage::OnSetActive();
  ::ShowWindow(SheetItem(kButtonBack), SW_HIDE);
  PairingInfo* pairing = Pairing();
  SetDevice(pairing ? pairing->lastPairedDevice : nullptr);
  ::SetFocus(GetDlgItem(kNo));
  ::SendMessageW(GetDlgItem(kNo), BM_SETCHECK, BST_UNCHECKED, 0);
  ::SendMessageW(GetDlgItem(kYes), BM_SETCHECK, BST_UNCHECKED, 0);
  answer_ = -1;
  countdown_ = GetConfiguration()->GetCountDownTimeout();
  StartWait();
  if (!countdownBalloon_) countdownBalloon_ = CreateBalloon(m_hWnd, 0, Formatted(180, countdown_).c_str());
  return result;
}

BOOL ConfirmPairingPage::OnKillActive() {
  ::ShowWindow(SheetItem(kButtonBack), SW_SHOW);
  help_.Hide(m_hWnd);
  StopTimer();
  if (countdownBalloon_) TrackBalloon(countdownBalloon_, m_hWnd, false);
  return QJWizardPage::OnKillActive();
}

LRESULT ConfirmPairingPage::OnWizardNext() {
  if (answer_ == 0) return QJWizardPage::OnWizardNext();
  return QJWizardPage::OnWizardBack();
}

void ConfirmPairingPage::PlaceCountdown(bool atRight) {
  if (!countdownBalloon_) return;
  RECT no{};
  ::GetWindowRect(GetDlgItem(kNo), &no);
  if (atRight)
    MoveBalloon(countdownBalloon_, no.right, no.top);
  else
    MoveBalloon(countdownBalloon_, no.left + 10, no.bottom);
}

void ConfirmPairingPage::Announce() {
  SetBalloonText(countdownBalloon_, m_hWnd, Formatted(180, countdown_));
  // Tracked again, so that the shown balloon takes the new text.
  TrackBalloon(countdownBalloon_, m_hWnd, true);
  --countdown_;
}

void ConfirmPairingPage::OnTimer(UINT_PTR id) {
  QJController* controller = Controller();
  if ((controller && controller->CloseConfirmationOpen()) || (id == kTimerCountdown && answer_ != -1)) {
    StopTimer();
    if (countdownBalloon_) TrackBalloon(countdownBalloon_, m_hWnd, false);
    return;
  }
  if (id == kTimerWait) {
    StopTimer();
    if (answer_ != -1) return;
    if (countdownBalloon_) {
      PlaceCountdown(false);
      TrackBalloon(countdownBalloon_, m_hWnd, true);
    }
    Announce();
    timerId_ = ::SetTimer(m_hWnd, kTimerCountdown, 1000, nullptr);
    return;
  }
  if (id == kTimerCountdown) {
    if (countdown_ != 0) {
      Announce();
      return;
    }
    StopTimer();
    if (countdownBalloon_) TrackBalloon(countdownBalloon_, m_hWnd, false);
    answer_ = 1;
    OnWizardNext();
  }
}

void ConfirmPairingPage::OnWizardMoved(int, int) {
  PlaceCountdown(true);
  help_.FollowIcon(GetDlgItem(kHelp));
}

void ConfirmPairingPage::OnCloseRequest() {
  StopTimer();
  if (countdownBalloon_) TrackBalloon(countdownBalloon_, m_hWnd, false);
  if (PairingInfo* pairing = Pairing()) pairing->confirmed = answer_ == 0;
}

void ConfirmPairingPage::OnDeviceEvent(int kind, Device*, int) {
  if (kind == 6 && answer_ == -1) StartWait();
}

void ConfirmPairingPage::ReportButtonPositions(HWND testWindow) {
  ReportPlaces(testWindow, {kButtonNext}, {kYes, kNo});
}

BOOL ConfirmPairingPage::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    if (msg->wParam == VK_RETURN && answer_ == -1) return TRUE;
    if (msg->wParam == VK_TAB) {
      const HWND focus = ::GetFocus(), typed = GetDlgItem(kTypedText);
      if (focus == typed) {
        ::SetFocus(GetDlgItem(kYes));
        return TRUE;
      }
      if (focus == GetDlgItem(kQuestion)) {
        ::SetFocus(::IsWindowEnabled(typed) ? typed : GetDlgItem(kYes));
        return TRUE;
      }
    }
  }
  return QJWizardPage::PreTranslateMessage(msg);
}

LRESULT ConfirmPairingPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == kYes || LOWORD(wParam) == kNo)) {
    const bool yes = ::SendMessageW(GetDlgItem(kYes), BM_GETCHECK, 0, 0) == BST_CHECKED;
    const bool no = ::SendMessageW(GetDlgItem(kNo), BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (yes)
      answer_ = 0;
    else if (no)
      answer_ = 1;
    else if (LOWORD(wParam) == kNo)
      answer_ = -1;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == kHelp && HIWORD(wParam) == STN_CLICKED)
    help_.Toggle(m_hWnd, GetDlgItem(kHelp));
  const LRESULT result = QJWizardPage::WindowProc(message, wParam, lParam);
  if (message == WM_TIMER) OnTimer(wParam);
  if (help_.Handle(m_hWnd, message, lParam)) return 0;
  return result;
}

// ---------------------------------------------------------------------------

void ResultPage::SaveBack() { savedBackRect_ = RectInParent(SheetItem(kButtonBack)); }

void ResultPage::RestoreBack() {
  ::SetWindowPos(SheetItem(kButtonBack), nullptr, savedBackRect_.left, savedBackRect_.top,
                 savedBackRect_.right - savedBackRect_.left, savedBackRect_.bottom - savedBackRect_.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void ResultPage::LabelBack(const std::wstring& text) {
  HWND back = SheetItem(kButtonBack);
  ::SetWindowTextW(back, text.c_str());
  const SIZE ideal = IdealButtonSize(back);
  const RECT r = RectInParent(back);
  if (r.right - r.left < ideal.cx)
    ::SetWindowPos(back, nullptr, r.right - ideal.cx - 10, r.top, ideal.cx + 5, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------------------

ConnectionFailedPage::ConnectionFailedPage()
    : ResultPage(kPageConnectionFailed), text_(AddRichText(1013, 208, L"{LINK_CLICK_HERE}")) {}

ConnectionFailedPage::~ConnectionFailedPage() = default;

BOOL ConnectionFailedPage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  BindControl(picture_, this, 1020);
  picture_.LoadPng(165);
  return TRUE;
}

bool ConnectionFailedPage::CanGoNext() {
  PairingInfo* pairing = Pairing();
  return !pairing || !pairing->currentCandidate;
}

BOOL ConnectionFailedPage::OnSetActive() {
  PairingInfo* pairing = Pairing();
  CandidateDevice* candidate = pairing ? pairing->currentCandidate : nullptr;
  std::wstring skip;
  int rtf = 208;
  if (candidate) {
    const int kind = candidate->device ? candidate->device->DevType() : -1;
    switch (kind) {
      case 1: skip = LoadText(297), rtf = 210; break;
      case 2: skip = LoadText(298), rtf = 209; break;
      case 3: skip = LoadText(299), rtf = 207; break;
      default: skip = LoadText(272); break;
    }
    if (QJWizard* wizard = Wizard()) wizard->SetActionButton(true, skip.c_str(), true);
  }
  const BOOL result = QJWizardPage::OnSetActive();
  text_->SetResourceId(rtf);
  text_->Load();
  SaveBack();
  LabelBack(LoadText(188));
  text_->ReplaceText(L"{RETRY}", LoadText(188));
  if (candidate) {
    text_->ReplaceText(L"{NAME_1}", candidate->device ? candidate->device->GetName() : std::wstring());
    text_->ReplaceText(L"{SKIP_CLOSE}", skip);
  } else {
    text_->ReplaceText(L"{SKIP_CLOSE}", LoadText(186));
    SetSheetText(kButtonNext, LoadText(186));
  }
  text_->ReplaceText(L"{LINK_CLICK_HERE}", LoadText(207));
  return result;
}

BOOL ConnectionFailedPage::OnKillActive() {
  SetSheetText(kButtonNext, LoadText(189));
  SetSheetText(kButtonBack, LoadText(190));
  RestoreBack();
  HideActionButton();
  return QJWizardPage::OnKillActive();
}

void ConnectionFailedPage::ReportButtonPositions(HWND testWindow) {
  ReportPlaces(testWindow, {kButtonNext, kButtonBack, kControlActionButton});
}

void ConnectionFailedPage::OpenLink(RtfEditCtrlNoZoom*) {
  if (QJWizard* wizard = Wizard()) ShowInFront(wizard->TroubleShoot());
}

// ---------------------------------------------------------------------------

ConnectionSucceedPage::ConnectionSucceedPage()
    : ResultPage(kPageConnectionSucceeded),
      text_(AddRichText(1013, 212, L"{LINK_CLICK_HERE}",
                        LoadText(GetConfiguration()->IsMirenkaiEnglish() ? 395 : 394))) {}

ConnectionSucceedPage::~ConnectionSucceedPage() = default;

BOOL ConnectionSucceedPage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  BindControl(picture_, this, 1017);
  picture_.LoadPng(169);
  return TRUE;
}

void ConnectionSucceedPage::UpdateWizardButtons(bool) {
  PairingInfo* pairing = Pairing();
  const bool candidate = pairing && pairing->currentCandidate;
  if (Sheet() && Sheet()->m_hWnd) Sheet()->SetWizardButtons(PSWIZB_BACK | (candidate ? PSWIZB_NEXT : PSWIZB_FINISH));
}

BOOL ConnectionSucceedPage::OnSetActive() {
  const BOOL result = QJWizardPage::OnSetActive();
  PairingInfo* pairing = Pairing();
  device_ = pairing ? pairing->lastPairedDevice : nullptr;
  SaveBack();
  const int kind = device_ ? device_->DevType() : -1;
  if (pairing && pairing->currentCandidate) {
    text_->SetResourceId(kind == 1 ? 216 : kind == 2 ? 215 : kind == 3 ? 211 : 387);
    text_->Load();
    ::ShowWindow(SheetItem(kButtonBack), SW_HIDE);
  } else {
    text_->SetResourceId(kind == 1 ? 213 : kind == 2 ? 212 : kind == 3 ? 214 : 388);
    text_->Load();
    text_->ReplaceText(L"{LINK_CLICK_HERE}", LoadText(207));
    ::ShowWindow(SheetItem(kButtonBack), SW_SHOW);
    LabelBack(LoadText(193));
  }
  text_->ReplaceText(L"{NAME}", device_ ? device_->GetName() : std::wstring());
  return result;
}

BOOL ConnectionSucceedPage::OnKillActive() {
  ::ShowWindow(SheetItem(kButtonBack), SW_SHOW);
  SetSheetText(kButtonBack, LoadText(190));
  RestoreBack();
  return QJWizardPage::OnKillActive();
}

// ---------------------------------------------------------------------------

FinishPage::FinishPage()
    : ResultPage(kPageFinish),
      capacityText_(AddRichText(1013, 180, L"{LINK_LEARN_MORE}")),
      ideasText_(AddRichText(1014, 239, L"{GET_SOME_IDEAS}",
                             LoadText(GetConfiguration()->IsMirenkaiEnglish() ? 395 : 394))) {}

FinishPage::~FinishPage() = default;

BOOL FinishPage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  capacityRect_ = RectInParent(capacityText_->m_hWnd);
  ideasRect_ = RectInParent(ideasText_->m_hWnd);
  pairedList_.Create(DeviceListControl::kTemplate, this);
  pairedList_.SetHeading(LoadText(244), 238);
  unpairedList_.Create(DeviceListControl::kTemplate, this);
  unpairedList_.SetHeading(LoadText(245), 237);
  return TRUE;
}

namespace {

ListedDevice Listed(const Device& device) {
  return ListedDevice{device.GetKindName(), device.GetName(), device.GetSerialNumber()};
}

}  // namespace

void FinishPage::RefreshLists() {
  PairingInfo* pairing = Pairing();
  QJController* controller = Controller();
  if (!pairing || !controller || pairing->candidates.empty() || !pairedList_.m_hWnd) return;
  std::vector<ListedCandidate> candidates;
  for (const CandidateDevice* c : pairing->candidates)
    if (c->device) candidates.push_back(ListedCandidate{Listed(*c->device), c->status});
  std::vector<Device*> present;
  controller->Devices()->GetPresentDevices(present);
  std::vector<ListedDevice> paired;
  for (const Device* d : present)
    if (!IsReceiverType(d->DevType())) paired.push_back(Listed(*d));
  const RECT title = RectInParent(GetDlgItem(kControlTitle));
  FillFinishLists(pairedList_, unpairedList_, candidates, paired, POINT{title.left, title.bottom + 5});
}

BOOL FinishPage::OnSetActive() {
  const BOOL result = QJWizardPage::OnSetActive();
  SetSheetText(kButtonBack, LoadText(193));
  QJController* controller = Controller();
  const int free = controller ? controller->Devices()->GetPairingCapacity() - controller->CountDistinctPairedDevices() : 0;
  capacityText_->ShowWindow(SW_SHOW);
  ideasText_->MoveWindow(&ideasRect_, TRUE);
  if (free > 1) {
    capacityText_->SetResourceId(180);
    capacityText_->Load();
    capacityText_->ReplaceText(L"{N}", std::to_wstring(free));
  } else if (free == 1) {
    capacityText_->SetResourceId(240);
    capacityText_->Load();
  } else {
    capacityText_->ShowWindow(SW_HIDE);
    ideasText_->MoveWindow(&capacityRect_, TRUE);
  }
  capacityText_->ReplaceText(L"{LINK_LEARN_MORE}", LoadText(270));
  ideasText_->Load();
  ideasText_->ReplaceText(L"{GET_SOME_IDEAS}", LoadText(330));
  SaveBack();
  LabelBack(LoadText(193));
  SetSheetText(kButtonNext, LoadText(209));
  RefreshLists();
  return result;
}

BOOL FinishPage::OnKillActive() {
  SetSheetText(kButtonBack, LoadText(190));
  RestoreBack();
  SetSheetText(kButtonNext, LoadText(189));
  return QJWizardPage::OnKillActive();
}

void FinishPage::OpenLink(RtfEditCtrlNoZoom* text) {
  if (text == capacityText_) {
    if (QJWizard* wizard = Wizard()) ShowInFront(wizard->LearnMore());
    return;
  }
  QJWizardPage::OpenLink(text);
}

// ---------------------------------------------------------------------------

ReceiverPage::ReceiverPage(int templateId, UINT pictureId, int textId, int hintId, bool backCancels)
    : QJWizardPage(templateId), pictureId_(pictureId), hintId_(hintId), backCancels_(backCancels) {
  if (textId) text_ = AddRichText(1013, textId);
}

ReceiverPage::~ReceiverPage() = default;

int ReceiverPage::CountReceivers() {
  QJController* controller = Controller();
  return controller ? controller->Devices()->CountReceivers() : 0;
}

BOOL ReceiverPage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  BindControl(picture_, this, 1028);
  picture_.LoadPng(pictureId_);
  return TRUE;
}

BOOL ReceiverPage::OnSetActive() {
  HideActionButton();
  const BOOL result = QJWizardPage::OnSetActive();
  if (hintId_) SetDlgItemText(hintId_, Formatted(287, LoadText(189).c_str()).c_str());
  if (backCancels_) SetSheetText(kButtonBack, LoadText(202));
  return result;
}

BOOL ReceiverPage::OnKillActive() {
  if (backCancels_) SetSheetText(kButtonBack, LoadText(190));
  return QJWizardPage::OnKillActive();
}

bool ReceiverPage::CanGoNext() { return CountReceivers() == 1; }

BOOL RemoveReceiverPage::OnSetActive() {
  const BOOL result = ReceiverPage::OnSetActive();
  const int n = CountReceivers();
  QJController* controller = Controller();
  if (n < 3) {
    Text()->SetResourceId(328);
    SetTitle(LoadText(controller && controller->DisplayMode() == 1 ? 243 : 201));
  } else {
    Text()->SetResourceId(327);
    SetTitle(Formatted(200, n - 1));
  }
  Text()->Load();
  Text()->ReplaceText(L"{ID_NEXT_1}", LoadText(189));
  return result;
}

BOOL SwitchReceiverPage::OnSetActive() {
  const BOOL result = ReceiverPage::OnSetActive();
  Text()->Load();
  Text()->ReplaceText(L"{ID_NEXT_1}", LoadText(189));
  return result;
}

BOOL TooManyDevicesPage::OnSetActive() {
  const BOOL result = ReceiverPage::OnSetActive();
  QJController* controller = Controller();
  Text()->Load();
  if (controller) {
    Text()->ReplaceText(L"{N_2}", std::to_wstring(controller->Devices()->GetPairingCapacity()));
    Text()->ReplaceText(L"{N_1}", std::to_wstring(controller->CountPairedDevices()));
  }
  return result;
}

// ---------------------------------------------------------------------------

namespace {

enum : int { kAnswerYes = 1023, kAnswerNo = 1024, kDontAsk = 1010, kStill = 1017, kAnimation = 1018, kFooter = 1014 };
enum : UINT_PTR { kTimerAnimation = 1 };

}  // namespace

MultipleReceiversPage::MultipleReceiversPage()
    : QJWizardPage(kPageMultipleReceivers), text_(AddRichText(1013, 157, L"{LINK_LEARN_MORE}")) {
  AddRichText(1015, 231);
  AddRichText(1019, 243);
  popupDisabled_ = GetConfiguration()->IsPopupModeDisabled() ? 1 : 0;
}

MultipleReceiversPage::~MultipleReceiversPage() {
  GetConfiguration()->SetPopupModeDisabled(popupDisabled_ != 0);
}

BOOL MultipleReceiversPage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  BindControl(header_, this, 329);
  header_.LoadPng(172);
  BindControl(still_, this, kStill);
  still_.LoadPng(57664);
  BindControl(animation_, this, kAnimation);
  return TRUE;
}

BOOL MultipleReceiversPage::OnSetActive() {
  HideActionButton();
  const BOOL result = QJWizardPage::OnSetActive();
  answer_ = -1;
  ::SetFocus(GetDlgItem(kAnswerNo));
  ::PostMessageW(Sheet()->m_hWnd, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_NEXT);
  SetSheetText(kButtonNext, LoadText(202));
  SetSheetText(kButtonBack, LoadText(267));
  const int n = Controller() ? Controller()->Devices()->CountReceivers() : 0;
  if (n < 3) {
    text_->SetResourceId(157);
    text_->Load();
    SetDlgItemText(kAnswerNo, LoadText(271).c_str());
  } else {
    text_->SetResourceId(226);
    text_->Load();
    text_->ReplaceText(L"{N}", std::to_wstring(n));
    SetDlgItemText(kAnswerNo, LoadText(273).c_str());
  }
  text_->ReplaceText(L"{LINK_LEARN_MORE}", LoadText(270));
  ::SendMessageW(GetDlgItem(kAnswerYes), BM_SETCHECK, BST_UNCHECKED, 0);
  ::SendMessageW(GetDlgItem(kAnswerNo), BM_SETCHECK, BST_UNCHECKED, 0);
  ::SendMessageW(GetDlgItem(kDontAsk), BM_SETCHECK, popupDisabled_ ? BST_CHECKED : BST_UNCHECKED, 0);
  // The still picture stands where the animation plays until it starts.
  animation_.Load(ThisModule(), MAKEINTRESOURCEW(241), L"GIF");
  const RECT place = RectInParent(animation_.m_hWnd);
  const SIZE size = animation_.GetSize();
  still_.SetWindowPos(nullptr, place.left, place.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  still_.ShowWindow(SW_SHOW);
  timerId_ = ::SetTimer(m_hWnd, kTimerAnimation, 1000, nullptr);
  ::ShowWindow(GetDlgItem(kFooter), SW_HIDE);
  return result;
}

void MultipleReceiversPage::StopAnimation() {
  if (timerId_) ::KillTimer(m_hWnd, timerId_);
  timerId_ = 0;
  animation_.Stop();
}

BOOL MultipleReceiversPage::OnKillActive() {
  popupDisabled_ = ::SendMessageW(GetDlgItem(kDontAsk), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
  GetConfiguration()->SetPopupModeDisabled(popupDisabled_ != 0);
  SetSheetText(kButtonBack, LoadText(190));
  SetSheetText(kButtonNext, LoadText(189));
  StopAnimation();
  return QJWizardPage::OnKillActive();
}

// The left button ("OK"): Yes goes on as Next does, anything else closes
// as Back does.
LRESULT MultipleReceiversPage::OnWizardBack() {
  if (answer_ == 0) return QJWizardPage::OnWizardNext();
  return QJWizardPage::OnWizardBack();
}

// The right button ("Cancel").
LRESULT MultipleReceiversPage::OnWizardNext() { return QJWizardPage::OnWizardBack(); }

void MultipleReceiversPage::UpdateWizardButtons(bool canGoNext) {
  if (Sheet() && Sheet()->m_hWnd) Sheet()->SetWizardButtons(PSWIZB_NEXT | (canGoNext ? PSWIZB_BACK : 0));
}

void MultipleReceiversPage::OpenLink(RtfEditCtrlNoZoom*) {
  if (QJWizard* wizard = Wizard()) ShowInFront(wizard->LearnMore());
}

void MultipleReceiversPage::ReportButtonPositions(HWND testWindow) {
  ReportPlaces(testWindow, {kButtonNext, kButtonBack}, {kAnswerYes, kAnswerNo, kDontAsk});
}

LRESULT MultipleReceiversPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kTimerAnimation) {
    StopAnimation();
    still_.ShowWindow(SW_HIDE);
    animation_.Draw();
    return 0;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    const auto checked = [&](int id) { return ::SendMessageW(GetDlgItem(id), BM_GETCHECK, 0, 0) == BST_CHECKED; };
    if (LOWORD(wParam) == kAnswerYes) answer_ = checked(kAnswerYes) ? 0 : -1;
    if (LOWORD(wParam) == kAnswerNo) answer_ = checked(kAnswerNo) ? 1 : -1;
    if (LOWORD(wParam) == kDontAsk) popupDisabled_ = checked(kDontAsk) ? 1 : 0;
  }
  if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == GetDlgItem(kDontAsk)) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    PaintBackgroundBehind(dc, reinterpret_cast<HWND>(lParam));
    ::SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
  }
  return QJWizardPage::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------

namespace {

enum : int { kReplaceList = 1022, kReplaceHelp = 1065 };

}  // namespace

ReplaceDevicePage::ReplaceDevicePage() : QJWizardPage(kPageReplaceDevice), text_(AddRichText(1013, 171)) {
  AddRichText(1014, 230);
}

ReplaceDevicePage::~ReplaceDevicePage() {
  if (list_.m_hWnd) list_.UnsubclassWindow();
}

BOOL ReplaceDevicePage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  BindControl(picture_, this, 1016);
  picture_.LoadPng(165);
  BindControl(list_, this, kReplaceList);
  BindControl(helpIcon_, this, kReplaceHelp);
  helpIcon_.LoadPng(201);
  return TRUE;
}

BOOL ReplaceDevicePage::OnSetActive() {
  HideActionButton();
  PairingInfo* pairing = Pairing();
  FillDeviceList(pairing ? pairing->receiver : nullptr);
  return QJWizardPage::OnSetActive();
}

void ReplaceDevicePage::FillDeviceList(Device* receiver) {
  text_->Load();
  // A full receiver: as many paired devices as places.
  const std::wstring capacity = std::to_wstring(receiver ? static_cast<int>(receiver->Info().Flags & 0xFF) : 0);
  for (const wchar_t* mark : {L"{N_1}", L"{N_2}", L"{N_3}"}) text_->ReplaceText(mark, capacity);
  list_.ResetContent();
  receiver_ = receiver;
  devices_ = receiver ? receiver->GetChildren() : std::vector<Device*>();
  for (const Device* device : devices_) list_.AddString(device->GetDisplayName().c_str());
  // Every paired device shows at once in the opened list.
  list_.SetDroppedRows(static_cast<int>(devices_.size()));
  list_.SetCurSel(-1);
  list_.SetCueBanner(LoadText(204).c_str());
  list_.Invalidate();
}

bool ReplaceDevicePage::CanGoNext() { return list_.m_hWnd && list_.GetCurSel() != CB_ERR; }

LRESULT ReplaceDevicePage::OnWizardNext() {
  const int i = list_.GetCurSel();
  if (PairingInfo* pairing = Pairing())
    pairing->deviceToReplace = i >= 0 && static_cast<size_t>(i) < devices_.size() ? devices_[static_cast<size_t>(i)] : nullptr;
  return QJWizardPage::OnWizardNext();
}

BOOL ReplaceDevicePage::OnKillActive() {
  help_.Hide(m_hWnd);
  return QJWizardPage::OnKillActive();
}

void ReplaceDevicePage::OnWizardMoved(int, int) { help_.FollowIcon(GetDlgItem(kReplaceHelp)); }

void ReplaceDevicePage::ReportButtonPositions(HWND testWindow) {
  ReportPlaces(testWindow, {kButtonNext, kButtonBack}, {kReplaceList});
}

LRESULT ReplaceDevicePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == kReplaceHelp && HIWORD(wParam) == STN_CLICKED)
    help_.Toggle(m_hWnd, GetDlgItem(kReplaceHelp));
  const LRESULT result = QJWizardPage::WindowProc(message, wParam, lParam);
  if (help_.Handle(m_hWnd, message, lParam)) return 0;
  return result;
}

// ---------------------------------------------------------------------------

namespace {

enum : int { kCandidateList = 1034, kCandidateText = 1049 };

}  // namespace

CandidateDevicesPage::CandidateDevicesPage() : QJWizardPage(kPageCandidateDevices) { AddRichText(1013, 206); }

CandidateDevicesPage::~CandidateDevicesPage() {
  if (list_.m_hWnd) list_.UnsubclassWindow();
}

BOOL CandidateDevicesPage::OnInitDialog() {
  QJWizardPage::OnInitDialog();
  BindControl(list_, this, kCandidateList);
  list_.DeleteAllItems();
  SetDlgItemText(kCandidateText, L"");
  list_.InsertColumn(0, L"");
  return TRUE;
}

BOOL CandidateDevicesPage::OnSetActive() {
  HideActionButton();
  const BOOL result = QJWizardPage::OnSetActive();
  PairingInfo* pairing = Pairing();
  const std::list<CandidateDevice*> candidates = pairing ? pairing->candidates : std::list<CandidateDevice*>();
  PrepareCandidateArea(GetDlgItem(kCandidateText), list_, candidates.size());
  for (const CandidateDevice* candidate : candidates) AddCandidate(*candidate);
  return result;
}

void CandidateDevicesPage::AddCandidate(const CandidateDevice& candidate) {
  PairingInfo* pairing = Pairing();
  if (!Initialised() || !pairing) return;
  const std::wstring kind = candidate.device ? candidate.device->GetKindName() : std::wstring();
  const std::wstring name = candidate.device ? candidate.device->GetName() : std::wstring();
  AddCandidateLine(GetDlgItem(kCandidateText), list_, L"- " + kind + L" " + name, pairing->candidates.size());
}

// ---------------------------------------------------------------------------

QJWizardPage* CreatePage(int pageId) {
  switch (pageId) {
    case kPageWelcome: return new WelcomePage;
    case kPageRestart: return new RestartPage;
    case kPageConfirmPairing: return new ConfirmPairingPage;
    case kPageConnectionFailed: return new ConnectionFailedPage;
    case kPageConnectionSucceeded: return new ConnectionSucceedPage;
    case kPageFinish: return new FinishPage;
    case kPageMultipleReceivers: return new MultipleReceiversPage;
    case kPagePlugReceiver: return new PlugReceiverPage;
    case kPageUnplugReceiver: return new UnplugReceiverPage;
    case kPageReplugReceiver: return new ReplugReceiverPage;
    case kPageRemoveReceiver: return new RemoveReceiverPage;
    case kPageSwitchReceiver: return new SwitchReceiverPage;
    case kPageTooManyDevices: return new TooManyDevicesPage;
    case kPageReplaceDevice: return new ReplaceDevicePage;
    case kPageCandidateDevices: return new CandidateDevicesPage;
    default:
      if (QJWizardPage* page = CreateFirmwarePage(pageId)) return page;
      return new QJWizardPage(pageId);
  }
}

}  // namespace qjcu
