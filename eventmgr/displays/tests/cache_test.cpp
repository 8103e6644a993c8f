// The binary file, the records written through it and the flash cache file
// of both keyboards: round trips, the identifier block, the security of the
// per-user and the shared file, and damaged files, which are refused whole.
#include <aclapi.h>
#include <psapi.h>
#include <sddl.h>

#include <cstring>
#include <map>
#include <random>

#include "CommandBuilder.h"
#include "DisplayTestKit.h"
#include "Qk1500ResourceMgr.h"

namespace qktest {
namespace {

using namespace qk;
using qk1000::cResourceMgr;
using qk1500::cPellamResourceMgr;

// Takes one cBinaryFile object through refused opens, a save, a close and a load. Refusals must
// leave both the disk and the object's state as they were.
TEST(DisplayFile, OpenFlagsAndClosedFiles) {
  zephtest::TempDir dir;
  const std::wstring path = dir.Path() + L"a.bin";
  cBinaryFile file;
  EXPECT_FALSE(file.Open(path.c_str(), kFileSave | kFileText, nullptr));
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);  // the disk untouched
  EXPECT_FALSE(file.Open(L"", kFileSave, nullptr));
  ASSERT_TRUE(file.Open(path.c_str(), kFileSave, nullptr));
  EXPECT_EQ(file.GetName(), CStdStr<wchar_t>(path.c_str()));
  const std::wstring other = dir.Path() + L"b.bin";
  EXPECT_FALSE(file.Open(other.c_str(), kFileSave, nullptr));  // one file at a time; the first stays
  EXPECT_EQ(GetFileAttributesW(other.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(file.Write("abc", 3));
  // Neither refused write may add a byte: the load below asks for 4 bytes and gets just the 3 of
  // "abc".
  EXPECT_FALSE(file.Write("abc", 0));
  EXPECT_FALSE(file.Write(nullptr, 3));
  file.Close();
  EXPECT_TRUE(file.GetName().empty());
  char buffer[4];
  EXPECT_EQ(file.Read(buffer, 3), 0u);
  EXPECT_FALSE(file.Write("abc", 3));
  ASSERT_TRUE(file.Open(path.c_str(), kFileLoad, nullptr));
  EXPECT_EQ(file.Read(buffer, 4), 3u);  // the count read
  EXPECT_FALSE(file.Write("x", 1));     // opened for reading
  file.Close();
  cBinaryFile missing;
  EXPECT_FALSE(missing.Open((dir.Path() + L"none.bin").c_str(), kFileLoad, nullptr));
  EXPECT_FALSE(missing.IsOpen());
}

// Pins the byte sizes that the offsets in the cache tests rest on: 30 bytes for a block record
// without data, 264 for the identifier block (two 4-byte numbers, then 256 flag bytes).
TEST(DisplayFile, RecordSizes) {
  zephtest::TempDir dir;
  const std::wstring path = dir.Path() + L"records.bin";
  {
    // The inner scope ends the file object's life before the path is read back.
    cBinaryFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kFileSave, nullptr));
    cMemoryBloc empty;
    ASSERT_TRUE(empty.Write(file));
    FreshIdentifiers();
    // The temporary object writes what FreshIdentifiers reset, because the identifier state is
    // shared by the generator's instances.
    ASSERT_TRUE(cIDGenerator().Write(file));
  }
  const std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 30u + 264u);
  // A block record starts with its address, a sector byte and an offset byte; a block not placed
  // anywhere holds 255 in both.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 2), (std::vector<uint8_t>{255, 255}));
  EXPECT_EQ(Word(bytes, 26), 0u);  // an empty content: length 0, no bytes
  // Offset 30 is where the identifier block begins: the highest identifier handed out, -1 for
  // none, then the limit of 255.
  EXPECT_EQ(static_cast<int32_t>(Word(bytes, 30)), -1);
  EXPECT_EQ(Word(bytes, 34), 255u);
}

// --- the cache ---

class CacheTest : public ::testing::Test {
 protected:
  std::wstring Path(const wchar_t* name) const { return dir.Path() + name; }
  // The result is indexed by sector number, so comparing two of them with == compares 32 times 512
  // bytes. A failed copy is reported with EXPECT, as ASSERT cannot be used in a function that
  // returns a value.
  static std::vector<std::vector<uint8_t>> Images(const cMemoryMgr& m) {
    std::vector<std::vector<uint8_t>> out;
    for (int s = 0; s < 32; ++s) {
      uint8_t image[512];
      EXPECT_TRUE(m.CopySectorImage(s, image));
      out.emplace_back(image, image + 512);
    }
    return out;
  }
  zephtest::TempDir dir;
  // The managers that are given this address are locals of the test bodies, so they are gone
  // before the fixture destroys the device.
  zephhost::FakeDisplayDevice device{0x30, 0x4000B14};
};

TEST_F(CacheTest, FirstKeyboardRoundTrip) {
  UseKeyboard(Keyboard::First, &device);
  // Identifiers are counted for the whole process, so without this reset the highest one below
  // would depend on the tests run before.
  FreshIdentifiers();
  cResourceMgr built;
  built.SetDevice(&device);
  ASSERT_TRUE(built.BuildResources());
  qk1000::cCommandBuilder builder;
  ASSERT_TRUE(builder.InitMenus(&built));
  const int highest = cIDGenerator::Highest();
  // Seven identifiers counted from 0 end at 6.
  ASSERT_EQ(highest, 6);  // three root entries, four Keenkeys
  // Something in a scratch sector is not saved.
  cStringResource* scratch = built.CreateStringResource();
  scratch->SetText(cNarrow("temporary"));
  ASSERT_TRUE(built.PlaceResource(scratch, 10, kScratchKind, 0));
  const std::wstring cache = Path(L"qk1000-flash.bin");
  ASSERT_TRUE(built.SaveCache(cache.c_str(), false));
  const std::vector<uint8_t> file = ReadBytes(cache);
  // Keeps the reads below inside the file: the 264-byte block and the 8-byte sector count end at
  // 272.
  ASSERT_GT(file.size(), 272u);
  EXPECT_EQ(static_cast<int32_t>(Word(file, 0)), highest);
  EXPECT_EQ(Word(file, 4), 255u);
  // Identifier n has its in-use flag at byte 8 + n, so byte 14 belongs to 6, the last one in use,
  // and byte 15 to 7, the first one free.
  EXPECT_EQ(file[8 + 6], 1);
  EXPECT_EQ(file[8 + 7], 0);
  EXPECT_EQ(Word(file, 264), 32u);  // the sector count behind the 264-byte block

  // Clears the count the build left behind, so that the identifier 7 allocated below can come from
  // nothing but the loaded file.
  FreshIdentifiers();
  cResourceMgr loaded;
  ASSERT_TRUE(loaded.LoadCache(cache.c_str()));
  EXPECT_EQ(Images(loaded), Images(built));
  EXPECT_EQ(cIDGenerator().Allocate(), highest + 1);  // identifiers go on where they stopped
  // The key-feedback table comes back as fixed texts, its bytes unchanged.
  cBaseResource* table = loaded.FindResourceAt(cAddress(26, 0));
  ASSERT_NE(dynamic_cast<qk1000::cVIPStrings*>(table), nullptr);
  EXPECT_EQ(Bytes(table->content), Bytes(built.FindResourceAt(cAddress(26, 0))->content));
  EXPECT_NE(dynamic_cast<qk1000::cMenuResource*>(loaded.FindResourceAt(cAddress(5, 0))), nullptr);
  auto* bitmap = dynamic_cast<cBitmapResource*>(loaded.FindResourceAt(cAddress(11, 0)));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->name, dynamic_cast<cBitmapResource*>(built.FindResourceAt(cAddress(11, 0)))->name);
  EXPECT_EQ(loaded.FindSector(5)->writeCount, built.FindSector(5)->writeCount);
  // A second save of the loaded model gives the same file.
  const std::wstring again = Path(L"again.bin");
  // The check above has handed out identifier 7. The state is reset and the file loaded into a new
  // manager, so that this extra identifier cannot get into the second save.
  FreshIdentifiers();
  cResourceMgr reread;
  ASSERT_TRUE(reread.LoadCache(cache.c_str()));
  ASSERT_TRUE(reread.SaveCache(again.c_str(), false));
  EXPECT_EQ(ReadBytes(again), file);
  qk1000::cCommandBuilder menus;
  // This manager never ran BuildResources: the builder has to find its menus among the resources
  // the file brought.
  EXPECT_TRUE(menus.InitMenus(&reread));
  EXPECT_NE(menus.GetSubmenu(0), nullptr);
}

TEST_F(CacheTest, SecondKeyboardRoundTrip) {
  UseKeyboard(Keyboard::Second, &device);
  cPellamResourceMgr built;
  built.SetDevice(&device);
  ASSERT_TRUE(built.BuildResources());
  const std::wstring cache = Path(L"QK1500-flash.bin");
  ASSERT_TRUE(built.SaveCache(cache.c_str(), false));
  const std::vector<uint8_t> file = ReadBytes(cache);
  ASSERT_GT(file.size(), 8u);
  EXPECT_EQ(Word(file, 0), 32u);  // starts with the sector count
  // The sector count is 8 bytes wide and this is its upper half. This keyboard's file has no
  // identifier block in front of it.
  EXPECT_EQ(Word(file, 4), 0u);
  cPellamResourceMgr loaded;
  ASSERT_TRUE(loaded.LoadCache(cache.c_str()));
  EXPECT_EQ(Images(loaded), Images(built));
  qk1500::cFavoriteKeys keys;
  // The favorite keys work on the loaded model, and the new label must land in its existing string
  // block: the "N" of "News" at byte 32.
  keys.AttachFavorites(&loaded);
  EXPECT_TRUE(keys.SetFavoriteKeyText(0x90038, cNarrow("News")));  // the labels read back as a plain string
  EXPECT_EQ(loaded.GetFavoriteStrings()->content.data[32], 'N');
}

// Wine keeps no descriptor a file is created with (it answers one made
// from the Unix mode), so the descriptor is seen where it is passed: the
// program's own import of CreateFileW records it, by path.
std::map<std::wstring, std::string> g_created;
// What the import pointed to before the swap. The recording function has to forward through it,
// since calling CreateFileW by name would go through the swapped import and end up in itself
// again.
decltype(&CreateFileW) g_createFile = nullptr;

HANDLE WINAPI RecordingCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE templateFile) {
  std::string descriptor = "none";
  LPWSTR text = nullptr;
  // "none" stands for no attributes, attributes without a descriptor, or a descriptor that cannot
  // be converted. The text is allocated by the system and must be released with LocalFree.
  if (security && security->lpSecurityDescriptor &&
      ConvertSecurityDescriptorToStringSecurityDescriptorW(security->lpSecurityDescriptor, SDDL_REVISION_1,
                                                           DACL_SECURITY_INFORMATION, &text, nullptr)) {
    descriptor = std::string(text, text + wcslen(text));
    LocalFree(text);
  }
  // The map keeps one entry for a path, so a second call for the same path replaces the first
  // descriptor.
  if (path) g_created[path] = descriptor;
  return g_createFile(path, access, share, security, disposition, flags, templateFile);
}

// Keeps the import swapped for as long as the object lives. Two must not overlap: the second would
// store the recording function as the one to forward to, and the next call would recurse without
// end.
class CreateFileRecorder {
 public:
  CreateFileRecorder() : slot_(zephtest::ImportSlot("kernel32.dll", "CreateFileW")) {
    // Without a slot nothing is swapped and the destructor restores nothing; the test asserts ok()
    // so that it does not go on with an empty record.
    if (!slot_) return;
    g_createFile = reinterpret_cast<decltype(&CreateFileW)>(
        zephtest::SwapImport(slot_, reinterpret_cast<void*>(&RecordingCreateFile)));
  }
  ~CreateFileRecorder() {
    if (slot_) zephtest::SwapImport(slot_, reinterpret_cast<void*>(g_createFile));
  }
  bool ok() const { return slot_ != nullptr; }

 private:
  void** slot_;
};

// Each save creates its file (a temporary one beside the target, which
// then takes the target's place) once: the shared image with the
// world-access descriptor, which the saved file keeps, the own cache with
// the folder's default security.
TEST_F(CacheTest, OnlyTheSharedImageGivesEveryoneAccess) {
  UseKeyboard(Keyboard::Second, &device);
  cPellamResourceMgr m;
  m.SetDevice(&device);
  ASSERT_TRUE(m.BuildResources());
  const std::wstring own = Path(L"own.bin"), shared = Path(L"shared.bin");
  const std::wstring folder = Path(L"");
  // Picks the records whose path starts with the test's folder, since the hook sees the program's
  // other files too, and clears the map, so each call tells of the one save before it.
  const auto createdInFolder = [&] {
    std::vector<std::string> descriptors;
    for (const auto& [path, descriptor] : g_created)
      if (path.compare(0, folder.size(), folder) == 0) descriptors.push_back(descriptor);
    g_created.clear();
    return descriptors;
  };
  std::vector<std::string> ownMade, sharedMade;
  {
    CreateFileRecorder recorder;
    ASSERT_TRUE(recorder.ok());
    g_created.clear();
    ASSERT_TRUE(m.SaveCache(own.c_str(), false));
    ownMade = createdInFolder();
    ASSERT_TRUE(m.SaveCache(shared.c_str(), true));
    sharedMade = createdInFolder();
  }
  EXPECT_EQ(ownMade, std::vector<std::string>{"none"});  // the folder's default security
  // Allow, inherited by files and folders, generic all, for Everyone (WD). The vector has one
  // element, so a second file created by the save would fail the check too.
  EXPECT_EQ(sharedMade, std::vector<std::string>{"D:(A;OICI;GA;;;WD)"});
  PSECURITY_DESCRIPTOR security = nullptr;
  PACL dacl = nullptr;
  // Now the descriptor is read from the finished file. The DACL pointer points into the returned
  // descriptor, so only the descriptor is freed.
  ASSERT_EQ(GetNamedSecurityInfoW(shared.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &security),
            static_cast<DWORD>(ERROR_SUCCESS));
  LPWSTR text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(security, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                   &text, nullptr));
  // Just the trustee is compared: the system may show generic rights as the file rights they map
  // to, so the rest of the text can differ from what was passed.
  EXPECT_NE(std::wstring(text).find(L";;;WD)"), std::wstring::npos) << zephtest::Narrow(text);
  LocalFree(text);
  LocalFree(security);
  // Sharing changes the security of the file and not its content.
  EXPECT_EQ(ReadBytes(own), ReadBytes(shared));
  EXPECT_EQ(zephtest::FilesIn(folder), 2u) << "a temporary file is left";
}

// --- damaged files ---

// A cache file of the first keyboard taken apart at its records.
struct CacheLayout {
  std::vector<uint8_t> bytes;
  std::vector<size_t> recordStarts;  // sector records and block records
  size_t firstBlock = 0;             // the first block record of sector 0 (its kind code)
  size_t bitmapName = 0;             // the name length of the first bitmap
  size_t sector5 = 0;                // sector record 5
};

// Steps from record to record by the lengths stored in the file. Nothing is checked against the
// end of the bytes, so it must be given an undamaged file.
CacheLayout Walk(const std::vector<uint8_t>& b) {
  CacheLayout l;
  l.bytes = b;
  // The records are packed and their numbers may lie at any offset, hence memcpy instead of a cast
  // pointer.
  auto u64 = [&](size_t at) {
    uint64_t v = 0;
    memcpy(&v, b.data() + at, 8);
    return v;
  };
  size_t at = 264 + 8;
  for (int s = 0; s < 32; ++s) {
    if (s == 5) l.sector5 = at;
    l.recordStarts.push_back(at);
    // A sector record is 40 bytes: number at 0, kind at 8, size at 16 and the block count in the
    // last 8.
    const uint64_t blocks = u64(at + 32);
    at += 40;
    for (uint64_t k = 0; k < blocks; ++k) {
      if (s == 0 && k == 0) l.firstBlock = at;
      l.recordStarts.push_back(at);
      const uint64_t kind = u64(at);
      at += 8;
      // A block of kind 6 has a name between its kind code and its record: a 4-byte length, then
      // that many bytes.
      if (kind == 6) {
        uint32_t n = 0;
        memcpy(&n, b.data() + at, 4);
        // 0 can mean "none found yet" because the first record starts at 272.
        if (!l.bitmapName) l.bitmapName = at;
        at += 4 + n;
      }
      uint32_t d = 0;
      // The data length closes the 30 fixed bytes. With 200 bytes of data, the step is 8 + 30 +
      // 200 = 238 bytes from one kind code to the next.
      memcpy(&d, b.data() + at + 26, 4);
      at += 30 + d;
    }
  }
  return l;
}

// Each case damages its own copy of a good file. A refusal must leave an empty model and fresh
// identifiers, and the same manager must then still load the good file.
TEST_F(CacheTest, DamagedFilesAreRefusedWhole) {
  UseKeyboard(Keyboard::First, &device);
  FreshIdentifiers();
  cResourceMgr built;
  built.SetDevice(&device);
  ASSERT_TRUE(built.BuildResources());
  const std::wstring good = Path(L"good.bin");
  ASSERT_TRUE(built.SaveCache(good.c_str(), false));
  const CacheLayout l = Walk(ReadBytes(good));
  ASSERT_EQ(l.recordStarts.back() < l.bytes.size(), true);

  // The bytes are taken by value, so the good file stays intact for the next case and calls can be
  // nested.
  auto set64 = [](std::vector<uint8_t> b, size_t at, uint64_t v) {
    memcpy(b.data() + at, &v, 8);
    return b;
  };
  auto set32 = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    memcpy(b.data() + at, &v, 4);
    return b;
  };
  // The block's record is at b5 + 8, and the offsets added to that below are: address 0, state 2,
  // reference count 10, size 18, data length 26.
  const size_t b5 = l.sector5 + 40;  // the main menu's block record: kind code, then the record
  struct Damage {
    std::string what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Damage> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"inside the identifier block", std::vector<uint8_t>(l.bytes.begin(), l.bytes.begin() + 100)});
  // Every seventh record is enough to cut the file at sector and block records. Five bytes further
  // on, the cut falls inside the 8-byte number that opens either kind.
  for (size_t i = 0; i < l.recordStarts.size(); i += 7) {
    const size_t at = l.recordStarts[i];
    cases.push_back({"truncated at record " + std::to_string(i), std::vector<uint8_t>(l.bytes.begin(), l.bytes.begin() + at)});
    cases.push_back({"truncated inside record " + std::to_string(i),
                     std::vector<uint8_t>(l.bytes.begin(), l.bytes.begin() + at + 5)});
  }
  cases.push_back({"33 sectors", set64(l.bytes, 264, 33)});
  cases.push_back({"2^40 sectors", set64(l.bytes, 264, 1ull << 40)});
  // Sector 5 renumbered 4: the count is still 32, but 4 comes twice and 5 is missing.
  cases.push_back({"a sector twice", set64(l.bytes, l.sector5, 4)});
  cases.push_back({"a sector above 31", set64(l.bytes, l.sector5, 40)});
  cases.push_back({"a kind off the layout", set64(l.bytes, l.sector5 + 8, 0)});
  cases.push_back({"a size off the layout", set64(l.bytes, l.sector5 + 16, 512)});
  cases.push_back({"2^40 blocks", set64(l.bytes, l.sector5 + 32, 1ull << 40)});
  cases.push_back({"blocks that do not tile: a shifted address", [&] {
                     std::vector<uint8_t> b = l.bytes;
                     b[b5 + 8 + 1] = 3;
                     return b;
                   }()});
  // 202 is even, so the rule against odd sizes cannot be what catches it; the blocks no longer
  // fill the sector exactly.
  cases.push_back({"blocks that do not tile: a size", set64(l.bytes, b5 + 8 + 18, 202)});
  cases.push_back({"an odd block size", set64(l.bytes, b5 + 8 + 18, 199)});
  cases.push_back({"a block in another sector", [&] {
                     std::vector<uint8_t> b = l.bytes;
                     b[b5 + 8] = 6;
                     return b;
                   }()});
  cases.push_back({"data longer than its block", set32(l.bytes, b5 + 8 + 26, 201)});
  // Near the top of 32 bits, a sum can wrap: 0xFFFFFFF0 plus the 30 fixed bytes gives 14, which
  // would pass for a short record.
  cases.push_back({"a data length of 0xFFFFFFF0", set32(l.bytes, b5 + 8 + 26, 0xFFFFFFF0u)});
  cases.push_back({"a name length of 0xFFFFFFF0", set32(l.bytes, l.bitmapName, 0xFFFFFFF0u)});
  cases.push_back({"a limit of 300", set32(l.bytes, 4, 300)});
  cases.push_back({"a limit of 254", set32(l.bytes, 4, 254)});
  cases.push_back({"a highest identifier of 400", set32(l.bytes, 0, 400)});
  cases.push_back({"an in-use flag of 7", [&] {
                     std::vector<uint8_t> b = l.bytes;
                     b[8] = 7;
                     return b;
                   }()});
  cases.push_back({"an unknown kind code", set64(l.bytes, b5, 7)});
  // A good identifier block with every identifier handed out, the layout
  // after it refused.
  cases.push_back({"every identifier in use and a layout off", [&] {
                     // The identifier block is accepted before the layout fails, so its state has
                     // to be taken back; the loop below expects a highest identifier of -1.
                     std::vector<uint8_t> b = set64(set32(l.bytes, 0, 256), l.sector5 + 8, 0);
                     std::fill(b.begin() + 8, b.begin() + 264, 1);
                     return b;
                   }()});
  cases.push_back({"a state of 3", set64(l.bytes, b5 + 8 + 2, 3)});
  cases.push_back({"a negative reference count", set64(l.bytes, b5 + 8 + 10, static_cast<uint64_t>(-5))});
  // A fixed seed gives the same damage on every run, so a failing case can be repeated by its
  // name.
  std::mt19937 random(20240611);
  for (int n = 0; n < 6; ++n) {
    std::vector<uint8_t> noise = l.bytes;
    for (int k = 0; k < 40; ++k) noise[random() % noise.size()] = static_cast<uint8_t>(random());
    // The 40 random bytes may fall into block data alone or repeat the old value. This flip always
    // changes a byte between 264 and 527, where the sector count and the first records lie.
    noise[random() % 264 + 264] ^= 0x80;
    cases.push_back({"seeded noise " + std::to_string(n), noise});
    std::vector<uint8_t> pure(1 + random() % 20000);
    for (uint8_t& byte : pure) byte = static_cast<uint8_t>(random());
    cases.push_back({"random bytes " + std::to_string(n), pure});
  }

  // Taken after the cases are built, so their own memory is already counted.
  PROCESS_MEMORY_COUNTERS before = {};
  GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
  const std::wstring damaged = Path(L"damaged.bin");
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    WriteBytes(damaged, d.bytes);
    cResourceMgr m;
    m.SetDevice(&device);
    // Gives the refused load a full model to discard; on an empty one the checks below would prove
    // nothing.
    ASSERT_TRUE(m.BuildResources());
    EXPECT_FALSE(m.LoadCache(damaged.c_str()));
    // The model is reset: 32 empty sectors.
    ASSERT_EQ(m.Sectors().size(), 32u);
    for (const cMemorySector* s : m.Sectors()) {
      // A single free block in a sector means nothing is placed in it.
      ASSERT_EQ(s->blocks.size(), 1u) << s->number;
      EXPECT_EQ(s->blocks.front()->state, kBlockFree);
    }
    // The identifiers start afresh: the rebuild's main menu takes 0 to 2.
    EXPECT_EQ(cIDGenerator::Highest(), -1);
    cResourceMgr rebuilt;
    rebuilt.SetDevice(&device);
    ASSERT_TRUE(rebuilt.BuildResources());
    EXPECT_EQ(cIDGenerator::Highest(), 2);
    // A good file loads after it.
    ASSERT_TRUE(m.LoadCache(good.c_str()));
    EXPECT_EQ(Images(m), Images(built));
  }
  PROCESS_MEMORY_COUNTERS after = {};
  GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
  // The peak never falls, so a buffer reserved for a false count shows here even if it was freed
  // at once. 64 MiB is left for ordinary growth.
  EXPECT_LT(after.PeakPagefileUsage, before.PeakPagefileUsage + (64u << 20)) << "a large allocation";
  cResourceMgr m;
  EXPECT_FALSE(m.LoadCache(Path(L"missing.bin").c_str()));
}

TEST_F(CacheTest, SecondKeyboardRefusesTheFirstKeyboardsFile) {
  UseKeyboard(Keyboard::First, &device);
  FreshIdentifiers();
  cResourceMgr first;
  first.SetDevice(&device);
  ASSERT_TRUE(first.BuildResources());
  const std::wstring path = Path(L"first.bin");
  ASSERT_TRUE(first.SaveCache(path.c_str(), false));
  cPellamResourceMgr second;
  // The first 8 bytes are the highest identifier, 2, and the limit, 255. Read as one number they
  // give 255 * 2^32 + 2 = 1095216660482 sectors instead of 32.
  EXPECT_FALSE(second.LoadCache(path.c_str()));  // the identifier block reads as a sector count
}

}  // namespace
}  // namespace qktest
