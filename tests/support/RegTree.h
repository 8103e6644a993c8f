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

// A program id under HKEY_CLASSES_ROOT naming a class ("{...}"); the key is
// put back as it was at the end.
class ProgIdRegistration {
 public:
  ProgIdRegistration(const wchar_t* progId, const wchar_t* classId);
  bool Ok() const { return ok_; }

 private:
  RegKeyTreeGuard guard_;
  bool ok_ = false;
};

}  // namespace zephtest
