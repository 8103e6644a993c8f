#include "UpdaterLaunch.h"

#include <shellapi.h>

#include <algorithm>
#include <cwctype>
#include <string>

#include "ForegroundServices.h"
#include "PathUtil.h"

namespace velmarisii {

bool UpdaterSetting(const wchar_t* name, std::wstring& value) {
  datalib::CRegKey key;
  value.clear();
  return key.Open(HKEY_LOCAL_MACHINE, kUpdaterKey, true) == ERROR_SUCCESS && key.GetString(name, value) == 0;
}

std::wstring UpdaterLanguageText(const std::wstring& language) {
  std::wstring lower = language;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return static_cast<wchar_t>(towlower(c)); });
  return L" /lang:" + lower;
}

std::wstring UpdaterProductsText(const std::wstring& hit, const std::vector<std::wstring>& models) {
  if (models.empty()) return {};
  std::wstring products = L" /qs:hit=" + hit;
  int n = 0;
  for (const std::wstring& model : models) products += L"&hcd" + std::to_wstring(++n) + L"=" + model;
  return products;
}

std::wstring UpdaterConfigText(bool hasConfigFolder, const std::wstring& configFolder) {
  std::wstring config = L" /conffile=";
  if (hasConfigFolder) config += configFolder + L"\\" + kUpdaterConfigFile;
  return config;
}

bool ShellOpen(const std::wstring& file, const std::wstring& parameters, HWND window, bool restoreForeground) {
  SHELLEXECUTEINFOW request = {sizeof request};
  // A start that fails shows no box of the shell's (it would hold the
  // calling thread); it is logged to the debugger instead.
  request.fMask = SEE_MASK_FLAG_NO_UI;
  request.lpVerb = L"open";
  request.lpFile = file.c_str();
  request.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  request.hwnd = window;
  request.nShow = SW_SHOWNORMAL;
  datalib::ForegroundAttentionGrabber grabber;
  HWND before = GetForegroundWindow();
  SetForegroundWindow(GetDesktopWindow());
  const bool started = ShellExecuteExW(&request) != FALSE;
  if (!started) {
    const DWORD error = GetLastError();
    const std::wstring line = L"ShellOpen: " + file + L" could not be started, error " + std::to_wstring(error) + L"\n";
    OutputDebugStringW(line.c_str());
  }
  if (restoreForeground && before) SetForegroundWindow(before);
  return started;
}

}  // namespace velmarisii
