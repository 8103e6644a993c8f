// The first keyboard's screens over a model of its memory: what each
// screen's sequence draws where (read back from the sequence's bytes and
// the texts it points to), the text layout's edges, and the media screen's
// progress line and partial update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandBuilder.h"
#include "DisplayTestKit.h"
#include "Qk1000Names.h"

namespace qktest {
namespace {

using qk::cNarrow;
using qk1000::cCommandBuilder;

// One drawing command of a sequence: "text <mode> <x> <y> <count> <bytes>"
// (the count's bytes from the text's address), "flagged ...", "bitmap <x>
// <y>", "span <left> <y> <right>", "rows <lines> <first+16*rows> <bytes>",
// "row <x> <y>", "scroll <x> <y> <value> <bytes>".
std::vector<std::string> Draws(qk1000::cResourceMgr& memory, const qk::cCommandSequence& s) {
  std::vector<std::string> out;
  const uint8_t* p = s.content.data;
  const uint64_t n = s.content.length;
  auto text = [&](uint8_t sector, uint8_t word, size_t count) {
    std::string bytes;
    uint8_t image[512];
    if (!memory.GetSectorImage(sector, image)) return bytes;
    for (size_t i = 0; i < count && 2u * word + i < 512; ++i) bytes += static_cast<char>(image[2u * word + i]);
    return bytes;
  };
  std::string scrolled;
  for (uint64_t at = n >= 3 && p[0] == 0x50 ? 3 : 0; at < n;) {
    const uint8_t op = p[at];
    const int length = qk::cCommandSequence::CommandLength(op);
    if (!length || op == 0) break;
    const auto num = [&](int i) { return std::to_string(p[at + i]); };
    if (op >= 0x10 && op <= 0x13)
      out.push_back(std::string(op == 0x13 ? "flagged " : "text " + std::to_string(op - 0x10) + " ") + num(1) + " " +
                    num(2) + " " + num(5) + " " + text(p[at + 3], p[at + 4], p[at + 5]));
    else if (op == 0x30) out.push_back("bitmap " + num(1) + " " + num(2));
    else if (op == 0x20) out.push_back("span " + num(1) + " " + num(2) + " " + num(3));
    else if (op == 0x51) out.push_back("rows " + num(3) + " " + num(4) + " " + text(p[at + 1], p[at + 2], 16u * p[at + 3]));
    else if (op == 0x60) out.push_back("row " + num(1) + " " + num(2));
    else if (op == 0x52) scrolled = text(p[at + 1], p[at + 2], p[at + 3]);
    else if (op == 0x21) out.push_back("scroll " + num(1) + " " + num(2) + " " + num(3) + " " + scrolled);
    at += static_cast<uint64_t>(length);
  }
  return out;
}

std::string Line(const std::string& text, size_t width, int alignment) {
  const size_t d = text.size() < width ? width - text.size() : 0;
  const size_t front = alignment == 0 ? d / 2 : alignment == 2 ? d : 0;
  return std::string(front, ' ') + text + std::string(d - front, ' ') + (width % 2 ? " " : "");
}

class FirstScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture = &UseKeyboard(Keyboard::First, &device);
    FreshIdentifiers();
    memory.SetDevice(&device);
    ASSERT_TRUE(memory.BuildResources());
    ASSERT_TRUE(builder.InitMenus(&memory));
  }
  std::vector<std::string> Of(qk::cCommandSequence* s) { return s ? Draws(memory, *s) : std::vector<std::string>{"none"}; }

  zephhost::FakeDisplayDevice device{0x30, 0x4000B17};
  const DisplayFixture* fixture = nullptr;
  qk1000::cResourceMgr memory;
  cCommandBuilder builder;
};

TEST(FirstScreenLayout, WrapTextPadsEachLineAndAnOddWidthGetsOneBlankMore) {
  struct Case {
    const char* text;
    int width, alignment;
    std::vector<std::string> lines;
  } cases[] = {
      {"abc", 6, 0, {" abc  "}},
      {"abc", 6, 1, {"abc   "}},
      {"abc", 6, 2, {"   abc"}},
      {"abc", 5, 0, {" abc  "}},  // 5 wide and one blank for the word boundary
      {"one two three", 8, 1, {"one two ", "three   "}},
      {"", 4, 0, {"    "}},
  };
  for (const Case& c : cases) {
    cNarrow text(c.text);
    std::string expected;
    for (const std::string& l : c.lines) expected += l;
    EXPECT_EQ(cCommandBuilder::WrapText(text, c.width, c.alignment), static_cast<int>(c.lines.size())) << c.text;
    EXPECT_EQ(std::string(text.c_str()), expected) << c.text << " in " << c.width;
  }
}

TEST_F(FirstScreens, LevelGreetingAndFixedScreensDrawWhereTheyShould) {
  // Volume 100: four characters in mode 1 at 63 - 24; a 6-letter title at
  // 51 - 18; zoom 0 the completion text; a 5-letter title at 30.
  EXPECT_EQ(Of(builder.ComposeLevel(false, 100)),
            (std::vector<std::string>{"text 0 33 13 6 Volume", "text 1 39 36 4 100%"}));
  // The completion text, longer than its 12 places, cut as the text line is.
  const std::string complete = fixture->Text("IDS_ZOOMCOMPLETE").substr(0, 11) + ".";
  EXPECT_EQ(Of(builder.ComposeLevel(true, 0)),
            (std::vector<std::string>{"text 0 39 13 4 Zoom",
                                      "text 0 " + std::to_string(75 - 6 * complete.size()) + " 36 " +
                                          std::to_string(complete.size()) + " " + complete}));
  EXPECT_EQ(Of(builder.ComposeLevel(false, 7))[1], "text 1 51 36 2 7%");

  // Eleven letters are kept, twelve become ten and ".".
  struct Greeting {
    const char* name;
    int hour;
    const char* expectedName;
    const char* daytime;
  } greetings[] = {{"Elevenchars", 11, "Elevenchars", "IDS_GOODMORNING"},
                   {"Twelve_chars", 12, "Twelve_cha.", "IDS_GOODAFTERNOON"},
                   {"Ann", 17, "Ann", "IDS_GOODAFTERNOON"},
                   {"Ann", 18, "Ann", "IDS_GOODEVENING"},
                   {"Ann", -1, "Ann", "IDS_GOODMORNING"}};
  for (const Greeting& g : greetings) {
    const std::string first = Line("Hi " + std::string(g.expectedName) + ",", 17, 0);
    const std::string second = Line(fixture->Text(g.daytime), 17, 0);
    EXPECT_EQ(Of(builder.ComposeGreeting(cNarrow(g.name), g.hour)),
              (std::vector<std::string>{"text 0 0 10 17 " + first.substr(0, 17), "text 1 0 30 17 " + second.substr(0, 17)}))
        << g.name << " at " << g.hour;
  }

  EXPECT_EQ(Of(builder.ComposePleaseWait()),
            (std::vector<std::string>{"bitmap 0 1", "text 0 30 14 12    Please   ", "text 0 30 32 12     wait    "}));
  EXPECT_EQ(builder.ComposePleaseWait()->content.data[1], 255);
  const std::string sync = fixture->Text("KFB_SIMPLESYNC");
  qk::cCommandSequence* clock = builder.ComposeClockSync();
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->content.data[0], 0x01) << "no leading mode command";
  EXPECT_EQ(Of(clock), (std::vector<std::string>{"bitmap 0 1", "span 30 31 101",
                                                 "text 0 " + std::to_string(102 - 6 * sync.size()) + " 27 " +
                                                     std::to_string(sync.size()) + " " + sync}));
  // "Play list saved as preset" in lines of 12, cut to two lines.
  EXPECT_EQ(Of(builder.ComposePresetSaved()),
            (std::vector<std::string>{"bitmap 0 1", "text 1 28 18 12  Play list  ", "text 1 28 34 12   saved as  "}));
}

TEST_F(FirstScreens, InformationAndHelpScreensScrollLongTextsAndRefuseAnOverfullSoftKeyLine) {
  qk1000::InformationItem mail;
  mail.title = cNarrow("ann.lee");
  mail.body = cNarrow("Lunch?");
  mail.labels[0] = 1;  // Exit on the left, Open on the right
  mail.labels[1] = 2;
  EXPECT_EQ(Of(builder.ComposeInfoKind1(mail)),
            (std::vector<std::string>{"text 0 0 7 17 " + Line("ANN.LEE", 17, 1).substr(0, 17),
                                      "text 0 0 17 17 " + Line("\x03Lunch?\x04", 17, 1).substr(0, 17),
                                      "text 0 0 41 17 Exit         Open", "span 0 30 101"}));
  // Three lines of body scroll as rows at width 16, the arrows in the
  // middle of the soft-key line.
  mail.body = cNarrow("one two three four five six seven eight nine ten");
  const std::vector<std::string> rows = Of(builder.ComposeInfoKind1(mail));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "rows 4 34 " + Line("\x03one two three", 16, 1) + Line("four five six", 16, 1) +
                         Line("seven eight nine", 16, 1) + Line("ten\x04", 16, 1));
  EXPECT_EQ(rows[2], "row 0 17");
  EXPECT_EQ(rows[3], "row 0 27");
  EXPECT_EQ(rows[4], "text 0 0 41 17 Exit   \x05 \x06   Open");
  // An empty body is the closing mark alone.
  mail.body = cNarrow();
  EXPECT_EQ(Of(builder.ComposeInfoKind2(mail))[0], "text 0 0 7 17 " + Line("\x04", 17, 1).substr(0, 17));
  // Labels that do not fit 17 characters: no screen.
  mail.labels[0] = 8;  // "Change"
  mail.labels[1] = 9;  // "Email"
  mail.labels[2] = 3;  // "Enter"
  mail.body = cNarrow("one two three four five six seven eight nine ten eleven twelve");
  EXPECT_EQ(builder.ComposeInfoKind2(mail), nullptr);

  // The play-list help wraps to four lines at 17: rows of 16 and arrows.
  const std::vector<std::string> help = Of(builder.ComposeMenuHelp(false));
  ASSERT_GE(help.size(), 3u);
  EXPECT_EQ(help[0].substr(0, 10), "rows 5 51 ");
  EXPECT_EQ(help[help.size() - 2], "text 0 0 41 17 Back   \x05 \x06   Help");
  EXPECT_EQ(help.back(), "span 0 30 101");
  const std::vector<std::string> radio = Of(builder.ComposeMenuHelp(true));
  EXPECT_EQ(radio[radio.size() - 2], "text 0 0 41 17 Back         Help");
}

TEST_F(FirstScreens, MediaShowsStateTitleArtistAndProgressThenRewritesOnlyTheProgressLine) {
  qk1000::MediaTrack track;
  track.title = L"A title of twenty chars";
  track.artist = L"An artist of 18 ch";
  track.length = 200;
  track.position = 96;
  track.state = 1;
  track.labels[0] = 4;
  track.labels[1] = 11;
  qk::cCommandSequence* full = nullptr;
  EXPECT_EQ(builder.ComposeMedia(track, true, false, &full), nullptr);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(track.position, 100u);
  // p = 100 * 100 / 1600 = 6: filled end, five filled, five empty, empty end.
  const std::string bar = std::string("\x18") + std::string(5, '\x1a') + std::string(5, '\x1b') + "\x1d";
  EXPECT_EQ(Of(full), (std::vector<std::string>{"text 0 0 7 1 \x03", "flagged 6 7 1  ", "text 0 12 7 15 A title of twen",
                                               "scroll 0 17 1 An artist of 18 ch - ", "text 0 0 27 17 " + bar + "03:20",
                                               "text 0 0 41 17 Back         Save"}));
  EXPECT_EQ(full->content.data[2], 1) << "the flagged text marks the leading command";

  // The same track a second later: only the progress line, in place.
  qk::cCommandSequence* again = nullptr;
  track.position = 120;
  qk::cBaseResource* line = builder.ComposeMedia(track, false, false, &again);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(line->Text(), std::string("\x18") + std::string(6, '\x1a') + std::string(4, '\x1b') + "\x1d" + "03:20");
  // Paused (the two-character glyph) or with a header of four: in full.
  track.state = 2;
  EXPECT_EQ(builder.ComposeMedia(track, false, true, &again), nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->content.data[1], 4);
  EXPECT_EQ(Of(again)[0], "flagged 0 7 2 \x09\x0a");
  // Without a length the bar is empty and the time 00:01.
  qk1000::MediaTrack empty;
  empty.state = 0;
  EXPECT_EQ(builder.ComposeMedia(empty, true, false, &again), nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Of(again)[0], "text 0 0 7 1 \x07");
  EXPECT_EQ(Of(again)[4], "text 0 0 27 17 \x19" + std::string(10, '\x1b') + "\x1d" + "00:01");
}

// The description folder the product installs: every key the library reads
// has a text of it, the default set builds from its files, and each screen
// fits sector 0 with its texts.
TEST(FirstScreenProductFolder, NamesEveryTextBuildsTheSetAndComposesEachScreen) {
  const std::wstring folder = zephtest::ProductDir() + L"DeviceXML\\Devices\\Display\\4000b17";
  ASSERT_TRUE(qk::Localization().SetCustomizationFile((folder + L"\\QK1000.xml").c_str(), nullptr));
  std::vector<const char*> keys = {
      "QK1000_PRIMARYLANG_ID", "QK1000_TIME_FORMAT", "QK1000_LEAD_0_TIME", "QK1000_BLINK_DOTS", "QK1000_MONTH_LENGTH",
      "QK1000_START_POS", "QK1000_ERR_XMLNOTFOUND", "QK1000_ERR_INITFAILED", "QK1000_ERR_LOADRESOURCES",
      "QK1000_ERR_SAVERESOURCES", "QK1000_ERR_FIRSTTIMEINIT", "QK1000_ERR_FLASHUPDATE", "CHARACTERTABLE_FILE1",
      "CHARACTERTABLE_FILE2", "CHARACTERTABLE_FILE3", "SIMPLESYNC_BMP", "KFB_SIMPLESYNC", "KFB_BLANK", "BTN_PLAY",
      "MENU_KEENKEY", "MENU_PLAYLIST", "MENU_RADIOLIST", "IDS_PLEASEWAIT", "IDS_HI", "IDS_GOODMORNING",
      "IDS_GOODAFTERNOON", "IDS_GOODEVENING", "IDS_VOLUME", "IDS_ZOOM", "IDS_ZOOMCOMPLETE", "IDS_PRESETSAVED",
      "IDS_MENUHELPRADIO", "IDS_MENUHELPPLAYLIST"};
  keys.insert(keys.end(), std::begin(qk1000::kSoftKeys), std::end(qk1000::kSoftKeys));
  keys.insert(keys.end(), std::begin(qk1000::kFixedBitmaps), std::end(qk1000::kFixedBitmaps));
  keys.insert(keys.end(), std::begin(qk1000::kKeyBitmaps), std::end(qk1000::kKeyBitmaps));
  keys.insert(keys.end(), std::begin(qk1000::kVipTexts), std::end(qk1000::kVipTexts));
  keys.insert(keys.end(), std::begin(qk1000::kMonths), std::end(qk1000::kMonths));
  for (const qk::KeyFeedbackRow& row : qk1000::kKeyFeedback) keys.push_back(row.text);
  for (const qk1000::KeenkeyRow& row : qk1000::kKeenkeys) keys.push_back(row.label);
  for (const char* key : keys) EXPECT_NE(std::string(qk::LocalizedText(key).c_str()), key) << "no text";

  zephhost::FakeDisplayDevice device{0x31, 0x4000B17};
  device.descriptionFolder = folder;
  FreshIdentifiers();
  qk1000::cResourceMgr memory;
  memory.SetDevice(&device);
  ASSERT_TRUE(memory.BuildResources());
  cCommandBuilder builder;
  ASSERT_TRUE(builder.InitMenus(&memory));
  EXPECT_NE(builder.ComposePleaseWait(), nullptr);
  EXPECT_NE(builder.ComposeClockSync(), nullptr);
  for (int percent : {0, 5, 100}) {
    EXPECT_NE(builder.ComposeLevel(false, percent), nullptr) << percent;
    EXPECT_NE(builder.ComposeLevel(true, percent), nullptr) << percent;
  }
  for (int hour : {-1, 12, 18}) EXPECT_NE(builder.ComposeGreeting(cNarrow("Alexandrina"), hour), nullptr) << hour;
  EXPECT_NE(builder.ComposePresetSaved(), nullptr);
  EXPECT_NE(builder.ComposeMenuHelp(true), nullptr);
  EXPECT_NE(builder.ComposeMenuHelp(false), nullptr);
  // Mail and messages with the manager's labels (exit, open).
  qk1000::InformationItem mail;
  mail.title = cNarrow("someone@example.com");
  mail.body = cNarrow("Lunch at noon? Bring the papers of the meeting, please, and the slides too.");
  mail.labels[0] = 1;
  mail.labels[1] = 2;
  EXPECT_NE(builder.ComposeInfoKind1(mail), nullptr);
  EXPECT_NE(builder.ComposeInfoKind2(mail), nullptr);
  qk1000::MediaTrack track;
  track.title = L"A title of some length";
  track.artist = L"An artist whose name scrolls";
  track.length = 200;
  track.state = 1;
  track.labels[0] = 4;
  track.labels[1] = 11;
  qk::cCommandSequence* full = nullptr;
  builder.ComposeMedia(track, true, false, &full);
  EXPECT_NE(full, nullptr);
  UseKeyboard(Keyboard::First);
}

}  // namespace
}  // namespace qktest
