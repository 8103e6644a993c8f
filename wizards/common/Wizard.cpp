#include "Wizard.h"

#include <memory>
#include <utility>

#include "Afx.h"
#include "Foreground.h"

namespace wizard {

namespace {

// The end flag of the loop this thread runs, if it runs one.
thread_local bool* t_loopEnd = nullptr;

}  // namespace

void EndModalLoop() {
  if (t_loopEnd) *t_loopEnd = true;
}

void RunModalLoop(bool endOnAltF4) {
  // A thread without a framework object of its own pumps through a plain one.
  CWinThread* thread = AfxGetThread();
  std::unique_ptr<CWinThread> own;
  if (!thread) thread = (own = std::make_unique<CWinThread>()).get();
  bool end = false;
  struct Running {
    bool* outer;
    explicit Running(bool* end) : outer(std::exchange(t_loopEnd, end)) {}
    ~Running() { t_loopEnd = outer; }
  } running(&end);
  for (;;) {
    // A message sent to the thread meanwhile (handled within the peek) can
    // have ended it too.
    MSG next;
    if (!PeekMessageW(&next, nullptr, 0, 0, PM_NOREMOVE) && !end) WaitMessage();
    while (!end && PeekMessageW(&next, nullptr, 0, 0, PM_NOREMOVE)) {
      // The end posted to the frame ends the loop through the frame (one left
      // for a frame that has gone ends nothing).
      const bool ends = (next.message == WM_WIZARD_END && next.hwnd == nullptr) ||
                        (endOnAltF4 && next.message == WM_SYSKEYDOWN && next.wParam == VK_F4);
      if (!thread->PumpMessage()) {
        PostQuitMessage(static_cast<int>(thread->m_msgCur.wParam));
        return;
      }
      if (ends) return;
    }
    if (end) return;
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
