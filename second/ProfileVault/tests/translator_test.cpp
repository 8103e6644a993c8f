// ProfileVault.dll as its callers use it: the exported translator over the
// real driver and ZEPHSIM's gaming mice, checked at the bytes that land in
// their memory, the requests on the wire and the cache files. One world and
// one driver serve the whole program; every case starts from erased mice and
// no cache files.
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "FileHolder.h"
#include "MemoryManager.h"
#include "ProfileTranslator.h"
#include "PvDriverWorld.h"
#include "PvTestUtil.h"

using namespace pvtest;

namespace {

// pvclient.cpp writes these same sixteen bytes as its mark. The two must stay equal: with a
// different GUID the second program would find a mouse marked by another owner, and its
// Synchronize would fail before it signals that it joined.
const GUID kMine = {0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
const GUID kOther = {0x99887766, 0x5544, 0x3322, {0x11, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};

// Gives the bytes as they lie in memory, which is also how the mark is stored in sector 1. The
// first three fields are little-endian, so kMine starts with 3d2c1b0a and not with 0a1b2c3d.
std::string GuidBytes(const GUID& g) { return Plain({reinterpret_cast<const BYTE*>(&g), reinterpret_cast<const BYTE*>(&g) + 16}); }
// A range that runs past the end gives an empty string instead of reading beyond the vector, so a
// dump or file that came back short fails the comparison with the expected hex.
std::string Slice(const std::vector<BYTE>& v, size_t at, size_t n) {
  return v.size() < at + n ? "" : Plain({v.begin() + at, v.begin() + at + n});
}

std::wstring CacheFolder() {
  wchar_t folder[MAX_PATH];
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
  return std::wstring(folder) + L"\\TarvShrd\\Velmaris II\\Profile Vault\\";
}
// The file goes by the mouse's serial number, not by the name of the simulated device. SetUp
// relies on this to delete the right file, and the tests that spoil a cache write to this same
// path.
std::wstring CacheFile(const char* serial) { return CacheFolder() + zephtest::Widen(serial) + L".memorycache"; }
// A file that cannot be opened gives an empty vector, the same as an empty file, so callers check
// the size first. Sharing is for reading only: the open fails while some other handle has the file
// open for writing.
std::vector<BYTE> ReadFileBytes(const std::wstring& path) {
  std::vector<BYTE> out;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return out;
  out.resize(GetFileSize(file, nullptr));
  DWORD read = 0;
  if (!out.empty()) ReadFile(file, out.data(), static_cast<DWORD>(out.size()), &read, nullptr);
  CloseHandle(file);
  // Trims the buffer to what was really read; after a failed or skipped read that is nothing.
  out.resize(read);
  return out;
}

// A mouse with memory of its own. The wireless device pvmarbeckw has no entry because it reaches
// the memory of pvmarbeck, so its results are dumped through kMarbeck.
struct Mouse {
  const char* device;  // the simulated device the memory belongs to
  const char* serial;
  // Inclusive: SetUp erases sectors 0 to last, which makes 17 sectors for a value of 16.
  int last;  // last sector
};
constexpr Mouse kLensa = {"pvlensa", "L09SER00", 16};
constexpr Mouse kOlder = {"pvolder", "OLDMOUSE12", 24};
constexpr Mouse kMarbeck = {"pvmarbeck", "ABCDEF01", 16};

class Translator : public ::testing::Test {
 protected:
  // The world and the driver outlive each case, so whatever a previous case left must go: memory
  // contents, the running profile, the cache file and the recorded requests. The reboot comes
  // after the erase so that the mouse starts from the erased sectors.
  void SetUp() override {
    for (const SimMouse& m : kMice) ASSERT_TRUE(Driver().duids.count(m.device)) << m.device;
    for (const Mouse& m : {kLensa, kOlder, kMarbeck}) {
      for (int n = 0; n <= m.last; ++n) world().Do("memory " + std::string(m.device) + " set " + std::to_string(n) + " ff");
      world().Do(std::string("memory ") + m.device + " reboot");
      DeleteFileW(CacheFile(m.serial).c_str());
      // HostWrites hands out the requests since its last call, so calling it and dropping the
      // result clears the record. The tests use this form before a step whose traffic they want to
      // see alone.
      HostWrites(world(), m.device);
    }
    // The wireless device has a request record of its own, although its memory was already erased
    // through pvmarbeck.
    HostWrites(world(), "pvmarbeckw");
    ASSERT_EQ(profiles.bound, 1);
    // The profile most cases use. Its two buttons show both ways an assignment is stored: button 7
    // becomes a macro behind the header, while the keystroke of button 8 fits into the button's
    // own three-byte entry.
    profiles.WriteProfile(L"Macros", "", "",
                          Button(7, "DoubleClick") + Button(8, "KeystrokeAssignment", "Modifier=\"0\" LParam=\"1966080\""));
  }
  // Runs even when an assertion ended the case early. Without it a case that failed while the
  // mouse was out of range would leave it unreachable for the cases after it.
  void TearDown() override { world().Do("range pvmarbeckw in"); }
  const sim::World& world() { return Driver().world; }
  QD_DUID Duid(const char* device) { return Driver().duids.at(device); }
  // The translator has not synchronised yet. Tests of the calls that must fail before a
  // Synchronize start from here, and so do those that prepare a special state of the mouse first.
  std::unique_ptr<CProfileTranslator> Make(const char* device) {
    return std::make_unique<CProfileTranslator>(Duid(device), &profiles.services);
  }
  // A translator that synchronised as kMine's, and the host's writes since
  // then cleared.
  std::unique_ptr<CProfileTranslator> Synced(const char* device) {
    auto t = Make(device);
    // Synchronize takes the owner by non-const reference, so the constant is copied. The check
    // below is an EXPECT because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    GUID owner = kMine;
    EXPECT_EQ(t->Synchronize(owner, nullptr, false, nullptr), 0);
    HostWrites(world(), device);
    return t;
  }
  std::vector<BYTE> Dump(const Mouse& m, int sector) { return MemoryDump(world(), m.device, sector); }
  // Erases and writes among the host's requests since the last call.
  int Erases(const char* device) {
    // Counting empties the request record, as any HostWrites call does. A second call straight
    // after gives 0, and requests that a test wants to examine in detail must be fetched before or
    // instead of this.
    int n = 0;
    for (const std::string& w : HostWrites(world(), device))
      if (Plain(Bytes(w)).find("a00200000000") != std::string::npos) ++n;
    return n;
  }

  GamingDevice profiles;
};

// ---------------------------------------------------------------------------
// The export.

TEST(Export, TheClassIsExportedUnderTheNamesItsCallersLink) {
  HMODULE dll = LoadLibraryW(L"ProfileVault.dll");
  ASSERT_TRUE(dll);
  // These are mangled names, which encode the parameter types: R5_GUIDPibPb stands for GUID&,
  // int*, bool, bool*. Changing a parameter type of an exported method changes its name, so
  // programs already linked against the old one would no longer load; the lookup here then returns
  // null.
  for (const char* name : {
           "_ZN18CProfileTranslatorC1EyPN7datalib13CDataServicesE",
           "_ZN18CProfileTranslatorD1Ev",
           "_ZN18CProfileTranslatoraSERKS_",
           "_ZN18CProfileTranslator11SynchronizeER5_GUIDPibPb",
           "_ZN18CProfileTranslator8ActivateE21ProfileActivationModeR7CStdStrIwEi",
           "_ZN18CProfileTranslator6AssignEiR7CStdStrIwE",
           "_ZN18CProfileTranslator5ClearEi",
           "_ZN18CProfileTranslator7DisplayEi",
           "_ZN18CProfileTranslator6UpdateER7CStdStrIwE",
           "_ZN18CProfileTranslator13GetDeviceNameEP5_GUIDP7CStdStrIwE",
           "_ZN18CProfileTranslator13SetDeviceNameER7CStdStrIwE",
           "_ZN18CProfileTranslator14GetWriteStatusEv",
           "_ZN18CProfileTranslator13GetLinkStatusEy",
           "_ZN18CProfileTranslator10SwitchDUIDEy",
           "_ZN18CProfileTranslator9FoundNameEiiPhyPS_",
           "_ZN18CProfileTranslator12BuildProfileE21ProfileActivationModeR7CStdStrIwEPhPyyP9s_scaling",
           "_ZN18CProfileTranslator10BuildMacroER12CHandlerInfoi21ProfileActivationModePhyP14s_buttonvectorbPiS6_",
       })
    EXPECT_TRUE(GetProcAddress(dll, name)) << name;
  // Gives back the reference LoadLibraryW took.
  FreeLibrary(dll);
  // Callers allocate the object from the shared declaration.
  EXPECT_EQ(sizeof(CProfileTranslator), 8u + 8u + 15000u + 3u + 5u);
}

// ---------------------------------------------------------------------------
// Codes before anything reaches the device.

TEST_F(Translator, ChangesWaitForASynchronizeAndSlotsAreCheckedFirst) {
  // Two layers answer here. The slot range is checked before the initialised state, so Assign(6)
  // reports the slot number while Assign(2), a valid slot, reports the missing Synchronize. Assign
  // also refuses 0.
  auto t = Make("pvlensa");
  CStdStr<wchar_t> name(L"Macros");
  EXPECT_EQ(t->Assign(0, name), PT_ERROR_INVALID_SLOT_NUMBER);
  EXPECT_EQ(t->Assign(6, name), PT_ERROR_INVALID_SLOT_NUMBER);
  EXPECT_EQ(t->Clear(6), PT_ERROR_INVALID_SLOT_NUMBER);
  EXPECT_EQ(t->Display(6), PT_ERROR_INVALID_SLOT_NUMBER);
  EXPECT_EQ(t->Assign(2, name), PMM_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(t->Clear(2), PMM_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(t->Display(1), PMM_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(t->Update(name), PMM_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(t->SetDeviceName(name), PMM_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(t->Activate(CProfileTranslator::ApplicationTriggered, name, 0), PMM_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(t->GetWriteStatus(), PMM_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(t->GetLinkStatus(static_cast<unsigned __int64>(-1)), PMM_ERROR_NOT_INITIALIZED);
  EXPECT_TRUE(HostWrites(world(), "pvlensa").empty());
  // The hardware activation needs only the shared state, which the name
  // query opens.
  GUID owner;
  CStdStr<wchar_t> device;
  // The query works without a Synchronize and opens the shared state as a side effect. On an
  // erased mouse the owner reads as sixteen FF bytes, which means that no one has marked it.
  EXPECT_EQ(t->GetDeviceName(&owner, &device), 0);
  EXPECT_EQ(GuidBytes(owner), std::string(32, 'f'));
  EXPECT_EQ(t->Activate(CProfileTranslator::Hardware, name, 0), 0);
  // Opening the shared state is not enough for changes to a slot: Assign still waits for a
  // Synchronize after both calls above have succeeded.
  EXPECT_EQ(t->Assign(1, name), PMM_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(Erases("pvlensa"), 0);
  // A missing profile fails in the builder, before the manager.
  ASSERT_EQ(t->Synchronize(const_cast<GUID&>(kMine), nullptr, false, nullptr), 0);
  CStdStr<wchar_t> missing(L"NoSuchProfile");
  EXPECT_EQ(t->Assign(1, missing), PT_ERROR_GET_PROFILE_FAILED);
  // The slot check that refuses 6 lets -1 through; it is refused further down, and so with the
  // manager's code instead of PT_ERROR_INVALID_SLOT_NUMBER.
  EXPECT_EQ(t->Display(-1), PMM_ERROR_INVALID_SLOT);
}

// ---------------------------------------------------------------------------
// A fresh mouse.

TEST_F(Translator, SynchronizeMarksAFreshMouseAndKeepsItsCache) {
  // The expected built-in macros for both mouse families. The older family expects no flip macro
  // and shorter zoom macros, so nothing here can be shared between the two rows. Spaces in zoomOut
  // are removed before comparing.
  const struct {
    Mouse mouse;
    std::string flip, zoomIn, zoomOut;
  } cases[] = {
      {kLensa, "2204202b212b610190014e00202b212bc045014a2304ff", "220124016101900164002401984501612301ff",
       "2201 24ff6101900 16e0024ff98 45016b2301ff"},
      {kOlder, "", "22012401a180022301ff", "220124ffa180022301ff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mouse.device);
    auto t = Make(c.mouse.device);
    GUID owner = kMine;
    // Both variables start with values the call must not leave behind, so the checks prove that
    // Synchronize filled them.
    int slot = -1;
    bool active = true;
    ASSERT_EQ(t->Synchronize(owner, &slot, false, &active), 0);
    EXPECT_EQ(slot, 1) << "the boot slot the mouse reports";
    EXPECT_FALSE(active);
    const std::vector<BYTE> s1 = Dump(c.mouse, 1);
    ASSERT_EQ(s1.size(), 512u);
    // Sector 1 holds the directory from byte 0, the built-in macros at fixed places (136, 184 and
    // 204), the owner mark at 256, the device name from 272 and the CRC in the last two bytes. The
    // Lensa macros take 23, 19 and 19 bytes, so the zoom-in macro ends at 202, just before the
    // next one starts.
    EXPECT_EQ(Slice(s1, 256, 16), GuidBytes(kMine));
    EXPECT_EQ(Slice(s1, 0, 18), std::string(36, 'f')) << "an empty directory";
    EXPECT_EQ(s1[224], 0xFF);
    auto packed = [](std::string hex) {
      hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
      return hex;
    };
    EXPECT_EQ(Slice(s1, 184, c.zoomIn.size() / 2), c.zoomIn);
    EXPECT_EQ(Slice(s1, 204, packed(c.zoomOut).size() / 2), packed(c.zoomOut));
    if (!c.flip.empty())
      EXPECT_EQ(Slice(s1, 136, 23), c.flip);
    else
      EXPECT_EQ(Slice(s1, 136, 23), std::string(46, 'f')) << "the older family has no Flip3D macro";
    // The CRC covers the first 510 bytes and follows them with the high byte first, unlike the
    // little-endian numbers of the cache file.
    const uint16_t crc = Crc16(s1.data(), 510);
    EXPECT_EQ(s1[510], crc >> 8);
    EXPECT_EQ(s1[511], crc & 0xFF);
    // The cache file.
    const std::vector<BYTE> file = ReadFileBytes(CacheFile(c.mouse.serial));
    ASSERT_EQ(file.size(), 329742u);
    // The second number is the file's own size: 0e080500 read as little-endian is 0x0005080E,
    // which is 329742. A change to the size of any record therefore changes this line and every
    // offset used further down.
    EXPECT_EQ(Slice(file, 0, 8), "07003412" "0e080500");
    // A completed save leaves no file with the .new ending beside the cache file.
    EXPECT_EQ(GetFileAttributesW((CacheFile(c.mouse.serial) + L".new").c_str()), INVALID_FILE_ATTRIBUTES);
    // The sector's bytes in the cache are those of the mouse.
    EXPECT_EQ(Slice(file, 8 + 566 + 2, 512), Plain(s1));
    // Nothing changed: a second synchronisation erases nothing.
    HostWrites(world(), c.mouse.device);
    ASSERT_EQ(t->Synchronize(owner, nullptr, false, nullptr), 0);
    EXPECT_EQ(Erases(c.mouse.device), 0);
    EXPECT_EQ(t->GetWriteStatus(), PMW_OK);
  }
}

TEST_F(Translator, LongRunsOfErasedBytesAreNotSent) {
  // Synced has cleared the earlier requests, so those examined below come from the rename alone.
  // The name is built on the heap because SetDeviceName takes a non-const reference, to which a
  // temporary cannot be bound.
  auto t = Synced("pvlensa");
  // Sector 1 goes as the directory (bytes 0..17, whose FF run is short), the
  // built-in macros from word 68 and the mark and CRC: never as 512 bytes.
  ASSERT_EQ(t->SetDeviceName(*std::make_unique<CStdStr<wchar_t>>(L"x")), 0);
  const std::vector<std::string> writes = HostWrites(world(), "pvlensa");
  bool whole = false;
  for (const std::string& w : writes)
    if (Plain(Bytes(w)).find("0101000000020000") != std::string::npos) whole = true;
  EXPECT_FALSE(whole);
  // The name is stored as its length in bytes, high byte first, followed by UTF-16 characters with
  // the low byte first: "x" gives 0002 and then 7800.
  EXPECT_EQ(Slice(Dump(kLensa, 1), 272, 4), "00027800");
}

// ---------------------------------------------------------------------------
// Slots.

TEST_F(Translator, AssignPlacesTheMacrosAndListsTheSlot) {
  // Slot n lives in sector n + 1, so slot 2 is looked for in sector 3.
  auto t = Synced("pvlensa");
  CStdStr<wchar_t> name(L"Macros");
  ASSERT_EQ(t->Assign(2, name), 0);
  const std::vector<BYTE> s3 = Dump(kLensa, 3);
  // The button entries start at byte 39 of a Lensa header and take 3 bytes each, so button 7 is at
  // 39 + 3 * 6 = 57. Its entry holds the sector and then the position in words: 0x27 is 39 words,
  // which is byte 78, where the macro is found below. The last three bytes belong to button 8.
  EXPECT_EQ(Slice(s3, 39 + 3 * 6, 6), "032700820004") << "the macro entry now names sector 3";
  EXPECT_EQ(Slice(s3, 78, 17), "400100410100a8400100410100440170ff");
  const uint16_t crc = Crc16(s3.data(), 510);
  EXPECT_EQ(s3[510], crc >> 8);
  EXPECT_EQ(s3[511], crc & 0xFF);
  // A directory entry has three bytes: the sector in the first, zero in the second and in the
  // third the slot's indicator pattern, which is 3 for slot 2. FF bytes follow the last entry.
  EXPECT_EQ(Slice(Dump(kLensa, 1), 0, 6), "030003ffffff");
  EXPECT_EQ(t->GetWriteStatus(), PMW_OK);
  // The same image again writes nothing.
  HostWrites(world(), "pvlensa");
  ASSERT_EQ(t->Assign(2, name), 0);
  EXPECT_EQ(Erases("pvlensa"), 0);
  EXPECT_EQ(t->GetWriteStatus(), PMW_OK);
  // Update reaches the slot under the name; a name that is nowhere writes
  // nothing.
  CStdStr<wchar_t> nowhere(L"Elsewhere");
  // A name found in no slot is no error: Update gives 0, just as it does for a profile that has
  // not changed, so callers cannot tell from the code whether anything was written.
  EXPECT_EQ(t->Update(nowhere), 0);
  EXPECT_EQ(Erases("pvlensa"), 0);
  EXPECT_EQ(t->Update(name), 0);
  EXPECT_EQ(Erases("pvlensa"), 0) << "an unchanged profile is not rewritten";
  // Clearing removes the directory entry.
  ASSERT_EQ(t->Clear(2), 0);
  EXPECT_EQ(Slice(Dump(kLensa, 1), 0, 3), "ffffff");
}

TEST_F(Translator, ASlotTheMouseListedIsDroppedWhenCleared) {
  // The mouse lists slots 1 and 4 that this cache never assigned.
  std::vector<BYTE> s1(512, 0xFF);
  // Slot 1 in sector 2 with pattern 1, and slot 4 in sector 5 with pattern 6. Together with the
  // mark of kMine below, this makes Synchronize accept the mouse as its own without being told to
  // take it.
  const BYTE directory[6] = {2, 0, 1, 5, 0, 6};
  memcpy(s1.data(), directory, 6);
  memcpy(s1.data() + 256, &kMine, 16);
  world().Do("memory pvlensa set 1 " + Plain(s1));
  auto t = Synced("pvlensa");
  // Slots that are unknown to the cache must survive a Synchronize, although sector 1 is written
  // again with the built-in macros. Dropping them would lose profiles that are still in the mouse.
  EXPECT_EQ(Slice(Dump(kLensa, 1), 0, 9), "020001050006ffffff") << "kept as the mouse listed them";
  ASSERT_EQ(t->Clear(4), 0);
  EXPECT_EQ(Slice(Dump(kLensa, 1), 0, 6), "020001ffffff");
}

TEST_F(Translator, DisplayShowsTheSlotPatterns) {
  auto t = Synced("pvlensa");
  CStdStr<wchar_t> name(L"Macros");
  // All slots are filled before any is displayed, so the requests of an Assign cannot be mistaken
  // for those of a Display.
  for (int slot = 1; slot <= 5; ++slot) ASSERT_EQ(t->Assign(slot, name), 0) << slot;
  // Colour (255, 255, 0) of the image, then the pattern (1, 3, 7, 6, 4) on
  // family bit 1.
  const char* patterns[5] = {"240200", "440200", "440400", "420400", "220400"};
  for (int slot = 1; slot <= 5; ++slot) {
    SCOPED_TRACE(slot);
    HostWrites(world(), "pvlensa");
    ASSERT_EQ(t->Display(slot), 0);
    const std::vector<std::string> writes = HostWrites(world(), "pvlensa");
    ASSERT_FALSE(writes.empty());
    // The pattern must be the last request; the colour may come anywhere before it.
    EXPECT_EQ(Plain(Bytes(writes.back())), std::string("10028051") + patterns[slot - 1]);
    bool colour = false;
    for (const std::string& w : writes)
      if (Plain(Bytes(w)) == "10028057ffff00") colour = true;
    EXPECT_TRUE(colour) << "the slot image's colour";
  }
}

// ---------------------------------------------------------------------------
// Offline and back.

TEST_F(Translator, WorkWaitsWhileTheMouseIsOutOfRange) {
  GUID owner = kMine;
  // Both devices are ways to the same mouse and its one memory. The cable client synchronises
  // first, so the radio client finds the memory up to date.
  auto cable = Make("pvmarbeck");
  ASSERT_EQ(cable->Synchronize(owner, nullptr, false, nullptr), 0);
  auto radio = Make("pvmarbeckw");
  ASSERT_EQ(radio->Synchronize(owner, nullptr, false, nullptr), 0) << "nothing to write: no long write needed";
  CStdStr<wchar_t> label(L"Radio mouse");
  world().Do("range pvmarbeckw out");
  CStdStr<wchar_t> name(L"Macros");
  // Out of range, Assign and Activate still return 0: the work is recorded, not refused. A caller
  // learns that it has not reached the mouse from GetWriteStatus, not from these codes.
  EXPECT_EQ(radio->Assign(1, name), 0);
  EXPECT_EQ(radio->Activate(CProfileTranslator::ApplicationTriggered, name, 0), 0);
  EXPECT_EQ(radio->GetWriteStatus(), PMW_PENDING);
  EXPECT_EQ(radio->GetLinkStatus(static_cast<unsigned __int64>(-1)), PML_LINKLOSS);
  GUID seen = {};
  CStdStr<wchar_t> cached;
  // The code says the mouse is offline, yet the owner is filled in from what is already known. It
  // must not be treated as a failure that leaves the outputs unset.
  EXPECT_EQ(radio->GetDeviceName(&seen, &cached), PMM_DEVICE_OFFLINE);
  EXPECT_EQ(GuidBytes(seen), GuidBytes(kMine));
  // The next client to synchronise carries the work out.
  ASSERT_EQ(cable->Synchronize(owner, nullptr, false, nullptr), 0);
  EXPECT_EQ(Slice(Dump(kMarbeck, 1), 0, 3), "020001");
  const std::vector<BYTE> s2 = Dump(kMarbeck, 2);
  // The Marbeck header has its button entries from byte 35, not 39 as on the Lensa. The first byte
  // of button 7's entry is the sector, here 2 for slot 1.
  EXPECT_EQ(s2[35 + 3 * 6], 0x02) << "the macro placed in the slot's sector";
  EXPECT_EQ(Text(MemoryState(world(), "pvmarbeck"), "running"), "ram");
  EXPECT_EQ(cable->GetWriteStatus(), PMW_OK);
  world().Do("range pvmarbeckw in");
}

TEST_F(Translator, AMouseNeverSeenAnswersFromNoCache) {
  world().Do("range pvmarbeckw out");
  auto radio = Make("pvmarbeckw");
  // SetUp deleted the cache file, so there is no owner to report. The result differs from the
  // PMM_DEVICE_OFFLINE of a known mouse, for which the owner is still given.
  GUID owner;
  CStdStr<wchar_t> name;
  EXPECT_EQ(radio->GetDeviceName(&owner, &name), PMM_ERROR_OFFLINE_NO_OWNER);
  world().Do("range pvmarbeckw in");
}

// ---------------------------------------------------------------------------
// Ownership and the cache.

TEST_F(Translator, AnotherOwnersMouseIsLeftAloneUnlessTaken) {
  std::vector<BYTE> s1(512, 0xFF);
  memcpy(s1.data() + 256, &kOther, 16);
  world().Do("memory pvlensa set 1 " + Plain(s1));
  auto t = Make("pvlensa");
  GUID owner = kMine;
  // Being refused must cost the mouse nothing: no erase, and the other mark stays. The third
  // argument, true in the later call, is what permits taking the mouse over.
  EXPECT_EQ(t->Synchronize(owner, nullptr, false, nullptr), PMM_ERROR_NOT_OWNER);
  EXPECT_EQ(Erases("pvlensa"), 0);
  EXPECT_EQ(t->GetWriteStatus(), PMW_NOTMINE);
  EXPECT_EQ(Slice(Dump(kLensa, 1), 256, 16), GuidBytes(kOther));
  EXPECT_EQ(t->Synchronize(owner, nullptr, true, nullptr), 0);
  EXPECT_EQ(Slice(Dump(kLensa, 1), 256, 16), GuidBytes(kMine));
  EXPECT_EQ(t->GetWriteStatus(), PMW_OK);
}

TEST_F(Translator, MemoryChangedBehindTheCacheIsWrittenAgain) {
  {
    // The scope ends the first translator before the memory is altered, so the one made later
    // joins as a new client.
    auto t = Synced("pvlensa");
    CStdStr<wchar_t> name(L"Macros");
    ASSERT_EQ(t->Assign(3, name), 0);
  }
  // Used on another computer: slot 3's sector changed.
  std::vector<BYTE> s4 = Dump(kLensa, 4);
  // Slot 3 lives in sector 4. Just this byte is changed and the stored CRC stays the old one, so
  // the difference would go unnoticed if only bytes 510 and 511 were compared.
  s4[100] = 0x12;
  world().Do("memory pvlensa set 4 " + Plain(s4));
  HostWrites(world(), "pvlensa");
  auto t = Make("pvlensa");
  GUID owner = kMine;
  ASSERT_EQ(t->Synchronize(owner, nullptr, false, nullptr), 0);
  EXPECT_EQ(Erases("pvlensa"), 2) << "sectors 1 and 4, every cached sector";
  // The byte lies in an unused part of the sector, behind the macro, and still has to return to
  // its erased value: the whole sector is brought back to the cached image.
  EXPECT_EQ(Dump(kLensa, 4)[100], 0xFF);
}

TEST_F(Translator, AForeignCacheFileIsReplacedByAnEmptyImage) {
  {
    auto t = Synced("pvlensa");
  }
  std::vector<BYTE> file = ReadFileBytes(CacheFile(kLensa.serial));
  ASSERT_EQ(file.size(), 329742u);
  // Spoils the first byte of the magic number while the size stays right, so the file is refused
  // for its contents and not for its length.
  file[0] ^= 0xFF;
  HANDLE h = CreateFileW(CacheFile(kLensa.serial).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
  CloseHandle(h);
  HostWrites(world(), "pvlensa");
  auto t = Synced("pvlensa");
  // The empty image knew nothing: sector 1 was compared by CRC and written.
  EXPECT_EQ(Slice(ReadFileBytes(CacheFile(kLensa.serial)), 0, 4), "07003412");
  EXPECT_EQ(Slice(Dump(kLensa, 1), 256, 16), GuidBytes(kMine));
}

// Every length and sector number of the file is used as it stands: a file
// whose magic and size are right but whose records do not hold together is
// rebuilt from the mouse, as a short one is.
TEST_F(Translator, ACacheFileThatDoesNotHoldTogetherIsRebuiltFromTheMouse) {
  {
    // Slot 2 is assigned so that the saved file has a filled slot record, whose loss can be seen
    // after the rebuild.
    auto t = Synced("pvlensa");
    CStdStr<wchar_t> name(L"Macros");
    ASSERT_EQ(t->Assign(2, name), 0);
  }
  const std::vector<BYTE> good = ReadFileBytes(CacheFile(kLensa.serial));
  ASSERT_EQ(good.size(), 329742u);
  const std::vector<BYTE> sector3 = Dump(kLensa, 3);
  // The fields are copied bytewise because the file's records are packed: many offsets, such as
  // 329501, are odd and must not be accessed through an int pointer.
  auto put32 = [](std::vector<BYTE>& f, size_t at, int32_t v) { memcpy(f.data() + at, &v, 4); };
  auto put16 = [](std::vector<BYTE>& f, size_t at, int16_t v) { memcpy(f.data() + at, &v, 2); };
  // The offsets follow from the record sizes: 8 + 25 * 566 = 14158 for the slots and 14158 + 5 *
  // 9777 = 63043 for the overspill records. If a record changes its size, these three and the
  // plain offsets below have to follow, or the cases would spoil other fields than they name.
  constexpr size_t kSectors = 8, kSlots = 14158, kOverspill = 63043;
  const struct {
    const char* what;
    std::function<void(std::vector<BYTE>&)> spoil;
  } cases[] = {
      {"truncated", [](std::vector<BYTE>& f) { f.resize(200000); }},
      {"the device name longer than its field", [&](std::vector<BYTE>& f) { put32(f, 329501, 5000); }},
      {"a negative device name", [&](std::vector<BYTE>& f) { put32(f, 329501, -4); }},
      {"a sector's used count past its end", [&](std::vector<BYTE>& f) { put32(f, kSectors + 566 * 7 + 514, 9000); }},
      {"a sector with 21 overspill users", [&](std::vector<BYTE>& f) { put32(f, kSectors + 566 * 7 + 522, 21); }},
      {"a sector naming overspill record 20",
       [&](std::vector<BYTE>& f) {
         // A sector's list starts at byte 526 of its 566-byte record, which leaves room for 20
         // two-byte entries. The count of 1 is valid here, so the entry itself must cause the
         // refusal: the records are numbered 0 to 19, and 20 is the first number out of range.
         put32(f, kSectors + 566 * 8 + 522, 1);
         put16(f, kSectors + 566 * 8 + 526, 20);
       }},
      {"a slot image longer than its record", [&](std::vector<BYTE>& f) { put32(f, kSlots + 9777 * 1 + 5, 20000); }},
      {"a slot's macro sector beyond the memory",
       [&](std::vector<BYTE>& f) {
         // A valid count of 1 with an impossible sector: the mouse ends at sector 16, and the file
         // has records for sectors 0 to 24.
         put32(f, kSlots + 9777 * 1 + 9737, 1);
         put16(f, kSlots + 9777 * 1 + 9741, 40);
       }},
      {"a slot with more macro sectors than the memory", [&](std::vector<BYTE>& f) { put32(f, kSlots + 9737, 11); }},
      {"an overspill image longer than its record", [&](std::vector<BYTE>& f) { put32(f, kOverspill, 10000); }},
      {"an overspill name longer than its field", [&](std::vector<BYTE>& f) { put16(f, kOverspill + 10212, 600); }},
      {"101 resolution entries", [&](std::vector<BYTE>& f) { put32(f, 277563, 101); }},
      {"a resolution name longer than its field",
       [&](std::vector<BYTE>& f) {
         // The entry count is valid so that the name length is what gets refused; 513 is one byte
         // more than the field holds.
         put32(f, 277563, 1);
         put16(f, 277567, 513);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the undamaged copy, so the faults do not add up and each one is tested
    // alone.
    std::vector<BYTE> file = good;
    c.spoil(file);
    HANDLE h = CreateFileW(CacheFile(kLensa.serial).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
    CloseHandle(h);
    HostWrites(world(), "pvlensa");
    {
      // The translator is gone before the file is read back below.
      auto t = Make("pvlensa");
      GUID owner = kMine;
      ASSERT_EQ(t->Synchronize(owner, nullptr, false, nullptr), 0);
      EXPECT_EQ(t->GetWriteStatus(), PMW_OK);
    }
    // Rebuilt: slot 2 is known again only as what the mouse lists, and its
    // sector is left as the mouse has it.
    const std::vector<BYTE> after = ReadFileBytes(CacheFile(kLensa.serial));
    ASSERT_EQ(after.size(), 329742u);
    // The two flags tell apart what the cache knows and what the mouse lists. After a rebuild the
    // slot's image is unknown, so it counts as on the device but not as assigned, and its sector
    // must not be overwritten from an empty image.
    EXPECT_EQ(after[kSlots + 9777 * 1], 0) << "assigned";
    EXPECT_EQ(after[kSlots + 9777 * 1 + 2], 1) << "on the device";
    EXPECT_EQ(Slice(Dump(kLensa, 1), 0, 2), "0300");
    EXPECT_EQ(Dump(kLensa, 3), sector3);
  }
}

// The limit comes from sector 1. The name's characters start at byte 274 and the CRC at 510, which
// leaves 236 bytes or 118 characters. The 119th is dropped without an error, and the stored length
// 00ec is 236.
TEST_F(Translator, TheDeviceNameKeeps118Characters) {
  auto t = Synced("pvlensa");
  CStdStr<wchar_t> name(std::wstring(119, L'N'));
  ASSERT_EQ(t->SetDeviceName(name), 0);
  EXPECT_EQ(Slice(Dump(kLensa, 1), 272, 4), "00ec4e00");
  GUID seen;
  CStdStr<wchar_t> back;
  EXPECT_EQ(t->GetDeviceName(&seen, &back), 0);
  EXPECT_EQ(back, std::wstring(118, L'N'));
}

// Another program reads the cache file while a change is saved: the change
// reaches the mouse, the failed save is reported and the file keeps its old
// image whole; the image stays unsaved, so the next change saves it.
TEST_F(Translator, ACacheFileHeldOpenKeepsItsOldImageAndTheSaveIsReportedAndMadeLater) {
  auto t = Synced("pvlensa");
  const std::wstring file = CacheFile(kLensa.serial);
  const std::vector<BYTE> before = ReadFileBytes(file);
  ASSERT_EQ(before.size(), 329742u);
  CStdStr<wchar_t> name(L"Held");
  {
    // Holds the file open only inside this block; the second SetDeviceName has to run after the
    // reader has let go.
    zephtest::FileHolder reader;
    ASSERT_TRUE(reader.Hold(file, zephtest::kReaderSharing));
    // An error here does not mean that the change was lost: the mouse is written and only the save
    // failed.
    EXPECT_EQ(t->SetDeviceName(name), PMM_ERROR_CACHE_CREATE_FAILED);
  }
  EXPECT_EQ(Slice(Dump(kLensa, 1), 272, 4), "00084800") << "the name reached the mouse";
  EXPECT_EQ(ReadFileBytes(file), before);
  // The same name again, so the mouse already has it. The file must still be written, which shows
  // that the unsaved state is remembered apart from any difference in the contents.
  EXPECT_EQ(t->SetDeviceName(name), 0);
  const std::vector<BYTE> after = ReadFileBytes(file);
  ASSERT_EQ(after.size(), 329742u);
  EXPECT_NE(after, before) << "the unsaved image was not saved with the next change";
  auto reread = Make("pvlensa");
  GUID owner;
  CStdStr<wchar_t> back;
  EXPECT_EQ(reread->GetDeviceName(&owner, &back), 0);
  EXPECT_EQ(back, std::wstring(L"Held"));
}

// ---------------------------------------------------------------------------
// Clients.

TEST_F(Translator, TheLastClientHandsTheMouseBack) {
  auto t = Synced("pvlensa");
  CStdStr<wchar_t> name(L"Macros");
  ASSERT_EQ(t->Activate(CProfileTranslator::ApplicationTriggered, name, 0), 0);
  EXPECT_EQ(Text(MemoryState(world(), "pvlensa"), "running"), "ram");
  // A second program joins and leaves: the RAM profile keeps running.
  SecondClient client(L"pvclient", Duid("pvlensa"));
  ASSERT_TRUE(client.Joined()) << "the client did not synchronise: " << client.ExitCode().value_or(STILL_ACTIVE);
  EXPECT_EQ(client.Leave(), std::optional<DWORD>(0));
  EXPECT_EQ(Text(MemoryState(world(), "pvlensa"), "running"), "ram");
  // The last one hands it back to its own profile.
  t.reset();
  EXPECT_NE(Text(MemoryState(world(), "pvlensa"), "running"), "ram");
}

// ---------------------------------------------------------------------------
// Placement and overspill, with images made here: a Lensa09 header whose
// buttons do nothing but button 7, which runs a macro of `ops` one-byte
// instructions and the end byte behind the header.

std::vector<BYTE> SyntheticImage(int ops) {
  std::vector<BYTE> image(78, 0);
  for (int b = 0; b < 13; ++b) {
    image[39 + 3 * b] = 0x8F;
    image[40 + 3 * b] = image[41 + 3 * b] = 0;
  }
  // The sector byte is 0 for "in this image"; on placing, it is replaced by the real sector. The
  // position beside it counts words, so the macro has to start at an even byte.
  image[39 + 3 * 6] = 0x00;
  image[40 + 3 * 6] = 78 / 2;
  image.insert(image.end(), ops, 0x01);
  image.push_back(0xFF);
  return image;
}

// Drives the memory manager directly instead of going through profiles and the translator, so that
// image sizes can be set to the byte and the cache image and shared state can be inspected.
class Placement : public Translator {
 protected:
  void SetUp() override {
    Translator::SetUp();
    manager = std::make_unique<CProfileMemoryManager>(Duid("pvlensa"));
    GUID owner = kMine;
    ASSERT_EQ(manager->Synchronize(owner, nullptr, false, nullptr), 0);
    HostWrites(world(), "pvlensa");
  }
  void TearDown() override {
    // The manager leaves as a client before the base class puts the mouse back in range.
    manager.reset();
    Translator::TearDown();
  }
  std::unique_ptr<CProfileMemoryManager> manager;
};

TEST_F(Placement, AMacroKeepsFiveBytesFreeAtTheEndOfItsSector) {
  const BYTE name[2] = {'P', 0};
  // 428 instructions and the end byte end at byte 507 of slot 2's sector.
  std::vector<BYTE> fits = SyntheticImage(428);
  ASSERT_EQ(manager->AssignSlot(1, 3, fits.data(), static_cast<int>(fits.size()), name, 2), 0);
  std::vector<BYTE> s3 = Dump(kLensa, 3);
  EXPECT_EQ(Slice(s3, 57, 3), "032700");
  EXPECT_EQ(s3[506], 0xFF);
  EXPECT_EQ(Slice(s3, 507, 3), "ffffff");
  EXPECT_EQ(manager->Cache()->sectors[3].used, 507);
  EXPECT_EQ(manager->Cache()->slots[1].sectorCount, 0);
  // One byte more: the end byte goes on in sector 7 behind a jump.
  std::vector<BYTE> spills = SyntheticImage(429);
  ASSERT_EQ(manager->AssignSlot(1, 3, spills.data(), static_cast<int>(spills.size()), name, 2), 0);
  s3 = Dump(kLensa, 3);
  EXPECT_EQ(Slice(s3, 505, 5), "0101440700");
  const uint16_t crc = Crc16(s3.data(), 510);
  EXPECT_EQ(s3[510], crc >> 8);
  EXPECT_EQ(s3[511], crc & 0xFF);
  EXPECT_EQ(Slice(Dump(kLensa, 7), 0, 2), "ffff");
  // An end byte and an erased byte are both FF, so the dump alone cannot show that it was written.
  // The used count of 1 below is what proves it.
  EXPECT_EQ(manager->Cache()->sectors[7].data[0], 0xFF);
  EXPECT_EQ(manager->Cache()->slots[1].sectorCount, 1);
  EXPECT_EQ(manager->Cache()->slots[1].sectors[0], 7);
  // The end byte landed: sector 7's used count covers it.
  EXPECT_EQ(manager->Cache()->sectors[7].used, 1);
}

// AssignSlot keeps five bytes free in a sector, but a RAM profile that fits may fill all 322
// bytes, since it needs neither a jump nor a CRC. The reserve for the jump appears only once the
// profile spills.
TEST_F(Placement, ARamProfileSpillsIntoFlashOnlyBeyondTheRam) {
  const BYTE name[4] = {'A', 0, 'p', 0};
  // 78 + 243 + 1 = 322 bytes, the Lensa09 RAM: one transfer to sector 0.
  std::vector<BYTE> whole = SyntheticImage(243);
  ASSERT_EQ(manager->RequestActivation(5, whole.data(), static_cast<int>(whole.size()), nullptr, name, 4, 1), 0);
  // 1 stands for a profile held wholly in RAM, 2 further down for one that goes on in flash.
  EXPECT_EQ(manager->State()->ramPlacement, 1);
  EXPECT_EQ(Text(MemoryState(world(), "pvlensa"), "running"), "ram");
  EXPECT_EQ(Slice(Dump(kLensa, 0), 78, 3), "010101");
  EXPECT_EQ(Erases("pvlensa"), 0);
  // One byte more: an overspill record and a flash sector.
  std::vector<BYTE> more = SyntheticImage(244);
  ASSERT_EQ(manager->RequestActivation(5, more.data(), static_cast<int>(more.size()), nullptr, name, 4, 1), 0);
  EXPECT_EQ(manager->State()->ramPlacement, 2);
  const tOverspillRecord& record = manager->Cache()->overspill[0];
  EXPECT_EQ(record.length, 323);
  ASSERT_EQ(record.sectorCount, 1);
  EXPECT_EQ(record.sectors[0], 7);
  const std::vector<BYTE> ram = Dump(kLensa, 0);
  // The jump sits five bytes before the RAM's end.
  EXPECT_EQ(Slice(ram, 316, 4), "01440700");
  EXPECT_EQ(Plain(std::vector<BYTE>(ram.begin(), ram.begin() + 322)), Plain({record.ram, record.ram + 322}));
  EXPECT_EQ(Erases("pvlensa"), 1) << "sector 7";
  // The same profile again reuses its record: no macro sector is written.
  ASSERT_EQ(manager->RequestActivation(5, more.data(), static_cast<int>(more.size()), nullptr, name, 4, 1), 0);
  // The erase count above emptied the request record, so this covers the repeated request alone.
  // Reuse matters because each new placement costs a flash erase.
  EXPECT_EQ(Erases("pvlensa"), 0);
  EXPECT_EQ(manager->State()->ramPlacement, 2);
}

// There are 20 records. The names run from "a" to "u" and the lengths differ too, so no request
// can reuse a record. The age counts later uses: "b" in record 1 was followed by 19 more profiles,
// and the newest has age 0.
TEST_F(Placement, TheTwentyFirstOverspillProfileEvictsTheOldest) {
  for (int i = 0; i < 21; ++i) {
    SCOPED_TRACE(i);
    const BYTE name[2] = {static_cast<BYTE>('a' + i), 0};
    std::vector<BYTE> image = SyntheticImage(244 + i);
    ASSERT_EQ(manager->RequestActivation(5, image.data(), static_cast<int>(image.size()), nullptr, name, 2, 1), 0);
  }
  // Record 0 (profile "a", used longest ago) now holds the 21st.
  EXPECT_EQ(manager->Cache()->overspill[0].name[0], 'a' + 20);
  EXPECT_EQ(manager->Cache()->overspill[0].age, 0);
  EXPECT_EQ(manager->Cache()->overspill[1].age, 19);
}

TEST_F(Placement, AnImageLongerThanThePendingRecordIsRefused) {
  // 78 + 9728 + 1 = 9807 bytes. The refusal has to come before anything is stored: a half-filled
  // pending record would be carried out by the next client that synchronises.
  std::vector<BYTE> huge = SyntheticImage(9728);
  const BYTE name[2] = {'H', 0};
  EXPECT_EQ(manager->RequestActivation(5, huge.data(), static_cast<int>(huge.size()), nullptr, name, 2, 1),
            PMM_ERROR_OUT_OF_SPACE);
  EXPECT_EQ(manager->State()->ActivatePending, 0);
  EXPECT_EQ(manager->State()->pendingLength, 0);
}

TEST_F(Placement, TheHundredAndFirstApplicationTakesTheOldestLevelEntry) {
  const BYTE ram[2] = {'R', 0};
  std::vector<BYTE> image = SyntheticImage(4);
  ASSERT_EQ(manager->RequestActivation(5, image.data(), static_cast<int>(image.size()), nullptr, ram, 2, 1), 0);
  tSharedState* state = manager->State();
  // Names the running application by hand, which spares 101 real activations. The names are 1 to
  // 101; the last finds the table of 100 full and replaces name 1 in entry 0, while name 2 in
  // entry 1 is 99 saves old.
  for (int i = 0; i < 101; ++i) {
    state->activeNameLength = 2;
    state->activeName[0] = static_cast<BYTE>(i + 1);
    state->activeName[1] = 0;
    manager->SaveDpiIndex();
  }
  const tCacheImage* cache = manager->Cache();
  EXPECT_EQ(cache->dpiEntries, 100);
  EXPECT_EQ(cache->dpiNames[0].name[0], 101) << "the first entry was used longest ago";
  EXPECT_EQ(cache->dpiAge[0], 0);
  EXPECT_EQ(cache->dpiNames[1].name[0], 2);
  EXPECT_EQ(cache->dpiAge[1], 99);
}

// ---------------------------------------------------------------------------
// Safe mode and levels.

TEST_F(Translator, RewritingTheRunningSlotKeepsItsLevel) {
  profiles.WriteProfile(L"Levels", "GameModeResolutionPresetsX=\"400,800,1600\"");
  // Has the same resolutions as the first profile and differs in one button. The sector must
  // therefore be rewritten, while level 2 still names the same resolution afterwards.
  profiles.WriteProfile(L"Levels2", "GameModeResolutionPresetsX=\"400,800,1600\"", "", Button(1, "DoubleClick"));
  auto t = Synced("pvlensa");
  CStdStr<wchar_t> first(L"Levels"), second(L"Levels2");
  ASSERT_EQ(t->Assign(1, first), 0);
  Fields state = MemoryState(world(), "pvlensa");
  ASSERT_EQ(Text(state, "running"), "slot");
  // The simulated mouse counts slots from 0, the translator from 1.
  ASSERT_EQ(Value(state, "slot"), 0);
  world().Do("memory pvlensa level 2");
  HostWrites(world(), "pvlensa");
  ASSERT_EQ(t->Assign(1, second), 0);
  // The mouse ran a dummy copy of the slot in RAM while its sector changed.
  bool dummy = false;
  for (const std::string& w : HostWrites(world(), "pvlensa"))
    if (Plain(Bytes(w)).find("0f0100a1") != std::string::npos) dummy = true;
  // Word 161 is byte 322, the first one behind the 322 bytes a Lensa RAM profile can fill, so the
  // dummy copy does not overwrite such a profile.
  EXPECT_TRUE(dummy) << "activation of sector 0 word 161";
  state = MemoryState(world(), "pvlensa");
  EXPECT_EQ(Text(state, "running"), "slot");
  EXPECT_EQ(Value(state, "slot"), 0);
  EXPECT_EQ(Value(state, "level"), 2);
  // Another slot enters no safe mode.
  ASSERT_EQ(t->Assign(3, first), 0);
  for (const std::string& w : HostWrites(world(), "pvlensa"))
    EXPECT_EQ(Plain(Bytes(w)).find("0f0100a1"), std::string::npos);
}

// A sector that fails to erase or to be written leaves the mouse in safe
// mode, on a dummy copy of the slot's header, never on the half-written
// slot; the client stays initialised and the next Synchronize completes the
// write and runs the slot again.
TEST_F(Translator, AFailedWriteOfTheRunningSlotWaitsInSafeModeForTheNextSynchronize) {
  profiles.WriteProfile(L"Levels", "GameModeResolutionPresetsX=\"400,800,1600\"");
  profiles.WriteProfile(L"Levels2", "GameModeResolutionPresetsX=\"400,800,1600\"", "", Button(1, "DoubleClick"));
  CStdStr<wchar_t> first(L"Levels"), second(L"Levels2");
  const struct {
    const char* what;
    // The fault has to outlast Assign and the first Synchronize and be used up by the second. A
    // shorter one would let the first Synchronize finish the write, a longer one would fail the
    // last step.
    const char* fault;  // two rounds of failures of slot 1's sector
    int error;
  } cases[] = {
      {"its erase fails", "memory pvlensa fail erase 2 2", PD_ERROR_SET_REGISTER_ERASE_OPERATION_FAILED},
      {"its write fails after the erase", "memory pvlensa fail write 2 6", PD_ERROR_HOT_WRITE_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = Synced("pvlensa");
    // Assigns the second profile once without faults to learn the bytes the sector must have in
    // the end, then returns to the first so that the failing Assign has something to change.
    ASSERT_EQ(t->Assign(1, second), 0);
    const std::vector<BYTE> expected = Dump(kLensa, 2);
    ASSERT_EQ(t->Assign(1, first), 0);
    ASSERT_EQ(Text(MemoryState(world(), "pvlensa"), "running"), "slot");
    auto sound = [&](const char* when) {
      SCOPED_TRACE(when);
      const Fields state = MemoryState(world(), "pvlensa");
      EXPECT_EQ(Text(state, "running"), "ram");
      EXPECT_EQ(Value(state, "word"), 161) << "the dummy copy of the slot's header";
      EXPECT_EQ(t->GetWriteStatus(), PMW_PENDING);
      // Display needs an initialised client, so a 0 shows that the failure did not force the
      // caller to begin again.
      EXPECT_EQ(t->Display(1), 0) << "still initialised";
    };
    world().Do(c.fault);
    EXPECT_EQ(t->Assign(1, second), c.error);
    sound("after Assign");
    GUID owner = kMine;
    EXPECT_EQ(t->Synchronize(owner, nullptr, false, nullptr), c.error);
    sound("after a Synchronize that met the fault again");
    ASSERT_EQ(t->Synchronize(owner, nullptr, false, nullptr), 0);
    const Fields state = MemoryState(world(), "pvlensa");
    EXPECT_EQ(Text(state, "running"), "slot");
    EXPECT_EQ(Value(state, "slot"), 0);
    EXPECT_EQ(Plain(Dump(kLensa, 2)), Plain(expected));
    EXPECT_EQ(t->GetWriteStatus(), PMW_OK);
  }
}

// The slot's macros continue in a flash sector that is written before the
// slot's own: when the slot's erase fails then, the old header must not run
// into the new macros.
TEST_F(Placement, ASlotWhoseEraseFailsAfterItsMacroSectorDoesNotRun) {
  const BYTE name[2] = {'P', 0};
  // Both images exceed 507 bytes (519 and 539) and so both use sector 7, but with different
  // lengths there, 12 and 32 bytes, so the macro sector has to be rewritten.
  std::vector<BYTE> before = SyntheticImage(440), after = SyntheticImage(460);
  // Without this byte sector 2 would be identical for both images: the same header, the same 429
  // instructions and the same jump. It would not be erased at all, and the fault set below would
  // never be met.
  after[78] = 0x02;  // other bytes in the macro's first sector too
  ASSERT_EQ(manager->AssignSlot(0, 1, after.data(), static_cast<int>(after.size()), name, 2), 0);
  const std::vector<BYTE> home = Dump(kLensa, 2), tail = Dump(kLensa, 7);
  ASSERT_EQ(manager->AssignSlot(0, 1, before.data(), static_cast<int>(before.size()), name, 2), 0);
  ASSERT_EQ(Text(MemoryState(world(), "pvlensa"), "running"), "slot");
  // A single failure, so the Synchronize at the end can complete the slot.
  world().Do("memory pvlensa fail erase 2 1");
  EXPECT_EQ(manager->AssignSlot(0, 1, after.data(), static_cast<int>(after.size()), name, 2),
            PD_ERROR_SET_REGISTER_ERASE_OPERATION_FAILED);
  EXPECT_EQ(Plain(Dump(kLensa, 7)), Plain(tail)) << "the macro sector rewritten first";
  const Fields state = MemoryState(world(), "pvlensa");
  EXPECT_EQ(Text(state, "running"), "ram");
  EXPECT_EQ(Value(state, "word"), 161) << "the dummy copy of the slot's header";
  GUID owner = kMine;
  ASSERT_EQ(manager->Synchronize(owner, nullptr, false, nullptr), 0);
  EXPECT_EQ(Plain(Dump(kLensa, 2)), Plain(home));
  EXPECT_EQ(Text(MemoryState(world(), "pvlensa"), "running"), "slot");
}

// The link lost at a sector's erase: nothing is changed, the work waits, and
// the next client to synchronise (here through the cable) completes it.
TEST_F(Translator, TheLinkLostAtAnEraseLeavesTheWorkForTheNextSynchronize) {
  GUID owner = kMine;
  CStdStr<wchar_t> name(L"Macros"), other(L"Levels");
  profiles.WriteProfile(L"Levels", "GameModeResolutionPresetsX=\"400,800,1600\"");
  auto cable = Synced("pvmarbeck");
  ASSERT_EQ(cable->Assign(1, other), 0);
  // Assigned for a moment to record the finished sector, then replaced again so that the
  // interrupted Assign has real work to do.
  ASSERT_EQ(cable->Assign(1, name), 0);
  const std::vector<BYTE> expected = Dump(kMarbeck, 2);
  ASSERT_EQ(cable->Assign(1, other), 0);
  const std::vector<BYTE> old = Dump(kMarbeck, 2);
  auto radio = Make("pvmarbeckw");
  ASSERT_EQ(radio->Synchronize(owner, nullptr, false, nullptr), 0);
  world().Do("memory pvmarbeckw fail erase 2 1 9");
  // A lost link is not reported as an error, unlike an erase that the mouse itself fails: the call
  // returns 0 and the status shows the work as pending.
  EXPECT_EQ(radio->Assign(1, name), 0);
  EXPECT_EQ(radio->GetWriteStatus(), PMW_PENDING);
  EXPECT_EQ(Plain(Dump(kMarbeck, 2)), Plain(old)) << "nothing erased";
  world().Do("range pvmarbeckw in");
  ASSERT_EQ(cable->Synchronize(owner, nullptr, false, nullptr), 0);
  EXPECT_EQ(Plain(Dump(kMarbeck, 2)), Plain(expected));
  EXPECT_EQ(cable->GetWriteStatus(), PMW_OK);
  const Fields state = MemoryState(world(), "pvmarbeck");
  EXPECT_EQ(Text(state, "running"), "slot");
  EXPECT_EQ(Value(state, "slot"), 0);
}

TEST_F(Translator, AnotherOwnersMarbeckStopsRunningOurRamProfile) {
  auto t = Synced("pvmarbeck");
  CStdStr<wchar_t> name(L"Macros");
  ASSERT_EQ(t->Activate(CProfileTranslator::ApplicationTriggered, name, 0), 0);
  ASSERT_EQ(Text(MemoryState(world(), "pvmarbeck"), "running"), "ram");
  // Changes the mark behind the translator's back and keeps the rest of the sector, as if another
  // computer had taken the mouse while our RAM profile was running.
  std::vector<BYTE> s1 = Dump(kMarbeck, 1);
  memcpy(s1.data() + 256, &kOther, 16);
  world().Do("memory pvmarbeck set 1 " + Plain(s1));
  HostWrites(world(), "pvmarbeck");
  GUID owner = kMine;
  EXPECT_EQ(t->Synchronize(owner, nullptr, false, nullptr), PMM_ERROR_NOT_OWNER);
  // The mouse must be released without being changed. Handing it back is a request to run its own
  // profile and touches no flash, so it is allowed on another owner's mouse where an erase is not.
  bool handedBack = false;
  for (const std::string& w : HostWrites(world(), "pvmarbeck")) {
    const std::string hex = Plain(Bytes(w));
    if (hex.find("0fee0000") != std::string::npos) handedBack = true;
    EXPECT_EQ(hex.find("a00200000000"), std::string::npos) << "nothing erased";
  }
  EXPECT_TRUE(handedBack);
  EXPECT_NE(Text(MemoryState(world(), "pvmarbeck"), "running"), "ram");
  EXPECT_EQ(t->GetWriteStatus(), PMW_NOTMINE);
}

TEST_F(Translator, AnApplicationProfileTakenManuallyKeepsItsLevel) {
  profiles.WriteProfile(L"Levels", "GameModeResolutionPresetsX=\"400,800,1600\"");
  auto t = Synced("pvlensa");
  CStdStr<wchar_t> name(L"Levels");
  ASSERT_EQ(t->Activate(CProfileTranslator::ApplicationTriggered, name, 0), 0);
  ASSERT_EQ(Value(MemoryState(world(), "pvlensa"), "level"), 0);
  // A profile for no slot ran the dummy header at word 161 first, then the
  // RAM profile at 0:0.
  std::string order;
  for (const std::string& w : HostWrites(world(), "pvlensa")) {
    const std::string hex = Plain(Bytes(w));
    if (hex.find("800f0100a1") != std::string::npos) order += "dummy ";
    if (hex.find("800f010000") != std::string::npos) order += "ram ";
  }
  EXPECT_EQ(order, "dummy ram ");
  world().Do("memory pvlensa level 2");
  // The profile is already running by the application trigger. Taking it over by hand must keep
  // the level the user has chosen since, and not start again at level 0.
  ASSERT_EQ(t->Activate(CProfileTranslator::Manual, name, 0), 0);
  const Fields state = MemoryState(world(), "pvlensa");
  EXPECT_EQ(Text(state, "running"), "ram");
  EXPECT_EQ(Value(state, "level"), 2);
  // Update reaches the running profile under its name.
  HostWrites(world(), "pvlensa");
  // For a slot an unchanged profile causes no write, but the running RAM profile is activated
  // again even though its contents are the same.
  ASSERT_EQ(t->Update(name), 0);
  bool again = false;
  for (const std::string& w : HostWrites(world(), "pvlensa"))
    if (Plain(Bytes(w)).find("800f010000") != std::string::npos) again = true;
  EXPECT_TRUE(again);
  // While it runs, Display(0) gives the LEDs back with its colour alone.
  HostWrites(world(), "pvlensa");
  ASSERT_EQ(t->Display(0), 0);
  // Compares the whole list, so any additional request, such as a pattern, fails the test as well.
  EXPECT_EQ(HostWrites(world(), "pvlensa"), (std::vector<std::string>{"10028057ffff00"}));
}

TEST_F(Translator, AManualMarbeckProfileStoresItsBootSlot) {
  auto t = Synced("pvmarbeck");
  CStdStr<wchar_t> name(L"Macros");
  ASSERT_EQ(t->Assign(2, name), 0);
  HostWrites(world(), "pvmarbeck");
  // The slot number given with a manual activation names the slot to boot from, while the profile
  // itself still runs from RAM. The mouse counts from 0, so slot 2 is reported as boot slot 1.
  ASSERT_EQ(t->Activate(CProfileTranslator::Manual, name, 2), 0);
  bool eeprom = false;
  for (const std::string& w : HostWrites(world(), "pvmarbeck"))
    if (Plain(Bytes(w)).find("800f0201") != std::string::npos) eeprom = true;
  EXPECT_TRUE(eeprom) << "the boot slot and level in the EEPROM";
  const Fields state = MemoryState(world(), "pvmarbeck");
  EXPECT_EQ(Value(state, "boot"), 1);
  EXPECT_EQ(Text(state, "running"), "ram");
  // Firmware that refuses the EEPROM write: the slot itself is run first.
  ASSERT_EQ(t->Assign(3, name), 0);
  HostWrites(world(), "pvmarbeck");
  world().Do("fault pvmarbeck 2 error 3");
  // The refused EEPROM write must not fail the activation. As the fallback the slot is activated
  // by its index, 2 for slot 3, and the RAM profile is then run over it.
  ASSERT_EQ(t->Activate(CProfileTranslator::Manual, name, 3), 0);
  bool slot = false;
  for (const std::string& w : HostWrites(world(), "pvmarbeck"))
    if (Plain(Bytes(w)).find("800f000200") != std::string::npos) slot = true;
  EXPECT_TRUE(slot) << "slot 3 run by its number";
  EXPECT_EQ(Text(MemoryState(world(), "pvmarbeck"), "running"), "ram");
}

TEST_F(Translator, AScalingListTheDriverCannotTakeIsReportedAfterTheActivation) {
  profiles.WriteProfile(L"Scaled", "GameModeResolutionPresetsX=\"800\" GameModeResolutionPresetsY=\"400\"");
  auto t = Synced("pvolder");
  CStdStr<wchar_t> name(L"Scaled");
  // The error concerns the resolution list alone. The profile is already running by then, so a
  // caller must not read this code as an activation that did not happen.
  EXPECT_EQ(t->Activate(CProfileTranslator::ApplicationTriggered, name, 0),
            PD_ERROR_QD_SET_MOUSE_RESOLUTION_LIST_FAILED);
  EXPECT_EQ(Text(MemoryState(world(), "pvolder"), "running"), "ram");
}

}  // namespace
