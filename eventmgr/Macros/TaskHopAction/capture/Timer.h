// A small periodic worker thread: Tick every interval milliseconds until
// stopped.
#pragma once

#include <windows.h>

#include <atomic>

namespace taskhop {

class Timer {
 public:
  Timer();
  virtual ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void Start();
  // Wakes the worker and waits for its end, handling the messages other
  // threads send to this one meanwhile: a pass may be waiting for this
  // thread's windows. Never under the loader's lock, which the worker's
  // end takes.
  void Stop();
  bool IsStopped() const { return m_stopped; }

 protected:
  virtual void Tick() {}

  std::atomic<int> m_interval{-1};

 private:
  static DWORD WINAPI Worker(void* self);

  HANDLE m_thread = nullptr;
  HANDLE m_finished = nullptr;
  HANDLE m_wake = nullptr;
  std::atomic<bool> m_stopped{true};
};

}  // namespace taskhop
