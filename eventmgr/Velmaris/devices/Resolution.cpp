// The pointing device's resolution settings: presets as levels (the device
// numbers its steps the other way round), stepping and cycling, the lists
// sent to the device, the DPI mode, the resolution and add-game buttons and
// the power modes that go with game mode.
#include <algorithm>

#include "PointingDevice.h"
#include "TarvLog.h"
#include "ZephWrapper.h"

namespace velmaris {

namespace {

constexpr ULONG kPostMessage = 0x10000;
constexpr size_t kListPairs = 16;

struct ResolutionList {
  ULONG size = sizeof(ResolutionList);
  LONG x[kListPairs] = {};
  LONG y[kListPairs] = {};
  ULONG count = 0;
  ULONG end = 0xFFFFFFFF;
};
static_assert(sizeof(ResolutionList) == 140, "resolution list record");

LONG Sent(int preset) { return preset == -1 ? 0 : preset; }

// The indicator of levels 0 to 4 on a child display.
LONG IndicatorOf(int level) {
  static const LONG values[] = {0x211, 0x221, 0x121, 0x122, 0x112};
  return level >= 0 && level < 5 ? values[level] : 0;
}

}  // namespace

int CPointingDevice::LevelCount() { return static_cast<int>(m_presetsX.size()); }

int CPointingDevice::ReadLevel() {
  DeviceRecord<1> record;
  const int index = Control(QD_GET_MOUSE_RESOLUTION_INDEX, &record) == QD_SUCCESS ? record.value[0] : 0;
  return std::max(0, LevelCount() - 1 - index);
}

void CPointingDevice::SetLevel(int level, bool saveUserSettings) {
  m_level = level;
  DeviceRecord<1> record;
  record.value[0] = std::max(0, LevelCount() - 1 - level);
  Control(QD_SET_MOUSE_RESOLUTION_INDEX, &record);
  SetParamInt(L"GameResIndex", m_level);
  SetParamInt(L"DPIResIndex", m_dpiIndex);
  if (IEventMgr* host = GetEventMgr(); host && saveUserSettings) host->SaveUserSettings();
  UpdateResolutionLevel();
}

int CPointingDevice::SearchUp(int level) {
  for (int at = level + 1; at < LevelCount(); ++at)
    if (m_presetsX[at] != -1) return at;
  return level;
}

int CPointingDevice::SearchDown(int level) {
  for (int at = std::min(level, LevelCount()) - 1; at >= 0; --at)
    if (m_presetsX[at] != -1) return at;
  return -1;
}

int CPointingDevice::IncreaseResolution() {
  const int found = SearchDown(ReadLevel());
  if (found != -1) SetLevel(found, true);
  return 1;
}

int CPointingDevice::DecreaseResolution() {
  SetLevel(SearchUp(ReadLevel()), true);
  return 1;
}

int CPointingDevice::CycleResolution() {
  const int level = ReadLevel();
  int next;
  if (m_cycleTowardsZero) {
    next = SearchDown(level);
    if (next == -1) {
      m_cycleTowardsZero = false;
      next = SearchUp(level);
    }
  } else {
    const int count = IntParam(L"GameModeResolutionNbPreset");
    next = SearchUp(level);
    if (next == -1 || next == count - 1 || next == level) {
      m_cycleTowardsZero = true;
      next = SearchDown(level);
    }
  }
  if (next != -1) SetLevel(next, true);
  return 1;
}

void CPointingDevice::ShowOnIndicator(LONG value) {
  if (IDisplayDevice* display = GetChildDisplayDevice()) display->SetDisplayControl(value);
}

int CPointingDevice::UpdateResolutionLevel() {
  m_level = ReadLevel();
  ShowOnIndicator(IndicatorOf(m_level));
  return 1;
}

int CPointingDevice::SetDisplayIndicator(bool on) {
  ResetDisplayIndicator();
  ShowOnIndicator(on ? 0x3300 : 0x330);
  return 1;
}

int CPointingDevice::ResetDisplayIndicator() {
  ShowOnIndicator(0x1110);
  return 1;
}

int CPointingDevice::SyncResolutionIndex() {
  DeviceRecord<1> record;
  if (Control(QD_GET_MOUSE_RESOLUTION_INDEX, &record) == QD_SUCCESS) m_dpiIndex = record.value[0];
  if (IEventMgr* host = GetEventMgr()) {
    SetParamInt(L"DPIResIndex", m_dpiIndex);
    host->SaveUserSettings();
  }
  return 1;
}

// The record takes the first 16 presets of a longer list.
void CPointingDevice::SendResolutionList(const std::vector<int>& x, const std::vector<int>& y, bool reversed) {
  ResolutionList record;
  const size_t count = std::min(x.size(), kListPairs);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = reversed ? count - 1 - i : i;
    record.x[at] = Sent(x[i]);
    record.y[at] = Sent(i < y.size() ? y[i] : 0);
  }
  record.count = static_cast<ULONG>(count);
  Control(QD_SET_MOUSE_RESOLUTION_LIST, &record);
}

int CPointingDevice::SendResolutionListFromPresets() {
  if (!HasResolutionLists()) return 0;
  SendResolutionList(m_presetsX, m_gamingType == 1 ? m_presetsX : m_presetsY, true);
  return 1;
}

int CPointingDevice::SetGameModePresetX(int index, int value) {
  if (index < 0 || index >= static_cast<int>(m_presetsX.size())) return 0;
  m_presetsX[index] = value;
  return 1;
}

int CPointingDevice::SetGameModePresetY(int index, int value) {
  if (index < 0 || index >= static_cast<int>(m_presetsY.size())) return 0;
  m_presetsY[index] = value;
  return 1;
}

int CPointingDevice::SetDPIPreset(int index, int value) {
  if (index < 0 || index >= static_cast<int>(m_dpi.size())) return 0;
  m_dpi[index] = value;
  SendDpiList();
  return 1;
}

void CPointingDevice::SendResolutionButtons(int up, int down) {
  DeviceRecord<3> record;
  record.value[0] = up;
  record.value[1] = down;
  record.value[2] = BoolParam(L"GameModeButtonResUpWrap") ? 1 : 0;
  Control(QD_SET_MOUSE_RESOLUTION_BUTTONS, &record);
}

void CPointingDevice::SendSleepSettings(int mode) {
  DeviceRecord<1> record;
  record.value[0] = mode;
  Control(QD_SET_MOUSE_SLEEP_SETTINGS, &record);
}

int CPointingDevice::SetDPIActive(bool on) {
  m_dpiActive = on;
  SendDpiList();
  SendResolutionButtons(on ? m_dpiIncreaseButton : 0, on ? m_dpiDecreaseButton : 0);
  DeviceRecord<1> read;
  int current = Control(QD_GET_MOUSE_RESOLUTION_INDEX, &read) == QD_SUCCESS ? read.value[0] : 0;
  if (current < 0) current = 0;
  if (m_dpiIndex != current) {
    DeviceRecord<1> record;
    record.value[0] = std::max(0, m_dpiIndex);
    Control(QD_SET_MOUSE_RESOLUTION_INDEX, &record);
    UpdateResolutionLevel();
  }
  SetParamInt(L"DPIResIndex", m_dpiIndex);
  return 1;
}

int CPointingDevice::ResetDPIToDefaults() {
  if (HasResolutionLists() && !m_defaultDpi.empty()) {
    m_dpi = m_defaultDpi;
    m_dpiIndex = 0;
    SetDPIActive(true);
  }
  const int defaultDpi = IntParam(L"DefaultDPI", -1);
  if (defaultDpi > 0) SetResolution(defaultDpi);
  return 1;
}

int CPointingDevice::RegisterForResolutionButtons(HWND window, UINT messageUp, UINT messageDown) {
  int result = 0;
  if (m_resUpButton) {
    TARVLOG(logINFO, L"CPointingDevice::RegisterForResolutionButtons")
        << L"Registering for Resolution up button " << m_resUpButton;
    m_resUpRegistration = RegisterButtonMessage(m_resUpButton, 2, window, messageUp, kPostMessage, true);
    result = m_resUpRegistration != 0;
  }
  if (m_resDownButton) {
    TARVLOG(logINFO, L"CPointingDevice::RegisterForResolutionButtons")
        << L"Registering for Resolution down button " << m_resDownButton;
    m_resDownRegistration = RegisterButtonMessage(m_resDownButton, 2, window, messageDown, kPostMessage, true);
    result = m_resDownRegistration != 0;
  }
  SendResolutionButtons(m_resUpButton, m_resDownButton);
  if (m_gamePowerMode) SendSleepSettings(m_gamePowerMode);
  return result;
}

int CPointingDevice::UnregisterResolutionButtons() {
  for (RegistrationHandle* handle : {&m_resUpRegistration, &m_resDownRegistration}) {
    if (*handle) UnregisterButtonEvent(*handle);
    *handle = 0;
  }
  SendResolutionButtons(0, 0);
  if (m_gamePowerMode) SendSleepSettings(m_officePowerMode);
  return 1;
}

int CPointingDevice::RegisterAddGameButton(HWND window, UINT message) {
  if (!m_addGameButton) return 1;
  m_addGameRegistration = RegisterButtonMessage(m_addGameButton, 3, window, message, kPostMessage, true);
  return m_addGameRegistration != 0;
}

int CPointingDevice::UnregisterAddGameButton() {
  if (m_addGameRegistration) UnregisterButtonEvent(m_addGameRegistration);
  m_addGameRegistration = 0;
  return 1;
}

int CPointingDevice::GetResolutionCapability() {
  ULONG answer = 0;
  const QD_STATUS status = QueryCapability("RESOLUTION", answer);
  if (status == QD_SUCCESS) return static_cast<int>(answer);
  return status == static_cast<QD_STATUS>(0x80000001) ? 800 : 0;
}

int CPointingDevice::GetMaxReportRate() {
  ULONG answer = 0;
  if (QueryCapability("REPORT_RATE", answer) == QD_SUCCESS && (answer & 0xF)) return 1000 / static_cast<int>(answer & 0xF);
  return 125;
}

int CPointingDevice::GetReportRate() {
  DeviceRecord<1> record;
  if (Control(QD_GET_MOUSE_REPORT_RATE, &record) != QD_SUCCESS) return 8;
  m_reportRate = record.value[0];
  return m_reportRate;
}

int CPointingDevice::SetReportRate(int rate) {
  m_reportRate = rate;
  DeviceRecord<1> record;
  record.value[0] = rate;
  return Control(QD_SET_MOUSE_REPORT_RATE, &record) == QD_SUCCESS;
}

}  // namespace velmaris
