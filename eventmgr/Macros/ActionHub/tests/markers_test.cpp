// The picture-shaped marker windows: the anchor window and the cruise
// window with its pacing timer, shown on this thread over the desktop, their
// shapes and pixels read back from the screen.
#include <gtest/gtest.h>

#include <vector>

#include "ActionHubModule.h"
#include "AnchorWindow.h"
#include "CruiseControlWnd.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "ShapedPicture.h"
#include "TestSupport.h"
#include "WindowThread.h"

namespace {

using orn::CAnchorWindow;
using orn::CCruiseControlWnd;

// The pictures come from this program's copy of the library's resources.
class MarkerTest : public ::testing::Test {
 protected:
  void SetUp() override { orn::SetModuleInstance(GetModuleHandleW(nullptr)); }
};

class Anchor : public CAnchorWindow {
 public:
  explicit Anchor(const wchar_t* name = L"ScrAnchor") { m_className = name; }
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_PAINT) {
      Paint();
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
};

RECT RectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

void CursorAt(POINT at) {
  SetCursorPos(at.x, at.y);
  ASSERT_TRUE(zephtest::WaitFor([&] {
    POINT p{};
    GetCursorPos(&p);
    return p.x == at.x && p.y == at.y;
  }));
}

COLORREF ScreenPixel(POINT at) {
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, at.x, at.y);
  ReleaseDC(nullptr, screen);
  return c;
}

// A 24-bit picture of the given pixels ('#' blue, '.' white).
HBITMAP Picture(const std::vector<const char*>& rows) {
  const int h = static_cast<int>(rows.size()), w = static_cast<int>(strlen(rows[0]));
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* px = static_cast<DWORD*>(bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = rows[y][x] == '#' ? 0x00285AC8 : 0x00FFFFFF;
  return bitmap;
}

// ---------------------------------------------------------------------------
TEST_F(MarkerTest, RegionOfAPicture) {
  HBITMAP picture = Picture({"..##..", ".####.", "######", "#....#"});
  HRGN region = orn::BitmapToRegion(picture, 0xFFFFFF, 0xFFFFFF);
  ASSERT_TRUE(region);
  const char* rows[] = {"..##..", ".####.", "######", "#....#"};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(PtInRegion(region, x, y) != 0, rows[y][x] == '#') << x << "," << y;
  RECT box{};
  GetRgnBox(region, &box);
  const RECT expected{0, 0, 6, 4};
  EXPECT_TRUE(EqualRect(&box, &expected));
  DeleteObject(region);
  DeleteObject(picture);

  HBITMAP white = Picture({"....", "...."});
  EXPECT_EQ(orn::BitmapToRegion(white, 0xFFFFFF, 0xFFFFFF), nullptr);
  DeleteObject(white);
  EXPECT_EQ(orn::BitmapToRegion(nullptr, 0xFFFFFF, 0xFFFFFF), nullptr);

  // More runs than one region block holds.
  std::vector<std::string> many(120, std::string(60, '.'));
  for (auto& row : many)
    for (size_t x = 0; x < row.size(); x += 2) row[x] = '#';
  std::vector<const char*> manyRows;
  for (auto& row : many) manyRows.push_back(row.c_str());
  HBITMAP striped = Picture(manyRows);
  HRGN stripes = orn::BitmapToRegion(striped, 0xFFFFFF, 0xFFFFFF);
  ASSERT_TRUE(stripes);
  EXPECT_TRUE(PtInRegion(stripes, 58, 119));
  EXPECT_FALSE(PtInRegion(stripes, 59, 119));
  EXPECT_TRUE(PtInRegion(stripes, 0, 0));
  DeleteObject(stripes);
  DeleteObject(striped);
}

TEST_F(MarkerTest, AnchorWindowAtTheCursor) {
  zephtest::GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"ScrFront", L"--rect", L"300,300,200,150"}));
  ASSERT_TRUE(app.Activate());

  Anchor empty;
  EXPECT_FALSE(empty.Show());
  EXPECT_EQ(empty.GetWindow(), nullptr);
  EXPECT_FALSE(empty.ChangeBitmap(4242));
  EXPECT_EQ(empty.Bitmap(), nullptr);

  Anchor anchor;
  ASSERT_TRUE(anchor.ChangeBitmap(15119));  // 23 x 23
  const HBITMAP loaded = anchor.Bitmap();
  anchor.SetBitmap(nullptr);
  EXPECT_EQ(anchor.Bitmap(), loaded);

  const RECT work = zephtest::ScreenArea();
  CursorAt({work.left + 3, work.top + 2});
  ASSERT_TRUE(anchor.Show());
  HWND window = anchor.GetWindow();
  ASSERT_TRUE(window);
  const RECT r = RectOf(window);
  EXPECT_EQ(r.left, work.left);
  EXPECT_EQ(r.top, work.top);
  EXPECT_EQ(r.right - r.left, 24);
  EXPECT_EQ(r.bottom - r.top, 24);
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, r.left + 20);
  EXPECT_EQ(cursor.y, r.top + 15);
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetForegroundWindow(), app.Window());  // shown without taking the focus

  // The far corner: moved inside the work area as a whole.
  CursorAt({work.right - 2, work.bottom - 1});
  ASSERT_TRUE(anchor.Show());
  const RECT corner = RectOf(window);
  EXPECT_EQ(corner.right - 1, work.right);  // the window is one pixel wider than its rectangle
  EXPECT_EQ(corner.bottom - 1, work.bottom);

  // Its shape is the picture's coloured pixels, and that is what shows.
  CursorAt({400, 200});
  ASSERT_TRUE(anchor.Show());
  const RECT at = RectOf(window);
  ASSERT_TRUE(zephtest::PumpUntil([&] {
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetWindowRgn(window, shape);
    DeleteObject(shape);
    return kind != ERROR;
  }));
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(window, shape), ERROR);
  EXPECT_TRUE(PtInRegion(shape, 11, 11));   // the centre of the arrows
  EXPECT_FALSE(PtInRegion(shape, 1, 1));    // a white corner
  EXPECT_TRUE(PtInRegion(shape, 0, 11));    // the left arrow's tip
  DeleteObject(shape);
  const POINT centre{at.left + 11, at.top + 11};
  EXPECT_TRUE(zephtest::PumpUntil([&] { return ScreenPixel(centre) == RGB(40, 90, 200); }))
      << std::hex << ScreenPixel(centre);

  anchor.Hide();
  EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(MarkerTest, AnExistingAnchorWindowIsAdopted) {
  zephtest::WindowThread windows;
  HWND existing = windows.MakeAt(L"ScrAdopted", L"ScrAdopted", WS_POPUP, 0, nullptr, 10, 10, 20, 20);
  ASSERT_TRUE(existing);
  Anchor anchor(L"ScrAdopted");
  ASSERT_TRUE(anchor.Create(RECT{0, 0, 10, 10}));
  EXPECT_EQ(anchor.GetWindow(), existing);
  Anchor other(L"ScrAdopted2");
  ASSERT_TRUE(other.Create(RECT{0, 0, 10, 10}));
  EXPECT_NE(other.GetWindow(), existing);
  wchar_t cls[64] = {};
  GetClassNameW(other.GetWindow(), cls, 64);
  EXPECT_STREQ(cls, L"ScrAdopted2");

  // Another process's window of the name (the older line's plug-ins use
  // the same names) is not this one's to drive: a window of its own.
  zephtest::GuiApp foreign;
  ASSERT_TRUE(foreign.Start(L"zephguiapp.exe", {L"--window", L"ScrForeign", L"--title", L"ScrForeign"}));
  Anchor own(L"ScrForeign");
  ASSERT_TRUE(own.Create(RECT{0, 0, 10, 10}));
  EXPECT_NE(own.GetWindow(), foreign.Window());
  DWORD process = 0;
  GetWindowThreadProcessId(own.GetWindow(), &process);
  EXPECT_EQ(process, GetCurrentProcessId());
}

// ---------------------------------------------------------------------------
struct Client : orn::ISubscriber {
  int ticks = 0;
  std::vector<UINT> cancels;
  void OnTick() override { ++ticks; }
  void OnCancel(UINT message) override { cancels.push_back(message); }
};

TEST_F(MarkerTest, CruiseWindowPictures) {
  CCruiseControlWnd* cruise = orn::AcquireCruiseControlWnd();
  ASSERT_TRUE(cruise);
  EXPECT_EQ(orn::AcquireCruiseControlWnd(), cruise);
  ASSERT_TRUE(cruise->LoadUpImage(15007));
  ASSERT_TRUE(cruise->LoadDownImage(15010));
  EXPECT_FALSE(cruise->LoadDirectionImage(4242));

  const POINT at{400, 300};
  CursorAt(at);
  const HWND under = WindowFromPoint(at);
  ASSERT_TRUE(cruise->ShowUp());
  HWND window = cruise->GetWindow();
  ASSERT_TRUE(window);
  wchar_t cls[64] = {};
  GetClassNameW(window, cls, 64);
  EXPECT_STREQ(cls, L"QvBrantorCruiseWindow");
  RECT r = RectOf(window);
  EXPECT_EQ(r.left, at.x - 9);
  EXPECT_EQ(r.top, at.y - 9);  // the up arrow hangs from the square's top edge
  EXPECT_EQ(r.right - r.left, 19);
  EXPECT_EQ(r.bottom - r.top, 25);
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, r.left + 20);
  EXPECT_EQ(cursor.y, r.top + 15);
  // The arrow's body shows in its blue; its white surroundings do not.
  const POINT body{r.left + 9, r.top + 8};
  EXPECT_TRUE(zephtest::PumpUntil([&] { return ScreenPixel(body) == RGB(40, 90, 200); }))
      << std::hex << ScreenPixel(body);
  EXPECT_EQ(SendMessageW(window, CCruiseControlWnd::kWindowUnderCursorMessage, 0, 0),
            reinterpret_cast<LRESULT>(under));
  cruise->Hide();
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, at.x);  // back at the anchor point
  EXPECT_EQ(cursor.y, at.y);

  ASSERT_TRUE(cruise->ShowDown());
  r = RectOf(window);
  EXPECT_EQ(r.top, at.y - 9 + 18 - 24);  // its bottom edge on the square's bottom edge
  EXPECT_EQ(r.bottom - 1, at.y + 9);
  cruise->Hide();

  ASSERT_TRUE(cruise->LoadDirectionImage(15120));  // 25 x 7
  EXPECT_EQ(CCruiseControlWnd::CurrentSlot(), CCruiseControlWnd::kHorizontal);
  ASSERT_TRUE(cruise->ShowCurrent());
  r = RectOf(window);
  EXPECT_EQ(r.right - r.left, 26);
  EXPECT_EQ(r.bottom - r.top, 8);
  EXPECT_EQ(r.top, at.y - 12);
  cruise->Hide();
  EXPECT_FALSE(IsWindowVisible(window));

  // One instance until the last release.
  orn::ReleaseCruiseControlWnd(nullptr);
  orn::ReleaseCruiseControlWnd(cruise);
  EXPECT_TRUE(IsWindow(window));
  orn::ReleaseCruiseControlWnd(cruise);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(MarkerTest, CruisePacing) {
  CCruiseControlWnd* cruise = orn::AcquireCruiseControlWnd();
  ASSERT_TRUE(cruise->LoadUpImage(15007));
  CursorAt({400, 300});
  ASSERT_TRUE(cruise->ShowUp());
  HWND window = cruise->GetWindow();

  // The period shrinks by 3/32 after 6 ticks, 8 more, 10 more, ...; every
  // run follows the same schedule. Ticks are sent, so that the running
  // timer adds none while nothing is pumped.
  struct Step {
    int afterTicks;
    UINT period;
  };
  const Step schedule[] = {{0, 200}, {5, 200}, {6, 181}, {13, 181}, {14, 164}, {24, 148},
                           {36, 134}, {50, 121}, {66, 109}};
  for (int run = 0; run < 2; ++run) {
    Client client;
    ASSERT_TRUE(cruise->Start(&client, 200, 3, nullptr));
    int sent = 0;
    for (const Step& s : schedule) {
      for (; sent < s.afterTicks; ++sent) SendMessageW(window, WM_TIMER, CCruiseControlWnd::kTimerId, 0);
      EXPECT_EQ(cruise->Period(), s.period) << "run " << run << " after " << s.afterTicks;
    }
    EXPECT_EQ(client.ticks, 66);
    cruise->Stop();
    SendMessageW(window, WM_TIMER, CCruiseControlWnd::kTimerId, 0);
    EXPECT_EQ(client.ticks, 66);  // nothing after Stop
  }

  // Without acceleration the pace stays; never below 50 ms.
  Client steady;
  ASSERT_TRUE(cruise->Start(&steady, 20, 0, nullptr));
  EXPECT_EQ(cruise->Period(), 50u);
  Client second;
  EXPECT_FALSE(cruise->Start(&second, 100, 3, nullptr));
  EXPECT_FALSE(cruise->Start(nullptr, 100, 3, nullptr));
  for (int i = 0; i < 40; ++i) SendMessageW(window, WM_TIMER, CCruiseControlWnd::kTimerId, 0);
  EXPECT_EQ(steady.ticks, 40);
  EXPECT_EQ(second.ticks, 0);
  EXPECT_EQ(cruise->Period(), 50u);
  // The real timer runs too.
  EXPECT_TRUE(zephtest::PumpUntil([&] { return steady.ticks >= 44; }));
  cruise->Stop();
  EXPECT_FALSE(cruise->IsRunning());
  cruise->Hide();
  orn::ReleaseCruiseControlWnd(cruise);
}

TEST_F(MarkerTest, CruiseCancelsOnce) {
  CCruiseControlWnd* cruise = orn::AcquireCruiseControlWnd();
  ASSERT_TRUE(cruise->LoadDownImage(15010));
  CursorAt({420, 320});
  ASSERT_TRUE(cruise->ShowDown());
  HWND window = cruise->GetWindow();
  struct Case {
    UINT message;
    WPARAM wParam;
    bool cancels;
  };
  const Case cases[] = {
      {WM_CHAR, 'a', false},          {WM_CHAR, VK_ESCAPE, true},       {WM_LBUTTONDOWN, 0, true},
      {WM_RBUTTONDOWN, 0, true},      {WM_NCLBUTTONDOWN, HTCLIENT, true}, {WM_RBUTTONDBLCLK, 0, true},
      {WM_USER + 110, 0, true},       {WM_MBUTTONDOWN, 0, false},
  };
  for (const Case& c : cases) {
    Client client;
    ASSERT_TRUE(cruise->Start(&client, 1000, 0, nullptr));
    SendMessageW(window, c.message, c.wParam, 0);
    SendMessageW(window, c.message, c.wParam, 0);
    EXPECT_EQ(client.cancels.size(), c.cancels ? 1u : 0u) << std::hex << c.message;
    if (c.cancels) {
      EXPECT_EQ(client.cancels[0], c.message);
    }
    cruise->Stop();
  }
  // A real click on the arrow.
  Client clicked;
  ASSERT_TRUE(cruise->Start(&clicked, 1000, 0, nullptr));
  const RECT r = RectOf(window);
  zephtest::Click({r.left + 9, r.bottom - 8});
  EXPECT_TRUE(zephtest::PumpUntil([&] { return !clicked.cancels.empty(); }));
  ASSERT_EQ(clicked.cancels.size(), 1u);
  EXPECT_EQ(clicked.cancels[0], static_cast<UINT>(WM_LBUTTONDOWN));
  cruise->Stop();
  // Without a client a cancel reaches nobody.
  SendMessageW(window, WM_CHAR, VK_ESCAPE, 0);
  cruise->Hide();
  orn::ReleaseCruiseControlWnd(cruise);
}

}  // namespace
