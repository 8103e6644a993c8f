// The connection wizards' shared frame, view, page base and loop, in a small
// wizard of three pages that runs on a thread of its own and is driven by
// real input.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DesktopKit.h"
#include "RealInput.h"
#include "TestSupport.h"
#include "Wizard.h"
#include "WizardFrame.h"
#include "WizardPage.h"
#include "WizardView.h"

namespace {

using wizard::CWizardView;

constexpr UINT kPageTemplate = 200;
constexpr int kPageEdit = 1001;
// The page's button: it asks a question in a box of the wizard.
constexpr int kPageAsk = 1018;

// What the pages saw, in order: "enter0 shown", "enter1 hidden", "leave0",
// "close2".
class Events {
 public:
  void Add(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> All() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  bool Has(const std::string& event) {
    for (const std::string& e : All())
      if (e == event) return true;
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

class TestPage : public wizard::CPageBase {
 public:
  TestPage(ornxml::CXMLParser* parser, int index, Events& events)
      : CPageBase(parser, kPageTemplate, nullptr), index_(index), events_(events) {}
  const wchar_t* GetInfoTextId() override { return L"INFO"; }
  UINT GetTemplateId() override { return kPageTemplate; }
  void OnEnterPage() override {
    events_.Add("enter" + std::to_string(index_) + (IsWindowVisible() ? " shown" : " hidden"));
  }
  void OnLeavePage() override { events_.Add("leave" + std::to_string(index_)); }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CLOSE) events_.Add("close" + std::to_string(index_));
    if (message == WM_COMMAND && LOWORD(wParam) == kPageAsk && HIWORD(wParam) == BN_CLICKED) {
      MessageBoxW(::GetAncestor(m_hWnd, GA_ROOT), L"Go on?", L"Test Wizard", MB_OK);
      return 0;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
      events_.Add(LOWORD(wParam) == IDOK ? "ok" : "cancel");
    return CPageBase::WindowProc(message, wParam, lParam);
  }

 private:
  int index_;
  Events& events_;
};

class TestView : public CWizardView {
 public:
  TestView(ornxml::CXMLParser* parser, EnterOrder order, Events& events) : CWizardView(parser, order) {
    for (int i = 0; i < 3; ++i) AddPage(std::make_unique<TestPage>(parser, i, events));
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CREATE) {
      if (Default() == -1) return -1;
      LoadPictures(1, 2);
      CreateFonts();
      return CreateCloseButton(3, 4) ? 0 : -1;
    }
    return CWizardView::WindowProc(message, wParam, lParam);
  }
  void PaintCaption(CDC& dc) override { dc.TextOut(117, 35, L"Caption", 7); }
};

class TestFrame : public wizard::CWizardFrame {
 public:
  TestFrame(ornxml::CXMLParser* parser, CWizardView::EnterOrder order, Events& events)
      : CWizardFrame(view_), view_(parser, order, events) {}

  BOOL PreCreateWindow(CREATESTRUCTW& cs) override {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    if (!PrepareWindow(cs, WS_POPUP | WS_CLIPSIBLINGS, false, 1, 128)) return FALSE;
    PlaceCentred(cs);
    return TRUE;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CREATE) {
      if (CFrameWnd::WindowProc(message, wParam, lParam) == -1 || !CreateView()) return -1;
      ::SetMenu(m_hWnd, nullptr);
      SetWindowText(L"Test Wizard");
      RecalcLayout();
      return 0;
    }
    return CWizardFrame::WindowProc(message, wParam, lParam);
  }

 private:
  TestView view_;
};

// One run of the wizard on its own thread, from its first page to the end
// of its loop.
class WizardRun {
 public:
  WizardRun(CWizardView::EnterOrder order, bool endOnAltF4) {
    thread_ = std::thread([this, order, endOnAltF4] {
      threadId_ = GetCurrentThreadId();
      auto* frame = new TestFrame(&parser_, order, events_);
      if (frame->LoadFrame(128, WS_OVERLAPPEDWINDOW)) {
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->UpdateWindow();
        frame->GetView().ShowPage(0);
        view_ = frame->GetView().GetSafeHwnd();
        frame_ = frame->GetSafeHwnd();
        wizard::RunModalLoop(endOnAltF4);
        ended_ = true;
        frame->DestroyWindow();
      } else {
        delete frame;
        frame_ = reinterpret_cast<HWND>(-1);
      }
    });
    zephtest::WaitFor([this] { return frame_ != nullptr; });
  }
  ~WizardRun() {
    // A loop the case left running ends (a nested loop of the window, such
    // as a menu's, is left by the close first).
    if (!ended_ && IsWindow(frame_)) {
      // A move loop left running (it holds the capture) takes no cancel and
      // drops thread messages; an Escape ends it. A box left open is told
      // Cancel.
      if (HoldsCapture(threadId_)) PostMessageW(frame_, WM_KEYDOWN, VK_ESCAPE, 0);
      zephtest::CloseOwnedDialogs(frame_);
      PostMessageW(frame_, WM_CANCELMODE, 0, 0);
      PostMessageW(frame_, WM_CLOSE, 0, 0);
      PostThreadMessageW(threadId_, wizard::WM_WIZARD_END, 0, 0);
    }
    thread_.join();
  }
  // Whether a window of the thread holds the mouse capture (the system's
  // move loop does while it runs).
  static bool HoldsCapture(DWORD thread) {
    GUITHREADINFO info{sizeof info};
    return GetGUIThreadInfo(thread, &info) && info.hwndCapture;
  }
  HWND Frame() const { return frame_; }
  HWND View() const { return view_; }
  bool Ended() const { return ended_; }
  Events& Seen() { return events_; }
  // The visible page's window.
  HWND Page() const {
    for (HWND child = GetWindow(view_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (IsWindowVisible(child) && GetDlgItem(child, kPageEdit)) return child;
    return nullptr;
  }
  // Brings the wizard to the front and puts the focus in the page's edit.
  ::testing::AssertionResult FocusEdit() { return zephtest::ClickDlgItem(Page(), kPageEdit); }

 private:
  ornxml::CXMLParser parser_;
  Events events_;
  std::thread thread_;
  std::atomic<HWND> frame_{nullptr};
  std::atomic<HWND> view_{nullptr};
  std::atomic<bool> ended_{false};
  std::atomic<DWORD> threadId_{0};
};

// Presses the primary button on the frame's background at `from` and moves
// the pointer by `by`, holding the button: succeeds once the window follows
// the pointer, that is once the system's move loop runs and holds the
// capture (a release sent at once after the press could leave the loop
// waiting for another under load).
::testing::AssertionResult HoldFrameDrag(HWND frame, POINT from, SIZE by) {
  RECT start;
  GetWindowRect(frame, &start);
  zephtest::MoveCursor(from);
  zephtest::MouseButtons(MOUSEEVENTF_LEFTDOWN);
  zephtest::MoveCursor({from.x + by.cx, from.y + by.cy});
  if (zephtest::WaitFor([&] {
        RECT now;
        GetWindowRect(frame, &now);
        return now.left == start.left + by.cx && now.top == start.top + by.cy;
      }))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the frame did not follow the pointer";
}

TEST(WizardCommon, PagesStandAtTheirPlaceAndAreEnteredBeforeOrAfterShowing) {
  for (auto [order, expected] : {std::pair{CWizardView::EnterOrder::AfterShow, "enter0 shown"},
                                 std::pair{CWizardView::EnterOrder::BeforeShow, "enter0 hidden"}}) {
    WizardRun run(order, true);
    ASSERT_NE(run.Frame(), reinterpret_cast<HWND>(-1));
    EXPECT_EQ(run.Seen().All(), std::vector<std::string>{expected});
    // The frame's client area is the background picture's size; the view fills it.
    RECT client, view;
    GetClientRect(run.Frame(), &client);
    GetClientRect(run.View(), &view);
    EXPECT_EQ(client.right, 700);
    EXPECT_EQ(client.bottom, 500);
    EXPECT_EQ(view.right, 700);
    EXPECT_EQ(view.bottom, 500);
    RECT page;
    GetWindowRect(run.Page(), &page);
    MapWindowPoints(nullptr, run.View(), reinterpret_cast<POINT*>(&page), 2);
    EXPECT_EQ(page.left, 13);
    EXPECT_EQ(page.top, 108);
    HWND close = GetDlgItem(run.View(), wizard::kCloseButtonId);
    ASSERT_NE(close, nullptr);
    RECT button;
    GetWindowRect(close, &button);
    MapWindowPoints(nullptr, run.View(), reinterpret_cast<POINT*>(&button), 2);
    EXPECT_EQ(button.left, 658);
    EXPECT_EQ(button.top, 6);
  }
}

TEST(WizardCommon, AcceleratorsReachTheFrameOnlyWhenThePagesOfferKeys) {
  for (bool keysToFrame : {false, true}) {
    SCOPED_TRACE(keysToFrame ? "keys to the frame" : "keys to the page");
    wizard::CPageBase::SetKeysToFrame(keysToFrame);
    WizardRun run(CWizardView::EnterOrder::AfterShow, true);
    HWND first = run.Page();
    ASSERT_TRUE(run.FocusEdit());
    // Enter and Escape end nothing; a page past the last is refused.
    auto count = [&](const std::string& event) {
      int n = 0;
      for (const std::string& e : run.Seen().All()) n += e == event;
      return n;
    };
    zephtest::PressKey(VK_RETURN);
    zephtest::PressKey(VK_ESCAPE);
    ASSERT_TRUE(zephtest::WaitFor([&] { return count("cancel") == 1; }));
    PostMessageW(run.Frame(), WM_COMMAND, wizard::ID_WIZARD_PAGE_0 + 7, 0);
    zephtest::PressChord({VK_MENU, '1'});
    // A second Escape marks the end of what the chord did.
    zephtest::PressKey(VK_ESCAPE);
    ASSERT_TRUE(zephtest::WaitFor([&] { return count("cancel") == 2; }));
    const std::vector<std::string> withChord = {"enter0 shown", "ok", "cancel", "leave0", "enter1 shown", "cancel"};
    const std::vector<std::string> withoutChord = {"enter0 shown", "ok", "cancel", "cancel"};
    EXPECT_EQ(run.Seen().All(), keysToFrame ? withChord : withoutChord);
    EXPECT_FALSE(run.Ended());
    EXPECT_EQ(IsWindowVisible(first) != FALSE, !keysToFrame);
  }
  wizard::CPageBase::SetKeysToFrame(false);
}

TEST(WizardCommon, TheLoopEndsOnTheCloseButtonAltF4AndClose) {
  enum class Way { CloseButton, AltF4, CloseMessage, CloseCommand };
  for (Way way : {Way::CloseButton, Way::AltF4, Way::CloseMessage, Way::CloseCommand}) {
    SCOPED_TRACE(static_cast<int>(way));
    WizardRun run(CWizardView::EnterOrder::AfterShow, true);
    switch (way) {
      case Way::CloseButton:
        ASSERT_TRUE(zephtest::ClickDlgItem(run.View(), wizard::kCloseButtonId));
        break;
      case Way::AltF4:
        ASSERT_TRUE(run.FocusEdit());
        zephtest::PressChord({VK_MENU, VK_F4});
        break;
      case Way::CloseMessage:
        PostMessageW(run.Frame(), WM_CLOSE, 0, 0);
        break;
      case Way::CloseCommand:
        PostMessageW(run.Frame(), WM_COMMAND, wizard::ID_WIZARD_CLOSE, 0);
        break;
    }
    ASSERT_TRUE(zephtest::WaitFor([&] { return run.Ended(); }));
    // The close button tells the current page first.
    EXPECT_EQ(run.Seen().Has("close0"), way == Way::CloseButton);
  }
}

TEST(WizardCommon, TheFrameIsDraggedByAnyPointWhileMovable) {
  WizardRun run(CWizardView::EnterOrder::AfterShow, true);
  RECT frame, page;
  GetWindowRect(run.Frame(), &frame);
  GetWindowRect(run.Page(), &page);
  const LPARAM background = MAKELPARAM(frame.left + 5, frame.top + 60);
  const LPARAM inPage = MAKELPARAM(page.left + 2, page.top + 2);
  struct Case {
    bool movable;
    LRESULT frame, viewOutside, viewInPage;
  };
  for (const Case& c : {Case{true, HTCAPTION, HTTRANSPARENT, HTTRANSPARENT}, Case{false, HTNOWHERE, HTTRANSPARENT, HTCLIENT}}) {
    CWizardView::SetMovable(c.movable);
    EXPECT_EQ(SendMessageW(run.Frame(), WM_NCHITTEST, 0, background), c.frame);
    EXPECT_EQ(SendMessageW(run.View(), WM_NCHITTEST, 0, background), c.viewOutside);
    EXPECT_EQ(SendMessageW(run.View(), WM_NCHITTEST, 0, inPage), c.viewInPage);
  }
  CWizardView::SetMovable(true);
  // A press on the background and a move drag the window.
  EXPECT_TRUE(HoldFrameDrag(run.Frame(), {frame.left + 5, frame.top + 60}, {40, 30}));
  zephtest::MouseButtons(MOUSEEVENTF_LEFTUP);
  // The loop ends on the release and gives the capture back.
  const DWORD frameThread = GetWindowThreadProcessId(run.Frame(), nullptr);
  EXPECT_TRUE(zephtest::WaitFor([&] { return !WizardRun::HoldsCapture(frameThread); }))
      << "the move loop did not end on the release";
}

// A close from outside the wizard (the task bar's, a host's) that comes
// while a nested loop of its thread runs, one that drops thread messages,
// ends the wizard once that loop has ended: a drag of the frame held, a box
// the wizard shows.
TEST(WizardCommon, ACloseDuringANestedLoopEndsTheWizardAfterIt) {
  for (bool drag : {true, false}) {
    SCOPED_TRACE(drag ? "drag held" : "box open");
    WizardRun run(CWizardView::EnterOrder::AfterShow, true);
    HWND box = nullptr;
    if (drag) {
      const RECT frame = zephtest::WindowRect(run.Frame());
      ASSERT_TRUE(HoldFrameDrag(run.Frame(), {frame.left + 5, frame.top + 60}, {40, 30}));
    } else {
      ASSERT_TRUE(zephtest::ClickDlgItem(run.Page(), kPageAsk));
      ASSERT_TRUE(zephtest::WaitFor([&] {
        const std::vector<HWND> boxes = zephtest::OwnedDialogs(run.Frame());
        box = boxes.empty() ? nullptr : boxes.front();
        return box != nullptr;
      }));
    }
    // Sent, so that the nested loop has handled it when the send returns.
    SendMessageW(run.Frame(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(run.Ended());
    if (drag)
      zephtest::MouseButtons(MOUSEEVENTF_LEFTUP);
    else
      ASSERT_TRUE(zephtest::ClickDlgItem(box, IDOK));
    EXPECT_TRUE(zephtest::WaitFor([&] { return run.Ended(); })) << "the close was lost in the nested loop";
  }
}

// The view's fonts as it makes them, without a window: the base height
// before the screen's resolution, and the normal, caption and title heights.
class FontView : public CWizardView {
 public:
  FontView() : CWizardView(nullptr, EnterOrder::AfterShow) {}
  std::vector<LONG> Heights() {
    CreateFonts();
    std::vector<LONG> heights = {BaseHeight()};
    for (CFont* font : {&m_normalFont, &m_captionFont, &m_titleFont}) {
      LOGFONTW description{};
      font->GetLogFont(&description);
      heights.push_back(description.lfHeight);
    }
    return heights;
  }

 protected:
  void PaintCaption(CDC&) override {}
};

// What the fonts should be for a base height at a resolution: the normal
// font scaled to 96 dots per inch and moved one unit further from zero
// (at 96 it is the base), the caption and the title 1.5 and 1.25 times the
// base, truncated.
std::vector<LONG> ExpectedHeights(LONG base, int dpi) {
  LONG normal = base;
  if (dpi != 96) {
    normal = MulDiv(base, 96, dpi);
    normal += normal < 0 ? -1 : 1;
  }
  return {base, normal, static_cast<LONG>(base * 1.5), static_cast<LONG>(base * 1.25)};
}

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// Run in a process of its own by the case below: the resolution and the
// heights into the file that WIZARD_FONT_REPORT names.
TEST(WizardCommonFonts, DISABLED_ReportTheHeights) {
  const char* file = getenv("WIZARD_FONT_REPORT");
  ASSERT_NE(file, nullptr);
  std::ofstream out(file);
  out << ScreenDpi();
  for (LONG height : FontView().Heights()) out << " " << height;
}

// The fonts at the screen's resolution: at 96 dots per inch the normal font
// keeps the base height; at 120 (a process started with that setting) it is
// scaled down and moved one unit further from zero, while the caption and
// the title keep their multiples of the base.
TEST(WizardCommon, TheFontsFollowTheScreensResolution) {
  ASSERT_EQ(ScreenDpi(), 96);
  const std::vector<LONG> here = FontView().Heights();
  ASSERT_LT(here[0], 0);
  EXPECT_EQ(here, ExpectedHeights(here[0], 96));

  zephtest::RegValueGuard dpi(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels");
  ASSERT_TRUE(dpi.SetDword(120));
  zephtest::TempDir folder;
  const std::wstring report = folder.Path() + L"fonts.txt";
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  zephtest::ChildProcess child;
  ASSERT_TRUE(child.Start(self,
                          L"\"" + std::wstring(self) +
                              L"\" --gtest_also_run_disabled_tests --gtest_filter=WizardCommonFonts.DISABLED_ReportTheHeights",
                          {L"WIZARD_FONT_REPORT=" + report}));
  ASSERT_EQ(child.Wait(zephtest::kLongWaitMs), std::optional<DWORD>(0));
  std::istringstream in(zephtest::ReadFileBytes(report));
  int childDpi = 0;
  std::vector<LONG> there(4);
  in >> childDpi >> there[0] >> there[1] >> there[2] >> there[3];
  ASSERT_EQ(childDpi, 120);
  ASSERT_LT(there[0], 0);
  EXPECT_EQ(there, ExpectedHeights(there[0], 120));
  // The rule's own example: a base of -11 gives -10 and a caption of -16.
  EXPECT_EQ(ExpectedHeights(-11, 120), (std::vector<LONG>{-11, -10, -16, -13}));
}

}  // namespace
