/*
 * Ties two sliders to the scroll levels of the device and shows the option panels of the
 * horizontal-scroll button. Opening the page, changing the device and restoring the defaults all
 * end in LoadControls, which hides the old panels, reads the device again and shows the panels of
 * the current set. Slider moves go straight to the device in OnHScroll. The button, its state, the
 * shown set and the device handle belong together and have to be renewed together.
 */
#include "MouseTouchPadScroll.h"

#include "ChildView.h"
#include "HandlerSet.h"
#include "Module.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 8140, kSpeed = 8144, kAcceleration = 8146, kCaption = 8151, kRestore = 8160,
               kOnlineHelp = 8161, kHelp = 8223;
constexpr int kTopSpeed = 18, kTopAcceleration = 6;

}  // namespace

IMPLEMENT_DYNAMIC(CMouseTouchPadScrollSettings, CPageBase)

BEGIN_MESSAGE_MAP(CMouseTouchPadScrollSettings, CPageBase)
  ON_WM_HSCROLL()
  ON_WM_DESTROY()
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kOnlineHelp, OnOnlineHelp)
  ON_BN_CLICKED(kHelp, OnHelp)
END_MESSAGE_MAP()

CMouseTouchPadScrollSettings::CMouseTouchPadScrollSettings(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr) {
  m_firstTabStop = kSpeed;
  m_lastTabStop = kRestore;
}

CMouseTouchPadScrollSettings::~CMouseTouchPadScrollSettings() = default;

void CMouseTouchPadScrollSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_speed.GetSafeHwnd() && GetDlgItem(kSpeed)) m_speed.SubclassDlgItem(kSpeed, this);
  if (!m_acceleration.GetSafeHwnd() && GetDlgItem(kAcceleration)) m_acceleration.SubclassDlgItem(kAcceleration, this);
  if (!m_caption.GetSafeHwnd() && GetDlgItem(kCaption)) m_caption.SubclassDlgItem(kCaption, this);
  if (!m_help.GetSafeHwnd() && GetDlgItem(kHelp)) m_help.SubclassDlgItem(kHelp, this);
}

bool CMouseTouchPadScrollSettings::IsDeviceSupported(IDevice* device) {
  return device && CChildView::SupportsTouchPadScroll(device);
}

BOOL CMouseTouchPadScrollSettings::OnInitDialog() {
  m_ready = 0;
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  LoadControls();
  PlaceHelpButton(kTitle, kHelp, false);
  m_ready = 1;
  return TRUE;
}

void CMouseTouchPadScrollSettings::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  if (!GetCurrentDevice()) return;
  LoadControls();
  StoreTabDevice(GetCurrentDevice());
}

void CMouseTouchPadScrollSettings::LoadControls() {
  IDevice* device = GetCurrentDevice();
  // The panels of the set shown so far go before its button is forgotten.
  HideOptions();
  if (device) {
    LONG speed = 0, acceleration = 0;
    // A value that cannot be read counts as 0, which SliderLevel raises to 1; a speed of 25 would
    // be shown as 18.
    if (!device->GetVScrollSpeed(speed)) speed = 0;
    if (!device->GetVScrollAcceleration(acceleration)) acceleration = 0;
    m_speed.SetRange(1, kTopSpeed);
    m_speed.SetTicFreq(1);
    m_speed.SetPos(SliderLevel(speed, kTopSpeed));
    m_acceleration.SetRange(1, kTopAcceleration);
    m_acceleration.SetTicFreq(1);
    m_acceleration.SetPos(SliderLevel(acceleration, kTopAcceleration));
    bool flag = false;
    // Cleared first so that the state of the previous device cannot remain when this one has no
    // such button.
    m_hScrollState = nullptr;
    m_hScrollButton = device->FindHScrollButton(flag, m_hScrollState, nullptr);
    m_hScrollDevice = device->GetHandle();
  }
  if (device && s_pEventMgr) SelectHScrollSet();
}

// Another page may have given the button another set, which freed this one.
void CMouseTouchPadScrollSettings::HideOptions() {
  HideHandlerOptions(LiveSet(m_hScrollDevice, m_hScrollState, m_shownSet), &m_caption);
}

void CMouseTouchPadScrollSettings::SelectHScrollSet() {
  if (m_hScrollButton && m_hScrollState) m_shownSet = m_hScrollState->GetHandlerSet();
  ShowHScrollOptions();
}

void CMouseTouchPadScrollSettings::ShowHScrollOptions() {
  // m_shownSet may already be the new set here, so panels of it that are on view go before they
  // are placed again.
  HideOptions();
  const CPoint at = ControlTopLeft(m_anchor);
  ShowHandlerControls(m_hScrollButton, m_shownSet, m_anchor, at.x, at.y, &m_caption);
}

void CMouseTouchPadScrollSettings::OnHScroll(UINT code, UINT, CWnd* control) {
  IDevice* device = GetCurrentDevice();
  // The end-of-track notice brings no new level, so it is not sent on. The level is read from the
  // slider itself, because the message carries a position just while the thumb is dragged or
  // dropped, not for keys or clicks on the track.
  if (code != TB_ENDTRACK && device && control) {
    const HWND from = control->GetSafeHwnd();
    const int level = static_cast<int>(::SendMessageW(from, TBM_GETPOS, 0, 0));
    if (from == m_speed.GetSafeHwnd()) device->SetVScrollSpeed(level);
    if (from == m_acceleration.GetSafeHwnd()) device->SetScrollSpeedLevel(level);
  }
  Default();
}

void CMouseTouchPadScrollSettings::OnRestoreDefaults() {
  if (IDevice* device = GetCurrentDevice()) {
    device->SetVScrollSpeed(1);
    device->SetScrollSpeedLevel(1);
    if (m_hScrollButton) {
      // The set handed back replaces the remembered one, so that LoadControls below works with the
      // restored set.
      if (m_hScrollState) m_shownSet = RestoreStateDefaults(m_hScrollState);
      if (ITrigger* trigger = m_hScrollButton->GetTrigger()) trigger->OnInitComplete();
    }
  }
  if (s_pChildView) s_pChildView->m_systemSettingsChanged = true;
  // Reads the levels back, so the sliders show what the device reports and not what was requested.
  LoadControls();
}

void CMouseTouchPadScrollSettings::OnDestroy() {
  // The panels are hidden while the page's window still exists, before the base handles its
  // destruction.
  HideOptions();
  CPageBase::OnDestroy();
}

}  // namespace ornui
