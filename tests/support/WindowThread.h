// Windows of a test, made and driven on a thread of their own
// (so that calls of the test thread reach them as another thread's would).
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zephtest {

// Windows of the test on a thread of their own, which records the menu,
// system-command, scroll, left-button and setting-change messages they get. Work runs on
// that thread through Run (waited for) or Post (not waited for); either
// comes after whatever was posted to the thread's windows before.
class WindowThread {
 public:
  struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };

  WindowThread() {
    thread_ = std::thread([this] { Loop(); });
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return threadId_ != 0; });
  }
  ~WindowThread() {
    Run([this] {
      for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        if (IsWindow(*it)) DestroyWindow(*it);
    });
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  DWORD ThreadId() const { return threadId_; }

  void Run(const std::function<void()>& work) {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* call = new std::pair<std::function<void()>, HANDLE>(work, done);
    while (!PostThreadMessageW(threadId_, kRunMessage, 0, reinterpret_cast<LPARAM>(call))) Sleep(1);
    WaitForSingleObject(done, INFINITE);
    CloseHandle(done);
  }

  void Post(const std::function<void()>& work) {
    auto* call = new std::pair<std::function<void()>, HANDLE>(work, nullptr);
    while (!PostThreadMessageW(threadId_, kRunMessage, 0, reinterpret_cast<LPARAM>(call))) Sleep(1);
  }

  HWND Make(const wchar_t* cls, const wchar_t* title, DWORD style, DWORD exStyle, HWND parent, HMENU menu = nullptr,
            int width = 200, int height = 150) {
    return MakeAt(cls, title, style, exStyle, parent, 40, 40, width, height, menu);
  }
  // At (x, y) in the parent's client area or on the screen.
  HWND MakeAt(const wchar_t* cls, const wchar_t* title, DWORD style, DWORD exStyle, HWND parent, int x, int y,
              int width, int height, HMENU menu = nullptr) {
    HWND made = nullptr;
    Run([&] {
      Register(cls);
      made = CreateWindowExW(exStyle, cls, title, style, x, y, width, height, parent, menu,
                             GetModuleHandleW(nullptr), nullptr);
      if (made) made_.push_back(made);
    });
    return made;
  }

  std::vector<Seen> Messages(HWND window) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Seen> seen;
    for (const Seen& s : seen_)
      if (s.window == window) seen.push_back(s);
    return seen;
  }
  void ClearMessages() {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.clear();
  }

 private:
  static constexpr UINT kRunMessage = WM_APP + 0x222;

  static void Register(const wchar_t* cls) {
    WNDCLASSW wc{};
    if (GetClassInfoW(GetModuleHandleW(nullptr), cls, &wc)) return;
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = cls;
    RegisterClassW(&wc);
  }
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITMENU || message == WM_INITMENUPOPUP || message == WM_MENUSELECT || message == WM_VSCROLL ||
        message == WM_HSCROLL || message == WM_MOUSEWHEEL || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
        message == WM_SYSCOMMAND || message == WM_SETTINGCHANGE) {
      std::lock_guard<std::mutex> lock(s_self->mutex_);
      s_self->seen_.push_back({window, message, wParam, lParam});
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  void Loop() {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before anyone posts
    s_self = this;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      threadId_ = GetCurrentThreadId();
    }
    ready_.notify_all();
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (!msg.hwnd && msg.message == kRunMessage) {
        auto* call = reinterpret_cast<std::pair<std::function<void()>, HANDLE>*>(msg.lParam);
        call->first();
        if (call->second) SetEvent(call->second);
        delete call;
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  static inline WindowThread* s_self = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  DWORD threadId_ = 0;
  std::vector<HWND> made_;
  std::vector<Seen> seen_;
};

}  // namespace zephtest
