// Texts cut into lines of a width, and cut to a length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StringCut.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

using Str = CStdStr<wchar_t>;
using Lines = std::vector<Str>;

TEST(StringCutTest, LinesOfAWidth) {
  struct Case {
    const wchar_t* text;
    int width;
    Lines lines;
  } cases[] = {
      {L"Hello wonderful world", 9, {L"Hello", L"wonderful", L"world"}},
      {L"abcdefghijkl", 8, {L"abcde..."}},
      {L"", 8, {L""}},
      {L" \r\n ", 8, {L""}},
      {L"  short  ", 8, {L"short"}},
      {L"exactly8", 8, {L"exactly8"}},
      {L"exactly8 and", 8, {L"exactly8", L"and"}},
      // The word after a too long one starts the next line; the long one's rest is dropped.
      {L"abcdefghijkl mn", 8, {L"abcde...", L"mn"}},
      // Line feeds and carriage returns separate like blanks; the last one in reach wins.
      {L"ab\ncd\ref gh", 8, {L"ab\ncd\ref", L"gh"}},
      {L"one two three four", 9, {L"one two", L"three", L"four"}},
      // Separators that stand together may end a line.
      {L"ab  cdefghij", 3, {L"ab ", L"..."}},
      {L"ab  cdefghij", 4, {L"ab ", L"c..."}},
      {L"abcdef", 3, {L"..."}},
      {L"abcdef", 2, {L"..."}},
      {L"abc def", 0, {L"...", L"..."}},
  };
  for (const Case& c : cases) EXPECT_EQ(StringCut(c.text, c.width), c.lines) << Narrow(c.text) << " / " << c.width;
}

TEST(StringCutTest, SetStringLength) {
  struct Case {
    const wchar_t* text;
    int length;
    const wchar_t* expected;
  } cases[] = {
      {L"Hello", 3, L"Hel"}, {L"Hello", 5, L"Hello"}, {L"Hello", 50, L"Hello"},
      {L"Hello", 0, L""},    {L"Hello", -1, L""},     {L"", 2, L""},
  };
  for (const Case& c : cases) {
    Str text(c.text);
    SetStringLength(text, c.length);
    EXPECT_EQ(text, c.expected) << Narrow(c.text) << " / " << c.length;
  }
}

// A customisation format takes its one text in place of the first "%s";
// "%n", "%d" and a second "%s" stay as written.
TEST(FillFirstTextTest, TheArgumentTakesOnlyTheFirstPlace) {
  const struct {
    const wchar_t *format, *out;
  } cases[] = {{L"%s linked", L"K linked"}, {L"%n%s", L"%nK"}, {L"%s %s", L"K %s"}, {L"none", L"none"},
               {L"%d%%s", L"%d%K"}, {L"", L""}};
  for (const auto& c : cases) EXPECT_EQ(FillFirstText(c.format, L"K"), Str(c.out)) << Narrow(c.format);
}

// Where "%S" counts too, the first of the two marks takes the text.
TEST(FillFirstTextTest, UpperMarkCountsWhenAsked) {
  const struct {
    const wchar_t *format, *plain, *upper;
  } cases[] = {{L"fw %S", L"fw %S", L"fw K"}, {L"%S then %s", L"%S then K", L"K then %s"},
               {L"%s then %S", L"K then %S", L"K then %S"}, {L"%n%%", L"%n%%", L"%n%%"}};
  for (const auto& c : cases) {
    EXPECT_EQ(FillFirstText(c.format, L"K"), Str(c.plain)) << Narrow(c.format);
    EXPECT_EQ(FillFirstText(c.format, L"K", true), Str(c.upper)) << Narrow(c.format);
  }
}

}  // namespace
