// Trace lines through their real outputs: the log file, the live-trace ring
// "Local\TarvTraceScope" as another process sees it, the debugger output and,
// for the cross-process cases, this program started again as a child.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "DbgTrace.h"
#include "TestSupport.h"
#include "TraceRing.h"

namespace {

using zephtest::Narrow;
using zephtest::ReadFileBytes;
using zephtest::RegValueGuard;
using zephtest::Widen;
using namespace zephtest::ring;

constexpr char kTag[] = "ZEPHTEST";
constexpr wchar_t kZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";
constexpr wchar_t kUserKey[] = L"SOFTWARE\\Tarvello";
constexpr wchar_t kLogMutexName[] = L"ZEPH_LogFileMutex";
// Tests that start the child directly spell this name out in a wide literal such as
// L"ZEPH_TRACE_CHILD=log", so a new name has to be put in there too.
constexpr char kChildModeVar[] = "ZEPH_TRACE_CHILD";
// Names the file a child reports to. Both the viewer and the reader mode of TraceChild.Run use it.
constexpr char kViewerOutVar[] = "ZEPH_TRACE_VIEWER_OUT";


// Four digits are a minimum, not a limit: id 42 gives "0042", while 12345 is printed in full.
std::string Tid4(DWORD tid) {
  char buf[16];
  snprintf(buf, sizeof buf, "%04d", (int)tid);
  return buf;
}

// "ZEPHTEST <0042> " for the calling thread or the given one.
std::string Prefix(DWORD tid = GetCurrentThreadId(), const char* tag = kTag) {
  return std::string(tag) + " <" + Tid4(tid) + "> ";
}

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// A log file split into its header and its lines ("HH:MM:SS.mmm [pid] line").
struct LogLine {
  DWORD pid;
  std::string text;  // the trace line, its final line feed restored
};
// What ParseLog makes of a log file. The header is empty when the file does not begin with one, as
// with an appended log.
struct LogContent {
  std::string header;
  std::vector<LogLine> lines;
  // Turns false on a header without its blank line, a last line without CR LF, or a line that does
  // not fit the layout. The lines that could be read are still in the list.
  bool wellFormed = true;
};

// Takes the header off if the content begins with one, then cuts the rest at each CR LF and
// matches every piece against the line layout. A header further down is not recognized: its
// leading CR LF yields an empty piece, which clears wellFormed.
LogContent ParseLog(const std::string& content) {
  LogContent log;
  size_t pos = 0;
  static const std::string kStart = "\r\nLogFile started on ";
  if (content.compare(0, kStart.size(), kStart) == 0) {
    // The header itself begins with CR LF, so the search for its closing blank line starts behind
    // those two bytes.
    size_t end = content.find("\r\n\r\n", 2);
    if (end == std::string::npos) {
      log.wellFormed = false;
      return log;
    }
    log.header = content.substr(0, end + 4);
    pos = end + 4;
  }
  // The class [^] also matches a line feed, which a dot would not. A text such as "queued\n\n"
  // keeps its inner bare feed in the file, since pieces end only at CR LF.
  static const std::regex kLine(R"((\d\d):(\d\d):(\d\d)\.(\d{3}) \[(\d+)\] ([^]*))");
  while (pos < content.size()) {
    size_t end = content.find("\r\n", pos);
    if (end == std::string::npos) {
      log.wellFormed = false;
      // Without CR LF the tail may be half a line, so it is left out rather than reported as a
      // line.
      break;
    }
    std::string raw = content.substr(pos, end - pos);
    pos = end + 2;
    std::smatch m;
    if (!std::regex_match(raw, m, kLine)) {
      log.wellFormed = false;
      // One foreign line does not end the parse. The append test relies on this: its "stale line"
      // is skipped and the line behind it is still found.
      continue;
    }
    log.lines.push_back({(DWORD)std::stoul(m[5]), m[6].str() + "\n"});
  }
  return log;
}

// Replaces an existing file. The file is opened without sharing, so this fails while another
// handle has it open, and a short write counts as failure too.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  BOOL ok = WriteFile(h, bytes.data(), (DWORD)bytes.size(), &n, nullptr);
  CloseHandle(h);
  return ok && n == bytes.size();
}

// Returns bare file names without their folder, so callers put the folder in front again. No match
// gives an empty list.
std::vector<std::wstring> FindFiles(const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.push_back(fd.cFileName);
  while (FindNextFileW(h, &fd));
  FindClose(h);
  return names;
}

// The registry values one test may set; each is put back at the end.
struct TraceSettings {
  RegValueGuard level{HKEY_LOCAL_MACHINE, kZephKey, L"DebugLevel"};
  RegValueGuard flags{HKEY_LOCAL_MACHINE, kZephKey, L"DebugFlags"};
  RegValueGuard logFile{HKEY_LOCAL_MACHINE, kZephKey, L"DebugLogFile"};
  RegValueGuard viewerPath{HKEY_LOCAL_MACHINE, kZephKey, L"Path"};
  RegValueGuard tsZeph{HKEY_CURRENT_USER, kUserKey, L"TsZeph"};
};

// Points the module at a shared level word and takes it back at the end, so
// that no pointer to a dead stack frame is left behind.
class SharedWordsScope {
 public:
  // The pointers go to the module as they are, so the two words must outlive this object; declare
  // them before it in the same or an outer block. Connecting also fills the words with the values
  // the module holds.
  SharedWordsScope(DWORD* level, DWORD* moduleFlag) { DbgSetSharedTraceWords(level, moduleFlag); }
  ~SharedWordsScope() { DbgSetSharedTraceWords(nullptr, nullptr); }
};

// Gives each test its own folder, log path and registry values, with lines going to the log file
// and the ring. The ring itself is shared and outlives a test, so tests that change its words put
// them back themselves.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process's first line on the live path maps the ring and traces
    // that; take it before this test's log is set up.
    DbgInitialize(kTag, DBG_MASK_DEFAULT);
    DbgPrintTrace("warm-up\n");
    // The guards are created only now and held in an optional, so that TearDown can put the
    // registry back before the module is set up for the last time.
    settings_.emplace();
    logPath_ = dir_.Path() + L"trace.txt";
    ASSERT_TRUE(settings_->logFile.SetString(logPath_));
    // With no "Path" value a launch looks for the viewer beside this module and not in a folder
    // registered on the machine.
    ASSERT_TRUE(settings_->viewerPath.Delete());
    // Comes last because it runs the module's set-up, which must find the log path already in the
    // registry. The flag word 0x700 is 0x100, 0x200 and 0x400: error, warning and other lines all
    // reach the ring, and none the debugger.
    Configure(DBG_DEFAULT_LEVEL, DBG_OUT_LOG_FILE, 0x700);
  }

  void TearDown() override {
    // The old values return before the set-up below, so the module is not left with this test's
    // configuration.
    settings_.reset();
    DbgInitialize(kTag, DBG_MASK_DEFAULT);  // closes the log file before the folder goes
  }

  // Writes the three values and then runs the set-up that picks them up. The flag word takes
  // effect later, with the next line on the live path. A failed assertion leaves only this method,
  // not the test that called it.
  void Configure(DWORD level, DWORD flags, DWORD tsZeph) {
    ASSERT_TRUE(settings_->level.SetDword(level));
    ASSERT_TRUE(settings_->flags.SetDword(flags));
    ASSERT_TRUE(settings_->tsZeph.SetDword(tsZeph));
    DbgInitialize(kTag, DBG_MASK_DEFAULT);
  }

  std::string LogBytes() const { return ReadFileBytes(logPath_); }
  LogContent Log() const { return ParseLog(LogBytes()); }

  // The last line in the log file, "" when there is none.
  std::string LastLogLine() const {
    // Reads and parses the whole file anew on each call, so it shows what has been written up to
    // now.
    LogContent log = Log();
    return log.lines.empty() ? std::string() : log.lines.back().text;
  }

  zephtest::TempDir dir_;
  std::wstring logPath_;
  std::optional<TraceSettings> settings_;
};

// ---------------------------------------------------------------------------
// Filtering and line layout.

TEST_F(TraceTest, LevelDecidesWhichLinesPass) {
  struct Case {
    DWORD level;
    DWORD mask;
    bool kept;
  };
  // A line passes when its mask and the level have at least one bit in common. The last case shows
  // that one is enough: the mask carries 0x1 besides the error bit, the level has only the error
  // bit, and the line is kept. Level 0 shares no bit with anything, so even mask 0xFFFFFFFF is
  // dropped. The default level, FFFDECFF in the log header, has the bits 0x20000, 0x1000, 0x200
  // and 0x100 clear.
  const Case cases[] = {
      {DBG_DEFAULT_LEVEL, DBG_MASK_DEFAULT, true},   {DBG_DEFAULT_LEVEL, DBG_MASK_ERROR, true},
      {DBG_DEFAULT_LEVEL, DBG_MASK_WARNING, true},   {DBG_DEFAULT_LEVEL, DBG_MASK_REMOVAL, true},
      {DBG_DEFAULT_LEVEL, DBG_MASK_TIMED_API, true}, {DBG_DEFAULT_LEVEL, DBG_MASK_LIST, false},
      {DBG_DEFAULT_LEVEL, DBG_MASK_FIFO, false},     {DBG_DEFAULT_LEVEL, DBG_MASK_LOCK, false},
      {DBG_DEFAULT_LEVEL, DBG_MASK_INI, false},      {0, DBG_MASK_ERROR, false},
      {0, DBG_MASK_WARNING, false},                  {0, DBG_MASK_DEFAULT, false},
      {0, 0xFFFFFFFF, false},                        {DBG_MASK_LIST, DBG_MASK_LIST, true},
      {DBG_MASK_LIST, DBG_MASK_ERROR, false},        {DBG_MASK_ERROR, DBG_MASK_ERROR | 0x1, true},
  };
  RingView ring;
  ASSERT_TRUE(ring.Ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "level 0x" << c.level << " mask 0x" << c.mask);
    DeleteFileW(logPath_.c_str());
    Configure(c.level, DBG_OUT_LOG_FILE, 0x700);
    // Taken after the set-up and right before the line, so a moved write position can be put down
    // to this line.
    LONG before = ring.Word(kWritePos);
    char text[64];
    // Level and mask are part of the text, so a line of an earlier case left in the file cannot
    // pass for this one.
    snprintf(text, sizeof text, "level %08lX mask %08lX", c.level, c.mask);
    DbgSetFunctionName(nullptr);
    DbgPrint(c.mask, "%s\n", text);
    EXPECT_EQ(Contains(LogBytes(), std::string(text) + "\r\n"), c.kept);
    // The level is applied ahead of both outputs: a dropped line leaves the ring as untouched as
    // the log.
    EXPECT_EQ(ring.Word(kWritePos) != before, c.kept);
  }
}

TEST_F(TraceTest, LineCarriesTagThreadMarkAndFunctionName) {
  struct Case {
    const char* function;
    DWORD mask;
    const char* format;
    const char* expected;  // after "ZEPHTEST <tid> "
  };
  const Case cases[] = {
      // Text that already begins with the function's name gets no second one.
      {"RequestRemoval", DBG_MASK_REMOVAL, "RequestRemoval - Entry.\n", "RequestRemoval - Entry.\n"},
      {"StopNiceThread", DBG_MASK_DEFAULT, "Entry.\n", "StopNiceThread - Entry.\n"},
      // A line feed is added only where the text has none.
      {"StopNiceThread", DBG_MASK_DEFAULT, "Exit.", "StopNiceThread - Exit.\n"},
      {"WndQueueWorkItem", DBG_MASK_SUPPORT, "queued\n\n", "WndQueueWorkItem - queued\n\n"},
      {"ListCreate", DBG_MASK_ERROR, "no storage\n", "<error> ListCreate - no storage\n"},
      {"FifoAdd", DBG_MASK_WARNING, "FifoAdd - FIFO full\n", "<warning> FifoAdd - FIFO full\n"},
      {nullptr, DBG_MASK_DEFAULT, "no name here", "no name here\n"},
      {nullptr, DBG_MASK_ERROR, "bare error\n", "<error> bare error\n"},
  };
  RingView ring;
  ASSERT_TRUE(ring.Ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // The write position is where the next entry will start. It has to be read before printing, as
    // the line moves it on.
    LONG pos = ring.Word(kWritePos);
    DbgSetFunctionName(c.function);
    // The case's text is itself the format string, so a new case must not contain a percent sign.
    DbgPrint(c.mask, c.format);
    std::string expected = Prefix() + c.expected;
    EXPECT_EQ(LastLogLine(), expected);
    RingEntry e = ring.EntryAt(pos);
    EXPECT_EQ(e.text, expected);
    // The length stored in the ring counts the closing zero, hence one more than the text.
    EXPECT_EQ(e.length, expected.size() + 1);
  }
}

TEST_F(TraceTest, FormattedTextThatBeginsWithTheNameIsNotPrefixedAgain) {
  DbgSetFunctionName("QD_Open");
  // The format begins with "%s" and only the finished text begins with "QD_Open". The line comes
  // out with one name, so the comparison must be made after formatting.
  DbgPrint(DBG_MASK_TIMED_API, "%s - Entry @%d ms.\n", "QD_Open", 1234);
  EXPECT_EQ(LastLogLine(), Prefix() + "QD_Open - Entry @1234 ms.\n");
  DbgPrint(DBG_MASK_TIMED_API, "%s - Exit - 0x%08X - %d ms.\n", "QD_Open", 0x80000005u, 7);
  EXPECT_EQ(LastLogLine(), Prefix() + "QD_Open - Exit - 0x80000005 - 7 ms.\n");
}

TEST_F(TraceTest, LongLineIsCutTo512BytesAndTo250InTheRing) {
  RingView ring;
  ASSERT_TRUE(ring.Ok());
  LONG pos = ring.Word(kWritePos);
  DbgSetFunctionName("Cutter");
  DbgPrintTrace("%s", std::string(600, 'x').c_str());

  std::string head = Prefix() + "Cutter - ";
  // The line buffer holds 512 bytes: the text, a line feed and a zero. With a four-digit thread id
  // the head is 25 characters ("ZEPHTEST <0042> " is 16, "Cutter - " is 9), so 485 of the 600 x's
  // remain and 25 + 485 + 1 gives 511. The line feed survives the cut.
  std::string expected = head + std::string(DBG_LINE_SIZE - 2 - head.size(), 'x') + "\n";
  ASSERT_EQ(expected.size(), 511u);
  EXPECT_EQ(LastLogLine(), expected);

  RingEntry e = ring.EntryAt(pos);
  EXPECT_EQ(e.length, 250);
  // The ring keeps 249 characters and a zero. Its copy therefore ends in an x, without the line
  // feed that the log line still has.
  EXPECT_EQ(e.text, expected.substr(0, 249));
  EXPECT_EQ(e.terminator, 0);
  // An entry takes 19 bytes besides its text and zero, here 269 in all, and positions wrap at the
  // end of the ring.
  EXPECT_EQ(ring.Word(kWritePos), (pos + 250 + 19) % kRingSize);

  // The ring writer on its own: a 300-character line keeps 249 and a zero.
  pos = ring.Word(kWritePos);
  // Called directly, the ring writer adds no tag, thread mark, name or line feed. The text is
  // stored as given, apart from the cut.
  EXPECT_TRUE(TsWriteTrace(DBG_MASK_DEFAULT, std::string(300, 'y').c_str()));
  e = ring.EntryAt(pos);
  EXPECT_EQ(e.length, 250);
  EXPECT_EQ(e.text, std::string(249, 'y'));
  EXPECT_EQ(e.terminator, 0);
  EXPECT_EQ(e.kind, 't');

  pos = ring.Word(kWritePos);
  EXPECT_TRUE(TsWriteTrace(DBG_MASK_WARNING, "abc"));
  e = ring.EntryAt(pos);
  EXPECT_EQ(e.length, 4);
  EXPECT_EQ(e.text, "abc");
  // "abc" and its zero are 4 bytes, so the position moves on by 23.
  EXPECT_EQ(ring.Word(kWritePos), (pos + 4 + 19) % kRingSize);
}

TEST_F(TraceTest, SoftAssertionWritesAnErrorLineAndCarriesOn) {
  QD_ASSERT(2 + 2 == 4);
  EXPECT_FALSE(Contains(LogBytes(), "assert"));

  // The number is meant for the assertion on the very next source line. Nothing may be put between
  // the two, not even a comment or a blank line.
  const int line = __LINE__ + 1;
  QD_ASSERT(1 + 1 == 3);
  EXPECT_EQ(LastLogLine(),
            Prefix() + "<error> TestBody - .\\trace_test line " + std::to_string(line) + ": assert 1 + 1 == 3\n");

  struct Case {
    const char* file;
    const char* shown;
  };
  // The shown name is what follows the last slash or backslash, without its extension, behind a
  // fixed ".\". A bare name with neither part is shown whole.
  const Case cases[] = {
      {"C:\\src\\driver\\common\\src\\SynchMgr.cpp", ".\\SynchMgr"},
      {"/work/driver/common/src/ShareList.cpp", ".\\ShareList"},
      {".\\WndWorkItem.cpp", ".\\WndWorkItem"},
      {"IniLoad", ".\\IniLoad"},
  };
  for (const Case& c : cases) {
    DbgAssertFailed("RequestRemoval", c.file, 42, "pDevice != NULL");
    EXPECT_EQ(LastLogLine(),
              Prefix() + "<error> RequestRemoval - " + c.shown + " line 42: assert pDevice != NULL\n");
  }
}

TEST_F(TraceTest, PrintDataWritesTwentyBytesPerLine) {
  BYTE data[45];
  // The product is cut to a byte: index 37 gives 259, stored as 3. The dump thus covers values
  // with a leading zero as well as ones above 0x7f.
  for (int i = 0; i < 45; ++i) data[i] = (BYTE)(i * 7);
  // Renders the bytes from "from" up to but not including "to", each with a space in front.
  auto hex = [&](int from, int to) {
    std::string s;
    char b[8];
    for (int i = from; i < to; ++i) {
      snprintf(b, sizeof b, " %02x", data[i]);
      s += b;
    }
    return s;
  };
  DbgSetFunctionName("UmdSendIoctl");
  DbgPrintData("report", data, sizeof data);
  DbgPrintData("empty", data, 0);

  LogContent log = Log();
  // Also protects the subtraction below, which would wrap around to a huge index with fewer than
  // four lines.
  ASSERT_GE(log.lines.size(), 4u);
  std::vector<std::string> last;
  // 45 bytes make three lines of 20, 20 and 5, and the empty block makes the fourth.
  for (size_t i = log.lines.size() - 4; i < log.lines.size(); ++i) last.push_back(log.lines[i].text);
  const std::string p = Prefix() + "UmdSendIoctl - ";
  EXPECT_EQ(last[0], p + "report data size  45 is " + hex(0, 20) + "\n");
  // The blanks after "(cont)" pad this text to the same 17 characters as "data size  45 is ", so
  // the bytes of all three lines stand in the same columns.
  EXPECT_EQ(last[1], p + "report data (cont)      " + hex(20, 40) + "\n");
  EXPECT_EQ(last[2], p + "report data (cont)      " + hex(40, 45) + "\n");
  EXPECT_EQ(last[3], p + "empty data size 0\n");
}

// ---------------------------------------------------------------------------
// The flag word and the two switches.

TEST_F(TraceTest, FlagWordSetsTheSwitchesWithTheFirstLine) {
  struct Case {
    DWORD tsZeph;
    BOOL traces;
    BOOL warnings;
  };
  // Traces are on when one of 0x4, 0x40 and 0x400 is set, warnings when one of 0x2, 0x20 and 0x200
  // is. 0x710 has 0x400 and 0x200 and so turns on both; 0x111 has neither kind, so both go off.
  const Case cases[] = {
      {0x710, TRUE, TRUE},  {0x0, FALSE, FALSE},  {0x4, TRUE, FALSE},   {0x2, FALSE, TRUE},
      {0x40, TRUE, FALSE},  {0x20, FALSE, TRUE},  {0x400, TRUE, FALSE}, {0x200, FALSE, TRUE},
      {0x111, FALSE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "TsZeph 0x" << std::hex << c.tsZeph);
    Configure(DBG_DEFAULT_LEVEL, 0, c.tsZeph);
    // Until a line has taken the live path the defaults hold.
    EXPECT_TRUE(g_bDbgTraces);
    EXPECT_TRUE(g_bDbgWarnings);
    // An error line serves to load the word because error lines pass whatever the two switches
    // say.
    DbgPrintError("read the flag word\n");
    EXPECT_EQ(g_bDbgTraces, c.traces);
    EXPECT_EQ(g_bDbgWarnings, c.warnings);
    // With both arguments zero DbgSetFlags changes nothing and returns the current word, which
    // makes it the way to read it.
    EXPECT_EQ(DbgSetFlags(0, 0), c.tsZeph);
  }
}

TEST_F(TraceTest, FlagWordZeroKeepsTraceAndWarningLinesOutOfTheLog) {
  Configure(DBG_DEFAULT_LEVEL, DBG_OUT_LOG_FILE, 0);
  // Gets into the log and, on its way, loads flag word 0, which turns both switches off for the
  // lines after it.
  QD_TRACE("first\n");  // still under the default switches
  QD_TRACE("second\n");
  QD_WARN("third\n");
  // The switches do not cover error lines, so this one is logged and the two before it are not.
  QD_ERROR("fourth\n");
  LogContent log = Log();
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].text, Prefix() + "TestBody - first\n");
  EXPECT_EQ(log.lines[1].text, Prefix() + "<error> TestBody - fourth\n");
}

TEST_F(TraceTest, FlagWordOfAnotherRegistryTypeIsIgnored) {
  // Replaces the DWORD that Configure wrote. Were the text taken as a number, the word would be 0
  // and both switches would go off.
  ASSERT_TRUE(settings_->tsZeph.SetString(L"0"));
  DbgInitialize(kTag, DBG_MASK_DEFAULT);
  DbgPrintTrace("read the flag word\n");
  EXPECT_EQ(DbgSetFlags(0, 0), TS_DEFAULT_FLAGS);
  EXPECT_TRUE(g_bDbgTraces);
  EXPECT_TRUE(g_bDbgWarnings);
}

TEST_F(TraceTest, SetFlagsChangesTheWordButNotTheSwitches) {
  DbgPrintTrace("read the flag word\n");
  // The second argument names the bits to replace, the first their new values, and the result is
  // the word before the call. 0x700 with the low four bits replaced by 0x5 gives 0x705.
  EXPECT_EQ(DbgSetFlags(0x5, 0xF), 0x700u);
  EXPECT_EQ(DbgSetFlags(0, 0), 0x705u);
  // Value 0 under mask 0x700 clears those three bits and leaves 0x5.
  EXPECT_EQ(DbgSetFlags(0x0, 0x700), 0x705u);
  EXPECT_EQ(DbgSetFlags(0, 0), 0x5u);
  DbgClearFlags();
  EXPECT_EQ(DbgSetFlags(0, 0), 0u);
  // The switches are derived when the word is read from the registry. Later changes to the word,
  // even to 0, leave them as they were.
  EXPECT_TRUE(g_bDbgTraces);
  EXPECT_TRUE(g_bDbgWarnings);
}

// Debugger output is an exception that a vectored handler sees before the
// system swallows it, which is how the lines are caught here.
std::vector<std::string>* g_debugStrings = nullptr;

// Collects only while g_debugStrings is set. The exception's first parameter is the length with
// the closing zero, the second the address of the text, so one byte is taken off. The search goes
// on afterwards, so the system still handles the exception as usual.
LONG CALLBACK CaptureDebugString(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  if (g_debugStrings && r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2) {
    const char* text = reinterpret_cast<const char*>(r->ExceptionInformation[1]);
    size_t len = (size_t)r->ExceptionInformation[0];
    if (text && len) g_debugStrings->emplace_back(text, len - 1);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

TEST_F(TraceTest, FlagWordRoutesLinesToTheDebugger) {
  struct Case {
    DWORD tsZeph;
    DWORD mask;
    bool shown;
  };
  // The lowest hex digit of the word routes to the debugger: 0x1 error lines, 0x2 warnings, 0x4
  // the others. In 0x710 that digit is 0, so nothing is shown.
  const Case cases[] = {
      {0x1, DBG_MASK_ERROR, true},       {0x1, DBG_MASK_WARNING, false},  {0x1, DBG_MASK_DEFAULT, false},
      {0x2, DBG_MASK_WARNING, true},     {0x2, DBG_MASK_ERROR, false},    {0x4, DBG_MASK_DEFAULT, true},
      {0x4, DBG_MASK_REMOVAL, true},     {0x4, DBG_MASK_ERROR, false},    {0x710, DBG_MASK_ERROR, false},
      {0x710, DBG_MASK_DEFAULT, false},
  };
  std::vector<std::string> seen;
  PVOID handler = AddVectoredExceptionHandler(1, CaptureDebugString);
  ASSERT_NE(handler, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "TsZeph 0x" << c.tsZeph << " mask 0x" << c.mask);
    Configure(DBG_DEFAULT_LEVEL, 0, c.tsZeph);
    // Loads the flag word before capturing starts, so the captured line is routed by the case's
    // word and not by the defaults.
    DbgPrint(DBG_MASK_LIST | DBG_MASK_TIMED_API, "read the flag word\n");
    seen.clear();
    // Capturing covers the one print call only. Whatever the set-up and the line above send to the
    // debugger stays out of the comparison.
    g_debugStrings = &seen;
    DbgSetFunctionName("DebugRoute");
    DbgPrint(c.mask, "to the debugger\n");
    g_debugStrings = nullptr;
    const char* mark = c.mask == DBG_MASK_ERROR ? "<error> " : c.mask == DBG_MASK_WARNING ? "<warning> " : "";
    std::vector<std::string> expected;
    if (c.shown) expected.push_back(Prefix() + mark + "DebugRoute - to the debugger\n");
    EXPECT_EQ(seen, expected);
  }
  RemoveVectoredExceptionHandler(handler);
}

// ---------------------------------------------------------------------------
// Thread slots.

TEST_F(TraceTest, EleventhThreadTakesTheOldestSlot) {
  struct Worker {
    std::thread thread;
    DWORD tid = 0;
    tDbgThreadSlot* slot = nullptr;
  };
  // Manual reset, so that a single SetEvent frees all ten workers.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Auto reset, so that each wait below uses up exactly one worker's signal.
  HANDLE claimed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(release && claimed);
  Worker workers[DBG_THREAD_SLOTS];
  for (Worker& w : workers) {
    w.thread = std::thread([&w, &workers, release, claimed] {
      w.tid = GetCurrentThreadId();
      DbgSetFunctionName("Worker");
      // FALSE asks for the slot the thread already has and claims none; a thread without one gets
      // null. The claim was made by setting the name above.
      w.slot = DbgGetThreadSlot(w.tid, FALSE);
      SetEvent(claimed);
      // The workers stay alive until the slots have been compared, so their thread ids cannot be
      // given to other threads meanwhile.
      WaitForSingleObject(release, INFINITE);
      // Only the first worker prints, which lets the log's last line be checked without regard to
      // the order in which the threads end.
      if (&w == &workers[0]) DbgPrintTrace("after the takeover\n");
    });
    ASSERT_EQ(WaitForSingleObject(claimed, zephtest::kLongWaitMs), WAIT_OBJECT_0);  // one at a time: ordered stamps
  }

  // Ten threads hold all ten slots; this thread lost its own.
  std::vector<tDbgThreadSlot*> slots;
  for (const Worker& w : workers) {
    ASSERT_NE(w.slot, nullptr);
    EXPECT_EQ(std::count(slots.begin(), slots.end(), w.slot), 0);
    slots.push_back(w.slot);
  }
  // This thread claimed a slot in SetUp, before the workers did. Its slot was the oldest when they
  // ran out of free ones.
  EXPECT_EQ(DbgGetThreadSlot(GetCurrentThreadId(), FALSE), nullptr);

  DWORD eleventhTid = 0;
  tDbgThreadSlot* eleventhSlot = nullptr;
  std::thread eleventh([&] {
    eleventhTid = GetCurrentThreadId();
    // This thread sets no name first, so the print itself claims the slot. That is the first
    // worker's, now the oldest of the ten.
    DbgPrintTrace("eleventh\n");
    eleventhSlot = DbgGetThreadSlot(eleventhTid, FALSE);
  });
  eleventh.join();
  EXPECT_EQ(eleventhSlot, workers[0].slot);
  EXPECT_EQ(DbgGetThreadSlot(workers[0].tid, FALSE), nullptr);
  EXPECT_EQ(LastLogLine(), Prefix(eleventhTid) + "eleventh\n");  // a taken-over slot has no name

  // The first worker claims anew and has lost its name with its slot.
  SetEvent(release);
  for (Worker& w : workers) w.thread.join();
  EXPECT_EQ(LastLogLine(), Prefix(workers[0].tid) + "after the takeover\n");
  CloseHandle(release);
  CloseHandle(claimed);
}

// ---------------------------------------------------------------------------
// Log file.

TEST_F(TraceTest, NewLogStartsWithHeaderAndReplacesTheOldFile) {
  ASSERT_TRUE(WriteFileBytes(logPath_, "stale line\r\n"));
  // Only the date is compared with the header. Hours, minutes and seconds are checked for their
  // form alone.
  SYSTEMTIME now;
  GetLocalTime(&now);
  DbgSetFunctionName("NewLog");
  DbgPrintTrace("first\n");

  std::string content = LogBytes();
  std::smatch m;
  // The flags show as 0x2 because DBG_OUT_LOG_FILE alone is set, and the level is the default one.
  // The pattern must match the whole file, so the match also proves that nothing of the old file
  // is left.
  const std::regex kWhole(R"(\r\nLogFile started on (\d\d)/(\d\d)/(\d{4}) at \d\d:\d\d:\d\d - )"
                          R"(g_dwDebugFlags:0x2 - g_dwDebugLevel:FFFDECFF\r\n\r\n)"
                          R"(\d\d:\d\d:\d\d\.\d{3} \[(\d+)\] ([^\r]*)\r\n)");
  ASSERT_TRUE(std::regex_match(content, m, kWhole)) << content;
  EXPECT_EQ(std::stoi(m[1]), now.wMonth);
  EXPECT_EQ(std::stoi(m[2]), now.wDay);
  EXPECT_EQ(std::stoi(m[3]), now.wYear);
  EXPECT_EQ(std::stoul(m[4]), GetCurrentProcessId());
  EXPECT_EQ(m[5].str(), Prefix() + "NewLog - first");
  EXPECT_TRUE(FindFiles(dir_.Path() + L"trace.txt-*").empty());
}

TEST_F(TraceTest, AppendFlagKeepsTheOldFile) {
  ASSERT_TRUE(WriteFileBytes(logPath_, "stale line\r\n"));
  Configure(DBG_DEFAULT_LEVEL, DBG_OUT_LOG_FILE | DBG_OUT_LOG_APPEND, 0x700);
  QD_TRACE("appended\n");
  std::string content = LogBytes();
  // Searching backwards from position 0 can match only at the very start, so this tests that the
  // file begins with the old line.
  EXPECT_EQ(content.rfind("stale line\r\n", 0), 0u) << content;
  EXPECT_FALSE(Contains(content, "LogFile started"));
  EXPECT_EQ(LastLogLine(), Prefix() + "TestBody - appended\n");
}

TEST_F(TraceTest, MoveFlagMovesTheOldFileAsideUnderADatedName) {
  ASSERT_TRUE(WriteFileBytes(logPath_, "stale line\r\n"));
  Configure(DBG_DEFAULT_LEVEL, DBG_OUT_LOG_FILE | DBG_OUT_LOG_MOVE, 0x700);
  SYSTEMTIME now;
  GetLocalTime(&now);
  DbgPrintTrace("fresh\n");

  LogContent log = Log();
  // 0xA is the log-file bit 0x2 together with the move bit 0x8.
  EXPECT_TRUE(Contains(log.header, "g_dwDebugFlags:0xA - "));
  ASSERT_EQ(log.lines.size(), 1u);
  std::vector<std::wstring> moved = FindFiles(dir_.Path() + L"trace.txt-*");
  ASSERT_EQ(moved.size(), 1u);
  std::smatch m;
  std::string name = Narrow(moved[0]);
  // The dated name is the log's own name followed by month, day, year and time, and then ".txt"
  // once more.
  ASSERT_TRUE(std::regex_match(name, m, std::regex(R"(trace\.txt-(\d\d)-(\d\d)-(\d{4})-\d\d-\d\d-\d\d\.txt)")))
      << name;
  EXPECT_EQ(std::stoi(m[1]), now.wMonth);
  EXPECT_EQ(std::stoi(m[2]), now.wDay);
  EXPECT_EQ(std::stoi(m[3]), now.wYear);
  EXPECT_EQ(ReadFileBytes(dir_.Path() + moved[0]), "stale line\r\n");
}

TEST_F(TraceTest, DefaultLogNameIsInTheCurrentFolder) {
  ASSERT_TRUE(settings_->logFile.Delete());
  wchar_t saved[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
  // The default log name is relative, so the current folder has to be changed before the set-up
  // and the first line.
  ASSERT_TRUE(SetCurrentDirectoryW(dir_.Path().c_str()));
  DbgInitialize(kTag, DBG_MASK_DEFAULT);
  QD_TRACE("relative\n");
  DbgInitialize(kTag, DBG_MASK_DEFAULT);  // closes the file
  // Windows does not remove a folder that is a process's current one, so the old folder is put
  // back before the temporary one goes.
  SetCurrentDirectoryW(saved);
  EXPECT_TRUE(Contains(ReadFileBytes(dir_.Path() + L"trace.txt"), "TestBody - relative\r\n"));
}

TEST_F(TraceTest, LogThatCannotBeOpenedDropsTheLineAndTriesAgain) {
  std::wstring folder = dir_.Path() + L"later";
  // The folder does not exist yet, so opening the log fails for the first line.
  ASSERT_TRUE(settings_->logFile.SetString(folder + L"\\trace.txt"));
  DbgInitialize(kTag, DBG_MASK_DEFAULT);
  QD_TRACE("lost\n");
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  QD_TRACE("kept\n");
  LogContent log = ParseLog(ReadFileBytes(folder + L"\\trace.txt"));
  EXPECT_TRUE(Contains(log.header, "LogFile started on"));
  // The lost line is not kept for later: once the folder exists, the file starts with its header
  // and the second line only.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].text, Prefix() + "TestBody - kept\n");
}

TEST_F(TraceTest, HeaderShowsTheLevelOfTheSharedWord) {
  ASSERT_TRUE(settings_->level.SetDword(0x3000ABCD));
  DbgInitialize(kTag, DBG_MASK_DEFAULT);
  DWORD sharedLevel = 0, sharedModuleFlag = 0;
  {
    // The words start at 0 and take over the module's own level and flag on being connected.
    SharedWordsScope scope(&sharedLevel, &sharedModuleFlag);
    EXPECT_EQ(sharedLevel, 0x3000ABCDu);
    EXPECT_EQ(sharedModuleFlag, DBG_MASK_DEFAULT);

    // Set-up while the memory is mapped records into the shared words.
    DbgInitialize(kTag, 0x800000);
    EXPECT_EQ(sharedModuleFlag, 0x800000u);
    EXPECT_EQ(sharedLevel, 0x3000ABCDu);

    // The last process to load wrote its level; lines still pass by ours.
    sharedLevel = 0x12345;
    DbgPrintTrace("mapped\n");
    LogContent log = Log();
    EXPECT_TRUE(Contains(log.header, "g_dwDebugLevel:12345\r\n")) << log.header;
    ASSERT_EQ(log.lines.size(), 1u);
  }
  // Unmapped, the module keeps what the shared words held last.
  sharedLevel = 0xDEAD;
  DbgInitializeLocal(kTag);
  DeleteFileW(logPath_.c_str());
  DbgPrintTrace("unmapped\n");
  EXPECT_TRUE(Contains(Log().header, "g_dwDebugLevel:12345\r\n"));
  DWORD level = 0, moduleFlag = 0;
  // Connecting other words hands them the kept values, not the registry's level 0x3000ABCD.
  SharedWordsScope again(&level, &moduleFlag);
  EXPECT_EQ(level, 0x12345u);
  EXPECT_EQ(moduleFlag, 0x800000u);
}

TEST_F(TraceTest, LogMutexThatStaysTakenIsGivenUpAfterOneWait) {
  // A wait long enough that a slow line on a loaded machine is no second one.
  constexpr DWORD kWaitMs = 5000;
  const DWORD savedWait = DbgSetLogMutexWait(kWaitMs);
  // Makes the module create the mutex and open the log beforehand. The holder thread only opens an
  // existing mutex, and the timed lines below then measure no opening.
  QD_TRACE("opened\n");
  HANDLE acquired = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A Windows mutex belongs to a thread and lets its owner in again, so it has to be held by a
  // thread other than the one that logs.
  std::thread holder([&] {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kLogMutexName);
    if (mutex) WaitForSingleObject(mutex, zephtest::kLongWaitMs);
    // Signalled even when the mutex could not be opened, so the test then fails on its timing and
    // does not hang.
    SetEvent(acquired);
    WaitForSingleObject(release, zephtest::kLongWaitMs);
    if (mutex) {
      ReleaseMutex(mutex);
      CloseHandle(mutex);
    }
  });
  ASSERT_EQ(WaitForSingleObject(acquired, zephtest::kLongWaitMs), WAIT_OBJECT_0);
  ULONGLONG t0 = GetTickCount64();
  // Waits the full 5000 ms for the mutex and is then written without it.
  QD_TRACE("waited\n");
  ULONGLONG t1 = GetTickCount64();
  QD_TRACE("did not wait\n");
  ULONGLONG t2 = GetTickCount64();
  SetEvent(release);
  holder.join();
  CloseHandle(acquired);
  CloseHandle(release);

  // The wait is a setting of the module and not of this test, so the old value goes back before
  // the results are judged.
  DbgSetLogMutexWait(savedWait);
  // The tick count moves in steps of several milliseconds, so the wait may seem a little shorter
  // than it was; 100 ms allows for that.
  EXPECT_GE(t1 - t0, kWaitMs - 100);
  EXPECT_LT(t2 - t1, kWaitMs / 2);  // less than one wait
  std::string content = LogBytes();
  EXPECT_TRUE(Contains(content, "TestBody - opened\r\n"));
  EXPECT_TRUE(Contains(content, "TestBody - waited\r\n"));
  EXPECT_TRUE(Contains(content, "TestBody - did not wait\r\n"));
}

// A second process that starts logging while the first holds the mutex
// appends to the first one's file.
TEST_F(TraceTest, SecondProcessAppendsToTheLog) {
  ASSERT_TRUE(WriteFileBytes(logPath_, "stale line\r\n"));
  // With the move flag a second process that treated the file as old would move it aside. One
  // moved file with the stale line in it shows that the child did not.
  Configure(DBG_DEFAULT_LEVEL, DBG_OUT_LOG_FILE | DBG_OUT_LOG_MOVE, 0x700);
  DbgSetFunctionName("ParentMain");
  DbgPrintTrace("parent first\n");

  zephtest::ChildProcess child;
  std::wstring self = zephtest::SelfPath();
  ASSERT_TRUE(child.Start(self, L"\"" + self + L"\" --gtest_filter=TraceChild.Run", {L"ZEPH_TRACE_CHILD=log"}));
  DWORD childPid = child.Pid();
  // Compared as an optional, so that a child which did not end in time counts as a failure too and
  // not as exit code 0.
  ASSERT_EQ(child.Wait(zephtest::kLongWaitMs), std::optional<DWORD>(0));
  DbgPrintTrace("parent second\n");

  LogContent log = Log();
  EXPECT_TRUE(log.wellFormed);
  EXPECT_EQ(LogBytes().find("LogFile started"), LogBytes().rfind("LogFile started"));  // one header
  // -1 stands for a line that was not found. Since the parent's first line must be at index 0, the
  // comparisons below also fail for a missing line.
  int parentFirst = -1, childLine = -1, parentSecond = -1;
  for (size_t i = 0; i < log.lines.size(); ++i) {
    const LogLine& l = log.lines[i];
    EXPECT_TRUE(l.pid == GetCurrentProcessId() || l.pid == childPid) << "a third process wrote: " << l.text;
    if (l.pid == GetCurrentProcessId() && l.text == Prefix() + "ParentMain - parent first\n") parentFirst = (int)i;
    if (l.pid == GetCurrentProcessId() && l.text == Prefix() + "ParentMain - parent second\n") parentSecond = (int)i;
    // The parent does not know the child's thread id, so the text is matched on both sides of it.
    if (l.pid == childPid && Contains(l.text, "ZEPHCHLD <") && Contains(l.text, "> ChildMain - child line\n"))
      childLine = (int)i;
  }
  EXPECT_EQ(parentFirst, 0);
  EXPECT_GT(childLine, parentFirst);
  EXPECT_GT(parentSecond, childLine);
  // Only the first process moved the old file aside.
  std::vector<std::wstring> moved = FindFiles(dir_.Path() + L"trace.txt-*");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(ReadFileBytes(dir_.Path() + moved[0]), "stale line\r\n");
}

// ---------------------------------------------------------------------------
// Live-trace ring.

TEST_F(TraceTest, RingEntryHoldsKindPidSequenceCounterTextAndGuard) {
  RingView ring;
  ASSERT_TRUE(ring.Ok());
  EXPECT_EQ(ring.Word(kSizeWord), kUsedSize);
  HANDLE event = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, kRingEventName);
  ASSERT_NE(event, nullptr);

  // Once in the middle of the ring and once split over its end; the event
  // is signalled only while a reader waits or the viewer program, which
  // knows no waiting count, says it runs.
  struct Case {
    LONG start;
    LONG waiting;
    LONG viewer;
  };
  // A start of -1 leaves the position alone. From 102390, with a four-digit thread id, the entry
  // has 43 + 19 = 62 bytes: ten lie at the end of the ring, 52 at its beginning, and the next
  // write position is 52.
  for (const Case& c : {Case{-1L, 1, 0}, Case{kRingSize - 10, 0, 0}, Case{-1L, 0, 0}, Case{kRingSize - 10, 2, 0},
                        Case{-1L, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.start << " with " << c.waiting << " waiting, viewer " << c.viewer);
    if (c.start >= 0) ring.Drain(c.start);
    // Uses up a signal left over from earlier lines, so that the check at the end of the loop sees
    // only this line's.
    WaitForSingleObject(event, 0);
    ring.Word(kReadersWaiting) = c.waiting;
    ring.Word(kViewerWord) = c.viewer;
    LONG pos = ring.Word(kWritePos);
    LARGE_INTEGER before, after;
    QueryPerformanceCounter(&before);
    DbgSetFunctionName("FifoAdd");
    DbgPrintError("entry %d\n", 7);
    QueryPerformanceCounter(&after);

    std::string expected = Prefix() + "<error> FifoAdd - entry 7\n";
    RingEntry e = ring.EntryAt(pos);
    EXPECT_EQ(e.length, expected.size() + 1);
    EXPECT_EQ(e.kind, 'e');
    EXPECT_EQ(e.pid, GetCurrentProcessId());
    // The sequence word holds the number of the newest entry, not that of the next one.
    EXPECT_EQ(e.sequence, (DWORD)ring.Word(kSequenceWord));
    EXPECT_GE(e.counter, (ULONGLONG)before.QuadPart);
    EXPECT_LE(e.counter, (ULONGLONG)after.QuadPart);
    EXPECT_EQ(e.text, expected);
    EXPECT_EQ(e.terminator, 0);
    // The last byte of an entry repeats the low byte of its counter.
    EXPECT_EQ(e.guard, (BYTE)e.counter);
    EXPECT_EQ(ring.Word(kWritePos), (pos + e.length + 19) % kRingSize);
    // Both words are cleared before the next case, as they would otherwise make later lines signal
    // the event as well.
    ring.Word(kReadersWaiting) = 0;
    ring.Word(kViewerWord) = 0;
    EXPECT_EQ(WaitForSingleObject(event, 0), c.waiting || c.viewer ? (DWORD)WAIT_OBJECT_0 : (DWORD)WAIT_TIMEOUT);
  }
  CloseHandle(event);
}

TEST_F(TraceTest, FlagWordChoosesWhichLinesReachTheRing) {
  struct Case {
    DWORD tsZeph;
    DWORD mask;
    bool inRing;
    char kind;
  };
  // The third hex digit of the word routes to the ring: 0x100 error lines, 0x200 warnings, 0x400
  // the others.
  const Case cases[] = {
      {0x100, DBG_MASK_ERROR, true, 'e'},     {0x100, DBG_MASK_WARNING, false, 0},
      {0x100, DBG_MASK_DEFAULT, false, 0},    {0x200, DBG_MASK_WARNING, true, 'w'},
      {0x200, DBG_MASK_ERROR, false, 0},      {0x400, DBG_MASK_DEFAULT, true, 't'},
      {0x400, DBG_MASK_REMOVAL, true, 't'},   {0x400, DBG_MASK_ERROR, false, 0},
      {0x0, DBG_MASK_ERROR, false, 0},        {0x700, DBG_MASK_WARNING, true, 'w'},
      // Routing takes an error line to be exactly the error mask; the kind
      // and the mark follow the bit.
      {0x400, DBG_MASK_ERROR | 0x1, true, 'e'}, {0x100, DBG_MASK_ERROR | 0x1, false, 0},
  };
  RingView ring;
  ASSERT_TRUE(ring.Ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "TsZeph 0x" << c.tsZeph << " mask 0x" << c.mask);
    Configure(DBG_DEFAULT_LEVEL, 0, c.tsZeph);
    // Read after the set-up, so that the comparison below concerns the routed line alone.
    LONG pos = ring.Word(kWritePos);
    DbgPrint(c.mask, "routed\n");
    EXPECT_EQ(ring.Word(kWritePos) != pos, c.inRing);
    if (c.inRing) {
      RingEntry e = ring.EntryAt(pos);
      EXPECT_EQ(e.kind, c.kind);
      EXPECT_TRUE(Contains(e.text, "routed\n"));
    }
  }
}

TEST_F(TraceTest, FullRingDropsTheOldestLinesAndCountsThemByKind) {
  RingView ring;
  ASSERT_TRUE(ring.Ok());
  ring.Drain(ring.Word(kWritePos));
  const LONG start = ring.Word(kWritePos);
  const LONG droppedTraces = ring.Word(kDroppedTraces), droppedWarnings = ring.Word(kDroppedWarnings),
             droppedErrors = ring.Word(kDroppedErrors);
  const std::string text(230, 'r');  // 231 with its zero: 250-byte entries
  const LONG entry = 250;

  // 409 entries fit into the 102400 bytes (3 stay free); each further one
  // drops exactly one.
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(TsWriteTrace(DBG_MASK_DEFAULT, text.c_str()));
  EXPECT_EQ(ring.Word(kDroppedTraces) - droppedTraces, 91);
  // From the start, the read position has moved on 22750 bytes. The write position has moved
  // 125000, which is 22600 after one wrap, so it stands 150 bytes behind the read position: the
  // free space.
  EXPECT_EQ(ring.Word(kReadPos), (start + 91 * entry) % kRingSize);
  EXPECT_EQ(ring.Word(kWritePos), (start + 500 * entry) % kRingSize);

  // What is held is a chain of whole entries from the read to the write position.
  LONG pos = ring.Word(kReadPos);
  DWORD sequence = ring.EntryAt(pos).sequence;
  int held = 0;
  // The bound of 1000 ends the walk if a damaged length makes it miss the write position.
  while (pos != ring.Word(kWritePos) && held < 1000) {
    RingEntry e = ring.EntryAt(pos);
    ASSERT_EQ(e.length, 231);
    ASSERT_EQ(e.kind, 't');
    ASSERT_EQ(e.pid, GetCurrentProcessId()) << "another process of this prefix writes into the ring";
    // Consecutive numbers show that the dropped lines came off the old end and none is missing in
    // between.
    ASSERT_EQ(e.sequence, sequence++);
    pos = (pos + e.length + 19) % kRingSize;
    ++held;
  }
  EXPECT_EQ(held, 409);

  // These push out the 409 traces still held, one for one. The error line after them then costs
  // the oldest warning.
  for (int i = 0; i < 409; ++i) ASSERT_TRUE(TsWriteTrace(DBG_MASK_WARNING, text.c_str()));
  ASSERT_TRUE(TsWriteTrace(DBG_MASK_ERROR, text.c_str()));
  EXPECT_EQ(ring.Word(kDroppedTraces) - droppedTraces, 91 + 409);
  EXPECT_EQ(ring.Word(kDroppedWarnings) - droppedWarnings, 1);
  EXPECT_EQ(ring.Word(kDroppedErrors) - droppedErrors, 0);
  DWORD dropped = 0;
  ASSERT_TRUE(TsGetCounters(nullptr, nullptr, &dropped));
  // The reported number leaves out dropped traces and adds up only warnings and errors.
  EXPECT_EQ(dropped, (DWORD)(ring.Word(kDroppedWarnings) + ring.Word(kDroppedErrors)));
  ring.Drain(ring.Word(kWritePos));
}

TEST_F(TraceTest, WriterThatCannotGetThroughDisablesTheRing) {
  RingView ring;
  ASSERT_TRUE(ring.Ok());
  ring.Drain(ring.Word(kWritePos));
  const std::string text(230, 's');
  // Fills the ring to its last whole entry without dropping one, so the next line needs the oldest
  // entry's place.
  for (int i = 0; i < 409; ++i) ASSERT_TRUE(TsWriteTrace(DBG_MASK_DEFAULT, text.c_str()));

  // The oldest entry looks as if it were still being written.
  const LONG readPos = ring.Word(kReadPos), writePos = ring.Word(kWritePos);
  const BYTE length = ring.Byte(readPos);
  // An entry begins with its length byte, and 0 there means that it is not complete. The writer
  // will not drop such an entry, so it finds no room.
  ring.Byte(readPos) = 0;
  ULONGLONG t0 = GetTickCount64();
  EXPECT_FALSE(TsWriteTrace(DBG_MASK_DEFAULT, text.c_str()));
  ULONGLONG elapsed = GetTickCount64() - t0;
  // The attempts add up to 1680 ms; the lower bound leaves some slack.
  EXPECT_GE(elapsed, 1500u);  // 56 attempts of 30 ms
  EXPECT_LT(elapsed, 20000u);
  EXPECT_EQ(ring.Word(kDisabledWord), 1);
  EXPECT_EQ(ring.Word(kWritePos), writePos);
  DWORD disabled = 0;
  ASSERT_TRUE(TsGetCounters(&disabled, nullptr, nullptr));
  EXPECT_EQ(disabled, 1u);

  // Everybody stops at once until the viewer clears the word.
  ring.Byte(readPos) = length;
  t0 = GetTickCount64();
  EXPECT_FALSE(TsWriteTrace(DBG_MASK_DEFAULT, "short"));
  EXPECT_LT(GetTickCount64() - t0, 1400u);  // less than the attempts take
  ring.Word(kDisabledWord) = 0;
  EXPECT_TRUE(TsWriteTrace(DBG_MASK_DEFAULT, "short"));
  ring.Drain(ring.Word(kWritePos));
}

TEST_F(TraceTest, EleventhProcessOverwritesTheTenthPidSlot) {
  RingView ring;
  ASSERT_TRUE(ring.Ok());
  const LONG self = (LONG)GetCurrentProcessId();
  LONG saved[10];
  // The ten slots are 4 bytes apart, one process id each, and 0 marks a free one.
  for (int i = 0; i < 10; ++i) saved[i] = ring.Word(kPidSlots + 4 * i);
  EXPECT_EQ(std::count(saved, saved + 10, self), 1);

  // Already there: nothing moves.
  EXPECT_TRUE(TsClientSavePid());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ring.Word(kPidSlots + 4 * i), saved[i]);

  // The first free slot is taken.
  for (int i = 0; i < 10; ++i) ring.Word(kPidSlots + 4 * i) = 0x7FFF0000 + i;
  ring.Word(kPidSlots + 4 * 3) = 0;
  EXPECT_TRUE(TsClientSavePid());
  EXPECT_EQ(ring.Word(kPidSlots + 4 * 3), self);

  // All taken: the tenth slot is overwritten, with a warning.
  ring.Word(kPidSlots + 4 * 3) = 0x7FFF0003;
  // The warning carries its function's name in its own text. A name set by the caller would appear
  // in front of it.
  DbgSetFunctionName(nullptr);
  EXPECT_TRUE(TsClientSavePid());
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ring.Word(kPidSlots + 4 * i), 0x7FFF0000 + i);
  EXPECT_EQ(ring.Word(kPidSlots + 4 * 9), self);
  EXPECT_EQ(LastLogLine(),
            Prefix() + "<warning> TsClientSavePid - no empty slot for PID in shared memory, so clobbering last slot\n");

  // The ring is shared with other processes and later tests, so the real ids go back.
  for (int i = 0; i < 10; ++i) ring.Word(kPidSlots + 4 * i) = saved[i];
}

TEST_F(TraceTest, CountersAndShutdownOfTheViewer) {
  RingView ring;
  ASSERT_TRUE(ring.Ok());
  const LONG saved[] = {ring.Word(kDroppedTraces), ring.Word(kDroppedWarnings), ring.Word(kDroppedErrors),
                        ring.Word(kViewerCounter)};
  ring.Word(kDroppedTraces) = 100;
  ring.Word(kDroppedWarnings) = 3;
  ring.Word(kDroppedErrors) = 4;
  ring.Word(kViewerCounter) = 77;
  // The start values differ from the expected results, so a counter that was not filled in shows
  // up.
  DWORD disabled = 9, viewerCounter = 0, dropped = 0;
  EXPECT_TRUE(TsGetCounters(&disabled, &viewerCounter, &dropped));
  EXPECT_EQ(disabled, 0u);
  EXPECT_EQ(viewerCounter, 77u);
  EXPECT_EQ(dropped, 7u);

  // This handle keeps the named event in existence after the module has closed its own, so the
  // module's next line gets the same event and the wait below can see its signal.
  HANDLE event = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, kRingEventName);
  ASSERT_NE(event, nullptr);
  WaitForSingleObject(event, 0);
  EXPECT_TRUE(TsShutdownServer());
  EXPECT_EQ(ring.Word(kStopWord), 1);
  EXPECT_EQ(WaitForSingleObject(event, 0), (DWORD)WAIT_OBJECT_0);
  EXPECT_FALSE(TsCloseEvent());  // already closed

  // The next line creates the event again and signals it to a waiting reader.
  ring.Word(kReadersWaiting) = 1;
  DbgPrintTrace("after shutdown\n");
  ring.Word(kReadersWaiting) = 0;
  EXPECT_EQ(WaitForSingleObject(event, 0), (DWORD)WAIT_OBJECT_0);
  CloseHandle(event);

  ring.Word(kStopWord) = 0;
  ring.Word(kDroppedTraces) = saved[0];
  ring.Word(kDroppedWarnings) = saved[1];
  ring.Word(kDroppedErrors) = saved[2];
  ring.Word(kViewerCounter) = saved[3];
}

TEST_F(TraceTest, FailedViewerLaunchLeavesTheLaunchWordAtZero) {
  RingView ring;
  ASSERT_TRUE(ring.Ok());
  // A launch word or viewer word other than 0 would mean that a viewer is already there, and the
  // case needs one to be started.
  ASSERT_EQ(ring.Word(kLaunchWord), 0);
  ASSERT_EQ(ring.Word(kViewerWord), 0);
  // 0x510 is 0x100 and 0x400 for the ring plus 0x10, which starts the viewer on an error line. The
  // trace bit is needed because the launch messages checked below are trace lines.
  Configure(DBG_DEFAULT_LEVEL, DBG_OUT_LOG_FILE, 0x510);  // error lines launch; traces on

  struct Case {
    std::wstring path;  // registry "Path", empty for none
    std::string program;
  };
  const Case cases[] = {
      {dir_.Path() + L"nowhere", Narrow(dir_.Path()) + "nowhere\\TarvTscp.exe"},
      {L"", Narrow(zephtest::TestDir()) + "TarvTscp.exe"},  // beside this module
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    if (c.path.empty())
      ASSERT_TRUE(settings_->viewerPath.Delete());
    else
      ASSERT_TRUE(settings_->viewerPath.SetString(c.path));
    DeleteFileW(logPath_.c_str());
    // Running the set-up again makes the module ready for another launch attempt; after a failed
    // one it would not try a second time.
    DbgInitializeLocal(kTag);
    // An arbitrary value other than 0, so that the clearing before the launch can be seen.
    ring.Word(kStopWord) = 5;
    DbgSetFunctionName("Caller");
    DbgPrintError("wake the viewer\n");
    EXPECT_EQ(ring.Word(kLaunchWord), 0);
    EXPECT_EQ(ring.Word(kStopWord), 0);  // cleared before the launch

    LogContent log = Log();
    std::vector<std::string> texts;
    for (const LogLine& l : log.lines) texts.push_back(l.text);
    // The launch happens while the error line is under way, so its three messages stand in the log
    // ahead of that line.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], Prefix() + "TsInitializeServer - Launching TarvTscp.exe\n");
    // Only the beginning is compared. What follows the comma is left open.
    EXPECT_EQ(texts[1].rfind(Prefix() + "<error> TsLaunchViewer - could not start " + c.program + ",", 0), 0u)
        << texts[1];
    EXPECT_EQ(texts[2], Prefix() + "TsInitializeServer - Setting TsPresent to FALSE\n");
    EXPECT_EQ(texts[3], Prefix() + "<error> Caller - wake the viewer\n");
  }
  // Another process may try again; this module does not until its set-up
  // runs again: a burst of errors pays for one failed start, not for each.
  for (int i = 0; i < 50; ++i) DbgPrintError("again\n");
  LogContent log = Log();
  EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                          [](const LogLine& l) { return Contains(l.text, "Launching TarvTscp.exe"); }),
            1);
  EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                          [](const LogLine& l) { return Contains(l.text, "again"); }),
            50);
  EXPECT_EQ(ring.Word(kLaunchWord), 0);
  ring.Word(kStopWord) = 0;
}

// The viewer is outside the system; a copy of this program stands in for it
// and reports the command line it was given.
TEST_F(TraceTest, ViewerIsStartedWithTheRingName) {
  RingView ring;
  ASSERT_TRUE(ring.Ok());
  ASSERT_EQ(ring.Word(kLaunchWord), 0);
  std::wstring viewerDir = dir_.Path() + L"viewer\\";
  ASSERT_TRUE(CreateDirectoryW(viewerDir.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(zephtest::SelfPath().c_str(), (viewerDir + L"TarvTscp.exe").c_str(), FALSE));
  // Windows looks for a program's libraries in the program's own folder first, so the copy gets
  // them beside it.
  for (const wchar_t* dll : {L"libstdc++-6.dll", L"libgcc_s_seh-1.dll", L"libwinpthread-1.dll"})
    ASSERT_TRUE(CopyFileW((zephtest::TestDir() + dll).c_str(), (viewerDir + dll).c_str(), FALSE));
  // The trailing backslash is cut off because the module puts its own between the path and the
  // program name.
  ASSERT_TRUE(settings_->viewerPath.SetString(viewerDir.substr(0, viewerDir.size() - 1)));
  Configure(DBG_DEFAULT_LEVEL, DBG_OUT_LOG_FILE, 0x510);

  std::wstring out = dir_.Path() + L"viewer.txt";
  // The module builds the viewer's command line itself, so mode, output file and test filter can
  // reach the copy only through the inherited environment.
  SetEnvironmentVariableA(kChildModeVar, "viewer");
  SetEnvironmentVariableW(Widen(kViewerOutVar).c_str(), out.c_str());
  SetEnvironmentVariableA("GTEST_FILTER", "TraceChild.Run");
  DbgSetFunctionName("Caller");
  DbgPrintError("wake the viewer\n");
  // Removed right after the launch, so that children started by later tests do not inherit them.
  SetEnvironmentVariableA(kChildModeVar, nullptr);
  SetEnvironmentVariableA(kViewerOutVar, nullptr);
  SetEnvironmentVariableA("GTEST_FILTER", nullptr);

  // After a successful start the word stays 1, unlike after a failed one.
  EXPECT_EQ(ring.Word(kLaunchWord), 1);
  std::string report;
  // The copy writes its report under another name and renames it, so a report that is there is
  // complete.
  zephtest::WaitFor([&] { return !(report = ReadFileBytes(out)).empty(); });
  ring.Word(kLaunchWord) = 0;  // no viewer stays to read the ring
  ASSERT_FALSE(report.empty());
  size_t nl = report.find('\n');
  ASSERT_NE(nl, std::string::npos);
  // The report's second line is the process id of the copy, which is ended here so that it does
  // not hold its files in the temporary folder.
  zephtest::KillProcessById((DWORD)std::stoul(report.substr(nl + 1)));
  EXPECT_EQ(report.substr(0, nl), "TarvTscp.exe MEM:Local\\TarvTraceScope");

  LogContent log = Log();
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].text, Prefix() + "TsInitializeServer - Launching TarvTscp.exe\n");
  EXPECT_EQ(log.lines[1].text, Prefix() + "<error> Caller - wake the viewer\n");
}

// A live reader in another process, waiting on the ring's event as the
// waiting count says, gets every line at once: each of a run of lines is
// answered before the next is written (a line that did not wake it would
// leave it asleep), and a burst from several threads arrives whole.
TEST_F(TraceTest, LiveReaderInAnotherProcessGetsEveryLineAtOnce) {
  RingView ring;
  ASSERT_TRUE(ring.Ok());
  ASSERT_EQ(ring.Word(kReadersWaiting), 0);
  const LONG start = ring.Word(kWritePos);
  ring.Drain(start);
  // A length byte of 0 means no complete entry. With old bytes left in the ring, the reader could
  // take them for a line and not wait.
  for (LONG i = 0; i < kRingSize; ++i) ring.Byte(i) = 0;  // no old entry where the reader looks
  const std::wstring ackName = L"ZephTraceReaderAck_" + std::to_wstring(GetCurrentProcessId());
  // Created before the child starts, because the child only opens it. It is auto reset, so each
  // answer releases one wait; the process id in the name keeps two runs apart.
  HANDLE ack = CreateEventW(nullptr, FALSE, FALSE, ackName.c_str());
  ASSERT_NE(ack, nullptr);
  const std::wstring out = dir_.Path() + L"reader.txt";
  zephtest::ChildProcess child;
  const std::wstring self = zephtest::SelfPath();
  ASSERT_TRUE(child.Start(self, L"\"" + self + L"\" --gtest_filter=TraceChild.Run",
                          {L"ZEPH_TRACE_CHILD=reader", L"ZEPH_TRACE_READER_FROM=" + std::to_wstring(start),
                           L"ZEPH_TRACE_READER_ACK=" + ackName, std::wstring(L"ZEPH_TRACE_VIEWER_OUT=") + out}));

  constexpr int kAnswered = 200, kThreads = 4, kPerThread = 150;
  for (int i = 0; i < kAnswered; ++i) {
    DbgPrintTrace("reader answer %d\n", i);
    ASSERT_EQ(WaitForSingleObject(ack, zephtest::kLongWaitMs), WAIT_OBJECT_0) << "line " << i << " did not wake the reader";
  }
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([t] {
      // The threads number their lines without overlap: thread 0 writes 0 to 149, thread 3 writes
      // 450 to 599. The reader can thus check for 600 different numbers.
      for (int i = 0; i < kPerThread; ++i) DbgPrintTrace("reader line %d\n", t * kPerThread + i);
    });
  for (std::thread& w : writers) w.join();
  // Written after the joins, so it is the last entry and the reader does not stop before the burst
  // is through.
  DbgPrintTrace("reader end\n");
  EXPECT_EQ(child.Wait(zephtest::kLongWaitMs), std::optional<DWORD>(0));
  CloseHandle(ack);
  EXPECT_EQ(ReadFileBytes(out), "answered " + std::to_string(kAnswered) + " lines " +
                                    std::to_string(kThreads * kPerThread) + " each once\n");
  EXPECT_EQ(ring.Word(kReadersWaiting), 0);
}

// A live-trace memory whose size word is wrong is not used; the process tries
// again with its next line.
TEST_F(TraceTest, RingWithAWrongSizeWordIsNotUsed) {
  RingView ring;
  ASSERT_TRUE(ring.Ok());
  // Spoils the word while the child starts. This process has the ring mapped already, but the
  // child checks the word when it first connects.
  ring.Word(kSizeWord) = 1;
  zephtest::ChildProcess child;
  std::wstring self = zephtest::SelfPath();
  bool started =
      child.Start(self, L"\"" + self + L"\" --gtest_filter=TraceChild.Run", {L"ZEPH_TRACE_CHILD=badring"});
  std::optional<DWORD> exitCode = started ? child.Wait(zephtest::kLongWaitMs) : std::nullopt;
  // Put back before anything is asserted, so that a failure here does not leave the ring unusable
  // for the tests that follow.
  ring.Word(kSizeWord) = kUsedSize;
  ASSERT_TRUE(started);
  EXPECT_EQ(exitCode, std::optional<DWORD>(0));
  EXPECT_TRUE(Contains(LogBytes(), "> <error> TsInitializeClient - failed to open shared memory\r\n")) << LogBytes();
}

TEST(TraceHeap, ValidatedAllocationRoundTrip) {
  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  auto* block = static_cast<BYTE*>(DbgHeapAlloc(256, heap));
  ASSERT_NE(block, nullptr);
  // Fills the block to its last requested byte. Freeing must still find it valid, so 256 bytes
  // have to be usable in full.
  memset(block, 0xA5, 256);
  EXPECT_TRUE(DbgHeapFree(block, heap));
  EXPECT_FALSE(DbgHeapFree(nullptr, heap));
  HeapDestroy(heap);
}

// The other half of the cross-process cases: acts only when this program is
// started as a child with ZEPH_TRACE_CHILD set.
TEST(TraceChild, Run) {
  const char* mode = getenv(kChildModeVar);
  // In an ordinary run the variable is not set, and the case passes without doing anything.
  if (!mode) return;
  std::string m = mode;
  if (m == "log") {
    DbgInitialize("ZEPHCHLD", DBG_MASK_DEFAULT);
    DbgSetFunctionName("ChildMain");
    DbgPrintTrace("child line\n");
  } else if (m == "badring") {
    DbgInitialize("ZEPHCHLD", DBG_MASK_DEFAULT);
    DbgPrintTrace("first\n");
    // With all three results left out, the call serves only to ask whether the ring is connected,
    // and after the failed first line it is not.
    EXPECT_FALSE(TsGetCounters(nullptr, nullptr, nullptr));
    RingView ring;
    ASSERT_TRUE(ring.Ok());
    // Repairs the word through a view of its own. The next trace line then connects without a new
    // set-up.
    ring.Word(kSizeWord) = kUsedSize;
    LONG pos = ring.Word(kWritePos);
    DbgSetFunctionName("ChildMain");
    DbgPrintTrace("second\n");
    EXPECT_TRUE(TsGetCounters(nullptr, nullptr, nullptr));
    RingEntry e = ring.EntryAt(pos);
    EXPECT_EQ(e.pid, GetCurrentProcessId());
    EXPECT_EQ(e.text, Prefix(GetCurrentThreadId(), "ZEPHCHLD") + "ChildMain - second\n");
  } else if (m == "reader") {
    // The live reader: every complete entry from the given position on, each
    // waited for; "reader answer N" is answered, "reader end" ends the run.
    RingView ring;
    ASSERT_TRUE(ring.Ok());
    const char* from = getenv("ZEPH_TRACE_READER_FROM");
    const char* ackName = getenv("ZEPH_TRACE_READER_ACK");
    const char* out = getenv(kViewerOutVar);
    ASSERT_TRUE(from && ackName && out);
    HANDLE ack = OpenEventA(EVENT_MODIFY_STATE, FALSE, ackName);
    ASSERT_NE(ack, nullptr);
    LONG pos = atol(from);
    int answered = 0;
    std::vector<int> seen;
    for (;;) {
      ASSERT_TRUE(ring.WaitForEntry(pos, zephtest::kLongWaitMs)) << "no line after " << answered << " answered";
      const RingEntry e = ring.EntryAt(pos);
      // Steps to the next entry by the same 19 bytes plus length that the writer uses, wrapping at
      // the end of the ring.
      pos = (pos + e.length + 19) % kRingSize;
      int n = 0;
      // If "reader " does not occur, find returns npos and the minimum turns it into the end of
      // the text. The scan then sees an empty string and does not read past the buffer.
      if (sscanf(e.text.c_str() + std::min(e.text.find("reader "), e.text.size()), "reader answer %d", &n) == 1) {
        EXPECT_EQ(n, answered);
        ++answered;
        // The answer comes after the line has been counted, and the parent writes its next line
        // only when it has it.
        SetEvent(ack);
      } else if (sscanf(e.text.c_str() + std::min(e.text.find("reader "), e.text.size()), "reader line %d", &n) == 1) {
        seen.push_back(n);
      } else if (Contains(e.text, "reader end")) {
        break;
      }
    }
    CloseHandle(ack);
    // Four threads write at once, so the order of arrival is not fixed and the numbers are sorted
    // first.
    std::sort(seen.begin(), seen.end());
    bool once = true;
    // Sorted and complete, each number equals its index: 0, 1, 1, 3 fails at index 2. Missing
    // numbers at the very end would not show here, but they lower the count in the report.
    for (size_t i = 0; i < seen.size(); ++i) once = once && seen[i] == (int)i;
    const std::string report = "answered " + std::to_string(answered) + " lines " + std::to_string(seen.size()) +
                               (once ? " each once\n" : " not each once\n");
    ASSERT_TRUE(WriteFileBytes(Widen(out), report));
  } else if (m == "viewer") {
    const char* out = getenv(kViewerOutVar);
    ASSERT_NE(out, nullptr);
    std::string report = Narrow(GetCommandLineW()) + "\n" + std::to_string(GetCurrentProcessId());
    std::wstring tmp = Widen(out) + L".tmp";
    ASSERT_TRUE(WriteFileBytes(tmp, report));
    // The rename makes the report appear in one step, so the waiting parent cannot read half of
    // it.
    ASSERT_TRUE(MoveFileW(tmp.c_str(), Widen(out).c_str()));
  }
}

}  // namespace
