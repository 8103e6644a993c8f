// Log lines as they land in a file opened in binary mode (wide characters
// as UTF-16LE), in the debugger output, and from a fresh process.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "OrnUtilProbe.h"
#include "TarvLog.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

// Installs a binary-mode log file as the stream and restores the previous
// stream and debugger flag afterwards.
class LogFile {
 public:
  LogFile() : path_(dir_.Path() + L"log.xml") {
    file_ = _wfopen(path_.c_str(), L"wb");
    saved_ = OutputToFILE::Stream();
    savedFlag_ = OutputToFILE::OutputDebugStrings();
    OutputToFILE::Stream() = file_;
  }
  ~LogFile() {
    OutputToFILE::Stream() = saved_;
    OutputToFILE::OutputDebugStrings() = savedFlag_;
    if (file_) fclose(file_);
  }
  std::wstring Text() const {
    std::string bytes = ReadFileBytes(path_);
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2) +
           (bytes.size() % 2 ? L"<odd byte count>" : L"");
  }
  FILE* file() const { return file_; }

 private:
  TempDir dir_;
  std::wstring path_;
  FILE* file_ = nullptr;
  FILE* saved_ = nullptr;
  bool savedFlag_ = false;
};

// Everything of a line except the time stamp, which is matched apart.
std::wstring Expected(const std::wstring& level, const std::wstring& file, int line, const std::wstring& function,
                      const std::wstring& tabs, const std::wstring& message) {
  return L"\" level=\"" + level + L"\" threadid=\"" + std::to_wstring(GetCurrentThreadId()) +
         L"\" filename=\"" + file + L"\" linenumber=\"" + std::to_wstring(line) + L"\" function=\"" + function +
         L"\" message=\"" + tabs + message + L"\"/>\n";
}

// Splits "\t<tarvlog time=\"hh:mm:ss.mmm" + rest; the stamp must be well formed.
std::wstring AfterTime(const std::wstring& line, std::wstring* stamp = nullptr) {
  static const std::wregex head(L"^\t<tarvlog time=\"([0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3})");
  std::wsmatch m;
  if (!std::regex_search(line, m, head)) return L"<no head> " + line;
  if (stamp) *stamp = m[1].str();
  return line.substr(static_cast<size_t>(m.length(0)));
}

}  // namespace

TEST(TarvLogTest, LineBytesWithEscapedTexts) {
  LogFile log;
  TarvLog().Get(logERROR, L"C:\\src\\a\"b&c<d.cpp", 42, L"CThing::Do<\"x\">")
      << L"said \"hi\" & <left>, " << 7;
  const std::wstring text = log.Text();
  EXPECT_EQ(AfterTime(text),
            Expected(L"ERROR  ", L"C:\\src\\a&quot;b&amp;c&lt;d.cpp", 42, L"CThing::Do&lt;&quot;x&quot;>", L"",
                     L"said &quot;hi&quot; &amp; &lt;left>, 7"));
}

TEST(TarvLogTest, LevelTextsAndDebugTabs) {
  struct Case {
    TarvLogLevel level;
    const wchar_t* text;
    const wchar_t* tabs;
  } cases[] = {
      {logERROR, L"ERROR  ", L""},     {logWARNING, L"WARNING", L""},  {logINFO, L"INFO   ", L""},
      {logDEBUG, L"DEBUG  ", L""},     {logDEBUG1, L"DEBUG1 ", L"\t"}, {logDEBUG2, L"DEBUG2 ", L"\t\t"},
      {logDEBUG3, L"DEBUG3 ", L"\t\t\t"}, {logDEBUG4, L"DEBUG4 ", L"\t\t\t\t"},
  };
  LogFile log;
  int logLine = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(TarvLog::ToString(c.level), c.text);
    logLine = __LINE__ + 1;
    TARVLOG(c.level, L"Cls::Fn") << L"m";
  }
  std::wstring text = log.Text();
  for (const Case& c : cases) {
    const size_t end = text.find(L'\n');
    ASSERT_NE(end, std::wstring::npos);
    const std::wstring line = text.substr(0, end + 1);
    text.erase(0, end + 1);
    EXPECT_EQ(AfterTime(line), Expected(c.text, TARVLOG_WIDEN(__FILE__), logLine, L"Cls::Fn", c.tabs, L"m"))
        << "level " << c.level;
  }
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(TarvLog::ReportingLevel(), logDEBUG4);
}

TEST(TarvLogTest, FromStringNamesAndTheWarningForAnUnknownName) {
  LogFile log;
  EXPECT_EQ(TarvLog::FromString(L"DEBUG"), logDEBUG);
  EXPECT_EQ(TarvLog::FromString(L"DEBUG4"), logDEBUG4);
  EXPECT_EQ(TarvLog::FromString(L"ERROR"), logERROR);
  EXPECT_EQ(TarvLog::FromString(L"WARNING"), logWARNING);
  EXPECT_TRUE(log.Text().empty());

  EXPECT_EQ(TarvLog::FromString(L"debug"), logINFO);
  const std::wstring line = AfterTime(log.Text());
  static const std::wregex warning(
      L"^\" level=\"WARNING\" threadid=\"[0-9]+\" filename=\"[^\"]*TarvLog\\.cpp\" linenumber=\"59\" "
      L"function=\"TarvLog::FromString\" message=\"Unknown logging level 'debug'\\. Using INFO level as "
      L"default\\.\"/>\n$");
  EXPECT_TRUE(std::regex_match(line, warning)) << Narrow(line);
}

namespace {
std::string g_debugText;
LONG CALLBACK CatchDebugString(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if (code == 0x40010006 /* narrow */ && info->ExceptionRecord->NumberParameters >= 2) {
    g_debugText += reinterpret_cast<const char*>(info->ExceptionRecord->ExceptionInformation[1]);
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  if (code == 0x4001000A /* wide */ && info->ExceptionRecord->NumberParameters >= 2) {
    g_debugText += Narrow(reinterpret_cast<const wchar_t*>(info->ExceptionRecord->ExceptionInformation[1]));
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace

TEST(TarvLogTest, NullStreamWithDebuggerFlagGoesToTheDebuggerOnly) {
  LogFile log;
  OutputToFILE::Stream() = nullptr;
  OutputToFILE::OutputDebugStrings() = true;
  g_debugText.clear();
  PVOID handler = AddVectoredExceptionHandler(1, CatchDebugString);
  TarvLog().Get(logINFO, L"f.cpp", 3, L"A::B") << L"to the debugger";
  RemoveVectoredExceptionHandler(handler);
  OutputToFILE::Stream() = log.file();
  fflush(log.file());
  EXPECT_TRUE(log.Text().empty());
  const std::wstring line = AfterTime(Widen(g_debugText));
  EXPECT_EQ(line + L"\"/>\n", Expected(L"INFO   ", L"f.cpp", 3, L"A::B", L"", L"to the debugger"));

  // The convention of the logging sites builds nothing without a stream.
  g_debugText.clear();
  handler = AddVectoredExceptionHandler(1, CatchDebugString);
  OutputToFILE::Stream() = nullptr;
  TARVLOG(logERROR, L"A::B") << L"not built";
  OutputToFILE::Stream() = log.file();
  RemoveVectoredExceptionHandler(handler);
  EXPECT_TRUE(g_debugText.empty());
}

// Threads that log at once each get whole lines in the file: no line is cut
// by another thread's text, and each thread's lines keep their order.
TEST(TarvLogTest, LinesFromTwoThreadsStayWhole) {
  LogFile log;
  constexpr int kLines = 2000;
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto logging = [go](int index) {
    WaitForSingleObject(go, INFINITE);
    for (int i = 0; i < kLines; ++i) TarvLog().Get(logINFO, L"t.cpp", index, L"T::Run") << L"n" << i;
  };
  std::thread a(logging, 1), b(logging, 2);
  SetEvent(go);
  a.join();
  b.join();
  CloseHandle(go);

  static const std::wregex whole(
      L"^\t<tarvlog time=\"[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\" level=\"INFO   \" threadid=\"[0-9]+\" "
      L"filename=\"t\\.cpp\" linenumber=\"([12])\" function=\"T::Run\" message=\"n([0-9]+)\"/>$");
  const std::wstring text = log.Text();
  int next[3] = {0, 0, 0};
  int torn = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(start, end - start);
    start = end + 1;
    std::wsmatch m;
    if (!std::regex_match(line, m, whole)) {
      if (++torn == 1) ADD_FAILURE() << "torn line: " << Narrow(line);
      continue;
    }
    const int thread = std::stoi(m[1].str());
    EXPECT_EQ(std::stoi(m[2].str()), next[thread]) << "thread " << thread;
    next[thread] = std::stoi(m[2].str()) + 1;
  }
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(next[1], kLines);
  EXPECT_EQ(next[2], kLines);
}

TEST(TarvLogTest, FreshProcessCountsMillisecondsFromItsFirstStamp) {
  TempDir dir;
  const std::wstring out = dir.Path() + L"fresh.xml";
  ProbeResult r = RunProbe({L"log", out});
  ASSERT_TRUE(r.ok) << r.error;
  std::string bytes = ReadFileBytes(out);
  std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
  const size_t end = text.find(L'\n');
  ASSERT_NE(end, std::wstring::npos);
  std::wstring first, second;
  AfterTime(text.substr(0, end + 1), &first);
  AfterTime(text.substr(end + 1), &second);
  ASSERT_EQ(first.size(), 12u) << Narrow(text);
  EXPECT_EQ(first.substr(8), L".000");
  ASSERT_EQ(second.size(), 12u) << Narrow(text);
  // The probe took the tick count around both lines: the second suffix is
  // the elapsed time since the first stamp, modulo 1000.
  const long before1 = std::stol(r.values["tick0"]), after1 = std::stol(r.values["tick1"]);
  const long before2 = std::stol(r.values["tick2"]), after2 = std::stol(r.values["tick3"]);
  const long suffix = std::stol(Narrow(second.substr(9)));
  bool inRange = false;
  for (long elapsed = before2 - after1; elapsed <= after2 - before1; ++elapsed)
    inRange = inRange || elapsed % 1000 == suffix;
  EXPECT_TRUE(inRange) << Narrow(text);
}
