/*
 * Runs the content of the settings window: a row of device tabs, each with its own strip of page
 * tabs, plus OK, Cancel and Apply. BuildTats turns the event manager's device list into tabs, and
 * private window messages then reach OnViewMessage, which adds or takes out devices, switches
 * pages or rebuilds. The tab control is shared by nearly all the code and is null before a build,
 * after DropAllTabs and once OK or Cancel has run, so handlers test it first. System mouse
 * settings are recorded before they can be restored: a build or Apply takes the snapshot and
 * Cancel puts it back. Keyboard focus on the two strips is not real window focus but a pair of
 * marks that the key handling reads.
 */
#include "ChildView.h"

#include "Dib.h"
#include "FileName.h"
#include "MainFrm.h"
#include "PageBase.h"
#include "SelectionBar.h"
#include "Module.h"
#include "ToolsIndicator.h"
#include "AfxGdi.h"

namespace ornui {

using namespace orn;

namespace {

// Both windows are looked up by class name at each use, so no handle is kept that could outlive
// its window. The result is null when no such window exists, and callers test for that.
HWND EventMgrWindow() { return ::FindWindowW(L"BrantorMainWndClass", nullptr); }
HWND DeviceSetupWindow() { return ::FindWindowW(L"GearSetupMainWndClass", nullptr); }

// The text of a customisation key as a point size, 0 when it is none.
int PointSize(const wchar_t* key) {
  // _wtoi gives 0 for text that does not start with a number, so a missing key and a non-numeric
  // one look the same to MakeFonts, which then keeps its own height.
  CString text;
  return FindText(key, text) ? _wtoi(text) : 0;
}

}  // namespace

IMPLEMENT_DYNAMIC(CChildView, CWnd)

#define ORNUI_VIEW_MESSAGE(message) AFX_MAP_ENTRY(message, *result = self->OnViewMessage(message, wParam, lParam))

BEGIN_MESSAGE_MAP(CChildView, CWnd)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_MESSAGE(WM_COMMAND, OnCommandMessage)
  ORNUI_VIEW_MESSAGE(0x8D1C)
  ORNUI_VIEW_MESSAGE(0x8D1D)
  ORNUI_VIEW_MESSAGE(0x8D1F)
  ORNUI_VIEW_MESSAGE(0x8D20)
  ORNUI_VIEW_MESSAGE(0x8D21)
  ORNUI_VIEW_MESSAGE(0x8D22)
  ORNUI_VIEW_MESSAGE(0x8D23)
  ORNUI_VIEW_MESSAGE(0x8D24)
  ORNUI_VIEW_MESSAGE(0x8D26)
  ORNUI_VIEW_MESSAGE(0x8D27)
  ORNUI_VIEW_MESSAGE(0x8D2A)
  ORNUI_VIEW_MESSAGE(0x8D2B)
  ORNUI_VIEW_MESSAGE(0x8D2C)
  ORNUI_VIEW_MESSAGE(0x8D2F)
  ORNUI_VIEW_MESSAGE(0x8D30)
END_MESSAGE_MAP()
#undef ORNUI_VIEW_MESSAGE

CChildView::CChildView() { s_pChildView = this; }

// The static pointer is cleared only while it still names this view, because a view constructed
// later has already put itself there.
CChildView::~CChildView() {
  m_tabs.reset();
  m_pageTips.reset();
  m_deviceTips.reset();
  if (s_pChildView == this) s_pChildView = nullptr;
}

// The window class gets no background brush, since OnEraseBkgnd paints the whole backdrop. The
// redraw styles repaint everything when the width or height changes.
BOOL CChildView::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!CWnd::PreCreateWindow(cs)) return FALSE;
  cs.style &= ~WS_BORDER;
  cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW), nullptr,
                                     nullptr);
  return TRUE;
}

// Order matters here: the image folder must be known before the pictures are loaded, and the fonts
// must exist before the buttons use them. Returning -1 makes window creation fail. When the
// background has no width, the device tab anchor becomes 810 - 141 = 669.
int CChildView::OnCreate(LPCREATESTRUCTW) {
  if (Default() == -1) return -1;
  m_oem = IsOemChannel();
  // A folder that is already set is left alone. Otherwise it becomes Images below the program's
  // own folder; the two "x" arguments do not matter, as only the path part is used.
  if (!*TDib::GetImagesDir()) {
    const CFileName program(CFileName::ExeInstance, L"x", L"x");
    TDib::SetImagesDir((program.GetPath() + L"Images\\").c_str());
  }
  m_imagesFolder = TDib::GetImagesDir();
  // The subfolder is appended directly, so the images folder has to end in a backslash.
  const CStdStr<wchar_t> ornui = m_imagesFolder + L"ORNUI\\";
  m_background = std::make_unique<cPicture>(ornui + L"uibackground.png");
  CString logo;
  // A customisation text can name another logo file; without one the default name is used.
  m_logo = std::make_unique<cPicture>(ornui + (FindText(L"IDS_LOGO_FILE", logo) ? logo.GetString() : L"logo_ENU.png"));
  m_tileB = std::make_unique<cPicture>(ornui + L"vertical_tabs_tileB.png");
  m_patchTop = std::make_unique<cPicture>(ornui + L"vert_tab_patch_top.png");
  for (int i = 0; i < 10; ++i) m_tiles.push_back(std::make_unique<cPicture>(ornui + L"vertical_tabs_bkgnd_tile.png"));
  // A background that cannot be read counts as none, as for the frame's
  // size: the tabs stay on the window.
  s_deviceTabAnchor = (m_background->GetWidth() > 0 ? m_background->GetWidth() : 810) - 141;
  MakeFonts();

  // Three buttons of 100 by 24 pixels in one row with gaps of 4: 452 to 552, 556 to 656 and 660 to
  // 760. The ids are the ones OnCommandMessage and the Tab handling compare with.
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
  m_hand = ::LoadCursorW(nullptr, IDC_HAND);
  m_arrow = ::LoadCursorW(nullptr, IDC_ARROW);
  m_hover = false;
  // The result is not checked: without an event manager the window still opens, just without tabs.
  BuildTats();
  SetTimer(kShowTimer, 500, nullptr);
  return 0;
}

// Needs the window to exist, because the dots per inch are read from its device context. The tab
// and caption fonts start from the scaled font, the button font from the unscaled stock font.
void CChildView::MakeFonts() {
  LOGFONTW base{};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof base, &base);
  // The stock font with the face NT 5 and later give "MS Shell Dlg".
  LOGFONTW scaled = base;
  CDefFont::GetDefaultFont()->GetLogFont(&scaled);
  const int unit = HIWORD(::GetDialogBaseUnits());
  // Scales the height to a base unit of 16 and then moves it one step away from zero, keeping the
  // sign, which tells character height (negative) from cell height (positive). With a unit of 20
  // and a height of -11, MulDiv gives -9 and the result is -10.
  if (unit != 16) {
    scaled.lfHeight = ::MulDiv(scaled.lfHeight, 16, unit);
    scaled.lfHeight += scaled.lfHeight < 0 ? -1 : 1;
  }
  CClientDC dc(this);
  const int dpi = ::GetDeviceCaps(dc.GetSafeHdc(), LOGPIXELSY);
  LOGFONTW tab = scaled;
  // Converts points to pixels, rounding down: 9 points at 96 dpi is 9 * 96 / 72 = 12, stored as
  // -12 to ask for character height. A result of 0 from PointSize leaves the scaled height in
  // place.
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

// The logo goes on top of the background, so it is drawn second, and it is left out on the OEM
// channel. The null tests matter because OnDestroy releases both pictures.
void CChildView::DrawBackground(CDC* dc) {
  if (m_background) m_background->render(dc->GetSafeHdc(), 0, 0);
  if (m_logo && !m_oem) m_logo->render(dc->GetSafeHdc(), 25, 524);
}

// TRUE tells Windows that the background is done, so nothing else erases over it.
BOOL CChildView::OnEraseBkgnd(CDC* dc) {
  DrawBackground(dc);
  return TRUE;
}

// The tabs draw with the caption font and a transparent background so that the picture shows
// through. The previous font is selected back before the paint context is released, as a font
// should not stay selected in it.
void CChildView::OnPaint() {
  CPaintDC dc(this);
  dc.SetTextColor(0);
  dc.SetBkMode(TRANSPARENT);
  CFont* old = dc.SelectObject(&m_windowCaptionFont);
  if (m_tabs) m_tabs->Draw(&dc);
  dc.SelectObject(old);
}

// The timer works once: it is killed before the window is shown, so the 500 ms interval from
// OnCreate does not fire this again. Minimising and then restoring makes the view go through a
// full change of show state before it is painted.
void CChildView::OnTimer(UINT_PTR id) {
  if (id != kShowTimer) return;
  KillTimer(kShowTimer);
  ShowWindow(SW_MINIMIZE);
  ShowWindow(SW_RESTORE);
  ShowWindow(SW_SHOW);
  UpdateWindow();
}

// Releases the pictures and tooltips while the window handle still exists. The help browser
// message is posted to all top-level windows, so this does not wait for them to answer.
void CChildView::OnDestroy() {
  m_background.reset();
  m_logo.reset();
  m_tileB.reset();
  m_patchTop.reset();
  m_tiles.clear();
  ::PostMessageW(HWND_BROADCAST, s_helpBrowserCloseMessage, 0, 0);
  m_pageTips.reset();
  m_deviceTips.reset();
  Default();
}

LRESULT CChildView::OnCommandMessage(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kOkButton:
      OnOK();
      return 0;
    // 5 is the command that PreTranslateMessage posts for Escape, so the key and the Cancel button
    // end up in the same place.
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

// The tabs, which hold device pointers from the event manager, are destroyed before the edit ends,
// and the frame is hidden rather than closed. The first argument of EndSettingsEdit is true here
// and in OnApply but false in OnCancel; the second is true when the window goes away and false for
// Apply.
void CChildView::OnOK() {
  CWaitCursor wait;
  m_tabs.reset();
  if (CWnd* frame = GetParent(); frame && frame->GetSafeHwnd()) frame->ShowWindow(SW_HIDE);
  if (s_pEventMgr) {
    s_pEventMgr->EndSettingsEdit(true, true);
    s_pEventMgr->SaveUserSettings();
  }
  if (HWND main = EventMgrWindow()) {
    // While notification is suspended, the main window gets 0x8D2D and the device setup window, if
    // there is one, gets 0x8D28. Otherwise the main window gets 0x8D28 itself.
    if (s_pEventMgr && s_pEventMgr->IsNotificationSuspended()) {
      ::PostMessageW(main, 0x8D2D, 0, 0);
      if (HWND setup = DeviceSetupWindow()) ::PostMessageW(setup, 0x8D28, 0, 0);
    } else {
      ::PostMessageW(main, 0x8D28, 0, 0);
    }
  }
}

// The edit ends first and the system settings are put back afterwards, so RestoreSystemSettings
// asks the event manager about scrolling in its state after the edit. Unlike in OnOK, the setup
// window is told here even when no main window is found.
void CChildView::OnCancel() {
  CWaitCursor wait;
  m_tabs.reset();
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

// The tabs and the window stay. Taking a new snapshot at the end makes the applied values the ones
// a later Cancel returns to.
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

// Stores the values RestoreSystemSettings writes back and clears the changed flag, so a Cancel
// right after this leaves the system alone.
void CChildView::RecordSystemSettings() {
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &m_wheelLines, 0);
  if (!::SystemParametersInfoW(SPI_GETSNAPTODEFBUTTON, 0, &m_snapToDefault, 0)) m_snapToDefault = FALSE;
  ::SystemParametersInfoW(SPI_GETMOUSETRAILS, 0, &m_mouseTrails, 0);
  m_systemSettingsChanged = false;
}

// Does nothing unless the changed flag is set. Mouse trails are set without writing the user
// profile (flag 0), while the wheel lines and the snap setting are saved with SPIF_UPDATEINIFILE.
// Each value that is written is followed by a broadcast, because the calls themselves do not send
// one with these flags.
void CChildView::RestoreSystemSettings() {
  if (!m_systemSettingsChanged) return;
  ::SystemParametersInfoW(SPI_SETMOUSETRAILS, m_mouseTrails, nullptr, 0);
  CPageBase::BroadcastSettingChange(SPI_SETMOUSETRAILS);
  // The wheel lines are written back only when the event manager answers true here; otherwise the
  // current system value stays.
  if (s_pEventMgr && s_pEventMgr->ReadScrollingController(false)) {
    ::SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, m_wheelLines, nullptr, SPIF_UPDATEINIFILE);
    CPageBase::BroadcastSettingChange(SPI_SETWHEELSCROLLLINES);
  }
  ::SystemParametersInfoW(SPI_SETSNAPTODEFBUTTON, m_snapToDefault, nullptr, SPIF_UPDATEINIFILE);
  CPageBase::BroadcastSettingChange(SPI_SETSNAPTODEFBUTTON);
}

// --- tabs ------------------------------------------------------------------------------
bool CChildView::IsTablixDevice(IDevice* device) {
  // A device belongs to the Tablix tab by its model or by its remote view flag, so either is
  // enough. Null counts as no.
  return device && (IsTablixModel(device->GetModelId()) || device->IsRemoteViewUI());
}

namespace {

// The event manager's devices of a class that pass the test.
template <class Test>
int CountDevices(LONG deviceClass, Test test) {
  // Walks the indexes until the event manager returns null and adds each test result as 0 or 1.
  // Without an event manager the loop does not start and the count is 0.
  int n = 0;
  for (int i = 0; s_pEventMgr; ++i) {
    IDevice* device = s_pEventMgr->GetDeviceOfClass(deviceClass, i);
    if (!device) break;
    n += test(device);
  }
  return n;
}

}  // namespace

int CChildView::CountTabDevices(LONG deviceClass) {
  // Keyboards that have their place elsewhere are left out: Tablix devices have their own tab and
  // CommMgr models a page on the tools tab. With one plain, one remote view and one CommMgr
  // keyboard the count is 1. For other classes the test passes at once.
  return CountDevices(deviceClass, [&](IDevice* device) {
    return deviceClass != kKeyboardDevice || (!IsTablixDevice(device) && !IsCommMgrModel(device->GetModelId()));
  });
}

int CChildView::CountCommMgrKeyboards() {
  return CountDevices(kKeyboardDevice, [](IDevice* device) { return IsCommMgrModel(device->GetModelId()); });
}

int CChildView::CountRemoteViewKeyboards() {
  // Comparing with FALSE turns the BOOL into 0 or 1, which matters because CountDevices adds the
  // result up.
  return CountDevices(kKeyboardDevice, [](IDevice* device) { return device->IsRemoteViewUI() != FALSE; });
}

// Keeps the fixed order tools, Tablix, keyboard, mouse by counting which earlier tabs exist. With
// tools and keyboard present but no Tablix, a new mouse tab goes to 1 + 0 + 1 = 2. Without tabs
// the counts are 0, and an unknown key gives -1.
int CChildView::GetDeviceTabInsertPosition(int key) {
  auto has = [&](int k) { return m_tabs && m_tabs->FindTab(k) ? 1 : 0; };
  switch (key) {
    case kToolsTab: return 0;
    case kTablixTab: return has(kToolsTab);
    case kKeyboardTab: return has(kToolsTab) + has(kTablixTab);
    case kMouseTab: return has(kToolsTab) + has(kTablixTab) + has(kKeyboardTab);
  }
  return -1;
}

// The tab is remembered by key, since its index can change when devices come and go; the page is
// remembered by index. Without tabs the old memory stays, so what DropAllTabs stored is still
// there when BuildTats calls this again.
void CChildView::RememberSelection() {
  if (!m_tabs) return;
  if (CDeviceTab* current = m_tabs->GetCurrentTab()) {
    m_rememberedKey = current->m_key;
    if (current->m_pageTabs) m_rememberedPage = current->m_pageTabs->GetCurSel();
  }
}

// Leaves the view without tabs until BuildTats runs again, for instance through message 0x8D30.
void CChildView::DropAllTabs() {
  RememberSelection();
  m_tabs.reset();
  if (GetSafeHwnd()) Invalidate();
}

// Builds everything anew: old tabs out, tabs in for the devices present, the selection restored,
// then the last used device brought forward. Returns false, leaving existing tabs untouched, when
// there is no event manager.
bool CChildView::BuildTats() {
  CWaitCursor wait;
  // Stays false until the build is complete, so that 0x8D21 notifications are ignored while tabs
  // are half made.
  m_ready = false;
  ornxml::CXMLDialog::SetBackgroundColor(0x02FFFFFF);
  if (!s_pEventMgr) return false;
  RememberSelection();
  // Reset explicitly, because make_unique would otherwise construct the new control while the old
  // one still existed. The selection has to be saved before this.
  m_tabs.reset();
  m_pageTips.reset();
  m_deviceTips.reset();
  m_tabs = std::make_unique<CHorizontalTabControl>(this);
  for (auto* tips : {&m_pageTips, &m_deviceTips}) {
    *tips = std::make_unique<CToolTipCtrl>();
    (*tips)->Create(this);
  }

  CreateToolsTab();
  // The first remote view keyboard gives the Tablix tab its device, and the loop stops there. The
  // bar is told of its selection before the pages are filled; for the keyboard tab below it is the
  // other way round.
  for (int i = 0;; ++i) {
    IDevice* device = s_pEventMgr->GetDeviceOfClass(kKeyboardDevice, i);
    if (!device) break;
    if (!device->IsRemoteViewUI()) continue;
    CDeviceTab* tab = CreateTablixTab(device, -1);
    if (tab->m_bar && tab->m_bar->GetSafeHwnd()) tab->m_bar->OnSelectionChanged();
    UpdateTablixPages(tab, device);
    break;
  }
  if (CountTabDevices(kKeyboardDevice) > 0) {
    // The first pass looks for a keyboard with hot keys that is not remote view, and the second
    // settles for one with F keys. If keyboard 0 has only F keys and keyboard 1 has hot keys, 1 is
    // chosen. When neither pass finds one, the null is passed on.
    IDevice* chosen = nullptr;
    for (int pass = 0; pass < 2 && !chosen; ++pass)
      for (int i = 0;; ++i) {
        IDevice* device = s_pEventMgr->GetDeviceOfClass(kKeyboardDevice, i);
        if (!device) break;
        const bool fits = pass == 0 ? !device->IsRemoteViewUI() && HasHotKeyButtons(device) : HasFKeyButtons(device);
        if (fits) {
          chosen = device;
          break;
        }
      }
    CDeviceTab* tab = CreateKeyboardTab(chosen, -1);
    BuildKeyboardPages(tab, chosen);
    if (tab->m_bar && tab->m_bar->GetSafeHwnd()) tab->m_bar->OnSelectionChanged();
    if (tab->m_pageTabs->GetCount() > 0) tab->m_pageTabs->SelectPageTab(0);
  }
  if (s_pEventMgr->GetDeviceOfClass(kPointingDevice, 0)) {
    // Prefers the first pointing device that shows a buttons page. If none does, the tab is
    // created with null and the pages are filled from whatever device the tab then holds.
    IDevice* chosen = nullptr;
    for (int i = 0;; ++i) {
      IDevice* device = s_pEventMgr->GetDeviceOfClass(kPointingDevice, i);
      if (!device) break;
      auto* pointing = dynamic_cast<IPointingDevice*>(device);
      if (pointing && pointing->GetShowButtonsPage()) {
        chosen = device;
        break;
      }
    }
    CDeviceTab* tab = CreateMouseTab(chosen, -1);
    if (tab->m_bar && tab->m_bar->GetSafeHwnd()) tab->m_bar->OnSelectionChanged();
    UpdateMousePages(tab, chosen ? chosen : tab->m_device);
    tab->m_pageTabs->SelectPageTab(0);
  }

  // With nothing remembered (-1), or when the remembered tab is gone, the highest index is
  // selected. With three tabs and a missing key that is index 2, which the arrow keys treat as the
  // leftmost tab.
  const int last = m_tabs->GetCount() - 1;
  int select = last;
  if (m_rememberedKey != -1) {
    const int found = m_tabs->FindIndex(m_rememberedKey);
    select = found >= 0 ? found : last;
  }
  m_tabs->SelectTab(select);
  if (CDeviceTab* tab = m_tabs->GetCurrentTab()) tab->m_pageTabs->SelectPageTab(m_rememberedPage);
  // Each finished build takes a fresh snapshot for Cancel.
  RecordSystemSettings();
  if (CPageBase* page = GetCurrentPage(); page && page->GetSafeHwnd()) page->SetFocus();
  if (CWnd* frame = GetParent(); frame && frame->GetSafeHwnd()) frame->SetFocus();

  // The last used device wins over the remembered selection, provided its tab exists. Handle 0
  // means there is none, and devices other than pointing devices and keyboards leave key at 0 and
  // change nothing.
  if (const DeviceHandle handle = s_pEventMgr->GetLastUsedDeviceHandle())
    if (IDevice* device = s_pEventMgr->FindDeviceByHandle(handle)) {
      int key = 0;
      if (device->GetDeviceClass() == kPointingDevice) key = kMouseTab;
      else if (device->GetDeviceClass() == kKeyboardDevice) key = IsTablixModel(device->GetModelId()) ? kTablixTab : kKeyboardTab;
      if (CDeviceTab* tab = key ? m_tabs->FindTab(key) : nullptr) {
        tab->m_device = device;
        if (tab->m_bar && tab->m_bar->GetSafeHwnd() && tab->m_bar->m_pDeviceCombo)
          tab->m_bar->SelectDevice(device, nullptr, 0);
        m_tabs->SelectTabByKey(key);
        tab->m_pageTabs->SelectPageTab(0);
      }
    }
  m_ready = true;
  if (GetSafeHwnd()) Invalidate();
  return true;
}

// Gives null as soon as a link in the chain is missing. A page may exist without a window, which
// is why callers also test its handle.
CPageBase* CChildView::GetCurrentPage() {
  CDeviceTab* tab = m_tabs ? m_tabs->GetCurrentTab() : nullptr;
  CDeviceVerticalTab* pageTab = tab ? tab->m_pageTabs->GetTab(tab->m_pageTabs->GetCurSel()) : nullptr;
  return pageTab ? pageTab->GetActivePage() : nullptr;
}

// Brings up the page with the given key for a device and returns true only if that page has a
// window to show. Without a device the tools tab is searched; display devices share the Tablix
// tab. Pages receive just the low byte of flags, so 0x0103 arrives as 0x03.
bool CChildView::ShowPageForDevice(int pageKey, IDevice* device, IButton* button, int flags) {
  if (!m_tabs) return false;
  int key = kToolsTab;
  if (device) {
    const LONG deviceClass = device->GetDeviceClass();
    if (deviceClass == kPointingDevice) key = kMouseTab;
    else if (deviceClass == kKeyboardDevice || deviceClass == kDisplayDevice)
      key = IsTablixModel(device->GetModelId()) || deviceClass == kDisplayDevice || device->IsRemoteViewUI() ? kTablixTab
                                                                                                             : kKeyboardTab;
  }
  CDeviceTab* tab = m_tabs->FindTab(key);
  if (!tab || !tab->m_pageTabs) return false;
  if (tab->m_bar && tab->m_bar->GetSafeHwnd() && tab->m_bar->m_pDeviceCombo) tab->m_bar->SelectDevice(device, button, 0);
  // The tab's first page is given the device too, even when another page is requested, before the
  // requested page is looked up.
  if (CDeviceVerticalTab* first = tab->m_pageTabs->GetTab(0))
    if (CPageBase* page = first->GetActivePage(); page && page->GetSafeHwnd())
      page->SelectDevice(device, button, flags & 0xFF);
  int index = -1;
  CDeviceVerticalTab* pageTab = tab->m_pageTabs->FindTab(pageKey, &index);
  if (!pageTab) {
    // A topic without a page of its own opens its device's tab on the
    // first page.
    if (pageKey == 0 && device) {
      m_tabs->SelectTabByKey(key);
      tab->m_pageTabs->SelectPageTab(0);
    }
    return false;
  }
  // The page is selected before its tab comes to the front. The active page is fetched after both,
  // so it is the one now showing.
  tab->m_pageTabs->SelectPageTab(index);
  m_tabs->SelectTabByKey(key);
  CPageBase* page = pageTab->GetActivePage();
  if (!page || !page->GetSafeHwnd()) return false;
  page->SelectDevice(device, button, flags & 0xFF);
  return true;
}

// Key 0 means no page. The first tab that holds the key wins, and an unknown key leaves the
// selection as it is.
void CChildView::SelectPageByKey(int key) {
  if (!m_tabs || key == 0) return;
  for (int i = 0; i < m_tabs->GetCount(); ++i) {
    CDeviceTab* tab = m_tabs->GetTab(i);
    int index = -1;
    if (tab->m_pageTabs->FindTab(key, &index)) {
      m_tabs->SelectTab(i);
      tab->m_pageTabs->SelectPageTab(index);
      return;
    }
  }
}

// Looks for page tabs with key 21 in all device tabs. The search goes on after a match, so each
// one is selected and reloaded and the last stays in front.
void CChildView::OnShowMusicLists() {
  if (!m_tabs) return;
  for (int i = 0; i < m_tabs->GetCount(); ++i) {
    CDeviceTab* tab = m_tabs->GetTab(i);
    for (int j = 0; j < tab->m_pageTabs->GetCount(); ++j) {
      CDeviceVerticalTab* pageTab = tab->m_pageTabs->GetTab(j);
      if (pageTab->m_key != 21) continue;
      m_tabs->SelectTab(i);
      tab->m_pageTabs->SelectPageTab(j);
      if (CPageBase* page = pageTab->GetActivePage(); page && page->GetSafeHwnd()) page->Reload();
    }
  }
}

// --- devices --------------------------------------------------------------------------------
void CChildView::SendBarSelChange(CDeviceTab* tab) {
  CDeviceSelectionDlg* bar = tab ? tab->m_bar : nullptr;
  if (!bar || !bar->GetSafeHwnd() || !bar->m_combo.GetSafeHwnd()) return;
  // Setting a combo box selection from code does not raise CBN_SELCHANGE, so the notification is
  // sent by hand. It is sent rather than posted, so the bar has handled it when this returns.
  bar->SendMessage(WM_COMMAND, MAKEWPARAM(bar->m_combo.GetDlgCtrlID(), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(bar->m_combo.GetSafeHwnd()));
}

void CChildView::AddDeviceToTab(CDeviceTab* tab, DeviceHandle handle) {
  CDeviceSelectionDlg* bar = tab->m_bar;
  if (!bar || !bar->GetSafeHwnd()) return;
  bar->AddDevice(handle);
  bar->UpdateSelectionBar();
  // The first entry is selected only when the bar has no current device, so an arrival does not
  // move the user away from the device being edited.
  if (bar->m_combo.GetSafeHwnd() && !bar->GetCurrentDevice() && bar->m_combo.GetCount() > 0) {
    bar->m_combo.SetCurSel(0);
    SendBarSelChange(tab);
  }
}

// Order matters: the tab's own pointer is cleared first, then the bar and every page that has a
// window are told, hidden pages included, and only then is the bar laid out again. If the tab has
// no device after that, the first remaining entry is selected.
void CChildView::TakeDeviceOutOfTab(CDeviceTab* tab, DeviceHandle handle) {
  if (!tab || !tab->m_pageTabs) return;
  if (tab->m_device && tab->m_device->GetHandle() == handle) tab->m_device = nullptr;
  CDeviceSelectionDlg* bar = tab->m_bar;
  if (!bar || !bar->GetSafeHwnd()) return;
  bar->OnDeviceRemoved(handle);
  for (CDeviceVerticalTab* pageTab : tab->m_pageTabs->m_tabs)
    for (CPageBase* page : pageTab->m_pages)
      if (page->GetSafeHwnd()) page->OnDeviceRemoved(handle);
  bar->UpdateSelectionBar();
  if (!tab->m_device && bar->m_combo.GetCount() > 0) {
    bar->m_combo.SetCurSel(0);
    SendBarSelChange(tab);
  }
}

// The indicator page's keyboard controls follow the keyboards (a page of
// its own decides which).
void CChildView::RefreshIndicatorPage() {
  // Key 2 is the indicator page on the tools tab. A null page needs no test of its own, since
  // dynamic_cast of null gives null.
  CDeviceTab* tools = m_tabs ? m_tabs->FindTab(kToolsTab) : nullptr;
  CDeviceVerticalTab* indicator = tools ? tools->m_pageTabs->FindTab(2) : nullptr;
  CPageBase* page = indicator ? indicator->GetActivePage() : nullptr;
  if (auto* options = dynamic_cast<CToolsIndicatorSettings*>(page); options && options->GetSafeHwnd())
    options->UpdateIndicatorVisibility();
}

// An ordinary arrival touches one tab, while display, audio and some receiver arrivals rebuild
// them all.
LRESULT CChildView::OnDeviceArrival(DeviceHandle handle, LONG deviceClass) {
  if (!s_pEventMgr || !m_tabs) return 0;
  IDevice* device = s_pEventMgr->FindDeviceByHandle(handle);
  // Without a tab for the key, one is created at its fixed position and then filled by update. An
  // existing tab only gets the device added to its selection bar, so update does not run for it.
  auto arrive = [&](int key, auto create, auto update) {
    CDeviceTab* tab = m_tabs->FindTab(key);
    if (!tab) {
      tab = create(device, GetDeviceTabInsertPosition(key));
      update(tab);
      return;
    }
    if (tab->m_pageTabs && tab->m_bar && tab->m_bar->GetSafeHwnd()) AddDeviceToTab(tab, handle);
  };
  switch (deviceClass) {
    case kPointingDevice:
      arrive(kMouseTab, [&](IDevice* d, int at) { return CreateMouseTab(d, at); },
             [&](CDeviceTab* tab) {
               if (tab->m_bar && tab->m_bar->GetSafeHwnd()) tab->m_bar->OnSelectionChanged();
               UpdateMousePages(tab, device);
             });
      break;
    case kKeyboardDevice:
      // The model decides where a keyboard goes, so one the event manager cannot find is skipped
      // before its model is read.
      if (!device) break;
      // These keyboards have no tab of their own; they update a page on the tools tab.
      if (IsCommMgrModel(device->GetModelId())) {
        if (CDeviceTab* tools = m_tabs->FindTab(kToolsTab)) UpdateCommMgrPage(tools, device);
      } else if (IsTablixDevice(device)) {
        arrive(kTablixTab, [&](IDevice* d, int at) { return CreateTablixTab(d, at); },
               [&](CDeviceTab* tab) {
                 if (tab->m_bar && tab->m_bar->GetSafeHwnd()) tab->m_bar->OnSelectionChanged();
                 UpdateTablixPages(tab, device);
               });
      } else {
        arrive(kKeyboardTab, [&](IDevice* d, int at) { return CreateKeyboardTab(d, at); },
               [&](CDeviceTab* tab) {
                 BuildKeyboardPages(tab, device);
                 if (tab->m_bar && tab->m_bar->GetSafeHwnd()) tab->m_bar->OnSelectionChanged();
               });
        RefreshIndicatorPage();
      }
      break;
    case kReceiverDevice:
      if (device && device->IsWeaveLevel4()) BuildTats();
      break;
    case kDisplayDevice:
    case kAudioDevice:
      BuildTats();
      break;
  }
  RefreshTooltipsAndDraw();
  return 0;
}

// Takes a device out of its tab, or the whole tab when nothing else needs it. False means that all
// tabs were dropped and a new build is needed before any show again.
bool CChildView::OnDeviceRemoval(DeviceHandle handle, LONG modelAndClass) {
  if (!s_pEventMgr || !m_tabs) return true;
  IDevice* device = s_pEventMgr->FindDeviceByHandle(handle);
  // The class is in the low 16 bits: 0x12340002 gives 0x0002. The model comes from the device
  // itself.
  const LONG deviceClass = modelAndClass & 0xFFFF;
  auto removeOrTakeOut = [&](int key, bool last) {
    CDeviceTab* tab = m_tabs->FindTab(key);
    if (!tab) return;
    if (last) m_tabs->RemoveTab(tab);
    else TakeDeviceOutOfTab(tab, handle);
  };
  bool handled = true;
  switch (deviceClass) {
    case kPointingDevice: {
      // All tabs are dropped if the device still reports itself connected, or if any listed
      // pointing device does not show a buttons page. A device that is no longer found skips these
      // tests.
      bool drop = false;
      if (device) {
        drop = device->IsConnected() != FALSE;
        for (int i = 0; !drop; ++i) {
          IDevice* other = s_pEventMgr->GetDeviceOfClass(kPointingDevice, i);
          if (!other) break;
          auto* pointing = dynamic_cast<IPointingDevice*>(other);
          drop = !pointing || !pointing->GetShowButtonsPage();
        }
      }
      if (drop) {
        DropAllTabs();
        return false;
      }
      // A count below 2 means last, because the departing device is taken as still being in the
      // list.
      removeOrTakeOut(kMouseTab, CountTabDevices(kPointingDevice) < 2);
      break;
    }
    case kKeyboardDevice: {
      // An unknown device, or one that is not a keyboard object, drops all tabs. This also
      // guarantees that device is not null in the code below, which reads its model.
      bool drop = !device || !dynamic_cast<IKeyboardDevice*>(device);
      if (!drop) {
        drop = device->IsConnected() != FALSE;
        for (int i = 0; !drop; ++i) {
          IDevice* other = s_pEventMgr->GetDeviceOfClass(kKeyboardDevice, i);
          if (!other) break;
          drop = other->GetModelId() == 0x2000061;
        }
      }
      if (drop) {
        DropAllTabs();
        return false;
      }
      if (IsCommMgrModel(device->GetModelId())) {
        // Page 25 of the tools tab serves all CommMgr keyboards, so it goes only with the last of
        // them.
        if (CountCommMgrKeyboards() < 2)
          if (CDeviceTab* tools = m_tabs->FindTab(kToolsTab)) tools->RemovePageTabs(25);
        break;
      }
      if (IsTablixDevice(device)) {
        removeOrTakeOut(kTablixTab, CountRemoteViewKeyboards() < 2);
        break;
      }
      removeOrTakeOut(kKeyboardTab, CountTabDevices(kKeyboardDevice) < 2);
      RefreshIndicatorPage();
      break;
    }
    case kDisplayDevice:
      DropAllTabs();
      return false;
  }
  RefreshTooltipsAndDraw();
  return handled;
}

// After tabs came or went: the tooltips name the tabs there are now.
void CChildView::RefreshTooltipsAndDraw() {
  if (!GetSafeHwnd()) return;
  RebuildDeviceTabTooltips();
  // Without a current tab a null strip is passed, which leaves an empty page tooltip control
  // instead of stale tips.
  CDeviceTab* tab = m_tabs ? m_tabs->GetCurrentTab() : nullptr;
  RebuildPageTabTooltips(tab ? tab->m_pageTabs : nullptr);
  Invalidate();
}

// Refreshes the page that is selected in the device's own tab, whether or not that tab is in
// front. False is returned only for a device that cannot be found.
bool CChildView::OnDeviceStatus(DeviceHandle handle, LONG deviceClass) {
  if (!m_tabs) return true;
  IDevice* device = s_pEventMgr ? s_pEventMgr->FindDeviceByHandle(handle) : nullptr;
  if (!device) return false;
  int key = 0;
  if (deviceClass == kPointingDevice) key = kMouseTab;
  else if (deviceClass == kKeyboardDevice) key = IsTablixDevice(device) ? kTablixTab : kKeyboardTab;
  CDeviceTab* tab = key ? m_tabs->FindTab(key) : nullptr;
  if (!tab || !tab->m_pageTabs) return true;
  CDeviceVerticalTab* pageTab = tab->m_pageTabs->GetTab(tab->m_pageTabs->GetCurSel());
  CPageBase* page = pageTab ? pageTab->GetActivePage() : nullptr;
  IDevice* current = page && page->GetSafeHwnd() ? page->GetCurrentDevice() : nullptr;
  // Compares models, not handles, so a status change of another device of the same model refreshes
  // the page too. Sending the selection change again makes the bar go through its usual update.
  if (current && current->GetModelId() == device->GetModelId() && tab->m_bar && tab->m_bar->m_combo.GetSafeHwnd() &&
      tab->m_bar->m_combo.GetCount() > 0)
    SendBarSelChange(tab);
  return true;
}

// --- messages ----------------------------------------------------------------------------------
LRESULT CChildView::OnViewMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case 0x8D1C: return OnDeviceArrival(static_cast<DeviceHandle>(wParam), static_cast<LONG>(lParam));
    case 0x8D1D: return OnDeviceRemoval(static_cast<DeviceHandle>(wParam), static_cast<LONG>(lParam));
    case 0x8D2C: return OnDeviceStatus(static_cast<DeviceHandle>(wParam), static_cast<LONG>(lParam));
    case 0x8D1F: SelectPageByKey(static_cast<int>(wParam)); return 0;
    case 0x8D20: OnCancel(); return 0;
    case 0x8D30: BuildTats(); return 0;
    case 0x8D2F: OnShowMusicLists(); return 0;
    case 0x8D21: {
      if (!m_ready || !m_tabs) return 0;
      // Posts to the page and to its tab's bar, so neither runs while the tabs are being walked.
      // False means there was no page window and the search can go on.
      auto notify = [&](CDeviceTab* tab, CDeviceVerticalTab* pageTab, WPARAM key) {
        CPageBase* page = pageTab->GetActivePage();
        if (!page || !page->GetSafeHwnd()) return false;
        page->PostMessage(0x8D21, key, lParam);
        if (tab->m_bar && tab->m_bar->GetSafeHwnd()) tab->m_bar->PostMessage(0x8D21, key, lParam);
        return true;
      };
      for (int i = 0; i < m_tabs->GetCount(); ++i) {
        CDeviceTab* tab = m_tabs->GetTab(i);
        for (CDeviceVerticalTab* pageTab : tab->m_pageTabs->m_tabs) {
          // A nonzero key goes to the first matching page that has a window, then the search ends.
          // Key 0 goes to all page tabs with key 15, 11 or 6.
          if (wParam != 0 && pageTab->m_key == static_cast<int>(wParam)) {
            if (notify(tab, pageTab, wParam)) return 0;
          } else if (wParam == 0 && (pageTab->m_key == 15 || pageTab->m_key == 11 || pageTab->m_key == 6)) {
            notify(tab, pageTab, 0);
          }
        }
      }
      return 0;
    }
    case 0x8D22:
    case 0x8D23: {
      CDeviceTab* tab = m_tabs ? m_tabs->GetCurrentTab() : nullptr;
      CDeviceVerticalTab* pageTab = tab ? tab->m_pageTabs->GetTab(tab->m_pageTabs->GetCurSel()) : nullptr;
      // Leaving on an empty list is needed: the clamp below would otherwise have an upper bound of
      // -1 under a lower bound of 0.
      if (!pageTab || pageTab->m_pages.empty()) return 0;
      const int count = static_cast<int>(pageTab->m_pages.size());
      // 0x8D22 steps forward and 0x8D23 back, without wrapping: with three pages, a step forward
      // from 2 stays at 2.
      pageTab->m_currentPage = std::clamp(pageTab->m_currentPage + (message == 0x8D22 ? 1 : -1), 0, count - 1);
      Invalidate();
      return 0;
    }
    case 0x8D24:
    case 0x8D26:
    case 0x8D27:
    case 0x8D2A:
    case 0x8D2B: {
      if (!m_tabs) return 0;
      for (int i = 0; i < m_tabs->GetCount(); ++i)
        for (CDeviceVerticalTab* pageTab : m_tabs->GetTab(i)->m_pageTabs->m_tabs) {
          // 0x8D24 goes to all pages that have a window; the other messages here concern just the
          // active page of each page tab.
          if (message == 0x8D24) {
            for (CPageBase* page : pageTab->m_pages)
              if (page->GetSafeHwnd()) page->PostMessage(0x8D24, wParam, 0);
            continue;
          }
          CPageBase* page = pageTab->GetActivePage();
          if (!page || !page->GetSafeHwnd()) continue;
          if (message == 0x8D26 || message == 0x8D27) {
            if (pageTab->m_key == 10) page->PostMessage(message, wParam, 0);
          } else if (reinterpret_cast<WPARAM>(page) != wParam && page->m_pProgramCombo) {
            // For the two remaining messages wParam is compared with the page's address, so the
            // page it names is passed over. Others with a program combo are only flagged, not
            // told.
            page->m_programsChanged = 1;
          }
        }
      return 0;
    }
  }
  return 0;
}

// --- tooltips, mouse and keyboard ----------------------------------------------------------------
namespace {

// Registers a rectangle of the view, not a child window, as a tool. The control does not subclass
// the view, so the tips depend on PreTranslateMessage relaying the mouse messages. The rectangle
// is copied, which is why tips are rebuilt when tabs change.
void AddRectTool(CToolTipCtrl* tips, HWND view, UINT_PTR id, const RECT& rect, const CString& text) {
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = 0;
  tool.hwnd = view;
  tool.uId = id;
  tool.rect = rect;
  tool.lpszText = const_cast<wchar_t*>(text.GetString());
  ::SendMessageW(tips->GetSafeHwnd(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace

// Starts from a new, empty control instead of removing old tools one by one. The page key serves
// as tool id, so SetPageTabTip can find it again.
void CChildView::RebuildPageTabTooltips(CVerticalTabControl* strip) {
  if (!GetSafeHwnd()) return;
  m_pageTips = std::make_unique<CToolTipCtrl>();
  m_pageTips->Create(this);
  if (!strip) return;
  for (CDeviceVerticalTab* pageTab : strip->m_tabs)
    if (!pageTab->m_tooltip.IsEmpty()) AddRectTool(m_pageTips.get(), m_hWnd, pageTab->m_key, pageTab->m_rect, pageTab->m_tooltip);
}

// The control finds the tool by window and id together, so both must match what AddRectTool
// registered. A tab that had no tooltip text at the last rebuild has no tool to update.
void CChildView::SetPageTabTip(int key, const CString& text) {
  if (!m_pageTips || !m_pageTips->GetSafeHwnd()) return;
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = m_hWnd;
  tool.uId = static_cast<UINT_PTR>(key);
  tool.lpszText = const_cast<wchar_t*>(text.GetString());
  ::SendMessageW(m_pageTips->GetSafeHwnd(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void CChildView::RebuildDeviceTabTooltips() {
  if (!GetSafeHwnd()) return;
  m_deviceTips = std::make_unique<CToolTipCtrl>();
  m_deviceTips->Create(this);
  if (!m_tabs) return;
  for (CDeviceTab* tab : m_tabs->m_tabs)
    if (!tab->m_tooltip.IsEmpty()) AddRectTool(m_deviceTips.get(), m_hWnd, tab->m_key, tab->m_rect, tab->m_tooltip);
}

// Shows the hand over any device tab and over the page tabs of the current device tab; page tabs
// of the others are not on screen and are not tested.
void CChildView::OnMouseMove(UINT, CPoint point) {
  bool over = false;
  if (m_tabs) {
    for (CDeviceTab* tab : m_tabs->m_tabs) over = over || ::PtInRect(&tab->m_rect, point);
    if (CDeviceTab* tab = m_tabs->GetCurrentTab())
      for (CDeviceVerticalTab* pageTab : tab->m_pageTabs->m_tabs) over = over || ::PtInRect(&pageTab->m_rect, point);
  }
  m_hover = over;
  ::SetCursor(over ? m_hand : m_arrow);
  Default();
}

// Device tabs are tested before page tabs, and the search stops after a hit, because the selection
// changes which page tabs belong on screen.
void CChildView::OnLButtonDown(UINT, CPoint point) {
  if (m_tabs) {
    for (int i = 0; i < m_tabs->GetCount(); ++i)
      if (::PtInRect(&m_tabs->GetTab(i)->m_rect, point)) {
        m_tabs->SelectTab(i);
        return (void)Default();
      }
    if (CDeviceTab* tab = m_tabs->GetCurrentTab())
      for (int j = 0; j < tab->m_pageTabs->GetCount(); ++j)
        if (::PtInRect(&tab->m_pageTabs->GetTab(j)->m_rect, point)) {
          tab->m_pageTabs->SelectPageTab(j);
          return (void)Default();
        }
  }
  Default();
}

// Hands the focus on to the current page, unless a strip mark is set: then the view itself keeps
// it so the arrow keys move along the strip.
void CChildView::OnSetFocus(CWnd*) {
  if (!m_deviceStripMark && !m_pageStripMark)
    if (CPageBase* page = GetCurrentPage(); page && page->GetSafeHwnd()) {
      page->SetFocus();
      return;
    }
  Default();
}

// Losing the focus ends strip navigation, so both marks go and the repaint removes them from view.
void CChildView::OnKillFocus(CWnd*) {
  m_deviceStripMark = m_pageStripMark = false;
  Invalidate();
  Default();
}

void CChildView::StepPageTab(int delta) {
  CDeviceTab* tab = m_tabs ? m_tabs->GetCurrentTab() : nullptr;
  const int count = tab ? tab->m_pageTabs->GetCount() : 0;
  if (count == 0) return;
  // Wraps in both directions. The remainder of a negative number is negative in C++, hence the
  // added count: with four pages, going back from 0 gives (-1 + 4) % 4 = 3.
  tab->m_pageTabs->SelectPageTab(((tab->m_pageTabs->GetCurSel() + delta) % count + count) % count);
}

// Sets exactly one of the two marks; while one is set, PreTranslateMessage reads keys as movement
// on that strip.
void CChildView::MarkStrip(bool deviceStrip) {
  // Marked first: with a mark set the view keeps the focus it takes.
  m_deviceStripMark = deviceStrip;
  m_pageStripMark = !deviceStrip;
  if (::GetFocus() != m_hWnd) SetFocus();
  Invalidate();
}

void CChildView::FocusButton(UINT id) {
  if (HWND button = ::GetDlgItem(m_hWnd, id)) ::SetFocus(button);
}

// Handles the Tab order by hand: device strip, selection bar, page strip, page, OK, Cancel, Apply
// and back to the device strip, with Shift reversing it. Tab keys inside a page or the bar are
// left to the base class.
BOOL CChildView::PreTranslateMessage(MSG* msg) {
  for (CToolTipCtrl* tips : {m_pageTips.get(), m_deviceTips.get()})
    if (tips && tips->GetSafeHwnd()) tips->RelayEvent(msg);
  if (msg->message != WM_KEYDOWN) return CWnd::PreTranslateMessage(msg);
  const WPARAM key = msg->wParam;
  const bool shift = ::GetKeyState(VK_SHIFT) < 0, control = ::GetKeyState(VK_CONTROL) < 0;
  CDeviceTab* tab = m_tabs ? m_tabs->GetCurrentTab() : nullptr;
  CVerticalTabControl* strip = tab ? tab->m_pageTabs : nullptr;
  const int deviceCount = m_tabs ? m_tabs->GetCount() : 0, pageCount = strip ? strip->GetCount() : 0;
  const HWND focus = ::GetFocus();
  // Stays 0 unless the focus is on a direct child of the view, so controls inside a page are not
  // mistaken for the three buttons.
  const int focusId = focus && ::GetParent(focus) == m_hWnd ? ::GetDlgCtrlID(focus) : 0;
  // The bar is a stop only when it has at least two devices to choose from. Otherwise the caller
  // goes on to the next strip.
  auto barTakesFocus = [&] {
    CDeviceSelectionDlg* bar = tab ? tab->m_bar : nullptr;
    if (!bar || !bar->GetSafeHwnd() || bar->GetDeviceCount() < 2) return false;
    m_deviceStripMark = m_pageStripMark = false;
    bar->GetDlgItem(bar->m_firstTabStop) ? (void)::SetFocus(bar->GetDlgItem(bar->m_firstTabStop)) : (void)0;
    Invalidate();
    return true;
  };
  // Posted, not called directly, because OnCancel destroys the tabs and with them possibly the
  // window this key was meant for.
  if (key == VK_ESCAPE || key == VK_CANCEL) {
    PostMessage(WM_COMMAND, 5, 0);
    return TRUE;
  }
  // Tested before the marks, so Ctrl+Tab changes pages wherever the focus is.
  if (key == VK_TAB && control) {
    StepPageTab(shift ? -1 : 1);
    return TRUE;
  }
  if (m_deviceStripMark || m_pageStripMark) {
    const bool device = m_deviceStripMark;
    switch (key) {
      case VK_TAB:
        if (!shift) {
          if (device) {
            if (!barTakesFocus()) MarkStrip(false);
          } else {
            m_deviceStripMark = m_pageStripMark = false;
            if (CPageBase* page = GetCurrentPage(); page && page->GetSafeHwnd()) {
              HWND first = page->GetDlgItem(page->m_firstTabStop);
              if (first) ::SetFocus(first);
              else page->SetFocus();
            }
            Invalidate();
          }
        } else if (device) {
          // The marks are cleared before the focus moves, so the view no longer counts a strip as
          // active.
          m_deviceStripMark = m_pageStripMark = false;
          FocusButton(kApplyButton);
          Invalidate();
        } else if (!barTakesFocus()) {
          MarkStrip(true);
        }
        return TRUE;
      case VK_RIGHT:
      case VK_DOWN:
        // On the device strip, right means a lower index: with three tabs, right from 0 gives (0 -
        // 1 + 3) % 3 = 2. The page strip runs the usual way, so down raises the index.
        if (device && deviceCount) m_tabs->SelectTab((m_tabs->GetCurSel() - 1 + deviceCount) % deviceCount);
        else if (!device && pageCount) strip->SelectPageTab((strip->GetCurSel() + 1) % pageCount);
        MarkStrip(device);  // the selection moved the focus to the page
        return TRUE;
      case VK_LEFT:
      case VK_UP:
        if (device && deviceCount) m_tabs->SelectTab((m_tabs->GetCurSel() + 1) % deviceCount);
        else if (!device && pageCount) strip->SelectPageTab((strip->GetCurSel() - 1 + pageCount) % pageCount);
        MarkStrip(device);  // the selection moved the focus to the page
        return TRUE;
      case VK_HOME:
        // Home follows the same reversed order: the highest index on the device strip, index 0 on
        // the page strip.
        if (device && deviceCount) m_tabs->SelectTab(deviceCount - 1);
        else if (!device && pageCount) strip->SelectPageTab(0);
        MarkStrip(device);  // the selection moved the focus to the page
        return TRUE;
      case VK_END:
        if (device && deviceCount) m_tabs->SelectTab(0);
        else if (!device && pageCount) strip->SelectPageTab(pageCount - 1);
        MarkStrip(device);  // the selection moved the focus to the page
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
  }
  if (key == VK_TAB) {
    if (!shift) {
      if (focusId == kApplyButton) MarkStrip(true);
      else if (focusId == kOkButton) FocusButton(kCancelButton);
      else if (focusId == kCancelButton) FocusButton(kApplyButton);
      else return CWnd::PreTranslateMessage(msg);
    } else {
      if (focusId == kApplyButton) FocusButton(kCancelButton);
      else if (focusId == kCancelButton) FocusButton(kOkButton);
      else if (focusId == kOkButton) {
        // Shift+Tab from OK enters the page at its end, so it starts with the last tab stop, or
        // with the page itself if that control does not exist.
        if (CPageBase* page = GetCurrentPage(); page && page->GetSafeHwnd()) {
          HWND last = page->GetDlgItem(page->m_lastTabStop);
          if (last) ::SetFocus(last);
          else page->SetFocus();
        }
      } else {
        return CWnd::PreTranslateMessage(msg);
      }
    }
    return TRUE;
  }
  if (key == VK_RETURN && focus) {
    // The low style byte holds the button type, where 0 is a plain push button. Enter on one of
    // the view's own buttons posts its id as a command, as a click would.
    const DWORD style = static_cast<DWORD>(::GetWindowLongW(focus, GWL_STYLE)) & 0xFF;
    if ((style == 0 || (style & BS_DEFPUSHBUTTON)) && ::GetParent(focus) == m_hWnd) {
      PostMessage(WM_COMMAND, ::GetDlgCtrlID(focus), 0);
      return TRUE;
    }
  }
  return CWnd::PreTranslateMessage(msg);
}

}  // namespace ornui
