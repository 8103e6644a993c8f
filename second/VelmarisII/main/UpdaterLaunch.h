// What both settings-line programs need to start the maker's outside
// updater: its registry settings, the pieces of its command line and the
// shell start.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace velmarisii {

inline constexpr wchar_t kUpdaterKey[] = L"SOFTWARE\\Tarvello\\VM6\\";
inline constexpr wchar_t kUpdaterFolder[] = L"QXInstallLocation";
inline constexpr wchar_t kUpdaterConfig[] = L"QXConfigPath";
inline constexpr wchar_t kUpdaterProgram[] = L"ZEZudoz.exe";
inline constexpr wchar_t kUpdaterConfigFile[] = L"QxProduct.VMP.xml";

// A value of the updater's key (HKLM, read-only); false when it is missing.
bool UpdaterSetting(const wchar_t* name, std::wstring& value);

// " /lang:" with the language in lower case.
std::wstring UpdaterLanguageText(const std::wstring& language);
// " /qs:hit=<hit>" and "&hcd<n>=<model>" per model, numbered from 1; empty
// without models.
std::wstring UpdaterProductsText(const std::wstring& hit, const std::vector<std::wstring>& models);
// " /conffile=" and the configuration file of the folder (nothing after
// the prefix without one).
std::wstring UpdaterConfigText(bool hasConfigFolder, const std::wstring& configFolder);

// Opens a file through the shell with this process allowed the foreground
// meanwhile, the desktop window made the foreground window first; the
// window in front before comes back when `restoreForeground` is set.
bool ShellOpen(const std::wstring& file, const std::wstring& parameters, HWND window, bool restoreForeground);

}  // namespace velmarisii
