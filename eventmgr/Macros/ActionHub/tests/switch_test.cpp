// Window switching and sizing over guiapp's windows: the task-window walk,
// the classic task list (its entries, placement and choices) and "SysMenu"
// through the real system menus and commands. The library's code runs in
// this process with its resources linked in.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ActionHubModule.h"
#include "ActionHost.h"
#include "DesktopKit.h"
#include "ExclusiveInput.h"
#include "Flip3D.h"
#include "KeyHook.h"
#include "GuiApp.h"
#include "QuickSwitch.h"
#include "SysMenu.h"
#include "TaskWindows.h"
#include "TestSupport.h"
#include "WindowThread.h"

using zephtest::GuiApp;

namespace {

std::wstring Hex(DWORD value) {
  wchar_t text[16];
  swprintf(text, 16, L"%lx", value);
  return text;
}

// The windows of one program as a task switcher sees them, in the order of
// the walk.
BOOL CALLBACK Collect(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
  return TRUE;
}

std::vector<HWND> TaskWindowsOf(DWORD processId) {
  std::vector<HWND> all, mine;
  orn::EnumTaskWindows(&Collect, reinterpret_cast<LPARAM>(&all));
  for (HWND w : all) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == processId) mine.push_back(w);
  }
  return mine;
}

// The same windows in the desktop's z-order from the top.
std::vector<HWND> InZOrder(const std::vector<HWND>& windows) {
  std::vector<HWND> ordered;
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
    for (HWND x : windows)
      if (x == w) ordered.push_back(w);
  return ordered;
}

// guiapp's layout: 0 "Alpha"; 1 "Beta", disabled, with 2, its enabled
// pop-up "Beta dialog"; 3 a tool window that is also an app window; 4 a
// plain tool window; 5 untitled; 6 "Gamma", minimised.
std::vector<std::wstring> Layout(std::vector<std::wstring> extra = {}) {
  const std::wstring overlapped = Hex(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  std::vector<std::wstring> layout = {
      L"--window", L"SwAlpha", L"--title", L"Alpha", L"--rect", L"40,40,200,120",
      L"--window", L"SwBeta", L"--title", L"Beta", L"--style", Hex(WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_DISABLED),
      L"--rect", L"80,80,200,120",
      L"--window", L"SwDialog", L"--title", L"Beta dialog", L"--style", Hex(WS_POPUP | WS_CAPTION | WS_VISIBLE),
      L"--in", L"1", L"--rect", L"120,120,160,80",
      L"--window", L"SwTool", L"--title", L"Tool app", L"--exstyle", Hex(WS_EX_TOOLWINDOW | WS_EX_APPWINDOW),
      L"--rect", L"400,40,120,80",
      L"--window", L"SwTool2", L"--title", L"Tool", L"--exstyle", Hex(WS_EX_TOOLWINDOW), L"--rect", L"400,160,120,80",
      L"--window", L"SwUntitled", L"--rect", L"160,160,200,120",
      L"--window", L"SwGamma", L"--title", L"Gamma", L"--show", L"minimized",
  };
  layout.insert(layout.end(), extra.begin(), extra.end());
  return layout;
}

TEST(TaskWindowsTest, TheSwitchersOrderOfTopLevelWindows) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", Layout()));
  ASSERT_TRUE(app.Activate());
  const HWND alpha = app.Window(0), beta = app.Window(1), dialog = app.Window(2), toolApp = app.Window(3),
             tool = app.Window(4), untitled = app.Window(5), gamma = app.Window(6);
  const std::vector<HWND> listed = TaskWindowsOf(app.Pid());
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.back(), alpha) << "the foreground window comes last";
  auto has = [&](HWND w) { return std::find(listed.begin(), listed.end(), w) != listed.end(); };
  EXPECT_FALSE(has(beta)) << "the disabled main window";
  EXPECT_TRUE(has(dialog)) << "stands for it";
  // The walk lets tool windows through; the task list drops them.
  EXPECT_TRUE(has(toolApp));
  EXPECT_TRUE(has(tool));
  EXPECT_TRUE(has(untitled));
  EXPECT_TRUE(has(gamma));
  std::vector<HWND> others(listed.begin(), listed.end() - 1);
  EXPECT_EQ(others, InZOrder(others)) << "the others in z-order from the top";

  // The skip-one flag passes over exactly one window.
  const HWND top = GetTopWindow(nullptr);
  const HWND first = orn::FindActivatableWindow(top, nullptr);
  ASSERT_NE(first, nullptr);
  bool skip = true;
  const HWND second = orn::FindActivatableWindow(top, &skip);
  EXPECT_FALSE(skip);
  EXPECT_EQ(second, orn::FindActivatableWindow(GetWindow(first, GW_HWNDNEXT), nullptr));
  EXPECT_NE(second, first);
}

class TaskListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orn::SetModuleInstance(GetModuleHandleW(nullptr));
    orn::GetXMLParser()->SetCustomizationFile((zephtest::TestDir() + L"Macros\\ActionHub.xml").c_str(), nullptr);
    macro_ = orn::CHandlerQuickSwitch::Create();
    handler_ = dynamic_cast<orn::CHandlerQuickSwitch*>(macro_);
    ASSERT_TRUE(handler_);
  }
  void TearDown() override {
    if (macro_) macro_->Release();
  }
  HWND Open() {
    EXPECT_EQ(handler_->Stop(L"", nullptr, 0), 1);
    orn::CTaskListDlg* list = handler_->TaskList();
    return list ? list->m_hWnd : nullptr;
  }
  std::vector<std::wstring> Titles() const {
    std::vector<std::wstring> titles;
    orn::CIconListBox& list = handler_->TaskList()->List();
    for (int i = 0; i < list.GetCount(); ++i) {
      wchar_t text[512] = {};
      list.SendMessage(LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      titles.push_back(text);
    }
    return titles;
  }
  // Hovers over the entry until the list has selected it.
  bool HoverOver(int index) {
    orn::CIconListBox& list = handler_->TaskList()->List();
    RECT item{};
    list.GetItemRect(index, &item);
    POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ::ClientToScreen(list.m_hWnd, &at);
    zephtest::MoveCursor({at.x - 20, at.y});
    zephtest::PumpMessages();
    zephtest::MoveCursor(at);
    return zephtest::PumpUntil([&] { return list.GetCurSel() == index; }, 10000);
  }
  bool Closed() {
    return zephtest::PumpUntil([&] { return handler_->TaskList() == nullptr; });
  }

  orn::IMacro* macro_ = nullptr;
  orn::CHandlerQuickSwitch* handler_ = nullptr;
};

TEST_F(TaskListTest, EntriesPlacementAndAChoiceUnderThePointer) {
  const std::wstring longTitle(300, L'W');
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe",
                        Layout({L"--window", L"SwLong", L"--title", longTitle, L"--rect", L"200,200,200,120"})));
  ASSERT_TRUE(app.Activate());
  const HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return IsWindowVisible(dialog) != FALSE; }));

  // guiapp's entries: the tool windows never; the dialog for its disabled
  // owner, under the owner's title (the topmost owner with a title gives
  // it); "No Title" for the untitled one; the foreground window last.
  orn::CTaskListDlg* taskList = handler_->TaskList();
  std::vector<std::wstring> mine;
  int betaIndex = -1, gammaIndex = -1;
  const auto titles = Titles();
  for (int i = 0; i < static_cast<int>(titles.size()); ++i) {
    DWORD pid = 0;
    GetWindowThreadProcessId(taskList->GetTaskWindow(i), &pid);
    if (pid != app.Pid()) continue;
    mine.push_back(titles[i]);
    if (titles[i] == L"Beta") betaIndex = i;
    if (titles[i] == L"Gamma") gammaIndex = i;
  }
  EXPECT_EQ(titles.back(), L"Alpha");
  std::vector<std::wstring> sorted = mine;
  std::sort(sorted.begin(), sorted.end());
  // Titles are read up to 200 characters.
  EXPECT_EQ(sorted, (std::vector<std::wstring>{L"Alpha", L"Beta", L"Gamma", L"No Title", longTitle.substr(0, 200)}));
  ASSERT_GE(betaIndex, 0);
  EXPECT_EQ(taskList->GetTaskWindow(betaIndex), app.Window(2)) << "the dialog, not its disabled owner";

  // Top-most, at least 10 pixels inside the work area, the long title cut
  // to half its width, the pointer on the first line.
  EXPECT_TRUE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const RECT placed = zephtest::WindowRect(dialog);
  EXPECT_GE(placed.left, area.left + 10);
  EXPECT_GE(placed.top, area.top + 10);
  EXPECT_LE(placed.right, area.right - 10);
  EXPECT_LE(placed.bottom, area.bottom - 10);
  EXPECT_EQ(placed.right - placed.left, (area.right - area.left - 10) / 2);
  orn::CIconListBox& list = taskList->List();
  RECT item{};
  list.GetItemRect(0, &item);
  POINT pointer{};
  GetCursorPos(&pointer);
  ::ScreenToClient(list.m_hWnd, &pointer);
  EXPECT_TRUE(PtInRect(&item, pointer)) << "on the first line: " << pointer.x << "," << pointer.y;

  // A second release picks the entry under the pointer: a window in front,
  // and the list closes.
  ASSERT_TRUE(HoverOver(betaIndex));
  EXPECT_EQ(handler_->Stop(L"", nullptr, 0), 1);
  EXPECT_TRUE(Closed());
  EXPECT_TRUE(zephtest::PumpUntil([&] { return GetForegroundWindow() == app.Window(2); }));

  // A minimised window is restored.
  ASSERT_NE(Open(), nullptr);
  const auto again = Titles();
  gammaIndex = static_cast<int>(std::find(again.begin(), again.end(), L"Gamma") - again.begin());
  ASSERT_TRUE(HoverOver(gammaIndex));
  EXPECT_EQ(handler_->Stop(L"", nullptr, 0), 1);
  EXPECT_TRUE(Closed());
  ASSERT_TRUE(app.Settle(6));
  const auto commands = app.Messages(WM_SYSCOMMAND);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back().window, 6);
  EXPECT_EQ(commands.back().wParam & 0xFFF0, WPARAM{SC_RESTORE});
  EXPECT_TRUE(zephtest::PumpUntil([&] { return !IsIconic(app.Window(6)); }));
}

TEST_F(TaskListTest, LosingTheFocusClosesTheList) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", Layout()));
  ASSERT_TRUE(app.Activate());
  const HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return GetForegroundWindow() == dialog; }));
  ASSERT_TRUE(app.Activate());
  EXPECT_TRUE(Closed());
}

// ---------------------------------------------------------------------------
TEST(SysMenuCommandTest, ByValueAndState) {
  struct Case {
    const wchar_t* value;
    bool maximised;
    UINT command;
  };
  const Case cases[] = {{L"", false, SC_MINIMIZE},        {L"", true, SC_MINIMIZE},
                        {L"Maximize", false, SC_MAXIMIZE}, {L"maximize", true, SC_RESTORE},
                        {L"MinMax", false, SC_MAXIMIZE},   {L"minmax", true, SC_MINIMIZE},
                        {L"other", false, SC_MINIMIZE}};
  for (const Case& c : cases)
    EXPECT_EQ(orn::CHandlerSysMenu::Command(c.value, c.maximised), c.command)
        << zephtest::Narrow(c.value) << (c.maximised ? " maximised" : "");
}

// A window of this process on a thread of its own (Wine gives no system
// menu of another process's window): the messages of one kind it got, the
// last system command, and its thread held until released.
class SizedWindow {
 public:
  explicit SizedWindow(bool menuBar) {
    HMENU bar = nullptr;
    if (menuBar) {
      bar = CreateMenu();
      AppendMenuW(bar, MF_STRING, 1, L"File");
    }
    window_ = thread_.MakeAt(L"SwSizedWindow", L"Sized", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, nullptr, 100, 100, 300,
                             200, bar);
  }
  ~SizedWindow() {
    Release();
    CloseHandle(release_);
    CloseHandle(hanging_);
  }
  HWND Window() const { return window_; }
  std::vector<zephtest::WindowThread::Seen> Messages(UINT message) {
    std::vector<zephtest::WindowThread::Seen> seen;
    for (const auto& m : thread_.Messages(window_))
      if (m.message == message) seen.push_back(m);
    return seen;
  }
  // Whatever was posted to the window before has been handled.
  void Settle() {
    thread_.Run([] {});
  }
  UINT LastCommand() {
    Settle();
    const auto commands = Messages(WM_SYSCOMMAND);
    return commands.empty() ? 0 : static_cast<UINT>(commands.back().wParam & 0xFFF0);
  }
  // Makes the window's thread stop answering until Release.
  bool Hang() {
    thread_.Post([this] {
      SetEvent(hanging_);
      WaitForSingleObject(release_, zephtest::kLongWaitMs);
    });
    return WaitForSingleObject(hanging_, zephtest::kLongWaitMs) == WAIT_OBJECT_0;
  }
  void Release() { SetEvent(release_); }

 private:
  HANDLE release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE hanging_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  zephtest::WindowThread thread_;
  HWND window_ = nullptr;
};

bool InFront(HWND window) {
  SetForegroundWindow(window);
  return zephtest::PumpUntil([&] { return GetForegroundWindow() == window; });
}

class SysMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    macro_ = orn::CHandlerSysMenu::Create();
    handler_ = dynamic_cast<orn::CHandler*>(macro_);
    ASSERT_TRUE(handler_);
  }
  void TearDown() override {
    if (macro_) macro_->Release();
  }
  orn::IMacro* macro_ = nullptr;
  orn::CHandler* handler_ = nullptr;
};

TEST_F(SysMenuTest, TheForegroundWindowIsSizedThroughItsSystemMenu) {
  SizedWindow sized(true);
  const HWND window = sized.Window();
  ASSERT_TRUE(InFront(window));

  handler_->SetParam(L"WindowSize", L"maximize");
  EXPECT_EQ(handler_->Go(L"", nullptr), 1);
  EXPECT_EQ(sized.LastCommand(), UINT{SC_MAXIMIZE});
  EXPECT_TRUE(zephtest::PumpUntil([&] { return IsZoomed(window) != FALSE; }));
  // The menu bar and the system menu were prepared first.
  ASSERT_EQ(sized.Messages(WM_INITMENU).size(), 1u);
  EXPECT_EQ(sized.Messages(WM_INITMENU)[0].wParam, reinterpret_cast<WPARAM>(GetMenu(window)));
  const auto popups = sized.Messages(WM_INITMENUPOPUP);
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].wParam, reinterpret_cast<WPARAM>(GetSystemMenu(window, FALSE)));
  EXPECT_EQ(popups[0].lParam, 0x10000);

  EXPECT_EQ(handler_->Go(L"", nullptr), 1);
  EXPECT_EQ(sized.LastCommand(), UINT{SC_RESTORE});
  EXPECT_TRUE(zephtest::PumpUntil([&] { return IsZoomed(window) == FALSE; }));

  handler_->SetParam(L"WindowSize", L"");
  EXPECT_EQ(handler_->Go(L"", nullptr), 1);
  EXPECT_EQ(sized.LastCommand(), UINT{SC_MINIMIZE});
  EXPECT_TRUE(zephtest::PumpUntil([&] { return IsIconic(window) != FALSE; }));
}

TEST_F(SysMenuTest, NoCommandTheMenuLacksButAHungWindowGetsItUnchecked) {
  SizedWindow sized(false);
  const HWND window = sized.Window();
  ASSERT_TRUE(InFront(window));
  ASSERT_TRUE(DeleteMenu(GetSystemMenu(window, FALSE), SC_MAXIMIZE, MF_BYCOMMAND));
  handler_->SetParam(L"WindowSize", L"Maximize");
  EXPECT_EQ(handler_->Go(L"", nullptr), 1);
  sized.Settle();
  EXPECT_EQ(sized.Messages(WM_INITMENUPOPUP).size(), 1u);
  EXPECT_TRUE(sized.Messages(WM_INITMENU).empty()) << "no menu bar";
  EXPECT_TRUE(sized.Messages(WM_SYSCOMMAND).empty());
  EXPECT_FALSE(IsZoomed(window));

  // Hung: no answer within 3000 ms, the command is posted anyway and
  // handled once the window answers again.
  ASSERT_TRUE(sized.Hang());
  EXPECT_EQ(handler_->Go(L"", nullptr), 1);
  sized.Release();
  EXPECT_EQ(sized.LastCommand(), UINT{SC_MAXIMIZE});
}

// ---------------------------------------------------------------------------
// The flip: one object for both names; the flip's keys and exclusive input
// where the desktop is composed (chosen through the seam: Wine composes
// only for programs pinned to a later version), the classic list where not.
bool g_composed = false;
bool Composed() { return g_composed; }

class FlipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orn::SetModuleInstance(GetModuleHandleW(nullptr));
    orn::GetXMLParser()->SetCustomizationFile((zephtest::TestDir() + L"Macros\\ActionHub.xml").c_str(), nullptr);
    previous_ = orn::CHandler3DFlip::SetCompositionQuery(&Composed);
    ASSERT_TRUE(keys_.Installed());
  }
  void TearDown() override {
    orn::FiveSwitchFlipActive() = false;
    orn::CHandler3DFlip::SetCompositionQuery(previous_);
  }
  static orn::CHandler3DFlip* Make(const wchar_t* name) {
    return dynamic_cast<orn::CHandler3DFlip*>(orn::CreateMacroByName(name));
  }
  std::vector<zephtest::KeyRecord> Keys() { return keys_.Drain(); }

  orn::CHandler3DFlip::CompositionFn previous_ = nullptr;
  zephtest::KeyHook keys_;
};

TEST_F(FlipTest, BothNamesGiveOneObjectDestroyedAfterBothReleases) {
  orn::CHandler3DFlip* first = Make(L"QuickSwitch");
  ASSERT_NE(first, nullptr);
  orn::CHandler3DFlip* second = Make(L"Handler3DFlip");
  EXPECT_EQ(second, first);
  EXPECT_EQ(orn::CHandler3DFlip::References(), 2);
  CStdStr<wchar_t> text;
  first->GetClassString(text);
  EXPECT_EQ(text, L"Class=\"Handler3DFlip\"  ");
  first->Release();
  EXPECT_EQ(orn::CHandler3DFlip::References(), 1);
  orn::CHandler3DFlip* third = Make(L"QuickSwitch");
  EXPECT_EQ(third, first) << "still the same object";
  third->Release();
  second->Release();
  EXPECT_EQ(orn::CHandler3DFlip::References(), 0);
  orn::CHandler3DFlip* fresh = Make(L"Handler3DFlip");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(orn::CHandler3DFlip::References(), 1);
  fresh->Release();
}

TEST_F(FlipTest, ComposedThePressOpensTheFlipAndAnyOtherKeyChooses) {
  g_composed = true;
  using zephtest::Down;
  using zephtest::Up;
  orn::CHandler3DFlip* flip = Make(L"QuickSwitch");
  ASSERT_NE(flip, nullptr);
  auto* trigger = new zephhost::FakeTrigger(nullptr);
  Keys();

  EXPECT_EQ(flip->Go(L"", nullptr), 1);
  EXPECT_TRUE(orn::CHandler3DFlip::FlipActive());
  EXPECT_EQ(Keys(), (std::vector<zephtest::KeyRecord>{Down(VK_CONTROL), Down(VK_RWIN), Down(VK_TAB), Up(VK_TAB),
                                                      Up(VK_RWIN), Up(VK_CONTROL)}));
  EXPECT_EQ(s_pHandler, static_cast<orn::IHandler*>(flip)) << "exclusive input";
  // The button's own release changes nothing.
  EXPECT_EQ(flip->Stop(L"", trigger, 0), 1);
  EXPECT_TRUE(orn::CHandler3DFlip::FlipActive());
  EXPECT_TRUE(Keys().empty());
  // Another key, as the exclusive input reports it: Enter, input given back.
  EXPECT_EQ(flip->Stop(nullptr, nullptr, 0), 1);
  EXPECT_FALSE(orn::CHandler3DFlip::FlipActive());
  EXPECT_EQ(Keys(), zephtest::Tap(VK_RETURN));
  EXPECT_EQ(s_pHandler, nullptr);

  // A second press ends it the same way.
  EXPECT_EQ(flip->Go(L"", nullptr), 1);
  Keys();
  EXPECT_EQ(flip->Go(L"", nullptr), 1);
  EXPECT_FALSE(orn::CHandler3DFlip::FlipActive());
  EXPECT_EQ(Keys(), zephtest::Tap(VK_RETURN));

  // While the five-switch handler's flip is open nothing happens.
  orn::FiveSwitchFlipActive() = true;
  EXPECT_EQ(flip->Go(L"", nullptr), 1);
  EXPECT_FALSE(orn::CHandler3DFlip::FlipActive());
  EXPECT_TRUE(Keys().empty());
  orn::FiveSwitchFlipActive() = false;

  // Released while open: the flip ends first.
  EXPECT_EQ(flip->Go(L"", nullptr), 1);
  Keys();
  flip->Release();
  EXPECT_FALSE(orn::CHandler3DFlip::FlipActive());
  EXPECT_EQ(Keys(), zephtest::Tap(VK_RETURN));
  EXPECT_EQ(s_pHandler, nullptr);
  trigger->Release();
}

// A click reported by the exclusive input clicks at the cursor: the window
// there gets it where the cursor is.
TEST_F(FlipTest, AClickEndsTheFlipWithAClickAtTheCursor) {
  g_composed = true;
  SizedWindow target(false);
  ASSERT_TRUE(InFront(target.Window()));
  RECT r = zephtest::WindowRect(target.Window());
  const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  zephtest::MoveCursor(centre);
  orn::CHandler3DFlip* flip = Make(L"Handler3DFlip");
  ASSERT_NE(flip, nullptr);
  EXPECT_EQ(flip->Go(L"", nullptr), 1);
  EXPECT_EQ(flip->Stop(L"mouse", nullptr, 0), 1);
  EXPECT_FALSE(orn::CHandler3DFlip::FlipActive());
  ASSERT_TRUE(zephtest::PumpUntil([&] { return target.Messages(WM_LBUTTONUP).size() == 1; }));
  const auto downs = target.Messages(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  POINT client = centre;
  ScreenToClient(target.Window(), &client);
  EXPECT_NEAR(static_cast<short>(LOWORD(downs[0].lParam)), client.x, 1);
  EXPECT_NEAR(static_cast<short>(HIWORD(downs[0].lParam)), client.y, 1);
  flip->Release();
}

// The same through the library in a program that Wine composes (pinned to
// a later Windows): its keys reach this desktop's hook.
TEST_F(FlipTest, AProgramOnAComposedDesktopOpensTheFlip) {
  zephtest::RegValueGuard pin(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\hubprobe.exe", L"Version");
  ASSERT_TRUE(pin.SetString(L"win10"));
  Keys();
  zephtest::ChildProcess probe;
  ASSERT_TRUE(probe.Start(zephtest::TestDir() + L"hubprobe.exe",
                          L"hubprobe.exe flip \"" + zephtest::TestDir() + L"Macros\\ActionHub.dll\""));
  EXPECT_EQ(probe.Wait(zephtest::kLongWaitMs), std::optional<DWORD>(0)) << "exclusive input held, then given back";
  using zephtest::Down;
  using zephtest::Up;
  EXPECT_EQ(Keys(), (std::vector<zephtest::KeyRecord>{Down(VK_CONTROL), Down(VK_RWIN), Down(VK_TAB), Up(VK_TAB),
                                                      Up(VK_RWIN), Up(VK_CONTROL), Down(VK_RETURN), Up(VK_RETURN)}));
}

TEST_F(FlipTest, WithoutCompositionTheClassicListOpensAndASecondPressPicks) {
  g_composed = false;
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"SwFlipped", L"--title", L"Flipped"}));
  ASSERT_TRUE(app.Activate());
  orn::CHandler3DFlip* flip = Make(L"QuickSwitch");
  ASSERT_NE(flip, nullptr);
  Keys();
  EXPECT_EQ(flip->Go(L"", nullptr), 1);
  orn::CTaskListDlg* list = flip->Classic().TaskList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(IsWindow(list->m_hWnd));
  EXPECT_FALSE(orn::CHandler3DFlip::FlipActive());
  EXPECT_EQ(flip->Go(L"", nullptr), 1);
  EXPECT_TRUE(zephtest::PumpUntil([&] { return flip->Classic().TaskList() == nullptr; })) << "picked and closed";
  EXPECT_TRUE(Keys().empty()) << "no flip keys";
  flip->Release();
}

}  // namespace
