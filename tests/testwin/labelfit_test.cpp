// The label-fit check over its sample controls (FitSamples.h), in a window
// of this process and in one of the windows test program, measured there in
// the samples' own font: the centred, right-aligned and too low labels, the
// check box whose text does not fit beside its box, the push button whose
// caption runs to its edges, the owner-drawn button too small for its
// caption, the group box whose caption is longer than its frame and the
// combo box whose choice is wider than its field are cut; icons' and
// frames' texts are not measured; owner-drawn captions keep the margins the
// check is given for them; the label over the OK button overlaps it. A text
// however long, a window with many controls and one that went are measured
// whole or fail.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <utility>

#include "DesktopKit.h"
#include "FitSamples.h"
#include "LabelFit.h"
#include "TestSupport.h"

namespace {

using namespace zephtest;

std::set<int> CutIds(const std::vector<FitProblem>& problems) {
  std::set<int> ids;
  for (const FitProblem& p : problems)
    if (p.message.find(" is cut ") != std::string::npos) ids.insert(p.id);
  return ids;
}

void ExpectSamplesChecked(HWND window) {
  std::vector<FitRecord> controls;
  std::string error;
  ASSERT_TRUE(MeasureControls(window, controls, error)) << error;
  ASSERT_EQ(controls.size(), std::size(kFitSamples));
  std::set<int> cut;
  for (const FitSample& s : kFitSamples)
    if (!s.fits) cut.insert(s.id);
  for (const FitRecord& r : controls) {
    const bool measured = r.id != 105 && r.id != 106;
    EXPECT_EQ(r.kind != FitKind::none, measured) << r.id;
    EXPECT_EQ(r.kind == FitKind::drawn, r.id == 111 || r.id == 113) << r.id;
    EXPECT_EQ(r.kind == FitKind::group, r.id == 114 || r.id == 115) << r.id;
    EXPECT_EQ(r.kind == FitKind::combo, r.id == 116 || r.id == 117) << r.id;
  }
  const std::vector<FitProblem> problems = FitProblems(controls, {.overlap = false});
  std::string listed;
  for (const FitProblem& p : problems) listed += p.message + "\n";
  EXPECT_EQ(CutIds(problems), cut) << listed;

  // Owner-drawn captions inside the margins given for them.
  const auto cutDrawn = [&](DrawnText drawn) {
    return CutIds(FitProblems(controls, {.overlap = false, .drawn = std::move(drawn)}));
  };
  EXPECT_EQ(cutDrawn({{111, 113}, 10, 0}), cut);
  std::set<int> drawnCut = cut;
  drawnCut.insert(113);
  EXPECT_EQ(cutDrawn({{111, 113}, 25, 0}), drawnCut) << "the side margins";
  EXPECT_EQ(cutDrawn({{111, 113}, 0, 30}), drawnCut) << "the top margin";
  EXPECT_EQ(cutDrawn({{111}, 25, 30}), cut) << "margins for the named buttons only";

  // The overlap, and the exceptions, which leave out only their controls' fit.
  const std::vector<FitProblem> all = FitProblems(controls, {.except = {{101, "centred"}, {109, "caption"}}});
  std::set<int> rest = cut;
  rest.erase(101);
  rest.erase(109);
  EXPECT_EQ(CutIds(all), rest);
  int overlaps = 0;
  for (const FitProblem& p : all)
    if (p.message.find(" overlaps ") != std::string::npos) {
      ++overlaps;
      EXPECT_EQ(p.id, 110) << p.message;
    }
  EXPECT_EQ(overlaps, 1);
}

TEST(LabelFitTest, AWindowOfThisProcessIsMeasuredInItsControlsFonts) {
  HWND window = CreateWindowExW(0, L"Static", L"Fit samples", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 480, 320,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  MakeFitSamples(window);
  ExpectSamplesChecked(window);
  DestroyWindow(window);
}

TEST(LabelFitTest, AnotherProgramsWindowIsMeasuredInsideIt) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, TestDir() + L"zephtestwin.exe", {L"f:Fit samples@20,20,480,320"}));
  HWND window = FindProcessWindow(windows.Pid(), L"Fit samples");
  ASSERT_NE(window, nullptr);
  ExpectSamplesChecked(window);
}

// A window that has gone is an error, not a pass, and the check fails on it.
TEST(LabelFitTest, NoWindowIsAnError) {
  std::vector<FitRecord> controls;
  std::string error;
  EXPECT_FALSE(MeasureControls(nullptr, controls, error));
  EXPECT_FALSE(error.empty());
  HWND gone = CreateWindowExW(0, L"Static", L"gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(gone, nullptr);
  DestroyWindow(gone);
  EXPECT_NONFATAL_FAILURE(CheckLabelFit(gone, "gone"), "the window went before it was measured");
}

// A one-line label whose first 223 letters fit and whose whole text does
// not is cut; the record keeps the text's length.
TEST(LabelFitTest, ATextIsMeasuredWhole) {
  HWND window = CreateWindowExW(0, L"Static", L"Long", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 480, 120, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  const std::wstring text(300, L'x');
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE part{};
  GetTextExtentPoint32W(dc, text.c_str(), 223, &part);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  HWND label = CreateWindowExW(0, L"Static", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 0,
                               part.cx + 2, 40, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(120)), nullptr,
                               nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  std::vector<FitRecord> controls;
  std::string error;
  ASSERT_TRUE(MeasureControls(window, controls, error)) << error;
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(controls[0].length, 300);
  EXPECT_EQ(CutIds(FitProblems(controls)), std::set<int>{120});
  DestroyWindow(window);
}

// More visible controls than the check can hold fail it, in this process
// and in another program alike (the same measure).
TEST(LabelFitTest, AWindowWithMoreControlsThanMeasuredIsAnError) {
  HWND window = CreateWindowExW(0, L"Static", L"Many", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 480, 320, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  for (int i = 0; i < kMaxFitRecords + 1; ++i)
    CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, (i % 40) * 10, (i / 40) * 10, 8, 8, window, nullptr,
                    nullptr, nullptr);
  std::vector<FitRecord> controls;
  std::string error;
  EXPECT_FALSE(MeasureControls(window, controls, error));
  EXPECT_NE(error.find("could be measured"), std::string::npos) << error;
  DestroyWindow(window);
}

}  // namespace
