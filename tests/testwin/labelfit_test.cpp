// The label-fit check over its sample controls (FitSamples.h), in a window
// of this process and in one of the windows test program, measured there in
// the samples' own font: the centred, right-aligned and too low labels, the
// check box whose text does not fit beside its box and the push button
// whose caption runs to its edges are cut; icons' and frames' texts are not
// measured, owner-drawn captions count only where the check is told the
// buttons draw them, within the margins it is given; the label over the OK
// button overlaps it.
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
  }
  const std::vector<FitProblem> problems = FitProblems(controls, {.overlap = false});
  EXPECT_EQ(CutIds(problems), cut) << ::testing::PrintToString(problems.size()) << " problems";

  // Declared as drawing their captions, inside the margins given.
  const auto cutDrawn = [&](DrawnText drawn) {
    return CutIds(FitProblems(controls, {.overlap = false, .drawn = std::move(drawn)}));
  };
  std::set<int> drawnCut = cut;
  drawnCut.insert(111);
  EXPECT_EQ(cutDrawn({{111, 113}, 10, 0}), drawnCut);
  drawnCut.insert(113);
  EXPECT_EQ(cutDrawn({{111, 113}, 25, 0}), drawnCut) << "the side margins";
  EXPECT_EQ(cutDrawn({{111, 113}, 0, 30}), drawnCut) << "the top margin";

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

// A window that has gone is an error, not a pass.
TEST(LabelFitTest, NoWindowIsAnError) {
  std::vector<FitRecord> controls;
  std::string error;
  EXPECT_FALSE(MeasureControls(nullptr, controls, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
