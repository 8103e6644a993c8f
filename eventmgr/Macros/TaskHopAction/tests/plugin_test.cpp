// TaskHopAction.dll loaded by name into the test host: its entry and class
// table, the mode dialog as the settings interface shows it, and the
// software switcher over testwin's windows in flat colours, looked at on the
// screen and driven with real input.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ActionHost.h"
#include "DesktopKit.h"
#include "RealInput.h"
#include "TestSupport.h"
#include "WindowPixels.h"

using namespace zephtest;
using zephhost::FakeDevice;
using zephhost::FakeEventMgr;
using zephhost::FakeTrigger;
using zephhost::MacroRelease;

namespace {

using MacroPtr = std::unique_ptr<orn::IMacro, MacroRelease>;

constexpr UINT kModalTemplate = 100;  // plugin_test.rc

// The switcher's canvas: the process's visible window of a switcher class
// that covers the screen.
HWND CanvasWindow() {
  HWND found = nullptr;
  for (HWND w : TopLevelWindows(GetCurrentProcessId())) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    const RECT r = WindowRect(w);
    if (wcsncmp(cls, L"AppSwitchBaseWindow", 19) == 0 && r.right - r.left == GetSystemMetrics(SM_CXVIRTUALSCREEN) &&
        r.bottom - r.top == GetSystemMetrics(SM_CYVIRTUALSCREEN))
      found = w;
  }
  return found;
}

using Box = ColourBox;

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kYellow = RGB(255, 255, 0),
                   kCyan = RGB(0, 255, 255), kMagenta = RGB(255, 0, 255), kBlue = RGB(0, 0, 255);

class TaskHopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    windows_ = new ChildProcess();
    ASSERT_TRUE(StartTestWindows(*windows_, TestDir() + L"zephtestwin.exe",
                                 {L"n:red@60,60,320,240#FF0000", L"n:green@420,80,300,220#00FF00",
                                  L"o:owned@500,420,200,120#FF00FF", L"t:tool@700,500,200,150#00FFFF",
                                  L"m:yellow@200,330,260,200#FFFF00", L"p:line@300,650,300,1#0000FF"}));
  }
  static void TearDownTestSuite() {
    delete windows_;
    windows_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(host_.LoadMacroDll(L"TaskHopAction"));
    device_.host = &host_;
    host_.AddDevice(&device_);
  }
  static HWND Window(const wchar_t* title) {
    for (HWND w : TopLevelWindows(windows_->Pid(), false))
      if (WindowText(w) == title) return w;
    return nullptr;
  }
  orn::IHandler* MakeHandler() {
    made_.emplace_back(host_.CreateMacro(L"HandlerAppSwitch"));
    auto* handler = dynamic_cast<orn::IHandler*>(made_.back().get());
    if (handler) handler->SetContext(&host_, nullptr);
    return handler;
  }
  // Go until the 150 ms after the last change have passed.
  bool Open(orn::IHandler* handler) {
    return PumpUntil([&] { return handler->Go(nullptr, &trigger_) != 0; }) &&
           PumpUntil([] { return CanvasWindow() != nullptr; });
  }

  static ChildProcess* windows_;
  FakeEventMgr host_{TestDir()};
  FakeDevice device_{7};
  FakeTrigger trigger_{&device_};
  std::vector<MacroPtr> made_;
};
ChildProcess* TaskHopTest::windows_ = nullptr;

TEST_F(TaskHopTest, EntryAndClassTable) {
  // Without its customisation file the library refuses to start, and the
  // host lets it go again.
  TempDir folder;
  CreateDirectoryW((folder.Path() + L"Macros").c_str(), nullptr);
  ASSERT_TRUE(CopyFileW((TestDir() + L"Macros\\TaskHopAction.dll").c_str(),
                        (folder.Path() + L"Macros\\TaskHopAction.dll").c_str(), FALSE));
  {
    FakeEventMgr bare(folder.Path());
    EXPECT_FALSE(bare.LoadMacroDll(L"TaskHopAction"));
    EXPECT_TRUE(bare.Libraries().empty());
  }
  EXPECT_EQ(GetModuleHandleW((folder.Path() + L"Macros\\TaskHopAction.dll").c_str()), nullptr);

  struct Case {
    const wchar_t* name;
    bool made;
  };
  for (const Case& c : {Case{L"HandlerAppSwitch", true}, Case{L"handlerappswitch", true},
                        Case{L"HandlerAppSwitchX", false}, Case{L"", false}}) {
    MacroPtr macro(host_.CreateMacro(c.name));
    EXPECT_EQ(macro != nullptr, c.made) << Narrow(c.name);
    if (!macro) continue;
    CStdStr<wchar_t> text;
    macro->GetClassString(text);
    EXPECT_EQ(text, L"Class=\"HandlerAppSwitch\"  ");
    CStdStr<wchar_t> value;
    EXPECT_TRUE(macro->GetParam(L"ShowAppWindows", value));
    EXPECT_EQ(value, L"0");
    EXPECT_TRUE(macro->GetParam(L"ShowUIDlg", value));
    EXPECT_EQ(value, L"1");
  }
}

TEST_F(TaskHopTest, ModeDialogAsTheSettingsPanel) {
  orn::IHandler* handler = MakeHandler();
  ASSERT_TRUE(handler);
  // The settings interface's page: a parent window with room for the panel.
  CWnd page;
  ASSERT_TRUE(page.CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)), L"page",
                            WS_POPUP | WS_VISIBLE, 20, 390, 400, 180, nullptr, nullptr));
  SetWindowPos(page.GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(page.GetSafeHwnd());
  const int height = handler->CreateConfigWindow(&page, 12, 30);
  CWnd* panel = handler->GetConfigWindow();
  ASSERT_TRUE(panel && panel->GetSafeHwnd());
  EXPECT_GT(height, 0);
  RECT rect = WindowRect(panel->GetSafeHwnd());
  POINT origin{12, 30};
  ClientToScreen(page.GetSafeHwnd(), &origin);
  EXPECT_EQ(rect.left, origin.x);
  EXPECT_EQ(rect.top, origin.y);
  EXPECT_EQ(rect.bottom - rect.top, height);
  EXPECT_EQ(GetParent(panel->GetSafeHwnd()), page.GetSafeHwnd());
  EXPECT_EQ(WindowText(GetDlgItem(panel->GetSafeHwnd(), 22000)), L"Show all windows");
  EXPECT_EQ(WindowText(GetDlgItem(panel->GetSafeHwnd(), 22001)), L"Show current application windows");
  EXPECT_EQ(WindowText(panel->GetSafeHwnd()), L"Window switcher");
  EXPECT_EQ(IsDlgButtonChecked(panel->GetSafeHwnd(), 22000), BST_CHECKED);

  // Nothing clipped: every radio button lies inside the panel, the panel
  // inside the page.
  for (int id : {22000, 22001}) {
    const RECT r = WindowRect(GetDlgItem(panel->GetSafeHwnd(), id));
    EXPECT_GE(r.left, rect.left);
    EXPECT_LE(r.right, rect.right);
    EXPECT_LE(r.bottom, rect.bottom);
  }
  // The page once painted: its own colour in a corner, the panel's white
  // background beside its buttons.
  const COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
  std::optional<WindowPixels> shot;
  ASSERT_TRUE(PumpUntil([&] {
    shot.emplace(page.GetSafeHwnd(), WindowPixels::FromScreen{});
    return shot->At(398, 178) == face && shot->At(14, 32) == RGB(255, 255, 255);
  }));
  shot->Save(TestDir() + L"taskhop_mode_dialog.ppm");

  // A click stores the mode at once; the next opening shows it.
  ASSERT_TRUE(ClickDlgItem(panel->GetSafeHwnd(), 22001));
  ASSERT_TRUE(PumpUntil([&] {
    CStdStr<wchar_t> value;
    handler->GetParam(L"ShowAppWindows", value);
    return value == L"1";
  }));
  EXPECT_EQ(handler->DestroyConfigWindow(), 1);
  EXPECT_FALSE(panel->GetSafeHwnd());
  handler->CreateConfigWindow(&page, 12, 30);
  EXPECT_EQ(IsDlgButtonChecked(panel->GetSafeHwnd(), 22001), BST_CHECKED);
  handler->DestroyConfigWindow();

  // A modal dialog over the page: the panel is disabled while it runs and
  // enabled again once it has ended.
  handler->CreateConfigWindow(&page, 12, 30);
  ASSERT_TRUE(IsWindowEnabled(panel->GetSafeHwnd()));
  static HWND s_panel;
  static CDialog* s_modal;
  static int s_seen;  // 1 disabled meanwhile, 2 enabled meanwhile
  s_panel = panel->GetSafeHwnd();
  CDialog modal(kModalTemplate, &page);
  s_modal = &modal;
  s_seen = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
    if (s_seen || !s_modal->GetSafeHwnd()) return;
    s_seen = IsWindowEnabled(s_panel) ? 2 : 1;
    s_modal->EndDialog(IDCANCEL);
  });
  EXPECT_EQ(modal.DoModal(), IDCANCEL);
  KillTimer(nullptr, timer);
  EXPECT_EQ(s_seen, 1) << "the panel was disabled while the dialog ran";
  EXPECT_TRUE(IsWindowEnabled(panel->GetSafeHwnd()));
  EXPECT_TRUE(IsWindowEnabled(page.GetSafeHwnd()));
  handler->DestroyConfigWindow();

  // Without "ShowUIDlg" no panel; and an existing one is left alone.
  handler->CreateConfigWindow(&page, 12, 30);
  handler->SetParamBool(L"ShowUIDlg", false);
  EXPECT_EQ(handler->CreateConfigWindow(&page, 12, 30), 0);
  handler->DestroyConfigWindow();
  EXPECT_TRUE(panel->GetSafeHwnd());
  handler->SetParamBool(L"ShowUIDlg", true);
  handler->DestroyConfigWindow();
  page.DestroyWindow();
}

TEST_F(TaskHopTest, SwitcherOverColouredWindows) {
  orn::IHandler* handler = MakeHandler();
  ASSERT_TRUE(handler);
  handler->SetParamBool(L"ShowAppWindows", false);
  handler->OnParamsLoaded();
  ANIMATIONINFO before{sizeof(before)};
  SystemParametersInfoW(SPI_GETANIMATION, sizeof(before), &before, 0);

  ASSERT_TRUE(Open(handler));
  HWND canvas = CanvasWindow();
  EXPECT_TRUE(GetWindowLongPtrW(canvas, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(device_.GetActiveHandler(), handler);
  ANIMATIONINFO after{sizeof(after)};
  SystemParametersInfoW(SPI_GETANIMATION, sizeof(after), &after, 0);
  EXPECT_EQ(after.iMinAnimate, before.iMinAnimate);

  WindowPixels shot = StillScreen(canvas);
  shot.Save(TestDir() + L"taskhop_switcher.ppm");
  auto boxes = ColourBoxes(shot, {kRed, kGreen, kYellow, kCyan, kMagenta, kBlue});
  EXPECT_TRUE(boxes[kRed].Found());
  EXPECT_TRUE(boxes[kGreen].Found());
  EXPECT_FALSE(boxes[kCyan].Found()) << "tool window";
  EXPECT_FALSE(boxes[kMagenta].Found()) << "owned window";
  EXPECT_FALSE(boxes[kBlue].Found()) << "a pixel high";
  EXPECT_FALSE(boxes[kRed].Overlaps(boxes[kGreen]));
  const RECT work = ScreenArea();
  for (COLORREF c : {kRed, kGreen}) {
    EXPECT_GE(boxes[c].left, work.left);
    EXPECT_LE(boxes[c].bottom, work.bottom);
  }

  // The release leaves it open; a press while open changes nothing.
  EXPECT_EQ(handler->Stop(L"buttonstate=BUTTONUP", &trigger_, 0), 1);
  EXPECT_EQ(handler->Go(nullptr, &trigger_), 0);
  EXPECT_EQ(CanvasWindow(), canvas);

  // After 500 ms the tile under the pointer gets its frame: its edge (the
  // window's dark frame) tinted towards orange. The edge is read below the
  // title band, which covers the tile's middle once the frame has grown.
  const Box green = boxes[kGreen];
  ASSERT_TRUE(PumpUntil([&] {
    MoveCursor({green.Centre().x + static_cast<LONG>(GetTickCount() / 20 % 5), green.Centre().y});
    const COLORREF edge = WindowPixels(canvas, WindowPixels::FromScreen{}).At(green.left - 2, green.bottom - 8);
    return GetRValue(edge) > 100 && GetBValue(edge) < 40 && GetGValue(edge) < 240;
  }));
  StillScreen(canvas).Save(TestDir() + L"taskhop_switcher_hover.ppm");

  // A click on it glides all back and brings it to the front.
  Click({green.Centre().x, green.top + 10});
  ASSERT_TRUE(PumpUntil([] { return CanvasWindow() == nullptr; }));
  EXPECT_EQ(GetForegroundWindow(), Window(L"green"));
  // First in the z-order, but for the window it owns, which stays above it.
  std::vector<HWND> order = TopLevelWindows(windows_->Pid());
  order.erase(std::remove(order.begin(), order.end(), Window(L"owned")), order.end());
  EXPECT_EQ(order.front(), Window(L"green"));
  EXPECT_EQ(device_.GetActiveHandler(), nullptr);

  // A key instead raises nothing.
  ASSERT_TRUE(Open(handler));
  StillScreen(CanvasWindow());
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(PumpUntil([] { return CanvasWindow() == nullptr; }));
  EXPECT_NE(GetForegroundWindow(), Window(L"red"));
}

TEST_F(TaskHopTest, StopClosesAndReleaseDoesNot) {
  orn::IHandler* handler = MakeHandler();
  ASSERT_TRUE(handler);
  for (const wchar_t* release : {L"ButtonState=ButtonUp", L"BUTTONSTATE=BUTTONUP"}) {
    ASSERT_TRUE(Open(handler));
    handler->Stop(release, &trigger_, 0);
    PumpFor(200);
    EXPECT_TRUE(CanvasWindow()) << Narrow(release);
    handler->Stop(nullptr, nullptr, 0);
    ASSERT_TRUE(PumpUntil([] { return CanvasWindow() == nullptr; }));
  }
  ASSERT_TRUE(Open(handler));
  handler->Stop(L"ButtonState=ButtonDown", &trigger_, 0);
  ASSERT_TRUE(PumpUntil([] { return CanvasWindow() == nullptr; }));
}

}  // namespace
