// Where the installation's files are: the settings file named in the
// registry, its folder and language values, and the per-user devices folder.
#pragma once

#include <string>

namespace datalib {

inline constexpr wchar_t kInstallKey[] = L"SOFTWARE\\Tarvello\\VERIDE5";
inline constexpr wchar_t kIniLocationValue[] = L"IniLocation";

// Full path of the installation settings file; empty while the registry
// value cannot be read (asked again on the next call).
std::wstring GetIniLocation();
// A value of section "Paths"; empty without a settings file or key.
std::wstring GetPathSetting(const std::wstring& key);
// A value of section "General"; "enu" without a settings file path.
std::wstring GetGeneralSetting(const std::wstring& key);
// local application data\TarvShrd\Velmaris II\Devices\ (made on first use),
// or empty when the shell has no local application data folder.
std::wstring GetUserDevicesFolder();

}  // namespace datalib
