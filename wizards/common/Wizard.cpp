#include "Wizard.h"

#include <memory>

#include "Afx.h"
#include "Foreground.h"

namespace wizard {

void RunModalLoop(bool endOnAltF4) {
  // A thread without a framework object of its own pumps through a plain one.
  CWinThread* thread = AfxGetThread();
  std::unique_ptr<CWinThread> own;
  if (!thread) thread = (own = std::make_unique<CWinThread>()).get();
  for (;;) {
    MSG next;
    if (!PeekMessageW(&next, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
    while (PeekMessageW(&next, nullptr, 0, 0, PM_NOREMOVE)) {
      const bool ends = (next.message == WM_WIZARD_END && next.hwnd == nullptr) ||
                        (endOnAltF4 && next.message == WM_SYSKEYDOWN && next.wParam == VK_F4);
      if (!thread->PumpMessage()) {
        PostQuitMessage(static_cast<int>(thread->m_msgCur.wParam));
        return;
      }
      if (ends) return;
    }
    for (LONG count = 0; thread->OnIdle(count); ++count) {
    }
  }
}

void ForceForeground(HWND window) {
  bool attached = false;
  DWORD foregroundThread = 0, selfThread = 0;
  keyinput::GrabForeground(false, attached, foregroundThread, selfThread);
  SetForegroundWindow(window);
  BringWindowToTop(window);
  keyinput::ReleaseForeground(attached, foregroundThread, selfThread);
}

}  // namespace wizard
