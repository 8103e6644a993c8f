/*
 * Edits a keyboard's backlight: its mode, its time-out and whether changes show on the display.
 * RefreshControls ticks the controls from the stored or default settings and then calls the click
 * handlers, which read the ticks back and write them to the keyboard. StepOf and SecondsOf
 * translate between seconds and slider steps. Keyboard() is asked anew for each action, and null
 * ends it.
 */
#include "KeyboardIllumination.h"

#include "Module.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 8262, kHelp = 8266, kHand = 8280, kTyping = 8281, kTimeOutLabel = 8270, kSlider = 8271,
               kDisable = 8282, kDisplay = 8267, kDisplayHelp = 8269, kRestore = 8268;
constexpr UINT kStepLabels[] = {8272, 8273, 8274, 8275, 8276, 8277};
// Must stay in ascending order, because StepOf takes the first entry that is large enough. The six
// entries also fix the highest step, 5, used in StepOf, SecondsOf and the slider's range.
constexpr int kStepSeconds[] = {10, 20, 30, 60, 180, 600};
constexpr int kDefaultTimeOut = 60;

}  // namespace

IMPLEMENT_DYNAMIC(CKeyboardIlluminationSettings, CPageBase)

BEGIN_MESSAGE_MAP(CKeyboardIlluminationSettings, CPageBase)
  ON_BN_CLICKED(kTyping, OnTyping)
  ON_BN_CLICKED(kHand, OnHandDetection)
  ON_BN_CLICKED(kDisable, OnDisable)
  ON_BN_CLICKED(kDisplay, OnDisplay)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kHelp, OnHelp)
  ON_BN_CLICKED(kDisplayHelp, OnDisplayHelp)
  ON_WM_HSCROLL()
END_MESSAGE_MAP()

CKeyboardIlluminationSettings::CKeyboardIlluminationSettings(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr) {
  m_firstTabStop = kHand;
  m_lastTabStop = kRestore;
}

void CKeyboardIlluminationSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  // Attached once only, and only if the dialog has the control.
  if (!m_slider.GetSafeHwnd() && GetDlgItem(kSlider)) m_slider.SubclassDlgItem(kSlider, this);
  if (!m_help.GetSafeHwnd() && GetDlgItem(kHelp)) m_help.SubclassDlgItem(kHelp, this);
  if (!m_displayHelp.GetSafeHwnd() && GetDlgItem(kDisplayHelp)) m_displayHelp.SubclassDlgItem(kDisplayHelp, this);
}

// Rounds up to the next step: 45 gives step 3, which is 60 seconds. Everything above 180 gives
// step 5, so 900 is shown as 600.
int CKeyboardIlluminationSettings::StepOf(int seconds) {
  for (int step = 0; step < 5; ++step)
    if (seconds <= kStepSeconds[step]) return step;
  return 5;
}

// Steps outside 0 to 5 are brought to the nearer end, so the table is never read out of bounds.
int CKeyboardIlluminationSettings::SecondsOf(int step) { return kStepSeconds[step < 0 ? 0 : step > 5 ? 5 : step]; }

IKeyboardDevice* CKeyboardIlluminationSettings::Keyboard() {
  return dynamic_cast<IKeyboardDevice*>(GetCurrentDevice());
}

bool CKeyboardIlluminationSettings::IsDeviceSupported(IDevice* device) {
  // The cast of a null device gives null, so no device means no page.
  auto* keyboard = dynamic_cast<IKeyboardDevice*>(device);
  return keyboard && keyboard->HasBacklight();
}

BOOL CKeyboardIlluminationSettings::OnInitDialog() {
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  ::SendMessageW(m_slider.GetSafeHwnd(), TBM_SETRANGE, FALSE, MAKELPARAM(0, 5));
  // Needs the slider's range set first, since a trackbar limits a new position to its range.
  RefreshControls(0);
  PlaceHelpButton(kTitle, kHelp, false);
  PlaceHelpButton(kDisplay, kDisplayHelp, false);
  return TRUE;
}

void CKeyboardIlluminationSettings::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  RefreshControls(0);
  StoreTabDevice(GetCurrentDevice());
}

void CKeyboardIlluminationSettings::RefreshControls(int reset) {
  IKeyboardDevice* keyboard = Keyboard();
  if (!keyboard) return;
  const bool on = reset ? true : keyboard->GetIlluminationSetting() != 0;
  const int timeOut = reset ? kDefaultTimeOut : keyboard->GetIlluminationTimeOut();
  const bool hand = reset ? true : keyboard->GetIlluminationProximityDetection() != 0;
  const bool display = reset ? true : keyboard->GetShowIlluminationOSD() != 0;
  // The slider is placed before the handlers run, because OnTyping reads it. In the typing mode a
  // stored 45 is therefore written back as 60.
  const int step = StepOf(timeOut);
  ::SendMessageW(m_slider.GetSafeHwnd(), TBM_SETPOS, TRUE, step);
  // Each box is ticked before its handler is called, as the handler takes the tick for the new
  // setting. The three conditions exclude one another, so at most one mode is ticked.
  CheckItem(kTyping, !hand && on);
  if (!hand && on) {
    OnTyping();
    keyboard->SetIlluminationTimeOut(SecondsOf(step));
  }
  CheckItem(kHand, hand && on);
  if (hand && on) OnHandDetection();
  CheckItem(kDisable, !hand && !on);
  if (!hand && !on) OnDisable();
  CheckItem(kDisplay, display);
  OnDisplay();
}

void CKeyboardIlluminationSettings::EnableTimeOut(bool enable) {
  for (UINT id : kStepLabels) EnableItems({id}, enable);
  EnableItems({kSlider, kTimeOutLabel}, enable);
}

void CKeyboardIlluminationSettings::OnTyping() {
  IKeyboardDevice* keyboard = Keyboard();
  if (!keyboard) return;
  keyboard->SetIlluminationSetting(IsItemChecked(kTyping));
  EnableTimeOut(true);
  keyboard->SetIlluminationTimeOut(SecondsOf(static_cast<int>(::SendMessageW(m_slider.GetSafeHwnd(), TBM_GETPOS, 0, 0))));
}

void CKeyboardIlluminationSettings::OnHandDetection() {
  IKeyboardDevice* keyboard = Keyboard();
  if (!keyboard) return;
  const bool checked = IsItemChecked(kHand);
  keyboard->SetIlluminationProximityDetection(checked);
  // Greys the time-out only when this mode is ticked; OnTyping enables it again.
  if (checked) EnableTimeOut(false);
}

void CKeyboardIlluminationSettings::OnDisable() {
  IKeyboardDevice* keyboard = Keyboard();
  if (!keyboard) return;
  const bool checked = IsItemChecked(kDisable);
  // The tick means off, so its inverse is stored.
  keyboard->SetIlluminationSetting(!checked);
  if (checked) EnableTimeOut(false);
}

void CKeyboardIlluminationSettings::OnDisplay() {
  if (IKeyboardDevice* keyboard = Keyboard()) keyboard->SetShowIlluminationOSD(IsItemChecked(kDisplay));
}

void CKeyboardIlluminationSettings::OnHScroll(UINT code, UINT, CWnd* control) {
  // The end of a drag is skipped, as the moves before it have already stored their positions.
  if (code != TB_ENDTRACK && GetCurrentDevice()) {
    const HWND from = control ? control->GetSafeHwnd() : nullptr;
    if (from && ::GetDlgCtrlID(from) == static_cast<int>(kSlider))
      if (IKeyboardDevice* keyboard = Keyboard())
        keyboard->SetIlluminationTimeOut(SecondsOf(static_cast<int>(::SendMessageW(from, TBM_GETPOS, 0, 0))));
  }
}

}  // namespace ornui
