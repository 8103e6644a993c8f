/*
 * Gives the dialogs their common look and fills their rich texts, with helpers for fonts, sizes
 * and placement. GreyDialog binds the controls in OnInitDialog and paints in WindowProc; the
 * dialogs built on it call its OnInitDialog first, because that attaches the text control they
 * then load. Marks such as {N} in the loaded texts are replaced step by step with values and
 * strings. AdvancedErrorDialog shares the icon, logo and background helper but does its own
 * painting.
 */
#include "Dialogs.h"

#include "Configuration.h"
#include "Controller.h"
#include "Device.h"
#include "DeviceManager.h"

// The linker places this symbol at the start of the module, so its address serves as the module
// handle. Resources thus come from the module holding this code, even if that is a DLL.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace qjcu {

namespace {

HMODULE ThisModule() { return reinterpret_cast<HMODULE>(&__ImageBase); }

bool IsEastAsian(const std::wstring& language) {
  for (const wchar_t* code : {L"JPN", L"CHT", L"KOR", L"CHS"})
    if (_wcsicmp(language.c_str(), code) == 0) return true;
  return false;
}

}  // namespace

void BindControl(CWnd& control, CDialog* dialog, int id) {
  // A missing control leaves the wrapper without a window, which is why users of these wrappers
  // test m_hWnd.
  if (HWND window = dialog->GetDlgItem(id)) control.SubclassWindow(window);
}

RECT RectInParent(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The caller owns the font returned and has to delete it.
HFONT CreateTitleFont() {
  LOGFONTW font{};
  if (::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font) == 0) {
    NONCLIENTMETRICSW metrics{};
    // The size must be filled in before the call, or Windows refuses the structure.
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    font = metrics.lfMessageFont;
  }
  HDC screen = ::GetDC(nullptr);
  // Both figures are in tenths of a point, 720 to the inch: 15 points give 20 pixels at 96 dpi and
  // 30 at 144. The minus sign asks for character height, not cell height.
  font.lfHeight = -MulDiv(150, ::GetDeviceCaps(screen, LOGPIXELSY), 720);
  ::ReleaseDC(nullptr, screen);
  font.lfWeight = IsEastAsian(GetConfiguration()->GetLanguage()) ? 600 : 500;
  font.lfCharSet = DEFAULT_CHARSET;
  wcscpy_s(font.lfFaceName, L"MS Shell Dlg");
  return ::CreateFontIndirectW(&font);
}

void ShowRestartInstruction(RtfEditCtrlNoZoom& text, const RECT& textRect, GdiPlusBitmapCtrl& picture, int family) {
  // Picture and rectangle are put back first, because an earlier call for family 2 may have hidden
  // the one and stretched the other.
  picture.ShowWindow(SW_SHOW);
  text.MoveWindow(&textRect, TRUE);
  // Stays in force for each family not tested below.
  int rtf = 143;
  if (family == 3) {
    rtf = 403;
  } else if (family == 0) {
    rtf = 401;
  } else if (family == 2) {
    picture.ShowWindow(SW_HIDE);
    RECT stretched = textRect;
    // A hidden window keeps its rectangle, so the picture can still be measured.
    stretched.bottom = RectInParent(picture.m_hWnd).bottom;
    text.MoveWindow(&stretched, TRUE);
    rtf = 402;
  }
  text.SetResourceId(rtf);
  text.Load();
}

HICON SetMakerLook(CDialog* dialog, GdiPlusBitmapCtrl& logo, GdiPlusBitmapCtrl& background) {
  // LoadIcon returns a shared icon, so nobody has to destroy it.
  HICON icon = ::LoadIconW(ThisModule(), MAKEINTRESOURCEW(128));
  if (icon) {
    dialog->SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    dialog->SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  BindControl(logo, dialog, 1026);
  BindControl(background, dialog, 1017);
  QJCUConfiguration* configuration = GetConfiguration();
  logo.LoadPng(configuration->IsMirenkaiFlavor() ? 1094 : 1021);
  // The picture is loaded in any case and the control merely hidden outside the retail channel.
  if (logo.m_hWnd && !configuration->IsRetailChannel()) logo.ShowWindow(SW_HIDE);
  // Set before loading, so that the picture fills the control instead of keeping its proportions.
  background.SetKeepAspect(false);
  background.LoadPng(392);
  return icon;
}

void ShowInFront(CDialog& dialog) {
  // A dialog not yet created is left alone; this does not create it.
  if (!dialog.m_hWnd) return;
  dialog.ShowWindow(SW_SHOW);
  ::SetActiveWindow(dialog.m_hWnd);
  ::BringWindowToTop(dialog.m_hWnd);
}

void CentreWindow(HWND window) {
  RECT own{};
  ::GetWindowRect(window, &own);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  // The work area leaves out the taskbar. Its left and top are added because a monitor beside the
  // main one does not start at 0: from 1920 to 3840, a window 500 wide lands at 1920 + 710 = 2630.
  const RECT& area = monitor.rcWork;
  const int width = own.right - own.left, height = own.bottom - own.top;
  ::SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE IdealButtonSize(HWND button) {
  SIZE ideal{};
  // A button that does not know the message leaves the size at zero, and the text is measured
  // instead.
  if (::SendMessageW(button, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)) && ideal.cx > 0) return ideal;
  wchar_t text[256] = {};
  const int n = ::GetWindowTextW(button, text, 256);
  HDC dc = ::GetDC(button);
  // A fresh device context holds the system font, so the button's own is selected for measuring
  // and the old one put back before release.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(button, WM_GETFONT, 0, 0)));
  ::GetTextExtentPoint32W(dc, text, n, &ideal);
  ::SelectObject(dc, old);
  ::ReleaseDC(button, dc);
  // The face's edges and the focus frame around the text.
  ideal.cx += 2 * (::GetSystemMetrics(SM_CXEDGE) + 3);
  // With edges of 2 pixels this adds 10, so a text 13 high needs a button of 23.
  ideal.cy += 2 * (::GetSystemMetrics(SM_CYEDGE) + 3);
  return ideal;
}

void GreyDialog::OnOK() {
  // The base method ends a modal loop; a modeless dialog has none and must keep its window for the
  // next showing.
  if (!modeless_) return CDialog::OnOK();
  ShowWindow(SW_HIDE);
}

void GreyDialog::OnCancel() {
  if (!modeless_) return CDialog::OnCancel();
  ShowWindow(SW_HIDE);
}

GreyDialog::~GreyDialog() {
  // Detaches the wrappers from controls that are still bound, since these members are about to go
  // away.
  for (CWnd* control : {static_cast<CWnd*>(&text_), static_cast<CWnd*>(&logo_), static_cast<CWnd*>(&background_)})
    if (control->m_hWnd) control->UnsubclassWindow();
  if (quenmarkLogo_) ::DeleteObject(quenmarkLogo_);
}

BOOL GreyDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // Both brushes belong to the window, not the object: made here, freed on WM_NCDESTROY.
  grey_ = ::CreateSolidBrush(RGB(235, 235, 235));
  white_ = ::CreateSolidBrush(RGB(255, 255, 255));
  BindControl(text_, this, 1013);
  icon_ = SetMakerLook(this, logo_, background_);
  return TRUE;
}

void GreyDialog::InsertQuenmarkLogo() {
  // Loaded on the first call, then reused; the destructor frees it.
  if (!quenmarkLogo_)
    quenmarkLogo_ = static_cast<HBITMAP>(::LoadImageW(ThisModule(), MAKEINTRESOURCEW(334), IMAGE_BITMAP, 0, 0, 0));
  InsertLogo(text_, quenmarkLogo_);
}

LRESULT GreyDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Has to come before the range test below, which includes these two messages and would give them
  // the hollow brush.
  if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN) {
    ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    return reinterpret_cast<LRESULT>(white_);
  }
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
    return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
  if (message == WM_ERASEBKGND) {
    // Fills just the part that needs repainting.
    RECT clip{};
    ::GetClipBox(reinterpret_cast<HDC>(wParam), &clip);
    ::FillRect(reinterpret_cast<HDC>(wParam), &clip, grey_);
    return TRUE;
  }
  // The last message a window receives, so no painting needs the brushes any more. Clearing them
  // keeps a later window from using freed handles.
  if (message == WM_NCDESTROY) {
    if (grey_) ::DeleteObject(grey_);
    if (white_) ::DeleteObject(white_);
    grey_ = white_ = nullptr;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------

BOOL CloseConfirmationDialog::OnInitDialog() {
  GreyDialog::OnInitDialog();
  text_.Load(227, {}, {});
  if (GetConfiguration()->IsMirenkaiEnglish()) SetWindowText(LoadText(353).c_str());
  return TRUE;
}

// ---------------------------------------------------------------------------

BOOL TroubleShootDialog::OnInitDialog() {
  GreyDialog::OnInitDialog();
  QJCUConfiguration* configuration = GetConfiguration();
  const std::wstring address = LoadText(400), clickHere = LoadText(207);
  // The mark is passed along with the address, so it must still be in the text here; the visible
  // words take its place only afterwards.
  text_.Load(154, L"{CLICK_HERE}", address);
  text_.ReplaceText(L"{TIMEOUT}", std::to_wstring(configuration->GetOpenLockTimeout()));
  text_.ReplaceText(L"{CLICK_HERE}", clickHere);
  if (configuration->IsMirenkaiFlavor() && _wcsicmp(configuration->GetLanguage().c_str(), L"ENU") == 0)
    SetWindowText(LoadText(353).c_str());
  InsertQuenmarkLogo();
  text_.SetBackgroundColor(FALSE, RGB(235, 235, 235));
  return TRUE;
}

LRESULT TroubleShootDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Mouse moves over a link arrive as EN_LINK too, so only a button press in this text opens the
  // target. Returning 0 lets the control go on with its normal handling.
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == EN_LINK) {
    const auto* link = reinterpret_cast<ENLINK*>(lParam);
    if (link->msg == WM_LBUTTONDOWN && link->nmhdr.hwndFrom == text_.m_hWnd) OpenWithShell(text_.GetLinkTarget());
    return 0;
  }
  return GreyDialog::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------

BOOL LearnMoreDialog::OnInitDialog() {
  GreyDialog::OnInitDialog();
  QJCUConfiguration* configuration = GetConfiguration();
  const bool mirenkaiEnglish = configuration->IsMirenkaiEnglish();
  const std::wstring target = LoadText(mirenkaiEnglish ? 364 : 197), shown = LoadText(mirenkaiEnglish ? 363 : 196);
  text_.Load(153, L"{LINK_WEB}", target);
  text_.ReplaceText(L"{LINK_WEB}", shown);
  // The controller must be set before the dialog is created; without it or its device manager the
  // text shows 0.
  const int capacity = controller_ && controller_->Devices() ? controller_->Devices()->GetPairingCapacity() : 0;
  text_.ReplaceText(L"{N}", std::to_wstring(capacity));
  if (configuration->IsMirenkaiFlavor()) SetWindowText(LoadText(353).c_str());
  background_.PaintNow();
  // In the East Asian languages the sentence itself is in the text.
  const bool eastAsian = IsEastAsian(configuration->GetLanguage());
  const std::wstring video = eastAsian ? LoadText(333) : std::wstring(L"{LINK_WATCH_VIDEO}");
  text_.SetSel(0, -1);
  if (text_.SelectText(video)) {
    // Only the link attribute is masked in, so the selected words keep their font and colour
    // settings.
    CHARFORMAT2W format{};
    format.dwMask = CFM_LINK;
    format.dwEffects = CFE_LINK;
    text_.SetSelectionCharFormat(format);
    // The mark becomes a link first and is then replaced by the sentence; the East Asian texts
    // hold no mark.
    if (!eastAsian) text_.ReplaceText(L"{LINK_WATCH_VIDEO}", LoadText(333));
  }
  InsertQuenmarkLogo();
  text_.SetBackgroundColor(FALSE, RGB(235, 235, 235));
  return TRUE;
}

LRESULT LearnMoreDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == EN_LINK) {
    const auto* link = reinterpret_cast<ENLINK*>(lParam);
    if (link->msg == WM_LBUTTONDOWN) {
      const long length = text_.GetTextLength(), at = link->chrg.cpMin;
      // Two links are told apart by position alone: in a text of 400 characters, one starting
      // after 300 opens the stored target, an earlier one the video page. A translation must
      // therefore keep the web link in the last quarter.
      if (at > length - length / 4) {
        OpenWithShell(text_.GetLinkTarget());
      } else {
        std::wstring page = LoadText(GetConfiguration()->IsMirenkaiEnglish() ? 366 : 335);
        // Where the video page has no address, the general one is opened.
        if (page.empty()) page = LoadText(197);
        OpenWithShell(page);
      }
    }
    GreyDialog::WindowProc(message, wParam, lParam);
    return 0;
  }
  return GreyDialog::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------

AdvancedErrorDialog::~AdvancedErrorDialog() {
  if (white_) ::DeleteObject(white_);
}

BOOL AdvancedErrorDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  icon_ = SetMakerLook(this, logo_, background_);
  // Any code but 1 shows the second message.
  SetDlgItemText(kMessage, LoadText(code_ == 1 ? 397 : 398).c_str());
  RedrawWindow();
  // Tied to the object rather than the window: made once, freed by the destructor.
  if (!white_) white_ = ::CreateSolidBrush(RGB(255, 255, 255));
  if (GetConfiguration()->IsMirenkaiEnglish()) SetWindowText(LoadText(353).c_str());
  return TRUE;
}

LRESULT AdvancedErrorDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Until OnInitDialog has made the brush, erasing is left to the base class.
  if (message == WM_ERASEBKGND && white_) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    RECT clip{};
    ::GetClipBox(dc, &clip);
    // PATCOPY paints with the selected brush, so the white one goes in for the fill and the former
    // one is put back, as the context is only lent.
    HGDIOBJ old = ::SelectObject(dc, white_);
    ::PatBlt(dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, PATCOPY);
    ::SelectObject(dc, old);
    return TRUE;
  }
  // The hollow brush leaves the white background visible behind the controls; statics and buttons
  // also need transparent text for that.
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN) ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace qjcu
