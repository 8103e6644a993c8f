#include "HandlerRepeater.h"

namespace orn {

CHandlerRepeater::CHandlerRepeater() {
  m_timer.Create(nullptr, nullptr);
  DefineParamInt(L"RepeatFirstDelay", 0);
  DefineParamInt(L"RepeatDelay", 0);
}

CHandlerRepeater::~CHandlerRepeater() { m_timer.Shutdown(); }

int CHandlerRepeater::Go(const wchar_t* argument, ITrigger* trigger) {
  if (m_timer.IsTimerRunning()) return 1;
  m_argument = argument;
  m_caller = trigger;
  if (m_period == 0) GetParamInt(L"RepeatFirstDelay", m_period);
  if (m_interval == 0) {
    int interval = 0;
    GetParamInt(L"RepeatDelay", interval);
    m_interval = interval;
  }
  if (m_period > 0) m_timer.StartTimer(m_period, &CHandlerRepeater::OnTick, reinterpret_cast<long long>(this));
  return 1;
}

int CHandlerRepeater::Stop(const wchar_t*, ITrigger*, int) {
  StopTimer();
  return 1;
}

void CHandlerRepeater::StopTimer() {
  m_timer.KillTimer();
  m_period = 0;
  m_interval = 0;
}

void CHandlerRepeater::OnTick(long long value) {
  auto* self = reinterpret_cast<CHandlerRepeater*>(value);
  // The most-derived Go repeats the action; its call of this Go returns at
  // once because the timer runs. A copy: that Go may arm nothing new, but
  // the stored text must not change under it.
  const CStdStr<wchar_t> argument = self->m_argument;
  static_cast<IHandler*>(self)->Go(argument.c_str(), self->m_caller);
  const int interval = self->m_interval;
  if (interval == self->m_period) return;
  self->m_timer.KillTimer();
  self->m_period = interval;
  if (self->m_period != 0)
    self->m_timer.StartTimer(self->m_period, &CHandlerRepeater::OnTick, reinterpret_cast<long long>(self));
}

}  // namespace orn
