// The wheel as a zoom control ("zoom") in-process: the host's fake pointing
// device delivers wheel and button records from a thread of its own, the
// steps reach a view control of the test (slow on request) or a guiapp
// copy in front; the panel in a window of the test.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "ActionHubModule.h"
#include "DesktopKit.h"
#include "FakeViewControl.h"
#include "GuiApp.h"
#include "MediaInterfaces.h"
#include "TestSupport.h"
#include "ZoomHandler.h"
#include "ZoomRules.h"
#include "ZoomStepQueue.h"
#include "ZoomSupport.h"

using namespace zephtest;
using zephhost::ButtonParam;
using zephhost::EventRecord;
using zephhost::kButtonEventKind;
using zephhost::kWheelEventKind;
using zephhost::WheelParam;

namespace {

FakeViewControl* g_view = nullptr;
IVelmarisViewControl* ViewOf(const CStdStr<wchar_t>&) { return g_view; }
bool NoFlip() { return false; }

using zephhost::MacroRelease;

class ZoomWheelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orn::SetModuleInstance(GetModuleHandleW(nullptr));
    g_view = &view_;
    orn::SetViewControlSource(&ViewOf);
    orn::SetFlipViewQuery(&NoFlip);
    mouse_.host = &host_;
    host_.AddDevice(&mouse_);
    trigger_.SetContext(&host_, &mouse_);
    ASSERT_TRUE(app_.Start(L"zephguiapp.exe"));
    ASSERT_TRUE(app_.Activate());
    RECT rect{};
    GetWindowRect(app_.Window(), &rect);
    SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    made_.reset(orn::CreateMacroByName(L"zoom"));
    zoom_ = dynamic_cast<orn::CHandlerZoom*>(made_.get());
    ASSERT_NE(zoom_, nullptr);
    zoom_->SetContext(&host_, nullptr);
    zoom_->SetParam(L"Apps", L"zephguiapp");  // no test zoom
  }
  void TearDown() override {
    SetEvent(view_.gate);
    made_.reset();
    orn::SetViewControlSource(nullptr);
    orn::SetFlipViewQuery(nullptr);
    g_view = nullptr;
  }
  void Wheel(int count) { mouse_.callbacks.Deliver(EventRecord(kWheelEventKind, 0x66, WheelParam(count))); }
  void Button(int button) { mouse_.callbacks.Deliver(EventRecord(kButtonEventKind, 0x66, ButtonParam(button, 1))); }
  bool StepsAre(size_t n) {
    return PumpUntil([&] { return view_.Changes().size() >= n; }) && view_.Changes().size() == n;
  }

  FakeViewControl view_;
  zephhost::FakeEventMgr host_{TestDir()};
  zephhost::FakePointingDevice mouse_{0x66};
  zephhost::FakeTrigger trigger_{&mouse_};
  GuiApp app_;
  std::unique_ptr<orn::IMacro, MacroRelease> made_;
  orn::CHandlerZoom* zoom_ = nullptr;
};

HWND AnchorWindow() { return FindWindowW(L"QvUniversalWindow", nullptr); }

TEST_F(ZoomWheelTest, GoShowsThePictureAndEachWheelRecordSteps) {
  CStdStr<wchar_t> text;
  zoom_->GetClassString(text);
  EXPECT_EQ(std::wstring(text.c_str()), L"Class=\"zoom\"  ");
  EXPECT_EQ(zoom_->Go(L"", &trigger_), 1);
  EXPECT_TRUE(zoom_->IsZooming());
  HWND anchor = AnchorWindow();
  ASSERT_NE(anchor, nullptr);
  EXPECT_TRUE(IsWindowVisible(anchor));
  EXPECT_EQ(GetForegroundWindow(), app_.Window()) << "the picture takes no focus";
  EXPECT_EQ(zoom_->Go(L"", &trigger_), 0) << "a second Go while zooming";
  ASSERT_FALSE(mouse_.settleTimes.empty());
  EXPECT_FALSE(mouse_.settleTimes.front().first);

  Wheel(-1);  // the device's count is negated: one notch in
  ASSERT_TRUE(StepsAre(1));
  Wheel(2);
  ASSERT_TRUE(StepsAre(2));
  EXPECT_EQ(view_.Changes(), (std::vector<long>{1, -2}));
}

TEST_F(ZoomWheelTest, NotchesDuringASlowStepMakeOneWideStep) {
  ASSERT_EQ(zoom_->Go(L"", &trigger_), 1);
  ResetEvent(view_.gate);
  Wheel(-1);
  ASSERT_EQ(WaitForSingleObject(view_.entered, kLongWaitMs), WAIT_OBJECT_0);
  for (int i = 0; i < 5; ++i) Wheel(-1);
  SetEvent(view_.gate);
  ASSERT_TRUE(StepsAre(2));
  EXPECT_EQ(view_.Changes(), (std::vector<long>{1, 5}));
}

TEST_F(ZoomWheelTest, AHighResolutionWheelStepsEveryEighthRecord) {
  mouse_.wheelResolution = 8;
  ASSERT_EQ(zoom_->Go(L"", &trigger_), 1);
  for (int i = 0; i < 15; ++i) Wheel(-1);
  ASSERT_TRUE(StepsAre(1));
  Wheel(-1);
  ASSERT_TRUE(StepsAre(2));
}

TEST_F(ZoomWheelTest, ButtonsSevenAndEightKeepZoomingAnotherEndsItOnTheHandlersThread) {
  ASSERT_EQ(zoom_->Go(L"", &trigger_), 1);
  Button(7);
  Button(8);
  EXPECT_TRUE(zoom_->IsZooming());
  Button(3);
  // Handed over: nothing was undone on the device's thread, and wheel
  // records from now on are dropped.
  EXPECT_TRUE(mouse_.Unregistered().empty());
  EXPECT_EQ(mouse_.removedListeners.size(), 0u);
  Wheel(-1);
  ASSERT_TRUE(PumpUntil([&] { return !zoom_->IsZooming(); }));
  EXPECT_EQ(mouse_.Unregistered().size(), 1u);
  EXPECT_EQ(mouse_.removedListeners.size(), 1u);
  EXPECT_EQ(mouse_.callbacks.LiveCount(), 0u);
  EXPECT_FALSE(IsWindowVisible(AnchorWindow()));
  EXPECT_TRUE(mouse_.settleTimes.back().first);
  ASSERT_EQ(host_.notifications.received.size(), 1u);
  const auto& level = host_.notifications.received[0];
  EXPECT_EQ(level.kind, 13);
  EXPECT_EQ(level.type, 1) << "a zoom level, not a volume";
  EXPECT_EQ(level.duration, 2000);
  EXPECT_EQ(level.device, 0x66u);
  EXPECT_TRUE(view_.Changes().empty()) << "the wheel after the end made no step";
}

TEST_F(ZoomWheelTest, CancelEndsZoomMode) {
  ASSERT_EQ(zoom_->Go(L"", &trigger_), 1);
  zoom_->Cancel(nullptr);
  EXPECT_FALSE(zoom_->IsZooming());
  EXPECT_EQ(mouse_.callbacks.LiveCount(), 0u);
  EXPECT_TRUE(host_.notifications.received.empty());
  EXPECT_EQ(zoom_->Go(L"", &trigger_), 1) << "it starts again";
}

TEST_F(ZoomWheelTest, ProgramChecksAtGo) {
  struct Case {
    const wchar_t* apps;
    const wchar_t* excluded;
    const wchar_t* classes;
    int answer;
    std::vector<long> testZoom;
  };
  const Case cases[] = {
      {L"zephguiapp", L"calc zephguiapp", L"", 0, {}},          // excluded
      {L"", L"", L"", 1, {1, -1}},                                // not in "Apps": the test zoom
      {L"", L"zephguiapp", L"Edit ZephGuiApp", 1, {}},           // the class skips the checks
  };
  for (const Case& c : cases) {
    view_.Clear();
    zoom_->SetParam(L"Apps", c.apps);
    zoom_->SetParam(L"ExcludedApps", c.excluded);
    zoom_->SetParam(L"ClassNames", c.classes);
    EXPECT_EQ(zoom_->Go(L"", &trigger_), c.answer) << c.excluded;
    EXPECT_EQ(view_.Changes(), c.testZoom) << c.excluded;
    EXPECT_EQ(mouse_.callbacks.LiveCount(), c.answer ? 2u : 0u);
    if (!c.answer) {
      EXPECT_TRUE(mouse_.settleTimes.back().first);
    }
    zoom_->Cancel(nullptr);
  }
}

TEST_F(ZoomWheelTest, TheLastHandlerEndsTheWorkerAndASlowStepOutlivesIt) {
  std::unique_ptr<orn::IMacro, MacroRelease> second(orn::CreateMacroByName(L"zoom"));
  EXPECT_EQ(orn::CHandlerZoom::LiveCount(), 2);
  ASSERT_EQ(zoom_->Go(L"", &trigger_), 1);
  ResetEvent(view_.gate);
  Wheel(-1);
  ASSERT_EQ(WaitForSingleObject(view_.entered, kLongWaitMs), WAIT_OBJECT_0);
  made_.reset();
  EXPECT_NE(orn::CHandlerZoom::Queue(), nullptr);
  second.reset();  // waits 2.5 s for the worker inside its step, then goes
  EXPECT_EQ(orn::CHandlerZoom::Queue(), nullptr);
  EXPECT_EQ(orn::CHandlerZoom::LiveCount(), 0);
  SetEvent(view_.gate);
  // The step ends into a stopped queue, not freed memory.
  ASSERT_TRUE(PumpUntil([&] { return view_.Changes().size() == 1; }));
}

TEST(ZoomStepQueueTest, EveryPushedValueReachesTheWorker) {
  static std::atomic<int> seen{0};
  seen = 0;
  auto counted = orn::ZoomStepQueue::Create(1, [](void*, int value, int) {
    seen += value;
    return 0;
  });
  ASSERT_NE(counted, nullptr);
  for (int i = 0; i < 4; ++i) counted->Push(2);
  ASSERT_TRUE(WaitFor([] { return seen == 8; }));
  counted.reset();
  EXPECT_EQ(seen, 8);
}

// The panel belongs to the zoom button, or to any button of a device
// without one; a move writes both values, the end of a drag nothing.
TEST_F(ZoomWheelTest, PanelForTheZoomButtonWritesBothValues) {
  zephhost::FakeButton owner, other;
  owner.SetTrigger(&trigger_);
  other.SetTrigger(&trigger_);
  HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                                nullptr);
  ASSERT_NE(parent, nullptr);
  CWnd* parentWnd = CWnd::FromHandle(parent);
  mouse_.zoom.button = &other;
  zoom_->SetContext(&host_, &owner);
  EXPECT_EQ(zoom_->CreateConfigWindow(parentWnd, 0, 0), 0);
  EXPECT_EQ(zoom_->GetConfigWindow(), nullptr);
  mouse_.zoom.button = &owner;
  zoom_->SetParam(L"ZoomFactor", L"40");
  zoom_->SetParam(L"Acceleration", L"2");
  EXPECT_GT(zoom_->CreateConfigWindow(parentWnd, 0, 0), 0);
  CWnd* panel = zoom_->GetConfigWindow();
  ASSERT_NE(panel, nullptr);
  HWND speed = GetDlgItem(panel->GetSafeHwnd(), 17013);
  HWND acceleration = GetDlgItem(panel->GetSafeHwnd(), 17014);
  EXPECT_EQ(SendMessageW(speed, TBM_GETPOS, 0, 0), 40);
  EXPECT_EQ(SendMessageW(acceleration, TBM_GETPOS, 0, 0), 2);
  EXPECT_EQ(SendMessageW(speed, TBM_GETPAGESIZE, 0, 0), 9);
  SendMessageW(acceleration, TBM_SETPOS, TRUE, 4);
  SendMessageW(panel->GetSafeHwnd(), WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 4), reinterpret_cast<LPARAM>(acceleration));
  int value = 0;
  zoom_->GetParamInt(L"Acceleration", value);
  EXPECT_EQ(value, 4);
  zoom_->GetParamInt(L"ZoomFactor", value);
  EXPECT_EQ(value, 40);
  SendMessageW(speed, TBM_SETPOS, TRUE, 70);
  SendMessageW(panel->GetSafeHwnd(), WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(speed));
  zoom_->GetParamInt(L"ZoomFactor", value);
  EXPECT_EQ(value, 40) << "the end of a drag writes nothing";
  EXPECT_EQ(zoom_->DestroyConfigWindow(), 1);
  zoom_->SetContext(&host_, nullptr);
  DestroyWindow(parent);
}

}  // namespace
