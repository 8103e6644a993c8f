// The raw-input listener thread of the older line's programs: an invisible
// window of class "TARV_DEVICE_LISTENER" on a thread of its own that
// receives the desktop's raw keyboard and mouse input (also input meant for
// other programs). Each program gives the window procedure that judges the
// reports; the thread owns the window, and a stop request makes it destroy
// the window and end normally.
#pragma once

#include <windows.h>

namespace tarvtools {

inline constexpr wchar_t kListenerClassName[] = L"TARV_DEVICE_LISTENER";

// Registers "TARV_DEVICE_LISTENER" for the instance with the program's
// listener procedure and nothing else; false when it cannot be registered
// (also when it already is).
bool RegisterListenerClass(WNDPROC listener, HINSTANCE instance);

class RawInputListener {
 public:
  explicit RawInputListener(WNDPROC listener) : listener_(listener) {}
  RawInputListener(const RawInputListener&) = delete;
  RawInputListener& operator=(const RawInputListener&) = delete;

  // Starts the thread when none runs (a stopping one is waited for first)
  // and returns once its window is made and registered for raw input, or
  // the thread gave up.
  void Start();
  // Asks the thread to stop; it destroys its window and ends.
  void Stop();
  // Waits until a stopped thread has ended, serving the messages it sends
  // to the calling thread meanwhile.
  void WaitForEnd();

  HWND Window() const { return window_; }
  bool Running() const { return thread_ && !stopping_; }

 private:
  static DWORD WINAPI ThreadMain(void* self);

  WNDPROC listener_;
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
  HANDLE ready_ = nullptr;
  HWND window_ = nullptr;
  bool stopping_ = false;
};

}  // namespace tarvtools
