#include "Notepad.h"

#include "DesktopKit.h"

namespace zephtest {

bool Notepad::Start() {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  if (!process_.Start(std::wstring(system) + L"\\notepad.exe", L"notepad.exe")) return false;
  const bool shown = WaitFor([&] {
    for (HWND window : TopLevelWindows(process_.Pid(), true)) {
      wchar_t name[64] = {};
      GetClassNameW(window, name, 64);
      if (std::wstring(name) == L"Notepad") window_ = window;
    }
    return window_ && (edit_ = FindWindowExW(window_, nullptr, L"Edit", nullptr)) != nullptr;
  });
  // Its window is visible before its first show has activated it: until
  // notepad waits for input, that activation can still come and take the
  // foreground from a window the caller raises meanwhile.
  return shown && WaitForInputIdle(process_.Handle(), kLongWaitMs) == 0;
}

bool Notepad::Activate() const {
  return WaitFor([&] {
    if (GetForegroundWindow() == window_) return true;
    SetForegroundWindow(window_);
    return false;
  });
}

std::string Notepad::Text() const {
  char text[256] = {};
  SendMessageTimeoutA(edit_, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, kLongWaitMs, nullptr);
  return text;
}

void Notepad::Close() {
  // Unchanged text is no question: notepad leaves at once; ended by its id
  // otherwise.
  if (window_) SendMessageTimeoutW(edit_, EM_SETMODIFY, FALSE, 0, SMTO_NORMAL, kLongWaitMs, nullptr);
  if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
  if (!process_.Wait(kLongWaitMs)) process_.Kill();
}

}  // namespace zephtest
