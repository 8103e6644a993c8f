/*
 * Drives five option pages of a mouse settings program: pointer speed, scrolling, battery, product
 * options and program options. On the first initial update each page attaches its controls, sets
 * its title and runs LoadSettings, which copies stored values into the controls. Clicks and slider
 * notices then carry changes the other way, into the profile through the SetProfile calls or into
 * program options through the main frame. Setting a check box from code sends no click, so
 * LoadSettings calls the handlers itself where their side effects are needed, and loading can
 * therefore also write settings back. The pages keep no device pointer: they look up the frame and
 * its current device on each use and cope with either being absent.
 */
#include "OptionPages.h"

#include <algorithm>
#include <cwctype>

#include "BatteryStatus.h"
#include "DrvBinding.h"
#include "MainFrame.h"
#include "PageFunctions.h"
#include "PathUtil.h"
#include "Updater.h"

namespace gearconsole {

namespace {

// The cast gives null when there is no main window or when it is of another class, so callers test
// the result before using it.
CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

IDeviceUI* CurrentDevice() {
  CMainFrame* frame = Frame();
  return frame ? frame->GetCurrentDevice() : nullptr;
}

// Only BST_CHECKED counts, so an indeterminate box reads as off. The button's state is read
// whether or not it is visible, which matters for choices that a page hides.
bool IsChecked(HWND page, int id) { return ::IsDlgButtonChecked(page, id) == BST_CHECKED; }
// CheckDlgButton changes the state without sending BN_CLICKED, so a caller that needs the click
// handler's effect must call the handler itself.
void SetChecked(HWND page, int id, bool on) { ::CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }

// Cuts the end first, then skips the start. Text made only of white space is emptied by the first
// loop, and the final substr(0) on an empty string is valid.
std::wstring Trimmed(std::wstring text) {
  while (!text.empty() && std::iswspace(text.back())) text.pop_back();
  size_t first = 0;
  while (first < text.size() && std::iswspace(text[first])) ++first;
  return text.substr(first);
}

int SliderValue(const CMultiSlider& slider, UINT thumb = 0) { return static_cast<int>(slider.GetThumbValue(thumb)); }

// The slider notification: identifier 5591, the slider's id as the code.
bool SliderNotice(LPARAM lParam, UINT& slider) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  // On false the output is left untouched, which is why callers start it at 0. The slider's id
  // travels in code, not in idFrom, so an ordinary control notification is told apart by idFrom
  // alone.
  if (!header || header->idFrom != CMultiSlider::kNotifyId) return false;
  slider = header->code;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pointer speed.

IMPLEMENT_DYNCREATE(TarvPointerSpeed, CPageBaseFormView)

BEGIN_MESSAGE_MAP(TarvPointerSpeed, CPageBaseFormView)
  ON_WM_SIZE()
  ON_WM_CTLCOLOR()
  ON_CONTROL(CBN_SELCHANGE, IDC_DPI_LEVELS, OnDpiLevelCountChanged)
  ON_BN_CLICKED(IDC_USE_OS_DRIVERS, OnUseOSDrivers)
  ON_BN_CLICKED(IDC_ANGLE_SNAPPING, OnAngleSnapping)
  ON_BN_CLICKED(IDC_SEPARATE_XY, OnSeparateXY)
  ON_BN_CLICKED(IDC_RATE_125, OnReportRate)
  ON_BN_CLICKED(IDC_RATE_200, OnReportRate)
  ON_BN_CLICKED(IDC_RATE_250, OnReportRate)
  ON_BN_CLICKED(IDC_RATE_333, OnReportRate)
  ON_BN_CLICKED(IDC_RATE_500, OnReportRate)
  ON_BN_CLICKED(IDC_RATE_1000, OnReportRate)
  ON_BN_CLICKED(IDC_DPI_SECTION, OnDpiSection)
  ON_BN_CLICKED(IDC_MOVEMENT_SECTION, OnMovementSection)
  ON_BN_CLICKED(IDC_REPORT_RATE_SECTION, OnRateSection)
END_MESSAGE_MAP()

namespace {

// The report-rate radios by identifier and their texts.
constexpr struct {
  int id;
  // This exact text is what the profile stores under ReportRate, and loading compares it character
  // by character. Changing a text here would make values already stored fall back to 250.
  const wchar_t* rate;
} kRates[] = {{IDC_RATE_125, L"125"}, {IDC_RATE_250, L"250"}, {IDC_RATE_200, L"200"},
              {IDC_RATE_333, L"333"}, {IDC_RATE_500, L"500"}, {IDC_RATE_1000, L"1000"}};

// Indexed by the speed slider's position, 0 to 10: position 0 gives 9, position 5 gives 50 and
// position 10 gives 168. The size must stay in step with the slider range in InitSpeedSliders and
// the check in OnNotify.
constexpr int kSpeedTable[11] = {9, 13, 18, 25, 35, 50, 71, 100, 119, 141, 168};

}  // namespace

TarvPointerSpeed::TarvPointerSpeed() : CPageBaseFormView(IDD_POINTER_SPEED) {
  m_icon = std::make_unique<cPicture>(GetImageFilePath(L"icon_pointer.png"));
}

void TarvPointerSpeed::DoDataExchange(CDataExchange* dx) {
  CPageBaseFormView::DoDataExchange(dx);
  // UpdateData can run this more than once, but a control may be subclassed only once. The first
  // control attached stands for the whole group, so it must stay first in the list.
  if (m_x.GetSafeHwnd()) return;
  m_x.SubclassDlgItem(IDC_SLIDER_X, this);
  m_y.SubclassDlgItem(IDC_SLIDER_Y, this);
  m_speed.SubclassDlgItem(IDC_SLIDER_SPEED, this);
  m_acceleration.SubclassDlgItem(IDC_SLIDER_ACCELERATION, this);
  m_levels.SubclassDlgItem(IDC_DPI_LEVELS, this);
  m_dpiSection.SubclassDlgItem(IDC_DPI_SECTION, this);
  m_movementSection.SubclassDlgItem(IDC_MOVEMENT_SECTION, this);
  m_rateSection.SubclassDlgItem(IDC_REPORT_RATE_SECTION, this);
}

void TarvPointerSpeed::OnInitialUpdate() {
  if (m_initialised) return;
  // Runs DoDataExchange ahead of the base class's initial update, so the sliders and section
  // headers are attached by then. LoadSettings depends on that too, because it returns at once
  // while m_x has no window.
  UpdateData(FALSE);
  CPageBaseFormView::OnInitialUpdate();
  SetPageTitle(L"Pointer Speed");
  LoadSettings();
}

bool TarvPointerSpeed::Checked(int id) const { return IsChecked(m_hWnd, id); }

// Order matters here. The check boxes and the angle flag are set before the sliders are built,
// because SetupResolutionSliders, FillYSlider and InitSpeedSliders read them back.
void TarvPointerSpeed::LoadSettings() {
  if (!m_x.GetSafeHwnd()) return;
  m_dpiInterval = L"200";
  GetProfileString(L"DPIInterval", m_dpiInterval);
  int useOs = 0, supported = 0, snapping = 0;
  GetProfileInt(L"UseOSDrivers", useOs);
  GetProfileInt(L"SupportAngleSnapping", supported);
  GetProfileInt(L"AngleSnapping", snapping);
  SetChecked(m_hWnd, IDC_USE_OS_DRIVERS, useOs > 0);
  m_angleSupported = supported > 0;
  m_angleSnapping = snapping > 0;
  SetChecked(m_hWnd, IDC_ANGLE_SNAPPING, m_angleSnapping);
  // Both lists are emptied so that levels from an earlier load cannot linger behind the ones read
  // next.
  m_presetsX.clear();
  m_presetsY.clear();
  LoadResolutionPresets();
  std::wstring separate = L"0";
  GetProfileString(L"SetSeparateXY", separate);
  // Must be set before OnDpiLevelCountChanged. With the box still clear, FillYSlider would replace
  // the loaded Y levels with the X levels, and StoreResolutionPresets would then write that copy
  // to the profile. Any trimmed text other than "0" counts as on, an empty one included.
  SetChecked(m_hWnd, IDC_SEPARATE_XY, Trimmed(separate) != L"0");
  m_levels.ResetContent();
  for (const wchar_t* n : {L"1", L"2", L"3", L"4", L"5"}) m_levels.AddString(n);
  std::wstring levels;
  GetProfileString(L"DPILevels", levels);
  int n = _wtoi(Trimmed(levels).c_str());
  const int shortest = static_cast<int>(std::min(m_presetsX.size(), m_presetsY.size()));
  // The level count cannot exceed the shorter preset list: a stored 5 with four X presets and
  // three Y presets becomes 3. Empty or non-numeric text becomes 0 through _wtoi, and the next
  // line turns that, like anything else outside 1 to 5, into 1.
  if (n >= shortest) n = shortest;
  if (n < 1 || n > 5) n = 1;
  // SetCurSel sends no CBN_SELCHANGE, so the handler is called directly to build the sliders and
  // store the adjusted count.
  m_levels.SetCurSel(n - 1);
  OnDpiLevelCountChanged();
  InitSpeedSliders();
  // Stays selected when the profile has no rate or one that matches no entry in kRates.
  int radio = IDC_RATE_250;
  std::wstring rate;
  if (GetProfileString(L"ReportRate", rate))
    for (const auto& r : kRates)
      if (rate == r.rate) radio = r.id;
  ::CheckRadioButton(m_hWnd, IDC_RATE_125, IDC_RATE_1000, radio);
  // These calls apply what the boxes set above imply: showing or hiding the angle box, telling the
  // device about the driver choice and enabling the Y slider. They also write the effective values
  // back to the profile.
  OnReportRate();
  OnUseOSDrivers();
  OnAngleSnapping();
  OnSeparateXY();
}

// Adapts the top default to the mouse. Only a default of exactly "3200" is changed: to "5000" with
// angle snapping support, otherwise to "5700" when the interval is "100". Others are returned as
// they are. The index is not checked, so i must lie within defaults.
std::wstring TarvPointerSpeed::DefaultLevel(const std::vector<std::wstring>& defaults, size_t i) const {
  std::wstring level = defaults[i];
  if (level == L"3200") {
    if (m_angleSupported)
      level = L"5000";
    else if (m_dpiInterval == L"100")
      level = L"5700";
  }
  return level;
}

void TarvPointerSpeed::OnDpiLevelCountChanged() {
  const int selection = m_levels.GetCurSel();
  if (selection < 0) return;
  // The sliders are rebuilt before the presets are stored, because StoreResolutionPresets reads
  // its values from the thumbs. The other way round it would save the thumbs of the previous level
  // count.
  SetupResolutionSliders(selection + 1);
  CString text;
  m_levels.GetLBText(selection, text);
  SetProfileString(L"DPILevels", text.str());
  StoreResolutionPresets();
}

void TarvPointerSpeed::SetupResolutionSliders(int count) {
  if (count < 1 || count > 5) return;
  // X must come before Y. Each pass sets range and ticks, then gives the slider one thumb per
  // level from its preset list, using defaults where the list is too short.
  for (CFlexSlider* slider : {&m_x, &m_y}) {
    UINT maximum = m_angleSupported ? 5000 : 3200, step = 200;
    if (m_dpiInterval == L"100") {
      maximum = 5700;
      step = 100;
    }
    slider->SetRange(200, maximum);
    // Both ends of the range get a tick, hence the added one: 200 to 3200 in steps of 200 gives 16
    // ticks, 200 to 5000 gives 25, and 200 to 5700 in steps of 100 gives 56.
    slider->SetTickCount((maximum - 200) / step + 1);
    slider->SetTickFrequency(step);
    slider->Initialize(static_cast<UINT>(count), 20);
    if (slider == &m_x) {
      for (int i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(i);
        // Raising the count beyond the stored presets fills the gap from the defaults. With three
        // presets and a count of 5, thumbs 3 and 4 take defaults 3 and 4, and
        // StoreResolutionPresets then appends them to the list.
        const std::wstring level = at < m_presetsX.size() ? m_presetsX[at] : DefaultLevel(m_defaultX, at);
        m_x.SetThumbValue(static_cast<UINT>(i), static_cast<UINT>(_wtoi(level.c_str())));
      }
    } else {
      FillYSlider(count);
    }
    slider->SetPushNeighbours(true);
    slider->SortThumbs();
    slider->ResetBackground();
    slider->Invalidate();
  }
}

void TarvPointerSpeed::FillYSlider(int count) {
  // While the axes are linked, the whole X list replaces the Y list, so any separate Y levels held
  // in memory are gone after this line.
  if (!Checked(IDC_SEPARATE_XY)) m_presetsY = m_presetsX;
  for (int i = 0; i < count && i < 5; ++i) {
    const size_t at = static_cast<size_t>(i);
    const std::wstring level = at < m_presetsY.size() ? m_presetsY[at] : DefaultLevel(m_defaultY, at);
    m_y.SetThumbValue(static_cast<UINT>(i), static_cast<UINT>(_wtoi(level.c_str())));
  }
  m_y.Invalidate();
}

void TarvPointerSpeed::StoreResolutionPresets() {
  const int selection = m_levels.GetCurSel();
  const int count = selection + 1;
  if (selection < 0 || count < 1 || count > 5) return;
  // Overwrites the first count entries, appends those the list lacks and never shortens it. Going
  // from five levels to three and back to five therefore brings back the old fourth and fifth
  // levels, as long as the settings are not reloaded in between.
  auto write = [count](const CMultiSlider& slider, std::vector<std::wstring>& list) {
    for (int i = 0; i < count; ++i) {
      const std::wstring value = std::to_wstring(SliderValue(slider, static_cast<UINT>(i)));
      if (static_cast<size_t>(i) < list.size())
        list[static_cast<size_t>(i)] = value;
      else
        list.push_back(value);
    }
  };
  write(m_x, m_presetsX);
  m_presetsTextX = JoinList(m_presetsX, count);
  SetProfileString(L"GameModeResolutionPresetsX", m_presetsTextX);
  // X has to be written first: in the linked case FillYSlider copies m_presetsX, which by now
  // holds the thumbs' current values. In the separate case the Y thumbs are the source instead.
  if (Checked(IDC_SEPARATE_XY))
    write(m_y, m_presetsY);
  else
    FillYSlider(count);
  m_presetsTextY = JoinList(m_presetsY, count);
  SetProfileString(L"GameModeResolutionPresetsY", m_presetsTextY);
}

void TarvPointerSpeed::OnSeparateXY() {
  const bool separate = Checked(IDC_SEPARATE_XY);
  SetProfileString(L"SetSeparateXY", separate ? L"1" : L"0");
  // Settles the Y list before the sliders are refilled from it. Ticking the box takes over the
  // values the Y thumbs hold at that moment; clearing it replaces them with the X levels, so
  // separate Y values do not come back when the box is ticked again.
  StoreResolutionPresets();
  // The comparison with FALSE turns the BOOL into a bool, so the two can be compared directly. The
  // window is touched only when its state really changes.
  if ((m_y.IsWindowEnabled() != FALSE) != separate) {
    m_y.EnableWindow(separate);
    m_y.ResetBackground();
  }
  OnDpiLevelCountChanged();
  m_y.Invalidate();
}

void TarvPointerSpeed::OnUseOSDrivers() {
  const bool useOs = Checked(IDC_USE_OS_DRIVERS);
  SetProfileInt(L"UseOSDrivers", useOs ? 1 : 0);
  // The cast is null without a device or with one that is not a pointing device. The choice is
  // then still stored in the profile, just not passed on.
  if (auto* mouse = dynamic_cast<IPointingDeviceUI*>(CurrentDevice())) mouse->SetUseOSDrivers(useOs);
  m_speed.EnableWindow(TRUE);
  m_acceleration.EnableWindow(TRUE);
  m_speed.Invalidate();
  m_acceleration.Invalidate();
}

void TarvPointerSpeed::OnAngleSnapping() {
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_ANGLE_SNAPPING), m_angleSupported ? SW_SHOW : SW_HIDE);
  // The box is read even while hidden, so a mouse without support still gets a defined value
  // stored.
  SetProfileInt(L"AngleSnapping", Checked(IDC_ANGLE_SNAPPING) ? 1 : 0);
}

void TarvPointerSpeed::OnReportRate() {
  // Used when no radio button is checked, and matches the default that LoadSettings selects.
  std::wstring rate = L"250";
  for (const auto& r : kRates)
    if (Checked(r.id)) {
      rate = r.rate;
      break;
    }
  SetProfileString(L"ReportRate", rate);
}

// The driver check box must already be set, since it decides which speed and acceleration are
// read. The ranges, 0 to 10 and 0 to 3, are the ones OnNotify checks against.
void TarvPointerSpeed::InitSpeedSliders() {
  const bool useOs = Checked(IDC_USE_OS_DRIVERS);
  m_speed.SetRange(0, 10);
  m_speed.SetTickFrequency(1);
  m_speed.SetTickCount(11);
  m_speed.Initialize(1, 20);
  m_speed.SetThumbValue(0, static_cast<UINT>(GetSpeedLevel(useOs)));
  m_speed.ResetBackground();
  int acceleration = 1;
  GetAcceleration(acceleration, useOs);
  m_acceleration.SetRange(0, 3);
  m_acceleration.SetTickFrequency(1);
  m_acceleration.SetTickCount(4);
  m_acceleration.Initialize(1, 20);
  // A negative value would become a huge number when cast to UINT, so it is raised to 0 first.
  m_acceleration.SetThumbValue(0, static_cast<UINT>(std::max(acceleration, 0)));
  m_acceleration.ResetBackground();
}

// Each slider notice is applied at once, with the value read from the slider itself as the notice
// carries only its id. Moving a thumb on either DPI slider stores both axes, because linked Y
// levels follow X. The base class sees every notification afterwards.
BOOL TarvPointerSpeed::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  UINT slider = 0;
  if (SliderNotice(lParam, slider)) {
    if (slider == IDC_SLIDER_X || slider == IDC_SLIDER_Y) {
      StoreResolutionPresets();
    } else if (slider == IDC_SLIDER_SPEED) {
      const int p = SliderValue(m_speed);
      // The range check protects the table lookup. Both axes get the same entry, for example 35
      // and 35 at position 4.
      if (p >= 0 && p <= 10) SetSpeedXY(kSpeedTable[p], kSpeedTable[p]);
    } else if (slider == IDC_SLIDER_ACCELERATION) {
      const int p = SliderValue(m_acceleration);
      if (p >= 0 && p <= 3) SetAcceleration(p);
    }
  }
  return CPageBaseFormView::OnNotify(wParam, lParam, result);
}

void TarvPointerSpeed::OnSize(UINT type, int width, int height) {
  CPageBaseFormView::OnSize(type, width, height);
  PlaceSectionHeaders({&m_dpiSection, &m_movementSection, &m_rateSection});
}

HBRUSH TarvPointerSpeed::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  HBRUSH brush = CPageBaseFormView::OnCtlColor(dc, window, kind);
  // A null window maps to id 0, which matches no case and so keeps the base class's brush.
  switch (window ? window->GetDlgCtrlID() : 0) {
    case IDC_SEPARATE_XY:
    case IDC_USE_OS_DRIVERS:
    case IDC_RATE_125:
    case IDC_RATE_200:
    case IDC_RATE_250:
    case IDC_RATE_333:
    case IDC_RATE_500:
    case IDC_RATE_1000:
      return PageTextColor(dc, m_bodyTextColor);
    case IDC_X_CAPTION:
    case IDC_Y_CAPTION:
    case IDC_SPEED_CAPTION:
    case IDC_ACCELERATION_CAPTION:
    case IDC_REPORT_RATE_CAPTION:
    case IDC_DPI_LEVELS_CAPTION:
      return PageTextColor(dc, m_accentColor2);
    default:
      return brush;
  }
}

// ---------------------------------------------------------------------------
// Scrolling.

IMPLEMENT_DYNCREATE(CTarvAdvancedCustomization, CPageBaseFormView)

BEGIN_MESSAGE_MAP(CTarvAdvancedCustomization, CPageBaseFormView)
  ON_WM_SIZE()
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(IDC_SCROLL_SECTION, OnSection)
END_MESSAGE_MAP()

CTarvAdvancedCustomization::CTarvAdvancedCustomization() : CPageBaseFormView(IDD_ADVANCED_CUSTOMIZATION) {
  m_icon = std::make_unique<cPicture>(GetImageFilePath(L"icon_scrolling.png"));
}

void CTarvAdvancedCustomization::DoDataExchange(CDataExchange* dx) {
  CPageBaseFormView::DoDataExchange(dx);
  // Keeps a repeated UpdateData from subclassing the controls a second time.
  if (m_vertical.GetSafeHwnd()) return;
  m_vertical.SubclassDlgItem(IDC_VERT_SPEED, this);
  m_horizontal.SubclassDlgItem(IDC_HORZ_SPEED, this);
  m_section.SubclassDlgItem(IDC_SCROLL_SECTION, this);
}

void CTarvAdvancedCustomization::OnInitialUpdate() {
  if (m_initialised) return;
  UpdateData(FALSE);
  CPageBaseFormView::OnInitialUpdate();
  SetPageTitle(L"Advanced Customization");
  LoadSettings();
}

void CTarvAdvancedCustomization::LoadSettings() {
  if (!m_vertical.GetSafeHwnd()) return;
  int vertical = 5, horizontal = 5;
  GetProfileInt(L"VertScrollSpeed", vertical);
  GetProfileInt(L"HorzScrollSpeed", horizontal);
  // A value outside 1 to 10 is replaced by the middle setting, not moved to the nearest limit: 12
  // becomes 5, not 10.
  if (vertical < 1 || vertical > 10) vertical = 5;
  if (horizontal < 1 || horizontal > 10) horizontal = 5;
  // Both pairs must have the same type for the braced list to compile, so the two sliders have to
  // stay of one class.
  for (auto [slider, value] : {std::pair{&m_horizontal, horizontal}, std::pair{&m_vertical, vertical}}) {
    slider->Initialize(1, 20);
    slider->SetRange(1, 10);
    slider->SetThumbValue(0, static_cast<UINT>(value));
    slider->SetTickCount(10);
    slider->ResetBackground();
  }
}

BOOL CTarvAdvancedCustomization::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  UINT slider = 0;
  if (SliderNotice(lParam, slider)) {
    if (slider == IDC_HORZ_SPEED) {
      SetProfileInt(L"HorzScrollSpeed", SliderValue(m_horizontal));
    } else if (slider == IDC_VERT_SPEED) {
      // Vertical speed is both stored and applied through SetVertScrollSpeed, whereas horizontal
      // speed is only stored in the profile.
      SetProfileInt(L"VertScrollSpeed", SliderValue(m_vertical));
      SetVertScrollSpeed(SliderValue(m_vertical));
    }
  }
  return CPageBaseFormView::OnNotify(wParam, lParam, result);
}

void CTarvAdvancedCustomization::OnSize(UINT type, int width, int height) {
  CPageBaseFormView::OnSize(type, width, height);
  PlaceSectionHeaders({&m_section});
}

HBRUSH CTarvAdvancedCustomization::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  HBRUSH brush = CPageBaseFormView::OnCtlColor(dc, window, kind);
  const int id = window ? window->GetDlgCtrlID() : 0;
  if (id == IDC_VERT_SPEED_CAPTION || id == IDC_HORZ_SPEED_CAPTION) return PageTextColor(dc, m_accentColor2);
  return brush;
}

// ---------------------------------------------------------------------------
// Battery.

IMPLEMENT_DYNCREATE(CTarvBatterySettings, CPageBaseFormView)

BEGIN_MESSAGE_MAP(CTarvBatterySettings, CPageBaseFormView)
  ON_WM_SIZE()
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(IDC_BATTERY_SECTION, OnLevelSection)
  ON_BN_CLICKED(IDC_POWER_SECTION, OnPowerSection)
  ON_BN_CLICKED(IDC_POWER_SAVER, OnPowerMode)
  ON_BN_CLICKED(IDC_POWER_NORMAL, OnPowerMode)
  ON_BN_CLICKED(IDC_POWER_MAX, OnPowerMode)
  ON_BN_CLICKED(IDC_LOW_BATTERY_WARNING, OnLowBatteryWarning)
  ON_MESSAGE(kDeviceStatusMessage, UpdateBatteryStatus)
END_MESSAGE_MAP()

CTarvBatterySettings::CTarvBatterySettings() : CPageBaseFormView(IDD_BATTERY_SETTINGS) {
  m_icon = std::make_unique<cPicture>(GetImageFilePath(L"icon_battery.png"));
}

CTarvBatterySettings::~CTarvBatterySettings() {
  // The page owns the last icon it loaded, because LoadImageW without LR_SHARED leaves its release
  // to the caller.
  if (m_statusIcon) ::DestroyIcon(m_statusIcon);
}

void CTarvBatterySettings::DoDataExchange(CDataExchange* dx) {
  CPageBaseFormView::DoDataExchange(dx);
  if (m_levelSection.GetSafeHwnd()) return;
  m_levelSection.SubclassDlgItem(IDC_BATTERY_SECTION, this);
  m_powerSection.SubclassDlgItem(IDC_POWER_SECTION, this);
}

void CTarvBatterySettings::OnInitialUpdate() {
  if (m_initialised) return;
  UpdateData(FALSE);
  CPageBaseFormView::OnInitialUpdate();
  SetPageTitle(L"Velmaris Battery Settings");
  LoadSettings();
}

void CTarvBatterySettings::LoadSettings() {
  CMainFrame* frame = Frame();
  if (!frame || !m_hWnd) return;
  m_powerMode = L"1";
  GetProfileString(L"PowerMode", m_powerMode);
  // 1 selects the saver and 3 the maximum; anything else, including text that is not a number,
  // selects normal. OnPowerMode then writes the result back, so a stored "7" becomes "2".
  const int mode = _wtoi(m_powerMode.c_str());
  ::CheckRadioButton(m_hWnd, IDC_POWER_SAVER, IDC_POWER_MAX,
                     mode == 1 ? IDC_POWER_SAVER : mode == 3 ? IDC_POWER_MAX : IDC_POWER_NORMAL);
  OnPowerMode();
  UpdateBatteryStatus();
  bool warn = false;
  frame->GetOptionBool(L"ShowLowBatteryOSD", warn);
  SetChecked(m_hWnd, IDC_LOW_BATTERY_WARNING, warn);
}

void CTarvBatterySettings::OnPowerMode() {
  std::wstring mode = L"2";
  if (IsChecked(m_hWnd, IDC_POWER_SAVER))
    mode = L"1";
  else if (IsChecked(m_hWnd, IDC_POWER_MAX))
    mode = L"3";
  SetProfileString(L"PowerMode", mode);
}

void CTarvBatterySettings::OnLowBatteryWarning() {
  if (CMainFrame* frame = Frame()) frame->SetOptionBool(L"ShowLowBatteryOSD", IsChecked(m_hWnd, IDC_LOW_BATTERY_WARNING));
}

// Serves both as the handler of the device status message and as a plain call from LoadSettings.
// It returns 1 in every case. Without a battery-powered pointing device it leaves the icon and
// text as they are.
LRESULT CTarvBatterySettings::UpdateBatteryStatus(WPARAM, LPARAM) {
  CMainFrame* frame = Frame();
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  if (!device || !device->HasBattery() || !dynamic_cast<IPointingDeviceUI*>(device)) return 1;
  BatteryStatus status;
  GetBatteryStatusText(device->GetDeviceId(), status);
  static constexpr int kIcons[7] = {IDI_BATTERY_LOW,      IDI_BATTERY_FAIR,     IDI_BATTERY_GOOD,    IDI_BATTERY_FULL,
                                    IDI_BATTERY_CRITICAL, IDI_BATTERY_UNKNOWN, IDI_BATTERY_CHARGING};
  // The class is checked before it indexes the table. Class 0 shows the low icon, 4 the critical
  // one and 6 the charging one, while -1 or 7 falls back to the unknown icon. The table order must
  // therefore match the numbering of iconClass.
  const int icon = status.iconClass >= 0 && status.iconClass < 7 ? kIcons[status.iconClass] : IDI_BATTERY_UNKNOWN;
  std::wstring text;
  frame->GetString(status.textKey, text);
  // Charge state 4 shows its text alone; other states get the level prefix and a space in front.
  if (status.chargeState != 4) {
    std::wstring prefix;
    frame->GetString(L"IDS_MOUSE_BATTERY_LEVEL_PREFIX", prefix);
    text = prefix + L" " + text;
  }
  SetBatteryStatus(icon, text);
  return 1;
}

void CTarvBatterySettings::SetBatteryStatus(int iconId, const std::wstring& text) {
  ::SetDlgItemTextW(m_hWnd, IDC_BATTERY_TEXT, text.c_str());
  // Looks for the module that really holds the icon, which may be a resource DLL instead of the
  // executable. LoadImageW needs that module's handle.
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(iconId), RT_GROUP_ICON);
  HICON icon =
      static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(iconId), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
  ::SendDlgItemMessageW(m_hWnd, IDC_BATTERY_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  // The old icon is destroyed only after the control has been given the new one, so the control
  // never draws a dead handle. If loading fails, icon is null: the control is cleared and the old
  // icon is still released.
  if (m_statusIcon && m_statusIcon != icon) ::DestroyIcon(m_statusIcon);
  m_statusIcon = icon;
  m_iconId = iconId;
}

void CTarvBatterySettings::OnSize(UINT type, int width, int height) {
  CPageBaseFormView::OnSize(type, width, height);
  PlaceSectionHeaders({&m_levelSection, &m_powerSection});
}

HBRUSH CTarvBatterySettings::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  HBRUSH brush = CPageBaseFormView::OnCtlColor(dc, window, kind);
  switch (window ? window->GetDlgCtrlID() : 0) {
    case IDC_LOW_BATTERY_CAPTION:
    case IDC_POWER_CAPTION:
      return PageTextColor(dc, m_accentColor2);
    case IDC_LOW_BATTERY_WARNING:
      return PageTextColor(dc, m_bodyTextColor);
    default:
      return brush;
  }
}

// ---------------------------------------------------------------------------
// Product options.

IMPLEMENT_DYNCREATE(CTarvProductOptions, CPageBaseFormView)

BEGIN_MESSAGE_MAP(CTarvProductOptions, CPageBaseFormView)
  ON_WM_SIZE()
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(IDC_RESTORE, OnRestore)
  ON_BN_CLICKED(IDC_FIRMWARE_SECTION, OnFirmwareSection)
  ON_BN_CLICKED(IDC_RESTORE_SECTION, OnRestoreSection)
  ON_BN_CLICKED(IDC_HELP_SECTION, OnHelpSection)
  ON_BN_CLICKED(IDC_RESTORE_GENERAL, OnRestoreChoice)
  ON_BN_CLICKED(IDC_RESTORE_GAMING, OnRestoreChoice)
  ON_BN_CLICKED(IDC_RESTORE_PRODUCTIVITY, OnRestoreChoice)
  ON_BN_CLICKED(IDC_ONLINE_HELP, OnOnlineHelp)
  ON_BN_CLICKED(IDC_SUPPORT, OnSupport)
  ON_BN_CLICKED(IDC_CHECK_FIRMWARE, OnCheckFirmwareUpdate)
END_MESSAGE_MAP()

CTarvProductOptions::CTarvProductOptions() : CPageBaseFormView(IDD_PRODUCT_OPTIONS) {
  for (CSquareButton* button : {&m_check, &m_restore, &m_help, &m_support}) button->LoadStandardImages();
}

void CTarvProductOptions::DoDataExchange(CDataExchange* dx) {
  CPageBaseFormView::DoDataExchange(dx);
  if (m_firmwareSection.GetSafeHwnd()) return;
  m_firmwareSection.SubclassDlgItem(IDC_FIRMWARE_SECTION, this);
  m_restoreSection.SubclassDlgItem(IDC_RESTORE_SECTION, this);
  m_helpSection.SubclassDlgItem(IDC_HELP_SECTION, this);
  m_check.SubclassDlgItem(IDC_CHECK_FIRMWARE, this);
  m_restore.SubclassDlgItem(IDC_RESTORE, this);
  m_help.SubclassDlgItem(IDC_ONLINE_HELP, this);
  m_support.SubclassDlgItem(IDC_SUPPORT, this);
}

void CTarvProductOptions::OnInitialUpdate() {
  if (m_initialised) return;
  UpdateData(FALSE);
  CPageBaseFormView::OnInitialUpdate();
  SetPageTitle(L"Product Options");
  LoadSettings();
}

void CTarvProductOptions::LoadSettings() {
  if (!Frame() || !m_hWnd) return;
  IDeviceUI* device = CurrentDevice();
  // Single-profile devices offer only the general restore. With no device all three choices are
  // shown.
  const int show = device && device->IsSingleProfile() ? SW_HIDE : SW_SHOW;
  for (int id : {IDC_RESTORE_GAMING, IDC_RESTORE_PRODUCTIVITY}) ::ShowWindow(::GetDlgItem(m_hWnd, id), show);
  // Hidden boxes are cleared too, since OnRestore reads their state regardless of visibility. A
  // choice made for one device thus does not survive a reload for another.
  for (int id : {IDC_RESTORE_GENERAL, IDC_RESTORE_GAMING, IDC_RESTORE_PRODUCTIVITY}) SetChecked(m_hWnd, id, false);
  OnRestoreChoice();
  if (device) ::SetDlgItemTextW(m_hWnd, IDC_FIRMWARE_VERSION, device->GetFirmwareVersion().c_str());
}

void CTarvProductOptions::OnRestoreChoice() {
  bool any = false;
  for (int id : {IDC_RESTORE_GENERAL, IDC_RESTORE_GAMING, IDC_RESTORE_PRODUCTIVITY}) any |= IsChecked(m_hWnd, id);
  // The restore button is usable only while at least one profile is ticked. LoadSettings and
  // OnRestore call this after changing boxes from code, as that sends no click.
  m_restore.EnableWindow(any);
  m_restore.Invalidate();
}

void CTarvProductOptions::OnRestore() {
  CMainFrame* frame = Frame();
  IDeviceUI* device = CurrentDevice();
  if (!frame || !device) return;
  std::wstring question, caption;
  frame->GetString(L"IDS_WARN_RESTORE", question);
  frame->GetString(L"IDS_TITLE", caption);
  // Without the question text nothing is restored, so profiles are never overwritten without the
  // user being asked.
  if (question.empty()) return;
  int answer = IDNO;
  {
    // The braces end this scope as soon as the message box closes, before any profile is restored.
    CMainFrame::ModalScope modal(*frame);
    answer = ::MessageBoxW(m_hWnd, question.c_str(), caption.c_str(),
                           MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL | MB_SETFOREGROUND);
  }
  if (answer != IDYES) return;
  // Read after the answer and before the boxes are cleared one by one below, so the later tests do
  // not depend on the changed controls.
  const bool general = IsChecked(m_hWnd, IDC_RESTORE_GENERAL), gaming = IsChecked(m_hWnd, IDC_RESTORE_GAMING),
             productivity = IsChecked(m_hWnd, IDC_RESTORE_PRODUCTIVITY);
  if (general) {
    frame->RestoreDefaultProfile(L"General");
    SetChecked(m_hWnd, IDC_RESTORE_GENERAL, false);
    // On a single-profile device the restored profile is also made the onboard one.
    if (device->IsSingleProfile()) device->SetOnboardProfile(L"General");
  }
  if (gaming) {
    frame->RestoreDefaultProfile(L"Gaming");
    SetChecked(m_hWnd, IDC_RESTORE_GAMING, false);
  }
  if (productivity) {
    frame->RestoreDefaultProfile(L"Productivity");
    SetChecked(m_hWnd, IDC_RESTORE_PRODUCTIVITY, false);
  }
  // One broadcast after all restores, so a refresh sees every chosen profile already restored, not
  // a half-finished set.
  if (general || gaming || productivity) frame->BroadcastRefreshProfile();
  OnRestoreChoice();
}

void CTarvProductOptions::OnCheckFirmwareUpdate() {
  CMainFrame* frame = Frame();
  if (!frame) return;
  wchar_t firmware[64] = {};
  ::GetDlgItemTextW(m_hWnd, IDC_FIRMWARE_VERSION, firmware, 64);
  IDeviceUI* device = CurrentDevice();
  const std::wstring model = device ? std::wstring(device->GetModelText()) : std::wstring();
  // The format is the program's own; the two texts only fill it.
  frame->DeviceList().LaunchUpdater(L"/check /version:5." + model + L"." + firmware, L"2.9");
}

void CTarvProductOptions::OpenAddress(const wchar_t* key) {
  CMainFrame* frame = Frame();
  std::wstring address;
  if (frame) frame->GetString(key, address);
  // A missing frame or a key without text leaves the address empty, and then nothing is opened.
  if (!address.empty()) frame->ShellOpen(address, std::wstring());
}

void CTarvProductOptions::OnSize(UINT type, int width, int height) {
  CPageBaseFormView::OnSize(type, width, height);
  PlaceSectionHeaders({&m_firmwareSection, &m_restoreSection, &m_helpSection});
}

HBRUSH CTarvProductOptions::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  HBRUSH brush = CPageBaseFormView::OnCtlColor(dc, window, kind);
  switch (window ? window->GetDlgCtrlID() : 0) {
    case IDC_FIRMWARE_CAPTION:
    case IDC_ONLINE_HELP_CAPTION:
    case IDC_SUPPORT_CAPTION:
      return PageTextColor(dc, m_accentColor2);
    case IDC_RESTORE_GENERAL:
    case IDC_RESTORE_GAMING:
    case IDC_RESTORE_PRODUCTIVITY:
    case IDC_FIRMWARE_VERSION:
      return PageTextColor(dc, m_bodyTextColor);
    default:
      return brush;
  }
}

// ---------------------------------------------------------------------------
// Program options.

IMPLEMENT_DYNCREATE(CTarvVelmarisOptions, CPageBaseFormView)

BEGIN_MESSAGE_MAP(CTarvVelmarisOptions, CPageBaseFormView)
  ON_WM_SIZE()
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(IDC_SHOW_TRAY_ICON, OnShowTrayIcon)
  ON_BN_CLICKED(IDC_UPDATES_SECTION, OnUpdatesSection)
  ON_BN_CLICKED(IDC_ACCESS_SECTION, OnAccessSection)
  ON_BN_CLICKED(IDC_MESSAGES_SECTION, OnMessagesSection)
  ON_BN_CLICKED(IDC_CHECK_UPDATES, OnCheckForUpdates)
  ON_BN_CLICKED(IDC_CONFIGURE_UPDATES, OnConfigureUpdates)
  ON_BN_CLICKED(IDC_REENABLE_MESSAGES, OnReenableMessages)
END_MESSAGE_MAP()

CTarvVelmarisOptions::CTarvVelmarisOptions() : CPageBaseFormView(IDD_VELMARIS_OPTIONS) {
  for (CSquareButton* button : {&m_check, &m_configure, &m_reenable}) button->LoadStandardImages();
}

void CTarvVelmarisOptions::DoDataExchange(CDataExchange* dx) {
  CPageBaseFormView::DoDataExchange(dx);
  // The first header attached marks the whole group as done, so it must remain the first one
  // subclassed.
  if (m_updatesSection.GetSafeHwnd()) return;
  m_updatesSection.SubclassDlgItem(IDC_UPDATES_SECTION, this);
  m_accessSection.SubclassDlgItem(IDC_ACCESS_SECTION, this);
  m_messagesSection.SubclassDlgItem(IDC_MESSAGES_SECTION, this);
  m_check.SubclassDlgItem(IDC_CHECK_UPDATES, this);
  m_configure.SubclassDlgItem(IDC_CONFIGURE_UPDATES, this);
  m_reenable.SubclassDlgItem(IDC_REENABLE_MESSAGES, this);
}

void CTarvVelmarisOptions::OnInitialUpdate() {
  if (m_initialised) return;
  UpdateData(FALSE);
  CPageBaseFormView::OnInitialUpdate();
  SetPageTitle(L"Velmaris Options");
  LoadSettings();
}

std::wstring CTarvVelmarisOptions::DriverVersionText(const std::string& reported) {
  // Widens byte by byte without a code page, which suits plain ASCII digits and dots.
  std::wstring text(reported.begin(), reported.end());
  if (text.empty()) text = L"5.00.00.00";
  while (!text.empty() && std::iswspace(text.back())) text.pop_back();
  const size_t first = text.find(L".00");
  if (first != std::wstring::npos && text.size() >= 3 && first == text.size() - 3) text.erase(first);
  return text;
}

void CTarvVelmarisOptions::LoadSettings() {
  CMainFrame* frame = Frame();
  if (!frame || !m_hWnd) return;
  // The tray icon counts as shown unless the stored option says otherwise.
  bool tray = true;
  frame->GetOptionBool(L"ShowTrayIcon", tray);
  SetChecked(m_hWnd, IDC_SHOW_TRAY_ICON, tray);
  // The two update buttons appear only when this executable is present, since both handlers exist
  // to launch the updater.
  const bool updater = IsExistingFile(datalib::GetModuleRelativePath(nullptr, L"QX\\ZEZudoz", L".exe"));
  for (int id : {IDC_CHECK_UPDATES, IDC_CONFIGURE_UPDATES}) ::ShowWindow(::GetDlgItem(m_hWnd, id), updater ? SW_SHOW : SW_HIDE);
  CStdStr<wchar_t> version;
  GetProgramVersionString(version);
  ::SetDlgItemTextW(m_hWnd, IDC_PROGRAM_VERSION, version.c_str());
  char driver[100] = {};
  // A failed call leaves an empty string, which DriverVersionText turns into its fallback version.
  if (PQD_GetDriverVersionString(driver, sizeof driver) != QD_SUCCESS) driver[0] = 0;
  // Forces a terminator in the last byte, so the text ends inside the buffer even if the driver
  // call filled all 100 bytes.
  driver[sizeof driver - 1] = 0;
  ::SetDlgItemTextW(m_hWnd, IDC_DRIVER_VERSION, DriverVersionText(driver).c_str());
}

void CTarvVelmarisOptions::OnShowTrayIcon() {
  if (CMainFrame* frame = Frame()) frame->SetOptionBool(L"ShowTrayIcon", IsChecked(m_hWnd, IDC_SHOW_TRAY_ICON));
}

void CTarvVelmarisOptions::OnCheckForUpdates() {
  CMainFrame* frame = Frame();
  if (!frame) return;
  CStdStr<wchar_t> version;
  GetProgramVersionString(version);
  frame->DeviceList().LaunchUpdater(L"/check /version:" + std::wstring(version), L"2.2");
}

void CTarvVelmarisOptions::OnConfigureUpdates() {
  if (CMainFrame* frame = Frame()) frame->DeviceList().LaunchUpdater(L"/configure", L"2.2");
}

void CTarvVelmarisOptions::OnReenableMessages() {
  // Only ever switches the option on; the page has no control that shows or clears it.
  if (CMainFrame* frame = Frame()) frame->SetOptionBool(L"EnableMessages", true);
}

void CTarvVelmarisOptions::OnSize(UINT type, int width, int height) {
  CPageBaseFormView::OnSize(type, width, height);
  PlaceSectionHeaders({&m_updatesSection, &m_accessSection});
}

HBRUSH CTarvVelmarisOptions::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  HBRUSH brush = CPageBaseFormView::OnCtlColor(dc, window, kind);
  // The base class has already run, so this only replaces the brush for the listed captions and
  // values; every other control keeps the base result.
  switch (window ? window->GetDlgCtrlID() : 0) {
    case IDC_PROGRAM_VERSION_CAPTION:
    case IDC_DRIVER_VERSION_CAPTION:
      return PageTextColor(dc, m_accentColor2);
    case IDC_SHOW_TRAY_ICON:
    case IDC_PROGRAM_VERSION:
    case IDC_DRIVER_VERSION:
      return PageTextColor(dc, m_bodyTextColor);
    default:
      return brush;
  }
}

}  // namespace gearconsole
