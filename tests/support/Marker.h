// The marker program (testbin\zephmarker.exe) seen from a test: each
// expectation gives it a record file of its own (through the environment,
// which the programs a test starts inherit) and ends the marker by its
// process id.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "RegTree.h"
#include "TestSupport.h"

namespace zephtest {

class MarkerRun {
 public:
  MarkerRun();
  ~MarkerRun();
  MarkerRun(const MarkerRun&) = delete;
  MarkerRun& operator=(const MarkerRun&) = delete;

  static std::wstring Program();  // full path of the marker in testbin
  // Waits for the record; false when none came.
  bool Wait(DWORD timeoutMs = kLongWaitMs);
  std::string Get(const char* key) const;
  std::wstring GetW(const char* key) const { return Widen(Get(key)); }
  DWORD Pid() const;
  HWND Window() const;

 private:
  TempDir dir_;
  std::wstring path_;
  std::wstring savedEnv_;
  bool hadEnv_ = false;
  std::map<std::string, std::string> values_;
};

// A URL scheme under HKEY_CLASSES_ROOT whose addresses start the marker
// with the address as its one argument ("%1" quoted); the key is put back
// as it was at the end.
class MarkerUrlScheme {
 public:
  explicit MarkerUrlScheme(const wchar_t* name);
  bool Ok() const { return ok_; }

 private:
  RegKeyTreeGuard guard_;
  bool ok_ = false;
};

}  // namespace zephtest
