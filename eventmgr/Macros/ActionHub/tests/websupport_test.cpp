// The web document scroller: its walk and scrolling over document objects
// made in this process (no HTML engine here answers for a real window), and
// its refusals over real windows of guiapp.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

#include "GuiApp.h"
#include "HtmlFakes.h"
#include "ScrollSupport.h"

namespace {

using orn::CScrollSupport;
using zephtest::GuiApp;

FakeNode Element(const wchar_t* tag, long clientWidth, long scrollWidth, long clientHeight, long scrollHeight,
                 const wchar_t* overflow, FakeNode* parent) {
  FakeNode node{};
  node.tag = tag;
  node.clientWidth = clientWidth;
  node.scrollWidth = scrollWidth;
  node.clientHeight = clientHeight;
  node.scrollHeight = scrollHeight;
  node.overflow = overflow;
  node.hasStyle = 1;
  node.textContainer = 1;
  node.parent = parent;
  return node;
}

// A page: script window, its document and the element under the cursor.
struct Page {
  FakeNode window{};
  FakeNode document{};
  explicit Page(FakeNode* hit) {
    window.document = &document;
    window.deviceDpi = 96;
    window.logicalDpi = 96;
    document.script = &window;
    document.hit = hit;
  }
  bool AttachTo(CScrollSupport& support, POINT cursor = {50, 60}) {
    auto* doc = static_cast<IHTMLDocument*>(FakeDocument(&document));
    bool found = support.AttachDocument(doc, cursor);
    doc->Release();
    return found;
  }
};

class WebDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { live_ = FakeLiveReferences(); }
  void TearDown() override {
    support_.Release();
    EXPECT_EQ(live_, FakeLiveReferences()) << "references left unreleased";
  }
  long live_ = 0;
  CScrollSupport support_;
};

TEST_F(WebDocumentTest, AnImageInAScrollableDivisionFindsTheDivision) {
  FakeNode html = Element(L"HTML", 800, 800, 600, 600, L"visible", nullptr);
  FakeNode body = Element(L"BODY", 800, 800, 600, 600, L"visible", &html);
  FakeNode division = Element(L"DIV", 200, 900, 100, 100, L"auto", &body);
  FakeNode image = Element(L"IMG", 0, 0, 0, 0, L"visible", &division);
  Page page(&image);
  ASSERT_TRUE(page.AttachTo(support_));
  ASSERT_NE(nullptr, support_.Element());
  support_.ScrollBy(30, 0);
  EXPECT_EQ(30, division.scrollLeft);
  EXPECT_EQ(0, image.scrollLeft);
}

TEST_F(WebDocumentTest, ABodyThatDoesNotScrollLeadsToTheWiderHtmlElement) {
  FakeNode html = Element(L"HTML", 800, 1200, 600, 600, L"visible", nullptr);
  FakeNode body = Element(L"BODY", 800, 1200, 600, 600, L"auto", &html);
  body.bodyScroll = L"no";
  Page page(&body);
  ASSERT_TRUE(page.AttachTo(support_));
  support_.ScrollBy(50, 0);
  EXPECT_EQ(50, html.scrollLeft);
  EXPECT_EQ(0, body.scrollLeft);
}

TEST_F(WebDocumentTest, OverflowDecidesWhichElementIsAccepted) {
  struct Case {
    const wchar_t* tag;
    const wchar_t* overflow;
    bool hasStyle;
    bool found;
  } cases[] = {
      {L"DIV", L"scroll", true, true},  {L"DIV", L"auto", true, true},   {L"DIV", nullptr, true, true},
      {L"DIV", L"visible", true, false}, {L"DIV", L"hidden", true, false}, {L"HTML", L"visible", true, true},
      {L"DIV", L"auto", false, false},
  };
  for (const Case& c : cases) {
    FakeNode node = Element(c.tag, 100, 300, 100, 100, c.overflow, nullptr);
    node.hasStyle = c.hasStyle;
    Page page(&node);
    EXPECT_EQ(c.found, page.AttachTo(support_)) << static_cast<const void*>(c.overflow) << " " << c.hasStyle;
    support_.Release();
  }
}

TEST_F(WebDocumentTest, APageThatScrollsOnlyDownAttachesAndIgnoresSidewaysScrolling) {
  FakeNode html = Element(L"HTML", 800, 800, 600, 2000, L"auto", nullptr);
  html.engineClamps = 1;
  Page page(&html);
  ASSERT_TRUE(page.AttachTo(support_));
  support_.ScrollBy(40, 0);
  EXPECT_EQ(0, html.scrollLeft);
  support_.ScrollBy(0, 120);
  EXPECT_EQ(120, html.scrollTop);
}

TEST_F(WebDocumentTest, ScrollPositionsStayWithinZeroAndTheScrollExtent) {
  FakeNode division = Element(L"DIV", 200, 900, 100, 400, L"scroll", nullptr);
  Page page(&division);
  ASSERT_TRUE(page.AttachTo(support_));
  support_.ScrollBy(-10, -10);
  EXPECT_EQ(0, division.scrollLeft);
  EXPECT_EQ(0, division.scrollTop);
  support_.ScrollBy(5000, 5000);
  EXPECT_EQ(900, division.scrollLeft);
  EXPECT_EQ(400, division.scrollTop);
  support_.ScrollBy(-100, 0);
  EXPECT_EQ(800, division.scrollLeft);
  EXPECT_EQ(400, division.scrollTop);
}

TEST_F(WebDocumentTest, WithoutATextContainerTheDocumentWindowScrolls) {
  FakeNode division = Element(L"DIV", 200, 900, 100, 100, L"auto", nullptr);
  division.textContainer = 0;
  Page page(&division);
  ASSERT_TRUE(page.AttachTo(support_));
  support_.ScrollBy(7, -3);
  EXPECT_EQ(7, page.window.scrolledX);
  EXPECT_EQ(-3, page.window.scrolledY);
}

TEST_F(WebDocumentTest, AFramesContentReplacesTheDocumentWindow) {
  FakeNode innerHtml = Element(L"HTML", 300, 300, 200, 200, L"visible", nullptr);
  FakeNode innerBody = Element(L"BODY", 300, 700, 200, 200, L"auto", &innerHtml);
  FakeNode frameDocument{};
  frameDocument.body = &innerBody;
  FakeNode frameWindow{};
  frameWindow.document = &frameDocument;
  frameDocument.script = &frameWindow;
  FakeNode frame = Element(L"IFRAME", 300, 300, 200, 200, L"visible", nullptr);
  frame.contentWindow = &frameWindow;
  Page page(&frame);
  ASSERT_TRUE(page.AttachTo(support_));
  support_.ScrollBy(25, 0);
  EXPECT_EQ(25, innerBody.scrollLeft);
  // The frame's window now takes the document window's scrolling.
  innerBody.textContainer = 0;
  support_.ScrollBy(4, 0);
  EXPECT_EQ(4, frameWindow.scrolledX);
  EXPECT_EQ(0, page.window.scrolledX);
}

TEST_F(WebDocumentTest, TheCursorIsMappedToDocumentCoordinates) {
  FakeNode division = Element(L"DIV", 200, 900, 100, 100, L"auto", nullptr);
  Page page(&division);
  page.window.deviceDpi = 96;
  page.window.logicalDpi = 192;
  page.window.screenLeft = 30;
  page.window.screenTop = 40;
  ASSERT_TRUE(page.AttachTo(support_, {100, 70}));
  EXPECT_EQ(100 * 192 / 96 - 30, page.document.hitX);
  EXPECT_EQ(70 * 192 / 96 - 40, page.document.hitY);
}

TEST_F(WebDocumentTest, NothingScrollableUpToTheRootFindsNothing) {
  FakeNode html = Element(L"HTML", 800, 800, 600, 600, L"visible", nullptr);
  FakeNode paragraph = Element(L"P", 100, 100, 20, 20, L"auto", &html);
  Page page(&paragraph);
  EXPECT_FALSE(page.AttachTo(support_));
  EXPECT_EQ(nullptr, support_.Element());
  support_.ScrollBy(10, 10);
  EXPECT_EQ(0, html.scrollLeft);
}

// ---------------------------------------------------------------------------
// Real windows.

int g_loads = 0;
HMODULE WINAPI FailingLoad(LPCWSTR) {
  ++g_loads;
  return nullptr;
}
HMODULE WINAPI CountingLoad(LPCWSTR name) {
  ++g_loads;
  return LoadLibraryW(name);
}

struct LoaderScope {
  explicit LoaderScope(CScrollSupport::LoadLibraryFn load) {
    g_loads = 0;
    CScrollSupport::s_loadLibrary = load;
    CScrollSupport::s_unavailable = false;
  }
  ~LoaderScope() {
    CScrollSupport::s_loadLibrary = &LoadLibraryW;
    CScrollSupport::s_unavailable = false;
  }
};

// True when this thread had no COM apartment left (probe undone).
bool ComIsUninitialised() {
  HRESULT hr = CoInitialize(nullptr);
  CoUninitialize();
  return hr == S_OK;
}

// The scroller initialises COM on its caller's thread: each case runs on a
// thread of its own, whatever the test thread's apartment is.
template <typename Body>
void OnFreshThread(Body body) {
  std::thread(body).join();
}

TEST(WebDocumentWindowTest, AProcessOfAnotherNameIsRefusedWithoutLoadingAnything) {
  LoaderScope scope(&CountingLoad);
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"Internet Explorer_Server"}));
  bool attached = true, com = true;
  OnFreshThread([&] {
    CScrollSupport support;
    attached = support.Attach(app.Window());
    com = support.ComInitialised();
  });
  EXPECT_FALSE(attached);
  EXPECT_EQ(0, g_loads);
  EXPECT_FALSE(com);
}

TEST(WebDocumentWindowTest, AWindowWithoutADocumentIsRefusedAndComIsUndoneOnce) {
  LoaderScope scope(&CountingLoad);
  GuiApp app;
  ASSERT_TRUE(app.Start(L"iexplore.exe", {L"--window", L"Internet Explorer_Server"}));
  bool first = true, second = true, comHeld = false, comAfter = true, clean = false, cleanAgain = false;
  int loadsAfterSecond = 0;
  OnFreshThread([&] {
    CScrollSupport support;
    first = support.Attach(app.Window());
    comHeld = support.ComInitialised();
    second = support.Attach(app.Window());
    loadsAfterSecond = g_loads;
    support.Release();
    comAfter = support.ComInitialised();
    clean = ComIsUninitialised();
    support.Release();
    cleanAgain = ComIsUninitialised();
  });
  EXPECT_FALSE(first);
  EXPECT_TRUE(comHeld);
  EXPECT_FALSE(second);
  EXPECT_EQ(1, loadsAfterSecond) << "the library is loaded once";
  EXPECT_FALSE(comAfter);
  EXPECT_TRUE(clean);
  EXPECT_TRUE(cleanAgain);
}

TEST(WebDocumentWindowTest, AfterTheLibraryFailedToLoadNoAttachTriesAgain) {
  LoaderScope scope(&FailingLoad);
  GuiApp app;
  ASSERT_TRUE(app.Start(L"iexplore.exe", {L"--window", L"Internet Explorer_Server"}));
  bool first = true, com = true, clean = false, later = true, again = true;
  int loadsAfterFirst = 0;
  OnFreshThread([&] {
    CScrollSupport one;
    first = one.Attach(app.Window());
    loadsAfterFirst = g_loads;
    com = one.ComInitialised();
    clean = ComIsUninitialised();
    CScrollSupport two;
    later = two.Attach(app.Window());
    again = one.Attach(app.Window());
  });
  EXPECT_FALSE(first);
  EXPECT_EQ(1, loadsAfterFirst);
  EXPECT_TRUE(CScrollSupport::s_unavailable);
  EXPECT_FALSE(com);
  EXPECT_TRUE(clean);
  EXPECT_FALSE(later);
  EXPECT_FALSE(again);
  EXPECT_EQ(1, g_loads);
}

}  // namespace
