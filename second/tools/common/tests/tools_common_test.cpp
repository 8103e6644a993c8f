// The command-line tokeniser, the program files of running processes and
// the raw-input listener's callback list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ListenerCallbacks.h"
#include "ProcessImage.h"
#include "StringParser.h"
#include "TestSupport.h"

namespace {

std::vector<std::wstring> Tokens(const CStringParser& parser) {
  std::vector<std::wstring> out;
  for (int i = 0; i < parser.Count(); ++i) out.emplace_back(parser.Get(i));
  return out;
}

ParserSettings With(void (*change)(ParserSettings&)) {
  ParserSettings s = CommandLineSettings();
  change(s);
  return s;
}

struct TokenCase {
  const char* name;
  const wchar_t* text;
  ParserSettings settings;
  std::vector<std::wstring> tokens;
};

TEST(StringParser, SplitsAsTheTableSays) {
  const ParserSettings cmd = CommandLineSettings();
  const ParserSettings collapseOff = With([](ParserSettings& s) { s.collapseSeparators = false; });
  const ParserSettings keepQuotes = With([](ParserSettings& s) { s.keepQuotes = true; });
  const ParserSettings emptyLast = With([](ParserSettings& s) { s.noEmptyLastToken = false; });
  const ParserSettings emptyLastNoCollapse = With([](ParserSettings& s) {
    s.noEmptyLastToken = false;
    s.collapseSeparators = false;
  });
  const ParserSettings backslash = With([](ParserSettings& s) { s.escape = L'\\'; });
  const ParserSettings commaNoQuote = With([](ParserSettings& s) {
    s.separator = L',';
    s.quote = 0;
  });
  const TokenCase cases[] = {
      {"empty text", L"", cmd, {}},
      {"two words", L"alpha beta", cmd, {L"alpha", L"beta"}},
      {"quoted path and title", L"\"C:\\Help Files\\page one.htm\" \"Quick help\"", cmd,
       {L"C:\\Help Files\\page one.htm", L"Quick help"}},
      {"unterminated quote runs to the end", L"\"one two", cmd, {L"one two"}},
      {"doubled quote inside quotes", L"\"x\"\"y\"", cmd, {L"x\"y"}},
      {"doubled quote then more quoted text", L"\"a\"\"b c\"", cmd, {L"a\"b", L"c"}},
      {"quotes inside a word are dropped", L"ab\"c d\"e", cmd, {L"abc de"}},
      {"empty quoted part", L"\"\" b", cmd, {L"", L"b"}},
      {"two blanks collapse", L"a  b", cmd, {L"a", L"b"}},
      {"trailing blanks add no token", L"a b   ", cmd, {L"a", L"b"}},
      {"leading blank gives an empty first token", L" a", cmd, {L"", L"a"}},
      {"leading blanks collapse into one empty token", L"   a", cmd, {L"", L"a"}},
      {"only blanks", L"   ", cmd, {L""}},
      {"collapse off: empty token between", L"a  b", collapseOff, {L"a", L"", L"b"}},
      {"collapse off: trailing blanks", L"a  ", collapseOff, {L"a", L""}},
      {"keep quotes", L"\"a b\" c", keepQuotes, {L"\"a b\"", L"c"}},
      {"keep quotes: doubled quote", L"\"x\"\"y\"", keepQuotes, {L"\"x\"y\""}},
      {"trailing empty token", L"a b ", emptyLast, {L"a", L"b", L""}},
      {"trailing empty token after collapsed run", L"a   ", emptyLast, {L"a", L""}},
      {"trailing empty tokens, collapse off", L"a  ", emptyLastNoCollapse, {L"a", L"", L""}},
      {"two backslashes before a quote", L"\\\\\"a b\"", backslash, {L"\\a b"}},
      {"one backslash before a quote", L"\\\"a b", backslash, {L"\"a", L"b"}},
      {"three backslashes before a quote", L"\\\\\\\"a", backslash, {L"\\\"a"}},
      {"backslashes not before a quote stay", L"a\\\\b c\\", backslash, {L"a\\\\b", L"c\\"}},
      {"no escape character: backslash is plain", L"\\\"a b\"", cmd, {L"\\a b"}},
      {"no quote character", L"\"a,b\",c", commaNoQuote, {L"\"a", L"b\"", L"c"}},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    CStringParser parser;
    EXPECT_EQ(parser.Parse(c.text, c.settings), static_cast<int>(c.tokens.size()));
    EXPECT_EQ(Tokens(parser), c.tokens);
    EXPECT_EQ(parser.Get(parser.Count()), nullptr);
  }
}

TEST(StringParser, NullTextAndReuse) {
  CStringParser parser;
  EXPECT_EQ(parser.Count(), 0);
  EXPECT_EQ(parser.Get(0), nullptr);
  EXPECT_EQ(parser.Parse(L"a b c", CommandLineSettings()), 3);
  EXPECT_EQ(parser.Parse(nullptr, CommandLineSettings()), 0);
  EXPECT_EQ(parser.Count(), 0);
  EXPECT_EQ(parser.Get(0), nullptr);
  EXPECT_EQ(parser.Parse(L"\"last one\"", CommandLineSettings()), 1);
  EXPECT_STREQ(parser.Get(0), L"last one");
  EXPECT_EQ(parser.Get(1), nullptr);
}

TEST(StringParser, SettingsAccessors) {
  const ParserSettings s = CommandLineSettings();
  EXPECT_EQ(s.Separator(), L' ');
  EXPECT_EQ(s.Quote(), L'"');
  EXPECT_EQ(s.Escape(), 0);
  EXPECT_TRUE(s.CollapseSeparators());
  EXPECT_TRUE(s.NoEmptyLastToken());
  EXPECT_FALSE(s.KeepQuotes());
  EXPECT_TRUE(s.IsQuote(L'"'));
  EXPECT_FALSE(s.IsEscape(0));  // no escape character: not even the terminator is one
  ParserSettings none;
  none.quote = 0;
  EXPECT_FALSE(none.IsQuote(0));
}

TEST(ProgramArguments, LeadingSwitchCharacterAndBlanksAreSkipped) {
  const struct {
    const wchar_t* tail;
    std::vector<std::wstring> tokens;
  } cases[] = {
      {L"/  \"page.htm\" \"Title\"", {L"page.htm", L"Title"}},
      {L"-\"page.htm\"", {L"page.htm"}},
      {L"\"page.htm\" \"Title\"", {L"page.htm", L"Title"}},
      {L"/", {}},
      {L"x/ y", {L"x/", L"y"}},
      {L"//a", {L"/a"}},
      {L"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.tail));
    CStringParser parser;
    EXPECT_EQ(ParseProgramArguments(c.tail, parser), static_cast<int>(c.tokens.size()));
    EXPECT_EQ(Tokens(parser), c.tokens);
  }
  CStringParser parser;
  EXPECT_EQ(ParseProgramArguments(nullptr, parser), 0);
}

class ProcessImageTest : public ::testing::Test {
 protected:
  std::wstring helper = zephtest::TestDir() + L"zephtestwin.exe";
};

TEST_F(ProcessImageTest, PathsOfRunningProcesses) {
  zephtest::ChildProcess child;
  ASSERT_TRUE(child.Start(helper, L"\"" + helper + L"\""));
  // A process's modules can be listed only once its loader has run.
  ASSERT_TRUE(zephtest::WaitFor([&] { return !tarvtools::GetProcessImagePath(child.Pid()).empty(); }));
  const std::wstring own = tarvtools::OwnImagePath();
  EXPECT_TRUE(tarvtools::SameImagePath(tarvtools::GetProcessImagePath(GetCurrentProcessId()), own));
  EXPECT_TRUE(tarvtools::SameImagePath(tarvtools::GetProcessImagePath(child.Pid()), helper));
  EXPECT_FALSE(tarvtools::SameImagePath(tarvtools::GetProcessImagePath(child.Pid()), own));

  zephtest::ChildProcess ended;
  ASSERT_TRUE(ended.Start(helper, L"\"" + helper + L"\""));
  const DWORD gone = ended.Pid();
  ended.Kill();  // waits for the end
  EXPECT_EQ(tarvtools::GetProcessImagePath(gone), L"");
}

TEST_F(ProcessImageTest, TheListGrowsUntilEveryProcessIsIn) {
  zephtest::ChildProcess child;
  ASSERT_TRUE(child.Start(helper, L"\"" + helper + L"\""));
  for (size_t first : {size_t{1}, size_t{2}, size_t{1024}}) {
    SCOPED_TRACE(first);
    const std::vector<DWORD> ids = tarvtools::ListProcessIds(first);
    EXPECT_GT(ids.size(), 2u);
    EXPECT_NE(std::find(ids.begin(), ids.end(), GetCurrentProcessId()), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), child.Pid()), ids.end());
  }
}

TEST(SameImagePath, IgnoresCaseAndNeverMatchesEmpty) {
  EXPECT_TRUE(tarvtools::SameImagePath(L"C:\\Tools\\TarvHelp.exe", L"c:\\tools\\TARVHELP.EXE"));
  EXPECT_FALSE(tarvtools::SameImagePath(L"C:\\Tools\\TarvHelp.exe", L"C:\\Other\\TarvHelp.exe"));
  EXPECT_FALSE(tarvtools::SameImagePath(L"", L""));
  EXPECT_FALSE(tarvtools::SameImagePath(L"C:\\a.exe", L""));
}

}  // namespace

namespace {

void First(ULONG, ULONG, ULONG, const wchar_t*) {}
void Second(ULONG, ULONG, ULONG, const wchar_t*) {}
using Callback = void (*)(ULONG, ULONG, ULONG, const wchar_t*);

}  // namespace

TEST(ListenerCallbacks, AppendCountGetAndRemove) {
  using namespace tarvtools;
  ListenerList<Callback> list;
  EXPECT_EQ(CountListenerCallbacks(list), 0);
  int data = 0;
  AddListenerCallback<Callback>(list, nullptr, &data);  // ignored
  AddListenerCallback<Callback>(list, First, &data);
  AddListenerCallback<Callback>(list, Second, nullptr);
  AddListenerCallback<Callback>(list, First, nullptr);
  EXPECT_EQ(CountListenerCallbacks(list), 3);
  Callback got = nullptr;
  void* callerData = nullptr;
  GetListenerCallback(list, 0, got, callerData);
  EXPECT_EQ(got, &First);
  EXPECT_EQ(callerData, &data);
  GetListenerCallback(list, 1, got, callerData);
  EXPECT_EQ(got, &Second);
  EXPECT_EQ(callerData, nullptr);
  // Beyond the end: no callback, the caller data untouched.
  void* untouched = &got;
  GetListenerCallback(list, 3, got, untouched);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(untouched, &got);
  // The first entry of a callback goes; one that is not there changes
  // nothing.
  EXPECT_TRUE(RemoveListenerCallback<Callback>(list, First));
  EXPECT_EQ(CountListenerCallbacks(list), 2);
  GetListenerCallback(list, 0, got, callerData);
  EXPECT_EQ(got, &Second);
  GetListenerCallback(list, 1, got, callerData);
  EXPECT_EQ(got, &First);
  EXPECT_EQ(list.Snapshot().size(), 2u);
  EXPECT_TRUE(RemoveListenerCallback<Callback>(list, Second));
  EXPECT_TRUE(RemoveListenerCallback<Callback>(list, First));
  EXPECT_FALSE(RemoveListenerCallback<Callback>(list, First));
  EXPECT_EQ(CountListenerCallbacks(list), 0);
}
