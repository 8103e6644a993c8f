// The library's application object and its two exports: GuiRegister starts
// the user-interface thread, GuiCommand carries out the block's command on
// the caller's thread through synchronous sends and posts to that thread.
#include "Afx.h"
#include "LibraryState.h"
#include "Shared.h"
#include "StartupThread.h"

namespace btwiz {

class CTBTServApp : public CWinApp {
 public:
  CTBTServApp() : CWinApp(L"Tarvello Connection Wizard") {}
};

CTBTServApp theApp;

LibraryState& State() {
  static LibraryState state;
  return state;
}

namespace {

constexpr DWORD kStartupWaitMs = 10000;
constexpr DWORD kReadyWaitMs = 60000;
constexpr DWORD kThreadEndWaitMs = 5000;

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool ThreadRuns(const LibraryState& state) {
  return state.thread && WaitForSingleObject(state.thread, 0) == WAIT_TIMEOUT;
}

// Waits (at most kReadyWaitMs) until the hidden window has opened the wizard
// window; a time-out counts as opened too. Without a hidden window (a
// registration that timed out, a thread that ended) nothing can open it:
// the answer comes at once, and nothing is posted (a post to no window
// would land in the caller's own queue).
void OpenWindow(LibraryState& state) {
  const HWND hidden = state.hiddenWindow;
  if (!hidden) return;
  HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  {
    std::lock_guard<std::mutex> guard(state.eventLock);
    state.readyEvent = ready;
  }
  if (PostMessageW(hidden, WM_USER, 0, 0) && ready) WaitForSingleObject(ready, kReadyWaitMs);
  std::lock_guard<std::mutex> guard(state.eventLock);
  state.readyEvent = nullptr;
  if (ready) CloseHandle(ready);
}

void SendToWizard(LibraryState& state, WPARAM command) {
  if (HWND wizard = state.wizardWindow) SendMessageW(wizard, WM_USER, command, 0);
}

// While a wizard window is open or still going the thread's end is sent,
// as the close is: the windows' teardown (on a loaded machine it can take
// seconds) is over when the send returns. A thread ended forcibly in the
// middle of it would leave the window system's locks of the process held,
// and the host's own window calls would never return.
void ShutDown(LibraryState& state) {
  state.hostWindow = nullptr;
  const bool open = state.windowRuns;
  SendToWizard(state, 1);
  if (HWND hidden = state.hiddenWindow) {
    if (open)
      SendMessageW(hidden, WM_USER, 1, 0);
    else
      PostMessageW(hidden, WM_USER, 1, 0);
  }
  HANDLE thread = state.thread;
  state.thread = nullptr;
  if (!thread) return;
  if (WaitForSingleObject(thread, kThreadEndWaitMs) != WAIT_OBJECT_0) TerminateThread(thread, 0);
  CloseHandle(thread);
}

}  // namespace
}  // namespace btwiz

using namespace btwiz;

extern "C" __declspec(dllexport) int GuiRegister(HWND hostWindow, UINT hostMessage, GuiCommandBlock* block) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  LibraryState& state = State();
  // One set of state per process: a second registration while the thread
  // runs would orphan it.
  if (ThreadRuns(state)) return 0;
  const std::wstring folder = ModuleFolder();
  if (!Exists(folder + L"BtPairWizGI.xml") || !Exists(folder + L"BtPairWizGI.xmlres")) return 0;

  HANDLE started = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!started) return 0;
  {
    std::lock_guard<std::mutex> guard(state.eventLock);
    state.startupEvent = started;
  }
  state.block = block;
  state.hostWindow = hostWindow;
  state.hostMessage = hostMessage;

  auto* thread = new CStartupThread;
  bool signalled = false;
  if (thread->CreateThread(CREATE_SUSPENDED, 0)) {
    if (state.thread) CloseHandle(state.thread);
    state.thread = nullptr;
    DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &state.thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    thread->ResumeThread();
    signalled = WaitForSingleObject(started, kStartupWaitMs) == WAIT_OBJECT_0;
  } else {
    delete thread;
  }
  std::lock_guard<std::mutex> guard(state.eventLock);
  state.startupEvent = nullptr;
  CloseHandle(started);
  return signalled ? 1 : 0;
}

extern "C" __declspec(dllexport) int GuiCommand(int) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  LibraryState& state = State();
  const int command = state.block ? state.block->command : 0;
  switch (command) {
    case guicmd::kClose:
      SendToWizard(state, 1);
      return 1;
    case guicmd::kShowPage:
    case guicmd::kPopup:
      // After shut-down no thread is left to open a window.
      if (!state.thread) return 0;
      if (!state.wizardWindow) {
        OpenWindow(state);
        return 1;
      }
      SendToWizard(state, static_cast<WPARAM>(command));
      return 1;
    case guicmd::kUpdatePage:
      if (!state.thread) return 0;
      if (!state.wizardWindow) OpenWindow(state);
      SendToWizard(state, static_cast<WPARAM>(command));
      return 1;
    case guicmd::kShutDown:
      ShutDown(state);
      return 1;
    default:
      return 0;
  }
}
