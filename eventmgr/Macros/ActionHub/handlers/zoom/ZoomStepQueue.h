// The zoom steps' worker and its small queue: the device callbacks only
// push, the worker runs each step (with COM for the automation rules), and
// values pushed while a step runs are added to the one waiting (or, for
// the switch zoom handlers, replace it). The worker
// holds the queue's state until it ends, so a step that outlives the
// queue's end finds it stopped instead of freed memory.
#pragma once

#include <windows.h>

#include <memory>

namespace orn {

class ZoomStepQueue {
 public:
  // What the worker does with each entry it takes (a value and a
  // direction), with the context given at creation; its answer is kept
  // for TakeResult.
  using Step = int (*)(void* context, int value, int direction);
  // What a push onto a full ring does.
  enum class WhenFull { kAdd, kReplace };

  // Null when the ring or the worker cannot be made.
  static std::unique_ptr<ZoomStepQueue> Create(size_t capacity, Step step, void* context = nullptr,
                                               WhenFull whenFull = WhenFull::kAdd);
  // Stops the worker and waits at most 2500 ms for it.
  ~ZoomStepQueue();
  ZoomStepQueue(const ZoomStepQueue&) = delete;
  ZoomStepQueue& operator=(const ZoomStepQueue&) = delete;

  // True when there was room; a full ring adds the value to the oldest
  // waiting one (with capacity 1, the one), or replaces that entry.
  bool Push(int value, int direction = 0);
  // Waits while empty; 0 once stopped.
  int Pop();
  // The last step's answer since the last call; 0 when none came.
  int TakeResult();
  // Whether the worker has ended (for tests).
  bool WorkerEnded() const;

  struct State;

 private:
  ZoomStepQueue() = default;
  std::shared_ptr<State> m_state;
  HANDLE m_thread = nullptr;
};

}  // namespace orn
