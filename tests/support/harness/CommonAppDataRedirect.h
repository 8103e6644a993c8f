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
  // Makes the devices folder and the two folders above it.
  bool CreateDevicesFolder() const {
    for (const std::wstring& level : {root_ + L"\\Tarvello", root_ + L"\\Tarvello\\ZEPH", DevicesFolder()})
      if (!CreateDirectoryW(level.c_str(), nullptr)) return false;
    return true;
  }
  // A model file of the devices folder replaced whole, as an installer or a
  // probing module writes it: a file-name change in the folder.
  bool WriteModelFile(const std::wstring& name, const std::string& text) const {
    const std::wstring file = DevicesFolder() + L"\\" + name;
    const std::wstring next = file + L".new";
    HANDLE h = CreateFileW(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(h);
    return ok && MoveFileExW(next.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
  }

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
