// The editor strings by identifier and the default macro file, over files.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "EditorStrings.h"
#include "TestSupport.h"

using zephtest::ReadFileBytes;
using zephtest::TempDir;
using zephtest::WriteFileBytes;

namespace {

TEST(EditorStrings, FirstAttributeNamesTheTextAndTheFirstMatchWins) {
  TempDir dir;
  const std::wstring path = dir.Path() + L"editor_strings.xml";
  ASSERT_TRUE(WriteFileBytes(path,
                             "<any>\n<strings><string other=\"x\" ID_RECORD=\"late\"/><string IDSAVE=\"Save\" x=\"1\"/>"
                             "<string IDSAVE=\"Second\"/></strings>\n<strings><string IDSAVE=\"Third\"/>"
                             "<string APPLICATION_NAME=\"Macro &amp; Co \xC3\xA9\"/></strings>"
                             "<string STR_NEW_MACRO=\"outside\"/></any>"));
  tarvmacro::EditorStrings strings;
  ASSERT_TRUE(strings.Load(path));
  struct Case {
    const wchar_t* id;
    const wchar_t* text;  // what a lookup leaves in "before"
  } cases[] = {
      {L"IDSAVE", L"Save"},
      {L"APPLICATION_NAME", L"Macro & Co \xE9"},
      {L"ID_RECORD", L"before"},      // not the first attribute
      {L"STR_NEW_MACRO", L"before"},  // not inside a strings element
      {L"idsave", L"before"},         // case-sensitive
  };
  for (const Case& c : cases) {
    std::wstring text = L"before";
    EXPECT_EQ(strings.Lookup(c.id, text), std::wstring(c.text) != L"before") << zephtest::Narrow(c.id);
    EXPECT_EQ(text, c.text) << zephtest::Narrow(c.id);
  }
  ASSERT_TRUE(WriteFileBytes(path, "<any><strings><string IDSAVE=\"x\"></strings></any>"));
  EXPECT_FALSE(strings.Load(path));
  std::wstring text = L"kept";
  EXPECT_FALSE(strings.Lookup(L"IDSAVE", text));
  EXPECT_EQ(text, L"kept");
}

TEST(EditorStrings, DefaultMacroFileHasOneMacroWithAFreshIdentifier) {
  TempDir dir;
  const std::wstring path = dir.Path() + L"Macros.xml";
  ASSERT_TRUE(tarvmacro::WriteDefaultMacroFile(path, L"New <Macro>"));
  const std::string first = ReadFileBytes(path);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(first, m,
                               std::regex("<macros>\r\n<macro name=\"New &lt;Macro&gt;\" guid=\"(\\{[0-9A-F]{8}-[0-9A-F]{4}-"
                                          "[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\})\" singlekeystroke=\"0\"/>\r\n</macros>\r\n")))
      << first;
  ASSERT_TRUE(tarvmacro::WriteDefaultMacroFile(path, L"New <Macro>"));
  EXPECT_EQ(ReadFileBytes(path).find(m[1].str()), std::string::npos) << "a new identifier each time";
}

}  // namespace
