// The automatic-scroll handler in this process (its cursors through the
// library's SetSystemCursor seam, its resources linked into the test), with
// a fake pointing device whose records come from a thread of their own;
// the cursor is placed by the test and the requests are read at guiapp.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "ActionHost.h"
#include "ActionHubModule.h"
#include "AutoScroll.h"
#include "DesktopKit.h"
#include "ExclusiveInput.h"
#include "GuiApp.h"
#include "SystemCursor.h"
#include "TestSupport.h"

namespace {

using zephhost::EventRecord;
using zephhost::FakePointingDevice;
using zephhost::FakeTrigger;
using zephtest::AppMessage;
using zephtest::GuiApp;

constexpr orn::DeviceHandle kHandle = 0x4712;
constexpr DWORD kSystemIds[] = {32512, 32648, 32649, 32513, 32514};

// The cursors' hot spots tell them apart: x is 5 + the id's place in order.
int HotSpotOf(int id) {
  const int ids[] = {15025, 15027, 15030, 15032, 15033, 15035, 15039, 15041, 15044, 15046, 15048};
  for (int i = 0; i < 11; ++i)
    if (ids[i] == id) return 5 + i;
  return -1;
}

struct CursorCall {
  int hotSpot;
  DWORD id;
};
std::vector<CursorCall> g_calls;
BOOL WINAPI RecordCursor(HCURSOR cursor, DWORD id) {
  ICONINFO info{};
  int hot = -1;
  if (GetIconInfo(cursor, &info)) {
    hot = static_cast<int>(info.xHotspot);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
  }
  g_calls.push_back({hot, id});
  DestroyCursor(cursor);  // SetSystemCursor would take it
  return TRUE;
}

TEST(AutoScrollArithmeticTest, PeriodsLevelsDirectionsAndCursors) {
  const std::pair<int, UINT> periods[] = {{100, 10}, {50, 35}, {0, 60}, {500, 10}, {121, 10}, {-7, 60}};
  for (auto [speed, period] : periods) EXPECT_EQ(orn::AutoScrollTimerPeriod(speed), period) << speed;

  // Anchor 400 inside a window from 100 to 800.
  const std::pair<int, int> levels[] = {{400, 1}, {499, 1}, {500, 2}, {599, 2}, {600, 3},  {649, 3}, {650, 4},
                                        {779, 4}, {781, 5}, {301, 1}, {300, 2}, {201, 2},  {200, 3}, {151, 3},
                                        {150, 4}, {121, 4}, {119, 5}};
  for (auto [cursor, level] : levels) EXPECT_EQ(orn::AutoScrollSpeedLevel(cursor, 400, 100, 800), level) << cursor;

  const POINT anchor{300, 300};
  struct Direction {
    POINT cursor;
    int code;
  };
  const Direction directions[] = {{{300, 300}, 0}, {{310, 290}, 0}, {{289, 300}, 1}, {{300, 311}, 2},
                                  {{311, 300}, 3}, {{300, 289}, 4}, {{311, 289}, 5}, {{289, 289}, 6},
                                  {{311, 311}, 7}, {{289, 311}, 8}, {{0, 0}, 0}};
  for (const Direction& d : directions)
    EXPECT_EQ(orn::AutoScrollDirection(d.cursor, anchor, 10), d.code) << d.cursor.x << "," << d.cursor.y;

  const int cursors[] = {0, 15027, 15041, 15030, 15033, 15035, 15039, 15044, 15046};
  for (int code = 1; code <= 8; ++code) EXPECT_EQ(orn::AutoScrollDirectionCursor(code, 3), cursors[code]);
  EXPECT_EQ(orn::AutoScrollDirectionCursor(0, 1), 15048);
  EXPECT_EQ(orn::AutoScrollDirectionCursor(0, 2), 15032);
  EXPECT_EQ(orn::AutoScrollDirectionCursor(0, 3), 15025);
}

class AutoScrollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orn::SetModuleInstance(GetModuleHandleW(nullptr));
    g_calls.clear();
    previous_ = orn::ReplaceSetSystemCursor(RecordCursor);
    device_ = new FakePointingDevice(kHandle);
    trigger_ = new FakeTrigger(device_);
    macro_ = orn::CHandlerAutoScroll::Create();
    handler_ = dynamic_cast<orn::CHandlerAutoScroll*>(macro_);
    ASSERT_TRUE(handler_);
  }
  void TearDown() override {
    if (macro_) macro_->Release();
    trigger_->Release();
    device_->Release();
    orn::ReplaceSetSystemCursor(previous_);
  }
  void Speed(int speed) { handler_->SetParam(L"Speed", std::to_wstring(speed).c_str()); }
  static HWND Anchor() { return FindWindowW(L"QvUniversalWindow", L"QvUniversalWindow"); }
  int Move(int dx, int dy) {
    return device_->callbacks.Deliver(EventRecord(zephhost::kMoveEventKind, kHandle, zephhost::MoveParam(dx, dy)));
  }
  int Press(int button) {
    return device_->callbacks.Deliver(
        EventRecord(zephhost::kButtonEventKind, kHandle, zephhost::ButtonParam(button, 1)));
  }
  // The five system cursors were last set to the cursor of `id`.
  void ExpectCursors(int id) {
    ASSERT_GE(g_calls.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      const CursorCall& c = g_calls[g_calls.size() - 5 + i];
      EXPECT_EQ(c.hotSpot, HotSpotOf(id)) << id << " " << i;
      EXPECT_EQ(c.id, kSystemIds[i]) << i;
    }
  }
  static std::vector<AppMessage> Scrolls(const GuiApp& app, UINT message) {
    std::vector<AppMessage> out;
    for (const AppMessage& m : app.Messages(message))
      if (m.window == 0) out.push_back(m);
    return out;
  }
  // Every end leaves this behind.
  void ExpectEnded(size_t cursorCallsBefore) {
    EXPECT_FALSE(handler_->IsScrolling());
    EXPECT_EQ(device_->callbacks.LiveCount(), 0u);
    EXPECT_EQ(device_->settleTimes.back(), std::make_pair(true, DWORD{0}));
    EXPECT_FALSE(IsWindowVisible(Anchor()));
    EXPECT_EQ(orn::CHandlerAutoScroll::TimerId(), 0u);
    EXPECT_EQ(s_pHandler, nullptr);
    // The five saved cursors went back.
    ASSERT_EQ(g_calls.size(), cursorCallsBefore + 5);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(g_calls[cursorCallsBefore + i].id, kSystemIds[i]);
  }

  orn::SetSystemCursorFunction previous_ = nullptr;
  FakePointingDevice* device_ = nullptr;
  FakeTrigger* trigger_ = nullptr;
  orn::IMacro* macro_ = nullptr;
  orn::CHandlerAutoScroll* handler_ = nullptr;
};

// A tall host window over a pane with a vertical bar control (window 2).
std::vector<std::wstring> TallLayout() {
  wchar_t style[16];
  swprintf(style, 16, L"%lx", static_cast<unsigned long>(WS_POPUP | WS_VISIBLE));
  return {L"--window", L"ScrAuto", L"--style", style,          L"--rect",  L"100,100,320,600", L"--child",
          L"ScrPane",  L"--rect",  L"0,0,300,600", L"--child", L"SCROLLBAR", L"--style", L"1",
          L"--rect",   L"300,0,18,600", L"--in",   L"0",       L"--range", L"0,99,10,50"};
}

TEST_F(AutoScrollTest, NormalModeScrollsByTheCursorsDistanceUntilThePress) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", TallLayout()));
  ASSERT_TRUE(app.Activate());
  const POINT start{250, 300};
  SetCursorPos(start.x, start.y);
  Speed(100);
  ASSERT_EQ(handler_->Go(L"", trigger_), 1);
  ASSERT_TRUE(handler_->IsScrolling());
  EXPECT_NE(orn::CHandlerAutoScroll::TimerId(), 0u);
  EXPECT_EQ(s_pHandler, static_cast<orn::IHandler*>(handler_));
  // The vertical anchor picture at the cursor, without the focus; the
  // start cursor in place of the five.
  ASSERT_TRUE(IsWindowVisible(Anchor()));
  RECT r = zephtest::WindowRect(Anchor());
  EXPECT_EQ(r.right - r.left, 49);
  EXPECT_EQ(r.bottom - r.top, 49);
  EXPECT_EQ(r.left, start.x - 24);
  EXPECT_NE(GetForegroundWindow(), Anchor());
  EXPECT_EQ(GetForegroundWindow(), app.Window(0));
  ExpectCursors(15048);
  const auto all = device_->callbacks.All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].kind, zephhost::CallbackKind::kButton);
  EXPECT_EQ(all[0].button, 0);
  EXPECT_EQ(all[0].state, 1);
  EXPECT_EQ(all[1].kind, zephhost::CallbackKind::kMove);
  EXPECT_EQ(all[0].flags, 0x20002u);
  const LPARAM bar = reinterpret_cast<LPARAM>(app.Window(2));

  // Where the cursor is, what each due tick posts: always the request,
  // then SB_ENDSCROLL, to the bar's parent with the bar.
  struct Case {
    int dy;
    WPARAM request;
  };
  const Case cases[] = {
      {120, SB_LINEDOWN}, {260, SB_PAGEDOWN}, {388, MAKEWPARAM(SB_THUMBPOSITION, 0x7FFF)},
      {-120, SB_LINEUP},  {-185, MAKEWPARAM(SB_THUMBPOSITION, 0)},
  };
  for (const Case& c : cases) {
    SetCursorPos(start.x, start.y + c.dy);
    const size_t before = Scrolls(app, WM_VSCROLL).size();
    ASSERT_TRUE(zephtest::PumpUntil([&] { return Scrolls(app, WM_VSCROLL).size() >= before + 4; })) << c.dy;
    const auto got = Scrolls(app, WM_VSCROLL);
    // The first pair may still be the previous place's.
    for (size_t i = before + 2; i + 1 < got.size(); i += 2) {
      EXPECT_EQ(got[i].wParam, c.request) << c.dy << " at " << i;
      EXPECT_EQ(got[i + 1].wParam, static_cast<WPARAM>(SB_ENDSCROLL)) << c.dy;
      EXPECT_EQ(got[i].lParam, bar);
    }
  }
  // Within 10 pixels of the anchor nothing; nor far to the side: the
  // target scrolls only vertically.
  for (POINT at : {POINT{start.x + 5, start.y - 8}, POINT{start.x - 200, start.y + 4}}) {
    SetCursorPos(at.x, at.y);
    zephtest::PumpUntil([] { return false; }, 60);  // the last request of the place before
    ASSERT_TRUE(app.Settle());
    const size_t before = app.Messages(WM_VSCROLL).size();
    zephtest::PumpUntil([] { return false; }, 150);
    ASSERT_TRUE(app.Settle());
    EXPECT_EQ(app.Messages(WM_VSCROLL).size(), before);
  }
  EXPECT_TRUE(app.Messages(WM_HSCROLL).empty());

  // Movement records set the direction cursors; none the start cursor.
  ASSERT_EQ(Move(0, 40), 1);
  ExpectCursors(15041);
  ASSERT_EQ(Move(0, -80), 1);
  ExpectCursors(15033);
  ASSERT_EQ(Move(0, 0), 1);
  ExpectCursors(15048);

  // A wheel record given to the button callback does not end it; a second
  // Go is refused.
  ASSERT_EQ(device_->callbacks.DeliverTo(all[0].handle,
                                         EventRecord(zephhost::kWheelEventKind, kHandle, zephhost::WheelParam(1))),
            1);
  zephtest::PumpUntil([] { return false; }, 50);
  EXPECT_TRUE(handler_->IsScrolling());
  EXPECT_EQ(handler_->Go(L"", trigger_), 0);
  // A second object (another button's) neither starts over the run nor,
  // idle, ends it: the timer, the hook and the anchor stay this one's, and
  // the requests go on.
  const UINT_PTR timer = orn::CHandlerAutoScroll::TimerId();
  orn::IMacro* other = orn::CHandlerAutoScroll::Create();
  auto* second = dynamic_cast<orn::CHandlerAutoScroll*>(other);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Go(L"", trigger_), 0);
  EXPECT_EQ(second->Stop(L"", trigger_, 0), 1);
  second->Cancel(trigger_);
  other->Release();
  EXPECT_TRUE(handler_->IsScrolling());
  EXPECT_EQ(orn::CHandlerAutoScroll::TimerId(), timer);
  EXPECT_EQ(s_pHandler, static_cast<orn::IHandler*>(handler_));
  EXPECT_TRUE(IsWindowVisible(Anchor()));
  SetCursorPos(start.x, start.y + 120);
  {
    const size_t before = Scrolls(app, WM_VSCROLL).size();
    EXPECT_TRUE(zephtest::PumpUntil([&] { return Scrolls(app, WM_VSCROLL).size() >= before + 2; }));
  }

  // The press: nothing after the end.
  SetCursorPos(start.x, start.y + 120);
  const size_t cursorCalls = g_calls.size();
  ASSERT_EQ(Press(3), 1);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return !handler_->IsScrolling(); }));
  ExpectEnded(cursorCalls);
  ASSERT_TRUE(app.Settle());
  const size_t ended = app.Messages(WM_VSCROLL).size();
  zephtest::PumpUntil([] { return false; }, 150);
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(app.Messages(WM_VSCROLL).size(), ended);
}

TEST_F(AutoScrollTest, StopAndCancelEndIt) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", TallLayout()));
  ASSERT_TRUE(app.Activate());
  for (bool cancel : {false, true}) {
    SetCursorPos(250, 300);
    ASSERT_EQ(handler_->Go(L"", trigger_), 1);
    const size_t cursorCalls = g_calls.size();
    if (cancel)
      handler_->Cancel(trigger_);
    else
      EXPECT_EQ(handler_->Stop(L"", trigger_, 0), 1);
    ExpectEnded(cursorCalls);
  }
}

TEST_F(AutoScrollTest, NativeWindowsGetAMiddleClick) {
  struct Case {
    const wchar_t* program;
    std::vector<std::wstring> layout;
    int index;  // the window under the cursor
    bool native;
  };
  const std::vector<Case> cases = {
      {L"iexplore.exe",
       {L"--window", L"IEFrame", L"--rect", L"150,150,300,200", L"--child", L"Internet Explorer_Server", L"--rect",
        L"0,0,300,200"},
       1,
       true},
      {L"winword.exe",
       {L"--window", L"OpusApp", L"--rect", L"150,150,300,200", L"--child", L"_WwG", L"--rect", L"0,0,300,200"},
       1,
       true},
      {L"zephguiapp.exe",
       {L"--window", L"ScrOther", L"--rect", L"150,150,300,200", L"--child", L"_WwG", L"--rect", L"0,0,300,200"},
       1,
       false},
      {L"zephguiapp.exe", {L"--window", L"EXCEL7", L"--rect", L"150,150,300,200"}, 0, true},
      {L"firefox.exe", {L"--window", L"MozillaWindowClass", L"--rect", L"150,150,300,200"}, 0, true},
      {L"zephguiapp.exe", {L"--window", L"MozillaWindowClass", L"--rect", L"150,150,300,200"}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.program) + " " + zephtest::Narrow(c.layout[1]));
    GuiApp app;
    ASSERT_TRUE(app.Start(c.program, c.layout));
    ASSERT_TRUE(app.Activate());
    RECT r = zephtest::WindowRect(app.Window(c.index));
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    const size_t cursorCalls = g_calls.size();
    EXPECT_EQ(handler_->Go(L"", trigger_), 1);
    ASSERT_TRUE(app.Settle(c.index));
    if (!c.native) {
      // Refused by the locator (the browser window) or without bars.
      EXPECT_FALSE(handler_->IsScrolling());
      EXPECT_TRUE(app.Messages(WM_MBUTTONDOWN).empty());
      EXPECT_TRUE(app.Messages(WM_VSCROLL).empty());
      EXPECT_EQ(device_->callbacks.LiveCount(), 0u);
      continue;
    }
    ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_MBUTTONUP).size() == 1; }));
    EXPECT_EQ(app.Messages(WM_MBUTTONDOWN).size(), 1u);
    EXPECT_TRUE(orn::CHandlerAutoScroll::IsNative());
    EXPECT_EQ(orn::CHandlerAutoScroll::TimerId(), 0u);
    EXPECT_FALSE(IsWindowVisible(Anchor()));
    EXPECT_EQ(g_calls.size(), cursorCalls);
    const auto all = device_->callbacks.All();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2].kind, zephhost::CallbackKind::kButton);
    EXPECT_EQ(all.back().kind, zephhost::CallbackKind::kWheel);
    EXPECT_EQ(handler_->Stop(L"", trigger_, 0), 1);
    ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_MBUTTONUP).size() == 2; }));
    EXPECT_EQ(app.Messages(WM_MBUTTONDOWN).size(), 1u);
    EXPECT_EQ(device_->callbacks.LiveCount(), 0u);
    EXPECT_EQ(g_calls.size(), cursorCalls);
  }
}

}  // namespace
