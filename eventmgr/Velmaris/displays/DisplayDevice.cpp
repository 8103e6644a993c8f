#include "DisplayDevice.h"

#include "DisplayStateMgrBase.h"
#include "DisplayStateMgrSelect.h"
#include "ZephWrapper.h"

namespace velmaris {

namespace {

constexpr ULONG kCallback = 0x20000;
constexpr ULONG kKeySound = 2, kTouchPad = 1;

const wchar_t kMonths[] =
    L"January\nFebruary\nMarch\nApril\nMay\nJune\nJuly\nAugust\nSeptember\nOctober\nNovember\nDecember";

Text Decimal(int value) { return std::to_wstring(value); }

}  // namespace

CDisplayDevice::CDisplayDevice(IEventMgr* owner) : WithoutEvents(owner) {
  for (auto& pair : m_switches) pair = {true, true};
  m_switches[kUseBuddyList] = m_switches[kGreetings] = {false, false};
  DefineParamText(L"connecting", L"connecting");
  DefineParamText(L"nonetwork", L"no network");
  DefineParamText(L"failed", L"failed");
  DefineParamText(L"connected", L"connected");
  DefineParamText(L"months", kMonths);
  DefineParamText(L"MorningGreeting", L"Good morning");
  DefineParamText(L"AfternoonGreeting", L"Good afternoon");
  DefineParamText(L"EveningGreeting", L"Good evening");
  DefineParamBool(L"Lead_0_Time", false);
  DefineParamBool(L"Time_Format", true);
  DefineParamText(L"BuddyList", L"");
  DefineParamInt(L"NotificationDuration", 60000);
  DefineParamBool(L"UseBuddyList", false);
  DefineParamText(L"Messenger", L"");
  DefineParamBool(L"EnableEmailNotification", true);
  DefineParamBool(L"EnableIMNotification", true);
  DefineParamBool(L"BeepForCapsLockFMode", true);
  DefineParamBool(L"EnableTouchMedia", true);
  DefineParamBool(L"DisplayGreetings", false);
  DefineParamText(L"GreetingsName", L"");
  DefineParamBool(L"InterruptMedia", true);
  DefineParamBool(L"AlertPlaySound", true);
  DefineParamBool(L"AlertBlinkLED", true);
  DefineParamBool(L"PutCalcResInClipboard", true);
  DefineParamBool(L"HourBlinkDots", false);
  DefineParamInt(L"LCDStartPos", 3);
  DefineParamBool(L"UseCelcius", !(owner && owner->GetLcdCountryId()));
}

CDisplayDevice::~CDisplayDevice() {
  // The manager's code may live in the library: it goes first.
  delete m_manager;
  m_manager = nullptr;
  m_buddies.clear();
  m_library.reset();
}

int CDisplayDevice::GetClassString(Text& out) {
  out = L"DisplayName=\"" + GetDisplayName() + L"\" Class=\"DisplayDevice\" Model=\"" + GetModelIdText() +
        L"\" NumberOfButtons=\"" + Decimal(GetNumberOfButtons()) + L"\" ConnectionID=\"\" ";
  return 1;
}

void CDisplayDevice::SplitBuddies(const Text& text) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(L'|', at), text.size());
    if (end == at) {  // a run of separators gives no entry
      ++at;
      continue;
    }
    Text token(text.substr(at, end - at));
    token.Trim();
    if (token.empty()) break;
    m_buddies.push_back(token);
    at = end;
  }
}

int CDisplayDevice::OnParamsLoaded() {
  m_buddies.clear();
  GetParam(L"BuddyList", m_buddyText);
  SplitBuddies(m_buddyText);
  GetParam(L"Messenger", m_messenger);
  GetParamInt(L"NotificationDuration", m_duration);
  const struct {
    Switch which;
    const wchar_t* name;
  } switches[] = {{kUseBuddyList, L"UseBuddyList"}, {kEmail, L"EnableEmailNotification"},
                  {kIM, L"EnableIMNotification"},   {kBeep, L"BeepForCapsLockFMode"},
                  {kTouch, L"EnableTouchMedia"},    {kGreetings, L"DisplayGreetings"},
                  {kInterrupt, L"InterruptMedia"},  {kAlertSound, L"AlertPlaySound"},
                  {kAlertBlink, L"AlertBlinkLED"},  {kPutCalc, L"PutCalcResInClipboard"},
                  {kCelsius, L"UseCelcius"}};
  for (const auto& entry : switches) {
    Text text;
    GetParam(entry.name, text);
    m_switches[entry.which].current = text != L"0";
  }
  GetParam(L"GreetingsName", m_greetingName);
  return 1;
}

BOOL CDisplayDevice::ActivateDevice() {
  SaveSettings();
  m_manager = SelectDisplayStateMgr(this, m_library);
  if (!m_manager) return FALSE;
  if (HasProgrammableTemperature()) SetUseCelsius(GetUseCelsius(false));
  if (HasSoundDisable()) SetSoundDisabled(m_switches[kBeep].current ? 0 : 1);
  if (HasTouchPadDisable()) SetTouchPadDisabled(m_switches[kTouch].current ? 0 : 1);
  return m_manager->Attach(this);
}

void CDisplayDevice::SaveSettings() {
  CDevice::SaveSettings();
  if (m_manager) m_manager->OnSettingsApplied();
  m_savedBuddyText = m_buddyText;
  m_savedMessenger = m_messenger;
  m_savedDuration = m_duration;
  for (auto& pair : m_switches) pair.saved = pair.current;
  m_savedGreetingName = m_greetingName;
}

void CDisplayDevice::RestoreSettings() {
  CDevice::RestoreSettings();
  m_buddies.clear();
  SplitBuddies(m_savedBuddyText);
  SetParam(L"BuddyList", m_savedBuddyText);
  SetMessenger(m_savedMessenger);
  SetNotificationDuration(static_cast<LONG>(m_savedDuration));
  SetUseBuddyList(m_switches[kUseBuddyList].saved);
  SetEnableEmailNotification(m_switches[kEmail].saved);
  SetEnableIMNotification(m_switches[kIM].saved);
  SetBeepForCapsLockFMode(m_switches[kBeep].saved);
  SetEnableTouchMedia(m_switches[kTouch].saved);
  SetDisplayGreetings(m_switches[kGreetings].saved);
  SetGreetingName(m_savedGreetingName);
  SetInterruptMedia(m_switches[kInterrupt].saved);
  SetAlertPlaySound(m_switches[kAlertSound].saved);
  SetAlertBlinkLED(m_switches[kAlertBlink].saved);
  SetPutCalcResInClipboard(m_switches[kPutCalc].saved);
  SetUseCelsius(m_switches[kCelsius].saved);
}

// The host hands every device the change's flag twice and its section
// name last; the manager takes (flag, section name).
void CDisplayDevice::OnSettingChange(UINT action, WPARAM, LPARAM lParam) {
  if (m_manager) m_manager->OnSettingChange(action, static_cast<WPARAM>(lParam), lParam);
}

void CDisplayDevice::SendDisplayModeCommand(int a, int b, int c) {
  if (m_manager) m_manager->SendModeCommand(a, b, c);
}

bool CDisplayDevice::Capability(const char* name, ULONG& value) { return QueryCapability(name, value) == QD_SUCCESS; }

bool CDisplayDevice::HasIcons(LONG* value) {
  ULONG icons = 0;
  if (!Capability("ICONS", icons)) return false;
  if (value) *value = static_cast<LONG>(icons);
  return true;
}
bool CDisplayDevice::HasIconSetA() {
  ULONG icons = 0;
  return Capability("ICONS", icons) && (icons & 1);
}
bool CDisplayDevice::HasIconSetB() {
  ULONG icons = 0;
  return Capability("ICONS", icons) && (icons & 2);
}
bool CDisplayDevice::HasProgrammableTemperature() {
  ULONG value = 0;
  return Capability("PGM_TEMPERATURE", value) && (value & 3) == 3;
}
bool CDisplayDevice::HasCalculator() {
  ULONG value = 0;
  return Capability("CALCULATOR", value) && (value & 1);
}
bool CDisplayDevice::HasCalculatorFormat() {
  ULONG value = 0;
  return Capability("CALCULATOR", value) && (value & 2);
}
bool CDisplayDevice::HasSoundDisable() {
  ULONG value = 0;
  return Capability("SOUND_DISABLE", value) && value == 2;
}
bool CDisplayDevice::HasTouchPadDisable() {
  ULONG value = 0;
  return Capability("TOUCHPAD_DISABLE", value) && value == 2;
}

bool CDisplayDevice::SetDisplayControl(LONG value) {
  DeviceRecord<3> record;
  record.value[0] = 4;
  record.value[1] = value;
  return PQD_DeviceControl(GetHandle(), QD_SET_DISPLAY_CONTROL, &record) == QD_SUCCESS;
}

bool CDisplayDevice::SetDisplayControlEx(int field, int setting) {
  DeviceRecord<3> record;
  record.value[0] = 1;
  record.value[1] = static_cast<LONG>((static_cast<ULONG>(setting) & 0xF) << (4 * field));
  return PQD_DeviceControl(GetHandle(), QD_SET_DISPLAY_CONTROL, &record) == QD_SUCCESS;
}

QD_STATUS CDisplayDevice::SendCalculatorFormat() {
  if (!HasCalculatorFormat()) return QD_SUCCESS;
  orn::DisplayCalcFormatRecord record;
  orn::ReadLocaleSeparators(record.thousands, record.decimal);
  return PQD_DeviceControl(GetHandle(), QD_SET_DISPLAY_CALC_FORMAT, &record);
}

bool CDisplayDevice::SetUseCelsius(bool on) {
  Set(kCelsius, on, L"UseCelcius");
  DeviceRecord<4> record;
  record.value[0] = on ? 2 : 1;
  return PQD_DeviceControl(GetHandle(), QD_SET_DISPLAY_TEMP_FORMAT, &record) == QD_SUCCESS;
}

bool CDisplayDevice::GetUseCelsius(bool askDefault) {
  if (askDefault && GetEventMgr()) return !GetEventMgr()->GetLcdCountryId();
  return m_switches[kCelsius].current;
}

bool CDisplayDevice::SetFeature(ULONG feature, LONG value) {
  DeviceRecord<3> record;
  record.value[0] = static_cast<LONG>(feature);
  record.value[1] = value;
  return PQD_DeviceControl(GetHandle(), QD_SET_DEVICE_FEATURE, &record) == QD_SUCCESS;
}
bool CDisplayDevice::SetSoundDisabled(LONG value) { return SetFeature(kKeySound, value); }
bool CDisplayDevice::SetTouchPadDisabled(LONG value) { return SetFeature(kTouchPad, value); }

QD_STATUS CDisplayDevice::DisplayDeviceControl(QD_DEVICE_FUNCTION function, void* record) {
  return PQD_DeviceControl(GetHandle(), function, record);
}

RegistrationHandle CDisplayDevice::RegisterMenuItemEvent(DeviceEventCallback callback, ULONGLONG context) {
  QD_EVENT_REGISTRATION record = {};
  record.Size = QD_EVENT_REGISTRATION_SIZE;
  record.DUID = GetHandle();
  record.EventType = QD_EVENT_MENU_ITEM;
  record.UserData = context;
  record.Flags = kCallback;
  record.Callback = reinterpret_cast<QD_EVENT_CALLBACK>(callback);
  const QD_HANDLE handle = PQD_RegisterEvent(&record, true);
  if (record.Status != QD_SUCCESS) return kNoParent;  // the refusal 0x80000006 widened with its sign
  return static_cast<RegistrationHandle>(handle);
}

int CDisplayDevice::Set(Switch which, bool on, const wchar_t* name) {
  m_switches[which].current = on;
  SetParamBool(name, on);
  return 1;
}

void CDisplayDevice::SetMessenger(const Text& messenger) {
  SetParam(L"Messenger", messenger);
  m_messenger = messenger;
}
bool CDisplayDevice::GetUseBuddyList(bool askDefault) { return Get(kUseBuddyList, askDefault, false); }
int CDisplayDevice::SetUseBuddyList(int on) {
  m_switches[kUseBuddyList].current = on != 0;
  SetParam(L"UseBuddyList", Decimal(on));
  return 1;
}
bool CDisplayDevice::GetEnableEmailNotification(bool askDefault) { return Get(kEmail, askDefault, true); }
int CDisplayDevice::SetEnableEmailNotification(int on) {
  m_switches[kEmail].current = on != 0;
  SetParam(L"EnableEmailNotification", Decimal(on));
  return 1;
}
bool CDisplayDevice::GetEnableIMNotification(bool askDefault) { return Get(kIM, askDefault, true); }
int CDisplayDevice::SetEnableIMNotification(int on) { return Set(kIM, on != 0, L"EnableIMNotification"); }

std::list<Text>* CDisplayDevice::GetBuddyList() {
  if (m_buddies.empty()) {
    SplitBuddies(m_buddyText);
    SetParam(L"BuddyList", m_buddyText);
  }
  return &m_buddies;
}

int CDisplayDevice::SetBuddyList(const std::list<Text>& buddies) {
  m_buddies = buddies;
  m_buddyText.clear();
  for (const Text& buddy : m_buddies) m_buddyText += buddy + L"|";
  SetParam(L"BuddyList", m_buddyText);
  return 1;
}

LONG CDisplayDevice::GetNotificationDuration(bool askDefault) {
  return askDefault ? 60000 : static_cast<LONG>(m_duration);
}
int CDisplayDevice::SetNotificationDuration(LONG milliseconds) {
  m_duration = static_cast<ULONG>(milliseconds);
  SetParamLong(L"NotificationDuration", milliseconds);
  return 1;
}
bool CDisplayDevice::GetBeepForCapsLockFMode(bool askDefault) { return Get(kBeep, askDefault, true); }
int CDisplayDevice::SetBeepForCapsLockFMode(bool on) {
  Set(kBeep, on, L"BeepForCapsLockFMode");
  SetSoundDisabled(!on);
  return 1;
}
bool CDisplayDevice::GetEnableTouchMedia(bool askDefault) { return Get(kTouch, askDefault, true); }
int CDisplayDevice::SetEnableTouchMedia(bool on) {
  Set(kTouch, on, L"EnableTouchMedia");
  SetTouchPadDisabled(!on);
  return 1;
}
bool CDisplayDevice::GetDisplayGreetings(bool askDefault) { return Get(kGreetings, askDefault, false); }
int CDisplayDevice::SetDisplayGreetings(bool on) { return Set(kGreetings, on, L"DisplayGreetings"); }
Text CDisplayDevice::GetGreetingName(bool askDefault) { return askDefault ? Text() : m_greetingName; }
int CDisplayDevice::SetGreetingName(const Text& name) {
  m_greetingName = name;
  SetParam(L"GreetingsName", name);
  if (m_manager) m_manager->SetGreetingName(name);
  return 1;
}
bool CDisplayDevice::GetInterruptMedia(bool askDefault) { return Get(kInterrupt, askDefault, false); }
int CDisplayDevice::SetInterruptMedia(bool on) { return Set(kInterrupt, on, L"InterruptMedia"); }
bool CDisplayDevice::GetAlertPlaySound(bool askDefault) { return Get(kAlertSound, askDefault, true); }
int CDisplayDevice::SetAlertPlaySound(bool on) { return Set(kAlertSound, on, L"AlertPlaySound"); }
bool CDisplayDevice::GetAlertBlinkLED(bool askDefault) { return Get(kAlertBlink, askDefault, true); }
int CDisplayDevice::SetAlertBlinkLED(bool on) { return Set(kAlertBlink, on, L"AlertBlinkLED"); }
bool CDisplayDevice::GetPutCalcResInClipboard(bool askDefault) { return Get(kPutCalc, askDefault, true); }
int CDisplayDevice::SetPutCalcResInClipboard(bool on) { return Set(kPutCalc, on, L"PutCalcResInClipboard"); }

}  // namespace velmaris
