// A display keyboard's display over a ZEPHSIM display keyboard and the
// stand-in DevMgrApi: the display functions through the module's dispatch,
// with the exact register traffic the device saw, its notifications and the
// clear key.
#include "QdCapabilities.h"
#include "XppTestHost.h"

#include <cstring>
#include <map>

#include "IniDb.h"
#include "QdFunctions.h"
#include "TraceLog.h"
#include "XppDisplay.h"
#include "XppKeyboard.h"
#include "XppRegister.h"

using namespace xpptest;

namespace {

::testing::Environment* const g_trace = ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("xppdsp"));

// The same number must be given when a remove lock is taken in SetUp and when it is given back in
// TearDown.
constexpr ULONG kLock = 93;
// Byte 1 of a report carries this index. Sent() checks it on each request, and the dispatch test
// at the end uses it to tell the display's reports from others.
constexpr BYTE kDisplayIndex = 2;
// Register addresses the simulated model claims, as hex ranges. SetUp copies the string first
// because RegStringToMap converts its buffer in place.
constexpr char kDisplayRegisters[] =
    "0x10-0x12,0x17,0x20-0x28,0x30-0x33,0x35,0x40-0x48,0x50-0x52,0x54,0x57";

// Two lower-case digits per byte, high half first, so 0x4D gives "4d". The expected strings in the
// tests are lower-case too, because they are compared as plain text.
std::string Hex(const BYTE* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) out += {digits[p[i] >> 4], digits[p[i] & 15]};
  return out;
}
std::string Hex(const Bytes& b) { return Hex(b.data(), b.size()); }
// Counts bytes, not digits: Zeros(16) is 32 characters, one full long register.
std::string Zeros(size_t n) { return std::string(2 * n, '0'); }
// The display bytes of an ASCII text.
std::string Ascii(const std::string& s) { return Hex(Bytes(s.begin(), s.end())); }

// A text record block: the 32-byte record, the UTF-16 text and its
// terminator right behind it, as the main process stages it. The text size
// is the text's with its terminator unless given.
template <typename Record>
Bytes TextBlock(Record r, const std::wstring& text, ULONG textSize = ~0u) {
  // Counts the terminator: "abc" takes 8 bytes. The block gets 16 further zero bytes behind the
  // text.
  const size_t bytes = (text.size() + 1) * sizeof(WCHAR);
  r.ulSize = sizeof r;
  // Text is an offset from the start of the block, not a pointer. It equals the record size
  // because the text follows directly.
  r.Text = sizeof r;
  Bytes block(sizeof r + bytes + 16, 0);
  memcpy(block.data() + sizeof r, text.c_str(), bytes);
  // All ones stands for "not given", so that a caller can still pass 0 as a real text size.
  if (textSize == ~0u) textSize = static_cast<ULONG>(bytes);
  r.ulTextLength = textSize;
  // The record goes in last, once its size, offset and text length are all filled in.
  memcpy(block.data(), &r, sizeof r);
  return block;
}
Bytes Lines(ULONG line, ULONG action, const std::wstring& text, ULONG textSize = ~0u) {
  tDisplayLinesRecord r = {};
  r.lLine = static_cast<LONG>(line);
  r.ulMode = action;
  return TextBlock(r, text, textSize);
}
// Type 1 carries the month names with the tag, types 2 to 5 the four messages in registers 0x45 to
// 0x48, and type 6 reads the tag back.
Bytes Message(ULONG type, const std::wstring& text, ULONG textSize = ~0u) {
  tLocalMessagesRecord r = {};
  r.ulMessage = type;
  return TextBlock(r, text, textSize);
}
template <typename Record>
Bytes Block(const Record& r) {
  Bytes b(sizeof r);
  memcpy(b.data(), &r, sizeof r);
  // Overwrites the first ULONG with the record size, which is why callers pass 0 there. It works
  // only for records whose first member is that size.
  reinterpret_cast<ULONG*>(b.data())[0] = sizeof r;
  return b;
}
Bytes ControlBlock(ULONG control, ULONG value) { return Block(tXppDisplayControlRecord{0, control, value, 0}); }
Bytes ModeBlock(ULONG mode, ULONG parameter = 0) { return Block(tXppDisplayModeRecord{0, mode, parameter}); }

// Builds a keyboard with a display as its child for each test. A test sends a block through
// Control() and then compares Sent(), which also empties the list of traffic. Traffic a test
// doesn't collect therefore turns up in its next comparison.
class Display : public XppHost {
 protected:
  void SetUp() override {
    XppHost::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
    // looked for here before going on.
    if (HasFatalFailure()) return;
    dev_ = Plug("xpplcd.sim", "xpplcd");
    caps_ = {{QD_CAP_LN, 3},  {QD_CAP_CL, 16},   {XPP_CAP_DSP_BUFFERS, 3}, {XPP_CAP_DSP_MONTH, 5},
             {XPP_CAP_DSP_MESSAGES, 0x3F}, {QD_CAP_LEDS, 6}, {QD_CAP_ICON, 0x1F}, {QD_CAP_BKLT, 1}};
    // Looks the value up at each call instead of copying it. A capability missing from the map, or
    // a device that isn't a display, gives 0.
    mgr_->capability = [this](const tDevice* d, ULONG capability) -> ULONG {
      if (d->DeviceType != QD_DEVICETYPE_DISPLAY) return 0u;
      auto it = caps_.find(capability);
      return it == caps_.end() ? 0 : it->second;
    };
    kbd_ = MakeDevice(QD_DEVICETYPE_KEYBOARD, dev_, 0, true);
    ASSERT_TRUE(AcquireRemoveLock(UMD_XRPP, kLock, kbd_));
    lcd_ = MakeChild(kbd_, QD_DEVICETYPE_DISPLAY, kDisplayIndex);
    ASSERT_TRUE(AcquireRemoveLock(UMD_XRPP, kLock, lcd_));
    XPPDEVINFO* p = XppInfo(lcd_);
    // INVALID_HANDLE_VALUE marks the clear key as not registered. The clear key test expects this
    // value again after the last client leaves and after a refused registration.
    p->kind.dsp.hClearKeyEvent = INVALID_HANDLE_VALUE;
    p->ProcessEvent = XPPDisplayDispatchEvent;
    strcpy(sMap_, kDisplayRegisters);
    ASSERT_TRUE(RegStringToMap(sMap_, sizeof sMap_));
    // The model points into sMap_ rather than holding a copy, so both are members that last as
    // long as the test. The map has to be converted before the registers are set up from it.
    model_.sRegisters = sMap_;
    XPPDeviceInitRegisters(lcd_, &model_);
    XppDisplayInitGeometry(lcd_);
    // Discards the traffic of the setup itself, so that a test's first Sent() shows only what the
    // test caused.
    Writes(dev_.name);
  }
  void TearDown() override {
    // The child's lock goes before the keyboard's, the reverse of SetUp. The null checks cover a
    // SetUp that stopped before the devices were made.
    if (lcd_) ReleaseRemoveLock(UMD_XRPP, kLock, lcd_);
    if (kbd_) ReleaseRemoveLock(UMD_XRPP, kLock, kbd_);
    XppHost::TearDown();
  }

  QD_STATUS Control(ULONG function, Bytes* block, ULONG* returned = nullptr) {
    // A start value that none of the tests expects back, so a returned size of 12, 54 or 0 must
    // have come from the module.
    ULONG size = 77;
    const QD_STATUS status = XrppDeviceControl(lcd_, function, block->data(), &size, 2, nullptr);
    if (returned) *returned = size;
    return status;
  }
  // Works on a copy of the block, so whatever the module writes into it is lost. A test that reads
  // an answer has to use the pointer form.
  QD_STATUS Control(ULONG function, Bytes block) { return Control(function, &block); }

  // What the device saw since the last call: "<sub-id> <register> <data>"
  // per request, the data of a write only (3 or 16 bytes). The polls of the
  // memory status (0x40) before each write of a stored text are left out.
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const auto& w : Writes(dev_.name)) {
      Bytes b;
      EXPECT_TRUE(zephsim::ParseHex(w.hex, &b)) << w.hex;
      // Too short to hold a sub-id and a register address in bytes 2 and 3.
      if (b.size() < 4) continue;
      EXPECT_EQ(b[1], kDisplayIndex) << w.hex;
      // A report whose bytes 1 to 6 are 02 80 12 01 01 01 becomes "80 12 010101".
      std::string line = Hex(b.data() + 2, 1) + " " + Hex(b.data() + 3, 1);
      if (line == "81 40") continue;
      // Sub-id 0x80 writes a short register and 0x82 a long one. The others, such as the reads
      // 0x81 and 0x83, are listed without data.
      const size_t data = b[2] == 0x80 ? 3 : b[2] == 0x82 ? 16 : 0;
      if (data && b.size() >= 4 + data) line += " " + Hex(b.data() + 4, data);
      out.push_back(line);
    }
    return out;
  }
  // The value of a short register at the device.
  Bytes Register(UCHAR address) {
    BYTE value[XPP_REPORT_SIZE] = {};
    EXPECT_EQ(XPPGetRegister(lcd_, address, value), QD_SUCCESS);
    // Drops the read made just above, along with anything else still waiting, so that it doesn't
    // show in the test's next comparison.
    Sent();
    return Bytes(value, value + 3);
  }
  // The module's copy of a short register.
  std::string Cached(UCHAR address) {
    // Looks only at the module's memory and causes no traffic. The result is "none" when the
    // module holds no entry for the register.
    auto* pReg = static_cast<tXPPRegister*>(XppInfo(lcd_)->pReg[address]);
    return pReg ? Hex(pReg->pValue, 3) : "none";
  }

  SimDevice dev_;
  std::map<ULONG, ULONG> caps_;
  tModelInfo model_ = {};
  char sMap_[256] = {};
  tDevice* kbd_ = nullptr;
  tDevice* lcd_ = nullptr;
};

using Traffic = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Geometry.

TEST_F(Display, GeometryComesFromTheModelWithColumnsAndMonthNamesKeptToWhatTheRegistersHold) {
  // A reference, so the checks after the second XppDisplayInitGeometry see the new values.
  const tDeviceDisplay& g = lcd_->dsp;
  EXPECT_EQ(g.ulVisibleTextLines, 3u);
  EXPECT_EQ(g.ulVisibleTextColumns, 16u);
  EXPECT_EQ(g.ulBufferPerLine, 3u);
  // 16 columns times 3 buffers per line.
  EXPECT_EQ(g.ulMaxHorizontalScroll, 48u);
  EXPECT_EQ(g.ulMaxLineSwapping, 3u);
  EXPECT_EQ(g.ulMaxMonthLength, 5u);
  EXPECT_EQ(g.dwMessages, 0x3Fu);
  EXPECT_EQ(g.ulLEDs, 6u);
  EXPECT_EQ(g.dwNewIcons, 0x1Fu);
  // A long register holds 16 bytes, so 20 columns are kept to 16. Month names of 9 are kept to 5,
  // since twelve of them plus the tag must fit the 64 bytes of registers 0x41 to 0x44. Of 0x1206
  // only the 6 counts as LEDs.
  caps_[QD_CAP_CL] = 20;
  caps_[XPP_CAP_DSP_MONTH] = 9;
  caps_[QD_CAP_LEDS] = 0x1206;
  XppDisplayInitGeometry(lcd_);
  EXPECT_EQ(g.ulVisibleTextColumns, 16u);
  EXPECT_EQ(g.ulMaxMonthLength, 5u);
  EXPECT_EQ(g.ulMaxHorizontalScroll, 48u);
  EXPECT_EQ(g.ulLEDs, 6u);
  EXPECT_TRUE(Sent().empty());
}

// ---------------------------------------------------------------------------
// The character set, shown as message 0 at the device.

TEST_F(Display, TextReachesTheDisplayInItsCharacterSet) {
  std::wstring cyrillic;
  std::string cyrillicCodes;
  const struct {
    // Both letters of a row share one code: capital 0x0410 and small 0x0430 both become 0x41.
    WCHAR capital, small;
    BYTE code;
  } tableB[] = {{0x0410, 0x0430, 0x41}, {0x0411, 0x0431, 0x80}, {0x0413, 0x0433, 0x92}, {0x0401, 0x0451, 0xCB},
                {0x0416, 0x0436, 0x82}, {0x041B, 0x043B, 0x86}, {0x0424, 0x0444, 0xD8}, {0x042F, 0x044F, 0x3F}};
  for (const auto& e : tableB) {
    // Eight rows of two letters make 16 characters, exactly one register, so this case has no
    // padding.
    cyrillic += {e.capital, e.small};
    cyrillicCodes += Hex(Bytes{e.code, e.code});
  }
  const struct {
    const char* name;
    // The euro case splits its literal before the 5, because a hex escape takes in every hex digit
    // that follows and would swallow it.
    std::wstring text;
    std::string bytes;  // the first bytes of the register; spaces follow
  } cases[] = {
      {"U+00DF unchanged", L"\x00DF", "df"},
      {"the euro sign and a digit", L"\x20AC" L"5", "4535"},
      {"quotation marks", L"\x201Cx\x201D", "127813"},
      {"a Cyrillic word", L"\x041C\x0438\x0440", "4d8450"},
      {"Cyrillic capital and small letters alike", cyrillic, cyrillicCodes},
      {"a letter the code page lacks", L"\x0402", "3f"},
      {"ASCII and the upper half of the code page", L"A~\x00E9\x00FF", "417ee9ff"},
      {"table A beyond the quotation marks", L"\x2122\x2026\x0160\x0178", "742e5359"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Control(QD_SET_LOCAL_MESSAGES, Message(2, c.text)), QD_SUCCESS) << c.name;
    // Two digits per byte: "4535" is 2 bytes, so 14 spaces must follow. The long register is
    // always written whole.
    const size_t n = c.bytes.size() / 2;
    EXPECT_EQ(Sent(), Traffic({"82 45 " + c.bytes + Hex(Bytes(16 - n, ' '))})) << c.name;
  }
}

TEST_F(Display, TextsOf255CharactersConvertAndLongerOnesAreRefusedWithNothingWritten) {
  ASSERT_EQ(Control(QD_SET_LOCAL_MESSAGES, Message(3, std::wstring(255, L'a'))), QD_SUCCESS);
  // 255 characters pass the conversion, and only then is the result cut to the 16 that the
  // register holds.
  EXPECT_EQ(Sent(), Traffic({"82 46 " + Ascii(std::string(16, 'a'))}));
  // The limit applies to the whole text and not to what would fit on the display. It is checked
  // before the first buffer write, so not even the line control goes out.
  for (ULONG action : {2u, 3u, 4u})
    EXPECT_EQ(Control(QD_SET_DISPLAY_LINES, Lines(0, action, std::wstring(256, L'a'))), QD_INVALID_PARAMETER);
  EXPECT_EQ(Control(QD_SET_LOCAL_MESSAGES, Message(3, std::wstring(256, L'a'))), QD_INVALID_PARAMETER);
  EXPECT_EQ(Control(QD_SET_LOCAL_MESSAGES, Message(1, std::wstring(256, L'a'))), QD_INVALID_PARAMETER);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Display, TheConversionReadsNoFurtherThanTheRecordsTextSize) {
  // Four bytes of "ABCDEF": two characters and no terminator among them.
  ASSERT_EQ(Control(QD_SET_LOCAL_MESSAGES, Message(2, L"ABCDEF", 4)), QD_SUCCESS);
  EXPECT_EQ(Sent(), Traffic({"82 45 " + Ascii("AB") + Hex(Bytes(14, ' '))}));
  // 600 characters of which the text size covers 10: a short text, taken.
  ASSERT_EQ(Control(QD_SET_LOCAL_MESSAGES, Message(2, std::wstring(600, L'z'), 20)), QD_SUCCESS);
  EXPECT_EQ(Sent(), Traffic({"82 45 " + Ascii(std::string(10, 'z')) + Hex(Bytes(6, ' '))}));
  // A record without text converts nothing and writes nothing; nor does one
  // whose text is anywhere but right behind it.
  EXPECT_EQ(Control(QD_SET_LOCAL_MESSAGES, Message(2, L"", 0)), QD_INTERNAL_ERROR);
  // The record is 32 bytes long and only offset 32 is accepted. 16 lies inside the record, 34 is
  // one character too far, and the last is far outside the block.
  for (ULONGLONG offset : {16ull, 34ull, 0x7FF612340000ull}) {
    Bytes block = Message(2, L"abc");
    reinterpret_cast<tLocalMessagesRecord*>(block.data())->Text = offset;
    EXPECT_EQ(Control(QD_SET_LOCAL_MESSAGES, block), QD_INVALID_PARAMETER) << offset;
    block = Lines(0, 2, L"abc");
    reinterpret_cast<tDisplayLinesRecord*>(block.data())->Text = offset;
    EXPECT_EQ(Control(QD_SET_DISPLAY_LINES, block), QD_INVALID_PARAMETER) << offset;
    block = Message(6, L"..");
    reinterpret_cast<tLocalMessagesRecord*>(block.data())->Text = offset;
    EXPECT_EQ(Control(QD_GET_LOCAL_MESSAGES, block), QD_INVALID_PARAMETER) << offset;
  }
  // An empty text leaves room for 2 bytes, while the tag and its terminator need 4.
  Bytes tag = Message(6, L"");
  EXPECT_EQ(Control(QD_GET_LOCAL_MESSAGES, tag), QD_INVALID_PARAMETER) << "no room for the tag and its end";
  EXPECT_TRUE(Sent().empty());
}

// ---------------------------------------------------------------------------
// Lines.

TEST_F(Display, ClearingWritesOnlyTheLineControlRegister) {
  // Line -1 addresses all lines. Register 0x12 has one byte per line, and 01 clears that line.
  ASSERT_EQ(Control(QD_SET_DISPLAY_LINES, Lines(static_cast<ULONG>(-1), 1, L"")), QD_SUCCESS);
  EXPECT_EQ(Sent(), Traffic({"80 12 010101"}));
  // One line: its byte alone goes, 0 leaving the others; the module's
  // copy keeps them.
  ASSERT_EQ(Control(QD_SET_DISPLAY_LINES, Lines(0, 2, L"x")), QD_SUCCESS);
  Sent();
  ASSERT_EQ(Control(QD_SET_DISPLAY_LINES, Lines(2, 1, L"")), QD_SUCCESS);
  EXPECT_EQ(Sent(), Traffic({"80 12 000001"}));
  EXPECT_EQ(Cached(0x12), "100101");
  for (ULONG line : {3u, 0xFFFFFFFEu, 0x100u})
    EXPECT_EQ(Control(QD_SET_DISPLAY_LINES, Lines(line, 1, L"")), QD_INVALID_PARAMETER) << line;
  EXPECT_EQ(Control(QD_SET_DISPLAY_LINES, Lines(0, 5, L"x")), QD_INVALID_PARAMETER);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Display, StaticAndSwappingTextFillTheBuffersTheyName) {
  const std::string sp13 = Hex(Bytes(13, ' ')), sp15 = Hex(Bytes(15, ' '));
  const struct {
    const char* name;
    ULONG line, action;
    std::wstring text;
    Traffic traffic;
  } cases[] = {
      {"static pieces beyond the last line are dropped", 0, 2, L"a\nb\nc\nd",
       {"82 20 61" + sp15, "82 23 62" + sp15, "82 26 63" + sp15, "80 12 101010"}},
      {"static text into buffer 2 of line 1; the line shows page 0", 1 | 2 << 16, 2, L"abc",
       {"82 25 616263" + sp13, "80 12 001000"}},
      {"a piece is cut to the columns", 2, 2, L"0123456789abcdefXYZ", {"82 26 " + Ascii("0123456789abcdef"),
                                                                     "80 12 000010"}},
      {"four swapping pieces: three buffers, control 0x33", 0, 4, L"a\nb\nc\nd",
       {"82 20 61" + sp15, "82 21 62" + sp15, "82 22 63" + sp15, "80 12 330000"}},
      {"an empty piece moves the swapping to the next line", 0, 4, L"a\nb\n\nc",
       {"82 20 61" + sp15, "82 21 62" + sp15, "82 23 63" + sp15, "80 12 323100"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Control(QD_SET_DISPLAY_LINES, Lines(c.line, c.action, c.text)), QD_SUCCESS) << c.name;
    EXPECT_EQ(Sent(), c.traffic) << c.name;
  }
  EXPECT_EQ(Control(QD_SET_DISPLAY_LINES, Lines(3, 2, L"a")), QD_INVALID_PARAMETER);
  // Each line has buffers 0 to 2. Without this check the write would land in a register of the
  // next line.
  EXPECT_EQ(Control(QD_SET_DISPLAY_LINES, Lines(0 | 3 << 16, 2, L"a")), QD_INVALID_PARAMETER) << "buffer 3";
  EXPECT_EQ(Control(QD_SET_DISPLAY_LINES, Lines(3, 4, L"a")), QD_INVALID_PARAMETER);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Display, ScrollingTextIsPaddedWithSpacesWhenShortElseWithZeros) {
  // A full buffer of zero bytes. Scrolling text always writes all three buffers of its line, so
  // nothing of a longer earlier text remains.
  const std::string z16 = Zeros(16);
  const std::string cols = "0123456789abcdef";
  const struct {
    const char* name;
    // The 16 columns decide the filling. Five characters get 11 spaces, while 17 put one character
    // into the second buffer followed by 15 zeros. Of 60 characters the first 48 are kept.
    std::wstring text;
    Traffic traffic;
  } cases[] = {
      {"shorter than a line: spaces, then empty buffers", L"hello",
       {"82 23 " + Ascii("hello") + Hex(Bytes(11, ' ')), "82 24 " + z16, "82 25 " + z16, "80 12 002000"}},
      {"exactly a line: zeros", L"0123456789abcdef", {"82 23 " + Ascii(cols), "82 24 " + z16, "82 25 " + z16,
                                                      "80 12 002000"}},
      {"a line and one: the last character in the second buffer", L"0123456789abcdefX",
       {"82 23 " + Ascii(cols), "82 24 " + Ascii("X") + Zeros(15), "82 25 " + z16, "80 12 002000"}},
      {"longer than the buffers: cut", std::wstring(60, L'w'),
       {"82 23 " + Ascii(std::string(16, 'w')), "82 24 " + Ascii(std::string(16, 'w')),
        "82 25 " + Ascii(std::string(16, 'w')), "80 12 002000"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Control(QD_SET_DISPLAY_LINES, Lines(1, 3, c.text)), QD_SUCCESS) << c.name;
    EXPECT_EQ(Sent(), c.traffic) << c.name;
  }
  EXPECT_EQ(Control(QD_SET_DISPLAY_LINES, Lines(3, 3, L"a")), QD_INVALID_PARAMETER);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Display, AFailedBufferWriteLeavesTheLineControlAlone) {
  ASSERT_TRUE(World().Ask("fault xpplcd 1 error 4").ok);
  // The two pieces would go to registers 0x20 and 0x23. The first write fails, so neither 0x23 nor
  // the line control may follow.
  EXPECT_NE(Control(QD_SET_DISPLAY_LINES, Lines(0, 2, L"a\nb")), QD_SUCCESS);
  const Traffic sent = Sent();
  // Without this check an empty list would pass the loop below unnoticed.
  ASSERT_FALSE(sent.empty());
  for (const std::string& s : sent) EXPECT_EQ(s.substr(0, 5), "82 20") << "only the first buffer, maybe again";
}

// ---------------------------------------------------------------------------
// Modes and pages.

TEST_F(Display, APageSelectionShowsOneBufferOnEveryLineAndLaterStaticTextShowsIt) {
  // Mode 3 selects the page given as parameter. The mode register is set back to 0 first, then
  // each line gets 12: static, page 2.
  ASSERT_EQ(Control(QD_SET_DISPLAY_MODE, ModeBlock(3, 2)), QD_SUCCESS);
  EXPECT_EQ(Sent(), Traffic({"80 10 000000", "80 12 121212"}));
  EXPECT_EQ(XppInfo(lcd_)->kind.dsp.ulCurrentPage, 2u);
  ASSERT_EQ(Control(QD_SET_DISPLAY_LINES, Lines(0, 2, L"p")), QD_SUCCESS);
  // The text itself goes to buffer 0 (register 0x20), as the line number names no other, yet the
  // control byte is 12 and shows page 2.
  EXPECT_EQ(Sent(), Traffic({"82 20 70" + Hex(Bytes(15, ' ')), "80 12 120000"}));
  // Pages run from 0 to 2. A refused selection leaves ulCurrentPage as it was.
  EXPECT_EQ(Control(QD_SET_DISPLAY_MODE, ModeBlock(3, 3)), QD_INVALID_PARAMETER);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(XppInfo(lcd_)->kind.dsp.ulCurrentPage, 2u);
}

TEST_F(Display, ModesWriteTheModeRegisterAndReadBack) {
  const struct {
    // The rows run in order on one device and build on each other. Mode 1 sets the line mode in
    // byte 0 to parameter + 1, and that 02 stays through the screen modes in byte 1. The page
    // selection {3, 1} then clears both, so the last row reads 000500.
    ULONG mode, parameter;
    std::string written;  // register 0x10 at the device afterwards
    // A screen mode in byte 1 wins over the line mode when reading back: 020100 is mode 2, not
    // mode 1. A page selection reads back as mode 0.
    ULONG readMode, readParameter;
  } cases[] = {
      // A screen mode writes byte 1 alone: the line mode stays.
      {0, 0, "000000", 0, 0}, {1, 0, "010000", 1, 0}, {1, 1, "020000", 1, 1}, {2, 0, "020100", 2, 0},
      {4, 0, "020200", 4, 0}, {5, 0, "020300", 5, 0}, {6, 0, "020400", 6, 0}, {7, 0, "020500", 7, 0},
      {8, 0, "020600", 8, 0}, {3, 1, "000000", 0, 0}, {7, 0, "000500", 7, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Control(QD_SET_DISPLAY_MODE, ModeBlock(c.mode, c.parameter)), QD_SUCCESS) << c.mode;
    Sent();
    EXPECT_EQ(Hex(Register(0x10)), c.written) << c.mode;
    // The 99s show which members the module fills in. The parameter is written for mode 1 only and
    // stays 99 otherwise.
    Bytes back = ModeBlock(99, 99);
    ULONG returned = 0;
    ASSERT_EQ(Control(QD_GET_DISPLAY_MODE, &back, &returned), QD_SUCCESS) << c.mode;
    const auto* r = reinterpret_cast<const tXppDisplayModeRecord*>(back.data());
    // The whole record: three ULONGs.
    EXPECT_EQ(returned, 12u);
    EXPECT_EQ(r->ulMode, c.readMode) << c.mode;
    EXPECT_EQ(r->ulParameter, c.mode == 1 ? c.readParameter : 99u) << c.mode;
    Sent();
  }
  for (auto [mode, parameter] : {std::pair{1u, 2u}, {9u, 0u}})
    EXPECT_EQ(Control(QD_SET_DISPLAY_MODE, ModeBlock(mode, parameter)), QD_INVALID_PARAMETER);
  EXPECT_TRUE(Sent().empty());
  // What the module cannot name is an internal error.
  for (const char* value : {"030000", "000700"}) {
    // Changes the register at the device directly, past the module. The values lie one beyond the
    // highest line mode (2) and the highest screen mode (6).
    ASSERT_TRUE(World().Ask(std::string("set xpplcd 0x10 ") + value).ok);
    Bytes back = ModeBlock(0);
    ULONG returned = 5;
    EXPECT_EQ(Control(QD_GET_DISPLAY_MODE, &back, &returned), QD_INTERNAL_ERROR) << value;
    // A failed read reports size 0, although Control() passed in 77.
    EXPECT_EQ(returned, 0u);
  }
}

// ---------------------------------------------------------------------------
// Month names, messages and the local tag.

TEST_F(Display, MonthNamesAndTheTagFillTheBlockThatTheTagReadsBackFrom) {
  // Ten characters and the terminator give the answer 22 bytes of room.
  Bytes tag = Message(6, L"..........");
  ULONG returned = 0;
  // Reading the tag depends on the month block having been written before; until then the call is
  // out of sequence.
  EXPECT_EQ(Control(QD_GET_LOCAL_MESSAGES, &tag, &returned), QD_SEQUENCE_ERROR) << "never written";
  Sent();
  // Thirteen fields: twelve month names, then the tag "X".
  const std::wstring months = L"Jan\nFeb\nMarch\nApril\nMay\nJune\nJuly\nAugust\nSept\nOct\nNov\nDec\nX";
  ASSERT_EQ(Control(QD_SET_LOCAL_MESSAGES, Message(1, months)), QD_SUCCESS);
  // Each name takes 5 places, padded or cut ("August" becomes "Augus"), which makes 60 bytes. The
  // tag is byte 60 and "ODO" fills bytes 61 to 63.
  const std::string block = Ascii("Jan  Feb  MarchAprilMay  June July AugusSept Oct  Nov  Dec  XODO");
  ASSERT_EQ(block.size(), 128u);
  const Traffic sent = Sent();
  Traffic writes;
  // Keeps only the long writes, so any other request sent along with them doesn't matter here.
  for (const std::string& s : sent)
    if (s.rfind("82", 0) == 0) writes.push_back(s);
  EXPECT_EQ(writes, Traffic({"82 41 " + block.substr(0, 32), "82 42 " + block.substr(32, 32),
                             "82 43 " + block.substr(64, 32), "82 44 " + block.substr(96, 32)}));
  tag = Message(6, L"..........");
  ASSERT_EQ(Control(QD_GET_LOCAL_MESSAGES, &tag, &returned), QD_SUCCESS);
  // The 22 bytes of text room plus the 32-byte record.
  EXPECT_EQ(returned, 22u + 32u);
  WCHAR text[2] = {};
  memcpy(text, tag.data() + 32, sizeof text);
  EXPECT_EQ(text[0], L'X');
  EXPECT_EQ(text[1], L'\0');

  // Fewer fields: the rest stays spaces and the tag byte is the end.
  ASSERT_EQ(Control(QD_SET_LOCAL_MESSAGES, Message(1, L"Jan\nFeb")), QD_SUCCESS);
  writes.clear();
  for (const std::string& s : Sent())
    if (s.rfind("82", 0) == 0) writes.push_back(s);
  ASSERT_EQ(writes.size(), 4u);
  // Register 0x44 holds bytes 48 to 63 of the block: 12 spaces up to byte 59, then the zero tag
  // and the fixed ending.
  EXPECT_EQ(writes[3], "82 44 " + Hex(Bytes(12, ' ')) + "00" + Ascii("ODO"));

  // Types that exist but cannot be read are told apart from numbers outside the range, which are
  // invalid parameters.
  for (ULONG type : {1u, 5u}) {
    Bytes read = Message(type, L"..");
    EXPECT_EQ(Control(QD_GET_LOCAL_MESSAGES, &read), QD_NOT_IMPLEMENTED) << type;
  }
  for (ULONG type : {0u, 7u}) {
    Bytes read = Message(type, L"..");
    EXPECT_EQ(Control(QD_GET_LOCAL_MESSAGES, &read), QD_INVALID_PARAMETER) << type;
    // For 7 the write is tried with type 6: the tag cannot be set by its own type, only as the
    // thirteenth field of type 1.
    EXPECT_EQ(Control(QD_SET_LOCAL_MESSAGES, Message(type == 7 ? 6 : 0, L"..")), QD_INVALID_PARAMETER) << type;
  }
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Display, MessagesArePaddedOrCutToSixteen) {
  for (ULONG m = 0; m < 4; ++m) {
    // "message number 0" is exactly 16 characters, so the two exclamation marks are cut.
    ASSERT_EQ(Control(QD_SET_LOCAL_MESSAGES, Message(2 + m, L"message number " + std::to_wstring(m) + L"!!")),
              QD_SUCCESS);
    EXPECT_EQ(Sent(), Traffic({"82 4" + std::to_string(5 + m) + " " + Ascii("message number " + std::to_string(m))}));
  }
  // The spaces matter here, since the same register still holds the longer message from the loop.
  ASSERT_EQ(Control(QD_SET_LOCAL_MESSAGES, Message(5, L"hi")), QD_SUCCESS);
  EXPECT_EQ(Sent(), Traffic({"82 48 " + Ascii("hi") + Hex(Bytes(14, ' '))}));
}

// ---------------------------------------------------------------------------
// Icons, LEDs, buzzer, colour and backlight.

TEST_F(Display, OldIconsTakeTheirStatesUnderMasksAndAFieldOfFourRefusesTheControl) {
  // With this value the icon control works on the long register 0x11 instead of the short register
  // 0x52.
  lcd_->dsp.dwNewIcons = 0x10000;
  ASSERT_TRUE(World().Ask("set xpplcd 0x11 02020202020202020202020202020202").ok);
  // Each icon has four bits. 0 leaves it alone and other values set the state one lower: in 0x21
  // icon 0 has 1 and becomes 00, icon 1 has 2 and becomes 01. The other bytes keep their 02.
  ASSERT_EQ(Control(QD_SET_DISPLAY_CONTROL, ControlBlock(1, 0x21)), QD_SUCCESS);
  // The register is read, and icons 0 and 1 (and 8 and 9) change alone.
  EXPECT_EQ(Sent(), Traffic({"83 11", "82 11 00010202020202020001020202020202"}));
  // Icon 0 holds a valid 2, but the 4 for icon 7 refuses the whole control before the register is
  // even read.
  EXPECT_EQ(Control(QD_SET_DISPLAY_CONTROL, ControlBlock(1, 0x40000002)), QD_INVALID_PARAMETER);
  EXPECT_EQ(Control(QD_SET_DISPLAY_CONTROL, ControlBlock(1, 0x00000F00)), QD_INVALID_PARAMETER);
  EXPECT_TRUE(Sent().empty());
  // Icon 7 alone: bytes 7 and 15 become 00, and the bytes changed earlier are kept because the
  // register is read first.
  ASSERT_EQ(Control(QD_SET_DISPLAY_CONTROL, ControlBlock(1, 0x10000000)), QD_SUCCESS);
  EXPECT_EQ(Sent(), Traffic({"83 11", "82 11 00010202020202000001020202020200"}));
}

TEST_F(Display, NewIconsWriteTheirFieldsWithAMaskOfTheNonZeroOnes) {
  // Every place set first, so that the mask shows in what stays.
  ASSERT_EQ(Control(QD_SET_DISPLAY_CONTROL, ControlBlock(1, 0xFFFFF)), QD_SUCCESS);
  EXPECT_EQ(Sent(), Traffic({"80 52 ffff0f"}));
  // Fields 0, 1 and 3 are 1. Field 3 lands in the low half of byte 1, so the register doesn't
  // follow the order of the fields in the value.
  ASSERT_EQ(Control(QD_SET_DISPLAY_CONTROL, ControlBlock(1, 0x1011)), QD_SUCCESS);
  // Value 11 01 00 under mask ff 0f 00: the module's copy keeps the rest.
  EXPECT_EQ(Sent(), Traffic({"80 52 110100"}));
  EXPECT_EQ(Cached(0x52), "11f10f");
  // Icons the model lacks are left out.
  lcd_->dsp.dwNewIcons = 0x01;
  ASSERT_EQ(Control(QD_SET_DISPLAY_CONTROL, ControlBlock(1, 0x22222)), QD_SUCCESS);
  EXPECT_EQ(Sent(), Traffic({"80 52 020000"}));
  // Only icon 0 is left, the low half of byte 0: 11 becomes 12 and the rest of the copy stays.
  EXPECT_EQ(Cached(0x52), "12f10f");
}

TEST_F(Display, LedsBuzzerAndColour) {
  const struct {
    const char* name;
    // Each LED takes four bits, lowest first, so 0x654321 goes out as 21 43 65. With two LEDs only
    // the first byte is filled. The colour also goes low byte first, and its top byte 0xAA is
    // dropped.
    ULONG leds, control, value;
    Traffic traffic;
  } cases[] = {
      {"six LEDs", 6, 4, 0x654321, {"80 51 214365"}},
      {"two LEDs", 2, 4, 0x654321, {"80 51 210000"}},
      {"colour", 6, 6, 0xAABBCCDD, {"80 57 ddccbb"}},
  };
  for (const auto& c : cases) {
    lcd_->dsp.ulLEDs = c.leds;
    ASSERT_EQ(Control(QD_SET_DISPLAY_CONTROL, ControlBlock(c.control, c.value)), QD_SUCCESS) << c.name;
    EXPECT_EQ(Sent(), c.traffic) << c.name;
  }
  // The second LED register has no way to be written: refused, nothing sent.
  EXPECT_EQ(Control(QD_SET_DISPLAY_CONTROL, ControlBlock(5, 0x11)), QD_INVALID_FUNCTION);
  for (ULONG control : {0u, 9u})
    EXPECT_EQ(Control(QD_SET_DISPLAY_CONTROL, ControlBlock(control, 1)), QD_INVALID_PARAMETER) << control;
  EXPECT_TRUE(Sent().empty());

  // The buzzer: the register is read and the masked bits written; byte 0 of
  // the module's copy is 0 afterwards, so that a re-send never repeats it.
  ASSERT_TRUE(World().Ask("set xpplcd 0x50 fc fe 00").ok);
  // Control 2 changes byte 1 (fe becomes ff) and control 3 further down changes byte 0 (fc becomes
  // fe).
  ASSERT_EQ(Control(QD_SET_DISPLAY_CONTROL, ControlBlock(2, 0x01)), QD_SUCCESS);
  EXPECT_EQ(Sent(), Traffic({"81 50", "80 50 fcff00"}));
  auto* pReg = static_cast<tXPPRegister*>(XppInfo(lcd_)->pReg[0x50]);
  ASSERT_NE(pReg, nullptr);
  EXPECT_EQ(pReg->pValue[0], 0);
  EXPECT_EQ(pReg->pValue[1], 0xFF);
  // The register has to be read again: byte 0 of the module's copy is 0 by now, and only the
  // device still knows the fc that the new bits are merged into.
  ASSERT_EQ(Control(QD_SET_DISPLAY_CONTROL, ControlBlock(3, 0x02)), QD_SUCCESS);
  EXPECT_EQ(Sent(), Traffic({"81 50", "80 50 feff00"}));
  EXPECT_EQ(pReg->pValue[0], 0);
}

TEST_F(Display, BacklightTimeoutsTakeTheUnitThatHoldsThemAndStatesAreCommands) {
  const struct {
    // A timeout is 12 bits with the unit in the high digit of byte 1: 0 seconds, 1 minutes, 2
    // hours, 3 days. The next unit is taken once the number passes 4095, rounding down: 4096 / 60
    // is 68, or 0x44, giving 44 10. 49710 days are 0xC22E, of which 22E stays. Byte 2 is 01 for a
    // timeout and a command for a state.
    ULONG control, value;
    const char* bytes;
  } cases[] = {
      {7, 0, "000001"},      {7, 4095, "ff0f01"},     {7, 4096, "441001"},  // 68 minutes
      {7, 245759, "ff1f01"}, {7, 245760, "442001"},  // 68 hours
      {7, 14745600, "aa3001"},                        // 170 days
      {7, 0xFFFFFFFF, "2e3201"},                      // 49710 days, kept to 12 bits
      {8, 0, "000004"},      {8, 1, "000003"},        {8, 5, "000002"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Control(QD_SET_DISPLAY_CONTROL, ControlBlock(c.control, c.value)), QD_SUCCESS) << c.value;
    EXPECT_EQ(Sent(), Traffic({std::string("80 17 ") + c.bytes})) << c.control << " " << c.value;
  }
  // No new geometry setup is needed for this to count, as the capability is asked for with each
  // control.
  caps_.erase(QD_CAP_BKLT);
  EXPECT_EQ(Control(QD_SET_DISPLAY_CONTROL, ControlBlock(7, 10)), QD_DEVICE_NOT_CAPABLE);
  EXPECT_EQ(Control(QD_SET_DISPLAY_CONTROL, ControlBlock(8, 1)), QD_DEVICE_NOT_CAPABLE);
  EXPECT_TRUE(Sent().empty());
}

// ---------------------------------------------------------------------------
// Clock and formats.

TEST_F(Display, TheTimeIsCheckedWhollyThenWrittenYearDateTime) {
  // Months and days of the week count from 0, days of the month from 1: this is 31 December.
  tXppDisplayTimeRecord t = {0, 2024, 11, 31, 6, 23, 59, 58};
  ASSERT_EQ(Control(QD_SET_DISPLAY_TIME, Block(t)), QD_SUCCESS);
  // Register 0x33 takes the year less 2000 (24 is 0x18), 0x32 the day of the week, day and month,
  // and 0x31 seconds, minutes and hours.
  EXPECT_EQ(Sent(), Traffic({"80 33 180000", "80 32 061f0b", "80 31 3a3b17"}));
  const struct {
    const char* name;
    tXppDisplayTimeRecord t;
  } refused[] = {
      {"day 0", {0, 2024, 0, 0, 0, 0, 0, 0}},    {"day 32", {0, 2024, 0, 32, 0, 0, 0, 0}},
      {"month 12", {0, 2024, 12, 1, 0, 0, 0, 0}}, {"day of week 7", {0, 2024, 0, 1, 7, 0, 0, 0}},
      {"hour 24", {0, 2024, 0, 1, 0, 24, 0, 0}},  {"minute 60", {0, 2024, 0, 1, 0, 0, 60, 0}},
      {"second 60", {0, 2024, 0, 1, 0, 0, 0, 60}},
  };
  for (const auto& c : refused) EXPECT_EQ(Control(QD_SET_DISPLAY_TIME, Block(c.t)), QD_INVALID_PARAMETER) << c.name;
  // Every field is checked before the year goes out, so a bad second cannot leave a half-set
  // clock.
  EXPECT_TRUE(Sent().empty());
  // A failed write stops the rest.
  ASSERT_TRUE(World().Ask("fault xpplcd 1 error 4").ok);
  EXPECT_NE(Control(QD_SET_DISPLAY_TIME, Block(t)), QD_SUCCESS);
  const Traffic sent = Sent();
  ASSERT_FALSE(sent.empty());
  for (const std::string& s : sent) EXPECT_EQ(s, "80 33 180000") << "the year alone, maybe again";
}

TEST_F(Display, FormatsWriteTheirBytesOfTheFormatRegisterAndKeepTheOthers) {
  ASSERT_TRUE(World().Ask("set xpplcd 0x30 aa bb 01").ok);
  // With the first format member at 1 the remaining ones are not used: the values of all ones
  // neither refuse the call nor reach the register.
  tXppDisplayTimeFormatRecord english = {0, 1, 1, 1, 1, 0xFFFFFFFF, 7, 3, 0xFFFFFFFF};
  ASSERT_EQ(Control(QD_SET_DISPLAY_TIME_FORMAT, Block(english)), QD_SUCCESS);
  // Byte 2 belongs to the temperature unit and keeps the 01 read from the device, while aa and bb
  // are replaced.
  EXPECT_EQ(Sent(), Traffic({"81 30", "80 30 010001"}));
  tXppDisplayTimeFormatRecord local = {0, 0, 1, 1, 1, 0, 0xB, 0x6, 0};
  ASSERT_EQ(Control(QD_SET_DISPLAY_TIME_FORMAT, Block(local)), QD_SUCCESS);
  // 12-hour 0x02, leading zero 0x04, month length 3 << 3, start 2 << 6.
  EXPECT_EQ(Sent(), Traffic({"81 30", "80 30 9e0101"}));
  tXppDisplayTimeFormatRecord plain = {};
  ASSERT_EQ(Control(QD_SET_DISPLAY_TIME_FORMAT, Block(plain)), QD_SUCCESS);
  EXPECT_EQ(Sent(), Traffic({"81 30", "80 30 000001"}));

  const struct {
    // The unit goes into byte 2 alone: 2 writes 00 and 1 writes 01. 3 is a known unit the display
    // can't show, 0 and 4 are no units at all. All three are refused before the register is read.
    ULONG unit;
    QD_STATUS status;
    Traffic traffic;
  } units[] = {
      {2, QD_SUCCESS, {"81 30", "80 30 000000"}}, {1, QD_SUCCESS, {"81 30", "80 30 000001"}},
      {3, QD_DEVICE_NOT_CAPABLE, {}},             {0, QD_INVALID_PARAMETER, {}},
      {4, QD_INVALID_PARAMETER, {}},
  };
  for (const auto& u : units) {
    EXPECT_EQ(Control(QD_SET_DISPLAY_TEMP_FORMAT, Block(tDisplayTempFormatRecord{0, u.unit, {}})), u.status)
        << u.unit;
    EXPECT_EQ(Sent(), u.traffic) << u.unit;
  }

  tDisplayCalcFormatRecord calc = {0, {',', '.'}, {}};
  ASSERT_EQ(Control(QD_SET_DISPLAY_CALC_FORMAT, Block(calc)), QD_SUCCESS);
  // The register takes the second character first: '.' is 2e and ',' is 2c.
  EXPECT_EQ(Sent(), Traffic({"80 35 2e2c00"}));
}

// ---------------------------------------------------------------------------
// The display's notifications, sent by ZEPHSIM through the keyboard.

TEST_F(Display, ACalculatorResultReachesItsClientsAsSixteenBytesAndAZero) {
  HwEvent calc(lcd_, QD_EVENT_CALCULATOR_RESULT), menu(lcd_, QD_EVENT_MENU_ITEM);
  // Polls for about ten seconds at most and returns what is there, even if that is fewer than n.
  // Callers must check the size before they index. The list keeps growing, so the second wait asks
  // for 2.
  auto waitFor = [&](size_t n) {
    std::vector<Dispatch> d;
    for (int i = 0; i < 1000 && (d = mgr_->Dispatches()).size() < n; ++i) Sleep(10);
    return d;
  };
  // Without a client the result is dropped. A menu choice for another index
  // is not the display's: the menu choice after it, on the same short
  // collection, comes first. The result travels on the long collection,
  // which the module reads on a thread of its own, so its drop is awaited
  // in the trace.
  zephtest::LogWatch log;
  // Only the menu has a client. pCalculatorResult is still null, which is what makes the module
  // drop the first result.
  XppInfo(lcd_)->kind.dsp.pMenuItem = &menu.hw;
  ASSERT_TRUE(World().Ask("display xpplcd calc 1").ok);
  // A menu report made by hand with index 3, while the display has index 2.
  ASSERT_TRUE(World().Ask("send xpplcd 10 03 0B 05 00").ok);
  ASSERT_TRUE(World().Ask("display xpplcd menu 0x0102").ok);
  EXPECT_TRUE(zephtest::WaitFor([&] { return log.Has("XPPDisplayProcessCalculatorResult - no client: result dropped."); }))
      << log.Tail();
  std::vector<Dispatch> d = waitFor(1);
  // Exactly one: neither the dropped result nor the menu choice for index 3 was dispatched.
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].duid, lcd_->DUID);
  EXPECT_EQ(d[0].pEvent, &menu.hw);
  EXPECT_EQ(d[0].param, 0x0102u);
  EXPECT_TRUE(d[0].extra.empty());

  XppInfo(lcd_)->kind.dsp.pCalculatorResult = &calc.hw;
  ASSERT_TRUE(World().Ask("display xpplcd calc 12345.67").ok);
  d = waitFor(2);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[1].pEvent, &calc.hw);
  EXPECT_EQ(d[1].param, 0u);
  Bytes expected = {'1', '2', '3', '4', '5', '.', '6', '7'};
  // The eight characters are padded with spaces to 16, and the zero behind them makes 17 bytes.
  expected.resize(16, ' ');
  expected.push_back(0);
  EXPECT_EQ(Hex(d[1].extra), Hex(expected));
}

// ---------------------------------------------------------------------------
// The clear key.

TEST_F(Display, TheClearKeyIsRegisteredOnceOnTheKeyboardAndRemovedWithTheLastClient) {
  HwEvent clear(lcd_, QD_EVENT_DISPLAY_CLEAR);
  clear.Resize(1);
  ASSERT_EQ(XrppRegisterEvent(lcd_, &clear.hw, 0), QD_SUCCESS);
  EXPECT_EQ(XppInfo(lcd_)->kind.dsp.pClearScreen, &clear.hw);
  // A second client changes the count only. The keyboard registration made for the first one
  // serves both.
  clear.Resize(2);
  ASSERT_EQ(XrppRegisterEvent(lcd_, &clear.hw, 0), QD_SUCCESS);
  const auto regs = mgr_->Registrations();
  ASSERT_EQ(regs.size(), 1u) << "registered once";
  const QD_EVENT_REGISTRATION& r = regs[0].record;
  EXPECT_EQ(regs[0].duid, kbd_->DUID);
  EXPECT_EQ(r.Size, 0u);
  EXPECT_EQ(r.DUID, kbd_->DUID);
  EXPECT_EQ(r.EventType, QD_EVENT_KEYBOARD_KEY);
  EXPECT_EQ(r.Param, 0x010C0283u);
  // The event belongs to the keyboard, but the user data is the display's DUID. That is how the
  // callback, which gets only this number, finds its display.
  EXPECT_EQ(r.UserData, lcd_->DUID);
  EXPECT_EQ(r.Flags, 0x20005u);
  EXPECT_EQ(r.Callback, &XPPDisplayClearKeyCallback);
  EXPECT_EQ(r.Context, 0u);
  EXPECT_EQ(r.hWnd, nullptr);
  EXPECT_EQ(r.Message, 0u);
  EXPECT_EQ(XppInfo(lcd_)->kind.dsp.hClearKeyEvent, reinterpret_cast<HANDLE>(1));

  // The key's callback raises the display-clear event.
  EXPECT_EQ(XPPDisplayClearKeyCallback(lcd_->DUID, nullptr), 1u);
  const auto d = mgr_->Dispatches();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].duid, lcd_->DUID);
  EXPECT_EQ(d[0].pEvent, &clear.hw);
  EXPECT_EQ(d[0].param, 0u);
  // The answer is 1 here as well, but nothing is dispatched.
  EXPECT_EQ(XPPDisplayClearKeyCallback(0xDEAD00, nullptr), 1u) << "a display that is gone";
  EXPECT_EQ(mgr_->Dispatches().size(), 1u);

  // No client is left, so this call removes the keyboard registration and resets both members.
  clear.Resize(0);
  ASSERT_EQ(XrppUnregisterEvent(lcd_, &clear.hw, 0), QD_SUCCESS);
  EXPECT_EQ(XppInfo(lcd_)->kind.dsp.pClearScreen, nullptr);
  EXPECT_EQ(XppInfo(lcd_)->kind.dsp.hClearKeyEvent, INVALID_HANDLE_VALUE);
  // Succeeds without calling the manager again, because the handle is already invalid.
  ASSERT_EQ(XrppUnregisterEvent(lcd_, &clear.hw, 0), QD_SUCCESS);
  const auto gone = mgr_->Unregistrations();
  ASSERT_EQ(gone.size(), 1u) << "nothing to remove the second time";
  EXPECT_EQ(gone[0].second, 1u);

  // A refused registration leaves nothing behind.
  mgr_->registerAnswer = QD_LIST_OVERFLOW;
  clear.Resize(1);
  EXPECT_NE(XrppRegisterEvent(lcd_, &clear.hw, 0), QD_SUCCESS);
  EXPECT_EQ(XppInfo(lcd_)->kind.dsp.hClearKeyEvent, INVALID_HANDLE_VALUE);
  EXPECT_EQ(XppInfo(lcd_)->kind.dsp.pClearScreen, nullptr);
}

TEST_F(Display, TheClearKeyAtTheDeviceIsTheKeyboardsConsumerUsage0283) {
  HwEvent keys(kbd_, QD_EVENT_KEYBOARD_KEY);
  XppInfo(kbd_)->kind.kbd.pKeyEvent = &keys.hw;
  // SetUp connects only the display, so the keyboard's own event handling is connected here.
  XppInfo(kbd_)->ProcessEvent = XPPKbdDispatchEvent;
  mgr_->dispatchAnswer = 0;
  ASSERT_TRUE(World().Ask("display xpplcd clearkey").ok);
  std::vector<Dispatch> d;
  for (int i = 0; i < 1000 && (d = mgr_->Dispatches()).size() < 2; ++i) Sleep(10);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].duid, kbd_->DUID);
  // The same value the display registers for. The second dispatch differs only in its top byte, 02
  // instead of 01, and doesn't match that registration.
  EXPECT_EQ(d[0].param, 0x010C0283u);
  EXPECT_EQ(d[1].param, 0x020C0283u);
}

TEST_F(Display, ReportsOfAnotherIndexAndUnknownSubIdsAreNotTheDisplays) {
  BYTE report[XPP_REPORT_SIZE] = {kLongId, 5, 0x0A};
  HwEvent calc(lcd_, QD_EVENT_CALCULATOR_RESULT);
  XppInfo(lcd_)->kind.dsp.pCalculatorResult = &calc.hw;
  // Returns 0 for a report that isn't the display's, even though the sub-id is known and a client
  // waits for it.
  EXPECT_EQ(XPPDisplayDispatchEvent(lcd_, report, 20, nullptr), 0u);
  report[1] = kDisplayIndex;
  report[2] = 0x99;
  EXPECT_EQ(XPPDisplayDispatchEvent(lcd_, report, 20, nullptr), 0u);
  EXPECT_TRUE(mgr_->Dispatches().empty());
  // Same calculator sub-id as at first; only the index now decides that the report is taken.
  report[1] = 0;
  report[2] = 0x0A;
  EXPECT_EQ(XPPDisplayDispatchEvent(lcd_, report, 20, nullptr), 1u) << "index 0: any device's";
  EXPECT_EQ(mgr_->Dispatches().size(), 1u);
}

}  // namespace
