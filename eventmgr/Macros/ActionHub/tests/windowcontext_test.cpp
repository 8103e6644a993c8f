// The window context under the cursor, the window utilities and key
// presses over real windows: guiapp in another process (menus, a dropped
// combo list, a program that stops answering, keys that arrive) and windows
// of this process on a thread of their own (the system menu of another
// process's window cannot be read here, so the menu tables use these).
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "ActionHost.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "KeyPress.h"
#include "KeystrokeModel.h"
#include "TestSupport.h"
#include "WindowContext.h"
#include "WindowThread.h"

namespace {

using orn::CurWindowContext;
using orn::WindowSearchSpec;
using zephtest::GuiApp;
using zephtest::WindowThread;

// Under the test desktop destroying a visible top-level window with a system
// menu takes about two seconds; tables that need no visible window use
// hidden ones.
constexpr DWORD kTop = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// ---------------------------------------------------------------------------
TEST(WindowContextTest, MainAndFrameWindowsOfAChildTwoLevelsDown) {
  WindowThread windows;
  struct Case {
    const char* what;
    const wchar_t *topClass, *midClass;
    DWORD topStyle, topEx, midStyle;
    bool owned;
    int main, frame2, frame32;  // 0 top, 1 middle, 2 leaf, -1 none
    DWORD marks;
  };
  const Case cases[] = {
      {"plain", L"CtxTop", L"CtxMid", kTop, 0, kChild, false, 0, 0, 0, 0},
      {"minimize box", L"CtxTop", L"CtxMid", kTop, 0, kChild | WS_SYSMENU | WS_MINIMIZEBOX, false, 0, 1, 1, 0},
      {"closable caption", L"CtxTop", L"CtxMid", kTop, 0, kChild | WS_CAPTION | WS_SYSMENU, false, 0, 1, 1, 0},
      {"system menu only", L"CtxTop", L"CtxMid", kTop, 0, kChild | WS_SYSMENU, false, 0, 1, 0, 0},
      {"owned top level", L"CtxTop", L"CtxMid", kTop, 0, kChild, true, 0, 0, 0, 0},
      {"dialog", L"#32770", L"CtxMid", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, kChild, false, 0, 0, 0, 0},
      {"modal frame", L"CtxTop", L"CtxMid", WS_POPUP | WS_VISIBLE, WS_EX_DLGMODALFRAME, kChild, false, 0, 0, 0, 0},
      {"disabled parent", L"CtxTop", L"CtxMid", kTop, 0, kChild | WS_DISABLED | WS_SYSMENU, false, 2, 2, 2, 0},
      {"applet", L"CtxTop", L"aJavaAppletWinClass", kTop, 0, kChild, false, 0, 0, 0, 1},
      {"word processor", L"OpusApp", L"CtxMid", kTop, 0, kChild, false, 0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    HWND owner = c.owned ? windows.Make(L"CtxOwner", L"owner", kTop, 0, nullptr) : nullptr;
    HWND top = windows.Make(c.topClass, L"top", c.topStyle, c.topEx, owner);
    HWND mid = windows.Make(c.midClass, L"mid", c.midStyle, 0, top);
    HWND leaf = windows.Make(L"CtxLeaf", L"leaf", kChild, 0, mid);
    ASSERT_TRUE(top && mid && leaf) << c.what;
    const HWND chain[] = {top, mid, leaf};
    auto pick = [&](int i) { return i < 0 ? nullptr : chain[i]; };
    CurWindowContext context;
    ASSERT_TRUE(context.InitFromWindow(leaf, 0x200, CurWindowContext::kMainTopLevel | CurWindowContext::kFrameSysMenu,
                                       false))
        << c.what;
    EXPECT_EQ(context.MainWindow(), pick(c.main)) << c.what;
    EXPECT_EQ(context.FrameWindow(), pick(c.frame2)) << c.what;
    EXPECT_EQ(context.ClassMarks(), c.marks) << c.what;
    EXPECT_EQ((context.Flags() & 0x2400) != 0, c.marks != 0) << c.what;
    EXPECT_TRUE(context.Flags() & CurWindowContext::kApp32) << c.what;
    EXPECT_EQ(context.Flags() & 0x1, 1u);
    ASSERT_TRUE(context.InitFromWindow(leaf, 0x40,
                                       CurWindowContext::kMainTopLevel | CurWindowContext::kFrameMinimisable, false));
    EXPECT_EQ(context.FrameWindow(), pick(c.frame32)) << c.what;
    windows.Run([&] {
      DestroyWindow(top);
      if (owner) DestroyWindow(owner);
    });
  }
  CurWindowContext context;
  EXPECT_FALSE(context.InitFromWindow(nullptr, 0, 3, false));
  HWND top = windows.Make(L"CtxTop", L"top", kTop, 0, nullptr);
  EXPECT_FALSE(context.InitFromWindow(top, 0, 0x8 | 1, false));
  EXPECT_EQ(context.Flags(), 1u);
  EXPECT_EQ(context.MainWindow(), nullptr);
}

TEST(WindowContextTest, AnotherProcessesWindow) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"CtxApp", L"--child", L"CtxAppChild"}));
  CurWindowContext context;
  ASSERT_TRUE(context.InitFromWindow(app.Window(1), 0x200, 3, false));
  EXPECT_EQ(context.MainWindow(), app.Window(0));
  EXPECT_EQ(context.FrameWindow(), app.Window(0));
  EXPECT_EQ(context.Flags() & 0x3E, 0x3Eu);
}

TEST(WindowContextTest, SystemMenuStates) {
  WindowThread windows;
  HMENU bar = nullptr;
  windows.Run([&] {
    bar = CreateMenu();
    AppendMenuW(bar, MF_STRING, 100, L"File");
  });
  HWND window = windows.Make(L"CtxMenus", L"menus", kTop, 0, nullptr, bar);
  ASSERT_NE(window, nullptr);
  windows.Run([&] {
    HMENU system = GetSystemMenu(window, FALSE);
    EnableMenuItem(system, SC_MOVE, MF_BYCOMMAND | MF_GRAYED);
    DeleteMenu(system, SC_SIZE, MF_BYCOMMAND);
  });
  struct Case {
    DWORD query, state;
  };
  const Case cases[] = {
      {0x40, 0x41},          // close present
      {0x10, 0x11},          // minimise present
      {0x04, 0x01},          // move greyed
      {0x08, 0x01},          // size missing
      {0x54, 0x51},          // several at once
      {0x100, 0x01},         // no previous-window command
      {0x0, 0x01},
  };
  for (const Case& c : cases) {
    windows.ClearMessages();
    CurWindowContext context;
    EXPECT_EQ(context.SystemMenuState(window, c.query), c.state) << std::hex << c.query;
    const auto seen = windows.Messages(window);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_INITMENU));
    EXPECT_EQ(seen[0].wParam, reinterpret_cast<WPARAM>(bar));
    EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_INITMENUPOPUP));
    EXPECT_EQ(seen[1].lParam, 0x10000);
  }
  windows.Run([&] { AppendMenuW(GetSystemMenu(window, FALSE), MF_STRING, SC_PREVWINDOW, L"Previous"); });
  CurWindowContext context;
  EXPECT_EQ(context.SystemMenuState(window, 0x140), 0x141u);

  // 0x200 switches the queries off: nothing more is asked of the window.
  windows.ClearMessages();
  EXPECT_EQ(context.SystemMenuState(window, 0x200), 0u);
  EXPECT_TRUE(context.Flags() & CurWindowContext::kMenuQueriesOff);
  windows.ClearMessages();
  CurWindowContext fresh;
  ASSERT_TRUE(fresh.InitFromWindow(window, 0x200, 3, false));
  ASSERT_TRUE(fresh.Init(window, 0x200, window, 0x40, false, false));
  EXPECT_EQ(fresh.FrameMenuState(), 0u);
  EXPECT_EQ(fresh.MainMenuState(), 0u);
  EXPECT_TRUE(windows.Messages(window).empty());
  // With queries on, Init reads the states once: the frame reuses the main's.
  CurWindowContext reading;
  ASSERT_TRUE(reading.InitFromWindow(window, 0x50, 3, false));
  EXPECT_EQ(reading.MainMenuState(), 0x51u);
  EXPECT_EQ(reading.FrameMenuState(), 0x51u);
  EXPECT_EQ(windows.Messages(window).size(), 2u);
}

TEST(WindowContextTest, AnOpenPopupMenu) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"CtxPopupApp"}));
  ASSERT_TRUE(app.Activate());
  ASSERT_TRUE(PostMessageW(app.Window(), GuiApp::kOpenPopupMessage, 0, 0));
  ASSERT_TRUE(app.WaitForLine("popup open"));
  HWND menu = nullptr;
  ASSERT_TRUE(zephtest::WaitFor([&] { return (menu = orn::FindVisibleMenuWindow()) != nullptr; }));
  CurWindowContext context;
  ASSERT_TRUE(context.InitFromWindow(menu, 0, 3, false));
  EXPECT_EQ(context.Flags(), 0x200301u);
  EXPECT_EQ(context.MainWindow(), nullptr);
  // Over the application window the check of menus sees the popup, which
  // is not the initial window.
  ASSERT_TRUE(context.InitFromWindow(app.Window(), 0x200, 3 | CurWindowContext::kCheckMenus, false));
  EXPECT_EQ(context.Flags() & 0x200300, 0x200100u);
  HWND popup = nullptr;
  EXPECT_TRUE(orn::IsMenuShowing(nullptr, nullptr, &popup));
  EXPECT_EQ(popup, menu);
  // Polling with the menu state wanted stays false while the menu shows.
  context.SetWanted(CurWindowContext::kWatchMenus);
  EXPECT_FALSE(context.Refresh());
}

TEST(WindowContextTest, ADroppedComboList) {
  WindowThread windows;
  HWND other = windows.Make(L"CtxOther", L"other", kTop, 0, nullptr);
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"CtxComboApp"}));
  ASSERT_TRUE(app.Activate());
  ASSERT_TRUE(PostMessageW(app.Window(), GuiApp::kDropComboMessage, 0, 0));
  HWND list = nullptr;
  ASSERT_TRUE(zephtest::WaitFor([&] {
    for (const std::string& line : app.Lines())
      if (line.rfind("combo dropped ", 0) == 0) list = reinterpret_cast<HWND>(std::stoll(line.substr(14)));
    return list != nullptr;
  }));
  ASSERT_TRUE(zephtest::WaitFor([&] { return IsWindowVisible(list) != FALSE; }));
  ASSERT_EQ(GetForegroundWindow(), app.Window());
  CurWindowContext context;
  ASSERT_TRUE(context.InitFromWindow(list, 0x40, 3, false));
  EXPECT_EQ(context.MainWindow(), app.Window());
  EXPECT_EQ(context.Flags() & 0x1800, 0x1800u);
  EXPECT_EQ(context.MainMenuState(), 0u);  // the queries are off
  // Activation only compares.
  EXPECT_TRUE(context.Activate(app.Window(), false));
  EXPECT_TRUE(context.Flags() & CurWindowContext::kForeground);
  EXPECT_FALSE(context.Activate(other, false));
  EXPECT_EQ(GetForegroundWindow(), app.Window());
}

TEST(WindowContextTest, ActivationGivesUpAfterThreeQuickTries) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"CtxActivateApp"}));
  WindowThread windows;
  HWND mine = windows.Make(L"CtxMine", L"mine", kTop, 0, nullptr);
  auto sendBehind = [&] {
    windows.Run([&] { SetForegroundWindow(mine); });
    return zephtest::WaitFor([&] { return GetForegroundWindow() == mine; });
  };
  CurWindowContext context;
  ASSERT_TRUE(context.InitFromWindow(app.Window(), 0x200, 1, false));
  double third = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(sendBehind());
    third = zephhost::NowMs();
    EXPECT_TRUE(context.Activate(app.Window(), false)) << i;
    EXPECT_EQ(GetForegroundWindow(), app.Window()) << i;
    EXPECT_TRUE(context.Flags() & CurWindowContext::kForeground);
  }
  ASSERT_TRUE(sendBehind());
  EXPECT_FALSE(context.Activate(app.Window(), false));
  EXPECT_EQ(GetForegroundWindow(), mine);
  EXPECT_EQ(context.PendingWindow(), app.Window());
  EXPECT_TRUE(context.Flags() & CurWindowContext::kPending);
  EXPECT_FALSE(context.Flags() & CurWindowContext::kMainValid);
  context.SetWanted(CurWindowContext::kPending);
  if (zephhost::NowMs() - third < 900) {
    EXPECT_FALSE(context.Refresh());
  }
  // Once the second has passed a poll brings it forward.
  ASSERT_TRUE(zephtest::WaitFor([&] { return context.Refresh(); }, 10000));
  EXPECT_GE(zephhost::NowMs() - third, 1000.0 - 16);
  EXPECT_EQ(GetForegroundWindow(), app.Window());
  EXPECT_TRUE(context.Flags() & CurWindowContext::kForeground);
  EXPECT_TRUE(context.Flags() & CurWindowContext::kMainValid);
  EXPECT_FALSE(context.Flags() & CurWindowContext::kPending);
  EXPECT_EQ(context.PendingWindow(), nullptr);

  // A pending window that goes away leaves nothing to wait for.
  HWND gone = windows.Make(L"CtxGone", L"gone", kTop, 0, nullptr);
  CurWindowContext lost;
  ASSERT_TRUE(lost.InitFromWindow(gone, 0x200, 1, false));
  for (int i = 0; i < 4; ++i) {
    windows.Run([&] { SetForegroundWindow(mine); });
    lost.Activate(gone, false);
  }
  windows.Run([&] { DestroyWindow(gone); });
  lost.SetWanted(CurWindowContext::kPending);
  EXPECT_TRUE(lost.Refresh());
  EXPECT_FALSE(lost.Flags() & (CurWindowContext::kPending | CurWindowContext::kMainValid));
  EXPECT_EQ(lost.MainWindow(), nullptr);

  CurWindowContext idle;
  EXPECT_TRUE(idle.Refresh());  // nothing wanted
  idle.SetWanted(CurWindowContext::kNeverReady);
  EXPECT_FALSE(idle.Refresh());
}

TEST(WindowContextTest, MessagesGiveUpOnAHungProgram) {
  const std::wstring eventName = L"ZephCtxHang" + std::to_wstring(GetCurrentProcessId());
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"CtxHangApp", L"--hang-event", eventName}));
  RECT rect{};
  GetWindowRect(app.Window(), &rect);
  LRESULT hit = 0;
  ASSERT_TRUE(orn::SendMessageAbortIfHung(app.Window(), WM_NCHITTEST, 0, MAKELPARAM(rect.left, rect.top), &hit));
  EXPECT_EQ(hit, HTTOPLEFT);
  EXPECT_TRUE(orn::SendMessageAbortIfHung(app.Window(), WM_NULL, 0, 0, nullptr));

  ASSERT_TRUE(PostMessageW(app.Window(), GuiApp::kHangMessage, 0, 0));
  ASSERT_TRUE(app.WaitForLine("hanging"));
  const double began = zephhost::NowMs();
  EXPECT_FALSE(orn::SendMessageAbortIfHung(app.Window(), WM_NCHITTEST, 0, MAKELPARAM(rect.left, rect.top), &hit));
  EXPECT_LT(zephhost::NowMs() - began, 3000.0 + 2000.0);
  SetEvent(release);
  ASSERT_TRUE(app.WaitForLine("answering"));
  EXPECT_TRUE(orn::SendMessageAbortIfHung(app.Window(), WM_NULL, 0, 0, nullptr));
  CloseHandle(release);
}

// ---------------------------------------------------------------------------
DWORD GoOnPastMaximum(HWND, WindowSearchSpec*) { return 4; }
DWORD StopAtOnce(HWND, WindowSearchSpec*) { return 2; }
DWORD RejectAll(HWND, WindowSearchSpec*) { return 0; }

TEST(FindWindowBySpecTest, Options) {
  WindowThread windows;
  HWND parent = windows.Make(L"SpecParent", L"parent", kTop, 0, nullptr);
  HWND a = windows.Make(L"SpecA", L"one", kChild, 0, parent);
  HWND b = windows.Make(L"SpecB", L"two", kChild, 0, parent);
  HWND c = windows.Make(L"SpecA", L"three", WS_CHILD, 0, parent);  // hidden
  HWND d = windows.Make(L"specA", L"four", kChild, 0, b);          // a grandchild
  HWND e = windows.Make(L"SpecA", L"empty", kChild, 0, parent, nullptr, 0, 0);
  struct Case {
    const char* what;
    DWORD options;
    const wchar_t *cls, *title;
    int maximum;
    orn::WindowSearchCallback callback;
    int count;
    HWND first, last;
  };
  const Case cases[] = {
      {"class", 1, L"SpecA", nullptr, -1, nullptr, 3, a, e},
      {"class, any depth", 1 | 0x40, L"speca", nullptr, -1, nullptr, 4, a, e},
      {"title", 2, nullptr, L"TWO", -1, nullptr, 1, b, b},
      {"class or title", 4, L"SpecX", L"two", -1, nullptr, 1, b, b},
      {"class or title by class", 4, L"SpecA", L"two", -1, nullptr, 4, a, e},
      {"class and title", 1 | 2, L"SpecA", L"three", -1, nullptr, 1, c, c},
      {"non-empty rectangle", 1 | 8, L"SpecA", nullptr, -1, nullptr, 2, a, c},
      {"visible", 1 | 0x10, L"SpecA", nullptr, -1, nullptr, 2, a, e},
      {"maximum", 1, L"SpecA", nullptr, 2, nullptr, 2, a, c},
      {"maximum passed by the callback", 0, nullptr, nullptr, 3, GoOnPastMaximum, 4, a, e},
      {"past the maximum but not accepted", 0x20, nullptr, nullptr, 3, GoOnPastMaximum, 0, nullptr, nullptr},
      {"callback stops after accepting", 0x40, nullptr, nullptr, -1, StopAtOnce, 1, a, a},
      {"callback stops", 0x20 | 0x40, nullptr, nullptr, -1, StopAtOnce, 0, nullptr, nullptr},
      {"callback rejects", 0x20, nullptr, nullptr, -1, RejectAll, 0, nullptr, nullptr},
      {"no class text", 1, nullptr, nullptr, -1, nullptr, 0, nullptr, nullptr},
      {"no title text", 2, nullptr, L"", -1, nullptr, 0, nullptr, nullptr},
  };
  for (const Case& k : cases) {
    WindowSearchSpec spec;
    spec.parent = parent;
    spec.options = k.options;
    spec.className = k.cls;
    spec.title = k.title;
    spec.maximum = k.maximum;
    spec.styleSet = WS_VISIBLE;
    spec.callback = k.callback;
    orn::FindWindowBySpec(spec);
    EXPECT_EQ(spec.count, k.count) << k.what;
    EXPECT_EQ(spec.first, k.first) << k.what;
    EXPECT_EQ(spec.last, k.last) << k.what;
  }
  (void)d;
  // A thread's top-level windows.
  WindowSearchSpec spec;
  spec.options = 0x80 | 1;
  spec.className = L"SpecParent";
  spec.threadId = windows.ThreadId();
  orn::FindWindowBySpec(spec);
  EXPECT_EQ(spec.count, 1);
  EXPECT_EQ(spec.first, parent);
  EXPECT_EQ(spec.classLength, 10);
}

TEST(ClassifyBrowserWindowTest, ClassesAndMenus) {
  WindowThread windows;
  auto menuWithItem = [&] {
    HMENU menu = nullptr;
    windows.Run([&] {
      menu = CreateMenu();
      AppendMenuW(menu, MF_STRING, 1, L"File");
    });
    return menu;
  };
  struct Case {
    const char* what;
    const wchar_t* mainClass;
    bool menu;
    const wchar_t* between;  // a window class between main and browser window, or null
    const wchar_t* cls;
    DWORD bits;
  };
  const Case cases[] = {
      {"browser frame with menu", L"IEFrame", true, nullptr, L"Internet Explorer_Server", 0x101},
      {"browser frame without menu", L"IEFrame", false, nullptr, L"Internet Explorer_Server", 0x106},
      {"browser frame, rebar", L"IEFrame", true, L"ReBarWindow32", L"Internet Explorer_Server", 0x301},
      {"html window", L"IEFrame", false, L"SHELLDLL_DefView", L"HTML_Internet Explorer", 0x101},
      {"shell view in a folder", L"CabinetWClass", false, L"SHELLDLL_DefView", L"Internet Explorer_Server", 0x122},
      {"browser in a folder", L"ExploreWClass", false, nullptr, L"Internet Explorer_Server", 0x112},
      {"other window in a folder", L"ExplorerWClass", false, nullptr, L"Edit", 0xA},
      {"folder with menu", L"CabinetWClass", true, nullptr, L"Internet Explorer_Server", 0x100},
      {"shell view elsewhere", L"OtherApp", false, L"SHELLDLL_DefView", L"Internet Explorer_Server", 0x142},
      {"browser elsewhere", L"OtherApp", false, L"AOLFrame", L"Internet Explorer_Server", 0x502},
      {"plain window elsewhere", L"OtherApp", false, nullptr, L"Edit", 0},
  };
  for (const Case& c : cases) {
    HWND main = windows.Make(c.mainClass, L"main", WS_OVERLAPPEDWINDOW, 0, nullptr, c.menu ? menuWithItem() : nullptr);
    HWND parent = c.between ? windows.Make(c.between, L"", kChild, 0, main) : main;
    HWND window = windows.Make(c.cls, L"", kChild, 0, parent);
    EXPECT_EQ(orn::ClassifyBrowserWindow(window, c.cls, main, c.mainClass), c.bits) << c.what;
    windows.Run([&] { DestroyWindow(main); });
  }
}

// ---------------------------------------------------------------------------
TEST(PressKeyTest, ReachesTheFocusedWindow) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"KeyApp"}));
  ASSERT_TRUE(app.Activate());
  app.DrainKeys();
  orn::CKtPressKey presser;
  const double began = zephhost::NowMs();
  presser.PressKey('Q', 0);
  EXPECT_GE(zephhost::NowMs() - began, 40.0 - 1);  // the down waits before the up can go
  presser.PressKey('Q', KEYEVENTF_KEYUP);
  const std::vector<zephtest::KeyRecord> keys = app.DrainKeys();
  ASSERT_EQ(keys.size(), 2u) << zephtest::Describe(keys);
  EXPECT_EQ(keys[0].vk, static_cast<DWORD>('Q'));
  EXPECT_FALSE(keys[0].up);
  EXPECT_TRUE(keys[1].up);
}

// ---------------------------------------------------------------------------
// A focused window of this thread whose key messages feed a model.
class ModelWindow {
 public:
  ModelWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZephModelWindow";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, L"ZephModelWindow", L"model", kTop, 100, 100, 200, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    model.AddTextListener(this, [](const CStdStr<wchar_t>& text, void* self) {
      static_cast<ModelWindow*>(self)->texts.push_back(text);
    });
    model.AddCommitListener(this, [](void* self) { ++static_cast<ModelWindow*>(self)->commits; });
  }
  ~ModelWindow() { DestroyWindow(window_); }
  bool Focus() {
    SetForegroundWindow(window_);
    SetFocus(window_);
    return zephtest::PumpUntil([&] { return GetForegroundWindow() == window_ && GetFocus() == window_; });
  }
  // Sends the keys and pumps until the marker key has come through.
  void Type(const std::vector<std::pair<WORD, bool>>& keys) {
    for (const auto& [vk, up] : keys) up ? zephtest::KeyUp(vk) : zephtest::KeyDown(vk);
    marker_ = false;
    keybd_event(VK_F24, 0, 0, 0);
    keybd_event(VK_F24, 0, KEYEVENTF_KEYUP, 0);
    EXPECT_TRUE(zephtest::PumpUntil([&] { return marker_; }));
  }

  orn::KeystrokeAssignmentModel model;
  std::vector<std::wstring> texts;
  int commits = 0;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ModelWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_KEYUP || message == WM_SYSKEYUP)) {
      if (wParam == VK_F24) {
        if (message == WM_KEYUP) self->marker_ = true;
        return 0;
      }
      if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)
        self->model.OnKeyDown(static_cast<UINT>(wParam), lParam);
      else
        self->model.OnKeyUp(static_cast<UINT>(wParam), lParam);
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  HWND window_;
  bool marker_ = false;
};

std::wstring SystemKeyName(LONG lParam) {
  wchar_t name[65] = {};
  GetKeyNameTextW(lParam, name, 64);
  return name;
}

// Key names as the system gives them (the model asks the same way).
std::wstring CtrlName() { return SystemKeyName(0x021D0001); }
std::wstring ShiftName() { return SystemKeyName(0x022A0001); }
std::wstring NameOfKey(WORD vk) { return SystemKeyName(static_cast<LONG>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC) << 16)); }

class KeystrokeModelTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(window_.Focus()); }
  ModelWindow window_;
};

TEST_F(KeystrokeModelTest, CtrlAGivesTheNamesForm) {
  window_.Type({{VK_CONTROL, false}, {'A', false}, {'A', true}, {VK_CONTROL, true}});
  EXPECT_EQ(std::wstring(window_.model.GetDisplayText()), CtrlName() + L"+" + NameOfKey('A'));
  EXPECT_EQ(window_.model.GetModifier(), 2u);
  EXPECT_EQ(window_.model.GetVirtualKey(), 'A');
  EXPECT_EQ((window_.model.GetLParam() >> 16) & 0xFF, MapVirtualKeyW('A', MAPVK_VK_TO_VSC));
  EXPECT_EQ(window_.commits, 1);  // releasing Ctrl after the key keeps the combination
}

TEST_F(KeystrokeModelTest, ShiftAGivesTheCharacter) {
  window_.Type({{VK_SHIFT, false}, {'A', false}, {'A', true}, {VK_SHIFT, true}});
  EXPECT_EQ(std::wstring(window_.model.GetDisplayText()), L"A");
  EXPECT_EQ(window_.model.GetModifier(), 1u);
  EXPECT_EQ(window_.model.GetVirtualKey(), 'A');
}

TEST_F(KeystrokeModelTest, CtrlAloneClearsTheCombination) {
  window_.Type({{VK_F5, false}, {VK_F5, true}});
  EXPECT_EQ(window_.model.GetVirtualKey(), VK_F5);
  EXPECT_EQ(window_.commits, 1);
  window_.Type({{VK_CONTROL, false}, {VK_CONTROL, true}});
  EXPECT_EQ(window_.model.GetVirtualKey(), 0);
  EXPECT_EQ(window_.model.GetLParam(), 0);
  EXPECT_EQ(window_.commits, 2);
}

TEST_F(KeystrokeModelTest, ShiftOverAHeldKeyComesAndGoes) {
  window_.Type({{VK_F5, false}, {VK_SHIFT, false}});
  EXPECT_EQ(std::wstring(window_.model.GetDisplayText()), ShiftName() + L"+" + NameOfKey(VK_F5));
  window_.Type({{VK_SHIFT, true}});
  EXPECT_EQ(std::wstring(window_.model.GetDisplayText()), NameOfKey(VK_F5));
  EXPECT_EQ(window_.model.GetModifier(), 0u);
  window_.Type({{VK_F5, true}});
  EXPECT_EQ(window_.model.GetVirtualKey(), VK_F5);
  // Each new text was told once.
  const std::vector<std::wstring> told = {NameOfKey(VK_F5), ShiftName() + L"+" + NameOfKey(VK_F5), NameOfKey(VK_F5)};
  EXPECT_EQ(window_.texts, told);
}

// What the model asks of a handler, in call order.
class RecordingPersistence : public orn::KeystrokeAssignmentPersistence {
 public:
  CStdStr<wchar_t> GetDisplayName() override { return L"Ctrl+Q"; }
  BYTE GetVirtualKey() override { return 'Q'; }
  DWORD GetModifier() override { return 2; }
  void SetDisplayName(const CStdStr<wchar_t>& text) override { calls.push_back(L"SetDisplayName " + text); }
  void SetVirtualKey(BYTE key) override { calls.push_back(L"SetVirtualKey " + std::to_wstring(key)); }
  void SetLParam(LONGLONG lParam) override { calls.push_back(L"SetLParam " + std::to_wstring(lParam)); }
  void SetModifier(DWORD code) override { calls.push_back(L"SetModifier " + std::to_wstring(code)); }
  std::vector<std::wstring> calls;
};

TEST(KeystrokeModelCopyTest, CopiesInOrder) {
  orn::KeystrokeAssignmentModel fresh;
  RecordingPersistence handler;
  fresh.CopyTo(handler);
  EXPECT_EQ(handler.calls, (std::vector<std::wstring>{L"SetModifier 0", L"SetVirtualKey 0", L"SetLParam 0",
                                                      L"SetDisplayName "}));
  std::vector<std::wstring> told;
  fresh.AddTextListener(&told, [](const CStdStr<wchar_t>& text, void* self) {
    static_cast<std::vector<std::wstring>*>(self)->push_back(text);
  });
  fresh.AddTextListener(&told, [](const CStdStr<wchar_t>&, void*) { ADD_FAILURE() << "registered twice"; });
  fresh.CopyFrom(handler);
  EXPECT_EQ(told, std::vector<std::wstring>{L"Ctrl+Q"});
  handler.calls.clear();
  fresh.CopyTo(handler);
  const LONGLONG lParam = static_cast<LONGLONG>(MapVirtualKeyW('Q', MAPVK_VK_TO_VSC)) << 16;
  EXPECT_EQ(handler.calls, (std::vector<std::wstring>{L"SetModifier 2", L"SetVirtualKey 81",
                                                      L"SetLParam " + std::to_wstring(lParam),
                                                      L"SetDisplayName Ctrl+Q"}));
}

}  // namespace
