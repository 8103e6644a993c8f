// Customisation files as the libraries read them: which files are taken,
// texts under identifiers, elements found anywhere.
#include <gtest/gtest.h>

#include <fstream>

#include "OrnXML.h"
#include "TestSupport.h"

namespace {

// The tests lean on document order here: IDS_TITLE is defined twice, and handlersets stands once
// deep inside Pages and once later at a shallower level. The literal opens straight with the
// declaration because the reader takes one at the very start of the text and nowhere else.
const char kFile[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Customization>
  <Strings>
    <String Id="IDS_TITLE">Title text</String>
    <String Id="IDS_EMPTY"/>
    <string id="IDS_TITLE">second definition</string>
  </Strings>
  <Pages><Page><HandlerSets Marker="deep"/></Page></Pages>
  <handlersets Marker="later"/>
  <String Id="IDS_LATE">Late text</String>
</Customization>
)";

class OrnXMLTest : public ::testing::Test {
 protected:
  std::wstring Write(const char* name, const std::string& content) {
    const std::wstring path = temp_.Path() + zephtest::Widen(name);
    // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
    // closed before a parser opens it. Binary mode keeps the LF line ends as written.
    std::ofstream(path.c_str(), std::ios::binary) << content;
    return path;
  }
  zephtest::TempDir temp_;
};

TEST_F(OrnXMLTest, FileIsTakenOnlyWhenReadable) {
  ornxml::CXMLParser parser;
  EXPECT_FALSE(parser.SetCustomizationFile((temp_.Path() + L"missing.xml").c_str(), nullptr));
  EXPECT_FALSE(parser.SetCustomizationFile(Write("bad.xml", "<a><b></a>").c_str(), nullptr));
  // The text opens "a" before it goes wrong at "</a>", so finding nothing shows that no partial
  // tree is kept.
  EXPECT_EQ(parser.FindElement(L"a", nullptr, nullptr, nullptr), nullptr);
  EXPECT_FALSE(parser.SetCustomizationFile(nullptr, nullptr));

  const std::wstring good = Write("good.xml", kFile);
  EXPECT_TRUE(parser.SetCustomizationFile(good.c_str(), nullptr));
  EXPECT_STREQ(parser.GetCustomizationFile(), good.c_str());
  EXPECT_STREQ(parser.LoadStringW(L"IDS_TITLE"), L"Title text");
  // A malformed file afterwards empties the parser.
  EXPECT_FALSE(parser.SetCustomizationFile(Write("bad2.xml", "<x>").c_str(), nullptr));
  EXPECT_STREQ(parser.LoadStringW(L"IDS_TITLE"), L"IDS_TITLE");
}

TEST_F(OrnXMLTest, TextsUnderIdentifiers) {
  ornxml::CXMLParser parser;
  ASSERT_TRUE(parser.SetCustomizationFile(Write("texts.xml", kFile).c_str(), nullptr));
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"IDS_TITLE", L"Title text"},  // the first definition counts
      {L"IDS_EMPTY", L""},
      {L"IDS_LATE", L"Late text"},
      {L"ids_title", L"ids_title"},  // identifiers are exact
      {L"IDS_UNKNOWN", L"IDS_UNKNOWN"},
      {L"plain value", L"plain value"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_STREQ(parser.LoadStringW(c.in), c.out) << zephtest::Narrow(c.in);
  // Null gives an empty text, not a null pointer.
  EXPECT_STREQ(parser.LoadStringW(nullptr), L"");

  // Texts stay valid while the parser lives, also across a fresh read.
  const wchar_t* kept = parser.LoadStringW(L"IDS_TITLE");
  std::wstring caller = L"caller's";
  // An unknown text comes back unchanged, but from storage of the parser: the caller's buffer is
  // overwritten next and the echo must not follow it.
  const wchar_t* echoed = parser.LoadStringW(caller.c_str());
  caller.assign(L"overwritten");
  ASSERT_TRUE(parser.ParseCustomizations());
  EXPECT_STREQ(kept, L"Title text");
  EXPECT_STREQ(echoed, L"caller's");
}

TEST_F(OrnXMLTest, ElementsAnywhereWithoutCase) {
  ornxml::CXMLParser parser;
  ASSERT_TRUE(parser.SetCustomizationFile(Write("find.xml", kFile).c_str(), nullptr));
  // "deep" is the expected match because the search goes down into each element before its next
  // sibling; a search level by level would meet "later" first.
  COXParserElement* found = parser.FindElement(L"HANDLERSETS", nullptr, nullptr, nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->FindAttribute(L"Marker")->GetStringValue(), L"deep");
  EXPECT_EQ(parser.FindElement(L"Nowhere", nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(parser.FindElement(L"", nullptr, nullptr, nullptr), nullptr);
}

TEST(XMLDialogTest, BackgroundIsOneSettingPerProcess) {
  EXPECT_EQ(ornxml::CXMLDialog::GetBackgroundColor(), 0x02FFFFFFu);
  ornxml::CXMLDialog::SetBackgroundColor(RGB(1, 2, 3));
  EXPECT_EQ(ornxml::CXMLDialog::GetBackgroundColor(), static_cast<COLORREF>(RGB(1, 2, 3)));
  // Stripping the top byte of 0x02FFFFFF leaves 0x00FFFFFF, which is RGB(255, 255, 255).
  ornxml::CXMLDialog::SetClassBackgroundColor(0x02FFFFFF);
  EXPECT_EQ(ornxml::CXMLDialog::GetBackgroundColor(), static_cast<COLORREF>(RGB(255, 255, 255)));
  // The setting outlives the test, and the first check above expects the default, so it is put
  // back.
  ornxml::CXMLDialog::SetBackgroundColor(0x02FFFFFF);
}

}  // namespace
