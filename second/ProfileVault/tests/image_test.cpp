// Profile images, button functions and macro bytecode, and the handler
// conversion, in-process: fixture profiles of the data library's test
// installation read through CDataServices, byte for byte.
#include <windows.h>

#include <cstring>

#include "MemoryCache.h"
#include "ProfileDevice.h"
#include "PvTestUtil.h"

using namespace pvtest;

namespace {

// Builds complete profile images and checks them, then checks the parts that make them up: button
// functions, macro bytecode, handler conversion, sector CRC, model sizes and serials. The image
// tests write or pick a profile in the fixture's installation, run BuildProfile through Build and
// compare byte ranges as hex text. The bytecode tests skip the profile and hand a CHandlerInfo
// straight to BuildMacro through Encode. The conversion tests look at the step before that, where
// named actions, keystrokes and macro file entries become the steps BuildMacro consumes. Buttons
// count from 1 in profiles and handler maps, but from 0 in images, masks and BuildMacro.
const tDeviceFamily kOlder = {false, false, true};
// The initialisers are positional: Lensa09, Marbeck, profile button. Reordering the fields of
// tDeviceFamily would silently turn these constants into other families.
const tDeviceFamily kLensa = {true, false, true};
const tDeviceFamily kLensaNoProfileButton = {true, false, false};
const tDeviceFamily kMarbeck = {false, true, false};

// The image is cut to the length BuildProfile reported, so its size can be compared directly.
// Check result before reading image bytes.
struct Built {
  int result;
  std::vector<BYTE> image;
};

// capacity is only the limit told to BuildProfile; the buffer behind it stays 15000 bytes. A test
// can therefore lower the limit byte by byte without giving the builder less real memory. A
// capacity above 15000 would break that.
Built Build(GamingDevice& d, const tDeviceFamily& f, const std::wstring& name, ProfileActivationMode mode = Hardware,
            s_scaling* scaling = nullptr, unsigned __int64 capacity = 15000) {
  // The 0xEE fill makes a byte that the builder counted but never wrote differ from the zeros
  // expected in unused entries.
  std::vector<BYTE> buffer(15000, 0xEE);
  unsigned __int64 length = 0;
  CStdStr<wchar_t> profile(name.c_str());
  const int r = BuildProfile(f, d.services, mode, profile, buffer.data(), &length, capacity, scaling);
  buffer.resize(static_cast<size_t>(length));
  return {r, buffer};
}

// Returns a text that no hex string equals when the range passes the end of the image, so a short
// image gives a failed comparison instead of a read out of bounds.
std::string Range(const std::vector<BYTE>& v, size_t from, size_t n) {
  return from + n <= v.size() ? Hex(v.data() + from, n) : "<short image>";
}

// Eleven or thirteen entries: buttons 0..4 plain, the rest nothing, or
// button 5 plain too.
std::string PlainButtons(int count, bool fifthPlain) {
  std::string out;
  for (int b = 0; b < count; ++b) {
    if (!out.empty()) out += ' ';
    static const char* kPlain[] = {"81 01 00", "81 02 00", "81 04 00", "81 08 00", "81 10 00", "81 20 00"};
    // The test on b also guards the table, which has only six entries: kPlain[b] must not be
    // reached for b above 5. A plain entry is 81 and then the bit 1 << b, low byte first, so
    // button 4 gives 81 10 00.
    out += b < 5 || (b == 5 && fifthPlain) ? kPlain[b] : "8F 00 00";
  }
  return out;
}

// Each test gets its own GamingDevice, so profiles written or files deleted by one test are not
// seen by the next.
class Images : public ::testing::Test {
 protected:
  GamingDevice d;
};

// ---------------------------------------------------------------------------
// Images.

TEST_F(Images, EachFamilyGetsItsFixedBytesAndDefaults) {
  ASSERT_EQ(d.bound, 1);
  const struct {
    const char* family;
    tDeviceFamily f;
    size_t size;
    std::string head;
    size_t buttonsAt;
    int buttons;
  } cases[] = {
      {"older", kOlder, 56,
       "FF FF 00 00 84 12 11 00 00 00 00 00 00 00 00 00 00 00 00 00 21 A2 02", 23, 11},
      {"Lensa09", kLensa, 78,
       "FF FF 00 80 00 22 00 22 12 11 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
       "01 00 10 10 02",
       39, 13},
      {"Marbeck", kMarbeck, 74,
       "22 22 12 11 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 01 10 02 "
       "00 0A 02 58 32 1F BC 00 09 31",
       35, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    // The size is that of an image without macros: the bytes before the buttons plus three per
    // button. That is 23 + 3 * 11 = 56 for the older family, 39 + 3 * 13 = 78 for Lensa09 and 35 +
    // 3 * 13 = 74 for Marbeck. The offsets used in later tests rest on these numbers.
    EXPECT_EQ(ProfileHeaderSize(c.f), c.size);
    const Built b = Build(d, c.f, L"Plain");
    ASSERT_EQ(b.result, 0);
    ASSERT_EQ(b.image.size(), c.size);
    EXPECT_EQ(Range(b.image, 0, c.buttonsAt), c.head);
    EXPECT_EQ(Range(b.image, c.buttonsAt, 3 * c.buttons), PlainButtons(c.buttons, false));
  }
}

TEST_F(Images, AnApplicationProfileMarksItsDefaultIndex) {
  const Built b = Build(d, kLensa, L"Plain", ApplicationTriggered);
  ASSERT_EQ(b.result, 0);
  // Byte 35 holds the default resolution index on Lensa09. The same profile gives 00 there in
  // Hardware mode, so the mark is the high bit set over index 0.
  EXPECT_EQ(b.image[35], 0x80);
}

TEST_F(Images, ButtonFiveIsPlainOnlyWithAProfileButtonInManualMode) {
  const struct {
    const char* what;
    tDeviceFamily f;
    ProfileActivationMode mode;
    bool plain;
  } cases[] = {
      {"profile button, manual", kLensa, Manual, true},
      {"no profile button, manual", kLensaNoProfileButton, Manual, false},
      {"profile button, hardware", kLensa, Hardware, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Built b = Build(d, c.f, L"Plain", c.mode);
    ASSERT_EQ(b.result, 0);
    // Both conditions are needed: the family must have the profile button and the mode must be
    // Manual. With either one missing, entry 5 is 8F 00 00 instead of 81 20 00.
    EXPECT_EQ(Range(b.image, 39, 39), PlainButtons(13, c.plain));
  }
}

TEST_F(Images, PresetsTakeTheNextFreeEntryAndTheDefaultNamesTheEntry) {
  const Built b = Build(d, kLensa, L"Presets");
  ASSERT_EQ(b.result, 0);
  // 400, 800 and 1600 in stored units 17, 34 and 68, LED patterns 1, 3, 7.
  EXPECT_EQ(Range(b.image, 4, 18), "00 11 00 11 22 11 00 22 00 22 22 12 00 44 00 44 22 22");
  // An entry takes six bytes from byte 4 on: two big-endian resolutions and two LED bytes. The
  // fourth entry starts at 4 + 3 * 6 = 22 and must stay zero, since only three presets were given.
  EXPECT_EQ(Range(b.image, 22, 6), "00 00 00 00 00 00");
  EXPECT_EQ(b.image[35], 2);
}

// Each row changes one setting and compares only the bytes it touches. The report rate is stored
// as 1000 / rate, so 125 gives 8 and 100 gives 0A. Orientation is stored as 128 plus the degrees:
// 30 gives 9E and -20 gives 6C, while -45 is not taken over and leaves the default 80. Rows with
// an unusable value expect the default, so they depend on the defaults checked above.
TEST_F(Images, SettingsTable) {
  const struct {
    const char* what;
    tDeviceFamily f;
    std::string strings, ints;
    size_t at;
    std::string bytes;
  } cases[] = {
      {"report rate 125", kLensa, "ReportRate=\"125\"", "", 38, "08"},
      {"report rate 1000", kLensa, "ReportRate=\"1000\"", "", 38, "01"},
      {"report rate 90 keeps 2", kLensa, "ReportRate=\"90\"", "", 38, "02"},
      {"report rate 100", kOlder, "ReportRate=\"100\"", "", 22, "0A"},
      {"orientation -45", kLensa, "Orientation=\"-45\"", "", 3, "80"},
      {"orientation -20", kLensa, "Orientation=\"-20\"", "", 3, "6C"},
      {"orientation 30 on Marbeck", kMarbeck, "Orientation=\"30\"", "", 21, "9E"},
      {"angle snapping on", kLensa, "", "SpeedX=\"1\" AngleSnapping=\"1\"", 34, "02"},
      {"angle snapping on, Marbeck", kMarbeck, "", "SpeedX=\"1\" AngleSnapping=\"7\"", 22, "02"},
      {"angle snapping 0", kMarbeck, "", "SpeedX=\"1\" AngleSnapping=\"0\"", 22, "01"},
      {"colour", kLensa, "ProfileColor=\"RGB(10,20,30)\"", "", 0, "0A 14 1E"},
      {"colour, blue missing", kOlder, "ProfileColor=\"rgb:1,2\"", "", 0, "01 02 00"},
      {"power mode 2", kMarbeck, "PowerMode=\"2\"", "", 25, "01 2C 02 58 64 FF BC 00 09 31"},
      {"power mode 3", kMarbeck, "PowerMode=\"3\"", "", 25, "01 2C 04 B0 C8 FF BC 00 09 31"},
      {"power mode 4 changes nothing", kMarbeck, "PowerMode=\"4\"", "", 25, "00 0A 02 58 32 1F BC 00 09 31"},
      {"presets clamped", kLensa, "GameModeResolutionPresetsX=\"100,9000\"", "", 4,
       "00 09 00 09 22 11 00 F3 00 F3 22 12"},
      {"Y list on Lensa09", kLensa, "GameModeResolutionPresetsX=\"800\" GameModeResolutionPresetsY=\"400\"", "", 4,
       "00 22 00 11"},
      {"Y list ignored by the older family without scaling", kOlder,
       "GameModeResolutionPresetsX=\"800\" GameModeResolutionPresetsY=\"400\"", "", 4, "84 22 11"},
      {"-1 presets are skipped", kMarbeck, "GameModeResolutionPresetsX=\"-1,1000\" DefaultResolutionIndex=\"1\"", "",
       0, "2B 2B 22 11"},
      {"no usable preset keeps 800", kLensa, "GameModeResolutionPresetsX=\"0,-1\"", "", 4, "00 22 00 22 12 11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows reuse one profile name, so Build has to read the rewritten profile and not the
    // values of the row before.
    d.WriteProfile(L"Table", c.strings, c.ints);
    const Built b = Build(d, c.f, L"Table");
    ASSERT_EQ(b.result, 0);
    // The hex text of n bytes has 3n - 1 characters, so (size + 1) / 3 gives n back: "0A 14 1E"
    // has 8 characters and stands for 3 bytes.
    EXPECT_EQ(Range(b.image, c.at, (c.bytes.size() + 1) / 3), c.bytes);
  }
}

TEST_F(Images, TheOlderFamilyStoresTheLargerAxisAndScalesTheOther) {
  d.WriteProfile(L"Scaled", "GameModeResolutionPresetsX=\"800,1600\" GameModeResolutionPresetsY=\"400,1600\"");
  s_scaling scaling;
  // The structure starts with garbage so that the zeros expected below for the index and both
  // masks must come from BuildProfile. With a zeroed structure, a field it forgot to set would
  // pass.
  memset(&scaling, 0x55, sizeof scaling);
  const Built b = Build(d, kOlder, L"Scaled", Hardware, &scaling);
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(Range(b.image, 4, 6), "84 22 11 88 22 12");
  EXPECT_EQ(scaling.count, 2);
  // The scales are pairs, X then Y, for each preset, with 3200 for the larger axis. For 800 by 400
  // the image stores 800 and the Y scale is 3200 * 400 / 800 = 1600; for 1600 by 1600 both stay
  // 3200.
  EXPECT_EQ(scaling.scale[0], 3200);
  EXPECT_EQ(scaling.scale[1], 1600);
  EXPECT_EQ(scaling.scale[2], 3200);
  EXPECT_EQ(scaling.scale[3], 3200);
  EXPECT_EQ(scaling.defaultIndex, 0);
  EXPECT_EQ(scaling.increaseMask, 0);
  EXPECT_EQ(scaling.decreaseMask, 0);
}

TEST_F(Images, ScalingInUseMarksTheResolutionButtons) {
  d.WriteProfile(L"Scaled", "GameModeResolutionPresetsX=\"800\" GameModeResolutionPresetsY=\"400\"", "",
                 Button(7, "SensitivityIncrease") + Button(8, "SensitivityDecrease"));
  s_scaling scaling = {};
  const Built b = Build(d, kOlder, L"Scaled", Hardware, &scaling);
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(Range(b.image, 23 + 3 * 6, 6), "83 04 01 83 08 01");
  // Profile button 7 is entry 6, so the mask bit is 1 << 6. The last byte of the button entry is
  // 01 because a scaling structure was passed and the axes differ.
  EXPECT_EQ(scaling.increaseMask, 1 << 6);
  EXPECT_EQ(scaling.decreaseMask, 1 << 7);
}

TEST_F(Images, MacrosFollowTheHeaderOnWordBoundaries) {
  // Button 7: mousedown 1, delay 50, mouseup 1 (11 bytes); button 8 after a
  // padding byte.
  d.WriteProfile(L"Macros", "", "",
                 Button(7, "DoubleClick") + Button(8, "KeystrokeAssignment", "Modifier=\"0\" LParam=\"1966080\""));
  const Built b = Build(d, kLensa, L"Macros");
  ASSERT_EQ(b.result, 0);
  // DoubleClick is no single keystroke: bytecode, its 200 ms delay A8.
  const std::string doubleClick = "40 01 00 41 01 00 A8 40 01 00 41 01 00 44 01 70 FF";
  // The macro starts right behind the 78 byte header. Button entries address it in words, not
  // bytes, so byte 78 becomes 39, or 27 in hex.
  EXPECT_EQ(Range(b.image, 78, 17), doubleClick);
  EXPECT_EQ(b.image[95], 0x00) << "the padding byte";
  EXPECT_EQ(Range(b.image, 39 + 3 * 6, 6), "00 27 00 82 00 04") << "an address, then a key";
  // 78 + 17 + 1 = 96. Button 8 ends up as a plain key entry and writes no bytecode, yet the
  // padding byte placed ahead of it stays part of the image.
  EXPECT_EQ(b.image.size(), 96u);
}

TEST_F(Images, AMacroAfterAnOddLengthStartsAfterOneZeroByte) {
  d.WriteProfile(L"Odd", "", "", Button(7, "DoubleClick") + Button(9, "DoubleClick"));
  const Built b = Build(d, kLensa, L"Odd");
  ASSERT_EQ(b.result, 0);
  // Padding goes in front of the next macro, not behind each one, so the image may end on an odd
  // length: 78 + 17 + 1 + 17 = 113. The second macro starts at byte 96, word 48, which is the 30
  // in its button entry.
  ASSERT_EQ(b.image.size(), 78u + 17 + 1 + 17);
  EXPECT_EQ(b.image[95], 0x00);
  EXPECT_EQ(Range(b.image, 39 + 3 * 6, 3), "00 27 00");
  EXPECT_EQ(Range(b.image, 39 + 3 * 8, 3), "00 30 00");
  EXPECT_EQ(Range(b.image, 96, 17), Range(b.image, 78, 17));
}

TEST_F(Images, AMacroBeyondTheSecondPageAddressesItsPage) {
  std::string buttons;
  for (int n = 7; n <= 13; ++n) buttons += Button(n, "DoubleClick");
  d.WriteProfile(L"Pages", "", "", buttons);
  const Built b = Build(d, kLensa, L"Pages");
  ASSERT_EQ(b.result, 0);
  // Macros of 17 bytes padded to 18 from byte 78: the seventh at 186.
  EXPECT_EQ(Range(b.image, 39 + 3 * 12, 3), "00 5D 00");
}

TEST_F(Images, CapacityOneByteShortGivesOutOfSpace) {
  d.WriteProfile(L"Sized", "", "", Button(7, "DoubleClick"));
  const Built whole = Build(d, kLensa, L"Sized");
  ASSERT_EQ(whole.result, 0);
  EXPECT_EQ(Build(d, kLensa, L"Sized", Hardware, nullptr, whole.image.size()).result, 0);
  // The image itself must fit to its last byte: 78 + 17 = 95 is enough, 94 is not.
  EXPECT_EQ(Build(d, kLensa, L"Sized", Hardware, nullptr, whole.image.size() - 1).result, PMM_ERROR_OUT_OF_SPACE);
  // A button that needs no macro path fits into the header alone; every
  // instruction of a macro is checked against the room before it is
  // written, even one that collapses into a button function.
  d.WriteProfile(L"Nothing", "", "", Button(1, "Do Nothing"));
  EXPECT_EQ(Build(d, kLensa, L"Nothing", Hardware, nullptr, 77).result, PMM_ERROR_OUT_OF_SPACE);
  EXPECT_EQ(Build(d, kLensa, L"Nothing", Hardware, nullptr, 78).result, 0);
  // This image is 78 bytes long as well, but a three byte mouse instruction is checked against the
  // room before it collapses, so 78 + 3 = 81 is needed. A capacity equal to the final length is
  // thus not enough for every profile.
  EXPECT_EQ(Build(d, kLensa, L"Plain", Hardware, nullptr, 78).result, PMM_ERROR_OUT_OF_SPACE);
  EXPECT_EQ(Build(d, kLensa, L"Plain", Hardware, nullptr, 81).result, 0);
}

TEST_F(Images, AnUnreadableProfileAndOneWithoutButtons) {
  EXPECT_EQ(Build(d, kLensa, L"Missing").result, PT_ERROR_GET_PROFILE_FAILED);
  datatest::WriteBytes(d.ProfileFolder() + L"Broken.xml", "<Profile><profile>");
  {
    datatest::BoxWatcher boxes;
    EXPECT_EQ(Build(d, kLensa, L"Broken").result, PT_ERROR_GET_PROFILE_FAILED);
  }
  // A profile that loads but has no buttons reports a different error from one that cannot be
  // read, so the two stages of failure stay distinguishable.
  EXPECT_EQ(Build(d, kLensa, L"NoButtons").result, PT_ERROR_GET_HANDLERS_FAILED);
}

// ---------------------------------------------------------------------------
// Button functions and bytecode.

CHandlerInfo Macro(std::vector<std::pair<std::wstring, std::wstring>> steps, BYTE singlekey = 0, BYTE repeat = 0,
                   BYTE conditional = 0) {
  // The name has to be set, because BuildMacro goes by the name to tell a macro from a device
  // function. The last two strings of each step are left empty here.
  CHandlerInfo h;
  h.name = L"Macro";
  for (auto& [type, parameter] : steps) h.steps.push_back({type, parameter, L"", L""});
  h.singlekey = singlekey;
  h.repeat = repeat;
  h.conditional = conditional;
  return h;
}

// result is the value BuildMacro returned, entry the three bytes of the button entry and bytes the
// bytecode, the last two as hex text.
struct Encoded {
  unsigned __int64 result;
  std::string entry;
  std::string bytes;
};

Encoded Encode(CHandlerInfo h, int button = 6, ProfileActivationMode mode = Hardware,
               const tDeviceFamily& f = kLensa, unsigned __int64 room = 512, bool scaling = false) {
  BYTE buffer[512];
  memset(buffer, 0xEE, sizeof buffer);
  s_buttonvector entry = {0xEE, 0xEE, 0xEE};
  int inc = 0, dec = 0;
  const unsigned __int64 n = BuildMacro(f, h, button, mode, buffer, room, &entry, scaling, &inc, &dec);
  // A return value above room means the macro did not fit, so the buffer is not read and bytes
  // stays empty. Taking three bytes from entry.type on requires that type comes first in
  // s_buttonvector and that the other two bytes follow without a gap. Keep room at 512 or below,
  // the size of the local buffer.
  return {n, Hex(&entry.type, 3), n <= room ? Hex(buffer, static_cast<size_t>(n)) : ""};
}

// A macro that is just one key with modifiers, one consumer key or one mouse button collapses into
// the button entry and yields no bytecode. Modifiers become bits counted from usage 224, so 224
// and 230 give 01 + 40 = 41. The mouse mask is stored low byte first, the consumer usage high byte
// first. In bytecode, keys still held at the end are released after a 01, the wheel keeps only its
// sign, and a wheel step of 0 or a delay below 4 ms writes nothing.
TEST(Bytecode, TheEdgeCases) {
  const struct {
    const char* what;
    CHandlerInfo h;
    std::string entry, bytes;
  } cases[] = {
      {"shift+A collapses into a key", Macro({{L"keydown", L"225"}, {L"keydown", L"4"}, {L"keyup", L"4"}, {L"keyup", L"225"}}),
       "82 02 04", ""},
      {"a click with a delay", Macro({{L"mousedown", L"1"}, {L"delay", L"50"}, {L"mouseup", L"1"}}), "00 00 00",
       "40 01 00 8B 41 01 00 44 01 70 FF"},
      {"a delay of 1000 ms", Macro({{L"delay", L"1000"}}), "", "E2 81 44 01 70 FF"},
      {"a key held past the button", Macro({{L"keydown", L"4"}, {L"delay", L"100"}}), "",
       "20 04 98 01 21 04 44 01 70 FF"},
      {"a consumer key", Macro({{L"consumerkey", L"233"}}), "84 00 E9", ""},
      {"a mouse button 10", Macro({{L"mousedown", L"10"}, {L"mouseup", L"10"}}), "81 00 02", ""},
      {"a wait after presses", Macro({{L"keydown", L"4"}, {L"wait", L""}}), "82 00 04", ""},
      {"two keys need bytecode", Macro({{L"keydown", L"4"}, {L"keydown", L"5"}}), "",
       "20 04 20 05 01 21 04 21 05 44 01 70 FF"},
      {"movement and wheel", Macro({{L"mousemove", L"-2,300"}, {L"mousewheel", L"-1"}, {L"mousewheel", L"0"}, {L"mousewheel", L"5"}}),
       "", "60 FF FE 01 2C 24 FF 24 01 44 01 70 FF"},
      {"repeat while and toggle", Macro({{L"consumerkey", L"234"}, {L"repeat", L"while"}, {L"repeat", L"toggle"}}), "",
       "42 00 EA 02 03 44 01 70 FF"},
      {"the repeat flag", Macro({{L"keydown", L"4"}, {L"delay", L"8"}}, 0, 1), "", "20 04 81 02 01 21 04 44 01 70 FF"},
      {"unknown steps are ignored", Macro({{L"jump", L"4"}, {L"KeyDown", L"4"}}), "81 40 00", ""},
      {"modifiers only", Macro({{L"keydown", L"224"}, {L"keydown", L"230"}}), "82 41 00", ""},
      {"releases only write nothing", Macro({{L"keyup", L"4"}, {L"delay", L"2"}}), "", "21 04 44 01 70 FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Encoded e = Encode(c.h);
    EXPECT_EQ(e.bytes, c.bytes);
    // The entry is compared only for rows without bytecode; for the others the bytes and their
    // count are what matters.
    if (!c.entry.empty() && c.bytes.empty()) {
      EXPECT_EQ(e.entry, c.entry);
    }
    if (!c.bytes.empty()) {
      EXPECT_EQ(e.result, (c.bytes.size() + 1) / 3);
    }
  }
}

TEST(Bytecode, Flip3DOnAnOlderMouseStaysAPlainButton) {
  CHandlerInfo h;
  h.name = L"Flip3D";
  const Encoded older = Encode(h, 6, Hardware, kOlder);
  // A result of 0 means that no bytecode was written and the entry alone describes the button. The
  // plain entry is the bit of button 6: 1 << 6 = 40 hex.
  EXPECT_EQ(older.result, 0u);
  EXPECT_EQ(older.entry, "81 40 00");
  EXPECT_EQ(Encode(h, 6, Hardware, kLensa).entry, "7F 44 00");
}

// A function that the family or the mode does not support falls back to the plain button, here 81
// 40 00, and so does an unknown name. Names are compared with their case: "Do Nothing" disables
// the button, "do nothing" leaves it plain.
TEST(Bytecode, DeviceFunctionsByFamilyAndMode) {
  const struct {
    const wchar_t* name;
    tDeviceFamily f;
    ProfileActivationMode mode;
    bool scaling;
    std::string entry;
  } cases[] = {
      {L"SensitivityIncrease", kOlder, Manual, false, "83 04 00"},
      {L"SensitivityIncrease", kOlder, Manual, true, "83 04 01"},
      {L"SensitivityDecrease", kLensa, Hardware, false, "83 08 00"},
      {L"SensitivityDecrease", kLensa, Hardware, true, "83 08 01"},
      {L"DPILoop", kMarbeck, Manual, false, "83 05 00"},
      {L"DPILoop", kLensa, Hardware, false, "81 40 00"},
      {L"ScrollLeftMessage", kOlder, Hardware, false, "83 01 00"},
      {L"ScrollLeftMessage", kOlder, Manual, false, "81 40 00"},
      {L"ScrollRightMessage", kLensa, Hardware, false, "83 02 00"},
      {L"ScrollRightMessage", kLensa, ApplicationTriggered, false, "81 40 00"},
      {L"ZoomIn", kOlder, Hardware, false, "7F 5C 00"},
      {L"ZoomIn", kOlder, Manual, false, "81 40 00"},
      {L"ZoomOut", kMarbeck, Hardware, false, "7F 66 00"},
      {L"Flip3D", kMarbeck, Hardware, false, "7F 44 00"},
      {L"Flip3D", kMarbeck, Manual, false, "81 40 00"},
      {L"DisplayBattery", kMarbeck, Manual, false, "83 03 00"},
      {L"DisplayBattery", kLensa, Manual, false, "81 40 00"},
      {L"ProfileSwitch", kMarbeck, Hardware, false, "83 11 00"},
      {L"ProfileSwitch", kMarbeck, Manual, false, "81 40 00"},
      {L"ProfileSwitch", kLensa, Hardware, false, "81 40 00"},
      {L"Do Nothing", kOlder, Manual, false, "8F 00 00"},
      {L"do nothing", kOlder, Manual, false, "81 40 00"},
      {L"SomethingElse", kLensa, Hardware, false, "81 40 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)) + " mode " + std::to_string(c.mode));
    CHandlerInfo h;
    h.name = c.name;
    const Encoded e = Encode(h, 6, c.mode, c.f, 512, c.scaling);
    EXPECT_EQ(e.result, 0u);
    EXPECT_EQ(e.entry, c.entry);
  }
  CHandlerInfo up;
  up.name = L"SensitivityIncrease";
  BYTE buffer[16];
  s_buttonvector entry;
  int inc = 0, dec = 0;
  BuildMacro(kOlder, up, 9, Hardware, buffer, sizeof buffer, &entry, true, &inc, &dec);
  EXPECT_EQ(inc, 1 << 9);
  BuildMacro(kOlder, up, 3, Hardware, buffer, sizeof buffer, &entry, false, &inc, &dec);
  // The masks belong to the caller and are kept from one button to the next, so a call must not
  // clear bits that an earlier button set.
  EXPECT_EQ(inc, 1 << 9) << "no scaling in use: the mask stays";
}

// One byte covers 4 ms steps from 80 = 4, 8 ms steps from A0 = 136, 16 ms steps from C0 = 400 and
// 32 ms steps from E0 = 928. A second byte takes a remainder of 4 ms or more: 1000 is E2 = 992
// plus 81 = 8. From 1892 on the form is 43 with a big-endian value, 1892 being 0764. Times are
// rounded down to a multiple of 4, and 32768 is limited first, giving 7FFC like 32767.
TEST(Bytecode, DelayEncodingAtEachBoundary) {
  const struct {
    int ms;
    std::string bytes;
  } cases[] = {
      {3, ""},         {4, "80"},       {131, "9F"},    {132, "9F 80"}, {387, "BF"},       {388, "BF 80"},
      {899, "DF"},     {900, "DF 80"},  {1891, "FE"},   {1892, "43 07 64"}, {32768, "43 7F FC"}, {50, "8B"},
      {1000, "E2 81"}, {32767, "43 7F FC"}, {200, "A8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    std::vector<BYTE> out;
    EncodeDelay(c.ms, out);
    EXPECT_EQ(Hex(out), c.bytes);
  }
}

TEST(Bytecode, SinglekeyUsesOnlyPressesAndConditionalStaysPlainInRam) {
  // Only the presses count: keydown 224 and keydown 6 of Copy.
  const Encoded single =
      Encode(Macro({{L"keydown", L"224"}, {L"keydown", L"6"}, {L"delay", L"100"}, {L"keyup", L"6"}}, 1));
  EXPECT_EQ(single.result, 0u);
  // The delay would force bytecode in an ordinary macro. With singlekey set it is dropped, and the
  // presses alone give modifier bit 01 and key 06.
  EXPECT_EQ(single.entry, "82 01 06");
  const CHandlerInfo conditional = Macro({{L"delay", L"100"}, {L"mousedown", L"1"}}, 0, 0, 1);
  // In both of these modes the conditional flag discards the steps: the entry is the bit of button
  // 2, 1 << 2 = 04, not the button 1 that the macro presses. Only Hardware mode encodes the steps.
  for (ProfileActivationMode ram : {Manual, ApplicationTriggered}) {
    const Encoded e = Encode(conditional, 2, ram);
    EXPECT_EQ(e.result, 0u);
    EXPECT_EQ(e.entry, "81 04 00");
  }
  EXPECT_EQ(Encode(conditional, 2, Hardware).bytes, "98 40 01 00 01 41 01 00 44 01 70 FF");
}

TEST(Bytecode, ARoomTooSmallReturnsTheSizeNeeded) {
  const CHandlerInfo click = Macro({{L"mousedown", L"1"}, {L"delay", L"50"}, {L"mouseup", L"1"}});
  EXPECT_EQ(Encode(click, 6, Hardware, kLensa, 11).result, 11u);
  EXPECT_EQ(Encode(click, 6, Hardware, kLensa, 10).result, 11u) << "the end byte does not fit";
  EXPECT_EQ(Encode(click, 6, Hardware, kLensa, 2).result, 3u) << "the first instruction does not fit";
  // The result is the size reached with the first instruction that does not fit, not the size of
  // the whole macro. With room for 5, the press (3) and the delay (1) fit and the release would
  // end at 7. Callers must compare the result with the room to detect this.
  EXPECT_EQ(Encode(click, 6, Hardware, kLensa, 5).result, 7u);
}

TEST(Bytecode, PressesBeyondThirtyTwoAreSentButNotReleased) {
  std::vector<std::pair<std::wstring, std::wstring>> steps = {{L"delay", L"4"}};
  for (int k = 0; k < 34; ++k) steps.push_back({L"keydown", std::to_wstring(4 + k)});
  const Encoded e = Encode(Macro(steps));
  std::string expected = "80";
  for (int k = 0; k < 34; ++k) expected += " 20 " + Hex(std::vector<BYTE>{static_cast<BYTE>(4 + k)});
  expected += " 01";
  // Releases follow the order of the presses and stop after 32 of them, so usages 4 to 35 are
  // released and 36 and 37 are not.
  for (int k = 0; k < 32; ++k) expected += " 21 " + Hex(std::vector<BYTE>{static_cast<BYTE>(4 + k)});
  expected += " 44 01 70 FF";
  EXPECT_EQ(e.bytes, expected);
}

// ---------------------------------------------------------------------------
// Handler conversion.

std::string Steps(const CHandlerInfo& h) {
  // Only type and parameter are listed, so a difference in virtualKey or flags does not show here
  // and needs its own check. The character by character narrowing suits ASCII text only.
  std::string out;
  for (const MacroStep& s : h.steps) {
    if (!out.empty()) out += ", ";
    out += std::string(s.type.begin(), s.type.end()) + " " + std::string(s.parameter.begin(), s.parameter.end());
  }
  return out;
}
std::string Flags(const CHandlerInfo& h) {
  return std::to_string(h.singlekey) + "/" + std::to_string(h.repeat) + "/" + std::to_string(h.conditional);
}

TEST(Conversion, EveryBuiltInAction) {
  const struct {
    const wchar_t* name;
    std::string steps, flags;
  } cases[] = {
      {L"Copy", "keydown 224, keydown 6, keyup 6, keyup 224", "1/0/0"},
      {L"Cut", "keydown 224, keydown 27, keyup 27, keyup 224", "1/0/0"},
      {L"Paste", "keydown 224, keydown 25, keyup 25, keyup 224", "1/0/0"},
      {L"ShowDesktop", "keydown 227, keydown 7, keyup 7, keyup 227", "1/0/0"},
      {L"CloseApplication", "keydown 226, keydown 61, keyup 61, keyup 226", "1/0/0"},
      {L"Undo", "keydown 224, keydown 29, keyup 29, keyup 224", "1/0/0"},
      {L"Redo", "keydown 224, keydown 28, keyup 28, keyup 224", "1/0/0"},
      {L"PageUp", "keydown 75, keyup 75", "1/0/0"},
      {L"PageDown", "keydown 78, keyup 78", "1/0/0"},
      {L"Open", "keydown 224, keydown 18, keyup 18, keyup 224", "1/0/0"},
      {L"LeftClick", "mousedown 1, mouseup 1", "1/0/1"},
      {L"RightClick", "mousedown 2, mouseup 2", "1/0/1"},
      {L"MiddleButton", "mousedown 3, mouseup 3", "1/0/1"},
      {L"DoubleClick", "mousedown 1, mouseup 1, delay 200, mousedown 1, mouseup 1", "0/0/0"},
      {L"GenericMouseButton1", "mousedown 1, mouseup 1", "1/0/1"},
      {L"GenericMouseButton2", "mousedown 2, mouseup 2", "1/0/1"},
      {L"GenericMouseButton3", "mousedown 3, mouseup 3", "1/0/1"},
      {L"GenericMouseButton4", "mousedown 4, mouseup 4", "1/0/1"},
      {L"GenericMouseButton5", "mousedown 5, mouseup 5", "1/0/1"},
      {L"VOLUMEUP", "consumerkey 233, delay 100, repeat while", "1/0/0"},
      {L"VOLUMEDOWN", "consumerkey 234, delay 100, repeat while", "1/0/0"},
      {L"VOLUMEMUTE", "consumerkey 226", "1/0/0"},
      {L"PLAY", "consumerkey 205", "1/0/0"},
      {L"STOP", "consumerkey 183", "1/0/0"},
      {L"NEXT", "consumerkey 181", "1/0/0"},
      {L"AdvKeenSearch", "consumerkey 545", "1/0/1"},
      {L"PREVIOUS", "consumerkey 182", "1/0/0"},
      {L"copy", "keydown 224, keydown 6, keyup 6, keyup 224", "1/0/0"},
      {L"volumeUp", "consumerkey 233, delay 100, repeat while", "1/0/0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
    CHandlerInfo h;
    h.name = c.name;
    // The handler is rewritten in place: its name becomes Macro and the steps and flags are filled
    // in. Unlike the device functions, these names match regardless of case, as the rows "copy"
    // and "volumeUp" show.
    ConvertBuiltInAction(h);
    EXPECT_EQ(h.name, L"Macro");
    EXPECT_EQ(Steps(h), c.steps);
    EXPECT_EQ(Flags(h), c.flags);
  }
  CHandlerInfo unknown;
  unknown.name = L"Launch";
  ConvertBuiltInAction(unknown);
  // An unknown action keeps its name and gets no steps, so that BuildMacro can still recognise a
  // device function by its name.
  EXPECT_EQ(unknown.name, L"Launch");
  EXPECT_TRUE(unknown.steps.empty());
  CHandlerInfo macro = Macro({{L"delay", L"4"}});
  macro.name = L"MACRO";
  ConvertBuiltInAction(macro);
  EXPECT_EQ(Steps(macro), "delay 4") << "a macro is left alone";
}

TEST(Conversion, KeystrokesAndTheKeyTable) {
  CHandlerInfo h;
  ConvertKeystroke(h, 65, 3, 30, false);
  // Modifier value 3 stands for shift and control, scan code 30 for the A key, usage 4. The key is
  // released first, then the modifiers in the order they were pressed.
  EXPECT_EQ(Steps(h), "keydown 225, keydown 224, keydown 4, keyup 4, keyup 225, keyup 224");
  EXPECT_EQ(h.name, L"Macro");
  EXPECT_EQ(h.singlekey, 1);
  // The same handler is used again, so this also checks that the conversion replaces the old steps
  // instead of appending to them. Without a known key only the modifier is left.
  ConvertKeystroke(h, 0, 4, 0x99, false);
  EXPECT_EQ(Steps(h), "keydown 226, keyup 226") << "a scan code outside the table";
  const struct {
    int make, flags, usage;
  } make[] = {{28, 0, 40}, {28, 2, 88}, {69, 4, 83}, {69, 0, 72}, {29, 2, 228}, {29, 0, 224}, {50, 0, 16}, {0, 0, 0},
              {200, 0, 0}, {72, 6, 82}};
  for (const auto& c : make) {
    SCOPED_TRACE(std::to_string(c.make) + "/" + std::to_string(c.flags));
    // The flags separate keys that share a make code: 28 is Enter (40) without flags and keypad
    // Enter (88) with 2. Make codes with no key, such as 0 and 200, give 0.
    EXPECT_EQ(UsageFromMakeCode(c.make, 0, c.flags), c.usage);
  }
  EXPECT_EQ(UsageFromScanCode(70, true), 72);
  EXPECT_EQ(UsageFromScanCode(70, false), 71);
  EXPECT_EQ(UsageFromScanCode(69, true), 83);
}

TEST(Conversion, MacroFileSteps) {
  zephtest::TempDir dir;
  const std::wstring path = dir.Path() + L"macros.xml";
  // The steps mix the cases the reader must cope with: an unknown attribute, a comment between
  // steps, a make code without a key, button flags beside plain button numbers, and steps with two
  // value attributes. Macro B lies outside any Group and must still be found.
  datatest::WriteBytes(path,
                       "<?xml version=\"1.0\"?><Editor><Group><macro name=\"A\" guid=\"{G1}\" type=\"0\" "
                       "singlekeystroke=\"1\" extra=\"x\">"
                       "<step type=\"mousedown\" mousebutton=\"3\"/><step type=\"mousedown\" mousebutton=\"64\"/>"
                       "<step type=\"mouseup\" mousebutton=\"512\"/><step type=\"keydown\" makecode=\"28\" flags=\"0\"/>"
                       "<step type=\"keyup\" makecode=\"28\" flags=\"2\"/><step type=\"keydown\" makecode=\"99\"/>"
                       "<step type=\"mousewheel\" makecode=\"1\" delta=\"-120\"/><!-- a note -->"
                       "<step type=\"delay\" delay=\"20\" mousebutton=\"2\"/></macro></Group>"
                       "<macro name=\"B\" guid=\"{G2}\" type=\"1\" singlekeystroke=\"TRUE\"/></Editor>");
  MacroList list;
  ASSERT_TRUE(list.Load(path));
  ASSERT_EQ(list.Macros().size(), 2u);
  const MacroEntry* a = nullptr;
  ASSERT_TRUE(list.Find(L"{G1}", &a));
  EXPECT_EQ(a->name, L"A");
  EXPECT_TRUE(a->singleKeystroke);
  CHandlerInfo h;
  h.steps = MacroList::ReadMacroSteps(*a);
  // Flags 64 and 512 become buttons 4 and 5, while 3 stays 3. The last value attribute in the step
  // wins, so the delay step yields its mousebutton 2 and not 20. An unknown make code keeps its
  // step with parameter 0.
  EXPECT_EQ(Steps(h), "mousedown 3, mousedown 4, mouseup 5, keydown 40, keyup 88, keydown 0, mousewheel -120, delay 2");
  const MacroEntry* b = nullptr;
  ASSERT_TRUE(list.Find(L"{G2}", &b));
  EXPECT_FALSE(b->singleKeystroke) << "only \"1\" is a single keystroke";
  EXPECT_TRUE(b->steps.empty());
  EXPECT_FALSE(list.Find(L"{G3}", &b));
  // A failed Load empties the list instead of keeping the old macros, so the entries found above
  // have to be used before this call.
  EXPECT_FALSE(list.Load(dir.Path() + L"none.xml"));
  EXPECT_TRUE(list.Macros().empty());
}

class Handlers : public ::testing::Test {
 protected:
  HandlerMap Read(const std::wstring& name) {
    datalib::CProfileXml profile;
    // EXPECT is required here: the ASSERT macros return without a value and do not compile in a
    // function that returns a map. That is also why the success of the conversion is passed on
    // through ok, which tests check first.
    EXPECT_EQ(d.services.GetProfile(name, &profile, 1), 1);
    HandlerMap map;
    ok = profile.GetMemoryManagerHandler(map);
    return map;
  }
  GamingDevice d;
  bool ok = false;
};

TEST_F(Handlers, MacrosByGuidKeystrokesAndBuiltIns) {
  HandlerMap map = Read(L"Buttons");
  ASSERT_TRUE(ok);
  ASSERT_EQ(map.size(), 6u);
  // The delay step's last value attribute wins over its make code, the mouse
  // button flags become button numbers.
  EXPECT_EQ(Steps(map[1]), "keydown 4, delay 60, keyup 4, mousedown 2, mouseup 3");
  EXPECT_EQ(map[1].repeat, 1);
  EXPECT_EQ(map[1].singlekey, 0);
  EXPECT_EQ(map[1].steps[0].virtualKey, L"65");
  EXPECT_EQ(map[1].steps[0].flags, L"0");
  EXPECT_EQ(Steps(map[2]), "keydown 88, keyup 88") << "keypad Enter, extended";
  EXPECT_EQ(Flags(map[2]), "1/0/0");
  EXPECT_EQ(map[2].type2, 0) << "a single keystroke sets no other flag";
  EXPECT_EQ(map[3].name, L"Macro");
  EXPECT_TRUE(map[3].steps.empty()) << "a GUID that is not in the file";
  EXPECT_EQ(Steps(map[4]), "keydown 225, keydown 224, keydown 4, keyup 4, keyup 225, keyup 224");
  EXPECT_EQ(Steps(map[5]), "keydown 224, keydown 6, keyup 6, keyup 224");
  // A handler with an empty name still has its place in the map; in the image its entry becomes 8F
  // 00 00.
  EXPECT_EQ(map[6].name, L"");
}

TEST_F(Handlers, WithoutTheMacroFileMacrosStayPlainButtons) {
  ASSERT_TRUE(DeleteFileW((d.install.Root() + L"Macros\\macros.xml").c_str()));
  HandlerMap map = Read(L"Buttons");
  ASSERT_TRUE(ok);
  // Losing the macro file is not an error: ok stays true and the handlers just have no steps.
  // Built-in actions do not need the file and convert as before.
  EXPECT_TRUE(map[1].steps.empty());
  EXPECT_TRUE(map[2].steps.empty());
  EXPECT_EQ(Steps(map[5]), "keydown 224, keydown 6, keyup 6, keyup 224");
  const Built b = Build(d, kLensa, L"Buttons");
  ASSERT_EQ(b.result, 0);
  // Macros without steps end as plain buttons. No bytecode is written, so the image is the bare 78
  // byte header.
  EXPECT_EQ(Range(b.image, 39, 6), "81 01 00 81 02 00");
  EXPECT_EQ(b.image.size(), 78u);
}

TEST_F(Handlers, TheTypeOfAMacroHandlerSetsItsFlags) {
  datatest::EditFile(d.ProfileFolder() + L"Buttons.xml", "type=\"1\"", "type=\"2\"");
  HandlerMap map = Read(L"Buttons");
  // The two types exclude each other: type 1 sets repeat and type 2 sets type2, each leaving the
  // other flag at 0.
  EXPECT_EQ(map[1].repeat, 0);
  EXPECT_EQ(map[1].type2, 1);
}

TEST_F(Handlers, TheButtonsProfileAsAnImage) {
  const Built b = Build(d, kLensa, L"Buttons");
  ASSERT_EQ(b.result, 0);
  // Button 0 runs the "Fire" macro with its repeat; button 1 is keypad
  // Enter; button 2 stays plain; button 3 is shift+control+A; button 4 is
  // control+C; button 5 (the profile button) is skipped.
  EXPECT_EQ(Range(b.image, 39, 18), "00 27 00 82 00 58 81 04 00 82 03 04 82 01 06 8F 00 00");
  // Press and release of key 4 stand around the 60 ms delay 8E. Then mouse button 2 goes down (40
  // 02 00) and button 3 up (41 04 00). That release does not match the press, so button 2 is still
  // held and is released after the repeat 02 and the 01.
  EXPECT_EQ(Range(b.image, 78, b.image.size() - 78),
            "20 04 8E 21 04 40 02 00 41 04 00 02 01 41 02 00 44 01 70 FF");
}

// ---------------------------------------------------------------------------
// The sector CRC and the sizes of every model.

TEST(Memory, TheSectorCrcOfItsDefinition) {
  // CRC-16/CCITT-FALSE: its catalogued check value of "123456789", the start
  // value for no bytes, and one zero byte.
  const BYTE check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(ComputeSectorCrc(check, sizeof check), 0x29B1);
  EXPECT_EQ(ComputeSectorCrc(check, 0), 0xFFFF);
  const BYTE zero[1] = {0};
  // The zero byte must still change the value. The high byte FF of the start value selects the
  // remainder 1EF0, which is combined with the shifted FF00: FF00 xor 1EF0 = E1F0.
  EXPECT_EQ(ComputeSectorCrc(zero, 1), 0xE1F0);
}

// Ties each model number to its family flags and the sizes derived from them. The header and
// button counts must agree with the images tested above, and models that share all three flags
// share all sizes.
TEST(Memory, EveryModelsFamilyAndSizes) {
  const struct {
    ULONG model;
    bool lensa09, marbeck, profileButton;
    int lastSector, ramCapacity, dummyWord, header, buttons;
  } rows[] = {
      {0x1000086, false, false, true, 24, 344, 172, 56, 11},
      {0x1000093, true, false, true, 16, 322, 161, 78, 13},
      {0x100009D, true, false, false, 16, 322, 161, 78, 13},
      {0x10000AA, false, true, false, 16, 436, 218, 74, 13},
      {0x10000AB, false, true, false, 16, 436, 218, 74, 13},
      {0x10000C5, true, false, true, 16, 322, 161, 78, 13},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.model);
    const tDeviceFamily f = FamilyOfModel(r.model);
    EXPECT_EQ(f.IsLensa09, r.lensa09);
    EXPECT_EQ(f.IsMarbeck, r.marbeck);
    EXPECT_EQ(f.HasProfileButton, r.profileButton);
    const tFamilyGeometry g = GeometryOf(f);
    EXPECT_EQ(g.lastSector, r.lastSector);
    EXPECT_EQ(g.ramCapacity, r.ramCapacity);
    EXPECT_EQ(g.dummyWord, r.dummyWord);
    EXPECT_EQ(g.header, r.header);
    EXPECT_EQ(g.buttons, r.buttons);
    // The dummy header is addressed in words, the capacity counted in bytes: 172 * 2 = 344. The
    // two numbers must change together, or the header would overlap the profile or leave a gap.
    EXPECT_EQ(g.dummyWord * 2, r.ramCapacity) << "the dummy header follows the RAM profile";
  }
}

// ---------------------------------------------------------------------------
// Serials.

TEST(Serials, EveryForm) {
  // The form is chosen from the text: an SN: prefix means the receiver form, otherwise byte 12
  // decides, zero for USB and anything else for the older form. The receiver form reads fixed
  // positions 8, 9, 11, 12, 14, 15, 17 and 18 and ignores what separates them. USB serials are cut
  // to eight characters, older ones to ten. Whatever does not qualify gives eight zeros. Names
  // with embedded zeros need the explicit length, since std::string would otherwise stop at the
  // first one.
  const struct {
    const char* what;
    std::string raw;
    const char* serial;
  } cases[] = {
      {"receiver form", "SN:1023-AB-CD-EF-01", "ABCDEF01"},
      {"receiver form of a child", "SN:10AA-12-34-56-78", "12345678"},
      {"receiver form, separators anywhere", "SN:xxxxxAB.CD/EF=01", "ABCDEF01"},
      {"receiver form too short for 17 and 18", "SN:1023-AB-CD-EF-", "00000000"},
      {"receiver form with another character", "SN:1023-AB-CD-E_-01", "00000000"},
      {"USB form: byte 12 zero", std::string("USB01234567\0\0", 13), "USB01234"},
      {"USB form of ten", "L09SER0001", "L09SER00"},
      {"USB form with a backslash", std::string("..\\x\\abc\0", 9), "00000000"},
      {"USB form with a slash", std::string("AB/CD123\0", 9), "00000000"},
      {"USB form with dots", std::string("..123456\0", 9), "00000000"},
      {"USB form, empty", std::string("\0", 1), "00000000"},
      {"USB form shorter than eight", std::string("AB12\0", 5), "00000000"},
      {"older form: ten characters kept", "OLDMOUSE123456", "OLDMOUSE12"},
      {"older form of eight", std::string("ABCD1234\0xyzabc", 15), "ABCD1234"},
      {"older form with a hyphen among the first ten", "OLD-MOUSE-123", "00000000"},
      {"older form too short", std::string("ABC12\0\0\0\0\0\0\0\x01", 13), "00000000"},
      {"older form, a hyphen after the tenth", "OLDMOUSE12-3456", "OLDMOUSE12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Zero filled, so byte 12 of a short name reads as zero and selects the USB form, as for the
    // ten characters of L09SER0001.
    char raw[64] = {};
    memcpy(raw, c.raw.data(), c.raw.size() < 64 ? c.raw.size() : 64);
    char serial[11];
    // Eleven bytes hold ten characters and the terminator. The fill with x exposes a missing
    // terminator, because the comparison would then run on into the x characters.
    memset(serial, 'x', sizeof serial);
    SerialFromRawName(raw, serial);
    EXPECT_STREQ(serial, c.serial);
  }
}

}  // namespace
