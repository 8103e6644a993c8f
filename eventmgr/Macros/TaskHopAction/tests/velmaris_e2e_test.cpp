// The switcher as a user meets it, one start for all cases: Velmaris.exe
// from a copy of the product folder with TaskHopAction in "Macros\", the
// control mouse of velmouse20.sim under ZEPHSIM with its control 0x48
// carrying the switcher, and Wine's notepad and testwin's windows in flat
// colours open. Presses come from the simulated mouse; the canvas is looked
// at on the screen and clicked with real input.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "DesktopKit.h"
#include "Notepad.h"
#include "RealInput.h"
#include "VelmarisStage.h"
#include "WindowPixels.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;

constexpr ULONG kSwitchButton = 0xF00048;
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kYellow = RGB(255, 255, 0),
                   kCyan = RGB(0, 255, 255), kMagenta = RGB(255, 0, 255), kBlue = RGB(0, 0, 255),
                   kWhite = RGB(255, 255, 255);

using Box = ColourBox;

class Switcher : public ::testing::Test {
 protected:
  struct Shared {
    Stage stage;
    std::unique_ptr<velmaris::Run> run;
    Notepad notepad;
    ChildProcess windows;
    bool ready = false;
    // Set by testwin when the capture service has restored the minimised
    // window for its picture and minimised it again.
    HANDLE yellowPictured = CreateEventW(nullptr, TRUE, FALSE, L"ZephTestWinReminimised:yellow");
    ~Shared() {
      if (yellowPictured) CloseHandle(yellowPictured);
    }
  };
  static Shared* s_;

  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    s_ = new Shared;
    Stage& stage = s_->stage;
    DeleteFileW(VelmarisLog().c_str());
    s_->ready = stage.ok() && stage.PutProductPlugin(L"TaskHopAction") &&
                stage.PutDescription(L"PointingDevice", kControlMouseModel,
                                     ControlMouseWithButton(kSwitchButton, "AppSwitch")) &&
                stage.World().Load("velmouse20.sim") && stage.World().Ask("plug velmouse20").ok &&
                s_->notepad.Start() &&
                StartTestWindows(s_->windows, TestDir() + L"zephtestwin.exe",
                                 {L"n:red@40,40,300,220#FF0000", L"n:green@400,60,280,200#00FF00",
                                  L"o:owned@560,420,200,120#FF00FF", L"t:tool@760,500,200,150#00FFFF",
                                  L"m:yellow@120,420,260,200#FFFF00", L"p:line@300,700,300,1#0000FF"});
    if (!s_->ready) return;
    MoveWindow(s_->notepad.Window(), 700, 120, 300, 260, TRUE);
    s_->run = std::make_unique<velmaris::Run>(stage);
    s_->ready = s_->run->Start(L"/log") && s_->run->WaitForWindow() && WaitFor([] {
                  return Occurrences(ReadFileBytes(VelmarisLog()), "DONE Registering button " +
                                                                        std::to_string(kSwitchButton)) >= 1;
                });
    // The switcher pictures a minimised window from the capture service's
    // cache; opened before the service's first pass has reached it, it
    // shows the placeholder (title and icon) instead.
    HWND yellow = TestWindow(L"yellow");
    s_->ready = s_->ready && yellow && WaitForSingleObject(s_->yellowPictured, kLongWaitMs) == WAIT_OBJECT_0 &&
                WaitFor([&] { return IsIconic(yellow) != FALSE; });
  }
  static void TearDownTestSuite() {
    delete s_;
    s_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(s_ && s_->ready) << ReadFileBytes(VelmarisLog()); }

  static HWND TestWindow(const wchar_t* title) {
    for (HWND w : TopLevelWindows(s_->windows.Pid(), false))
      if (WindowText(w) == title) return w;
    return nullptr;
  }
  // Velmaris's canvas: its shown switcher window over the virtual screen.
  static HWND Canvas() {
    for (HWND w : TopLevelWindows(s_->run->Pid())) {
      wchar_t cls[64] = {};
      GetClassNameW(w, cls, 64);
      const RECT r = WindowRect(w);
      if (wcsncmp(cls, L"AppSwitchBaseWindow", 19) == 0 && r.left == GetSystemMetrics(SM_XVIRTUALSCREEN) &&
          r.right - r.left == GetSystemMetrics(SM_CXVIRTUALSCREEN) &&
          r.bottom - r.top == GetSystemMetrics(SM_CYVIRTUALSCREEN))
        return w;
    }
    return nullptr;
  }
  static void Press() { EXPECT_TRUE(s_->stage.World().Ask("controls velmouse20 0x48").ok); }
  static void Release() { EXPECT_TRUE(s_->stage.World().Ask("controls velmouse20").ok); }
  // A press and its release, until the switcher takes one: a press within
  // 150 ms of the last change, or before the mouse has settled, is
  // swallowed. Velmaris logs the release once the press is handled, and
  // "Go StartAppSwitch" only for a press that opened the switcher; a press
  // sent while one is still being handled would close the switcher again.
  static HWND OpenByPress() {
    HWND canvas = nullptr;
    WaitFor([&] {
      const std::string before = ReadFileBytes(VelmarisLog());
      Press();
      Release();
      std::string log;
      if (!WaitFor([&] {
            log = ReadFileBytes(VelmarisLog());
            return Occurrences(log, "ButtonState=ButtonUp") > Occurrences(before, "ButtonState=ButtonUp");
          }))
        return true;
      if (Occurrences(log, "Go StartAppSwitch") == Occurrences(before, "Go StartAppSwitch")) return false;
      WaitFor([&] { return (canvas = Canvas()) != nullptr; });
      return true;
    });
    return canvas;
  }
  // The screen once the canvas shows (its dark grey beside the tiles) and
  // holds still.
  static WindowPixels StillScreen(HWND canvas) {
    return zephtest::StillScreen(canvas, [](const WindowPixels& p) { return p.At(1010, 755) == RGB(64, 64, 64); });
  }
};
Switcher::Shared* Switcher::s_ = nullptr;

TEST_F(Switcher, PressShowsTilesAndAClickBringsTheWindowToTheFront) {
  HWND canvas = OpenByPress();
  ASSERT_TRUE(canvas);
  wchar_t cls[64] = {};
  GetClassNameW(canvas, cls, 64);
  EXPECT_EQ(std::wstring(cls).rfind(L"AppSwitchBaseWindow", 0), 0u);
  EXPECT_TRUE(GetWindowLongPtrW(canvas, GWL_EXSTYLE) & WS_EX_TOPMOST);

  WindowPixels shot = StillScreen(canvas);
  shot.Save(TestDir() + L"taskhop_velmaris.ppm");
  auto boxes = ColourBoxes(shot, {kRed, kGreen, kYellow, kCyan, kMagenta, kBlue, kWhite});
  EXPECT_TRUE(boxes[kRed].Found());
  EXPECT_TRUE(boxes[kGreen].Found());
  EXPECT_GT(boxes[kWhite].count, 40000) << "notepad's page";
  EXPECT_TRUE(boxes[kYellow].Found()) << "the minimised window";
  EXPECT_FALSE(boxes[kCyan].Found()) << "tool window";
  EXPECT_FALSE(boxes[kMagenta].Found()) << "owned window";
  EXPECT_FALSE(boxes[kBlue].count) << "a window a pixel high";
  const RECT work = ScreenArea();
  for (COLORREF a : {kRed, kGreen, kYellow}) {
    if (!boxes[a].Found()) continue;
    EXPECT_GE(boxes[a].left, work.left);
    EXPECT_GE(boxes[a].top, work.top);
    EXPECT_LE(boxes[a].right, work.right);
    EXPECT_LE(boxes[a].bottom, work.bottom);
    for (COLORREF b : {kRed, kGreen, kYellow})
      if (a < b && boxes[b].Found()) {
        EXPECT_FALSE(boxes[a].Overlaps(boxes[b])) << a << " " << b;
      }
  }

  // The release changed nothing: still open. After 500 ms the pointer over
  // a tile gives it its frame (read below the title band, which covers the
  // tile's middle once the frame has grown).
  ASSERT_EQ(Canvas(), canvas);
  const Box green = boxes[kGreen];
  ASSERT_TRUE(PumpUntil([&] {
    MoveCursor({green.Centre().x + static_cast<LONG>(GetTickCount() / 20 % 5), green.Centre().y});
    const COLORREF edge = WindowPixels(canvas, WindowPixels::FromScreen{}).At(green.left - 2, green.bottom - 8);
    return GetRValue(edge) > 100 && GetBValue(edge) < 40 && GetGValue(edge) < 240;
  }));
  StillScreen(canvas).Save(TestDir() + L"taskhop_velmaris_hover.ppm");

  Click({green.Centre().x, green.top + 10});
  ASSERT_TRUE(WaitFor([] { return Canvas() == nullptr; }));
  HWND chosen = TestWindow(L"green");
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == chosen; }));
  std::vector<HWND> order = TopLevelWindows(s_->windows.Pid());
  order.erase(std::remove(order.begin(), order.end(), TestWindow(L"owned")), order.end());
  EXPECT_EQ(order.front(), chosen);
}

TEST_F(Switcher, MinimisedWindowComesBackRestored) {
  HWND canvas = OpenByPress();
  ASSERT_TRUE(canvas);
  const Box yellow = ColourBoxes(StillScreen(canvas), {kYellow})[kYellow];
  ASSERT_TRUE(yellow.Found());
  Click(yellow.Centre());
  ASSERT_TRUE(WaitFor([] { return Canvas() == nullptr; }));
  HWND window = TestWindow(L"yellow");
  EXPECT_TRUE(WaitFor([&] { return !IsIconic(window) && GetForegroundWindow() == window; }));
  ShowWindow(window, SW_MINIMIZE);
}

TEST_F(Switcher, KeyLeavesAndASecondPressCloses) {
  ASSERT_TRUE(s_->notepad.Activate());
  HWND front = GetForegroundWindow();
  HWND canvas = OpenByPress();
  ASSERT_TRUE(canvas);
  StillScreen(canvas);
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(WaitFor([] { return Canvas() == nullptr; }));
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() != canvas; }));
  EXPECT_NE(GetForegroundWindow(), TestWindow(L"red"));
  EXPECT_NE(GetForegroundWindow(), TestWindow(L"green"));
  (void)front;

  // A second press while open closes it and opens no new one.
  canvas = OpenByPress();
  ASSERT_TRUE(canvas);
  StillScreen(canvas);
  Press();
  Release();
  ASSERT_TRUE(WaitFor([] { return Canvas() == nullptr; }));
  PumpFor(600);
  EXPECT_EQ(Canvas(), nullptr);
}

// A program that stops answering when the capture reaches it: the mouse's
// removal ends the switcher's handler and its capture, and Velmaris goes
// on (the next arrival is served) while the pass is still stuck; once the
// program has gone, the switcher opens again.
TEST_F(Switcher, AHungProgramDoesNotHoldVelmarisWhenTheSwitcherGoes) {
  HANDLE hung = CreateEventW(nullptr, TRUE, FALSE, L"ZephTestWinHung");
  ASSERT_TRUE(hung);
  auto program = std::make_unique<ChildProcess>();
  ASSERT_TRUE(StartTestWindows(*program, TestDir() + L"zephtestwin.exe", {L"g:hung@620,300,300,200#808080"}));
  EXPECT_EQ(WaitForSingleObject(hung, kLongWaitMs), WAIT_OBJECT_0) << "a pass reaches the window";
  CloseHandle(hung);
  const std::string registered = "DONE Registering button " + std::to_string(kSwitchButton);
  const size_t before = Occurrences(ReadFileBytes(VelmarisLog()), registered);
  ASSERT_TRUE(s_->stage.World().Ask("unplug velmouse20").ok);
  ASSERT_TRUE(s_->stage.World().Ask("plug velmouse20").ok);
  EXPECT_TRUE(WaitFor([&] { return Occurrences(ReadFileBytes(VelmarisLog()), registered) > before; }))
      << "Velmaris served the next arrival";
  program.reset();
  EXPECT_TRUE(OpenByPress());
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(WaitFor([] { return Canvas() == nullptr; }));
  EXPECT_TRUE(s_->run->Running());
}

}  // namespace
