// Common hooks: windows subscribe to key changes, foreground changes and the
// creation of user-interface objects, and receive a message of their own
// choosing posted for each. The underlying hook or listener exists while a
// client of its kind does.
#pragma once

#include <windows.h>

// The first argument of both exports.
enum HookClientKind : int {
  HookKeyboard = 0,        // wParam: 1 when the key's toggle bit was clear, else 0; lParam: virtual key
  HookKeyboardShared = 1,  // the same clients and posts as HookKeyboard
  HookForeground = 2,      // wParam: the new foreground window; lParam: 0
  HookObjectCreate = 3,    // wParam: the window of the created object; lParam: 0
};

extern "C" {
// Nonzero when the client is registered and its kind's mechanism exists.
BOOL WINAPI AddHookClient(int kind, HWND window, UINT message);
// Removes one registration of exactly this window and message; always 1.
BOOL WINAPI RemoveHookClient(int kind, HWND window, UINT64 message);
}
