// "HandlerAppLauncher": starts the program that the "otherapps.xml" beside
// the pressing device's description names for "AppName". "OpenFileAction":
// starts the first startable command line of its numbered "Program<N>"
// list, else lets the blank handler answer.
#pragma once

#include <vector>

#include "Handler.h"

namespace orn {

class CHandlerAppLauncher : public CHandler {
 public:
  CHandlerAppLauncher();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // Always 1; nothing without a caller, a device, the file or its list.
  int Go(const wchar_t* argument, ITrigger* trigger) override;

 private:
  void Launch(const CStdStr<wchar_t>& appName);

  ITrigger* m_caller = nullptr;
};

class HandlerOpenFileAction : public CHandler {
 public:
  // Indices above this are skipped: the list grows up to the index.
  static constexpr long kMaxIndex = 999;

  HandlerOpenFileAction();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // 1 when an entry started, else the blank handler's answer.
  int Go(const wchar_t* argument, ITrigger* trigger) override;

  const std::vector<CStdStr<wchar_t>>& Programs() const { return m_programs; }

 private:
  void RebuildList();

  std::vector<CStdStr<wchar_t>> m_programs;
};

}  // namespace orn
