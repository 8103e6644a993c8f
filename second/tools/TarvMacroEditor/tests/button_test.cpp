// The image button over a push button of a test window, through its
// messages: its colours, focus rectangle, the background it shows through
// and its hover tracking.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "DesktopKit.h"
#include "TarvButton.h"
#include "TestSupport.h"
#include "WindowThread.h"

using namespace zephtest;

namespace {

constexpr COLORREF kFirst = RGB(1, 2, 3);
constexpr COLORREF kSecond = RGB(4, 5, 6);
constexpr COLORREF kFace = RGB(10, 20, 30);

// The parent reflects drawing requests back to the control, as the editor's
// dialog does.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BOOL handled = TRUE;
  if (message == WM_DRAWITEM || message == WM_CTLCOLORBTN) {
    const LRESULT result = CWindowImplRoot::ReflectNotifications(message, wParam, lParam, handled);
    if (handled) return result;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TarvButtonTestParent";
    RegisterClassW(&wc);
    brush_ = CreateSolidBrush(kFirst);
    parent_ = CreateWindowExW(0, wc.lpszClassName, L"parent", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                              nullptr, wc.hInstance, nullptr);
    SetClassLongPtrW(parent_, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush_));
    control_ = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 20, 20, 120, 40, parent_,
                               reinterpret_cast<HMENU>(7), wc.hInstance, nullptr);
    ASSERT_TRUE(button_.Attach(control_));
    button_.SetColor(CTarvButton::BTNST_COLOR_BK_OUT, kFace);
    button_.SetColor(CTarvButton::BTNST_COLOR_BK_IN, kFace);
    Raise(parent_);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    DeleteObject(brush_);
  }
  static void Raise(HWND window) {
    PumpUntil([&] {
      if (GetForegroundWindow() == window) return true;
      SetForegroundWindow(window);
      return false;
    });
  }
  // The button drawn into a bitmap of its size, as a drawing request with
  // this item state.
  std::vector<COLORREF> Drawn(UINT state) {
    RECT r;
    GetClientRect(control_, &r);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    DRAWITEMSTRUCT draw = {ODT_BUTTON, 7, 0, ODA_DRAWENTIRE, state, control_, memory, r, 0};
    SendMessageW(control_, OCM_DRAWITEM, 7, reinterpret_cast<LPARAM>(&draw));
    std::vector<COLORREF> pixels;
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 0; x < r.right; ++x) pixels.push_back(GetPixel(memory, x, y) & 0xFFFFFF);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
  }
  static size_t Other(const std::vector<COLORREF>& pixels, COLORREF colour) {
    size_t n = 0;
    for (COLORREF c : pixels) n += c != colour ? 1 : 0;
    return n;
  }
  static HWND Capture() { return GetCapture(); }

  HBRUSH brush_ = nullptr;
  HWND parent_ = nullptr, control_ = nullptr;
  CTarvButton button_;
};

TEST_F(ButtonTest, ColoursAndTheFocusRectangle) {
  EXPECT_NE(GetWindowLongPtrW(control_, GWL_STYLE) & BS_OWNERDRAW, 0);
  // A fifth colour slot is refused and changes nothing.
  EXPECT_EQ(button_.SetColor(4, RGB(255, 0, 0)), static_cast<DWORD>(CTarvButton::BTNST_INVALIDINDEX));
  EXPECT_EQ(button_.SetColor(3, RGB(255, 255, 255)), static_cast<DWORD>(CTarvButton::BTNST_OK));
  // Flat and of the default style: no black frame and no focus rectangle
  // unless flat focus is asked for.
  EXPECT_EQ(Other(Drawn(ODS_FOCUS), kFace), 0u);
  button_.SetFlatFocus(TRUE);
  EXPECT_GT(Other(Drawn(ODS_FOCUS), kFace), 100u);
  EXPECT_EQ(Other(Drawn(0), kFace), 0u);
  // Pressed: a sunken edge.
  EXPECT_GT(Other(Drawn(ODS_SELECTED), kFace), 100u);
  // Reflected colour requests get the empty brush.
  EXPECT_EQ(SendMessageW(control_, OCM_CTLCOLORBTN, 0, reinterpret_cast<LPARAM>(control_)),
            reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH)));
}

TEST_F(ButtonTest, ATransparentButtonKeepsTheBackgroundOfItsFirstPaint) {
  button_.DrawTransparent();
  RedrawWindow(parent_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  PumpMessages();
  EXPECT_EQ(Other(Drawn(0), kFirst), 0u);
  HBRUSH second = CreateSolidBrush(kSecond);
  SetClassLongPtrW(parent_, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(second));
  RedrawWindow(parent_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  PumpMessages();
  EXPECT_EQ(Other(Drawn(0), kFirst), 0u);
  // A change of system colours takes a fresh copy at the next paint, when
  // the parent has painted again.
  SendMessageW(control_, WM_SYSCOLORCHANGE, 0, 0);
  RedrawWindow(parent_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpMessages();
  EXPECT_EQ(Other(Drawn(0), kSecond), 0u);
  SetClassLongPtrW(parent_, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush_));
  DeleteObject(second);
}

TEST_F(ButtonTest, HoverTracking) {
  // Over the button: hovered, with the capture.
  SendMessageW(control_, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  EXPECT_TRUE(button_.IsHovered());
  EXPECT_EQ(Capture(), control_);
  // Onto another window with the left button held: the highlight ends, the
  // capture stays; without it, the capture goes too.
  SendMessageW(control_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-50), static_cast<WORD>(-50)));
  EXPECT_FALSE(button_.IsHovered());
  EXPECT_EQ(Capture(), control_);
  SendMessageW(control_, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(-50), static_cast<WORD>(-50)));
  EXPECT_EQ(Capture(), nullptr);
  // A move with the left button down does not start a hover.
  SendMessageW(control_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 10));
  EXPECT_FALSE(button_.IsHovered());
  // Losing the focus ends a hover.
  SendMessageW(control_, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  ASSERT_TRUE(button_.IsHovered());
  SendMessageW(control_, WM_KILLFOCUS, 0, 0);
  EXPECT_FALSE(button_.IsHovered());
  ReleaseCapture();
  // Without an active window of the thread nothing is highlighted.
  WindowThread other;
  HWND front = other.Make(L"STATIC", L"front", WS_POPUP | WS_VISIBLE, 0, nullptr);
  other.Run([&] { SetForegroundWindow(front); });
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == front; }));
  ASSERT_TRUE(PumpUntil([] { return GetActiveWindow() == nullptr; }));
  SendMessageW(control_, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  EXPECT_FALSE(button_.IsHovered());
  EXPECT_EQ(Capture(), nullptr);
}

}  // namespace
