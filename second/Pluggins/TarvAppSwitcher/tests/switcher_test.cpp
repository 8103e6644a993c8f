// The application switcher as its callers start it, with windows of the test
// program on the Xvfb screen.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DesktopKit.h"
#include "SwitcherRules.h"
#include "TestSupport.h"

namespace {

using namespace zephtest;

const wchar_t kDialogClass[] = L"#32770";

std::wstring SwitcherPath() { return ProductDir() + L"Pluggins\\TarvAppSwitcher.exe"; }
std::wstring IconWindows() { return TestDir() + L"zephtestwin.exe"; }
std::wstring PlainWindows() { return TestDir() + L"zephtestwin_noicon.exe"; }

// The switcher's list read from the test process: texts and rectangles go
// through a buffer in the switcher's address space.
class RemoteList {
 public:
  RemoteList(HWND list, DWORD pid) : list_(list) {
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_) memory_ = VirtualAllocEx(process_, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteList() {
    if (memory_) VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  bool Ok() const { return memory_ != nullptr; }
  int Count() const { return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }
  int Selected() const { return static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, -1, LVNI_SELECTED)); }
  std::wstring Text(int item) const {
    auto* remoteItem = static_cast<BYTE*>(memory_);
    auto* remoteText = reinterpret_cast<wchar_t*>(remoteItem + 512);
    LVITEMW lv = {};
    lv.iSubItem = 0;
    lv.cchTextMax = 1000;
    lv.pszText = remoteText;
    WriteProcessMemory(process_, remoteItem, &lv, sizeof(lv), nullptr);
    SendMessageW(list_, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(remoteItem));
    wchar_t text[1001] = {};
    ReadProcessMemory(process_, remoteText, text, 2000, nullptr);
    return text;
  }
  std::vector<std::wstring> Texts() const {
    std::vector<std::wstring> out;
    for (int i = 0; i < Count(); ++i) out.push_back(Text(i));
    return out;
  }
  // Screen rectangle of an item.
  RECT ItemRect(int item) const {
    RECT rect = {LVIR_BOUNDS, 0, 0, 0};
    WriteProcessMemory(process_, memory_, &rect, sizeof(rect), nullptr);
    SendMessageW(list_, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(memory_));
    ReadProcessMemory(process_, memory_, &rect, sizeof(rect), nullptr);
    MapWindowPoints(list_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }

 private:
  HWND list_;
  HANDLE process_ = nullptr;
  void* memory_ = nullptr;
};

POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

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

  // Starts a switcher; with a title it waits for the shown dialog.
  HWND Start(ChildProcess& switcher, const std::wstring& arguments, const std::wstring& title) {
    const std::wstring program = SwitcherPath();
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    if (!switcher.Start(program, commandLine)) return nullptr;
    HWND dialog = nullptr;
    WaitFor([&] {
      dialog = FindProcessWindow(switcher.Pid(), title, kDialogClass);
      return (dialog && IsWindowVisible(dialog)) || switcher.Wait(0).has_value();
    });
    return dialog && IsWindowVisible(dialog) ? dialog : nullptr;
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

TEST_F(SwitcherTest, ListsExactlyTheQualifyingWindowsInZOrder) {
  ChildProcess plain, windows;
  ASSERT_TRUE(StartTestWindows(plain, PlainWindows(), {L"n:No icon"}));
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(),
                               {L"n:Alpha", L"n:Beta window", L"o:Owned by beta", L"t:Tool", L"h:Hidden",
                                L"n:Manager", L"n:Program", L"n:Program Manager 2", L"m:Minimised", L"n:Gamma"}));
  // Beta to the top: the list follows the Z order, not the order of creation.
  HWND beta = FindProcessWindow(windows.Pid(), L"Beta window");
  SetWindowPos(beta, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const std::vector<std::wstring> expected =
      InZOrder(windows.Pid(), {L"Alpha", L"Beta window", L"Program Manager 2", L"Minimised", L"Gamma"});
  ASSERT_EQ(expected.size(), 5u);
  ASSERT_EQ(expected.front(), L"Beta window");

  ChildProcess switcher;
  HWND dialog = Start(switcher, L"", L"Application Switcher");
  ASSERT_NE(dialog, nullptr);
  RemoteList list(List(dialog), switcher.Pid());
  ASSERT_TRUE(list.Ok());
  EXPECT_EQ(list.Texts(), expected);
  EXPECT_EQ(list.Selected(), 0);
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; }));
  EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(GetWindowLongW(List(dialog), GWL_STYLE) & LVS_NOSCROLL);

  PressKey(VK_ESCAPE);
  EXPECT_TRUE(Ended(switcher));
}

TEST_F(SwitcherTest, TitleFromTheCommandLine) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), {L"n:One", L"n:Two"}));
  const std::wstring longTitle(300, L'x');
  const struct {
    std::wstring arguments, title;
  } table[] = {
      {L"\"Quick switch\"", L"Quick switch"},
      {L"/  \"Quick switch\" ignored", L"Quick switch"},
      {L"-Switch", L"Switch"},
      {L"\"" + longTitle + L"\"", longTitle.substr(0, 254)},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(Narrow(row.arguments.substr(0, 40)));
    ChildProcess switcher;
    HWND dialog = Start(switcher, row.arguments, row.title);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(dialog), row.title);
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(Ended(switcher));
  }
}

TEST_F(SwitcherTest, OpensAtTheCursorInsideTheScreen) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), {L"n:One@0,0,100,100", L"n:Two@0,0,100,100"}));
  const RECT work = ScreenArea();
  const POINT cursors[] = {{500, 400}, {work.left + 3, work.top + 3}, {work.right - 3, work.bottom - 3},
                           {work.left + 2, work.bottom - 2}};
  for (const POINT& cursor : cursors) {
    SCOPED_TRACE(testing::Message() << cursor.x << "," << cursor.y);
    SetCursorPos(cursor.x, cursor.y);
    ChildProcess switcher;
    HWND dialog = Start(switcher, L"", L"Application Switcher");
    ASSERT_NE(dialog, nullptr);
    const RECT r = WindowRect(dialog);
    const SIZE size = {r.right - r.left, r.bottom - r.top};
    POINT want = {cursor.x - size.cx / 6, cursor.y - size.cy / 6};
    if (want.x < work.left) want.x = work.left + 5;
    else if (want.x + size.cx > work.right) want.x = work.right - size.cx - 5;
    if (want.y < work.top) want.y = work.top + 5;
    else if (want.y + size.cy > work.bottom) want.y = work.bottom - size.cy - 5;
    EXPECT_EQ(r.left, want.x);
    EXPECT_EQ(r.top, want.y);
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(Ended(switcher));
  }
}

// Which window each way of choosing brings to the front.
TEST_F(SwitcherTest, ChoosingBringsTheWindowForward) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(),
                               {L"n:First@600,500,200,120", L"m:Minimised", L"n:Second@620,520,200,120",
                                L"n:Third@640,540,200,120"}));
  enum How { Enter, DownDownEnter, ClickItem1, ChooseMinimised };
  for (How how : {Enter, DownDownEnter, ClickItem1, ChooseMinimised}) {
    SCOPED_TRACE(how);
    SetCursorPos(300, 0);
    ChildProcess switcher;
    HWND dialog = Start(switcher, L"", L"Application Switcher");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; }));
    RemoteList list(List(dialog), switcher.Pid());
    const std::vector<std::wstring> items = list.Texts();
    ASSERT_EQ(items.size(), 4u);
    int chosen = 0;
    switch (how) {
      case Enter:
        PressKey(VK_RETURN);
        break;
      case DownDownEnter:
        chosen = 2;
        PressKey(VK_DOWN);
        PressKey(VK_DOWN);
        PressKey(VK_RETURN);
        break;
      case ClickItem1:
        chosen = 1;
        Click(Centre(list.ItemRect(1)));
        break;
      case ChooseMinimised:
        chosen = static_cast<int>(std::find(items.begin(), items.end(), L"Minimised") - items.begin());
        for (int i = 0; i < chosen; ++i) PressKey(VK_DOWN);
        PressKey(VK_RETURN);
        break;
    }
    EXPECT_TRUE(Ended(switcher));
    HWND target = FindProcessWindow(windows.Pid(), items[chosen]);
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == target; })) << Narrow(items[chosen]);
    EXPECT_FALSE(IsIconic(target));
    // Minimised again for the next round.
    if (how == ChooseMinimised) ShowWindow(target, SW_SHOWMINNOACTIVE);
  }
}

TEST_F(SwitcherTest, KeysOtherThanArrowsAndEnterEndIt) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), {L"n:One", L"n:Two", L"n:Three"}));
  for (WORD vk : {WORD{VK_ESCAPE}, WORD{VK_TAB}, WORD{'Q'}}) {
    SCOPED_TRACE(vk);
    ChildProcess switcher;
    HWND dialog = Start(switcher, L"", L"Application Switcher");
    ASSERT_NE(dialog, nullptr);
    PressKey(vk);
    EXPECT_TRUE(Ended(switcher));
  }
  // Arrows and Enter typed into another program leave the switcher open:
  // the wheel still moves its selection afterwards.
  ChildProcess switcher;
  HWND dialog = Start(switcher, L"", L"Application Switcher");
  ASSERT_NE(dialog, nullptr);
  RemoteList list(List(dialog), switcher.Pid());
  HWND other = FindProcessWindow(windows.Pid(), L"Two");
  SetForegroundWindow(other);
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == other; }));
  for (WORD vk : {WORD{VK_LEFT}, WORD{VK_UP}, WORD{VK_RIGHT}, WORD{VK_DOWN}, WORD{VK_RETURN}}) PressKey(vk);
  Wheel(-WHEEL_DELTA);
  EXPECT_TRUE(WaitFor([&] { return list.Selected() == 1; }));
  EXPECT_FALSE(switcher.Wait(0).has_value());
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(Ended(switcher));
}

TEST_F(SwitcherTest, WheelMovesOneItemAndStaysAtTheEnds) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), {L"n:One", L"n:Two", L"n:Three"}));
  ChildProcess switcher;
  HWND dialog = Start(switcher, L"", L"Application Switcher");
  ASSERT_NE(dialog, nullptr);
  RemoteList list(List(dialog), switcher.Pid());
  ASSERT_EQ(list.Count(), 3);
  // Each step ends in a selection no wrong turn passes through on its way.
  Wheel(WHEEL_DELTA);  // at the top: stays
  Wheel(-WHEEL_DELTA);
  EXPECT_TRUE(WaitFor([&] { return list.Selected() == 1; }));
  Wheel(-WHEEL_DELTA);
  EXPECT_TRUE(WaitFor([&] { return list.Selected() == 2; }));
  Wheel(-WHEEL_DELTA);  // at the bottom: stays
  Wheel(WHEEL_DELTA);
  EXPECT_TRUE(WaitFor([&] { return list.Selected() == 1; }));
  const std::wstring chosen = list.Text(1);
  PressKey(VK_RETURN);
  EXPECT_TRUE(Ended(switcher));
  HWND target = FindProcessWindow(windows.Pid(), chosen);
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == target; }));
}

TEST_F(SwitcherTest, AClickOnAnotherWindowOrTheDesktopEndsIt) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), {L"n:One@600,500,200,150", L"n:Two@650,550,200,150"}));
  for (bool desktop : {false, true}) {
    SCOPED_TRACE(desktop ? "desktop" : "window");
    ChildProcess switcher;
    HWND dialog = Start(switcher, L"", L"Application Switcher");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; }));
    const POINT at = desktop ? POINT{100, 600} : POINT{800, 650};
    MoveCursor(at);
    MouseButtons(MOUSEEVENTF_LEFTDOWN);
    // The press leaves the other window in front; the release sees it there.
    // Wine delivers raw input only while the foreground window's thread has
    // a focus window, which the desktop gets a little after its activation.
    ASSERT_TRUE(WaitFor([&] {
      GUITHREADINFO info = {sizeof(info)};
      return GetForegroundWindow() != dialog && GetGUIThreadInfo(0, &info) && info.hwndFocus;
    }));
    MouseButtons(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(Ended(switcher));
  }
}

TEST_F(SwitcherTest, ASecondStartClosesOnlyASwitcherWithItsTitle) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), {L"n:One", L"n:Two", L"n:Shared title"}));
  HWND namesake = FindProcessWindow(windows.Pid(), L"Shared title");

  // The same title: the open switcher closes, the second shows nothing.
  ChildProcess first;
  ASSERT_NE(Start(first, L"\"Shared title\"", L"Shared title"), nullptr);
  ChildProcess second;
  ASSERT_TRUE(second.Start(SwitcherPath(), L"\"" + SwitcherPath() + L"\" \"Shared title\""));
  EXPECT_TRUE(Ended(second));
  EXPECT_TRUE(Ended(first));
  // The test program's window of that title was left alone: a message
  // posted after the second start reaches it still open.
  PostMessageW(namesake, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(WaitFor([&] { return IsIconic(namesake) != FALSE; }));
  EXPECT_TRUE(IsWindow(namesake));
  ShowWindow(namesake, SW_SHOWNOACTIVATE);

  // Another title: neither the open switcher nor the window of that title
  // is touched.
  ChildProcess open;
  HWND dialog = Start(open, L"\"Other title\"", L"Other title");
  ASSERT_NE(dialog, nullptr);
  ChildProcess third;
  ASSERT_TRUE(third.Start(SwitcherPath(), L"\"" + SwitcherPath() + L"\" \"Shared title\""));
  EXPECT_TRUE(Ended(third));
  PostMessageW(namesake, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(WaitFor([&] { return IsIconic(namesake) != FALSE; }));
  EXPECT_TRUE(IsWindow(namesake));
  RemoteList list(List(dialog), open.Pid());
  Wheel(-WHEEL_DELTA);  // input comes after any posted message
  EXPECT_TRUE(WaitFor([&] { return list.Selected() == 1; }));
  EXPECT_FALSE(open.Wait(0).has_value());
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(Ended(open));
}

TEST_F(SwitcherTest, OneQualifyingWindowEndsItAtOnce) {
  ChildProcess plain, windows;
  ASSERT_TRUE(StartTestWindows(plain, PlainWindows(), {L"n:No icon"}));
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), {L"n:Only one", L"t:Tool", L"n:Manager"}));
  ChildProcess switcher;
  ASSERT_TRUE(switcher.Start(SwitcherPath(), L"\"" + SwitcherPath() + L"\""));
  EXPECT_TRUE(Ended(switcher));
}

// The dialog as the switcher's resources make it, in the test process: its
// first size and the list's font, in which titles are measured.
class TemplateDialog {
 public:
  TemplateDialog() {
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    module_ = LoadLibraryExW(SwitcherPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module_) dialog_ = CreateDialogParamW(module_, MAKEINTRESOURCEW(129), nullptr, Proc, 0);
  }
  ~TemplateDialog() {
    if (dialog_) DestroyWindow(dialog_);
    if (module_) FreeLibrary(module_);
  }
  bool Ok() const { return dialog_ != nullptr; }
  SIZE Size() const {
    const RECT r = WindowRect(dialog_);
    return {r.right - r.left, r.bottom - r.top};
  }
  int TitleWidth(const std::wstring& title) const {
    return static_cast<int>(
        SendMessageW(GetDlgItem(dialog_, 1001), LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(title.c_str())));
  }
  // A title of repeated letters just wider than `width` pixels.
  std::wstring TitleWiderThan(int width, wchar_t letter) const {
    std::wstring title;
    while (TitleWidth(title) <= width) title += letter;
    return title;
  }

 private:
  static INT_PTR CALLBACK Proc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
  HMODULE module_ = nullptr;
  HWND dialog_ = nullptr;
};

TEST_F(SwitcherTest, GrowsWiderForEachWiderTitleAndTallerWhileTheListScrolls) {
  TemplateDialog measure;
  ASSERT_TRUE(measure.Ok());
  const std::wstring medium = measure.TitleWiderThan(280, L'm');  // at most 400: half minus 20
  const std::wstring narrow = L"Xi";  // not within "Program Manager"
  const std::wstring wide = measure.TitleWiderThan(480, L'W');    // over 400: half plus 20
  const int mediumWidth = measure.TitleWidth(medium), wideWidth = measure.TitleWidth(wide);
  ASSERT_LE(mediumWidth, 400);
  ASSERT_GT(wideWidth, 400);

  // Created last first, so the Z order lists medium, narrow, wide, then the
  // rest; twelve windows need more height than the dialog starts with.
  std::vector<std::wstring> specs;
  for (int i = 9; i >= 1; --i) specs.push_back(L"n:Window " + std::to_wstring(i));
  specs.push_back(L"n:" + wide);
  specs.push_back(L"n:" + narrow);
  specs.push_back(L"n:" + medium);
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), specs));

  ChildProcess switcher;
  HWND dialog = Start(switcher, L"", L"Application Switcher");
  ASSERT_NE(dialog, nullptr);
  RemoteList list(List(dialog), switcher.Pid());
  ASSERT_EQ(list.Count(), 12);
  ASSERT_EQ(list.Text(0), medium);
  ASSERT_EQ(list.Text(2), wide);

  const SIZE first = measure.Size();
  const RECT r = WindowRect(dialog);
  EXPECT_EQ(r.right - r.left,
            first.cx + appswitcher::TitleGrowth(mediumWidth) + appswitcher::TitleGrowth(wideWidth));
  EXPECT_EQ(appswitcher::TitleGrowth(mediumWidth), mediumWidth / 2 - 20);
  EXPECT_EQ(appswitcher::TitleGrowth(wideWidth), wideWidth / 2 + 20);

  // 30 pixels at a time, until the list holds every item without scrolling.
  // While it scrolls, its column (as wide as the list) overflows the client
  // width beside the vertical scroll bar, so a horizontal one takes height too.
  const RECT item = list.ItemRect(0);
  const int needed = 12 * (item.bottom - item.top) + GetSystemMetrics(SM_CYHSCROLL);
  int height = first.cy;
  while (height < needed) height += 30;
  EXPECT_EQ(r.bottom - r.top, height);
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(Ended(switcher));
}

}  // namespace
