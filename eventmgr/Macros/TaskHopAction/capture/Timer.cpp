#include "Timer.h"

namespace taskhop {

Timer::Timer() {
  m_finished = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetEvent(m_finished);
}

Timer::~Timer() {
  Stop();
  if (m_thread) CloseHandle(m_thread);
  if (m_finished) CloseHandle(m_finished);
  if (m_wake) CloseHandle(m_wake);
}

void Timer::Start() {
  if (!m_stopped) return;
  m_stopped = false;
  ResetEvent(m_finished);
  ResetEvent(m_wake);
  if (m_thread) CloseHandle(m_thread);
  m_thread = CreateThread(nullptr, 0, &Timer::Worker, this, 0, nullptr);
  if (!m_thread) {
    m_stopped = true;
    SetEvent(m_finished);
  }
}

namespace {

// Waits for the object while handling the messages other threads send to
// this one.
void WaitHandlingSentMessages(HANDLE object) {
  for (;;) {
    const DWORD woken = MsgWaitForMultipleObjects(1, &object, FALSE, INFINITE, QS_SENDMESSAGE);
    if (woken != WAIT_OBJECT_0 + 1) return;
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace

void Timer::Stop() {
  if (m_stopped) return;
  m_stopped = true;
  SetEvent(m_wake);
  WaitHandlingSentMessages(m_finished);
  // The thread's last steps run in this module: its end, not only its
  // word, before the module may go.
  if (m_thread) WaitHandlingSentMessages(m_thread);
}

DWORD WINAPI Timer::Worker(void* param) {
  auto* self = static_cast<Timer*>(param);
  while (!self->m_stopped) {
    const int interval = self->m_interval;
    WaitForSingleObject(self->m_wake, interval < 0 ? INFINITE : static_cast<DWORD>(interval));
    if (self->m_stopped) break;
    self->Tick();
  }
  SetEvent(self->m_finished);
  return 0;
}

}  // namespace taskhop
