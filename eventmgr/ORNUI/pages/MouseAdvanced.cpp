/*
 * Holds a page with the switch for program-specific settings and the modal dialog behind its
 * Configure button, where programs are listed and buttons get their own tasks per program. The
 * page writes the switch to the device at once. The dialog works on the event manager directly
 * while it is open: it copies the program list at the start, OK stores the list as it stands, and
 * Cancel rolls the overrides back and restores the copy. Selecting a program reloads the button
 * rows, and selecting a button shows its task. The m_ready flag silences the program list while
 * code, not the user, changes it.
 */
#include "MouseAdvanced.h"

#include <algorithm>

#include "ChildView.h"
#include "FileName.h"
#include "MainFrm.h"
#include "Module.h"
#include "ProgramDialogs.h"
#include "TabCtrls.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 8169, kPageHelp = 8221, kAppSpecific = 6059, kConfigure = 8162, kPageRestore = 8199;
constexpr UINT kDeviceName = 8208, kDialogHelp = 8222, kAppList = 8206, kButtonList = 6017, kAdd = 6230,
               kRemove = 6231, kRestore = 6122, kNoAppTask = 6038, kMarkerIcon = 8253, kMarkerNote = 8201,
               kNoOverride = 8217, kOnlineHelp = 6123;
// Not in numeric order: the positions are copied as they stand into m_choices, so sorting the ids
// would change which one stands at which position.
constexpr UINT kChoiceIds[] = {6029, 6030, 6031, 6035, 6034, 6033, 6036, 6032, 6037};

}  // namespace

// --- the advanced page ---------------------------------------------------------------
IMPLEMENT_DYNAMIC(CMouseAdvancedSettings, CPageBase)

BEGIN_MESSAGE_MAP(CMouseAdvancedSettings, CPageBase)
  ON_BN_CLICKED(kAppSpecific, OnAppSpecificCheck)
  ON_BN_CLICKED(kConfigure, OnConfigure)
  ON_BN_CLICKED(kPageRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kPageHelp, OnHelp)
END_MESSAGE_MAP()

CMouseAdvancedSettings::CMouseAdvancedSettings(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr) {
  m_firstTabStop = kAppSpecific;
  m_lastTabStop = kPageRestore;
}

CMouseAdvancedSettings::~CMouseAdvancedSettings() = default;

void CMouseAdvancedSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_help.GetSafeHwnd() && GetDlgItem(kPageHelp)) m_help.SubclassDlgItem(kPageHelp, this);
}

BOOL CMouseAdvancedSettings::OnInitDialog() {
  m_ready = 0;
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  LoadAppSpecificCheck(false);
  PlaceHelpButton(kTitle, kPageHelp, false);
  m_ready = 1;
  return TRUE;
}

// Loads the switch from the device, or its default on a restore, and ends in the click handler,
// which writes the box back and sets the Configure button. Only a device of tier 2 gets the button
// and the matching text. With no device the button is hidden and the handler returns at once.
void CMouseAdvancedSettings::LoadAppSpecificCheck(bool useDefault) {
  IDevice* device = GetCurrentDevice();
  if (!device) {
    ShowItems({kConfigure}, false);
    OnAppSpecificCheck();
    return;
  }
  CheckItem(kAppSpecific, device->IsAppSpecific(useDefault) != 0);
  const bool own = device->GetAppTier() == 2;
  SetDlgItemText(kAppSpecific,
                 LoadText(own ? L"IDS_CHECK_APPSETTINGS_NONPREDEFINED" : L"IDS_CHECK_APPSETTINGS_PREDEFINED"));
  ShowItems({kConfigure}, own);
  OnAppSpecificCheck();
}

void CMouseAdvancedSettings::OnAppSpecificCheck() {
  IDevice* device = GetCurrentDevice();
  if (!device) return;
  // Also reached at the end of loading, so merely showing a device writes its own value, or the
  // default, back to it.
  device->SetAppSpecific(IsItemChecked(kAppSpecific));
  EnableItems({kConfigure}, IsItemChecked(kAppSpecific));
}

void CMouseAdvancedSettings::OnRestoreDefaults() {
  if (GetCurrentDevice()) LoadAppSpecificCheck(true);
}

void CMouseAdvancedSettings::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  if (!device) return;
  LoadAppSpecificCheck(false);
  StoreTabDevice(GetCurrentDevice());
}

void CMouseAdvancedSettings::OnConfigure() {
  IDevice* device = GetCurrentDevice();
  if (!device) return;
  // The buttons page reloads its marks the next time it is shown.
  if (CMainFrame* frame = GetMainFrame(); frame && s_pChildView && s_pChildView->m_tabs)
    if (CDeviceTab* mouse = s_pChildView->m_tabs->FindTab(kMouseKind))
      for (CDeviceVerticalTab* pageTab : mouse->m_pageTabs->m_tabs)
        if (CPageBase* page = pageTab->GetActivePage(); pageTab->m_key == 12 && page && page->GetSafeHwnd()) {
          // Set before the dialog opens, so the marks are reloaded after Cancel as well as after
          // OK.
          page->m_programsChanged = 1;
          break;
        }
  // The dialog gets the handle, not the pointer, and looks the device up when needed, since the
  // device may disappear while the dialog is open.
  CMouseAppSpecificSettings dialog(m_pOwnerPageTab, this, device->GetHandle());
  dialog.DoModal();
}

// --- the dialog ----------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CMouseAppSpecificSettings, CDeviceButtonsPageBase)

BEGIN_MESSAGE_MAP(CMouseAppSpecificSettings, CDeviceButtonsPageBase)
  ON_BN_CLICKED(kAdd, OnAddApplication)
  ON_BN_CLICKED(kRemove, OnRemoveApplication)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kDialogHelp, OnHelp)
  ON_BN_CLICKED(kOnlineHelp, OnOnlineHelp)
  ON_BN_CLICKED(kNoAppTask, OnNoAppTask)
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CMouseAppSpecificSettings::CMouseAppSpecificSettings(CDeviceVerticalTab* owner, CWnd* parent, DeviceHandle device)
    : CDeviceButtonsPageBase(kMouseKind, kTemplate, &m_buttons, owner, kAllButtons, parent, nullptr, nullptr),
      m_device(device) {
  std::copy(std::begin(kChoiceIds), std::end(kChoiceIds), m_choices);
  m_firstChoice = 6029;
  m_otherChoice = 6037;
  m_anchor = 6050;
  m_restoreId = kRestore;
  m_appSpecific = true;
  m_firstTabStop = kAppList;
  m_lastTabStop = kOnlineHelp;
  m_pProgramList = &m_apps;
}

CMouseAppSpecificSettings::~CMouseAppSpecificSettings() = default;

void CMouseAppSpecificSettings::DoDataExchange(CDataExchange* dx) {
  CDeviceButtonsPageBase::DoDataExchange(dx);
  if (!m_buttons.GetSafeHwnd()) m_buttons.SubclassDlgItem(kButtonList, this);
  if (!m_apps.GetSafeHwnd()) m_apps.SubclassDlgItem(kAppList, this);
  if (!m_help.GetSafeHwnd() && GetDlgItem(kDialogHelp)) m_help.SubclassDlgItem(kDialogHelp, this);
}

void CMouseAppSpecificSettings::SetDevice(IDevice* device) {
  // Calls CPageBase directly, past the button pages' own version; here a new device changes only
  // the picture.
  CPageBase::SetDevice(device);
  if (device) ShowButtonPicture(device, m_buttons.GetFocusedItem(), false);
}

BOOL CMouseAppSpecificSettings::OnInitDialog() {
  m_ready = 0;
  // The event manager knows this window as the open dialog until OnDestroy takes it back.
  if (GetMainFrame() && s_pEventMgr) s_pEventMgr->SetDialogWindow(m_hWnd);
  m_iconColumn = true;
  CDeviceButtonsPageBase::OnInitDialog();
  // Off until InsertRow or a successful Add puts a program in the list.
  EnableItems({kRemove}, false);
  // The frame is kept in the dialog's client coordinates, 3 pixels outside the list on each side,
  // for OnEraseBkgnd to draw.
  if (HWND apps = GetDlgItem(kAppList)) {
    ::GetWindowRect(apps, &m_appsFrame);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&m_appsFrame), 2);
    ::InflateRect(&m_appsFrame, 3, 3);
  }
  m_buttons.SetExtendedStyle(m_buttons.GetExtendedStyle() | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
  if (IDevice* device = s_pEventMgr ? s_pEventMgr->FindDeviceByHandle(m_device) : nullptr) {
    SetDlgItemText(kDeviceName, device->GetDisplayName().c_str());
  }
  if (s_pEventMgr) s_pEventMgr->SnapshotTriggerStates();
  PlaceHelpButton(kDeviceName, kDialogHelp, false);
  // Copies the names in their order before the user can change them; Cancel hands this copy to
  // RestorePrograms. The list ends at the first null or empty name.
  m_snapshot.clear();
  for (int i = 0; s_pEventMgr && s_pEventMgr->GetProgramName(i) && *s_pEventMgr->GetProgramName(i); ++i)
    m_snapshot.emplace_back(s_pEventMgr->GetProgramName(i));
  FillApplicationList();
  // Must follow the filling, whose refresh could otherwise show controls again that are hidden
  // here.
  if (m_snapshot.empty()) ShowNoPrograms();
  m_ready = 1;
  return TRUE;
}

void CMouseAppSpecificSettings::ShowNoPrograms() {
  m_buttons.EnableWindow(FALSE);
  for (UINT id : kChoiceIds) ShowItems({id}, false);
  ShowItems({kNoAppTask, kNoOverride}, false);
  // There may be no current row, in which case null is passed.
  HideHandlerSettings(CurrentRow() ? CurrentRow()->current : nullptr);
  if (m_apps.GetItemCount() == 0) EnableItems({kRemove}, false);
}

void CMouseAppSpecificSettings::RefreshForFocusedRow() { RefreshControls(m_buttons.GetFocusedItem()); }

void CMouseAppSpecificSettings::FreeRows() { FreePathRows(m_apps.GetSafeHwnd()); }

void CMouseAppSpecificSettings::FillApplicationList() {
  const HWND buttons = m_buttons.GetSafeHwnd(), apps = m_apps.GetSafeHwnd();
  m_buttons.DeleteAllItems();
  // Deletes column 0 until the call fails, so any number of old columns goes.
  while (ListView_DeleteColumn(buttons, 0)) {
  }
  // Column 0 stays at width zero, so what the user sees starts with column 1.
  m_buttons.InsertColumn(0, L" ", LVCFMT_LEFT, 1);
  ListView_SetColumnWidth(buttons, 0, 0);
  m_buttons.InsertColumn(1, L"No");
  m_buttons.InsertColumn(2, L"Function Description");
  m_buttons.InsertColumn(3, L"O");
  // The rows' stored paths are released before new rows are added.
  FreeRows();
  ListView_DeleteColumn(apps, 0);
  m_apps.InsertColumn(0, L"Application Name");
  ListView_SetColumnWidth(apps, 0, LVSCW_AUTOSIZE_USEHEADER);
  // Keeps the selection of the first program from starting a refresh through OnNotify; the single
  // refresh is made below, when the columns and the tab's device are ready.
  m_ready = 0;
  for (int i = 0; s_pEventMgr && s_pEventMgr->GetProgramName(i) && *s_pEventMgr->GetProgramName(i); ++i)
    AddApplicationRow(s_pEventMgr->GetProgramName(i));
  if (m_apps.GetItemCount() > 0) m_apps.SelectItem(0);
  m_ready = 1;
  m_shownRow = -1;
  m_buttons.DeleteAllItems();
  ShowItems({kMarkerIcon, kMarkerNote, kNoOverride, kNoAppTask}, false);
  if (s_pEventMgr) StoreTabDevice(s_pEventMgr->FindDeviceByHandle(m_device));
  RefreshForFocusedRow();
  CRect client;
  m_buttons.GetClientRect(&client);
  ListView_SetColumnWidth(buttons, 0, 0);
  // Sized only after the refresh, because the width is taken from the rows' texts.
  ListView_SetColumnWidth(buttons, 1, LVSCW_AUTOSIZE);
  // The task column leaves the override mark its room beside a button's
  // name, which can be wider than the icon the column was made for.
  const int markRoom = ::GetSystemMetrics(SM_CXSMICON) + 8;
  // The smaller of 70 percent of the list and what the other columns leave. With a width of 400, a
  // name column of 60 and 16-pixel icons, 280 is less than 316, so 280 is used; a name column of
  // 120 leaves 256, and that is used.
  ListView_SetColumnWidth(buttons, 2,
                          std::min<int>(client.Width() / 10 * 7,
                                        client.Width() - ListView_GetColumnWidth(buttons, 1) - markRoom));
  // As the last column it takes up the remaining width.
  ListView_SetColumnWidth(buttons, 3, LVSCW_AUTOSIZE_USEHEADER);
  if (m_buttons.GetItemCount() > 0) m_buttons.SelectItem(0);
}

int CMouseAppSpecificSettings::InsertRow(const CString& text, const wchar_t* path) {
  const int row = AddPathRow(m_apps.GetSafeHwnd(), text, path);
  // A negative row means that nothing was added, so the Remove button keeps its state.
  if (row >= 0) EnableItems({kRemove}, true);
  return row;
}

void CMouseAppSpecificSettings::AddApplicationRow(const wchar_t* path) {
  if (path && *path) InsertRow(KnownProgramText(path), path);
}

BOOL CMouseAppSpecificSettings::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && header->code == LVN_ITEMCHANGED) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
    // True only when a row goes from unselected to selected. Moving the selection also reports the
    // row that loses it, and focus changes arrive with the same code; neither may reload anything.
    const bool selected = (change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
                          !(change->uOldState & LVIS_SELECTED);
    if (header->idFrom == kButtonList && selected && !m_rows.empty()) {
      const int row = m_buttons.GetCurrentItem();
      // The row must differ from the one shown and lie within m_rows, since the list and the
      // vector are not changed in the same instant.
      if (row != m_shownRow && row >= 0 && row < static_cast<int>(m_rows.size())) ShowButton(row);
    } else if (header->idFrom == kAppList && selected && m_ready) {
      OnApplicationListItemChanged();
    }
  }
  return CDeviceButtonsPageBase::OnNotify(wParam, lParam, result);
}

void CMouseAppSpecificSettings::OnApplicationListItemChanged() {
  // Undoes the disabling by ShowNoPrograms once a program is selected again. Setting m_shownRow to
  // -1 then lets the same button number count as new for another program.
  m_buttons.EnableWindow(TRUE);
  m_shownRow = -1;
  RefreshForFocusedRow();
}

void CMouseAppSpecificSettings::OnAddApplication() {
  // The helper gets the row maker as a function, so an added program is named by AddedProgramText
  // instead of the text used for listed ones. A negative result leaves the Remove button as it
  // was.
  if (AddProgramThroughOpenFile(this, m_apps, GetCurrentDevice(), [](HWND list, const wchar_t* path) {
        return AddPathRow(list, AddedProgramText(path), path);
      }) >= 0)
    EnableItems({kRemove}, true);
}

void CMouseAppSpecificSettings::OnRemoveApplication() {
  const int row = m_apps.GetCurrentItem();
  if (row < 0) return;
  // Copied before the row is deleted, since the path is stored with the row and is needed again
  // for RemoveProgram.
  const CString path = PathOfRow(m_apps.GetSafeHwnd(), row);
  // Deleting the selected row can move the selection; without the flag that could load the buttons
  // before the removal is complete.
  m_ready = 0;
  DeletePathRow(m_apps.GetSafeHwnd(), row);
  m_ready = 1;
  m_apps.SetFocus();
  const int count = m_apps.GetItemCount();
  HideCurrentSettings();
  // With m_rows empty, OnNotify ignores what the button list reports while it is being cleared.
  m_rows.clear();
  m_buttons.DeleteAllItems();
  if (s_pEventMgr) s_pEventMgr->RemoveProgram(path.GetString());
  if (count == 0) {
    FillApplicationList();
    ShowNoPrograms();
    EnableItems({kRemove}, false);
  } else {
    // Selects the row that moved up, or the new last one. Of three programs, removing row 1
    // selects row 1 again, and removing row 2 selects row 1. With m_ready back at 1 this selection
    // loads the buttons.
    m_apps.SelectItem(row < count ? row : count - 1);
  }
}

void CMouseAppSpecificSettings::OnRestoreDefaults() {
  RestoreDefaults(false, true);
  // The refill must treat the first button as not yet shown, even if it was the one on display.
  m_shownRow = -1;
  FillApplicationList();
  if (m_apps.GetItemCount() == 0) {
    ShowNoPrograms();
    EnableItems({kRemove}, false);
  }
}

void CMouseAppSpecificSettings::OnOK() {
  // Stores the paths in the order of the list, read before EndDialog since the rows are freed when
  // the window is destroyed.
  ListPrograms(PathsOfRows(m_apps.GetSafeHwnd()));
  EndDialog(IDOK);
}

void CMouseAppSpecificSettings::OnCancel() {
  CloseOpenFileDialog(OpenFileHookWindow());
  // The settings on display are put away before the rollback changes the overrides beneath them.
  HideCurrentSettings();
  // A program removed here took its overrides off every device, also while
  // this dialog's device is unplugged: they come back whatever the device.
  RollbackOverrides();
  // The rows outlive the rollback, so their handler pointers are cleared before anything else can
  // follow them.
  for (auto& row : m_rows) row->current = nullptr;
  RestorePrograms(m_snapshot);
  EndDialog(IDCANCEL);
}

// The close box ends the dialog as Cancel.
void CMouseAppSpecificSettings::OnClose() {
  CloseOpenFileDialog(OpenFileHookWindow());
  OnCancel();
}

void CMouseAppSpecificSettings::OnDestroy() {
  CloseOpenFileDialog(OpenFileHookWindow());
  // Clears the entry only if it is still this window, so a dialog registered later is not dropped.
  if (s_pEventMgr && s_pEventMgr->GetDialogWindow() == m_hWnd) s_pEventMgr->SetDialogWindow(nullptr);
  // The list's window still exists during WM_DESTROY of its parent, so the paths in its rows can
  // still be reached and released.
  FreeRows();
  CDeviceButtonsPageBase::OnDestroy();
}

BOOL CMouseAppSpecificSettings::OnEraseBkgnd(CDC* dc) {
  const BOOL result = CDeviceButtonsPageBase::OnEraseBkgnd(dc);
  // Drawn after the base has erased the background, which would otherwise cover the frame.
  DrawListFrame(dc, m_appsFrame, &m_apps);
  return result;
}

}  // namespace ornui
