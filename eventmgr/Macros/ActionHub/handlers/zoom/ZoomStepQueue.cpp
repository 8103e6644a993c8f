#include "ZoomStepQueue.h"

#include <objbase.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

namespace orn {

struct ZoomStepQueue::State {
  std::mutex lock;
  std::condition_variable wake;
  std::vector<std::pair<int, int>> ring;
  size_t count = 0;
  size_t read = 0;
  bool stopped = false;
  Step step = nullptr;
  void* context = nullptr;
  WhenFull whenFull = WhenFull::kAdd;
  std::atomic<int> result{0};

  std::pair<int, int> Pop() {
    std::unique_lock<std::mutex> hold(lock);
    wake.wait(hold, [this] { return stopped || count > 0; });
    if (stopped) return {0, 0};
    const std::pair<int, int> value = ring[read];
    read = (read + 1) % ring.size();
    --count;
    return value;
  }
  bool Stopped() {
    std::lock_guard<std::mutex> hold(lock);
    return stopped;
  }
};

namespace {

DWORD WINAPI Worker(void* parameter) {
  std::unique_ptr<std::shared_ptr<ZoomStepQueue::State>> held(
      static_cast<std::shared_ptr<ZoomStepQueue::State>*>(parameter));
  ZoomStepQueue::State& state = **held;
  CoInitialize(nullptr);
  for (;;) {
    const std::pair<int, int> entry = state.Pop();
    if (state.Stopped()) break;
    if (state.step) state.result = state.step(state.context, entry.first, entry.second);
  }
  CoUninitialize();
  return 0;
}

}  // namespace

std::unique_ptr<ZoomStepQueue> ZoomStepQueue::Create(size_t capacity, Step step, void* context,
                                                     WhenFull whenFull) {
  std::unique_ptr<ZoomStepQueue> queue(new (std::nothrow) ZoomStepQueue);
  if (!queue || capacity == 0) return nullptr;
  try {
    queue->m_state = std::make_shared<State>();
    queue->m_state->ring.assign(capacity, {0, 0});
  } catch (...) {
    return nullptr;
  }
  queue->m_state->step = step;
  queue->m_state->context = context;
  queue->m_state->whenFull = whenFull;
  auto* held = new (std::nothrow) std::shared_ptr<State>(queue->m_state);
  if (!held) return nullptr;
  queue->m_thread = CreateThread(nullptr, 0, &Worker, held, 0, nullptr);
  if (!queue->m_thread) {
    delete held;
    return nullptr;
  }
  return queue;
}

ZoomStepQueue::~ZoomStepQueue() {
  {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->stopped = true;
  }
  m_state->wake.notify_all();
  if (m_thread) {
    if (WaitForSingleObject(m_thread, 2500) == WAIT_TIMEOUT) Sleep(50);
    CloseHandle(m_thread);
  } else {
    Sleep(50);
  }
}

bool ZoomStepQueue::Push(int value, int direction) {
  State& s = *m_state;
  bool first = false;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.stopped) return false;
    const size_t capacity = s.ring.size();
    if (s.count == capacity) {
      std::pair<int, int>& oldest = s.ring[s.read];
      if (s.whenFull == WhenFull::kReplace)
        oldest = {value, direction};
      else
        oldest.first += value;
      return false;
    }
    s.ring[(s.read + s.count) % capacity] = {value, direction};
    first = s.count++ == 0;
  }
  if (first) s.wake.notify_one();
  return true;
}

int ZoomStepQueue::Pop() { return m_state->Pop().first; }

int ZoomStepQueue::TakeResult() { return m_state->result.exchange(0); }

bool ZoomStepQueue::WorkerEnded() const {
  return !m_thread || WaitForSingleObject(m_thread, 0) == WAIT_OBJECT_0;
}

}  // namespace orn
