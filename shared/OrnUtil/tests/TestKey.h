// Registry keys a test makes for the code under test: a key with its
// unnamed value, removed again at the end of the test.
#pragma once

#include <windows.h>

#include <string>

namespace zephtest {

class TestKey {
 public:
  // view: 0, or KEY_WOW64_32KEY for the 32-bit view.
  TestKey(HKEY root, const std::wstring& path, const std::wstring& value, REGSAM view = 0)
      : root_(root), path_(path), view_(view) {
    HKEY key = nullptr;
    ok_ = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &key, nullptr) ==
          ERROR_SUCCESS;
    if (ok_) {
      ok_ = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
      RegCloseKey(key);
    }
  }
  ~TestKey() { RegDeleteKeyExW(root_, path_.c_str(), view_, 0); }
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;
  bool ok() const { return ok_; }

 private:
  HKEY root_;
  std::wstring path_;
  REGSAM view_;
  bool ok_ = false;
};

}  // namespace zephtest
