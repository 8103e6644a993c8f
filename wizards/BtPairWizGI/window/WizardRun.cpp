// The hidden window's run of the wizard window: built, shown, looped until
// the frame ends the wizard, destroyed.
#include "LibraryState.h"
#include "MainFrm.h"
#include "Wizard.h"
#include "resource.h"

namespace btwiz {

void RunWizardWindow(LibraryState& state) {
  struct Runs {
    LibraryState& state;
    explicit Runs(LibraryState& s) : state(s) { state.windowRuns = true; }
    ~Runs() { state.windowRuns = false; }
  } runs(state);
  auto* frame = new CMainFrame(state.hostWindow, state.hostMessage, state.block);
  // The pages shown while the frame is made find it as the thread's main
  // window already.
  CWinThread* thread = AfxGetThread();
  thread->m_pMainWnd = frame;
  if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW)) {
    // The frame went with its window, and as the main window it asked the
    // thread to end: the thread stays for the next command.
    thread->m_pMainWnd = nullptr;
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    return;
  }
  const HWND window = frame->GetSafeHwnd();
  frame->ShowWindow(SW_SHOW);
  frame->UpdateWindow();
  state.wizardWindow = window;
  state.Signal(&LibraryState::readyEvent);

  wizard::RunModalLoop(false);

  state.wizardWindow = nullptr;
  // Not the thread's main window when it goes: that would end the thread.
  thread->m_pMainWnd = nullptr;
  if (::IsWindow(window)) ::DestroyWindow(window);
}

}  // namespace btwiz
