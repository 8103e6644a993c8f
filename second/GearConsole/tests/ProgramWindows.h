// What the tests of GearConsole.exe over the real event manager and a
// ZEPHSIM world share: the program's controls found among its windows, a
// drop-down entry chosen as a user does, a slider's thumb dragged, the
// broadcasts of REFRESH_PROFILE
// counted, the user's copy of "Game.xml" and the header of the profile the
// mouse runs.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "DesktopKit.h"
#include "LabelFit.h"
#include "LensaWorld.h"
#include "ProgramStage.h"
#include "RealInput.h"
#include "Settings.h"
#include "TrayOnScreen.h"
#include "WindowPixels.h"

namespace vmtest {

// The first visible descendant of `top` with this identifier (and class,
// when given).
inline HWND Descendant(HWND top, int id, const wchar_t* className = nullptr) {
  struct Find {
    int id;
    const wchar_t* cls;
    HWND found;
  } find{id, className, nullptr};
  EnumChildWindows(top, [](HWND w, LPARAM p) -> BOOL {
    auto* f = reinterpret_cast<Find*>(p);
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    if (GetDlgCtrlID(w) == f->id && IsWindowVisible(w) && (!f->cls || _wcsicmp(cls, f->cls) == 0)) {
      f->found = w;
      return FALSE;
    }
    return TRUE;
  }, reinterpret_cast<LPARAM>(&find));
  return find.found;
}

inline HWND WaitDescendant(HWND top, int id, const wchar_t* className = nullptr) {
  HWND found = nullptr;
  WaitFor([&] { return (found = Descendant(top, id, className)) != nullptr; });
  return found;
}

// The visible box of the settings program (of process pid, captioned with
// the test installation's IDS_TITLE), null while there is none; its text.
inline HWND ProgramBox(DWORD pid) {
  for (HWND w : WindowsOf(pid, L"#32770"))
    if (IsWindowVisible(w) && WindowText(w) == L"Tarvello Velmaris") return w;
  return nullptr;
}
inline HWND WaitProgramBox(DWORD pid) {
  HWND box = nullptr;
  WaitFor([&] { return (box = ProgramBox(pid)) != nullptr; });
  return box;
}
inline std::wstring BoxText(HWND box) {
  wchar_t text[1024] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 1024);
  return text;
}

// "Settings" of the event manager's tray menu: the settings window once it
// shows, null when it does not.
inline HWND OpenSettingsFromTray() {
  if (!ClickTrayIcon({RGB(20, 30, 90), RGB(255, 200, 40)}, {.right = true}) || !ClickFirstMenuItem()) return nullptr;
  HWND window = nullptr;
  WaitFor([&] { return (window = FindWindowW(L"GearConsMainWndClass", nullptr)) != nullptr && IsWindowVisible(window); });
  return window;
}

// A drop-down list's entry chosen as a user does: dropped by a click, Home,
// Down to the entry, Enter; answered once the list has closed.
inline ::testing::AssertionResult ChooseEntry(HWND combo, DWORD pid, int index) {
  if (auto clicked = ClickControl(combo); !clicked) return clicked;
  auto dropped = [pid] {
    for (HWND w : TopLevelWindows(pid)) {
      wchar_t cls[32] = {};
      GetClassNameW(w, cls, 32);
      if (wcscmp(cls, L"ComboLBox") == 0) return true;
    }
    return false;
  };
  if (!WaitFor(dropped)) return ::testing::AssertionFailure() << "the list did not drop";
  PressKey(VK_HOME);
  for (int i = 0; i < index; ++i) PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  if (!WaitFor([&] { return !dropped(); })) return ::testing::AssertionFailure() << "the list stays dropped";
  return ::testing::AssertionSuccess();
}

// The entry of a drop-down list of the program with that text (the list
// marshals the text to the program), chosen by the keyboard.
inline void ChooseText(HWND combo, DWORD pid, const std::wstring& text) {
  const int index = static_cast<int>(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                  reinterpret_cast<LPARAM>(text.c_str())));
  ASSERT_GE(index, 0) << Narrow(text);
  ASSERT_TRUE(ChooseEntry(combo, pid, index));
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(combo, CB_GETCURSEL, 0, 0) == index; })) << Narrow(text);
}

// A slider's thumb dragged from one value to another, the press given once
// the slider is in place. The slider's track starts 20 pixels from its left
// edge, 30 from its top, and is 30 pixels shorter than its client area; the
// thumb's tip sits on it.
inline ::testing::AssertionResult DragThumb(HWND slider, int minimum, int maximum, int from, int to) {
  RECT client{};
  GetClientRect(slider, &client);
  const double length = client.right - 30;
  auto at = [&](int value) {
    return POINT{20 + static_cast<LONG>(length * (value - minimum) / (maximum - minimum) + 0.5), 24};
  };
  return DragControl(slider, at(from), at(to));
}

// True once neither the window nor any of its visible descendants waits to
// be painted (of any process), so that a picture taken shows the whole.
inline bool WaitPainted(HWND top) {
  return WaitFor([&] { return !zephtest::WaitsForPaint(top); });
}

// The window's picture for looking at, saved into the test folder as
// "<name>.ppm" once it is painted whole; every page and panel it shows has
// its texts whole.
inline void SaveLook(HWND top, const wchar_t* name) {
  EXPECT_TRUE(WaitPainted(top));
  zephtest::WindowPixels(top, zephtest::WindowPixels::FromScreen{}).Save(zephtest::TestDir() + name + L".ppm");
  // The navigation bar's Back, Next and Home draw their pictures, not their
  // captions.
  zephtest::CheckLabelFit(top, zephtest::Narrow(name),
                          {.overlap = false,
                           .except = {{1005, "a picture"}, {1006, "a picture"}, {1007, "a picture"}},
                           .nested = true});
}

// Posted REFRESH_PROFILE broadcasts, counted by a window of the test.
class RefreshCounter {
 public:
  RefreshCounter() {
    static ATOM atom = [] {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"GearConsoleRefreshCounter";
      return RegisterClassW(&wc);
    }();
    (void)atom;
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"GearConsoleRefreshCounter", L"counter", WS_POPUP, 0, 0, 1, 1,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    Count() = 0;
  }
  ~RefreshCounter() { DestroyWindow(window_); }
  static int& Count() {
    static int count = 0;
    return count;
  }

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    static const UINT refresh = RegisterWindowMessageW(L"REFRESH_PROFILE");
    if (m == refresh) ++Count();
    return DefWindowProcW(w, m, wp, lp);
  }
  HWND window_;
};

// The file `relative` to some sub-folder of `folder` (which ends with a
// backslash), once there is one; empty before.
inline std::wstring FileInSubfolder(const std::wstring& folder, const std::wstring& relative) {
  WIN32_FIND_DATAW found = {};
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  std::wstring file;
  if (search == INVALID_HANDLE_VALUE) return file;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != L'.' &&
        GetFileAttributesW((folder + found.cFileName + L"\\" + relative).c_str()) != INVALID_FILE_ATTRIBUTES)
      file = folder + found.cFileName + L"\\" + relative;
  } while (file.empty() && FindNextFileW(search, &found));
  FindClose(search);
  return file;
}

// A file of the gaming mouse's user folder (of the Lensa09's model, or the
// one given) relative to it, once it is there; empty before.
inline std::wstring UserDeviceFile(const std::wstring& relative, const std::wstring& model = L"1000093") {
  return FileInSubfolder(datalib::GetUserDevicesFolder() + L"PointingDevice\\" + model + L"\\", relative);
}

// Bytes as lower-case hex text, as the world shows memory.
inline std::string HexText(const std::vector<BYTE>& bytes) {
  std::string text;
  for (BYTE b : bytes) {
    char two[3];
    snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

// The user's copy of the gaming mouse's "Game.xml"; empty before there is one.
inline std::wstring GameFile() { return UserDeviceFile(L"profiles\\Game.xml"); }

// A sector of the mouse's memory (of another mouse of the world, when
// named) as hex text; empty when it cannot be read.
inline std::string SectorHex(LensaWorld& lensa, unsigned sector, const std::string& mouse = "vmlensa") {
  const auto lines = lensa.World().Do("memory " + mouse + " dump " + std::to_string(sector)).lines;
  return lines.empty() ? std::string() : Text(Parse(lines[0]), "hex");
}

// The header of the profile the mouse (or the one named) runs, as hex text
// from its start.
inline std::string RunningHeaderHex(LensaWorld& lensa, const std::string& mouse = "vmlensa") {
  const Fields state = Parse(lensa.World().Do("memory " + mouse + " state").lines.at(0));
  const bool slot = Text(state, "running") == "slot";
  const ULONGLONG sector = slot ? Value(state, "slot") + 2 : Value(state, "sector");
  const ULONGLONG word = slot ? 0 : Value(state, "word");
  const std::string hex = SectorHex(lensa, static_cast<unsigned>(sector), mouse);
  return hex.size() > 4 * word ? hex.substr(static_cast<size_t>(4 * word)) : std::string();
}

// The real VelmarisII.exe over the Lensa09 world, the user keeping its tray
// icon, GearConsole.exe beside it opened from the tray menu; `prepare` edits
// the installation before the world starts, `beforeOpen` the world once the
// event manager has taken the mouse. For a test program's whole run.
class SettingsWorld : public ::testing::Environment {
 public:
  explicit SettingsWorld(std::function<void(LensaProgram&)> prepare = {},
                         std::function<void(LensaWorld&)> beforeOpen = {})
      : prepare_(std::move(prepare)), beforeOpen_(std::move(beforeOpen)) {}
  void SetUp() override {
    ASSERT_TRUE(vm.Start(
        [this](LensaProgram& program) {
          KeepTrayIcon();
          if (prepare_) prepare_(program);
        },
        [](Stage& stage) { ASSERT_TRUE(PutGearConsole(stage)); }));
    ASSERT_TRUE(WaitFor([&] { return vm.lensa.Watched(4); })) << "button 4 not taken";
    if (beforeOpen_) beforeOpen_(vm.lensa);
    if (::testing::Test::HasFatalFailure()) return;
    window = OpenSettingsFromTray();
    ASSERT_TRUE(window) << "no settings window";
    GetWindowThreadProcessId(window, &pid);
  }
  // The window opened from the tray again once it has closed (its Cancel
  // closes it).
  bool Reopen() {
    if (IsWindow(window)) return true;
    window = OpenSettingsFromTray();
    if (window) GetWindowThreadProcessId(window, &pid);
    return window != nullptr;
  }
  void TearDown() override {
    if (pid) KillProcessById(pid);
    vm.Stop();
  }
  LensaProgram vm;
  DWORD pid = 0;
  HWND window = nullptr;

 private:
  std::function<void(LensaProgram&)> prepare_;
  std::function<void(LensaWorld&)> beforeOpen_;
};

}  // namespace vmtest
