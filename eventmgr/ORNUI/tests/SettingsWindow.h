// The settings window as a user meets it, for every test of the settings
// library: found in the event manager's process, read (title, controls,
// the tabs from the view's tooltip tools), clicked and typed at with real
// input, and captured. See README.md for the calls.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <optional>
#include <string>
#include <vector>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "DesktopKit.h"
#include "LabelFit.h"
#include "RealInput.h"
#include "RemoteList.h"
#include "RemoteMemory.h"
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
  // Waits until a frame is shown (answering it, as WaitOpen) or none is
  // left: one closed and on its way out, not shown again, ends the wait.
  HWND WaitOpenOrNone() {
    HWND found = nullptr;
    zephtest::WaitFor([&] { return (found = Find(true)) != nullptr || FrameCount() == 0; });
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

  // Real input (tests/support/RealInput.h): a click waits until the control
  // is where the pointer goes.
  ::testing::AssertionResult ClickControl(int id) const { return zephtest::ClickControl(Control(id)); }
  static ::testing::AssertionResult ClickWindow(HWND window) { return zephtest::ClickControl(window); }
  // A click at a point of the view's client area.
  ::testing::AssertionResult ClickView(POINT at) const {
    zephtest::ClickHow how;
    how.at = at;
    return zephtest::ClickControl(View(), how);
  }
  // A tab clicked, and waited on until the view has taken the click: the
  // view makes its tabs' tooltip controls afresh at every tab's selection,
  // so tabs read after this call are those of the selection made.
  ::testing::AssertionResult ClickTab(const Tab& tab) const {
    const std::vector<HWND> before = TipWindows();
    if (auto clicked = ClickView({(tab.rect.left + tab.rect.right) / 2, (tab.rect.top + tab.rect.bottom) / 2}); !clicked)
      return clicked;
    const bool taken = zephtest::WaitFor([&] {
      for (HWND tips : TipWindows())
        if (std::find(before.begin(), before.end(), tips) == before.end()) return true;
      return false;
    });
    if (!taken) return ::testing::AssertionFailure() << "the view did not take the click on tab " << tab.key;
    return ::testing::AssertionSuccess();
  }
  // The pages' controls with real input. A drop-down list's entry: a click
  // opens the list, Home and Down keys walk to the entry, Enter closes it.
  bool ChooseComboItem(HWND combo, int index) const {
    if (!zephtest::ClickControl(combo)) return false;
    zephtest::WaitFor([&] { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; });
    zephtest::PressKey(VK_HOME);
    for (int i = 0; i < index; ++i) zephtest::PressKey(VK_DOWN);
    zephtest::PressKey(VK_RETURN);
    return zephtest::WaitFor([&] {
      return SendMessageW(combo, CB_GETCURSEL, 0, 0) == index && !SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0);
    });
  }
  // A click on a list box's entry (the list scrolled to its top).
  static ::testing::AssertionResult ClickListItem(HWND list, int index) {
    const int height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    zephtest::ClickHow how;
    how.at = POINT{8, index * height + height / 2};
    return zephtest::ClickControl(list, how);
  }
  // A click on a list view's row, measured in the program's process.
  static ::testing::AssertionResult ClickListRow(HWND list, int index) {
    DWORD pid = 0;
    GetWindowThreadProcessId(list, &pid);
    const RECT row = zephtest::RemoteList(list, pid).ItemRect(index);
    POINT at{row.left + 8, (row.top + row.bottom) / 2};
    ScreenToClient(list, &at);
    zephtest::ClickHow how;
    how.at = at;
    return zephtest::ClickControl(list, how);
  }
  // A trackbar's thumb in screen coordinates.
  RECT SliderThumb(HWND slider) const {
    RECT thumb{};
    zephtest::RemoteMemory memory(pid_);
    if (!memory.Ok()) return thumb;
    SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(memory.At()));
    memory.Read(&thumb, sizeof thumb);
    MapWindowPoints(slider, nullptr, reinterpret_cast<POINT*>(&thumb), 2);
    return thumb;
  }
  // The thumb dragged to the trackbar's position (measured on its channel),
  // as DragControl gives a drag.
  ::testing::AssertionResult DragSlider(HWND slider, int position) const {
    RECT channel{};
    zephtest::RemoteMemory memory(pid_);
    SendMessageW(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(memory.At()));
    memory.Read(&channel, sizeof channel);
    MapWindowPoints(slider, nullptr, reinterpret_cast<POINT*>(&channel), 2);
    const int low = static_cast<int>(SendMessageW(slider, TBM_GETRANGEMIN, 0, 0));
    const int high = static_cast<int>(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0));
    const RECT thumb = SliderThumb(slider);
    const int half = (thumb.right - thumb.left) / 2;
    const int span = channel.right - channel.left - 2 * half;
    POINT from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    POINT to{channel.left + half + span * (position - low) / std::max(high - low, 1), from.y};
    ScreenToClient(slider, &from);
    ScreenToClient(slider, &to);
    return zephtest::DragControl(slider, from, to);
  }

  // A control of the selection bar by its id.
  HWND BarControl(int id) const { return Bar() ? GetDlgItem(Bar(), id) : nullptr; }
  // The window that has the keyboard focus in the frame's thread.
  HWND Focus() const {
    GUITHREADINFO info{sizeof info};
    GetGUIThreadInfo(GetWindowThreadProcessId(frame_, nullptr), &info);
    return info.hwndFocus;
  }
  // Waits until the view itself has the focus (a strip is marked): a key
  // sent before would go to the window that had it.
  bool WaitViewFocus() const {
    return zephtest::WaitFor([&] { return Focus() == View(); });
  }
  // Brings the frame to the front so that keys reach it.
  // A page that starts a program hands the front to the desktop and, once
  // the shell has returned, takes it back with the frame's thread attached
  // to the desktop's input for a moment: Wine drops the input the thread's
  // queue held when it attaches, and strands what comes in while attached.
  // The shell answers sent messages while it waits for the started program,
  // so a settled thread is no sign that the page's click has been handled:
  // the hand-back is waited out (the desktop's input no longer has the frame
  // active) and the thread settled after it. A click given before that, this
  // one's own included, can be lost; the hand-back brings the frame forward.
  bool Activate() const {
    if (GetForegroundWindow() != frame_) {
      // A window of another program that has just gone hands the focus on
      // through the X server and the desktop; that hand-over, taken in only
      // after the click, would undo the activation the click gives.
      zephtest::SettleInput(GetDesktopWindow());
      if (HWND front = GetForegroundWindow()) zephtest::SettleInput(front);
      ClickView({785, 590});
    }
    const DWORD desktop = GetWindowThreadProcessId(GetDesktopWindow(), nullptr);
    const bool front = zephtest::WaitFor([&] {
      GUITHREADINFO shared{sizeof shared};
      return GetForegroundWindow() == frame_ && (!GetGUIThreadInfo(desktop, &shared) || shared.hwndActive != frame_);
    });
    if (front) zephtest::SettleInput(frame_);
    return front;
  }

  // The tabs as the view's tooltips name them: the device tabs from the
  // rightmost (index 0) on, the current device tab's page tabs from the
  // top; empty while the view has none.
  std::vector<Tab> DeviceTabs() const { return Tools(true); }
  std::vector<Tab> PageTabs() const { return Tools(false); }
  std::vector<int> PageKeys() const {
    std::vector<int> keys;
    for (const Tab& tab : PageTabs()) keys.push_back(tab.key);
    return keys;
  }
  std::vector<int> DeviceKeys() const {
    std::vector<int> keys;
    for (const Tab& tab : DeviceTabs()) keys.push_back(tab.key);
    return keys;
  }
  // Waits until the page tabs are these keys.
  bool WaitPageKeys(const std::vector<int>& keys) const {
    return zephtest::WaitFor([&] { return PageKeys() == keys; });
  }
  std::optional<Tab> PageTab(int key) const {
    for (const Tab& tab : PageTabs())
      if (tab.key == key) return tab;
    return std::nullopt;
  }
  // The tip text of the page tab of that key; empty without.
  std::wstring PageTabTip(int key) const {
    std::wstring text;
    EachTool([&](HWND tips, TOOLINFOW& tool, zephtest::RemoteMemory& memory) {
      if (tool.rect.top == 8 || static_cast<int>(tool.uId) != key) return false;
      constexpr size_t kText = 512;
      tool.lpszText = static_cast<wchar_t*>(memory.At(kText));
      memory.Write(&tool, sizeof tool);
      SendMessageW(tips, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(memory.At()));
      wchar_t buffer[256] = {};
      memory.Read(buffer, sizeof buffer - sizeof(wchar_t), kText);
      text = buffer;
      return true;
    });
    return text;
  }
  std::optional<Tab> DeviceTab(int key) const {
    for (const Tab& tab : DeviceTabs())
      if (tab.key == key) return tab;
    return std::nullopt;
  }

  // The shown page: the view's visible dialog whose top left is (55, 87);
  // the selection bar: the one at (18, 43).
  HWND ShownPage() const { return ShownDialogAt({55, 87}); }
  HWND Bar() const { return ShownDialogAt({18, 43}); }
  // The placeholder's title, which is its page tab's tooltip text, else a
  // page's own highlighted title: 8212 of the buttons page, 8252 of the
  // notifications page, 6298 of the display preferences, 6137 of the
  // battery page, 6111 of the connection page (in this order: the
  // notifications page has a 6111 of its own), 8211 of the key pages, 8075
  // of the music lists, 8262 of illumination, 8173 of the inactive keys,
  // 8292 of the solar dashboard, 8140 of the scroll panel, 8210 of the
  // media keypad's keys, 8000 of the game page, 6076 of the tools options,
  // 6136 of the pointer page, 8110 of the orientation page, 6138 of key
  // navigation, 8162 of the keyboard's touch pad.
  std::wstring PageTitle() const {
    HWND page = ShownPage();
    if (!page) return L"";
    for (int id : {1000, 8212, 8252, 6298, 6137, 6111, 8211, 8075, 8262, 8173, 8292, 8140, 8210, 8000, 6076, 6136, 8110,
                   6138, 8162})
      if (HWND title = GetDlgItem(page, id)) return zephtest::WindowText(title);
    return L"";
  }
  // OK or Cancel clicked, then the window gone and the library unloaded:
  // OK asks the program to read its settings again before it asks it to
  // unload the library, and a window opened before that reading could lose
  // its edits to it.
  ::testing::AssertionResult CloseWith(int button) {
    if (!ClickControl(button)) return ::testing::AssertionFailure() << "no click on " << button;
    if (!WaitGone()) return ::testing::AssertionFailure() << "the window stays";
    if (!zephtest::WaitFor([&] { return !LibraryLoaded(); })) return ::testing::AssertionFailure() << "still loaded";
    return ::testing::AssertionSuccess();
  }
  // The keystroke task as a user gives it on a button page: its choice
  // clicked, then the key pressed in the keystroke panel's box, which then
  // names it as the keyboard layout does (name).
  ::testing::AssertionResult GiveKeystroke(HWND page, HWND choice, WORD key, const wchar_t* name) const {
    constexpr int kKeystrokeEdit = 15037;
    // A choice's click makes the task's panel afresh: a box found before
    // the page has taken the click is the old panel's, which goes.
    HWND old = VisibleDescendant(page, kKeystrokeEdit);
    if (!ClickWindow(choice)) return ::testing::AssertionFailure() << "the keystroke choice";
    HWND edit = nullptr;
    if (!zephtest::WaitFor([&] {
          edit = VisibleDescendant(page, kKeystrokeEdit);
          return edit && edit != old;
        }))
      return ::testing::AssertionFailure() << "no keystroke panel made for the choice";
    const bool focused = ClickWindow(edit) && zephtest::WaitFor([&] { return Focus() == edit; });
    if (!focused) return ::testing::AssertionFailure() << "the box has no focus: " << GetDlgCtrlID(Focus());
    zephtest::PressKey(key);
    if (!zephtest::WaitFor([&] { return _wcsicmp(zephtest::WindowText(edit).c_str(), name) == 0; }))
      return ::testing::AssertionFailure() << "the box reads " << zephtest::Narrow(zephtest::WindowText(edit));
    return ::testing::AssertionSuccess();
  }
  // The first visible window with that control id under the parent, at any
  // depth (the handlers' panels are dialogs inside a page).
  static HWND VisibleDescendant(HWND parent, int id) {
    struct Search {
      int id;
      HWND found;
    } search{id, nullptr};
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          if (GetDlgCtrlID(window) != s->id || !IsWindowVisible(window)) return TRUE;
          s->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  // Waits until the shown page has that title; the page then shows its
  // texts whole.
  bool WaitPageTitle(const std::wstring& title) const {
    if (!zephtest::WaitFor([&] { return PageTitle() == title; })) return false;
    ExpectTextsFit(ShownPage(), zephtest::Narrow(title));
    return true;
  }

  // Every visible label, box and button of a page or dialog shows its text
  // whole in its own font, also inside the panels it holds. (Frames enclose
  // the controls they group, so the controls' overlaps are not checked.)
  static void ExpectTextsFit(HWND window, const std::string& what) {
    if (window) zephtest::CheckLabelFit(window, what, {.overlap = false, .nested = true});
  }

  // The view's pixels as the screen shows them; saved as a portable pixmap
  // into the folder ORNUI_SHOT_DIR names, when it is set, for looking. The
  // shown page's texts fit.
  zephtest::WindowPixels Capture(const wchar_t* name) const {
    ExpectTextsFit(ShownPage(), zephtest::Narrow(name));
    return CaptureWindow(View(), name);
  }
  // The same for any window (a dialog over the settings window).
  static zephtest::WindowPixels CaptureWindow(HWND window, const wchar_t* name) {
    ExpectTextsFit(window, zephtest::Narrow(name));
    zephtest::WindowPixels pixels(window, zephtest::WindowPixels::FromScreen{});
    wchar_t folder[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"ORNUI_SHOT_DIR", folder, MAX_PATH))
      pixels.Save(std::wstring(folder) + L"\\" + name + L".ppm");
    return pixels;
  }

  // Whether the process has loaded a module of that file name (no case).
  // Wine's module snapshot walks the other process's loader list as it
  // reads it, and one taken while that process unloads a library can circle
  // for ever: the walk runs on a thread of its own for a bounded time, and
  // one out of time counts as loaded, so that a wait asks again.
  static bool ModuleLoaded(DWORD pid, const wchar_t* name) {
    struct Walk {
      DWORD pid;
      std::wstring name;
      std::atomic<int> found{-1};
    };
    auto walk = std::make_shared<Walk>();
    walk->pid = pid;
    walk->name = name;
    std::thread([walk] {
      HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, walk->pid);
      bool found = false;
      if (snapshot != INVALID_HANDLE_VALUE) {
        MODULEENTRY32W entry{sizeof entry};
        for (BOOL more = Module32FirstW(snapshot, &entry); more && !found; more = Module32NextW(snapshot, &entry))
          found = _wcsicmp(entry.szModule, walk->name.c_str()) == 0;
        CloseHandle(snapshot);
      }
      walk->found = found ? 1 : 0;
    }).detach();
    const bool done = zephtest::WaitFor([&] { return walk->found.load() >= 0; }, 5000);
    return !done || walk->found.load() == 1;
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

  HWND ShownDialogAt(POINT at) const {
    HWND view = View();
    for (HWND child = view ? GetWindow(view, GW_CHILD) : nullptr; child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (!IsWindowVisible(child) || ClassOf(child) != L"#32770") continue;
      RECT r;
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, view, reinterpret_cast<POINT*>(&r), 2);
      if (r.left == at.x && r.top == at.y) return child;
    }
    return nullptr;
  }
  // The tools of the frame's tooltip controls: device tabs lie at the top
  // (8), page tabs at the left (11).
  std::vector<HWND> TipWindows() const {
    std::vector<HWND> tips;
    if (!frame_) return tips;
    for (HWND window : zephtest::TopLevelWindows(pid_, false))
      if (ClassOf(window) == L"tooltips_class32" && GetWindow(window, GW_OWNER) == frame_) tips.push_back(window);
    return tips;
  }
  // Each tool of the view's tip windows, read into the other process's
  // memory, until the visitor answers true.
  template <class Visit>
  void EachTool(Visit visit) const {
    zephtest::RemoteMemory memory(pid_);
    if (!memory.Ok() || !frame_) return;
    for (HWND tips : TipWindows()) {
      const int count = static_cast<int>(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0));
      for (int i = 0; i < count; ++i) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        memory.Write(&tool, sizeof tool);
        if (!SendMessageW(tips, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(memory.At()))) continue;
        memory.Read(&tool, sizeof tool);
        if (visit(tips, tool, memory)) return;
      }
    }
  }
  std::vector<Tab> Tools(bool device) const {
    std::vector<Tab> tabs;
    EachTool([&](HWND, TOOLINFOW& tool, zephtest::RemoteMemory&) {
      const bool isDevice = tool.rect.top == 8;
      if (isDevice == device) tabs.push_back({static_cast<int>(tool.uId), tool.rect});
      return false;
    });
    std::sort(tabs.begin(), tabs.end(), [&](const Tab& a, const Tab& b) {
      return device ? a.rect.left > b.rect.left : a.rect.top < b.rect.top;
    });
    return tabs;
  }

  DWORD pid_;
  HWND frame_ = nullptr;
};

}  // namespace ornuitest
