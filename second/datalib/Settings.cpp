#include "Settings.h"

#include <windows.h>
#include <shlobj.h>

#include <mutex>

namespace datalib {

namespace {

// A process-wide value filled on its first successful computation.
class Remembered {
 public:
  template <typename Compute>
  std::wstring Get(Compute compute) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!value_.empty()) return value_;
    }
    std::wstring found = compute();
    if (found.empty()) return found;
    std::lock_guard<std::mutex> lock(mutex_);
    if (value_.empty()) value_ = found;
    return value_;
  }

 private:
  std::mutex mutex_;
  std::wstring value_;
};

Remembered g_iniLocation;
Remembered g_userDevices;

std::wstring ReadIniValue(const wchar_t* section, const std::wstring& key, const std::wstring& file) {
  wchar_t buf[512] = {};
  GetPrivateProfileStringW(section, key.c_str(), L"", buf, 512, file.c_str());
  return buf;
}

}  // namespace

std::wstring GetIniLocation() {
  return g_iniLocation.Get([] {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::wstring();
    BYTE buf[1025];
    DWORD size = sizeof(buf);
    LONG rc = RegQueryValueExW(key, kIniLocationValue, nullptr, nullptr, buf, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return std::wstring();
    // The text ends at the value's data, or at an earlier terminator: a value
    // stored without its NUL must not be read past its end.
    std::wstring text(reinterpret_cast<const wchar_t*>(buf), size / sizeof(wchar_t));
    size_t nul = text.find(L'\0');
    if (nul != std::wstring::npos) text.resize(nul);
    return text;
  });
}

std::wstring GetPathSetting(const std::wstring& key) {
  std::wstring ini = GetIniLocation();
  if (ini.empty()) return std::wstring();
  return ReadIniValue(L"Paths", key, ini);
}

std::wstring GetGeneralSetting(const std::wstring& key) {
  std::wstring ini = GetIniLocation();
  if (ini.empty()) return L"enu";
  return ReadIniValue(L"General", key, ini);
}

std::wstring GetUserDevicesFolder() {
  return g_userDevices.Get([] {
    wchar_t local[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, local)))
      return std::wstring();
    std::wstring folder = local;
    for (const wchar_t* part : {L"\\TarvShrd\\", L"Velmaris II\\", L"Devices\\"}) {
      folder += part;
      CreateDirectoryW(folder.c_str(), nullptr);
    }
    return folder;
  });
}

}  // namespace datalib
