// "HandlerButtonLauncher" lets a button act as another button of its
// device: press and release run that button's default handler set.
// "HandlerRecordGame" marks the game being played, from a pointing device.
#pragma once

#include "Handler.h"

namespace orn {

class CHandlerButtonLauncher : public CHandler {
 public:
  CHandlerButtonLauncher();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // Go, then Stop, of every handler of the "ButtonID" button's first
  // trigger state's default set, with this argument and caller. 0 without
  // a caller, else 1. A run that leads back to this launcher (directly or
  // through another launcher) is skipped.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;

 private:
  int Run(const wchar_t* argument, ITrigger* trigger, bool press);

  bool m_running = false;
};

class CHandlerRecordGame : public CHandler {
 public:
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // 0 unless the caller's device is a pointing device; 1 after the mark,
  // with the "AG_MarkGame" sound when "GameModeNotification" is on.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
};

}  // namespace orn
