// The device access layer and the shared device state through the real
// driver: ZEPHMNPR with ZEPHXPP over ZEPHSIM's gaming mice, the requests on
// the wire and the bytes that land in the mice's onboard memory. One world
// and one driver serve the whole program.
#include <aclapi.h>

#include <cstring>
#include <thread>
#include <vector>

#include "MemoryManager.h"
#include "PvDriverWorld.h"

using namespace pvtest;

namespace {

// Drives the device access layer and the shared state of CProfileMemoryManager against simulated
// mice and judges them by what the simulator saw. A test sets sectors through text commands, calls
// CProfileDevice or a manager, and then compares the logged host writes, the dumped sectors or the
// running state. Reading the write log also empties it, so the order of calls and checks within a
// test matters. The tests share one set of mice, and sectors, levels and cache files left behind
// carry over to later tests.
std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, so the char passes through unsigned
  // char first.
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

class Device : public ::testing::Test {
 protected:
  // Messages left by an earlier test would spoil the next comparison, so these logs start empty.
  // Duid() throws for a missing mouse, and the asserts report that first.
  void SetUp() override {
    for (const SimMouse& m : kMice) ASSERT_TRUE(Driver().duids.count(m.device)) << m.device;
    for (const char* name : {"pvlensa", "pvolder", "pvmarbeck"}) world().Do("writes " + std::string(name) + " clear");
  }
  // Puts the radio link back even when a test stopped at a failed assert while the mouse was out
  // of range.
  void TearDown() override { world().Do("range pvmarbeckw in"); }
  const sim::World& world() { return Driver().world; }
  QD_DUID Duid(const char* device) { return Driver().duids.at(device); }

  // What the host wrote to the device since the last clear, as hex.
  std::vector<std::string> Writes(const std::string& device) { return HostWrites(world(), device); }
  std::vector<BYTE> Dump(const std::string& device, int sector) { return MemoryDump(world(), device, sector); }
  Fields State(const std::string& device) { return MemoryState(world(), device); }
  size_t Frames(const std::string& device) {
    const auto lines = world().Do("hot " + device + " state").lines;
    return lines.empty() ? 0 : static_cast<size_t>(Value(Parse(lines[0]), "frames"));
  }
};

// ---------------------------------------------------------------------------
// Memory requests.

TEST_F(Device, AFortyByteReadMakesThreeRequests) {
  std::vector<BYTE> sector(512);
  // Neighbouring bytes differ by 7, so a read that starts one place off shows up in the
  // comparison.
  for (size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<BYTE>(i * 7 + 1);
  world().Do("memory pvlensa set 3 " + Plain(sector));
  CProfileDevice device(Duid("pvlensa"));
  // The buffer is 8 bytes longer than the read and filled with 0xEE, so a third answer copied
  // whole would overwrite the tail.
  BYTE buffer[48];
  memset(buffer, 0xEE, sizeof buffer);
  ASSERT_EQ(device.ReadSector(3, 0, buffer, 40), 0);
  EXPECT_EQ(Plain({buffer, buffer + 40}), Plain({sector.begin(), sector.begin() + 40}));
  EXPECT_EQ(Plain({buffer + 40, buffer + 48}), "eeeeeeeeeeeeeeee") << "only 8 bytes of the third answer";
  // An answer carries 16 bytes, so 40 bytes take 16 + 16 + 8. Positions count 16-bit words, which
  // is why the requests step by 8: 00, 08, 10.
  EXPECT_EQ(Writes("pvlensa"), (std::vector<std::string>{"100183a2030000", "100183a2030800", "100183a2031000"}));
  // At the end of the sector.
  ASSERT_EQ(device.ReadSector(3, 248, buffer, 16), 0);
  // Word 248 is byte 496, and 496 + 16 = 512, so this read ends exactly at the sector's edge.
  EXPECT_EQ(Plain({buffer, buffer + 16}), Plain({sector.begin() + 496, sector.end()}));
}

TEST_F(Device, ChecksComeBeforeAnyTraffic) {
  CProfileDevice device(Duid("pvlensa"));
  BYTE data[20] = {};
  // Offsets count words and lengths count bytes: 247 * 2 + 20 = 514 and 250 * 2 + 13 = 513 both
  // pass the 512 bytes of a sector.
  EXPECT_EQ(device.WriteSector(2, 247, data, 20), PD_ERROR_DATA_CROSSES_SECTOR_BOUNDARY);
  EXPECT_EQ(device.ReadSector(2, 250, data, 13), PD_ERROR_DATA_CROSSES_SECTOR_BOUNDARY);
  EXPECT_EQ(device.WriteSector(2, 0, nullptr, 4), PD_ERROR_INVALID_BUFFER);
  EXPECT_EQ(device.WriteSector(2, 0, data, 0), PD_ERROR_INVALID_BUFFER);
  EXPECT_EQ(device.ReadSector(2, 0, data, -1), PD_ERROR_INVALID_BUFFER);
  // Neither the message log nor the transfer count moved, so the refusals came from the checks and
  // not from the mouse.
  EXPECT_TRUE(Writes("pvlensa").empty());
  EXPECT_EQ(Frames("pvlensa"), 0u);
  CProfileDevice none(static_cast<QD_DUID>(-1));
  EXPECT_EQ(none.ReadSector(2, 0, data, 4), PD_ERROR_INVALID_DUID);
  EXPECT_EQ(none.EraseSector(2), PD_ERROR_INVALID_DUID);
  EXPECT_EQ(none.ActivateProfile(0, 1, 0), PD_ERROR_INVALID_DUID);
  EXPECT_EQ(none.Ping(), PD_ERROR_INVALID_DUID);
}

TEST_F(Device, EraseCrcAndActivationBytes) {
  CProfileDevice device(Duid("pvlensa"));
  // The sector first gets something other than 0xFF, so the dump can match only if the erase took
  // place.
  std::vector<BYTE> ones(512, 0x5A);
  world().Do("memory pvlensa set 5 " + Plain(ones));
  ASSERT_EQ(device.EraseSector(5), 0);
  EXPECT_EQ(Writes("pvlensa"), (std::vector<std::string>{"110182a002000000000005000000010000000000"}));
  EXPECT_EQ(Dump("pvlensa", 5), std::vector<BYTE>(512, 0xFF));

  std::vector<BYTE> s2(512, 0x11), s3(512, 0x22);
  world().Do("memory pvlensa set 2 " + Plain(s2));
  world().Do("memory pvlensa set 3 " + Plain(s3));
  // Zeroed RAM makes sure that the sums found there are the ones just calculated.
  world().Do("memory pvlensa set 0 " + Plain(std::vector<BYTE>(512, 0)));
  // The target 0x20 is a word offset in sector 0, so the sums land at byte 64, two bytes per
  // sector with the high byte first. They cover 510 of the 512 bytes and leave out the sector's
  // last two.
  ASSERT_EQ(device.CalculateCrcs(0x20, 2, 3), 0);
  EXPECT_EQ(Writes("pvlensa"), (std::vector<std::string>{"110182a004000203000000200000000000000000"}));
  const std::vector<BYTE> ram = Dump("pvlensa", 0);
  const uint16_t c2 = Crc16(s2.data(), 510), c3 = Crc16(s3.data(), 510);
  EXPECT_EQ(Plain({ram.begin() + 64, ram.begin() + 68}),
            Plain({BYTE(c2 >> 8), BYTE(c2), BYTE(c3 >> 8), BYTE(c3)}));

  // The first argument picks the kind of profile: 0 runs a flash slot, 1 the RAM image and 0xFF
  // the built-in one.
  ASSERT_EQ(device.ActivateProfile(0, 2, 0), 0);
  EXPECT_EQ(Text(State("pvlensa"), "running"), "slot");
  EXPECT_EQ(Value(State("pvlensa"), "slot"), 2u);
  ASSERT_EQ(device.ActivateProfile(1, 0, 0x10), 0);
  EXPECT_EQ(Text(State("pvlensa"), "running"), "ram");
  bool ram0 = false;
  ASSERT_EQ(device.GetActiveProfile(&ram0), 0);
  EXPECT_TRUE(ram0);
  ASSERT_EQ(device.ActivateProfile(0xFF, 0, 0), 0);
  EXPECT_EQ(Text(State("pvlensa"), "running"), "builtin");
  ASSERT_EQ(device.GetActiveProfile(&ram0), 0);
  EXPECT_FALSE(ram0);
  // Slot 2 was activated above, yet the boot slot is still 0: on this mouse, activating a slot
  // does not change where it boots.
  bool isSlot = false;
  int slot = -1;
  ASSERT_EQ(device.GetBootProfile(&isSlot, &slot), 0);
  EXPECT_TRUE(isSlot);
  EXPECT_EQ(slot, 0);
  // Six calls leave six messages in call order, queries included. The State() questions go to the
  // simulator and add none.
  EXPECT_EQ(Writes("pvlensa"),
            (std::vector<std::string>{"1001800f000200", "1001800f010010", "1001810f010000", "1001800fff0000",
                                      "1001810f010000", "1001810f000000"}));
  // Boot slots and the device's own activation are Marbeck's alone.
  EXPECT_EQ(device.ActivateProfile(2, 1, 3), PD_ERROR_ACTIVATE_FAILED);
  EXPECT_EQ(device.ActivateProfile(0xEE, 0, 0), PD_ERROR_ACTIVATE_FAILED);
  EXPECT_EQ(device.EraseSector(17), PD_ERROR_SET_REGISTER_ERASE_OPERATION_FAILED) << "beyond the last sector";
  EXPECT_EQ(device.CalculateCrcs(0, 3, 2), PD_ERROR_CALCULATE_CRC_FAILED);
}

TEST_F(Device, MarbeckBootSlotsAndTheLevel) {
  CProfileDevice device(Duid("pvmarbeck"));
  // A slot 1 header whose level 2 is 1600 (stored 68) and default index 1.
  std::vector<BYTE> header(512, 0xFF);
  // The five levels are stored as 17, 34, 51, 68 and 85, equal on both axes; byte 20 names the
  // default entry.
  for (int i = 0; i < 5; ++i) header[4 * i] = header[4 * i + 1] = static_cast<BYTE>(17 * (i + 1));
  header[20] = 1;
  world().Do("memory pvmarbeck set 3 " + Plain(header));
  ASSERT_EQ(device.ActivateProfile(2, 1, 3), 0);
  ASSERT_EQ(device.ActivateProfile(0xEE, 0, 0), 0);
  EXPECT_EQ(Text(State("pvmarbeck"), "running"), "slot");
  EXPECT_EQ(Value(State("pvmarbeck"), "slot"), 1u);
  BYTE b0, b1, b2, b3, index;
  ASSERT_EQ(device.GetDpiLong(&b0, &b1, &b2, &b3, &index), 0);
  // Default index 1 is the second entry, 34 or 0x22, sent low byte first for each axis. The last
  // byte counts from 1, hence 02; GetCurrentDPIIndex takes that 1 off again.
  EXPECT_EQ(Plain({b0, b1, b2, b3, index}), "2200220002");
  world().Do("memory pvmarbeck level 3");
  ASSERT_EQ(device.GetDpiLong(&b0, &b1, &b2, &b3, &index), 0);
  // Level 3 counts from 0 and is the fourth entry, 68 or 0x44, reported as 4.
  EXPECT_EQ(Plain({b0, b1, b2, b3, index}), "4400440004");
  bool isSlot = false;
  int slot = -1;
  ASSERT_EQ(device.GetBootProfile(&isSlot, &slot), 0);
  EXPECT_EQ(slot, 1);
  // A reboot loses the RAM and runs the boot slot at its level.
  world().Do("memory pvmarbeck set 0 " + Plain(std::vector<BYTE>(16, 0x42)));
  ASSERT_EQ(device.ActivateProfile(1, 0, 0), 0);
  world().Do("memory pvmarbeck reboot");
  // The 0x42 bytes are gone and the RAM reads like erased flash, so a RAM profile has to be
  // written again after a reboot.
  EXPECT_EQ(Dump("pvmarbeck", 0), std::vector<BYTE>(512, 0xFF));
  EXPECT_EQ(Text(State("pvmarbeck"), "running"), "slot");
  EXPECT_EQ(Value(State("pvmarbeck"), "level"), 3u);
}

TEST_F(Device, TheOlderFamilyReadsTheShortLevel) {
  CProfileDevice device(Duid("pvolder"));
  std::vector<BYTE> header(512, 0xFF);
  // Entries sit 3 bytes apart from byte 4 on, so byte 7 belongs to entry 1, and byte 19 makes that
  // entry the default.
  header[4] = 0x84;
  header[7] = 0x88;
  header[19] = 1;
  world().Do("memory pvolder set 2 " + Plain(header));
  ASSERT_EQ(device.ActivateProfile(0, 0, 0), 0);
  BYTE value = 0;
  ASSERT_EQ(device.GetDpiShort(&value), 0);
  // The top bit is still in the answer: 0x88 & 0x7F is 8, and 8 * 200 gives 1600.
  // GetCurrentDPIIndex masks it for that reason.
  EXPECT_EQ(value, 0x88);
  Writes("pvolder");
  EXPECT_EQ(device.ActivateProfile(0, 0, 0), 0);
  EXPECT_EQ(Writes("pvolder"), (std::vector<std::string>{"1000800f000000"}));
}

TEST_F(Device, ALongWriteLandsInItsPlaceAndFlashNeedsAnErase) {
  CProfileDevice device(Duid("pvlensa"));
  ASSERT_EQ(device.EraseSector(4), 0);
  std::vector<BYTE> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(0xF0 ^ i);
  ASSERT_EQ(device.WriteSector(4, 16, data.data(), static_cast<int>(data.size())), 0);
  std::vector<BYTE> expected(512, 0xFF);
  // Word offset 16 is byte 32. The bytes around the 300 written must keep their erased 0xFF.
  std::copy(data.begin(), data.end(), expected.begin() + 32);
  EXPECT_EQ(Plain(Dump("pvlensa", 4)), Plain(expected));
  // Without an erase the flash keeps the AND of old and new bytes.
  const BYTE again[4] = {0x0F, 0x0F, 0xFF, 0x00};
  ASSERT_EQ(device.WriteSector(4, 16, again, 4), 0);
  // A flash write can clear bits but not set them: the stored F0 F1 F2 F3 combined with 0F 0F FF
  // 00 gives 00 01 F2 00.
  for (int i = 0; i < 4; ++i) expected[32 + i] &= again[i];
  EXPECT_EQ(Plain(Dump("pvlensa", 4)), Plain(expected));
  // The RAM takes the bytes as they are.
  ASSERT_EQ(device.WriteSector(0, 0, again, 4), 0);
  const std::vector<BYTE> ram = Dump("pvlensa", 0);
  EXPECT_EQ(Plain({ram.begin(), ram.begin() + 4}), "0f0fff00");
  // A whole sector at once.
  ASSERT_EQ(device.EraseSector(6), 0);
  std::vector<BYTE> whole(512, 0x3C);
  ASSERT_EQ(device.WriteSector(6, 0, whole.data(), 512), 0);
  EXPECT_EQ(Dump("pvlensa", 6), whole);
}

TEST_F(Device, AFailedTransferIsTriedThreeTimesInAll) {
  CProfileDevice device(Duid("pvlensa"));
  world().Do("hot pvlensa clear");
  const BYTE data[6] = {1, 2, 3, 4, 5, 6};
  // Sector 17 lies beyond the last: error 8 each time, nothing written.
  EXPECT_EQ(device.WriteSector(17, 0, data, 6), PD_ERROR_HOT_WRITE_FAILED);
  // The 6 bytes fit one transfer, so 3 frames are the first attempt and two repeats.
  EXPECT_EQ(Frames("pvlensa"), 3u);
  // Two failures, then the third attempt lands.
  world().Do("hot pvlensa clear");
  // The numbers count transfers from the clear above, so the first and the second fail with error
  // 8.
  world().Do("hot pvlensa at 1 8");
  world().Do("hot pvlensa at 2 8");
  ASSERT_EQ(device.EraseSector(7), 0);
  EXPECT_EQ(device.WriteSector(7, 3, data, 6), 0);
  // The erase is not counted, since it travels as an ordinary message and not as a transfer.
  EXPECT_EQ(Frames("pvlensa"), 3u);
  const std::vector<BYTE> seven = Dump("pvlensa", 7);
  EXPECT_EQ(Plain({seven.begin() + 6, seven.begin() + 12}), "010203040506");
}

TEST_F(Device, OutOfRangeIsOfflineForEveryRequest) {
  CProfileDevice device(Duid("pvmarbeckw"));
  ASSERT_EQ(device.Ping(), 0);
  world().Do("range pvmarbeckw out");
  BYTE data[16] = {};
  bool flag = false;
  int slot = 0;
  BYTE b[5];
  // Each kind of request must answer PMM_DEVICE_OFFLINE here and not its own error code, because
  // the safe mode code decides by this value whether to give up.
  EXPECT_EQ(device.Ping(), PMM_DEVICE_OFFLINE);
  EXPECT_EQ(device.ReadSector(2, 0, data, 16), PMM_DEVICE_OFFLINE);
  EXPECT_EQ(device.EraseSector(2), PMM_DEVICE_OFFLINE);
  EXPECT_EQ(device.CalculateCrcs(0, 2, 3), PMM_DEVICE_OFFLINE);
  EXPECT_EQ(device.ActivateProfile(0, 1, 0), PMM_DEVICE_OFFLINE);
  EXPECT_EQ(device.GetActiveProfile(&flag), PMM_DEVICE_OFFLINE);
  EXPECT_EQ(device.GetBootProfile(&flag, &slot), PMM_DEVICE_OFFLINE);
  EXPECT_EQ(device.GetDpiLong(&b[0], &b[1], &b[2], &b[3], &b[4]), PMM_DEVICE_OFFLINE);
  world().Do("range pvmarbeckw in");
  // The link may need a moment to come back, so the ping is repeated until it succeeds.
  EXPECT_TRUE(WaitFor([&] { return device.Ping() == 0; }));
  // The wireless link reaches the cable's memory.
  world().Do("memory pvmarbeck set 9 " + Plain(std::vector<BYTE>(16, 0x77)));
  ASSERT_EQ(device.ReadSector(9, 0, data, 16), 0);
  EXPECT_EQ(Plain({data, data + 16}), Plain(std::vector<BYTE>(16, 0x77)));
}

TEST_F(Device, ModelAndSerialByDuid) {
  const struct {
    const char* device;
    bool lensa, marbeck, profileButton;
    const char* serial;
  } cases[] = {
      {"pvlensa", true, false, true, "L09SER00"},
      {"pvolder", false, false, true, "OLDMOUSE12"},
      {"pvmarbeck", false, true, false, "ABCDEF01"},
      {"pvmarbeckw", false, true, false, "ABCDEF01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    CProfileDevice device(Duid(c.device));
    // The flags start as the opposite of what is expected, so one that the call leaves untouched
    // fails the test.
    bool lensa = !c.lensa, marbeck = !c.marbeck, button = !c.profileButton;
    ASSERT_EQ(device.GetDeviceType(&lensa, &marbeck, &button), 0);
    EXPECT_EQ(lensa, c.lensa);
    EXPECT_EQ(marbeck, c.marbeck);
    EXPECT_EQ(button, c.profileButton);
    // Room for ten characters and the terminator; OLDMOUSE12 fills it to the end.
    char serial[11];
    ASSERT_EQ(device.GetSerial(serial), 0);
    EXPECT_STREQ(serial, c.serial);
  }
  CProfileDevice unknown(0x7777123412341234ull);
  bool a, b, c;
  char serial[11];
  EXPECT_EQ(unknown.GetDeviceType(&a, &b, &c), PD_ERROR_GET_DEVICE_INFO_FAILED);
  EXPECT_EQ(unknown.GetSerial(serial), PD_ERROR_GET_DEVICE_INFO_FAILED);
  // A DUID the driver does not know looks offline to Ping, while -1 is refused as invalid.
  EXPECT_EQ(unknown.Ping(), PMM_DEVICE_OFFLINE);
  CProfileDevice none(static_cast<QD_DUID>(-1));
  EXPECT_EQ(none.GetSerial(serial), PD_ERROR_INVALID_DUID);
}

TEST_F(Device, LedsLeaveTheirCodesInTheDisplayRegisters) {
  CProfileDevice device(Duid("pvlensa"));
  ASSERT_NE(device.DisplayDuid(), static_cast<QD_DUID>(-1));
  const BYTE colour[3] = {0x10, 0x20, 0x30};
  const struct {
    const char* what;
    int pattern, familyBit;
    const BYTE* colour;
    std::vector<std::string> writes;
  } cases[] = {
      {"pattern 5 with a colour", 5, 0, colour,
       {"10028051100000", "10028057102030", "10028051120200"}},
      {"pattern 5, family bit 1", 5, 1, nullptr, {"10028051240400"}},
      {"pattern 2 with a colour, family bit 1", 2, 1, colour,
       {"10028051020200", "10028057102030", "10028051420200"}},
      {"pattern 255 with a colour", 255, 0, colour, {"10028057102030"}},
      {"pattern 255 alone", 255, 1, nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Pattern 255 means no pattern: with a colour just the colour is written, and without one the
    // call succeeds without a message. A pattern together with a colour takes three writes, the
    // colour in the middle.
    ASSERT_EQ(device.SetLeds(c.pattern, c.familyBit, c.colour), 0);
    EXPECT_EQ(Writes("pvlensa"), c.writes);
  }
  CProfileDevice older(Duid("pvolder"));
  // The older mouse has no display device to send to, so the call stops before the colour goes
  // out.
  EXPECT_EQ(older.SetLeds(1, 0, colour), PD_ERROR_INVALID_DUID);
  EXPECT_TRUE(Writes("pvolder").empty());
}

TEST_F(Device, TheMemoryRefusesBadRequestsAndKeepsItsBytes) {
  std::vector<BYTE> kept(512);
  for (size_t i = 0; i < kept.size(); ++i) kept[i] = static_cast<BYTE>(i);
  world().Do("memory pvlensa set 10 " + Plain(kept));
  // 1026 digits are 513 bytes, one more than a sector holds. Sector 17 and level 5 are the first
  // values past the end of their ranges.
  const std::pair<std::string, std::string> bad[] = {
      {"memory pvlensa set 10 zz", "error bad-hex"},
      {"memory pvlensa set 10 " + std::string(1026, '0'), "error bad-hex"},
      {"memory pvlensa set 17 00", "error usage"},
      {"memory pvlensa dump 17", "error usage"},
      {"memory pvlensa level 5", "error usage"},
      {"memory pvlensa erase 10", "error usage"},
      {"memory xpprcv state", "error no-memory"},
      {"memory nosuch state", "error unknown-device"},
  };
  for (const auto& [request, prefix] : bad) {
    const zephsim::Answer a = world().Ask(request);
    EXPECT_FALSE(a.ok) << request;
    // rfind at position 0 is a starts-with test, so the simulator may add details after the
    // prefix.
    EXPECT_EQ(a.status.rfind(prefix, 0), 0u) << request << " -> " << a.status;
  }
  EXPECT_EQ(Dump("pvlensa", 10), kept);
  // A description of an unknown family does not load.
  TempDir dir;
  const std::string file = Narrow(dir.Path()) + "odd.sim";
  WriteFileBytes(Widen(file), "name oddmemory\nkind mouse\nmemory flash\n");
  const zephsim::Answer load = world().Ask("load " + file);
  EXPECT_EQ(load.status.rfind("error bad-description line 3", 0), 0u) << load.status;
}

// ---------------------------------------------------------------------------
// Shared state.

class Shared : public Device {
 protected:
  // OpenSharedState runs with the mutex held, because the client count in the block decides who
  // sets it up. The manager comes back on failure too, so callers have to check the result before
  // they use its state.
  static std::unique_ptr<CProfileMemoryManager> Open(QD_DUID duid, int* result) {
    auto m = std::make_unique<CProfileMemoryManager>(duid);
    *result = m->EnsureDevice();
    if (*result == 0) {
      EXPECT_TRUE(m->Lock());
      *result = m->OpenSharedState();
      m->Unlock();
    }
    return m;
  }
  static bool MappingExists(const char* serial) {
    HANDLE h = OpenFileMappingW(FILE_MAP_READ, FALSE, SharedMappingName(serial).c_str());
    // The probe's own handle would keep the mapping alive, so it is closed at once.
    if (h) CloseHandle(h);
    return h != nullptr;
  }
};

TEST_F(Shared, TwoManagersOfOneSerialShareTheBlock) {
  int r1 = -1, r2 = -1;
  auto first = Open(Duid("pvlensa"), &r1);
  auto second = Open(Duid("pvlensa"), &r2);
  ASSERT_EQ(r1, 0);
  ASSERT_EQ(r2, 0);
  EXPECT_STREQ(first->Serial(), "L09SER00");
  EXPECT_NE(first->State(), second->State()) << "views of their own";
  EXPECT_EQ(second->State()->clients, 2);
  first->State()->ActiveProfileMode = 2;
  EXPECT_EQ(second->State()->ActiveProfileMode, 2);
  EXPECT_EQ(std::wstring(first->CacheFilePath()), std::wstring(second->CacheFilePath()));
  first.reset();
  EXPECT_EQ(second->State()->clients, 1);
  EXPECT_TRUE(MappingExists("L09SER00"));
  second.reset();
  // Windows drops the named mapping with its last handle, so its absence shows that both managers
  // let go of theirs.
  EXPECT_FALSE(MappingExists("L09SER00"));
}

TEST_F(Shared, ASecondProcessCountsOneClientMore) {
  int r = -1;
  auto mine = Open(Duid("pvlensa"), &r);
  ASSERT_EQ(r, 0);
  SecondClient helper(L"pvhelper", Duid("pvlensa"));
  ASSERT_TRUE(helper.Joined()) << "the helper did not open the block: " << helper.ExitCode().value_or(STILL_ACTIVE);
  // Another process changes this count, so it is read under the mutex.
  EXPECT_TRUE(mine->Lock());
  EXPECT_EQ(mine->State()->clients, 2);
  mine->Unlock();
  // Leave waits for the helper to end, so its departure is already counted on the next line.
  EXPECT_EQ(helper.Leave(), std::optional<DWORD>(0));
  EXPECT_EQ(mine->State()->clients, 1);
}

TEST_F(Shared, AnotherDuidWithTheSameSerialReachesTheSameBlock) {
  int r1 = -1, r2 = -1;
  auto cable = Open(Duid("pvmarbeck"), &r1);
  auto radio = Open(Duid("pvmarbeckw"), &r2);
  ASSERT_EQ(r1, 0);
  ASSERT_EQ(r2, 0);
  EXPECT_EQ(radio->State()->clients, 2);
  // The block is named by serial and both DUIDs give ABCDEF01, so a byte written through the
  // cable's manager appears in the radio's.
  cable->CacheImage()[100] = 0xA5;
  EXPECT_EQ(radio->CacheImage()[100], 0xA5);
  EXPECT_EQ(std::wstring(cable->CacheFilePath()), std::wstring(radio->CacheFilePath()));
  const std::string path = Lower(Narrow(cable->CacheFilePath()));
  const std::string tail = "\\tarvshrd\\velmaris ii\\profile vault\\abcdef01.memorycache";
  ASSERT_GT(path.size(), tail.size());
  EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
}

TEST_F(Shared, AManagerDestroyedBeforeItsFirstUseLeavesNothing) {
  { CProfileMemoryManager unused(Duid("pvolder")); }
  // Constructing a manager creates neither the mapping nor the mutex; both wait for the first use.
  EXPECT_FALSE(MappingExists("OLDMOUSE12"));
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, SharedMutexName("OLDMOUSE12").c_str());
  EXPECT_EQ(mutex, nullptr);
  if (mutex) CloseHandle(mutex);
}

TEST_F(Shared, TheSizeWordsAndAZeroedBlockForTheFirstClient) {
  int r = -1;
  auto m = Open(Duid("pvolder"), &r);
  ASSERT_EQ(r, 0);
  // The test's own handle and view keep the block alive after the last manager is gone, so that
  // what it leaves behind can be read.
  HANDLE h = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, SharedMappingName("OLDMOUSE12").c_str());
  ASSERT_NE(h, nullptr);
  auto* base = static_cast<BYTE*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, kSharedBlockSize));
  ASSERT_NE(base, nullptr);
  int words[3];
  // The block starts with its size, followed by the cache image and then the state with a size
  // word of its own: 4 + 329742 + 23109 = 352855. The third word lies 4 bytes into the image and
  // is the image's size.
  memcpy(&words[0], base, 4);
  memcpy(&words[1], base + 4 + kCacheImageSize, 4);
  memcpy(&words[2], base + 8, 4);
  EXPECT_EQ(words[0], 352855);
  EXPECT_EQ(words[1], 23109);
  EXPECT_EQ(words[2], 329742);
  EXPECT_EQ(m->State()->clients, 1);
  EXPECT_EQ(m->State()->cacheLoaded, 1);
  // The last client goes while this view keeps the block; the next first
  // client starts from zeros.
  m->State()->Online = 1;
  m->State()->pendingLength = 77;
  m.reset();
  EXPECT_EQ(base[4 + kCacheImageSize + 4], 0) << "no client";
  // The state still holds a 1 here, so a leaving client does not wipe the block and the zeros
  // below come from the next first client.
  EXPECT_EQ(base[4 + kCacheImageSize + 16], 1);
  auto again = Open(Duid("pvolder"), &r);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(again->State()->Online, 0);
  EXPECT_EQ(again->State()->pendingLength, 0);
  EXPECT_EQ(again->State()->clients, 1);
  UnmapViewOfFile(base);
  CloseHandle(h);
}

TEST_F(Shared, TheCacheFileComesBackForTheNextFirstClient) {
  int r = -1;
  auto m = Open(Duid("pvolder"), &r);
  ASSERT_EQ(r, 0);
  const std::wstring file = m->CacheFilePath();
  DeleteFileW(file.c_str());
  m.reset();
  m = Open(Duid("pvolder"), &r);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(m->State()->cacheDirty, 1) << "no file: a reset image";
  // The last four bytes are the image size, low byte first: 0e080500 is 329742.
  EXPECT_EQ(Plain({m->CacheImage(), m->CacheImage() + 8}), "070034120e080500");
  m->CacheImage()[4000] = 0x3D;
  // Byte 4000 was changed in memory alone; this call takes it to disk and clears the dirty mark.
  ASSERT_EQ(m->CacheWriteToFile(), 0);
  EXPECT_EQ(m->State()->cacheDirty, 0);
  EXPECT_EQ(ReadFileBytes(file).size(), kCacheImageSize);
  m.reset();
  m = Open(Duid("pvolder"), &r);
  ASSERT_EQ(r, 0);
  // The block vanished with its last client, so 0x3D must have come from the file.
  EXPECT_EQ(m->CacheImage()[4000], 0x3D);
  EXPECT_EQ(m->State()->cacheDirty, 0);
  // A foreign file is replaced by an empty image.
  m.reset();
  { std::string bytes(kCacheImageSize, 'x'); HANDLE f = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(f); }
  // The file has the right size but foreign contents, so size alone does not get it accepted.
  // Taken as it is, it would leave an 'x' at byte 4000.
  m = Open(Duid("pvolder"), &r);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(m->CacheImage()[4000], 0);
  EXPECT_EQ(m->State()->cacheDirty, 1);
  EXPECT_EQ(Plain({m->CacheImage(), m->CacheImage() + 8}), "070034120e080500");
  m.reset();
  DeleteFileW(file.c_str());
}

TEST_F(Shared, BothObjectsAdmitTheUserAndSystemOnly) {
  int r = -1;
  auto m = Open(Duid("pvlensa"), &r);
  ASSERT_EQ(r, 0);
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  BYTE user[256];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, sizeof user, &size));
  CloseHandle(token);
  // This points into the user buffer, which has to stay in place until the comparisons are done.
  PSID me = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
  BYTE system[SECURITY_MAX_SID_SIZE], everyone[SECURITY_MAX_SID_SIZE];
  DWORD n1 = sizeof system, n2 = sizeof everyone;
  ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &n1));
  ASSERT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, everyone, &n2));
  for (HANDLE object : {m->Mutex(), m->Mapping()}) {
    SCOPED_TRACE(object == m->Mutex() ? "mutex" : "mapping");
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd),
              static_cast<DWORD>(ERROR_SUCCESS));
    // A null DACL would admit everyone, so it is ruled out before the entries are counted.
    ASSERT_NE(dacl, nullptr);
    ASSERT_EQ(dacl->AceCount, 2);
    bool sawMe = false, sawSystem = false;
    for (WORD i = 0; i < dacl->AceCount; ++i) {
      ACCESS_ALLOWED_ACE* ace = nullptr;
      ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
      EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
      PSID sid = &ace->SidStart;
      EXPECT_FALSE(EqualSid(sid, everyone));
      sawMe |= EqualSid(sid, me) != FALSE;
      sawSystem |= EqualSid(sid, system) != FALSE;
      EXPECT_NE(ace->Mask, 0u);
    }
    EXPECT_TRUE(sawMe);
    EXPECT_TRUE(sawSystem);
    // dacl points into this descriptor, so it is freed after the last entry has been read.
    LocalFree(sd);
  }
}

TEST_F(Shared, TheLinkStatus) {
  CProfileMemoryManager closed(Duid("pvmarbeckw"));
  // A manager that was not opened has no state to ask. The -1 stands for the manager's own mouse.
  EXPECT_EQ(closed.GetLinkStatus(static_cast<QD_DUID>(-1)), PMM_ERROR_NOT_INITIALIZED);
  int r = -1;
  auto m = Open(Duid("pvmarbeckw"), &r);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(m->GetLinkStatus(static_cast<QD_DUID>(-1)), PML_LINKLOSS) << "not online";
  m->State()->Online = 1;
  EXPECT_EQ(m->GetLinkStatus(static_cast<QD_DUID>(-1)), PML_CONNECTED);
  world().Do("range pvmarbeckw out");
  // Online is still 1 from above, so this loss comes from asking the mouse itself.
  EXPECT_EQ(m->GetLinkStatus(static_cast<QD_DUID>(-1)), PML_LINKLOSS);
  EXPECT_EQ(m->GetLinkStatus(Duid("pvmarbeck")), PML_CONNECTED) << "the cable is still there";
  // Another client holds the mutex: connected without asking the mouse.
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A Windows mutex lets its owning thread in again, so a second thread must hold it to shut the
  // manager out. The events keep the order: held before the question, released after it.
  std::thread holder([&] {
    HANDLE other = OpenMutexW(SYNCHRONIZE, FALSE, SharedMutexName("ABCDEF01").c_str());
    WaitForSingleObject(other, INFINITE);
    SetEvent(held);
    WaitForSingleObject(done, INFINITE);
    ReleaseMutex(other);
    CloseHandle(other);
  });
  WaitForSingleObject(held, INFINITE);
  EXPECT_EQ(m->GetLinkStatus(static_cast<QD_DUID>(-1)), PML_CONNECTED);
  SetEvent(done);
  holder.join();
  CloseHandle(held);
  CloseHandle(done);
}

}  // namespace
