// The settings window as a user meets it, for every test of the settings
// library: found in the event manager's process, read (title, controls,
// the tabs from the view's tooltip tools), clicked and typed at with real
// input, and captured. See README.md for the calls.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "DesktopKit.h"
#include "TestSupport.h"
#include "WindowPixels.h"

namespace ornuitest {

inline constexpr wchar_t kFrameClass[] = L"ORNUIMainWndClass";
inline constexpr int kViewId = 0xE900;
inline constexpr int kOk = 6, kCancel = 7, kApply = 8;

// A tab as the view's tooltips name it: its key and its rectangle in the
// view's client coordinates.
struct Tab {
  int key;
  RECT rect;
};

class SettingsWindow {
 public:
  explicit SettingsWindow(DWORD pid) : pid_(pid) {}

  // Waits until the process shows its settings frame; null when it does
  // not within the long wait.
  HWND WaitOpen() {
    HWND found = nullptr;
    zephtest::WaitFor([&] { return (found = Find(true)) != nullptr; });
    return frame_ = found;
  }
  // Waits until the process has no shown settings frame.
  bool WaitGone() {
    return zephtest::WaitFor([&] { return Find(true) == nullptr; });
  }
  // The frames of the class the process has, shown or not.
  size_t FrameCount() const {
    size_t n = 0;
    for (HWND window : zephtest::TopLevelWindows(pid_, false)) n += ClassOf(window) == kFrameClass;
    return n;
  }
  HWND Frame() const { return frame_; }
  HWND View() const { return frame_ ? GetDlgItem(frame_, kViewId) : nullptr; }
  std::wstring Title() const { return zephtest::WindowText(frame_); }
  // A child of the view (a button, a page) by its control id.
  HWND Control(int id) const { return View() ? GetDlgItem(View(), id) : nullptr; }
  // Waits until the view is shown (half a second after the frame).
  bool WaitViewShown() const {
    return zephtest::WaitFor([&] { return View() && IsWindowVisible(View()); });
  }

  // A left click with real input at the middle of a window.
  static void ClickWindow(HWND window) {
    RECT r = zephtest::WindowRect(window);
    zephtest::Click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  void ClickControl(int id) const { ClickWindow(Control(id)); }
  // A left click at a point of the view's client area.
  void ClickView(POINT at) const {
    ClientToScreen(View(), &at);
    zephtest::Click(at);
  }
  void ClickTab(const Tab& tab) const { ClickView({(tab.rect.left + tab.rect.right) / 2, (tab.rect.top + tab.rect.bottom) / 2}); }
  // Brings the frame to the front so that keys reach it.
  bool Activate() const {
    SetForegroundWindow(frame_);
    return zephtest::WaitFor([&] { return GetForegroundWindow() == frame_; });
  }

  // Whether the process has loaded a module of that file name (no case).
  static bool ModuleLoaded(DWORD pid, const wchar_t* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    MODULEENTRY32W entry{sizeof entry};
    bool found = false;
    for (BOOL more = Module32FirstW(snapshot, &entry); more && !found; more = Module32NextW(snapshot, &entry))
      found = _wcsicmp(entry.szModule, name) == 0;
    CloseHandle(snapshot);
    return found;
  }
  bool LibraryLoaded() const { return ModuleLoaded(pid_, L"ORNUI.dll"); }

  static std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
  }

 private:
  HWND Find(bool visible) const {
    for (HWND window : zephtest::TopLevelWindows(pid_, visible))
      if (ClassOf(window) == kFrameClass) return window;
    return nullptr;
  }

  DWORD pid_;
  HWND frame_ = nullptr;
};

}  // namespace ornuitest
