#include "Foreground.h"

namespace keyinput {

void GrabForeground(bool ntPlatform, bool& attached, DWORD& foregroundThread, DWORD& selfThread) {
  attached = false;
  selfThread = GetCurrentThreadId();
  if (ntPlatform) {
    INPUT alt[2] = {};
    alt[0].type = alt[1].type = INPUT_KEYBOARD;
    alt[0].ki.wVk = alt[1].ki.wVk = VK_LMENU;
    alt[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, alt, sizeof(INPUT));
  }
  DWORD process = 0;
  foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), &process);
  if (process == GetCurrentProcessId()) return;
  attached = AttachThreadInput(selfThread, foregroundThread, TRUE) != FALSE;
  if (attached) {
    HWND popup = CreateWindowExW(0, L"Button", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (popup) SendMessageW(popup, WM_CLOSE, 0, 0);
  }
}

void ReleaseForeground(bool& attached, DWORD foregroundThread, DWORD selfThread) {
  if (attached) AttachThreadInput(selfThread, foregroundThread, FALSE);
  attached = false;
}

}  // namespace keyinput
