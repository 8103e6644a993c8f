// The screens a display keyboard has to show, one stack per notification
// kind: the newest entry of the winning stack is on the screen (the
// smallest priority number, then the latest time stamp, then the smallest
// kind). A stack keeps only its newest entry: older ones of the same kind
// are never shown, so a push releases them.
#pragma once

#include <cstdint>
#include <deque>

#include "HostInterfaces.h"

namespace qk {

constexpr int kQueueKinds = 20;

// The library's priorities by kind (smaller wins); a kind outside 1-19
// gets 2.
int32_t PriorityOf(LONG kind);
// Mail and messages interrupt music (3, 3, media 4), or not (4, 4, 3).
void SetInterruptMedia(bool on);

class IEventQueueListener {
 public:
  virtual void Show(orn::cEventNotificationHolder* holder, int a, int b) = 0;

 protected:
  ~IEventQueueListener() = default;
};

class cPriorityQueue {
 public:
  struct Entry {
    LONG kind;
    int32_t priority;
    int64_t time;
    orn::cEventNotificationHolder* holder;
  };

  explicit cPriorityQueue(IEventQueueListener* listener) : m_listener(listener) {}
  ~cPriorityQueue();
  cPriorityQueue(const cPriorityQueue&) = delete;
  cPriorityQueue& operator=(const cPriorityQueue&) = delete;

  // Keeps a counted reference; `time` is seconds since 1970 (now when -1).
  // A kind outside 0-19 is refused.
  bool Push(orn::cEventNotificationHolder* holder, int32_t priority, int64_t time = -1);
  // Shows the winner's newest entry; false with every stack empty.
  bool ShowTop();
  // The kind on the screen, -1 for none.
  LONG CurrentKind() const;
  orn::cEventNotificationHolder* Current() const;
  // Releases the shown stack's entries; no stack is current after it.
  void PopCurrent();
  const std::deque<Entry>& Stack(LONG kind) const { return m_stacks[kind]; }

 private:
  std::deque<Entry> m_stacks[kQueueKinds];
  std::deque<Entry>* m_current = nullptr;
  IEventQueueListener* m_listener;
};

}  // namespace qk
