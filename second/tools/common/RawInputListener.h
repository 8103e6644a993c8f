// The raw-input listener thread of the older line's programs: an invisible
// window of class "TARV_DEVICE_LISTENER" on a thread of its own that
// receives the desktop's raw keyboard and mouse input (also input meant for
// other programs). Each program gives the window procedure that judges the
// reports; the thread owns the window, and a stop request makes it destroy
// the window and end normally.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>

namespace tarvtools {

inline constexpr wchar_t kListenerClassName[] = L"TARV_DEVICE_LISTENER";

// Registers "TARV_DEVICE_LISTENER" for the instance with the program's
// listener procedure and nothing else; false when it cannot be registered
// (also when it already is).
bool RegisterListenerClass(WNDPROC listener, HINSTANCE instance);

// Start and Stop may come from any thread. `wanted`, asked when the thread
// handles a stop, answers whether listeners came back since: the thread then
// runs on.
class RawInputListener {
 public:
  RawInputListener(WNDPROC listener, std::function<bool()> wanted) : listener_(listener), wanted_(std::move(wanted)) {}
  RawInputListener(const RawInputListener&) = delete;
  RawInputListener& operator=(const RawInputListener&) = delete;

  // Starts the thread when none runs (one that is ending is waited for
  // first) and returns once its window is made and registered for raw
  // input, or the thread gave up.
  void Start();
  // Asks the thread to stop; it destroys its window and ends unless it is
  // wanted again by then.
  void Stop();
  // Waits until the thread has ended, serving the messages it sends to the
  // calling thread meanwhile; nothing when none runs. Not while it is
  // wanted.
  void WaitForEnd();

 private:
  static DWORD WINAPI ThreadMain(void* self);
  // On the listener thread: true when the stop goes ahead.
  bool StopsNow();

  WNDPROC listener_;
  std::function<bool()> wanted_;
  std::mutex lock_;
  HANDLE thread_ = nullptr;
  HWND window_ = nullptr;
  bool ending_ = false;  // the thread leaves its loop
};

}  // namespace tarvtools
