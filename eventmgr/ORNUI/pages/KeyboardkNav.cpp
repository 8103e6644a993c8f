/*
 * Joins one system-wide setting, the scroll lines in the combo box, with two sliders that belong
 * to the current keyboard. InitSliders is the one way the sliders are loaded: at the start, on a
 * change of device or selection, and with its flag set on a restore. Movements come back through
 * OnHScroll, which finds the slider by its window.
 */
#include "KeyboardkNav.h"

#include "Module.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 6138, kScrollLabel = 6061, kScrollAmount = 6118, kScrollSpeed = 6162, kCruiseSpeed = 6166,
               kRestore = 6124;

}  // namespace

IMPLEMENT_DYNAMIC(CKeyboardkNavSettings, CPageBase)

BEGIN_MESSAGE_MAP(CKeyboardkNavSettings, CPageBase)
  ON_CONTROL(CBN_SELCHANGE, kScrollAmount, OnScrollAmountChanged)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_WM_HSCROLL()
END_MESSAGE_MAP()

CKeyboardkNavSettings::CKeyboardkNavSettings(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr) {
  m_firstTabStop = kScrollAmount;
  m_lastTabStop = kRestore;
  m_scrollStep = m_scrollValue = m_scrollMin = m_scrollMax = -1;
  m_cruiseStep = m_cruiseValue = m_cruiseMin = m_cruiseMax = -1;
}

CKeyboardkNavSettings::~CKeyboardkNavSettings() = default;

void CKeyboardkNavSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_scrollAmount.GetSafeHwnd() && GetDlgItem(kScrollAmount)) m_scrollAmount.SubclassDlgItem(kScrollAmount, this);
  if (!m_scrollSpeed.GetSafeHwnd() && GetDlgItem(kScrollSpeed)) m_scrollSpeed.SubclassDlgItem(kScrollSpeed, this);
  if (!m_cruiseSpeed.GetSafeHwnd() && GetDlgItem(kCruiseSpeed)) m_cruiseSpeed.SubclassDlgItem(kCruiseSpeed, this);
}

bool CKeyboardkNavSettings::IsDeviceSupported(IDevice* device) {
  auto* keyboard = dynamic_cast<IKeyboardDevice*>(device);
  // The cast gives null for a null device too, so the last call is reached only with a real one.
  return keyboard && keyboard->FindKNavWheelButton() && device->GetShowkNavUI();
}

BOOL CKeyboardkNavSettings::OnInitDialog() {
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  InitScrollLinesCombo(&m_scrollAmount, kScrollLabel);
  InitSliders(false);
  return TRUE;
}

void CKeyboardkNavSettings::InitSliders(bool reset) {
  InitScrollSpeedSlider(reset, 6217, 6165, 6164, &m_scrollSpeed);
  InitCruiseSpeedSlider(reset, 6167, 6169, 6168, &m_cruiseSpeed);
}

void CKeyboardkNavSettings::OnRestoreDefaults() {
  IDevice* device = GetCurrentDevice();
  // Three lines are chosen only if the scrolling controller answers and the combo box takes the
  // value. Selecting by code sends no CBN_SELCHANGE, so the handler is called directly. The
  // sliders are reset either way.
  if (device && device->GetEventMgr() && device->GetEventMgr()->ReadScrollingController(false) &&
      SelectScrollLines(&m_scrollAmount, 3))
    OnScrollAmountChanged();
  InitSliders(true);
}

void CKeyboardkNavSettings::SyncDeviceSelection() {
  CPageBase::SyncDeviceSelection();
  InitSliders(false);
}

void CKeyboardkNavSettings::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  if (!GetCurrentDevice()) return;
  // Only the sliders are loaded again; the scroll amount does not depend on the keyboard.
  InitSliders(false);
  StoreTabDevice(GetCurrentDevice());
}

void CKeyboardkNavSettings::OnHScroll(UINT code, UINT, CWnd* control) {
  // TB_ENDTRACK only reports that the movement has ended, after the codes that carried the
  // position, so the speed is not applied once more. A message without a control comes from no
  // slider.
  if (code != TB_ENDTRACK && control && GetCurrentDevice()) {
    if (control->GetSafeHwnd() == m_scrollSpeed.GetSafeHwnd()) OnScrollSpeedSlider(&m_scrollSpeed);
    if (control->GetSafeHwnd() == m_cruiseSpeed.GetSafeHwnd()) OnCruiseSpeedSlider(&m_cruiseSpeed);
  }
  Default();
}

}  // namespace ornui
