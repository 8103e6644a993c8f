#include <gtest/gtest.h>

#include "TextRuns.h"

namespace {

TEST(TextRunsTest, EachPairOfBackslashesBecomesOne) {
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"", L""},
      {L"C:\\Dir", L"C:\\Dir"},
      {L"C:\\\\Dir", L"C:\\Dir"},
      {L"a\\\\\\b", L"a\\\\b"},
      {L"\\\\\\\\server\\\\share\\", L"\\\\server\\share\\"},
      {L"end\\\\", L"end\\"},
      {L"no runs", L"no runs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orn::CollapseDoubleBackslashes(CStdStr<wchar_t>(c.in)), c.out) << c.in;
  }
}

TEST(TextRunsTest, RangeFormClosesTheOutputAndStopsAtLast) {
  const wchar_t text[] = L"x\\\\y\\\\z";
  wchar_t out[16];
  for (wchar_t& c : out) c = L'#';
  orn::CollapseDoubleBackslashes(text, text + 4, out);  // the first four characters
  EXPECT_STREQ(out, L"x\\y");
}

}  // namespace
