// The resource kinds, the menus and the command builder, the fixed texts
// of both keyboards, and both default resource sets over the generated
// description folders.
#include <algorithm>
#include <cstring>

#include "CommandBuilder.h"
#include "DeviceChannel.h"
#include "DisplayTestKit.h"
#include "Qk1000Names.h"
#include "Qk1500Names.h"
#include "Qk1500ResourceMgr.h"

namespace qktest {
namespace {

using namespace qk;
using qk1000::cCommandBuilder;
using qk1000::cMenuResource;
using qk1000::cResourceMgr;
using qk1500::cPellamResourceMgr;

// A string placed in a scratch sector.
cStringResource* PlacedText(cResourceMgr& m, const std::string& text, int sector = 0) {
  cStringResource* s = m.CreateStringResource();
  s->SetText(cNarrow(text));
  // A size of zero is refused by PlaceResource, so an empty text asks for 2 bytes, one word,
  // instead.
  EXPECT_TRUE(m.PlaceResource(s, text.size() ? text.size() : 2, kScratchKind, sector));
  return s;
}

TEST(DisplayResources, DrawCommandsAndTheirBounds) {
  cResourceMgr m;
  cStringResource* twelve = PlacedText(m, "twelve chars");
  cBitmapResource* bitmap = m.CreateBitmapResource();
  const uint8_t pixels[6] = {0, 2, 8, 1, 2, 3};
  bitmap->AppendBytes(pixels, 6);
  ASSERT_TRUE(m.PlaceResource(bitmap, 6, kScratchKind, 1));
  cCommandSequence* seq = m.CreateCommandSequence();
  ASSERT_TRUE(seq->AppendStart(true, 3));
  // The leading command takes three bytes, 0x50, the argument 3 and a flag that starts at 0. The
  // 0x01 behind it opens the drawing commands.
  EXPECT_EQ(Bytes(seq->content), (std::vector<uint8_t>{0x50, 3, 0, 1}));

  // Each limit is tried just outside: x 97 and y 42 for text, y 23 and x 89 for the bitmap, 102
  // for the span. The accepted calls further down use the last good values for the bitmap, 88 and
  // 22, and for the span, 101.
  EXPECT_FALSE(seq->AppendDrawText(97, 0, twelve, 0));
  EXPECT_FALSE(seq->AppendDrawText(0, 42, twelve, 0));
  EXPECT_FALSE(seq->AppendDrawBitmap(0, 23, bitmap));
  EXPECT_FALSE(seq->AppendDrawBitmap(89, 0, bitmap));
  EXPECT_FALSE(seq->AppendSpan(0, 0, 102));
  // A refused command must leave neither bytes nor a reference behind, or a later release would
  // lower a count that was never raised.
  EXPECT_EQ(seq->content.length, 4u);  // nothing appended
  EXPECT_EQ(twelve->refCount, 0);

  const uint64_t at = seq->content.length;
  // The fourth argument is added to the opcode 0x10, giving 0x11 here and 0x12 in the next call. A
  // length of 5 is kept, while 20 is cut to the 12 characters the text has.
  ASSERT_TRUE(seq->AppendDrawText(6, 7, twelve, 1, 5));
  ASSERT_TRUE(seq->AppendDrawText(6, 7, twelve, 2, 20, 3));
  ASSERT_TRUE(seq->AppendDrawBitmap(88, 22, bitmap));
  ASSERT_TRUE(seq->AppendSpan(30, 31, 101));
  // Besides appending opcode 0x13, this call reaches back and sets the third byte of the leading
  // command, so it depends on AppendStart having run with true.
  ASSERT_TRUE(seq->AppendDrawTextFlagged(12, 7, twelve));
  const std::vector<uint8_t> tail(seq->content.data + at, seq->content.data + seq->content.length);
  const uint8_t s = twelve->address.sector, o = twelve->address.offset, bs = bitmap->address.sector,
                bo = bitmap->address.offset;
  EXPECT_EQ(tail, (std::vector<uint8_t>{0x11, 6, 7, s, o, 5, 0x12, 6, 7, s, static_cast<uint8_t>(o + 3), 12, 0x30, 88,
                                        22, bs, bo, 0x20, 30, 31, 101, 0x13, 12, 7, s, o, 12}));
  EXPECT_EQ(seq->content.data[2], 1);  // the flag of the first keyboard
  // One reference for each of the three draws of the same text, not one for the sequence as a
  // whole.
  EXPECT_EQ(twelve->refCount, 3);
  EXPECT_EQ(bitmap->refCount, 1);
  EXPECT_TRUE(seq->References(twelve));
  EXPECT_TRUE(seq->References(bitmap));
  // The sequence was never placed, so it still belongs to the test. The placed text and bitmap are
  // left to the manager.
  delete seq;
}

TEST(DisplayResources, TextRowsAndScrollTextAreInsertedBehindTheStart) {
  cResourceMgr m;
  cStringResource* forty = PlacedText(m, std::string(40, 'x'));
  cCommandSequence* seq = m.CreateCommandSequence();
  EXPECT_FALSE(seq->AppendTextRows(10, 5, 1, 3, forty));  // no leading command yet
  seq->AppendStart(true, 3);
  EXPECT_FALSE(seq->AppendTextRows(10, 5, 4, 3, forty));  // first above rows
  // Five bytes go in between the leading command and the 0x01, while the row commands go to the
  // end. The rows start at y 5 and lie ten apart: 5, 15, 25. Any offset noted before this call is
  // therefore stale afterwards.
  ASSERT_TRUE(seq->AppendTextRows(10, 5, 1, 3, forty));
  const uint8_t s = forty->address.sector, o = forty->address.offset;
  EXPECT_EQ(Bytes(seq->content), (std::vector<uint8_t>{0x50, 3, 0, 0x51, s, o, 3, 0x31, 1, 0x60, 10, 5, 0x60, 10, 15, 0x60,
                                                       10, 25}));
  cCommandSequence* scroll = m.CreateCommandSequence();
  scroll->AppendStart(true, 3);
  // The same insertion with opcode 0x52, which carries the full text length of 40. The draw
  // command itself, 0x21, follows the 0x01 and names no address.
  ASSERT_TRUE(scroll->AppendScrollText(0, 17, forty, 2));
  EXPECT_EQ(Bytes(scroll->content), (std::vector<uint8_t>{0x50, 3, 0, 0x52, s, o, 40, 0x11, 1, 0x21, 0, 17, 4}));
  delete seq;
  delete scroll;
}

TEST(DisplayResources, WalksStartBehindTheLeadingCommandOrAtZero) {
  cResourceMgr m;
  cStringResource* text = PlacedText(m, "abcd");
  const uint8_t s = text->address.sector, o = text->address.offset;
  // Hand-written bytes and whether a walk over them should meet the text's address. The walk steps
  // by the length of each opcode, so it cannot pass an opcode it does not know, and it must not
  // read an operand that lies beyond the end.
  struct WalkCase {
    const char* what;
    std::vector<uint8_t> bytes;
    bool references;
  };
  const WalkCase cases[] = {
      {"leading 0x50", {0x50, 3, 0, 0x01, 0x10, 0, 0, s, o, 4, 0x00}, true},
      {"begins with 0x01: from offset 0", {0x01, 0x20, 0, 0, 0, 0x10, 0, 0, s, o, 4, 0x00}, true},
      {"an unknown opcode ends the walk", {0x01, 0x77, 0x10, 0, 0, s, o, 4}, false},
      {"a command cut off by the end", {0x01, 0x10, 0, 0, s}, false},
      {"empty", {}, false},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    cCommandSequence seq(&m, kFirstKinds);
    // An empty vector may hand out a null data pointer, so nothing is appended for that case.
    if (!c.bytes.empty()) seq.AppendBytes(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(seq.References(text), c.references);
    // Raw bytes raise no count, so it is set by hand. Starting at 5 means that dropping one
    // reference is never dropping the last. A walk that finds the address leaves 4, any other
    // leaves 5.
    text->refCount = 5;
    seq.ReleaseReferences();
    EXPECT_EQ(text->refCount, c.references ? 4 : 5);
  }
}

TEST(DisplayResources, MenuEntriesHeaderAndLinks) {
  cResourceMgr m;
  cMenuResource* menu = m.CreateMenuResource();
  ASSERT_TRUE(menu->Begin());
  EXPECT_EQ(menu->content.length, 200u);
  // Identifiers run from 40 to 48, and only the first entry is marked. Nine entries fill the menu,
  // which is why the tenth is refused below.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(menu->AddMenuEntry(cNarrow("Entry " + std::to_string(i)), 40 + i, i == 0)) << i;
  EXPECT_FALSE(menu->AddMenuEntry(cNarrow("Tenth"), 60, false));
  EXPECT_EQ(menu->GetEntryCount(), 9);
  // Texts are padded to 16 characters. A mark takes the last of them, so a marked entry shows 15
  // characters of text and then 0x03.
  EXPECT_EQ(menu->GetEntryText(40), cNarrow(std::string("Entry 0         ").substr(0, 15) + "\x03"));
  EXPECT_EQ(menu->GetEntryText(41), cNarrow("Entry 1         "));
  EXPECT_TRUE(menu->GetEntryText(99).empty());
  // More than three entries count three more characters against the 16.
  EXPECT_FALSE(menu->SetMenuHeader(cNarrow("Backwards"), cNarrow("Plays")));
  // With nine entries the refused pair needs 9 + 5 + 3 = 17, while this one needs 4 + 4 + 3 = 11.
  // The stored header puts the two words at its ends, with eight spaces between them to fill 16.
  EXPECT_TRUE(menu->SetMenuHeader(cNarrow("Back"), cNarrow("Play")));
  EXPECT_EQ(menu->GetHeaderText(), cNarrow("Back        Play"));
  EXPECT_TRUE(menu->SetEntryText(42, cNarrow("a much longer entry text")));
  EXPECT_EQ(menu->GetEntryText(42), cNarrow("a much longer en"));

  ASSERT_TRUE(m.PlaceResource(menu, 200, kFlashKind, 6));
  cMenuResource* sub = m.CreateMenuResource();
  sub->Begin();
  // A link stores the submenu's address, and that exists only once the submenu has been placed.
  EXPECT_FALSE(menu->LinkMenuEntry(41, sub));  // not placed
  ASSERT_TRUE(m.PlaceResource(sub, 200, kFlashKind, 6));
  ASSERT_TRUE(menu->LinkMenuEntry(41, sub));
  EXPECT_EQ(sub->refCount, 1);
  EXPECT_TRUE(menu->HasLink(sub->address));
  EXPECT_EQ(menu->GetEntryText(41)[15], 3);  // linking marks
  EXPECT_EQ(m.FindMenuByLink(sub->address), menu);
  // 44 is the identifier of the fifth entry, 40 + 4, so any entry's identifier leads to the menu
  // that holds it.
  EXPECT_EQ(m.FindMenuByKey(44), menu);
  // The link held the only reference, so unlinking also gives the submenu's block back. The object
  // itself can still be read, as the last check does.
  ASSERT_TRUE(menu->UnlinkResource(sub));
  EXPECT_FALSE(menu->HasLink(sub->address));
  EXPECT_EQ(sub->state, kBlockFree);  // its last reference went
}

TEST(DisplayResources, PointerTableNeedsPlacedSequences) {
  cResourceMgr m;
  cKeyFeedBackPointerTable* table = m.CreateKeyFeedBackTable();
  table->Begin();
  EXPECT_EQ(table->content.length, 510u);
  cCommandSequence* seq = m.CreateCommandSequence();
  seq->AppendStart(false, 3);
  // The table stores addresses, so a sequence without one is refused. Sequences must be placed
  // before the table is filled.
  EXPECT_FALSE(table->SetTableEntry(0, seq));
  ASSERT_TRUE(m.PlaceResource(seq, 34, kFlashKind, 27));
  // Storing the address counts as a reference to the sequence, just as a draw command does for its
  // text.
  ASSERT_TRUE(table->SetTableEntry(4, seq));
  EXPECT_TRUE(table->GetTableEntry(4).Equals(seq->address));
  EXPECT_EQ(seq->refCount, 1);
  delete table;
}

TEST(DisplayResources, ManagerPlacesFindsAndDeletes) {
  zephhost::FakeDisplayDevice device(0x20, 0x4000B14);
  const DisplayFixture& f = UseKeyboard(Keyboard::First, &device);
  cResourceMgr m;
  // The bitmap folder comes from the device's description, so the device has to be set before any
  // bitmap is created by name. The model 0x4000B14 is asked for as lower-case hexadecimal text
  // without a prefix.
  m.SetDevice(&device);
  EXPECT_EQ(m.GetBitmapFolder(), ToNarrow((f.folder + L"\\hbmps\\").c_str()));
  ASSERT_FALSE(device.descriptionAsks.empty());
  EXPECT_EQ(device.descriptionAsks.back().second, L"4000b14");

  cStringResource* s = m.CreateStringResource();
  s->SetText(cNarrow("Hello World"));
  EXPECT_FALSE(m.PlaceResource(s, 0, kFlashKind, 6));
  // Sizes are rounded up to whole 16-bit words, because address offsets count words: 33 bytes
  // become 34, and the next block would start 17 words on.
  ASSERT_TRUE(m.PlaceResource(s, 33, kFlashKind, 6));
  EXPECT_EQ(s->size, 34u);
  // Texts are compared without regard to case, and the bitmap search below does the same with file
  // names.
  EXPECT_EQ(m.FindStringResource(cNarrow("hello WORLD")), s);
  EXPECT_EQ(m.FindResourceAt(s->address), s);

  // The key is first turned into a file name through the description's texts. The lookup further
  // down needs only that name, not the folder stored in front of it.
  cBaseResource* bitmap = m.CreateBitmapFromName(cNarrow(f.Text("MY_MUSIC_BMP")));
  ASSERT_EQ(Bytes(bitmap->content), f.BitmapOf("MY_MUSIC_BMP"));
  ASSERT_TRUE(m.PlaceResource(bitmap, bitmap->content.length, kFlashKind, 6));
  EXPECT_EQ(m.FindBitmapResource(cNarrow("my_music.bmp")), bitmap);  // stored as "...\hbmps\MY_MUSIC.BMP"
  EXPECT_EQ(m.FindBitmapResource(cNarrow("MY_VIDEOS.BMP")), nullptr);

  // A missing file leaves a bitmap without data, whose placement fails.
  cBaseResource* missing = m.CreateBitmapFromName(cNarrow("NOT_THERE.BMP"));
  EXPECT_EQ(missing->content.length, 0u);
  EXPECT_FALSE(m.PlaceResource(missing, missing->content.length, kFlashKind, 6));
  delete missing;

  // Locking wins over deletion, yet the result is still true, so a caller cannot tell from it
  // whether the block has gone. FindResourceAt gives the answer.
  m.LockResource(bitmap);
  EXPECT_TRUE(m.DeleteResource(bitmap));  // reported, but a locked block stays
  EXPECT_EQ(m.FindResourceAt(bitmap->address), bitmap);
  EXPECT_TRUE(m.DeleteResource(s));
  // The deleted text's address is still read here and the pointer is used again below, so the test
  // relies on deletion giving up the place without destroying the object.
  EXPECT_EQ(m.FindResourceAt(s->address), nullptr);
  EXPECT_FALSE(m.DeleteResource(s));
  EXPECT_FALSE(m.DeleteResource(nullptr));
  EXPECT_EQ(m.ComputeChecksum(nullptr, 0), 0);

  cResourceMgr noDevice;
  EXPECT_TRUE(noDevice.GetBitmapFolder().empty());
}

TEST(DisplayResources, PaddingAndMissingKeys) {
  struct PadCase {
    const char* text;
    int width;
    bool centred;
    const char* padded;
  };
  // Sixteen less twelve leaves four spaces, two on each side; "odd" in ten leaves seven, three in
  // front and four behind. A text longer than the width comes back whole, so PadText cannot be
  // relied on to fit a slot.
  const PadCase cases[] = {{"twelve chars", 16, true, "  twelve chars  "},
                           {"Vol.", 10, true, "   Vol.   "},
                           {"odd", 10, true, "   odd    "},  // the odd space behind
                           {"left", 8, false, "left    "},
                           {"much longer text", 10, true, "much longer text"},
                           {"", 4, true, "    "}};
  for (const PadCase& c : cases) EXPECT_EQ(PadText(cNarrow(c.text), c.width, c.centred), cNarrow(c.padded)) << c.text;
  // LocalizedText answers from the keyboard in use, so one must be chosen first. A key the
  // description lacks comes back as its own name and would show up as such on the display.
  UseKeyboard(Keyboard::First);
  EXPECT_EQ(LocalizedText("NO_SUCH_KEY"), cNarrow("NO_SUCH_KEY"));  // what the parser answers for it
  EXPECT_STREQ(qk1000::kVipTexts[9], "VIP_MENU");
}

TEST(DisplayResources, FirstKeyboardFixedTexts) {
  const DisplayFixture& f = UseKeyboard(Keyboard::First);
  cResourceMgr m;
  qk1000::cVIPStrings* vip = m.CreateVIPStrings();
  vip->Begin();
  ASSERT_TRUE(vip->BuildTexts());
  // Compares the whole block with the fixture's sector 7. The two checks after it spell out single
  // slots, so that a failure can be read.
  EXPECT_EQ(Bytes(vip->content), FirstSectorData(f, 7));
  // "Connecting" in 16: three spaces in front, three behind; the menu text
  // between its glyphs.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(vip->content.data), 16), "   Connecting   ");
  // Slots are 16 bytes wide, so byte 144 is slot 9, the position of VIP_MENU in kVipTexts. The
  // glyphs 0x05 and 0x06 count as characters: five spaces, six characters, five spaces.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(vip->content.data) + 144, 16), "     \x05Menu\x06     ");
  delete vip;
}

TEST(DisplayResources, SecondKeyboardBuiltInTexts) {
  const DisplayFixture& f = UseKeyboard(Keyboard::Second);
  cPellamResourceMgr m;
  qk1500::cVIPStrings* vip = m.CreateVIPStrings();
  vip->Begin();
  ASSERT_TRUE(vip->BuildTexts());
  const std::string data(reinterpret_cast<char*>(vip->content.data), 510);
  struct TextCase {
    size_t at;
    std::string bytes;
  };
  // Offsets are 16 times the slot number: the months run from slot 17 at 272 to slot 28 at 448.
  // From 160 on, a text shorter than its slot ends in "#", an empty one is "#" alone, and unused
  // slots stay zero up to byte 510.
  const TextCase cases[] = {
      {0, "   Connecting   "},
      {96, "Passkey:        "},
      {112, "   Vol.   "},          // 4 characters centred in 10
      {128, "Zoom level"},          // exactly its width
      {144, std::string(16, '\0')}, // no slot
      {160, "Calculator#"},
      {176, "No time and date"},    // 16 characters: no "#"
      {192, std::string("#") + std::string(15, '\0')},  // empty text
      {272, "Jan#"},
      {448, "December#"},
      {464, std::string(46, '\0')},
  };
  for (const TextCase& c : cases) EXPECT_EQ(data.substr(c.at, c.bytes.size()), c.bytes) << c.at;
  EXPECT_EQ(f.Text("VIP_NOMEDIA"), "");
  delete vip;
}

TEST(DisplayResources, SecondKeyboardFavouriteLabels) {
  UseKeyboard(Keyboard::Second);
  cPellamResourceMgr m;
  qk1500::cFavoriteStrings* fav = m.CreateFavoriteStrings();
  EXPECT_EQ(fav->kind, 4);
  fav->Begin();
  ASSERT_TRUE(fav->BuildTexts());
  std::string expected(510, '\0');
  // Nine slots of 16 bytes are blanked, the heading and then two for each of the four favourites.
  // The rest of the block stays zero.
  expected.replace(0, 144, std::string(144, ' '));
  expected.replace(0, 9, "Favorites");
  const char* labels[4] = {"Web", "", "Pictures", "Music and videos"};
  for (int i = 0; i < 4; ++i) {
    // Each favourite has a glyph slot and then a label slot. For i = 2 the glyphs 0x14 and 0x15 go
    // to bytes 80 and 81 and the label to 96. "Music and videos" fills its 16 bytes exactly.
    expected[16 + 32 * i] = static_cast<char>(0x10 + 2 * i);
    expected[17 + 32 * i] = static_cast<char>(0x11 + 2 * i);
    expected.replace(32 + 32 * i, strlen(labels[i]), labels[i]);
  }
  const std::string built(reinterpret_cast<char*>(fav->content.data), 510);
  EXPECT_EQ(built, expected);
  EXPECT_EQ(built.substr(64, 16), std::string(16, ' '));  // the empty label

  // Placed before the keys are attached, since AttachFavorites is handed the manager only and not
  // the strings.
  ASSERT_TRUE(m.PlaceResource(fav, 510, kFlashKind, 10));
  qk1500::cFavoriteKeys keys;
  EXPECT_FALSE(keys.SetFavoriteKeyText(0x9003A, cNarrow("x")));  // no manager
  ASSERT_TRUE(keys.AttachFavorites(&m));
  EXPECT_FALSE(keys.AttachFavorites(nullptr));
  // Attached once more, so that the checks below do not depend on what the call with null left
  // behind.
  keys.AttachFavorites(&m);
  // Key 0x9003A stands for the third favourite, whose label starts at byte 96. The old "Pictures"
  // is longer than "Photos", so the new label has to be padded or its tail would remain.
  ASSERT_TRUE(keys.SetFavoriteKeyText(0x9003A, cNarrow("Photos")));
  std::string changed = expected;
  changed.replace(96, 15, "Photos         ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fav->content.data), 510), changed);
  // A key that is no favourite is reported as success and changes nothing, so true does not prove
  // that a label was written.
  EXPECT_TRUE(keys.SetFavoriteKeyText(0x90040, cNarrow("other")));  // another key: nothing
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fav->content.data), 510), changed);
  // Favourites are numbered 0 to 3.
  EXPECT_FALSE(fav->SetFavorite(4, cNarrow("x")));
}

TEST(DisplayResources, CharacterTableNamesChooseTheCodePage) {
  struct CodePageCase {
    const wchar_t* name;
    UINT page;
  };
  // The name with both 1251 and 1252 in it gives 1252. A name without a known number and a null
  // name fall back to 1252 as well.
  const CodePageCase cases[] = {{L"chars_1251_1252.tbl", 1252}, {L"greek1253.tbl", 1253}, {L"cyr1251", 1251},
                                {L"ce1250.tbl", 1250},         {L"plain.tbl", 1252},     {nullptr, 1252}};
  for (const CodePageCase& c : cases) EXPECT_EQ(qk1500::CodePageOfTable(c.name), c.page) << (c.name ? c.name : L"null");
}

TEST(DisplayResources, NameTablesReuseTheirBitmaps) {
  // Rows 12 and 13 name one bitmap but differ in text, so a sequence has to find its bitmap by
  // name and not by row number.
  EXPECT_STREQ(qk1000::kKeyFeedback[13].bitmap, qk1000::kKeyFeedback[12].bitmap);
  EXPECT_STREQ(qk1000::kKeyFeedback[13].text, "KFB_PAUSE");
  EXPECT_STREQ(qk1000::kKeyFeedback[16].bitmap, "PREVIOUSREWIND_BMP");
  EXPECT_STREQ(qk1000::kKeyFeedback[17].bitmap, "NEXTFASTFORWARD_BMP");
  // Index 27 is where the digits begin; the test of the second keyboard's set counts on it.
  EXPECT_STREQ(qk1500::kKeyBitmaps[27], "C0_BMP");
  EXPECT_STREQ(qk1500::kKeyBitmaps[43], "PM_BMP");
}

// --- the menu builder ---

TEST(DisplayMenus, KeenkeyMenuPlayListsAndRenames) {
  zephhost::FakeDisplayDevice device(0x21, 0x4000B14);
  const DisplayFixture& f = UseKeyboard(Keyboard::First, &device);
  // Restarts the identifiers before any menu is built, so that this test does not depend on those
  // handed out earlier.
  FreshIdentifiers();
  cResourceMgr m;
  m.SetDevice(&device);
  cCommandBuilder builder;
  // InitMenus hangs the submenus on the root menu, so BuildMainMenu has to come first. Calling it
  // again later is harmless and keeps the same submenu.
  EXPECT_FALSE(builder.InitMenus(&m));  // no root menu
  ASSERT_TRUE(m.BuildMainMenu());
  ASSERT_TRUE(builder.InitMenus(&m));
  cMenuResource* keenkeys = builder.GetSubmenu(0);
  ASSERT_NE(keenkeys, nullptr);
  EXPECT_EQ(keenkeys->state, kBlockLocked);
  std::vector<qk1000::MenuEntryRecord> entries;
  keenkeys->ListEntries(entries);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[2].text, cNarrow(std::string("\x14\x15") + f.Text("IDS_KEENKEYC") + std::string(8, ' ')));
  EXPECT_EQ(keenkeys->GetHeaderText(), cNarrow(f.Text("BTN_BACK") + std::string(12, ' ')));
  EXPECT_TRUE(builder.InitMenus(&m));  // exists already: nothing new
  EXPECT_EQ(builder.GetSubmenu(0), keenkeys);

  // The four entries answer to 589880 up to 589883, and the numbers on either side are refused.
  // 589881 is therefore entry 1, whose glyphs 0x12 and 0x13 stay in front of the new name.
  EXPECT_FALSE(builder.RenameKeenkey(589879, cNarrow("x")));
  EXPECT_FALSE(builder.RenameKeenkey(589884, cNarrow("x")));
  ASSERT_TRUE(builder.RenameKeenkey(589881, cNarrow("Mail")));
  EXPECT_EQ(keenkeys->GetEntryText(entries[1].id), cNarrow(std::string("\x12\x13Mail") + std::string(10, ' ')));

  // A play-list menu behind root item 1, replaced, then removed.
  orn::MusicList lists(3);
  lists[0].name = L"Rock";
  lists[1].name = L"Jazz";
  lists[2].name = L"Lounge";
  // Besides building the menu, the call writes an identifier into each list, which is how the
  // lookups below can use lists[1].id.
  ASSERT_TRUE(builder.ReplacePlayListMenu(1, lists));
  cMenuResource* playLists = builder.GetSubmenu(1);
  ASSERT_NE(playLists, nullptr);
  EXPECT_EQ(playLists->GetEntryCount(), 3);
  EXPECT_TRUE(builder.IsInSubmenu(lists[1].id, 1));
  EXPECT_FALSE(builder.IsInSubmenu(lists[1].id, 2));
  EXPECT_EQ(playLists->GetHeaderText(), cNarrow(f.Text("BTN_BACK") + std::string(8, ' ') + f.Text("BTN_PLAY")));
  // Kept as a copy, because the menu it is read from is replaced next.
  const cAddress first = playLists->address;
  orn::MusicList one(1);
  one[0].name = L"Classic";
  ASSERT_TRUE(builder.ReplacePlayListMenu(1, one));
  ASSERT_NE(builder.GetSubmenu(1), nullptr);
  EXPECT_EQ(builder.GetSubmenu(1)->GetEntryCount(), 1);
  EXPECT_TRUE(builder.GetSubmenu(1)->address.Equals(first));  // the freed space is used again
  orn::MusicList none;
  // An empty list is a valid request: the old menu is removed, none takes its place, and the
  // result is still true.
  EXPECT_TRUE(builder.ReplacePlayListMenu(1, none));
  EXPECT_EQ(builder.GetSubmenu(1), nullptr);

  std::vector<qk1000::MenuItem> items;
  for (int i = 0; i < 9; ++i) items.emplace_back(cNarrow("item"));
  EXPECT_NE(builder.BuildMenu(items), nullptr);
  items.emplace_back(cNarrow("tenth"));
  // Ten items exceed the nine a menu can hold, so no menu comes back, not one with the tenth left
  // out.
  EXPECT_EQ(builder.BuildMenu(items), nullptr);
  cResourceMgr* root = &m;
  cMenuResource* main = dynamic_cast<cMenuResource*>(root->FindResourceAt(qk1000::kRootMenu));
  ASSERT_NE(main, nullptr);
  std::vector<qk1000::MenuEntryRecord> rootEntries;
  main->ListEntries(rootEntries);
  EXPECT_TRUE(builder.IsRootItem(rootEntries[1].id, 1));
  EXPECT_FALSE(builder.IsRootItem(rootEntries[1].id, 2));
}

// Replacing the play-list and radio-list menus many times keeps handing out
// usable identifiers: never -1, and no two live items share one.
TEST(DisplayMenus, ReplacedListsHandTheirIdentifiersBack) {
  zephhost::FakeDisplayDevice device(0x21, 0x4000B14);
  UseKeyboard(Keyboard::First, &device);
  FreshIdentifiers();
  cResourceMgr m;
  m.SetDevice(&device);
  ASSERT_TRUE(m.BuildMainMenu());
  cCommandBuilder builder;
  ASSERT_TRUE(builder.InitMenus(&m));
  cMenuResource* root = dynamic_cast<cMenuResource*>(m.FindResourceAt(qk1000::kRootMenu));
  ASSERT_NE(root, nullptr);
  for (int round = 0; round < 200; ++round) {
    // Alternates between root items 1 and 2, so one list menu stays alive while the other is
    // replaced. At nine lists a round, 200 rounds ask for 1800 identifiers, far more than are ever
    // alive together.
    const int position = 1 + round % 2;
    orn::MusicList lists(cMenuResource::kMaxEntries);
    for (size_t n = 0; n < lists.size(); ++n) lists[n].name = (L"List " + std::to_wstring(round) + L"." + std::to_wstring(n)).c_str();
    ASSERT_TRUE(builder.ReplacePlayListMenu(position, lists)) << round;
    for (const orn::MusicListEntry& entry : lists) {
      ASSERT_GE(entry.id, 0) << round;
      ASSERT_TRUE(builder.IsInSubmenu(entry.id, position)) << round;
    }
    std::vector<int> live;
    for (cMenuResource* menu : {root, builder.GetSubmenu(0), builder.GetSubmenu(1), builder.GetSubmenu(2)}) {
      // In the first round nothing hangs behind root item 2 yet.
      if (!menu) continue;
      std::vector<qk1000::MenuEntryRecord> entries;
      menu->ListEntries(entries);
      for (const qk1000::MenuEntryRecord& e : entries) live.push_back(e.id);
    }
    // adjacent_find compares neighbours only, so the identifiers must be sorted for a duplicate to
    // be seen.
    std::sort(live.begin(), live.end());
    const auto shared = std::adjacent_find(live.begin(), live.end());
    ASSERT_TRUE(shared == live.end()) << "round " << round << ": identifier " << *shared << " twice";
  }
}

TEST(DisplayScreens, BlankScreenShownThenScratchEmptied) {
  zephhost::FakeDisplayDevice device(0x22);
  cResourceMgr m;
  cCommandBuilder builder;
  qk::cLCDDeviceChannel channel(&device, &m);
  EXPECT_FALSE(qk1000::ShowBlankScreen(channel, builder, &m));  // the builder has no manager
  // Attach supplies the manager without building any menus, which is all the blank screen needs.
  builder.Attach(&m);
  ASSERT_TRUE(qk1000::ShowBlankScreen(channel, builder, &m));
  // The whole 512-byte sector is written first and the command sent after it, so the device has
  // the screen's data by then.
  ASSERT_EQ(Describe(device.controlCalls), (std::vector<std::string>{"hot 0 0 512", "cmd 1 0"}));
  EXPECT_EQ(std::vector<uint8_t>(device.controlCalls[0].data.begin() + 9, device.controlCalls[0].data.begin() + 14),
            (std::vector<uint8_t>{0x50, 0, 0, 0x01, 0x00}));
  // A single free block means the space was given back and joined again, so repeated screens do
  // not use up the scratch sector.
  EXPECT_EQ(m.FindSector(0)->blocks.size(), 1u);  // emptied again
  EXPECT_EQ(m.FindSector(0)->blocks.front()->state, kBlockFree);

  // One resource refreshed by itself.
  cStringResource* line = PlacedText(m, "progress line", 0);
  device.controlCalls.clear();
  // Sends the 13 bytes of the text alone, neither the whole sector nor the rounded block size, and
  // no command follows.
  ASSERT_TRUE(qk1000::WriteResource(channel, line));
  ASSERT_EQ(Describe(device.controlCalls), (std::vector<std::string>{"hot 0 0 13"}));
  EXPECT_FALSE(qk1000::WriteResource(channel, nullptr));
}

TEST(DisplayFixture, DescriptionFoldersNameTheirDisplaysAndHoldTheirFiles) {
  struct FolderCase {
    Keyboard keyboard;
    const wchar_t* description;
    const wchar_t* model;
    const wchar_t* name;
    size_t bitmaps;
  };
  // The description file is named by the model in hexadecimal, while its Model attribute holds the
  // same number in decimal: 0x4000B17 is 67111703.
  const FolderCase cases[] = {{Keyboard::First, L"\\4000b17.xml", L"67111703", L"QK1000 Display", 32},
                              {Keyboard::Second, L"\\4000b19.xml", L"67111705", L"Pellam Display", 53}};
  for (const FolderCase& c : cases) {
    const DisplayFixture& f = UseKeyboard(c.keyboard);
    ornxml::CXMLParser description;
    ASSERT_TRUE(description.SetCustomizationFile((f.folder + c.description).c_str(), nullptr));
    COXParserElement* devices = description.FindElement(L"Devices", nullptr, nullptr, nullptr);
    COXParserElement* device = description.FindElement(L"Device", L"Model", c.model, devices);
    ASSERT_NE(device, nullptr);
    const COXAttribute* name = ornxml::FindAttributeNoCase(device, L"DisplayName");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->GetStringValue(), c.name);
    size_t bitmaps = 0;
    for (const auto& [file, bytes] : f.files) {
      // rfind with position 0 can match only at the front, so this skips each file outside the
      // bitmap folder.
      if (file.rfind("hbmps\\", 0) != 0) continue;
      ++bitmaps;
      const std::vector<uint8_t> data = f.Data(file);
      ASSERT_GE(data.size(), 3u) << file;
      EXPECT_EQ(data[0], 0) << file;
      // Byte 1 is the width and byte 2 the height, with one data byte for each column of a band. A
      // bitmap 32 wide and 20 high has three bands and 3 + 32 * 3 = 99 bytes.
      EXPECT_EQ(data.size(), 3u + data[1] * ((data[2] + 7u) / 8u)) << file;  // bands of eight rows
      EXPECT_EQ(ReadBytes(f.folder + L"\\" + std::wstring(file.begin(), file.end())), bytes) << file;
    }
    EXPECT_EQ(bitmaps, c.bitmaps);
  }
  const std::vector<uint8_t> background = ReadBytes(g_fixtures->second.folder + L"\\Background.bmp");
  // A BMP file starts with 54 bytes of headers, 14 and 40, so anything longer also holds data
  // behind them.
  ASSERT_GT(background.size(), 54u);
  EXPECT_EQ(background[0], 'B');
  EXPECT_EQ(background[1], 'M');
}

// --- the default resource sets ---

TEST(DisplayDefaults, FirstKeyboardSet) {
  zephhost::FakeDisplayDevice device(0x23, 0x4000B14);
  const DisplayFixture& f = UseKeyboard(Keyboard::First, &device);
  FreshIdentifiers();
  cResourceMgr m;
  m.SetDevice(&device);
  ASSERT_TRUE(m.BuildResources());

  auto* menu = dynamic_cast<cMenuResource*>(m.FindResourceAt(cAddress(5, 0)));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->state, kBlockLocked);
  std::vector<qk1000::MenuEntryRecord> entries;
  menu->ListEntries(entries);
  ASSERT_EQ(entries.size(), 3u);
  for (const auto& e : entries) EXPECT_EQ(e.text[15], 3) << e.text;

  // Bitmaps: three to a sector, the fixed ones from 11, the keys' from 14.
  for (int i = 0; i < 4; ++i) {
    // Offsets count words, so 74 is 148 bytes and three bitmaps take 444. Counting words is also
    // what lets one byte address the whole sector.
    cBaseResource* b = m.FindResourceAt(cAddress(static_cast<uint8_t>(11 + i / 3), static_cast<uint8_t>(74 * (i % 3))));
    ASSERT_NE(b, nullptr) << i;
    EXPECT_EQ(Bytes(b->content), f.BitmapOf(qk1000::kFixedBitmaps[i])) << i;
    EXPECT_EQ(b->state, kBlockLocked);
  }
  for (int i = 0; i < 27; ++i) {
    cBaseResource* b = m.FindResourceAt(cAddress(static_cast<uint8_t>(14 + i / 3), static_cast<uint8_t>(74 * (i % 3))));
    ASSERT_NE(b, nullptr) << i;
    EXPECT_EQ(Bytes(b->content), f.BitmapOf(qk1000::kKeyBitmaps[i])) << i;
  }

  // Key feedback: texts in 8 and 9, sequences in 27 and 28, the table at 26.
  auto* table = m.FindResourceAt(cAddress(26, 0));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->state, kBlockLocked);
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    const qk::KeyFeedbackRow& row = qk1000::kKeyFeedback[i];
    // Fifteen texts of 16 words take 480 bytes of a sector. The sequences, at 17 words or 34 bytes
    // each, fill 510 exactly, so row 15 opens the next sector in both cases.
    cBaseResource* text = m.FindResourceAt(cAddress(static_cast<uint8_t>(8 + i / 15), static_cast<uint8_t>(16 * (i % 15))));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), cNarrow(f.Text(row.text)));
    EXPECT_EQ(text->size, 32u);
    const cAddress at(static_cast<uint8_t>(27 + i / 15), static_cast<uint8_t>(17 * (i % 15)));
    EXPECT_TRUE(table->GetTableEntry(i).Equals(at));
    cBaseResource* seq = m.FindResourceAt(at);
    ASSERT_NE(seq, nullptr);
    // Looked up by name, because several rows share a bitmap and no address can be worked out from
    // the row number.
    cBaseResource* bitmap = m.FindBitmapResource(cNarrow(f.Text(row.bitmap)));
    ASSERT_NE(bitmap, nullptr);
    std::vector<uint8_t> expected = {0x01, 0x30, 0, 1, bitmap->address.sector, bitmap->address.offset, 0x20, 30, 31, 101};
    const size_t n = f.Text(row.text).size();
    // Characters are 6 wide and the text ends at x 102, so ten characters start at 42. A key
    // without text gets no draw command at all, rather than one of length zero.
    if (n) expected.insert(expected.end(), {0x10, static_cast<uint8_t>(102 - 6 * n), 27, text->address.sector,
                                            text->address.offset, static_cast<uint8_t>(n)});
    expected.push_back(0x00);
    EXPECT_EQ(Bytes(seq->content), expected);
  }
  // Makes sure the rows above include one that takes the branch without text.
  EXPECT_EQ(f.Text("KFB_STATUS"), "");  // one key without text

  for (int sector : {2, 3, 4, 5, 7, 26}) {
    uint8_t image[512];
    ASSERT_TRUE(m.GetSectorImage(sector, image));
    EXPECT_EQ(std::vector<uint8_t>(image, image + 512), FirstSectorImage(f, sector)) << "sector " << sector;
  }
  EXPECT_EQ(m.FindResourceAt(cAddress(2, 0))->kind, 1);  // a character table loaded from its file
}

TEST(DisplayDefaults, FirstKeyboardSetFailsWithoutItsFiles) {
  zephhost::FakeDisplayDevice device(0x24, 0x4000B14);
  UseKeyboard(Keyboard::First, &device);
  // Set after UseKeyboard, which is handed the device as well, and before the manager sees it, so
  // that the manager looks in a folder without the files.
  device.descriptionFolder = L"C:\\nowhere";
  cResourceMgr m;
  m.SetDevice(&device);
  EXPECT_FALSE(m.BuildResources());
}

TEST(DisplayDefaults, SecondKeyboardSet) {
  zephhost::FakeDisplayDevice device(0x25, 0x4000B24);
  const DisplayFixture& f = UseKeyboard(Keyboard::Second, &device);
  cPellamResourceMgr m;
  m.SetDevice(&device);
  ASSERT_TRUE(m.BuildResources());
  cBaseResource* favorites = m.GetFavoriteStrings();
  ASSERT_NE(favorites, nullptr);
  EXPECT_EQ(favorites->state, kBlockUsed);  // not locked
  EXPECT_EQ(m.FindResourceAt(cAddress(5, 0)), nullptr);  // no menu
  // The 28th key bitmap (the digit 0) opens sector 23, the digits 20 words
  // apart; the 40th opens sector 24.
  for (int d = 0; d < 10; ++d) {
    // Twenty words are 40 bytes, so the ten digits take 400 bytes of the sector. Their names start
    // at index 27 of kKeyBitmaps.
    cBaseResource* digit = m.FindResourceAt(cAddress(23, static_cast<uint8_t>(20 * d)));
    ASSERT_NE(digit, nullptr) << d;
    EXPECT_EQ(Bytes(digit->content), f.BitmapOf(qk1500::kKeyBitmaps[27 + d]));
  }
  cBaseResource* fortieth = m.FindResourceAt(cAddress(24, 0));
  ASSERT_NE(fortieth, nullptr);
  EXPECT_EQ(Bytes(fortieth->content), f.BitmapOf(qk1500::kKeyBitmaps[39]));
  EXPECT_EQ(fortieth->kind, 5);
  // Two lines a key, 16 bytes each; one line alone sits at y 27.
  cBaseResource* gallery = m.FindResourceAt(cAddress(27, 17));
  ASSERT_NE(gallery, nullptr);
  const std::vector<uint8_t> seq = Bytes(gallery->content);
  const size_t n1 = f.Text("KFB_PHOTOGALLERY_0").size(), n2 = f.Text("KFB_PHOTOGALLERY_1").size();
  // The sequence has 10 bytes for start, bitmap and span, two text commands of 6 bytes and the
  // closing 0x00. The first text command thus starts at byte 10 and the second at 16, with x and y
  // in the two bytes after the opcode.
  ASSERT_EQ(seq.size(), 23u);
  EXPECT_EQ(seq[10], 0x10);
  EXPECT_EQ(seq[11], 102 - 6 * n1);
  EXPECT_EQ(seq[12], 16);
  EXPECT_EQ(seq[17], 102 - 6 * n2);
  EXPECT_EQ(seq[18], 27);
  cBaseResource* flip = m.FindResourceAt(cAddress(27, 0));
  ASSERT_NE(flip, nullptr);
  // One text command only: 10 + 6 + 1 = 17 bytes. Its y, byte 12, is 27, the height of the second
  // line in the sequence above.
  ASSERT_EQ(flip->content.length, 17u);
  EXPECT_EQ(flip->content.data[12], 27);
  // Lines are 16 bytes, so they lie 8 words apart, half the step of the first keyboard's texts.
  EXPECT_EQ(m.FindResourceAt(cAddress(8, 8))->size, 16u);
  // Both keyboards have a class of this name, so the cast checks that the manager built the one
  // belonging to the second.
  EXPECT_NE(dynamic_cast<qk1500::cVIPStrings*>(m.FindResourceAt(cAddress(7, 0))), nullptr);
}

}  // namespace
}  // namespace qktest
