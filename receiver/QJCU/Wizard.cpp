#include "Wizard.h"

#include <commctrl.h>

#include "AdvancedView.h"

#include "Configuration.h"
#include "Picture.h"
#include "Controller.h"
#include "Pages.h"
#include "Device.h"
#include "DeviceManager.h"
#include "QJException.h"
#include "States.h"

namespace qjcu {

namespace {

QJWizard* g_wizard = nullptr;

// The sheet's pages in their order (the order of the sheet's indices).
constexpr int kPages[] = {137, 136, 151, 144, 150, 152, 149, 153, 145, 142, 138, 148, 141, 140,
                          147, 188, 192, 331, 187, 186, 193, 196, 189, 197, 191, 195, 194, 190};

HMODULE ThisModule() { return reinterpret_cast<HMODULE>(&__ImageBase); }

RECT ChildRect(HWND sheet, int id) {
  RECT r{};
  HWND child = ::GetDlgItem(sheet, id);
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void MoveChild(HWND sheet, int id, int x, int y) {
  ::SetWindowPos(::GetDlgItem(sheet, id), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// ---------------------------------------------------------------------------

QJWizard::QJWizard(QJController* controller, const wchar_t* title) : CPropertySheet(title), controller_(controller) {
  g_wizard = this;
  gdiplusStarted_ = cPicture::Initialize();
  icon_ = ::LoadIconW(ThisModule(), MAKEINTRESOURCEW(128));
  for (int id : kPages) {
    QJWizardPage* page = CreatePage(id);
    pages_.push_back(page);
    AddPage(page);
  }
  SetWizardMode();
}

QJWizard::~QJWizard() {
  if (hook_) ::UnhookWindowsHookEx(hook_);
  for (int i = static_cast<int>(pages_.size()) - 1; i >= 0; --i) {
    RemovePage(i);
    delete pages_[i];
  }
  delete closeConfirmation_;
  delete advancedView_;
  for (CDialog* dialog : {static_cast<CDialog*>(&learnMore_), static_cast<CDialog*>(&troubleShoot_)})
    if (dialog->m_hWnd) dialog->DestroyWindow();
  if (logo_.m_hWnd) logo_.DestroyWindow();
  if (whiteBrush_) ::DeleteObject(whiteBrush_);
  if (g_wizard == this) g_wizard = nullptr;
  Tarvello::Native::GdiPlus::ClearBitmapCache();
  if (gdiplusStarted_) cPicture::DeInitialize();
}

QJWizard* QJWizard::Live() { return g_wizard; }

QJWizardPage* QJWizard::ActivePage() const { return dynamic_cast<QJWizardPage*>(GetActivePage()); }

BOOL QJWizard::OnInitDialog() {
  CPropertySheet::OnInitDialog();
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  CWnd* listener = CWnd::FromHandle(::FindWindowW(kListenerClass, nullptr));
  learnMore_.SetController(controller_);
  for (CDialog* dialog : {static_cast<CDialog*>(&learnMore_), static_cast<CDialog*>(&troubleShoot_)}) {
    dialog->Create(dialog->m_nIDTemplate, listener);
    if (dialog->m_hWnd) CentreWindow(dialog->m_hWnd);
  }
  closeConfirmation_ = new CloseConfirmationDialog(this);
  whiteBrush_ = ::CreateSolidBrush(RGB(255, 255, 255));
  ShowWindow(SW_HIDE);

  LONG_PTR exStyle = ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
  if (GetConfiguration()->IsPopupModeDisabled() && controller_->DisplayMode() == 1)
    exStyle = (exStyle & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW;
  else
    exStyle |= WS_EX_APPWINDOW;
  ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, exStyle);

  ::ShowWindow(GetDlgItem(kButtonHelp), SW_HIDE);
  ::ShowWindow(GetDlgItem(IDCANCEL), SW_HIDE);
  ::SetWindowTextW(GetDlgItem(kButtonBack), LoadText(190).c_str());
  ::SetWindowTextW(GetDlgItem(kButtonNext), LoadText(189).c_str());
  ::SetWindowTextW(GetDlgItem(kButtonFinish), LoadText(209).c_str());

  GetWindowRect(&sheetRect_);
  const int width = sheetRect_.right - sheetRect_.left;
  const RECT next = ChildRect(m_hWnd, kButtonNext), back = ChildRect(m_hWnd, kButtonBack);
  const int nextWidth = next.right - next.left, backWidth = back.right - back.left;
  MoveChild(m_hWnd, kButtonNext, width - nextWidth - 20, next.top - 10);
  MoveChild(m_hWnd, kButtonFinish, width - nextWidth - 20, next.top - 10);
  MoveChild(m_hWnd, kButtonBack, width - backWidth - nextWidth - 40, back.top - 10);
  ::ShowWindow(GetDlgItem(kDividerLine), SW_HIDE);

  const RECT action{width / 2 - 50, back.top - 10, width / 2 + 50, back.bottom - 10};
  actionButton_.Create(L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, action, this, kControlActionButton);
  actionButton_.SendMessage(WM_SETFONT, ::SendMessageW(GetDlgItem(kButtonNext), WM_GETFONT, 0, 0), FALSE);
  actionButton_.SetWindowText(L"");
  actionButton_.ShowWindow(SW_HIDE);

  const RECT logo{10, back.top - 20, 60, back.top + 30};
  logo_.Create(L"", 0x50000907, logo, this, kControlLogo);
  logo_.LoadPng(GetConfiguration()->IsMirenkaiFlavor() ? 1094 : 1021);
  if (!GetConfiguration()->IsRetailChannel()) logo_.ShowWindow(SW_HIDE);

  if (controller_->DisplayMode() != 0)
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  controller_->SetView(this);
  try {
    controller_->ChangeState(kPageHidden, true);
    controller_->Devices()->Initialize(controller_);
  } catch (const QJException& e) {
    Log(L"QJWizard::OnInitDialog() : Failed to initialize QJCU : status = 0x%x", static_cast<unsigned>(e.Status()));
    Close();
  }
  hook_ = ::SetWindowsHookExW(WH_CBT, ActivationHook, nullptr, ::GetCurrentThreadId());
  return TRUE;
}

LRESULT CALLBACK QJWizard::ActivationHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && g_wizard) g_wizard->lastActivatedWindow_ = reinterpret_cast<HWND>(wParam);
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void QJWizard::Close() {
  if (closeConfirmation_ && ::IsWindow(closeConfirmation_->m_hWnd)) closeConfirmation_->EndDialog(IDCANCEL);
  if (advancedView_ && ::IsWindow(advancedView_->m_hWnd)) advancedView_->OnCancel();
  if (lastActivatedWindow_ && ::IsWindow(lastActivatedWindow_)) {
    wchar_t name[16] = {};
    ::GetClassNameW(lastActivatedWindow_, name, 16);
    if (wcscmp(name, L"#32770") == 0 && lastActivatedWindow_ != m_hWnd) ::EndDialog(lastActivatedWindow_, IDCANCEL);
  }
  EndDialog(kWizardClosed);
}

void QJWizard::DismissCloseConfirmation() {
  if (closeConfirmation_ && ::IsWindow(closeConfirmation_->m_hWnd)) closeConfirmation_->EndDialog(IDCANCEL);
  Invalidate();
}

void QJWizard::Show(bool visible) {
  shown_ = visible;
  if (visible) {
    SetWindowPos(HWND_TOP, 0, 0, sheetRect_.right - sheetRect_.left, sheetRect_.bottom - sheetRect_.top,
                 SWP_NOMOVE | SWP_SHOWWINDOW);
    SetActivePage(GetActiveIndex());
    ::SetForegroundWindow(m_hWnd);
  } else {
    ShowWindow(SW_HIDE);
    learnMore_.ShowWindow(SW_HIDE);
    troubleShoot_.ShowWindow(SW_HIDE);
  }
  Invalidate();
}

void QJWizard::GoToPage(int pageId) {
  EnableWindow(TRUE);
  if (advancedView_ && advancedView_->m_hWnd) {
    advancedView_->EnableWindow(FALSE);
    // The page needs the user now: in front of the view it disables.
    if (shown_) SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  for (int i = 0; i < GetPageCount(); ++i) {
    if (pages_[i]->PageId() != pageId) continue;
    SetActivePage(i);
    Invalidate();
    return;
  }
  AfxThrowInvalidArgException();
}

bool QJWizard::AskCloseConfirmation() { return closeConfirmation_ && closeConfirmation_->DoModal() == IDOK; }

void QJWizard::ShowAdvancedView() {
  learnMore_.ShowWindow(SW_HIDE);
  troubleShoot_.ShowWindow(SW_HIDE);
  if (advancedView_) {
    advancedView_->EnableWindow(TRUE);
    advancedView_->SetFocus();
    ::SetActiveWindow(advancedView_->m_hWnd);
    ::SetForegroundWindow(advancedView_->m_hWnd);
    advancedView_->Tree().SetFocus();
    advancedView_->RefreshTree();
  } else {
    advancedView_ = new AdvancedView(controller_, this);
    advancedView_->Create(AdvancedView::kTemplate, CWnd::FromHandle(::FindWindowW(kListenerClass, nullptr)));
    if (advancedView_->m_hWnd) CentreWindow(advancedView_->m_hWnd);
  }
  advancedView_->ShowWindow(SW_SHOW);
  advancedView_->PostMessage(AdvancedView::kMsgShown);
  EnableWindow(FALSE);
}

void QJWizard::CloseAdvancedView() {
  if (advancedView_) {
    advancedView_->DestroyWindow();
    delete advancedView_;
    advancedView_ = nullptr;
  }
  EnableWindow(TRUE);
}

void QJWizard::OnDeviceEvent(int kind, Device* device, int value) {
  if (QJWizardPage* page = ActivePage()) page->OnDeviceEvent(kind, device, value);
  if (!advancedView_ || !::IsWindow(advancedView_->m_hWnd)) return;
  switch (kind) {
    case kEventArrival:
    case kEventRemoval:
    case kEventWireless:
    case kEventBattery:
    case kEventDfuStatus:
    case kEventDfuProgress:
    case kEventDfuMilestone:
    case kEventPowerUp:
    case kEventPairingStatus: advancedView_->OnDeviceEvent(kind, device, value); return;
    case kEventUserActivity: advancedView_->OnDeviceEvent(kind, device, value != 0); return;
    default: return;
  }
}

void QJWizard::SetActionButton(bool show, const wchar_t* text, bool besideLogo) {
  if (!actionButton_.m_hWnd) return;
  actionButton_.SetWindowText(text ? text : L"");
  if (show) {
    const SIZE ideal = IdealButtonSize(actionButton_.m_hWnd);
    const RECT now = ChildRect(m_hWnd, kControlActionButton), logo = ChildRect(m_hWnd, kControlLogo);
    RECT sheet{};
    GetWindowRect(&sheet);
    const int x = besideLogo ? logo.right + 20 : (sheet.right - sheet.left) / 2 - (ideal.cx + 10) / 2;
    actionButton_.SetWindowPos(nullptr, x, now.top, ideal.cx + 10, now.bottom - now.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  actionButton_.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void QJWizard::CloseRequest() {
  if (QJWizardPage* page = ActivePage()) page->OnCloseRequest();
  if (QJState* state = QJState::Current()) {
    controller_->NotifyPeer(kPeerCloseRequested, 0, 0);
    state->Close();
  }
  Invalidate();
}

LRESULT QJWizard::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      DefWindowProc(message, wParam, lParam);
      return reinterpret_cast<LRESULT>(whiteBrush_);
    case WM_ERASEBKGND: {
      RECT clip{};
      HDC dc = reinterpret_cast<HDC>(wParam);
      ::GetClipBox(dc, &clip);
      HGDIOBJ old = ::SelectObject(dc, whiteBrush_);
      ::PatBlt(dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, PATCOPY);
      ::SelectObject(dc, old);
      return TRUE;
    }
    case WM_PAINT:
      if (!shown_) ShowWindow(SW_HIDE);
      break;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        CloseRequest();
        return 0;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND taking = reinterpret_cast<HWND>(lParam);
        if (taking && (taking == learnMore_.m_hWnd || taking == troubleShoot_.m_hWnd)) ::SetActiveWindow(taking);
      } else if (advancedView_ && advancedView_->m_hWnd && !IsWindowEnabled()) {
        ::SetActiveWindow(advancedView_->m_hWnd);
      }
      break;
    case WM_MOVE:
      if (QJWizardPage* page = ActivePage())
        page->OnWizardMoved(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) == kControlActionButton && HIWORD(wParam) == BN_CLICKED) {
        if (QJState* state = QJState::Current()) {
          controller_->NotifyPeer(kPeerAction, 0, 0);
          state->OnActionButton();
        }
        return 0;
      }
      break;
    default: break;
  }
  return CPropertySheet::WindowProc(message, wParam, lParam);
}

}  // namespace qjcu
