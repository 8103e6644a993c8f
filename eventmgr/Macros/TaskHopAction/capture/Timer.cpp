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

namespace {

struct WorkerStart {
  Timer* timer;
  HMODULE module;
};

}  // namespace

void Timer::Start() {
  if (!m_stopped) return;
  m_stopped = false;
  m_handOver = false;
  ResetEvent(m_finished);
  ResetEvent(m_wake);
  if (m_thread) CloseHandle(m_thread);
  // The worker holds this module until its very end: a worker left to end
  // by itself may outlive the host's hold on the library.
  auto* start = new WorkerStart{this, nullptr};
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&Timer::Worker),
                     &start->module);
  m_thread = CreateThread(nullptr, 0, &Timer::Worker, start, 0, nullptr);
  if (!m_thread) {
    if (start->module) FreeLibrary(start->module);
    delete start;
    m_stopped = true;
    SetEvent(m_finished);
  }
}

bool WaitHandlingSentMessages(HANDLE object, DWORD limitMs) {
  const ULONGLONG until = GetTickCount64() + limitMs;
  for (;;) {
    DWORD left = INFINITE;
    if (limitMs != INFINITE) {
      const ULONGLONG now = GetTickCount64();
      left = now >= until ? 0 : static_cast<DWORD>(until - now);
    }
    const DWORD woken = MsgWaitForMultipleObjects(1, &object, FALSE, left, QS_SENDMESSAGE);
    if (woken == WAIT_OBJECT_0) return true;
    if (woken != WAIT_OBJECT_0 + 1) return false;
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

bool Timer::Stop(DWORD limitMs) {
  if (m_stopped) return !m_thread || WaitForSingleObject(m_thread, 0) == WAIT_OBJECT_0;
  m_stopped = true;
  SetEvent(m_wake);
  if (!m_thread) return true;
  return WaitHandlingSentMessages(m_thread, limitMs);
}

void Timer::Abandon() {
  if (!m_handOver.exchange(true)) return;  // the worker deletes it
  if (m_thread) WaitForSingleObject(m_thread, INFINITE);
  delete this;
}

DWORD WINAPI Timer::Worker(void* param) {
  auto* start = static_cast<WorkerStart*>(param);
  Timer* self = start->timer;
  const HMODULE module = start->module;
  delete start;
  while (!self->m_stopped) {
    const int interval = self->m_interval;
    WaitForSingleObject(self->m_wake, interval < 0 ? INFINITE : static_cast<DWORD>(interval));
    if (self->m_stopped) break;
    self->Tick();
  }
  SetEvent(self->m_finished);
  // Abandoned while the pass ran: nobody waits for this object any more.
  if (self->m_handOver.exchange(true)) delete self;
  if (module) FreeLibraryAndExitThread(module, 0);
  return 0;
}

}  // namespace taskhop
