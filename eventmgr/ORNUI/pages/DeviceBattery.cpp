/*
 * Shows a device's battery state and remaining time and lets the user set its low-battery level.
 * UpdateControls prepares the texts, unit list and slider for the device, then calls
 * OnBatteryStatus, which also answers message 0x8D21 and refreshes the icon, level and remaining
 * time. m_prefix and the unit selection must be set before that call, because it reads both.
 * Slider moves go through OnHScroll, which snaps them to a step and writes the level to the device
 * at once.
 */
#include "DeviceBattery.h"

#include <cstdio>

#include "Module.h"
#include "SelectionBar.h"
#include "TabCtrls.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 6137, kHeading = 6069, kIcon = 6106, kLevelText = 6190, kRemainLabel = 8109,
               kRemainNumber = 8108, kRemainUnit = 8107, kHintHeading = 8056, kHint = 8057, kLink = 7100,
               kLowHeading = 8054, kBatteriesHelp = 7024, kLowHelp = 7025, kSliderHeading = 8050, kMinLabel = 8051,
               kSlider = 8049, kMaxLabel = 8052, kSliderNote = 8053;
// Percentages. The slider rests on multiples of kPage: 5, 10, 15, 20, 25 and 30.
constexpr int kMinLevel = 5, kMaxLevel = 30, kPage = 5;

}  // namespace

IMPLEMENT_DYNAMIC(CDeviceBatterySettings, CPageBase)

BEGIN_MESSAGE_MAP(CDeviceBatterySettings, CPageBase)
  ON_BN_CLICKED(kLink, OnLink)
  ON_BN_CLICKED(kBatteriesHelp, OnBatteriesHelp)
  ON_BN_CLICKED(kLowHelp, OnLowBatteryHelp)
  ON_MESSAGE(0x8D21, OnBatteryStatus)
  ON_WM_HSCROLL()
  ON_CONTROL(CBN_SELCHANGE, kRemainUnit, OnRemainingUnitChanged)
END_MESSAGE_MAP()

CDeviceBatterySettings::CDeviceBatterySettings(int kind, CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr), m_kind(kind) {
  m_firstTabStop = kRemainUnit;
  m_lastTabStop = 6175;
}

CDeviceBatterySettings::~CDeviceBatterySettings() {
  // A static control does not free an icon given to it by STM_SETICON, so the page destroys the
  // last one.
  if (m_icon) ::DestroyIcon(m_icon);
}

void CDeviceBatterySettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  // Attached once only: this runs again at each UpdateData, and a window must not be subclassed
  // twice.
  if (!m_slider.GetSafeHwnd()) m_slider.SubclassDlgItem(kSlider, this);
  if (!m_unit.GetSafeHwnd()) m_unit.SubclassDlgItem(kRemainUnit, this);
  if (!m_batteriesHelp.GetSafeHwnd()) m_batteriesHelp.SubclassDlgItem(kBatteriesHelp, this);
  if (!m_lowBatteryHelp.GetSafeHwnd()) m_lowBatteryHelp.SubclassDlgItem(kLowHelp, this);
}

BOOL CDeviceBatterySettings::OnInitDialog() {
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  UpdateControls();
  return TRUE;
}

void CDeviceBatterySettings::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  UpdateControls();
  PlaceHelpButton(kTitle, kBatteriesHelp, false);
  PlaceHelpButton(kLowHeading, kLowHelp, false);
  StoreTabDevice(GetCurrentDevice());
}

// Either a battery or a mileage reading is enough, but the keyboard kind turns down remote-view
// devices and Tablix models.
bool CDeviceBatterySettings::IsDeviceSupported(IDevice* device) {
  if (!device || (!device->HasBattery() && !device->HasBatteryMileage())) return false;
  if (m_kind == kKeyboardKind && (device->IsRemoteViewUI() || IsTablixModel(device->GetModelId()))) return false;
  return true;
}

// Brings a level into 5 to 30. The arithmetic is unsigned, so -1 becomes a huge value and gives
// 30, as does 40. Levels 26 to 29 lie less than a page below the maximum and also give 30; 25
// stays 25, and 3 gives 5. Values in between are not rounded to a step here.
LONG CDeviceBatterySettings::ClampLevel(LONG level) {
  const auto value = static_cast<ULONG>(level);
  if (static_cast<ULONG>(kMaxLevel) - value < static_cast<ULONG>(kPage) || value > static_cast<ULONG>(kMaxLevel))
    return kMaxLevel;
  if (value < static_cast<ULONG>(kMinLevel)) return kMinLevel;
  return level;
}

void CDeviceBatterySettings::UpdateControls() {
  IDevice* device = GetCurrentDevice();
  CString title;
  switch (m_kind) {
    case kMouseKind:
      m_prefix = LoadHostText(L"IDS_MOUSE_BATTERY_LEVEL_PREFIX");
      title = LoadText(L"IDS_MOUSE_BATTERIES");
      break;
    case kKeyboardKind:
      m_prefix = LoadHostText(L"IDS_KEYBOARD_BATTERY_LEVEL_PREFIX");
      title = LoadText(L"IDS_KEYBOARD_BATTERIES");
      break;
    case kTablixKind:
      title = LoadText(L"IDS_REMOTE_BATTERIES");
      if (device)
        m_prefix = LoadHostText(device->IsRemoteViewUI() ? L"IDS_REMOTE_BATTERY_LEVEL_PREFIX"
                                                         : L"IDS_TABLIX_BATTERY_LEVEL_PREFIX");
      break;
  }
  if (!title.IsEmpty()) {
    SetDlgItemText(kTitle, title);
    PlaceHelpButton(kTitle, kBatteriesHelp, false);
  }
  if (device) {
    // The page is updated again for each device, so the list is emptied first to avoid duplicate
    // units. The item data, 0 for days and 1 for percent, is what OnBatteryStatus reads.
    m_unit.ResetContent();
    m_unit.SetItemData(m_unit.AddString(LoadHostText(L"IDS_BATTMILEAGEIN_DAYS")), 0);
    m_unit.SetItemData(m_unit.AddString(LoadHostText(L"IDS_BATTMILEAGEIN_PERCENT")), 1);
    m_unit.SetCurSel(device->GetUserBatteryMode());
    SetDlgItemText(kRemainLabel, LoadHostText(L"IDS_BATTMILEAGE_REMAIN_PREFIX"));
    ShowItems({kRemainNumber, kRemainUnit, kRemainLabel}, device->HasBatteryMileage() != FALSE);
  }
  SetUpSlider(device);
  // Comes after the unit is selected, since it stores the selected unit back to the device.
  OnBatteryStatus(0, 0);
  PlaceHelpButton(kLowHeading, kLowHelp, false);
  ShowItems({kLink}, false);
}

void CDeviceBatterySettings::SetUpSlider(IDevice* device) {
  if (!device) return;
  const bool programmable = device->HasProgrammablePowerLevel() != FALSE;
  ShowItems({kMinLabel, kMaxLabel, kSliderHeading, kSliderNote, kSlider}, programmable);
  if (!programmable) return;
  m_slider.SetRange(kMinLevel, kMaxLevel, FALSE);
  wchar_t text[16];
  swprintf(text, 16, L"%d%%", kMinLevel);
  SetDlgItemText(kMinLabel, text);
  swprintf(text, 16, L"%d%%", kMaxLevel);
  SetDlgItemText(kMaxLabel, text);
  m_slider.SetTicFreq(kPage);
  m_slider.SetPageSize(kPage);
  // Only the display is clamped: a stored 27 shows as 30, and the device keeps 27 until the slider
  // is moved.
  m_slider.SetPos(ClampLevel(device->GetLowBatteryLevel()));
}

void CDeviceBatterySettings::OnHScroll(UINT code, UINT, CWnd* control) {
  if (m_slider.GetSafeHwnd()) {
    int pos = m_slider.GetPos();
    const int page = kPage;
    switch (code) {
      // The trackbar has moved one line already: an arrow key moves a page.
      case TB_LINEUP:
        // From 10 the trackbar already stands at 9, and 9 - 5 + 1 gives 5. At the minimum it
        // cannot move, and the test keeps the position from falling below it.
        if (pos > kMinLevel) pos = pos - page + 1;
        break;
      case TB_LINEDOWN:
        if (pos < kMaxLevel) pos = pos + page - 1;
        break;
      case TB_TOP: pos = kMinLevel; break;
      case TB_BOTTOM: pos = kMaxLevel; break;
    }
    IDevice* device = GetCurrentDevice();
    // TB_ENDTRACK only ends a move whose level has already been stored. The handle comparison
    // ignores other scrolling controls.
    if (code != TB_ENDTRACK && device && control && control->GetSafeHwnd() == m_slider.GetSafeHwnd()) {
      // Rounds down to a step: 13 gives step 2 and level 10, 29 gives step 5 and level 25.
      const ULONG step = (static_cast<ULONG>(pos) - kMinLevel) / page + 1;
      const LONG level = ClampLevel(static_cast<LONG>(page * (step - 1) + kMinLevel));
      m_slider.SetPos(level);
      device->SetLowBatteryLevel(level);
    }
  }
  Default();
}

LRESULT CDeviceBatterySettings::OnBatteryStatus(WPARAM, LPARAM) {
  IDevice* device = GetCurrentDevice();
  if (!device) return 0;
  int state = 0;
  CString status;
  HICON icon = nullptr;
  if (s_pBatteryMgr) {
    status = s_pBatteryMgr->GetBatteryStatusText(device, device->GetHandle(), device->GetDeviceClass(), state, true)
                 .c_str();
    icon = s_pBatteryMgr->GetTrayIcon(device, device->GetHandle(), false);
  }
  // STM_SETICON returns the icon it replaces, which is destroyed here unless the same handle was
  // set again. m_icon then holds the one the destructor must free.
  HICON old = reinterpret_cast<HICON>(
      ::SendDlgItemMessageW(m_hWnd, kIcon, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0));
  if (old && old != icon) ::DestroyIcon(old);
  m_icon = icon;

  // State 4 shows the status text without the prefix.
  const CString level = state == 4 ? status : m_prefix + L" " + status;
  ShowItems({kHintHeading, kHint}, state == 6);
  SetDlgItemText(kLevelText, level);

  if (device->HasBatteryMileage()) {
    const ULONG seconds = s_pBatteryMgr ? static_cast<ULONG>(s_pBatteryMgr->GetRemainingSeconds(device, device->GetHandle())) : 0;
    CString remaining;
    // Seconds can be non-zero only when s_pBatteryMgr exists, so the percent branch below may call
    // it unchecked. Zero hides the number, unit and label.
    if (seconds != 0) {
      ShowItems({kRemainNumber, kRemainUnit, kRemainLabel}, true);
      const int selected = m_unit.GetCurSel();
      const LONG unit = selected < 0 ? -1 : static_cast<LONG>(m_unit.GetItemData(selected));
      device->SetUserBatteryMode(unit);
      wchar_t number[32] = {};
      if (unit == 0) {
        // More than one day is shown whole, less with one decimal: 172800 seconds give 2, 43200
        // give 0.5.
        const double days = seconds / 86400.0;
        swprintf(number, 32, days > 1.0 ? L"%2.0f" : L"%2.1f", days);
      } else if (unit == 1) {
        swprintf(number, 32, L"%d", static_cast<int>(s_pBatteryMgr->GetRemainingPercent(device, device->GetHandle())));
      }
      remaining = number;
    } else {
      ShowItems({kRemainNumber, kRemainUnit, kRemainLabel}, false);
    }
    SetDlgItemText(kRemainNumber, remaining);
  }

  CDeviceTab* tab = GetOwnerPageTab() ? GetOwnerDeviceTab() : nullptr;
  // Posted, not sent, so the selection bar handles it after this handler has returned.
  if (tab && tab->m_bar && tab->m_bar->GetSafeHwnd()) tab->m_bar->PostMessage(0x8D21, 0, 0);
  return 1;
}

void CDeviceBatterySettings::OnBatteriesHelp() {
  OpenHelpTopic(m_kind == kMouseKind ? L"mouse_batteries_setting_page_a" : L"keyboard_batteries_setting_page_a");
}

void CDeviceBatterySettings::OnLowBatteryHelp() {
  OpenHelpTopic(m_kind == kKeyboardKind  ? L"keyboard_batteries_setting_page_b"
                : m_kind == kTablixKind ? L"numpad_batteries_setting_page_b"
                                        : L"mouse_batteries_setting_page_b");
}

}  // namespace ornui
