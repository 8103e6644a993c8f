#include "ButtonsPageBase.h"

#include <algorithm>
#include <sstream>

#include "ChildView.h"
#include "Dib.h"
#include "HandlerSet.h"
#include "Module.h"
#include "TabCtrls.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kOnlineHelp = 7100, kEolBitmap = 6271;
constexpr UINT kTaskCaption = 6055, kPicturePlace = 6171, kSelectFunction = 6177, kNoAppTask = 6038,
               kNoOverride = 8217, kMarkerNote = 8201, kMarkerIcon = 8253, kSelectList = 6119;

bool SameText(const wchar_t* a, const wchar_t* b) { return _wcsicmp(a ? a : L"", b ? b : L"") == 0; }

CString HelpOf(CHandlerSet* set) { return set ? CString(set->GetHelpString()) : CString(); }

void Show(CWnd* page, UINT id, bool on) {
  if (HWND w = ::GetDlgItem(page->GetSafeHwnd(), id)) ::ShowWindow(w, on ? SW_SHOW : SW_HIDE);
}

CRect PlaceOf(CWnd* page, HWND control) {
  CRect r;
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, page->GetSafeHwnd(), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

CString WithoutStars(CString name) {
  name.Replace(L"*", L"");
  return name;
}

void SetChecked(HWND w, bool on) { ::SendMessageW(w, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
bool IsChecked(HWND w) { return w && ::SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED; }
CString TextOf(HWND w) {
  wchar_t text[260] = {};
  if (w) ::GetWindowTextW(w, text, 260);
  return text;
}

}  // namespace

CButtonInfo::~CButtonInfo() {
  if (icon) ::DestroyIcon(icon);
}

IMPLEMENT_DYNAMIC(CDeviceButtonsPageBase, CPageBase)

BEGIN_MESSAGE_MAP(CDeviceButtonsPageBase, CPageBase)
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(kSelectFunction, OnSelectFunctionButton)
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
  ON_MESSAGE(0x8D31, OnOverrideChanged)
END_MESSAGE_MAP()

CDeviceButtonsPageBase::CDeviceButtonsPageBase(int kind, UINT dialog, CQEListCtrl* list, CDeviceVerticalTab* owner,
                                               int filter, CWnd* parent, CComboBox* programCombo,
                                               CButton* applyButton)
    : CPageBase(dialog, owner, parent, programCombo, applyButton), m_kind(kind), m_list(list), m_filter(filter) {}

CDeviceButtonsPageBase::~CDeviceButtonsPageBase() {
  ClearButtons();
  DestroyMarker();
}

void CDeviceButtonsPageBase::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_onlineLink.GetSafeHwnd() && GetDlgItem(kOnlineHelp)) {
    m_onlineLink.SetNotifyParent(true);
    m_onlineLink.SubclassDlgItem(kOnlineHelp, this);
  }
}

BOOL CDeviceButtonsPageBase::OnInitDialog() {
  const BOOL result = CPageBase::OnInitDialog();
  const CStdStr<wchar_t> marker = CStdStr<wchar_t>(TDib::GetImagesDir()) + L"ORNUI\\AppOverrideExists.ico";
  DestroyMarker();
  m_marker = static_cast<HICON>(::LoadImageW(nullptr, marker.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
  if (HWND caption = GetDlgItem(kTaskCaption)) m_taskCaption.SubclassWindow(caption);
  if (m_list && m_list->GetSafeHwnd()) {
    m_listFrame = PlaceOf(this, m_list->GetSafeHwnd());
    ::InflateRect(&m_listFrame, 3, 3);
  }
  if (HWND place = GetDlgItem(kPicturePlace))
    m_picture.Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, PlaceOf(this, place), this, 0);
  return result;
}

// --- context ---------------------------------------------------------------------
bool CDeviceButtonsPageBase::InProgramContext(IButton* button) {
  if (!m_appSpecific || (button && button->IsAppSpecificSettingHidden())) return false;
  const CString program = GetSelectedProgram();
  return !program.IsEmpty() && program != LoadText(L"IDS_ALL_PROGRAMS") &&
         program != LoadText(L"IDS_ALL_OTHER_PROGRAMS");
}

ITriggerState* CDeviceButtonsPageBase::StateOf(IButton* button) {
  ITrigger* trigger = button ? button->GetTrigger() : nullptr;
  return trigger && s_pEventMgr ? s_pEventMgr->FindTriggerState(trigger, L"ButtonDownUp") : nullptr;
}

CHandlerSet* CDeviceButtonsPageBase::GetDefaultHandlerSet(CButtonInfo* row) {
  ITriggerState* state = row ? StateOf(row->button) : nullptr;
  return state ? state->GetHandlerSet() : nullptr;
}

CButtonInfo* CDeviceButtonsPageBase::CurrentRow() {
  const int item = m_list ? m_list->GetCurrentItem() : -1;
  return item >= 0 && item < static_cast<int>(m_rows.size()) ? m_rows[item].get() : nullptr;
}

// --- rows --------------------------------------------------------------------------
void CDeviceButtonsPageBase::RefreshControls(int row) {
  ClearButtons();
  FillButtonList(row);
}

void CDeviceButtonsPageBase::FillButtonList(int selected) {
  IDevice* device = GetCurrentDevice();
  if (!device || !s_pEventMgr || !s_pEventMgr->ContainsDevice(device) || device->GetButtonCount() <= 0) return;
  Show(this, kMarkerNote, false);
  Show(this, kMarkerIcon, false);
  for (int i = 0; i < device->GetButtonCount(); ++i) {
    IButton* button = device->GetButton(i);
    if (!button || button->IsHidden()) continue;
    const bool listed = ((m_filter & kHotKeys) && button->IsHotKey()) || ((m_filter & kFKeys) && button->IsFKey()) ||
                        (m_filter & kAllButtons);
    if (!listed) continue;
    auto row = std::make_unique<CButtonInfo>();
    row->button = button;
    if (ITriggerState* state = StateOf(button)) {
      CHandlerSet* defaults = state->GetHandlerSet();
      row->current = ContextSet(state, button);
      const bool hasOverride =
          InProgramContext(button) ? row->current != defaults : state->GetAppOverrideCount() > 0;
      if (device->IsAppSpecific(false) && hasOverride) {
        row->hasOverride = true;
        if (m_appSpecific) {
          Show(this, kMarkerNote, true);
          Show(this, kMarkerIcon, true);
        }
      }
      row->defaultName = state->GetHandlerSetName();
      BuildTaskList(row.get(), state);
    }
    CStdStr<wchar_t> icon;
    button->GetIconPath(icon);
    if (!icon.empty())
      row->icon = static_cast<HICON>(
          ::LoadImageW(nullptr, (icon + L".ico").c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
    row->device = device->GetHandle();
    m_rows.push_back(std::move(row));
  }
  FillListControl(selected);
}

void CDeviceButtonsPageBase::BuildTaskList(CButtonInfo* row, ITriggerState* state) {
  row->tasks.clear();
  const wchar_t* addOn = state->GetHandlerSetGroupAddOn();
  IHandlerSetGroup* group = s_pEventMgr->GetHandlerSetGroup(state->GetHandlerSetGroupName(), addOn ? addOn : L"");
  if (!group) return;
  const bool program = InProgramContext(row->button);
  for (int j = 0; j < group->GetHandlerSetCount(); ++j) {
    const CStdStr<wchar_t> name = group->GetHandlerSetName(j);
    if (program && (SameText(name.c_str(), L"GenericMouseButton") || SameText(name.c_str(), L"MiddleMouseButton")))
      continue;
    row->tasks.push_back({CString(name.c_str()), CString(group->GetHandlerSetHelp(name))});
  }
}

void CDeviceButtonsPageBase::FillListControl(int selected) {
  if (!m_list || !m_list->GetSafeHwnd()) return;
  m_list->DeleteAllItems();
  m_list->EnsureSmallImageList(LVSIL_SMALL);
  HIMAGELIST images = m_list->GetImageList(LVSIL_SMALL);
  if (images && m_marker) m_markerIndex = ImageList_AddIcon(images, m_marker);
  bool imageInUse = false;
  for (int r = static_cast<int>(m_rows.size()) - 1; r >= 0; --r) {
    CButtonInfo* row = m_rows[r].get();
    wchar_t name[260] = {};
    int capacity = 260;
    row->button->GetName(name, capacity);
    int image = -1;
    if (row->icon && images) {
      image = ImageList_AddIcon(images, row->icon);
      imageInUse = true;
    }
    if (!m_iconColumn) {
      m_list->InsertItem(0, image >= 0 ? L"" : name, image);
    } else {
      m_list->InsertItem(0, L" ");
      m_list->SetItemText(0, 1, image >= 0 ? L"" : name);
    }
    m_list->SetItemText(0, TaskColumn(), row->current ? HelpOf(row->current) : CString(L"Error"));
    if (m_appSpecific && row->hasOverride) imageInUse = true;
    UpdateOverrideMarker(r, 0);
  }
  if (!m_rows.empty()) {
    if (selected < 0 || selected >= static_cast<int>(m_rows.size())) selected = 0;
    m_list->SetSelectionMark(selected);
    m_list->SelectItem(selected);
    m_shownRow = selected;
    ShowTaskChoices(selected);
    ShowHandlerSettings();
  }
  if (!imageInUse) {
    m_list->SetImageList(nullptr, LVSIL_SMALL);
    m_markerIndex = -1;
  }
}

// The row's set while the button still runs it: an edit made elsewhere (a
// wheel page, a plug-in) replaces and frees the set the row remembers.
CHandlerSet* CDeviceButtonsPageBase::LiveSet(CButtonInfo* row) {
  if (!row || !row->current || !s_pEventMgr || !s_pEventMgr->FindDeviceByHandle(row->device)) return nullptr;
  return CPageBase::LiveSet(row->device, StateOf(row->button), row->current);
}

CHandlerSet* CDeviceButtonsPageBase::ContextSet(ITriggerState* state, IButton* button) {
  CHandlerSet* defaults = state->GetHandlerSet();
  if (!InProgramContext(button) || (defaults && SameText(defaults->GetName(), L"MiddleMouseButton"))) return defaults;
  CHandlerSet* own = state->FindAppOverride(GetSelectedProgram());
  return own ? own : defaults;
}

bool CDeviceButtonsPageBase::ReadRowSets() {
  CButtonInfo* current = CurrentRow();
  bool currentChanged = false;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    CButtonInfo* row = m_rows[i].get();
    ITriggerState* state = s_pEventMgr && s_pEventMgr->FindDeviceByHandle(row->device) ? StateOf(row->button) : nullptr;
    CHandlerSet* set = state ? ContextSet(state, row->button) : nullptr;
    if (row->current.Is(set)) continue;
    row->current = set;
    if (m_list && m_list->GetSafeHwnd())
      m_list->SetItemText(static_cast<int>(i), TaskColumn(), set ? HelpOf(set) : CString(L"Error"));
    currentChanged = currentChanged || row == current;
  }
  return currentChanged;
}

void CDeviceButtonsPageBase::SyncDeviceSelection() {
  CPageBase::SyncDeviceSelection();
  if (!ReadRowSets()) return;
  const int row = m_list ? m_list->GetCurrentItem() : -1;
  m_shownRow = -1;
  ShowButton(row);
}

// The override icon stays while the page lives: the rows are rebuilt at
// every refresh, and each rebuilt row with an override shows it.
void CDeviceButtonsPageBase::ClearButtons() {
  for (auto& row : m_rows) HideHandlerSettings(LiveSet(row.get()));
  m_rows.clear();
}

void CDeviceButtonsPageBase::DestroyMarker() {
  if (m_marker) ::DestroyIcon(m_marker);
  m_marker = nullptr;
  m_markerIndex = -1;
}

// --- devices this software does not serve -------------------------------------
bool CDeviceButtonsPageBase::ShowServiceNotice(IDevice* device, LONG futureModel,
                                               std::initializer_list<UINT> pageControls, UINT notice, UINT updates,
                                               UINT picture) {
  const bool supported = device->IsSoftwareSupported() != 0;
  const bool served = device->GetModelId() != futureModel && supported;
  for (UINT id : pageControls) Show(this, id, served);
  for (UINT id : m_choices)
    if (id) Show(this, id, served);
  Show(this, kOnlineHelp, served && s_pEventMgr && s_pEventMgr->GetShowOnlineHelp() && !m_oem);
  Show(this, notice, !served);
  Show(this, picture, !served);
  Show(this, updates, !served && supported);
  if (!served) SetDlgItemText(notice, LoadText(supported ? L"IDS_FUTURE_DEVICE_WARNING" : L"IDS_NO_SOFTWARE_NEEDED"));
  return served;
}

void CDeviceButtonsPageBase::UpdateEolNotice(UINT textId) {
  IDevice* device = GetCurrentDevice();
  const bool eol = device && device->IsEOLDevice();
  if (eol && !m_warning.GetSafeHandle())
    m_warning.Attach(::LoadBitmapW(GetModuleInstance(), MAKEINTRESOURCEW(kEolBitmap)));
  Show(this, textId, eol);
}

void CDeviceButtonsPageBase::PaintEolPicture(CDC& dc, UINT placeId) {
  IDevice* device = GetCurrentDevice();
  const HWND place = GetDlgItem(placeId);
  if (!device || !device->IsEOLDevice() || !m_warning.GetSafeHandle() || !place) return;
  const CRect at = PlaceOf(this, place);
  BITMAP info{};
  m_warning.GetBitmap(&info);
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap* old = memory.SelectObject(&m_warning);
  ::TransparentBlt(dc.GetSafeHdc(), at.left, at.top, info.bmWidth, info.bmHeight, memory.GetSafeHdc(), 0, 0,
                   info.bmWidth, info.bmHeight, RGB(255, 0, 255));
  memory.SelectObject(old);
}

void CDeviceButtonsPageBase::HideChoices() {
  for (UINT id : m_choices)
    if (id) Show(this, id, false);
  Show(this, kSelectFunction, false);
}

void CDeviceButtonsPageBase::ShowWithoutDevice() {
  if (m_list && m_list->GetSafeHwnd()) m_list->EnableWindow(FALSE);
  HideChoices();
  Invalidate();
}

bool CDeviceButtonsPageBase::ShowKeysOrNotice(IDevice* device, LONG futureModel,
                                              std::initializer_list<UINT> pageControls, UINT notice, UINT updates,
                                              UINT picture, UINT separator) {
  if (m_list) m_list->DeleteAllItems();
  m_shownRow = -1;
  const bool served = ShowServiceNotice(device, futureModel, pageControls, notice, updates, picture);
  RefreshControls(0);
  // The rows' refresh shows their choices again: a device without its keys
  // shows none, and without rows they would show the template's captions.
  if (!served || m_rows.empty()) HideChoices();
  if (!served) Show(this, separator, false);
  Invalidate();
  StoreTabDevice(device);
  ShowButtonPicture(device, m_list ? m_list->GetFocusedItem() : 0, m_filter == kFKeys);
  return served;
}

void CDeviceButtonsPageBase::ReloadKeyList(UINT eolText) {
  CDeviceButtonsPageBase::RefreshControls(0);
  if (m_list && m_list->GetSafeHwnd()) {
    m_list->AutoSizeColumns();
    m_list->SetSelectionMark(0);
    m_list->SelectItem(0);
  }
  UpdateEolNotice(eolText);
}

bool CDeviceButtonsPageBase::OnKeyListNotify(UINT listId, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header || header->idFrom != listId || header->code != LVN_ITEMCHANGED) return false;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
  if (change->uChanged & LVIF_STATE && !m_rows.empty() && m_list) {
    const int row = m_list->GetCurrentItem();
    if (row >= 0 && row < static_cast<int>(m_rows.size()) && row != m_shownRow) ShowButton(row);
  }
  *result = 0;
  return true;
}

// --- choices ---------------------------------------------------------------------
void CDeviceButtonsPageBase::CheckChoice(UINT id) {
  for (UINT choice : m_choices)
    if (HWND w = GetDlgItem(choice)) SetChecked(w, choice == id);
  if (HWND w = GetDlgItem(kNoAppTask)) SetChecked(w, id == kNoAppTask);
}

void CDeviceButtonsPageBase::ShowTaskChoices(int index) {
  if (!m_choices[0] || index < 0 || index >= static_cast<int>(m_rows.size())) return;
  CButtonInfo* row = m_rows[index].get();
  if (!row->button) return;
  m_firstOffered = kChoiceCount;
  const int total = GetDlgItem(m_otherChoice) ? kChoiceCount + 1 : kChoiceCount;
  for (UINT id : m_choices)
    if (HWND w = GetDlgItem(id)) SetChecked(w, false);
  if (HWND w = GetDlgItem(kNoAppTask)) SetChecked(w, false);
  if (m_appSpecific && (row->button->IsAppSpecificSettingHidden() ||
                        (row->current && SameText(row->current->GetName(), L"MiddleMouseButton")))) {
    for (UINT id : m_choices)
      if (HWND w = GetDlgItem(id)) {
        ::EnableWindow(w, FALSE);
        ::ShowWindow(w, SW_HIDE);
      }
    Show(this, kNoOverride, true);
    Show(this, kSelectFunction, false);
    Show(this, kNoAppTask, false);
    return;
  }
  ITriggerState* state = StateOf(row->button);
  if (!m_appSpecific && state) state->TakeSnapshot(false, false);
  HWND other = GetDlgItem(m_otherChoice);
  HWND select = GetDlgItem(kSelectFunction);
  if (m_otherRect.Width() == 0) {
    if (other) m_otherRect = PlaceOf(this, other);
    if (select) m_selectRect = PlaceOf(this, select);
  }
  if (other) ::MoveWindow(other, m_otherRect.left, m_otherRect.top, m_otherRect.Width(), m_otherRect.Height(), TRUE);
  if (select) ::MoveWindow(select, m_selectRect.left, m_selectRect.top, m_selectRect.Width(), m_selectRect.Height(), TRUE);

  IHandlerSetGroup* group = nullptr;
  if (state) {
    const wchar_t* addOn = state->GetHandlerSetGroupAddOn();
    group = s_pEventMgr->GetHandlerSetGroup(state->GetHandlerSetGroupName(), addOn ? addOn : L"");
  }
  int visible = group ? group->GetVisibleHandlerSetCount() : 0;
  const int taskCount = static_cast<int>(row->tasks.size());
  bool otherMovesUp = false;
  if (visible > 0) otherMovesUp = visible < total && visible < taskCount;
  else visible = total;
  const int n = std::min({visible, taskCount, total});
  const CString help = HelpOf(row->current);
  bool checked = false;
  for (int j = 0; j < n; ++j) {
    HWND choice = GetDlgItem(m_choices[j]);
    if (!choice) continue;
    const CString& text = row->tasks[j].text;
    CString caption = text;
    if (m_choices[j] == m_firstChoice) {
      if (m_restoreDefaultCaption && row->tasks[j].name.Find(L'*') < 0) caption = LoadText(L"IDS_RESTORE_DEFAULT");
      m_firstChoiceText = row->tasks[0].text;
    } else if (m_choices[j] == m_otherChoice) {
      if (total < taskCount) {
        caption = LoadText(L"IDS_OTHER");
        m_otherChoiceText = help;
      } else {
        m_otherChoiceText = text;
      }
    }
    ::SetWindowTextW(choice, caption);
    ::EnableWindow(choice, TRUE);
    ::ShowWindow(choice, SW_SHOW);
    const bool on = SameText(text, help);
    SetChecked(choice, on);
    checked = checked || on;
  }
  if (SameText(m_firstChoiceText, help)) CheckChoice(m_firstChoice);
  else if (SameText(m_otherChoiceText, help) && !checked) CheckChoice(m_otherChoice);
  for (int j = n; j < kChoiceCount + 1; ++j) Show(this, m_choices[j], false);
  if (otherMovesUp) {
    m_firstOffered = visible;
    PlaceOtherChoice(visible);
    if (SameText(m_otherChoiceText, help) && !checked) CheckChoice(m_otherChoice);
  }
  if (row->current && row->current == GetDefaultHandlerSet(row)) {
    if (m_appSpecific) {
      CheckChoice(0);
      HideHandlerSettings(row->current);
      ShowHandlerSettings();
      CheckChoice(kNoAppTask);
    } else if (m_focusRequest) {
      HWND focus = nullptr;
      for (UINT id : m_choices)
        if (HWND w = GetDlgItem(id); IsChecked(w)) focus = w;
      if (!focus) focus = GetDlgItem(m_firstChoice);
      if (focus) {
        ::SetFocus(focus);
        ::PostMessageW(focus, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
      }
    }
  }
  UpdateSelectFunctionButton();
  Show(this, kNoOverride, false);
  Show(this, kNoAppTask, true);
}

void CDeviceButtonsPageBase::PlaceOtherChoice(int index) {
  HWND at = index >= 0 && index <= kChoiceCount ? GetDlgItem(m_choices[index]) : nullptr;
  HWND other = GetDlgItem(m_otherChoice);
  if (!at || !other) return;
  const CRect rect = PlaceOf(this, at);
  if (HWND select = GetDlgItem(kSelectFunction)) {
    const CRect place = PlaceOf(this, select);
    ::SetWindowPos(select, nullptr, place.left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  ::SetWindowTextW(other, LoadText(L"IDS_OTHER"));
  if (CButtonInfo* row = m_shownRow >= 0 && m_shownRow < static_cast<int>(m_rows.size()) ? m_rows[m_shownRow].get()
                                                                                         : nullptr)
    m_otherChoiceText = HelpOf(row->current);
  ::MoveWindow(other, rect.left, rect.top, rect.Width() / 2, rect.Height(), TRUE);
  ::EnableWindow(other, TRUE);
  ::ShowWindow(other, SW_SHOW);
  ::InvalidateRect(other, nullptr, TRUE);
}

void CDeviceButtonsPageBase::UpdateSelectFunctionButton() {
  HWND select = GetDlgItem(kSelectFunction);
  if (!select) return;
  HWND other = GetDlgItem(m_otherChoice);
  if (!IsChecked(other)) {
    ::ShowWindow(select, SW_HIDE);
    ::EnableWindow(select, FALSE);
    return;
  }
  CButtonInfo* row = CurrentRow();
  if (!row) return;
  const int total = kChoiceCount + 1;
  if (static_cast<int>(row->tasks.size()) <= total && m_firstOffered >= kChoiceCount) return;
  ::ShowWindow(select, SW_SHOW);
  ::EnableWindow(select, TRUE);
}

void CDeviceButtonsPageBase::ShowButton(int index) {
  if (index < 0 || index >= static_cast<int>(m_rows.size())) return;
  if (m_shownRow >= 0 && m_shownRow < static_cast<int>(m_rows.size())) HideHandlerSettings(LiveSet(m_rows[m_shownRow].get()));
  else
    for (auto& row : m_rows) HideHandlerSettings(LiveSet(row.get()));
  // The list's current item is the row the choices and panels belong to.
  m_shownRow = index;
  ShowTaskChoices(index);
  ShowHandlerSettings();
  if (m_appSpecific) {
    m_rows[index]->hasOverride = m_rows[index]->current != GetDefaultHandlerSet(m_rows[index].get());
    UpdateOverrideMarker(index, index);
  }
  ShowButtonPicture(GetCurrentDevice(), index, m_filter == kFKeys);
}

void CDeviceButtonsPageBase::ShowButtonPicture(IDevice* device, int row, bool fKeys) {
  if (device && m_picture.GetSafeHwnd()) m_picture.ShowDevicePicture(device, row, fKeys ? 1 : 0);
}

bool CDeviceButtonsPageBase::SelectDevice(IDevice* device, IButton* button, int focusTask) {
  CPageBase::SelectDevice(device, button, false);
  if (!button) return true;
  int found = -1;
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i]->button == button) found = static_cast<int>(i);
  if (found < 0) return true;
  m_focusRequest = focusTask != 0;
  if (m_list) m_list->SelectItem(found);
  if (m_focusRequest) {
    ShowButton(found);
    m_focusRequest = false;
  } else if (m_list) {
    m_list->SetFocus();
  }
  return true;
}

LRESULT CDeviceButtonsPageBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == m_selectRowMessage) {
    if (m_list && wParam < m_rows.size()) m_list->SelectItem(static_cast<int>(wParam));
    return 0;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
    for (UINT id : m_choices)
      if (id && id == LOWORD(wParam)) {
        OnTaskChoice(id);
        return 0;
      }
  return CPageBase::WindowProc(message, wParam, lParam);
}

// --- assigning -----------------------------------------------------------------------
void CDeviceButtonsPageBase::HideCurrentSettings() {
  if (CButtonInfo* row = CurrentRow()) HideHandlerSettings(LiveSet(row));
  else
    for (auto& each : m_rows) HideHandlerSettings(LiveSet(each.get()));
}

void CDeviceButtonsPageBase::OnTaskChoice(UINT id) {
  if (!GetCurrentDevice()) return;
  const HWND noApp = GetDlgItem(kNoAppTask);
  if (id == kNoAppTask && m_appSpecific) {
    CButtonInfo* row = CurrentRow();
    if (!row || !row->button || row->button->IsAppSpecificSettingHidden()) return;
    ITriggerState* state = StateOf(row->button);
    const CString program = GetSelectedProgram();
    if (!state || !InProgramContext(row->button)) return;
    state->RemoveAppOverride(program);
    row->current = state->GetHandlerSet();
    row->hasOverride = false;
    row->button->GetTrigger()->OnInitComplete();
    const int item = m_list->GetCurrentItem();
    m_list->SetItemText(item, TaskColumn(), HelpOf(row->current));
    UpdateOverrideMarker(item, item);
    HideHandlerSettings(row->current);
    ShowHandlerSettings();
    CheckChoice(kNoAppTask);
    return;
  }
  if (noApp) SetChecked(noApp, false);
  CString name;
  bool askDialog = false;
  if (id == m_firstChoice) {
    name = m_firstChoiceText;
  } else if (id == m_otherChoice) {
    name = m_otherChoiceText;
    askDialog = SameText(TextOf(GetDlgItem(id)), LoadText(L"IDS_OTHER"));
  } else {
    name = TextOf(GetDlgItem(id));
  }
  if (!askDialog) AssignTask(name, true);
  else HideCurrentSettings();
  CheckChoice(id);
  UpdateSelectFunctionButton();
  if (askDialog) OnSelectFunction();
}

void CDeviceButtonsPageBase::AssignTask(const CString& name, bool byDisplayText) {
  if (name.IsEmpty() || m_rows.empty() || !m_list) return;
  const int index = m_list->GetCurrentItem();
  if (index < 0 || index >= static_cast<int>(m_rows.size())) return;
  CButtonInfo* row = m_rows[index].get();
  auto select = [&] {
    m_list->SetSelectionMark(index);
    m_list->SelectItem(index);
  };
  if (!row->button) return select();
  CString setName = name;
  if (byDisplayText) {
    setName.Empty();
    for (const CHandlerSetInfo& task : row->tasks)
      if (SameText(task.text, name)) {
        setName = task.name;
        break;
      }
  }
  ITrigger* trigger = row->button->GetTrigger();
  ITriggerState* state = StateOf(row->button);
  if (!trigger || !state || setName.IsEmpty()) return select();
  HideHandlerSettings(LiveSet(row));
  setName = WithoutStars(setName);
  if (InProgramContext(row->button)) {
    const CString program = GetSelectedProgram();
    state->RemoveAppOverride(program);
    row->current = state->AddAppOverride(program, setName, nullptr, false);
    if (!row->current) row->current = state->GetHandlerSet();
    row->hasOverride = row->current != state->GetHandlerSet();
  } else {
    state->LoadHandlerSet(setName, nullptr);
    row->current = state->GetHandlerSet();
  }
  // The row names its new task before the panels show: the manual shift's
  // task, known by that text, shows none.
  m_list->SetItemText(index, TaskColumn(), HelpOf(row->current));
  ShowHandlerSettings();
  trigger->OnInitComplete();
  UpdateOverrideMarker(index, index);
  if (s_pChildView) s_pChildView->RefreshZoomPage(this);
  auto* pointing = dynamic_cast<IPointingDevice*>(GetCurrentDevice());
  if (pointing && pointing->IsDPISupported()) {
    CStdStr<wchar_t> buttons;
    trigger->GetParam(L"Buttons", buttons);
    if (buttons.size() >= 2) {
      bool dpiButton = false;
      std::wstringstream list(buttons.c_str());
      for (std::wstring item; std::getline(list, item, L',');) {
        const size_t from = item.find_first_not_of(L" \t"), to = item.find_last_not_of(L" \t");
        if (from == std::wstring::npos) break;
        const int number = _wtoi(item.substr(from, to - from + 1).c_str());
        if (number > 0 && (number == pointing->GetDPIIncreaseButtonNo() || number == pointing->GetDPIDecreaseButtonNo()))
          dpiButton = true;
      }
      if (dpiButton) pointing->SetDPIActive(setName == L"TwoSwitchDPISettings");
    }
  }
  select();
}

void CDeviceButtonsPageBase::OnSelectFunction() {
  const int row = m_list ? m_list->GetCurrentItem() : -1;
  IDevice* device = GetCurrentDevice();
  const DeviceHandle handle = device ? device->GetHandle() : 0;
  const HWND self = m_hWnd;
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  CSelectOtherFunction dialog(this);
  const INT_PTR result = dialog.DoModal();
  const bool stillThere = device && s_pEventMgr && s_pEventMgr->FindDeviceByHandle(handle);
  if (!stillThere || !::IsWindow(self)) return;
  if (result == IDOK) AssignTask(dialog.Chosen(), true);
  else ShowButton(row);
  m_list->SetSelectionMark(row);
  m_list->SelectItem(row);
}

void CDeviceButtonsPageBase::RestoreDefaults(bool reload, bool resetOverrides) {
  if (!m_rows.empty()) HideCurrentSettings();
  if (auto* pointing = dynamic_cast<IPointingDevice*>(GetCurrentDevice())) pointing->ResetDPIToDefaults();
  for (auto& row : m_rows) {
    ITriggerState* state = StateOf(row->button);
    if (!state || row->defaultName.IsEmpty()) continue;
    const CString name = WithoutStars(row->defaultName);
    if (reload) state->LoadHandlerSet(name, state->GetElement());
    if (resetOverrides) state->ResetAppOverrides();
    row->button->GetTrigger()->OnInitComplete();
  }
  RefreshControls(m_list ? m_list->GetFocusedItem() : 0);
  CPageBase::SyncDeviceSelection();
  if (s_pChildView) s_pChildView->RefreshZoomPage(this);
}

// --- the task's settings panels -----------------------------------------------------
void CDeviceButtonsPageBase::ShowHandlerSettings() {
  CButtonInfo* row = CurrentRow();
  if (!row || !row->current) return;
  const bool disabled = m_appSpecific && row->current == GetDefaultHandlerSet(row);
  const int item = m_list->GetCurrentItem();
  if (SameText(m_list->GetItemText(item, TaskColumn()), LoadText(L"IDS_MANUAL_SHIFT"))) return;
  const CPoint at = ControlTopLeft(m_anchor, m_fallbackAnchor);
  ShowHandlerControls(row->button, row->current, m_anchor, at.x, at.y, &m_taskCaption);
  const bool hidden = m_appSpecific && row->button->IsAppSpecificSettingHidden();
  for (int i = 0; IHandler* handler = row->current->GetHandler(i); ++i) {
    CWnd* panel = handler->GetConfigWindow();
    if (!panel || !panel->GetSafeHwnd()) continue;
    if (hidden) {
      panel->ShowWindow(SW_HIDE);
      m_taskCaption.ShowWindow(SW_HIDE);
    }
    if (disabled)
      for (HWND child = ::GetWindow(panel->GetSafeHwnd(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        ::EnableWindow(child, FALSE);
  }
  if (m_taskCaption.GetSafeHwnd()) m_taskCaption.EnableWindow(!disabled);
  m_list->SetSelectionMark(item);
}

void CDeviceButtonsPageBase::HideHandlerSettings(CHandlerSet* set) {
  HideHandlerOptions(set, nullptr);
  if (m_taskCaption.GetSafeHwnd()) m_taskCaption.ShowWindow(SW_HIDE);
}

// --- marker, messages, drawing ----------------------------------------------------
void CDeviceButtonsPageBase::UpdateOverrideMarker(int row, int index) {
  if (row < 0 || row >= static_cast<int>(m_rows.size()) || !m_list) return;
  CHeaderCtrl* header = m_list->GetHeaderCtrl();
  if (!header || header->GetItemCount() < 3) return;
  int image = -1;
  if (m_rows[row]->hasOverride && m_appSpecific) {
    m_list->EnsureSmallImageList(LVSIL_SMALL);
    HIMAGELIST images = m_list->GetImageList(LVSIL_SMALL);
    if (images && m_markerIndex < 0 && m_marker) m_markerIndex = ImageList_AddIcon(images, m_marker);
    image = images ? m_markerIndex : -1;
    Show(this, kMarkerNote, true);
    Show(this, kMarkerIcon, true);
  }
  const int column = m_iconColumn ? 3 : 2;
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = index;
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(L"");
  item.iImage = image;
  ::SendMessageW(m_list->GetSafeHwnd(), LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  if (image < 0) {
    bool any = false;
    for (auto& each : m_rows) any = any || each->hasOverride;
    Show(this, kMarkerNote, any);
    Show(this, kMarkerIcon, any);
  }
}

LRESULT CDeviceButtonsPageBase::OnOverrideChanged(WPARAM, LPARAM) {
  if (!m_appSpecific) return 0;
  CButtonInfo* row = CurrentRow();
  CHandlerSet* defaults = row ? GetDefaultHandlerSet(row) : nullptr;
  if (defaults && row->current && *defaults->GetName() && SameText(defaults->GetName(), row->current->GetName())) {
    row->hasOverride = row->current != defaults;
    UpdateOverrideMarker(m_list->GetCurrentItem(), m_list->GetCurrentItem());
  }
  return 0;
}

BOOL CDeviceButtonsPageBase::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL) && !m_modal) {
    if (CWnd* parent = GetParent()) parent->PostMessage(msg->message, msg->wParam, msg->lParam);
    return TRUE;
  }
  if (CButtonInfo* row = CurrentRow()) {
    CHandlerSet* set = nullptr;
    ITrigger* trigger = row->button ? row->button->GetTrigger() : nullptr;
    if (s_pEventMgr && s_pEventMgr->FindDeviceByHandle(row->device) && trigger)
      if (ITriggerState* state = trigger->GetState(0))
        set = InProgramContext(row->button) ? state->FindAppOverride(GetSelectedProgram()) : state->GetHandlerSet();
    if (set && set != row->current) row->current = set;
    if (set) {
      const HWND focus = ::GetFocus();
      for (int i = 0; IHandler* handler = set->GetHandler(i); ++i) {
        CWnd* panel = handler->GetConfigWindow();
        if (!panel || !panel->GetSafeHwnd() || !focus) continue;
        if ((focus == panel->GetSafeHwnd() || ::IsChild(panel->GetSafeHwnd(), focus)) && panel->PreTranslateMessage(msg))
          return TRUE;
      }
    }
  }
  return CPageBase::PreTranslateMessage(msg);
}

BOOL CDeviceButtonsPageBase::OnEraseBkgnd(CDC* dc) {
  const BOOL result = static_cast<BOOL>(Default());
  DrawListFrame(dc, m_listFrame, m_list);
  return result;
}

void CDeviceButtonsPageBase::OnDestroy() {
  ClearButtons();
  DestroyMarker();
  CPageBase::OnDestroy();
}

// --- Select Function ---------------------------------------------------------------
BEGIN_MESSAGE_MAP(CSelectOtherFunction, ornxml::CXMLDialog)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CSelectOtherFunction::CSelectOtherFunction(CDeviceButtonsPageBase* page)
    : ornxml::CXMLDialog(*GetXMLParser(), kTemplate, page), m_page(page), m_slot(page, CPageBase::kSelectOtherDialog) {}

void CSelectOtherFunction::OnDestroy() {
  if (s_pEventMgr && s_pEventMgr->GetDialogWindow() == m_hWnd) s_pEventMgr->SetDialogWindow(nullptr);
  m_slot.Clear();
  ornxml::CXMLDialog::OnDestroy();
}

BOOL CSelectOtherFunction::OnInitDialog() {
  const BOOL result = ornxml::CXMLDialog::OnInitDialog();
  if (s_pEventMgr) s_pEventMgr->SetDialogWindow(m_hWnd);
  m_slot.Record(m_hWnd);
  const HWND list = GetDlgItem(kSelectList);
  if (!list) return result;
  CButtonInfo* row = m_page->CurrentRow();
  if (!row) return 0;
  for (size_t i = m_page->FirstOfferedIndex(); i < row->tasks.size(); ++i)
    ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row->tasks[i].text.GetString()));
  const CString help = HelpOf(row->current);
  const LRESULT found = ::SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(help.GetString()));
  ::SendMessageW(list, CB_SETCURSEL, found < 0 ? 0 : found, 0);
  ::SetFocus(list);
  return 0;
}

void CSelectOtherFunction::OnOK() {
  const HWND list = GetDlgItem(kSelectList);
  const LRESULT selected = list ? ::SendMessageW(list, CB_GETCURSEL, 0, 0) : CB_ERR;
  if (selected >= 0) {
    wchar_t text[260] = {};
    if (::SendMessageW(list, CB_GETLBTEXTLEN, selected, 0) < 260)
      ::SendMessageW(list, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(text));
    m_chosen = text;
  }
  EndDialog(IDOK);
}

}  // namespace ornui
