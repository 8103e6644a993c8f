#include "MouseKeenwheel.h"

#include "ChildView.h"
#include "HandlerSet.h"
#include "MainFrm.h"
#include "Module.h"
#include "ProgramDialogs.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 8083, kPageHelp = 8219, kShiftwellCaption = 8099, kAppSpecific = 8202, kConfigure = 8204,
               kPageRestore = 8101;
constexpr UINT kDeviceName = 8208, kDialogHelp = 8220, kProgramList = 8207, kAdd = 6230, kRemove = 6231,
               kDialogRestore = 8209, kDialogLastTabStop = 8102;
// The page's panels start this many dialog units below their anchors.
constexpr int kPageBelowAnchor = 15;

int DialogUnitsDown(CPageBase* page, int units) {
  RECT rect = {0, 0, 0, units};
  ::MapDialogRect(page->GetSafeHwnd(), &rect);
  return rect.bottom;
}

}  // namespace

// --- the wheel sections ------------------------------------------------------------
void CWheelSections::Find(IDevice* device) {
  for (Section& section : m_sections) {
    section.button = nullptr;
    section.state = nullptr;
  }
  m_device = device ? device->GetHandle() : 0;
  if (device) {
    bool flag = true;
    m_sections[kVertical].button = device->FindSpecialButton(flag, m_sections[kVertical].state);
    m_sections[kHorizontal].button = device->FindHScrollButton(flag, m_sections[kHorizontal].state, nullptr);
    m_sections[kShiftwell].button = device->FindShiftwellButton(flag, m_sections[kShiftwell].state);
  }
  for (Section& section : m_sections)
    if (!section.button) section.shown = nullptr;
}

void CWheelSections::Hide(CPageBase* page, bool forget) {
  for (Section& section : m_sections) {
    if (section.button)
      CPageBase::HideHandlerOptions(CPageBase::LiveSet(m_device, section.state, section.shown),
                                    CWnd::FromHandle(::GetDlgItem(page->GetSafeHwnd(), section.caption)));
    if (forget) section.shown = nullptr;
  }
}

void CWheelSections::Select(const CString& program) {
  for (Section& section : m_sections) {
    if (!section.button || !section.state) continue;
    section.shown = CPageBase::ProgramSet(section.state,
                                          section.button->IsAppSpecificSettingHidden() ? CString() : program);
  }
}

void CWheelSections::Place(CPageBase* page, int below) {
  for (int index : {kShiftwell, kVertical, kHorizontal}) {
    Section& section = m_sections[index];
    if (!section.button || !::GetDlgItem(page->GetSafeHwnd(), section.anchor)) continue;
    const CPoint at = page->ControlTopLeft(section.anchor);
    page->ShowHandlerControls(section.button, section.shown, section.anchor, at.x,
                              at.y + DialogUnitsDown(page, below),
                              CWnd::FromHandle(::GetDlgItem(page->GetSafeHwnd(), section.caption)));
  }
}

void CWheelSections::RestoreDefaults(IDevice* device, bool defaultSets) {
  for (int index = 0; index < kCount; ++index) {
    Section& section = m_sections[index];
    if (!section.button) continue;
    if (ITriggerState* state = section.state) {
      if (defaultSets) {
        CString name = state->GetHandlerSetName();
        if (!name.IsEmpty()) {
          name.Replace(L"*", L"");
          state->LoadHandlerSet(name, state->GetElement());
        }
        section.shown = state->GetHandlerSet();
      } else {
        CHandlerSet* overrides = state->ResetAppOverrides();
        section.shown = overrides ? overrides : state->GetHandlerSet();
      }
    }
    auto* pointing = dynamic_cast<IPointingDevice*>(device);
    if (index == kShiftwell && section.state && pointing && s_pEventMgr) {
      pointing->EnableShiftwellMode();
      device->SetParamInt(L"shiftwellmode", 1);
      bool flag = false;
      ITriggerState* ignored = nullptr;
      IButton* button = device->FindShiftwellButton(flag, ignored);
      ITrigger* trigger = button ? button->GetTrigger() : nullptr;
      // The wheel takes the default mode for the program in front at once.
      if (IHandler* handler = trigger ? s_pEventMgr->FindTriggerHandler(trigger, L"ButtonDownUp", false) : nullptr) {
        const HWND front = ::GetForegroundWindow();
        DWORD process = 0;
        ::GetWindowThreadProcessId(front, &process);
        CString text;
        text.Format(L"%d,%d", static_cast<int>(reinterpret_cast<INT_PTR>(front)), static_cast<int>(process));
        handler->Go(text, nullptr);
      }
    }
    if (ITrigger* trigger = section.button->GetTrigger()) trigger->OnInitComplete();
  }
}

// --- the wheel page ------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CKeenwheelSettings, CPageBase)

BEGIN_MESSAGE_MAP(CKeenwheelSettings, CPageBase)
  ON_BN_CLICKED(kAppSpecific, OnAppSpecificCheck)
  ON_BN_CLICKED(kConfigure, OnConfigure)
  ON_BN_CLICKED(kPageRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kPageHelp, OnHelp)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CKeenwheelSettings::CKeenwheelSettings(int deviceKind, CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr), m_kind(deviceKind) {
  m_firstTabStop = 8094;
  m_lastTabStop = kPageRestore;
}

CKeenwheelSettings::~CKeenwheelSettings() = default;

void CKeenwheelSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_help.GetSafeHwnd() && GetDlgItem(kPageHelp)) m_help.SubclassDlgItem(kPageHelp, this);
}

bool CKeenwheelSettings::SupportsDevice(IDevice* device) {
  if (!device) return false;
  bool flag = true;
  ITriggerState* state = nullptr;
  device->FindSpecialButton(flag, state);
  return flag;
}

bool CKeenwheelSettings::IsDeviceSupported(IDevice* device) { return SupportsDevice(device); }

bool CKeenwheelSettings::IsAirDevice(IDevice* device) {
  auto* pointing = device ? dynamic_cast<IPointingDevice*>(device) : nullptr;
  return pointing && pointing->IsAirCapable();
}

void CKeenwheelSettings::ShowShiftwellCaption(CPageBase* page) {
  page->ShowItems({kShiftwellCaption}, !IsAirDevice(page->GetCurrentDevice()));
}

BOOL CKeenwheelSettings::OnInitDialog() {
  CPageBase::OnInitDialog();
  m_ready = 0;
  m_highlightId = kTitle;
  RefreshControls(0);
  ApplyTexts();
  m_ready = 1;
  return TRUE;
}

void CKeenwheelSettings::ApplyTexts() {
  const bool air = IsAirDevice(GetCurrentDevice());
  SetDlgItemText(kTitle, LoadText(air ? L"IDS_SCROLL_PANEL" : L"IDS_FINECOG_PRECISION_WHEEL"));
  SetDlgItemText(kAppSpecific, LoadText(air ? L"IDS_CHECK_SCROLL_SETTINGS" : L"IDS_CHECK_WHEEL_SETTINGS"));
  ShowItems({kShiftwellCaption}, !air);
  PlaceHelpButton(kTitle, kPageHelp, true);
}

void CKeenwheelSettings::RefreshControls(int reset) {
  IDevice* device = GetCurrentDevice();
  if (!device) return;
  m_sections.Hide(this, false);
  m_sections.Find(device);
  ShowWheelOptions();
  CheckItem(kAppSpecific, device->IsKeenwheelAppSpecific(reset != 0) != FALSE);
  OnAppSpecificCheck();
  ShowShiftwellCaption(this);
}

void CKeenwheelSettings::ShowWheelOptions() {
  m_sections.Hide(this, false);
  m_sections.Select(CString());
  m_sections.Place(this, kPageBelowAnchor);
}

void CKeenwheelSettings::SyncDeviceSelection() {
  CPageBase::SyncDeviceSelection();
  if (m_programsChanged) {
    m_programsChanged = 0;
    m_sections.Hide(this, true);
    RefreshControls(0);
    return;
  }
  // The buttons page shows the same handlers' panels: they come back here.
  if (GetCurrentDevice()) ShowWheelOptions();
}

void CKeenwheelSettings::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  if (!device) return;
  RefreshControls(0);
  StoreTabDevice(GetCurrentDevice());
  ApplyTexts();
}

void CKeenwheelSettings::OnAppSpecificCheck() {
  IDevice* device = GetCurrentDevice();
  if (!device) return;
  device->SetKeenwheelAppSpecific(IsItemChecked(kAppSpecific));
  EnableItems({kConfigure}, IsItemChecked(kAppSpecific));
}

void CKeenwheelSettings::OnConfigure() {
  if (!GetCurrentDevice()) return;
  m_programsChanged = 1;
  CKeenwheelAppSpecificSettings dialog(m_pOwnerPageTab, this);
  dialog.DoModal();
  if (::IsWindow(m_hWnd)) ShowShiftwellCaption(this);
}

void CKeenwheelSettings::OnRestoreDefaults() {
  IDevice* device = GetCurrentDevice();
  if (!device) return;
  m_sections.Hide(this, false);
  m_sections.RestoreDefaults(device, true);
  RefreshControls(1);
}

void CKeenwheelSettings::OnHelp() {
  OpenHelpTopic(IsAirDevice(GetCurrentDevice()) ? L"mouse_scrollpanel_page_a" : L"mouse_shiftwell_page_a");
}

void CKeenwheelSettings::OnDestroy() {
  m_sections.Hide(this, true);
  CPageBase::OnDestroy();
}

// --- the application-specific dialog ---------------------------------------------------
IMPLEMENT_DYNAMIC(CKeenwheelAppSpecificSettings, CPageBase)

BEGIN_MESSAGE_MAP(CKeenwheelAppSpecificSettings, CPageBase)
  ON_BN_CLICKED(kAdd, OnAddProgram)
  ON_BN_CLICKED(kRemove, OnRemoveProgram)
  ON_BN_CLICKED(kDialogRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kDialogHelp, OnHelp)
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CKeenwheelAppSpecificSettings::CKeenwheelAppSpecificSettings(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr) {
  m_firstTabStop = 8094;
  m_lastTabStop = kDialogLastTabStop;
  m_pProgramList = &m_programs;
}

CKeenwheelAppSpecificSettings::~CKeenwheelAppSpecificSettings() = default;

void CKeenwheelAppSpecificSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_programs.GetSafeHwnd() && GetDlgItem(kProgramList)) m_programs.SubclassDlgItem(kProgramList, this);
  if (!m_help.GetSafeHwnd() && GetDlgItem(kDialogHelp)) m_help.SubclassDlgItem(kDialogHelp, this);
}

bool CKeenwheelAppSpecificSettings::IsDeviceSupported(IDevice* device) {
  return CKeenwheelSettings::SupportsDevice(device);
}

void CKeenwheelAppSpecificSettings::SyncDeviceSelection() {
  CPageBase::SyncDeviceSelection();
  if (!m_programsChanged) return;
  m_programsChanged = 0;
  m_sections.Hide(this, true);
  RefreshControls(0);
}

BOOL CKeenwheelAppSpecificSettings::OnInitDialog() {
  CPageBase::OnInitDialog();
  if (GetMainFrame() && s_pEventMgr) s_pEventMgr->SetDialogWindow(m_hWnd);
  m_ready = 0;
  if (HWND list = ::GetDlgItem(m_hWnd, kProgramList)) {
    ::GetWindowRect(list, &m_listFrame);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&m_listFrame), 2);
    ::InflateRect(&m_listFrame, 3, 3);
  }
  if (s_pEventMgr) s_pEventMgr->SnapshotTriggerStates();
  EnableItems({kRemove}, false);
  RefreshControls(0);
  m_snapshot.clear();
  for (int i = 0; s_pEventMgr && s_pEventMgr->GetProgramName(i) && *s_pEventMgr->GetProgramName(i); ++i)
    m_snapshot.emplace_back(s_pEventMgr->GetProgramName(i));
  if (m_snapshot.empty()) m_sections.Hide(this, false);
  if (IDevice* device = GetCurrentDevice()) SetDlgItemText(kDeviceName, device->GetDisplayName().c_str());
  PlaceHelpButton(kDeviceName, kDialogHelp, false);
  CKeenwheelSettings::ShowShiftwellCaption(this);
  m_ready = 1;
  return TRUE;
}

void CKeenwheelAppSpecificSettings::FillProgramList() {
  const HWND list = m_programs.GetSafeHwnd();
  m_filling = true;
  FreePathRows(list);
  ListView_DeleteColumn(list, 0);
  m_programs.InsertColumn(0, L"Application Name");
  for (int i = 0; s_pEventMgr && s_pEventMgr->GetProgramName(i) && *s_pEventMgr->GetProgramName(i); ++i) {
    const wchar_t* path = s_pEventMgr->GetProgramName(i);
    if (AddPathRow(list, KnownProgramText(path), path) >= 0) EnableItems({kRemove}, true);
  }
  ListView_SetColumnWidth(list, 0, LVSCW_AUTOSIZE_USEHEADER);
  if (m_programs.GetItemCount() > 0) m_programs.SelectItem(0);
  m_filling = false;
}

void CKeenwheelAppSpecificSettings::RefreshControls(int) {
  IDevice* device = GetCurrentDevice();
  if (!device) return;
  m_sections.Hide(this, false);
  FillProgramList();
  m_sections.Find(device);
  ShowProgramOptions();
}

void CKeenwheelAppSpecificSettings::ShowProgramOptions() {
  m_sections.Hide(this, false);
  m_sections.Select(GetSelectedProgram());
  m_sections.Place(this, 0);
  CKeenwheelSettings::ShowShiftwellCaption(this);
}

BOOL CKeenwheelAppSpecificSettings::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && header->idFrom == kProgramList && header->code == LVN_ITEMCHANGED && !m_filling) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
    if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
        !(change->uOldState & LVIS_SELECTED) && m_sections.HasShiftwell())
      ShowProgramOptions();
  }
  return CPageBase::OnNotify(wParam, lParam, result);
}

void CKeenwheelAppSpecificSettings::OnAddProgram() {
  if (AddProgramThroughOpenFile(this, m_programs, GetCurrentDevice(), [](HWND list, const wchar_t* path) {
        return AddPathRow(list, AddedProgramText(path), path);
      }) >= 0)
    EnableItems({kRemove}, true);
}

void CKeenwheelAppSpecificSettings::OnRemoveProgram() {
  const int row = m_programs.GetCurrentItem();
  if (row < 0) return;
  const CString path = PathOfRow(m_programs.GetSafeHwnd(), row);
  m_filling = true;
  DeletePathRow(m_programs.GetSafeHwnd(), row);
  m_filling = false;
  m_programs.SetFocus();
  const int count = m_programs.GetItemCount();
  // The removal releases the program's overrides, the shown sets among them.
  m_sections.Hide(this, true);
  if (s_pEventMgr) s_pEventMgr->RemoveProgram(path.GetString());
  if (count == 0) {
    RefreshControls(0);
    m_sections.Hide(this, false);
    EnableItems({kRemove}, false);
  } else {
    m_programs.SelectItem(row < count ? row : count - 1);
  }
}

void CKeenwheelAppSpecificSettings::OnRestoreDefaults() {
  IDevice* device = GetCurrentDevice();
  if (!device) return;
  m_sections.Hide(this, false);
  m_sections.RestoreDefaults(device, false);
  RefreshControls(0);
  if (m_programs.GetItemCount() == 0) {
    m_sections.Hide(this, false);
    EnableItems({kRemove}, false);
  }
}

void CKeenwheelAppSpecificSettings::OnOK() {
  ListPrograms(PathsOfRows(m_programs.GetSafeHwnd()));
  EndDialog(IDOK);
}

void CKeenwheelAppSpecificSettings::OnCancel() {
  CloseOpenFileDialog(OpenFileHookWindow());
  m_sections.Hide(this, true);
  RollbackOverrides();
  RestorePrograms(m_snapshot);
  CKeenwheelSettings::ShowShiftwellCaption(this);
  EndDialog(IDCANCEL);
}

// The close box ends the dialog as Cancel.
void CKeenwheelAppSpecificSettings::OnClose() { OnCancel(); }

void CKeenwheelAppSpecificSettings::OnDestroy() {
  CloseOpenFileDialog(OpenFileHookWindow());
  m_sections.Hide(this, true);
  if (s_pEventMgr && s_pEventMgr->GetDialogWindow() == m_hWnd) s_pEventMgr->SetDialogWindow(nullptr);
  FreePathRows(m_programs.GetSafeHwnd());
  // The page base closes the dialogs attached to this one and frees its
  // frame pen.
  CPageBase::OnDestroy();
}

BOOL CKeenwheelAppSpecificSettings::OnEraseBkgnd(CDC* dc) {
  const BOOL result = static_cast<BOOL>(Default());
  DrawListFrame(dc, m_listFrame, &m_programs);
  return result;
}

}  // namespace ornui
