// Image buttons in a parent window of the framework, seen in the pixels
// they paint: CDibButton normal, pressed, dragged out and back, caption and
// focus; CHovButton normal, hover, pressed and its cursor.
#include <gtest/gtest.h>

#include "Canvas.h"
#include "DesktopKit.h"
#include "DibButton.h"
#include "Picture.h"
#include "TestSupport.h"
#include "resources.h"

using namespace ornwndtest;
using zephtest::TempDir;

namespace {

const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255), kGrey = RGB(90, 90, 90),
               kWhite = RGB(255, 255, 255);

const wchar_t kParentClass[] = L"OrnWndButtonTestParent";

class Parent : public CWnd {
 public:
  Parent() {
    WNDCLASSW wc{};
    if (!GetClassInfoW(GetModuleHandleW(nullptr), kParentClass, &wc)) {
      wc.lpfnWndProc = AfxWndProc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.hbrBackground = CreateSolidBrush(kGrey);
      wc.lpszClassName = kParentClass;
      RegisterClassW(&wc);
    }
    CreateEx(0, kParentClass, L"buttons", WS_POPUP | WS_VISIBLE, 100, 100, 200, 120, nullptr, nullptr);
  }
};

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// What the window shows now, after its pending paint.
COLORREF Shown(HWND window, int x, int y) {
  UpdateWindow(window);
  HDC dc = GetDC(window);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return c;
}

int CountShown(HWND window, const RECT& area, COLORREF color) {
  UpdateWindow(window);
  HDC dc = GetDC(window);
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) n += GetPixel(dc, x, y) == color;
  ReleaseDC(window, dc);
  return n;
}

SIZE WindowSize(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cPicture::Initialize()); }
  void TearDown() override { cPicture::DeInitialize(); }

  std::wstring Solid(COLORREF color, int w = 10, int h = 6) {
    const std::wstring path = dir_.Path() + L"solid" + std::to_wstring(count_++) + L".bmp";
    EXPECT_TRUE(WriteBmp24(path, w, h, [color](int, int) { return color; }));
    return path;
  }

  TempDir dir_;
  int count_ = 0;
};

// A button that makes itself owner-drawn.
template <class Button>
bool CreateButton(Button& button, Parent& parent, UINT id) {
  return button.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(20, 30, 70, 80), &parent, id) != FALSE;
}

TEST_F(ButtonTest, DibButtonNormalPressedDraggedOutAndBack) {
  Parent parent;
  CDibButton button;
  ASSERT_TRUE(CreateButton(button, parent, 10));
  EXPECT_TRUE(button.IsKindOf(RUNTIME_CLASS(CDibButton)));
  ASSERT_TRUE(button.SetDibs(GetModuleHandleW(nullptr), kNormalBitmap, kPressedBitmap));
  button.Resize();
  // Sized to the normal image, in its place in the parent.
  EXPECT_EQ(WindowSize(button).cx, 10);
  EXPECT_EQ(WindowSize(button).cy, 6);
  POINT at{0, 0};
  MapWindowPoints(button, parent, &at, 1);
  EXPECT_EQ(at.x, 20);
  EXPECT_EQ(at.y, 30);

  EXPECT_EQ(Shown(button, 5, 3), kRed);
  // Drawing leaves nothing to paint again.
  RECT pending{};
  EXPECT_FALSE(GetUpdateRect(button, &pending, FALSE));

  button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 3));
  EXPECT_EQ(GetCapture(), button.GetSafeHwnd());
  EXPECT_EQ(Shown(button, 5, 3), kBlue);
  button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 3));  // out of the client area
  EXPECT_EQ(Shown(button, 5, 3), kRed);
  button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 20));
  EXPECT_EQ(Shown(button, 5, 3), kRed);
  button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, 2));  // back in
  EXPECT_EQ(Shown(button, 5, 3), kBlue);
  button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  EXPECT_EQ(Shown(button, 5, 3), kRed);
  // Without the button down a move changes nothing.
  button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(Shown(button, 5, 3), kRed);
  Pump();
}

TEST_F(ButtonTest, DibButtonCaptionAndFocus) {
  Parent parent;
  CDibButton button;
  ASSERT_TRUE(CreateButton(button, parent, 11));
  button.SetTextColor(kWhite);
  ASSERT_TRUE(button.SetDibs(Solid(kRed, 60, 24).c_str(), Solid(kBlue, 60, 24).c_str(), CString(L"Wm")));
  button.Resize();
  const RECT whole{0, 0, 60, 24};
  // The caption in the caption colour, centred: none of it at the edges.
  const int text = CountShown(button, whole, kWhite);
  EXPECT_GT(text, 10);
  EXPECT_EQ(CountShown(button, RECT{0, 0, 60, 3}, kWhite), 0);
  EXPECT_EQ(CountShown(button, RECT{0, 0, 10, 24}, kWhite), 0);
  EXPECT_EQ(CountShown(button, RECT{50, 0, 60, 24}, kWhite), 0);
  // No focus rectangle yet: the row 2 pixels in is the image's.
  EXPECT_EQ(CountShown(button, RECT{2, 2, 58, 3}, kRed), 56);

  button.SendMessage(WM_SETFOCUS);
  InvalidateRect(button, nullptr, FALSE);
  EXPECT_LT(CountShown(button, RECT{2, 2, 58, 3}, kRed), 56);  // the dotted frame 2 pixels inside
  EXPECT_EQ(CountShown(button, RECT{0, 0, 60, 2}, kRed), 120);
  button.SendMessage(WM_KILLFOCUS);
  InvalidateRect(button, nullptr, FALSE);
  EXPECT_EQ(CountShown(button, RECT{2, 2, 58, 3}, kRed), 56);
  // The background is never erased.
  HDC dc = GetDC(button);
  EXPECT_EQ(button.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), TRUE);
  ReleaseDC(button, dc);
}

TEST_F(ButtonTest, DibButtonImagesFromBitmapsAndFailures) {
  Parent parent;
  CDibButton button;
  ASSERT_TRUE(CreateButton(button, parent, 12));
  HBITMAP normal = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kGreenBitmap),
                                                   IMAGE_BITMAP, 0, 0, 0));
  HBITMAP pressed = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kPressedBitmap),
                                                    IMAGE_BITMAP, 0, 0, 0));
  ASSERT_TRUE(button.SetDibs(normal, pressed));
  button.Resize();
  EXPECT_EQ(WindowSize(button).cx, 3);
  EXPECT_EQ(Shown(button, 1, 1), kGreen);
  // The bitmaps stay the caller's.
  EXPECT_NE(GetObjectType(normal), 0u);
  DeleteObject(normal);
  DeleteObject(pressed);

  const std::wstring missing = dir_.Path() + L"missing.bmp";
  EXPECT_FALSE(button.SetDibs(missing.c_str(), Solid(kBlue).c_str()));
  EXPECT_FALSE(button.SetDibs(Solid(kRed).c_str(), missing.c_str()));
  EXPECT_FALSE(button.SetDibs(GetModuleHandleW(nullptr), 999, kPressedBitmap));
  // Without images the button draws nothing of its own.
  InvalidateRect(button, nullptr, FALSE);
  UpdateWindow(button);
}

TEST_F(ButtonTest, HovButtonHoverPressedAndCursor) {
  Parent parent;
  CHovButton button;
  ASSERT_TRUE(CreateButton(button, parent, 13));
  EXPECT_TRUE(button.IsKindOf(RUNTIME_CLASS(CBitmapButton)));
  ASSERT_TRUE(button.SetDibs(Solid(kRed).c_str(), Solid(kBlue).c_str(), Solid(kGreen).c_str(), true));
  button.Resize();
  EXPECT_EQ(WindowSize(button).cx, 10);
  EXPECT_EQ(Shown(button, 5, 3), kRed);

  button.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(2, 2));
  EXPECT_EQ(Shown(button, 5, 3), kGreen);
  button.SendMessage(WM_MOUSELEAVE);
  EXPECT_EQ(Shown(button, 5, 3), kRed);
  button.SendMessage(BM_SETSTATE, TRUE);
  EXPECT_EQ(Shown(button, 5, 3), kBlue);
  button.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(2, 2));
  EXPECT_EQ(Shown(button, 5, 3), kBlue);  // pressed wins over hover
  button.SendMessage(BM_SETSTATE, FALSE);
  EXPECT_EQ(Shown(button, 5, 3), kGreen);

  // Its own cursor over it.
  EXPECT_EQ(button.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(button.GetSafeHwnd()),
                               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            TRUE);
  HCURSOR shown = GetCursor();
  EXPECT_NE(shown, nullptr);
  EXPECT_NE(shown, LoadCursorW(nullptr, IDC_ARROW));

  // Without the hand cursor, WM_SETCURSOR is left alone.
  CHovButton plain;
  ASSERT_TRUE(CreateButton(plain, parent, 14));
  ASSERT_TRUE(plain.SetDibs(Solid(kRed).c_str(), Solid(kBlue).c_str(), Solid(kGreen).c_str(), false));
  EXPECT_EQ(plain.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(plain.GetSafeHwnd()),
                              MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            FALSE);
  // A missing image ends the loading there.
  EXPECT_FALSE(plain.SetDibs(Solid(kRed).c_str(), (dir_.Path() + L"none.bmp").c_str(), Solid(kGreen).c_str(), false));
}

TEST_F(ButtonTest, HovButtonFollowsTheRealPointer) {
  Parent parent;
  CHovButton button;
  ASSERT_TRUE(CreateButton(button, parent, 15));
  ASSERT_TRUE(button.SetDibs(Solid(kRed).c_str(), Solid(kBlue).c_str(), Solid(kGreen).c_str(), false));
  button.Resize();
  SetForegroundWindow(parent);
  RECT r;
  GetWindowRect(button, &r);
  zephtest::MoveCursor(POINT{r.left + 5, r.top + 3});
  // The move asks for hover and leave notifications; the hover comes.
  EXPECT_TRUE(zephtest::WaitFor([&] {
    Pump();
    return Shown(button, 5, 3) == kGreen;
  }));
  zephtest::MoveCursor(POINT{r.left + 150, r.top + 60});
  EXPECT_TRUE(zephtest::WaitFor([&] {
    Pump();
    return Shown(button, 5, 3) == kRed;
  }));
}

}  // namespace

namespace {

// The framework's own bitmap button, which CHovButton builds on.
TEST_F(ButtonTest, BitmapButtonFromTheProgramsResources) {
  EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCEW(kNormalBitmap), reinterpret_cast<const wchar_t*>(RT_BITMAP)),
            GetModuleHandleW(nullptr));
  EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCEW(999), reinterpret_cast<const wchar_t*>(RT_BITMAP)), nullptr);
  Parent parent;
  CBitmapButton button;
  ASSERT_TRUE(CreateButton(button, parent, 16));
  EXPECT_FALSE(button.LoadBitmaps(999));
  EXPECT_FALSE(button.LoadBitmaps(kNormalBitmap, 999));
  ASSERT_TRUE(button.LoadBitmaps(kNormalBitmap, kPressedBitmap));
  button.SizeToContent();
  EXPECT_EQ(WindowSize(button).cx, 10);
  EXPECT_EQ(WindowSize(button).cy, 6);
  EXPECT_EQ(Shown(button, 5, 3), kRed);
  button.SendMessage(BM_SETSTATE, TRUE);
  EXPECT_EQ(Shown(button, 5, 3), kBlue);
}

}  // namespace
