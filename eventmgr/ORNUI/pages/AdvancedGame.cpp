/*
 * Runs two windows that edit up to five game-mode resolution presets of a pointing device, one
 * with a single value per row and one with separate X and Y values. Each derived OnInitDialog
 * calls the shared set-up helpers in order, DrawAll paints the whole window from pictures, and the
 * shared mouse handlers pass input on to the derived ApplyPosition and OnClickUp. A preset is held
 * as a dial step: step s stands for s * 50 + 400, and -1 means off. Editing keeps the steps that
 * are on falling from row 0 to row 4. The presets go to the device in OnOK, and destroying the
 * window also deletes its object.
 */
#include "AdvancedGame.h"

#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>

#include "AfxGdi.h"
#include "Dib.h"
#include "FileName.h"
#include "Module.h"
#include "MouseGame.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kRestore = 6126, kRemove = 8034, kBrowse = 8035, kGameList = 6057;
constexpr UINT_PTR kLogoTimer = 1;
constexpr UINT kLogoRest = 500, kLogoStep = 80;

// PtInRect leaves out the right and bottom edges, so a box from 48 to 72 takes 48 to 71.
bool Inside(const RECT& rect, POINT point) { return ::PtInRect(&rect, point) != FALSE; }

}  // namespace

// --- what both windows share ----------------------------------------------------------
IMPLEMENT_DYNAMIC(CAdvancedGameBase, CPageBase)

BEGIN_MESSAGE_MAP(CAdvancedGameBase, CPageBase)
  ON_WM_ERASEBKGND()
  AFX_MAP_ENTRY(WM_NCHITTEST, *result = self->OnNcHitTest(AFX_POINT_OF(lParam)))
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEWHEEL()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_BN_CLICKED(kRemove, OnRemove)
  ON_BN_CLICKED(kBrowse, OnBrowse)
  ON_MESSAGE(CQuickList::kItemDataMessage, OnItemData)
  ON_MESSAGE(kCloseMessage, OnCloseMessage)
END_MESSAGE_MAP()

CAdvancedGameBase::CAdvancedGameBase(UINT id, CMouseGameSettings* opener, IPointingDevice* device)
    : CPageBase(id, opener), m_opener(opener), m_device(device) {}

CAdvancedGameBase::~CAdvancedGameBase() = default;

void CAdvancedGameBase::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  // Data exchange can run more than once, so the list is subclassed only while it has no window
  // yet.
  if (!m_games.GetSafeHwnd() && GetDlgItem(kGameList)) m_games.SubclassDlgItem(kGameList, this);
}

std::unique_ptr<cPicture> CAdvancedGameBase::Picture(const wchar_t* relative) const {
  return std::make_unique<cPicture>(CStdStr<wchar_t>(TDib::GetImagesDir()) + relative);
}

// First step of both OnInitDialog methods. The opener learns the window handle here, and
// WS_EX_APPWINDOW gives this owned window its own taskbar button, which matters because HideOwner
// later hides the owner.
void CAdvancedGameBase::BeginInit() {
  CPageBase::OnInitDialog();
  if (m_opener) m_opener->SetAdvancedWindow(m_hWnd);
  SetWindowText(LoadText(L"BRANTOR_SETTINGS"));
  ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_APPWINDOW);
}

void CAdvancedGameBase::LoadFrames() {
  const bool japanese = LoadText(L"USE_JAPANESE_LOGO").CompareNoCase(L"1") == 0;
  for (int i = 0; i < kFrameCount; ++i) {
    wchar_t name[32];
    // File numbers start at 1 while the array starts at 0, so m_frames[0] is frame01.png or
    // frame01_jpn.png.
    swprintf(name, 32, japanese ? L"frame%02d_jpn.png" : L"frame%02d.png", i + 1);
    m_frames[i] = Picture(name);
  }
  m_checked = Picture(L"checked.png");
  m_unchecked = Picture(L"Unchecked.png");
  // The left edge of 25 and top of 0 must match the position DrawFrame uses, because OnTimer
  // repaints just this rectangle.
  m_logoRect = {25, 0, 25 + m_frames[0]->GetWidth(), m_frames[0]->GetHeight()};
}

// The window takes its size from the background picture, so m_background has to be loaded before
// this call. It also finds m_owner, which HideOwner and OnDestroy rely on. Without an owner the
// window goes to 0, 0.
void CAdvancedGameBase::PlaceOverOwner() {
  m_owner = ::GetWindow(m_hWnd, GW_OWNER);
  RECT ownerRect{};
  if (m_owner) ::GetWindowRect(m_owner, &ownerRect);
  const int width = m_background ? m_background->GetWidth() : 0, height = m_background ? m_background->GetHeight() : 0;
  ::SetWindowPos(m_hWnd, nullptr, ownerRect.left, ownerRect.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAdvancedGameBase::SetUpButtons(std::initializer_list<UINT> labels) {
  const CStdStr<wchar_t> folder = TDib::GetImagesDir();
  const CStdStr<wchar_t> medium = folder + L"button_medium.png", mediumPressed = folder + L"button_medium_press.png";
  const CStdStr<wchar_t> large = folder + L"button_xlarge.png", largePressed = folder + L"button_xlarge_press.png";
  struct Skin {
    CDibButton* button;
    UINT id;
    const CStdStr<wchar_t>* normal;
    const CStdStr<wchar_t>* pressed;
    const wchar_t* caption;
  } const skins[] = {{&m_cancel, IDCANCEL, &medium, &mediumPressed, L"IDS_CANCEL_BUTTON"},
                     {&m_ok, IDOK, &medium, &mediumPressed, L"IDS_OK_BUTTON"},
                     {&m_restore, kRestore, &large, &largePressed, L"IDS_RESTORE_BUTTON"},
                     {&m_browse, kBrowse, &medium, &mediumPressed, L"IDS_BROWSE_BUTTON"},
                     {&m_remove, kRemove, &medium, &mediumPressed, L"IDS_REMOVE_BUTTON"}};
  for (const Skin& skin : skins) {
    // Buttons missing from the dialog template are skipped, and one that is already subclassed is
    // not subclassed again but still gets its pictures and caption.
    if (!skin.button->GetSafeHwnd() && GetDlgItem(skin.id)) skin.button->SubclassDlgItem(skin.id, this);
    if (!skin.button->GetSafeHwnd()) continue;
    skin.button->SetDibs(skin.normal->c_str(), skin.pressed->c_str(), LoadText(skin.caption));
    skin.button->SetTextColor(kButtonColour);
    skin.button->Resize();
  }
  for (UINT id : labels) {
    if (!GetDlgItem(id)) continue;
    // Each label object is allocated on its own, so its address stays the same when m_labels
    // grows; the subclassed window depends on that address.
    auto label = std::make_unique<CKLabel>();
    label->SubclassDlgItem(id, this);
    label->SetTextColor(kLabelColour);
    m_labels.push_back(std::move(label));
  }
}

void CAdvancedGameBase::HideOwner() {
  if (m_owner) ::ShowWindow(m_owner, SW_HIDE);
}

void CAdvancedGameBase::ReadNotification() {
  bool flag = false;
  // The member changes only when the option could be read; otherwise it keeps the value it had.
  if (s_pEventMgr && s_pEventMgr->GetOptionBool(L"GameModeNotification", flag, false)) m_notification = flag;
}

void CAdvancedGameBase::SetUpGameList() {
  if (!m_games.GetSafeHwnd()) return;
  m_games.InsertColumn(0, L"Color", LVCFMT_CENTER, 120);
  ListView_SetBkColor(m_games.GetSafeHwnd(), RGB(0, 0, 0));
  ListView_SetTextBkColor(m_games.GetSafeHwnd(), RGB(0, 0, 0));
  IGameList* list = GameManager() ? GameManager()->GameList() : nullptr;
  m_gameList = list ? dynamic_cast<CGameList*>(list) : nullptr;
  if (!m_gameList) return;
  // The list control is given just a row count; the text and colours of a row are supplied by
  // OnItemData when the control asks for them.
  m_games.SetItemCount(static_cast<int>(m_gameList->m_Definitions.size()));
  // From here on the window observes the game list, and OnDestroy has to detach it before the
  // object is deleted. When the list is missing, m_gameList stays null and the other methods test
  // for that.
  m_gameList->Attach(this);
}

void CAdvancedGameBase::StartAnimation() { m_timer = SetTimer(kLogoTimer, kLogoRest, nullptr); }

// Called by the observed game list. The count is set before the redraw so that the control asks
// for rows that match the current definitions.
void CAdvancedGameBase::Update(CSubject* subject) {
  if (!m_gameList || subject != m_gameList || !m_games.GetSafeHwnd()) return;
  m_games.SetItemCount(static_cast<int>(m_gameList->m_Definitions.size()));
  m_games.RedrawItems();
}

BOOL CAdvancedGameBase::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL) &&
      (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
    // Ends an edit of a game's name first, as the list itself would.
    HWND edit = m_games.GetSafeHwnd() ? ListView_GetEditControl(m_games.GetSafeHwnd()) : nullptr;
    if (edit && msg->hwnd == edit) return CPageBase::PreTranslateMessage(msg);
    OnEscape();
    return TRUE;
  }
  return CPageBase::PreTranslateMessage(msg);
}

// The window owns itself and must be created with new. DestroyWindow ends up here, so a handler
// that calls it must not touch a member afterwards.
void CAdvancedGameBase::PostNcDestroy() { delete this; }

// Finds the nearest row above that is on and returns its step, skipping rows at -1. Callers pass
// one more than the highest allowed step as none, so that the result minus one is a valid upper
// limit even for the top row.
int CAdvancedGameBase::UpperStep(const int* axis, int row, int none) {
  for (int i = row - 1; i >= 0; --i)
    if (axis[i] >= 0) return axis[i];
  return none;
}

// The counterpart for the rows below. Its -1 for "nothing there" works as a limit too, since -1 +
// 1 is step 0.
int CAdvancedGameBase::LowerStep(const int* axis, int row) {
  for (int i = row + 1; i < 5; ++i)
    if (axis[i] >= 0) return axis[i];
  return -1;
}

// Restores the falling order after a row was switched on, working outwards from it and moving a
// neighbour only when it touches or crosses the limit. With {10, 9, 9, -1, 0} and row 1 just
// switched on, row 0 stays at 10, row 2 drops to 8 and row 4 stays at 0. A row pushed down from
// step 0 lands on -1 and so is off.
void CAdvancedGameBase::PushApart(int* axis, int row, int none) {
  for (int i = row - 1; i >= 0; --i) {
    if (axis[i] < 0) continue;
    const int below = LowerStep(axis, i);
    if (below != -1 && axis[i] <= below) axis[i] = below + 1;
  }
  for (int i = row + 1; i < 5; ++i) {
    if (axis[i] < 0) continue;
    const int above = UpperStep(axis, i, none);
    if (above != none && axis[i] >= above) axis[i] = above - 1;
  }
}

// Invalidates with erasing on, because the painting is done in OnEraseBkgnd, and updates at once
// so that the dial follows the mouse.
void CAdvancedGameBase::Redraw(const RECT& rect) {
  if (!GetSafeHwnd()) return;
  ::InvalidateRect(m_hWnd, &rect, TRUE);
  ::UpdateWindow(m_hWnd);
}

void CAdvancedGameBase::DrawPicture(HDC dc, const std::unique_ptr<cPicture>& picture, int x, int y) const {
  if (picture) picture->render(dc, x, y, picture->GetWidth(), picture->GetHeight());
}

void CAdvancedGameBase::DrawFrame(HDC dc) const {
  // The clamp keeps the index within the array whatever the timer has made of m_logoFrame.
  DrawPicture(dc, m_frames[std::clamp(m_logoFrame, 0, kFrameCount - 1)], 25, 0);
}

void CAdvancedGameBase::DrawCheckBox(HDC dc, bool checked, int x, int y) const {
  DrawPicture(dc, checked ? m_checked : m_unchecked, x, y);
}

// Draws up to four digits, right-aligned in a field of four. 800 becomes "0800": the leading zero
// is left out but keeps its place, so with x 264 and pitch 23 the digits stand at 287, 310 and
// 333. Only the first place is tested for a leading zero, which is enough because the lowest step
// is 400.
void CAdvancedGameBase::DrawValue(HDC dc, int value, const std::unique_ptr<cPicture>* digits, int x, int y,
                                  int pitch) const {
  char text[16];
  snprintf(text, sizeof text, "%04d", value);
  for (int k = 0; k < 4 && text[k]; ++k) {
    if (k == 0 && text[k] == '0') continue;
    if (text[k] < '0' || text[k] > '9') continue;
    DrawPicture(dc, digits[text[k] - '0'], x + pitch * k, y);
  }
}

// Paints the window into a bitmap the size of the clip box and copies it in one go, which avoids
// flicker between the layers. Returning TRUE without a background keeps the default erase from
// running.
BOOL CAdvancedGameBase::OnEraseBkgnd(CDC* dc) {
  if (!m_background || !m_background->isLoaded()) return TRUE;
  const HDC target = dc->GetSafeHdc();
  RECT area{};
  if (::GetClipBox(target, &area) == NULLREGION || area.right <= area.left || area.bottom <= area.top)
    GetClientRect(&area);
  const int width = area.right - area.left, height = area.bottom - area.top;
  const HDC memory = ::CreateCompatibleDC(target);
  const HBITMAP bitmap = ::CreateCompatibleBitmap(target, width, height);
  // Shifting the origin lets DrawAll use client coordinates although the bitmap covers just the
  // clip area. The origin must be back at 0, 0 before the copy, which reads from the bitmap's
  // corner.
  const HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::SetViewportOrgEx(memory, -area.left, -area.top, nullptr);
  DrawAll(memory);
  ::SetViewportOrgEx(memory, 0, 0, nullptr);
  ::BitBlt(target, area.left, area.top, width, height, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  return TRUE;
}

// Only the working areas count as client; the rest of the top 100 pixels acts as a caption, so the
// window can be moved by it. During a drag of the dial the whole window is client, so the mouse
// handlers keep getting the messages when the pointer leaves the track.
LRESULT CAdvancedGameBase::OnNcHitTest(CPoint screen) {
  POINT client = screen;
  ::ScreenToClient(m_hWnd, &client);
  if (m_dial.IsDragging() || IsClientPoint(client)) return HTCLIENT;
  return client.y < 100 ? HTCAPTION : HTBORDER;
}

// A press on the track moves the preset there at once and then starts the drag. A press elsewhere
// ends a drag that is still marked as running.
void CAdvancedGameBase::OnLButtonDown(UINT, CPoint point) {
  if (Inside(m_dial.GetTrackRect(), point)) {
    ApplyPosition(m_dial.ValueFromPoint(point));
    Redraw(DialArea());
    m_dial.SetDragging(true, m_hWnd);
  } else if (m_dial.IsDragging()) {
    m_dial.SetDragging(false, m_hWnd);
  }
}

void CAdvancedGameBase::OnMouseMove(UINT, CPoint point) {
  if (!m_dial.IsDragging()) return;
  ApplyPosition(m_dial.ValueFromPoint(point));
  Redraw(DialArea());
}

void CAdvancedGameBase::OnLButtonUp(UINT, CPoint point) {
  if (m_dial.IsDragging()) {
    ApplyPosition(m_dial.ValueFromPoint(point));
    Redraw(DialArea());
    m_dial.SetDragging(false, m_hWnd);
    return;
  }
  OnClickUp(point);
}

BOOL CAdvancedGameBase::OnMouseWheel(UINT, short delta, CPoint) {
  if (IsSelectedOn()) {
    // ApplyPosition counts positions from the top of the dial, so a smaller position is a higher
    // step. One notch forward is a delta of 120, which takes 1 off the position and raises the
    // preset by 50.
    ApplyPosition(m_dial.GetPosition() - delta / WHEEL_DELTA);
    Redraw(DialArea());
  }
  return TRUE;
}

// Plays the logo frames forwards and backwards without end. Frame 0 is held for 500 ms, and the
// change to 80 ms happens on leaving it; calling SetTimer with the same id replaces the interval
// instead of adding a timer.
void CAdvancedGameBase::OnTimer(UINT_PTR id) {
  if (id != kLogoTimer) {
    Default();
    return;
  }
  if (m_logoRising) {
    if (m_logoFrame == 0) m_timer = SetTimer(kLogoTimer, kLogoStep, nullptr);
    if (++m_logoFrame >= kFrameCount - 1) m_logoRising = 0;
  } else if (--m_logoFrame <= 0) {
    m_logoFrame = 0;
    m_logoRising = 1;
    m_timer = SetTimer(kLogoTimer, kLogoRest, nullptr);
  }
  Redraw(m_logoRect);
}

// Detaching comes first, so that the game list no longer calls Update on an object about to be
// deleted. The owner is shown again only if its window still exists.
void CAdvancedGameBase::OnDestroy() {
  if (m_gameList) m_gameList->Detach(this);
  m_gameList = nullptr;
  if (m_owner && ::IsWindow(m_owner)) ::ShowWindow(m_owner, SW_SHOW);
  m_background.reset();
  for (auto& frame : m_frames) frame.reset();
  m_checked.reset();
  m_unchecked.reset();
  CPageBase::OnDestroy();
}

LRESULT CAdvancedGameBase::OnCloseMessage(WPARAM, LPARAM) {
  DestroyWindow();
  return 0;
}

// --- the game list ----------------------------------------------------------------------
LRESULT CAdvancedGameBase::OnItemData(WPARAM, LPARAM lParam) {
  auto* data = reinterpret_cast<CQuickList::CListItemData*>(lParam);
  if (!data) return 0;
  const int index = data->GetItem();
  // The control may ask for a row that the list no longer has; such a row gets colours but no
  // text. Only user-defined games can have their name edited in place.
  if (m_gameList && index >= 0 && index < static_cast<int>(m_gameList->m_Definitions.size())) {
    const CGameDefinition& game = m_gameList->m_Definitions[static_cast<size_t>(index)];
    data->m_text = game.Name().c_str();
    data->m_allowEdit = game.IsUserDefined() != 0;
  }
  data->m_colors.m_textColor = kLabelColour;
  data->m_colors.m_backColor = RGB(0, 0, 0);
  return 0;
}

// Needs a selected row, and leaves games that are not user-defined alone. The row count is not
// changed here; Update does that.
void CAdvancedGameBase::OnRemove() {
  const int index = m_games.GetSafeHwnd() ? m_games.GetNextItem(-1, LVNI_SELECTED) : -1;
  if (index < 0 || !m_gameList || index >= static_cast<int>(m_gameList->m_Definitions.size())) return;
  if (m_gameList->m_Definitions[static_cast<size_t>(index)].IsUserDefined()) m_gameList->RemoveGameDefinition(index);
}

BOOL CAdvancedGameBase::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && header->idFrom == kGameList && header->code == LVN_ENDLABELEDITW) {
    const auto* info = reinterpret_cast<const NMLVDISPINFOW*>(lParam);
    const int index = info->item.iItem;
    // The text is null when the user cancelled the edit, and the name then stays as it was. The
    // new name is stored in the definition, from where OnItemData reads it, so the control is told
    // through a result of 0 not to take the text itself.
    if (info->item.pszText && m_gameList && index >= 0 &&
        index < static_cast<int>(m_gameList->m_Definitions.size())) {
      m_gameList->m_Definitions.at(static_cast<size_t>(index)).SetName(info->item.pszText);
      m_games.RedrawItems();
    }
    if (result) *result = 0;
    return TRUE;
  }
  return CPageBase::OnNotify(wParam, lParam, result);
}

// The file dialog wants its filter as pairs of strings separated by nulls and ended by two nulls,
// which a resource text cannot hold. "Programs|*.exe" becomes "Programs", null, "*.exe", null,
// null. The vector must outlive the call that uses its data.
std::vector<wchar_t> CAdvancedGameBase::BrowseFilter(const CString& text) {
  std::vector<wchar_t> filter(text.GetString(), text.GetString() + text.GetLength());
  for (wchar_t& c : filter)
    if (c == L'|') c = L'\0';
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  return filter;
}

void CAdvancedGameBase::OnBrowse() {
  std::vector<wchar_t> filter = BrowseFilter(LoadText(L"IDS_GAME_BROWSE_FILTER"));
  const CString title = LoadText(L"IDS_GAME_BROWSE_TITLE");
  wchar_t folder[MAX_PATH] = {};
  ::SHGetSpecialFolderPathW(m_hWnd, folder, CSIDL_PROGRAM_FILES, FALSE);
  wchar_t file[MAX_PATH] = {};
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = m_hWnd;
  dialog.lpstrFilter = filter.data();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrTitle = title;
  dialog.lpstrInitialDir = folder;
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  // The file dialog can change the process's current directory, so it is saved and put back
  // whether or not a file was chosen.
  wchar_t current[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, current);
  const BOOL chosen = ::GetOpenFileNameW(&dialog);
  ::SetCurrentDirectoryW(current);
  if (!chosen) return;
  const CFileName chosenFile(file);
  // The game is added under its file name and extension, without the folder.
  const CStdStr<wchar_t> name = chosenFile.GetFile() + chosenFile.GetExtension();
  if (GameManager()) GameManager()->AddAppAsGame(name.c_str());
}

// --- the one-resolution window --------------------------------------------------------------
IMPLEMENT_DYNAMIC(CAdvancedGameDlg, CAdvancedGameBase)

BEGIN_MESSAGE_MAP(CAdvancedGameDlg, CAdvancedGameBase)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
END_MESSAGE_MAP()

namespace {

constexpr RECT kTrack{150, 191, 190, 331};
constexpr RECT kPresetArea{36, 179, 141, 334};
constexpr RECT kNotificationBox{48, 371, 59, 382};
// Rows are 31 pixels apart and 25 high, so row 2 covers y 244 to 268. The switch lies inside its
// row, which is why OnClickUp tests the row first.
RECT PresetRow(int row) { return {40, 182 + 31 * row, 137, 207 + 31 * row}; }
RECT PresetSwitch(int row) { return {48, 183 + 31 * row, 72, 207 + 31 * row}; }

}  // namespace

CAdvancedGameDlg::CAdvancedGameDlg(CMouseGameSettings* opener, IPointingDevice* device)
    : CAdvancedGameBase(kTemplate, opener, device), m_handle(device ? device->GetHandle() : 0) {}

CAdvancedGameDlg::~CAdvancedGameDlg() = default;

// Spreads the top four dial values over a device that goes up to 1800: 1450, 1500, 1550 and 1600
// become 1500, 1600, 1700 and 1800, and lower values stay. 1500 and 1600 exist on both scales with
// different meanings, so a value must be converted just once.
int CAdvancedGameDlg::ToDevice1800(int resolution) {
  switch (resolution) {
    case 1450: return 1500;
    case 1500: return 1600;
    case 1550: return 1700;
    case 1600: return 1800;
    default: return resolution;
  }
}

// The inverse of ToDevice1800 for the values that one produces, so a preset read from the device
// and stored again comes out unchanged.
int CAdvancedGameDlg::FromDevice1800(int resolution) {
  switch (resolution) {
    case 1500: return 1450;
    case 1600: return 1500;
    case 1700: return 1550;
    case 1800: return 1600;
    default: return resolution;
  }
}

// Looks the device up again by its handle at each call, and gives false when it is gone or is not
// a pointing device.
bool CAdvancedGameDlg::Is1800() const {
  IDevice* device = s_pEventMgr ? s_pEventMgr->FindDeviceByHandle(m_handle) : nullptr;
  auto* pointing = device ? dynamic_cast<IPointingDevice*>(device) : nullptr;
  return pointing && pointing->GetResolutionCapability() == 1800;
}

BOOL CAdvancedGameDlg::OnInitDialog() {
  BeginInit();
  m_background = Picture(L"background.png");
  LoadFrames();
  // The order of these names must match the panel constants that DrawAll uses as indexes.
  const wchar_t* const panels[kPanelCount] = {L"Label_dial.png",        L"Controlset_dial.png",      L"Label_field.png",
                                              L"Controlset_field.png",  L"glass_hilite_dial.png",    L"glass_hilite_presets.png",
                                              L"selection_outline.png"};
  for (int i = 0; i < kPanelCount; ++i) m_panels[i] = Picture(panels[i]);
  wchar_t name[32];
  for (int s = 0; s <= kTopStep; ++s) {
    // Picture numbers run against the steps: the top step loads seg1 and step 0 the highest
    // number.
    swprintf(name, 32, L"seg%d_act.png", kTopStep + 1 - s);
    m_activeSegments[s] = Picture(name);
    swprintf(name, 32, L"seg%d.png", kTopStep + 1 - s);
    m_segments[s] = Picture(name);
  }
  for (int d = 0; d < 10; ++d) {
    swprintf(name, 32, L"digit_dial_%d.png", d);
    m_dialDigits[d] = Picture(name);
    swprintf(name, 32, L"digit_preset_%d.png", d);
    m_presetDigits[d] = Picture(name);
  }
  for (int r = 0; r < 5; ++r) {
    swprintf(name, 32, L"preset%d_on.png", r + 1);
    m_marks[r] = Picture(name);
  }
  // Starts at 20, 160, where DrawAll puts the dial panel, so that a redraw of this rectangle
  // covers it.
  m_dialRect = {20, 160, 20 + m_panels[kPanelDial]->GetWidth(), 160 + m_panels[kPanelDial]->GetHeight()};
  PlaceOverOwner();
  SetUpButtons({8027, 8028, 8026, 8029});

  const int count = m_device ? std::min(m_device->GetResolutionCount(), 5) : 0;
  for (int i = 0; i < count; ++i) {
    int step = -1;
    const int value = m_device->GetGameModePresetX(i);
    if (value != -1) {
      step = StepOf(FromDevice(value));
      // A value above the dial's range is shown as off, not pulled down to the top step.
      if (step > kTopStep) step = -1;
    }
    // A stored value below 350 reads a step below off: the row before less
    // 5, and off when that is no step of the dial either.
    if (step < -1) {
      step = i > 0 ? m_presets[i - 1] - 5 : -1;
      if (step < 0) step = -1;
    }
    m_presets[i] = step;
  }
  m_selected = 0;
  m_dial.SetRange(0, kTopStep);
  m_dial.SetValue(m_presets[0]);
  m_dial.SetTrackRect(kTrack);
  m_dial.SetStepPixels(5);

  HideOwner();
  ReadNotification();
  SetUpGameList();
  StartAnimation();
  return TRUE;
}

// Later pictures cover earlier ones, so the order is part of the look: the selected row's segment
// comes after the others, and the glass goes over the digits. Numbers pass through ToDevice, as
// they do in OnOK, so the window shows the value that will be stored.
void CAdvancedGameDlg::DrawAll(HDC dc) {
  DrawPicture(dc, m_background, 0, 0);
  DrawFrame(dc);
  DrawPicture(dc, m_panels[kLabelDial], 30, 120);
  DrawPicture(dc, m_panels[kPanelDial], 20, 160);
  m_dial.Draw(dc);
  DrawPicture(dc, m_panels[kLabelField], 450, 120);
  DrawPicture(dc, m_panels[kPanelField], 450, 160);
  for (int r = 0; r < 5; ++r)
    if (r != m_selected && m_presets[r] >= 0 && m_presets[r] <= kTopStep) DrawPicture(dc, m_segments[m_presets[r]], 219, 160);
  const int selected = m_presets[m_selected];
  if (selected >= 0 && selected <= kTopStep) {
    DrawPicture(dc, m_activeSegments[selected], 219, 160);
    DrawValue(dc, ToDevice(selected * 50 + 400), m_dialDigits, 264, 241, 23);
  }
  DrawPicture(dc, m_panels[kGlassDial], 268, 210);
  for (int r = 0; r < 5; ++r)
    if (m_presets[r] >= 0) DrawValue(dc, ToDevice(m_presets[r] * 50 + 400), m_presetDigits, 89, 188 + 31 * r, 8);
  DrawPicture(dc, m_panels[kGlassPresets], 40, 182);
  for (int r = 0; r < 5; ++r)
    if (m_presets[r] >= 0) DrawPicture(dc, m_marks[r], 48, 183 + 31 * r);
  DrawPicture(dc, m_panels[kOutline], 37, 180 + 31 * m_selected);
  DrawCheckBox(dc, m_notification, 48, 371);
}

bool CAdvancedGameDlg::IsClientPoint(POINT point) const {
  return Inside(kPresetArea, point) || Inside(kNotificationBox, point) || Inside(kTrack, point);
}

// Turns a position counted from the top into a step and keeps it strictly between the neighbouring
// rows that are on. In {24, -1, 8, -1, 0} row 2 can move from 1 to 23. An off row ignores the
// dial, and the dial is set to the limited step so that its pointer stops with the preset.
void CAdvancedGameDlg::ApplyPosition(int position) {
  if (m_presets[m_selected] == -1) return;
  int step = kTopStep - position;
  step = std::min(step, UpperStep(m_presets, m_selected, kTopStep + 1) - 1);
  step = std::max(step, LowerStep(m_presets, m_selected) + 1);
  m_presets[m_selected] = step;
  m_dial.SetValue(step);
}

// Switching on places the row one step under the nearest row above, or at the top step if there is
// none. If that row above is at 0, this row takes 0 and PushApart lifts the upper one to 1. The
// last row that is on cannot be switched off.
void CAdvancedGameDlg::SwitchRow(int row) {
  if (m_presets[row] == -1) {
    int step = UpperStep(m_presets, row, kTopStep + 1) - 1;
    if (step == -1) step = 0;
    m_presets[row] = step;
    PushApart(m_presets, row, kTopStep + 1);
    return;
  }
  const int on = static_cast<int>(std::count_if(std::begin(m_presets), std::end(m_presets), [](int p) { return p != -1; }));
  if (on > 1) m_presets[row] = -1;
}

// A click anywhere in a row selects it, and a click on its switch toggles it as well. The dial is
// set afterwards because the toggle may have changed the step.
void CAdvancedGameDlg::OnClickUp(POINT point) {
  for (int r = 0; r < 5; ++r) {
    if (!Inside(PresetRow(r), point)) continue;
    m_selected = r;
    if (Inside(PresetSwitch(r), point)) SwitchRow(r);
    m_dial.SetValue(m_presets[m_selected]);
    Redraw(m_dialRect);
    return;
  }
  if (Inside(kNotificationBox, point)) {
    m_notification = !m_notification;
    Redraw(kNotificationBox);
  }
}

// In dial values the rows become 1600, off, 800, off and 400. Only the window's copy changes; the
// device gets them in OnOK.
void CAdvancedGameDlg::OnRestoreDefaults() {
  const int defaults[5] = {24, -1, 8, -1, 0};
  std::copy(std::begin(defaults), std::end(defaults), m_presets);
  m_notification = false;
  m_dial.SetValue(m_presets[m_selected]);
  Redraw(m_dialRect);
  Redraw(kNotificationBox);
}

// All rows are stored before the resolution list is sent, since the list is built from the
// presets. Rows beyond the device's own count are not written.
void CAdvancedGameDlg::OnOK() {
  if (m_device) {
    const int count = std::min(m_device->GetResolutionCount(), 5);
    for (int i = 0; i < count; ++i)
      m_device->SetGameModePresetX(i, m_presets[i] == -1 ? -1 : ToDevice(m_presets[i] * 50 + 400));
    m_device->SendResolutionListFromPresets();
  }
  if (s_pEventMgr) s_pEventMgr->SetOptionBool(L"GameModeNotification", m_notification);
  DestroyWindow();
}

}  // namespace ornui

// --- the X/Y window --------------------------------------------------------------------------
namespace ornui {

using namespace orn;

namespace {

constexpr RECT kXYDialArea{16, 126, 453, 361};
constexpr RECT kXYTrack{190, 145, 240, 325};
constexpr RECT kXYPresetArea{32, 148, 189, 318};
constexpr RECT kXYNotificationBox{44, 367, 55, 378};
constexpr RECT kLinkBox{44, 347, 55, 358};
constexpr RECT kRateArea{38, 399, 623, 449};
constexpr RECT kXColumnMark{76, 151, 99, 173}, kYColumnMark{135, 151, 158, 173};
constexpr int kTopXYStep = 32;
constexpr UINT kHelpResolution = 8218, kHelpGames = 8219, kHelpRate = 8220, kRateLabel = 8031, kWarning = 8025;
// Must stay in rising order, as RatesUpTo stops at the first rate that is too high and ChoiceOf
// keeps the last match. Positions count too: DrawAll takes a sixth entry to mean that 1000 is
// offered.
const int kOfferedRates[] = {125, 200, 250, 333, 500, 1000};

RECT XYRow(int row) { return {36, 178 + 28 * row, 185, 203 + 28 * row}; }
RECT XYSwitch(int row) { return {44, 178 + 28 * row, 68, 203 + 28 * row}; }
RECT XColumn(int row) { return {76, 178 + 28 * row, 126, 203 + 28 * row}; }
RECT YColumn(int row) { return {135, 178 + 28 * row, 185, 203 + 28 * row}; }
bool Within(const RECT& rect, POINT point) { return ::PtInRect(&rect, point) != FALSE; }
// A step from a stored value: -1 stays off, a value past the dial's top is off.
int XYStepOf(int value) {
  if (value == -1) return -1;
  // Division truncates towards zero: 800 gives 8, 399 gives 0, 350 gives -1, and 300 gives -2,
  // which ReadPresets handles apart from off.
  const int step = (value - 400) / 50;
  return step > kTopXYStep ? -1 : step;
}
bool On(int step) { return step >= 0; }

}  // namespace

IMPLEMENT_DYNAMIC(CAdvancedGameXYDlg, CAdvancedGameBase)

BEGIN_MESSAGE_MAP(CAdvancedGameXYDlg, CAdvancedGameBase)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kHelpResolution, OnHelpResolution)
  ON_BN_CLICKED(kHelpGames, OnHelpGames)
  ON_BN_CLICKED(kHelpRate, OnHelpRate)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CAdvancedGameXYDlg::CAdvancedGameXYDlg(CMouseGameSettings* opener, IPointingDevice* device)
    : CAdvancedGameBase(kTemplate, opener, device) {}

CAdvancedGameXYDlg::~CAdvancedGameXYDlg() = default;

// The number of steps from 400 up to the maximum, both included: 1600 gives 25, for steps 0 to 24.
// A maximum of 0 or less counts as unknown and allows the full range.
int CAdvancedGameXYDlg::StepCountOf(int maximum) {
  if (maximum <= 0) return kMaxSteps;
  return std::clamp((maximum - 400) / 50 + 1, 1, kMaxSteps);
}

// A maximum of 500 gives the first five rates; one below 125 gives an empty list.
std::vector<int> CAdvancedGameXYDlg::RatesUpTo(int maximum) {
  std::vector<int> rates;
  for (int rate : kOfferedRates) {
    if (rate > maximum) break;
    rates.push_back(rate);
  }
  return rates;
}

// Takes the report interval in milliseconds and returns the index of the highest rate not above
// the current one. An interval of 3 is 333 a second, index 3; an interval of 10 is 100, below them
// all, and falls back to index 0. Intervals under 2 count as 1, which also avoids dividing by
// zero.
int CAdvancedGameXYDlg::ChoiceOf(const std::vector<int>& rates, int interval) {
  if (rates.empty()) return -1;
  const int current = 1000 / (interval < 2 ? 1 : interval);
  int choice = 0;
  for (size_t j = 0; j < rates.size(); ++j)
    if (rates[j] <= current) choice = static_cast<int>(j);
  return choice;
}

RECT CAdvancedGameXYDlg::DialArea() const { return kXYDialArea; }

// Fills the rows the device has, from its stored or its default presets; other rows keep what they
// held.
void CAdvancedGameXYDlg::ReadPresets(bool defaults) {
  const int count = m_device ? std::min(m_device->GetResolutionCount(), 5) : 0;
  for (int i = 0; i < count; ++i) {
    const int x = defaults ? m_device->GetDefaultGameModePresetX(i) : m_device->GetGameModePresetX(i);
    const int y = defaults ? m_device->GetDefaultGameModePresetY(i) : m_device->GetGameModePresetY(i);
    m_x[i] = XYStepOf(x);
    // Y is limited to 2000 before the conversion, so a larger Y becomes the top step, while a
    // stored X of 2050 or more is read as off.
    m_y[i] = XYStepOf(std::clamp(y, -1, 2000));
    // A stored X below 350 reads a step below off: the row before less 6,
    // and off when that is no step of the dial either.
    if (m_x[i] < -1) {
      m_x[i] = i > 0 ? m_x[i - 1] - 6 : -1;
      if (m_x[i] < 0) m_x[i] = -1;
    }
  }
}

BOOL CAdvancedGameXYDlg::OnInitDialog() {
  BeginInit();
  // The link state at opening is remembered because a click on the link box goes to the device at
  // once and OnCancel has to undo it.
  m_linked = m_linkedAtOpening = m_device && m_device->GetXYResolutionLinked();
  m_rateShown = m_device && m_device->GetGameReportEnabled();
  if (!m_rateShown) ShowItems({kRateLabel, kWarning, kHelpRate}, false);

  m_background = Picture(m_rateShown ? L"AdvancedXY\\background.png" : L"AdvancedXY\\backgroundNoReport.png");
  LoadFrames();
  wchar_t name[64];
  for (int s = 0; s < kMaxSteps; ++s) {
    // These numbers also run against the steps: step 0, which is 400, loads x2000.png, and each
    // further step loads a number 50 lower.
    const int number = 2000 - 50 * s;
    swprintf(name, 64, L"AdvancedXY\\dial_frames\\active\\x%d.png", number);
    m_xActive[s] = Picture(name);
    swprintf(name, 64, L"AdvancedXY\\dial_frames\\normal\\x%d.png", number);
    m_xNormal[s] = Picture(name);
    swprintf(name, 64, L"AdvancedXY\\dial_frames\\active\\y%d.png", number);
    m_yActive[s] = Picture(name);
    swprintf(name, 64, L"AdvancedXY\\dial_frames\\normal\\y%d.png", number);
    m_yNormal[s] = Picture(name);
  }
  for (int d = 0; d < 10; ++d) {
    swprintf(name, 64, L"AdvancedXY\\digit_dial_%d.png", d);
    m_dialDigits[d] = Picture(name);
    swprintf(name, 64, L"AdvancedXY\\digit_preset_%d.png", d);
    m_presetDigits[d] = Picture(name);
  }
  for (int r = 0; r < 5; ++r) {
    swprintf(name, 64, L"AdvancedXY\\preset%d_on.png", r + 1);
    m_marks[r] = Picture(name);
  }
  m_xColumn = Picture(L"AdvancedXY\\presetx_on.png");
  m_yColumn = Picture(L"AdvancedXY\\presety_on.png");
  m_glassDial = Picture(L"AdvancedXY\\glass_hilite_dial.png");
  m_glassPresets = Picture(L"AdvancedXY\\glass_hilite_presets.png");
  m_outline = Picture(L"AdvancedXY\\selection_outline.png");
  m_rateMark = Picture(L"AdvancedXY\\radio_hilite.png");
  m_rate1000 = Picture(L"AdvancedXY\\radio_1000.png");
  PlaceOverOwner();
  SetUpButtons({8027, 8028, 8026, 8029, 8030, kRateLabel, kWarning});
  for (auto& label : m_labels)
    if (label->GetDlgCtrlID() == static_cast<int>(kWarning)) label->SetWordWrap(true);

  m_stepCount = StepCountOf(m_device ? m_device->GetMaxGameModeResolutionXY() : 0);
  ReadPresets(false);
  m_selected = 0;
  // The dial spans all steps up to 2000 whatever the device can do; the limit from m_stepCount is
  // applied in Clamped.
  m_dial.SetRange(0, kTopXYStep);
  m_dial.SetValue(m_x[0]);
  m_dial.SetTrackRect(kXYTrack);
  m_dial.SetStepPixels(5);
  m_dial.SetThumbImage(CStdStr<wchar_t>(TDib::GetImagesDir()) + L"AdvancedXY\\pointer.png");

  HideOwner();
  ReadNotification();
  const std::vector<int> rates = RatesUpTo(m_device ? m_device->GetMaxReportRate() : 0);
  // m_rates keeps the order of rates, so an index from ChoiceOf fits both. Cells are 60 wide and
  // share an edge: the first ends at 118 and the second starts there, and a point at 118 hits only
  // the second.
  for (size_t j = 0; j < rates.size(); ++j) {
    const int left = 58 + 60 * static_cast<int>(j);
    m_rates.push_back({rates[j], {left, 429, left + 60, 449}});
  }
  m_selectedRate = m_rateAtOpening = ChoiceOf(rates, m_device ? m_device->GetReportRate() : 8);
  SetUpGameList();
  StartAnimation();

  const UINT helps[3] = {kHelpResolution, kHelpGames, kHelpRate};
  for (int i = 0; i < 3; ++i)
    if (!m_helps[i].GetSafeHwnd() && GetDlgItem(helps[i])) m_helps[i].SubclassDlgItem(helps[i], this);
  PlaceHelpButton(8027, kHelpResolution, false);
  PlaceHelpButton(8028, kHelpGames, false);
  PlaceHelpButton(kRateLabel, kHelpRate, false);
  return TRUE;
}

void CAdvancedGameXYDlg::DrawAll(HDC dc) {
  DrawPicture(dc, m_background, 0, 0);
  DrawFrame(dc);
  m_dial.Draw(dc);
  for (int r = 0; r < 5; ++r) {
    const bool selected = r == m_selected;
    // The value being edited is left out here and drawn in its active form after the loop, so that
    // no other row covers it.
    if (On(m_x[r]) && m_x[r] < kMaxSteps && !(selected && m_editingX)) DrawPicture(dc, m_xNormal[m_x[r]], 260, 137);
    if (On(m_y[r]) && m_y[r] < kMaxSteps && !(selected && !m_editingX)) DrawPicture(dc, m_yNormal[m_y[r]], 260, 137);
  }
  const int edited = (m_editingX ? m_x : m_y)[m_selected];
  if (On(edited) && edited < kMaxSteps) {
    DrawPicture(dc, (m_editingX ? m_xActive : m_yActive)[edited], 260, 137);
    DrawValue(dc, edited * 50 + 400, m_dialDigits, 307, 219, 20);
  }
  DrawPicture(dc, m_glassDial, 308, 185);
  for (int r = 0; r < 5; ++r) {
    if (On(m_x[r])) DrawValue(dc, m_x[r] * 50 + 400, m_presetDigits, 85, 184 + 28 * r, 8);
    if (On(m_y[r])) DrawValue(dc, m_y[r] * 50 + 400, m_presetDigits, 144, 184 + 28 * r, 8);
  }
  DrawPicture(dc, m_glassPresets, 78, 184);
  for (int r = 0; r < 5; ++r)
    if (On(m_x[r])) DrawPicture(dc, m_marks[r], 44, 179 + 28 * r);
  // While the axes are linked both columns are marked and outlined, although the large number
  // shows only the edited axis.
  if (m_xColumn && (m_editingX || m_linked)) m_xColumn->render(dc, kXColumnMark, false, false);
  if (m_yColumn && (!m_editingX || m_linked)) m_yColumn->render(dc, kYColumnMark, false, false);
  if (m_editingX || m_linked) DrawPicture(dc, m_outline, 77, 181 + 28 * m_selected);
  if (!m_editingX || m_linked) DrawPicture(dc, m_outline, 136, 181 + 28 * m_selected);
  DrawCheckBox(dc, m_notification, 44, 367);
  DrawCheckBox(dc, m_linked, 44, 347);
  if (m_rates.size() > 5) DrawPicture(dc, m_rate1000, 351, 422);
  if (m_rateShown && m_selectedRate >= 0 && m_selectedRate < static_cast<int>(m_rates.size()))
    DrawPicture(dc, m_rateMark, m_rates[static_cast<size_t>(m_selectedRate)].rect.left, 429);
}

bool CAdvancedGameXYDlg::IsClientPoint(POINT point) const {
  return Within(kXYPresetArea, point) || Within(kXYNotificationBox, point) || Within(kLinkBox, point) ||
         Within(kXYTrack, point) || Within(kRateArea, point);
}

// The same neighbour rule as in the other window, but with the device's step count as the upper
// bound: with 25 steps and nothing above, the highest result is 24.
int CAdvancedGameXYDlg::Clamped(const int* axis, int row, int step) const {
  step = std::min(step, UpperStep(axis, row, m_stepCount) - 1);
  return std::max(step, LowerStep(axis, row) + 1);
}

void CAdvancedGameXYDlg::ApplyPosition(int position) {
  // X decides for the whole row whether it is on, even while Y is being edited.
  if (!On(m_x[m_selected])) return;
  int* edited = Edited();
  const int old = edited[m_selected];
  edited[m_selected] = Clamped(edited, m_selected, kTopXYStep - position);
  m_dial.SetValue(edited[m_selected]);
  if (!m_linked || !On(old)) return;
  int* other = Axis(!m_editingX);
  // A linked axis moves by the distance the edited one really moved after limiting, not by the
  // distance asked for, and then obeys its own neighbours. If X goes from 10 to 13, a Y of 5 goes
  // to 8, but stops at 6 when the Y above it is 7.
  if (On(other[m_selected]))
    other[m_selected] = Clamped(other, m_selected, other[m_selected] + edited[m_selected] - old);
}

void CAdvancedGameXYDlg::SwitchRow(int row) {
  if (!On(m_x[row])) {
    // Both axes are switched on together, each placed and pushed apart by its own neighbours, so X
    // and Y may start at different steps.
    for (bool x : {true, false}) {
      int* axis = Axis(x);
      int step = UpperStep(axis, row, m_stepCount) - 1;
      if (step == -1) step = 0;
      axis[row] = step;
      PushApart(axis, row, m_stepCount);
    }
    return;
  }
  const int on = static_cast<int>(std::count_if(std::begin(m_x), std::end(m_x), On));
  if (on > 1) m_x[row] = m_y[row] = -1;
}

// The device takes an interval in milliseconds, so 500 is sent as 2 and 333 as 3, which ChoiceOf
// turns back into the same entry. A choice of -1 is ignored.
void CAdvancedGameXYDlg::SendRate(int choice) {
  if (m_device && choice >= 0 && choice < static_cast<int>(m_rates.size()))
    m_device->SetReportRate(1000 / m_rates[static_cast<size_t>(choice)].rate);
}

// A click in a row selects it; a click on a number also picks the axis to edit. The switch and the
// gap between the columns leave the axis as it was.
void CAdvancedGameXYDlg::OnClickUp(POINT point) {
  for (int r = 0; r < 5; ++r) {
    if (!Within(XYRow(r), point)) continue;
    m_selected = r;
    if (Within(XYSwitch(r), point))
      SwitchRow(r);
    else if (Within(XColumn(r), point))
      m_editingX = true;
    else if (Within(YColumn(r), point))
      m_editingX = false;
    m_dial.SetValue(Edited()[m_selected]);
    Redraw(kXYDialArea);
    return;
  }
  if (Within(kXYNotificationBox, point)) {
    m_notification = !m_notification;
    Redraw(kXYNotificationBox);
  } else if (Within(kLinkBox, point)) {
    m_linked = !m_linked;
    // The link and the rate are sent when clicked, unlike the presets, which wait for OnOK.
    if (m_device) m_device->SetXYResolutionLinked(m_linked);
    Redraw(kXYDialArea);
    Redraw(kLinkBox);
  } else if (m_rateShown && Within(kRateArea, point)) {
    for (size_t j = 0; j < m_rates.size(); ++j)
      if (Within(m_rates[j].rect, point)) {
        m_selectedRate = static_cast<int>(j);
        SendRate(m_selectedRate);
        Redraw(kRateArea);
      }
  }
}

void CAdvancedGameXYDlg::OnRestoreDefaults() {
  if (m_device) {
    ReadPresets(true);
  } else {
    // Used without a device: 2000, off, 800, off and 400 on both axes.
    const int defaults[5] = {32, -1, 8, -1, 0};
    std::copy(std::begin(defaults), std::end(defaults), m_x);
    std::copy(std::begin(defaults), std::end(defaults), m_y);
  }
  m_notification = false;
  m_linked = true;
  // The fifth choice (500 a second), or the last there is.
  m_selectedRate = m_rates.empty() ? -1 : std::min<int>(4, static_cast<int>(m_rates.size()) - 1);
  m_dial.SetValue(Edited()[m_selected]);
  Redraw(kXYDialArea);
  Redraw(kLinkBox);
  Redraw(kXYNotificationBox);
  Redraw(kRateArea);
}

void CAdvancedGameXYDlg::OnOK() {
  if (m_device) {
    const int count = std::min(m_device->GetResolutionCount(), 5);
    for (int i = 0; i < count; ++i) {
      // A row whose X is off is stored as off on both axes, whatever its Y holds.
      if (!On(m_x[i])) {
        m_device->SetGameModePresetX(i, -1);
        m_device->SetGameModePresetY(i, -1);
        continue;
      }
      m_device->SetGameModePresetX(i, m_x[i] * 50 + 400);
      m_device->SetGameModePresetY(i, m_y[i] == -1 ? -1 : m_y[i] * 50 + 400);
    }
    m_device->SendResolutionListFromPresets();
  }
  if (s_pEventMgr) s_pEventMgr->SetOptionBool(L"GameModeNotification", m_notification);
  if (m_rateShown) SendRate(m_selectedRate);
  DestroyWindow();
}

// Puts back the rate and the link that clicks may have changed on the device. The presets need no
// undoing, as only OnOK writes them.
void CAdvancedGameXYDlg::OnCancel() {
  SendRate(m_rateAtOpening);
  if (m_device) m_device->SetXYResolutionLinked(m_linkedAtOpening);
  DestroyWindow();
}

// Releases this window's own pictures and then calls the base handler, which still has to detach
// from the game list and show the owner.
void CAdvancedGameXYDlg::OnDestroy() {
  for (auto* set : {&m_xActive, &m_xNormal, &m_yActive, &m_yNormal})
    for (auto& picture : *set) picture.reset();
  for (auto& picture : m_dialDigits) picture.reset();
  for (auto& picture : m_presetDigits) picture.reset();
  for (auto& picture : m_marks) picture.reset();
  for (auto* picture : {&m_xColumn, &m_yColumn, &m_glassDial, &m_glassPresets, &m_outline, &m_rateMark, &m_rate1000})
    picture->reset();
  CAdvancedGameBase::OnDestroy();
}

}  // namespace ornui
