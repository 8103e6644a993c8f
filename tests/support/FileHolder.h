// Another program that has a file open while a test saves it: started with
// the sharing it allows, it keeps the file open until it is let go (or the
// object goes).
#pragma once

#include <windows.h>

#include <string>

#include "TestSupport.h"

namespace zephtest {

class FileHolder {
 public:
  FileHolder() = default;
  ~FileHolder() { Release(); }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  // Opens the file for reading in zephfileholder.exe with this sharing;
  // true once it is open there.
  bool Hold(const std::wstring& path, DWORD share);
  // Lets go of the file and waits for the holder's end.
  void Release();

 private:
  ChildProcess process_;
  HANDLE held_ = nullptr, release_ = nullptr;
};

// The sharings another program commonly opens a file with: a reader that
// lets others read and write (the C library's), and one that also lets the
// file be deleted or renamed.
inline constexpr DWORD kReaderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
inline constexpr DWORD kReaderSharingWithDelete = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace zephtest
