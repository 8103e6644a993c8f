// The raw-input listener's callbacks: a singly linked list of {callback,
// caller data} in the order of adding. The listener thread reads it while
// the callers' threads change it, so every operation takes the list's lock
// and the listener calls the callbacks from a copy (Snapshot).
#pragma once

#include <mutex>
#include <utility>
#include <vector>

namespace tarvtools {

template <class Callback>
class ListenerList {
 public:
  struct Entry {
    Callback callback;
    void* callerData;
  };

  ListenerList() = default;
  ListenerList(const ListenerList&) = delete;
  ListenerList& operator=(const ListenerList&) = delete;
  ~ListenerList() {
    while (head_) {
      Node* next = head_->next;
      delete head_;
      head_ = next;
    }
  }

  std::vector<Entry> Snapshot() const {
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<Entry> entries;
    for (const Node* node = head_; node; node = node->next) entries.push_back(node->entry);
    return entries;
  }

 private:
  struct Node {
    Entry entry;
    Node* next;
  };

  template <class C>
  friend void AddListenerCallback(ListenerList<C>& list, C callback, void* callerData);
  template <class C>
  friend int CountListenerCallbacks(const ListenerList<C>& list);
  template <class C>
  friend void GetListenerCallback(const ListenerList<C>& list, int index, C& callback, void*& callerData);
  template <class C>
  friend bool RemoveListenerCallback(ListenerList<C>& list, C callback);

  mutable std::mutex lock_;
  Node* head_ = nullptr;
};

// Appends the entry; a null callback is ignored.
template <class Callback>
void AddListenerCallback(ListenerList<Callback>& list, Callback callback, void* callerData) {
  if (!callback) return;
  auto* node = new typename ListenerList<Callback>::Node{{callback, callerData}, nullptr};
  std::lock_guard<std::mutex> lock(list.lock_);
  auto** end = &list.head_;
  while (*end) end = &(*end)->next;
  *end = node;
}

template <class Callback>
int CountListenerCallbacks(const ListenerList<Callback>& list) {
  std::lock_guard<std::mutex> lock(list.lock_);
  int count = 0;
  for (auto* node = list.head_; node; node = node->next) ++count;
  return count;
}

// The entry at the index (from 0); beyond the end the callback is null and
// the caller data untouched.
template <class Callback>
void GetListenerCallback(const ListenerList<Callback>& list, int index, Callback& callback, void*& callerData) {
  std::lock_guard<std::mutex> lock(list.lock_);
  auto* node = list.head_;
  for (int i = 0; node && i < index; ++i) node = node->next;
  if (index < 0 || !node) {
    callback = nullptr;
    return;
  }
  callback = node->entry.callback;
  callerData = node->entry.callerData;
}

// Removes the first entry with this callback; false when there is none.
template <class Callback>
bool RemoveListenerCallback(ListenerList<Callback>& list, Callback callback) {
  std::lock_guard<std::mutex> lock(list.lock_);
  for (auto** link = &list.head_; *link; link = &(*link)->next) {
    if ((*link)->entry.callback != callback) continue;
    auto* gone = *link;
    *link = gone->next;
    delete gone;
    return true;
  }
  return false;
}

}  // namespace tarvtools
