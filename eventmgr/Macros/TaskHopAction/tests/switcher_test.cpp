// The handler and both canvases in the test program over testwin's windows:
// the 150 ms rule and the open, closing and closed states read at a tick of
// the test's own, and the composition canvas over a recorder of the
// thumbnail calls (Wine composes no thumbnails).
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <vector>

#include "ActionHost.h"
#include "AppSwitchHandler.h"
#include "Canvas.h"
#include "CanvasVista.h"
#include "CaptureWindows.h"
#include "DesktopKit.h"
#include "Dwm.h"
#include "Module.h"
#include "Settings.h"
#include "TestSupport.h"
#include "WindowTile.h"

using namespace taskhop;
using namespace zephtest;

namespace {

DWORD g_tick = 100000;
DWORD TestTick() { return g_tick; }

// What the thumbnail calls were given.
struct Recorder {
  struct Thumbnail {
    HWND source;
    bool registered = true;
    std::vector<DWM_THUMBNAIL_PROPERTIES> updates;
  };
  std::map<HTHUMBNAIL, Thumbnail> thumbnails;
  uintptr_t next = 1;
  bool composition = true;
};
Recorder* g_recorder = nullptr;

const DwmFunctions kRecording = {
    [] { return g_recorder->composition; },
    [](HWND, HWND source, HTHUMBNAIL* thumbnail) -> HRESULT {
      *thumbnail = reinterpret_cast<HTHUMBNAIL>(g_recorder->next++);
      g_recorder->thumbnails[*thumbnail].source = source;
      return S_OK;
    },
    [](HTHUMBNAIL thumbnail) -> HRESULT {
      g_recorder->thumbnails[thumbnail].registered = false;
      return S_OK;
    },
    [](HTHUMBNAIL thumbnail, const DWM_THUMBNAIL_PROPERTIES* properties) -> HRESULT {
      g_recorder->thumbnails[thumbnail].updates.push_back(*properties);
      return S_OK;
    },
    [](HTHUMBNAIL thumbnail, SIZE* size) -> HRESULT {
      RECT r{};
      GetWindowRect(g_recorder->thumbnails[thumbnail].source, &r);
      *size = {r.right - r.left, r.bottom - r.top};
      return S_OK;
    },
};

class SwitcherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetModuleInstance(GetModuleHandleW(nullptr));
    SetTickSource(&TestTick);
    windows_ = new ChildProcess();
    ASSERT_TRUE(StartTestWindows(*windows_, TestDir() + L"zephtestwin.exe",
                                 {L"n:red@40,40,300,200#FF0000", L"n:green@400,60,280,200#00FF00",
                                  L"m:yellow@120,420,260,200#FFFF00", L"t:tool@700,500,200,150#00FFFF"}));
  }
  static void TearDownTestSuite() {
    delete windows_;
    SetTickSource(nullptr);
  }
  void SetUp() override {
    recorder_.composition = false;
    g_recorder = &recorder_;
    SetDwmFunctions(&kRecording);
    host_.AddDevice(&device_);
    handler_ = new CHandlerAppSwitch();
    handler_->SetContext(&host_, nullptr);
  }
  void TearDown() override {
    handler_->Release();
    SetDwmFunctions(nullptr);
    g_recorder = nullptr;
  }
  static HWND Window(const wchar_t* title) {
    for (HWND w : TopLevelWindows(windows_->Pid(), false))
      if (WindowText(w) == title) return w;
    return nullptr;
  }
  // Pumps with the test's tick moved on, until the condition holds.
  static bool AdvanceUntil(DWORD step, const std::function<bool()>& condition) {
    return PumpUntil([&] {
      g_tick += step;
      PumpFor(15);
      return condition();
    });
  }

  static ChildProcess* windows_;
  Recorder recorder_;
  zephhost::FakeEventMgr host_{TestDir()};
  zephhost::FakeDevice device_{9};
  zephhost::FakeTrigger trigger_{&device_};
  CHandlerAppSwitch* handler_ = nullptr;
};
ChildProcess* SwitcherTest::windows_ = nullptr;

TEST_F(SwitcherTest, PressesWithinAHundredAndFiftyMillisecondsAreSwallowed) {
  ANIMATIONINFO before{sizeof(before)};
  SystemParametersInfoW(SPI_GETANIMATION, sizeof(before), &before, 0);
  g_tick += 1000;
  EXPECT_EQ(handler_->Go(nullptr, nullptr), 0) << "no trigger";
  ASSERT_EQ(handler_->Go(nullptr, &trigger_), 1);
  ASSERT_TRUE(handler_->SoftwareCanvas());
  ANIMATIONINFO after{sizeof(after)};
  SystemParametersInfoW(SPI_GETANIMATION, sizeof(after), &after, 0);
  EXPECT_EQ(after.iMinAnimate, before.iMinAnimate);
  EXPECT_EQ(device_.GetActiveHandler(), handler_);
  g_tick += 1000;
  EXPECT_EQ(handler_->Go(nullptr, &trigger_), 0) << "open";

  // Closing: still open for Go until the canvas has finished.
  handler_->Stop(nullptr, nullptr, 0);
  EXPECT_EQ(device_.GetActiveHandler(), nullptr);
  ASSERT_TRUE(handler_->SoftwareCanvas());
  EXPECT_TRUE(handler_->SoftwareCanvas()->IsClosing());
  g_tick += 1000;
  EXPECT_EQ(handler_->Go(nullptr, &trigger_), 0) << "closing";
  ASSERT_TRUE(AdvanceUntil(50, [&] { return handler_->SoftwareCanvas() == nullptr; }));
  EXPECT_FALSE(SwitcherOpen());

  const DWORD closed = LastChangeTick();
  g_tick = closed + 149;
  EXPECT_EQ(handler_->Go(nullptr, &trigger_), 0) << "149 ms after the close";
  g_tick = closed + 150;
  EXPECT_EQ(handler_->Go(nullptr, &trigger_), 1) << "150 ms after the close";
  handler_->Stop(L"ButtonState=ButtonUp", &trigger_, 0);
  EXPECT_FALSE(handler_->SoftwareCanvas()->IsClosing());
  // Destroyed while open: the canvas goes with the handler.
}

TEST_F(SwitcherTest, AMouseMoveWithinHalfASecondSelectsNothing) {
  g_tick += 1000;
  ASSERT_EQ(handler_->Go(nullptr, &trigger_), 1);
  Canvas* canvas = handler_->SoftwareCanvas();
  ASSERT_TRUE(canvas);
  const RECT red = WindowRect(Window(L"red"));
  g_tick += 500;
  canvas->OnMouseMove((red.left + red.right) / 2, (red.top + red.bottom) / 2);
  EXPECT_EQ(canvas->Selected(), nullptr);
  g_tick += 1;
  canvas->OnMouseMove((red.left + red.right) / 2, (red.top + red.bottom) / 2);
  ASSERT_TRUE(canvas->Selected());
  EXPECT_EQ(canvas->Selected()->window, Window(L"red"));
  // The tool window has no tile; the minimised one has.
  std::vector<HWND> tiles;
  for (WindowTile* tile : canvas->Tiles()) tiles.push_back(tile->window);
  EXPECT_EQ(std::count(tiles.begin(), tiles.end(), Window(L"tool")), 0);
  EXPECT_EQ(std::count(tiles.begin(), tiles.end(), Window(L"yellow")), 1);
  // A key: the closing starts with no selection; nothing is raised.
  canvas->OnClick(10000, 10000);
  EXPECT_TRUE(canvas->IsClosing());
  EXPECT_EQ(canvas->Selected(), nullptr);
  ASSERT_TRUE(AdvanceUntil(50, [&] { return handler_->SoftwareCanvas() == nullptr; }));
}

TEST_F(SwitcherTest, CompositionCanvasOverTheRecorder) {
  recorder_.composition = true;
  Settings::Instance()->SetFrontWindow(nullptr);
  g_tick += 1000;
  ASSERT_EQ(handler_->Go(nullptr, &trigger_), 1);
  EXPECT_FALSE(handler_->SoftwareCanvas());
  CanvasVista* canvas = handler_->CompositionCanvas();
  ASSERT_TRUE(canvas);
  ThumbnailSet& set = canvas->Thumbnails();
  std::vector<HWND> sources;
  for (WindowThumbnail* t : set.thumbnails) sources.push_back(t->window);
  EXPECT_EQ(std::count(sources.begin(), sources.end(), Window(L"red")), 1);
  EXPECT_EQ(std::count(sources.begin(), sources.end(), Window(L"tool")), 0);
  // Drawn at opacity 210 until hovered.
  for (WindowThumbnail* t : set.thumbnails) {
    EXPECT_EQ(t->properties.opacity, 210);
    EXPECT_TRUE(t->properties.fVisible);
  }
  EXPECT_EQ(set.duration, 400 + 50 * std::max(0, static_cast<int>(set.thumbnails.size()) - 6));
  // The opening ends at its end tick with every thumbnail at its target.
  g_tick = set.endTick;
  set.Step(nullptr);
  EXPECT_EQ(set.animationKind, 0);
  WindowThumbnail* first = set.thumbnails[0];
  EXPECT_EQ(first->properties.rcDestination.left, first->target.left);

  // A hover grows the thumbnail to 255 over 500 ms; leaving it fades it to
  // 220.
  const RECT a = first->target;
  set.Hover((a.left + a.right) / 2, (a.top + a.bottom) / 2);
  ASSERT_TRUE(set.zoom);
  g_tick += 250;
  set.Step(nullptr);
  EXPECT_GT(set.zoom->properties.opacity, 220);
  EXPECT_LT(set.zoom->properties.opacity, 255);
  g_tick += 250;
  set.Step(nullptr);
  EXPECT_EQ(set.zoom->properties.opacity, 255);
  set.Hover(-5000, -5000);
  ASSERT_EQ(set.fading.size(), 1u);
  g_tick += 500;
  set.Step(nullptr);
  EXPECT_TRUE(set.fading.empty());
  EXPECT_EQ(recorder_.thumbnails[first->thumbnail].updates.back().opacity, 220);

  // A click outside every thumbnail chooses the front window, restored.
  HWND yellow = Window(L"yellow");
  ASSERT_TRUE(IsIconic(yellow));
  Settings::Instance()->SetFrontWindow(yellow);
  canvas->OnClick(-99999, -99999);
  EXPECT_TRUE(PumpUntil([&] { return !IsIconic(yellow) && GetForegroundWindow() == yellow; }));
  ASSERT_TRUE(AdvanceUntil(50, [&] { return handler_->CompositionCanvas() == nullptr; }));
  for (const auto& entry : recorder_.thumbnails) EXPECT_FALSE(entry.second.registered);
  ShowWindow(yellow, SW_MINIMIZE);
}

TEST_F(SwitcherTest, CompositionDurationsAndSmallElements) {
  recorder_.composition = true;
  ThumbnailSet set;
  for (int n : {6, 10}) {
    set.ReleaseAll();
    for (int i = 0; i < n; ++i) set.thumbnails.push_back(new WindowThumbnail(Window(L"red"), nullptr));
    set.StartAnimation(ThumbnailSet::kOpening);
    EXPECT_EQ(set.duration, n == 6 ? 400u : 600u);
  }
  // Ten windows smaller than a tenth of the area on one place: the layout
  // ends, and none of them shrinks.
  set.ReleaseAll();
  HWND small = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 300, 300, 60, 40, nullptr, nullptr, nullptr,
                               nullptr);
  for (int i = 0; i < 10; ++i) set.thumbnails.push_back(new WindowThumbnail(small, nullptr));
  set.Layout();
  for (WindowThumbnail* t : set.thumbnails) {
    EXPECT_EQ(t->target.right - t->target.left, 60);
    EXPECT_EQ(t->target.bottom - t->target.top, 40);
  }
  set.ReleaseAll();
  DestroyWindow(small);
}

}  // namespace
