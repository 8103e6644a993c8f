// Drives the first visible dialog box of a thread from a second thread
// while the first one sits in the dialog's loop: steps against it, then a
// button, as a user would.
#pragma once

#include <windows.h>

#include <functional>
#include <thread>

#include "TestSupport.h"

class DialogDriver {
 public:
  DialogDriver(DWORD thread, std::function<void(HWND)> steps, int button) {
    worker_ = std::thread([=, this] {
      HWND dialog = nullptr;
      found_ = zephtest::WaitFor([&] {
        EnumThreadWindows(
            thread,
            [](HWND w, LPARAM p) -> BOOL {
              wchar_t cls[16] = {};
              GetClassNameW(w, cls, 16);
              if (wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(w)) return TRUE;
              *reinterpret_cast<HWND*>(p) = w;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&dialog));
        return dialog != nullptr;
      });
      if (!found_) return;
      if (steps) steps(dialog);
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
  }
  ~DialogDriver() { Join(); }
  bool Join() {
    if (worker_.joinable()) worker_.join();
    return found_;
  }

 private:
  std::thread worker_;
  bool found_ = false;
};

