// The settings pages' controls in a dialog of the test's own template under
// Xvfb: the section heading, the multi-thumb slider, the colour grid, the
// picture control, the report list and the path edit, driven by posted
// mouse and key messages; the dialog records every notice it receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ColorGrid.h"
#include "DesktopKit.h"
#include "EditPath.h"
#include "GridCtrl.h"
#include "ImageFiles.h"
#include "MultiSlider.h"
#include "PageFunctions.h"
#include "PictureControl.h"
#include "SectionHyperlink.h"
#include "Settings.h"
#include "TestSupport.h"
#include "WindowPixels.h"

namespace {

using namespace gearconsole;
using zephtest::PumpMessages;
using zephtest::PumpUntil;
using zephtest::WindowPixels;

// Puts the program's own controls on one dialog and checks their values, layout, pixels and the
// notices they give. A suite builds the dialog and subclasses its items once; the tests share them
// through static members, so a test that changes a control for longer than itself puts it back.
// Input is posted to a control and handled when the queue is pumped. The control then tells the
// dialog, which records the notice and, with the help of a message hook, whether it was sent or
// posted. Pixels and layout are read after a paint, since some controls settle both there.
enum : int { kHeading = 701, kSlider = 702, kGrid = 703, kPicture = 704, kList = 705, kEdit = 706, kOtherEdit = 707 };

// The slider's pictures (res/Images): thumb colours by state.
constexpr COLORREF kThumbNormal = RGB(0x20, 0x50, 0xC0), kThumbPressed = RGB(0x10, 0x28, 0x60),
                   kThumbDisabled = RGB(0xB0, 0xB0, 0xB0);

// The first pump handles input still in the queue, so that the forced repaint shows its effect.
// RDW_UPDATENOW paints before RedrawWindow returns, and the second pump handles what the painting
// posted.
void Paint(HWND window) {
  PumpMessages();
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpMessages();
}

// Takes client coordinates. Both messages are in the queue before the first is handled, and the
// system cursor does not move.
void Click(HWND window, int x, int y) {
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  PumpMessages();
}

// Messages taken from this thread's queue (posted ones): a notice that
// matches the last of them was posted, any other was sent.
thread_local MSG t_lastPosted{};

// The program's pictures (the slider's among them) from the copy the build
// puts beside the test, named by a settings file of the program's own
// before anything reads the settings.
class ImagesFolder : public ::testing::Environment {
 public:
  // gtest runs environments before the first suite, so the setting is in place before a control
  // loads a picture. The file is written before the registry value names it.
  void SetUp() override {
    ini_ = dir_.Path() + L"settings.ini";
    ASSERT_TRUE(zephtest::WriteFileBytes(
        ini_, "[Paths]\r\nImagesFilePath=" + zephtest::Narrow(zephtest::TestDir()) + "gearconsole_images\r\n"));
    ASSERT_TRUE(location_.SetString(ini_));
  }

 private:
  // Members are destroyed in reverse order, so the registry guard goes before the folder with the
  // file its value points to.
  zephtest::TempDir dir_;
  std::wstring ini_;
  zephtest::RegValueGuard location_{HKEY_LOCAL_MACHINE, datalib::kInstallKey, datalib::kIniLocationValue};
};
// gtest takes ownership of the environment and deletes it; the pointer is there just to have the
// registration run during static initialisation.
const auto* const g_images = ::testing::AddGlobalTestEnvironment(new ImagesFolder);
LRESULT CALLBACK RecordPosted(int code, WPARAM wParam, LPARAM lParam) {
  // The hook also runs for messages that are looked at and left in the queue. PM_REMOVE keeps
  // those out, so a message is recorded when it is really taken.
  if (code == HC_ACTION && wParam == PM_REMOVE) t_lastPosted = *reinterpret_cast<const MSG*>(lParam);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The client area as the window drew it, in one read.
WindowPixels Shot(HWND window) { return WindowPixels(window, WindowPixels::Copied{}); }

struct Notice {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  NMHDR header;  // WM_NOTIFY only
  bool sent;
};

class TestDialog : public CDialog {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY || message == WM_COMMAND || message == kGridDoubleClickMessage) {
      // A posted message passes the hook just before it is dispatched, so it equals the recorded
      // one in all four fields. A sent message bypasses the queue and finds another record or an
      // empty one.
      const MSG& p = t_lastPosted;
      const bool posted = p.hwnd == m_hWnd && p.message == message && p.wParam == wParam && p.lParam == lParam;
      // Cleared after use, or an identical message sent right afterwards would count as posted.
      t_lastPosted = MSG{};
      Notice n{message, wParam, lParam, {}, !posted};
      // The header is copied now because the sender's structure need not outlive the call. Later
      // checks read the copy and do not follow lParam.
      if (message == WM_NOTIFY) n.header = *reinterpret_cast<const NMHDR*>(lParam);
      notices.push_back(n);
    }
    return CDialog::WindowProc(message, wParam, lParam);
  }
  // What "from" is compared with depends on the message. These controls put their dialog
  // identifier into the header's code, while idFrom holds another number (5591 for the slider), so
  // WM_NOTIFY is matched by code. WM_COMMAND carries the identifier in the low word of wParam, and
  // for the double-click message "from" is ignored.
  std::vector<Notice> Of(UINT message, int from) const {
    std::vector<Notice> out;
    for (const Notice& n : notices) {
      const bool match = message == WM_NOTIFY    ? static_cast<int>(n.header.code) == from
                         : message == WM_COMMAND ? LOWORD(n.wParam) == from
                                                 : true;
      if (n.message == message && match) out.push_back(n);
    }
    return out;
  }
  std::vector<Notice> notices;
};

class Widgets : public ::testing::Test {
 protected:
  // gtest calls this once for each suite, so every fixture derived from this one gets a dialog of
  // its own. The dialog has to exist before its items can be subclassed, and the hook watches this
  // thread alone.
  static void SetUpTestSuite() {
    cPicture::Initialize();
    hook = SetWindowsHookExW(WH_GETMESSAGE, RecordPosted, nullptr, GetCurrentThreadId());
    dialog = new TestDialog;
    ASSERT_TRUE(dialog->Create(700, nullptr));
    dialog->SetWindowPos(HWND_TOP, 20, 20, 760, 420, SWP_SHOWWINDOW);
    heading = new CSectionHyperlink;
    slider = new CFlexSlider;
    grid = new CColorGrid;
    picture = new cPictureControl;
    list = new CSimpleGridCtrl;
    edit = new CEditPath;
    ASSERT_TRUE(heading->SubclassDlgItem(kHeading, dialog));
    ASSERT_TRUE(slider->SubclassDlgItem(kSlider, dialog));
    ASSERT_TRUE(grid->SubclassDlgItem(kGrid, dialog));
    ASSERT_TRUE(picture->SubclassDlgItem(kPicture, dialog));
    ASSERT_TRUE(list->SubclassDlgItem(kList, dialog));
    ASSERT_TRUE(edit->SubclassDlgItem(kEdit, dialog));
    // The tests count on these sizes: the 400 pixel heading ends its rule at x 360, the 230 pixel
    // slider has a 200 pixel track from x 20 to x 220, and the picture control measures 160 x 80.
    heading->MoveWindow(10, 10, 400, 20);
    slider->MoveWindow(10, 40, 230, 90);
    grid->MoveWindow(260, 40, 300, 320);
    picture->MoveWindow(580, 40, 160, 80);
    list->MoveWindow(10, 150, 240, 150);
    edit->MoveWindow(10, 320, 190, 22);
    ::MoveWindow(dialog->GetDlgItem(kOtherEdit), 10, 350, 190, 22, TRUE);
    SetForegroundWindow(dialog->GetSafeHwnd());
    Paint(dialog->GetSafeHwnd());
  }
  // The windows go first, while the C++ objects attached to them still exist to receive the
  // closing messages. The objects are deleted after that, and the pictures are shut down last.
  static void TearDownTestSuite() {
    dialog->DestroyWindow();
    delete heading;
    delete slider;
    delete grid;
    delete picture;
    delete list;
    delete edit;
    delete dialog;
    UnhookWindowsHookEx(hook);
    cPicture::DeInitialize();
  }
  // A cursor resting over a control could bring mouse messages no test has posted. The pump comes
  // before the clearing so that notices still on their way from the previous test are dropped as
  // well.
  void SetUp() override {
    SetCursorPos(900, 700);  // away from the dialog
    PumpMessages();
    dialog->notices.clear();
  }
  // Posted mouse messages leave the system cursor where it was. This puts it on the same client
  // point, for code that asks for the cursor's real position.
  static void CursorOn(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    SetCursorPos(p.x, p.y);
  }
  // Static because gtest makes a new fixture object for each test, while the windows last for the
  // suite.
  static HHOOK hook;
  static TestDialog* dialog;
  static CSectionHyperlink* heading;
  static CFlexSlider* slider;
  static CColorGrid* grid;
  static cPictureControl* picture;
  static CSimpleGridCtrl* list;
  static CEditPath* edit;
};
HHOOK Widgets::hook = nullptr;
TestDialog* Widgets::dialog = nullptr;
CSectionHyperlink* Widgets::heading = nullptr;
CFlexSlider* Widgets::slider = nullptr;
CColorGrid* Widgets::grid = nullptr;
cPictureControl* Widgets::picture = nullptr;
CSimpleGridCtrl* Widgets::list = nullptr;
CEditPath* Widgets::edit = nullptr;

// ---------------------------------------------------------------------------
// Section heading.
TEST_F(Widgets, OnlyTheLinkOfTheHeadingPostsAClickOncePerPress) {
  // The link's rectangle is worked out during painting, so a paint has to come before it is read.
  Paint(*heading);
  const RECT link = heading->LinkRect();
  ASSERT_GT(link.right, link.left);
  EXPECT_EQ(heading->LinkText(), L"(more info)");

  Click(*heading, 3, (link.top + link.bottom) / 2);  // on the caption
  EXPECT_TRUE(dialog->Of(WM_COMMAND, kHeading).empty());

  // Two full clicks must give exactly two commands; a control that answered both press and release
  // would give four.
  for (int i = 0; i < 2; ++i) Click(*heading, (link.left + link.right) / 2, (link.top + link.bottom) / 2);
  const auto clicks = dialog->Of(WM_COMMAND, kHeading);
  ASSERT_EQ(clicks.size(), 2u);
  for (const Notice& n : clicks) {
    EXPECT_EQ(HIWORD(n.wParam), BN_CLICKED);
    EXPECT_EQ(reinterpret_cast<HWND>(n.lParam), heading->GetSafeHwnd());
    EXPECT_FALSE(n.sent) << "posted";
  }
}

TEST_F(Widgets, TheHeadingsRuleAndItsSettersTakeEffectAtTheNextPaint) {
  Paint(*heading);
  const RECT link = heading->LinkRect();
  // Two pixels above the link's bottom lies the row on which the rule is drawn.
  const int y = link.bottom - 2;
  {
    WindowPixels shot = Shot(*heading);
    EXPECT_EQ(shot.At(link.right + 12, y), 0x000000u);
    EXPECT_EQ(shot.At(359, y), 0x000000u) << "the rule ends at 400 - 40";
    EXPECT_EQ(shot.At(361, y), 0xFFFFFFu);
  }

  // Setters change nothing on the screen or in the layout until a paint.
  heading->SetLinkText(L"(more info, with far more words than fit before the end of the rule)");
  heading->HideSectionLine();
  // Comparing with the rectangle taken before the setters shows that the layout waits for the
  // paint as well as the picture.
  EXPECT_TRUE(EqualRect(&heading->LinkRect(), &link));
  EXPECT_EQ(Shot(*heading).At(359, y), 0x000000u);

  Paint(*heading);
  const RECT longer = heading->LinkRect();
  EXPECT_GT(longer.right, 360);
  EXPECT_EQ(Shot(*heading).At(359, longer.bottom - 2), 0xFFFFFFu) << "hidden";

  // With the rule shown again, a link reaching past its end draws it leftwards.
  CSectionHyperlink second;
  ASSERT_TRUE(second.Create(L"Scrolling", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 380, 410, 400), dialog, 720));
  second.SetLinkText(L"(more info, with far more words than fit before the end of the rule)");
  Paint(second);
  const RECT at = second.LinkRect();
  // The rule starts right of the link and ends at x 360. Here the start lies beyond the end, so
  // the line runs backwards and covers x 361, which was white beside the short link.
  ASSERT_GT(at.right + 10, 360);
  WindowPixels shot = Shot(second);
  EXPECT_EQ(shot.At(361, at.bottom - 2), 0x000000u) << "from the link's right back to x 360";
  second.DestroyWindow();

  // The heading is shared by the suite, so its short link text is put back and laid out again.
  heading->SetLinkText(L"(more info)");
  Paint(*heading);
}

TEST_F(Widgets, AWrappedCaptionLeavesRoomForTheLink) {
  CSectionHyperlink wrapped;
  const wchar_t* caption = L"A caption that is much longer than the heading control is wide, so that it has to wrap";
  // The control is 200 pixels wide, the limit the link is measured against below, and 35 high,
  // which leaves room for a second line.
  ASSERT_TRUE(wrapped.Create(caption, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(420, 380, 620, 415), dialog, 721));
  Paint(wrapped);
  EXPECT_GT(wrapped.LinkRect().right, 200) << "one line: the link is pushed out";
  wrapped.SetWrapCaption();
  Paint(wrapped);
  const RECT link = wrapped.LinkRect();
  EXPECT_LE(link.right, 200);
  EXPECT_GT(link.left, 100);
  wrapped.DestroyWindow();
}

// The rightmost column before x "before" that is not white; -1 for none.
int InkRight(const WindowPixels& pixels, int before) {
  // Columns are scanned from right to left, so the first pixel that is not white decides. "before"
  // itself is excluded, and a value past the picture is cut to its width.
  for (int x = std::min(before, pixels.Width()) - 1; x >= 0; --x)
    for (int y = 0; y < pixels.Height(); ++y)
      if (pixels.At(x, y) != 0xFFFFFFu) return x;
  return -1;
}

// A caption whose last glyph inks past its measured width ("t", "s") is
// shown whole before the link.
TEST_F(Widgets, TheHeadingsCaptionIsDrawnWhole) {
  HFONT font = CreateFontSimple(L"Arial", 14, 400, false);
  for (const wchar_t* caption : {L"Profiles List", L"Button Assignments", L"Profile Switching"}) {
    CSectionHyperlink shown;
    ASSERT_TRUE(shown.Create(caption, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 380, 410, 400), dialog, 722));
    Paint(shown);
    const RECT link = shown.LinkRect();
    // The same caption drawn whole at the origin in the heading's font and colour.
    const WindowPixels whole(400, 20, [&](HDC dc) {
      RECT all{0, 0, 400, 20};
      SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, 0x0A0C9B);
      DrawTextW(dc, caption, -1, &all, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT);
    }, WindowPixels::Drawn{});
    // The search in the heading stops short of the link, so the link's own ink cannot count. A
    // last glyph cut at its measured width would end further left than in the free drawing, and
    // the two columns would differ.
    EXPECT_EQ(InkRight(Shot(shown), link.left - 1), InkRight(whole, 400)) << zephtest::Narrow(caption);
    shown.DestroyWindow();
  }
  DeleteObject(font);
}

// ---------------------------------------------------------------------------
// Slider.
class Slider : public Widgets {
 protected:
  // Thumbs over the range, no snapping unless asked.
  static void Setup(UINT count, UINT gap, UINT minimum, UINT maximum, UINT frequency) {
    // Range and tick frequency are set first, so that the thumbs are made for the scale the test
    // works with.
    slider->SetRange(minimum, maximum);
    slider->SetTickFrequency(frequency);
    ASSERT_TRUE(slider->Initialize(count, gap));
  }
  static POINT Anchor(UINT n) { return slider->GetThumbAnchor(n); }
  std::vector<Notice> Notices() const { return dialog->Of(WM_NOTIFY, kSlider); }
};

TEST_F(Slider, ThumbsValuesAndSnapping) {
  Setup(3, 10, 0, 100, 0);
  EXPECT_EQ(slider->ThumbCount(), 3u);
  // Twelve thumbs 5 pixels apart span 11 * 5 = 55 pixels of a 200 pixel track, so lack of room is
  // not the reason for the refusal. Eleven are accepted below.
  EXPECT_FALSE(slider->Initialize(12, 5));
  EXPECT_EQ(slider->ThumbCount(), 3u) << "the old thumbs stay";
  EXPECT_TRUE(slider->Initialize(11, 1));

  Setup(1, 0, 1, 10, 1);
  EXPECT_EQ(slider->TrackLength(), 200);
  struct Case {
    UINT set, read;
    int x;
  } cases[] = {{15, 10, 220}, {0, 1, 20}, {5, 5, 20 + 4 * 200 / 9}};
  // A value outside the range is moved to the nearer end: 15 reads 10 and 0 reads 1. The anchor is
  // x = 20 + (value - 1) * 200 / 9 in whole pixels, so 5 gives 20 + 88 = 108.
  for (const Case& c : cases) {
    slider->SetThumbValue(0, c.set);
    EXPECT_EQ(slider->GetThumbValue(0), c.read) << c.set;
    EXPECT_EQ(Anchor(0).x, c.x) << c.set;
  }
  // An index without a thumb reads 0, which is below this range's minimum and so cannot be a
  // thumb's value.
  EXPECT_EQ(slider->GetThumbValue(5), 0u);

  slider->SetTickFrequency(100);
  // Snapping goes to the nearest multiple of the frequency with halves going up. The range is
  // still 1 to 10 here, so SnapValue itself does not limit its result to the range.
  EXPECT_EQ(slider->SnapValue(250), 300u);
  EXPECT_EQ(slider->SnapValue(249), 200u);

  // A range of nothing is refused: the old one stays.
  Setup(1, 0, 1, 10, 1);
  // Equal and reversed bounds are both tried; 100 still being cut to 10 shows that the first range
  // is in force.
  slider->SetRange(5, 5);
  slider->SetRange(9, 3);
  slider->SetThumbValue(0, 100);
  EXPECT_EQ(slider->GetThumbValue(0), 10u);
}

TEST_F(Slider, ATrackClickMovesTheOnlyThumbAndNotifiesAtOnceAndOnRelease) {
  Setup(1, 0, 1, 10, 1);
  Paint(*slider);
  // The press is posted and pumped alone, so that its notice can be told from the one the release
  // brings.
  PostMessageW(*slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, 40));
  PumpMessages();
  ASSERT_EQ(Notices().size(), 1u) << "at once";
  EXPECT_EQ(slider->GetThumbValue(0), 6u) << "100 of 200 pixels: 1 + 4.5 rounded";
  PostMessageW(*slider, WM_LBUTTONUP, 0, MAKELPARAM(120, 40));
  PumpMessages();
  const auto notices = Notices();
  ASSERT_EQ(notices.size(), 2u);
  for (const Notice& n : notices) {
    EXPECT_EQ(n.header.idFrom, 5591u);
    EXPECT_EQ(n.header.hwndFrom, slider->GetSafeHwnd());
    EXPECT_EQ(reinterpret_cast<HWND>(n.wParam), slider->GetSafeHwnd()) << "the window, not the identifier";
    EXPECT_TRUE(n.sent);
  }

  Setup(3, 10, 1, 10, 1);
  const UINT values[] = {2, 5, 8};
  for (UINT i = 0; i < 3; ++i) slider->SetThumbValue(i, values[i]);
  dialog->notices.clear();
  // The first two anchors are at x 42 and x 108, so x 60 is bare track. With several thumbs such a
  // click moves none of them.
  Click(*slider, 60, 40);  // between thumbs, on the track
  for (UINT i = 0; i < 3; ++i) EXPECT_EQ(slider->GetThumbValue(i), values[i]);
  EXPECT_EQ(Notices().size(), 1u) << "only the release";
}

TEST_F(Slider, APushDragKeepsTheGapAndTheNeighboursOnTheTrack) {
  // 3000 units on 200 pixels make 15 units a pixel, which puts 1000, 1500 and 2000 at about x 73,
  // 107 and 140. Dragging the first by 60 pixels brings it to about 133; a gap of 20 then pushes
  // the second to at least 153 and the third to at least 173, a value near 2300.
  Setup(3, 20, 200, 3200, 100);
  const UINT values[] = {1000, 1500, 2000};
  for (UINT i = 0; i < 3; ++i) slider->SetThumbValue(i, values[i]);
  const POINT start = Anchor(0);
  // The thumb's picture lies above its anchor, so the press goes 5 pixels higher to hit it.
  PostMessageW(*slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y - 5));
  PostMessageW(*slider, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.x + 60, start.y - 5));
  PumpMessages();
  ASSERT_EQ(slider->PressedThumb(), 0);
  for (UINT i = 0; i + 1 < 3; ++i) EXPECT_GE(Anchor(i + 1).x - Anchor(i).x, 20) << i;
  EXPECT_GT(slider->GetThumbValue(2), 2000u) << "pushed along";

  // Far beyond the end the thumbs stack up against it: the third stops at x 220, so the gap holds
  // the second to 200 and the first to 180 at most.
  PostMessageW(*slider, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.x + 500, start.y - 5));
  PostMessageW(*slider, WM_LBUTTONUP, 0, MAKELPARAM(start.x + 500, start.y - 5));
  PumpMessages();
  for (UINT i = 0; i + 1 < 3; ++i) EXPECT_GE(Anchor(i + 1).x - Anchor(i).x, 20) << i;
  EXPECT_LE(Anchor(2).x, 220) << "never off the track";
  EXPECT_LE(slider->GetThumbValue(2), 3200u);
  EXPECT_EQ(slider->GetThumbValue(2) % 100, 0u) << "snapped";
}

TEST_F(Slider, TheHigherThumbLiesOnTopAndIsHit) {
  Setup(2, 0, 0, 100, 0);
  slider->SetThumbValue(0, 50);
  slider->SetThumbValue(1, 52);  // 4 pixels to the right: the pictures overlap
  const POINT a = Anchor(0);
  // The anchors are at x 120 and x 124. This point lies midway under both pictures, so the
  // stacking order alone decides which thumb is hit.
  EXPECT_EQ(slider->HitTest({a.x + 2, a.y - 8}), 1);
  PostMessageW(*slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x + 2, a.y - 8));
  PumpMessages();
  EXPECT_EQ(slider->PressedThumb(), 1);
  // Painted with the button still down, because the pressed picture is shown for that time.
  Paint(*slider);
  EXPECT_EQ(Shot(*slider).At(a.x + 2, a.y - 8), kThumbPressed) << "the pressed thumb, on top";
  // Without the release the shared slider would go into the next test with a pressed thumb.
  PostMessageW(*slider, WM_LBUTTONUP, 0, MAKELPARAM(a.x + 2, a.y - 8));
  PumpMessages();
}

TEST_F(Slider, SortingOrdersTheRecordsAndKeepsTheGap) {
  Setup(3, 10, 0, 1000, 0);
  const UINT values[] = {700, 200, 400};
  // Setting a value does not push the neighbours or force an order: 700, 200 and 400 stay as set
  // until the sort, and come out as 200, 400 and 700.
  for (UINT i = 0; i < 3; ++i) slider->SetThumbValue(i, values[i]);
  slider->SortThumbs();
  EXPECT_EQ(slider->GetThumbValue(0), 200u);
  EXPECT_EQ(slider->GetThumbValue(1), 400u);
  EXPECT_EQ(slider->GetThumbValue(2), 700u);
  for (UINT i = 0; i + 1 < 3; ++i) EXPECT_GE(Anchor(i + 1).x - Anchor(i).x, 10);
}

TEST_F(Slider, ADisabledSliderGreysItsThumbsAtOnceAndItsLabelsAfterAReset) {
  Setup(1, 0, 1, 10, 1);
  slider->SetThumbValue(0, 5);
  slider->ResetBackground();
  Paint(*slider);
  const POINT a = Anchor(0);
  const RECT minLabel{0, 60, 40, 80};  // around x 20 above y 30 + 20 + 30
  // Counts the pixels of exactly this colour inside the label's rectangle, so black and grey text
  // can be told apart.
  auto labelInk = [&](COLORREF c) { return Shot(*slider).Count(c, minLabel).first; };
  EXPECT_EQ(Shot(*slider).At(a.x, a.y - 8), kThumbNormal);
  EXPECT_GT(labelInk(0x000000), 0);

  slider->EnableWindow(FALSE);
  Paint(*slider);
  EXPECT_EQ(Shot(*slider).At(a.x, a.y - 8), kThumbDisabled);
  // The value is drawn on the thumb itself, in this strip from 24 to 10 pixels above the anchor.
  const RECT value{a.x - 10, a.y - 24, a.x + 10, a.y - 10};
  EXPECT_GT(Shot(*slider).Count(0x808080, value).first, 0) << "the value in grey";
  EXPECT_GT(labelInk(0x000000), 0) << "the cached labels stay";
  EXPECT_EQ(labelInk(0x808080), 0);

  // The labels belong to a cached background. Dropping the cache has them drawn again, this time
  // in the disabled colour.
  slider->ResetBackground();
  Paint(*slider);
  EXPECT_EQ(labelInk(0x000000), 0);
  EXPECT_GT(labelInk(0x808080), 0);
  slider->EnableWindow(TRUE);
  // Enabling alone would leave the grey labels in the cache for the next test.
  slider->ResetBackground();
}

// ---------------------------------------------------------------------------
// Colour grid.
class Grid : public Widgets {
 protected:
  static POINT CellCentre(int n) {
    const RECT& r = grid->Cell(n).rect;
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  std::vector<Notice> Notices() const { return dialog->Of(WM_NOTIFY, kGrid); }
};

TEST_F(Grid, NearestAndExactColoursOnTheBasicPalette) {
  grid->FillBasicColors();
  // The result is the distance to the colour chosen: 255 - 240 = 15 in red and nothing in green or
  // blue.
  EXPECT_EQ(grid->SelectNearestColor(RGB(240, 0, 0)), 15u);
  EXPECT_EQ(grid->SelectedIndex(), 2);
  EXPECT_EQ(grid->GetColor(), RGB(255, 0, 0));

  // The colour of the selected cell keeps it selected and framed, unnoticed.
  EXPECT_TRUE(grid->SelectColor(RGB(255, 0, 0)));
  EXPECT_EQ(grid->SelectedIndex(), 2);
  EXPECT_TRUE(grid->Cell(2).selected);
  // Covers both calls above: neither choosing the nearest colour nor choosing the selected colour
  // again sends a notice.
  EXPECT_TRUE(Notices().empty());
  Paint(*grid);
  const RECT& cell = grid->Cell(2).rect;
  EXPECT_EQ(Shot(*grid).At(cell.left + 1, cell.top + 5), 0x000000u) << "the inner black frame";
  EXPECT_EQ(Shot(*grid).At(cell.left, cell.top + 5), RGB(128, 128, 128));

  EXPECT_TRUE(grid->SelectColor(RGB(0, 0, 255)));
  EXPECT_EQ(grid->SelectedIndex(), 11);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].header.idFrom, 2280u);
  EXPECT_EQ(reinterpret_cast<HWND>(Notices()[0].wParam), grid->GetSafeHwnd());
  EXPECT_TRUE(Notices()[0].sent);

  // One step off in red is enough to miss, as SelectColor takes exact matches alone. The selection
  // is cleared, but the colour asked for still becomes the current one and shows in the preview.
  EXPECT_FALSE(grid->SelectColor(RGB(254, 0, 0)));
  EXPECT_EQ(grid->SelectedIndex(), -1);
  Paint(*grid);
  WindowPixels shot = Shot(*grid);
  for (int i = 0; i < grid->CellCount(); ++i)
    EXPECT_NE(shot.At(grid->Cell(i).rect.left + 1, grid->Cell(i).rect.top + 5), 0x000000u) << "no frame on " << i;
  EXPECT_EQ(shot.At(50, 50), RGB(254, 0, 0)) << "the preview";
  const RECT text{100, 15, 200, 40};  // "(254,0,0)" centred at x 130
  EXPECT_GT(shot.Count(0x000000, text).first, 0);
}

TEST_F(Grid, ADragSelectsAndNotifiesForEveryCellCrossed) {
  grid->FillBasicColors();
  // The drag starts from a selection outside its path, so that cell 0 is a change too and gives a
  // notice of its own.
  grid->SelectColor(RGB(0, 255, 0));  // cell 13
  dialog->notices.clear();
  POINT p = CellCentre(0);
  CursorOn(*grid, p.x, p.y);
  PostMessageW(*grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  for (int n = 1; n <= 3; ++n) {
    p = CellCentre(n);
    PostMessageW(*grid, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  }
  PostMessageW(*grid, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  PumpMessages();
  // One notice comes from the press and three from the moves; the release adds none.
  EXPECT_EQ(Notices().size(), 4u) << "cells 0, 1, 2 and 3";
  EXPECT_EQ(grid->SelectedIndex(), 3);
  EXPECT_EQ(grid->GetColor(), RGB(255, 0, 125));
}

TEST_F(Grid, AFadingCellDoesNotLightAgainUntilItHasFaded) {
  grid->FillBasicColors();
  grid->SelectColor(RGB(0, 255, 0));  // cell 13, away from the hovered ones
  const POINT five = CellCentre(5), six = CellCentre(6);
  // No button is held, so this is hovering and not a drag. The cell's level climbs step by step to
  // 4 while messages are pumped, which is why the test waits for it.
  PostMessageW(*grid, WM_MOUSEMOVE, 0, MAKELPARAM(five.x, five.y));
  ASSERT_TRUE(PumpUntil([] { return grid->Cell(5).hover == 4; }));
  PostMessageW(*grid, WM_MOUSEMOVE, 0, MAKELPARAM(six.x, six.y));
  // Below 4 the fade has begun. Waiting for that makes sure the next move comes back to a cell
  // already on its way down.
  ASSERT_TRUE(PumpUntil([] { return grid->Cell(5).hover < 4; }));
  PostMessageW(*grid, WM_MOUSEMOVE, 0, MAKELPARAM(five.x, five.y));
  PumpMessages();
  EXPECT_NE(grid->HoverIndex(), 5) << "back on it while it fades";
  ASSERT_TRUE(PumpUntil([] { return grid->Cell(5).hover == 0; }));
  // After the level has reached 0 the same cell lights again; the point is one pixel further on,
  // so the move is to a new position.
  PostMessageW(*grid, WM_MOUSEMOVE, 0, MAKELPARAM(five.x + 1, five.y));
  PumpMessages();
  EXPECT_EQ(grid->HoverIndex(), 5);
  EXPECT_GE(grid->Cell(5).hover, 1);
  // Both cells are left to fade out, so that no hover still running reaches the next test.
  PostMessageW(*grid, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));  // over the preview: no cell
  ASSERT_TRUE(PumpUntil([] { return grid->Cell(5).hover == 0 && grid->Cell(6).hover == 0; }));
}

TEST_F(Grid, TheExtendedPalette) {
  grid->FillExtendedColors();
  EXPECT_EQ(grid->CellCount(), 204);
  EXPECT_EQ(grid->GridSize().cx, 255);
  EXPECT_EQ(grid->GridSize().cy, 180);
  EXPECT_EQ(grid->GridTop(), 120);
  EXPECT_EQ(grid->Cell(0).colour, RGB(0xFF, 0x9B, 0x00));
  EXPECT_EQ(grid->Cell(203).colour, RGB(0x9B, 0xFF, 0x00));
  // The grid covers x 0 to 254 and y 120 to 299, so its last pixel belongs to the last cell, and x
  // 255 is the first column outside.
  EXPECT_EQ(grid->HitTestCell({254, 299}), 203);
  EXPECT_EQ(grid->HitTestCell({255, 200}), -1);
  // The extended palette would otherwise stay in the shared grid.
  grid->FillBasicColors();
}

// ---------------------------------------------------------------------------
// Picture control.
TEST_F(Widgets, APictureIsFittedCentredAndNoneLeavesNoPaintPending) {
  Paint(*picture);
  RECT pending;
  // A paint handler that returned without validating its region would leave the update rectangle
  // standing, and the window would be asked to paint again and again.
  EXPECT_FALSE(GetUpdateRect(*picture, &pending, FALSE)) << "the paint completed without a picture";

  zephtest::TempDir dir;
  const std::wstring wide = dir.Path() + L"wide.png";
  // Fitting 200 x 50 into 160 x 80 scales it by 160 / 200 = 0.8 to 160 x 40, and centring leaves
  // (80 - 40) / 2 = 20 rows free above and below. Rows 10 and 70 checked below lie in these
  // margins.
  ASSERT_TRUE(zephtest::WriteFlatImage(wide, 200, 50, 0xFFFF0000));
  picture->SetImage(wide);
  Paint(*picture);
  WindowPixels shot = Shot(*picture);  // 160 x 80: the picture 160 x 40, from y 20
  EXPECT_EQ(shot.At(80, 40), RGB(255, 0, 0));
  EXPECT_EQ(shot.At(2, 22), RGB(255, 0, 0));
  EXPECT_NE(shot.At(80, 10), RGB(255, 0, 0));
  EXPECT_NE(shot.At(80, 70), RGB(255, 0, 0));
}

// ---------------------------------------------------------------------------
// Report list.
class List : public Widgets {
 protected:
  // Hides the base function of the same name, which gtest would otherwise call, so the base has to
  // be called first to create the list. Five columns of 44 pixels make 220 and fit into the 240
  // pixel control without scrolling.
  static void SetUpTestSuite() {
    Widgets::SetUpTestSuite();
    for (int c = 0; c < 5; ++c) list->InsertColumn(c, (L"Col" + std::to_wstring(c)).c_str(), LVCFMT_LEFT, 44);
    for (int r = 0; r < 3; ++r) list->InsertItem(r, (L"Row" + std::to_wstring(r)).c_str());
  }
  // The divider after the column dragged 30 pixels to the right.
  static void DragDivider(int column) {
    // The header is a window of its own inside the list, so the messages go to it and use its
    // coordinates.
    HWND header = ListView_GetHeader(*list);
    RECT r;
    Header_GetItemRect(header, column, &r);
    // The last pixel of the column lies in the zone where the header takes a press as the start of
    // resizing.
    const int x = r.right - 1, y = (r.top + r.bottom) / 2;
    PostMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 30, y));
    PostMessageW(header, WM_LBUTTONUP, 0, MAKELPARAM(x + 30, y));
    PumpMessages();
  }
  static POINT RowPoint(int row) {
    RECT r;
    list->GetItemRect(row, &r, LVIR_LABEL);
    return {r.left + 5, (r.top + r.bottom) / 2};
  }
};

TEST_F(List, TheFirstAndFourthColumnsCannotBeResized) {
  EXPECT_EQ(list->GetExtendedStyle() & 0x463u, 0x463u);
  struct Case {
    int column;
    bool locked;
  } cases[] = {{0, true}, {1, false}, {3, true}, {2, false}};
  for (const Case& c : cases) {
    const int before = list->GetColumnWidth(c.column);
    // Widening column 1 moves the dividers behind it. DragDivider asks the header for the
    // rectangle anew each time, so column 3 is still caught at its new place.
    DragDivider(c.column);
    if (c.locked) {
      EXPECT_EQ(list->GetColumnWidth(c.column), before) << c.column;
    } else {
      EXPECT_GT(list->GetColumnWidth(c.column), before) << c.column;
    }
  }
}

TEST_F(List, AClickAlwaysLeavesOneRowAndADoubleClickOnARowTellsTheParent) {
  list->SelectItem(1);
  // 40 pixels below the middle of the last row there is no item. A plain list view would drop its
  // selection on a click there.
  const POINT below{20, RowPoint(2).y + 40};
  Click(*list, below.x, below.y);
  EXPECT_EQ(list->GetSelectedCount(), 1);
  const int selected = list->GetNextItem(-1, LVNI_SELECTED);
  // Which row stays selected is left open: the former one or the first.
  EXPECT_TRUE(selected == 1 || selected == 0) << selected;

  const POINT row = RowPoint(2);
  // The double click is posted as a message of its own, so the result does not depend on the
  // system's double-click time.
  PostMessageW(*list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(row.x, row.y));
  PostMessageW(*list, WM_LBUTTONUP, 0, MAKELPARAM(row.x, row.y));
  PumpMessages();
  auto told = dialog->Of(kGridDoubleClickMessage, 0);
  ASSERT_EQ(told.size(), 1u);
  // wParam carries the row's index. The message is posted, so the parent gets it after the list
  // has finished with the mouse message.
  EXPECT_EQ(told[0].wParam, 2u);
  EXPECT_EQ(told[0].lParam, 0);
  EXPECT_FALSE(told[0].sent);
  EXPECT_EQ(list->GetSelectedCount(), 1);

  dialog->notices.clear();
  PostMessageW(*list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(below.x, below.y));
  PostMessageW(*list, WM_LBUTTONUP, 0, MAKELPARAM(below.x, below.y));
  PumpMessages();
  EXPECT_TRUE(dialog->Of(kGridDoubleClickMessage, 0).empty());
  EXPECT_EQ(list->GetSelectedCount(), 1);
}

// ---------------------------------------------------------------------------
// Path edit.
class PathEdit : public Widgets {
 protected:
  static std::wstring Text() {
    CString text;
    edit->GetWindowText(text);
    return text.str();
  }
  static void Paste(const std::wstring& text) {
    // The dialog is named as owner: after EmptyClipboard a clipboard opened without a window has
    // no owner, and SetClipboardData would fail.
    ASSERT_TRUE(OpenClipboard(dialog->GetSafeHwnd()));
    EmptyClipboard();
    // The clipboard takes movable global memory, and CF_UNICODETEXT ends with a zero, hence the
    // one additional character.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    // From here on the system owns the memory, so it is not freed here.
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    // Emptied first, so that the text read afterwards is what the paste let through and nothing
    // older.
    edit->SetWindowText(L"");
    edit->SendMessage(WM_PASTE);
    PumpMessages();
  }
};

TEST_F(PathEdit, ForbiddenCharactersStayOut) {
  EXPECT_EQ(edit->Forbidden().str(), L"\\:/?,&'`*<>|\"");
  edit->SetWindowText(L"");
  edit->SetFocus();
  // WM_CHAR is posted directly, which tests the character filter without a keyboard layout in
  // between.
  for (wchar_t c : std::wstring(L"a?\\b")) edit->PostMessage(WM_CHAR, c, 1);
  PumpMessages();
  EXPECT_EQ(Text(), L"ab");

  struct Case {
    const wchar_t *pasted, *kept;
  } cases[] = {{L"a/b c", L"ab c"}, {L"  \t name ", L"name "}, {L"x\ty", L"xy"}, {L"*<me>|", L"me"}};
  // Blanks at the front are dropped, while one inside or at the end stays. A tab is dropped inside
  // a name too, although Forbidden() does not list it.
  for (const Case& c : cases) {
    Paste(c.pasted);
    EXPECT_EQ(Text(), c.kept) << c.pasted;
  }
}

TEST_F(PathEdit, EveryLossOfFocusSendsOneNotice) {
  HWND other = dialog->GetDlgItem(kOtherEdit);
  edit->SetFocus();
  PumpMessages();
  // Cleared once the edit has the focus, so that the two rounds below are counted alone.
  dialog->notices.clear();
  for (int i = 0; i < 2; ++i) {
    ::SetFocus(other);
    PumpMessages();
    edit->SetFocus();
    PumpMessages();
  }
  std::vector<Notice> notices;
  // Picked by window and not through Of(), so that a notice from the edit with another code would
  // be counted as well.
  for (const Notice& n : dialog->notices)
    if (n.message == WM_NOTIFY && n.header.hwndFrom == edit->GetSafeHwnd()) notices.push_back(n);
  ASSERT_EQ(notices.size(), 2u) << "also without a change";
  for (const Notice& n : notices) {
    EXPECT_EQ(n.header.idFrom, 0u);
    EXPECT_EQ(n.header.code, static_cast<UINT>(kEdit));
    EXPECT_EQ(reinterpret_cast<HWND>(n.wParam), edit->GetSafeHwnd());
    EXPECT_TRUE(n.sent);
  }
}

// ---------------------------------------------------------------------------
// The look of a five-thumb slider and the basic colour grid.
TEST_F(Widgets, FiveThumbsAndTheBasicGridOnTheScreen) {
  slider->SetRange(200, 3200);
  slider->SetTickFrequency(100);
  slider->SetTickInterval(300);
  ASSERT_TRUE(slider->Initialize(5, 10));
  // At 15 units a pixel the anchors come to about x 33, 60, 113, 166 and 220. The track's pixel
  // checked at x 100 lies between the second and third.
  const UINT values[] = {400, 800, 1600, 2400, 3200};
  for (UINT i = 0; i < 5; ++i) slider->SetThumbValue(i, values[i]);
  // Labels of an earlier range could still be in the cached background.
  slider->ResetBackground();
  grid->FillBasicColors();
  grid->SelectColor(RGB(0, 140, 255));  // cell 9
  Paint(dialog->GetSafeHwnd());

  WindowPixels shot = Shot(dialog->GetSafeHwnd());
  shot.Save(zephtest::TestDir() + L"gearconsole_widgets.ppm");  // looked at: see the README
  POINT origin{0, 0};
  // The picture is of the whole dialog, so points in the slider's own coordinates are shifted by
  // its place in the dialog.
  MapWindowPoints(*slider, dialog->GetSafeHwnd(), &origin, 1);
  for (UINT i = 0; i < 5; ++i) {
    const POINT a = slider->GetThumbAnchor(i);
    EXPECT_EQ(shot.At(origin.x + a.x, origin.y + a.y - 8), kThumbNormal) << i;
  }
  EXPECT_EQ(shot.At(origin.x + 100, origin.y + 32), RGB(0x90, 0x90, 0x90)) << "the track's middle";
  EXPECT_EQ(shot.At(origin.x + 20, origin.y + 51), RGB(0x80, 0x80, 0x80)) << "the first tick";
  EXPECT_EQ(shot.At(origin.x + 220, origin.y + 51), RGB(0x80, 0x80, 0x80)) << "the last tick";
  const RECT labels{origin.x, origin.y + 60, origin.x + 240, origin.y + 80};
  EXPECT_GT(shot.Count(0x000000, labels).first, 0) << "200 and 3200";

  POINT gridAt{0, 0};
  MapWindowPoints(*grid, dialog->GetSafeHwnd(), &gridAt, 1);
  const RECT& cell = grid->Cell(9).rect;
  EXPECT_EQ(shot.At(gridAt.x + cell.left + 1, gridAt.y + cell.top + 8), 0x000000u);
  EXPECT_EQ(shot.At(gridAt.x + cell.left + 12, gridAt.y + cell.top + 12), RGB(0, 140, 255));
  EXPECT_EQ(shot.At(gridAt.x + 50, gridAt.y + 50), RGB(0, 140, 255)) << "the preview";
}

}  // namespace
