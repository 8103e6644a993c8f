#include "WindowHelpers.h"

namespace tarvtools {

bool SendMessageWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 3000, result ? result : &ignored) != 0;
}

bool ForceForegroundWindow(HWND window) {
  const DWORD self = GetCurrentThreadId();
  const DWORD front = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  const bool attached = front && front != self && AttachThreadInput(self, front, TRUE);
  SetForegroundWindow(window);
  BringWindowToTop(window);
  SetFocus(window);
  return attached && AttachThreadInput(self, front, FALSE);
}

void BringWindowForward(HWND window) {
  if (IsIconic(window))
    SendMessageWithTimeout(window, WM_SYSCOMMAND, SC_RESTORE, 0, nullptr);
  else
    ForceForegroundWindow(window);
}

}  // namespace tarvtools
