#include "FrontProgram.h"

namespace keyinput {

std::wstring CFrontProgram::Name(HWND window, const Finder& find) {
  DWORD process = 0;
  if (!window || !GetWindowThreadProcessId(window, &process) || !process) return {};
  std::lock_guard<std::mutex> hold(lock_);
  if (window == window_ && process == process_ && !name_.empty()) return name_;
  std::wstring name = find(process);
  window_ = window;
  process_ = process;
  name_ = name;
  return name;
}

}  // namespace keyinput
