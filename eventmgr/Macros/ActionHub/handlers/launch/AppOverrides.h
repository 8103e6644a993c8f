// "AppOverrides": back and forward the way the program named in "ExeName"
// understands them: the previous or next mail item, page, slide, sheet or
// tab, through key strokes, window commands or the office programs'
// running automation objects. "ActionName" "FORWARD" (without case) is
// forward, anything else back.
#pragma once

#include <windows.h>

#include "Handler.h"

namespace orn {

class CHandlerAppOverrides : public CHandler {
 public:
  CHandlerAppOverrides();
  static IMacro* Create();
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // 1 when a listed program was handled; 0 for "outlook.exe", another
  // program or a missing parameter.
  int Go(const wchar_t* argument, ITrigger* trigger) override;

  void OutlookNavigate(bool forward);
  void WordNavigate(bool forward);
  void PowerPointNavigate(bool forward);
  // WM_COMMAND 40145 (forward) or 40146 to the mail reader in front.
  void PostOutlookExpressCommand(bool forward);

 private:
  CLSID m_outlook{}, m_powerPoint{}, m_word{};
  bool m_haveOutlook = false, m_havePowerPoint = false, m_haveWord = false;
};

}  // namespace orn
