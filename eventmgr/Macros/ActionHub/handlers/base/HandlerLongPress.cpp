#include "HandlerLongPress.h"

namespace orn {

CHandlerLongPress::CHandlerLongPress() {
  m_timer.Create(nullptr, nullptr);
  DefineParamInt(L"LongPressTime", 600);
}

CHandlerLongPress::~CHandlerLongPress() { m_timer.Shutdown(); }

int CHandlerLongPress::Go(const wchar_t*, ITrigger* trigger) {
  int period = 0;
  GetParamInt(L"LongPressTime", period);
  m_caller = trigger;
  m_done = false;
  m_timer.StartTimer(period, &CHandlerLongPress::OnTimeOut, reinterpret_cast<long long>(this));
  return 1;
}

int CHandlerLongPress::Stop(const wchar_t*, ITrigger* trigger, int) {
  if (m_done) return 1;
  m_timer.KillTimer();
  static_cast<IHandler*>(this)->Go(L"ButtonState=ButtonShortPress", trigger);
  m_done = true;
  return 1;
}

void CHandlerLongPress::OnTimeOut(long long value) {
  auto* self = reinterpret_cast<CHandlerLongPress*>(value);
  self->m_done = true;
  self->m_timer.KillTimer();
  static_cast<IHandler*>(self)->Go(L"ButtonState=ButtonLongPress", self->m_caller);
}

}  // namespace orn
