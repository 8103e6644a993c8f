// "Macros.xml" through the editor's document: loading and recovery, the
// rows it shows, and each edit as the bytes it saves.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "MacroDocument.h"
#include "TestSupport.h"

using tarvmacro::EventRow;
using tarvmacro::MacroDocument;
using zephtest::ReadFileBytes;
using zephtest::TempDir;
using zephtest::WriteFileBytes;

namespace {

// Generated GUIDs differ on each run, so the tests check only their form: braces and 8-4-4-4-12
// upper-case hexadecimal digits. A lower-case digit fails the match.
const char kGuidPattern[] = "\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}";

// GoogleTest builds a new fixture for each test, so every case has a temporary folder and strings
// file of its own. A test calls Open, then Load on the document it gets, then makes its edits and
// compares what Saved returns.
class MacroDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These four strings are the texts the mouse and wheel rows must show. Key and delay rows get
    // theirs without an entry here.
    ASSERT_TRUE(WriteFileBytes(dir_.Path() + L"editor_strings.xml",
                               "<r><strings><string MOUSEBUTTON_1_DOWN=\"Left down\"/><string MOUSEBUTTON_1_UP=\"Left up\"/>"
                               "<string WHEELFORWARD=\"Wheel forward\"/><string WHEELBACKWARD=\"Wheel backward\"/>"
                               "</strings></r>"));
    ASSERT_TRUE(strings_.Load(dir_.Path() + L"editor_strings.xml"));
  }
  std::wstring Path() const { return dir_.Path() + L"Macros.xml"; }
  // Writes the content as "Macros.xml" and returns a document on it that is not loaded yet, so
  // that the test can check the result of Load itself. A second call in the same test overwrites
  // the first one's file.
  MacroDocument Open(const std::string& content) {
    EXPECT_TRUE(WriteFileBytes(Path(), content));
    return MacroDocument(Path(), dir_.Path(), L"New Macro");
  }
  // Saves beside "Macros.xml", not over it, so whatever a test finds in "Macros.xml" was written
  // by Open or by the document on its own.
  std::string Saved(const MacroDocument& doc) {
    doc.Save(dir_.Path() + L"saved.xml");
    return ReadFileBytes(dir_.Path() + L"saved.xml");
  }

  TempDir dir_;
  tarvmacro::EditorStrings strings_;
};

TEST_F(MacroDocumentTest, BrokenOrMissingFilesAreReplacedByTheDefault) {
  for (const char* broken : {"<macros><macro></macros>", "", "\xFF\xFE<\x00m\x00/\x00>\x00"}) {
    MacroDocument doc = Open(broken);
    // Replacing a broken file counts as success: the result is Loaded, and the default is already
    // on disk without a call of Save.
    ASSERT_EQ(doc.Load(), MacroDocument::LoadResult::Loaded);
    EXPECT_TRUE(std::regex_match(ReadFileBytes(Path()),
                                 std::regex(std::string("<macros>\r\n<macro name=\"New Macro\" guid=\"") + kGuidPattern +
                                            "\" singlekeystroke=\"0\"/>\r\n</macros>\r\n")));
    EXPECT_EQ(GetFileAttributesW((dir_.Path() + L"tmp.xml").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(doc.MacroNames(), std::vector<std::wstring>{L"New Macro"});
  }
  // The two failures differ by the folder argument: an empty one gives NoFolder, one that does not
  // exist gives NotLoaded.
  MacroDocument noFolder(dir_.Path() + L"missing\\Macros.xml", L"", L"New Macro");
  EXPECT_EQ(noFolder.Load(), MacroDocument::LoadResult::NoFolder);
  MacroDocument badFolder(dir_.Path() + L"missing\\Macros.xml", dir_.Path() + L"missing\\", L"New Macro");
  EXPECT_EQ(badFolder.Load(), MacroDocument::LoadResult::NotLoaded);
  EXPECT_TRUE(badFolder.MacroNames().empty());
  badFolder.AddMacro(1, L"x", false);  // does nothing without a document
}

TEST_F(MacroDocumentTest, RowsByTypeAndTheRootNameKept) {
  // Eight events give seven rows, as the type "odd" has none. A delay's text is shown unparsed
  // ("abc ms"), a wheel delta of 0 counts as forward, and the last key is shown by its make code
  // in hexadecimal, where "x" reads as 0.
  MacroDocument doc = Open(
      "<store>\n<macro name=\"M\" guid=\"{G}\" singlekeystroke=\"true\">"
      "<event type=\"keydown\" makecode=\"30\" vkey=\"65\" flags=\"0\"/><event type=\"delay\" delay=\"abc\"/>"
      "<event type=\"odd\"/><event type=\"mousedown\" mousebutton=\"1\"/><event type=\"mouseup\" mousebutton=\"2\"/>"
      "<event type=\"mousewheel\" delta=\"0\"/><event type=\"mousewheel\" delta=\"-3\"/>"
      "<event type=\"keyup\" makecode=\"x\" vkey=\"173\" flags=\"0\"/></macro>\n"
      "<macro name=\"S\" guid=\"{H}\" singlekeystroke=\"1\"/><macro name=\"T\" singlekeystroke=\"01\"/></store>");
  ASSERT_EQ(doc.Load(), MacroDocument::LoadResult::Loaded);
  EXPECT_EQ(doc.MacroNames(), (std::vector<std::wstring>{L"M", L"S", L"T"}));
  // Just the exact text "1" means a single keystroke; "true" and "01" do not.
  EXPECT_FALSE(doc.IsSingleKeystroke(0));
  EXPECT_TRUE(doc.IsSingleKeystroke(1));
  EXPECT_FALSE(doc.IsSingleKeystroke(2));
  std::vector<EventRow> rows = doc.Events(0, strings_);
  std::vector<std::pair<int, std::wstring>> got;
  for (const EventRow& r : rows) got.emplace_back(r.image, r.text);
  EXPECT_EQ(got, (std::vector<std::pair<int, std::wstring>>{{0, L"A"},
                                                            {5, L"abc ms"},
                                                            {2, L"Left down"},
                                                            {3, L"Left up"},
                                                            {4, L"Wheel forward"},
                                                            {4, L"Wheel backward"},
                                                            {1, L"0X0"}}));
  // Nine characters are "<store>" and a CR LF: the root keeps its name, while the bare line feed
  // of the input is not kept.
  EXPECT_EQ(Saved(doc).substr(0, 9), "<store>\r\n");
  // Row 2 is the mouse-down: the unknown event keeps its place before it.
  doc.DeleteEvent(0, 2);
  std::string saved = Saved(doc);
  EXPECT_NE(saved.find("<event type=\"odd\"/>\r\n<event type=\"mouseup\""), std::string::npos) << saved;
}

TEST_F(MacroDocumentTest, EditsAsTheBytesSaved) {
  MacroDocument doc = Open("<macros><macro name=\"A\" guid=\"{A}\" singlekeystroke=\"0\"/></macros>");
  ASSERT_EQ(doc.Load(), MacroDocument::LoadResult::Loaded);
  doc.AddMacro(1, L"B", true);
  EXPECT_TRUE(doc.MacroNameExists(L"B"));
  EXPECT_FALSE(doc.MacroNameExists(L"b"));
  // The arguments after the row are the make code or button, the wheel data and the virtual key.
  // Which of them are saved depends on the row's type; a key's text is not.
  doc.StoreEvent(0, 0, {tarvmacro::kKeyDown, L"A"}, 30, 0, 65);
  doc.StoreEvent(0, 0, {tarvmacro::kDelay, L"120 ms"}, 0, 0, 0);  // before the key
  doc.StoreEvent(0, 5, {tarvmacro::kMouseWheel, L"x"}, 1024, 65416, 0);  // after the last
  // The wheel data is an unsigned 16-bit value. 65416 is 65536 - 120 and is saved as -120, but
  // 32768 is saved as 120, so the middle value counts as forward.
  doc.StoreEvent(0, 9, {tarvmacro::kMouseWheel, L"x"}, 1024, 32768, 0);
  doc.StoreEvent(0, 9, {tarvmacro::kMouseUp, L"x"}, 8, 0, 0);
  // Row 0 is the delay put before the key, so its 120 becomes 40; the unit is cut off before
  // saving.
  doc.UpdateDelayEvent(0, 0, L"40 ms");
  doc.RenameMacro(0, L"Renamed");
  doc.SetMacroType(0, true);
  std::string saved = Saved(doc);
  // The rename and the change of type must leave the GUID {A} alone. Its braces are escaped
  // because a regular expression would otherwise take them for a repeat count.
  std::regex expected(std::string("<macros>\r\n<macro name=\"Renamed\" guid=\"\\{A\\}\" singlekeystroke=\"1\">\r\n"
                                  "<event type=\"delay\" delay=\"40\"/>\r\n"
                                  "<event type=\"keydown\" makecode=\"30\" vkey=\"65\" flags=\"0\"/>\r\n"
                                  "<event type=\"mousewheel\" delta=\"-120\"/>\r\n<event type=\"mousewheel\" delta=\"120\"/>\r\n"
                                  "<event type=\"mouseup\" mousebutton=\"8\"/>\r\n</macro>\r\n<macro name=\"B\" guid=\"") +
                      kGuidPattern + "\" singlekeystroke=\"1\"/>\r\n</macros>\r\n");
  EXPECT_TRUE(std::regex_match(saved, expected)) << saved;
  doc.ClearMacroEvents(0);
  doc.DeleteMacro(1);
  // With B gone no generated GUID is left, so the bytes can be compared exactly. A macro without
  // events is written as a self-closing element.
  EXPECT_EQ(Saved(doc), "<macros>\r\n<macro name=\"Renamed\" guid=\"{A}\" singlekeystroke=\"1\"/>\r\n</macros>\r\n");
}

TEST_F(MacroDocumentTest, DeletingEveryMacroThenNewWritesTheDefaultAtOnce) {
  MacroDocument doc = Open("<macros><macro name=\"A\" guid=\"{A}\" singlekeystroke=\"0\"/></macros>");
  ASSERT_EQ(doc.Load(), MacroDocument::LoadResult::Loaded);
  doc.DeleteMacro(0);
  // On an empty document the name passed here is not used: the result is the default "New Macro",
  // not "New Macro 2".
  doc.AddMacro(0, L"New Macro 2", false);
  std::string written = ReadFileBytes(Path());
  EXPECT_TRUE(std::regex_match(written, std::regex(std::string("<macros>\r\n<macro name=\"New Macro\" guid=\"") +
                                                   kGuidPattern + "\" singlekeystroke=\"0\"/>\r\n</macros>\r\n")))
      << written;
  // The document in memory must agree with the file just written.
  EXPECT_EQ(doc.MacroNames(), std::vector<std::wstring>{L"New Macro"});
  // A document without macros when the list is filled: the default file.
  MacroDocument empty = Open("<macros/>");
  ASSERT_EQ(empty.Load(), MacroDocument::LoadResult::Loaded);
  // The order of these two calls matters: the first still returns an empty list but puts the
  // default macro in place, and the second returns it. Asking for the names can therefore change
  // the document.
  EXPECT_TRUE(empty.MacroNames().empty());
  EXPECT_EQ(empty.MacroNames(), std::vector<std::wstring>{L"New Macro"});
}

}  // namespace
