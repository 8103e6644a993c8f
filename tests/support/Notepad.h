// Wine's notepad as a program in front: started, brought forward, the text
// of its edit control read with WM_GETTEXT, and closed without a question.
#pragma once

#include <windows.h>

#include <string>

#include "TestSupport.h"

namespace zephtest {

class Notepad {
 public:
  bool Start();
  bool Activate() const;
  std::string Text() const;
  HWND Window() const { return window_; }
  HWND Edit() const { return edit_; }
  void Close();

 private:
  ChildProcess process_;
  HWND window_ = nullptr, edit_ = nullptr;
};

}  // namespace zephtest
