// Mutated device INI files, plain and enciphered, through the loader: no
// crash, no hang, and every table that comes back keeps its invariants. The
// run is repeatable (fixed seed) and bounded in count and time.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "IniDb.h"
#include "TestSupport.h"
#include "TraceLog.h"

using zephtest::RegValueGuard;
using zephtest::TempDir;

namespace {

::testing::Environment* const g_traceEnv =
    ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("INIFUZZT"));

// The tests override three values under this one machine-wide key: DebugLevel, ModelCipherKey and
// ModelCipherIV.
constexpr wchar_t kZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";
// The clock decides only how many iterations run, never what is drawn, so a reported iteration
// number can be reached again with the same seed.
constexpr uint32_t kSeed = 0x1D1E5EED;
constexpr int kFileIterations = 3000;
constexpr int kStringIterations = 20000;
constexpr int kFullTraceIterations = 400;  // then only the default trace lines, for speed
// The file test may use three quarters (6000 ms) and the string test one quarter (2000 ms).
constexpr ULONGLONG kTimeBudgetMs = 8000;  // for both parts together
// Runs this short are made whatever the budget, so that a loaded machine
// still gets a meaningful run.
constexpr int kMinFileIterations = 200;
constexpr int kMinStringIterations = 2000;
constexpr ULONGLONG kHangLimitMs = zephtest::kLongWaitMs;  // one step taking this long is a hang

// Ends the program when no step finishes in time, naming the step, so that a
// hang shows as a failure with its iteration rather than as a time-out.
class Watchdog {
 public:
  Watchdog() : thread_([this] { Run(); }) {}
  ~Watchdog() {
    // Run sees the flag only after its current sleep, so the join can take about 100 ms. It must
    // come before the members go, because the thread still reads them.
    stop_ = true;
    thread_.join();
  }
  // Each call restarts the hang limit. The last one also covers whatever runs between the end of
  // the loop and the watchdog's destruction.
  void Step(int iteration) {
    iteration_ = iteration;
    last_ = GetTickCount64();
  }

 private:
  void Run() {
    while (!stop_) {
      Sleep(100);
      if (GetTickCount64() - last_ > kHangLimitMs) {
        fprintf(stderr, "inifuzz: iteration %d (seed 0x%08X) did not finish\n", iteration_.load(), kSeed);
        // TerminateProcess does not flush the C runtime's buffers, so the message has to be pushed
        // out first.
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
      }
    }
  }
  std::atomic<bool> stop_{false};
  // Stays -1 until the first Step, so a hang during set-up is reported as iteration -1.
  std::atomic<int> iteration_{-1};
  std::atomic<ULONGLONG> last_{GetTickCount64()};
  // Must remain the last member: members are initialised in order of declaration, and Run reads
  // the three atomics as soon as the thread starts.
  std::thread thread_;
};

// Runs at the default trace level while it lives; the test log's own level
// comes back afterwards.
class DefaultTraceLevel {
 public:
  DefaultTraceLevel() : guard_(std::make_unique<RegValueGuard>(HKEY_LOCAL_MACHINE, kZephKey, L"DebugLevel")) {
    EXPECT_TRUE(guard_->SetDword(DBG_DEFAULT_LEVEL));
    DbgInitialize("INIFUZZT", DBG_MASK_DEFAULT);
  }
  ~DefaultTraceLevel() {
    // Dropped by hand because a plain member would be destroyed only after this body, and so after
    // the DbgInitialize call that has to follow it.
    guard_.reset();
    DbgInitialize("INIFUZZT", DBG_MASK_DEFAULT);
  }
  DefaultTraceLevel(const DefaultTraceLevel&) = delete;
  DefaultTraceLevel& operator=(const DefaultTraceLevel&) = delete;

 private:
  std::unique_ptr<RegValueGuard> guard_;
};

// Each entry starts with ;ZEPH. The first uses CRLF and the others bare LF, and well-formed lines
// are mixed with broken ones: an unclosed quote, a 0x without digits, and 4294967296, which is one
// more than a ULONG holds.
const char* const kCorpus[] = {
    ";ZEPH device models\r\n"
    "[0x01000010]\r\nNAME=Mouse ;comment\r\nCAP=\\BAT#2\\RES#0x1F\\HIDE\r\nDEPTH=XPP#3 HID#0x10\r\n"
    "[0x01000011-2]\r\nNAME=Second\r\nPID=0x0A1B\r\nVID=0x1234\r\nBCDDEVICE=0x1200,0xFF00\r\n"
    "XPPCOL=0x00000005\r\nMINTERM=XPP\r\nREMAP=0x01000010\r\nCACHE=second.ftc\r\nREG=0-3,0x10,250-255\r\n"
    "KEY=0x3A,0x04+0x05\r\nKEY=0x3B,EVT#0x1+JMP#0x2+0x06,\"ab 1\",,0x000C00E9\r\n"
    "[0x02000001]\r\nZWID=77\r\nDEVID=12\r\nSUBID=300\r\nQID=0x4001\r\n",

    ";ZEPH\n[Unsupported]\nPID=0x0010, 0x0011 0x12\nZWID1=5-6\nQID=0X4001\nFWID=0x10010\nSUBID2=1,2,3\n"
    "[unsupported]\nPID=0x99\n[0x03000001]\nNAME=Receiver\nPID=0xC52B\nDEVID=0\nSUBID=0x100\n",

    ";ZEPH\n[0x02000002]\nNAME=Keys\nKEY=0x1,\"hello world\"\nKEY=0x2,EVT#0x10+0x04,JMP#0x3,0xFFFF+0x10000\n"
    "KEY=0x3,\"A\"\nKEY=0x4,0x04+EVT#0x1\nKEY=0x5,\"unterminated\nREG=0x0001000F-00000000-00000000-00000000-"
    "00000000-00000000-00000000-00000000\n",

    ";ZEPH\n[0x04000001-1A]\nNAME=Display\nCAP=\\LN#4\\CL#0x14\\BUF#256\\LEDS\\ICON#0x3\n"
    "[0x05000001]\nNAME=Audio\nVID=0x1\nPID=0x\nBCDDEVICE=0x12,\nZWID=-1\nDEVID=4294967296\n",
};

// Users draw from sizeof minus 1, which leaves out the terminator. Keep the hex escapes last,
// since a hex digit written straight after one would become part of it.
const char kInterestingChars[] = ";[]=,+\"#-x0123456789abcdefABCDEFX \t\r\n\x7f\x01\xff";
const char* const kTokens[] = {
    "KEY=", "[0x", "]", ";", "\"", ",", "+", "EVT#0x", "JMP#0x", "0x", "REG=", "PID=", "VID=", "DEVID=", "ZWID=",
    "CAP=", "NAME=", "\r\n", "-", "#", "\\", "BCDDEVICE=0x", "XPPCOL=0x", "QID=0x", "SUBID=", "0xFFFFFFFF",
    "4294967296", "[Unsupported]\r\n", "[0x01000001]\r\n",
};

class Mutator {
 public:
  explicit Mutator(uint32_t seed) : random_(seed) {}

  // Gives 0 to n-1, and 0 without drawing when n is 0. The plain modulo gives the same values with
  // every standard library, which uniform_int_distribution does not promise.
  uint32_t Below(uint32_t n) { return n ? static_cast<uint32_t>(random_() % n) : 0; }
  bool OneIn(uint32_t n) { return Below(n) == 0; }

  std::string Mutate(std::string text) {
    const uint32_t rounds = 1 + Below(8);
    for (uint32_t r = 0; r < rounds; ++r) {
      // The position may equal the size, so insertions can also append. The cases that index a
      // character wrap it: with size 10, position 10 becomes index 0.
      const size_t at = text.empty() ? 0 : Below(static_cast<uint32_t>(text.size() + 1));
      switch (Below(9)) {
        case 0:
          if (!text.empty()) text[at % text.size()] ^= static_cast<char>(1u << Below(8));
          break;
        case 1:
          if (!text.empty()) text[at % text.size()] = kInterestingChars[Below(sizeof kInterestingChars - 1)];
          break;
        case 2:
          text.insert(at, kTokens[Below(sizeof kTokens / sizeof kTokens[0])]);
          break;
        case 3:
          // Removes up to 63 characters; erase stops at the end of the text by itself.
          text.erase(at, Below(64));
          break;
        case 4: {
          const size_t from = text.empty() ? 0 : Below(static_cast<uint32_t>(text.size()));
          // substr makes its own copy first, so inserting a piece of the text into itself is well
          // defined.
          text.insert(at, text.substr(from, Below(512)));
          break;
        }
        case 5:
          // A run of 200 to 2999 equal characters, mostly well beyond the 255 that a stored value
          // may have.
          text.insert(at, std::string(200 + Below(2800), kInterestingChars[Below(sizeof kInterestingChars - 1)]));
          break;
        case 6: {
          std::string noise(1 + Below(300), '\0');
          for (char& c : noise) c = static_cast<char>(Below(256));
          text.insert(at, noise);
          break;
        }
        case 7:
          text.resize(at);
          break;
        default: {
          const std::string other = kCorpus[Below(sizeof kCorpus / sizeof kCorpus[0])];
          // The start is below the entry's size, so the tail is never empty. It often brings
          // section headers along, which can repeat a model already in the text.
          text.insert(at, other.substr(Below(static_cast<uint32_t>(other.size()))));
          break;
        }
      }
    }
    return text;
  }

 private:
  std::mt19937 random_;
};

// A failed assertion here leaves only this function; the caller goes on until it tests
// HasFatalFailure. CREATE_ALWAYS empties the old file, so no tail of a longer one survives.
void WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(h);
}

// Owns both arrays, which the loader allocates on the process heap and extends through pointers to
// these fields.
struct Table {
  tModelInfo* models = nullptr;
  ULONG count = 0;
  ULONG* unsupported = nullptr;
  ULONG unsupportedCount = 0;
  ~Table() { Clear(); }
  void Clear() {
    // Entries are released first, because they lie inside the array freed next.
    for (ULONG i = 0; i < count; ++i) IniFreeModelInfo(&models[i]);
    if (models) HeapFree(GetProcessHeap(), 0, models);
    if (unsupported) HeapFree(GetProcessHeap(), 0, unsupported);
    models = nullptr;
    unsupported = nullptr;
    // With pointers and counts back at zero, the table can be loaded again, and a second Clear,
    // such as the destructor's, does nothing.
    count = unsupportedCount = 0;
  }
};

// What every table handed back must satisfy, whatever the input.
void CheckInvariants(const Table& t, int iteration) {
  SCOPED_TRACE(testing::Message() << "iteration " << iteration);
  ASSERT_LE(t.count, INI_MAX_MODELS);
  ASSERT_EQ(t.count == 0, t.models == nullptr);
  std::set<std::pair<ULONG, ULONG>> identities;
  for (ULONG i = 0; i < t.count; ++i) {
    const tModelInfo& m = t.models[i];
    ASSERT_TRUE(identities.insert({m.Model, m.SubModel}).second) << "duplicate model";
    for (const char* text : {m.sName, m.sRegisters, m.sCapabilities, m.sDepth, m.sMinterm, m.sRemap,
                             m.sFeatureCachePath}) {
      if (!text) continue;
      // The bound of 300 stops the scan on a missing terminator, yet still lets lengths over 255
      // show up as failures.
      const size_t length = strnlen(text, 300);
      ASSERT_LE(length, 255u);
      // The block must fit exactly: "Mouse" takes 6 bytes, terminator included.
      ASSERT_EQ(HeapSize(GetProcessHeap(), 0, text), length + 1);
      ASSERT_EQ(strcspn(text, "\r\n"), length) << "a value ends at its line";
    }
    for (const tKeySequence* s = m.pKeySequences; s; s = s->pNext) {
      ASSERT_LE(s->ulStepBytes, INI_KEY_SEQUENCE_MAX_BYTES);
      ASSERT_EQ(s->ulStepBytes % sizeof(ULONG), 0u);
      // Sequences are allocated at their real length, not at sizeof(tKeySequence): two words of
      // steps mean the offset of Steps plus 8 bytes.
      ASSERT_EQ(HeapSize(GetProcessHeap(), 0, s), offsetof(tKeySequence, Steps) + s->ulStepBytes);
      // The steps tile the words exactly: first step first, last step last.
      const ULONG words = static_cast<ULONG>(s->ulStepBytes / sizeof(ULONG));
      ULONG at = 0;
      // With 5 words holding steps of 2 and 3, the position goes 0, 2, 5. Only the header at 0 may
      // carry FIRST, and only the one whose step reaches 5 may carry LAST; a lone step carries
      // both.
      while (at < words) {
        const ULONG header = s->Steps[at];
        const ULONG stepWords = header >> KEYSTEP_WORDS_SHIFT;
        // Also keeps this walk finite, as a step of zero words would never advance it.
        ASSERT_GE(stepWords, 1u);
        ASSERT_GE(stepWords, (header >> KEYSTEP_FLAGS_SHIFT) & 0xFF);
        ASSERT_EQ((header & KEYSTEP_FIRST) != 0, at == 0);
        at += stepWords;
        ASSERT_LE(at, words);
        ASSERT_EQ((header & KEYSTEP_LAST) != 0, at == words);
      }
    }
  }
  // Equal neighbours are allowed. Starting at 1 avoids count - 1, which would wrap for an empty
  // list.
  for (ULONG i = 1; i < t.unsupportedCount; ++i) ASSERT_LE(t.unsupported[i - 1], t.unsupported[i]);
  for (ULONG i = 0; i < t.unsupportedCount; ++i) {
    const ULONG kind = t.unsupported[i] >> 24;
    ASSERT_TRUE(kind >= INI_UNSUPPORTED_ZWID && kind <= INI_UNSUPPORTED_QID);
    // The kind sits in the top byte and the number in the low 16 bits. A wider number, such as
    // 0x10010 in the corpus, must not spill into the byte between.
    ASSERT_EQ(t.unsupported[i] & 0x00FF0000u, 0u);
  }
}

TEST(IniFuzz, MutatedFilesNeitherCrashNorHang) {
  RegValueGuard key(HKEY_LOCAL_MACHINE, kZephKey, L"ModelCipherKey");
  RegValueGuard iv(HKEY_LOCAL_MACHINE, kZephKey, L"ModelCipherIV");
  // With both values absent, writer and loader do not depend on what this machine has stored.
  ASSERT_TRUE(key.Delete());
  ASSERT_TRUE(iv.Delete());

  TempDir dir;
  const std::string path = zephtest::Narrow(dir.Path()) + "fuzz.ini";
  Mutator mutator(kSeed);
  Watchdog watchdog;
  Table kept;  // grows across iterations, as the main process's table does
  const ULONGLONG start = GetTickCount64();
  int done = 0;
  int plain = 0, enciphered = 0, damaged = 0;
  ULONG modelsSeen = 0;

  std::unique_ptr<DefaultTraceLevel> quiet;
  for (int i = 0; i < kFileIterations && (i < kMinFileIterations || GetTickCount64() - start < kTimeBudgetMs * 3 / 4);
       ++i) {
    watchdog.Step(i);
    if (i == kFullTraceIterations) {
      // Every trace line of the loader has been formatted with mutated input
      // by now; the rest runs at the default level.
      quiet = std::make_unique<DefaultTraceLevel>();
    }
    std::string text = mutator.Mutate(kCorpus[mutator.Below(sizeof kCorpus / sizeof kCorpus[0])]);
    switch (mutator.Below(4)) {
      case 0: {
        // Enciphered by our own writer: the deciphered text reaches the parser.
        if (text.compare(0, 5, ";ZEPH") != 0) text.insert(0, ";ZEPH");
        ASSERT_TRUE(IniWriteEncipheredFile(path.c_str(), text.data(), static_cast<ULONG>(text.size())));
        ++enciphered;
        break;
      }
      case 1: {
        // A damaged enciphered file: the size and check tests must hold it off.
        ASSERT_TRUE(IniWriteEncipheredFile(path.c_str(), text.data(), static_cast<ULONG>(text.size())));
        std::string bytes = zephtest::ReadFileBytes(zephtest::Widen(path));
        // Half are mutated and half cut short. A cut may keep the full length, so some of these
        // files stay intact and no failure to load is asserted.
        bytes = mutator.OneIn(2) ? mutator.Mutate(bytes) : bytes.substr(0, mutator.Below(bytes.size() + 1));
        WriteBytes(path, bytes);
        ++damaged;
        break;
      }
      default:
        WriteBytes(path, text);
        ++plain;
        break;
    }

    Table fresh;
    // One load in four appends to the surviving table; the others start empty and are freed at the
    // end of the iteration.
    Table& table = mutator.OneIn(4) ? kept : fresh;
    const ULONG before = table.count;
    const ULONG added = IniLoadFile(&table.models, &table.count, &table.unsupported, &table.unsupportedCount,
                                    path.c_str(), mutator.OneIn(20) ? INI_FLAG_ENCRYPT : 0, mutator.OneIn(2));
    // The loader returns the number added, not the total: 12 models before and 3 added must give
    // 15.
    ASSERT_EQ(table.count, before + added) << "iteration " << i;
    CheckInvariants(table, i);
    // Assertions in the helpers end only the helper, so without this the loop would carry on with
    // a broken table.
    if (HasFatalFailure()) return;
    modelsSeen += added;
    if (kept.count > 300) kept.Clear();
    done = i + 1;
  }
  quiet.reset();
  EXPECT_GE(done, kMinFileIterations);
  // Were every file rejected, the invariants would hold trivially on empty tables; this shows that
  // the parser was really reached.
  EXPECT_GT(modelsSeen, 0u);
  printf("inifuzz: %d files (%d plain, %d enciphered, %d damaged), %lu models, %llu ms\n", done, plain,
         enciphered, damaged, static_cast<unsigned long>(modelsSeen),
         static_cast<unsigned long long>(GetTickCount64() - start));
}

TEST(IniFuzz, MutatedValuesThroughTheSmallParsers) {
  // A different but equally fixed seed, so the draws do not repeat those of the file test.
  Mutator mutator(kSeed ^ 0xA5A5A5A5);
  Watchdog watchdog;
  DefaultTraceLevel quiet;
  const ULONGLONG start = GetTickCount64();
  const char* const values[] = {"0x3A,0x04+0x05", "0x3B,EVT#0x1+JMP#0x2+0x06,\"ab 1\",,0x000C00E9",
                                "0-3,0x10,250-255", "\\BAT#2\\RES#0x1F\\HIDE", "XPP#3 HID#0x10"};
  const char* const names[] = {"\\BAT", "\\RES", "\\HIDE", "XPP", "HID", "\\", "#", "KEY", "PID"};
  int done = 0;
  for (int i = 0;
       i < kStringIterations && (i < kMinStringIterations || GetTickCount64() - start < kTimeBudgetMs / 4); ++i) {
    watchdog.Step(i);
    done = i + 1;
    std::string text = mutator.Mutate(values[mutator.Below(sizeof values / sizeof values[0])]);
    // Cuts at the first zero byte too, so that size() agrees with what the parsers see as a C
    // string. At most 256 bytes with the terminator then go into the 257-byte buffer below.
    text.resize(strnlen(text.c_str(), 255));  // the loader's values: terminated, at most 255 characters

    tKeySequence sequence;
    if (ParseKeySequence(&sequence, text.c_str())) {
      ASSERT_LE(sequence.ulStepBytes, INI_KEY_SEQUENCE_MAX_BYTES) << text;
    }

    char buffer[257];
    // RegStringToMap rewrites its argument in place, so it gets a copy and the text stays intact
    // for the calls after it.
    memcpy(buffer, text.c_str(), text.size() + 1);
    if (RegStringToMap(buffer, sizeof buffer)) {
      ASSERT_LT(strnlen(buffer, sizeof buffer), sizeof buffer);
    }

    // The result is ignored: mutated text has no expected number, and the call only has to return.
    IniParseIntValue(text.c_str(), names[mutator.Below(sizeof names / sizeof names[0])]);

    // Far smaller than the longest text, so the size limit is put to the test.
    char value[16];
    const char* after = IniFindKeyValue(names[mutator.Below(sizeof names / sizeof names[0])], value, sizeof value,
                                        text.c_str());
    if (after) {
      ASSERT_LT(strlen(value), sizeof value);
      // The position just past the last character, where the terminator stands, is allowed.
      ASSERT_TRUE(after >= text.c_str() && after <= text.c_str() + text.size());
    }
  }
  EXPECT_GE(done, kMinStringIterations);
  printf("inifuzz: %d values, %llu ms\n", done, static_cast<unsigned long long>(GetTickCount64() - start));
}

}  // namespace
