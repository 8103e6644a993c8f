// The handler and both canvases in the test program over testwin's windows:
// the 150 ms rule and the open, closing and closed states read at a tick of
// the test's own, and the composition canvas over a recorder of the
// thumbnail calls (Wine composes no thumbnails).
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "ActionHost.h"
#include "AnimationOff.h"
#include "AppSwitchHandler.h"
#include "Canvas.h"
#include "CanvasVista.h"
#include "CaptureWindows.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "Dwm.h"
#include "Module.h"
#include "Settings.h"
#include "TestSupport.h"
#include "PlaceHolderWindow.h"
#include "PictureFiles.h"
#include "WindowPicture.h"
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
    if (handler_) handler_->Release();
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

// A window of the test's own in a colour it changes.
struct OwnWindow {
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND || message == WM_PRINTCLIENT) {
      RECT client;
      GetClientRect(window, &client);
      HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(window, GWLP_USERDATA)));
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      DeleteObject(brush);
      return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  OwnWindow(const wchar_t* title, int x, int y, int w, int h, COLORREF colour, bool minimised = false) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = L"ZephCaptureOwn";
    wc.hIcon = LoadIconW(nullptr, IDI_WARNING);
    RegisterClassW(&wc);
    window = CreateWindowExW(0, L"ZephCaptureOwn", title, WS_OVERLAPPEDWINDOW, x, y, w, h, nullptr, nullptr, nullptr,
                             nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, colour);
    ShowWindow(window, minimised ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE);
    UpdateWindow(window);
  }
  ~OwnWindow() {
    if (IsWindow(window)) DestroyWindow(window);
  }
  void Paint(COLORREF colour) {
    SetWindowLongPtrW(window, GWLP_USERDATA, colour);
    RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
  }
  HWND window;
};

// The colour at the middle of a cached picture, copied under the cache's
// lock (the worker may replace the picture meanwhile).
COLORREF CapturedColour(CaptureWindows& service, HWND window) {
  WindowPicture picture(32);
  RECT rect{};
  if (!service.CopyCapture(window, picture, rect) || !picture.created) return CLR_INVALID;
  HDC dc = picture.BeginDraw();
  const COLORREF colour = GetPixel(dc, picture.width / 2, picture.height / 2);
  picture.EndDraw(dc);
  return colour;
}

TEST_F(SwitcherTest, BackgroundCaptureKeepsPicturesCurrent) {
  RegValueGuard scale(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris", L"WaitScalePercent");
  // A file that a killed run left behind goes at the start.
  CreateDirectoryW(WindowPicture::TempFolder().c_str(), nullptr);
  const std::wstring left = WindowPicture::TempFolder() + L"LAS1234.tmp";
  ASSERT_TRUE(WriteFileBytes(left, "left behind"));
  OwnWindow own(L"own", 500, 420, 240, 160, RGB(200, 0, 0));
  OwnWindow small(L"small one", 600, 450, 150, 80, RGB(0, 0, 200), true);
  // Another program's minimised window that is layered already, at alpha
  // 128: the invisible restore puts its own attributes back.
  ChildProcess faintProgram;
  ASSERT_TRUE(StartTestWindows(faintProgram, TestDir() + L"zephtestwin.exe", {L"l:faint@480,90,260,200#0000FF"}));
  HWND faint = TopLevelWindows(faintProgram.Pid(), false).front();
  HWND yellow = Window(L"yellow");
  ANIMATIONINFO before{sizeof(before)};
  SystemParametersInfoW(SPI_GETANIMATION, sizeof(before), &before, 0);

  // The first pass 100 ms after the start (the product's interval); later
  // passes a hundred times as often as the product's.
  CaptureWindows* service = CaptureWindows::Instance();
  ASSERT_TRUE(scale.SetDword(1));
  EXPECT_EQ(GetFileAttributesW(left.c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(PumpUntil([&] { return service->Passes() >= 1; }));
  // A wait's end may be reported a fraction of a millisecond early.
  EXPECT_GE(service->FirstPassDelayMs(), 99.0);
  EXPECT_TRUE(service->HasCapture(own.window));
  EXPECT_EQ(CapturedColour(*service, own.window), RGB(200, 0, 0));
  // The minimised window: restored invisibly and minimised again, the
  // animation setting as it was; the small one pictured through the
  // placeholder at 400 by 200.
  EXPECT_TRUE(service->HasCapture(yellow));
  EXPECT_TRUE(IsIconic(yellow));
  ANIMATIONINFO after{sizeof(after)};
  SystemParametersInfoW(SPI_GETANIMATION, sizeof(after), &after, 0);
  EXPECT_EQ(after.iMinAnimate, before.iMinAnimate);
  ASSERT_TRUE(service->HasCapture(small.window));
  EXPECT_EQ(service->GetCapture(small.window).width, 400);
  EXPECT_EQ(service->GetCapture(small.window).height, 200);
  EXPECT_TRUE(IsIconic(small.window));
  ASSERT_TRUE(service->Placeholder());
  EXPECT_TRUE(service->Placeholder()->BigIcon());
  EXPECT_FALSE(service->HasCapture(Window(L"tool")));
  EXPECT_TRUE(service->HasCapture(faint));
  EXPECT_TRUE(IsIconic(faint));
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(faint, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 128);
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
  EXPECT_TRUE(GetWindowLongPtrW(faint, GWL_EXSTYLE) & WS_EX_LAYERED);

  // A change of content alone is not captured again; a new title is.
  own.Paint(RGB(0, 200, 0));
  long passes = service->Passes();
  ASSERT_TRUE(PumpUntil([&] { return service->Passes() >= passes + 2; }));
  EXPECT_EQ(CapturedColour(*service, own.window), RGB(200, 0, 0));
  SetWindowTextW(own.window, L"own, renamed");
  passes = service->Passes();
  ASSERT_TRUE(PumpUntil([&] { return service->Passes() >= passes + 2; }));
  EXPECT_EQ(CapturedColour(*service, own.window), RGB(0, 200, 0));

  // While the canvas collects, a due pass is skipped, not queued.
  service->SetCollecting(true);
  passes = service->Passes();
  const long skipped = service->SkippedPasses();
  ASSERT_TRUE(PumpUntil([&] { return service->SkippedPasses() >= skipped + 2; }));
  EXPECT_LE(service->Passes(), passes + 1);
  service->SetCollecting(false);

  // A closed window's picture stays until the sweep of every hundredth
  // pass.
  const HWND gone = own.window;
  DestroyWindow(gone);
  EXPECT_TRUE(service->HasCapture(gone));
  EXPECT_FALSE(service->GetCapture(gone).picture);
  ASSERT_TRUE(PumpUntil([&] { return !service->HasCapture(gone); }));
  EXPECT_GE(service->Passes(), 90);
}

// The animation setting as the system would keep it (Wine keeps none); a
// change takes a moment, as its broadcast does.
std::atomic<int> g_minAnimate{1};
const AnimationCalls kStoredAnimation = {
    [](ANIMATIONINFO* info) {
      info->iMinAnimate = g_minAnimate;
      return TRUE;
    },
    [](const ANIMATIONINFO* info) {
      const int value = info->iMinAnimate;
      SwitchToThread();
      g_minAnimate = value;
      return TRUE;
    },
};

// The capture worker's hold on the animation setting (it restores a
// minimised window invisibly) overlapping the switcher's openings, many
// times: the user's setting is what it was.
TEST_F(SwitcherTest, TheAnimationSettingSurvivesCapturesAndOpeningsAtOnce) {
  g_minAnimate = 1;
  SetAnimationCalls(&kStoredAnimation);
  std::atomic<bool> done{false};
  std::atomic<long> holds{0};
  std::thread worker([&] {
    while (!done) {
      AnimationOff off;
      ++holds;
    }
  });
  for (int i = 0; i < 5; ++i) {
    g_tick += 1000;
    ASSERT_EQ(handler_->Go(nullptr, &trigger_), 1);
    handler_->Stop(nullptr, nullptr, 0);
    ASSERT_TRUE(AdvanceUntil(50, [&] { return handler_->SoftwareCanvas() == nullptr; }));
  }
  done = true;
  worker.join();
  SetAnimationCalls(nullptr);
  EXPECT_GT(holds, 0);
  EXPECT_EQ(g_minAnimate, 1);
}

// A pass stuck in a program that stops answering while its minimised
// window is restored invisibly, with the animation off: when the last
// handler goes and the pass is left to end by itself, the user's setting
// is given back at once; when the program has gone and the pass ends, the
// service's placeholder goes with it (its icons destroyed).
TEST_F(SwitcherTest, AnAbandonedPassGivesTheAnimationBackAndItsPlaceholderGoes) {
  RegValueGuard scale(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris", L"WaitScalePercent");
  g_minAnimate = 1;
  SetAnimationCalls(&kStoredAnimation);
  OwnWindow small(L"small one", 600, 450, 150, 80, RGB(0, 0, 200), true);
  CaptureWindows* service = CaptureWindows::Instance();
  ASSERT_TRUE(scale.SetDword(1));
  ASSERT_TRUE(PumpUntil([&] { return service->HasCapture(small.window); }));
  ASSERT_TRUE(service->Placeholder());
  const HICON placeholderIcon = service->Placeholder()->BigIcon();
  ASSERT_TRUE(placeholderIcon);

  HANDLE hung = CreateEventW(nullptr, TRUE, FALSE, L"ZephTestWinHung");
  ASSERT_TRUE(hung);
  auto program = std::make_unique<ChildProcess>();
  ASSERT_TRUE(StartTestWindows(*program, TestDir() + L"zephtestwin.exe", {L"g:hung@620,300,300,200#808080"}));
  EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(hung, 0) == WAIT_OBJECT_0; })) << "a pass reaches the window";
  CloseHandle(hung);
  ASSERT_EQ(g_minAnimate, 0) << "the pass holds the animation off";

  handler_->Release();
  handler_ = nullptr;
  EXPECT_EQ(CaptureWindows::Existing(), nullptr);
  EXPECT_EQ(g_minAnimate, 1) << "the setting stays off until the program answers";

  program.reset();
  const auto iconExists = [&] {
    ICONINFO info{};
    if (!GetIconInfo(placeholderIcon, &info)) return false;
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    return true;
  };
  EXPECT_TRUE(PumpUntil([&] { return !iconExists(); })) << "the placeholder is left";
  SetAnimationCalls(nullptr);
  EXPECT_EQ(g_minAnimate, 1);
}

TEST_F(SwitcherTest, FrontApplicationModeAndTheSettingsWindow) {
  // Only the front program's windows: testwin's in front.
  handler_->SetParamBool(L"ShowAppWindows", true);
  OwnWindow own(L"own", 500, 420, 240, 160, RGB(200, 0, 0));
  // The capture service's placeholder is shown once when the service
  // starts: before the window in front is chosen.
  CaptureWindows::Instance();
  SetForegroundWindow(Window(L"red"));
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == Window(L"red"); }));
  g_tick += 1000;
  ASSERT_EQ(handler_->Go(nullptr, &trigger_), 1);
  EXPECT_EQ(Settings::Instance()->GetFrontWindow(), Window(L"red"));
  EXPECT_TRUE(EqualNoCase(Settings::Instance()->GetFrontProcessName().c_str(), L"zephtestwin.exe"))
      << Narrow(Settings::Instance()->GetFrontProcessName());
  for (WindowTile* tile : handler_->SoftwareCanvas()->Tiles()) EXPECT_NE(tile->window, own.window);
  handler_->Stop(nullptr, nullptr, 0);
  ASSERT_TRUE(AdvanceUntil(50, [&] { return handler_->SoftwareCanvas() == nullptr; }));

  // All windows: the settings window alone is enough, on top.
  handler_->SetParamBool(L"ShowAppWindows", false);
  ShowWindow(Window(L"red"), SW_HIDE);
  ShowWindow(Window(L"green"), SW_HIDE);
  ShowWindow(own.window, SW_HIDE);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"ORNUIMainWndClass";
  RegisterClassW(&wc);
  HWND settings = CreateWindowExW(0, L"ORNUIMainWndClass", L"Settings", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200,
                                  nullptr, nullptr, nullptr, nullptr);
  // The yellow window is minimised and switchable: hide it too, so that the
  // settings window is the only one.
  ShowWindow(Window(L"yellow"), SW_HIDE);
  g_tick += 1000;
  ASSERT_EQ(handler_->Go(nullptr, &trigger_), 1);
  ASSERT_TRUE(handler_->SoftwareCanvas());
  EXPECT_EQ(handler_->SoftwareCanvas()->Tiles().back()->window, settings);
  handler_->Stop(nullptr, nullptr, 0);
  ASSERT_TRUE(AdvanceUntil(50, [&] { return handler_->SoftwareCanvas() == nullptr; }));
  // With nothing to show, nothing opens and no handler is left running.
  DestroyWindow(settings);
  g_tick += 1000;
  EXPECT_EQ(handler_->Go(nullptr, &trigger_), 0);
  EXPECT_FALSE(SwitcherOpen());
  EXPECT_EQ(device_.GetActiveHandler(), nullptr);
  for (const wchar_t* title : {L"red", L"green"}) ShowWindow(Window(title), SW_SHOWNOACTIVATE);
  ShowWindow(Window(L"yellow"), SW_SHOWMINNOACTIVE);
}

TEST_F(SwitcherTest, LockedSessionOpensNothingAndPicturesGoWithTheCanvas) {
  // The pictures' files live while the canvas shows, none after its close.
  g_tick += 1000;
  ASSERT_EQ(handler_->Go(nullptr, &trigger_), 1);
  EXPECT_GT(PictureFiles(), 0);
  handler_->Stop(nullptr, nullptr, 0);
  ASSERT_TRUE(AdvanceUntil(50, [&] { return handler_->SoftwareCanvas() == nullptr; }));
  EXPECT_EQ(PictureFiles(), 0);

  // A locked session, as a switcher window hears it: nothing opens.
  Settings::Instance()->sessionLocked = true;
  g_tick += 1000;
  EXPECT_EQ(handler_->Go(nullptr, &trigger_), 0);
  EXPECT_FALSE(SwitcherOpen());
  Settings::Instance()->sessionLocked = false;
}

TEST_F(SwitcherTest, TheSidebarIsHiddenWhileTheCanvasShows) {
  GuiApp sidebar;
  ASSERT_TRUE(sidebar.Start(L"sidebar.exe", {L"--window", L"SideBar_AppBarWindow", L"--rect", L"900,0,120,700",
                                             L"--registered", L"0xC0EC", L"--registered", L"0xC0EA"}));
  g_tick += 1000;
  ASSERT_EQ(handler_->Go(nullptr, &trigger_), 1);
  ASSERT_TRUE(sidebar.Settle());
  EXPECT_EQ(sidebar.Messages(0xC0EC).size(), 1u);
  EXPECT_TRUE(sidebar.Messages(0xC0EA).empty());
  handler_->Stop(nullptr, nullptr, 0);
  ASSERT_TRUE(AdvanceUntil(50, [&] { return handler_->SoftwareCanvas() == nullptr; }));
  ASSERT_TRUE(sidebar.Settle());
  EXPECT_EQ(sidebar.Messages(0xC0EA).size(), 1u);
}

}  // namespace
