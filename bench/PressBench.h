// What both press benchmarks use: the arrivals at this program's driver
// callback, and a low-level keyboard hook that stamps one key.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchCommon.h"
#include "PressStamps.h"
#include "TestSupport.h"

namespace zephbench {

constexpr DWORD kPressWaitMs = 10000;

// The callback's arrivals: event parameter and counter.
struct Arrivals {
  std::mutex lock;
  std::vector<std::pair<ULONGLONG, LONGLONG>> seen;
  HANDLE hArrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The first arrival with this parameter from index `from` on (any
  // parameter when `any`), at most kPressWaitMs.
  bool Wait(ULONGLONG param, size_t from, LONGLONG* pAt, bool any = false) {
    const DWORD start = GetTickCount();
    for (;;) {
      {
        std::lock_guard<std::mutex> l(lock);
        for (size_t i = from; i < seen.size(); ++i)
          if (any || seen[i].first == param) {
            *pAt = seen[i].second;
            return true;
          }
      }
      const DWORD spent = GetTickCount() - start;
      if (spent >= kPressWaitMs) return false;
      WaitForSingleObject(hArrived, kPressWaitMs - spent);
    }
  }
  size_t Size() {
    std::lock_guard<std::mutex> l(lock);
    return seen.size();
  }
};
inline Arrivals g_arrivals;

inline ULONG ButtonCallback(ULONGLONG, QD_EVENT_DATA* pEventData) {
  const LONGLONG at = Now();
  const CallbackMarks marks;
  std::lock_guard<std::mutex> l(g_arrivals.lock);
  if (pEventData) g_arrivals.seen.push_back({pEventData->Param, at});
  SetEvent(g_arrivals.hArrived);
  return 0;
}

// A low-level keyboard hook on a thread of its own: the counter at each
// key-down and key-up of one key.
class LastKeyHook {
 public:
  explicit LastKeyHook(DWORD vk) {
    vk_ = vk;
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    thread_ = std::thread([this] { Run(); });
    WaitForSingleObject(ready_, kPressWaitMs);
  }
  ~LastKeyHook() {
    if (threadId_) PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    if (thread_.joinable()) thread_.join();
    CloseHandle(ready_);
    CloseHandle(event_);
  }
  bool Installed() const { return installed_; }
  LONG Downs() const { return downs_; }
  LONG Ups() const { return ups_; }
  // Until the downs (or ups) pass `seen`; the counter of the latest.
  bool Wait(bool up, LONG seen, LONGLONG* pAt) {
    const DWORD start = GetTickCount();
    while ((up ? ups_.load() : downs_.load()) <= seen) {
      const DWORD spent = GetTickCount() - start;
      if (spent >= kPressWaitMs) return false;
      WaitForSingleObject(event_, kPressWaitMs - spent);
    }
    *pAt = up ? upAt_.load() : downAt_.load();
    return true;
  }

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
      const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
      if (k->vkCode == self_->vk_) {
        const LONGLONG at = Now();
        if (k->flags & LLKHF_UP) {
          self_->upAt_ = at;
          ++self_->ups_;
        } else {
          self_->downAt_ = at;
          ++self_->downs_;
        }
        SetEvent(self_->event_);
      }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  void Run() {
    self_ = this;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    threadId_ = GetCurrentThreadId();
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, Proc, GetModuleHandleW(nullptr), 0);
    installed_ = hook != nullptr;
    SetEvent(ready_);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    if (hook) UnhookWindowsHookEx(hook);
  }

  static inline LastKeyHook* self_ = nullptr;
  DWORD vk_ = 0;
  std::thread thread_;
  DWORD threadId_ = 0;
  HANDLE ready_ = nullptr, event_ = nullptr;
  bool installed_ = false;
  std::atomic<LONG> downs_{0}, ups_{0};
  std::atomic<LONGLONG> downAt_{0}, upAt_{0};
};

// A bare CreateProcess of firstline.exe, the program the launch handlers
// start, to its first line: the counter's ticks.
inline bool StartBare(const zephtest::stamps::Board& board, LONGLONG* pTicks, std::string* pWhy) {
  const std::wstring program = zephtest::TestDir() + L"firstline.exe";
  std::wstring line = L"\"" + program + L"\" \"" + board.Name() + L"\"";
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi = {};
  const LONG seen = board.Count(zephtest::stamps::kFirstLine);
  const LONGLONG start = Now();
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    *pWhy = "CreateProcess failed";
    return false;
  }
  LONGLONG at = 0;
  const bool stamped = board.Wait(zephtest::stamps::kFirstLine, seen, kPressWaitMs, &at);
  WaitForSingleObject(pi.hProcess, kPressWaitMs);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (!stamped) {
    *pWhy = "the program did not stamp its first line";
    return false;
  }
  *pTicks = at - start;
  return true;
}

}  // namespace zephbench
