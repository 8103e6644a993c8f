#include "Device.h"

#include <ctime>
#include <cwchar>

#include "HandlerSet.h"
#include "PackUnpacker.h"
#include "Registry.h"
#include "ZephWrapper.h"

namespace velmaris {

namespace {

IHandler* g_activeHandler = nullptr;  // one running handler for the process

constexpr wchar_t kHybridKey[] = L"Software\\Tarvello\\Velmaris\\HybridDevice";
constexpr wchar_t kNewFeatureKey[] = L"Software\\Tarvello\\Velmaris\\NewFeature";

bool SameNoCase(const Text& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

// Whether the machine's channel is "oem"; read once per process.
bool OemChannel() {
  static const bool oem = [] {
    CRegistry key(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", true);
    Text channel;
    return key.IsValid() && key.ReadStringValue(L"Channel", channel) == 0 && SameNoCase(channel, L"oem");
  }();
  return oem;
}

bool ValueExists(const wchar_t* path, const Text& name) {
  CRegistry key(HKEY_CURRENT_USER, path, true);
  Text ignored;
  return key.IsValid() && key.ReadStringValue(name.c_str(), ignored) == 0;
}

void WriteEmptyValue(const wchar_t* path, const Text& name) {
  CRegistry key(HKEY_CURRENT_USER, path, false);
  if (key.IsValid()) key.WriteStringValue(name.c_str(), L"");
}

bool FileExists(const Text& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

template <size_t N>
void SetRecordSize(BYTE (&record)[N]) {
  const ULONG size = N;
  memcpy(record, &size, sizeof size);
}

}  // namespace

const Text& DescriptionRoot() {
  static const Text root = GetPathToRootDevicesXMLDirectory();
  return root;
}

CDevice::CDevice(IEventMgr* owner) : m_eventMgr(owner) {
  DefineParamBool(L"ShowUI", true);
  HideParam(L"ShowUI");
  DefineParamInt(L"UIFlags", 0);
  HideParam(L"UIFlags");
  DefineParamInt(L"LowBatPercentLevel", 5);
  DefineParamInt(L"UserBatteryMode", 0);
  DefineParamText(L"ViewUIType", L"");
  HideParam(L"ViewUIType");
  const struct {
    const wchar_t* name;
    bool value;
  } hiddenFlags[] = {{L"ShowkNavUI", true},          {L"ShowMusicListUI", false},  {L"ShowInActiveKeysUI", true},
                     {L"ShowGamingUI", true},        {L"ShowSolarDashBoard", false}, {L"ShowAlertUI", false},
                     {L"ShowNotificationUI", false}, {L"ShowScrollSzieUI", true}};
  for (const auto& flag : hiddenFlags) {
    DefineParamBool(flag.name, flag.value);
    HideParam(flag.name);
  }
  DefineParamText(L"VoIPClient", L"");
  DefineParamInt(L"VScrollSpeed", 0);
  DefineParamInt(L"VScrollAcceleration", 0);
  DefineParamBool(L"AppSpecific", true);
  DefineParamBool(L"KeenwheelAppSpecific", true);
  for (const wchar_t* name : {L"DefaultAppSpecific", L"DefaultKeenwheelAppSpecific"}) {
    DefineParamBool(name, true);
    HideParam(name);
  }
  DefineParamBool(L"IsEOLDevice", false);
  HideParam(L"IsEOLDevice");
  DefineParam(L"All", L"*");
  SetRecordSize(m_wheel3G);
  SetRecordSize(m_wheelAcceleration);
  SetRecordSize(m_wheelSpeed);
  SetRecordSize(m_wheelFilter);
}

CDevice::~CDevice() {
  ReleaseHScrollNotifier();
  m_pages.clear();
  if (m_wheelOwnerA || m_wheelOwnerB) RestoreWheelSettings();
  // The owner slots hold objects of the callers' own kinds, made with new.
  operator delete(m_wheelOwnerB);
  operator delete(m_wheelOwnerA);
}

int CDevice::GetClassString(Text& out) {
  // The attribute text of the device's element in the user settings file;
  // the audio device and the receiver give their own.
  const wchar_t* className = m_class == kKeyboardDevice ? L"KeyboardDevice"
                             : m_class == kDisplayDevice ? L"DisplayDevice"
                                                         : L"PointingDevice";
  wchar_t buttons[16];
  swprintf(buttons, 16, L"%d", GetNumberOfButtons());
  out = L"DisplayName=\"" + GetDisplayName() + L"\" Class=\"" + className + L"\" Model=\"" + GetModelIdText() +
        L"\" NumberOfButtons=\"" + buttons + L"\" ConnectionID=\"\" ";
  return 1;
}

int CDevice::OnParamsLoaded() {
  GetParamInt(L"LowBatPercentLevel", m_lowBattery);
  GetParamInt(L"UserBatteryMode", m_userBatteryMode);
  m_levelSent = m_lowBattery;
  LONG value = 0;
  if (GetVScrollAcceleration(value)) SetScrollSpeedLevel(value);
  if (GetVScrollSpeed(value)) SetVScrollSpeed(value);
  return 1;
}

BOOL CDevice::SetDeviceClass(LONG deviceClass) {
  m_class = deviceClass;
  return TRUE;
}
LONG CDevice::GetDeviceClass() { return m_class; }
Text CDevice::GetDisplayName() { return m_displayName; }
BOOL CDevice::SetDisplayName(const Text& name) {
  m_displayName = name;
  return TRUE;
}
Text CDevice::GetBaseDeviceName() { return m_baseName; }
BOOL CDevice::SetBaseDeviceName(const Text& name) {
  m_baseName = name;
  return TRUE;
}
BOOL CDevice::SetHandle(DeviceHandle handle) {
  m_handle = handle;
  return TRUE;
}
DeviceHandle CDevice::GetHandle() { return m_handle; }
BOOL CDevice::SetModelId(LONG model) {
  m_model = model;
  wchar_t text[16];
  swprintf(text, 16, L"%d", static_cast<int>(model));
  m_modelText = text;
  return TRUE;
}
LONG CDevice::GetModelId() { return m_model; }
Text CDevice::GetModelIdText() { return m_modelText; }
BOOL CDevice::SetName(const Text& name) {
  m_name = name;
  return TRUE;
}
Text CDevice::GetName() { return m_name; }

BOOL CDevice::ActivateDevice() {
  GetHScrollNotifier();
  return TRUE;
}
BOOL CDevice::ApplyDefaultSettings() { return TRUE; }
BOOL CDevice::InitializeDevice() { return TRUE; }

int CDevice::GetNumberOfButtons() { return m_numberOfButtons; }
BOOL CDevice::SetNumberOfButtons(int count) {
  m_numberOfButtons = count;
  return TRUE;
}
int CDevice::GetButtonCount() { return static_cast<int>(m_buttons.size()); }
BOOL CDevice::AddButton(IButton* button) {
  if (static_cast<int>(m_buttons.size()) >= m_numberOfButtons) return FALSE;
  m_buttons.push_back(button);
  return TRUE;
}
BOOL CDevice::RemoveButton(IButton* button) {
  for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it)
    if (*it == button) {
      m_buttons.erase(it);
      return TRUE;
    }
  return FALSE;
}
IButton* CDevice::GetButton(int index) {
  return index >= 0 && index < static_cast<int>(m_buttons.size()) ? m_buttons[index] : nullptr;
}
void CDevice::AddTrigger(ITrigger* trigger) { m_triggers.push_back(trigger); }
ITrigger* CDevice::GetTrigger(int index) {
  return index >= 0 && index < static_cast<int>(m_triggers.size()) ? m_triggers[index] : nullptr;
}

Text CDevice::GetBitmapPath(int image, int page) {
  if (page < 0 || page >= static_cast<int>(m_pages.size())) return Text();
  const std::vector<Text>& files = m_pages[page];
  if (image < 0 || image >= static_cast<int>(files.size())) return Text();
  return DescriptionRoot() + L"\\" + files[image];
}
BOOL CDevice::AddBitmap(const Text& file, int page) {
  if (page < 0) return TRUE;
  while (static_cast<int>(m_pages.size()) <= page) m_pages.emplace_back();
  m_pages[page].push_back(file);
  return TRUE;
}
int CDevice::GetBitmapPageCount() { return static_cast<int>(m_pages.size()); }
BOOL CDevice::HasNoButtons() { return m_buttons.empty(); }

BOOL CDevice::IsConnected() {
  QD_DEVICEINFO info = {};
  info.Size = QD_DEVICEINFO_SIZE_FULL;
  return PQD_GetDeviceInfo(static_cast<QD_POSITION>(m_handle), &info) == QD_SUCCESS && info.BusType == 3;
}
BOOL CDevice::HasValidHandle() { return m_handle != kNoDevice; }
DeviceHandle CDevice::GetParentHandle() { return m_parent; }
void CDevice::SetParentHandle(DeviceHandle handle) { m_parent = handle; }
BOOL CDevice::IsRemoteViewUI() {
  Text type;
  GetParam(L"ViewUIType", type);
  return SameNoCase(type, L"Remote");
}
BOOL CDevice::GetDeviceImageFolder(Text& folder) {
  folder.clear();
  return TRUE;
}
BOOL CDevice::IsSupported() { return TRUE; }
LONG CDevice::GetReservedA() { return 0; }
LONG CDevice::GetReservedB() { return 0; }
BOOL CDevice::GetReservedFlag() { return FALSE; }

IButton* CDevice::FindSpecialButton(bool& flag, ITriggerState*& state) {
  flag = false;
  state = nullptr;
  return nullptr;
}

namespace {

ITriggerState* StateOf(IButton* button) {
  ITrigger* trigger = button ? button->GetTrigger() : nullptr;
  return trigger ? trigger->GetState(0) : nullptr;
}

// Whether a handler of the state's default set has a class text holding
// the word (lower-cased compare).
bool DefaultSetHas(IEventMgr* host, IButton* button, ITriggerState* state, const wchar_t* word) {
  if (!state || !host) return false;
  CHandlerSet set(host, state->GetHandlerSetName(), button, nullptr);
  for (int i = 0; i < set.GetCount(); ++i) {
    IHandler* handler = set.GetHandler(i);
    Text text;
    if (!handler || !handler->GetClassString(text)) continue;
    text.ToLower();
    if (text.find(word) != Text::npos) return true;
  }
  return false;
}

}  // namespace

IButton* CDevice::FindHScrollButton(bool& flag, ITriggerState*& state, void*) {
  flag = false;
  state = nullptr;
  if (m_model != 0x1000074) return nullptr;
  IButton* found = nullptr;
  for (int i = 0; IButton* button = GetButton(i); ++i) {
    if (button->IsHScroll()) {
      found = button;
      state = StateOf(button);
    } else if (button->GetTrigger() && DefaultSetHas(m_eventMgr, button, StateOf(button), L"horizontalscroll")) {
      flag = true;
    }
  }
  if (!found) flag = false;
  return found;
}

IButton* CDevice::FindZoomButton(bool& flag, ITriggerState*& zoomState, ITriggerState*& otherState, const wchar_t*) {
  flag = false;
  zoomState = otherState = nullptr;
  if (m_class != kKeyboardDevice) return nullptr;
  IButton* found = nullptr;
  for (int i = 0; IButton* button = GetButton(i); ++i) {
    if (button->IsZoom()) {
      found = button;
      zoomState = StateOf(button);
    } else if (button->GetTrigger() && DefaultSetHas(m_eventMgr, button, StateOf(button), L"zoom")) {
      flag = true;
      otherState = StateOf(button);
    }
  }
  if (!found) flag = false;
  return found;
}

IButton* CDevice::FindShiftwellButton(bool& flag, ITriggerState*& state) {
  flag = false;
  state = nullptr;
  IButton* found = nullptr;
  for (int i = 0; IButton* button = GetButton(i); ++i)
    if (button->IsShiftwell()) found = button;
  if (found) {
    flag = true;
    state = StateOf(found);
  }
  return found;
}

void CDevice::SaveWheelSettings() {
  if (m_wheelOwnerA || m_wheelOwnerB) return;
  if (PQD_DeviceControl(m_handle, 21, m_wheel3G) != QD_SUCCESS) {
    const ULONG fallback[5] = {20, 8, 0, 0, 0};
    memcpy(m_wheel3G, fallback, sizeof fallback);
  }
  memset(m_wheelAcceleration, 0, sizeof m_wheelAcceleration);
  SetRecordSize(m_wheelAcceleration);
  if (PQD_DeviceControl(m_handle, 0x1000027, m_wheelSpeed) != QD_SUCCESS) {
    const float one = 1.0f;
    memcpy(m_wheelSpeed + 4, &one, 4);
    memcpy(m_wheelSpeed + 8, &one, 4);
  }
  if (PQD_DeviceControl(m_handle, 0x1000025, m_wheelFilter) != QD_SUCCESS) {
    memset(m_wheelFilter, 0, sizeof m_wheelFilter);
    SetRecordSize(m_wheelFilter);
  }
}

void CDevice::RestoreWheelSettings() {
  PQD_DeviceControl(m_handle, 22, m_wheel3G);
  PQD_DeviceControl(m_handle, 0x1000024, m_wheelAcceleration);
  PQD_DeviceControl(m_handle, 0x1000028, m_wheelSpeed);
  PQD_DeviceControl(m_handle, 0x1000026, m_wheelFilter);
}

void** CDevice::LockWheelSettingsA() {
  SaveWheelSettings();
  return &m_wheelOwnerA;
}
void** CDevice::LockWheelSettingsB() {
  SaveWheelSettings();
  return &m_wheelOwnerB;
}

IHandler* CDevice::GetActiveHandler() { return g_activeHandler; }
IHandler* CDevice::SetActiveHandler(IHandler* handler) {
  IHandler* previous = g_activeHandler;
  g_activeHandler = handler;
  return previous;
}

BOOL CDevice::IsAppSpecific(bool defaultValue) {
  bool value = true;
  GetParamBool(defaultValue ? L"DefaultAppSpecific" : L"AppSpecific", value);
  return value;
}
BOOL CDevice::SetAppSpecific(bool appSpecific) {
  m_appSpecific = appSpecific;
  SetParamBool(L"AppSpecific", appSpecific);
  return TRUE;
}
BOOL CDevice::IsKeenwheelAppSpecific(bool defaultValue) {
  bool value = true;
  GetParamBool(defaultValue ? L"DefaultKeenwheelAppSpecific" : L"KeenwheelAppSpecific", value);
  return value;
}
BOOL CDevice::SetKeenwheelAppSpecific(bool appSpecific) {
  m_keenwheelAppSpecific = appSpecific;
  return TRUE;
}

BOOL CDevice::SetSettleTime(bool settled, DWORD tickCount) {
  m_settled = settled;
  m_settleTick = tickCount;
  return TRUE;
}
BOOL CDevice::HasSettled() {
  if (m_settled) return TRUE;
  const DWORD now = GetTickCount();
  if (now > m_settleTick + 1500u || now < m_settleTick) m_settled = true;
  return m_settled;
}

void CDevice::AddNewFeature(ULONG featureId) {
  if (OemChannel()) return;
  NewFeature record = {featureId, 0xFFFF};
  BYTE info[220] = {};
  ULONG size = sizeof info;
  memcpy(info, &size, 4);
  if (PQD_GetFeatureInfo(static_cast<QD_DEVICE_MODEL>(m_model), featureId, reinterpret_cast<QD_FEATURE_INFO*>(info),
                         &size) == QD_SUCCESS &&
      size == sizeof info)
    memcpy(&record.Value, info + 12, 4);
  m_newFeatures.push_back(record);
}

BOOL CDevice::CheckNewFeatures(bool record) {
  if (record) {
    if (m_newFeatures.empty()) return FALSE;
    if (!m_modelText.empty()) {
      if (ValueExists(kNewFeatureKey, m_modelText)) return FALSE;
      WriteEmptyValue(kNewFeatureKey, m_modelText);
    }
    return TRUE;
  }
  Text folder;
  wchar_t model[16];
  swprintf(model, 16, L"%x", static_cast<unsigned>(m_model));
  if (GetDeviceXMLPath(m_class, model, folder)) {
    std::vector<NewFeature> kept;
    for (const NewFeature& feature : m_newFeatures) {
      wchar_t name[16];
      swprintf(name, 16, L"%x.fid", static_cast<unsigned>(feature.FeatureId));
      if (!FileExists(folder + name)) kept.push_back(feature);
    }
    m_newFeatures.swap(kept);
  }
  return !m_newFeatures.empty();
}
int CDevice::GetNewFeatureCount() { return static_cast<int>(m_newFeatures.size()); }
NewFeature CDevice::GetNewFeature(int index) { return m_newFeatures.at(static_cast<size_t>(index)); }

BOOL CDevice::HasChildDevice(bool once) {
  if (once && !m_modelText.empty() && ValueExists(kHybridKey, m_modelText)) return FALSE;
  ULONG answer = 0;
  const bool holds = QueryCapability("HASACHILD", answer) == QD_SUCCESS && answer != 0;
  if (holds && !m_modelText.empty() && !ValueExists(kHybridKey, m_modelText)) WriteEmptyValue(kHybridKey, m_modelText);
  return holds;
}

BOOL CDevice::HasHybridParent(bool once) {
  if (once && !m_modelText.empty() && ValueExists(kHybridKey, m_modelText)) return FALSE;
  IDevice* parent = m_parent != 0 && m_eventMgr ? m_eventMgr->FindDeviceByHandle(m_parent) : nullptr;
  const bool holds = parent && (parent->GetDeviceClass() == kPointingDevice || parent->GetDeviceClass() == kKeyboardDevice);
  if (holds && !m_modelText.empty() && !ValueExists(kHybridKey, m_modelText)) WriteEmptyValue(kHybridKey, m_modelText);
  return holds;
}

DWORD CDevice::GetUIFlags() {
  DWORD flags = 0;
  GetParamInt(L"UIFlags", flags);
  return flags;
}

// Button, wheel and listener registrations are the pointing device's and
// the keyboard's; the other classes register nothing.
RegistrationHandle CDevice::RegisterButtonMessage(int, int, HWND, UINT, ULONG, bool) { return 0; }
RegistrationHandle CDevice::RegisterButtonCallback(int, int, DeviceEventCallback, ULONGLONG, ULONG) { return 0; }
ULONG CDevice::UnregisterButtonEvent(RegistrationHandle) { return 0; }
RegistrationHandle CDevice::RegisterWheelMessage(int, HWND, UINT, ULONG, bool) { return 0; }
RegistrationHandle CDevice::RegisterWheelCallback(int, DeviceEventCallback, ULONGLONG, ULONG) { return 0; }
int CDevice::AddWheelListener(DeviceEventCallback, ULONGLONG) { return 0; }
BOOL CDevice::RemoveWheelListener(int) { return FALSE; }

PowerStatus CDevice::GetPowerStatus() {
  PowerStatus status = {};
  status.Size = sizeof status;
  if (PQD_DeviceControl(m_handle, 9, &status) != QD_SUCCESS) {
    // A failed query reads as no information with no level.
    status = {};
    status.Size = sizeof status;
    status.Level = 0xFFFFFFFFu;
  }
  return status;
}

void CDevice::SaveSettings() {
  if (m_lowBattery != m_levelSent) {
    ULONG record[7] = {28, 1, 0, 0, 1, static_cast<ULONG>(m_lowBattery), 0};
    PQD_DeviceControl(m_handle, 16, record);
    m_levelSent = m_lowBattery;
  }
  if (m_savedOnce) {
    SetParamBool(L"AppSpecific", m_appSpecific);
    SetParamBool(L"KeenwheelAppSpecific", m_keenwheelAppSpecific);
  }
  m_savedAppSpecific = m_appSpecific;
  m_savedKeenwheelAppSpecific = m_keenwheelAppSpecific;
  m_savedOnce = true;
}

void CDevice::RegisterButtonsAgain() {
  for (int i = 0; IButton* button = GetButton(i); ++i)
    if (ITrigger* trigger = button->GetTrigger()) trigger->OnInitComplete();
}

void CDevice::RestoreSettings() {
  // The warning level of the last commit comes back with its parameter: a
  // cancelled level would otherwise be sent and saved by the next commit.
  if (m_lowBattery != m_levelSent) SetLowBatteryLevel(m_levelSent);
  SetAppSpecific(m_savedAppSpecific);
  SetKeenwheelAppSpecific(m_savedKeenwheelAppSpecific);
}

namespace {
BOOL BoolParam(CXMLSaved& store, const wchar_t* name) {
  bool value = false;
  store.GetParamBool(name, value);
  return value;
}
}  // namespace

BOOL CDevice::GetShowUI() { return BoolParam(*this, L"ShowUI"); }
IEventMgr* CDevice::GetEventMgr() { return m_eventMgr; }
LONG CDevice::GetLowBatteryLevel() { return m_lowBattery; }
void CDevice::SetLowBatteryLevel(LONG percent) {
  m_lowBattery = percent;
  SetParamInt(L"LowBatPercentLevel", percent);
}
LONG CDevice::GetUserBatteryMode() {
  GetParamInt(L"UserBatteryMode", m_userBatteryMode);
  return m_userBatteryMode;
}
void CDevice::SetUserBatteryMode(LONG mode) {
  m_userBatteryMode = mode;
  SetParamInt(L"UserBatteryMode", mode);
}
Text CDevice::GetVoIPClient() {
  Text client;
  GetParam(L"VoIPClient", client);
  return client;
}
BOOL CDevice::SetVoIPClient(const Text& client) { return SetParamText(L"VoIPClient", client.c_str()); }
BOOL CDevice::HasNoOSD() { return FALSE; }
void CDevice::SetNoOSD(bool) {}
void CDevice::SetAppTier(LONG tier) { m_appTier = tier; }
LONG CDevice::GetAppTier() { return m_appTier; }
BOOL CDevice::IsTablix() { return SameNoCase(m_baseName, L"Tablix"); }
BOOL CDevice::IsNumberPad() { return SameNoCase(m_baseName, L"Number Pad"); }
BOOL CDevice::IsRemote() { return SameNoCase(m_baseName, L"Remote"); }
BOOL CDevice::GetShowkNavUI() { return BoolParam(*this, L"ShowkNavUI"); }
BOOL CDevice::GetShowMusicListUI() { return BoolParam(*this, L"ShowMusicListUI"); }
IDisplayDevice* CDevice::GetChildDisplayDevice() {
  IDevice* child = m_eventMgr ? m_eventMgr->FindChildDevice(m_handle, kDisplayDevice) : nullptr;
  return child ? dynamic_cast<IDisplayDevice*>(child) : nullptr;
}
void** CDevice::GetStateBlock() { return &m_stateBlock; }
BOOL CDevice::GetShowAlertUI() { return BoolParam(*this, L"ShowAlertUI"); }
BOOL CDevice::GetShowNotificationUI() { return BoolParam(*this, L"ShowNotificationUI"); }
BOOL CDevice::GetShowInActiveKeysUI() { return BoolParam(*this, L"ShowInActiveKeysUI"); }
BOOL CDevice::GetShowGamingUI() { return BoolParam(*this, L"ShowGamingUI"); }
BOOL CDevice::GetShowSolarDashBoard() { return BoolParam(*this, L"ShowSolarDashBoard"); }
BOOL CDevice::GetShowScrollSizeUI() { return BoolParam(*this, L"ShowScrollSzieUI"); }

BOOL CDevice::GetDeviceXMLPath(LONG deviceClass, const Text& name, Text& folder) {
  Text path;
  if (!GetDeviceXMLFullPath(deviceClass, name.c_str(), path)) return FALSE;
  const Text file = name + L".xml";
  for (size_t at; (at = path.find(file)) != Text::npos;) path.erase(at, file.size());
  folder = path;
  return TRUE;
}

IDevice* CDevice::GetParentDevice() {
  if (m_parent == kNoParent || !m_eventMgr) return nullptr;
  return m_eventMgr->FindDeviceByHandle(m_parent);
}
void CDevice::OnSettingChange(UINT, WPARAM, LPARAM) {}
void CDevice::SetAttachedObject(void* object) { m_attached = object; }
void* CDevice::GetAttachedObject() { return m_attached; }

ULONG CDevice::Set3GWheelState(void* record) { return PQD_DeviceControl(m_handle, 22, record); }
ULONG CDevice::SetWheelAcceleration(void* record) {
  if (!m_eventMgr || !m_eventMgr->ReadScrollingController(false)) return 0;
  return PQD_DeviceControl(m_handle, 0x1000024, record);
}
ULONG CDevice::SetWheelFilter(void* record) {
  if (!m_eventMgr || !m_eventMgr->ReadScrollingController(false)) return 0;
  return PQD_DeviceControl(m_handle, 0x1000026, record);
}
ULONG CDevice::SetWheelSpeed(void* record) {
  if (!m_eventMgr || !m_eventMgr->ReadScrollingController(false)) return 0;
  return PQD_DeviceControl(m_handle, 0x1000028, record);
}
ULONG CDevice::SetHScrollAcceleration(void* record) { return PQD_DeviceControl(m_handle, 0x100002A, record); }
ULONG CDevice::SetHScrollSpeed(void* record) { return PQD_DeviceControl(m_handle, 0x100002C, record); }
ULONG CDevice::SetWheelResolution(ULONG value) {
  m_wheelResolution = value;
  if (!m_eventMgr || !m_eventMgr->ReadScrollingController(false)) return 0;
  ULONG record[3] = {12, value, 0};
  return PQD_DeviceControl(m_handle, 0x1000033, record);
}
ULONG CDevice::GetWheelResolution(ULONG& value) {
  value = m_wheelResolution;
  return 0;
}
ULONG CDevice::QueryWheelResolution(ULONG& value) {
  ULONG record[3] = {12, 0, 0};
  const QD_STATUS status = PQD_DeviceControl(m_handle, 0x1000032, record);
  if (status == QD_SUCCESS) value = record[2];
  return status;
}

BOOL CDevice::SetScrollSpeedLevel(int level) {
  if (level < 2) level = 1;
  if (level > 6) level = 6;
  struct {
    ULONG size, enable, a, b;
    float acceleration, one;
  } record = {24, level > 1 ? 1u : 0u, 100, 1000, (level - 1) * 100.0f / 5.0f, 1.0f};
  static_assert(sizeof record == 24, "driver record");
  const ULONG status = SetWheelAcceleration(&record);
  const bool set = SetParamInt(L"VScrollAcceleration", level) != 0;
  return status == QD_SUCCESS && set;
}

BOOL CDevice::SetVScrollSpeed(int level) {
  if (level < 1) level = 1;
  if (level > 18) level = 18;
  struct {
    ULONG size;
    float speed, one;
  } record = {12, 1.0f + (level - 1) * 19.0f / 17.0f, 1.0f};
  static_assert(sizeof record == 12, "driver record");
  const ULONG status = SetWheelSpeed(&record);
  const bool set = SetParamInt(L"VScrollSpeed", level) != 0;
  return status == QD_SUCCESS && set;
}

BOOL CDevice::GetVScrollAcceleration(LONG& value) { return GetParamInt(L"VScrollAcceleration", value) && value > 0; }
BOOL CDevice::GetVScrollSpeed(LONG& value) { return GetParamInt(L"VScrollSpeed", value) && value > 0; }
LONG CDevice::GetConnectionType() { return m_connectionType; }
void CDevice::SetConnectionType(LONG type) { m_connectionType = type; }
LONGLONG CDevice::UpdateTimeStamp(bool now) {
  const LONGLONG time = static_cast<LONGLONG>(::time(nullptr));
  m_timeStamp = now ? time : 0;
  return time;
}
LONGLONG CDevice::GetTimeStamp() { return m_timeStamp; }

ITrigger* CDevice::GetHScrollNotifier() {
  ITrigger* const unavailable = reinterpret_cast<ITrigger*>(~uintptr_t{0});
  if (m_hscrollNotifier == unavailable) return nullptr;
  if (m_hscrollNotifier) return m_hscrollNotifier;
  m_hscrollNotifier = unavailable;
  ULONG answer = 0;
  if (QueryCapability("ANLOG_HSCROLL", answer) != QD_SUCCESS || answer == 0 || m_hscrollRegistered || !m_eventMgr)
    return nullptr;
  IMacro* macro = m_eventMgr->CreateMacro(L"HorizontalScrollNotifications");
  auto* trigger = macro ? dynamic_cast<ITrigger*>(macro) : nullptr;
  if (!trigger) {
    if (macro) macro->Release();
    return nullptr;
  }
  trigger->SetContext(m_eventMgr, this);
  trigger->OnInitComplete();
  m_hscrollNotifier = trigger;
  return trigger;
}

void CDevice::ReleaseHScrollNotifier() {
  ITrigger* const unavailable = reinterpret_cast<ITrigger*>(~uintptr_t{0});
  if (!m_hscrollNotifier || m_hscrollNotifier == unavailable) return;
  m_hscrollNotifier->Release();
  m_hscrollNotifier = nullptr;
}

BOOL CDevice::IsEOLDevice() { return BoolParam(*this, L"IsEOLDevice"); }
BOOL CDevice::IsSoftwareSupported() { return m_softwareSupported; }
BOOL CDevice::SetSoftwareSupported(bool supported) {
  m_softwareSupported = supported;
  return TRUE;
}
void CDevice::SetUniqueHardwareId(const Text& id) { m_uniqueId = id; }
Text CDevice::GetUniqueHardwareId() { return m_uniqueId.empty() ? Text(L"UniqueHardwareIDUnknown") : m_uniqueId; }
BOOL CDevice::HasLockKeyNotifications() { return m_lockKeyNotifications; }
void CDevice::SetLockKeyNotifications(bool notify) { m_lockKeyNotifications = notify ? 7 : 0; }
void CDevice::SetLockKeys(bool caps, bool num, bool scroll) {
  m_lockKeyNotifications = (caps ? 1 : 0) | (num ? 2 : 0) | (scroll ? 4 : 0);
}

}  // namespace velmaris
