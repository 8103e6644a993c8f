// Scroll-bar discovery, the free-scroll locator and the scroll handlers'
// cursors over real windows: guiapp's scroll-bar controls in another
// process (their ranges and drawn thumbs read across), and windows of this
// process on a thread of their own for the standard bars, which another
// process cannot read under Wine.
#include <gtest/gtest.h>

#include <climits>

#include <commctrl.h>

#include <string>
#include <vector>

#include "DesktopKit.h"
#include "FreeScroll.h"
#include "GuiApp.h"
#include "ScrollHelper.h"
#include "ScrollInfo.h"
#include "SystemCursor.h"
#include "TestSupport.h"
#include "WindowThread.h"

namespace {

using orn::CFreeScrollMacro;
using orn::FreeScrollInfo;
using orn::ScrollBarRecord;
using orn::ScrollInfo;
using zephtest::GuiApp;
using zephtest::WindowThread;

constexpr DWORD kPopup = WS_POPUP | WS_VISIBLE;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

std::wstring Hex(DWORD value) {
  wchar_t text[16];
  swprintf(text, 16, L"%lx", static_cast<unsigned long>(value));
  return text;
}

POINT CentreOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void SetRange(WindowThread& windows, HWND window, int bar, int minimum, int maximum, UINT page, int position) {
  windows.Run([&] {
    SCROLLINFO info{sizeof(info), SIF_ALL, minimum, maximum, page, position, 0};
    SetScrollInfo(window, bar, &info, TRUE);
  });
}

// ---------------------------------------------------------------------------
// Standard bars of this process's windows.

TEST(ScrollBarDiscoveryTest, ALabelOverAListIsPassedOver) {
  WindowThread windows;
  HWND top = windows.MakeAt(L"ScrTop", L"", kPopup, 0, nullptr, 100, 100, 320, 220);
  HWND list = windows.MakeAt(L"ScrPane", L"", kChild | WS_VSCROLL, 0, top, 10, 10, 200, 180);
  HWND label = windows.MakeAt(L"Static", L"label", kChild, 0, top, 20, 20, 100, 20);
  ASSERT_TRUE(top && list && label);
  SetRange(windows, list, SB_VERT, 0, 99, 10, 20);
  windows.Run([&] { SetWindowPos(label, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); });
  const POINT at{130, 130};
  ScrollInfo info;
  ASSERT_EQ(info.FindScrollBars(label, &at), 1);
  EXPECT_TRUE(info.barFlags & ScrollInfo::kVerticalFound);
  EXPECT_EQ(info.vertical.window, list);
  EXPECT_EQ(info.vertical.barKind, SB_VERT);
  EXPECT_EQ(info.verticalTarget, list);
  EXPECT_EQ(info.verticalOwner, list);
  ASSERT_EQ(info.overlayCount, 1);
  EXPECT_EQ(info.overlays[0], label);
  EXPECT_EQ(info.startWindow, label);
  const RECT probe{130, 130, 131, 131};
  EXPECT_TRUE(EqualRect(&info.probeRect, &probe));
  // The bar lies at the right edge of the list's client area.
  RECT client{};
  GetClientRect(list, &client);
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&client), 2);
  EXPECT_EQ(info.vertical.barRect.left, client.right);
  EXPECT_EQ(info.vertical.barRect.right - info.vertical.barRect.left, GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(info.vertical.hitRect.left, info.vertical.barRect.left - 2 * GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(info.vertical.hitRect.top, info.vertical.barRect.top - 2 * GetSystemMetrics(SM_CYVTHUMB));
  EXPECT_EQ(info.horizontal.window, nullptr);
  EXPECT_FALSE(info.barFlags & ScrollInfo::kHorizontalFound);
  // The range as the bar holds it.
  EXPECT_TRUE(info.vertical.ReadScrollInfo(true) || info.vertical.infoValid);
  EXPECT_EQ(info.vertical.minimum, 0);
  EXPECT_EQ(info.vertical.maximum, 99);
  EXPECT_EQ(info.vertical.page, 10u);
  EXPECT_EQ(info.vertical.position, 20);
}

TEST(ScrollBarDiscoveryTest, LayoutsOfStandardBars) {
  WindowThread windows;
  struct Case {
    const char* what;
    DWORD paneStyle, siblingStyle;
    bool disableVertical;
    DWORD flags;  // expected bar bits
    bool verticalRecord;
  };
  const Case cases[] = {
      {"vertical bar of the pane", WS_VSCROLL, 0, false, ScrollInfo::kVerticalFound, true},
      {"both bars of the pane", WS_VSCROLL | WS_HSCROLL, 0, false,
       ScrollInfo::kVerticalFound | ScrollInfo::kHorizontalFound, true},
      {"all parts disabled", WS_VSCROLL, 0, true, ScrollInfo::kVerticalFound, false},
      {"both bars in a sibling pane", 0, WS_VSCROLL | WS_HSCROLL, false, 0, false},
  };
  for (const Case& c : cases) {
    HWND top = windows.MakeAt(L"ScrTop", L"", kPopup, 0, nullptr, 100, 100, 420, 220);
    HWND pane = windows.MakeAt(L"ScrPane", L"", kChild | c.paneStyle, 0, top, 0, 0, 200, 220);
    HWND sibling = windows.MakeAt(L"ScrPane", L"", kChild | c.siblingStyle, 0, top, 210, 0, 200, 220);
    ASSERT_TRUE(top && pane && sibling) << c.what;
    for (HWND w : {pane, sibling}) {
      if (GetWindowLongPtrW(w, GWL_STYLE) & WS_VSCROLL) SetRange(windows, w, SB_VERT, 0, 50, 5, 0);
      if (GetWindowLongPtrW(w, GWL_STYLE) & WS_HSCROLL) SetRange(windows, w, SB_HORZ, 0, 50, 5, 0);
    }
    if (c.disableVertical) windows.Run([&] { EnableScrollBar(pane, SB_VERT, ESB_DISABLE_BOTH); });
      const POINT at{180, 200};
    ScrollInfo info;
    ASSERT_EQ(info.FindScrollBars(pane, &at), 1) << c.what;
    EXPECT_EQ(info.barFlags & (ScrollInfo::kVerticalFound | ScrollInfo::kHorizontalFound), c.flags) << c.what;
    // Wine marks only the arrows of a disabled bar unavailable, not its
    // page regions: the record is empty only where all four parts are.
    bool record = c.verticalRecord;
    if (c.disableVertical) {
      SCROLLBARINFO parts{};
      parts.cbSize = sizeof parts;
      ASSERT_TRUE(GetScrollBarInfo(pane, OBJID_VSCROLL, &parts));
      record = false;
      for (int part : {1, 2, 4, 5})
        if (!(parts.rgstate[part] & STATE_SYSTEM_UNAVAILABLE)) record = true;
    }
    EXPECT_EQ(info.vertical.window, record ? pane : nullptr) << c.what;
    EXPECT_EQ(info.verticalTarget, record ? pane : nullptr) << c.what;
    if (c.flags & ScrollInfo::kHorizontalFound) {
      EXPECT_EQ(info.horizontal.window, pane) << c.what;
      EXPECT_EQ(info.horizontal.barKind, SB_HORZ) << c.what;
    }
    windows.Run([&] { DestroyWindow(top); });
  }
  ScrollInfo info;
  EXPECT_EQ(info.FindScrollBars(nullptr, nullptr), 0);
  EXPECT_EQ(info.barFlags, ScrollInfo::kSearched);
}

TEST(ScrollBarDiscoveryTest, SizingCornerOfAFrame) {
  // A child frame: under Wine a top-level window's outer frame pixels are
  // not its own to WindowFromPoint.
  WindowThread windows;
  HWND top = windows.MakeAt(L"ScrTop", L"", kPopup, 0, nullptr, 100, 100, 400, 300);
  HWND frame = windows.MakeAt(L"ScrPane", L"", kChild | WS_THICKFRAME, 0, top, 20, 20, 300, 200);
  ASSERT_TRUE(top && frame);
  const POINT at = CentreOf(frame);
  ScrollInfo info;
  ASSERT_EQ(info.FindScrollBars(frame, &at), 1);
  EXPECT_TRUE(info.barFlags & ScrollInfo::kCornerAtFrame);
  EXPECT_EQ(info.cornerWindow, frame);
  RECT r{};
  GetWindowRect(frame, &r);
  EXPECT_GE(info.cornerPoint.x, r.right - GetSystemMetrics(SM_CXFRAME));
  EXPECT_LT(info.cornerPoint.x, r.right);
  EXPECT_GE(info.cornerPoint.y, r.bottom - GetSystemMetrics(SM_CYFRAME));
  LRESULT code = SendMessageW(frame, WM_NCHITTEST, 0, MAKELPARAM(info.cornerPoint.x, info.cornerPoint.y));
  EXPECT_GE(code, HTLEFT);
  EXPECT_LE(code, HTBOTTOMRIGHT);

  // A maximised frame has none.
  windows.Run([&] { ShowWindow(frame, SW_MAXIMIZE); });
  ScrollInfo maximised;
  ASSERT_EQ(maximised.FindScrollBars(frame, &at), 1);
  EXPECT_FALSE(maximised.barFlags & (ScrollInfo::kCornerAtFrame | ScrollInfo::kCornerAtChild));
  EXPECT_EQ(maximised.cornerPoint.x, -1);
  EXPECT_EQ(maximised.cornerPoint.y, -1);
}

TEST(ScrollBarDiscoveryTest, ThumbGeometry) {
  orn::ReadScrollMetrics();
  const int arrow = GetSystemMetrics(SM_CYVSCROLL);
  struct Case {
    const char* what;
    int minimum, maximum, position;
    UINT page;
    int height;
    bool placed;  // a thumb rectangle was computed
    int size;     // expected thumb size, -1: not checked
  };
  const Case cases[] = {
      {"no page: the system thumb", 0, 99, 0, 0, 300, true, GetSystemMetrics(SM_CYVTHUMB)},
      {"page as large as the range", 0, 99, 0, 100, 300, false, -1},
      {"page beyond the range", 0, 99, 0, 150, 300, false, -1},
      {"a bar shorter than two arrows", 0, 99, 0, 10, 2 * arrow, false, -1},
      {"page of a tenth", 0, 99, 0, 10, 300, true, ((300 - 2 * arrow) * 10 + 50) / 100},
      // Another program's bar over the whole int range: its count needs 33
      // bits (in 32 it wrapped to 0 and was divided by).
      {"a page over the whole int range", INT_MIN, INT_MAX, INT_MIN, 10, 300, true, -1},
      {"a maximum below the minimum", 10, 0, 5, 0, 300, false, -1},
  };
  for (const Case& c : cases) {
    ScrollBarRecord record;
    record.barRect = {-1000, -1000, -1000 + 16, -1000 + c.height};  // off screen: only the geometry counts
    record.minimum = c.minimum;
    record.maximum = c.maximum;
    record.position = c.position;
    record.page = c.page;
    record.thumbRect = {};
    record.ComputeThumb(true);
    EXPECT_EQ(record.thumbRect.bottom != 0, c.placed) << c.what;
    if (c.size >= 0) {
      EXPECT_EQ(record.thumbRect.bottom - record.thumbRect.top, c.size) << c.what;
    }
    if (c.placed) {
      EXPECT_EQ(record.thumbRect.top, record.barRect.top + arrow) << c.what;
    }
  }
  // The last position puts the thumb at the end of the track.
  ScrollBarRecord end;
  end.barRect = {-1000, -1000, -984, -700};
  end.maximum = 99;
  end.page = 10;
  end.position = 90;
  end.ComputeThumb(true);
  EXPECT_EQ(end.thumbRect.bottom, end.barRect.bottom - arrow);
}

// ---------------------------------------------------------------------------
// Scroll-bar controls of another program.

// guiapp with a borderless top window at (100, 100) holding a pane that
// covers it and the given controls.
std::vector<std::wstring> HostLayout(const std::vector<std::wstring>& controls) {
  std::vector<std::wstring> options = {L"--window", L"ScrHost", L"--style", Hex(kPopup), L"--rect",
                                       L"100,100,320,220", L"--child", L"ScrPane", L"--rect", L"0,0,320,220"};
  options.insert(options.end(), controls.begin(), controls.end());
  return options;
}

TEST(ScrollBarControlTest, TheControlBeyondThePointWins) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe",
                        HostLayout({L"--child", L"SCROLLBAR", L"--style", L"1", L"--rect", L"10,0,16,220", L"--in",
                                    L"0", L"--range", L"0,40,0,5", L"--child", L"SCROLLBAR", L"--style", L"1",
                                    L"--rect", L"290,0,16,220", L"--in", L"0", L"--range", L"10,60,5,20"})));
  const POINT at{300, 200};
  ScrollInfo info;
  ASSERT_EQ(info.FindScrollBars(app.Window(1), &at), 1);
  EXPECT_EQ(info.vertical.window, app.Window(3));
  EXPECT_EQ(info.vertical.barKind, SB_CTL);
  EXPECT_EQ(info.verticalTarget, app.Window(0));  // the control's parent
  EXPECT_EQ(info.verticalOwner, app.Window(0));
  const RECT bar = zephtest::WindowRect(app.Window(3));
  EXPECT_TRUE(EqualRect(&info.vertical.barRect, &bar));
  info.vertical.ReadScrollInfo(true);
  EXPECT_EQ(info.vertical.infoValid, 1);
  EXPECT_EQ(info.vertical.minimum, 10);
  EXPECT_EQ(info.vertical.maximum, 60);
  EXPECT_EQ(info.vertical.page, 5u);
  EXPECT_EQ(info.vertical.position, 20);

  // From the other side the left control wins.
  const POINT left{105, 200};
  ScrollInfo other;
  ASSERT_EQ(other.FindScrollBars(app.Window(1), &left), 1);
  EXPECT_EQ(other.vertical.window, app.Window(2));
}

TEST(ScrollBarControlTest, ThreeLevelsBelowTheWalkWindowButNotFour) {
  struct Case {
    int levels;
    bool found;
  };
  for (const Case c : {Case{3, true}, Case{4, false}}) {
    std::vector<std::wstring> options = {L"--window", L"ScrHost", L"--style", Hex(kPopup), L"--rect",
                                         L"100,100,320,220"};
    for (int level = 1; level < c.levels; ++level) {
      options.insert(options.end(), {L"--child", L"ScrPane", L"--rect", L"0,0,320,220"});
      if (level > 1) options.insert(options.end(), {L"--in", std::to_wstring(level - 1)});
    }
    options.insert(options.end(), {L"--child", L"SCROLLBAR", L"--style", L"1", L"--rect", L"304,0,16,220", L"--in",
                                   std::to_wstring(c.levels - 1), L"--range", L"0,30,3,1"});
    GuiApp app;
    ASSERT_TRUE(app.Start(L"zephguiapp.exe", options)) << c.levels;
    const POINT at{200, 200};
    ScrollInfo info;
    ASSERT_EQ(info.FindScrollBars(app.Window(0), &at), 1);
    EXPECT_EQ(info.vertical.window, c.found ? app.Window(c.levels) : nullptr) << c.levels;
    EXPECT_EQ((info.barFlags & ScrollInfo::kVerticalFound) != 0, c.found) << c.levels;
  }
}

TEST(ScrollBarControlTest, SizingCornerAtAGripOfAnotherProgram) {
  struct Case {
    const char* what;
    const wchar_t* className;
    DWORD style;
    bool maximised;
    bool found;
  };
  const Case cases[] = {
      {"size grip control", L"SCROLLBAR", SBS_SIZEGRIP, false, true},
      {"status bar grip", L"msctls_statusbar32", SBARS_SIZEGRIP, false, true},
      {"status bar without a grip", L"msctls_statusbar32", 0, false, false},
      {"maximised frame", L"SCROLLBAR", SBS_SIZEGRIP, true, false},
  };
  for (const Case& c : cases) {
    // The frame's client area is 300 x 180; the grip fills its bottom right.
    const bool bar = wcscmp(c.className, L"SCROLLBAR") == 0;
    GuiApp app;
    ASSERT_TRUE(app.Start(L"zephguiapp.exe",
                          {L"--window", L"ScrFrame", L"--style", Hex(WS_OVERLAPPEDWINDOW), L"--rect",
                           L"100,100,340,260", L"--child", c.className, L"--style", Hex(c.style), L"--rect",
                           bar ? L"280,140,20,20" : L"0,150,300,30"}))
        << c.what;
    RECT client{};
    GetClientRect(app.Window(0), &client);
    if (bar) {
      SetWindowPos(app.Window(1), nullptr, client.right - 20, client.bottom - 20, 20, 20, SWP_NOZORDER);
    } else {
      SendMessageW(app.Window(1), WM_SIZE, 0, 0);
    }
    if (c.maximised) ShowWindow(app.Window(0), SW_MAXIMIZE);
    ASSERT_TRUE(app.Activate());
    RECT frame = zephtest::WindowRect(app.Window(0));
    const POINT at{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
    // Wine's size-grip control answers its hit test as client area: the
    // corner counts only where the grip answers as one.
    bool found = c.found;
    if (bar && found) {
      const RECT g = zephtest::WindowRect(app.Window(1));
      const LRESULT answer =
          zephtest::SendAndWait(app.Window(1), WM_NCHITTEST, 0, MAKELPARAM(g.right - 1, g.bottom - 1)).value_or(0);
      found = answer >= HTLEFT && answer <= HTBOTTOMRIGHT;
    }
    ScrollInfo info;
    ASSERT_EQ(info.FindScrollBars(app.Window(0), &at), 1) << c.what;
    EXPECT_EQ((info.barFlags & ScrollInfo::kCornerAtChild) != 0, found) << c.what;
    if (!found) {
      EXPECT_EQ(info.cornerPoint.x, -1) << c.what;
      continue;
    }
    EXPECT_EQ(info.cornerChild, app.Window(1)) << c.what;
    EXPECT_EQ(info.cornerWindow, app.Window(0)) << c.what;
    const RECT grip = zephtest::WindowRect(app.Window(1));
    EXPECT_GE(info.cornerPoint.x, grip.left) << c.what;
    EXPECT_LT(info.cornerPoint.x, grip.right) << c.what;
    EXPECT_LT(info.cornerPoint.y, grip.bottom) << c.what;
    const LRESULT code = zephtest::SendAndWait(WindowFromPoint(info.cornerPoint), WM_NCHITTEST, 0,
                                               MAKELPARAM(info.cornerPoint.x, info.cornerPoint.y))
                             .value_or(0);
    EXPECT_GE(code, HTLEFT) << c.what;
    EXPECT_LE(code, HTBOTTOMRIGHT) << c.what;
  }
}

TEST(ScrollBarControlTest, AFlatThumbIsNotTakenAsDrawn) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe",
                        HostLayout({L"--child", L"SCROLLBAR", L"--style", L"1", L"--rect", L"100,0,18,220", L"--in",
                                    L"0", L"--range", L"0,100,10,30", L"--child", L"NUISCROLLBAR", L"--style", L"1",
                                    L"--rect", L"200,0,18,220", L"--in", L"0", L"--range", L"0,100,10,30"})));
  app.Activate();
  struct Case {
    size_t index;
    bool drawn;
  };
  for (const Case c : {Case{2, true}, Case{3, false}}) {
    HWND control = app.Window(c.index);
    ASSERT_TRUE(zephtest::WaitFor([&] {
      RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      ScrollBarRecord record;
      orn::ReadScrollMetrics();
      record.InitControl(control, true, nullptr);
      return record.ReadScrollInfo(true) == c.drawn;
    })) << c.index;
    ScrollBarRecord record;
    record.InitControl(control, true, nullptr);
    EXPECT_EQ(record.ReadScrollInfo(true), c.drawn) << c.index;
    EXPECT_EQ(record.infoValid, 1) << c.index;  // the range itself was read
    EXPECT_EQ(record.position, 30) << c.index;
  }
}

// ---------------------------------------------------------------------------
// The locator.

TEST(FreeScrollTest, LocatesAControlOfAnotherProgramAndBringsItToTheFront) {
  GuiApp other;
  ASSERT_TRUE(other.Start(L"zephguiapp.exe", {L"--window", L"ScrOther", L"--rect", L"500,100,200,150"}));
  ASSERT_TRUE(other.Activate());
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe",
                        HostLayout({L"--child", L"SCROLLBAR", L"--style", L"1", L"--rect", L"300,0,18,220", L"--in",
                                    L"0", L"--range", L"0,80,8,4"})));
  ASSERT_TRUE(other.Activate());
  CFreeScrollMacro locator;
  locator.Configure({1, 0, 0});
  locator.SetOption(1);
  const POINT at{200, 200};
  EXPECT_EQ(locator.Locate(app.Window(1), at), 1);
  EXPECT_EQ(locator.Bars().vertical.window, app.Window(2));
  EXPECT_EQ(locator.Bars().verticalTarget, app.Window(0));
  EXPECT_EQ(locator.Bars().vertical.minimum, 0);
  EXPECT_EQ(locator.Bars().vertical.maximum, 80);
  EXPECT_EQ(locator.ForegroundAtLocate(), other.Window());
  EXPECT_TRUE(zephtest::WaitFor([&] { return GetForegroundWindow() == app.Window(0); }));
}

TEST(FreeScrollTest, RefusedWindows) {
  // The event manager's own window.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ScrOwn";
  RegisterClassW(&wc);
  HWND own = CreateWindowExW(0, L"ScrOwn", L"", kPopup | WS_VSCROLL, 100, 100, 200, 100, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(own);
  CFreeScrollMacro locator;
  locator.Configure({1, 0, 0});
  EXPECT_EQ(locator.Locate(own, CentreOf(own)), 0);
  DestroyWindow(own);

  // Option 2 refuses every window once the context is built.
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe",
                        HostLayout({L"--child", L"SCROLLBAR", L"--style", L"1", L"--rect", L"300,0,18,220", L"--in",
                                    L"0", L"--range", L"0,80,8,4"})));
  CFreeScrollMacro optioned;
  optioned.Configure({1, 0, 0});
  optioned.SetOption(2);
  EXPECT_EQ(optioned.Locate(app.Window(1), POINT{200, 200}), 0);
  EXPECT_EQ(optioned.Bars().MainWindow(), app.Window(0));
  EXPECT_EQ(optioned.Bars().vertical.window, nullptr);

  // Window kinds refused whatever they hold.
  WindowThread windows;
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  HWND plain = windows.MakeAt(L"ScrPlain", L"", kPopup, 0, nullptr, 100, 100, 100, 100);
  HWND fullScreen = windows.MakeAt(L"ScrFull", L"", kPopup, WS_EX_TOPMOST, nullptr, 0, 0, cx, cy);
  HWND fullList = windows.MakeAt(L"SysListView32", L"", kPopup, WS_EX_TOPMOST, nullptr, 0, 0, cx, cy);
  HWND mozilla = windows.MakeAt(L"MozillaWindowClass", L"", kPopup, 0, nullptr, 100, 100, 100, 100);
  ASSERT_TRUE(plain && fullScreen && fullList && mozilla);
  EXPECT_TRUE(orn::IsFullScreenTopmostWindow(fullScreen));
  EXPECT_FALSE(orn::IsFullScreenTopmostWindow(fullList));
  EXPECT_FALSE(orn::IsFullScreenTopmostWindow(plain));
  EXPECT_FALSE(orn::IsFullScreenTopmostWindow(GetDesktopWindow()));
  // The child callback counts a child's own bars, up to three, and never
  // vetoes: a full-screen window whose children hold bars is still one.
  HWND barred = windows.MakeAt(L"ScrBarred", L"", kChild, 0, fullScreen, 0, 0, 200, 200);
  HWND twoBars = windows.MakeAt(L"ScrTwoBars", L"", kChild, 0, fullScreen, 0, 200, 200, 200);
  for (int i = 0; i < 4; ++i) windows.MakeAt(L"ScrollBar", L"", kChild, 0, barred, 0, i * 20, 100, 16);
  for (int i = 0; i < 2; ++i) windows.MakeAt(L"ScrollBar", L"", kChild, 0, twoBars, 0, i * 20, 100, 16);
  EXPECT_EQ(orn::FullScreenChildProc(barred, 0), 3);
  EXPECT_EQ(orn::FullScreenChildProc(twoBars, 0), 4);
  EXPECT_EQ(orn::FullScreenChildProc(plain, 0), 4);
  EXPECT_TRUE(orn::IsFullScreenTopmostWindow(fullScreen));
  EXPECT_TRUE(orn::IsMozillaWindow(mozilla));
  EXPECT_FALSE(orn::IsMozillaWindow(plain));
  struct Case {
    HWND window;
    const wchar_t* className;
    int answer;
  };
  const Case cases[] = {
      {plain, L"ComboLBox", 0},           {plain, L"MSHTML_Origin_Class", 0}, {plain, L"mshtml40_origin_class", 0},
      {plain, L"MSIME", 0},               {fullScreen, L"ScrFull", 0},        {fullList, L"SysListView32", 1},
      {plain, L"ScrPlain", 1},
  };
  for (const Case& c : cases) {
    FreeScrollInfo info;
    info.InitFromWindow(c.window, 0x200, 3, false);
    EXPECT_EQ(info.Classify(c.window, 1, c.className), c.answer) << zephtest::Narrow(c.className);
  }
}

TEST(FreeScrollTest, AToolTipStandsForTheWindowUnderIt) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe",
                        HostLayout({L"--child", L"SCROLLBAR", L"--style", L"1", L"--rect", L"300,0,18,220", L"--in",
                                    L"0", L"--range", L"0,80,8,4", L"--window", L"tooltips_class32", L"--style",
                                    Hex(kPopup), L"--rect", L"150,150,80,20", L"--in", L"0"})));
  ASSERT_EQ(GetWindow(app.Window(3), GW_OWNER), app.Window(0));
  // Through the tip's owner to the pane under the point.
  FreeScrollInfo info;
  HWND window = app.Window(3);
  ASSERT_TRUE(info.ResolveUnderPoint(window, POINT{160, 160}, 1));
  EXPECT_EQ(window, app.Window(1));
  EXPECT_EQ(info.MainWindow(), app.Window(0));
  // The locator as a whole takes the pane's bars.
  CFreeScrollMacro locator;
  locator.Configure({1, 0, 0});
  EXPECT_EQ(locator.Locate(app.Window(3), POINT{160, 160}), 1);
  EXPECT_EQ(locator.Bars().vertical.window, app.Window(2));
  EXPECT_EQ(locator.TargetWindow(), app.Window(3));
}

TEST(FreeScrollTest, AShellWindowGetsOneClickBesideItsEmbedding) {
  const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  struct Case {
    int childLeft;
    bool click;
  };
  for (const Case c : {Case{60, true}, Case{cx, false}}) {
    GuiApp app;
    ASSERT_TRUE(app.Start(
        L"zephguiapp.exe",
        {L"--window", L"CabinetWClass", L"--rect", L"100,100,360,260", L"--child", L"SHELLDLL_DefView", L"--rect",
         L"0,0,300,180", L"--child", L"Internet Explorer_Server", L"--in", L"1", L"--rect", L"0,0,300,180",
         L"--child", L"Shell Embedding", L"--in", L"2", L"--rect", std::to_wstring(c.childLeft) + L",20,200,140"}));
    CFreeScrollMacro locator;
    locator.Configure({1, 0, 0});
    RECT server = zephtest::WindowRect(app.Window(2));
    EXPECT_EQ(locator.Locate(app.Window(2), POINT{server.left + 5, server.top + 5}), 0);
    ASSERT_TRUE(app.Settle(2));
    const auto downs = app.Messages(WM_LBUTTONDOWN);
    const auto ups = app.Messages(WM_LBUTTONUP);
    if (!c.click) {
      EXPECT_TRUE(downs.empty()) << c.childLeft;
      EXPECT_TRUE(ups.empty()) << c.childLeft;
      continue;
    }
    ASSERT_EQ(downs.size(), 1u);
    ASSERT_EQ(ups.size(), 1u);
    const int x = (c.childLeft - cx) / 2, y = (180 - 20 - cy) / 2 + 20;
    EXPECT_EQ(downs[0].window, 2);
    EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(downs[0].lParam, MAKELPARAM(x, y));
    EXPECT_EQ(ups[0].wParam, 0u);
    EXPECT_EQ(ups[0].lParam, MAKELPARAM(x, y));
  }
}

// ---------------------------------------------------------------------------
// The scroll handlers' cursors.

struct CursorCall {
  HCURSOR cursor;
  DWORD id;
};
std::vector<CursorCall> g_cursorCalls;
BOOL WINAPI RecordSetSystemCursor(HCURSOR cursor, DWORD id) {
  g_cursorCalls.push_back({cursor, id});
  return TRUE;
}

class ScrollingHandler : public orn::CScrollHelper {
 public:
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"ScrollingHandler\" ";
    return 1;
  }
  int Go(const wchar_t*, orn::ITrigger*) override { return 1; }
};

class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_cursorCalls.clear();
    previous_ = orn::ReplaceSetSystemCursor(RecordSetSystemCursor);
  }
  void TearDown() override { orn::ReplaceSetSystemCursor(previous_); }
  orn::SetSystemCursorFunction previous_ = nullptr;
};

constexpr DWORD kOrder[] = {32512 /*OCR_NORMAL*/, 32648 /*OCR_NO*/, 32649 /*OCR_HAND*/, 32513 /*OCR_IBEAM*/,
                            32514 /*OCR_WAIT*/};

TEST_F(CursorTest, ReplaceThenRestore) {
  auto* handler = new ScrollingHandler;
  ASSERT_FALSE(handler->CursorReplacementDisabled());
  EXPECT_EQ(handler->ReplaceSystemCursors(15025), 0);  // the library's own
  ASSERT_EQ(g_cursorCalls.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(g_cursorCalls[i].id, kOrder[i]) << i;
    EXPECT_TRUE(g_cursorCalls[i].cursor) << i;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(g_cursorCalls[i].cursor, g_cursorCalls[j].cursor) << i << " " << j;
  }
  const std::vector<CursorCall> replaced = g_cursorCalls;
  g_cursorCalls.clear();
  EXPECT_EQ(handler->RestoreSystemCursors(), 1);
  ASSERT_EQ(g_cursorCalls.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(g_cursorCalls[i].id, kOrder[i]) << i;
    EXPECT_TRUE(g_cursorCalls[i].cursor) << i;
    EXPECT_NE(g_cursorCalls[i].cursor, replaced[i].cursor) << i;
  }
  // Nothing is left to restore a second time.
  g_cursorCalls.clear();
  handler->RestoreSystemCursors();
  EXPECT_TRUE(g_cursorCalls.empty());
  handler->Release();
}

TEST_F(CursorTest, RestoreWithoutReplaceAndAnUnknownCursor) {
  auto* handler = new ScrollingHandler;
  EXPECT_EQ(handler->RestoreSystemCursors(), 1);
  EXPECT_TRUE(g_cursorCalls.empty());
  EXPECT_EQ(handler->ReplaceSystemCursors(4242), 0);
  EXPECT_TRUE(g_cursorCalls.empty());  // nothing to set
  EXPECT_EQ(handler->RestoreSystemCursors(), 1);
  ASSERT_EQ(g_cursorCalls.size(), 5u);  // the saved ones go back all the same
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(g_cursorCalls[i].id, kOrder[i]) << i;
  EXPECT_FALSE(handler->SetSystemCursorFrom(nullptr, kOrder[0]));
  handler->Release();
}

TEST_F(CursorTest, InitFreeScrollRefusesWithoutTouchingTheLocator) {
  auto* handler = new ScrollingHandler;
  WindowThread windows;
  HWND full = windows.MakeAt(L"ScrFull", L"", kPopup | WS_MAXIMIZE, WS_EX_TOPMOST, nullptr, 0, 0,
                             GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  HWND mozilla = windows.MakeAt(L"MozillaWindowClass", L"", kPopup, 0, nullptr, 100, 100, 100, 100);
  EXPECT_FALSE(handler->InitFreeScroll(full));
  EXPECT_FALSE(handler->InitFreeScroll(mozilla));
  EXPECT_EQ(handler->TargetWindow(), nullptr);
  ASSERT_TRUE(handler->CreateFreeScroll());
  CFreeScrollMacro* locator = handler->FreeScroll();
  ASSERT_TRUE(handler->CreateFreeScroll());
  EXPECT_EQ(handler->FreeScroll(), locator);

  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe",
                        HostLayout({L"--child", L"SCROLLBAR", L"--style", L"1", L"--rect", L"300,0,18,220", L"--in",
                                    L"0", L"--range", L"0,80,8,4"})));
  zephtest::MoveCursor(POINT{200, 200});
  ASSERT_TRUE(zephtest::WaitFor([] {
    POINT p{};
    GetCursorPos(&p);
    return p.x == 200 && p.y == 200;
  }));
  EXPECT_TRUE(handler->InitFreeScroll(app.Window(1)));
  EXPECT_EQ(handler->TargetWindow(), app.Window(1));
  EXPECT_EQ(handler->CursorPoint().x, 200);
  EXPECT_EQ(locator->Mode(), 1);
  EXPECT_EQ(locator->Bars().vertical.window, app.Window(2));
  handler->Release();
}

}  // namespace
