// Windows and synthesised input for the tests of windowed programs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "RealInput.h"
#include "TestSupport.h"

namespace zephtest {

// Top-level windows of a process in Z order, top first.
std::vector<HWND> TopLevelWindows(DWORD pid, bool visibleOnly = true);
// The first top-level window of the process with this title and class (any
// class when null), or null.
HWND FindProcessWindow(DWORD pid, const std::wstring& title, const wchar_t* className = nullptr);
// The window's text, through SendAndWait (TestSupport.h).
std::wstring WindowText(HWND window);
RECT WindowRect(HWND window);
RECT ScreenArea();  // the work area as the programs see it

// Starts the windows test program ("zephtestwin.exe" or another build of it)
// with one window per argument and waits until all visible ones exist.
bool StartTestWindows(ChildProcess& child, const std::wstring& program, const std::vector<std::wstring>& windows);

// Dispatches every message waiting for this thread.
void PumpMessages();
// Pumps this thread's messages until the condition holds (true) or time is
// up.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = kLongWaitMs);
// Pumps this thread's messages through a measured span: for timers that
// must run meanwhile, or to show that something does not happen within it.
void PumpFor(DWORD ms);

// Records which processes create windows while it lives (one at a time):
// window events out of context, delivered to this thread as it pumps.
class WindowCreations {
 public:
  WindowCreations();
  ~WindowCreations();
  WindowCreations(const WindowCreations&) = delete;
  WindowCreations& operator=(const WindowCreations&) = delete;

  // Pumps this thread's messages until the condition holds or time is up.
  bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = kLongWaitMs);
  // Windows of `pid` seen so far (after pumping what has arrived).
  size_t By(DWORD pid);
  // Whether events arrive at all: a window of the test's own is seen.
  bool Working();

 private:
  HWINEVENTHOOK hook_ = nullptr;
};

// Wine routes raw input by the focus window of the foreground thread and
// drops all of it, even for input sinks, while that thread has none: from
// another window's activation until its thread has set the focus. Input
// meant for a listener in the background waits for this.
bool ForegroundHasFocus();

// The visible top-level windows that the window owns, directly or through
// another it owns, in Z order (top first): the dialogs and boxes opened
// over it.
std::vector<HWND> OwnedWindows(HWND window);
// Those of them that are dialogs or boxes (class "#32770").
std::vector<HWND> OwnedDialogs(HWND window);
// Clears what a failed step left over the window (of any process): the
// dialogs and boxes it owns, the innermost first, each told Cancel by a
// posted IDCANCEL (the fault's leftovers are no step of the test), each
// waited for until it has gone. True once none is left; false when one
// stays (its thread hangs).
bool CloseOwnedDialogs(HWND window);

// The file name box of a save dialog: the edit of its file name control
// (cmb13, a combo box holding the edit; edt1 in the older layout).
HWND FileNameBox(HWND dialog);

// Synthesised input (KeyDown, PressKey, Click, ...) and clicks at a
// control's place: RealInput.h.

}  // namespace zephtest
