// The library's drawing units on their own: the picture progress bar's
// pixels and the caption's raised and lowered characters.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "ChildView.h"
#include "DesktopKit.h"
#include "WindowPixels.h"
#include "WizProgressCtrl.h"

using namespace zephtest;

namespace {

// A COLORREF keeps its bytes as 0x00BBGGRR, so this is blue and green at 0xBE with no red.
constexpr COLORREF kBar = 0xBEBE00;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kOverlayFrame = RGB(0x40, 0x40, 0x40);

// Position 50 of 0 to 100 must colour exactly 164 columns of the picture, counted from its column
// 8: 8 to 171 are filled and 172 is white again. The probes sit on both sides of each edge, so a
// shift of one pixel fails the test.
TEST(WizProgressTest, HalfTheRangeFillsTheBarToEightPlus164) {
  HWND parent = CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE, 50, 50, 420, 60, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  HWND bar = CreateWindowExW(WS_EX_STATICEDGE, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 35, parent,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  btwiz::CWizProgressCtrl control;
  ASSERT_TRUE(control.SubclassWindow(bar));
  EXPECT_FALSE(GetWindowLongPtrW(bar, GWL_EXSTYLE) & WS_EX_STATICEDGE);
  control.SetRange32(0, 100);
  control.SetPos(50);
  // RDW_UPDATENOW paints before the call returns, so the pixels read below already show position
  // 50.
  RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RECT client{};
  GetClientRect(bar, &client);
  // The picture is 348 pixels wide and centred in the client area; a client 400 wide puts its left
  // edge at column 26.
  const int x0 = (client.right - 348) / 2;
  WindowPixels pixels(bar, WindowPixels::Copied{});
  const int y = 17;
  EXPECT_EQ(pixels.At(x0 - 1, y), kWhite) << "left of the picture";
  EXPECT_EQ(pixels.At(x0 + 7, y), kOverlayFrame) << "the overlay's own frame";
  EXPECT_EQ(pixels.At(x0 + 8, y), kBar);
  EXPECT_EQ(pixels.At(x0 + 8 + 163, y), kBar);
  EXPECT_EQ(pixels.At(x0 + 8 + 164, y), kWhite) << "the bar ends at 8 + 164";
  EXPECT_EQ(pixels.At(x0 + 339, y), kWhite);
  EXPECT_EQ(pixels.At(x0 + 348, y), kWhite) << "right of the picture";
  // Detach the control first: destroying the parent takes the bar window with it while the local
  // object is still alive.
  control.UnsubclassWindow();
  DestroyWindow(parent);
}

// One line drawn into a white bitmap in a bold 24-pixel font; the rows
// holding dark pixels in columns from `from` on.
class Line {
 public:
  explicit Line(const wchar_t* text, bool marked = true) {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info = {};
    // The negative height makes the rows run from the top down, and 32 bits a pixel leave no
    // padding, so pixel (x, y) is simply bits_[y * kWidth + x].
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB};
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<DWORD*>(bits);
    SelectObject(dc_, bitmap_);
    PatBlt(dc_, 0, 0, kWidth, kHeight, WHITENESS);
    // Without antialiasing the glyph edges have no grey pixels that could blur the row
    // comparisons.
    font_ = CreateFontW(-24, 12, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, L"Tahoma");
    SelectObject(dc_, font_);
    SetBkMode(dc_, TRANSPARENT);
    const RECT rect = {10, 10, kWidth - 10, kHeight - 10};
    if (marked) {
      btwiz::CChildView::DrawMarkedText(CDC::FromHandle(dc_), text, &rect, 0);
    } else {
      // This repeats the placement DrawMarkedText uses, bottom-aligned at the top plus the height
      // of "A". Only then can the two ways of drawing be compared pixel by pixel.
      SIZE letter{};
      GetTextExtentPoint32W(dc_, L"A", 1, &letter);
      SetTextAlign(dc_, TA_BOTTOM | TA_LEFT);
      TextOutW(dc_, rect.left, rect.top + letter.cy, text, static_cast<int>(wcslen(text)));
    }
    // GDI may batch its drawing; the bitmap's memory can be read directly only after a flush.
    GdiFlush();
  }
  ~Line() {
    // The DC goes first because the bitmap and the font are still selected into it, and a selected
    // object must not be deleted.
    DeleteDC(dc_);
    DeleteObject(bitmap_);
    DeleteObject(font_);
  }
  // The top byte of a 32-bit pixel carries no colour and is masked off before the comparison with
  // white.
  bool Dark(int x, int y) const { return (bits_[y * kWidth + x] & 0xFFFFFF) != 0xFFFFFF; }
  // The lowest row with ink from column `from` on, -1 when none.
  int Bottom(int from) const {
    for (int y = kHeight - 1; y >= 0; --y)
      for (int x = from; x < kWidth; ++x)
        if (Dark(x, y)) return y;
    return -1;
  }
  int Top(int from) const {
    for (int y = 0; y < kHeight; ++y)
      for (int x = from; x < kWidth; ++x)
        if (Dark(x, y)) return y;
    return -1;
  }
  std::vector<bool> Ink() const {
    std::vector<bool> ink;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) ink.push_back(Dark(x, y));
    return ink;
  }
  int AdvanceOf(const wchar_t* text) const {
    SIZE size{};
    GetTextExtentPoint32W(dc_, text, static_cast<int>(wcslen(text)), &size);
    return size.cx;
  }

  static constexpr int kWidth = 300, kHeight = 90;

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HFONT font_;
  DWORD* bits_;
};

TEST(MarkedTextTest, RaisedLoweredPlainAndDropped) {
  Line plain(L"A2");
  // 10 is the left edge of the drawing rectangle, so this is the column where the character after
  // "A" begins.
  const int after = 10 + plain.AdvanceOf(L"A");
  Line raised(L"A^2");
  Line lowered(L"A_2");
  // Bottom answers -1 when it finds no ink, which would make the comparisons below meaningless.
  ASSERT_GE(plain.Bottom(after), 0);
  EXPECT_LT(raised.Bottom(after), plain.Bottom(after)) << "raised above the line";
  EXPECT_LT(raised.Top(after), plain.Top(after));
  EXPECT_GT(lowered.Bottom(after), plain.Bottom(after)) << "lowered below the line";

  // A doubled mark is the mark itself at normal height.
  EXPECT_EQ(Line(L"A^^B").Ink(), Line(L"A^B", false).Ink());
  EXPECT_EQ(Line(L"A__B").Ink(), Line(L"A_B", false).Ink());
  // A trailing mark is dropped.
  EXPECT_EQ(Line(L"AB_").Ink(), Line(L"AB").Ink());
  EXPECT_EQ(Line(L"AB^").Ink(), Line(L"AB", false).Ink());
}

}  // namespace
