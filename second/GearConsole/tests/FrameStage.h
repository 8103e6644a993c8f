// The settings program's main frame in a test's own process, made once as
// the main window over the driver stage (the debugging module connected),
// and a window of the test that records the registered broadcasts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DriverStage.h"
#include "GearConsoleApp.h"
#include "MainFrame.h"
#include "resource.h"

namespace gctest {

// Every message waiting for this thread dispatched; with `preTranslate`
// each is first offered to its window and that window's parents, as the
// program's own loop does.
inline void Pump(bool preTranslate = false) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (preTranslate && CWnd::WalkPreTranslateTree(nullptr, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

inline std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

class FrameStage : public ::testing::Environment {
 public:
  void SetUp() override {
    stage.SetUp();
    gearconsole::WriteHandOver(gearconsole::CGearConsCmdLineInfo());  // no command line
    frame = new gearconsole::CMainFrame;
    AfxSetMainWnd(frame);
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME)) << stage.install->Trace();
    window = frame->GetSafeHwnd();
    frame->SetWindowPos(nullptr, 0, 0, 800, 740, SWP_NOZORDER | SWP_SHOWWINDOW);
    frame->UpdateWindow();
    ASSERT_TRUE(stage.main.Attach()) << stage.install->Trace();
    ASSERT_TRUE(debug.Connect(stage.main.Pid())) << stage.install->Trace();
  }
  void TearDown() override {
    debug.Close();
    if (IsWindow(window)) DestroyWindow(window);  // the frame goes with its window
    AfxSetMainWnd(nullptr);
    stage.TearDown();
  }
  DriverStage stage;
  gearconsole::CMainFrame* frame = nullptr;
  HWND window = nullptr;
  zephtest::e2e::DebugModule debug;
};

// A top-level window of the test that records the registered broadcasts.
class Broadcasts {
 public:
  Broadcasts() {
    static ATOM atom = [] {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"GearConsoleTestListener";
      return RegisterClassW(&wc);
    }();
    (void)atom;
    Got().clear();
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"GearConsoleTestListener", L"listener", WS_POPUP, 0, 0, 1, 1,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~Broadcasts() { DestroyWindow(window_); }
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  static std::vector<Message>& Got() {
    static std::vector<Message> got;
    return got;
  }
  // Everything posted so far handled: a broadcast posted behind it came.
  void Settle() {
    bool back = false;
    PostMessageW(window_, WM_APP + 1, 0, reinterpret_cast<LPARAM>(&back));
    zephtest::WaitFor([&] {
      Pump();
      return back;
    });
  }
  size_t Count(UINT message) const {
    size_t n = 0;
    for (const Message& m : Got()) n += m.message == message;
    return n;
  }
  const Message* Last(UINT message) const {
    for (auto it = Got().rbegin(); it != Got().rend(); ++it)
      if (it->message == message) return &*it;
    return nullptr;
  }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const gearconsole::RegisteredMessages& m = gearconsole::Messages();
    if (message == m.refreshProfile || message == m.showTrayIcon || message == m.associateDevice ||
        message == m.previewRestore)
      Got().push_back({message, wParam, lParam});
    if (message == WM_APP + 1) *reinterpret_cast<bool*>(lParam) = true;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  HWND window_;
};

}  // namespace gctest
