// "IlluminationMonitor": a keyboard's new backlight level (the argument
// text, 0 to 100) as a five-segment meter in the on-screen display.
#pragma once

#include "Handler.h"

namespace orn {

class CHandlerIlluminationMonitor : public CHandler {
 public:
  CHandlerIlluminationMonitor();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // 0 unless "Action" is "Illumination" and a trigger is given.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int CreateConfigWindow(CWnd*, int, int) override { return 0; }
  int DestroyConfigWindow() override { return 0; }
  CWnd* GetConfigWindow() override { return nullptr; }
};

}  // namespace orn
