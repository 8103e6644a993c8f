// A low-level keyboard hook that records every key event of the desktop
// (key, scan code, down or up, injected), with the wheel turns and pointer
// movements among them when asked, and a top-level test window that has the
// focus and records the messages it receives.
#pragma once

#include <windows.h>

#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace zephtest {

struct KeyRecord {
  DWORD vk;
  DWORD scan;
  bool up;
  bool injected;
  DWORD flags = 0;  // the hook's LLKHF_ flags
  ULONG_PTR extra = 0;  // the event's extra information
  // A mouse event instead of a key: WM_MOUSEWHEEL (data: the turn) or
  // WM_MOUSEMOVE (at: where the pointer went), vk 0.
  UINT mouse = 0;
  int data = 0;
  POINT at{};
  DWORD time = 0;  // the event's time stamp
  bool operator==(const KeyRecord& o) const {
    return vk == o.vk && up == o.up && mouse == o.mouse && data == o.data;
  }
};

std::string Describe(const std::vector<KeyRecord>& keys);
// GoogleTest's printer of one record.
void PrintTo(const KeyRecord& key, std::ostream* out);

class KeyHook {
 public:
  // withMouse: synthesised wheel turns and movements are recorded too.
  // answerAfterMs: each key event waits that long in the hook, as in a
  // slow program's hook.
  explicit KeyHook(bool withMouse = false, DWORD answerAfterMs = 0);
  ~KeyHook();
  KeyHook(const KeyHook&) = delete;
  KeyHook& operator=(const KeyHook&) = delete;

  bool Installed() const { return installed_; }
  // Sends a marker key after whatever was sent before and returns the events
  // that came ahead of it (markers left out), keeping what came after it.
  std::vector<KeyRecord> Drain();

  static constexpr DWORD kMarkerKey = VK_F24;
  // The extra information of this program's markers starts above it.
  static constexpr ULONG_PTR kMarkerTag = 0x5A4B0000;

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK MouseProc(int code, WPARAM wParam, LPARAM lParam);
  void Run();

  bool withMouse_;
  DWORD answerAfterMs_;
  std::thread thread_;
  DWORD threadId_ = 0;
  HANDLE ready_ = nullptr;
  bool installed_ = false;
  std::mutex lock_;
  std::vector<KeyRecord> events_;
};

// Shorthands for expected event lists.
inline KeyRecord Down(DWORD vk) { return {vk, 0, false, true}; }
inline KeyRecord Up(DWORD vk) { return {vk, 0, true, true}; }
inline KeyRecord WheelTurn(int delta) {
  KeyRecord r{0, 0, false, true};
  r.mouse = WM_MOUSEWHEEL;
  r.data = delta;
  return r;
}
inline KeyRecord PointerMove() {
  KeyRecord r{0, 0, false, true};
  r.mouse = WM_MOUSEMOVE;
  return r;
}
std::vector<KeyRecord> Tap(DWORD vk);
std::vector<KeyRecord> operator+(std::vector<KeyRecord> a, const std::vector<KeyRecord>& b);

// What a hook saw, one line per event: the virtual key, or the scan code
// where the input was sent by scan code (Wine leaves the key 0 there), "+"
// for the extended flag, then down or up.
std::vector<std::string> Seen(const std::vector<KeyRecord>& keys);

// No modifier may stay down after a test: it would change every later key.
void ExpectNoModifierDown();

struct WindowMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A visible top-level window of the calling thread, made the foreground
// window with the focus; it records the messages it receives.
class FocusWindow {
 public:
  explicit FocusWindow(HMENU menu = nullptr, const wchar_t* title = L"zephtest focus window");
  ~FocusWindow();
  FocusWindow(const FocusWindow&) = delete;
  FocusWindow& operator=(const FocusWindow&) = delete;

  HWND Handle() const { return window_; }
  // Dispatches what is queued for this thread.
  void Pump();
  // Pumps until a message of this number has arrived (true) or time is up.
  bool WaitForMessage(UINT message, DWORD timeoutMs = kLongWaitMs);
  std::vector<WindowMessage> Messages(UINT message) const;
  const std::vector<WindowMessage>& All() const { return messages_; }
  void Clear() { messages_.clear(); }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  std::vector<WindowMessage> messages_;
};

}  // namespace zephtest
