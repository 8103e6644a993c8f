/*
 * Fills the zoom page from the current device: RefreshControls takes down the old panels, looks up
 * the zoom button and its trigger state, refills the program combo and hands over to
 * OnProgramChanged, which picks the handler set and shows its panels. Button, state and set belong
 * to the device, so m_zoomDevice keeps its handle and LiveShownSet checks them before panels are
 * hidden. Code that replaces a set must hide its panels first.
 */
#include "AdvancedZoom.h"

#include "ChildView.h"
#include "HandlerSet.h"
#include "Module.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 8085, kProgramLabel = 8096, kProgramCombo = 8095, kManage = 8097, kCaption = 8104,
               kRestore = 8105, kHelp = 8227;

}  // namespace

IMPLEMENT_DYNAMIC(CAdvancedZoomSettings, CPageBase)

BEGIN_MESSAGE_MAP(CAdvancedZoomSettings, CPageBase)
  ON_CONTROL(CBN_SELCHANGE, kProgramCombo, OnProgramChanged)
  ON_BN_CLICKED(kManage, OnManageProgramsClicked)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kHelp, OnHelp)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CAdvancedZoomSettings::CAdvancedZoomSettings(int kind, CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, &m_programs, &m_manage), m_kind(kind) {
  m_firstTabStop = kProgramCombo;
  m_lastTabStop = kRestore;
}

CAdvancedZoomSettings::~CAdvancedZoomSettings() = default;

// MFC runs this at each UpdateData, so a control that is already attached is skipped. One missing
// from the dialog stays detached, which is why later code tests m_programs.GetSafeHwnd().
void CAdvancedZoomSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_programs.GetSafeHwnd() && GetDlgItem(kProgramCombo)) m_programs.SubclassDlgItem(kProgramCombo, this);
  if (!m_manage.GetSafeHwnd() && GetDlgItem(kManage)) m_manage.SubclassDlgItem(kManage, this);
  if (!m_caption.GetSafeHwnd() && GetDlgItem(kCaption)) m_caption.SubclassDlgItem(kCaption, this);
  if (!m_help.GetSafeHwnd() && GetDlgItem(kHelp)) m_help.SubclassDlgItem(kHelp, this);
}

BOOL CAdvancedZoomSettings::OnInitDialog() {
  m_ready = 0;
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  RefreshControls(0);
  PlaceHelpButton(kTitle, kHelp, false);
  m_ready = 1;
  return TRUE;
}

// Button and state are reset together, so no state outlives a failed lookup. The handle lets
// LiveShownSet ask for the device later without following an old pointer.
void CAdvancedZoomSettings::FindZoomButton(IDevice* device) {
  bool flag = false;
  ITriggerState* other = nullptr;
  m_zoomState = nullptr;
  m_zoomButton = device ? device->FindZoomButton(flag, m_zoomState, other, nullptr) : nullptr;
  if (!m_zoomButton) m_zoomState = nullptr;
  m_zoomDevice = device ? device->GetHandle() : 0;
}

// Uses throwaway results, so asking about another device leaves the shown button and state alone.
bool CAdvancedZoomSettings::IsDeviceSupported(IDevice* device) {
  bool flag = false;
  ITriggerState* state = nullptr;
  ITriggerState* other = nullptr;
  return device && device->FindZoomButton(flag, state, other, nullptr) != nullptr;
}

void CAdvancedZoomSettings::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  RefreshControls(0);
  StoreTabDevice(GetCurrentDevice());
}

void CAdvancedZoomSettings::RefreshControls(int) {
  IDevice* device = GetCurrentDevice();
  if (!device) return;
  // The panels of the set shown so far go before its button is forgotten.
  HideOptions();
  m_shownSet = nullptr;
  FindZoomButton(device);
  ShowItems({kProgramLabel, kProgramCombo, kManage}, device->GetAppTier() == 2);
  ClearProgramCombo();
  FillProgramCombo();
  // Called directly because filling a combo from code sends no CBN_SELCHANGE.
  OnProgramChanged();
}

// The device is looked up first, since the state may be used only while its device exists. A lost
// device clears button, state and set; a lost set clears only itself.
CHandlerSet* CAdvancedZoomSettings::LiveShownSet() {
  if (!m_shownSet) return nullptr;
  if (!s_pEventMgr || !m_zoomState || !s_pEventMgr->FindDeviceByHandle(m_zoomDevice)) {
    m_shownSet = nullptr;
    m_zoomState = nullptr;
    m_zoomButton = nullptr;
    return nullptr;
  }
  CHandlerSet* live = LiveSet(m_zoomDevice, m_zoomState, m_shownSet);
  if (!live) m_shownSet = nullptr;
  return live;
}

void CAdvancedZoomSettings::HideOptions() {
  if (GetCurrentDevice()) HideHandlerOptions(LiveShownSet(), &m_caption);
}

void CAdvancedZoomSettings::ShowOptions() {
  HideOptions();
  const CPoint at = ControlTopLeft(m_anchor);
  ShowHandlerControls(m_zoomButton, m_shownSet, m_anchor, at.x, at.y, &m_caption);
}

void CAdvancedZoomSettings::OnProgramChanged() {
  // Must run while m_shownSet still names the old set, whose panels are on screen.
  HideOptions();
  if (!GetCurrentDevice() || !s_pEventMgr || !m_zoomButton || !m_zoomState) return;
  m_shownSet = ProgramSet(m_zoomState, GetSelectedProgram());
  ShowOptions();
}

void CAdvancedZoomSettings::OnRestoreDefaults() {
  if (GetCurrentDevice() && m_zoomButton) {
    if (m_zoomState) {
      // The panels go before their sets do.
      HideOptions();
      // Taken over at once, because RefreshControls hides panels through m_shownSet before it
      // looks the button up again.
      m_shownSet = RestoreStateDefaults(m_zoomState);
    }
    if (ITrigger* trigger = m_zoomButton->GetTrigger()) trigger->OnInitComplete();
    RefreshControls(0);
  }
  // The program list is the same, but the other pages' sets are new.
  if (m_programs.GetSafeHwnd() && s_pChildView && s_pChildView->GetSafeHwnd())
    s_pChildView->SendMessage(0x8D2A, reinterpret_cast<WPARAM>(this), 0);
}

void CAdvancedZoomSettings::OnManageProgramsClicked() {
  const int before = m_programs.GetSafeHwnd() ? m_programs.GetCount() : 0;
  IDevice* device = GetCurrentDevice();
  // The device may go while programs are managed. Afterwards its old pointer is only tested for
  // null, and the handle lookup decides whether it still exists.
  const DeviceHandle handle = device ? device->GetHandle() : 0;
  OnManagePrograms();
  if (device && s_pEventMgr && s_pEventMgr->FindDeviceByHandle(handle) && m_programs.GetSafeHwnd())
    UpdateAllProgramsEntry(before, m_programs.GetCount());
}

void CAdvancedZoomSettings::SyncDeviceSelection() {
  CPageBase::SyncDeviceSelection();
  if (!m_programsChanged) return;
  m_programsChanged = 0;
  // Its program may have gone with its set: the panels are taken down only
  // while the set is still there.
  HideOptions();
  m_shownSet = nullptr;
  RefreshControls(0);
}

void CAdvancedZoomSettings::OnDestroy() {
  // During WM_DESTROY the child controls still exist, so the panels can be hidden here.
  HideOptions();
  CPageBase::OnDestroy();
}

}  // namespace ornui
