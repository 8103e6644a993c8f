// A client of the real OrnMon.dll's key listener in the test, and the wait
// until that listener hears the desktop.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace zephtest {

// A message-only window of the test thread registered with OrnMon.dll (the
// copy beside the program) for the keys: it tells when the listener hears
// the desktop.
class KeyObserver {
 public:
  static constexpr UINT kMessage = WM_APP + 7;
  KeyObserver();
  ~KeyObserver();
  KeyObserver(const KeyObserver&) = delete;
  KeyObserver& operator=(const KeyObserver&) = delete;

  bool Registered() const { return registered_; }
  // Pumps the thread and collects the keys posted to the observer.
  const std::vector<LPARAM>& Keys();
  bool Heard(LPARAM key) { return Count(key) > 0; }
  size_t Count(LPARAM key);

 private:
  HWND window_ = nullptr;
  HMODULE ornmon_ = nullptr;
  BOOL(WINAPI* add_)(int, HWND, UINT) = nullptr;
  BOOL(WINAPI* remove_)(int, HWND, UINT64) = nullptr;
  bool registered_ = false;
  std::vector<LPARAM> keys_;
};

// Returns once OrnMon's listener hears the desktop and nothing typed for
// the wait is still on its way: marker keys until one is heard (the
// listener may start late, and Wine drops input while the program in front
// has no focus), then a last key heard down and up. The listener tells its
// clients on its own thread, so a marker's release, or a marker pressed
// again while the first was on its way, may still be passing when the first
// is heard; a client registered after the wait, or one that counts what it
// hears, would take it for a typed key. `posts(key)` pumps the thread and
// tells how many notifications of the key a client has had. Fails the test
// (fatally) when the listener stays deaf.
void WaitForListener(const std::function<size_t(LPARAM key)>& posts);
void WaitForListener(KeyObserver& observer);

}  // namespace zephtest
