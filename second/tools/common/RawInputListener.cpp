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
  if (thread_ && stopping_) WaitForEnd();
  if (thread_ && WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0) {
    // It gave up (no window or no raw input): try again.
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  if (thread_) return;
  ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  window_ = nullptr;
  thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, &threadId_);
  if (!thread_) {
    CloseHandle(ready_);
    ready_ = nullptr;
    return;
  }
  HANDLE both[2] = {ready_, thread_};
  WaitForMultipleObjects(2, both, FALSE, INFINITE);
}

void RawInputListener::Stop() {
  if (!thread_ || stopping_) return;
  stopping_ = true;
  if (window_) PostMessageW(window_, kStopListening, 0, 0);
}

void RawInputListener::WaitForEnd() {
  if (!thread_ || !stopping_) return;
  while (MsgWaitForMultipleObjects(1, &thread_, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  CloseHandle(thread_);
  CloseHandle(ready_);
  thread_ = nullptr;
  ready_ = nullptr;
  window_ = nullptr;
  stopping_ = false;
}

DWORD WINAPI RawInputListener::ThreadMain(void* parameter) {
  auto* self = static_cast<RawInputListener*>(parameter);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterListenerClass(self->listener_, instance);  // fails once registered
  HWND window = CreateWindowExW(0, kListenerClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!window || !RegisterInputSink(window)) {
    if (window) DestroyWindow(window);
    SetEvent(self->ready_);
    return 0;
  }
  self->window_ = window;
  SetEvent(self->ready_);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == window && msg.message == kStopListening) {
      DestroyWindow(window);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace tarvtools
