// The fake communication manager (zephfakeqcm.dll) seen from a test: both
// classes registered under HKEY_CLASSES_ROOT while the object lives, the
// script they read, the lines they log and the events they fire.
//
// Script lines, fields separated by tabs:
//   app <name> <text> <state>       an application, in the server's order
//   state <name> <state>            its state changed
//   attach <name> <a>,<b>,...       GetAttachStatus answers poll by poll, the
//                                   last one repeated ("-" fails)
//   call <id> <application> <party> <state>
//   current <id>                    the current call
//   lastnumber <application> <number>
//   redial <application> 0|1        what CanRedial answers
//   fail <cm|dm> <Method>           the call fails with E_FAIL
// Log lines: "<cm|dm> <Method> <arguments joined by |>", "<cm|dm> Create",
// "Destroy", "live <objects of both classes>", "Advise <cookie>",
// "Unadvise <cookie>", "Fire <dispid>", "Reload".
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "RegTree.h"
#include "TestSupport.h"

namespace zephtest {

class FakeQcm {
 public:
  FakeQcm();  // registered
  ~FakeQcm();
  FakeQcm(const FakeQcm&) = delete;
  FakeQcm& operator=(const FakeQcm&) = delete;

  bool Register();
  void Unregister();
  // The script the objects read when they are made (and on Reload).
  bool Script(const std::wstring& lines);
  // Asks the live communication manager to read its script again.
  bool Reload();
  // The event by DISPID on the object's window ("cm" or "dm"), arguments
  // "s:text" or "i:number" in their order; false without that window.
  bool Fire(long dispid, const std::vector<std::wstring>& args, const wchar_t* object = L"cm");

  std::vector<std::string> Lines() const;
  // The log lines that start with the prefix, in order.
  std::vector<std::string> LinesStarting(const std::string& prefix) const;
  void ClearLog() const;
  // The live objects after the last creation or destruction logged; none
  // when none was logged.
  std::optional<int> Live() const;
  static std::wstring Library();

 private:
  TempDir dir_;
  std::wstring log_, script_;
  std::optional<RegKeyTreeGuard> communication_, devices_;
};

}  // namespace zephtest
