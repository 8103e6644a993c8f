// The application switcher started as its callers start it, with windows of
// the test program on the Xvfb screen: what its tests share.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DesktopKit.h"
#include "RemoteList.h"
#include "TestSupport.h"

namespace switchertest {

using namespace zephtest;

inline const wchar_t kDialogClass[] = L"#32770";

inline std::wstring SwitcherPath() { return ProductDir() + L"Pluggins\\TarvAppSwitcher.exe"; }
inline std::wstring IconWindows() { return TestDir() + L"zephtestwin.exe"; }
inline std::wstring PlainWindows() { return TestDir() + L"zephtestwin_noicon.exe"; }

inline POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class SwitcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The switcher must run without the shared C++ runtime beside the tests:
    // it starts from a folder where no runtime library lies.
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    savedDir_ = cwd;
    SetCurrentDirectoryW(runDir_.Path().c_str());
    // At the top edge the dialog opens below the cursor, so that no hover
    // over the list moves its selection.
    SetCursorPos(300, 0);
  }
  void TearDown() override { SetCurrentDirectoryW(savedDir_.c_str()); }

  // Starts a switcher; with a title it waits for the shown dialog to have
  // ended its start-up.
  HWND Start(ChildProcess& switcher, const std::wstring& arguments, const std::wstring& title) {
    const std::wstring program = SwitcherPath();
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    if (!switcher.Start(program, commandLine)) return nullptr;
    HWND dialog = nullptr;
    WaitFor([&] {
      dialog = FindProcessWindow(switcher.Pid(), title, kDialogClass);
      return (dialog && IsWindowVisible(dialog) && ListHasFocus(dialog)) || switcher.Wait(0).has_value();
    });
    if (const auto code = switcher.Wait(0); code && !(dialog && IsWindowVisible(dialog)))
      ADD_FAILURE() << "the switcher ended before its dialog showed, with exit code " << *code;
    return dialog && IsWindowVisible(dialog) ? dialog : nullptr;
  }

  // The dialog is shown before it brings itself forward, and its list gets
  // the focus once that is done: a window brought forward or input typed
  // before then races the switcher's own activation.
  static bool ListHasFocus(HWND dialog) {
    GUITHREADINFO info = {sizeof(info)};
    return GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) && info.hwndFocus == List(dialog);
  }

  static HWND List(HWND dialog) { return GetDlgItem(dialog, 1001); }

  // The windows of `pid` with these titles, in Z order.
  static std::vector<std::wstring> InZOrder(DWORD pid, const std::set<std::wstring>& titles) {
    std::vector<std::wstring> out;
    for (HWND w : TopLevelWindows(pid))
      if (titles.count(WindowText(w))) out.push_back(WindowText(w));
    return out;
  }

  static bool Ended(ChildProcess& p) {
    const bool ended = WaitFor([&] { return p.Wait(0).has_value(); });
    return ended && p.Wait(0) == 0u;
  }

  TempDir runDir_;
  std::wstring savedDir_;
};

}  // namespace switchertest
