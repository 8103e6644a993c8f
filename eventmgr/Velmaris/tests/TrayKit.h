// What the tray and battery tests share: the recording seam around the
// shell's notification-icon call, the recording shell start, a window that
// takes the icon's callbacks, and the device objects of a test.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "Launch.h"
#include "ModelFixture.h"
#include "TrayIcon.h"

namespace velmaristest {

struct ShellCall {
  DWORD command;
  UINT flags;
  std::wstring tip, info, title;
  DWORD infoFlags;
  UINT timeout;
  bool icon;
};

// Every call of the shell's notification-icon function, answered as set.
class IconSeam {
 public:
  IconSeam() {
    Calls().clear();
    Answer() = TRUE;
    SetNotifyIconCall([](DWORD command, NOTIFYICONDATAW* r) {
      Calls().push_back({command, r->uFlags, r->szTip, r->szInfo, r->szInfoTitle, r->dwInfoFlags, r->uTimeout,
                         r->hIcon != nullptr});
      return Answer();
    });
  }
  ~IconSeam() { SetNotifyIconCall(nullptr); }
  static std::vector<ShellCall>& Calls() {
    static std::vector<ShellCall> calls;
    return calls;
  }
  static BOOL& Answer() {
    static BOOL answer = TRUE;
    return answer;
  }
  // The balloon texts shown since the last take ("" for a hide).
  static std::vector<std::wstring> TakeBalloons() {
    std::vector<std::wstring> out;
    for (const ShellCall& c : Calls())
      if (c.flags == NIF_INFO) out.push_back(c.info);
    Calls().clear();
    return out;
  }
};

// Every shell start, recorded instead of run.
class ShellStarts {
 public:
  struct Start {
    std::wstring file, parameters;
    bool owner;
  };
  ShellStarts() {
    Starts().clear();
    previous_ = SetShellOpenHook([](const SHELLEXECUTEINFOW& r) {
      Starts().push_back({r.lpFile ? r.lpFile : L"", r.lpParameters ? r.lpParameters : L"", r.hwnd != nullptr});
      return true;
    });
  }
  ~ShellStarts() { SetShellOpenHook(previous_); }
  static std::vector<Start>& Starts() {
    static std::vector<Start> starts;
    return starts;
  }

 private:
  ShellOpenHook previous_ = nullptr;
};

// A top-level window of this thread of a class the test names, whose posted
// messages the test reads.
class PostTarget {
 public:
  explicit PostTarget(const wchar_t* className) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    window_ = CreateWindowW(className, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  }
  ~PostTarget() { DestroyWindow(window_); }
  HWND Window() const { return window_; }
  // (message, wParam) of the messages in the range posted so far.
  std::vector<std::pair<UINT, WPARAM>> Take(UINT first, UINT last) {
    std::vector<std::pair<UINT, WPARAM>> out;
    MSG msg;
    while (PeekMessageW(&msg, window_, first, last, PM_REMOVE)) out.emplace_back(msg.message, msg.wParam);
    return out;
  }

 private:
  HWND window_ = nullptr;
};

// Device objects of the event manager from descriptions of the test's own.
class Devices : public Model {
 protected:
  // A device of the class and model the driver reports with this handle
  // (and parent), made by the event manager given.
  IDevice* Add(CEventMgr& manager, LONG deviceClass, LONG model, DeviceHandle handle, DeviceHandle parent = 0,
               const char* params = "") {
    PutDescription(deviceClass, model,
                   "<Devices><Device Model=\"" + std::to_string(model) + "\" Class=\"" +
                       std::to_string(deviceClass) + "\" DisplayName=\"D\">" + params + "</Device></Devices>");
    ReportDevice(handle, deviceClass, model, parent);
    return manager.AddDevice(handle);
  }
  // What the driver answers for the power status of every device.
  static void Power(ULONG status, ULONG count, LONG level, ULONG critical, ULONG seconds = 0) {
    Fake().answers[9] = {static_cast<LONG>(status), static_cast<LONG>(count), level, 0, static_cast<LONG>(critical),
                         static_cast<LONG>(seconds)};
  }
};

}  // namespace velmaristest
