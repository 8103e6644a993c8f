// Points the machine's common application-data folder, and with it the
// driver layer's devices folder, at a fresh temporary folder for the life of
// the object, so that tests never touch the real one. The shell reads the
// folder from "User Shell Folders" and keeps a copy in "Shell Folders": both
// values are put back at the end. Processes started meanwhile see the
// temporary folder too.
#pragma once

#include <windows.h>

#include <string>

#include "TestSupport.h"

namespace zephtest {

class CommonAppDataRedirect {
 public:
  CommonAppDataRedirect() {
    root_ = dir_.Path().substr(0, dir_.Path().size() - 1);  // without the trailing backslash
    ok_ = userFolders_.SetString(root_);
  }
  bool ok() const { return ok_; }
  // The common folder and the devices folder below it, without a trailing
  // backslash, as the driver layer names them.
  const std::wstring& Root() const { return root_; }
  std::wstring DevicesFolder() const { return root_ + L"\\Tarvello\\ZEPH\\Devices"; }

 private:
  static constexpr wchar_t kExplorer[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\";
  static constexpr wchar_t kValue[] = L"Common AppData";
  RegValueGuard userFolders_{HKEY_LOCAL_MACHINE, (std::wstring(kExplorer) + L"User Shell Folders").c_str(), kValue};
  RegValueGuard shellFolders_{HKEY_LOCAL_MACHINE, (std::wstring(kExplorer) + L"Shell Folders").c_str(), kValue};
  TempDir dir_;
  std::wstring root_;
  bool ok_ = false;
};

}  // namespace zephtest
