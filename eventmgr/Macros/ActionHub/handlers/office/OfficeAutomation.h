// "OfficeAutomation": one office or mail command ("ActionName": NEW,
// REPLY, FORWARD, SEND, UNDO, REDO, PRINT or SAVE) in the program in front,
// through its application object; a program outside the table gets nothing.
#pragma once

#include "ForegroundApp.h"
#include "Handler.h"

namespace orn {

class CHandlerOfficeAutomation : public CHandler {
 public:
  CHandlerOfficeAutomation();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;

 private:
  ForegroundApplicationInfo m_appInfo;
};

}  // namespace orn
