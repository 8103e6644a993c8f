/*
 * Keeps a list of battery-powered devices and turns each device's power status into icon numbers,
 * texts, a tray tooltip and on-screen messages. A status is read afresh from the device for each
 * question, and its level is matched first against the records loaded from the customization file,
 * then against computed bands. Low-battery warnings are rationed by a counter and a time stamp per
 * model in the user's registry. Messages are built in the shared members m_lines and m_codes,
 * which ShowMessage draws and then empties, so a caller fills them just before that call. Load the
 * configuration after clearing the devices, because clearing drops the level records too.
 */
#include "BatteryMgr.h"

#include <cwctype>
#include <ctime>

#include "HandlerScreenDisplay.h"
#include "Registry.h"

namespace velmaris {

namespace {

constexpr wchar_t kUserKey[] = L"Software\\Tarvello\\Velmaris";
// Stands in m_lastIconIndex for "no record matched"; it lies outside the 0 to 6 that the icon
// tables accept.
constexpr int kNoRecordIndex = 202;

bool ChargingStatus(ULONG status) { return status == 2 || status == 6; }
// Status values the driver may add later read like "on battery".
bool OnBattery(ULONG status) { return status != 0 && status != 2 && status != 3 && status != 4 && status != 6; }

// Works on its own copy, so the caller's text keeps its case; used for comparisons that ignore
// case.
Text Upper(Text text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

// A missing value, or one of another type, reads as 0 just like a stored 0. Where the difference
// matters, ask UserValueExists as well.
DWORD ReadUserDword(const Text& name) {
  DWORD value = 0, bytes = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, kUserKey, name.c_str(), RRF_RT_DWORD, nullptr, &value, &bytes) != ERROR_SUCCESS)
    return 0;
  return value;
}
bool UserValueExists(const Text& name) {
  return RegGetValueW(HKEY_CURRENT_USER, kUserKey, name.c_str(), RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}
// Creates the key on first use. A failure is silent: the value is then simply not kept, and the
// next read gives the old value or 0.
void WriteUserDword(const Text& name, DWORD value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kUserKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}
// Seconds since 1970 cut to 32 bits, so that a stamp fits a REG_DWORD; as an unsigned number this
// lasts until 2106.
DWORD Now() { return static_cast<DWORD>(_time64(nullptr)); }

// The model number in lower-case hex without a prefix, for example 0x2001001 gives "2001001". It
// names the registry values of the warning counter and stamp, so changing the format would orphan
// the stored ones.
Text ModelName(IDevice* device) {
  wchar_t text[16];
  swprintf(text, 16, L"%x", static_cast<unsigned>(device->GetModelId()));
  return text;
}

// The icon is loaded without LR_SHARED, so whoever receives it has to release it with DestroyIcon.
HICON LoadSizedIcon(int number, int size) {
  return static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(number), IMAGE_ICON, size, size, 0));
}

}  // namespace

CDeviceBatteryMgr::~CDeviceBatteryMgr() { ClearDevices(); }

// Without a customization the id itself comes back, so callers get a visible text instead of an
// empty one.
Text CDeviceBatteryMgr::Custom(const wchar_t* id) const {
  return m_customization ? Text(m_customization->LoadStringW(id)) : Text(id);
}

// The manager owns the new entry until RemoveDevice or ClearDevices deletes it. Duplicates are not
// looked for.
void CDeviceBatteryMgr::AddDevice(IDevice* device, DeviceHandle handle, LONG deviceClass, const Text& baseName,
                                  const Text& displayName) {
  m_entries.push_back(new CDeviceBattery{device, handle, deviceClass, baseName, displayName});
}

// Deletes the first entry of this device and returns at once, since erasing invalidates the
// iterator the loop runs on. False means the device was not listed.
bool CDeviceBatteryMgr::RemoveDevice(IDevice* device) {
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    if ((*it)->device == device) {
      delete *it;
      m_entries.erase(it);
      return true;
    }
  return false;
}

void CDeviceBatteryMgr::ClearDevices() {
  for (CDeviceBattery* entry : m_entries) delete entry;
  m_entries.clear();
  // The level records go with the devices; until LoadConfiguration runs again, FindLevelRecord has
  // only its computed bands.
  m_levels.clear();
}

// Fills m_levels with one list of records per number of levels. The window and message are stored
// even when there is no configuration. The result tells whether the set has any child element, not
// whether a usable list was found.
bool CDeviceBatteryMgr::LoadConfiguration(HWND window, UINT message) {
  m_window = window;
  m_message = message;
  COXParserElement* set =
      m_customization ? m_customization->FindElement(L"BatteryStatusInfoSet", nullptr, nullptr, nullptr) : nullptr;
  if (!set) return false;
  bool children = false;
  for (int i = 0; i < set->NumObjects(); ++i) {
    if (set->Object(i)->GetType() != COXParserObject::ELEMENT) continue;
    children = true;
    auto* list = static_cast<COXParserElement*>(set->Object(i));
    const COXAttribute* levels = ornxml::FindAttributeNoCase(list, L"NumLevels");
    // A list is keyed by its number of levels, so one without a positive count could never be
    // looked up.
    if (!levels || levels->GetIntValue() <= 0) continue;
    const ULONG count = static_cast<ULONG>(levels->GetIntValue());
    if (m_levels.count(count)) continue;  // the first list of a count holds
    std::vector<BatteryLevelRecord> records;
    for (int r = 0; r < list->NumObjects(); ++r) {
      if (list->Object(r)->GetType() != COXParserObject::ELEMENT) continue;
      auto* record = static_cast<COXParserElement*>(list->Object(r));
      const COXAttribute* status = ornxml::FindAttributeNoCase(record, L"Status");
      const COXAttribute* text = ornxml::FindAttributeNoCase(record, L"StatusString");
      const COXAttribute* icon = ornxml::FindAttributeNoCase(record, L"IconIndex");
      // The Status attribute holds a battery level here, not a power status: FindLevelRecord
      // compares it with the level. Missing attributes become 0 or an empty text.
      records.push_back({status ? static_cast<ULONG>(status->GetIntValue()) : 0,
                         text ? Text(text->GetStringValue()) : Text(), icon ? icon->GetIntValue() : 0});
    }
    // An empty list is not stored, which leaves its count free for a later list that has records.
    if (!records.empty()) m_levels[count] = std::move(records);
  }
  return children;
}

// Looks for a configured record with exactly this level, then falls back to bands. With 10 levels
// and 10 percent critical, levels 0 and 1 are critical, 2 and 3 low (3.3 cut to 3), 4 to 6 fair, 7
// to 9 good and 10 full. False, with the output untouched, means there are no levels or the level
// is above the count.
bool CDeviceBatteryMgr::FindLevelRecord(ULONG n, ULONG level, ULONG criticalPercent, BatteryLevelRecord& out) const {
  if (auto it = m_levels.find(n); it != m_levels.end()) {
    for (const BatteryLevelRecord& record : it->second)
      if (record.status == level) {
        out = record;
        return true;
      }
  }
  if (n == 0 || level > n) return false;
  // Integer division can give 0, as for 10 percent of 4 levels, so the next line raises the limit
  // to at least 1. The lowest level thus counts as critical on coarse scales too.
  const ULONG critical = n * criticalPercent / 100;
  if ((critical > 1 ? critical : 1) >= level) out = {level, L"IDS_BATT_LEVEL_CRITICAL", 4};
  else if (static_cast<ULONG>(n * 0.33) >= level) out = {level, L"IDS_BATT_LEVEL_LOW", 0};
  else if (static_cast<ULONG>(n * 0.66) >= level) out = {level, L"IDS_BATT_LEVEL_FAIR", 1};
  else out = {level, L"IDS_BATT_LEVEL_GOOD", 2};
  // Tested last so that it overrides the bands: with a single level, level 1 is first taken as
  // critical and then becomes full.
  if (level == n) out = {level, L"IDS_BATT_LEVEL_FULL", 3};
  return true;
}

// The power status outranks the level: charging, charge complete and a missing level are settled
// before the record's index is used. On battery at level 3 of 10, the computed record has index 0
// and gives 198; a full battery has index 3 and gives 1008, the same icon as charge complete.
int CDeviceBatteryMgr::TrayIconNumber(const PowerStatus& s, bool found, int index) {
  static const int kByIndex[] = {198, 204, 201, 1008, 1010, 202, 1007};
  if (ChargingStatus(s.Status)) return 1007;
  if (s.Status == 3) return 1008;
  if ((s.Status == 0 || s.Status == 4) && static_cast<LONG>(s.Level) < 0) return 202;
  return found && index >= 0 && index < 7 ? kByIndex[index] : 198;
}

int CDeviceBatteryMgr::StatusIconNumber(const PowerStatus& s, bool found, int index) {
  static const int kByIndex[] = {212, 215, 213, 1012, 214, 202, 1009};
  if (ChargingStatus(s.Status)) return 1009;
  if (s.Status == 3) return 1012;
  if ((s.Status == 0 || s.Status == 4) && static_cast<LONG>(s.Level) < 0) return 202;
  // The computed bands never give index 2 for two levels, as level 1 is critical and level 2 full,
  // so this case needs a configured record.
  if (found && s.LevelCount == 2 && index == 2) return 1011;
  return found && index >= 0 && index < 7 ? kByIndex[index] : 198;
}

PowerStatus CDeviceBatteryMgr::ReadStatus(IDevice* device) { return device->GetPowerStatus(); }

// Besides choosing the number, this leaves the record's index in m_lastIconIndex, so every call
// for another device replaces it.
int CDeviceBatteryMgr::IconIndexOf(IDevice* device, bool tray) {
  const PowerStatus status = ReadStatus(device);
  BatteryLevelRecord record;
  // Level is unsigned, but a value that is negative as a LONG means that no level is known; such a
  // level must not reach the lookup.
  const bool found = static_cast<LONG>(status.Level) >= 0 &&
                     FindLevelRecord(status.LevelCount, status.Level, status.CriticalPercent, record);
  m_lastIconIndex = found ? record.iconIndex : kNoRecordIndex;
  return tray ? TrayIconNumber(status, found, record.iconIndex) : StatusIconNumber(status, found, record.iconIndex);
}

// Low means running on battery with the level at or below the critical share, at least 1: at 20
// percent of 10 levels, levels 0 to 2 are low. The flag is set for status 0 with a known level and
// is never cleared here, so callers start it at false.
bool CDeviceBatteryMgr::IsBatteryLow(IDevice* device, DeviceHandle handle, bool& unknown) {
  if (!device) device = Find(handle);
  if (!device) return false;
  const PowerStatus status = ReadStatus(device);
  if (static_cast<LONG>(status.Level) < 0) return false;
  if (status.Status == 0) {
    unknown = true;
    return false;
  }
  if (!OnBattery(status.Status)) return false;
  ULONG threshold = status.CriticalPercent * status.LevelCount / 100;
  if (threshold == 0) threshold = 1;
  return status.Level <= threshold;
}

// With load false no icon is made and the result is null, but m_lastIconIndex is still brought up
// to date.
HICON CDeviceBatteryMgr::GetStatusIcon(IDevice* device, DeviceHandle handle, bool load) {
  if (!device) device = Find(handle);
  if (!device) return nullptr;
  const int number = IconIndexOf(device, false);
  return load ? LoadSizedIcon(number, 24) : nullptr;
}

// The device is looked up by handle alone. If it is not found, the status is 1 and the icon and
// text keep what the caller put in. The caller owns the icon.
void CDeviceBatteryMgr::GetBatteryInfo(IDevice*, DeviceHandle handle, HICON& icon, Text& text, int& status) {
  status = 1;
  IDevice* device = Find(handle);
  if (!device) return;
  text = GetBatteryStatusText(device, handle, device->GetDeviceClass(), status, true);
  icon = GetStatusIcon(device, handle, true);
}

HICON CDeviceBatteryMgr::GetTrayIcon(IDevice*, DeviceHandle handle, bool smallIcon) {
  IDevice* device = Find(handle);
  if (!device) return nullptr;
  return LoadSizedIcon(IconIndexOf(device, true), smallIcon ? 24 : 32);
}

// Charging, complete, error and unknown have fixed texts; other statuses take the text of the
// level's record, whose statusString is an id to be resolved by Custom. The status output is not
// written when no device is found, so callers initialize it.
Text CDeviceBatteryMgr::GetBatteryStatusText(IDevice* device, DeviceHandle handle, LONG deviceClass, int& statusOut,
                                             bool advice) {
  if (!device) device = Find(handle);
  if (!device) return Custom(L"IDS_BATT_LEVEL_UNKNOWN");
  const PowerStatus status = ReadStatus(device);
  statusOut = static_cast<int>(status.Status);
  Text text;
  BatteryLevelRecord record;
  switch (status.Status) {
    case 0:
      return Custom(L"IDS_BATT_LEVEL_UNKNOWN");
    case 2:
    case 6:
      return Custom(L"IDS_BATT_CHARGING");
    case 3:
      return Custom(L"IDS_BATT_CHARGE_COMPLETE");
    case 4:
      return Custom(L"IDS_BATT_CHARGE_ERROR");
    default:
      if (static_cast<LONG>(status.Level) < 0 ||
          !FindLevelRecord(status.LevelCount, status.Level, status.CriticalPercent, record))
        return Custom(L"IDS_BATT_LEVEL_UNKNOWN");
      text = Custom(record.statusString.c_str());
      break;
  }
  bool unknown = false;
  // Only the level texts get this far, so the hint to replace or recharge is never added to a
  // charging or unknown text.
  if (advice && IsBatteryLow(device, handle, unknown)) {
    const wchar_t* hint = !device->IsRechargeable() ? L"IDS_BATT_REPLACE"
                          : deviceClass == kPointingDevice ? L"IDS_BATT_RECHARGE_MOUSE"
                                                           : L"IDS_BATT_RECHARGE_KEYBOARD";
    text += L".\n" + Custom(hint);
  }
  return text;
}

int CDeviceBatteryMgr::GetLevelCount(IDevice*, DeviceHandle handle) {
  IDevice* device = Find(handle);
  return device ? static_cast<int>(ReadStatus(device).LevelCount) : 0;
}

// The driver's time counts only while the status is 1 and a level is known; otherwise the answer
// is 0, which ShowDeviceBatteryStatus takes as "no figure to show".
int CDeviceBatteryMgr::GetRemainingSeconds(IDevice* device, DeviceHandle handle) {
  if (!device) device = Find(handle);
  if (!device) return 0;
  const PowerStatus status = ReadStatus(device);
  return status.Status == 1 && static_cast<LONG>(status.Level) >= 0 ? static_cast<int>(status.RemainingTime) : 0;
}

// The share of levels left, cut to a whole number: 3 of 4 gives 75, 1 of 3 gives 33. The zero
// count is refused before the division, and 0 also stands for an unknown level.
int CDeviceBatteryMgr::GetRemainingPercent(IDevice* device, DeviceHandle handle) {
  if (!device) device = Find(handle);
  if (!device) return 0;
  const PowerStatus s = ReadStatus(device);
  const bool counted = s.Status == 1 || s.Status == 2 || s.Status == 3 || s.Status == 6;
  if (!counted || static_cast<LONG>(s.Level) <= 0 || s.LevelCount == 0) return 0;
  return static_cast<int>(static_cast<float>(s.Level) * 100.0f / static_cast<float>(s.LevelCount));
}

// Seconds between two warnings for a model. Without the option it is 259200, which is three days.
int CDeviceBatteryMgr::CheckInterval() {
  int seconds = 0;
  if (m_eventMgr && (m_eventMgr->GetOptionInt(L"BatteryCheckInterval", seconds, false) ||
                     m_eventMgr->GetOptionInt(L"BatteryCheckInterval", seconds, true)))
    return seconds;
  return 259200;
}

void CDeviceBatteryMgr::ShowBatteryWarnings() { WarningPass(m_entries); }

// An unlisted device gives an empty list, for which WarningPass shows nothing.
void CDeviceBatteryMgr::ShowDeviceBatteryWarning(IDevice* device) {
  std::vector<CDeviceBattery*> one;
  for (CDeviceBattery* entry : m_entries)
    if (entry->device == device) one.push_back(entry);
  WarningPass(one);
}

// Warns about each low device at most three times, with at least the interval between two
// warnings, until a reading that is not low sets the counter back. Counter and stamp belong to the
// model, so two devices of one model share them. All labels of a pass go into one message.
void CDeviceBatteryMgr::WarningPass(const std::vector<CDeviceBattery*>& entries) {
  m_lines.clear();
  m_codes.clear();
  int warned = 0;
  const DWORD interval = static_cast<DWORD>(CheckInterval());
  for (CDeviceBattery* entry : entries) {
    bool unknown = false;
    HWND settings = FindWindowW(L"ORNUIMainWndClass", nullptr);
    const Text model = ModelName(entry->device);
    if (IsBatteryLow(entry->device, entry->handle, unknown)) {
      const DWORD count = ReadUserDword(model);
      const Text stampName = model + L"TimeStamp";
      // The existence test keeps a missing stamp from being taken for time 0. The difference is
      // unsigned: if the clock was set back from 1000 to 900 it wraps to a huge number, and the
      // stamp no longer counts as recent.
      const bool recent = UserValueExists(stampName) && Now() - ReadUserDword(stampName) < interval;
      int code = 0;
      if (!recent && count < 3) {
        Text word;
        bool keyboardWord = false;
        if (entry->deviceClass == kPointingDevice) {
          word = Custom(L"IDS_DEVICE_MOUSE");
        } else {
          word = entry->baseName;
          if (entry->deviceClass == kKeyboardDevice && word.empty()) {
            word = Custom(L"IDS_DEVICE_KEYBOARD");
            keyboardWord = true;
          }
        }
        Text label = entry->displayName;
        // The kind of device is added only if the name lacks it in any case: "Travel MOUSE" stays
        // as it is for the word "Mouse". An empty word is found in every name and adds nothing.
        if (Upper(entry->displayName).find(Upper(word)) == Text::npos) label += L" " + word;
        code = entry->deviceClass == kPointingDevice ? 15
               : entry->deviceClass == kKeyboardDevice ? (keyboardWord ? 11 : 6)
                                                       : 0;
        m_lines.push_back(label);
        WriteUserDword(model, count + 1);
        WriteUserDword(stampName, Now());
        ++warned;
      }
      // The settings window is told even when the warning itself was held back; the code is then
      // 0, as for a battery that is not low.
      if (settings) PostMessageW(settings, 0x8D21, code, 0);
    } else {
      if (settings) PostMessageW(settings, 0x8D21, 0, 0);
      // An unknown status says nothing about the charge, so it must not restart the count of
      // warnings.
      if (!unknown) WriteUserDword(model, 0);
    }
  }
  if (warned == 0) {
    m_lines.clear();
    return;
  }
  // The prefix is chosen by the number of warned devices and becomes the first line. ShowMessage
  // gets it as its text as well, only to pass the test for empty text, since the lines are what is
  // drawn.
  const Text prefix = Custom(warned == 1 ? L"IDS_SINGLE_DEVICE_LOWBATTERY_PREFIX" : L"IDS_MULTIPLE_DEVICE_LOWBATTERY_PREFIX");
  m_lines.insert(m_lines.begin(), prefix);
  ShowMessage(prefix, true, L"battery_poor.png");
}

// Draws m_lines, or the text alone when there are none. Every way out runs done, so that no line
// is left over for the next message. With readSetting the option is read into m_showSetting;
// without it the value from the last such read decides, but a missing or empty option shows the
// message in both cases.
void CDeviceBatteryMgr::ShowMessage(const Text& text, bool readSetting, const Text& image) {
  auto done = [this] {
    m_lines.clear();
    m_codes.clear();
  };
  if (text.empty()) return done();
  Text setting;
  if (!m_eventMgr->GetOptionText(L"ShowBatteryStatusSettings", setting, false) || setting.empty()) {
    // an empty setting shows
  } else if (readSetting) {
    m_showSetting = _wtoi(setting.c_str()) != 0;
    if (!m_showSetting) return done();
  } else if (!m_showSetting) {
    return done();
  }
  IMacro* macro = m_eventMgr->CreateMacro(L"OnScreenDisplay");
  auto* display = macro ? dynamic_cast<IHandlerScreenDisplay*>(macro) : nullptr;
  if (display) {
    int autoOff = 6000;
    display->SetAutoOffMS(autoOff);
    display->SetImageFile(image);
    display->SetOsdModel(1);
    if (m_lines.empty()) {
      display->AddLine(text, 0);
    } else {
      for (size_t i = 0; i < m_lines.size(); ++i) {
        int size = 30;
        display->SetFontSize(size);
        display->AddLine(m_lines[i], i < m_codes.size() ? m_codes[i] : 0);
      }
    }
    display->ShowWithHost(nullptr, m_eventMgr);
  }
  // The macro is released even if it turned out not to be a screen display.
  if (macro) macro->Release();
  done();
}

void CDeviceBatteryMgr::ShowDeviceBatteryStatus(IDevice*, DeviceHandle handle) {
  IDevice* device = Find(handle);
  if (!device) return;
  const LONG deviceClass = device->GetDeviceClass();
  const Text prefix = deviceClass == kPointingDevice   ? Custom(L"IDS_MOUSE_BATTERY_LEVEL_PREFIX")
                      : deviceClass == kKeyboardDevice ? Custom(L"IDS_KEYBOARD_BATTERY_LEVEL_PREFIX")
                                                       : Text();
  int status = 0;
  // ShowMessage draws this text only while m_lines is empty, which holds because each earlier
  // message or warning pass cleared it.
  Text text = prefix + L" " + GetBatteryStatusText(device, handle, deviceClass, status, true);
  if (device->HasBatteryMileage()) {
    wchar_t figure[32] = {};
    Text unit;
    const LONG mode = device->GetUserBatteryMode();
    bool nonzero = false;
    if (mode == 1) {
      const int percent = GetRemainingPercent(device, handle);
      swprintf(figure, 32, L"%d", percent);
      unit = Custom(L"IDS_BATTMILEAGEIN_PERCENT");
      nonzero = percent != 0;
    } else {
      const double days = GetRemainingSeconds(device, handle) / 86400.0;
      // More than one day is rounded to whole days, less keeps a decimal: 276480 seconds are 3.2
      // days and show as 3, 43200 seconds show as 0.5.
      swprintf(figure, 32, days > 1.0 ? L"%2.0f" : L"%2.1f", days);
      if (mode == 0) unit = Custom(L"IDS_BATTMILEAGEIN_DAYS");
      nonzero = days != 0.0;
    }
    if (nonzero) text += L"\n\n" + Custom(L"IDS_BATTMILEAGE_REMAIN_PREFIX") + L"  " + figure + L"  " + unit;
  }
  ShowMessage(text, true, Text());
}

void CDeviceBatteryMgr::ShowBatteryStatusList(const DeviceHandleList& handles) {
  m_lines.clear();
  m_codes.clear();
  for (DeviceHandle handle : handles)
    if (IDevice* device = Find(handle)) {
      m_lines.push_back(device->GetDisplayName());
      m_codes.push_back(GetLastIconIndex());
    }
  if (m_lines.empty()) return;
  // A copy, because ShowMessage takes a reference and clears m_lines before it returns.
  const Text first = m_lines.front();
  ShowMessage(first, false, Text());
}

// Starts from the topmost parent of the handle, which must be a named receiver, and gathers the
// mice and keyboards of all receivers with that name into one list.
void CDeviceBatteryMgr::ShowReceiverBatteryStatus(DeviceHandle handle) {
  IDevice* root = m_eventMgr->GetRootParentDevice(handle);
  if (!root || root->GetDeviceClass() != kReceiverDevice || root->GetName().empty()) return;
  DeviceHandleList receivers, children;
  m_eventMgr->CollectReceiverHandlesByName(root->GetName(), receivers);
  for (DeviceHandle receiver : receivers) {
    DeviceHandleList some;
    m_eventMgr->CollectChildHandles(receiver, some);
    for (DeviceHandle child : some)
      if (IDevice* device = Find(child))
        if (device->GetDeviceClass() == kPointingDevice || device->GetDeviceClass() == kKeyboardDevice)
          children.push_back(child);
  }
  if (!children.empty()) ShowBatteryStatusList(children);
}

// Builds lines for the devices, then for the lock keys that are on, within 128 characters. A line
// that does not fit ends the tooltip there, so it is never cut inside a line. The length never
// passes the limit, which keeps the unsigned subtractions from wrapping. If nothing was added, the
// general tooltip text is used.
Text CDeviceBatteryMgr::BuildTrayTooltip() {
  constexpr size_t kLimit = 128;
  Text tip;
  auto finish = [&] { return tip.empty() ? Custom(L"IDS_TRAYICON_TOOLTIP") : tip; };
  const Text unknownText = Custom(L"IDS_BATT_LEVEL_UNKNOWN");
  for (CDeviceBattery* entry : m_entries) {
    IDevice* device = Find(entry->handle);
    if (!device) continue;
    int status = 0;
    const Text level = GetBatteryStatusText(device, entry->handle, entry->deviceClass, status, false);
    // The unknown state is recognized by its text, so a level text equal to it would be left out
    // as well.
    if (_wcsicmp(level.c_str(), unknownText.c_str()) == 0) continue;
    Text line = entry->displayName;
    if (line.find(entry->baseName) == Text::npos) line += L" " + entry->baseName;
    line += L" " + Custom(L"IDS_BATT_BATTERY") + L": " + level + L"\n";
    if (line.size() > kLimit - tip.size()) return finish();
    if (!device->HasBattery()) continue;
    // Pointing devices go in front and keyboards at the end, whatever order they were added in;
    // other classes are not listed.
    if (entry->deviceClass == kPointingDevice) tip = line + tip;
    else if (entry->deviceClass == kKeyboardDevice) tip += line;
  }
  const Text on = Custom(L"IDS_LOCK_ON");
  const struct {
    int key;
    const wchar_t* id;
  } keys[] = {{VK_CAPITAL, L"IDS_LOCK_CAPS"}, {VK_SCROLL, L"IDS_LOCK_SCROLL"}, {VK_NUMLOCK, L"IDS_LOCK_NUM"}};
  for (const auto& k : keys) {
    const Text name = Custom(k.id);
    // The 4 covers the colon, the space and the line feed, with one to spare.
    if (kLimit - tip.size() < name.size() + on.size() + 4) return finish();
    // The low bit of GetKeyState is the toggle state; the high bit would tell whether the key is
    // held down.
    if (GetKeyState(k.key) & 1) {
      tip += name + L": " + on;
      if (k.key != VK_NUMLOCK) tip += L"\n";
    }
  }
  return finish();
}

}  // namespace velmaris
