/*
 * Keeps a keyboard's settings in step with the driver: switched-off keys, the Fn key, the
 * backlight and the wheel. OnParamsLoaded copies stored parameters into fields, and ActivateDevice
 * then sends them out. Setters send a change at once and record it in both field and parameter, so
 * SaveSettings only has to remember the current state and RestoreSettings replays it. A key is
 * switched off by holding a callback registration for it, and wheel listeners share one
 * registration through a listener stack.
 */
#include "KeyboardDevice.h"

#include "ZephWrapper.h"

namespace velmaris {

namespace {

constexpr ULONG kCallback = 0x20000;
constexpr ULONG kFeatureBacklight = 3;
constexpr ULONG kFeatureDisableProximity = 4;

// What holds a switched-off key: the driver keeps the key from the system
// while the registration exists.
ULONG SwallowKey(ULONGLONG, DeviceEventRecord*) { return 1; }

}  // namespace

CKeyboardDevice::CKeyboardDevice(IEventMgr* owner) : NeutralKeyboardDevice(owner) {
  m_noOsd = true;
  struct Decl {
    const wchar_t* name;
    bool value;
    bool hidden;
  } params[] = {
      {L"ShowEncryptionWizard", false, false},       {L"FLock", true, false},
      {L"NavigationWheelAccel", false, false},       {L"DefaultDisableInsertKey", false, true},
      {L"DefaultDisableNumLockKey", false, true},    {L"DefaultDisableCapsLockKey", false, true},
      {L"DefaultDisableScrollLockKey", false, true}, {L"DefaultDisableWindowsStartKey", false, true},
      {L"NumLockInActiveKeyExists", true, true},     {L"ScrollLockInActiveKeyExists", true, true},
      {L"CapsLockInActiveKeyExists", true, true},    {L"InsertInActiveKeyExists", true, true},
      {L"WindowsStartInActiveKeyExists", true, true}, {L"ShowKeyboardTrayPopupSettings", false, true},
      {L"FnKeyInverted", false, false},
  };
  for (const Decl& p : params) {
    DefineParamBool(p.name, p.value);
    if (p.hidden) HideParam(p.name);
  }
}

CKeyboardDevice::~CKeyboardDevice() {
  // The driver gets the normal Fn state back when the device object goes, since inversion is set
  // in the driver and not in this object.
  SetFnKeyInverted(false);
  // Kept from the first listener on: it goes with the device.
  if (const RegistrationHandle wheel = m_wheel.TakeRegistration()) PQD_UnregisterEvent(wheel);
}

bool CKeyboardDevice::BoolParam(const wchar_t* name) {
  bool value = false;
  GetParamBool(name, value);
  return value;
}

int CKeyboardDevice::OnParamsLoaded() {
  CDevice::OnParamsLoaded();
  // Only the fields are filled here. Nothing reaches the driver until ActivateDevice, which relies
  // on these values.
  for (LockKey& key : m_keys) key.disabled = BoolParam(key.disableParam);
  m_bluetooth = BoolParam(L"BluetoothEnabled");
  m_fnInverted = BoolParam(L"FnKeyInverted");
  m_showOsd = BoolParam(L"ShowIlluminationOSD");
  m_illumination = BoolParam(L"IlluminationSetting");
  m_proximity = BoolParam(L"IlluminationProximityDetection");
  int timeOut = 0;
  GetParamInt(L"IlluminationTimeOut", timeOut);
  m_timeOut = timeOut;
  return 1;
}

int CKeyboardDevice::OnParamsSaving() {
  // The F-Lock state can change at the keyboard, so the driver is asked just before saving. If it
  // refuses, GetFLockState leaves 0 and that is what gets stored.
  int state = 0;
  GetFLockState(state);
  SetParamInt(L"FLock", state);
  return 1;
}

BOOL CKeyboardDevice::InitializeDevice() {
  QueryBacklight();
  return TRUE;
}

// With the BluetoothEnabled setting off, the keyboard counts as not connected and the base is not
// asked.
BOOL CKeyboardDevice::IsConnected() { return m_bluetooth && CDevice::IsConnected(); }

BOOL CKeyboardDevice::GetDeviceImageFolder(Text& folder) {
  folder = DescriptionRoot() + L"\\" + L"Devices\\Keyboard\\generic\\keyboard_trans.png";
  return TRUE;
}

BOOL CKeyboardDevice::ActivateDevice() {
  // Makes the loaded settings the first roll-back state, so a RestoreSettings before any later
  // commit returns to them.
  SaveSettings();
  if (HasFnKeyInverse()) SetFnKeyInverted(m_fnInverted);
  if (HasProgrammablePowerLevel()) {
    int level = 5;
    if (!GetParamInt(L"LowBatPercentLevel", level)) level = 5;
    SetLowBatteryLevel(level);
  }
  // The disabled flags are already set from the parameters; passing each one through
  // SetKeyDisabled again makes sure its registration exists, or is released.
  for (int key = kCaps; key < kKeyCount; ++key)
    SetKeyDisabled(static_cast<Key>(key), IsKeyDisabled(static_cast<Key>(key), false) != 0);
  QueryBacklight();
  if (m_backlight) {
    // The Send methods are used here because the setters skip values equal to the fields. The
    // fields already hold the loaded values, so the setters could leave the driver without them.
    SendIllumination(m_illumination);
    SendProximity(m_proximity);
    SendTimeOut(m_timeOut);
    SetShowIlluminationOSD(m_showOsd);
  }
  return TRUE;
}

void CKeyboardDevice::ApplyKeys(bool saved) {
  for (int key = kInsert; key >= kCaps; --key) {
    const LockKey& k = m_keys[key];
    SetKeyDisabled(static_cast<Key>(key), saved ? k.saved : k.disabled);
  }
}

void CKeyboardDevice::SaveSettings() {
  CDevice::SaveSettings();
  // Runs before the snapshot below and also retries the registration of a disabled key that has no
  // hold yet.
  ApplyKeys(false);
  if (m_backlight) {
    m_savedIllumination = GetIlluminationSetting() != 0;
    m_savedProximity = GetIlluminationProximityDetection() != 0;
    m_savedTimeOut = GetIlluminationTimeOut();
    m_savedShowOsd = m_showOsd;
  }
  for (LockKey& key : m_keys) key.saved = key.disabled;
  m_savedFnInverted = m_fnInverted;
  SetFnKeyInverted(m_fnInverted);
}

void CKeyboardDevice::RestoreSettings() {
  CDevice::RestoreSettings();
  ApplyKeys(true);
  RegisterButtonsAgain();
  SetFnKeyInverted(m_savedFnInverted);
  if (m_backlight) {
    if (!m_savedIllumination && m_savedProximity) {
      // The setters cannot make this state (hand detection switches the
      // light on): put both back as saved.
      if (m_illumination) SendIllumination(false);
      if (!m_proximity) SendProximity(true);
    } else {
      // The order matters: SetIlluminationSetting turns hand detection off, so detection has to be
      // restored after it. With both saved on and both on now, the first call drops detection and
      // the second brings it back.
      SetIlluminationSetting(m_savedIllumination);
      SetIlluminationProximityDetection(m_savedProximity);
    }
    SetIlluminationTimeOut(m_savedTimeOut);
    SetShowIlluminationOSD(m_savedShowOsd);
  }
}

// ---------------------------------------------------------------------------
// Lock keys

int CKeyboardDevice::IsKeyDisabled(Key key, bool askDefault) {
  return askDefault ? BoolParam(m_keys[key].defaultParam) : m_keys[key].disabled;
}

int CKeyboardDevice::SetKeyDisabled(Key key, bool on) {
  LockKey& k = m_keys[key];
  k.disabled = on;
  SetParamInt(k.disableParam, on ? 1 : 0);
  // The hold handle keeps repeated calls from registering twice. A refused registration leaves it
  // 0, so the key stays marked as disabled and the next call tries again.
  if (on && !k.hold) {
    k.hold = RegisterButtonCallback(static_cast<int>(k.usage), 1, &SwallowKey, 0, kCallback);
  } else if (!on && k.hold) {
    UnregisterButtonEvent(k.hold);
    k.hold = 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Device functions

int CKeyboardDevice::GetFLockState(int& state) {
  // Cleared first, so a refused request leaves the caller with 0 and not an old value.
  state = 0;
  DeviceRecord<1> record;
  if (Control(QD_GET_KBD_FLOCK_STATE, &record) != QD_SUCCESS) return 0;
  state = record.value[0];
  return 1;
}

int CKeyboardDevice::SetFLockState(int state) {
  DeviceRecord<1> record;
  record.value[0] = state;
  return Control(QD_SET_KBD_FLOCK_STATE, &record) == QD_SUCCESS;
}

IButton* CKeyboardDevice::FindKNavWheelButton() {
  for (int i = 0; i < GetNumberOfButtons(); ++i)
    if (IButton* button = GetButton(i); button && button->IsKNavWheel()) return button;
  return nullptr;
}

int CKeyboardDevice::GetSecuredState() {
  DeviceRecord<2> record;
  return Control(QD_GET_KBD_SECURED_STATE, &record) == QD_SUCCESS ? record.value[1] : 0;
}

int CKeyboardDevice::GetChannelStatus() {
  DeviceRecord<1> record;
  // A refused request gives -1, which keeps it apart from a reported status of 0.
  return Control(QD_GET_CHANNEL_STATUS, &record) == QD_SUCCESS ? record.value[0] : -1;
}

int CKeyboardDevice::SetNavigationWheelAccel(int value) {
  SetParamInt(L"NavigationWheelAccel", value);
  DeviceRecord<1> record;
  record.value[0] = value;
  return Control(QD_SET_KBD_SWHEELACC_STATE, &record) == QD_SUCCESS;
}

int CKeyboardDevice::HasFnKeyInverse() {
  ULONG answer = 0;
  return QueryCapability("FNKEYINVERSE", answer) == QD_SUCCESS && answer != 0;
}

int CKeyboardDevice::SetFnKeyInverted(int on) {
  m_fnInverted = on != 0;
  SetParamBool(L"FnKeyInverted", m_fnInverted);
  DeviceRecord<2> record;
  record.value[1] = on;
  return Control(QD_SET_KBD_FNKEY_STATE, &record) == QD_SUCCESS;
}

// ---------------------------------------------------------------------------
// Backlight

void CKeyboardDevice::QueryBacklight() {
  ULONG answer = 0;
  if (QueryCapability("BACKLIGHT", answer) != QD_SUCCESS)
    m_backlight = false;
  else if (answer)
    m_backlight = true;
}

// Sends without comparing, then updates field and parameter whatever the driver answered; they
// record the last request. SendProximity and SendTimeOut work the same way.
void CKeyboardDevice::SendIllumination(bool on) {
  DeviceRecord<3> record;
  record.value[0] = kFeatureBacklight;
  record.value[1] = on ? 1 : 0;
  Control(QD_SET_DEVICE_FEATURE, &record);
  m_illumination = on;
  SetParamBool(L"IlluminationSetting", on);
}

void CKeyboardDevice::SendProximity(bool on) {
  DeviceRecord<3> record;
  record.value[0] = kFeatureDisableProximity;
  // The driver's feature is a disable switch, so the value is inverted: detection on sends 0, off
  // sends 1.
  record.value[1] = on ? 0 : 1;
  Control(QD_SET_DEVICE_FEATURE, &record);
  m_proximity = on;
  SetParamBool(L"IlluminationProximityDetection", on);
}

void CKeyboardDevice::SendTimeOut(int timeOut) {
  DeviceRecord<3> record;
  record.value[1] = timeOut;
  Control(QD_SET_BACKLIGHT_TIMEOUT, &record);
  m_timeOut = timeOut;
  SetParamInt(L"IlluminationTimeOut", timeOut);
}

// Setting the light by hand ends hand detection, even when the light already has the wanted state.
// Detection goes off first, then the light changes.
int CKeyboardDevice::SetIlluminationSetting(int value) {
  const bool on = value != 0;
  if (on != m_illumination) {
    SetIlluminationProximityDetection(false);
    SendIllumination(on);
  } else if (m_proximity) {
    SetIlluminationProximityDetection(false);
  }
  return 1;
}

int CKeyboardDevice::SetIlluminationProximityDetection(int value) {
  const bool on = value != 0;
  if (on == m_proximity) return 0;
  // Detection needs the light on. The two setters call each other, but this ends: detection is
  // still off here, so the nested call to switch it off returns at the comparison above. From
  // light off and detection off, the driver gets light on, then detection on.
  if (on) SetIlluminationSetting(on);
  SendProximity(on);
  return 0;
}

int CKeyboardDevice::SetIlluminationTimeOut(int timeOut) {
  if (timeOut != m_timeOut) SendTimeOut(timeOut);
  return 1;
}

int CKeyboardDevice::GetShowIlluminationOSD() {
  m_showOsd = BoolParam(L"ShowIlluminationOSD");
  return m_showOsd;
}

int CKeyboardDevice::SetShowIlluminationOSD(int on) {
  m_showOsd = on != 0;
  SetParamBool(L"ShowIlluminationOSD", m_showOsd);
  return 1;
}

// ---------------------------------------------------------------------------
// Registrations

RegistrationHandle CKeyboardDevice::RegisterButtonMessage(int key, int state, HWND window, UINT message, ULONG flags,
                                                          bool registerNow) {
  // The device handle travels as the caller value, so the window receives it as the message's
  // lParam and can tell which keyboard sent it.
  return RegisterEventRecord(0x2000000, KeyParam(key, state), GetHandle(), flags, window, message, nullptr,
                             registerNow);
}
RegistrationHandle CKeyboardDevice::RegisterButtonCallback(int key, int state, DeviceEventCallback callback,
                                                           ULONGLONG context, ULONG flags) {
  return RegisterEventRecord(0x2000000, KeyParam(key, state), context, flags, nullptr, 0, callback, true);
}
RegistrationHandle CKeyboardDevice::RegisterWheelMessage(int, HWND window, UINT message, ULONG flags,
                                                         bool registerNow) {
  return RegisterEventRecord(0x2000002, 0, 0, flags, window, message, nullptr, registerNow);
}
RegistrationHandle CKeyboardDevice::RegisterWheelCallback(int, DeviceEventCallback callback, ULONGLONG context,
                                                          ULONG flags) {
  return RegisterEventRecord(0x2000002, 0, context, flags, nullptr, 0, callback, true);
}

int CKeyboardDevice::AddWheelListener(DeviceEventCallback callback, ULONGLONG context) {
  // The stack calls the lambda when it needs a driver registration, and its own value becomes the
  // context that Dispatch receives.
  return m_wheel.Add(callback, context, [this](ULONGLONG stack) {
    return RegisterWheelCallback(0, &CWheelListenerStack::Dispatch, stack, kCallback | 2);
  });
}

BOOL CKeyboardDevice::RemoveWheelListener(int listener) {
  // The driver registration is deliberately left in place: the lambda only reports 0, and the
  // destructor unregisters it.
  return m_wheel.Remove(listener, [](RegistrationHandle) { return 0u; });
}

}  // namespace velmaris
