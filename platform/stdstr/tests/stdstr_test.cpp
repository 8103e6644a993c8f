#include "StdStr.h"

#include <gtest/gtest.h>

using WStr = CStdStr<wchar_t>;

TEST(StdStr, CaseInsensitiveOrderIsTheFirstDifferenceOfLoweredCharacters) {
  struct Case { const wchar_t* a; const wchar_t* b; int sign; };
  const Case cases[] = {
      {L"Notepad.EXE", L"notepad.exe", 0}, {L"abc", L"abd", -1}, {L"B", L"a", 1},
      {L"ab", L"abc", -1}, {L"", L"", 0}, {L"[", L"a", -1},  // '[' lies between 'Z' and 'a'
      {L"\u00c4", L"\u00e4", -1},                           // only A-Z are folded
  };
  for (const auto& c : cases) {
    int r = WStr(c.a).CompareNoCase(c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(WStr(L"abc").CompareNoCase(L"ABD"), L'c' - L'd');
  EXPECT_EQ(WStr(L"x").CompareNoCase(nullptr), L'x');
}

TEST(StdStr, CaseChangesTouchOnlyAsciiLetters) {
  WStr s(L"Ab\u00c4\u00e4-Z");
  EXPECT_EQ(WStr(s).MakeLower(), L"ab\u00c4\u00e4-z");
  EXPECT_EQ(WStr(s).MakeUpper(), L"AB\u00c4\u00e4-Z");
  // ToLower and ToUpper change the string itself and give it back.
  WStr t(L"Ab-z");
  EXPECT_EQ(&t.ToUpper(), &t);
  EXPECT_EQ(t, L"AB-Z");
  EXPECT_EQ(&t.ToLower(), &t);
  EXPECT_EQ(t, L"ab-z");
}

TEST(StdStr, FindAnswersMinusOneWhenAbsentAndSubstringsClamp) {
  WStr s(L"C:\\Folder\\file.txt");
  EXPECT_EQ(s.Find(L'\\'), 2);
  EXPECT_EQ(s.Find(L"file"), 10);
  EXPECT_EQ(s.Find(L"none"), -1);
  EXPECT_EQ(s.Find(L'\\', 3), 9);
  EXPECT_EQ(s.ReverseFind(L'\\'), 9);
  EXPECT_EQ(s.ReverseFind(L'/'), -1);
  EXPECT_EQ(s.Left(2), L"C:");
  EXPECT_EQ(s.Right(3), L"txt");
  EXPECT_EQ(s.Right(100), s);
  EXPECT_EQ(s.Mid(10), L"file.txt");
  EXPECT_EQ(s.Mid(10, 4), L"file");
  EXPECT_EQ(s.Mid(100), L"");
  EXPECT_EQ(s.Left(-1), L"");
}

TEST(StdStr, TrimRemovesCLocaleWhiteSpaceOnly) {
  EXPECT_EQ(WStr(L" \t x y \r\n\v\f").TrimRight(), L" \t x y");
  EXPECT_EQ(WStr(L" \t x ").TrimLeft(), L"x ");
  EXPECT_EQ(WStr(L"x\u00a0").TrimRight(), L"x\u00a0");  // no-break space is not C-locale space
  EXPECT_EQ(WStr(L"   ").Trim(), L"");
}

TEST(StdStr, NarrowTextUsesTheStringsCodePage) {
  WStr ansi("caf\xe9");  // the ANSI code page of the prefix is 1252
  EXPECT_EQ(ansi, L"caf\u00e9");
  EXPECT_EQ(ansi.GetCodePage(), static_cast<UINT>(CP_ACP));
  WStr utf8("caf\xc3\xa9", CP_UTF8);
  EXPECT_EQ(utf8, L"caf\u00e9");
  EXPECT_EQ(WStr(static_cast<const char*>(nullptr)), L"");
}

TEST(StdStr, FormatAppendReplaceAndBuffer) {
  WStr s;
  s.Format(L"%d-%s", 42, L"x");
  EXPECT_EQ(s, L"42-x");
  s.AppendFormat(L"/%04X", 0xBEEFu);
  EXPECT_EQ(s, L"42-x/BEEF");
  WStr longText;
  longText.Format(L"%s", std::wstring(5000, L'a').c_str());
  EXPECT_EQ(longText.GetLength(), 5000);
  EXPECT_THROW(s.Format(nullptr), std::runtime_error);

  WStr r(L"a.b.c");
  EXPECT_EQ(r.Replace(L".", L"::"), 2);
  EXPECT_EQ(r, L"a::b::c");
  EXPECT_EQ(r.Replace(L':', L'-'), 4);

  WStr b;
  wcscpy(b.GetBuffer(16), L"abc");
  b.ReleaseBuffer();
  EXPECT_EQ(b, L"abc");
  EXPECT_EQ(b.GetLength(), 3);
  const wchar_t* raw = b;
  EXPECT_STREQ(raw, L"abc");
  EXPECT_EQ(WStr(L"x") + L"y" + WStr(L"z") + L'!', L"xyz!");
}
