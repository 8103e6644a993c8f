#include "TarvLog.h"

#include <windows.h>

#include <iomanip>

namespace {

// Attribute values are written between double quotes: the three characters
// that would end the value or start markup are written as entities.
std::wstring EscapeXml(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'"': out += L"&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Time of day, then the milliseconds since the process's first stamp
// (modulo 1000).
std::wstring NowTime() {
  static const DWORD firstTick = GetTickCount();
  wchar_t clock[64];
  if (GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, L"HH':'mm':'ss", clock, 64) == 0)
    return L"Error in NowTime()";
  const long millis = static_cast<long>((GetTickCount() - firstTick) % 1000);
  std::wostringstream s;
  s << clock << L'.' << std::setw(3) << std::setfill(L'0') << millis;
  return s.str();
}

// Held while a line is written, to the debugger and to the stream, and
// while the stream is replaced: a stream taken away is then no longer
// written to. Re-entrant, since a handler of the debugger output's
// exception may log; never destroyed, since threads may log at exit.
CRITICAL_SECTION& OutputLock() {
  static CRITICAL_SECTION* const lock = [] {
    auto* section = new CRITICAL_SECTION;
    InitializeCriticalSection(section);
    return section;
  }();
  return *lock;
}

class OutputHeld {
 public:
  OutputHeld() { EnterCriticalSection(&OutputLock()); }
  ~OutputHeld() { LeaveCriticalSection(&OutputLock()); }
  OutputHeld(const OutputHeld&) = delete;
  OutputHeld& operator=(const OutputHeld&) = delete;
};

}  // namespace

FILE*& OutputToFILE::Stream() {
  static FILE* stream = stderr;
  return stream;
}

bool& OutputToFILE::OutputDebugStrings() {
  static bool flag = false;
  return flag;
}

bool OutputToFILE::Replace(FILE* from, FILE* to) {
  OutputHeld held;
  if (Stream() != from) return false;
  Stream() = to;
  return true;
}

void OutputToFILE::Output(const std::wstring& text) {
  // One write per line: the runtime locks the stream for the length of a
  // call, so a line and its closing written apart could be split by another
  // thread's line.
  const std::wstring line = text + L"\"/>\n";
  OutputHeld held;
  if (OutputDebugStrings()) OutputDebugStringW(text.c_str());
  FILE* stream = Stream();
  if (!stream) return;
  fputws(line.c_str(), stream);
  fflush(stream);
}

TarvLog::TarvLog() = default;

TarvLog::~TarvLog() {
  std::wstring line = os.str();
  if (line.size() > headLength_) line = line.substr(0, headLength_) + EscapeXml(line.substr(headLength_));
  OutputToFILE::Output(line);
}

std::wostringstream& TarvLog::Get(TarvLogLevel level, const std::wstring& file, int line,
                                  const std::wstring& function) {
  os << L"\t<tarvlog ";
  os << L"time=\"" << NowTime() << L"\" ";
  os << L"level=\"" << ToString(level) << L"\" ";
  os << L"threadid=\"" << static_cast<unsigned long>(GetCurrentThreadId()) << L"\" ";
  os << L"filename=\"" << EscapeXml(file) << L"\" ";
  os << L"linenumber=\"" << line << L"\" ";
  os << L"function=\"" << EscapeXml(function) << L"\" ";
  os << L"message=\"";
  if (level > logDEBUG) os << std::wstring(static_cast<size_t>(level - logDEBUG), L'\t');
  headLength_ = os.str().size();
  return os;
}

TarvLogLevel TarvLog::ReportingLevel() { return logDEBUG4; }

std::wstring TarvLog::ToString(TarvLogLevel level) {
  static const wchar_t* const texts[] = {L"ERROR  ", L"WARNING", L"INFO   ", L"DEBUG  ",
                                         L"DEBUG1 ", L"DEBUG2 ", L"DEBUG3 ", L"DEBUG4 "};
  return (level >= logERROR && level <= logDEBUG4) ? texts[level] : L"";
}

TarvLogLevel TarvLog::FromString(const std::wstring& name) {
  static const struct { const wchar_t* name; TarvLogLevel level; } names[] = {
      {L"DEBUG4", logDEBUG4}, {L"DEBUG3", logDEBUG3}, {L"DEBUG2", logDEBUG2},
      {L"DEBUG1", logDEBUG1}, {L"DEBUG", logDEBUG},   {L"INFO", logINFO},
      {L"WARNING", logWARNING}, {L"ERROR", logERROR}};
  for (const auto& n : names)
    if (name == n.name) return n.level;
  TarvLog().Get(logWARNING, TARVLOG_WIDEN(__FILE__), 59, L"TarvLog::FromString")
      << L"Unknown logging level '" << name << L"'. Using INFO level as default.";
  return logINFO;
}
