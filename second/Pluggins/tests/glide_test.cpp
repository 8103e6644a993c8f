// Auto-scroll in this process (its cursors through the engine's
// SetSystemCursor seam, its resources linked into the test) over guiapp
// windows, with fake host objects whose callbacks come from other threads;
// what each run posts is read at guiapp's record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AutoScrollHandler.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "HostFakes.h"
#include "ModuleInstance.h"
#include "PluginCursors.h"
#include "ScrollHelper.h"
#include "SystemCursor.h"
#include "TestSupport.h"
#include "UniversalScrollWnd.h"

namespace {

using pluggins::CAutoScrollHandler;
using plugtest::FakeDevice;
using plugtest::FakeInput;
using zephtest::AppMessage;
using zephtest::GuiApp;

std::wstring Hex(DWORD value) {
  wchar_t text[16];
  swprintf(text, 16, L"%lx", static_cast<unsigned long>(value));
  return text;
}

// A tall host over a pane, with a vertical bar control (window 2) and,
// when asked, a horizontal one (window 3) or a horizontal one alone.
std::vector<std::wstring> Layout(bool vertical, bool horizontal) {
  std::vector<std::wstring> o = {L"--window", L"ScrAuto", L"--style", Hex(WS_POPUP | WS_VISIBLE), L"--rect",
                                 L"100,100,320,600", L"--child", L"ScrPane", L"--rect", L"0,0,300,580"};
  if (vertical)
    o.insert(o.end(), {L"--child", L"SCROLLBAR", L"--style", L"1", L"--rect", L"300,0,18,580", L"--in", L"0",
                       L"--range", L"5,99,10,50"});
  if (horizontal)
    o.insert(o.end(), {L"--child", L"SCROLLBAR", L"--style", L"0", L"--rect", L"0,580,300,18", L"--in", L"0",
                       L"--range", L"3,99,10,50"});
  return o;
}

std::vector<AppMessage> Scrolls(const GuiApp& app, UINT message) { return app.Messages(message); }

// The mark on the screen: its window's region holds the picture's
// non-white pixels only, and the screen shows the picture there.
void ExpectMarkShown(HWND mark, int bitmapId) {
  ASSERT_TRUE(zephtest::PumpUntil([&] { return IsWindowVisible(mark) != FALSE; }));
  zephtest::PumpUntil([] { return false; }, 100);  // painted
  HBITMAP picture = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(bitmapId));
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(memory, picture);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(mark, region), ERROR);
  const RECT at = zephtest::WindowRect(mark);
  HDC screen = GetDC(nullptr);
  int white = 0, shown = 0, matching = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const COLORREF pixel = GetPixel(memory, x, y);
      if (pixel == RGB(255, 255, 255)) {
        ++white;
        EXPECT_FALSE(PtInRegion(region, x, y)) << x << "," << y;
        continue;
      }
      ++shown;
      EXPECT_TRUE(PtInRegion(region, x, y)) << x << "," << y;
      if (GetPixel(screen, at.left + x, at.top + y) == pixel) ++matching;
    }
  ReleaseDC(nullptr, screen);
  EXPECT_GT(white, 0);
  EXPECT_GT(shown, 0);
  EXPECT_GE(matching, shown * 9 / 10) << "of " << shown << " pixels of the mark";
  DeleteObject(region);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(picture);
}

class GlideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orn::SetModuleInstance(GetModuleHandleW(nullptr));
    plugtest::RecordCursors(true);
    macro_.reset(CAutoScrollHandler::Create());
    handler_ = dynamic_cast<CAutoScrollHandler*>(macro_.get());
    ASSERT_TRUE(handler_);
  }
  void TearDown() override {
    macro_.reset();
    plugtest::RecordCursors(false);
  }
  int Press(const wchar_t* program = L"") {
    velmarisii::ActionContext context = plugtest::PressContext(&device_, &input_, program);
    return handler_->Execute(&context);
  }
  int Release() {
    velmarisii::ActionContext context = plugtest::PressContext(&device_, &input_, L"", 2);
    return handler_->Stop(&context);
  }
  static HWND Mark() { return FindWindowW(L"QvUniversalWindow", L"QvUniversalWindow"); }
  // After an end: nothing live, the saved cursors back, no mark.
  void ExpectEnded(size_t cursorCallsBefore) {
    EXPECT_FALSE(CAutoScrollHandler::State().active);
    // A hide from another thread is posted.
    EXPECT_TRUE(zephtest::PumpUntil([] { return !IsWindowVisible(Mark()); }));
    EXPECT_EQ(input_.Count(), 0u);
    EXPECT_EQ(device_.Live(), 0u);
    EXPECT_FALSE(IsWindowVisible(Mark()));
    const auto calls = plugtest::CursorCalls();
    ASSERT_GE(calls.size(), cursorCallsBefore + 5);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(calls[cursorCallsBefore + i].id, 0) << i;
  }
  FakeDevice device_;
  FakeInput input_;
  std::unique_ptr<velmarisii::IMacro> macro_;
  CAutoScrollHandler* handler_ = nullptr;
};

TEST_F(GlideTest, TheCursorsOffsetChoosesTheStepUntilAKey) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", Layout(true, false)));
  ASSERT_TRUE(app.Activate());
  const POINT anchor{250, 300};
  zephtest::PlaceCursor(anchor);
  ASSERT_EQ(Press(), 1);
  const auto state = CAutoScrollHandler::State();
  ASSERT_TRUE(state.active);
  EXPECT_EQ(state.axes, 1);
  EXPECT_EQ(state.verticalTarget, app.Window(0));
  EXPECT_EQ(state.verticalBar, app.Window(2));
  EXPECT_NE(state.timer, 0u);
  EXPECT_EQ(plugtest::LastCursors(), 112);
  // The mark: top-most, a tool window, not activated, the vertical one.
  ASSERT_TRUE(IsWindowVisible(Mark()));
  EXPECT_TRUE(GetWindowLongPtrW(Mark(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(GetWindowLongPtrW(Mark(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetForegroundWindow(), app.Window(0));
  RECT r = zephtest::WindowRect(Mark());
  EXPECT_EQ(r.right - r.left, 49);
  EXPECT_EQ(r.left, anchor.x - 24);
  EXPECT_EQ(plugtest::MarkBitmapId(), 115);
  ExpectMarkShown(Mark(), 115);
  // The device's press and the listener are registered.
  const auto all = device_.All();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].button, 0);
  EXPECT_EQ(all[0].state, 1);
  EXPECT_EQ(input_.Count(), 1u);
  const LPARAM bar = reinterpret_cast<LPARAM>(app.Window(2));

  // Where the cursor is, what each step posts: the request, then
  // SB_ENDSCROLL, to the bar's parent with the bar; and on how many of the
  // timer's ticks (each sets the cursors, five calls) a step comes: every
  // third for lines, each for pages and the ends. Counted by ticks, as a
  // loaded machine runs fewer of them in a span; a tick that read a passing
  // place may miss its step.
  // Only the height counts, so the pointer goes beside the host: over
  // guiapp, its X events, which Wine applies when guiapp next reads them,
  // could put the pointer back on an earlier case's place much later.
  const int beside = 500;
  struct Case {
    int y;
    WPARAM request;
    int fewestPercent, mostPercent;  // steps per tick
  };
  const Case cases[] = {
      {anchor.y + 150, SB_LINEDOWN, 25, 50},
      {anchor.y + 300, SB_PAGEDOWN, 66, 100},
      {690, MAKEWPARAM(SB_THUMBPOSITION, 0x7FFF), 66, 100},
      {110, MAKEWPARAM(SB_THUMBPOSITION, 5), 66, 100},
  };
  for (const Case& c : cases) {
    zephtest::PlaceCursor({beside, c.y});
    zephtest::PumpUntil([] { return false; }, 120);  // a step of the place before
    ASSERT_TRUE(app.Settle());
    const size_t before = Scrolls(app, WM_VSCROLL).size();
    const size_t callsBefore = plugtest::CursorCalls().size();
    zephtest::PumpUntil([] { return false; }, 700);
    const int ticks = static_cast<int>(plugtest::CursorCalls().size() - callsBefore) / 5;
    ASSERT_TRUE(app.Settle());
    const auto got = Scrolls(app, WM_VSCROLL);
    const int steps = static_cast<int>(got.size() - before) / 2;
    EXPECT_GE(ticks, 3) << c.y;
    EXPECT_GE(steps * 100 + 100, c.fewestPercent * ticks) << c.y << ": " << steps << " steps in " << ticks << " ticks";
    EXPECT_LE(steps * 100, c.mostPercent * ticks + 100) << c.y << ": " << steps << " steps in " << ticks << " ticks";
    for (size_t i = before; i + 1 < got.size(); i += 2) {
      if (got[i].wParam != c.request) continue;
      EXPECT_EQ(got[i + 1].wParam, static_cast<WPARAM>(SB_ENDSCROLL)) << c.y;
      EXPECT_EQ(got[i].lParam, bar);
      EXPECT_EQ(got[i + 1].lParam, bar);
    }
    EXPECT_TRUE(std::any_of(got.begin() + before, got.end(), [&](const AppMessage& m) { return m.wParam == c.request; }))
        << c.y;
  }
  // Within 10 pixels: nothing, and the anchor-zone cursor.
  zephtest::PlaceCursor({anchor.x + 6, anchor.y - 8});
  zephtest::PumpUntil([] { return false; }, 120);
  ASSERT_TRUE(app.Settle());
  const size_t still = Scrolls(app, WM_VSCROLL).size();
  zephtest::PumpUntil([] { return false; }, 300);
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(Scrolls(app, WM_VSCROLL).size(), still);
  EXPECT_EQ(plugtest::LastCursors(), 112);
  EXPECT_TRUE(app.Messages(WM_HSCROLL).empty());

  // A second press is refused; Left, Right and the wheel go on.
  EXPECT_EQ(Press(), 0);
  input_.Deliver(0, VK_LEFT);
  input_.Deliver(0, VK_RIGHT);
  input_.Deliver(1, 0x400, 120);
  EXPECT_TRUE(CAutoScrollHandler::State().active);
  // The release does not end it; a key does.
  EXPECT_EQ(Release(), 1);
  EXPECT_TRUE(CAutoScrollHandler::State().active);
  const size_t cursorCalls = plugtest::CursorCalls().size();
  input_.Deliver(0, 'A');
  ExpectEnded(cursorCalls);
  ASSERT_TRUE(app.Settle());
  const size_t ended = Scrolls(app, WM_VSCROLL).size();
  zephtest::PumpUntil([] { return false; }, 150);
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(Scrolls(app, WM_VSCROLL).size(), ended);
  EXPECT_EQ(CAutoScrollHandler::State().timer, 0u);
}

TEST_F(GlideTest, AxesCursorsAndEnds) {
  // Horizontal only: axes 2, cursor 105, mark 114; vertical offsets post
  // nothing.
  {
    GuiApp app;
    ASSERT_TRUE(app.Start(L"zephguiapp.exe", Layout(false, true)));
    ASSERT_TRUE(app.Activate());
    SetCursorPos(250, 300);
    ASSERT_EQ(Press(), 1);
    EXPECT_EQ(CAutoScrollHandler::State().axes, 2);
    EXPECT_EQ(CAutoScrollHandler::State().horizontalBar, app.Window(2));
    EXPECT_EQ(plugtest::LastCursors(), 105);
    EXPECT_EQ(plugtest::MarkBitmapId(), 114);
    SetCursorPos(250, 500);
    zephtest::PumpUntil([] { return false; }, 300);
    ASSERT_TRUE(app.Settle());
    EXPECT_TRUE(app.Messages(WM_VSCROLL).empty());
    EXPECT_TRUE(app.Messages(WM_HSCROLL).empty());
    EXPECT_EQ(plugtest::LastCursors(), 105);  // the vertical sectors count as none
    // A mouse button ends it.
    const size_t calls = plugtest::CursorCalls().size();
    input_.Deliver(1, RI_MOUSE_LEFT_BUTTON_DOWN);
    ExpectEnded(calls);
  }
  // Both: the direction cursor follows the eight sectors; the device's
  // button callback from its own thread ends it.
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", Layout(true, true)));
  ASSERT_TRUE(app.Activate());
  const POINT anchor{200, 300};
  SetCursorPos(anchor.x, anchor.y);
  ASSERT_EQ(Press(), 1);
  EXPECT_EQ(CAutoScrollHandler::State().axes, 3);
  EXPECT_EQ(plugtest::LastCursors(), 102);
  EXPECT_EQ(plugtest::MarkBitmapId(), 113);
  struct Sector {
    int dx, dy, cursor;
  };
  const Sector sectors[] = {{-40, 0, 103}, {0, 40, 109},  {40, 0, 104},  {0, -40, 106}, {40, -40, 107},
                            {-40, -40, 108}, {40, 40, 110}, {-40, 40, 111}, {5, 5, 102}};
  for (const Sector& s : sectors) {
    SetCursorPos(anchor.x + s.dx, anchor.y + s.dy);
    const size_t before = plugtest::CursorCalls().size();
    ASSERT_TRUE(zephtest::PumpUntil([&] { return plugtest::CursorCalls().size() >= before + 10; }));
    EXPECT_EQ(plugtest::LastCursors(), s.cursor) << s.dx << "," << s.dy;
  }
  // Sideways: lines right at the horizontal bar's parent, with the bar.
  SetCursorPos(anchor.x + 150, anchor.y);
  zephtest::PumpUntil([] { return false; }, 120);
  ASSERT_TRUE(app.Settle());
  const size_t before = app.Messages(WM_HSCROLL).size();
  ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_HSCROLL).size() >= before + 2; }));
  ASSERT_TRUE(app.Settle());
  const auto sideways = app.Messages(WM_HSCROLL);
  EXPECT_EQ(sideways[before].wParam, static_cast<WPARAM>(SB_LINERIGHT));
  EXPECT_EQ(sideways[before].lParam, reinterpret_cast<LPARAM>(app.Window(3)));
  EXPECT_EQ(sideways[before + 1].wParam, static_cast<WPARAM>(SB_ENDSCROLL));
  const size_t calls = plugtest::CursorCalls().size();
  device_.PressFromAnotherThread();
  // Ended on this thread, the thread of the presses, never inside the
  // driver's callback.
  ASSERT_TRUE(zephtest::PumpUntil([] { return !CAutoScrollHandler::State().active; }));
  EXPECT_EQ(device_.unregisterThread.load(), GetCurrentThreadId());
  ExpectEnded(calls);
}

TEST_F(GlideTest, ProgramsWithAScrollingModeOfTheirOwn) {
  struct Case {
    const wchar_t* program;  // guiapp's copy
    const wchar_t* foreground;
    std::vector<std::wstring> layout;
    size_t under;
  };
  const std::vector<Case> cases = {
      {L"zephguiapp.exe", L"", {L"--window", L"EXCEL7", L"--rect", L"150,150,300,200"}, 0},
      {L"winword.exe",
       L"winword.exe",
       {L"--window", L"OpusApp", L"--rect", L"150,150,300,200", L"--child", L"_WwG", L"--rect", L"0,0,300,200"},
       1},
      {L"firefox.exe", L"firefox.exe", {L"--window", L"MozillaWindowClass", L"--rect", L"150,150,300,200"}, 0},
      {L"zephguiapp.exe", L"", {L"--window", L"ScrQPChildWnd7", L"--rect", L"150,150,300,200"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.layout[1]));
    GuiApp app;
    ASSERT_TRUE(app.Start(c.program, c.layout));
    ASSERT_TRUE(app.Activate());
    RECT r = zephtest::WindowRect(app.Window(c.under));
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    const size_t cursorCalls = plugtest::CursorCalls().size();
    ASSERT_EQ(Press(c.foreground), 1);
    EXPECT_TRUE(CAutoScrollHandler::State().native);
    ASSERT_TRUE(zephtest::WaitFor([&] { return app.Messages(WM_MBUTTONUP).size() == 1; }));
    EXPECT_EQ(app.Messages(WM_MBUTTONDOWN).size(), 1u);
    EXPECT_EQ(CAutoScrollHandler::State().timer, 0u);
    EXPECT_EQ(plugtest::CursorCalls().size(), cursorCalls);
    // Escape at the stop.
    input_.Deliver(0, 'B');
    EXPECT_FALSE(CAutoScrollHandler::State().active);
    ASSERT_TRUE(zephtest::WaitFor([&] {
      for (const AppMessage& m : app.Messages(WM_KEYDOWN))
        if (m.wParam == VK_ESCAPE) return true;
      return false;
    }));
    EXPECT_EQ(device_.Live(), 0u);
  }
  // Mozilla's window in another program: refused by the engine.
  GuiApp other;
  ASSERT_TRUE(other.Start(L"zephguiapp.exe", {L"--window", L"MozillaWindowClass", L"--rect", L"150,150,300,200"}));
  ASSERT_TRUE(other.Activate());
  SetCursorPos(300, 250);
  EXPECT_EQ(Press(L"zephguiapp.exe"), 0);
  EXPECT_FALSE(CAutoScrollHandler::State().active);
  EXPECT_EQ(device_.Live(), 0u);
}

TEST_F(GlideTest, ReaderHoldsTheMiddleButtonAndTheWebViewGetsWheelAndArrows) {
  GuiApp reader;
  ASSERT_TRUE(reader.Start(L"acrord32.exe", {L"--window", L"ScrReader", L"--rect", L"150,150,300,200"}));
  ASSERT_TRUE(reader.Activate());
  SetCursorPos(300, 250);
  ASSERT_EQ(Press(L"AcroRd32.exe"), 1);
  EXPECT_TRUE(CAutoScrollHandler::State().heldMiddle);
  ASSERT_TRUE(zephtest::WaitFor([&] { return reader.Messages(WM_MBUTTONDOWN).size() == 1; }));
  EXPECT_TRUE(reader.Messages(WM_MBUTTONUP).empty());
  EXPECT_EQ(Press(L"AcroRd32.exe"), 0);
  ASSERT_EQ(Release(), 1);
  EXPECT_FALSE(CAutoScrollHandler::State().active);
  ASSERT_TRUE(zephtest::WaitFor([&] { return reader.Messages(WM_MBUTTONUP).size() == 1; }));
  ASSERT_TRUE(zephtest::WaitFor([&] {
    for (const AppMessage& m : reader.Messages(WM_KEYDOWN))
      if (m.wParam == VK_ESCAPE) return true;
    return false;
  }));
  reader.Stop();

  GuiApp view;
  ASSERT_TRUE(view.Start(L"zephguiapp.exe", {L"--window", L"WebViewWindowClass", L"--rect", L"100,100,400,500"}));
  ASSERT_TRUE(view.Activate());
  const POINT anchor{300, 300};
  SetCursorPos(anchor.x, anchor.y);
  ASSERT_EQ(Press(), 1);
  EXPECT_TRUE(CAutoScrollHandler::State().webView);
  EXPECT_EQ(CAutoScrollHandler::State().axes, 3);
  SetCursorPos(anchor.x, anchor.y + 150);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return !view.Messages(WM_MOUSEWHEEL).empty(); }));
  EXPECT_EQ(static_cast<SHORT>(HIWORD(view.Messages(WM_MOUSEWHEEL)[0].wParam)), -WHEEL_DELTA);
  SetCursorPos(anchor.x + 150, anchor.y);
  ASSERT_TRUE(zephtest::PumpUntil([&] {
    for (const AppMessage& m : view.Messages(WM_KEYDOWN))
      if (m.wParam == VK_RIGHT) return true;
    return false;
  }));
  // Its own arrows do not stop it.
  EXPECT_TRUE(CAutoScrollHandler::State().active);
  input_.Deliver(0, VK_ESCAPE);
  EXPECT_FALSE(CAutoScrollHandler::State().active);
}

TEST_F(GlideTest, ARunEndsWhenItsHandlerOrItsLibraryGoes) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", Layout(true, false)));
  ASSERT_TRUE(app.Activate());
  SetCursorPos(250, 300);
  ASSERT_EQ(Press(), 1);
  size_t calls = plugtest::CursorCalls().size();
  macro_.reset();
  ExpectEnded(calls);
  EXPECT_EQ(CAutoScrollHandler::State().timer, 0u);

  macro_.reset(CAutoScrollHandler::Create());
  handler_ = dynamic_cast<CAutoScrollHandler*>(macro_.get());
  ASSERT_EQ(Press(), 1);
  calls = plugtest::CursorCalls().size();
  CAutoScrollHandler::OnUnload(false);
  ExpectEnded(calls);
  EXPECT_EQ(CAutoScrollHandler::State().timer, 0u);
  // While the process ends only the cursors and the mark go back.
  ASSERT_EQ(Press(), 1);
  calls = plugtest::CursorCalls().size();
  CAutoScrollHandler::OnUnload(true);
  EXPECT_FALSE(CAutoScrollHandler::State().active);
  ASSERT_EQ(plugtest::CursorCalls().size(), calls + 5);
  EXPECT_EQ(input_.Count(), 1u);
}

}  // namespace
