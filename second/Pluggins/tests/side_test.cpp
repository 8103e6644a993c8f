// "HorizontalScroll" over guiapp windows and copies: the period per speed,
// the direction, the method per program and class, the end at the release.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DesktopKit.h"
#include "PageFakes.h"
#include "GuiApp.h"
#include "HorizontalScrollHandler.h"
#include "KeyHook.h"
#include "ProfileXml.h"
#include "TestSupport.h"
#include "RealInput.h"

namespace {

using pluggins::CHorizontalScrollHandler;
using Method = CHorizontalScrollHandler::Method;
using zephtest::GuiApp;

// A pane over a horizontal scroll-bar control: 0 the frame, 1 the pane, 2
// the bar.
const std::vector<std::wstring> kBarLayout = {
    L"--window", L"ScrSide", L"--rect", L"100,100,320,320", L"--child", L"ScrPane", L"--rect", L"0,0,300,280",
    L"--child",  L"SCROLLBAR", L"--style", L"0", L"--rect", L"0,280,300,18", L"--in", L"0", L"--range", L"0,99,10,50"};

class SideScrollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    macro_.reset(CHorizontalScrollHandler::Create());
    handler_ = dynamic_cast<CHorizontalScrollHandler*>(macro_.get());
    ASSERT_TRUE(handler_);
  }
  int Press(const wchar_t* direction = nullptr, const int* speed = nullptr) {
    velmarisii::ActionContext context;
    if (direction) context.parameters[L"Direction"] = direction;
    datalib::CProfileXml profile;
    if (speed) profile.SetIntSettings({{L"HorzScrollSpeed", *speed}});
    context.profile = &profile;
    return handler_->Execute(&context);
  }
  int Release() {
    velmarisii::ActionContext context;
    context.pressState = 2;
    return handler_->Stop(&context);
  }
  std::unique_ptr<velmarisii::IMacro> macro_;
  CHorizontalScrollHandler* handler_ = nullptr;
};

TEST_F(SideScrollTest, PeriodAndDirection) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"ScrBare", L"--rect", L"100,100,300,300"}));
  SetCursorPos(200, 200);
  struct Case {
    bool hasSpeed;
    int speed, period;
  };
  for (const Case& c : {Case{true, 0, 109}, Case{true, 11, 109}, Case{false, 0, 109}, Case{true, 10, 24},
                        Case{true, 1, 177}}) {
    EXPECT_EQ(Press(nullptr, c.hasSpeed ? &c.speed : nullptr), 1);
    EXPECT_EQ(CHorizontalScrollHandler::State().period, c.period) << c.speed;
    EXPECT_EQ(Release(), 1);
  }
  struct Dir {
    const wchar_t* text;
    bool right;
  };
  for (const Dir& d : {Dir{L"right", true}, Dir{L"RIGHT", true}, Dir{L"LEFT", false}, Dir{L"", false},
                       Dir{nullptr, false}}) {
    EXPECT_EQ(Press(d.text), 1);
    EXPECT_EQ(CHorizontalScrollHandler::State().right, d.right) << (d.text ? zephtest::Narrow(d.text) : "absent");
    EXPECT_EQ(Release(), 1);
  }
  // Only a press starts, only a release ends.
  velmarisii::ActionContext other;
  other.pressState = 2;
  EXPECT_EQ(handler_->Execute(&other), 0);
  other.pressState = 1;
  EXPECT_EQ(handler_->Stop(&other), 0);
}

TEST_F(SideScrollTest, MethodByProgramAndClass) {
  const POINT p{0, 0};
  struct Case {
    const wchar_t* program;
    const wchar_t* className;
    Method method;
  };
  const Case cases[] = {{L"IEXPLORE.EXE", L"Whatever", Method::Html},
                        {L"chrome.exe", L"Chrome_RenderWidgetHostHWND", Method::ArrowKeys},
                        {L"corel paint shop pro photo.exe", L"X", Method::ArrowKeys},
                        {L"x.exe", L"mozillawindowclass", Method::ArrowKeys},
                        {L"x.exe", L"OperaWindowClass", Method::ArrowKeys},
                        {L"x.exe", L"AfxQPChildWnd42", Method::ArrowKeys},
                        {L"x.exe", L"qpchildwnd", Method::ScrollBar},
                        {L"x.exe", L"SysListView32", Method::ArrowKeys},
                        {L"x.exe", L"Medivane Vosk GDI Class", Method::ArrowKeys},
                        {L"excel.exe", L"EXCEL7", Method::ScrollBar},
                        {L"", L"Edit", Method::ScrollBar}};
  for (const Case& c : cases)
    EXPECT_EQ(CHorizontalScrollHandler::ChooseMethod(c.program, c.className, p), c.method)
        << zephtest::Narrow(c.program) << " " << zephtest::Narrow(c.className);
}

// Pages in a program without a rule, lines in "excel.exe", at the bar's
// parent with the bar; the release ends at the window under the pointer.
TEST_F(SideScrollTest, ScrollBarMessagesPagesOrLines) {
  struct Case {
    const wchar_t* program;
    const wchar_t* direction;
    WPARAM code;
  };
  for (const Case& c : {Case{L"zephguiapp.exe", L"Right", SB_PAGERIGHT}, Case{L"excel.exe", L"left", SB_LINELEFT}}) {
    SCOPED_TRACE(zephtest::Narrow(c.program));
    GuiApp app;
    ASSERT_TRUE(app.Start(c.program, kBarLayout));
    ASSERT_TRUE(app.Activate());
    SetCursorPos(200, 200);
    const int speed = 10;
    const double start = zephtest::PreciseMs();
    ASSERT_EQ(Press(c.direction, &speed), 1);
    EXPECT_EQ(CHorizontalScrollHandler::State().target, app.Window(0));
    EXPECT_EQ(CHorizontalScrollHandler::State().scrollBar, app.Window(2));
    // A second press while held starts no second timer.
    ASSERT_EQ(Press(c.direction, &speed), 1);
    ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_HSCROLL).size() >= 8; }));
    const double span = zephtest::PreciseMs() - start;
    EXPECT_EQ(Release(), 1);
    EXPECT_FALSE(handler_->TimerRunning());
    ASSERT_TRUE(app.Settle());
    const auto got = app.Messages(WM_HSCROLL);
    ASSERT_GE(got.size(), 9u);
    // One step at once and one per 24 ms: 8 steps take at least 7 periods.
    EXPECT_GE(span, 7 * 24 * 0.8);
    for (size_t i = 0; i + 1 < got.size(); ++i) {
      EXPECT_EQ(got[i].wParam, c.code) << i;
      EXPECT_EQ(got[i].lParam, reinterpret_cast<LPARAM>(app.Window(2))) << i;
    }
    EXPECT_EQ(got.back().wParam, static_cast<WPARAM>(SB_ENDSCROLL));
    EXPECT_EQ(got.back().lParam, 0);
    EXPECT_EQ(got.back().window, 1);
    const size_t count = got.size();
    // A release without a press ends again and nothing more.
    EXPECT_EQ(Release(), 1);
    ASSERT_TRUE(app.Settle());
    EXPECT_EQ(app.Messages(WM_HSCROLL).size(), count + 1);
  }
}

// "illustrator.exe": each step visits the bar's centre and moves by 2
// pixels and back; the release puts the pointer where the press found it.
TEST_F(SideScrollTest, IllustratorVisitsTheBarCentre) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"illustrator.exe", kBarLayout));
  ASSERT_TRUE(app.Activate());
  SetCursorPos(200, 200);
  ASSERT_EQ(Press(L"right"), 1);
  const RECT bar = zephtest::WindowRect(app.Window(2));
  const POINT centre = CHorizontalScrollHandler::State().barCentre;
  EXPECT_EQ(centre.x, (bar.left + bar.right) / 2);
  EXPECT_EQ(centre.y, (bar.top + bar.bottom) / 2);
  // The relative moves may still be on their way.
  POINT now{};
  GetCursorPos(&now);
  EXPECT_LE(std::abs(now.x - centre.x), 4);
  EXPECT_LE(std::abs(now.y - centre.y), 4);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_HSCROLL).size() >= 2; }));
  // The steps' warps handled where the pointer is before the release puts
  // it back: Wine applies a warp's late X event over a newer position.
  zephtest::SettleInput(app.Window(2));
  EXPECT_EQ(Release(), 1);
  GetCursorPos(&now);
  EXPECT_EQ(now.x, 200);
  EXPECT_EQ(now.y, 200);
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(app.Messages(WM_HSCROLL)[0].wParam, static_cast<WPARAM>(SB_PAGERIGHT));
}

// Arrow keys for "chrome.exe" and the browser classes; no bar means no
// message at all, only the release's end.
TEST_F(SideScrollTest, ArrowKeysAndNoTarget) {
  zephtest::KeyHook keys;
  ASSERT_TRUE(keys.Installed());
  for (const wchar_t* program : {L"chrome.exe", L"zephguiapp.exe"}) {
    GuiApp app;
    ASSERT_TRUE(app.Start(program, {L"--window", L"MozillaWindowClass", L"--rect", L"100,100,300,300"}));
    SetCursorPos(200, 200);
    keys.Drain();
    ASSERT_EQ(Press(L"RIGHT"), 1);
    EXPECT_EQ(CHorizontalScrollHandler::State().method, Method::ArrowKeys);
    EXPECT_EQ(Release(), 1);
    const auto seen = keys.Drain();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], zephtest::Down(VK_RIGHT));
    EXPECT_EQ(seen[1], zephtest::Up(VK_RIGHT));
  }
  GuiApp bare;
  ASSERT_TRUE(bare.Start(L"zephguiapp.exe", {L"--window", L"ScrBare", L"--rect", L"100,100,300,300"}));
  SetCursorPos(200, 200);
  ASSERT_EQ(Press(L"left"), 1);
  EXPECT_EQ(CHorizontalScrollHandler::State().target, nullptr);
  zephtest::PumpUntil([] { return false; }, 150);
  EXPECT_EQ(Release(), 1);
  ASSERT_TRUE(bare.Settle());
  const auto got = bare.Messages(WM_HSCROLL);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(SB_ENDSCROLL));
  // Nothing reached this thread's own queue either.
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_HSCROLL, WM_HSCROLL, PM_REMOVE));
}

HMODULE WINAPI NoLibrary(LPCWSTR) { return nullptr; }

// "iexplore.exe": the document under the pointer moves by 29 pixels a step
// at speed 5, right; the release lets it go.
TEST_F(SideScrollTest, TheBrowserDocumentMovesByItsAmount) {
  orn::CScrollSupport::s_loadLibrary = &NoLibrary;
  GuiApp browser;
  ASSERT_TRUE(browser.Start(L"iexplore.exe", {L"--window", L"Internet Explorer_Server", L"--rect", L"100,100,300,300"}));
  SetCursorPos(200, 200);
  ASSERT_EQ(Press(L"Right"), 1);
  EXPECT_EQ(CHorizontalScrollHandler::State().method, Method::Html);
  // The page as the browser would hand it: a body that does not scroll
  // itself, so its window does.
  plugtest::WindowScrolledPage page;
  FakeNode& window = page.window;
  auto* handed = static_cast<IHTMLDocument*>(FakeDocument(&page.document));
  handler_->AttachDocument(handed, POINT{200, 200});
  handed->Release();
  ASSERT_TRUE(zephtest::PumpUntil([&] { return window.scrolledX >= 3 * 29; }));
  EXPECT_EQ(Release(), 1);
  EXPECT_EQ(window.scrolledX % 29, 0);
  EXPECT_EQ(window.scrolledY, 0);
  EXPECT_EQ(FakeLiveReferences(), 0);
  orn::CScrollSupport::s_loadLibrary = &LoadLibraryW;
  orn::CScrollSupport::s_unavailable = false;
}

}  // namespace
