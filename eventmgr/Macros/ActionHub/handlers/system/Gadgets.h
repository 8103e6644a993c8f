// "Gadgets": brings the desktop gadgets into view. On Vista it switches
// between the Sidebar and the window the user worked in (one remembered
// window for the whole library), on Windows 7 it sends the system's gadget
// key, elsewhere it calls up the widget engine, starting it or opening its
// download page.
#pragma once

#include "Handler.h"

namespace orn {

class cHandlerGadgets : public CHandler {
 public:
  cHandlerGadgets();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // Always 1.
  int Go(const wchar_t* argument, ITrigger* trigger) override;

  // The window remembered when the Sidebar was last called up (tests).
  static HWND RememberedWindow();
  static void ForgetWindowForTests();

 private:
  void CallWidgetEngine();
};

}  // namespace orn
