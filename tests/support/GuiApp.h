// The GUI test application (tests/guiapp) seen from a test. Copies of it run
// under other programs' file names (firefox.exe, iexplore.exe, hh.exe, ...):
// a test target gets them with zeph_gui_app_copies(target name...) and they
// land in testbin\apps\. Each run gets a record file of its own; the run is
// ended by its process id.
//
// Record lines, one per happening:
//   window I HWND CLASS        the I-th window (declaration order), made
//   ready PID                  everything set up, the message loop running
//   msg I MESSAGE WPARAM LPARAM   a recorded message reached window I (hex)
//   dde request ITEM           a request of the window-information topic
//   com names NAME | com get ID | com put Visible V | com call ID [ARG]
//                              automation calls (the last by member number)
//   rot registered HRESULT     the object entered the running object table
//   raised foreground HWND     EVENT_SYSTEM_FOREGROUND was raised
//   popup open | popup closed  the posted popup menu shows, has closed
//   combo dropped HWND         the posted combo's list window shows
//   hanging | answering        the program stops answering, answers again
//   messenger HRESULT          the messenger server started (--messenger)
//   messenger status N         its status was set
//   messenger stopped          its class object was revoked
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "KeyHook.h"
#include "TestSupport.h"

namespace zephtest {

struct AppMessage {
  int window;  // index in declaration order
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class GuiApp {
 public:
  // Posted to a window of the application: it raises the foreground event.
  static constexpr UINT kRaiseForegroundMessage = WM_APP + 0x3F0;
  // Posted to a window: it opens a popup menu at itself (the program's
  // thread stays in the menu until it closes), drops the list of a combo
  // box it makes ("combo dropped HWND"), or stops answering until the
  // event of --hang-event is set ("hanging").
  static constexpr UINT kOpenPopupMessage = WM_APP + 0x3F1;
  static constexpr UINT kDropComboMessage = WM_APP + 0x3F2;
  static constexpr UINT kHangMessage = WM_APP + 0x3F3;

  GuiApp() = default;
  ~GuiApp();
  GuiApp(const GuiApp&) = delete;
  GuiApp& operator=(const GuiApp&) = delete;

  // Full path of a copy, e.g. Copy(L"firefox.exe") or Copy(L"caps\\FIREFOX.EXE").
  static std::wstring Copy(const std::wstring& name);

  // Starts the copy with the options of tests/guiapp/zephguiapp.cpp (the
  // record file is added) and waits until it is ready; false when it failed.
  bool Start(const std::wstring& name, const std::vector<std::wstring>& options = {});
  void Stop();

  DWORD Pid() const { return child_.Pid(); }
  HWND Window(size_t index = 0) const { return index < windows_.size() ? windows_[index] : nullptr; }
  // Makes window `index` (the first by default) the foreground window with
  // the focus; a window of the calling thread has then taken in that it is
  // no longer active.
  bool Activate(size_t index = 0) const;

  // Record lines so far (complete lines only).
  std::vector<std::string> Lines() const;
  bool HasLine(const std::string& line) const;
  bool WaitForLine(const std::string& line, DWORD timeoutMs = kLongWaitMs) const;
  // Recorded messages, all or of one number (0 gives all, not WM_NULL).
  std::vector<AppMessage> Messages(UINT message = 0) const;
  // Posts WM_NULL to window `index` and waits for its record: whatever was
  // posted to that window before has been handled.
  bool Settle(size_t index = 0) const;
  // Key messages as down/up events.
  std::vector<KeyRecord> Keys() const;
  // Sends a marker key after whatever was sent before, waits for it and
  // returns the key events that came ahead of it since the last drain.
  std::vector<KeyRecord> DrainKeys();

 private:
  TempDir dir_;
  std::wstring log_;
  ChildProcess child_;
  std::vector<HWND> windows_;
  size_t drained_ = 0;
};

}  // namespace zephtest
