// The low-battery notice of the wireless gaming mouse: the battery state the
// driver reports, the bookkeeping in the user's registry and the text of
// the notice.
#pragma once

#include <windows.h>

#include "DrvApi.h"
#include "Interfaces.h"

namespace datalib {
class cStringsXML;
}

namespace velmarisii {

// Seconds between two notices of one model, and between periodic checks.
inline constexpr DWORD kBatteryPeriodSeconds = 259200;
inline constexpr UINT_PTR kBatteryTimerId = 10279;

// Registry values of one key, opened for each access.
class CRegistrySettings {
 public:
  CRegistrySettings() = default;
  ~CRegistrySettings() { Reset(); }

  // HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_USERS.
  bool SetRootKey(HKEY root);
  // The key the next accesses use; created when `create`, else it must
  // open. An empty path clears it.
  bool SetKey(const text& path, bool create);
  int ReadInt(const wchar_t* name, int fallback);
  bool WriteInt(const wchar_t* name, int value);
  bool ValueExists(const wchar_t* name);
  void Reset();

 private:
  LONG m_lastError = 0;
  HKEY m_root = HKEY_CURRENT_USER;
  bool m_lazyWrite = true;
  text m_path;
};

// Seconds since 1970 (UTC), cut to 32 bits.
DWORD SecondsNow();

// Whether the device's battery is low, by its power status; `good` tells
// whether it reports a good battery (state 0).
bool BatteryIsLow(QD_DUID duid, bool* good);

// `format` with its first two string placeholders ("%s", "%ls", "%S")
// replaced by `first` and `second`; everything else stays as it is.
text FormatTwoTexts(const text& format, const text& first, const text& second);

// "IDS_BATT_STATUS_MSG" with the mouse's name and "IDS_BATT_LEVEL_CRITICAL".
text BatteryNoticeText(datalib::cStringsXML& strings);

}  // namespace velmarisii
