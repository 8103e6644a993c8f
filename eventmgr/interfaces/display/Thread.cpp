#include "Thread.h"

namespace orn {

cThread::~cThread() {
  if (m_thread) CloseHandle(m_thread);
}

bool cThread::Create(unsigned stackSize, DWORD flags) {
  if (m_thread) return false;
  m_thread = CreateThread(nullptr, stackSize, &cThread::Start, this, flags, nullptr);
  return m_thread != nullptr;
}

DWORD WINAPI cThread::Start(void* self) {
  const DWORD exitCode = 1;
  auto* thread = static_cast<cThread*>(self);
  try {
    thread->Run();
  } catch (...) {
    // An escaping exception ends the thread like the end of its work.
  }
  if (thread->m_autoDelete) delete thread;
  return exitCode;
}

DWORD cThread::Suspend() { return m_thread ? SuspendThread(m_thread) : static_cast<DWORD>(-1); }
DWORD cThread::Resume() { return m_thread ? ResumeThread(m_thread) : static_cast<DWORD>(-1); }
bool cThread::SetPriority(int priority) { return m_thread && SetThreadPriority(m_thread, priority); }
bool cThread::Wait(DWORD milliseconds) { return !m_thread || WaitForSingleObject(m_thread, milliseconds) == WAIT_OBJECT_0; }

}  // namespace orn
