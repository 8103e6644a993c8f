/*
 * Chooses which notification a display keyboard shows. Push takes a counted reference into the
 * stack of the notification's kind, ShowTop picks the winning stack, remembers it as current and
 * hands its holder to the listener, and PopCurrent or the destructor gives references back. The
 * table behind PriorityOf is shared by the whole program, while a queue compares the priorities
 * passed to Push.
 */
#include "ScreenQueue.h"

#include <ctime>

namespace qk {

namespace {
int32_t g_priorities[kQueueKinds] = {0, 4, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 0, 0};

void Release(std::deque<cPriorityQueue::Entry>& stack) {
  for (cPriorityQueue::Entry& e : stack) orn::ReleaseNotificationHolder(e.holder);
  stack.clear();
}
}  // namespace

int32_t PriorityOf(LONG kind) { return kind >= 1 && kind < kQueueKinds ? g_priorities[kind] : 2; }

void SetInterruptMedia(bool on) {
  g_priorities[1] = g_priorities[2] = on ? 3 : 4;
  g_priorities[3] = on ? 4 : 3;
}

cPriorityQueue::~cPriorityQueue() {
  for (auto& stack : m_stacks) Release(stack);
}

bool cPriorityQueue::Push(orn::cEventNotificationHolder* holder, int32_t priority, int64_t time) {
  if (!holder || !holder->notification) return false;
  const LONG kind = holder->notification->m_kind;
  if (kind < 0 || kind >= kQueueKinds) return false;
  std::deque<Entry>& stack = m_stacks[kind];
  Release(stack);
  ++holder->count;
  // m_current points to a stack, not to an entry, so a push of the shown kind changes what Current
  // answers even before the next ShowTop.
  stack.push_back({kind, priority, time < 0 ? _time64(nullptr) : time, holder});
  return true;
}

bool cPriorityQueue::ShowTop() {
  std::deque<Entry>* winner = nullptr;
  for (auto& stack : m_stacks) {
    if (stack.empty()) continue;
    const Entry& e = stack.back();
    if (!winner) {
      winner = &stack;
      continue;
    }
    const Entry& w = winner->back();
    if (e.priority < w.priority || (e.priority == w.priority && e.time > w.time)) winner = &stack;
  }
  if (!winner) return false;
  m_current = winner;
  if (m_listener) m_listener->Show(winner->back().holder, 0, 0);
  return true;
}

LONG cPriorityQueue::CurrentKind() const { return m_current && !m_current->empty() ? m_current->back().kind : -1; }

orn::cEventNotificationHolder* cPriorityQueue::Current() const {
  return m_current && !m_current->empty() ? m_current->back().holder : nullptr;
}

void cPriorityQueue::PopCurrent() {
  if (m_current) Release(*m_current);
  m_current = nullptr;
}

}  // namespace qk
