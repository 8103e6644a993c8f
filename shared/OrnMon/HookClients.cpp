// Client slots, the two WinEvent hooks and the raw-input keyboard listener.
// The exports run on the host's window thread and take no lock; the listener
// runs on a thread of its own and meets a release under the listener mutex.
#include "HookState.h"
#include "OrnMon.h"

#include <utility>

namespace ornmon {

namespace {

constexpr DWORD kStartWaitMs = 1000;
constexpr DWORD kMutexWaitMs = 4000;
constexpr UINT kRawHeaderSize = sizeof(RAWINPUTHEADER);
static_assert(kRawHeaderSize == 24, "the raw-input header of 64-bit Windows");

// The callback the listener window calls; null while no keyboard client is
// served (then the window only follows the lock keys).
std::atomic<KeyCallback> g_callback{nullptr};
// Auto-repeat yields one notification: a key and message equal to the last
// handled pair are skipped. Only the listener thread touches these.
WORD g_lastKey = 0;
UINT g_lastMessage = 0;

bool Free(const HookClient& c) { return c.window == nullptr; }

void Post(const HookClient& c, WPARAM wParam, LPARAM lParam) {
  if (c.window && IsWindow(c.window)) PostMessageW(c.window, static_cast<UINT>(c.message), wParam, lParam);
}

void CALLBACK OnForeground(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD) {
  for (const HookClient& c : State().foreground) Post(c, reinterpret_cast<WPARAM>(window), 0);
}

void CALLBACK OnObjectCreate(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD) {
  const HookClient& c = State().creation;
  if (c.message) Post(c, reinterpret_cast<WPARAM>(window), 0);
}

HWINEVENTHOOK Hook(DWORD event, WINEVENTPROC proc) {
  return SetWinEventHook(event, event, nullptr, proc, 0, 0, WINEVENT_OUTOFCONTEXT);
}

void OnRawInput(HRAWINPUT input) {
  UINT size = 0;
  if (GetRawInputData(input, RID_INPUT, nullptr, &size, kRawHeaderSize) != 0 || size == 0) return;
  auto* buffer = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, size));
  if (!buffer) return;
  const UINT read = GetRawInputData(input, RID_INPUT, buffer, &size, kRawHeaderSize);
  const auto* raw = reinterpret_cast<const RAWINPUT*>(buffer);
  if (read == size && raw->header.dwType == RIM_TYPEKEYBOARD) HearKey(raw->data.keyboard.VKey, raw->data.keyboard.Message);
  HeapFree(GetProcessHeap(), 0, buffer);
}

LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_INPUT:
      OnRawInput(reinterpret_cast<HRAWINPUT>(lParam));
      return 0;
    default:
      // A WM_QUIT sent at a release ends up here too, so the thread, its
      // window and its raw-input registration stay for the process.
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// The listener thread's report to its creator, given once on whichever way
// the thread goes: a thread that ends without it would hold the creator (the
// host's window thread) for the whole start-up wait.
class StartReport {
 public:
  explicit StartReport(HANDLE event) : event_(event) {}
  StartReport(const StartReport&) = delete;
  StartReport& operator=(const StartReport&) = delete;
  ~StartReport() { Give(); }
  void Give() {
    if (!event_) return;
    SetEvent(event_);
    CloseHandle(event_);
    event_ = nullptr;
  }

 private:
  HANDLE event_;
};

DWORD WINAPI ListenerThread(void* parameter) {
  // The thread keeps its record alive: a release may come before it has
  // stored its window (the creator waits only so long).
  std::unique_ptr<std::shared_ptr<KeyListener>> owner(static_cast<std::shared_ptr<KeyListener>*>(parameter));
  KeyListener* listener = owner->get();
  // Its own handle on the start-up event: a release closes the creator's.
  StartReport report(std::exchange(listener->started, nullptr));
  // The window class belongs to the host program; a later listener finds it
  // registered and ends here, and the first window serves it instead.
  const HINSTANCE host = GetModuleHandleW(nullptr);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = ListenerProc;
  wc.hInstance = host;
  wc.lpszClassName = kListenerClass;
  if (!RegisterClassW(&wc)) return 0;
  // The window stays for the process and its procedure is ours: this library
  // must not be unloaded under it.
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&ListenerProc), &self);
  HWND window = CreateWindowExW(0, kListenerClass, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, host, nullptr);
  listener->window = window;
  if (!window) return 0;
  RAWINPUTDEVICE device = {};
  device.usUsagePage = 1;
  device.usUsage = 6;
  device.dwFlags = RIDEV_INPUTSINK;
  device.hwndTarget = window;
  if (!RegisterRawInputDevices(&device, 1, sizeof device)) return 0;
  report.Give();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

void CreateListener() {
  HookState& s = State();
  g_callback = KeyboardDispatch;
  auto listener = std::make_shared<KeyListener>();
  listener->callback = g_callback.load();
  s.listenerOwner = listener;
  s.listener = listener.get();
  ++s.listenerUses;
  s.startEvent = CreateEventW(nullptr, FALSE, FALSE, kStartEventName);
  s.mutex = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE started = s.startEvent.load();
  if (started)
    DuplicateHandle(GetCurrentProcess(), started, GetCurrentProcess(), &listener->started, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  auto* threadsShare = new std::shared_ptr<KeyListener>(listener);
  listener->thread = CreateThread(nullptr, 0, ListenerThread, threadsShare, 0, &listener->threadId);
  if (!listener->thread) {
    delete threadsShare;
    if (HANDLE unused = std::exchange(listener->started, nullptr)) CloseHandle(unused);
    return;
  }
  if (started) WaitForSingleObject(started, kStartWaitMs);
}

void ReleaseListener() {
  HookState& s = State();
  if (--s.listenerUses > 0) return;
  HANDLE mutex = s.mutex.load();
  const DWORD wait = mutex ? WaitForSingleObject(mutex, kMutexWaitMs) : WAIT_FAILED;
  g_callback = nullptr;
  s.listener = nullptr;
  std::shared_ptr<KeyListener> old = std::move(s.listenerOwner);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ReleaseMutex(mutex);
  if (!old) return;
  if (HWND window = old->window.load(); window && IsWindow(window)) SendMessageW(window, WM_QUIT, 0, 0);
  if (HANDLE started = s.startEvent.exchange(nullptr)) CloseHandle(started);
  if (HANDLE m = s.mutex.exchange(nullptr)) CloseHandle(m);
  if (old->thread) CloseHandle(old->thread);  // the thread itself runs on
  old->thread = nullptr;
}

bool Matches(const HookClient& c, HWND window, UINT64 message) {
  return c.window == window && c.message == message;
}

}  // namespace

HookState& State() {
  static HookState state;
  return state;
}

namespace {

bool IsLockKey(WORD virtualKey) {
  return virtualKey == VK_CAPITAL || virtualKey == VK_NUMLOCK || virtualKey == VK_SCROLL;
}

bool IsPress(UINT keyMessage) { return keyMessage == WM_KEYDOWN || keyMessage == WM_SYSKEYDOWN; }

// The state a key input leaves, read afresh from the system at every input,
// so that a stroke this thread never heard leaves nothing wrong behind. A
// lock key's press may reach this thread before the system has turned the
// lock: it turns only once every low-level keyboard hook of the desktop has
// let the press through. The key's down bit, read with its toggle bit,
// tells how far the system is: down, the press is through and the toggle
// bit is the new state; up with more raw input waiting here, the whole
// stroke went through before this thread came to it; up with nothing
// waiting, the press is still on its way and the lock is about to turn. A
// release comes only after its press is through.
WPARAM KeyState(WORD virtualKey, UINT keyMessage) {
  const SHORT state = GetKeyState(virtualKey);
  const bool toggled = (state & 1) != 0;
  if (!IsLockKey(virtualKey)) return toggled ? 0 : 1;
  if (!IsPress(keyMessage) || (state & 0x8000)) return toggled ? 1 : 0;
  MSG waiting;
  if (PeekMessageW(&waiting, nullptr, WM_INPUT, WM_INPUT, PM_NOREMOVE | PM_NOYIELD)) return toggled ? 1 : 0;
  return toggled ? 0 : 1;
}

}  // namespace

void HearKey(WORD virtualKey, UINT keyMessage) {
  if (virtualKey == 0 || virtualKey == 0xFF || (virtualKey == g_lastKey && keyMessage == g_lastMessage)) return;
  g_lastKey = virtualKey;
  g_lastMessage = keyMessage;
  if (!g_callback.load()) return;
  HANDLE mutex = State().mutex.load();
  const DWORD wait = mutex ? WaitForSingleObject(mutex, kMutexWaitMs) : WAIT_FAILED;
  const bool owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  // A release may have come while we waited: the record is gone then.
  if (KeyListener* listener = State().listener.load(); listener && listener->callback)
    listener->callback(0, virtualKey, keyMessage);
  if (owned) ReleaseMutex(mutex);
}

void KeyboardDispatch(int source, WORD virtualKey, UINT keyMessage) {
  if (virtualKey == VK_MENU) return;
  const WPARAM state = KeyState(virtualKey, keyMessage);
  for (const HookClient& c : State().keyboard) Post(c, state, static_cast<LPARAM>(virtualKey));
}

}  // namespace ornmon

using namespace ornmon;

extern "C" BOOL WINAPI AddHookClient(int kind, HWND window, UINT message) {
  if (kind < HookKeyboard || kind > HookObjectCreate || !window || message == 0) return FALSE;
  HookState& s = State();
  switch (kind) {
    case HookKeyboard:
    case HookKeyboardShared:
      for (HookClient& c : s.keyboard)
        if (Free(c)) {
          c = {window, message};
          if (!s.listener.load()) CreateListener();
          return TRUE;
        }
      return FALSE;
    case HookForeground:
      for (HookClient& c : s.foreground)
        if (Free(c)) {
          c = {window, message};
          if (!s.foregroundHook) s.foregroundHook = Hook(EVENT_SYSTEM_FOREGROUND, OnForeground);
          return s.foregroundHook != nullptr;
        }
      return FALSE;
    default:
      if (!Free(s.creation)) return FALSE;
      s.creation = {window, message};
      if (!s.creationHook) s.creationHook = Hook(EVENT_OBJECT_CREATE, OnObjectCreate);
      return s.creationHook != nullptr;
  }
}

extern "C" BOOL WINAPI RemoveHookClient(int kind, HWND window, UINT64 message) {
  if (kind < HookKeyboard || kind > HookObjectCreate || !window || message == 0) return TRUE;
  HookState& s = State();
  auto clearFirst = [&](auto& slots) {
    for (HookClient& c : slots)
      if (Matches(c, window, message)) {
        c = {};
        return;
      }
  };
  auto allFree = [](const auto& slots) {
    for (const HookClient& c : slots)
      if (!Free(c)) return false;
    return true;
  };
  switch (kind) {
    case HookKeyboard:
    case HookKeyboardShared:
      clearFirst(s.keyboard);
      if (allFree(s.keyboard) && s.listener.load()) ReleaseListener();
      break;
    case HookForeground:
      clearFirst(s.foreground);
      if (allFree(s.foreground) && s.foregroundHook) {
        UnhookWinEvent(s.foregroundHook);
        s.foregroundHook = nullptr;
      }
      break;
    default:
      if (Matches(s.creation, window, message)) s.creation = {};
      if (Free(s.creation) && s.creationHook) {
        UnhookWinEvent(s.creationHook);
        s.creationHook = nullptr;
      }
      break;
  }
  return TRUE;
}
