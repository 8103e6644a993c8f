// The name of the program that owns the window in front, as a press needs it
// for a mouse that works per program. A window belongs to one process all its
// life and a process's program never changes, so the name found for a window
// holds while that window of that process stays in front; a press then costs
// the window and its process, not the finder's look-up (opening the process
// or snapshots of it), which cost more than the rest of a press.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>

namespace keyinput {

class CFrontProgram {
 public:
  // Finds the program's name of a process; empty when it cannot.
  using Finder = std::function<std::wstring(DWORD process)>;

  // The program of `window`'s process: the name kept from before while the
  // same window of the same process is asked for, else `find`'s, kept when
  // not empty. Empty for a window without a process. Callers may be on any
  // thread; the finder runs under the lock.
  std::wstring Name(HWND window, const Finder& find);

 private:
  std::mutex lock_;
  HWND window_ = nullptr;
  DWORD process_ = 0;
  std::wstring name_;
};

}  // namespace keyinput
