// The base of handlers that tell a tap from a hold: Go with "ButtonDown"
// starts timing; when "LongPressTime" ms pass first, the handler's own Go
// runs with "ButtonState=ButtonLongPress", when the release comes first,
// with "ButtonState=ButtonShortPress". A derived handler overrides Go only
// and passes "ButtonDown" texts on to this Go.
#pragma once

#include "Handler.h"
#include "HiddenWnd.h"

namespace orn {

class CHandlerLongPress : public virtual CHandler {
 public:
  // Starts (or restarts) timing with this caller. Returns 1.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  // A press still being timed is reported short, with this caller.
  // Returns 1.
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;
  // Closes the timer window: later presses are never timed out, so every
  // release reports a short press.
  void Cancel(ITrigger* trigger) override { ForwardToTimerWnd(); }
  void ForwardToTimerWnd() { m_timer.Shutdown(); }

 protected:
  CHandlerLongPress();
  ~CHandlerLongPress() override;

 private:
  static void OnTimeOut(long long self);

  CTimerWnd m_timer;
  ITrigger* m_caller = nullptr;
  bool m_done = true;
};

}  // namespace orn
