#include "ChildView.h"

#include "Dib.h"
#include "FileName.h"
#include "MainFrm.h"
#include "Module.h"
#include "AfxGdi.h"

namespace ornui {

using namespace orn;

namespace {

HWND EventMgrWindow() { return ::FindWindowW(L"BrantorMainWndClass", nullptr); }
HWND DeviceSetupWindow() { return ::FindWindowW(L"GearSetupMainWndClass", nullptr); }

// The text of a customisation key as a point size, 0 when it is none.
int PointSize(const wchar_t* key) {
  CString text;
  return FindText(key, text) ? _wtoi(text) : 0;
}

}  // namespace

IMPLEMENT_DYNAMIC(CChildView, CWnd)

BEGIN_MESSAGE_MAP(CChildView, CWnd)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_COMMAND, OnCommandMessage)
  ON_MESSAGE(0x8D20, OnCancelMessage)
  ON_MESSAGE(0x8D30, OnRebuild)
END_MESSAGE_MAP()

CChildView::CChildView() { s_pChildView = this; }

CChildView::~CChildView() {
  if (s_pChildView == this) s_pChildView = nullptr;
}

BOOL CChildView::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!CWnd::PreCreateWindow(cs)) return FALSE;
  cs.style &= ~WS_BORDER;
  cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW), nullptr,
                                     nullptr);
  return TRUE;
}

int CChildView::OnCreate(LPCREATESTRUCTW) {
  if (Default() == -1) return -1;
  m_oem = IsOemChannel();
  if (!*TDib::GetImagesDir()) {
    const CFileName program(CFileName::ExeInstance, L"x", L"x");
    TDib::SetImagesDir((program.GetPath() + L"Images\\").c_str());
  }
  m_imagesFolder = TDib::GetImagesDir();
  const CStdStr<wchar_t> ornui = m_imagesFolder + L"ORNUI\\";
  m_background = std::make_unique<cPicture>(ornui + L"uibackground.png");
  CString logo;
  m_logo = std::make_unique<cPicture>(ornui + (FindText(L"IDS_LOGO_FILE", logo) ? logo.GetString() : L"logo_ENU.png"));
  m_tileB = std::make_unique<cPicture>(ornui + L"vertical_tabs_tileB.png");
  m_patchTop = std::make_unique<cPicture>(ornui + L"vert_tab_patch_top.png");
  for (int i = 0; i < 10; ++i) m_tiles.push_back(std::make_unique<cPicture>(ornui + L"vertical_tabs_bkgnd_tile.png"));
  s_deviceTabAnchor = m_background->GetWidth() - 141;
  MakeFonts();

  struct {
    CButton* button;
    const wchar_t* text;
    RECT rect;
    UINT id;
  } buttons[] = {{&m_ok, L"IDS_OK_BUTTON", {452, 534, 552, 558}, kOkButton},
                 {&m_cancel, L"IDS_CANCEL_BUTTON", {556, 534, 656, 558}, kCancelButton},
                 {&m_apply, L"IDS_APPLY_BUTTON", {660, 534, 760, 558}, kApplyButton}};
  for (auto& b : buttons) {
    if (!b.button->Create(LoadText(b.text), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, b.rect, this, b.id))
      return -1;
    b.button->SetFont(&m_buttonFont);
  }
  BuildTats();
  SetTimer(kShowTimer, 500, nullptr);
  return 0;
}

void CChildView::MakeFonts() {
  LOGFONTW base{};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof base, &base);
  // The stock font with the face NT 5 and later give "MS Shell Dlg".
  LOGFONTW scaled = base;
  CDefFont::GetDefaultFont()->GetLogFont(&scaled);
  const int unit = HIWORD(::GetDialogBaseUnits());
  if (unit != 16) {
    scaled.lfHeight = ::MulDiv(scaled.lfHeight, 16, unit);
    scaled.lfHeight += scaled.lfHeight < 0 ? -1 : 1;
  }
  CClientDC dc(this);
  const int dpi = ::GetDeviceCaps(dc.GetSafeHdc(), LOGPIXELSY);
  LOGFONTW tab = scaled;
  if (const int points = PointSize(L"TAB_CAPTION_FONTHEIGHT")) tab.lfHeight = -(points * dpi / 72);
  tab.lfWeight = 600;
  wcscpy_s(tab.lfFaceName, L"Arial");
  m_tabCaptionFont.CreateFontIndirect(&tab);
  LOGFONTW caption = scaled;
  if (const int points = PointSize(L"WINDOW_CAPTION_FONTHEIGHT")) caption.lfHeight = -(points * dpi / 72);
  caption.lfWeight = 700;
  m_windowCaptionFont.CreateFontIndirect(&caption);
  LOGFONTW button = base;
  wcscpy_s(button.lfFaceName, L"Arial");
  m_buttonFont.CreateFontIndirect(&button);
}

void CChildView::DrawBackground(CDC* dc) {
  if (m_background) m_background->render(dc->GetSafeHdc(), 0, 0);
  if (m_logo && !m_oem) m_logo->render(dc->GetSafeHdc(), 25, 524);
}

BOOL CChildView::OnEraseBkgnd(CDC* dc) {
  DrawBackground(dc);
  return TRUE;
}

void CChildView::OnPaint() {
  CPaintDC dc(this);
  dc.SetTextColor(0);
  dc.SetBkMode(TRANSPARENT);
  CFont* old = dc.SelectObject(&m_windowCaptionFont);
  dc.SelectObject(old);
}

void CChildView::OnTimer(UINT_PTR id) {
  if (id != kShowTimer) return;
  KillTimer(kShowTimer);
  ShowWindow(SW_MINIMIZE);
  ShowWindow(SW_RESTORE);
  ShowWindow(SW_SHOW);
  UpdateWindow();
}

void CChildView::OnDestroy() {
  m_background.reset();
  m_logo.reset();
  m_tileB.reset();
  m_patchTop.reset();
  m_tiles.clear();
  ::PostMessageW(HWND_BROADCAST, s_helpBrowserCloseMessage, 0, 0);
  Default();
}

LRESULT CChildView::OnCommandMessage(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kOkButton:
      OnOK();
      return 0;
    case 5:
    case kCancelButton:
      OnCancel();
      return 0;
    case kApplyButton:
      OnApply();
      return 0;
  }
  return DefWindowProc(WM_COMMAND, wParam, lParam);
}

LRESULT CChildView::OnCancelMessage(WPARAM, LPARAM) {
  OnCancel();
  return 0;
}

LRESULT CChildView::OnRebuild(WPARAM, LPARAM) {
  BuildTats();
  return 0;
}

void CChildView::OnOK() {
  CWaitCursor wait;
  if (CWnd* frame = GetParent(); frame && frame->GetSafeHwnd()) frame->ShowWindow(SW_HIDE);
  if (s_pEventMgr) {
    s_pEventMgr->EndSettingsEdit(true, true);
    s_pEventMgr->SaveUserSettings();
  }
  if (HWND main = EventMgrWindow()) {
    if (s_pEventMgr && s_pEventMgr->IsNotificationSuspended()) {
      ::PostMessageW(main, 0x8D2D, 0, 0);
      if (HWND setup = DeviceSetupWindow()) ::PostMessageW(setup, 0x8D28, 0, 0);
    } else {
      ::PostMessageW(main, 0x8D28, 0, 0);
    }
  }
}

void CChildView::OnCancel() {
  CWaitCursor wait;
  if (CWnd* frame = GetParent(); frame && frame->GetSafeHwnd()) frame->ShowWindow(SW_HIDE);
  if (s_pEventMgr) s_pEventMgr->EndSettingsEdit(false, true);
  HWND main = EventMgrWindow();
  if (main) ::PostMessageW(main, 0x8D1E, 0, 0);
  RestoreSystemSettings();
  if (s_pEventMgr && s_pEventMgr->IsNotificationSuspended()) {
    if (HWND setup = DeviceSetupWindow()) ::PostMessageW(setup, 0x8D28, 0, 0);
  } else if (main) {
    ::PostMessageW(main, 0x8D28, 0, 0);
  }
}

void CChildView::OnApply() {
  CWaitCursor wait;
  if (s_pEventMgr) {
    s_pEventMgr->EndSettingsEdit(true, false);
    s_pEventMgr->SaveUserSettings();
    if (HWND main = EventMgrWindow(); main && s_pEventMgr->IsNotificationSuspended())
      ::PostMessageW(main, 0x8D2D, 0, 0);
  }
  RecordSystemSettings();
}

void CChildView::RecordSystemSettings() {
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &m_wheelLines, 0);
  if (!::SystemParametersInfoW(SPI_GETSNAPTODEFBUTTON, 0, &m_snapToDefault, 0)) m_snapToDefault = FALSE;
  ::SystemParametersInfoW(SPI_GETMOUSETRAILS, 0, &m_mouseTrails, 0);
  m_systemSettingsChanged = false;
}

void CChildView::RestoreSystemSettings() {
  if (!m_systemSettingsChanged) return;
  ::SystemParametersInfoW(SPI_SETMOUSETRAILS, m_mouseTrails, nullptr, 0);
  ::SendNotifyMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETMOUSETRAILS, 0);
  if (s_pEventMgr && s_pEventMgr->ReadScrollingController(false)) {
    ::SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, m_wheelLines, nullptr, SPIF_UPDATEINIFILE);
    ::SendNotifyMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETWHEELSCROLLLINES, 0);
  }
  ::SystemParametersInfoW(SPI_SETSNAPTODEFBUTTON, m_snapToDefault, nullptr, SPIF_UPDATEINIFILE);
  ::SendNotifyMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETSNAPTODEFBUTTON, 0);
}

bool CChildView::BuildTats() {
  CWaitCursor wait;
  m_ready = false;
  if (!s_pEventMgr) return false;
  RecordSystemSettings();
  m_ready = true;
  return true;
}

bool CChildView::ShowPageForDevice(int, IDevice*, IButton*, int) { return false; }
LRESULT CChildView::OnDeviceArrival(DeviceHandle, LONG) { return 0; }
bool CChildView::OnDeviceRemoval(DeviceHandle, LONG) { return true; }
bool CChildView::OnDeviceStatus(DeviceHandle, LONG) { return true; }
void CChildView::OnShowMusicLists() {}
CPageBase* CChildView::GetCurrentPage() { return nullptr; }

BOOL CChildView::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL)) {
    PostMessage(WM_COMMAND, 5, 0);
    return TRUE;
  }
  return CWnd::PreTranslateMessage(msg);
}

}  // namespace ornui
