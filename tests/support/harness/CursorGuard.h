// The prefix's pointer settings and the driver layer's copies of them, put
// back when the object goes: the live system values (speed, acceleration,
// button swap, wheel lines), the profile values the system writes for them,
// the user's saved cursor settings with "MouseSettingsCleared", and the
// control panel's snapshot key (removed again when it was not there).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace zephtest {

// The system's pointer settings as SystemParametersInfo gives them.
struct SystemCursor {
  int speed = 0;
  int mouse[3] = {};  // first threshold, second threshold, acceleration
  BOOL swapped = FALSE;
  UINT lines = 0;

  static SystemCursor Read() {
    SystemCursor s;
    SystemParametersInfoA(SPI_GETMOUSESPEED, 0, &s.speed, 0);
    SystemParametersInfoA(SPI_GETMOUSE, 0, s.mouse, 0);
    SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &s.lines, 0);
    s.swapped = GetSystemMetrics(SM_SWAPBUTTON) ? TRUE : FALSE;
    return s;
  }
  // Sets them all; 0 for flags leaves the profile alone.
  bool Write(UINT flags = 0) const {
    int m[3] = {mouse[0], mouse[1], mouse[2]};
    return SystemParametersInfoA(SPI_SETMOUSESPEED, speed, reinterpret_cast<void*>(static_cast<INT_PTR>(speed)), flags) &&
           SystemParametersInfoA(SPI_SETMOUSE, 0, m, flags) &&
           SystemParametersInfoA(SPI_SETMOUSEBUTTONSWAP, swapped, nullptr, flags) &&
           SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, lines, nullptr, flags);
  }
  bool operator==(const SystemCursor& o) const {
    return speed == o.speed && mouse[0] == o.mouse[0] && mouse[1] == o.mouse[1] && mouse[2] == o.mouse[2] &&
           (swapped != 0) == (o.swapped != 0) && lines == o.lines;
  }
  std::string Text() const {
    return "speed " + std::to_string(speed) + " mouse (" + std::to_string(mouse[0]) + "," + std::to_string(mouse[1]) +
           "," + std::to_string(mouse[2]) + ") swapped " + std::to_string(swapped != 0) + " lines " +
           std::to_string(lines);
  }
};

// Settings of a test user: all but neutral, and the seven values the driver
// layer saves for them.
inline SystemCursor MakeCursor(int speed, int threshold1, int threshold2, int acceleration, BOOL swapped, UINT lines) {
  SystemCursor s;
  s.speed = speed;
  s.mouse[0] = threshold1;
  s.mouse[1] = threshold2;
  s.mouse[2] = acceleration;
  s.swapped = swapped;
  s.lines = lines;
  return s;
}
inline const SystemCursor kUserCursor = MakeCursor(7, 2, 5, 1, TRUE, 5);
inline const std::vector<DWORD> kUserCursorValues = {7, 1, 2, 5, 5, 3, 1};
// The neutral settings of the driver layer; the wheel lines stay the user's.
inline SystemCursor NeutralCursor(UINT lines) { return MakeCursor(10, 0, 0, 0, FALSE, lines); }

inline constexpr wchar_t kCursorZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";
inline constexpr wchar_t kCursorSnapshotKey[] = L"SOFTWARE\\Tarvello\\ZEPH\\LastMouseCPLInteraction";
// The seven values of a saved snapshot, in the order the driver layer writes them.
inline const wchar_t* const kCursorValueNames[] = {L"MouseSensitivity",    L"MouseSpeed",
                                                   L"MouseThreshold1",     L"MouseThreshold2",
                                                   L"MouseVerticalScroll", L"MouseHorizontalScroll",
                                                   L"MouseButtonSwapping"};

class CursorGuard {
 public:
  CursorGuard() : saved_(SystemCursor::Read()) {
    HKEY key;
    snapshotExisted_ = RegOpenKeyExW(HKEY_CURRENT_USER, kCursorSnapshotKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (snapshotExisted_) RegCloseKey(key);
    for (const wchar_t* root : {kCursorZephKey, kCursorSnapshotKey}) {
      for (const wchar_t* name : kCursorValueNames) Guard(root, name);
      Guard(root, L"MouseSettingsCleared");
    }
    for (const wchar_t* name : {L"MouseSensitivity", L"MouseSpeed", L"MouseThreshold1", L"MouseThreshold2",
                                L"SwapMouseButtons"})
      Guard(L"Control Panel\\Mouse", name);
    Guard(L"Control Panel\\Desktop", L"WheelScrollLines");
  }
  ~CursorGuard() {
    saved_.Write();
    guards_.clear();
    if (!snapshotExisted_) RegDeleteKeyW(HKEY_CURRENT_USER, kCursorSnapshotKey);
  }
  CursorGuard(const CursorGuard&) = delete;
  CursorGuard& operator=(const CursorGuard&) = delete;

  const SystemCursor& Saved() const { return saved_; }

 private:
  void Guard(const wchar_t* key, const wchar_t* name) {
    guards_.push_back(std::make_unique<RegValueGuard>(HKEY_CURRENT_USER, key, name));
  }

  SystemCursor saved_;
  bool snapshotExisted_ = false;
  std::vector<std::unique_ptr<RegValueGuard>> guards_;
};

// A DWORD value under the current user; 0xFFFF'FFFF when it is missing.
inline DWORD UserDword(const wchar_t* key, const wchar_t* name) {
  DWORD value = 0, size = sizeof value;
  return RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS
             ? value
             : 0xFFFFFFFFu;
}

// Writes the seven values (and, unless it is ~0, the flag) under a user key.
inline bool WriteCursorValues(const wchar_t* keyName, const std::vector<DWORD>& values, DWORD cleared = ~0u) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyName, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  bool ok = true;
  for (size_t i = 0; i < values.size() && i < std::size(kCursorValueNames); ++i)
    ok = ok && RegSetValueExW(key, kCursorValueNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]),
                              sizeof(DWORD)) == ERROR_SUCCESS;
  if (cleared != ~0u)
    ok = ok && RegSetValueExW(key, L"MouseSettingsCleared", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&cleared),
                              sizeof cleared) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// The seven values of a user key, 0xFFFF'FFFF for each missing one.
inline std::vector<DWORD> ReadCursorValues(const wchar_t* keyName) {
  std::vector<DWORD> out;
  for (const wchar_t* name : kCursorValueNames) out.push_back(UserDword(keyName, name));
  return out;
}

}  // namespace zephtest
