// The older line's classifier, helpers and engine rules over windows of
// this process (on a thread of their own, as another program's would be)
// and of guiapp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiApp.h"
#include "ModuleInstance.h"
#include "ScrollHelper.h"
#include "SystemCursor.h"
#include "TestSupport.h"
#include "WindowThread.h"

namespace {

using pluggins::CScrollHelper;
using zephtest::GuiApp;
using zephtest::WindowThread;

// Both styles include WS_VISIBLE, so a test window is on the screen as soon as it is made and the
// pointer can rest on it.
constexpr DWORD kPopup = WS_POPUP | WS_VISIBLE;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The result is in screen coordinates, as SetCursorPos takes them: a window 300 by 200 made at
// 100,100 gives (250, 200). The rectangle starts as zeros, so a window that cannot be measured
// gives (0, 0).
POINT CentreOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A window's menu is destroyed with the window, so each window that wants a bar gets a fresh one
// and nobody here destroys it.
HMENU BarMenu() {
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_STRING, 1, L"File");
  return bar;
}

// The classifier's answer for a window, with the context as the engine
// builds it.
int ClassifyAt(HWND window, orn::FreeScrollInfo& info) {
  // This must come before Classify, which works on the filled info. The caller owns the info, so a
  // test can read the flags left in it after the answer.
  info.InitFromWindow(window, 0x200, orn::CurWindowContext::kMainTopLevel | orn::CurWindowContext::kFrameSysMenu,
                      false);
  return pluggins::Classify(info, window, L"");
}

// The same view class gives 0 or 1 depending on the windows above it. The last row shows that
// marks alone do not refuse a window: 0x6 still gives the answer 1.
TEST(OlderClassifierTest, MarksOfHtmlViewsAndOrdinaryWindows) {
  WindowThread windows;
  struct Case {
    const char* what;
    const wchar_t* top;
    bool menuBar;
    std::vector<const wchar_t*> chain;  // classes from below the top down to the window
    DWORD marks;
    int answer;
  };
  const Case cases[] = {
      {"HTML view in another application", L"ScrApp", false, {L"Internet Explorer_Server"}, 0x102, 0},
      {"HTML view in a browser frame with a menu bar", L"IEFrame", true, {L"Internet Explorer_Server"}, 0x101, 0},
      {"HTML view in a file-explorer view", L"CabinetWClass", false,
       {L"SHELLDLL_DefView", L"Internet Explorer_Server"}, 0x122, 1},
      {"no HTML view", L"ScrApp", false, {L"ScrPane"}, 0, 1},
      {"no HTML view in a browser frame without menu bar", L"IEFrame", false, {L"ScrPane"}, 0x6, 1},
  };
  for (const Case& c : cases) {
    HWND top = windows.MakeAt(c.top, L"", kPopup | WS_CAPTION | WS_SYSMENU, 0, nullptr, 100, 100, 300, 200,
                              c.menuBar ? BarMenu() : nullptr);
    HWND window = top;
    // Each window made becomes the parent of the next, so the loop ends with the innermost one,
    // which is the one classified. For the file-explorer row that is the HTML view inside
    // SHELLDLL_DefView inside the top window.
    for (const wchar_t* cls : c.chain) window = windows.MakeAt(cls, L"", kChild, 0, window, 0, 0, 280, 150);
    ASSERT_TRUE(top && window) << c.what;
    EXPECT_EQ(pluggins::Marks(window, top), c.marks) << c.what;
    orn::FreeScrollInfo info;
    EXPECT_EQ(ClassifyAt(window, info), c.answer) << c.what;
  }
}

// Only one combination gives 0: the OpusApp frame, no menu bar and two documents. Each of the
// other rows changes one of these conditions and gets 1.
TEST(OlderClassifierTest, SpreadsheetAndWordProcessorFrames) {
  WindowThread windows;
  struct Case {
    const char* what;
    const wchar_t* top;
    bool menuBar;
    const wchar_t* desk;
    int documents;
    int answer;
    // Expected for both info.handled and info.noClick, which go together in these rows.
    bool handled;
  };
  const Case cases[] = {
      {"two documents in a word processor", L"OpusApp", false, L"_WwB", 2, 0, true},
      {"one document", L"OpusApp", false, L"_WwB", 1, 1, false},
      {"two documents under a menu bar", L"OpusApp", true, L"_WwB", 2, 1, false},
      {"two sheets in a spreadsheet", L"XLMAIN", false, L"XLDESK", 2, 1, false},
  };
  for (const Case& c : cases) {
    HWND top = windows.MakeAt(c.top, L"", kPopup | WS_CAPTION | WS_SYSMENU, 0, nullptr, 100, 100, 400, 300,
                              c.menuBar ? BarMenu() : nullptr);
    HWND desk = windows.MakeAt(c.desk, L"", kChild, 0, top, 0, 0, 380, 260);
    HWND document = nullptr;
    // The documents stand side by side: with a width of 180 and a step of 190 the second covers
    // 190 to 370, inside the desk's 380. The variable keeps the last one made, and the window to
    // classify goes into that one.
    for (int i = 0; i < c.documents; ++i) document = windows.MakeAt(L"_WwC", L"", kChild, 0, desk, i * 190, 0, 180, 250);
    // An empty one does not count.
    windows.MakeAt(L"_WwC", L"", kChild, 0, desk, 0, 0, 0, 0);
    HWND window = windows.MakeAt(L"_WwG", L"", kChild, 0, document, 0, 0, 170, 240);
    ASSERT_TRUE(window) << c.what;
    // With two documents the desk has three _WwC children by now, and the count must still be 2.
    EXPECT_EQ(pluggins::CountChildren(desk, L"_WwC"), c.documents) << c.what;
    orn::FreeScrollInfo info;
    EXPECT_EQ(ClassifyAt(window, info), c.answer) << c.what;
    EXPECT_EQ(info.handled, c.handled) << c.what;
    EXPECT_EQ(info.noClick, c.handled) << c.what;
    // The flag follows the frame's class and not the answer: the XLMAIN row has it set although
    // its answer is 1.
    EXPECT_EQ(info.spreadsheet, std::wstring(c.top) == L"XLMAIN") << c.what;
  }
}

// The pairs with answer 1 guard against partial matches: "msimeX" is longer than a refused name,
// and "MSHTML_Origin" is only the beginning of one.
TEST(OlderClassifierTest, RefusedClassesAreWholeNamesOfTheWindowsOwnClass) {
  WindowThread windows;
  const std::pair<const wchar_t*, int> cases[] = {
      {L"MSHTML40_Origin_Class", 0}, {L"mshtml_origin_class", 0}, {L"msime", 0},
      {L"msimeX", 1},                {L"MSHTML_Origin", 1},       {L"ScrPlain", 1}};
  HWND app = windows.MakeAt(L"ScrApp", L"", kPopup, 0, nullptr, 100, 100, 300, 200);
  for (auto [cls, answer] : cases) {
    HWND window = windows.MakeAt(cls, L"", kChild, 0, app, 0, 0, 200, 100);
    orn::FreeScrollInfo info;
    EXPECT_EQ(ClassifyAt(window, info), answer) << zephtest::Narrow(cls);
  }
  // A class refused at the top window counts for nothing at the window.
  HWND top = windows.MakeAt(L"msime", L"", kPopup, 0, nullptr, 100, 100, 300, 200);
  HWND window = windows.MakeAt(L"ScrPane", L"", kChild, 0, top, 0, 0, 200, 100);
  orn::FreeScrollInfo info;
  EXPECT_EQ(ClassifyAt(window, info), 1);
}

// Each section destroys its window before the next one starts, so that no leftover window covers
// the point where the next places the pointer.
TEST(OlderEngineTest, BarsTargetsAndRefusals) {
  WindowThread windows;
  // Sets minimum 0, maximum 99, page 10 and position 20 on the thread that owns the window. The
  // inner lambda captures by reference, so this relies on Run having finished the work before it
  // returns.
  auto range = [&](HWND w, int bar) {
    windows.Run([&] {
      SCROLLINFO info{sizeof(info), SIF_ALL, 0, 99, 10, 20, 0};
      SetScrollInfo(w, bar, &info, TRUE);
    });
  };
  // A window with a vertical bar of its own only.
  HWND own = windows.MakeAt(L"ScrOwnBar", L"", kPopup | WS_VSCROLL, 0, nullptr, 100, 100, 300, 200);
  range(own, SB_VERT);
  // The same window must attach with either constructor flag. The helper is made anew in each
  // pass, so the second attach cannot live on what the first one found.
  for (bool glide : {true, false}) {
    CScrollHelper helper(glide);
    SetCursorPos(CentreOf(own).x, CentreOf(own).y);
    ASSERT_TRUE(helper.Attach(own)) << glide;
    EXPECT_EQ(helper.Bars().vertical.window, own);
    EXPECT_EQ(helper.Bars().vertical.barKind, SB_VERT);
    EXPECT_EQ(helper.Bars().verticalTarget, own);
    EXPECT_EQ(helper.Bars().verticalOwner, own);
    EXPECT_EQ(helper.Bars().horizontal.window, nullptr);
    EXPECT_EQ(helper.Bars().vertical.maximum, 99);  // read in this process
  }
  // DestroyWindow works only on the thread that created the window, hence the detour through Run
  // here and below.
  windows.Run([&] { DestroyWindow(own); });

  // A check box over a pane: passed over, the pane's bar found.
  HWND top = windows.MakeAt(L"ScrTop", L"", kPopup, 0, nullptr, 100, 100, 320, 220);
  HWND pane = windows.MakeAt(L"ScrPane", L"", kChild | WS_VSCROLL, 0, top, 10, 10, 200, 180);
  // The box is a sibling of the pane, not its child, though it lies wholly within the pane's area.
  // Going up the parents from the box would therefore never reach the pane.
  HWND box = windows.MakeAt(L"Button", L"box", kChild | BS_AUTOCHECKBOX, 0, top, 20, 20, 100, 20);
  range(pane, SB_VERT);
  // Puts the box above the pane, so that the point at the box's centre hits the box, without
  // moving, resizing or activating it.
  windows.Run([&] { SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); });
  SetCursorPos(CentreOf(box).x, CentreOf(box).y);
  {
    // The enclosing braces end the helper before its windows are destroyed.
    CScrollHelper helper(true);
    ASSERT_TRUE(helper.Attach(box));
    EXPECT_EQ(helper.Bars().vertical.window, pane);
    EXPECT_EQ(helper.Bars().verticalTarget, pane);
    // Asserted, not just expected, because the next line reads the first entry.
    ASSERT_EQ(helper.Bars().overlayCount, 1);
    EXPECT_EQ(helper.Bars().overlays[0], box);
  }
  windows.Run([&] { DestroyWindow(top); });

  // Full-screen and top-most: refused; maximised without top-most: not.
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  HWND full = windows.MakeAt(L"ScrFull", L"", kPopup | WS_VSCROLL, WS_EX_TOPMOST, nullptr, 0, 0, cx, cy);
  range(full, SB_VERT);
  SetCursorPos(cx / 2, cy / 2);
  // The helper is a temporary and is gone at the end of the statement, before the window it was
  // given is destroyed.
  EXPECT_FALSE(CScrollHelper(true).Attach(full));
  windows.Run([&] { DestroyWindow(full); });
  HWND maximised = windows.MakeAt(L"ScrMax", L"", kPopup | WS_VSCROLL | WS_MAXIMIZE, 0, nullptr, 0, 0, cx, cy);
  range(maximised, SB_VERT);
  EXPECT_TRUE(CScrollHelper(true).Attach(maximised));
  windows.Run([&] { DestroyWindow(maximised); });

  // Mozilla's windows are refused by the helper itself.
  HWND mozilla = windows.MakeAt(L"MozillaWindowClass", L"", kPopup | WS_VSCROLL, 0, nullptr, 100, 100, 300, 200);
  range(mozilla, SB_VERT);
  SetCursorPos(CentreOf(mozilla).x, CentreOf(mozilla).y);
  EXPECT_FALSE(CScrollHelper(false).Attach(mozilla));
  windows.Run([&] { DestroyWindow(mozilla); });

  // A window of the calling thread: refused by auto-scroll's rules only.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ScrHostOwn";
  RegisterClassW(&wc);
  // Made directly on the test's thread and not through the WindowThread, because the calling
  // thread has to be the owner. For the same reason its range is set and it is destroyed without
  // Run.
  HWND hosts = CreateWindowExW(0, L"ScrHostOwn", L"", kPopup | WS_VSCROLL, 100, 100, 300, 200, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  SCROLLINFO info{sizeof(info), SIF_ALL, 0, 99, 10, 20, 0};
  SetScrollInfo(hosts, SB_VERT, &info, TRUE);
  SetCursorPos(CentreOf(hosts).x, CentreOf(hosts).y);
  EXPECT_FALSE(CScrollHelper(true).Attach(hosts));
  EXPECT_TRUE(CScrollHelper(false).Attach(hosts));
  DestroyWindow(hosts);
}

TEST(OlderEngineTest, ControlsOfAnotherProgram) {
  // A "SCROLLBAR" child: the control is the bar, its parent the target.
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"ScrHost", L"--rect", L"100,100,320,220", L"--child",
                                            L"ScrPane", L"--rect", L"0,0,300,220", L"--child", L"SCROLLBAR", L"--style",
                                            L"1", L"--rect", L"300,0,18,220", L"--in", L"0", L"--range", L"0,80,8,4"}));
  // The point lies in the pane, left of the bar, which starts 300 into the host. The pane is also
  // what Attach gets, so the bar has to be found from beside it.
  SetCursorPos(200, 200);
  CScrollHelper helper(true);
  ASSERT_TRUE(helper.Attach(app.Window(1)));
  EXPECT_EQ(helper.Bars().vertical.window, app.Window(2));
  EXPECT_EQ(helper.Bars().vertical.barKind, SB_CTL);
  EXPECT_EQ(helper.Bars().verticalTarget, app.Window(0));
  // The 80 is the second number of the bar's --range, read from a control in another process.
  EXPECT_EQ(helper.Bars().vertical.maximum, 80);

  // The application families' bar windows of the older engine's table.
  struct Case {
    const wchar_t* cls;
    const wchar_t* style;
    bool vertical;
  };
  // The style value alone does not settle the direction: 0 goes with a horizontal 123WSCROLLBAR
  // but with a vertical THUNDERVSCROLLBAR.
  for (const Case& c : {Case{L"123WSCROLLBAR", L"1", true}, Case{L"THUNDERVSCROLLBAR", L"0", true},
                        Case{L"123WSCROLLBAR", L"0", false}}) {
    GuiApp other;
    // The bar stands to the right of the pane when vertical and below it when horizontal. No
    // --range is given, so Attach must succeed without one being set.
    ASSERT_TRUE(other.Start(L"zephguiapp.exe", {L"--window", L"ScrHost", L"--rect", L"100,100,320,220", L"--child",
                                                 L"ScrPane", L"--rect", L"0,0,300,200", L"--child", c.cls, L"--style",
                                                 c.style, L"--rect", c.vertical ? L"300,0,18,200" : L"0,200,300,18",
                                                 L"--in", L"0"}));
    SetCursorPos(200, 200);
    CScrollHelper h(true);
    ASSERT_TRUE(h.Attach(other.Window(1))) << zephtest::Narrow(c.cls);
    const orn::ScrollBarRecord& bar = c.vertical ? h.Bars().vertical : h.Bars().horizontal;
    EXPECT_EQ(bar.window, other.Window(2)) << zephtest::Narrow(c.cls);
    EXPECT_EQ(bar.barKind, SB_CTL);
    EXPECT_EQ(c.vertical ? h.Bars().verticalTarget : h.Bars().horizontalTarget, other.Window(0));
  }
}

// Nothing is handed from one BringToFront call to the next, so the limit rests on state kept
// between calls. Three calls succeed in a row and the fourth is refused.
TEST(OlderHelpersTest, AThirdRetryWithinASecondFails) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"ScrFront"}));
  WindowThread windows;
  HWND mine = windows.Make(L"ScrMine", L"mine", kPopup | WS_CAPTION, 0, nullptr);
  // Waits until the switch has really happened; otherwise the next BringToFront could find its
  // window still in front and prove nothing.
  auto sendBehind = [&] {
    windows.Run([&] { SetForegroundWindow(mine); });
    return zephtest::WaitFor([&] { return GetForegroundWindow() == mine; });
  };
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(sendBehind());
    EXPECT_TRUE(pluggins::BringToFront(app.Window(), true)) << i;
  }
  ASSERT_TRUE(sendBehind());
  EXPECT_FALSE(pluggins::BringToFront(app.Window(), true));
  // A refusal must also leave the foreground window as it was.
  EXPECT_EQ(GetForegroundWindow(), mine);
  EXPECT_FALSE(pluggins::BringToFront(nullptr, true));
}

// Global because the replacement for SetSystemCursor is a plain function with no place for a
// context pointer.
std::vector<std::pair<HCURSOR, DWORD>> g_cursorCalls;
// The real function changes the whole desktop's cursors and destroys the handle it is given. This
// one only notes the call, so the handles stay readable for GetIconInfo, and reports success.
BOOL WINAPI RecordCursor(HCURSOR cursor, DWORD id) {
  g_cursorCalls.push_back({cursor, id});
  return TRUE;
}

TEST(OlderHelpersTest, RestoreBringsBackTheFirstSavedCursors) {
  orn::SetModuleInstance(GetModuleHandleW(nullptr));
  orn::SetSystemCursorFunction previous = orn::ReplaceSetSystemCursor(RecordCursor);
  g_cursorCalls.clear();
  {
    CScrollHelper helper(true);
    helper.SaveAndReplaceCursors(102);
    ASSERT_EQ(g_cursorCalls.size(), 5u);
    std::vector<HCURSOR> installed;
    for (auto& call : g_cursorCalls) installed.push_back(call.first);
    // Four more replacements of five cursors each bring the 5 calls to 25. They come between
    // saving and restoring to show that later replacements do not overwrite the saved set.
    for (int id : {103, 104, 109, 112}) helper.ReplaceCursors(id);
    EXPECT_EQ(g_cursorCalls.size(), 25u);
    g_cursorCalls.clear();
    helper.RestoreCursors();
    // Entry i of both arrays names the same cursor, in the order in which the restoring calls are
    // expected.
    const DWORD ids[] = {32512, 32648, 32649, 32513, 32514};
    const wchar_t* standard[] = {IDC_ARROW, IDC_NO, IDC_HAND, IDC_IBEAM, IDC_WAIT};
    ASSERT_EQ(g_cursorCalls.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(g_cursorCalls[i].second, ids[i]);
      // A copy of the cursor in use before the first replacement.
      ICONINFO got{}, was{};
      ASSERT_TRUE(GetIconInfo(g_cursorCalls[i].first, &got));
      // Still the original cursor, because the recorder kept every replacement away from the
      // system.
      ASSERT_TRUE(GetIconInfo(LoadCursorW(nullptr, standard[i]), &was));
      EXPECT_EQ(got.xHotspot, was.xHotspot) << i;
      EXPECT_EQ(got.yHotspot, was.yHotspot) << i;
      // GetIconInfo hands its caller new bitmaps to delete. A monochrome cursor has no colour
      // bitmap, hence the check for null.
      for (HBITMAP b : {got.hbmMask, got.hbmColor, was.hbmMask, was.hbmColor})
        if (b) DeleteObject(b);
      EXPECT_NE(g_cursorCalls[i].first, installed[i]);
    }
    g_cursorCalls.clear();
    // Restoring uses up the saved set, so a second call has nothing to put back.
    helper.RestoreCursors();
    EXPECT_TRUE(g_cursorCalls.empty());
  }
  // Done after the helper's scope has closed, so that anything its destructor sets still goes to
  // the recorder and not to the desktop.
  orn::ReplaceSetSystemCursor(previous);
}

}  // namespace
