// The small types, the memory model and the device channel of the display
// libraries: placement, merging, sector images, the flash-update decision
// and the bytes each channel operation sends.
#include <cstring>

#include "DeviceChannel.h"
#include "DisplayTestKit.h"
#include "MemoryModel.h"
#include "Resources.h"

namespace qktest {
namespace {

using namespace qk;

TEST(DisplayTypes, Crc16CheckValueAndEmptyInput) {
  const char* check = "123456789";
  // 0x29B1 is the published check value for "123456789" of the CRC with polynomial 0x1021 and
  // start value 0xFFFF. With that start, empty input giving 0 is a case of its own, not the start
  // value passed through.
  EXPECT_EQ(ComputeCrc16(reinterpret_cast<const uint8_t*>(check), 9), 0x29B1);
  EXPECT_EQ(ComputeCrc16(reinterpret_cast<const uint8_t*>(check), 0), 0);
}

TEST(DisplayTypes, AddressComparesEachByte) {
  cAddress none;
  EXPECT_FALSE(none.IsPresent());
  // An offset of 255 alone makes an address absent, even though sector 3 is a real one.
  EXPECT_FALSE(cAddress(3, 255).IsPresent());
  EXPECT_TRUE(cAddress(5, 0).Equals(cAddress(5, 0)));
  // Both bytes must be no greater than the other address's. This is not an ordering by sector
  // first: (2, 10) fails against (3, 9) on its offset although its sector is lower.
  EXPECT_TRUE(cAddress(2, 9).IsNotAbove(cAddress(3, 9)));
  EXPECT_FALSE(cAddress(2, 10).IsNotAbove(cAddress(3, 9)));
}

TEST(DisplayTypes, BufferResizeAssignAppendInsert) {
  cBuffer b(4);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  memcpy(b.data, bytes, 4);
  b.Resize(2);  // shrinking keeps the bytes below
  EXPECT_EQ(b.length, 2u);
  EXPECT_EQ(b.data[1], 2);
  b.Resize(5);  // growing keeps them and zeroes the rest
  EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + 5), (std::vector<uint8_t>{1, 2, 0, 0, 0}));
  // The arguments are source, position and count: 3 and 4 go in at index 1, the 2 that stood there
  // moves to index 3, and the length grows from 5 to 7.
  EXPECT_TRUE(b.Insert(bytes + 2, 1, 2));
  EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + b.length), (std::vector<uint8_t>{1, 3, 4, 2, 0, 0, 0}));
  cBuffer empty;
  // An empty buffer refuses an insert even at position 0, while an append to it works. The three
  // bytes appended here are the source of both assignments below.
  EXPECT_FALSE(empty.Insert(bytes, 0, 1));
  EXPECT_TRUE(empty.Append(bytes, 3));
  cBuffer shorter(2);
  shorter.Assign(empty);  // a shorter buffer is left as it is
  EXPECT_EQ(shorter.length, 2u);
  // The longer buffer, 7 bytes at this point, takes the content and also shrinks to the source's
  // length of 3.
  b.Assign(empty);
  EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + b.length), (std::vector<uint8_t>{1, 2, 3}));
  b.Reset(0);
  EXPECT_EQ(b.data, nullptr);
}

TEST(DisplayTypes, IdentifiersZeroTo256ThenNone) {
  FreshIdentifiers();
  cIDGenerator ids;
  EXPECT_EQ(ids.Allocate(), 0);
  // The loop takes 1 to 255, so the next call returns the last identifier, 256. That makes 257 in
  // all, and exhaustion is reported again on each further call.
  for (int i = 1; i < 256; ++i) ids.Allocate();
  EXPECT_EQ(ids.Allocate(), 256);
  EXPECT_EQ(ids.Allocate(), -1);
  EXPECT_EQ(ids.Allocate(), -1);
}

TEST(DisplayTypes, TextConversions) {
  const cNarrow greek = ToNarrow(L"\x03b1\x03b2", 1253);
  EXPECT_EQ(greek.GetCodePage(), 1253u);
  EXPECT_EQ(greek, cNarrow("\xe1\xe2"));
  // No code page is passed here, so the way back rests on the 1253 that the narrow text carries
  // with it.
  EXPECT_EQ(ToWide(greek), CStdStr<wchar_t>(L"\x03b1\x03b2"));
  EXPECT_TRUE(ToNarrow(nullptr).empty());
  // A pointer value below 65536 follows the Windows convention for a resource identifier and is
  // not read as text, so a missing resource gives an empty string.
  EXPECT_TRUE(ToNarrow(reinterpret_cast<const wchar_t*>(uintptr_t{40000})).empty());  // no such string resource
  CStdStr<wchar_t> wide(L"Vol ");
  // The trailing percent sign must arrive unchanged: the appended text is taken as it is and not
  // as a format.
  AppendNarrow(wide, "100%");
  EXPECT_EQ(wide, CStdStr<wchar_t>(L"Vol 100%"));
  EXPECT_EQ(cNarrow("Keenkey").Left(0), cNarrow());
  EXPECT_EQ(Upper(cNarrow("abc 1")), cNarrow("ABC 1"));
  EXPECT_EQ(FormatText("%c%c%s", 0x10, 0x11, "Mail"), cNarrow("\x10\x11Mail"));
  const std::string long5000(5000, 'x');
  EXPECT_EQ(FormatText("%s!", long5000.c_str()).size(), 5001u);  // beyond the first buffer
}

// --- placement ---

struct PlaceCase {
  const char* what;
  int sector;
  std::vector<uint64_t> sizes;  // placed in order
  // Holds one result per entry of sizes. The loop indexes both with the same i, so the two lists
  // must be equally long.
  std::vector<bool> placed;
};

TEST(DisplayMemory, PlacementTable) {
  // Sector 9 offers 510 of its 512 bytes because two hold its CRC, while sector 3 has none and
  // takes all 512.
  const PlaceCase cases[] = {
      {"7 bytes reserve 8", 9, {7}, {true}},
      {"0 bytes fail", 9, {0}, {false}},
      {"511 in a 510-byte sector fail", 9, {511}, {false}},
      {"510 fill a 510-byte sector, 2 more fail", 9, {510, 2}, {true, false}},
      {"512 fit sector 3", 3, {512}, {true}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    cMemoryMgr memory;
    std::vector<std::unique_ptr<cMemoryBloc>> blocks;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      blocks.emplace_back(new cMemoryBloc);
      // A refused block stays with the caller and is deleted by its unique_ptr. An accepted one
      // has to be released from it, or it would be deleted twice.
      EXPECT_EQ(memory.Place(blocks.back().get(), c.sizes[i], kFlashKind, c.sector), c.placed[i]) << i;
      if (c.placed[i]) blocks.back().release();  // the sector owns it now
    }
  }
  cMemoryMgr memory;
  auto* seven = new cMemoryBloc;
  ASSERT_TRUE(memory.Place(seven, 7, kFlashKind, 9));
  EXPECT_EQ(seven->size, 8u);
  // Offsets count words of two bytes, so the free rest behind 8 used bytes starts at 4. This is
  // also why the odd size of 7 is rounded up.
  EXPECT_EQ(memory.FindSector(9)->blocks.back()->address.offset, 4);
}

TEST(DisplayMemory, BlocksTileTheSectorAndNeighboursMerge) {
  cMemoryMgr memory;
  auto* a = new cMemoryBloc;
  auto* b = new cMemoryBloc;
  ASSERT_TRUE(memory.Place(a, 100, kFlashKind, 9));
  ASSERT_TRUE(memory.Place(b, 50, kFlashKind, 9));
  cMemorySector* s = memory.FindSector(9);
  // Two placed blocks and the free rest behind them cover the sector without gaps. In words they
  // start at 0, 100 / 2 = 50 and 50 + 50 / 2 = 75, and the rest is 510 - 150 = 360 bytes.
  ASSERT_EQ(s->blocks.size(), 3u);
  auto it = s->blocks.begin();
  EXPECT_TRUE((*it)->address.Equals(cAddress(9, 0)));
  EXPECT_EQ((*it)->size, 100u);
  ++it;
  EXPECT_TRUE((*it)->address.Equals(cAddress(9, 50)));
  EXPECT_EQ((*it)->size, 50u);
  ++it;
  EXPECT_TRUE((*it)->address.Equals(cAddress(9, 75)));
  EXPECT_EQ((*it)->size, 360u);
  EXPECT_EQ((*it)->state, kBlockFree);

  // Freeing the first leaves it apart (the block behind it is in use); then
  // the second joins both and the free space after them.
  EXPECT_TRUE(memory.Free(a));
  EXPECT_EQ(s->blocks.size(), 3u);
  EXPECT_TRUE(memory.Free(b));
  ASSERT_EQ(s->blocks.size(), 1u);
  EXPECT_TRUE(s->blocks.front()->address.Equals(cAddress(9, 0)));
  EXPECT_EQ(s->blocks.front()->size, 510u);

  // A locked block is never freed.
  auto* locked = new cMemoryBloc;
  ASSERT_TRUE(memory.Place(locked, 20, kFlashKind, 9));
  locked->state = kBlockLocked;
  EXPECT_FALSE(memory.Free(locked));
  EXPECT_FALSE(memory.Free(nullptr));
}

TEST(DisplayMemory, PlacementWithAnySectorTakesTheFirstThatFits) {
  cMemoryMgr memory;
  auto* big = new cMemoryBloc;
  // A sector of -1 leaves the choice to the manager, which goes through the flash sectors from 2
  // upwards.
  ASSERT_TRUE(memory.Place(big, 512, kFlashKind, -1));
  EXPECT_EQ(big->address.sector, 3);  // 2 has only 510 bytes
  auto* above = new cMemoryBloc;
  ASSERT_TRUE(memory.Place(above, 10, kFlashKind, 40));  // above 31: any
  // The large block skipped sector 2 without using any of it, so this small one still finds its
  // room there.
  EXPECT_EQ(above->address.sector, 2);
  auto* scratch = new cMemoryBloc;
  ASSERT_TRUE(memory.Place(scratch, 10, kScratchKind, -1));
  EXPECT_EQ(scratch->address.sector, 0);
  // The placed block and the free rest behind it become a single block again.
  memory.ResetScratch();
  EXPECT_EQ(memory.FindSector(0)->blocks.size(), 1u);
}

TEST(DisplayMemory, SectorImagesCarryTheirChecksums) {
  cMemoryMgr memory;
  auto put = [&](int sector, uint8_t value, uint64_t n) {
    auto* b = new cMemoryBloc;
    // A failed ASSERT in a lambda leaves just the lambda, so the test would go on with the sector
    // unfilled.
    ASSERT_TRUE(memory.Place(b, n, kFlashKind, sector));
    std::vector<uint8_t> bytes(static_cast<size_t>(n), value);
    b->AppendBytes(bytes.data(), n);
  };
  put(2, 0x22, 10);
  // Sector 3 is filled to its last byte, so that a checksum written at either end would show up as
  // a changed 0x33.
  put(3, 0x33, 512);
  put(4, 0x44, 6);
  put(7, 0x77, 30);
  uint8_t image2[512], image3[512], image4[512], image7[512];
  ASSERT_TRUE(memory.CopySectorImage(2, image2));
  ASSERT_TRUE(memory.CopySectorImage(3, image3));
  ASSERT_TRUE(memory.CopySectorImage(4, image4));
  ASSERT_TRUE(memory.CopySectorImage(7, image7));
  // The group's CRC covers sectors 2, 3 and 4 without the two bytes that hold it: 510 + 512 + 512
  // = 1534. It stands at the start of sector 2, high byte first, whereas sector 7 keeps its own
  // CRC in its last two bytes.
  std::vector<uint8_t> group(image2 + 2, image2 + 512);
  group.insert(group.end(), image3, image3 + 512);
  group.insert(group.end(), image4, image4 + 512);
  ASSERT_EQ(group.size(), 1534u);
  const uint16_t groupCrc = Crc(group.data(), group.size());
  EXPECT_EQ(image2[0], groupCrc >> 8);
  EXPECT_EQ(image2[1], groupCrc & 0xFF);
  EXPECT_EQ(image2[2], 0x22);
  EXPECT_EQ(image3[0], 0x33);  // no CRC
  EXPECT_EQ(image3[511], 0x33);
  EXPECT_EQ(image7[0], 0x77);
  const uint16_t crc7 = Crc(image7, 510);
  EXPECT_EQ(image7[510], crc7 >> 8);
  EXPECT_EQ(image7[511], crc7 & 0xFF);
  EXPECT_EQ(memory.SectorChecksum(*memory.FindSector(2)), groupCrc);
  EXPECT_EQ(memory.SectorChecksum(*memory.FindSector(3)), 0);
  EXPECT_FALSE(memory.CopySectorImage(32, image7));
}

TEST(DisplayMemory, ImageFileHoldsAllSectorsInOrder) {
  zephtest::TempDir dir;
  cMemoryMgr memory;
  auto* b = new cMemoryBloc;
  ASSERT_TRUE(memory.Place(b, 2, kFlashKind, 31));
  const uint8_t bytes[2] = {0xAB, 0xCD};
  b->AppendBytes(bytes, 2);
  const std::wstring path = dir.Path() + L"image.bin";
  ASSERT_TRUE(memory.WriteImageFile(path.c_str()));
  const std::vector<uint8_t> file = ReadBytes(path);
  // 32 sectors of 512 bytes, those below the flash included, so a sector's place in the file is
  // its number times 512. Sector 31 starts at 15872.
  ASSERT_EQ(file.size(), 16384u);
  EXPECT_EQ(file[31 * 512], 0xAB);
  uint8_t image[512];
  ASSERT_TRUE(memory.CopySectorImage(31, image));
  EXPECT_EQ(std::vector<uint8_t>(file.end() - 512, file.end()), std::vector<uint8_t>(image, image + 512));
}

// --- the device channel ---

class ChannelTest : public ::testing::Test {
 protected:
  // Suspension is not tied to one channel object, so it is lifted here even when a test leaves
  // early; otherwise the tests after it would see nothing sent.
  void TearDown() override { ResumeDeviceIO(); }
  // The keyboard's checksums answered to the four reads.
  void AnswerChecksums(const uint8_t table[64]) {
    // The lambda keeps the pointer and not a copy. The table must outlive its use, and a test may
    // change a byte later and have the next read answer with it.
    device.control = [this, table](QD_DEVICE_FUNCTION function, void* record) -> QD_STATUS {
      auto* r = static_cast<BYTE*>(record);
      if (function == 17 && r[12] == 0xA2) {
        BYTE* data = nullptr;
        // The record holds the address of the data buffer in the eight bytes at offset 24. That
        // buffer is request and answer in one, so the first sector asked for, in data[1], has to
        // be read before the 16 bytes overwrite it. Sector 8 gives block 1, which is table bytes
        // 16 to 31.
        memcpy(&data, r + 24, 8);
        const int block = data[1] / 8;
        memcpy(data, table + 16 * block, 16);
      }
      return 0;
    };
  }
  zephhost::FakeDisplayDevice device{0x10};
  cMemoryMgr memory;
  // Declared after the device and the memory whose addresses it takes, so it is built after them
  // and destroyed before them.
  cLCDDeviceChannel channel{&device, &memory};
};

TEST_F(ChannelTest, SectorWriteIsUploadEraseCopy) {
  uint8_t data[512];
  for (int i = 0; i < 512; ++i) data[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(channel.WriteSector(9, data));
  ASSERT_EQ(Describe(device.controlCalls), (std::vector<std::string>{"hot 1 0 512", "cmd 2 9", "cmd 3 9"}));
  const Call& upload = device.controlCalls[0];
  EXPECT_EQ(upload.record[0], 48);
  EXPECT_EQ(Word(upload.record, 8), 1u);  // blocking
  // 9 header bytes, 512 of data and 25 zero bytes behind them.
  EXPECT_EQ(Word(upload.record, 16), 546u);
  EXPECT_EQ(Word(upload.record, 32), 5000u);
  ASSERT_EQ(upload.data.size(), 546u);
  // Bytes 5 and 6 are the length, high byte first: 2 and 0 for 512, where a write of 32 bytes has
  // 0 and 32.
  EXPECT_EQ(std::vector<uint8_t>(upload.data.begin(), upload.data.begin() + 9),
            (std::vector<uint8_t>{1, 1, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(upload.data.begin() + 9, upload.data.begin() + 521), std::vector<uint8_t>(data, data + 512));
  EXPECT_EQ(std::vector<uint8_t>(upload.data.begin() + 521, upload.data.end()), std::vector<uint8_t>(25, 0));
  const Call& copy = device.controlCalls[2];
  EXPECT_EQ(Word(copy.record, 8), 0u);
  EXPECT_EQ(copy.record[12], 0xA0);
  EXPECT_EQ(Word(copy.record, 16), 16u);
  EXPECT_EQ(Word(copy.record, 32), 0u);  // no second data
  // Byte 0 is the command and byte 6 the flash sector, as in the erase before it.
  EXPECT_EQ(copy.data, (std::vector<uint8_t>{3, 0, 1, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(device.controlCalls[1].data, (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ChannelTest, AFailedStepStopsTheSectorWrite) {
  for (int failing = 0; failing < 3; ++failing) {
    SCOPED_TRACE(failing);
    device.controlCalls.clear();
    int n = 0;
    // Fails the call whose number equals failing and lets the others succeed.
    device.control = [&](QD_DEVICE_FUNCTION, void*) -> QD_STATUS { return n++ == failing ? 0x80000001 : 0; };
    uint8_t data[512] = {};
    EXPECT_FALSE(channel.WriteSector(5, data));
    // The failed call is recorded too, hence the + 1. With failing at 0 the write ends before the
    // erase, so the flash sector keeps its old content; with 1 no copy follows.
    EXPECT_EQ(device.controlCalls.size(), static_cast<size_t>(failing + 1));
  }
}

TEST_F(ChannelTest, ShortWritesCarryUpTo32Bytes) {
  uint8_t data[40];
  for (int i = 0; i < 40; ++i) data[i] = static_cast<uint8_t>(0x80 + i);
  ASSERT_TRUE(channel.WriteBytes(6, 12, data, 32));
  ASSERT_EQ(device.controlCalls.size(), 1u);
  const Call& c = device.controlCalls[0];
  // 9 header bytes, 32 of data and one more byte at the end, which the comparison of the data
  // below leaves out.
  EXPECT_EQ(Word(c.record, 16), 42u);
  EXPECT_EQ(Word(c.record, 32), 5000u);  // the sector upload's time-out, not 0
  ASSERT_EQ(c.data.size(), 42u);
  EXPECT_EQ(std::vector<uint8_t>(c.data.begin(), c.data.begin() + 9), (std::vector<uint8_t>{1, 6, 12, 0, 0, 0, 32, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(c.data.begin() + 9, c.data.end() - 1), std::vector<uint8_t>(data, data + 32));
  // A length beyond what the packet carries is refused, nothing sent.
  EXPECT_FALSE(channel.WriteBytes(6, 12, data, 40));
  EXPECT_FALSE(channel.WriteBytes(6, 12, data, 33));
  EXPECT_EQ(device.controlCalls.size(), 1u);
}

TEST_F(ChannelTest, NameTextRegister) {
  ASSERT_TRUE(channel.SetNameText(cNarrow("")));
  ASSERT_TRUE(channel.SetNameText(cNarrow("Anna")));
  ASSERT_EQ(device.controlCalls.size(), 2u);
  EXPECT_EQ(device.controlCalls[0].record[12], 0x34);
  // An empty name is sent as 16 zero bytes. A name with text starts with one more than its number
  // of letters, 5 for "Anna", so the empty one is not simply a count of 1.
  EXPECT_EQ(device.controlCalls[0].data, std::vector<uint8_t>(16, 0));
  EXPECT_EQ(device.controlCalls[1].data, (std::vector<uint8_t>{5, 1, 'A', 'n', 'n', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ChannelTest, ChecksumsAreOneCommandAndFourReads) {
  uint8_t table[64];
  // Up to 63 * 3 = 189 the values are all different, so a block of 16 stored in the wrong place
  // would be noticed.
  for (int i = 0; i < 64; ++i) table[i] = static_cast<uint8_t>(i * 3);
  AnswerChecksums(table);
  uint8_t out[64] = {};
  ASSERT_TRUE(channel.ReadSectorChecksums(1, 0, out));
  // Each read brings eight checksums of two bytes, so four reads starting at sectors 0, 8, 16 and
  // 24 fill the 64 bytes for 32 sectors.
  EXPECT_EQ(Describe(device.controlCalls), (std::vector<std::string>{"cmd 4 1", "read 1 0", "read 1 8", "read 1 16", "read 1 24"}));
  EXPECT_EQ(memcmp(out, table, 64), 0);
}

TEST_F(ChannelTest, SuspendedChannelSendsNothingAndSucceeds) {
  SuspendDeviceIO();
  uint8_t data[512] = {};
  EXPECT_TRUE(channel.WriteSector(9, data));
  EXPECT_TRUE(channel.ShowScreen(cAddress(0, 0)));
  EXPECT_TRUE(channel.SetClock());
  // 40 bytes are more than a short write carries and would be refused otherwise, so the suspension
  // is looked at before the length.
  EXPECT_TRUE(channel.WriteBytes(6, 0, data, 40));
  uint8_t table[64];
  EXPECT_TRUE(channel.ReadSectorChecksums(1, 0, table));
  EXPECT_TRUE(device.controlCalls.empty());
  ResumeDeviceIO();
  EXPECT_TRUE(channel.SetClock());
  // One call, the clock just sent: what was asked for during the suspension is dropped and not
  // made up for afterwards.
  ASSERT_EQ(device.controlCalls.size(), 1u);
  EXPECT_EQ(device.controlCalls[0].function, 0x04000004u);
  EXPECT_EQ(Word(device.controlCalls[0].record, 0), 32u);
}

TEST(DisplayChannel, ClockRecordWeekdaysAndUnknownTime) {
  tm sunday = {};
  sunday.tm_year = 108;
  sunday.tm_mon = 5;
  sunday.tm_mday = 1;
  sunday.tm_wday = 0;
  sunday.tm_hour = 13;
  const ClockRecord r = ClockRecordOf(&sunday);
  EXPECT_EQ(r.year, 2008);
  // The month stays counted from 0 as in tm, while the year becomes the full one, 1900 + 108.
  // Weekdays are shifted to start at Monday, so Sunday turns from 0 into 6.
  EXPECT_EQ(r.month, 5);
  EXPECT_EQ(r.weekday, 6);
  tm monday = sunday;
  monday.tm_wday = 1;
  EXPECT_EQ(ClockRecordOf(&monday).weekday, 0);
  const ClockRecord unknown = ClockRecordOf(nullptr);
  EXPECT_EQ(unknown.year, 0);
  EXPECT_EQ(unknown.month, -1);
  // One below the -1 of the other unknown fields, just as Monday's 1 becomes 0.
  EXPECT_EQ(unknown.weekday, -2);
  EXPECT_EQ(unknown.second, -1);
}

TEST_F(ChannelTest, ScreenIsSectorZeroThenItsSequence) {
  auto* b = new cMemoryBloc;
  ASSERT_TRUE(memory.Place(b, 4, kScratchKind, 0));
  const uint8_t bytes[4] = {0x50, 0, 0, 1};
  b->AppendBytes(bytes, 4);
  ASSERT_TRUE(channel.ShowScreen(cAddress(0, 0)));
  // The whole of sector 0 is sent although the sequence has four bytes, and the command that runs
  // it comes after the upload.
  ASSERT_EQ(Describe(device.controlCalls), (std::vector<std::string>{"hot 0 0 512", "cmd 1 0"}));
  EXPECT_EQ(std::vector<uint8_t>(device.controlCalls[0].data.begin() + 9, device.controlCalls[0].data.begin() + 13),
            std::vector<uint8_t>(bytes, bytes + 4));
  cLCDDeviceChannel noMemory(&device, nullptr);
  // The sector's bytes come from the memory model, so without one there is nothing to upload and
  // the call fails.
  EXPECT_FALSE(noMemory.ShowScreen(cAddress(0, 0)));
  cLCDDeviceChannel noDevice(nullptr, &memory);
  uint8_t data[512] = {};
  EXPECT_FALSE(noDevice.UploadSector(1, data));
}

// --- the flash update ---

TEST_F(ChannelTest, UpdateModesChooseTheirSectors) {
  // Each call places a further block of 8 bytes, so filling a sector again adds to its content and
  // marks it dirty.
  auto fill = [&](int sector, uint8_t value) {
    auto* b = new cMemoryBloc;
    ASSERT_TRUE(memory.Place(b, 8, kFlashKind, sector));
    const uint8_t bytes[8] = {value, value, value, value, value, value, value, value};
    b->AppendBytes(bytes, 8);
  };
  fill(2, 2);
  fill(7, 7);
  fill(30, 30);
  // Picks the erase commands, one for each sector written, and clears the recorded calls, so that
  // each check sees just the update before it.
  auto written = [&] {
    std::vector<std::string> out;
    for (const std::string& line : Describe(device.controlCalls))
      if (line.rfind("cmd 2 ", 0) == 0) out.push_back(line.substr(6));
    device.controlCalls.clear();
    return out;
  };
  // Mode 0: every flash sector in order.
  ASSERT_TRUE(memory.UpdateFlash(0, channel));
  const std::vector<std::string> all = written();
  ASSERT_EQ(all.size(), 30u);
  EXPECT_EQ(all.front(), "2");
  EXPECT_EQ(all.back(), "31");
  EXPECT_EQ(memory.FindSector(7)->writeCount, 1u);
  EXPECT_FALSE(memory.FindSector(7)->dirty);

  // Mode 1 with the keyboard holding what the model holds: nothing; with
  // sector 2's group CRC differing: 2, 3 and 4.
  uint8_t table[64] = {};
  for (cMemorySector* s : memory.FlashSectors()) {
    const uint16_t crc = memory.SectorChecksum(*s);
    // Two bytes per sector at twice its number, high byte first. Sector 2 therefore has bytes 4
    // and 5, and flipping table[4] below changes the group's CRC alone.
    table[2 * s->number] = static_cast<uint8_t>(crc >> 8);
    table[2 * s->number + 1] = static_cast<uint8_t>(crc);
  }
  AnswerChecksums(table);
  ASSERT_TRUE(memory.UpdateFlash(1, channel));
  EXPECT_TRUE(written().empty());
  table[4] ^= 0xFF;
  ASSERT_TRUE(memory.UpdateFlash(1, channel));
  EXPECT_EQ(written(), (std::vector<std::string>{"2", "3", "4"}));
  table[4] ^= 0xFF;

  // Mode 2: the dirty ones; a change in 3 writes the group from 2 on, as
  // sector 2 carries the group's CRC.
  fill(3, 3);
  fill(9, 9);
  ASSERT_TRUE(memory.UpdateFlash(2, channel));
  EXPECT_EQ(written(), (std::vector<std::string>{"2", "3", "4", "9"}));

  // A failed checksum read makes mode 1 write every flash sector.
  device.control = [](QD_DEVICE_FUNCTION function, void*) -> QD_STATUS { return function == 17 ? 0x80000001 : 0; };
  ASSERT_TRUE(memory.UpdateFlash(1, channel));
  EXPECT_EQ(written().size(), 30u);

  // A failed write leaves the sector dirty for the next dirty-mode update.
  fill(12, 12);
  // Refuses just the erase of sector 12: function 18 with command 2 in byte 0 and the sector in
  // byte 6. The tests joined by && are evaluated before the ?: chooses the status.
  device.control = [](QD_DEVICE_FUNCTION function, void* record) -> QD_STATUS {
    const auto* r = static_cast<BYTE*>(record);
    BYTE* data = nullptr;
    memcpy(&data, r + 24, 8);
    return function == 18 && data[0] == 2 && data[6] == 12 ? 0x80000001 : 0;
  };
  // The update reports success although one sector failed, so the failure has to be read from the
  // sector's dirty flag.
  ASSERT_TRUE(memory.UpdateFlash(2, channel));
  EXPECT_TRUE(memory.FindSector(12)->dirty);
  device.control = nullptr;
  // Called for its clearing: the refused erase of sector 12 was recorded as well and would
  // otherwise be counted with the next update.
  written();
  ASSERT_TRUE(memory.UpdateFlash(2, channel));
  EXPECT_EQ(written(), (std::vector<std::string>{"12"}));
}

}  // namespace
}  // namespace qktest
