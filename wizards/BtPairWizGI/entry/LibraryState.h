// The library's one set of state per process: what GuiRegister was given,
// the user-interface thread and its windows, and the two events a host
// thread waits on while they live.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>

#include "GuiCommandBlock.h"

namespace btwiz {

struct LibraryState {
  HWND hostWindow = nullptr;  // null: nothing is posted
  UINT hostMessage = 0;
  GuiCommandBlock* block = nullptr;
  std::atomic<HWND> hiddenWindow{nullptr};
  std::atomic<HWND> wizardWindow{nullptr};
  // From the making of the wizard window until it has been destroyed.
  std::atomic<bool> windowRuns{false};
  HANDLE thread = nullptr;  // a duplicate, for shut-down
  // The events exist only while a host thread waits on them; a window that
  // comes up later signals nothing.
  std::mutex eventLock;
  HANDLE startupEvent = nullptr;
  HANDLE readyEvent = nullptr;

  void Signal(HANDLE LibraryState::*event) {
    std::lock_guard<std::mutex> guard(eventLock);
    if (this->*event) SetEvent(this->*event);
  }
};

LibraryState& State();

// Builds the wizard frame, shows it, runs the wizard loop until the frame
// ends it and destroys the window; on the user-interface thread.
void RunWizardWindow(LibraryState& state);

}  // namespace btwiz
