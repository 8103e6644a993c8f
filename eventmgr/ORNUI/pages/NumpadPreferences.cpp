#include "NumpadPreferences.h"

#include "Module.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 6298, kHelp = 8231, kKeyboardGroup = 6208, kBeep = 6100, kTouchMedia = 6095,
               kPlaySound = 6096, kTestSound = 6173, kBlinkLed = 6094, kClipboard = 6089, kChange = 6174,
               kTemperatureGroup = 6210, kCelsius = 6217, kFahrenheit = 6103, kNameGroup = 6092, kGreetings = 6098,
               kNameLabel = 6099, kName = 6097, kPriorityGroup = 6155, kNever = 6215, kAlways = 6102,
               kRestore = 6128;
constexpr int kNameLimit = 16;

}  // namespace

IMPLEMENT_DYNAMIC(CNumpadPreferences, CPageBase)

BEGIN_MESSAGE_MAP(CNumpadPreferences, CPageBase)
  ON_BN_CLICKED(kBeep, OnBeep)
  ON_BN_CLICKED(kTouchMedia, OnTouchMedia)
  ON_BN_CLICKED(kPlaySound, OnPlaySound)
  ON_BN_CLICKED(kBlinkLed, OnBlinkLed)
  ON_BN_CLICKED(kClipboard, OnPutInClipboard)
  ON_BN_CLICKED(kGreetings, OnGreetings)
  ON_BN_CLICKED(kCelsius, OnCelsius)
  ON_BN_CLICKED(kFahrenheit, OnFahrenheit)
  ON_BN_CLICKED(kNever, OnPriority)
  ON_BN_CLICKED(kAlways, OnPriority)
  ON_BN_CLICKED(kTestSound, OnTestSound)
  ON_CONTROL(EN_KILLFOCUS, kName, OnNameFocusLost)
  ON_BN_CLICKED(kChange, OnChangeFormat)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kHelp, OnHelp)
END_MESSAGE_MAP()

CNumpadPreferences::CNumpadPreferences(int kind, CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr), m_kind(kind) {
  m_firstTabStop = kPlaySound;
  m_lastTabStop = kRestore;
}

void CNumpadPreferences::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_help.GetSafeHwnd()) m_help.SubclassDlgItem(kHelp, this);
}

BOOL CNumpadPreferences::OnInitDialog() {
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  RefreshControls(0);
  PlaceHelpButton(kTitle, kHelp, false);
  return TRUE;
}

void CNumpadPreferences::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  RefreshControls(0);
  StoreTabDevice(GetCurrentDevice());
}

bool CNumpadPreferences::IsDeviceSupported(IDevice* device) {
  if (!device) return false;
  if (m_kind == kKeyboardKind) return !IsTablixModel(device->GetModelId()) && device->GetShowAlertUI();
  if (m_kind == kTablixKind) return device->IsRemoteViewUI() && device->GetShowAlertUI();
  return false;
}

IDisplayDevice* CNumpadPreferences::Display() {
  IDevice* device = GetCurrentDevice();
  return device ? device->GetChildDisplayDevice() : nullptr;
}

void CNumpadPreferences::RefreshControls(int reset) {
  // The LED belongs to media keypads.
  if (m_kind == kKeyboardKind) ShowItems({kBlinkLed}, false);
  IDisplayDevice* display = Display();
  if (!display) return;
  const bool defaults = reset != 0;
  CheckItem(kBeep, display->GetBeepForCapsLockFMode(defaults));
  OnBeep();
  CheckItem(kTouchMedia, display->GetEnableTouchMedia(defaults));
  OnTouchMedia();
  CheckItem(kPlaySound, display->GetAlertPlaySound(defaults));
  OnPlaySound();
  CheckItem(kBlinkLed, display->GetAlertBlinkLED(defaults));
  OnBlinkLed();
  CheckItem(kClipboard, display->GetPutCalcResInClipboard(defaults));
  OnPutInClipboard();
  CheckItem(kGreetings, display->GetDisplayGreetings(defaults));
  OnGreetings();

  if (display->HasProgrammableTemperature()) {
    CheckItem(kCelsius, false);
    CheckItem(kFahrenheit, false);
    CheckItem(display->GetUseCelsius(defaults) ? kCelsius : kFahrenheit, true);
    OnCelsius();
  } else {
    ShowItems({kTemperatureGroup, kCelsius, kFahrenheit}, false);
  }

  EnableItems({kName}, display->GetDisplayGreetings(defaults));
  SetDlgItemText(kName, display->GetGreetingName(defaults).c_str());
  ::SendDlgItemMessageW(m_hWnd, kName, EM_LIMITTEXT, kNameLimit, 0);
  OnNameFocusLost();

  int pellam = 0;
  if (display->GetParamInt(L"PellamKeyboard", pellam) && pellam != 0) {
    ShowItems({kNameGroup, kGreetings, kNameLabel, kName, kPriorityGroup, kNever, kAlways}, false);
    CString beep;
    if (FindText(L"IDS_BEEP_CAPSLOCK", beep)) SetDlgItemText(kBeep, beep);
  } else {
    CheckItem(kNever, false);
    CheckItem(kAlways, false);
    CheckItem(display->GetInterruptMedia(defaults) ? kAlways : kNever, true);
    OnPriority();
  }

  const bool touch = display->HasTouchPadDisable(), sound = display->HasSoundDisable();
  if (!touch) ShowItems({kTouchMedia}, false);
  if (!sound) ShowItems({kBeep}, false);
  if (!touch && !sound) ShowItems({kKeyboardGroup}, false);
}

void CNumpadPreferences::OnBeep() {
  if (IDisplayDevice* display = Display()) display->SetBeepForCapsLockFMode(IsItemChecked(kBeep));
}
void CNumpadPreferences::OnTouchMedia() {
  if (IDisplayDevice* display = Display()) display->SetEnableTouchMedia(IsItemChecked(kTouchMedia));
}
void CNumpadPreferences::OnBlinkLed() {
  if (IDisplayDevice* display = Display()) display->SetAlertBlinkLED(IsItemChecked(kBlinkLed));
}
void CNumpadPreferences::OnPutInClipboard() {
  if (IDisplayDevice* display = Display()) display->SetPutCalcResInClipboard(IsItemChecked(kClipboard));
}

void CNumpadPreferences::OnPlaySound() {
  IDisplayDevice* display = Display();
  if (!display) return;
  display->SetAlertPlaySound(IsItemChecked(kPlaySound));
  EnableItems({kTestSound}, IsItemChecked(kPlaySound));
}

void CNumpadPreferences::OnGreetings() {
  IDisplayDevice* display = Display();
  if (!display) return;
  const bool on = IsItemChecked(kGreetings);
  display->SetDisplayGreetings(on);
  if (!on) {
    m_sentName.clear();
    display->SetGreetingName(m_sentName);
    SetDlgItemText(kName, L"");
  }
  EnableItems({kName}, on);
}

void CNumpadPreferences::OnCelsius() {
  if (IDisplayDevice* display = Display()) display->SetUseCelsius(IsItemChecked(kCelsius));
}
void CNumpadPreferences::OnFahrenheit() {
  if (IDisplayDevice* display = Display()) display->SetUseCelsius(!IsItemChecked(kFahrenheit));
}
void CNumpadPreferences::OnPriority() {
  if (IDisplayDevice* display = Display()) display->SetInterruptMedia(IsItemChecked(kAlways));
}

void CNumpadPreferences::OnTestSound() {
  if (IDisplayDevice* display = Display()) display->SendDisplayModeCommand(0, 0, 0);
}

void CNumpadPreferences::OnNameFocusLost() {
  IDisplayDevice* display = Display();
  if (!display) return;
  wchar_t text[kNameLimit + 1] = {};
  ::GetDlgItemTextW(m_hWnd, kName, text, kNameLimit + 1);
  if (m_sentName == text) return;
  m_sentName = text;
  display->SetGreetingName(m_sentName);
}

void CNumpadPreferences::OnChangeFormat() {
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  const CStdStr<wchar_t> control = CStdStr<wchar_t>(windows) + L"\\System32\\control";
  ShellOpen(control.c_str(), L"intl.cpl", nullptr);
}

}  // namespace ornui
