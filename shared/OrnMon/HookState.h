// What OrnMon keeps between calls, for the library itself and for the unit
// tests that link its code directly.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

namespace ornmon {

struct HookClient {
  HWND window = nullptr;
  UINT64 message = 0;  // stored widened
};

using KeyCallback = void (*)(int source, WORD virtualKey, UINT keyMessage);

struct KeyListener {
  std::atomic<HWND> window{nullptr};  // written by the listener thread
  DWORD threadId = 0;
  HANDLE thread = nullptr;
  KeyCallback callback = nullptr;
  HANDLE started = nullptr;  // the start-up event, the thread's to signal and close
};

struct HookState {
  // Four, shared by kinds 0 and 1: the lock-key trigger, exclusive input and
  // the wheel manager's Ctrl watch each take one.
  HookClient keyboard[4];
  HookClient foreground[4];
  HookClient creation;
  HWINEVENTHOOK foregroundHook = nullptr;
  HWINEVENTHOOK creationHook = nullptr;
  std::atomic<KeyListener*> listener{nullptr};  // the current record
  std::shared_ptr<KeyListener> listenerOwner;    // shared with its thread
  LONG listenerUses = 0;
  std::atomic<HANDLE> startEvent{nullptr};  // read by a listener thread that starts late
  std::atomic<HANDLE> mutex{nullptr};
};

HookState& State();

// The listener's notification: posts a key input to the keyboard clients,
// wParam 1 when the key's lock is on once the input is through the system
// (Caps, Num and Scroll Lock), else 1 minus the key's toggle bit; lParam the
// key. Both are read from the calling thread's key state.
void KeyboardDispatch(int source, WORD virtualKey, UINT keyMessage);
// The listener's handling of one key input of its raw input: a repeat of
// the last key and message is skipped; the rest goes to the callback while a
// keyboard client is served.
void HearKey(WORD virtualKey, UINT keyMessage);

constexpr wchar_t kListenerClass[] = L"TARV_DEVICE_LISTENER";
constexpr wchar_t kStartEventName[] = L"Velmaris TarvInput Init Thread";

}  // namespace ornmon
