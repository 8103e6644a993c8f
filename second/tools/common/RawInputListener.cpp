#include "RawInputListener.h"

#include "RawInputEvent.h"

namespace tarvtools {

namespace {

// Private to the listener window: end the thread.
constexpr UINT kStopListening = WM_APP + 1;

}  // namespace

bool RegisterListenerClass(WNDPROC listener, HINSTANCE instance) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = listener;
  wc.hInstance = instance;
  wc.lpszClassName = kListenerClassName;
  return RegisterClassW(&wc) != 0;
}

void RawInputListener::Start() {
  std::unique_lock<std::mutex> lock(lock_);
  if (thread_ && (ending_ || WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0)) {
    // Ending, or it gave up (no window or no raw input): a new one.
    lock.unlock();
    WaitForEnd();
    lock.lock();
  }
  if (thread_) return;  // running, or started meanwhile by another thread
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ready) return;
  window_ = nullptr;
  ending_ = false;
  auto* start = new std::pair<RawInputListener*, HANDLE>(this, ready);
  thread_ = CreateThread(nullptr, 0, ThreadMain, start, 0, nullptr);
  if (!thread_) delete start;
  HANDLE thread = thread_;
  lock.unlock();
  if (thread) {
    HANDLE both[2] = {ready, thread};
    WaitForMultipleObjects(2, both, FALSE, INFINITE);
  }
  CloseHandle(ready);
}

void RawInputListener::Stop() {
  std::lock_guard<std::mutex> lock(lock_);
  if (window_) PostMessageW(window_, kStopListening, 0, 0);
}

void RawInputListener::WaitForEnd() {
  HANDLE thread = nullptr, own = nullptr;
  {
    std::lock_guard<std::mutex> lock(lock_);
    thread = thread_;
    // A handle of this wait's own: another thread may close the shared one.
    if (!thread || !DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &own, SYNCHRONIZE, FALSE, 0))
      return;
  }
  while (MsgWaitForMultipleObjects(1, &own, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  CloseHandle(own);
  std::lock_guard<std::mutex> lock(lock_);
  if (thread_ != thread) return;
  CloseHandle(thread_);
  thread_ = nullptr;
  window_ = nullptr;
  ending_ = false;
}

bool RawInputListener::StopsNow() {
  std::lock_guard<std::mutex> lock(lock_);
  if (wanted_ && wanted_()) return false;
  ending_ = true;
  window_ = nullptr;
  return true;
}

DWORD WINAPI RawInputListener::ThreadMain(void* parameter) {
  auto* start = static_cast<std::pair<RawInputListener*, HANDLE>*>(parameter);
  RawInputListener* self = start->first;
  HANDLE ready = start->second;
  delete start;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterListenerClass(self->listener_, instance);  // fails once registered
  HWND window = CreateWindowExW(0, kListenerClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!window || !RegisterInputSink(window)) {
    if (window) DestroyWindow(window);
    SetEvent(ready);
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(self->lock_);
    self->window_ = window;
  }
  SetEvent(ready);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == window && msg.message == kStopListening) {
      if (!self->StopsNow()) continue;
      DestroyWindow(window);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace tarvtools
