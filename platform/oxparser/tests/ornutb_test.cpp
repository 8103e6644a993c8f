// ornutb.dll's XML classes through the DLL: reading every accepted form,
// the exact bytes written, and files that must fail without harm.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileHolder.h"
#include "OXParser.h"
#include "TestSupport.h"

using zephtest::ReadFileBytes;
using zephtest::TempDir;

namespace {

// Callers derive their documents from the parser; the tests do the same.
class Document : public COXParser {
 public:
  // Counts calls of the override, not successes: it goes up before the base class runs, so a
  // failed parse is counted too.
  int parses = 0;
  // Hides nothing of the base behaviour: the result is passed on unchanged, so a Document can
  // stand wherever a COXParser is tested.
  BOOL ParseFile(const wchar_t* path) override {
    ++parses;
    return COXParser::ParseFile(path);
  }
};

// Builds file bytes with the byte-order mark in front. A wchar_t is one UTF-16 unit on Windows, so
// a character above U+FFFF arrives here already split into its surrogate pair and needs no extra
// step. U+00E9 becomes E9 00 in little-endian order and 00 E9 in big-endian order.
std::string Utf16(const std::wstring& text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (wchar_t c : text) {
    char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

// Lists the entries of a folder, subfolders included. The pattern is made by appending "*"
// directly, so dir must end in a separator. The order is whatever the file system gives, so
// callers should compare the count or test the names one by one.
std::vector<std::wstring> FileNames(const std::wstring& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
  // The failure value of this call is INVALID_HANDLE_VALUE, not null; a null test would let a
  // failed search go on with data unset.
  if (find == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already filled data with the first entry, so the body must run once before
  // FindNextFileW overwrites it.
  do {
    if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L"..")) names.push_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  // A search handle is closed by FindClose, not CloseHandle; left open, it can keep the folder
  // from being removed.
  FindClose(find);
  return names;
}

// An array rather than a pointer, so that sizeof gives its length; that count includes the closing
// zero, which a comparison with file bytes must take off.
const char kHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// A document in the written form: parsing it and writing it back must give
// the same bytes.
const char kCanonical[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<Source>\r\n"
    "  <GameList Kind=\"user\" Count=\"2\">\r\n"
    "    <Game Name=\"Caf\xC3\xA9 &amp; &lt;Co&gt; &quot;1&quot;\">\r\n"
    "      <ModuleName ModuleName=\"M1.EXE\"/>\r\n"
    "      <ModuleName ModuleName=\"M2.DLL\"/>\r\n"
    "    </Game>\r\n"
    "    <Game Name=\"B\"/>\r\n"
    "  </GameList>\r\n"
    "  <Note>two &amp; three <b>bold</b> &lt;end&gt;</Note>\r\n"
    "</Source>\r\n";

// GoogleTest makes a new fixture object for every test, so each test has its own TempDir and can
// reuse plain names such as in.xml and out.xml.
class OxParserTest : public ::testing::Test {
 protected:
  // Joins without adding a separator, so it relies on TempDir::Path() ending in one, as FileNames
  // does.
  std::wstring Path(const wchar_t* name) const { return dir_.Path() + name; }
  TempDir dir_;
};

// A file that another program has open all through the save cannot be
// replaced: the save is reported as not done and leaves the old file whole
// and no temporary file; once the reader has let go it lands.
TEST_F(OxParserTest, ASaveWhileAnotherProgramHoldsTheFileFailsWholeAndLandsAfter) {
  ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"in.xml"), kCanonical));
  ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"out.xml"), "<Old/>\r\n"));
  Document doc;
  ASSERT_TRUE(doc.ParseFile(Path(L"in.xml").c_str()));
  zephtest::FileHolder reader;
  // The target itself is held, not in.xml, so the save can build its complete text and still has
  // to fail when it comes to replacing the old file.
  ASSERT_TRUE(reader.Hold(Path(L"out.xml"), zephtest::kReaderSharing));
  EXPECT_FALSE(doc.WriteFile(Path(L"out.xml").c_str()));
  // Must come before the second WriteFile below, which is expected to replace the same target.
  reader.Release();
  EXPECT_EQ(ReadFileBytes(Path(L"out.xml")), "<Old/>\r\n");
  // The two names are in.xml and out.xml; a third would be the file written beside the target.
  EXPECT_EQ(FileNames(dir_.Path()).size(), 2u) << "a temporary file is left";
  // The same tree is saved again without a new parse, so this also shows that the failed save did
  // not change the document.
  EXPECT_TRUE(doc.WriteFile(Path(L"out.xml").c_str()));
  EXPECT_EQ(ReadFileBytes(Path(L"out.xml")), kCanonical);
  EXPECT_EQ(FileNames(dir_.Path()).size(), 2u);
}

TEST_F(OxParserTest, WrittenFormRoundTripsByteForByte) {
  ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"in.xml"), kCanonical));
  Document doc;
  ASSERT_TRUE(doc.ParseFile(Path(L"in.xml").c_str()));
  // One call from outside gives exactly one count, so the base ParseFile does not come back
  // through the virtual function.
  EXPECT_EQ(doc.parses, 1);
  ASSERT_TRUE(doc.WriteFile(Path(L"out.xml").c_str()));
  EXPECT_EQ(ReadFileBytes(Path(L"out.xml")), kCanonical);

  // The tree holds children and attributes in document order.
  COXParserElement* list = doc.Root()->FindElement(L"Source", 0)->FindElement(L"GameList", 0);
  // The 0 limits both searches to direct children, so this also proves the nesting: Source under
  // the root, GameList under Source.
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->NumAttributes(), 2);
  EXPECT_STREQ(list->Attribute(0)->GetName(), L"Kind");
  EXPECT_STREQ(list->Attribute(1)->GetStringValue(), L"2");
  // The list holds plain pointers into the tree of doc; they are good only as long as those
  // elements stay in it.
  COXParserElementList games;
  ASSERT_EQ(list->FindElements(L"Game", 0, games), 2);
  // The tree holds decoded characters: &amp;, &lt;, &gt; and &quot; in the file are single
  // characters here, and the writer has to escape them again.
  EXPECT_STREQ(games[0]->FindAttribute(L"Name")->GetStringValue(), L"Caf\u00e9 & <Co> \"1\"");
  EXPECT_STREQ(games[1]->FindAttribute(L"Name")->GetStringValue(), L"B");
  COXParserElementList modules;
  ASSERT_EQ(games[0]->FindElements(L"ModuleName", 0, modules), 2);
  EXPECT_STREQ(modules[0]->FindAttribute(L"ModuleName")->GetStringValue(), L"M1.EXE");
  EXPECT_STREQ(modules[1]->FindAttribute(L"ModuleName")->GetStringValue(), L"M2.DLL");

  COXParserElement* note = doc.Root()->FindElement(L"Note");  // deep by default
  ASSERT_NE(note, nullptr);
  // The b element splits the text, giving text, element, text. The word inside b is a child of b
  // and is not counted here.
  ASSERT_EQ(note->NumObjects(), 3);
  EXPECT_EQ(note->Object(0)->GetType(), COXParserObject::PLAIN_TEXT);
  // The blank at the end belongs to the text. Only text that is nothing but white space is
  // dropped, so trimming here would change the written bytes.
  EXPECT_STREQ(note->Object(0)->GetText(), L"two & three ");
  EXPECT_EQ(note->Object(1)->GetType(), COXParserObject::ELEMENT);
  EXPECT_STREQ(note->Object(2)->GetText(), L" <end>");
}

TEST_F(OxParserTest, OtherLayoutsAreWrittenInTheOneForm) {
  // Single quotes, LF or CR line ends, comments, instructions, a DOCTYPE,
  // CDATA and references all read into the same tree.
  const char* input =
      "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n"
      "<!DOCTYPE Source>\r<!-- the list -->\n<?app hint?>\n"
      "<Source><GameList Kind='user' Count=\"&#50;\"><!-- inside -->\n"
      "<Game Name='Caf&#xE9; &amp; &lt;Co> \"1\"'><ModuleName ModuleName=\"M1.EXE\"></ModuleName>\r\n"
      "<ModuleName\n ModuleName = 'M2.DLL' /></Game><Game Name=\"B\"></Game></GameList>"
      "<Note>two &#38; three <b><![CDATA[bold]]></b> <![CDATA[<end>]]></Note></Source>\n<!-- after -->\n";
  // The blank between </b> and the last CDATA section is the delicate spot. It has to be joined
  // with the CDATA text into " <end>" before the white-space rule is applied; dropped on its own,
  // it would be missing from the output and the comparison below would fail.
  ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"in.xml"), input));
  COXParser doc;
  ASSERT_TRUE(doc.ParseFile(Path(L"in.xml").c_str()));
  ASSERT_TRUE(doc.WriteFile(Path(L"out.xml").c_str()));
  // Comments, the app instruction and the DOCTYPE leave no trace, and Count="&#50;" comes back as
  // a plain "2".
  EXPECT_EQ(ReadFileBytes(Path(L"out.xml")), kCanonical);
}

TEST_F(OxParserTest, ReadsEveryEncodingWithItsMark) {
  // The three characters of the value take two, three and four bytes in UTF-8 (C3 A9, E2 82 AC, F0
  // 9F 98 80), and the last is a surrogate pair in UTF-16, so the decoder has to join two units
  // for it.
  const std::wstring text = L"<R A=\"\u00e9\u20ac\U0001F600\">x\u00e9</R>";
  const std::string expected = std::string(kHeader) + "<R A=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\">x\xC3\xA9</R>\r\n";
  const std::string utf8 = "<R A=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\">x\xC3\xA9</R>";
  // The bytes are kept as std::string because the UTF-16 cases contain zero bytes, which would cut
  // off a plain C string.
  const struct { const char* what; std::string bytes; } cases[] = {
      {"UTF-8 without mark", utf8},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-16 LE", Utf16(text, false)},
      {"UTF-16 BE", Utf16(text, true)},
      {"UTF-16 LE declared", Utf16(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + text, false)},
  };
  for (const auto& c : cases) {
    // Adds the name of the case to a failure message. A failing ASSERT leaves the whole test, so
    // the cases after it do not run.
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"in.xml"), c.bytes));
    COXParser doc;
    ASSERT_TRUE(doc.ParseFile(Path(L"in.xml").c_str()));
    EXPECT_STREQ(doc.Root()->FindElement(L"R", 0)->FindAttribute(L"A")->GetStringValue(), L"\u00e9\u20ac\U0001F600");
    ASSERT_TRUE(doc.WriteFile(Path(L"out.xml").c_str()));
    // The output is the same for every case: the encoding of the input, even a declared UTF-16, is
    // not remembered, and the new declaration says UTF-8.
    EXPECT_EQ(ReadFileBytes(Path(L"out.xml")), expected);
  }
}

TEST_F(OxParserTest, BuiltDocumentIsWrittenExactlyWithValuesEscaped) {
  COXParser doc;
  COXParserElement* source = doc.Root()->AddElement(L"Source");
  ASSERT_NE(source, nullptr);
  COXParserElement* list = source->AddElement(L"GameList");
  COXParserElement* game = list->AddElement(L"Game");
  ASSERT_NE(game->AddAttribute(L"Name", L"a&b<c>d\"e'f\tg\nh\ri"), nullptr);
  game->AddElement(L"ModuleName")->AddAttribute(L"ModuleName", L"X.EXE");
  // A second value for a present name replaces it in place.
  game->AddAttribute(L"Id", L"1");
  // Name was added before Id and must still be written before it; deleting and appending it again
  // would put Id first in the expected bytes.
  game->AddAttribute(L"Name", L"a&b<c>d\"e'f\tg\nh\ri");
  // The list owns the new object from here on. Being text, it also switches GameList to inline
  // writing, so the Game element before it gets no line or indent of its own.
  list->AddObject(new COXParserObject(COXParserObject::PLAIN_TEXT, L"t&<>\"\r"));
  EXPECT_EQ(doc.Root()->AddElement(L""), nullptr);
  EXPECT_EQ(game->AddAttribute(nullptr, L"v"), nullptr);

  ASSERT_TRUE(doc.WriteFile(Path(L"out.xml").c_str()));
  // Tab, LF and CR have to be references in a value because an XML reader turns the literal
  // characters into blanks. The apostrophe can stay, as values stand in double quotes. In text the
  // double quote stays too, but CR still needs &#13;, since a reader would make a line feed of it.
  const std::string expected = std::string(kHeader) +
      "<Source>\r\n"
      "  <GameList><Game Name=\"a&amp;b&lt;c&gt;d&quot;e'f&#9;g&#10;h&#13;i\" Id=\"1\">"
      "<ModuleName ModuleName=\"X.EXE\"/></Game>t&amp;&lt;&gt;\"&#13;</GameList>\r\n"
      "</Source>\r\n";
  EXPECT_EQ(ReadFileBytes(Path(L"out.xml")), expected);

  // The escaped values read back as they were set.
  COXParser back;
  ASSERT_TRUE(back.ParseFile(Path(L"out.xml").c_str()));
  COXParserElement* readGame = back.Root()->FindElement(L"Game");
  ASSERT_NE(readGame, nullptr);
  EXPECT_STREQ(readGame->FindAttribute(L"Name")->GetStringValue(), L"a&b<c>d\"e'f\tg\nh\ri");
  // Index 0 is the Game element, so the text that followed it is at index 1.
  EXPECT_STREQ(back.Root()->FindElement(L"GameList")->Object(1)->GetText(), L"t&<>\"\r");

  // An empty element list under the wrapper.
  COXParser empty;
  empty.Root()->AddElement(L"Source")->AddElement(L"GameList");
  ASSERT_TRUE(empty.WriteFile(Path(L"empty.xml").c_str()));
  EXPECT_EQ(ReadFileBytes(Path(L"empty.xml")), std::string(kHeader) + "<Source>\r\n  <GameList/>\r\n</Source>\r\n");
}

TEST_F(OxParserTest, FindsChildrenOrDescendantsInOrder) {
  // The second B lies inside the first, so a search of direct children gives 1 and 3, while a deep
  // search gives 1, 2 and 3.
  ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"in.xml"), "<A><B n='1'><B n='2'/></B><C/><B n='3'/></A>"));
  COXParser doc;
  ASSERT_TRUE(doc.ParseFile(Path(L"in.xml").c_str()));
  COXParserElement* a = doc.Root()->FindElement(L"A", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(doc.Root()->FindElement(L"C", 0), nullptr);  // not a child of the root
  EXPECT_NE(doc.Root()->FindElement(L"C", 1), nullptr);
  COXParserElementList found{a};  // emptied first
  ASSERT_EQ(a->FindElements(L"B", 0, found), 2);
  EXPECT_STREQ(found[0]->FindAttribute(L"n")->GetStringValue(), L"1");
  EXPECT_STREQ(found[1]->FindAttribute(L"n")->GetStringValue(), L"3");
  // Document order means a match comes before its own descendants, and those before its next
  // sibling. The nested B is therefore at index 1; a search level by level would have put number 3
  // there.
  ASSERT_EQ(a->FindElements(L"B", 1, found), 3);
  EXPECT_STREQ(found[1]->FindAttribute(L"n")->GetStringValue(), L"2");
  EXPECT_EQ(a->FindElements(L"b", 1, found), 0);  // names are exact
  EXPECT_EQ(a->FindAttribute(L"n"), nullptr);
  EXPECT_EQ(found[0]->GetParent(), a);
  // A has three children, B, C and B, so 3 is the first index past the end.
  EXPECT_EQ(a->Object(3), nullptr);
  EXPECT_EQ(a->Object(-1), nullptr);
}

TEST_F(OxParserTest, MalformedFileFailsWholeAndKeepsTheDocument) {
  // These 1100 nested elements are well formed, with matching end tags, so only a limit on depth
  // can refuse them.
  std::string deep;
  for (int i = 0; i < 1100; ++i) deep += "<D>";
  for (int i = 0; i < 1100; ++i) deep += "</D>";
  // Cases with zero bytes pass an explicit length, or the string would end after its first "<".
  // The lengths count bytes: 8 is four units without a mark; 11 is the mark, four units and one
  // stray byte; 18 is the mark, three units, the lone D800 and four more units. Among the UTF-8
  // cases, C3 28 is a lead byte without its continuation, and C0 AF spells "/" in two bytes where
  // one is required.
  const struct { const char* what; std::string bytes; } cases[] = {
      {"empty", ""},
      {"only a declaration", "<?xml version=\"1.0\"?>"},
      {"truncated", "<Source><GameList><Game Name=\"A\"><ModuleName ModuleName=\"M1\"/></Ga"},
      {"unclosed", "<Source><GameList>"},
      {"wrong end tag", "<A><B></A></B>"},
      {"unknown entity", "<A v=\"&nbsp;\"/>"},
      {"reference to NUL", "<A>&#0;</A>"},
      {"reference past Unicode", "<A>&#x110000;</A>"},
      {"reference to a surrogate", "<A>&#xD800;</A>"},
      {"bare ampersand", "<A>a & b</A>"},
      {"invalid UTF-8", "<A v=\"\xC3\x28\"/>"},
      {"overlong UTF-8", "<A v=\"\xC0\xAF\"/>"},
      {"control character", "<A>\x01</A>"},
      {"UTF-16 without mark", std::string("<\0A\0/\0>\0", 8)},
      {"odd UTF-16", std::string("\xFF\xFE<\0A\0/\0>\0X", 11)},
      {"lone UTF-16 surrogate", std::string("\xFF\xFE<\0A\0>\0\x00\xD8<\0/\0A\0>\0", 18)},
      {"two top elements", "<A/><B/>"},
      {"text only", "hello"},
      {"text after the element", "<A/>tail"},
      {"text before the element", "x<A/>"},
      {"CDATA only", "<![CDATA[x]]>"},
      {"duplicate attribute", "<A v=\"1\" v=\"2\"/>"},
      {"unquoted attribute", "<A v=1/>"},
      {"attributes run together", "<A v=\"1\"w=\"2\"/>"},
      {"less-than in value", "<A v=\"<\"/>"},
      {"unclosed comment", "<A/><!-- open"},
      {"double dash in comment", "<A/><!-- a -- b -->"},
      {"foreign encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><A/>"},
      {"declaration not first", "<A/><?xml version=\"1.0\"?>"},
      {"internal subset", "<!DOCTYPE A [<!ENTITY e \"x\">]><A>&e;</A>"},
      {"end of CDATA in text", "<A>]]></A>"},
      {"too deep", deep},
  };
  ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"good.xml"), kCanonical));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new document for each case, filled from the good file first, so that a partial change by
    // the bad file would show in what is written.
    Document doc;
    ASSERT_TRUE(doc.ParseFile(Path(L"good.xml").c_str()));
    ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"bad.xml"), c.bytes));
    EXPECT_FALSE(doc.ParseFile(Path(L"bad.xml").c_str()));
    // Nothing of the bad file got in; the document is the one read before.
    ASSERT_TRUE(doc.WriteFile(Path(L"out.xml").c_str()));
    // Comparing the written bytes checks names, attributes, text and order at once, without
    // walking the tree.
    EXPECT_EQ(ReadFileBytes(Path(L"out.xml")), kCanonical);
  }
  COXParser doc;
  EXPECT_FALSE(doc.ParseFile(Path(L"missing.xml").c_str()));
  EXPECT_FALSE(doc.ParseFile(nullptr));
  // A parser that has never read anything still has a root, so Root() can be used after a failed
  // first parse.
  EXPECT_EQ(doc.Root()->NumObjects(), 0);
}

TEST_F(OxParserTest, FailedWriteLeavesTargetUnchanged) {
  ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"target.xml"), "previous"));
  // Adds one top element with one attribute; called twice on the same parser it gives two top
  // elements. The name must not be empty, because AddElement then answers null and the chained
  // call would go through it.
  auto build = [](COXParser& doc, const wchar_t* name, const wchar_t* value) {
    doc.Root()->AddElement(name)->AddAttribute(L"A", value);
  };
  COXParser none, two, badName, badValue, badText, lone;
  build(two, L"A", L"1");
  build(two, L"B", L"2");
  // A name may not begin with a digit, yet AddElement takes it; names are checked in full only
  // when the document is written.
  build(badName, L"1st", L"v");
  // XML 1.0 does not allow U+0007 even as a character reference, so escaping cannot help and the
  // write has to fail.
  build(badValue, L"A", L"bell\x07");
  // The hex escape ends at x, which is no hex digit: the value is the single unit D800 followed by
  // the letter x, half a surrogate pair.
  build(lone, L"A", L"\xD800x");
  badText.Root()->AddElement(L"A")->AddObject(new COXParserObject(COXParserObject::PLAIN_TEXT, L"\x01"));
  // Pointers, because a COXParser cannot be copied.
  const struct { const char* what; COXParser* doc; } cases[] = {
      {"empty document", &none}, {"two top elements", &two}, {"invalid name", &badName},
      {"control character in a value", &badValue}, {"control character in text", &badText},
      {"lone surrogate", &lone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.doc->WriteFile(Path(L"target.xml").c_str()));
    EXPECT_EQ(ReadFileBytes(Path(L"target.xml")), "previous");
  }
  // A folder that does not exist, and a target that is a folder.
  COXParser good;
  // This document can be written, so the failures that follow come from the path alone.
  build(good, L"A", L"1");
  EXPECT_FALSE(good.WriteFile(Path(L"no\\such\\target.xml").c_str()));
  CreateDirectoryW(Path(L"folder.xml").c_str(), nullptr);
  EXPECT_FALSE(good.WriteFile(Path(L"folder.xml").c_str()));
  EXPECT_FALSE(good.WriteFile(L""));
  // No temporary file stays behind, failed or not.
  ASSERT_TRUE(good.WriteFile(Path(L"target.xml").c_str()));
  EXPECT_EQ(ReadFileBytes(Path(L"target.xml")), std::string(kHeader) + "<A A=\"1\"/>\r\n");
  std::vector<std::wstring> names = FileNames(dir_.Path());
  // The two names are target.xml and folder.xml. All the failed writes above that could leave
  // something in this folder are covered by this one count.
  EXPECT_EQ(names.size(), 2u);
  for (const auto& n : names) EXPECT_TRUE(n == L"target.xml" || n == L"folder.xml") << zephtest::Narrow(n);
}

TEST_F(OxParserTest, ClearAndAddObjectToElement) {
  ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"in.xml"), kCanonical));
  COXParser doc;
  ASSERT_TRUE(doc.ParseFile(Path(L"in.xml").c_str()));
  // Clear empties the document but leaves a usable root, to which the new top element is added
  // below.
  doc.Clear();
  EXPECT_EQ(doc.Root()->NumObjects(), 0);
  // Made with new because the tree takes it over once the call below answers true; after that the
  // test must not delete it.
  auto* source = new COXParserElement(L"Source");
  ASSERT_TRUE(doc.AddObjectToElement(source));
  EXPECT_EQ(source->GetParent(), doc.Root());
  EXPECT_FALSE(doc.AddObjectToElement(source, source));  // has a parent already
  EXPECT_FALSE(doc.AddObjectToElement(nullptr));
  // The root has no parent, so the rule about parents does not catch this one; it is refused
  // because it stands above source.
  EXPECT_FALSE(doc.AddObjectToElement(doc.Root(), source));  // would be a cycle
  ASSERT_TRUE(doc.AddObjectToElement(new COXParserElement(L"GameList"), source));
  ASSERT_TRUE(doc.WriteFile(Path(L"out.xml").c_str()));
  EXPECT_EQ(ReadFileBytes(Path(L"out.xml")), std::string(kHeader) + "<Source>\r\n  <GameList/>\r\n</Source>\r\n");
}

TEST_F(OxParserTest, InsertPlacesBeforeTheIndexAndAppendsPastTheEnd) {
  COXParser doc;
  auto* source = new COXParserElement(L"Source");
  ASSERT_TRUE(doc.AddObjectToElement(source));
  ASSERT_TRUE(source->AddElement(L"Devices"));
  // The order grows step by step: Devices; UserOptions, Devices; UserOptions, Apps, Devices. Index
  // 7 is past those three, so Tail goes last, and -1 puts the text after Tail.
  ASSERT_TRUE(source->InsertElement(0, L"UserOptions"));
  ASSERT_TRUE(source->InsertElement(1, L"Apps"));
  ASSERT_TRUE(source->InsertElement(7, L"Tail"));
  ASSERT_TRUE(source->InsertObject(-1, new COXParserObject(COXParserObject::PLAIN_TEXT, L"end")));
  EXPECT_FALSE(source->InsertElement(0, L""));
  // A refused object is not taken over; source stays where it was, owned by the root.
  EXPECT_FALSE(source->InsertObject(0, source));
  ASSERT_TRUE(doc.WriteFile(Path(L"out.xml").c_str()));
  // The text child makes the whole content of Source inline, which is why the four elements stand
  // on one line without indents.
  EXPECT_EQ(ReadFileBytes(Path(L"out.xml")), std::string(kHeader) +
                                                 "<Source><UserOptions/><Apps/><Devices/><Tail/>end</Source>\r\n");
}

// A declaration of its own at the root: written in its place, in the
// encoding it names, characters that encoding lacks as references; read back
// whole by the encoding the file declares.
TEST_F(OxParserTest, ADeclaredWindows1252IsWrittenAndReadInThatEncoding) {
  COXParser doc;
  // Added before the Source element because children of the root are written in order and a
  // declaration counts only in first place.
  ASSERT_TRUE(doc.AddObjectToElement(new COXParserObject(COXParserObject::PROCESSING_INSTRUCTION,
                                                         L"xml version=\"1.0\" encoding=\"windows-1252\"")));
  COXParserElement* device = doc.Root()->AddElement(L"Source")->AddElement(L"Device");
  // A mix of cases for windows-1252: U+00E9, U+20AC and U+0178 have a byte of their own, U+0100
  // and U+1F600 have none, U+0081 is a control character, and & needs escaping in any encoding.
  const wchar_t kName[] = L"Caf\u00e9 \u20ac\u0178 \u0100\U0001F600 \u0081&";
  device->AddAttribute(L"DisplayName", kName);
  device->AddObject(new COXParserObject(COXParserObject::PLAIN_TEXT, L"\u00fc\u2122\u03a9"));
  ASSERT_TRUE(doc.WriteFile(Path(L"out.xml").c_str()));
  // U+0178 is the single byte 9F, while U+0100 becomes &#256;. U+1F600 is one reference,
  // &#128512;, so the writer must join the surrogate pair before it writes the number. U+0081 is
  // written as &#129; although the reader also accepts the raw byte 81.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n"
      "<Source>\r\n"
      "  <Device DisplayName=\"Caf\xE9 \x80\x9F &#256;&#128512; &#129;&amp;\">\xFC\x99&#937;</Device>\r\n"
      "</Source>\r\n";
  EXPECT_EQ(ReadFileBytes(Path(L"out.xml")), expected);

  COXParser back;
  ASSERT_TRUE(back.ParseFile(Path(L"out.xml").c_str()));
  COXParserElement* read = back.Root()->FindElement(L"Device");
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->FindAttribute(L"DisplayName")->GetStringValue(), kName);
  EXPECT_STREQ(read->Object(0)->GetText(), L"\u00fc\u2122\u03a9");
  // Without a declaration of its own the reader writes UTF-8 again.
  ASSERT_TRUE(back.WriteFile(Path(L"again.xml").c_str()));
  // The declaration is skipped in reading and is not in the tree of back, so the default one is
  // written. The - 1 leaves out the closing zero of kHeader.
  EXPECT_EQ(ReadFileBytes(Path(L"again.xml")).substr(0, sizeof kHeader - 1), kHeader);

  // Bytes above 0x7F read by the declared code page; declared in a file
  // that has a mark, they would be misread.
  ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"in.xml"),
                                       "<?xml version='1.0' encoding='Windows-1252'?><A v=\"\x80\xE9\x81\"/>"));
  // The capital W shows that the encoding name is matched without regard to case.
  ASSERT_TRUE(back.ParseFile(Path(L"in.xml").c_str()));
  EXPECT_STREQ(back.Root()->FindElement(L"A")->FindAttribute(L"v")->GetStringValue(), L"\u20ac\u00e9\u0081");
  ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"in.xml"),
                                       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1252\"?><A/>"));
  // The mark says UTF-8 and the declaration says otherwise; the file is refused rather than one of
  // them being preferred.
  EXPECT_FALSE(back.ParseFile(Path(L"in.xml").c_str()));

  // What cannot be written: a name the encoding lacks, a declaration of
  // another encoding or not first, an instruction after the element.
  ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"target.xml"), "previous"));
  // Appends any instruction to the root, declaration or not. Nothing is checked at this point; the
  // rules on place and content apply when the document is written.
  auto declared = [](COXParser& d, const wchar_t* declaration) {
    d.AddObjectToElement(new COXParserObject(COXParserObject::PROCESSING_INSTRUCTION, declaration));
  };
  COXParser badName, foreign, late, after, closing;
  declared(badName, L"xml version=\"1.0\" encoding=\"windows-1252\"");
  // U+0100 is fine in an XML name, but windows-1252 has no byte for it, and a reference is not
  // allowed inside a name.
  badName.Root()->AddElement(L"\u0100");
  declared(foreign, L"xml version=\"1.0\" encoding=\"ISO-8859-2\"");
  foreign.Root()->AddElement(L"A");
  declared(late, L"style x");
  // The same kind of declaration would be accepted in first place; here another instruction stands
  // before it.
  declared(late, L"xml version=\"1.0\"");
  late.Root()->AddElement(L"A");
  after.Root()->AddElement(L"A");
  declared(after, L"xml version=\"1.0\"");
  // Written out, the "?>" inside the text would end the instruction early and leave "b?>" as stray
  // text before the element.
  declared(closing, L"style a?>b");
  closing.Root()->AddElement(L"A");
  for (COXParser* bad : {&badName, &foreign, &late, &after, &closing}) {
    EXPECT_FALSE(bad->WriteFile(Path(L"target.xml").c_str()));
    EXPECT_EQ(ReadFileBytes(Path(L"target.xml")), "previous");
  }
  // An instruction that is not a declaration goes before the element,
  // after the usual declaration.
  COXParser styled;
  declared(styled, L"style sheet");
  styled.Root()->AddElement(L"A");
  ASSERT_TRUE(styled.WriteFile(Path(L"styled.xml").c_str()));
  // The style instruction does not replace the default declaration, because its target is not
  // "xml"; both are written, each on its own line.
  EXPECT_EQ(ReadFileBytes(Path(L"styled.xml")), std::string(kHeader) + "<?style sheet?>\r\n<A/>\r\n");
}

}  // namespace
