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
  // Wakes the worker and waits at most `limitMs` for its end, handling the
  // messages other threads send to this one meanwhile: a pass may be
  // waiting for this thread's windows. True when the worker has ended; a
  // worker that has not (a pass stuck in a hung program) ends by itself
  // later, see Abandon.
  bool Stop(DWORD limitMs = INFINITE);
  bool IsStopped() const { return m_stopped; }
  // After a Stop that did not see the end: the object is the worker's to
  // delete when it ends (at once here when it has ended meanwhile). The
  // worker holds the module it runs in until then.
  void Abandon();

 protected:
  virtual void Tick() {}

  std::atomic<int> m_interval{-1};

 private:
  static DWORD WINAPI Worker(void* self);

  HANDLE m_thread = nullptr;
  HANDLE m_finished = nullptr;
  HANDLE m_wake = nullptr;
  std::atomic<bool> m_stopped{true};
  // Set by the first of the worker's end and Abandon; the second deletes.
  std::atomic<bool> m_handOver{false};
};

// Waits for the object while handling the messages other threads send to
// this one; false when the time ran out.
bool WaitHandlingSentMessages(HANDLE object, DWORD limitMs = INFINITE);

}  // namespace taskhop
