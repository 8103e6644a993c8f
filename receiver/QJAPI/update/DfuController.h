// The firmware-update controller as far as the exports reach it: it starts
// no update yet (Start answers 3), is never busy and its re-check does
// nothing; it keeps the selection rule and the firmware folder.
#pragma once

#include <windows.h>

#include <string>

#include "QJAPI.h"
#include "Repository.h"
#include "Singleton.h"

namespace qj {

class CDFUController : public Singleton<CDFUController> {
 public:
  bool IsBusy() const { return false; }
  void ReCheck() {}
  void SignalEvent(int event) {}
  void SetRule(int rule) {
    rule_ = rule;
    SetDefaultRule(rule);
  }
  int Rule() const { return rule_; }
  QJSTATUS Start(QJ_HANDLE device, int operation, uint32_t argument, const wchar_t* file) { return QJ_NOT_SUPPORTED; }
  // "DFUBinaryPath", read once.
  const std::wstring& FirmwareFolder() const { return folder_; }

 private:
  friend class Singleton<CDFUController>;
  CDFUController();
  int rule_ = 0;
  std::wstring folder_;
};

}  // namespace qj
