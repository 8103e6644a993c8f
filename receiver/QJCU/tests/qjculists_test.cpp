// The lists of candidate devices on their own, over the wizard's templates,
// pictures and strings: the rows and the list view of a device list, the
// finish page's two lists, and the candidates page's text or list; the
// animated picture of the multiple-receivers page; the advanced view's
// pairing error box.
#include <gtest/gtest.h>

#include <functional>

#include "Configuration.h"
#include "Device.h"
#include "DialogCloser.h"
#include "Dialogs.h"
#include "DeviceLists.h"
#include "Picture.h"
#include "PictureEx.h"
#include "native/Bitmap.h"

using namespace qjcu;

namespace {

std::wstring Text(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}
// Reads the window's own style bit. IsWindowVisible would also ask the parents, and the test's
// parent window is never shown.
bool Shows(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }
bool Bordered(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_BORDER) != 0; }

RECT InParent(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  // Screen to parent coordinates, with the rectangle taken as two points, its top left and bottom
  // right corners.
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The rows' text statics of a device list, top to bottom.
std::vector<HWND> RowTexts(HWND list) {
  std::vector<HWND> out;
  // Besides the id, the low half of the style must be exactly 0x0200, so a static with any other
  // type bit is passed over.
  for (HWND child = GetWindow(list, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (GetDlgCtrlID(child) == 0xFFFF && (GetWindowLongW(child, GWL_STYLE) & 0xFFFF) == 0x0200) out.push_back(child);
  return out;
}

class Lists : public ::testing::Test {
 public:
  static void SetUpTestSuite() { ASSERT_TRUE(cPicture::Initialize()); }
  static void TearDownTestSuite() {
    // The cache is emptied first, while what Initialize set up is still there.
    Tarvello::Native::GdiPlus::ClearBitmapCache();
    cPicture::DeInitialize();
  }

 protected:
  void SetUp() override {
    // A popup without WS_VISIBLE, so the tests run without anything appearing on the screen.
    window_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 700, 500, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    parent_.Attach(window_);
  }
  void TearDown() override {
    // The wrapper lets go of the handle before the window is destroyed, so it is not left with a
    // dead one.
    parent_.Detach();
    DestroyWindow(window_);
  }
  // A device list as the finish page makes it.
  void Make(DeviceListControl& list, UINT heading, int icon) {
    ASSERT_TRUE(list.Create(DeviceListControl::kTemplate, &parent_));
    list.SetHeading(LoadText(heading), icon);
  }

  HWND window_ = nullptr;
  CWnd parent_;
};

TEST_F(Lists, RowsStandUnderTheHeadingAndTheListViewTakesOverWhenAsked) {
  DeviceListControl list;
  Make(list, 244, 238);
  HWND heading = GetDlgItem(list.m_hWnd, DeviceListControl::kHeading);
  EXPECT_EQ(Text(heading), L"These compatible wireless devices are paired with your wireless receiver:");
  EXPECT_FALSE(Shows(GetDlgItem(list.m_hWnd, DeviceListControl::kList)));
  for (const wchar_t* line : {L"Mouse A", L"Mouse B", L"Keyboard C"}) list.AddLine(line);
  EXPECT_EQ(list.GetLineCount(), 3);
  EXPECT_EQ(list.Lines(), (std::vector<std::wstring>{L"Mouse A", L"Mouse B", L"Keyboard C"}));
  const RECT h = InParent(heading);
  const std::vector<HWND> rows = RowTexts(list.m_hWnd);
  ASSERT_EQ(rows.size(), 3u);
  for (size_t n = 0; n < rows.size(); ++n) {
    const RECT r = InParent(rows[n]);
    // Rows follow each other every 18 pixels from the heading's lower edge: with that edge at 30
    // they start at 30, 48 and 66.
    EXPECT_EQ(r.top, h.bottom + 18 * static_cast<LONG>(n)) << n;
    EXPECT_EQ(r.left, h.left + 20);
    EXPECT_EQ(r.right, h.right);
  }
  // A new heading drops the rows.
  list.SetHeading(LoadText(245), 237);
  EXPECT_EQ(list.GetLineCount(), 0);
  // The row windows themselves must be gone, not just the count reset, or old lines would stay
  // behind the new ones.
  EXPECT_TRUE(RowTexts(list.m_hWnd).empty());
  list.UseListView();
  list.AddLine(L"Mouse D");
  EXPECT_EQ(list.GetLineCount(), 1);
  // The line is counted but makes no static: after UseListView it goes to the list view instead.
  EXPECT_TRUE(RowTexts(list.m_hWnd).empty());
  EXPECT_TRUE(Shows(GetDlgItem(list.m_hWnd, DeviceListControl::kList)));
  EXPECT_TRUE(Bordered(GetDlgItem(list.m_hWnd, DeviceListControl::kList)));
}

TEST_F(Lists, TheFinishListsNameTheDevicesPairedAgainAndPlaceThemSideBySide) {
  DeviceListControl paired, unpaired;
  Make(paired, 244, 238);
  Make(unpaired, 245, 237);
  // Seven left unpaired: a list view; the mouse paired again is "new".
  std::vector<ListedCandidate> candidates{{{L"Mouse", L"Travel Mouse", L"S1"}, 1}};
  // These carry a 2 where the mouse carries a 1, and only they are expected in the unpaired list.
  for (int i = 0; i < 7; ++i)
    candidates.push_back({{L"Keyboard", L"Keys " + std::to_wstring(i), L"K" + std::to_wstring(i)}, 2});
  const std::vector<ListedDevice> present{{L"Mouse", L"Travel Mouse", L"S1"}, {L"Number Pad", L"Pad", L"P1"}};
  FillFinishLists(paired, unpaired, candidates, present, POINT{10, 40});
  // The mouse is a candidate as well as present and is marked new; the number pad was never a
  // candidate and is listed plainly.
  EXPECT_EQ(paired.Lines(), (std::vector<std::wstring>{L"Mouse Travel Mouse (new)", L"Number Pad Pad"}));
  // The choice is made for each list by itself: two lines stay rows while seven go to a list view.
  EXPECT_FALSE(paired.UsesListView());
  EXPECT_TRUE(unpaired.UsesListView());
  ASSERT_EQ(unpaired.GetLineCount(), 7);
  EXPECT_EQ(unpaired.Lines().front(), L"Keyboard Keys 0");
  const RECT p = InParent(paired.m_hWnd), u = InParent(unpaired.m_hWnd);
  EXPECT_EQ(p.left, 10);
  EXPECT_EQ(p.top, 40);
  // The second list starts 20 pixels after the first one's right edge, so its place depends on the
  // first one's width.
  EXPECT_EQ(u.left, p.right + 20);
  EXPECT_EQ(u.top, p.top);
  EXPECT_TRUE(Shows(paired.m_hWnd));
  EXPECT_TRUE(Shows(unpaired.m_hWnd));
  // The page shown again refills them: the same lines, once.
  FillFinishLists(paired, unpaired, candidates, present, POINT{10, 40});
  // Filling must start from empty lists; adding to them would give 4 and 14 here.
  EXPECT_EQ(paired.GetLineCount(), 2);
  EXPECT_EQ(unpaired.GetLineCount(), 7);

  // Everything paired again and nothing present: the unpaired list alone
  // has no lines, so neither shows, and the second takes the first place.
  DeviceListControl paired2, unpaired2;
  Make(paired2, 244, 238);
  Make(unpaired2, 245, 237);
  FillFinishLists(paired2, unpaired2, {{{L"Mouse", L"Travel Mouse", L"S1"}, 1}}, {}, POINT{10, 40});
  EXPECT_EQ(paired2.GetLineCount(), 0);
  EXPECT_EQ(unpaired2.GetLineCount(), 0);
  EXPECT_FALSE(Shows(paired2.m_hWnd));
  EXPECT_FALSE(Shows(unpaired2.m_hWnd));
  EXPECT_EQ(InParent(unpaired2.m_hWnd).left, 10);
}

// Messages handled until the condition holds (the animation's timer).
bool PumpFor(const std::function<bool()>& condition) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    // Twenty seconds is the limit for a condition that never comes true. The unsigned difference
    // stays right when the tick count wraps round.
    if (GetTickCount() - start > 20000) return false;
    // Wakes for any message and at the latest after 50 ms, so the loop neither spins nor misses a
    // change that came without a message.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  return true;
}

TEST_F(Lists, TheAnimationPlaysTheGifsFramesAndStops) {
  // Made 20 by 20 so that the picture's size found later can only come from Load.
  HWND control = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, window_, nullptr, nullptr, nullptr);
  CPictureEx animation;
  ASSERT_TRUE(animation.SubclassWindow(control));
  // The failing load comes first, while there is no earlier picture that Draw could still show.
  EXPECT_FALSE(animation.Load(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(999), L"GIF"));
  EXPECT_FALSE(animation.Draw()) << "nothing loaded";
  ASSERT_TRUE(animation.Load(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(241), L"GIF"));
  EXPECT_EQ(animation.GetSize().cx, 180);
  EXPECT_EQ(animation.GetSize().cy, 119);
  RECT r{};
  GetClientRect(control, &r);
  EXPECT_EQ(r.right, 180) << "the control takes the picture's size";
  EXPECT_EQ(animation.FrameCount(), 5);
  EXPECT_FALSE(animation.IsPlaying());
  ASSERT_TRUE(animation.Draw());
  EXPECT_TRUE(animation.IsPlaying());
  // The timer moves the frames, and no message has been dispatched since Draw, so the first frame
  // still stands.
  EXPECT_EQ(animation.CurrentFrame(), 0);
  // Round the loop: the last frame, then the first again.
  EXPECT_TRUE(PumpFor([&] { return animation.CurrentFrame() == 4; }));
  // Five frames are numbered 0 to 4, so 0 after 4 is the wrap, and 1 after that shows that the
  // loop goes on.
  EXPECT_TRUE(PumpFor([&] { return animation.CurrentFrame() == 0; }));
  EXPECT_TRUE(PumpFor([&] { return animation.CurrentFrame() == 1; }));
  animation.Stop();
  EXPECT_FALSE(animation.IsPlaying());
  const int stopped = animation.CurrentFrame();
  // A posted message comes after any tick that was due: none moves it on.
  PostMessageW(window_, WM_NULL, 0, 0);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(animation.CurrentFrame(), stopped);
  animation.UnLoad();
  EXPECT_EQ(animation.FrameCount(), 0);
  // The control gets its own window procedure back before it is destroyed, while the animation
  // object still exists.
  animation.UnsubclassWindow();
  DestroyWindow(control);
}

// A number of candidates and whether they are expected as text lines or in the list.
struct Candidates {
  size_t count;
  bool asText;
};

// Takes the parent window from Lists and adds the parameter. As a suite of its own it runs the
// inherited suite setup and teardown once more.
class CandidateArea : public Lists, public ::testing::WithParamInterface<Candidates> {};

TEST_P(CandidateArea, SixAreTextLinesAndSevenABorderedList) {
  const Candidates c = GetParam();
  HWND text = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, window_, nullptr, nullptr, nullptr);
  CListCtrl list;
  // Both controls start visible and the list has no border, so what is hidden or bordered
  // afterwards is the work of PrepareCandidateArea.
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER, RECT{0, 0, 300, 200}, &parent_, 1034));
  list.InsertColumn(0, L"");
  std::wstring expected;
  // Comes before the first line and gets the full count, the same one each AddCandidateLine gets,
  // so that both settle on the same control.
  PrepareCandidateArea(text, list, c.count);
  for (size_t i = 0; i < c.count; ++i) {
    const std::wstring line = L"- Mouse M" + std::to_wstring(i);
    AddCandidateLine(text, list, line, c.count);
    // Every line ends with a line break, the last one included.
    expected += line + L"\r\n";
  }
  EXPECT_EQ(Shows(text), c.asText);
  EXPECT_EQ(Shows(list.m_hWnd), !c.asText);
  EXPECT_EQ(Bordered(list.m_hWnd), !c.asText);
  if (c.asText) {
    EXPECT_EQ(Text(text), expected);
    EXPECT_EQ(list.GetItemCount(), 0);
  } else {
    EXPECT_EQ(Text(text), L"");
    ASSERT_EQ(list.GetItemCount(), static_cast<int>(c.count));
    // The last of the seven, at index 6; the assertion before it makes sure the item is there.
    EXPECT_EQ(list.GetItemText(6, 0).str(), L"- Mouse M6");
    EXPECT_GT(list.GetColumnWidth(0), 40) << "sized to fit";
  }
  list.DestroyWindow();
  DestroyWindow(text);
}

// The two sides of the limit: six is the most that is shown as text, seven the fewest that go to
// the list.
INSTANTIATE_TEST_SUITE_P(Counts, CandidateArea, ::testing::Values(Candidates{6, true}, Candidates{7, false}));

// Reads the box while it is up (the logo's visibility through its window).
class ReadingErrorDialog : public AdvancedErrorDialog {
 public:
  using AdvancedErrorDialog::AdvancedErrorDialog;
  bool logoShown = false;
  bool whiteBehind = false;
  BOOL OnInitDialog() override {
    // The base class runs first, because the logo's state is read after its work.
    const BOOL result = AdvancedErrorDialog::OnInitDialog();
    // The style bit again: the dialog itself is not on the screen yet during its initialization,
    // so IsWindowVisible would not tell.
    logoShown = (::GetWindowLongW(GetDlgItem(1026), GWL_STYLE) & WS_VISIBLE) != 0;
    // The erase fills what it is given with white.
    HDC screen = ::GetDC(m_hWnd);
    // A memory DC with a bitmap of 4 by 4 pixels takes the erase, so the result does not depend on
    // what the screen shows.
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 4, 4);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    ::SendMessageW(m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    whiteBehind = ::GetPixel(dc, 1, 1) == RGB(255, 255, 255);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    ::ReleaseDC(m_hWnd, screen);
    return result;
  }
};

TEST_F(Lists, TheAdvancedErrorBoxShowsEachCodesTextAsStoredAndOkOrCancelEndsIt) {
  struct Case {
    int code;
    int answer;
    const wchar_t* text;
  };
  const Case cases[] = {
      {1, IDOK,
       L"Bellwyn Software did not detect a device. Please re-start the pairing process again and turn off and then on "
       L"the device within 60 seconds."},
      // No blank after "compatible.", as stored; Cancel is what Esc and the close box give.
      {2, IDCANCEL,
       L"The device you are trying to pair is not compatible.Please use the receiver that came with your device."},
  };
  for (const Case& c : cases) {
    ReadingErrorDialog dialog(c.code, &parent_);
    // Has to exist before DoModal, which holds this thread until the box is ended.
    zephtest::DialogCloser closer(GetCurrentThreadId(), c.answer, AdvancedErrorDialog::kMessage);
    EXPECT_EQ(dialog.DoModal(), c.answer) << c.code;
    // Text and Title are read only after the closer has finished with the box.
    ASSERT_TRUE(closer.Join());
    EXPECT_EQ(closer.Text(), c.text);
    EXPECT_EQ(closer.Title(), L"Bellwyn Software");
    // The expected value comes from the configuration in use, so the test holds for either
    // channel.
    EXPECT_EQ(dialog.logoShown, GetConfiguration()->IsRetailChannel());
    EXPECT_TRUE(dialog.whiteBehind);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
  }
}

}  // namespace
