#include "PointingDevice.h"

#include "ZephWrapper.h"

namespace velmaris {

namespace {

constexpr ULONG kPostMessage = 0x10000;
constexpr ULONG kCallback = 0x20000;

// Decimal values joined by ",".
Text JoinList(const std::vector<int>& list) {
  Text text;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) text += L",";
    text += std::to_wstring(list[i]).c_str();
  }
  return text;
}

// The pieces of a "," list, empty ones skipped.
std::vector<int> SplitList(const Text& text) {
  std::vector<int> values;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L',', start);
    if (end == Text::npos) end = text.size();
    if (end > start) values.push_back(_wtoi(text.substr(start, end - start).c_str()));
    start = end + 1;
  }
  return values;
}

// Overwrites up to the list's own length.
void FillList(std::vector<int>& list, const std::vector<int>& values) {
  for (size_t i = 0; i < list.size() && i < values.size(); ++i) list[i] = values[i];
}

// Sets up to `limit` entries, growing the list as needed.
void SetFirst(std::vector<int>& list, const std::vector<int>& values, size_t limit) {
  for (size_t i = 0; i < values.size() && i < limit; ++i) {
    if (i < list.size())
      list[i] = values[i];
    else
      list.push_back(values[i]);
  }
}

bool ValidSpeed(int value) { return value >= 8 && value <= 169; }

}  // namespace

QD_STATUS SendGlobalMouseDriverType(bool on, bool flag) {
  DeviceRecord<2> record;
  record.value[0] = !on ? 0 : flag ? 2 : 1;
  return PQD_DeviceControl(QD_GLOBAL_DUID, QD_SET_MOUSE_DRIVER_TYPE, &record);
}

CPointingDevice::CPointingDevice(IEventMgr* owner) : NeutralPointingDevice(owner) {
  m_noOsd = true;
  struct IntParamDecl {
    const wchar_t* name;
    int value;
    bool hidden;
  } ints[] = {
      {L"SpeedX", 50, false}, {L"SpeedY", 50, false}, {L"DefaultSpeedX", 25, true}, {L"DefaultSpeedY", 25, true},
      {L"DefaultOSSpeedX", 50, true}, {L"DefaultOSSpeedY", 50, true}, {L"DefaultAirSpeedX", 50, true},
      {L"DefaultAirSpeedY", 50, true}, {L"DPI", 0, true}, {L"ButtonSwapped", 0, false}, {L"ACCELERATION", 1, false},
      {L"Swapable", 0, true}, {L"DPISupported", 0, true}, {L"DPIActive", 1, false}, {L"TrackballMice", 0, true},
      {L"ShowButtonsPage", 1, false}, {L"ShowMouseCursorPage", 1, false}, {L"TouchPadMice", 0, false},
      {L"GamingType", 0, true}, {L"GameModeResolutionNbPreset", 0, false}, {L"GameModeButtonAddGame", 0, false},
      {L"GameModeButtonResUp", 0, false}, {L"GameModeButtonResDown", 0, false}, {L"DPIIncreaseButtonNo", 0, false},
      {L"DPIDecreaseButtonNo", 0, false}, {L"MaxGameModeResolutionXY", 0, false}, {L"GameResIndex", 2, false},
      {L"DPIResIndex", 0, false}, {L"GameReportRate", 2, false}, {L"GamePowerMode", 0, false},
      {L"OfficePowerMode", 0, false}, {L"shiftwellmode", 0, false}, {L"MenuSize", 0, false},
      {L"MenuLocTop", -1, false}, {L"MenuLocLeft", -1, false}, {L"MenuLocRight", -1, false},
      {L"MenuLocBottom", -1, false}, {L"DefaultDPI", -1, true},
  };
  for (const IntParamDecl& p : ints) {
    DefineParamInt(p.name, p.value);
    if (p.hidden) HideParam(p.name);
  }
  struct BoolParamDecl {
    const wchar_t* name;
    bool value;
    bool hidden;
  } bools[] = {
      {L"BluetoothEnabled", false, true}, {L"GameUseAdvanced", false, false}, {L"GameParticipate", false, false},
      {L"GameParticipateDefault", false, false}, {L"GameDeviceSuggestOS", false, false},
      {L"GameDeviceSuggestGameMode", false, false}, {L"GameModeKeepAcceleration", true, false},
      {L"GameModeKeepSpeed", true, false}, {L"GameModeKeepRightLeft", true, false},
      {L"GameModeKeepKeypress", true, false}, {L"GameModeKeepOther", false, false},
      {L"GameModeNotification", false, false}, {L"GameReportEnabled", true, false},
      {L"EnableCentering", true, false}, {L"DistinctAirCursor", true, false}, {L"HiResEnabled", true, false},
      {L"XYResolutionLinked", true, false}, {L"GameModeButtonResUpWrap", false, false},
      {L"VesmiraMice", false, false},
  };
  for (const BoolParamDecl& p : bools) {
    DefineParamBool(p.name, p.value);
    if (p.hidden) HideParam(p.name);
  }
  for (const wchar_t* name : {L"SwapButtons", L"DPIDefaultResolutionPresets", L"DefaultGameModeResolutionPresets",
                              L"DefaultGameModeResolutionPresetsY"}) {
    DefineParamText(name, L"");
    HideParam(name);
  }
  for (const wchar_t* name : {L"GameModeResolutionPresets", L"DPIResolutionPresets", L"GameModeResolutionPresetsY"})
    DefineParamText(name, L"");
}

CPointingDevice::~CPointingDevice() {
  IEventMgr* host = GetEventMgr();
  if (host && host->ReadScrollingController(false)) SetWheelResolution(0);
  SetHiResTrigger(false);
  const int defaultDpi = IntParam(L"DefaultDPI", -1);
  if (defaultDpi > 0) SetResolution(defaultDpi);
  if (m_gamePowerMode) SendSleepSettings(m_gamePowerMode);
  // A listener left at the device's end leaves its registration behind.
  if (const RegistrationHandle wheel = m_wheel.TakeRegistration()) PQD_UnregisterEvent(wheel);
}

int CPointingDevice::IntParam(const wchar_t* name, int fallback) {
  int value = 0;
  return GetParamInt(name, value) ? value : fallback;
}

bool CPointingDevice::BoolParam(const wchar_t* name) {
  bool value = false;
  GetParamBool(name, value);
  return value;
}

// ---------------------------------------------------------------------------
// Parameters

int CPointingDevice::OnParamsLoaded() {
  CDevice::OnParamsLoaded();
  m_speedX = IntParam(L"SpeedX");
  m_speedY = IntParam(L"SpeedY");
  m_bluetooth = BoolParam(L"BluetoothEnabled");
  if (m_airCapable) {
    m_airSpeedX = IntParam(L"AirSpeedX");
    m_airSpeedY = IntParam(L"AirSpeedY");
    m_airAcceleration = IntParam(L"AIRACCELERATION");
  }
  m_buttonSwapped = IntParam(L"ButtonSwapped");
  Text swap;
  GetParam(L"SwapButtons", swap);
  {
    // Tokens at their places: an empty or 0 token keeps that button.
    size_t start = 0;
    for (int token = 0; token < 2 && start <= swap.size(); ++token) {
      size_t end = swap.find(L',', start);
      if (end == Text::npos) end = swap.size();
      const int number = _wtoi(swap.substr(start, end - start).c_str());
      if (number) (token == 0 ? m_swapFirst : m_swapSecond) = number;
      start = end + 1;
    }
  }
  m_acceleration = IntParam(L"ACCELERATION");
  m_swapable = IntParam(L"Swapable");
  m_dpiSupported = IntParam(L"DPISupported");
  m_dpiActive = IntParam(L"DPIActive");
  m_trackball = IntParam(L"TrackballMice");
  m_touchPad = IntParam(L"TouchPadMice");
  m_showButtonsPage = IntParam(L"ShowButtonsPage");
  m_showCursorPage = IntParam(L"ShowMouseCursorPage");
  if (!BoolParam(L"GameUseAdvanced")) {
    m_gamingType = 0;
  } else {
    const int type = IntParam(L"GamingType");
    if (type == 0 || type == 1) m_gamingType = 1;
    else if (type == 2) m_gamingType = 2;
  }
  m_game.participate = BoolParam(L"GameParticipate");
  m_participateDefault = BoolParam(L"GameParticipateDefault");
  m_suggestOs = BoolParam(L"GameDeviceSuggestOS");
  m_suggestGameMode = BoolParam(L"GameDeviceSuggestGameMode");
  m_game.keepAcceleration = BoolParam(L"GameModeKeepAcceleration");
  m_game.keepSpeed = BoolParam(L"GameModeKeepSpeed");
  m_game.keepRightLeft = BoolParam(L"GameModeKeepRightLeft");
  m_game.keepKeypress = BoolParam(L"GameModeKeepKeypress");
  m_game.keepOther = BoolParam(L"GameModeKeepOther");
  m_gameReportEnabled = BoolParam(L"GameReportEnabled");
  m_addGameButton = IntParam(L"GameModeButtonAddGame");
  m_resUpButton = IntParam(L"GameModeButtonResUp");
  m_resDownButton = IntParam(L"GameModeButtonResDown");
  m_dpiIncreaseButton = IntParam(L"DPIIncreaseButtonNo");
  m_dpiDecreaseButton = IntParam(L"DPIDecreaseButtonNo");
  m_shiftwell = IntParam(L"shiftwellmode");
  m_shiftwell = 1;
  m_maxResolution = IntParam(L"MaxGameModeResolutionXY");
  if (HasResolutionLists()) {
    const int n = std::max(0, IntParam(L"GameModeResolutionNbPreset"));
    for (std::vector<int>* list : {&m_presetsX, &m_presetsY, &m_defaultX, &m_defaultY}) list->resize(n, 0);
    auto listParam = [this](const wchar_t* name) {
      Text text;
      GetParam(name, text);
      return SplitList(text);
    };
    const std::vector<int> x = listParam(L"GameModeResolutionPresets");
    FillList(m_presetsX, x);
    FillList(m_defaultX, x);
    FillList(m_defaultX, listParam(L"DefaultGameModeResolutionPresets"));
    if (m_gamingType == 2) {
      const std::vector<int> y = listParam(L"GameModeResolutionPresetsY");
      FillList(m_presetsY, y);
      FillList(m_defaultY, y);
      FillList(m_defaultY, listParam(L"DefaultGameModeResolutionPresetsY"));
      m_reportRate = IntParam(L"GameReportRate");
      m_game.xyLinked = BoolParam(L"XYResolutionLinked");
    }
    m_level = IntParam(L"GameResIndex");
    m_dpiIndex = IntParam(L"DPIResIndex");
    m_gamePowerMode = IntParam(L"GamePowerMode");
    m_officePowerMode = IntParam(L"OfficePowerMode");
    SetFirst(m_dpi, listParam(L"DPIResolutionPresets"), 2);
    SetFirst(m_defaultDpi, listParam(L"DPIDefaultResolutionPresets"), 2);
  }
  m_airCapable = BoolParam(L"VesmiraMice");
  if (m_airCapable) {
    // The air pair is kept once the device is known to have an air mode.
    DefineParamInt(L"AirSpeedX", 50);
    DefineParamInt(L"AirSpeedY", 50);
    DefineParamInt(L"AIRACCELERATION", 4);
  }
  m_enableCentering = BoolParam(L"EnableCentering");
  m_distinctAirCursor = BoolParam(L"DistinctAirCursor");
  m_hiResEnabled = BoolParam(L"HiResEnabled");
  int flag = 0;
  if (!GetMouseDriverType(flag)) {
    int x = 0, y = 0;
    GetSpeed(x, y);
  }
  return 1;
}

int CPointingDevice::OnParamsSaving() {
  SetParamInt(L"SpeedX", m_speedX);
  SetParamInt(L"SpeedY", m_speedY);
  if (m_airCapable) {
    SetParamInt(L"AirSpeedX", m_airSpeedX);
    SetParamInt(L"AirSpeedY", m_airSpeedY);
    SetParamInt(L"AIRACCELERATION", m_airAcceleration);
  }
  SetParamInt(L"ButtonSwapped", m_buttonSwapped);
  SetParamInt(L"ACCELERATION", m_acceleration);
  SetParamBool(L"GameUseAdvanced", m_gamingType != 0);
  if (m_gamingType) SetParamInt(L"GamingType", m_gamingType);
  SetParamBool(L"GameParticipate", m_game.participate);
  SetParamBool(L"GameParticipateDefault", m_participateDefault);
  SetParamBool(L"GameModeKeepAcceleration", m_game.keepAcceleration);
  SetParamBool(L"GameModeKeepSpeed", m_game.keepSpeed);
  SetParamBool(L"GameModeKeepRightLeft", m_game.keepRightLeft);
  SetParamBool(L"GameModeKeepKeypress", m_game.keepKeypress);
  SetParamBool(L"GameModeKeepOther", m_game.keepOther);
  SetParamBool(L"GameReportEnabled", m_gameReportEnabled);
  SetParamInt(L"GameModeButtonAddGame", m_addGameButton);
  SetParamInt(L"GameModeButtonResUp", m_resUpButton);
  SetParamInt(L"GameModeButtonResDown", m_resDownButton);
  SetParamInt(L"DPIIncreaseButtonNo", m_dpiIncreaseButton);
  SetParamInt(L"DPIDecreaseButtonNo", m_dpiDecreaseButton);
  SetParamInt(L"shiftwellmode", 1);
  if (HasResolutionLists()) {
    auto writeList = [this](const wchar_t* name, const std::vector<int>& list) {
      DefineParamText(name, L"");
      SetParam(name, JoinList(list));
    };
    SetParamInt(L"GameModeResolutionNbPreset", static_cast<int>(m_presetsX.size()));
    writeList(L"GameModeResolutionPresets", m_presetsX);
    if (m_gamingType == 2) {
      writeList(L"GameModeResolutionPresetsY", m_presetsY);
      SetParamInt(L"GameReportRate", m_reportRate);
      SetParamBool(L"XYResolutionLinked", m_game.xyLinked);
    }
    writeList(L"DPIResolutionPresets", m_dpi);
    SetParamInt(L"GameResIndex", m_level);
    SetParamInt(L"DPIResIndex", m_dpiIndex);
    SetParamInt(L"DPIActive", m_dpiActive);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Life of the device's settings

BOOL CPointingDevice::InitializeDevice() {
  DeviceRecord<2> record;
  Control(QD_GET_MOUSE_SPEED, &record);
  record = {};
  if (Control(QD_GET_MOUSE_SPEED, &record) != QD_SUCCESS) return FALSE;
  m_speedX = record.value[0];
  m_speedY = record.value[1];
  return TRUE;
}

BOOL CPointingDevice::ApplyDefaultSettings() {
  const int defaultDpi = IntParam(L"DefaultDPI", -1);
  if (defaultDpi > 0 && !m_suppressDefaultDpi) SetResolution(defaultDpi);
  return TRUE;
}

BOOL CPointingDevice::IsConnected() { return m_bluetooth && CDevice::IsConnected(); }

BOOL CPointingDevice::GetDeviceImageFolder(Text& folder) {
  folder = DescriptionRoot() + L"\\" + L"Devices\\PointingDevice\\generic\\mouse_trans.png";
  return TRUE;
}

BOOL CPointingDevice::ActivateDevice() {
  CDevice::ActivateDevice();
  SaveSettings();
  IEventMgr* host = GetEventMgr();
  if (!host || host->IsUIEnabled()) {
    SetSpeed(m_speedX, m_speedY);
    SetAcceleration(m_acceleration);
    ApplyButtonSwap(m_buttonSwapped != 0);
  } else {
    SendGlobalMouseDriverType(false, false);
  }
  if (HasResolutionLists()) {
    SendResolutionListFromPresets();
    if (!m_dpi.empty())
      SetDPIActive(m_dpiActive != 0);
    else
      SetLevel(m_level, false);
    if (m_gamingType == 2) SetReportRate(m_reportRate);
  }
  const int dpi = IntParam(L"DPI");
  if (dpi > 0) SetResolution(dpi);
  if (HasProgrammablePowerLevel()) SetLowBatteryLevel(IntParam(L"LowBatPercentLevel", 5));
  if (m_gamePowerMode) SendSleepSettings(m_officePowerMode);
  CDevice::ActivateDevice();
  return TRUE;
}

void CPointingDevice::SaveSettings() {
  CDevice::SaveSettings();
  m_savedSpeedX = m_speedX;
  m_savedSpeedY = m_speedY;
  m_savedAirSpeedX = m_airSpeedX;
  m_savedAirSpeedY = m_airSpeedY;
  m_savedAcceleration = m_acceleration;
  m_savedAirAcceleration = m_airAcceleration;
  m_savedButtonSwapped = m_buttonSwapped;
  m_savedGame = m_game;
  m_shiftwell = m_savedShiftwell = 1;
  m_savedDpi = m_dpi;
  ApplyWheelResolution();
}

void CPointingDevice::ApplyWheelResolution() {
  IEventMgr* host = GetEventMgr();
  if (!host || !host->ReadScrollingController(false)) return;
  if (!HasHighResWheel()) {
    SetWheelResolution(0);
  } else if (GetHiResEnabled()) {
    SetWheelResolution(1);
    SetHiResTrigger(true);
  } else {
    SetWheelResolution(0);
    SetHiResTrigger(false);
  }
}

void CPointingDevice::RestoreSettings() {
  CDevice::RestoreSettings();
  m_speedX = m_savedSpeedX;
  m_speedY = m_savedSpeedY;
  m_airSpeedX = m_savedAirSpeedX;
  m_airSpeedY = m_savedAirSpeedY;
  m_acceleration = m_savedAcceleration;
  m_airAcceleration = m_savedAirAcceleration;
  m_buttonSwapped = m_savedButtonSwapped;
  m_game = m_savedGame;
  m_shiftwell = m_savedShiftwell = 1;
  EnableShiftwellMode();
  m_dpi = m_savedDpi;
  RegisterButtonsAgain();
  ActivateDevice();
}

void CPointingDevice::SetHiResTrigger(bool on) {
  IEventMgr* host = GetEventMgr();
  if (on) {
    if (m_hiResTrigger || !host) return;
    IMacro* macro = host->CreateMacro(L"HiResManager");
    m_hiResTrigger = macro ? dynamic_cast<ITrigger*>(macro) : nullptr;
    if (!m_hiResTrigger) {
      if (macro) macro->Release();
      return;
    }
    m_hiResTrigger->SetContext(host, this);
    m_hiResTrigger->OnParamsLoaded();
    m_hiResTrigger->OnInitComplete();
  } else if (m_hiResTrigger) {
    m_hiResTrigger->SetContext(host, this);
    m_hiResTrigger->Release();
    m_hiResTrigger = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Pointer settings

bool CPointingDevice::SendSpeed(int x) {
  DeviceRecord<2> record;
  record.value[0] = record.value[1] = x;
  return Control(QD_SET_MOUSE_SPEED, &record) == QD_SUCCESS;
}

bool CPointingDevice::SendAcceleration(int level) {
  DeviceRecord<1> record;
  record.value[0] = level;
  return Control(QD_SET_MOUSE_ACCELERATION, &record) == QD_SUCCESS;
}

namespace {
// A pair with either value -1 keeps the stored one; a stored value outside
// 8..169 makes both 25; y follows x.
void NormaliseSpeed(int x, int y, int& storedX, int& storedY) {
  if (x != -1 && y != -1) {
    storedX = x;
    storedY = y;
  }
  if (!ValidSpeed(storedX) || !ValidSpeed(storedY)) storedX = storedY = 25;
  storedY = storedX;
}
}  // namespace

int CPointingDevice::SetSpeed(int x, int y) {
  NormaliseSpeed(x, y, m_speedX, m_speedY);
  if (!m_airMode) SendSpeed(m_speedX);
  return 1;
}

int CPointingDevice::GetSpeed(int& x, int& y) {
  if (m_airMode) {
    x = m_speedX;
    y = m_speedY;
    return m_speedX;
  }
  DeviceRecord<2> record;
  if (Control(QD_GET_MOUSE_SPEED, &record) == QD_SUCCESS) {
    m_speedX = x = record.value[0];
    m_speedY = y = record.value[1];
  }
  return m_speedX;
}

int CPointingDevice::SetAirSpeed(int x, int y) {
  if (!m_airCapable) return 0;
  NormaliseSpeed(x, y, m_airSpeedX, m_airSpeedY);
  if (!m_airMode) return 0;
  SendSpeed(m_airSpeedX);
  return 1;
}

int CPointingDevice::GetAirSpeed(int& x, int& y) {
  if (!m_airCapable) return m_airSpeedX;
  if (m_airMode) {
    DeviceRecord<2> record;
    if (Control(QD_GET_MOUSE_SPEED, &record) == QD_SUCCESS) {
      m_airSpeedX = record.value[0];
      m_airSpeedY = record.value[1];
    }
  }
  x = m_airSpeedX;
  y = m_airSpeedY;
  return m_airSpeedX;
}

int CPointingDevice::SetAcceleration(int level) {
  m_acceleration = level;
  return !m_airMode && SendAcceleration(level);
}

int CPointingDevice::SetAirAcceleration(int level) {
  if (!m_airCapable) return 0;
  m_airAcceleration = level;
  return m_airMode && SendAcceleration(level);
}

int CPointingDevice::GetResolution() {
  DeviceRecord<3> record;
  return Control(QD_GET_MOUSE_RESOLUTION, &record) == QD_SUCCESS ? record.value[0] : 0;
}

int CPointingDevice::SetResolution(int resolution) {
  DeviceRecord<3> record;
  record.value[0] = resolution;
  return Control(QD_SET_MOUSE_RESOLUTION, &record) == QD_SUCCESS;
}

int CPointingDevice::GetOrientation() {
  DeviceRecord<1> record;
  return Control(QD_GET_MOUSE_ORIENTATION, &record) == QD_SUCCESS ? record.value[0] : -1;
}

int CPointingDevice::SetOrientation(int value) {
  DeviceRecord<1> record;
  record.value[0] = value;
  return Control(QD_SET_MOUSE_ORIENTATION, &record) == QD_SUCCESS;
}

int CPointingDevice::SetMouseDriverType(bool on, bool flag) {
  SendGlobalMouseDriverType(on, flag);
  int typeFlag = 0;
  if (!GetMouseDriverType(typeFlag)) return 0;
  SetSpeed(m_speedX, m_speedY);
  SetAcceleration(m_acceleration);
  if (!m_airCapable) return 0;
  SetAirSpeed(m_airSpeedX, m_airSpeedY);
  return SetAirAcceleration(m_airAcceleration);
}

int CPointingDevice::GetMouseDriverType(int& flag) {
  DeviceRecord<2> record;
  flag = 0;
  if (PQD_DeviceControl(QD_GLOBAL_DUID, QD_GET_MOUSE_DRIVER_TYPE, &record) != QD_SUCCESS) return 1;
  flag = record.value[0] == 2 || record.value[0] == 3;
  return record.value[0] != 0;
}

int CPointingDevice::GetDefaultSpeed(int& x, int& y) {
  int flag = 0;
  const bool driver = GetMouseDriverType(flag) != 0;
  x = IntParam(driver ? L"DefaultSpeedX" : L"DefaultOSSpeedX", driver ? 25 : 50);
  y = IntParam(driver ? L"DefaultSpeedY" : L"DefaultOSSpeedY", driver ? 25 : 50);
  return x;
}

int CPointingDevice::GetDefaultAcceleration() {
  int value = 0;
  if (GetParamInt(L"DefaultACCELERATION", value)) return value;
  int flag = 0;
  return GetMouseDriverType(flag) ? 1 : 0;
}

int CPointingDevice::GetDefaultAirSpeed(int& x, int& y) {
  int flag = 0;
  const bool driver = GetMouseDriverType(flag) != 0;
  x = IntParam(driver ? L"DefaultAirSpeedX" : L"DefaultOSAirSpeedX", 50);
  y = IntParam(driver ? L"DefaultAirSpeedY" : L"DefaultOSAirSpeedY", 50);
  return x;
}

int CPointingDevice::GetSpeedLevelCount() {
  int flag = 0;
  return GetMouseDriverType(flag) ? 4 : 0;
}

int CPointingDevice::GetSwapButtonPair(int& first, int& second) {
  first = m_swapFirst;
  second = m_swapSecond;
  return m_swapSecond;
}

int CPointingDevice::ApplyButtonSwap(bool on) {
  if (!m_swapFirst || !m_swapSecond) return 1;
  SetButtonMapping(m_swapFirst, on ? m_swapSecond : m_swapFirst);
  SetButtonMapping(m_swapSecond, on ? m_swapFirst : m_swapSecond);
  return 1;
}

int CPointingDevice::ToggleButtonSwap() {
  m_buttonSwapped = !m_buttonSwapped;
  return ApplyButtonSwap(m_buttonSwapped != 0);
}

int CPointingDevice::SetButtonMapping(int button, int actsAs) {
  DeviceRecord<2> record;
  record.value[0] = button;
  record.value[1] = actsAs;
  return Control(QD_SET_MOUSE_BUTTON_MAPPING, &record) == QD_SUCCESS;
}

int CPointingDevice::SetEnableCentering(bool on) {
  m_enableCentering = on;
  return SetParamBool(L"EnableCentering", on);
}

int CPointingDevice::SetDistinctAirCursor(bool on) {
  m_distinctAirCursor = on;
  return SetParamBool(L"DistinctAirCursor", on);
}

int CPointingDevice::GetHiResEnabled() {
  IEventMgr* host = GetEventMgr();
  return host && host->ReadScrollingController(false) && m_hiResEnabled;
}

int CPointingDevice::SetHiResEnabled(bool on) {
  m_hiResEnabled = on;
  return SetParamBool(L"HiResEnabled", on);
}

// ---------------------------------------------------------------------------
// Air features

int CPointingDevice::GetAirFeature(int selector, int& a, int& b, int& c, int& d, int& e) {
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  DeviceRecord<7> record;
  record.value[0] = selector;
  const bool ok = Control(QD_GET_MOUSE_AIR_FEATURE, &record) == QD_SUCCESS;
  if (ok) {
    c = record.value[1];
    a = record.value[2];
    b = record.value[3];
    e = record.value[4];
    d = record.value[5];
  }
  SetCursor(previous);
  return ok;
}

int CPointingDevice::SetAirFeature(int selector, int a, int b, int c, int d) {
  int curA = 0, curB = 0, curC = 0, curD = 0, curE = 0;
  if (!GetAirFeature(selector, curA, curB, curC, curD, curE)) return 0;
  if (a == -1) a = curA;
  if (b == -1) b = curB;
  if (c == -1) c = curC;
  if (d == -1) d = curD;
  if (a == curA && b == curB && c == curC && d == curD) return 1;
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  DeviceRecord<7> record;
  record.value[0] = selector;
  record.value[1] = c;
  record.value[2] = a;
  record.value[3] = b;
  record.value[4] = curE;
  record.value[5] = d;
  const bool ok = Control(QD_SET_MOUSE_AIR_FEATURE, &record) == QD_SUCCESS;
  SetCursor(previous);
  return ok;
}

// ---------------------------------------------------------------------------
// The Keenkey set of button 3

int CPointingDevice::ApplyKeenkeySet(bool on) {
  IButton* third = nullptr;
  for (int i = 0; IButton* button = GetButton(i); ++i)
    if (button->GetNumber() == 3) {
      third = button;
      break;
    }
  ITrigger* trigger = third ? third->GetTrigger() : nullptr;
  ITriggerState* state = trigger ? trigger->GetState(0) : nullptr;
  if (!state) return 1;
  state->TakeSnapshot(false, false);
  state->ClearAppOverrides();
  if (on)
    state->LoadHandlerSet(L"KeenkeySet", nullptr);
  else
    state->ReloadHandlerSet();
  return 1;
}

// ---------------------------------------------------------------------------
// Registrations

RegistrationHandle CPointingDevice::RegisterButtonMessage(int button, int state, HWND window, UINT message,
                                                          ULONG flags, bool registerNow) {
  return RegisterEventRecord(0x1000000, ButtonParam(button, state), GetHandle(), flags, window, message, nullptr,
                             registerNow);
}
RegistrationHandle CPointingDevice::RegisterButtonCallback(int button, int state, DeviceEventCallback callback,
                                                           ULONGLONG context, ULONG flags) {
  return RegisterEventRecord(0x1000000, ButtonParam(button, state), context, flags, nullptr, 0, callback, true);
}
RegistrationHandle CPointingDevice::RegisterMoveCallback(DeviceEventCallback callback, ULONGLONG context, ULONG flags) {
  return RegisterEventRecord(0x1000001, 0, context, flags, nullptr, 0, callback, true);
}
RegistrationHandle CPointingDevice::RegisterWheelMessage(int, HWND window, UINT message, ULONG flags,
                                                         bool registerNow) {
  return RegisterEventRecord(0x1000002, 0, 0, flags, window, message, nullptr, registerNow);
}
RegistrationHandle CPointingDevice::RegisterWheelCallback(int, DeviceEventCallback callback, ULONGLONG context,
                                                          ULONG flags) {
  return RegisterEventRecord(0x1000002, 0, context, flags, nullptr, 0, callback, true);
}
RegistrationHandle CPointingDevice::RegisterHScrollCallback(DeviceEventCallback callback, ULONGLONG context,
                                                            ULONG flags) {
  return RegisterEventRecord(0x1000005, 0, context, flags, nullptr, 0, callback, true);
}
RegistrationHandle CPointingDevice::RegisterGestureMessage(HWND window, UINT message, bool registerNow) {
  return RegisterEventRecord(0x1000006, 0, 0, kPostMessage, window, message, nullptr, registerNow);
}
RegistrationHandle CPointingDevice::RegisterGestureCallback(DeviceEventCallback callback, ULONGLONG context,
                                                            ULONG flags) {
  return RegisterEventRecord(0x1000006, 0, context, flags, nullptr, 0, callback, true);
}

int CPointingDevice::AddWheelListener(DeviceEventCallback callback, ULONGLONG context) {
  return m_wheel.Add(callback, context, [this](ULONGLONG stack) {
    return RegisterWheelCallback(0, &CWheelListenerStack::Dispatch, stack, kCallback | 2);
  });
}

BOOL CPointingDevice::RemoveWheelListener(int listener) {
  return m_wheel.Remove(listener, [](RegistrationHandle handle) { return PQD_UnregisterEvent(handle); });
}

}  // namespace velmaris
