// The switcher's parts in the test program: the layout solver, the span
// structures and fills, pictures and tiles, the window filter over
// testwin's windows, and the base window's classes and message routing.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>

#include "BaseWindow.h"
#include "DesktopKit.h"
#include "Module.h"
#include "RealInput.h"
#include "Settings.h"
#include "Spans.h"
#include "SwitchableWindow.h"
#include "TestSupport.h"
#include "TileLayout.h"
#include "PictureFiles.h"
#include "WindowPicture.h"
#include "WindowTile.h"

using namespace taskhop;
using namespace zephtest;

namespace {

// A switcher window that records what reaches its operations.
class ProbeWindow : public BaseWindow {
 public:
  ProbeWindow() : BaseWindow(nullptr, "probe", 200, 120, false) {
    m_style = WS_POPUP | WS_VISIBLE;
    m_x = 100;
    m_y = 100;
  }
  void OnClick(int x, int y) override { clicks.push_back({x, y}); }
  void OnMouseMove(int x, int y) override { ++moves; }
  void OnDoubleClick(int x, int y) override { ++doubleClicks; }
  void OnTimer() override { ++ticks; }
  std::vector<POINT> clicks;
  int moves = 0, doubleClicks = 0, ticks = 0;
};

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// The first test of the program: the first windows of a process get the
// class numbers 0 and 1, and a class goes with its window.
TEST(BaseWindowTest, ClassesAreNumberedFromZeroAndGoWithTheirWindow) {
  SetModuleInstance(GetModuleHandleW(nullptr));
  ProbeWindow first, second;
  first.Create();
  second.Create();
  ASSERT_TRUE(first.Handle() && second.Handle());
  EXPECT_EQ(ClassOf(first.Handle()), L"AppSwitchBaseWindow0");
  EXPECT_EQ(ClassOf(second.Handle()), L"AppSwitchBaseWindow1");
  EXPECT_EQ(GetWindowTextLengthW(first.Handle()), 5);  // the narrow title, widened
  // Without a parent and without the event manager's main window, the
  // desktop owns it.
  EXPECT_EQ(GetWindow(first.Handle(), GW_OWNER), nullptr);
  first.Close();
  WNDCLASSEXW wc{sizeof(wc)};
  EXPECT_FALSE(GetClassInfoExW(ModuleInstance(), L"AppSwitchBaseWindow0", &wc));
  EXPECT_TRUE(GetClassInfoExW(ModuleInstance(), L"AppSwitchBaseWindow1", &wc));
}

TEST(BaseWindowTest, KeysClickFarOutsideAndButtonsCountOnlyWhileOpen) {
  ProbeWindow probe;
  probe.Create();
  ASSERT_TRUE(probe.Handle());
  SetForegroundWindow(probe.Handle());
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == probe.Handle(); }));
  SwitcherOpen() = false;
  PressKey('A');
  ASSERT_TRUE(PumpUntil([&] { return !probe.clicks.empty(); }));
  EXPECT_EQ(probe.clicks[0].x, 10000);
  EXPECT_EQ(probe.clicks[0].y, 10000);

  // While closed: a button press and the private message do nothing; a move
  // and a double click always pass.
  probe.clicks.clear();
  const POINT centre = ScreenCentre(probe.Handle());
  MoveCursor({centre.x - 20, centre.y});
  Click(centre);
  PostMessageW(probe.Handle(), kClickAtCursorMessage, 0, 0);
  SendMessageW(probe.Handle(), WM_LBUTTONDBLCLK, 0, MAKELPARAM(3, 4));
  ASSERT_TRUE(PumpUntil([&] { return probe.doubleClicks == 1 && probe.moves > 0; }));
  PumpMessages();
  EXPECT_TRUE(probe.clicks.empty());

  SwitcherOpen() = true;
  // Beside the last click, which would otherwise make a double click.
  Click({centre.x + 40, centre.y});
  ASSERT_TRUE(PumpUntil([&] { return probe.clicks.size() == 1; }));
  EXPECT_EQ(probe.clicks[0].x, 140);
  EXPECT_EQ(probe.clicks[0].y, 60);
  PlaceCursor({centre.x + 10, centre.y + 5});
  PostMessageW(probe.Handle(), kClickAtCursorMessage, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return probe.clicks.size() == 2; }));
  EXPECT_EQ(probe.clicks[1].x, 110);
  EXPECT_EQ(probe.clicks[1].y, 65);
  SwitcherOpen() = false;
}

TEST(BaseWindowTest, SessionLockAndTimerFollowTheirFlags) {
  ProbeWindow probe;
  probe.Create();
  Settings* settings = Settings::Instance();
  SendMessageW(probe.Handle(), WM_WTSSESSION_CHANGE, 7, 0);
  EXPECT_TRUE(settings->sessionLocked);
  SendMessageW(probe.Handle(), WM_WTSSESSION_CHANGE, 5, 0);
  EXPECT_TRUE(settings->sessionLocked);
  SendMessageW(probe.Handle(), WM_WTSSESSION_CHANGE, 8, 0);
  EXPECT_FALSE(settings->sessionLocked);
}

// --- layout ----------------------------------------------------------------

struct Placed {
  int x, y, w, h;
};

std::vector<Placed> Solve(int width, int height, const std::vector<Placed>& windows) {
  TileLayout layout(width, height);
  for (const Placed& p : windows) layout.Rectangles().push_back({nullptr, p.x, p.y, p.w, p.h, {0, 0, width, height}});
  layout.Solve();
  std::vector<Placed> out;
  for (const LayoutRect& r : layout.Rectangles()) out.push_back({r.x, r.y, r.w, r.h});
  return out;
}

bool Overlapping(const Placed& a, const Placed& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(TileLayoutTest, CasesOfTheSolver) {
  // One window keeps its place; touching windows do not move.
  auto one = Solve(1000, 700, {{50, 60, 300, 200}});
  EXPECT_EQ(one[0].x, 50);
  EXPECT_EQ(one[0].y, 60);
  auto touching = Solve(1000, 700, {{0, 0, 300, 200}, {300, 0, 300, 200}});
  EXPECT_EQ(touching[1].x, 300);
  EXPECT_EQ(touching[1].w, 300);

  // Twins: the first moves; with equal best moves both ways, vertically.
  auto twins = Solve(1000, 700, {{100, 100, 300, 200}, {100, 100, 300, 200}});
  EXPECT_FALSE(Overlapping(twins[0], twins[1]));
  EXPECT_EQ(twins[0].x, 100);
  EXPECT_EQ(twins[0].w, 300);
  EXPECT_NE(twins[0].y, twins[1].y);

  // Twins in an area too small for both: shrunk in 5 % steps until they
  // fit, never nearer than 10 pixels to the left or top edge.
  auto shrunk = Solve(320, 230, {{0, 0, 300, 200}, {0, 0, 300, 200}});
  EXPECT_FALSE(Overlapping(shrunk[0], shrunk[1]));
  for (const Placed& p : shrunk) {
    EXPECT_LT(p.w, 300);
    EXPECT_NEAR(p.w * 200 / 300, p.h, 1) << "proportions kept within a pixel";
    EXPECT_GE(p.x, 0);
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.y + p.h, 230);
  }
  LayoutRect edge{nullptr, 0, 0, 100, 100, {0, 0, 300, 300}};
  TileLayout::Shrink(edge, 0.95);
  EXPECT_EQ(edge.x, 10);
  EXPECT_EQ(edge.y, 10);
  EXPECT_EQ(edge.w, 95);

  // Many windows on one place end without overlap.
  std::vector<Placed> many(12, Placed{200, 150, 400, 300});
  auto spread = Solve(1024, 738, many);
  for (size_t i = 0; i < spread.size(); ++i)
    for (size_t j = i + 1; j < spread.size(); ++j) EXPECT_FALSE(Overlapping(spread[i], spread[j])) << i << " " << j;
  EXPECT_TRUE(Solve(500, 500, {}).empty());
}

// --- spans and fills ---------------------------------------------------------

TEST(SpansTest, ZBufferDepthsAndMerges) {
  ZBufferList z(100, 10);
  z.AddRect(10, 2, 30, 5, 5);
  auto depthAt = [&](int row, int x) {
    for (const auto& r : z.RowRanges(row))
      if (x >= r.start && x < r.end) return r.depth;
    return 0;
  };
  EXPECT_EQ(depthAt(3, 20), 5);
  EXPECT_EQ(depthAt(3, 5), ZBufferList::kFarthest);
  EXPECT_EQ(z.RowRanges(3).size(), 3u);
  z.AddRect(10, 2, 30, 5, 2);  // lower over higher: nothing
  EXPECT_EQ(depthAt(3, 20), 5);
  z.AddRect(30, 2, 50, 5, 5);  // adjacent, same depth: merged
  EXPECT_EQ(z.RowRanges(3).size(), 3u);
  EXPECT_EQ(z.RowRanges(3).front().end, 10);
  EXPECT_EQ(std::next(z.RowRanges(3).begin())->end, 50);
  z.AddRect(-20, -5, 200, 100, 9);  // clipped to the buffer
  EXPECT_EQ(z.RowRanges(9).size(), 1u);
}

TEST(SpansTest, PaintedMaskSplitsAndStretchPaintsOnce) {
  PaintedMask mask(100, 4);
  mask.MarkPainted(0, 40, 60);
  ASSERT_EQ(mask.RowRanges(0).size(), 2u);
  EXPECT_EQ(mask.RowRanges(0).front().end, 40);
  EXPECT_EQ(mask.RowRanges(0).back().start, 60);
  mask.MarkPainted(0, 30, 70);
  EXPECT_EQ(mask.RowRanges(0).front().end, 30);
  EXPECT_EQ(mask.RowRanges(0).back().start, 70);
  mask.MarkPainted(0, 0, 100);
  EXPECT_TRUE(mask.RowRanges(0).empty());

  WindowPicture frame(32), red(32), blue(32);
  frame.Resize(100, 50, 32);
  red.Resize(10, 10, 32);
  blue.Resize(10, 10, 32);
  for (WindowPicture* p : {&red, &blue}) {
    HDC dc = p->BeginDraw();
    RECT all{0, 0, 10, 10};
    HBRUSH brush = CreateSolidBrush(p == &red ? RGB(255, 0, 0) : RGB(0, 0, 255));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    p->EndDraw(dc);
  }
  PaintedMask frameMask(100, 50);
  PaintedMask::SetActive(&frameMask);
  red.StretchTo(frame, 0, 0, 40, 40);
  blue.StretchTo(frame, 20, 20, 60, 49);  // covers part of red: painted only outside it
  PaintedMask::SetActive(nullptr);
  EXPECT_EQ(frame.PixelRgb(30, 30), 0xFF0000u);
  EXPECT_EQ(frame.PixelRgb(50, 30), 0x0000FFu);
  EXPECT_EQ(frame.PixelRgb(30, 45), 0x0000FFu);
  // Ending at the target's right edge leaves its last column untouched.
  red.StretchTo(frame, 90, 0, 100, 10);
  EXPECT_EQ(frame.PixelRgb(98, 5), 0xFF0000u);
  EXPECT_EQ(frame.PixelRgb(99, 5), 0u);
  // A negative start is clipped, not wrapped.
  blue.StretchTo(frame, -5, -5, 5, 5);
  EXPECT_EQ(frame.PixelRgb(0, 0), 0x0000FFu);
}

TEST(SpansTest, ShadeAndTintKernels) {
  struct Case {
    const char* name;
    bool tint;
    float level;
    COLORREF before, after;
  };
  const Case cases[] = {
      {"shade 1.0 keeps", false, 1.0f, 0xC08040, 0xC08040},
      {"shade 0.0 blackens", false, 0.0f, 0xC08040, 0x000000},
      // Level 15 of 31 at 0.5; channels above 127 go the same way.
      {"shade 0.5 darkens", false, 0.5f, 0xC8C8C8, 0x606060},
      {"tint 0.0 is the frame colour", true, 0.0f, 0x123456, 0xFFC000},
      {"tint 1.0 keeps", true, 1.0f, 0x123456, 0x123456},
  };
  for (const Case& c : cases) {
    WindowPicture picture(32);
    picture.Resize(20, 10, 32);
    HDC dc = picture.BeginDraw();
    RECT all{0, 0, 20, 10};
    HBRUSH brush = CreateSolidBrush(RGB(GetBValue(c.before), GetGValue(c.before), GetRValue(c.before)));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    picture.EndDraw(dc);
    ZBufferList z(21, 11);
    z.AddRect(15, 0, 21, 11, 5);  // nearer: kept from the fill below
    if (c.tint)
      picture.TintRect(z, RemapManager::Instance().tint, 5, 0, 0, 20, 10, c.level, c.level, c.level, c.level);
    else
      picture.ShadeRect(z, 5, 0, 0, 20, 10, c.level, c.level, c.level, c.level);
    EXPECT_EQ(picture.PixelRgb(5, 5), c.after) << c.name;
    EXPECT_EQ(picture.PixelRgb(16, 5), c.before) << c.name << ": under the nearer range";
  }
  // 16 bits: a white pixel shaded to black.
  WindowPicture low(16);
  low.Resize(8, 4, 16);
  reinterpret_cast<WORD*>(low.bits)[1] = 0x7FFF;
  ZBufferList z(9, 5);
  low.ShadeRect(z, 0, 0, 0, 8, 4, 0, 0, 0, 0);
  EXPECT_EQ(reinterpret_cast<WORD*>(low.bits)[1], 0);
}

TEST(WindowPictureTest, ScaleResizeAndLargeScreens) {
  WindowPicture source(32);
  source.Resize(40, 20, 32);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) reinterpret_cast<DWORD*>(source.bits)[y * source.rowStride + x] = x < 20 ? 0x00FF0000 : 0x000000FF;
  WindowPicture half;
  half.ScaleFrom(source, 20, 10);
  ASSERT_TRUE(half.created);
  EXPECT_EQ(half.PixelRgb(2, 2), 0xFF0000u);
  EXPECT_EQ(half.PixelRgb(17, 2), 0x0000FFu);

  const HBITMAP before = source.bitmap;
  source.Resize(40, 20, 32);
  EXPECT_EQ(source.bitmap, before) << "the same size and depth change nothing";

  // The frame of a large virtual screen fits: its mapping is made to size,
  // and a larger resize makes a larger one.
  WindowPicture frame;
  frame.Resize(1024, 768, 32);
  ASSERT_TRUE(frame.created);
  frame.Resize(3840, 2160, 32);
  ASSERT_TRUE(frame.created);
  EXPECT_GE(frame.mappingSize, static_cast<SIZE_T>(3840) * 2160 * 4);
  frame.bits[static_cast<SIZE_T>(2159) * frame.rowStride * 4 + 3839 * 4] = 0x7F;

  // The pictures' files live while the pictures do.
  ASSERT_GT(PictureFiles(), 0);
  const std::wstring file = frame.filePath;
  frame.Release();
  EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);

  // A mapping that cannot be made (far beyond any file's size) leaves no
  // file behind, at each try.
  const int filesBefore = PictureFiles();
  WindowPicture huge(32);
  for (int attempt = 0; attempt < 2; ++attempt) {
    huge.Resize(2000000, 3000000 + attempt, 32);
    EXPECT_FALSE(huge.created);
    EXPECT_EQ(huge.mapping, nullptr);
  }
  EXPECT_EQ(PictureFiles(), filesBefore);
}

// --- windows of testwin ------------------------------------------------------

class TestWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    windows_ = new ChildProcess();
    ASSERT_TRUE(StartTestWindows(*windows_, TestDir() + L"zephtestwin.exe",
                                 {L"n:plain@40,40,300,200#FF0000", L"t:tool@360,40,200,150#00FF00",
                                  L"o:owned@40,300,200,150#0000FF", L"m:minimised@100,100,150,300#FFFF00",
                                  L"h:hidden", L"p:line@400,300,200,1#FF00FF", L"n:short@600,300,200,20",
                                  L"p:twenty@600,400,200,20#00FFFF", L"p:twentyone@600,450,200,21#00FFFF"}));
  }
  static void TearDownTestSuite() { delete windows_; }
  static HWND Window(const wchar_t* title) { return FindProcessWindow(windows_->Pid(), title); }
  static HWND AnyWindow(const wchar_t* title) {
    for (HWND w : TopLevelWindows(windows_->Pid(), false))
      if (WindowText(w) == title) return w;
    return nullptr;
  }
  static ChildProcess* windows_;
};
ChildProcess* TestWindows::windows_ = nullptr;

TEST_F(TestWindows, SwitchableKindsOfWindows) {
  Settings::Instance()->SetShowAppWindows(false);
  struct Case {
    const wchar_t* title;
    bool switchable;
  };
  for (const Case& c : {Case{L"plain", true}, Case{L"tool", false}, Case{L"owned", false}, Case{L"minimised", true},
                        Case{L"hidden", false}, Case{L"line", false}, Case{L"twenty", true}}) {
    HWND window = AnyWindow(c.title);
    ASSERT_TRUE(window) << c.title;
    EXPECT_EQ(IsSwitchableWindow(window, false), c.switchable) << c.title;
  }
  // Shell and helper classes, and the switcher's own windows, by class.
  for (const wchar_t* cls : {L"Shell_TrayWnd", L"progman", L"ORNUIMainWndClass", L"QvZoomWindow", L"KFWindow",
                             L"MyAppSwitchBaseWindow7", L"WindowsScreenSaverClass"}) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = cls;
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, cls, L"", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(window) << cls;
    EXPECT_FALSE(IsSwitchableWindow(window, false)) << cls;
    DestroyWindow(window);
  }
  // An owned window with WS_EX_APPWINDOW takes part.
  HWND owner = CreateWindowExW(0, L"KFWindow", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND owned = CreateWindowExW(WS_EX_APPWINDOW, L"KFWindow", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, owner, nullptr,
                               nullptr, nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"ZephOwnedApp";
  RegisterClassW(&wc);
  HWND app = CreateWindowExW(WS_EX_APPWINDOW, L"ZephOwnedApp", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, owner,
                             nullptr, nullptr, nullptr);
  EXPECT_TRUE(IsSwitchableWindow(app, false));
  DestroyWindow(app);
  DestroyWindow(owned);
  DestroyWindow(owner);

  // The front program's windows only: the test program is not testwin.
  Settings::Instance()->SetShowAppWindows(true);
  Settings::Instance()->SetFrontProcessName(L"ZEPHTESTWIN.EXE");
  EXPECT_TRUE(IsSwitchableWindow(Window(L"plain"), false));
  Settings::Instance()->SetFrontProcessName(L"other.exe");
  EXPECT_FALSE(IsSwitchableWindow(Window(L"plain"), false));
  EXPECT_TRUE(IsSwitchableWindow(Window(L"plain"), true));
  Settings::Instance()->SetFrontProcessName(L"");
  Settings::Instance()->SetShowAppWindows(false);
}

TEST_F(TestWindows, SnapshotsOfWindows) {
  // A minimised window whose normal position is 150 by 300 is pictured 400
  // by 200 from the normal position's top-left corner.
  HWND minimised = AnyWindow(L"minimised");
  ASSERT_TRUE(minimised && IsIconic(minimised));
  WindowPicture picture(32);
  const RECT rect = picture.Snapshot(minimised, true, L"minimised", true);
  EXPECT_EQ(picture.width, 400);
  EXPECT_EQ(picture.height, 200);
  WINDOWPLACEMENT placement{sizeof(placement)};
  GetWindowPlacement(minimised, &placement);
  EXPECT_EQ(rect.left, placement.rcNormalPosition.left);
  EXPECT_EQ(rect.right - rect.left, 400);
  EXPECT_EQ(rect.bottom - rect.top, 200);

  // A window's own colour is what its picture holds.
  WindowPicture plain(32);
  plain.Snapshot(Window(L"plain"), false, L"plain", true);
  ASSERT_TRUE(plain.created);
  EXPECT_EQ(plain.PixelRgb(plain.width / 2, plain.height / 2), 0xFF0000u);
}

TEST_F(TestWindows, TitleBandOverTwentyAndTwentyOnePixels) {
  // The option from a customisation file of the test's own.
  TempDir folder;
  const std::wstring file = folder.Path() + L"TaskHopAction.xml";
  ASSERT_TRUE(WriteFileBytes(file, "<x><String Id=\"WINDOW_TEXT_OVER_WINDOW\">01 on</String>"
                                   "<String Id=\"DISPLAY_OVERLAY_WINDOW\">2</String></x>"));
  ASSERT_TRUE(Parser().SetCustomizationFile(file.c_str(), nullptr));
  Settings::Destroy();
  ASSERT_TRUE(Settings::Instance()->IsWindowTextOverWindow());
  EXPECT_FALSE(Settings::Instance()->IsOverlayWindowShown());
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  const COLORREF bandRgb = (GetRValue(grey) << 16) | (GetGValue(grey) << 8) | GetBValue(grey);
  for (const wchar_t* title : {L"twenty", L"twentyone"}) {
    WindowPicture picture(32);
    picture.Snapshot(Window(title), false, title, false);
    ASSERT_TRUE(picture.created);
    for (int y : {0, picture.height - 1}) EXPECT_EQ(picture.PixelRgb(1, y), bandRgb) << title << " row " << y;
  }
  WindowPicture plain(32);
  plain.Snapshot(Window(L"plain"), false, L"plain", false);
  EXPECT_EQ(plain.PixelRgb(plain.width / 2, plain.height / 2 - 31), 0xFF0000u) << "above the band";
  EXPECT_EQ(plain.PixelRgb(plain.width / 2, plain.height / 2 - 29), bandRgb);
  Parser().SetCustomizationFile(L"", nullptr);
  Settings::Destroy();
}

TEST_F(TestWindows, TileZoomFactors) {
  WINDOWPLACEMENT placement{sizeof(placement)};
  HWND plain = Window(L"plain");
  GetWindowPlacement(plain, &placement);
  WindowTile tile(nullptr, plain, placement, L"plain", L"ZephTestWindow", 32);
  ASSERT_EQ(tile.windowRect.right - tile.windowRect.left, 300);
  struct Case {
    int homeWidth, homeHeight, expectWidth, expectHeight;
  };
  // 1.2 when the home is at least 1.2 times narrower; else the window's
  // ratio raised to 1.1, but never past the window's real size.
  for (const Case& c : {Case{200, 100, 240, 120}, Case{260, 130, 300, 150}, Case{290, 145, 300, 200}}) {
    tile.homeRect = {500, 500, 500 + c.homeWidth, 500 + c.homeHeight};
    const RECT z = tile.ZoomRect({-10000, -10000, 10000, 10000});
    EXPECT_EQ(z.right - z.left, c.expectWidth) << c.homeWidth;
    EXPECT_EQ(z.bottom - z.top, c.expectHeight) << c.homeWidth;
  }
  // Pushed back inside; when larger than the bounds, right and bottom win.
  tile.homeRect = {0, 0, 200, 100};
  RECT z = tile.ZoomRect({10, 10, 1000, 700});
  EXPECT_EQ(z.left, 10);
  EXPECT_EQ(z.top, 10);
  z = tile.ZoomRect({0, 0, 100, 50});
  EXPECT_EQ(z.right, 100);
  EXPECT_EQ(z.bottom, 50);
  EXPECT_LT(z.left, 0);
  EXPECT_EQ(tile.kind, 3);
  EXPECT_TRUE(tile.shown);
  EXPECT_FALSE(tile.minimised);
}

TEST(SettingsTest, OptionTextsAndElevation) {
  struct Case {
    const wchar_t* text;
    int value;
  };
  for (const Case& c : {Case{L"1", 1}, Case{L"001", 1}, Case{L"1st", 1}, Case{L"2", 2}, Case{L"OPTION_KEY", 0},
                        Case{L"", 0}})
    EXPECT_EQ(Settings::OptionValue(c.text), c.value) << Narrow(c.text);
  bool elevated = true;
  EXPECT_EQ(Settings::IsProcessElevated(reinterpret_cast<HANDLE>(0x7FFC), elevated), E_FAIL);
  EXPECT_TRUE(elevated) << "left alone";
  EXPECT_TRUE(Settings::Instance()->printWindowAvailable);

  // A process of each kind: this one, and a copy of testwin started with
  // this token's linked token (the same user's other kind).
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  TOKEN_ELEVATION_TYPE ownType{};
  TOKEN_LINKED_TOKEN linked{};
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenElevationType, &ownType, sizeof ownType, &size));
  ASSERT_TRUE(GetTokenInformation(token, TokenLinkedToken, &linked, sizeof linked, &size));
  CloseHandle(token);
  HANDLE primary = nullptr;
  ASSERT_TRUE(DuplicateTokenEx(linked.LinkedToken, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary,
                               &primary));
  CloseHandle(linked.LinkedToken);
  std::wstring command = L"\"" + TestDir() + L"zephtestwin.exe\" h:other";
  STARTUPINFOW startup{sizeof startup};
  PROCESS_INFORMATION other{};
  ASSERT_TRUE(CreateProcessAsUserW(primary, nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &other));
  CloseHandle(primary);
  bool ownElevated = false, otherElevated = false;
  EXPECT_EQ(Settings::IsProcessElevated(GetCurrentProcess(), ownElevated), ownType == TokenElevationTypeFull ? 0 : 1);
  EXPECT_EQ(ownElevated, ownType == TokenElevationTypeFull);
  EXPECT_EQ(Settings::IsProcessElevated(other.hProcess, otherElevated), ownElevated ? 1 : 0);
  EXPECT_NE(otherElevated, ownElevated);
  TerminateProcess(other.hProcess, 0);
  WaitForSingleObject(other.hProcess, kLongWaitMs);
  CloseHandle(other.hThread);
  CloseHandle(other.hProcess);
}

}  // namespace
