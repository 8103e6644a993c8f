// A registry key saved whole (subkeys, values, types) when the guard is
// made and put back exactly when it goes: the key is removed when it did
// not exist. For tests that register classes over what the system holds.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace zephtest {

class RegKeyTreeGuard {
 public:
  RegKeyTreeGuard(HKEY root, const std::wstring& path);
  ~RegKeyTreeGuard();
  RegKeyTreeGuard(const RegKeyTreeGuard&) = delete;
  RegKeyTreeGuard& operator=(const RegKeyTreeGuard&) = delete;

  bool Existed() const;
  struct Node;  // the saved key, opaque

 private:
  HKEY root_;
  std::wstring path_;
  std::unique_ptr<Node> saved_;
};

// The program id names the class (HKEY_CLASSES_ROOT "<progId>\CLSID"), as
// an installed automation server's does, until the guard goes; null when
// the key cannot be written.
std::unique_ptr<RegKeyTreeGuard> RegisterProgId(const wchar_t* progId, const wchar_t* classId);

}  // namespace zephtest
