// "SysMenu": maximises, restores or minimises the foreground window as the
// commands of its own system menu do, and only when that menu offers the
// command.
#pragma once

#include "Handler.h"

namespace orn {

class CHandlerSysMenu : public CHandler {
 public:
  CHandlerSysMenu();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;

  // The command for a "WindowSize" value and a maximised or other window.
  static UINT Command(const wchar_t* windowSize, bool maximised);
};

}  // namespace orn
