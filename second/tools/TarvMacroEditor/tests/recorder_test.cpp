// Recorded reports as rows and events: the options, skipping, the delay
// rows and their rule, insertion in the middle of a macro.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EventRecorder.h"
#include "TestSupport.h"

using tarvmacro::EventRow;
using tarvmacro::RecordOptions;
using zephtest::ReadFileBytes;
using zephtest::WriteFileBytes;

namespace {

class Rows : public tarvmacro::IEventRows {
 public:
  int Count() const override { return static_cast<int>(rows.size()); }
  void Insert(int row, const EventRow& shown) override { rows.insert(rows.begin() + row, shown.text); }
  void Focus(int row) override { focused = row; }
  std::vector<std::wstring> rows;
  int focused = -2;
};

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteFileBytes(dir_.Path() + L"s.xml",
                               "<r><strings><string MOUSEBUTTON_1_DOWN=\"Left down\"/><string MOUSEBUTTON_2_UP=\"Right up\"/>"
                               "<string WHEELFORWARD=\"Forward\"/><string WHEELBACKWARD=\"Backward\"/></strings></r>"));
    ASSERT_TRUE(strings_.Load(dir_.Path() + L"s.xml"));
    ASSERT_TRUE(WriteFileBytes(dir_.Path() + L"Macros.xml", "<macros><macro name=\"M\" guid=\"{G}\"/></macros>"));
    ASSERT_EQ(doc_.Load(), tarvmacro::MacroDocument::LoadResult::Loaded);
  }
  void Key(USHORT vk, USHORT scan, UINT message, const wchar_t* name, const RecordOptions& o) {
    recorder_.OnRecordedEvent(0, scan, message == WM_KEYUP ? 1 : 0, vk, message, name, 0, o);
  }
  void Mouse(USHORT flags, USHORT data, const RecordOptions& o) { recorder_.OnRecordedEvent(1, 0, 0, flags, data, L"", 0, o); }
  std::string Events() {
    doc_.Save(dir_.Path() + L"saved.xml");
    std::string s = ReadFileBytes(dir_.Path() + L"saved.xml");
    size_t from = s.find("<event");
    return from == std::string::npos ? "" : s.substr(from, s.find("</macro>") - from);
  }

  zephtest::TempDir dir_;
  tarvmacro::EditorStrings strings_;
  tarvmacro::MacroDocument doc_{dir_.Path() + L"Macros.xml", dir_.Path(), L"New"};
  Rows rows_;
  tarvmacro::EventRecorder recorder_{doc_, strings_, rows_};
};

TEST(DelayRule, WholeMillisecondsUpTo32500) {
  struct Case {
    LONGLONG ticks, frequency;
    int ms;
  } cases[] = {
      {0, 10000000, 0},          {9999, 10000000, 0},        {10000, 10000000, 1},  {-15000, 10000000, 1},
      {1999999, 1000000, 1999},  {325000000, 10000000, 32500}, {400000000, 10000000, 32500},
      {32501000, 1000000, 32500}, {12345, 999999, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tarvmacro::DelayFromTicks(c.ticks, c.frequency), c.ms) << c.ticks << " / " << c.frequency;
  }
}

TEST_F(RecorderTest, DelayAndEventRowsAlternate) {
  RecordOptions o;
  recorder_.Start(-1, 0);
  Key('A', 30, WM_KEYDOWN, L"a", o);
  Key('A', 30, WM_KEYUP, L"a", o);
  Mouse(5, 0, o);      // two buttons in one report
  Mouse(1024, 65416, o);
  Key(17, 29, WM_KEYDOWN, L"0x0", o);  // a key without name or scan code
  ASSERT_EQ(rows_.rows.size(), 6u);
  EXPECT_EQ(rows_.rows[1], L"A");
  EXPECT_EQ(rows_.rows[3], L"A");
  EXPECT_EQ(rows_.rows[5], L"Backward");
  for (int i : {0, 2, 4}) EXPECT_EQ(rows_.rows[i].substr(rows_.rows[i].size() - 3), L" ms");
  EXPECT_EQ(rows_.focused, 5);
  std::string events = Events();
  EXPECT_NE(events.find("<event type=\"keydown\" makecode=\"30\" vkey=\"65\" flags=\"0\"/>\r\n<event type=\"delay\""),
            std::string::npos)
      << events;
  EXPECT_NE(events.find("<event type=\"keyup\" makecode=\"30\" vkey=\"65\" flags=\"1\"/>"), std::string::npos);
  EXPECT_NE(events.find("<event type=\"mousewheel\" delta=\"-120\"/>"), std::string::npos);
  EXPECT_EQ(zephtest::Occurrences(events, "type=\"delay\""), 3u);
}

TEST_F(RecorderTest, SingleKeystrokeSkipsAndInsertsInPlace) {
  RecordOptions single;
  single.singleKeystroke = true;
  recorder_.Start(-1, 2);
  Mouse(1, 0, single);  // skipped
  Mouse(8, 0, single);  // skipped
  Mouse(1, 0, single);
  Mouse(1024, 120, single);  // no wheel in single-keystroke macros
  Mouse(8, 0, single);
  EXPECT_EQ(rows_.rows, (std::vector<std::wstring>{L"Left down", L"Right up"}));
  recorder_.Stop();
  // Recording again before row 1 drops nothing and inserts in order.
  recorder_.Start(1, 0);
  Key('B', 48, WM_KEYDOWN, L"b", single);
  Key('B', 48, WM_KEYUP, L"b", single);
  EXPECT_EQ(rows_.rows, (std::vector<std::wstring>{L"Left down", L"B", L"B", L"Right up"}));
  EXPECT_EQ(rows_.focused, 2);
  // Keyboard off: nothing recorded, yet a position is used and focused.
  RecordOptions noKeys = single;
  noKeys.keyboard = false;
  Key('C', 46, WM_KEYDOWN, L"c", noKeys);
  EXPECT_EQ(rows_.rows.size(), 4u);
  EXPECT_EQ(rows_.focused, 2);
  Key('D', 32, WM_KEYDOWN, L"d", single);
  EXPECT_EQ(rows_.rows[4], L"D");
  EXPECT_EQ(Events(),
            "<event type=\"mousedown\" mousebutton=\"1\"/>\r\n<event type=\"keydown\" makecode=\"48\" vkey=\"66\" flags=\"0\"/>\r\n"
            "<event type=\"keyup\" makecode=\"48\" vkey=\"66\" flags=\"1\"/>\r\n<event type=\"mouseup\" mousebutton=\"8\"/>\r\n"
            "<event type=\"keydown\" makecode=\"32\" vkey=\"68\" flags=\"0\"/>\r\n");
}

}  // namespace
