// The zoom steps' one worker and its small queue: the device callbacks only
// push, the worker runs each step (with COM for the automation rules), and
// values pushed while a step runs are added to the one waiting. The worker
// holds the queue's state until it ends, so a step that outlives the
// queue's end finds it stopped instead of freed memory.
#pragma once

#include <windows.h>

#include <memory>

namespace orn {

class ZoomStepQueue {
 public:
  // What the worker does with each value it takes.
  using Step = void (*)(int value);

  // Null when the ring or the worker cannot be made.
  static std::unique_ptr<ZoomStepQueue> Create(size_t capacity, Step step);
  // Stops the worker and waits at most 2500 ms for it.
  ~ZoomStepQueue();
  ZoomStepQueue(const ZoomStepQueue&) = delete;
  ZoomStepQueue& operator=(const ZoomStepQueue&) = delete;

  // True when there was room; a full ring adds the value to the oldest
  // waiting one (with capacity 1, the one).
  bool Push(int value);
  // Waits while empty; 0 once stopped.
  int Pop();
  // Whether the worker has ended (for tests).
  bool WorkerEnded() const;

  struct State;

 private:
  ZoomStepQueue() = default;
  std::shared_ptr<State> m_state;
  HANDLE m_thread = nullptr;
};

}  // namespace orn
