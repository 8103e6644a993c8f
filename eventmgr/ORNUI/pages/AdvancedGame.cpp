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
  if (!m_games.GetSafeHwnd() && GetDlgItem(kGameList)) m_games.SubclassDlgItem(kGameList, this);
}

std::unique_ptr<cPicture> CAdvancedGameBase::Picture(const wchar_t* relative) const {
  return std::make_unique<cPicture>(CStdStr<wchar_t>(TDib::GetImagesDir()) + relative);
}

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
    swprintf(name, 32, japanese ? L"frame%02d_jpn.png" : L"frame%02d.png", i + 1);
    m_frames[i] = Picture(name);
  }
  m_checked = Picture(L"checked.png");
  m_unchecked = Picture(L"Unchecked.png");
  m_logoRect = {25, 0, 25 + m_frames[0]->GetWidth(), m_frames[0]->GetHeight()};
}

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
    if (!skin.button->GetSafeHwnd() && GetDlgItem(skin.id)) skin.button->SubclassDlgItem(skin.id, this);
    if (!skin.button->GetSafeHwnd()) continue;
    skin.button->SetDibs(skin.normal->c_str(), skin.pressed->c_str(), LoadText(skin.caption));
    skin.button->SetTextColor(kButtonColour);
    skin.button->Resize();
  }
  for (UINT id : labels) {
    if (!GetDlgItem(id)) continue;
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
  m_games.SetItemCount(static_cast<int>(m_gameList->m_Definitions.size()));
  m_gameList->Attach(this);
}

void CAdvancedGameBase::StartAnimation() { m_timer = SetTimer(kLogoTimer, kLogoRest, nullptr); }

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

void CAdvancedGameBase::PostNcDestroy() { delete this; }

void CAdvancedGameBase::Redraw(const RECT& rect) {
  if (!GetSafeHwnd()) return;
  ::InvalidateRect(m_hWnd, &rect, TRUE);
  ::UpdateWindow(m_hWnd);
}

void CAdvancedGameBase::DrawPicture(HDC dc, const std::unique_ptr<cPicture>& picture, int x, int y) const {
  if (picture) picture->render(dc, x, y, picture->GetWidth(), picture->GetHeight());
}

void CAdvancedGameBase::DrawFrame(HDC dc) const {
  DrawPicture(dc, m_frames[std::clamp(m_logoFrame, 0, kFrameCount - 1)], 25, 0);
}

void CAdvancedGameBase::DrawCheckBox(HDC dc, bool checked, int x, int y) const {
  DrawPicture(dc, checked ? m_checked : m_unchecked, x, y);
}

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

BOOL CAdvancedGameBase::OnEraseBkgnd(CDC* dc) {
  if (!m_background || !m_background->isLoaded()) return TRUE;
  const HDC target = dc->GetSafeHdc();
  RECT area{};
  if (::GetClipBox(target, &area) == NULLREGION || area.right <= area.left || area.bottom <= area.top)
    GetClientRect(&area);
  const int width = area.right - area.left, height = area.bottom - area.top;
  const HDC memory = ::CreateCompatibleDC(target);
  const HBITMAP bitmap = ::CreateCompatibleBitmap(target, width, height);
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

LRESULT CAdvancedGameBase::OnNcHitTest(CPoint screen) {
  POINT client = screen;
  ::ScreenToClient(m_hWnd, &client);
  if (m_dial.IsDragging() || IsClientPoint(client)) return HTCLIENT;
  return client.y < 100 ? HTCAPTION : HTBORDER;
}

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
    ApplyPosition(m_dial.GetPosition() - delta / WHEEL_DELTA);
    Redraw(DialArea());
  }
  return TRUE;
}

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
  if (m_gameList && index >= 0 && index < static_cast<int>(m_gameList->m_Definitions.size())) {
    const CGameDefinition& game = m_gameList->m_Definitions[static_cast<size_t>(index)];
    data->m_text = game.Name().c_str();
    data->m_allowEdit = game.IsUserDefined() != 0;
  }
  data->m_colors.m_textColor = kLabelColour;
  data->m_colors.m_backColor = RGB(0, 0, 0);
  return 0;
}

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
  wchar_t current[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, current);
  const BOOL chosen = ::GetOpenFileNameW(&dialog);
  ::SetCurrentDirectoryW(current);
  if (!chosen) return;
  const CFileName chosenFile(file);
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
RECT PresetRow(int row) { return {40, 182 + 31 * row, 137, 207 + 31 * row}; }
RECT PresetSwitch(int row) { return {48, 183 + 31 * row, 72, 207 + 31 * row}; }

}  // namespace

CAdvancedGameDlg::CAdvancedGameDlg(CMouseGameSettings* opener, IPointingDevice* device)
    : CAdvancedGameBase(kTemplate, opener, device), m_handle(device ? device->GetHandle() : 0) {}

CAdvancedGameDlg::~CAdvancedGameDlg() = default;

int CAdvancedGameDlg::ToDevice1800(int resolution) {
  switch (resolution) {
    case 1450: return 1500;
    case 1500: return 1600;
    case 1550: return 1700;
    case 1600: return 1800;
    default: return resolution;
  }
}

int CAdvancedGameDlg::FromDevice1800(int resolution) {
  switch (resolution) {
    case 1500: return 1450;
    case 1600: return 1500;
    case 1700: return 1550;
    case 1800: return 1600;
    default: return resolution;
  }
}

bool CAdvancedGameDlg::Is1800() const {
  IDevice* device = s_pEventMgr ? s_pEventMgr->FindDeviceByHandle(m_handle) : nullptr;
  auto* pointing = device ? dynamic_cast<IPointingDevice*>(device) : nullptr;
  return pointing && pointing->GetResolutionCapability() == 1800;
}

BOOL CAdvancedGameDlg::OnInitDialog() {
  BeginInit();
  m_background = Picture(L"background.png");
  LoadFrames();
  const wchar_t* const panels[kPanelCount] = {L"Label_dial.png",        L"Controlset_dial.png",      L"Label_field.png",
                                              L"Controlset_field.png",  L"glass_hilite_dial.png",    L"glass_hilite_presets.png",
                                              L"selection_outline.png"};
  for (int i = 0; i < kPanelCount; ++i) m_panels[i] = Picture(panels[i]);
  wchar_t name[32];
  for (int s = 0; s <= kTopStep; ++s) {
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
  m_dialRect = {20, 160, 20 + m_panels[kPanelDial]->GetWidth(), 160 + m_panels[kPanelDial]->GetHeight()};
  PlaceOverOwner();
  SetUpButtons({8027, 8028, 8026, 8029});

  const int count = m_device ? std::min(m_device->GetResolutionCount(), 5) : 0;
  for (int i = 0; i < count; ++i) {
    int step = -1;
    const int value = m_device->GetGameModePresetX(i);
    if (value != -1) {
      step = StepOf(FromDevice(value));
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

int CAdvancedGameDlg::UpperBound(int row) const {
  for (int i = row - 1; i >= 0; --i)
    if (m_presets[i] != -1) return m_presets[i];
  return kTopStep + 1;
}

int CAdvancedGameDlg::LowerBound(int row) const {
  for (int i = row + 1; i < 5; ++i)
    if (m_presets[i] != -1) return m_presets[i];
  return -1;
}

void CAdvancedGameDlg::ApplyPosition(int position) {
  if (m_presets[m_selected] == -1) return;
  int step = kTopStep - position;
  step = std::min(step, UpperBound(m_selected) - 1);
  step = std::max(step, LowerBound(m_selected) + 1);
  m_presets[m_selected] = step;
  m_dial.SetValue(step);
}

void CAdvancedGameDlg::SwitchRow(int row) {
  if (m_presets[row] == -1) {
    int step = UpperBound(row) - 1;
    if (step == -1) step = 0;
    m_presets[row] = step;
    // Pushed apart: the rows above stay above, the rows below stay below.
    for (int i = row - 1; i >= 0; --i) {
      if (m_presets[i] == -1) continue;
      const int below = LowerBound(i);
      if (below != -1 && m_presets[i] <= below) m_presets[i] = below + 1;
    }
    for (int i = row + 1; i < 5; ++i) {
      if (m_presets[i] == -1) continue;
      const int above = UpperBound(i);
      if (above != kTopStep + 1 && m_presets[i] >= above) m_presets[i] = above - 1;
    }
    return;
  }
  const int on = static_cast<int>(std::count_if(std::begin(m_presets), std::end(m_presets), [](int p) { return p != -1; }));
  if (on > 1) m_presets[row] = -1;
}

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

void CAdvancedGameDlg::OnRestoreDefaults() {
  const int defaults[5] = {24, -1, 8, -1, 0};
  std::copy(std::begin(defaults), std::end(defaults), m_presets);
  m_notification = false;
  m_dial.SetValue(m_presets[m_selected]);
  Redraw(m_dialRect);
  Redraw(kNotificationBox);
}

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
