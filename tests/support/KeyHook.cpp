#include "KeyHook.h"

#include <atomic>
#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace zephtest {

namespace {
KeyHook* g_hook = nullptr;
}

std::string Describe(const std::vector<KeyRecord>& keys) {
  std::ostringstream s;
  for (const KeyRecord& k : keys) {
    if (k.mouse == WM_MOUSEWHEEL)
      s << std::dec << "wheel " << k.data << " ";
    else if (k.mouse)
      s << std::dec << "move " << k.at.x << "," << k.at.y << " ";
    else
      s << std::hex << "0x" << k.vk << (k.up ? "^ " : "v ");
  }
  return s.str();
}

void PrintTo(const KeyRecord& key, std::ostream* out) { *out << Describe({key}); }

std::vector<KeyRecord> Tap(DWORD vk) { return {Down(vk), Up(vk)}; }

std::vector<KeyRecord> operator+(std::vector<KeyRecord> a, const std::vector<KeyRecord>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> Seen(const std::vector<KeyRecord>& keys) {
  std::vector<std::string> lines;
  for (const KeyRecord& k : keys) {
    char line[32];
    snprintf(line, sizeof line, k.vk ? "%02lX%s %s" : "sc%02lX%s %s", k.vk ? k.vk : k.scan,
             (k.flags & LLKHF_EXTENDED) ? "+" : "", k.up ? "up" : "down");
    lines.push_back(line);
  }
  return lines;
}

void ExpectNoModifierDown() {
  for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN})
    EXPECT_FALSE(GetAsyncKeyState(vk) & 0x8000) << "key " << vk << " left down";
}

KeyHook::KeyHook(bool withMouse, DWORD answerAfterMs) : withMouse_(withMouse), answerAfterMs_(answerAfterMs) {
  ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_hook = this;
  thread_ = std::thread([this] { Run(); });
  WaitForSingleObject(ready_, kLongWaitMs);
}

KeyHook::~KeyHook() {
  if (threadId_) PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  if (thread_.joinable()) thread_.join();
  g_hook = nullptr;
  CloseHandle(ready_);
}

void KeyHook::Run() {
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
  threadId_ = GetCurrentThreadId();
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, Proc, GetModuleHandleW(nullptr), 0);
  HHOOK mouse = withMouse_ ? SetWindowsHookExW(WH_MOUSE_LL, MouseProc, GetModuleHandleW(nullptr), 0) : nullptr;
  installed_ = hook != nullptr && (mouse != nullptr || !withMouse_);
  SetEvent(ready_);
  while (hook && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  if (mouse) UnhookWindowsHookEx(mouse);
  if (hook) UnhookWindowsHookEx(hook);
}

LRESULT CALLBACK KeyHook::Proc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && g_hook) {
    const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    const bool up = wParam == WM_KEYUP || wParam == WM_SYSKEYUP;
    std::lock_guard<std::mutex> guard(g_hook->lock_);
    KeyRecord record{k->vkCode, k->scanCode, up, (k->flags & LLKHF_INJECTED) != 0, k->flags, k->dwExtraInfo};
    record.time = k->time;
    g_hook->events_.push_back(record);
    if (g_hook->answerAfterMs_) Sleep(g_hook->answerAfterMs_);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK KeyHook::MouseProc(int code, WPARAM wParam, LPARAM lParam) {
  const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
  // Synthesised input only: the system's own moves (a pointer put
  // somewhere, a window going from under it) are not the program's.
  if (code == HC_ACTION && g_hook && (wParam == WM_MOUSEWHEEL || wParam == WM_MOUSEMOVE) &&
      (m->flags & LLMHF_INJECTED)) {
    KeyRecord record{0, 0, false, (m->flags & LLMHF_INJECTED) != 0, m->flags, m->dwExtraInfo};
    record.mouse = static_cast<UINT>(wParam);
    record.data = wParam == WM_MOUSEWHEEL ? static_cast<short>(HIWORD(m->mouseData)) : 0;
    record.at = m->pt;
    record.time = m->time;
    std::lock_guard<std::mutex> guard(g_hook->lock_);
    g_hook->events_.push_back(record);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::vector<KeyRecord> KeyHook::Drain() {
  // Each drain's marker carries a tag of its own, so that a marker someone
  // else sent (another hook, a test program's drain) never ends this one.
  static std::atomic<ULONG_PTR> serial{0};
  const ULONG_PTR tag = kMarkerTag + ++serial;
  keybd_event(kMarkerKey, 0, 0, tag);
  keybd_event(kMarkerKey, 0, KEYEVENTF_KEYUP, tag);
  std::vector<KeyRecord> taken;
  WaitFor([&] {
    std::lock_guard<std::mutex> guard(lock_);
    for (size_t i = 0; i < events_.size(); ++i) {
      if (events_[i].vk == kMarkerKey && events_[i].up && events_[i].extra == tag) {
        for (size_t j = 0; j < i; ++j)
          if (events_[j].vk != kMarkerKey) taken.push_back(events_[j]);
        events_.erase(events_.begin(), events_.begin() + static_cast<long>(i) + 1);
        return true;
      }
    }
    return false;
  });
  return taken;
}

// ---------------------------------------------------------------------------
FocusWindow::FocusWindow(HMENU menu, const wchar_t* title) {
  static const wchar_t kClass[] = L"ZephTestFocusWindow";
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClass;
  RegisterClassW(&wc);
  window_ = CreateWindowExW(0, kClass, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr, menu,
                            GetModuleHandleW(nullptr), this);
  SetForegroundWindow(window_);
  SetFocus(window_);
  WaitFor([&] {
    Pump();
    return GetForegroundWindow() == window_;
  });
}

FocusWindow::~FocusWindow() {
  if (window_) DestroyWindow(window_);
  Pump();
}

void FocusWindow::Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool FocusWindow::WaitForMessage(UINT message, DWORD timeoutMs) {
  return WaitFor([&] {
    Pump();
    return !Messages(message).empty();
  }, timeoutMs);
}

std::vector<WindowMessage> FocusWindow::Messages(UINT message) const {
  std::vector<WindowMessage> found;
  for (const WindowMessage& m : messages_)
    if (m.message == message) found.push_back(m);
  return found;
}

LRESULT CALLBACK FocusWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  auto* self = reinterpret_cast<FocusWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self) self->messages_.push_back({message, wParam, lParam});
  // Alt taps must not take the test thread into a modal menu loop.
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace zephtest
