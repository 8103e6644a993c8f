/*
 * Runs the three bars around the page area: navigation with the logo, the bottom buttons, and the
 * left column with the profile box, page buttons and battery and link pictures. Controls are
 * attached in DoDataExchange, which the initialisation code triggers through UpdateData, so code
 * that can run earlier checks for a window handle first. Clicks and selections are passed on to
 * the main frame, found through AfxGetMainWnd; the column in turn reads profiles, texts and the
 * current device from it. The profile box keeps its special entries behind the profiles, and the
 * searching, counting and renaming code depends on that order.
 */
#include "FrameBars.h"

#include <algorithm>
#include <cwctype>

#include "BatteryStatus.h"
#include "MainFrame.h"
#include "PageFunctions.h"
#include "resource.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CTarvNavigationBar, CDialogBar)
IMPLEMENT_DYNAMIC(CTarvBottomPanel, CDialogBar)
IMPLEMENT_DYNCREATE(TarvLeftPane, CPageBaseFormView)

namespace {

// A control of the dialog attached to its object once.
void AttachControl(CWnd& control, int id, CWnd* parent) {
  // DoDataExchange runs at every UpdateData, but an object that already has a window must not be
  // subclassed again.
  if (!control.GetSafeHwnd()) control.SubclassDlgItem(static_cast<UINT>(id), parent);
}

void FillColour(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// Glass shows through black; without composition the tile is stretched.
void PaintBarBackground(HDC dc, HWND bar, const CDwmHelper& dwm, CImgHolder& tile) {
  RECT client;
  GetClientRect(bar, &client);
  // Black pixels have zero alpha for the desktop compositor, which is why a plain fill is enough
  // on glass.
  if (dwm.IsCompositionEnabled())
    FillColour(dc, client, 0);
  else
    tile.Draw(dc, client);
}

}  // namespace

// ---------------------------------------------------------------------------
// Navigation bar.
BEGIN_MESSAGE_MAP(CTarvNavigationBar, CDialogBar)
  ON_MESSAGE(WM_INITDIALOG, OnInitDialog)
  ON_WM_SIZE()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CTarvNavigationBar::CTarvNavigationBar() {
  m_headerTile.Load(GetImageFilePath(L"header_tile.png"));
  cPicture::Initialize();
}

CTarvNavigationBar::~CTarvNavigationBar() {
  // The picture has to go before DeInitialize; left to the member's own destruction, it would
  // outlive the library it was loaded with.
  m_logo.reset();
  cPicture::DeInitialize();
  m_dwm.Unload();
}

// No values are exchanged in either direction; the call only ties the objects to their controls.
void CTarvNavigationBar::DoDataExchange(CDataExchange*) {
  AttachControl(m_back, IDC_BACK, this);
  AttachControl(m_next, IDC_NEXT, this);
  AttachControl(m_home, IDC_HOME, this);
  AttachControl(m_breadcrumb, IDC_BREADCRUMB, this);
}

LRESULT CTarvNavigationBar::OnInitDialog(WPARAM, LPARAM) {
  // This handler takes the place of the base class's one for the message, so default processing
  // and the attaching of controls are both done here, in that order.
  const LRESULT result = Default();
  if (!UpdateData(FALSE)) TraceDebugString(L"Warning: UpdateData failed during dialog init.\n");
  m_dwm.Load();
  // The default name stands unless the frame has a text for the logo, which lets each language
  // bring its own picture.
  m_logoFile = L"logo_enu_white.png";
  if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) {
    std::wstring named;
    if (frame->GetString(L"IDS_LOGO_FILE", named)) m_logoFile = named;
  }
  if (!m_logo) m_logo = std::make_unique<cPicture>(CStdStr<wchar_t>(GetImageFilePath(m_logoFile).c_str()));
  const struct {
    COpaqueButton* button;
    const wchar_t* name;
  } kButtons[] = {{&m_back, L"back"}, {&m_next, L"forward"}, {&m_home, L"home"}};
  for (const auto& b : kButtons) {
    // For the second button the stem is "btn_nav_forward_", giving "btn_nav_forward_normal.png"
    // and three more files, one per button state.
    const std::wstring stem = std::wstring(L"btn_nav_") + b.name + L"_";
    b.button->SetImages(GetImageFilePath(stem + L"normal.png"), GetImageFilePath(stem + L"pressed.png"),
                        GetImageFilePath(stem + L"over.png"), GetImageFilePath(stem + L"disabled.png"));
  }
  // A margin of -1 extends the glass over the whole window rather than along one edge.
  if (m_dwm.IsCompositionEnabled()) m_dwm.ExtendFrameIntoClientArea(m_hWnd, MARGINS{-1, 0, 0, 0});
  return result;
}

void CTarvNavigationBar::OnSize(UINT type, int width, int height) {
  Default();
  (void)width;
  (void)height;
  if (!IsWindowVisible()) return;
  if (type == SIZE_MAXIMIZED) Invalidate(TRUE);
  // The logo's old place is marked before m_logoRect changes; otherwise a trace of it could stay
  // behind when the bar grows.
  InvalidateRect(&m_logoRect, FALSE);
  RECT client;
  GetClientRect(&client);
  // In a client area of 1000 by 60 the breadcrumb starts at 201, 10, is 720 wide and 40 high, and
  // so ends at 921.
  if (m_breadcrumb.GetSafeHwnd())
    m_breadcrumb.MoveWindow(201, client.top + 10, client.right - client.left - 280, client.bottom - client.top - 20,
                            FALSE);
  if (m_logo && m_logo->isValid()) {
    // Full height and flush right: a logo 150 wide in a bar of 1000 gets left = 850. OnEraseBkgnd
    // draws from this rectangle.
    m_logoRect = client;
    m_logoRect.left = client.right - m_logo->GetWidth();
    InvalidateRect(&m_logoRect, TRUE);
  }
}

BOOL CTarvNavigationBar::OnEraseBkgnd(CDC* dc) {
  RECT crumb{};
  if (m_breadcrumb.GetSafeHwnd()) {
    m_breadcrumb.GetWindowRect(&crumb);
    ScreenToClient(&crumb);
  }
  // The band runs from the breadcrumb's right edge to the logo's right edge and stops one pixel
  // above the bottom, so the background still paints that last row.
  RECT band = m_logoRect;
  band.left = crumb.right;
  band.bottom -= 1;
  CRgn crumbRegion, bandRegion, clip;
  crumbRegion.CreateRectRgnIndirect(&crumb);
  bandRegion.CreateRectRgnIndirect(&band);
  RECT client;
  GetClientRect(&client);
  clip.CreateRectRgnIndirect(&client);
  // Breadcrumb and band are cut out of the area before the background is painted, which keeps the
  // fill from flashing over them.
  clip.CombineRgn(&clip, &crumbRegion, RGN_DIFF);
  clip.CombineRgn(&clip, &bandRegion, RGN_DIFF);
  ::SelectClipRgn(*dc, clip);
  PaintBarBackground(*dc, m_hWnd, m_dwm, m_headerTile);
  ::ExtSelectClipRgn(*dc, bandRegion, RGN_OR);
  // With the band added back, the clip is everything but the breadcrumb, so even a wide logo
  // cannot draw over it. The clip is lifted afterwards because the device context belongs to the
  // caller.
  if (m_logo) m_logo->render(*dc, m_logoRect.left, m_logoRect.top);
  ::SelectClipRgn(*dc, nullptr);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Bottom panel.
BEGIN_MESSAGE_MAP(CTarvBottomPanel, CDialogBar)
  ON_MESSAGE(WM_INITDIALOG, OnInitDialog)
  ON_WM_SIZE()
  ON_WM_ERASEBKGND()
  ON_BN_CLICKED(IDC_OK, OnOk)
  ON_BN_CLICKED(IDC_CANCEL, OnCancel)
  ON_BN_CLICKED(IDC_APPLY, OnApply)
END_MESSAGE_MAP()

CTarvBottomPanel::CTarvBottomPanel() { m_headerTile.Load(GetImageFilePath(L"header_tile.png")); }

CTarvBottomPanel::~CTarvBottomPanel() { m_dwm.Unload(); }

void CTarvBottomPanel::DoDataExchange(CDataExchange*) {
  AttachControl(m_apply, IDC_APPLY, this);
  AttachControl(m_ok, IDC_OK, this);
  AttachControl(m_cancel, IDC_CANCEL, this);
}

LRESULT CTarvBottomPanel::OnInitDialog(WPARAM, LPARAM) {
  const LRESULT result = Default();
  if (!UpdateData(FALSE)) TraceDebugString(L"Warning: UpdateData failed during dialog init.\n");
  m_dwm.Load();
  if (m_dwm.IsCompositionEnabled()) m_dwm.ExtendFrameIntoClientArea(m_hWnd, MARGINS{-1, 0, 0, 0});
  for (CSquareButton* button : {&m_apply, &m_ok, &m_cancel}) button->LoadStandardImages();
  for (CSquareButton* button : {&m_apply, &m_ok, &m_cancel}) button->ClearDefaultFlag();
  // Save and cancel take their captions from the frame; the OK button keeps the one it was laid
  // out with.
  if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) {
    if (m_apply.GetSafeHwnd()) m_apply.SetWindowText(frame->GetSaveText().c_str());
    if (m_cancel.GetSafeHwnd()) m_cancel.SetWindowText(frame->GetCancelText().c_str());
  }
  return result;
}

void CTarvBottomPanel::OnSize(UINT, int, int) {
  Default();
  LayOutButtons();
}

void CTarvBottomPanel::LayOutButtons() {
  if (!GetSafeHwnd() || !IsWindowVisible()) return;
  RECT client;
  GetClientRect(&client);
  // Buttons are placed from the right edge inwards, with hidden ones skipped so that no gap is
  // left. With a right edge of 800 and caption widths 80, 70 and 60, they start at 710, 630 and
  // 560; without the middle one, the last starts at 640.
  int x = client.right;
  for (CSquareButton* button : {&m_apply, &m_cancel, &m_ok}) {
    if (!button->GetSafeHwnd() || !button->IsWindowVisible()) continue;
    RECT rect;
    button->GetWindowRect(&rect);
    const int width = button->CaptionWidth(), height = rect.bottom - rect.top;
    button->MoveWindow(x - (width + 10), 5, width, height, TRUE);
    x -= width + 10;
  }
  Invalidate(FALSE);
}

BOOL CTarvBottomPanel::OnEraseBkgnd(CDC* dc) {
  PaintBarBackground(*dc, m_hWnd, m_dwm, m_headerTile);
  return TRUE;
}

void CTarvBottomPanel::OnOk() {
  auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  if (!frame) return;
  // On the landing page there is nothing to save yet: OK opens the selected item and the window
  // stays.
  if (frame->Splitter().GetCurrentViewId() == frame->GetPageViewId(kLandingPage)) {
    frame->OpenLandingSelection();
    return;
  }
  CWaitCursor wait;
  // A profile that could not be written keeps the window open.
  if (!frame->OnApply()) return;
  // The window vanishes at once, but the real close waits for the timer, since a modal dialog may
  // still be running.
  frame->ShowWindow(SW_HIDE);
  SetTimer(kCloseTimer, s_closeDelay, OnCloseTimer);
}

void CALLBACK CTarvBottomPanel::OnCloseTimer(HWND window, UINT, UINT_PTR id, DWORD) {
  CWaitCursor wait;
  // Closed once no modal dialog of the frame is open any more.
  auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  // Returning without KillTimer leaves the timer running, so the test is repeated at the next
  // tick. It is stopped just before the message is posted, so that only one close request goes
  // out.
  if (!frame || !frame->GetSafeHwnd() || frame->GetActiveDialog()) return;
  ::KillTimer(window, id);
  frame->PostMessage(WM_CLOSE, 0, 0);
}

void CTarvBottomPanel::OnCancel() {
  auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  if (!frame) return;
  // Settings already taking effect on the device are put back before the close is posted.
  frame->RevertLiveSettings();
  frame->PostMessage(WM_CLOSE, 0, 0);
}

void CTarvBottomPanel::OnApply() {
  // The result is not needed here: the window stays open whether or not the profile was written.
  if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) frame->OnApply();
}

// ---------------------------------------------------------------------------
// Left pane.
namespace {

CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

// Letters A to Z in either case, nothing else folded.
bool SameAsciiCase(const std::wstring& a, const std::wstring& b) {
  // The outcome does not depend on the locale: "Game" equals "GAME", but "é" and "É" stay
  // different.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'a' && x <= L'z') x = static_cast<wchar_t>(x - 32);
    if (y >= L'a' && y <= L'z') y = static_cast<wchar_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// The page buttons share one template handler and differ only in the frame method given as its
// argument. The status message is the same one the device list registers with the driver.
BEGIN_MESSAGE_MAP(TarvLeftPane, CPageBaseFormView)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_SETFOCUS()
  ON_WM_CTLCOLOR()
  ON_CONTROL(CBN_SELCHANGE, IDC_PROFILE_COMBO, OnProfileSelChange)
  ON_BN_CLICKED(IDC_BUTTON_ASSIGNMENTS, OnPageButton<&CMainFrame::OnButtonAssignments>)
  ON_BN_CLICKED(IDC_OVERVIEW, OnPageButton<&CMainFrame::OnOverview>)
  ON_BN_CLICKED(IDC_POINTER_SPEED, OnPageButton<&CMainFrame::OnPointerSpeed>)
  ON_BN_CLICKED(IDC_PROFILE_BASICS, OnPageButton<&CMainFrame::OnProfileBasics>)
  ON_BN_CLICKED(IDC_ADVANCED_CUSTOMIZATION, OnPageButton<&CMainFrame::OnAdvancedCustomization>)
  ON_BN_CLICKED(IDC_BATTERY, OnPageButton<&CMainFrame::OnBattery>)
  ON_BN_CLICKED(IDC_PROFILE_VAULT, OnPageButton<&CMainFrame::OnProfileMgr>)
  ON_BN_CLICKED(IDC_MACRO_MANAGER, OnPageButton<&CMainFrame::OnMacroManager>)
  ON_BN_CLICKED(IDC_PRODUCT_OPTIONS, OnPageButton<&CMainFrame::OnProductOptions>)
  ON_BN_CLICKED(IDC_VELMARIS_OPTIONS, OnPageButton<&CMainFrame::OnProgramOptions>)
  ON_BN_CLICKED(1008, OnNothing)
  ON_MESSAGE(kDeviceStatusMessage, UpdateDeviceStatus)
END_MESSAGE_MAP()

namespace {

// A COLORREF holds blue, green and red from the high byte down, so this is red 0x7F, green 0x1D,
// blue 0x21: a dark red.
constexpr COLORREF kPaneColour = 0x211D7F;
// The page buttons in the order of their set-up, with their icons.
const struct {
  // Entry i describes m_pageButtons[i] throughout, so the order here may change only as a whole. A
  // null icon leaves the button with text alone.
  int id;
  const wchar_t* icon;
} kPageButtons[10] = {{IDC_OVERVIEW, L"icon_overview.png"},
                      {IDC_BUTTON_ASSIGNMENTS, L"icon_buttons.png"},
                      {IDC_POINTER_SPEED, L"icon_pointer.png"},
                      {IDC_PROFILE_BASICS, L"icon_basics.png"},
                      {IDC_ADVANCED_CUSTOMIZATION, L"icon_scrolling.png"},
                      {IDC_BATTERY, L"icon_battery.png"},
                      {IDC_PROFILE_VAULT, L"icon_profilevault.png"},
                      {IDC_MACRO_MANAGER, L"icon_macromanager.png"},
                      {IDC_PRODUCT_OPTIONS, nullptr},
                      {IDC_VELMARIS_OPTIONS, nullptr}};

}  // namespace

TarvLeftPane::TarvLeftPane() : CPageBaseFormView(IDD_LEFT_PANE) {
  m_texture.Load(GetImageFilePath(L"background_texture1.png"));
}

// The region is a bare handle made by CaptureButtonBackgrounds and is owned by the pane, so it is
// deleted by hand.
TarvLeftPane::~TarvLeftPane() {
  if (m_childRegion) DeleteObject(m_childRegion);
  m_controlBrush.DeleteObject();
}

int TarvLeftPane::OnCreate(LPCREATESTRUCTW) {
  // An answer of -1 makes Windows give up creating the pane.
  if (Default() == -1) return -1;
  m_controlBrush.CreateSolidBrush(0x4B4D44);
  // At WM_CREATE the dialog's controls do not exist yet; colours, font and icons are given to the
  // objects, which get their windows later in DoDataExchange.
  for (int i = 0; i < 10; ++i) {
    CHyperButtonEx& button = m_pageButtons[i];
    button.SetNormalColor(0xFFFFFF);
    button.SetHoverColor(0x0080FF);
    button.SetFont(L"Verdana", 12, 100);
    if (kPageButtons[i].icon) button.SetImage(GetImageFilePath(kPageButtons[i].icon));
  }
  // The profile box is not attached yet: the frame fills it when it
  // navigates.
  return 0;
}

void TarvLeftPane::DoDataExchange(CDataExchange*) {
  AttachControl(m_profileBox, IDC_PROFILE_COMBO, this);
  for (int i = 0; i < 10; ++i) AttachControl(m_pageButtons[i], kPageButtons[i].id, this);
  AttachControl(m_linkPicture, IDC_LINK_PICTURE, this);
  AttachControl(m_batteryPicture, IDC_BATTERY_PICTURE, this);
}

// Looks the button up by control id and answers null for an id outside the table.
CHyperButtonEx* TarvLeftPane::PageButton(int id) {
  for (int i = 0; i < 10; ++i)
    if (kPageButtons[i].id == id) return &m_pageButtons[i];
  return nullptr;
}

// A click arriving while the main window is not the frame is dropped, so the frame methods need no
// such check.
template <void (CMainFrame::*Handler)()>
void TarvLeftPane::OnPageButton() {
  CMainFrame* frame = Frame();
  if (!frame) return;
  (frame->*Handler)();
  // The program options page opens without a device too; the controls that need one are then
  // hidden. For the other handlers the first half of the test is false.
  if (Handler == &CMainFrame::OnProgramOptions && !frame->GetCurrentDevice()) ShowDeviceControls(false);
}

void TarvLeftPane::OnInitialUpdate() {
  // The framework may call this again for the same view; once m_initialised is set, nothing is
  // repeated.
  if (m_initialised) return;
  // The controls are attached before the layout gives them their fonts.
  UpdateData(FALSE);
  CPageBaseFormView::OnInitialUpdate();
  // The pictures only show the device's state.
  m_batteryPicture.EnableWindow(FALSE);
  m_linkPicture.EnableWindow(FALSE);
  LoadTexts();
  // Zero stands for no particular event and makes the handler refresh both pictures.
  UpdateDeviceStatus(0, 0);
}

void TarvLeftPane::LoadTexts() {
  CMainFrame* frame = Frame();
  if (!frame) return;
  const struct {
    std::wstring* text;
    const wchar_t* key;
  } kTexts[] = {{&m_separatorText, L"IDS_PROFILE_COMBO_SEPARATOR"},
                {&m_createNewText, L"IDS_CREATE_NEW_PROFILE"},
                {&m_welcomeText, L"IDS_WELCOME"},
                {&m_profileCaption, L"IDS_PROFILE_CAPTION"}};
  // Only texts still empty are fetched, so calling this again keeps what was loaded.
  for (const auto& t : kTexts)
    if (t.text->empty()) frame->GetString(t.key, *t.text);
  // Each page button's text (as laid out) names its page in the frame.
  static const struct {
    int button;
    int index;  // page kind - 1; 10: the macro manager
    const wchar_t* byDefault;
  } kButtons[] = {{IDC_BUTTON_ASSIGNMENTS, 1, L"Button Assignments"},
                  {IDC_OVERVIEW, 0, L"Overview"},
                  {IDC_POINTER_SPEED, 2, L"Pointer Speed"},
                  {IDC_PROFILE_BASICS, 3, L"Profile Basics"},
                  {IDC_ADVANCED_CUSTOMIZATION, 4, L"Advanced Customization"},
                  {IDC_BATTERY, 9, L"Battery"},
                  {IDC_PROFILE_VAULT, 7, L"Profile Vault"},
                  {IDC_MACRO_MANAGER, 10, L"Macro Manager"},
                  {IDC_PRODUCT_OPTIONS, 5, L"Product Options"},
                  {IDC_VELMARIS_OPTIONS, 6, L"Velmaris Options"}};
  // A caption is cut at 127 characters by the buffer; an empty or missing one gives way to the
  // default name.
  for (const auto& b : kButtons) {
    wchar_t text[128] = {};
    ::GetDlgItemTextW(m_hWnd, b.button, text, 128);
    frame->SetPageName(b.index, text[0] ? text : b.byDefault);
  }
}

// Answers an empty text for a missing box or an index out of range, including the -1 of a box
// without a selection.
std::wstring TarvLeftPane::EntryText(int index) {
  HWND box = ProfileBox();
  const LRESULT length = box ? ::SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0) : CB_ERR;
  if (length == CB_ERR) return {};
  // The length from the box leaves out the terminating null it writes, hence one character more
  // here and the resize afterwards.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// Gives the first match, with ASCII letters compared regardless of case, or -1. The two special
// entries are searched as well.
int TarvLeftPane::FindEntry(const std::wstring& name) {
  HWND box = ProfileBox();
  const int count = box ? static_cast<int>(::SendMessageW(box, CB_GETCOUNT, 0, 0)) : 0;
  for (int i = 0; i < count; ++i)
    if (SameAsciiCase(EntryText(i), name)) return i;
  return -1;
}

void TarvLeftPane::FillProfileCombo(const std::wstring& name) {
  HWND box = ProfileBox();
  CMainFrame* frame = Frame();
  if (!box || !frame) return;
  const std::vector<std::wstring> names = frame->GetProfileNames();
  // The name given comes first, then the frame's current profile, then "General"; if the box holds
  // none of these, its first entry is selected.
  std::wstring wanted = name;
  if (wanted.empty()) wanted = frame->GetCurrentProfileName();
  if (wanted.empty()) wanted = L"General";
  ::SendMessageW(box, CB_RESETCONTENT, 0, 0);
  // CB_ADDSTRING follows the box's sort style, while CB_INSERTSTRING at -1 appends without
  // sorting. That is what puts the separator and the create-new entry last; without profiles there
  // is no separator.
  for (const std::wstring& n : names) ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
  if (::SendMessageW(box, CB_GETCOUNT, 0, 0) > 0)
    ::SendMessageW(box, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(m_separatorText.c_str()));
  ::SendMessageW(box, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(m_createNewText.c_str()));
  const int found = FindEntry(wanted);
  ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(found < 0 ? 0 : found), 0);
  // Every entry shows at once in the opened list (up to a screenful).
  constexpr int kMostRows = 16;
  // Five profiles make seven entries and seven rows; thirty make 32 entries, held to 16 rows.
  m_profileBox.SetDroppedRows(std::min(static_cast<int>(::SendMessageW(box, CB_GETCOUNT, 0, 0)), kMostRows));
  if (IDeviceUI* device = frame->GetCurrentDevice(); device && device->HasBattery()) UpdateDeviceStatus(0, 0);
}

bool TarvLeftPane::SelectProfileEntry(const std::wstring& name, bool notify) {
  const int found = FindEntry(name);
  if (found < 0) return false;
  ::SendMessageW(ProfileBox(), CB_SETCURSEL, static_cast<WPARAM>(found), 0);
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the switch of profile has to be started by hand;
  // without notify only the display moves.
  if (notify) OnProfileSelChange();
  return true;
}

bool TarvLeftPane::RemoveProfileEntry(const std::wstring& name) {
  // The box answers true for a name it does not hold; that entry was not
  // the selected one.
  if (!m_profileBox.GetSafeHwnd() ||
      m_profileBox.SendMessage(CB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>(name.c_str())) == CB_ERR)
    return false;
  return m_profileBox.RemoveString(name);
}

void TarvLeftPane::RenameProfileEntry(const std::wstring& oldName, const std::wstring& newName) {
  HWND box = ProfileBox();
  const int at = FindEntry(oldName);
  if (!box || at < 0 || newName.empty()) return;
  const int selected = static_cast<int>(::SendMessageW(box, CB_GETCURSEL, 0, 0));
  // The selection is remembered by text, because deleting and inserting shift the indexes. If the
  // renamed entry was selected, its new name is what to look for.
  const std::wstring selectedText = selected == at ? newName : EntryText(selected);
  ::SendMessageW(box, CB_DELETESTRING, static_cast<WPARAM>(at), 0);
  // The separator and the create-new entry stay last: the place is sought
  // among the profiles only, in the box's own order.
  int profiles = static_cast<int>(::SendMessageW(box, CB_GETCOUNT, 0, 0));
  while (profiles > 0) {
    const std::wstring text = EntryText(profiles - 1);
    if (text != m_separatorText && text != m_createNewText) break;
    --profiles;
  }
  // Renaming "Alpha" to "Music" among "Game" and "Work": two profiles remain after the deletion,
  // "Game" sorts before the new name and "Work" after it, so the entry goes in at 1.
  int place = 0;
  while (place < profiles && lstrcmpiW(EntryText(place).c_str(), newName.c_str()) <= 0) ++place;
  ::SendMessageW(box, CB_INSERTSTRING, static_cast<WPARAM>(place), reinterpret_cast<LPARAM>(newName.c_str()));
  // A box that had no selection is left without one.
  if (selected == CB_ERR) return;
  const int again = FindEntry(selectedText);
  ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(again < 0 ? 0 : again), 0);
}

bool TarvLeftPane::HasProfileEntry(const std::wstring& name) {
  HWND box = ProfileBox();
  // Starting from -1 searches from the top. This is the box's own whole-text search, which ignores
  // case for more than the ASCII letters that FindEntry folds.
  return box && ::SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str())) != CB_ERR;
}

bool TarvLeftPane::IsProfileEntryDuplicated(const std::wstring& name) {
  HWND box = ProfileBox();
  if (!box) return false;
  const LRESULT first =
      ::SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str()));
  if (first == CB_ERR) return false;
  // The search starts behind the first hit and wraps around, so a single entry finds itself again.
  // For "A", "B", "a", the name "A" gives 0 and then 2, a duplicate; "B" gives 1 twice.
  const LRESULT next = ::SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(first), reinterpret_cast<LPARAM>(name.c_str()));
  return next != CB_ERR && next != first;
}

int TarvLeftPane::GetProfileCount() {
  HWND box = ProfileBox();
  const int count = box ? static_cast<int>(::SendMessageW(box, CB_GETCOUNT, 0, 0)) : 0;
  // The separator and the create-new entry are not counted: five entries mean three profiles, and
  // a box holding only the create-new entry means none.
  return count > 2 ? count - 2 : 0;
}

void TarvLeftPane::OnProfileSelChange() {
  CMainFrame* frame = Frame();
  HWND box = ProfileBox();
  if (!frame || !box) return;
  const int selected = static_cast<int>(::SendMessageW(box, CB_GETCURSEL, 0, 0));
  if (selected == CB_ERR) return;
  // The special entries are told from profiles by their text alone, so both texts must be the ones
  // the box was filled with.
  const std::wstring text = EntryText(selected);
  if (text == m_separatorText) {
    // The separator cannot be chosen: back to the current profile.
    CProfileEntryXml* current = frame->GetCurrentProfile();
    if (!current) return;
    const LRESULT found =
        ::SendMessageW(box, CB_FINDSTRING, 0, reinterpret_cast<LPARAM>(current->GetName().c_str()));
    if (found != CB_ERR) ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
  } else if (text == m_createNewText) {
    frame->CreateNewProfileFromCombo(nullptr);
  } else {
    frame->SwitchProfile(text);
  }
}

void TarvLeftPane::ShowDeviceControls(bool show) {
  if (!m_hWnd) return;
  // Ids without a control in the dialog are passed over.
  auto set = [this](int id, bool visible) {
    if (HWND control = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
  };
  CMainFrame* frame = Frame();
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  // Battery controls need a device that reports a battery, even when the rest is shown. The link
  // picture further requires that no wireless id is set, the case in which UpdateDeviceStatus does
  // not choose the corded picture. The program options button stays visible throughout, as it
  // works without a device.
  const bool battery = show && device && device->HasBattery();
  auto* mouse = dynamic_cast<IPointingDeviceUI*>(device);
  set(IDC_PROFILE_COMBO, show);
  for (int id : {IDC_BUTTON_ASSIGNMENTS, IDC_OVERVIEW, IDC_POINTER_SPEED, IDC_PROFILE_BASICS, IDC_ADVANCED_CUSTOMIZATION})
    set(id, show);
  set(IDC_BATTERY, battery);
  set(IDC_BATTERY_PICTURE, battery);
  set(IDC_LINK_PICTURE, battery && mouse && mouse->GetWirelessDuid() == kAbsentDuid);
  for (int id : {IDC_PROFILE_VAULT, IDC_MACRO_MANAGER, IDC_PRODUCT_OPTIONS}) set(id, show);
  set(IDC_VELMARIS_OPTIONS, true);
}

LRESULT TarvLeftPane::UpdateDeviceStatus(WPARAM wParam, LPARAM) {
  CMainFrame* frame = Frame();
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  auto* mouse = dynamic_cast<IPointingDeviceUI*>(device);
  if (!device || !mouse || !device->HasBattery()) return 1;
  // A set wireless id settles the matter whatever the event. Otherwise the low word tells the kind
  // of event and the high word its value: 0x00050006 is kind 6 with value 5 and shows the
  // disconnected icon, while 0x00000001 refreshes only the battery.
  if (mouse->GetWirelessDuid() != kAbsentDuid) {
    SetLinkPicture(kCorded);
    UpdateBatteryPicture(device->GetDeviceId());
  } else if (wParam == 0) {
    SetLinkPicture(mouse->GetLinkStatus(static_cast<QD_DUID>(-1)) == 1 ? kDisconnected : kConnected);
    UpdateBatteryPicture(device->GetDeviceId());
  } else if (LOWORD(wParam) == 1) {
    UpdateBatteryPicture(device->GetDeviceId());
  } else if (LOWORD(wParam) == 6) {
    SetLinkPicture(HIWORD(wParam) == 5 ? kDisconnected : kConnected);
  }
  return 1;
}

void TarvLeftPane::SetPicture(COpaqueButton& picture, int id, const std::wstring& file, std::wstring& shown) {
  shown = file;
  const std::wstring path = GetImageFilePath(file);
  // The same file serves all four button states, so neither the pointer nor the disabled state set
  // in OnInitialUpdate changes the picture.
  picture.SetImages(path, path, path, path);
  if (HWND control = ::GetDlgItem(m_hWnd, id)) {
    ::InvalidateRect(control, nullptr, TRUE);
    ::UpdateWindow(control);
  }
  Invalidate(TRUE);
}

void TarvLeftPane::SetLinkPicture(int code) {
  if (!m_hWnd) return;
  const wchar_t* file = L"LinkLossConnectedIcon.png";
  if (code == kCorded) {
    file = L"LinkLossCordedIcon.png";
    // The picture is only hidden here; showing it again is the work of ShowDeviceControls.
    if (HWND control = ::GetDlgItem(m_hWnd, IDC_LINK_PICTURE)) ::ShowWindow(control, SW_HIDE);
  } else if (code == kDisconnected) {
    file = L"LinkLossDisConnectedIcon.png";
  }
  SetPicture(m_linkPicture, IDC_LINK_PICTURE, file, m_linkFile);
}

const wchar_t* TarvLeftPane::BatteryPictureFile(int iconClass) {
  static const wchar_t* const kFiles[7] = {L"battery_low.png",  L"battery_ok.png",
                                           L"battery_good.png", L"battery_full.png",
                                           L"battery_critical_small.png", L"battery_unknown.png",
                                           L"battery_charging.png"};
  // Values outside 0 to 6, such as -1 or 7, get the unknown picture at index 5.
  return kFiles[iconClass >= 0 && iconClass <= 6 ? iconClass : 5];
}

void TarvLeftPane::UpdateBatteryPicture(QD_DUID device) {
  if (!m_hWnd) return;
  BatteryStatus status;
  GetBatteryStatusText(device, status);
  SetPicture(m_batteryPicture, IDC_BATTERY_PICTURE, BatteryPictureFile(status.iconClass), m_batteryFile);
}

// ---------------------------------------------------------------------------
// Drawing.
bool TarvLeftPane::ProfileBoxVisible() const {
  // Painting and erasing take a visible box as the sign that the device controls are on show.
  return m_profileBox.GetSafeHwnd() && m_profileBox.IsWindowVisible();
}

void TarvLeftPane::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  // The old font and background mode are put back at the end, so that the title font is no longer
  // selected when the device context goes.
  HGDIOBJ oldFont = SelectObject(dc, TitleFont());
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  const RECT heading{20, 15, client.right - 20, 55};
  SetTextColor(dc, TitleColor());
  // With the box visible the page title and the profile caption above the box are drawn; without
  // it only the landing page gets a text, the welcome.
  if (ProfileBoxVisible()) {
    if (!Title().empty()) DrawWordWrappedText(dc, heading, Title());
    SetTextColor(dc, 0x0080FF);
    TextOutW(dc, 20, 78, m_profileCaption.c_str(), static_cast<int>(m_profileCaption.size()));
  } else if (CMainFrame* frame = Frame(); frame && frame->IsLandingPageShown()) {
    DrawWordWrappedText(dc, heading, m_welcomeText);
  }
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

BOOL TarvLeftPane::OnEraseBkgnd(CDC* dc) {
  RECT client;
  if (!m_hWnd) return FALSE;
  GetClientRect(&client);
  if (IsRectEmpty(&client)) return FALSE;
  // The children paint their own areas, so leaving them out avoids flicker. While the box is
  // hidden those areas need the background too, and nothing is cut out.
  if (ProfileBoxVisible() && m_childRegion) ::ExtSelectClipRgn(*dc, m_childRegion, RGN_DIFF);
  // Right of the texture and below it: the pane's own colour.
  const RECT right{m_texture.Width(), 0, client.right, client.bottom};
  // For a texture of 200 by 500 in a client area of 260 by 700, the right strip covers x 200 to
  // 260 at full height and the lower one x 0 to 200, y 500 to 700, so they do not overlap.
  const RECT below{0, m_texture.Height(), m_texture.Width(), client.bottom};
  if (!IsRectEmpty(&right)) FillColour(*dc, right, kPaneColour);
  if (!IsRectEmpty(&below)) FillColour(*dc, below, kPaneColour);
  m_texture.Draw(*dc, 0, 0);
  ::SelectClipRgn(*dc, nullptr);
  return TRUE;
}

void TarvLeftPane::OnSize(UINT type, int width, int height) {
  // The heading wraps to the pane's width, so a new width makes its lines break elsewhere. The
  // strip of 60 rows covers the heading rectangle, which ends at 55.
  if (width != LastWidth()) {
    const RECT top{0, 0, width, 60};
    InvalidateRect(&top, TRUE);
  }
  CPageBaseFormView::OnSize(type, width, height);
  ::ShowScrollBar(m_hWnd, SB_HORZ, FALSE);
  CaptureButtonBackgrounds();
}

void TarvLeftPane::CaptureButtonBackgrounds() {
  // The flag is shared by the whole program, not kept per pane. It is set only after every check
  // below has passed, so an early resize without a size or attached buttons just leaves the work
  // for a later one.
  static bool s_captured = false;
  if (s_captured || !m_hWnd) return;
  RECT client;
  GetClientRect(&client);
  if (IsRectEmpty(&client)) return;
  for (const CHyperButtonEx& button : m_pageButtons)
    if (!button.GetSafeHwnd()) return;
  CWindowDC window(this);
  if (!window.GetSafeHdc()) return;  // tried again at the next resize
  s_captured = true;
  HDC memory = CreateCompatibleDC(window);
  HBITMAP canvas = CreateCompatibleBitmap(window, client.right, client.bottom);
  HGDIOBJ old = SelectObject(memory, canvas);
  // The same colour and texture as in OnEraseBkgnd are drawn off screen, and each button takes its
  // background from there; a change to one drawing has to be made in the other.
  FillColour(memory, client, kPaneColour);
  m_texture.Draw(memory, 0, 0);
  for (CHyperButtonEx& button : m_pageButtons) button.CaptureBackground(memory);
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(memory, old);
  DeleteObject(canvas);
  DeleteDC(memory);
  // The children the background leaves alone.
  if (m_childRegion) DeleteObject(m_childRegion);
  // Starts empty and grows by one rectangle per child; an earlier region is deleted above so that
  // its handle is not lost.
  m_childRegion = CreateRectRgn(0, 0, 0, 0);
  auto add = [this](HWND child) {
    if (!child) return;
    RECT rect;
    ::GetWindowRect(child, &rect);
    // Window rectangles come in screen coordinates, while OnEraseBkgnd applies the region in those
    // of the client area.
    ScreenToClient(&rect);
    HRGN part = CreateRectRgnIndirect(&rect);
    CombineRgn(m_childRegion, m_childRegion, part, RGN_OR);
    // CombineRgn has copied the shape, so the part is no longer needed.
    DeleteObject(part);
  };
  for (CHyperButtonEx& button : m_pageButtons) add(button.GetSafeHwnd());
  add(::GetDlgItem(m_hWnd, IDC_PROFILE_COMBO));
}

void TarvLeftPane::OnSetFocus(CWnd* oldWindow) {
  // The column never keeps the focus.
  if (oldWindow && oldWindow->GetSafeHwnd()) ::SetFocus(oldWindow->GetSafeHwnd());
}

HBRUSH TarvLeftPane::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  // The base class is called for what it sets on the device context; its brush is dropped in
  // favour of the pane's own, which must live as long as the controls are painted and is deleted
  // in the destructor.
  CPageBaseFormView::OnCtlColor(dc, window, kind);
  return m_controlBrush;
}

}  // namespace gearconsole
