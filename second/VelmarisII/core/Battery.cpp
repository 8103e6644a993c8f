/*
 * Judges the mouse's battery from the driver's power status, puts together the notice text and
 * keeps integers in the registry. BatteryIsLow compares the reported level with a threshold, while
 * BatteryNoticeText fills a localized format through FormatTwoTexts. The registry class stores
 * just a root and a path: its accesses open the key and close it again before returning, so no
 * handle outlives a call. SetRootKey and SetKey therefore come before the reads and writes that
 * depend on them.
 */
#include "Battery.h"

#include <algorithm>
#include <ctime>
#include <cwctype>

#include "QdFunctions.h"
#include "StringsXml.h"

namespace velmarisii {

namespace {

// The power status as the driver gives it to newer clients.
struct tPowerStatus {
  ULONG size;
  LONG state;
  ULONG fullScale;
  LONG level;
  ULONG raw;
  ULONG lowPercent;
  ULONG mileage;
};
// Seven 4-byte fields without padding. The size also goes to the driver in the first field, so a
// changed layout has to fail here rather than at run time.
static_assert(sizeof(tPowerStatus) == 28);

text Lower(text t) {
  std::transform(t.begin(), t.end(), t.begin(), [](wchar_t c) { return static_cast<wchar_t>(towlower(c)); });
  return t;
}

}  // namespace

bool CRegistrySettings::SetRootKey(HKEY root) {
  if (root != HKEY_CLASSES_ROOT && root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE && root != HKEY_USERS)
    return false;
  m_root = root;
  return true;
}

bool CRegistrySettings::SetKey(const text& path, bool create) {
  // An empty path succeeds without touching the registry; later accesses then open the root key
  // itself.
  if (path.empty()) {
    m_path.clear();
    return true;
  }
  HKEY key = nullptr;
  if (create) {
    if (RegCreateKeyExW(m_root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return false;
  } else {
    // Only proves that the key exists and can be read. A key without write access passes here, and
    // WriteInt then returns false.
    m_lastError = RegOpenKeyExW(m_root, path.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (m_lastError != ERROR_SUCCESS) return false;
  }
  RegCloseKey(key);
  // Stored only after success, so a failed call leaves the former path in use.
  m_path = path;
  return true;
}

int CRegistrySettings::ReadInt(const wchar_t* name, int fallback) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(m_root, m_path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return fallback;
  DWORD value = 0, size = sizeof value, type = 0;
  const LONG read = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // A value that is not exactly 4 bytes long gives the fallback, as does a missing one.
  return read == ERROR_SUCCESS && size == sizeof value ? static_cast<int>(value) : fallback;
}

bool CRegistrySettings::WriteInt(const wchar_t* name, int value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(m_root, m_path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
  const DWORD stored = static_cast<DWORD>(value);
  const bool written =
      RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof stored) == ERROR_SUCCESS;
  // With lazy writing the system saves the change in its own time; RegFlushKey waits until it is
  // on disk.
  if (!m_lazyWrite) RegFlushKey(key);
  RegCloseKey(key);
  return written;
}

bool CRegistrySettings::ValueExists(const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(m_root, m_path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  const bool exists = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return exists;
}

void CRegistrySettings::Reset() {
  m_path.clear();
  m_root = HKEY_CURRENT_USER;
  m_lazyWrite = true;
}

DWORD SecondsNow() { return static_cast<DWORD>(std::time(nullptr)); }

bool BatteryIsLow(QD_DUID duid, bool* good) {
  *good = false;
  tPowerStatus status = {sizeof status};
  if (PQD_DeviceControl(duid, QD_GET_POWER_STATUS, &status) != QD_SUCCESS) return false;
  // State 0 is a good battery whatever the level says.
  *good = status.state == 0;
  // A negative level is never low, yet `good` has already been set from the state by then.
  if (status.level < 0) return false;
  // Whole-number division: 15 percent of a scale of 100 gives 15, but 10 percent of a scale of 4
  // gives 0. The default case raises that 0 to 1, so levels 0 and 1 count as low there.
  ULONG threshold = status.lowPercent * status.fullScale / 100;
  switch (status.state) {
    case 0:
      return false;
    case 2:
    case 3:
    case 4:
    case 6:
      return false;
    default:
      if (threshold == 0) threshold = 1;
      return static_cast<ULONG>(status.level) <= threshold;
  }
}

text FormatTwoTexts(const text& format, const text& first, const text& second) {
  text out;
  int used = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    // After two replacements any further placeholder is copied as plain text. Inserted texts go
    // straight to `out` and are not scanned, so a percent sign in the mouse's name stays as it is.
    if (format[i] == L'%' && used < 2) {
      size_t length = 0;
      if (format.compare(i, 2, L"%s") == 0 || format.compare(i, 2, L"%S") == 0)
        length = 2;
      else if (format.compare(i, 3, L"%ls") == 0)
        length = 3;
      if (length) {
        out += used++ == 0 ? first : second;
        // The loop's own increment takes the last step: for "%ls" this adds 2 and the loop 1.
        i += length - 1;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

text BatteryNoticeText(datalib::cStringsXML& strings) {
  text name = L"Wireless Gaming Mouse QK300";
  text mouse, level, format;
  strings.GetString(L"IDS_DEVICE_MOUSE", mouse);
  // Adds the localized word for a mouse only if the name lacks it in any case: "MOUSE" adds
  // nothing, "Maus" is appended. An empty string is found in every text, so it adds nothing
  // either.
  if (Lower(name).find(Lower(mouse)) == text::npos) name += L" " + mouse;
  strings.GetString(L"IDS_BATT_LEVEL_CRITICAL", level);
  strings.GetString(L"IDS_BATT_STATUS_MSG", format);
  return FormatTwoTexts(format, name, level);
}

}  // namespace velmarisii
