// Universal scrolling in this process over guiapp windows and the document
// fakes, with fake host objects; and the document scrolling of this line
// (its programs, its walk) over the same fakes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DesktopKit.h"
#include "GuiApp.h"
#include "HostFakes.h"
#include "PageFakes.h"
#include "ModuleInstance.h"
#include "PluginCursors.h"
#include "ScrollSupport.h"
#include "TestSupport.h"
#include "UniversalScrollHandler.h"

namespace {

using pluggins::CUniversalScrollHandler;
using plugtest::FakeDevice;
using plugtest::FakeInput;
using zephtest::AppMessage;
using zephtest::GuiApp;

TEST(UniversalDecisionTest, FiveSamplesPerAxis) {
  struct Case {
    int samples[5];
    int direction;
  };
  const Case cases[] = {
      {{-1, -2, 3, 4, 0}, 1},  // two up, two down, one still: down
      {{-1, 0, 3, 0, 0}, 0},   // still samples outnumber both
      {{-1, -1, 0, 0, 2}, -1}, {{5, 5, 5, 5, 5}, 1}, {{0, 0, 0, 0, 0}, 0}, {{-1, 0, 0, 1, 1}, 1},
      {{-3, -3, 0, 0, 1}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(pluggins::UniversalDirection(c.samples), c.direction) << c.samples[0];
  for (const wchar_t* cls : {L"MozillaWindowClass", L"frames2", L"OperaWindowClass", L"WebViewWindowClass", L"EXCELB",
                             L"NS_AE_WindowClass"})
    EXPECT_TRUE(pluggins::IsKeyModeClass(cls)) << zephtest::Narrow(cls);
  EXPECT_FALSE(pluggins::IsKeyModeClass(L"Internet Explorer_Server"));
  EXPECT_FALSE(pluggins::IsKeyModeClass(L"MozillaWindowClassX"));
}

FakeNode* g_page = nullptr;
IHTMLDocument* PageDocument(HWND) { return static_cast<IHTMLDocument*>(FakeDocument(g_page)); }
int g_oleaccLoads = 0;
HMODULE WINAPI NoOleacc(LPCWSTR) {
  ++g_oleaccLoads;
  return nullptr;
}

class UniversalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orn::SetModuleInstance(GetModuleHandleW(nullptr));
    plugtest::RecordCursors(true);
    macro_.reset(CUniversalScrollHandler::Create());
    handler_ = dynamic_cast<CUniversalScrollHandler*>(macro_.get());
    ASSERT_TRUE(handler_);
  }
  void TearDown() override {
    macro_.reset();
    CUniversalScrollHandler::SetDocumentSource(nullptr);
    orn::CScrollSupport::s_loadLibrary = &LoadLibraryW;
    plugtest::RecordCursors(false);
  }
  int Press() {
    velmarisii::ActionContext context = plugtest::PressContext(&device_, &input_);
    return handler_->Execute(&context);
  }
  // Five samples, 100 ms apart (closer ones are dropped without an HTML
  // window), on the test's thread as the main window hands them on.
  void Samples(std::initializer_list<std::pair<int, int>> moves, bool spaced = true) {
    for (auto [dx, dy] : moves) {
      if (spaced) Sleep(110);
      ASSERT_TRUE(device_.Move(dx, dy));
    }
  }
  FakeDevice device_;
  FakeInput input_;
  std::unique_ptr<velmarisii::IMacro> macro_;
  CUniversalScrollHandler* handler_ = nullptr;
};

TEST_F(UniversalTest, AnOrdinaryWindowGetsLinesUntilAKey) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe",
                        {L"--window", L"ScrAny", L"--rect", L"100,100,320,300", L"--child", L"ScrPane", L"--rect",
                         L"0,0,300,300", L"--child", L"SCROLLBAR", L"--style", L"1", L"--rect", L"300,0,18,300", L"--in",
                         L"0", L"--range", L"0,99,10,50"}));
  ASSERT_TRUE(app.Activate());
  SetCursorPos(200, 200);
  ASSERT_EQ(Press(), 1);
  auto state = CUniversalScrollHandler::State();
  EXPECT_TRUE(state.active);
  EXPECT_EQ(state.axes, 1);
  EXPECT_EQ(state.verticalTarget, app.Window(0));
  EXPECT_EQ(plugtest::LastCursors(), 112);
  const auto all = device_.All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].event, 0x1000001u);
  EXPECT_EQ(all[0].flags, 0x20002u);
  EXPECT_EQ(all[1].event, 0x1000000u);
  EXPECT_EQ(input_.Count(), 1u);
  // One decision down: five lines and the end, with the bar.
  Samples({{0, -1}, {0, -2}, {0, 3}, {0, 4}, {0, 0}, {1, 0}});
  ASSERT_TRUE(app.Settle());
  auto got = app.Messages(WM_VSCROLL);
  ASSERT_EQ(got.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i].wParam, static_cast<WPARAM>(SB_LINEDOWN));
  EXPECT_EQ(got[5].wParam, static_cast<WPARAM>(SB_ENDSCROLL));
  EXPECT_EQ(got[5].lParam, reinterpret_cast<LPARAM>(app.Window(2)));
  // Five moves right on a vertical-only window: nothing.
  Samples({{2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}});
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(app.Messages(WM_VSCROLL).size(), 6u);
  EXPECT_TRUE(app.Messages(WM_HSCROLL).empty());
  // Samples closer than 100 ms are dropped.
  Samples({{0, 5}, {0, 5}, {0, 5}, {0, 5}, {0, 5}}, false);
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(app.Messages(WM_VSCROLL).size(), 6u);
  // The release leaves it on, a second press is refused, a key ends it.
  velmarisii::ActionContext release = plugtest::PressContext(&device_, &input_, L"", 2);
  EXPECT_EQ(handler_->Stop(&release), 1);
  EXPECT_EQ(Press(), 0);
  EXPECT_TRUE(CUniversalScrollHandler::State().active);
  input_.Deliver(0, VK_RIGHT);
  EXPECT_TRUE(CUniversalScrollHandler::State().active);
  const size_t calls = plugtest::CursorCalls().size();
  input_.Deliver(0, 'K');
  EXPECT_FALSE(CUniversalScrollHandler::State().active);
  EXPECT_EQ(device_.Live(), 0u);
  EXPECT_EQ(input_.Count(), 0u);
  ASSERT_EQ(plugtest::CursorCalls().size(), calls + 5);
  EXPECT_FALSE(device_.Move(0, 3));

  // A failed movement registration leaves it off with the cursors as they were.
  device_.failMove = true;
  const size_t before = plugtest::CursorCalls().size();
  EXPECT_EQ(Press(), 0);
  EXPECT_FALSE(CUniversalScrollHandler::State().active);
  EXPECT_EQ(plugtest::CursorCalls().size(), before);
  EXPECT_EQ(input_.Count(), 0u);
}

TEST_F(UniversalTest, KeyModeAndThePageWindow) {
  {
    GuiApp app;
    ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"MozillaWindowClass", L"--rect", L"100,100,300,300"}));
    ASSERT_TRUE(app.Activate());
    SetCursorPos(250, 250);
    ASSERT_EQ(Press(), 1);
    EXPECT_TRUE(CUniversalScrollHandler::State().keyMode);
    Samples({{0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3}});
    ASSERT_TRUE(zephtest::WaitFor([&] { return !app.Messages(WM_MOUSEWHEEL).empty(); }));
    EXPECT_EQ(static_cast<SHORT>(HIWORD(app.Messages(WM_MOUSEWHEEL)[0].wParam)), -WHEEL_DELTA);
    Samples({{-3, 0}, {-3, 0}, {-3, 0}, {-3, 0}, {-3, 0}});
    ASSERT_TRUE(zephtest::WaitFor([&] {
      for (const AppMessage& m : app.Messages(WM_KEYDOWN))
        if (m.wParam == VK_LEFT) return true;
      return false;
    }));
    device_.PressFromAnotherThread();
    EXPECT_FALSE(CUniversalScrollHandler::State().active);
  }
  // A page in the browser control: its window scrolled by 25 pixels per
  // decision; samples need no spacing.
  FakeNode window{};
  FakeNode page{};
  window.document = &page;
  page.script = &window;
  g_page = &page;
  CUniversalScrollHandler::SetDocumentSource(&PageDocument);
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"Internet Explorer_Server", L"--rect", L"100,100,300,300"}));
  ASSERT_TRUE(app.Activate());
  SetCursorPos(250, 250);
  ASSERT_EQ(Press(), 1);
  auto state = CUniversalScrollHandler::State();
  EXPECT_TRUE(state.htmlWindow);
  EXPECT_FALSE(state.keyMode);
  EXPECT_EQ(state.axes, 3);
  Samples({{0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}}, false);
  EXPECT_EQ(window.scrolledY, 25);
  EXPECT_EQ(window.scrolledX, 0);
  Samples({{-4, 0}, {-4, 0}, {-4, 0}, {-4, 0}, {-4, 0}}, false);
  EXPECT_EQ(window.scrolledX, -25);
  EXPECT_TRUE(app.Messages(WM_VSCROLL).empty());
  CUniversalScrollHandler::EndRun();
  EXPECT_EQ(FakeLiveReferences(), 0);

  // Once the accessibility library cannot be loaded, the handler does not
  // try again: the page falls back to keys.
  orn::CScrollSupport::s_loadLibrary = &NoOleacc;
  macro_.reset(CUniversalScrollHandler::Create());
  handler_ = dynamic_cast<CUniversalScrollHandler*>(macro_.get());
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Press(), 1);
    EXPECT_TRUE(CUniversalScrollHandler::State().keyMode);
    EXPECT_EQ(CUniversalScrollHandler::State().axes, 1);
    CUniversalScrollHandler::EndRun();
  }
  EXPECT_EQ(g_oleaccLoads, 1);
}

// ---------------------------------------------------------------------------
// Document scrolling of this line.

TEST(OlderDocumentScrollTest, WalkAndSteps) {
  orn::CScrollSupport support;
  // A body with scroll="no" and no inner area: no element; the window is
  // scrolled.
  {
    plugtest::WindowScrolledPage page;
    FakeNode& window = page.window;
    FakeNode& document = page.document;
    window.screenLeft = 10;
    window.screenTop = 20;
    auto* handed = static_cast<IHTMLDocument*>(FakeDocument(&document));
    ASSERT_FALSE(support.AttachDocument(handed, POINT{110, 220}));
    handed->Release();
    // The cursor in device pixels, less the window's place.
    EXPECT_EQ(document.hitX, 100);
    EXPECT_EQ(document.hitY, 200);
    support.ScrollBy(-29, 7);
    EXPECT_EQ(window.scrolledX, -29);
    EXPECT_EQ(window.scrolledY, 7);
    support.Release();
  }
  // A page whose element under the cursor is a frame of a scrolling area.
  struct FramedPage {
    FakeNode outer{}, outerDocument{}, frame{}, inner{}, innerDocument{}, content{};
    FramedPage(const wchar_t* tag, long width, long height) {
      content.tag = L"DIV";
      content.clientWidth = content.clientHeight = 100;
      content.scrollWidth = width;
      content.scrollHeight = height;
      content.hasStyle = 1;
      content.textContainer = 1;
      innerDocument.body = &content;
      inner.document = &innerDocument;
      frame.tag = tag;
      frame.contentWindow = &inner;
      outer.document = &outerDocument;
      outerDocument.script = &outer;
      outerDocument.hit = &frame;
    }
    bool AttachTo(orn::CScrollSupport& support) {
      auto* handed = static_cast<IHTMLDocument*>(FakeDocument(&outerDocument));
      const bool attached = support.AttachDocument(handed, POINT{5, 5});
      handed->Release();
      return attached;
    }
  };
  // An inline frame wider than its box: the frame's content scrolls, and
  // never below 0.
  {
    FramedPage page(L"IFRAME", 500, 100);
    page.content.scrollLeft = 10;
    ASSERT_TRUE(page.AttachTo(support));
    support.ScrollBy(-29, 0);
    EXPECT_EQ(page.content.scrollLeft, 0);
    support.ScrollBy(45, 0);
    EXPECT_EQ(page.content.scrollLeft, 45);
    EXPECT_EQ(page.outer.scrolledX, 0);
    support.Release();
  }
  // A frame of another domain refuses its document: the browser service
  // hands it over.
  {
    FramedPage page(L"FRAME", 100, 700);
    page.inner.browserDocument = &page.innerDocument;
    ASSERT_TRUE(page.AttachTo(support));
    support.ScrollBy(0, 25);
    EXPECT_EQ(page.content.scrollTop, 25);
    support.Release();
  }
  EXPECT_EQ(FakeLiveReferences(), 0);
}

int g_loads = 0;
HMODULE WINAPI CountedNoLibrary(LPCWSTR) {
  ++g_loads;
  return nullptr;
}

TEST(OlderDocumentScrollTest, ProgramsAndTheAccessibilityLibrary) {
  // Another program's browser window: never attached, nothing loaded.
  g_loads = 0;
  orn::CScrollSupport::s_loadLibrary = &CountedNoLibrary;
  orn::CScrollSupport::s_unavailable = false;
  for (const wchar_t* program : {L"firefox.exe", L"WindowsLiveWriter.exe"}) {
    GuiApp app;
    ASSERT_TRUE(app.Start(program, {L"--window", L"Internet Explorer_Server"}));
    orn::CScrollSupport support;
    EXPECT_FALSE(support.Attach(app.Window()));
  }
  EXPECT_EQ(g_loads, 0);
  // The browser's: the library is asked for once; after it failed no later
  // attach tries.
  GuiApp browser;
  ASSERT_TRUE(browser.Start(L"iexplore.exe", {L"--window", L"Internet Explorer_Server"}));
  for (int i = 0; i < 3; ++i) {
    orn::CScrollSupport support;
    EXPECT_FALSE(support.Attach(browser.Window()));
    EXPECT_FALSE(support.ComInitialised());
  }
  EXPECT_EQ(g_loads, 1);
  EXPECT_TRUE(orn::CScrollSupport::s_unavailable);
  orn::CScrollSupport::s_unavailable = false;
  orn::CScrollSupport::s_loadLibrary = &LoadLibraryW;
}

}  // namespace
