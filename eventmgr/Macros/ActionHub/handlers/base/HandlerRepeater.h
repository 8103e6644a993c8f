// The base of handlers whose action repeats while their button is held:
// the derived handler acts once in its own Go and calls this Go to arm the
// repetition, which calls the derived Go again after "RepeatFirstDelay" ms
// and then every "RepeatDelay" ms until Stop or Cancel.
#pragma once

#include <atomic>

#include "Handler.h"
#include "HiddenWnd.h"

namespace orn {

class CHandlerRepeater : public virtual CHandler {
 public:
  // Stores the host in the handler part, as SetContext does.
  virtual void SetHost(IEventMgr* host) { m_host = host; }

  // Arms the repetition with this call's argument and caller; a call while
  // the timer runs changes nothing. Returns 1.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  // Ends the repetition; the next Go reads both delays again. Returns 1.
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;
  void Cancel(ITrigger* trigger) override { StopTimer(); }
  void StopTimer();

 protected:
  CHandlerRepeater();
  ~CHandlerRepeater() override;

  // Both delays set ahead of Go, which then reads no parameter.
  void SetRepeatDelays(int first, int repeat) {
    m_period = first;
    m_interval = repeat;
  }
  // The interval the next tick takes up; another thread may set it.
  void SetRepeatDelay(int repeat) { m_interval = repeat; }
  bool IsRepeating() { return m_timer.IsTimerRunning(); }

 private:
  static void OnTick(long long self);

  CTimerWnd m_timer;
  CStdStr<wchar_t> m_argument;
  ITrigger* m_caller = nullptr;
  int m_period = 0;    // the first delay until the first repetition, then the interval
  std::atomic<int> m_interval{0};
};

}  // namespace orn
