#include "MouseCursor.h"

#include "ChildView.h"
#include "Module.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 6136, kHelp = 7002, kAirTitle = 6055, kSurfaceTitle = 6056, kSpeed = 6266,
               kSmartMove = 6067, kTrails = 6062, kTrailsShort = 6063, kTrailsLong = 6064, kTrailLength = 6186,
               kScrollLabel = 6061, kScrollAmount = 6179, kHighRes = 6078, kAirGroup = 6058, kAirHelp = 7003,
               kAirSpeed = 6010, kDistinctAir = 6077, kRestore = 6126;
// The acceleration buttons in the order of their levels.
constexpr UINT kAcceleration[] = {6068, 6189, 6069, 6071};
constexpr UINT kAirAcceleration[] = {8184, 8185, 8186, 8187};
constexpr int kAirLevels[] = {0, 4, 5, 6};

bool ReadTrails(UINT& value) { return ::SystemParametersInfoW(SPI_GETMOUSETRAILS, 0, &value, 0) != FALSE; }

}  // namespace

IMPLEMENT_DYNAMIC(CMouseCursorSettings, CPageBase)

BEGIN_MESSAGE_MAP(CMouseCursorSettings, CPageBase)
  ON_WM_HSCROLL()
  ON_CONTROL(CBN_SELCHANGE, kScrollAmount, OnScrollAmountChanged)
  ON_COMMAND_RANGE(6068, 6068, OnAcceleration)
  ON_COMMAND_RANGE(6189, 6189, OnAcceleration)
  ON_COMMAND_RANGE(6069, 6069, OnAcceleration)
  ON_COMMAND_RANGE(6071, 6071, OnAcceleration)
  ON_COMMAND_RANGE(8184, 8187, OnAirAcceleration)
  ON_BN_CLICKED(kSmartMove, OnSmartMove)
  ON_BN_CLICKED(kTrails, OnPointerTrails)
  ON_BN_CLICKED(kHighRes, OnHighResScrolling)
  ON_BN_CLICKED(kDistinctAir, OnDistinctAirCursor)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kHelp, OnHelp)
  ON_BN_CLICKED(kAirHelp, OnAirHelp)
END_MESSAGE_MAP()

CMouseCursorSettings::CMouseCursorSettings(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr) {
  m_firstTabStop = kScrollAmount;
  m_lastTabStop = kRestore;
  UINT trails = 0;
  if (ReadTrails(trails)) m_trailLength = static_cast<int>(trails);
}

CMouseCursorSettings::~CMouseCursorSettings() = default;

void CMouseCursorSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_speed.GetSafeHwnd() && GetDlgItem(kSpeed)) m_speed.SubclassDlgItem(kSpeed, this);
  if (!m_airSpeed.GetSafeHwnd() && GetDlgItem(kAirSpeed)) m_airSpeed.SubclassDlgItem(kAirSpeed, this);
  if (!m_trails.GetSafeHwnd() && GetDlgItem(kTrailLength)) m_trails.SubclassDlgItem(kTrailLength, this);
  if (!m_scrollAmount.GetSafeHwnd() && GetDlgItem(kScrollAmount)) m_scrollAmount.SubclassDlgItem(kScrollAmount, this);
  if (!m_help.GetSafeHwnd() && GetDlgItem(kHelp)) m_help.SubclassDlgItem(kHelp, this);
  if (!m_airHelp.GetSafeHwnd() && GetDlgItem(kAirHelp)) m_airHelp.SubclassDlgItem(kAirHelp, this);
}

int CMouseCursorSettings::SpeedPosition(int speed) {
  for (int i = 0; i < 10; ++i)
    if ((kSpeeds[i] + kSpeeds[i + 1]) / 2 >= speed) return i;
  return 10;
}

IPointingDevice* CMouseCursorSettings::Pointer() { return dynamic_cast<IPointingDevice*>(GetCurrentDevice()); }

BOOL CMouseCursorSettings::OnInitDialog() {
  m_ready = 0;
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  InitScrollLinesCombo(&m_scrollAmount, kScrollLabel);
  m_trails.SetRange(2, 8);
  RefreshControls(0);
  PlaceHelpButton(kTitle, kHelp, false);
  PlaceHelpButton(kAirGroup, kAirHelp, false);
  if (s_pChildView) s_pChildView->m_systemSettingsChanged = false;
  m_ready = 1;
  return TRUE;
}

void CMouseCursorSettings::RefreshControls(int useDefault) {
  if (!GetCurrentDevice()) return;
  LoadPointerControls(useDefault != 0);
  UINT trails = 0;
  if (ReadTrails(trails)) {
    m_trailLength = static_cast<int>(trails);
    EnableItems({kTrails}, true);
    const bool on = m_trailLength > 1;
    CheckItem(kTrails, on);
    EnableItems({kTrailsShort, kTrailsLong, kTrailLength}, on);
    if (on) {
      SetTrailsEnabled(true);
      SetTrailLength(static_cast<int>(trails));
    } else {
      SetTrailsEnabled(false);
    }
  } else {
    EnableItems({kTrails}, false);
    CheckItem(kTrails, false);
    ShowItems({kTrails, kTrailsShort, kTrailsLong, kTrailLength}, false);
  }
  BOOL snap = FALSE;
  if (::SystemParametersInfoW(SPI_GETSNAPTODEFBUTTON, 0, &snap, 0)) {
    EnableItems({kSmartMove}, true);
    CheckItem(kSmartMove, snap != FALSE);
  } else {
    ShowItems({kSmartMove}, false);
  }
}

void CMouseCursorSettings::LoadPointerControls(bool useDefault) {
  IDevice* device = GetCurrentDevice();
  if (!device) return;
  ShowItems({kScrollLabel, kScrollAmount}, device->GetShowScrollSizeUI() != FALSE);
  m_speed.SetRange(0, 10);
  m_speed.SetPageSize(1);
  IPointingDevice* pointer = dynamic_cast<IPointingDevice*>(device);
  if (!pointer) return;
  // The result is the speed the device keeps, also when the driver cannot
  // be asked and the outputs stay as they were.
  int x = 0, y = 0;
  m_speed.SetPos(SpeedPosition(pointer->GetSpeed(x, y)));
  m_speed.EnableWindow(TRUE);
  const bool air = pointer->IsAirCapable() != 0;
  ShowItems({kAirTitle}, air);
  ShowItems({kSurfaceTitle}, !air);
  ShowItems({kAirGroup, kAirHelp, 6057, 6185, 6070, kAirSpeed, 6183, 8184, 8185, 8186, 8187, kDistinctAir}, air);
  IEventMgr* host = device->GetEventMgr();
  if (device->HasHighResWheel() && host) {
    ShowItems({kHighRes}, true);
    if (host->ReadScrollingController(false)) {
      CheckItem(kHighRes, pointer->GetHiResEnabled() != 0);
      OnHighResScrolling();
    } else {
      EnableItems({kHighRes}, false);
    }
  } else {
    ShowItems({kHighRes}, false);
  }
  CheckItem(kDistinctAir, pointer->GetDistinctAirCursor(useDefault) != 0);
  OnDistinctAirCursor();
  if (air) {
    m_airSpeed.SetRange(0, 10);
    m_airSpeed.SetPos(SpeedPosition(pointer->GetAirSpeed(x, y)));
    m_airSpeed.EnableWindow(TRUE);
  }
  const int level = pointer->GetAcceleration();
  for (int i = 0; i < 4; ++i) CheckItem(kAcceleration[i], level == i);
  const int airLevel = pointer->GetAirAcceleration();
  const UINT airChecked = airLevel == 0 ? 8184 : airLevel == 5 ? 8186 : airLevel == 6 ? 8187 : 8185;
  for (UINT id : kAirAcceleration) CheckItem(id, id == airChecked);
}

void CMouseCursorSettings::OnHScroll(UINT code, UINT, CWnd* control) {
  IDevice* device = GetCurrentDevice();
  if (code != TB_ENDTRACK && device && control) {
    const HWND from = control->GetSafeHwnd();
    const int p = static_cast<int>(::SendMessageW(from, TBM_GETPOS, 0, 0));
    if (from == m_speed.GetSafeHwnd()) {
      if (IPointingDevice* pointer = dynamic_cast<IPointingDevice*>(device)) {
        int flag = 0;
        if (pointer->GetMouseDriverType(flag)) {
          pointer->SetSpeed(SpeedAt(p), SpeedAt(p));
        } else if (IEventMgr* host = device->GetEventMgr()) {
          // The system's one pointer speed: every pointing device follows.
          for (int i = 0;; ++i) {
            IDevice* each = host->GetDeviceOfClass(1, i);
            if (!each) break;
            if (auto* other = dynamic_cast<IPointingDevice*>(each)) other->SetSpeed(SpeedAt(p), SpeedAt(p));
          }
        }
      }
    } else if (from == m_airSpeed.GetSafeHwnd()) {
      if (IPointingDevice* pointer = dynamic_cast<IPointingDevice*>(device)) pointer->SetAirSpeed(SpeedAt(p), SpeedAt(p));
    } else if (from == m_trails.GetSafeHwnd()) {
      SetTrailLength(p);
    }
  }
  Default();
}

void CMouseCursorSettings::OnAcceleration(UINT id) {
  IPointingDevice* pointer = Pointer();
  if (!pointer) return;
  for (int i = 0; i < 4; ++i)
    if (kAcceleration[i] == id) pointer->SetAcceleration(i);
}

void CMouseCursorSettings::OnAirAcceleration(UINT id) {
  IPointingDevice* pointer = Pointer();
  if (!pointer) return;
  for (int i = 0; i < 4; ++i)
    if (kAirAcceleration[i] == id) pointer->SetAirAcceleration(kAirLevels[i]);
}

bool CMouseCursorSettings::SetTrailsEnabled(bool on) {
  UINT trails = 0;
  if (on && !ReadTrails(trails)) return m_trailLength > 1;
  m_trailLength = on ? 2 : 1;
  m_trails.SetRange(m_trailLength, m_trailLength + 6);
  m_trails.SetPos(m_trailLength);
  WriteSystemValue(SPI_SETMOUSETRAILS, static_cast<UINT>(m_trailLength), true);
  return m_trailLength > 1;
}

void CMouseCursorSettings::SetTrailLength(int length) {
  m_trailLength = length;
  WriteSystemValue(SPI_SETMOUSETRAILS, static_cast<UINT>(length), true);
  m_trails.SetPos(length);
}

void CMouseCursorSettings::OnPointerTrails() {
  if (!GetCurrentDevice()) return;
  const bool checked = IsItemChecked(kTrails);
  EnableItems({kTrailLength, kTrailsShort, kTrailsLong}, checked);
  SetTrailsEnabled(checked);
}

void CMouseCursorSettings::OnSmartMove() {
  WriteSystemValue(SPI_SETSNAPTODEFBUTTON, IsItemChecked(kSmartMove) ? 1 : 0, true);
}

void CMouseCursorSettings::OnScrollAmountChanged() { ApplyScrollLines(&m_scrollAmount, true); }

void CMouseCursorSettings::OnHighResScrolling() {
  if (IPointingDevice* pointer = Pointer()) pointer->SetHiResEnabled(IsItemChecked(kHighRes));
}

void CMouseCursorSettings::OnDistinctAirCursor() {
  IPointingDevice* pointer = Pointer();
  if (!pointer) return;
  const bool on = IsItemChecked(kDistinctAir);
  if (IEventMgr* host = pointer->GetEventMgr()) {
    if (IMacro* macro = host->CreateMacro(L"HandlerAloft")) {
      auto* handler = dynamic_cast<IHandler*>(macro);
      if (auto* aloft = handler ? dynamic_cast<IHandlerAloft*>(handler) : nullptr) aloft->ApplyDistinctAirCursor(pointer, on);
      macro->Release();
    }
  }
  pointer->SetDistinctAirCursor(on);
}

void CMouseCursorSettings::OnRestoreDefaults() {
  CWaitCursor wait;
  IDevice* device = GetCurrentDevice();
  IEventMgr* host = device ? device->GetEventMgr() : nullptr;
  IPointingDevice* pointer = dynamic_cast<IPointingDevice*>(device);
  if (host && host->ReadScrollingController(false)) {
    int lines = 3, value = 0;
    if (device->GetParamInt(L"DefaultLinePerScroll", value) && value != 0) lines = value;
    if (SelectScrollLines(&m_scrollAmount, lines)) OnScrollAmountChanged();
    if (pointer && device->HasHighResWheel()) {
      pointer->SetHiResEnabled(true);
      CheckItem(kHighRes, true);
    }
  }
  if (pointer) {
    int x = 0, y = 0;
    pointer->GetDefaultSpeed(x, y);
    m_speed.SetPos(SpeedPosition(x));
    m_speed.EnableWindow(TRUE);
    const int p = m_speed.GetPos();
    pointer->SetSpeed(SpeedAt(p), SpeedAt(p));
    pointer->GetDefaultAirSpeed(x, y);
    m_airSpeed.SetPos(SpeedPosition(x));
    const int airP = m_airSpeed.GetPos();
    pointer->SetAirSpeed(SpeedAt(airP), SpeedAt(airP));
    pointer->SetAcceleration(pointer->GetDefaultAcceleration());
    // The air default: level 4 with the device's own pointer handling.
    int flag = 0;
    pointer->SetAirAcceleration(pointer->GetMouseDriverType(flag) ? 4 : 0);
  }
  SetTrailsEnabled(false);
  WriteSystemValue(SPI_SETSNAPTODEFBUTTON, 0, true);
  RefreshControls(1);
}

void CMouseCursorSettings::SyncDeviceSelection() {
  CWaitCursor wait;
  LoadPointerControls(false);
  CPageBase::SyncDeviceSelection();
}

void CMouseCursorSettings::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  if (!device) return;
  RefreshControls(0);
  StoreTabDevice(GetCurrentDevice());
}

}  // namespace ornui
