// Where the module's protocol 2.0 probe leaves its files in a test prefix:
// the common application-data folder's cache folder and model file.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "DrvSettings.h"
#include "TestSupport.h"

namespace xpptest {

inline std::string DataFolder(const char* sub) {
  char path[MAX_PATH] = {};
  SHGetSpecialFolderPathA(nullptr, path, CSIDL_COMMON_APPDATA, TRUE);
  return std::string(path) + sub;
}
inline std::string CacheFolder() { return DataFolder(ZEPH_CACHE_FOLDER); }
inline std::string ModelFile() { return DataFolder(ZEPH_DEVICES_FOLDER) + "\\XPP20Device.ini"; }
inline std::string ReadFile(const std::string& path) { return zephtest::ReadFileBytes(zephtest::Widen(path)); }
// Every file of the driver's data folders gone.
inline void RemoveDataFolders() { zephtest::RemoveTree(zephtest::Widen(DataFolder("\\Tarvello\\ZEPH\\"))); }

}  // namespace xpptest
