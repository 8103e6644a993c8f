// A wait for a pointing device's mutex. An abandoned wait made this thread
// the owner: the mutex is released at once and the wait counts as failed.
#pragma once

#include <windows.h>

namespace velmarisii {

class DeviceLock {
 public:
  DeviceLock(HANDLE mutex, DWORD ms) : m_mutex(mutex), m_wait(WaitForSingleObject(mutex, ms)) {
    if (m_wait == WAIT_ABANDONED) ReleaseMutex(mutex);
  }
  ~DeviceLock() {
    if (Held()) ReleaseMutex(m_mutex);
  }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

  bool Held() const { return m_wait == WAIT_OBJECT_0; }
  // A time-out or an abandoned mutex, as against any other failure.
  bool TimedOutOrAbandoned() const { return m_wait == WAIT_TIMEOUT || m_wait == WAIT_ABANDONED; }
  DWORD Wait() const { return m_wait; }

 private:
  HANDLE m_mutex;
  DWORD m_wait;
};

}  // namespace velmarisii
