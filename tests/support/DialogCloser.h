// Closes the first visible dialog box of a thread from a second thread, as
// a user would answer it, while the first thread sits in the dialog; keeps
// its title and the text of one control (a message box's by default).
// `whileShown`, when given, runs on the closer's thread once the dialog is
// found, before it is answered: what must happen while the box waits.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

#include "TestSupport.h"

namespace zephtest {

class DialogCloser {
 public:
  DialogCloser(DWORD thread, int button, int textControl = kMessageBoxText, std::function<void()> whileShown = {}) {
    worker_ = std::thread([this, thread, button, textControl, whileShown] {
      found_ = WaitFor([&] {
        HWND dialog = nullptr;
        EnumThreadWindows(thread, [](HWND w, LPARAM p) -> BOOL {
          wchar_t cls[64] = {};
          GetClassNameW(w, cls, 64);
          if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w)) {
            *reinterpret_cast<HWND*>(p) = w;
            return FALSE;
          }
          return TRUE;
        }, reinterpret_cast<LPARAM>(&dialog));
        if (dialog) {
          dialog_ = dialog;
          wchar_t title[128] = {};
          GetWindowTextW(dialog, title, 128);
          title_ = title;
          wchar_t text[1024] = {};
          GetDlgItemTextW(dialog, textControl, text, 1024);
          text_ = text;
          if (whileShown) whileShown();
          PostMessageW(dialog, WM_COMMAND, button, 0);
        }
        return dialog != nullptr;
      });
    });
  }
  ~DialogCloser() { Join(); }
  DialogCloser(const DialogCloser&) = delete;
  DialogCloser& operator=(const DialogCloser&) = delete;

  // True when a dialog was found and answered.
  bool Join() {
    if (worker_.joinable()) worker_.join();
    return found_;
  }
  const std::wstring& Title() const { return title_; }
  // The dialog answered, so that a case can wait until it is gone.
  HWND Dialog() const { return dialog_; }
  const std::wstring& Text() const { return text_; }
  // The control of a message box's text.
  static constexpr int kMessageBoxText = 0xFFFF;

 private:
  std::thread worker_;
  std::atomic<bool> found_{false};
  std::atomic<HWND> dialog_{nullptr};
  std::wstring title_;
  std::wstring text_;
};

}  // namespace zephtest
