// XML log lines of the newer line: one "<tarvlog .../>" element per entry,
// written to a process-wide stream that the host installs.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

#include "OrnUtilApi.h"

enum TarvLogLevel {
  logERROR = 0,
  logWARNING = 1,
  logINFO = 2,
  logDEBUG = 3,
  logDEBUG1 = 4,
  logDEBUG2 = 5,
  logDEBUG3 = 6,
  logDEBUG4 = 7,
};

class ORNUTIL_API OutputToFILE {
 public:
  // The output stream; standard error until the host sets its own, null
  // switches file output off.
  static FILE*& Stream();
  // Puts `to` in place of the stream when `from` is the one installed, once
  // no line is being written: a stream taken away so is the caller's to
  // close. False when another stream was installed.
  static bool Replace(FILE* from, FILE* to);
  // When set, every line also goes to the debugger output.
  static bool& OutputDebugStrings();
  static void Output(const std::wstring& text);
};

class ORNUTIL_API TarvLog {
 public:
  TarvLog();
  virtual ~TarvLog();
  TarvLog(const TarvLog&) = delete;
  TarvLog& operator=(const TarvLog&) = delete;

  // Writes the head of the line; the caller streams the message into the
  // returned stream.
  std::wostringstream& Get(TarvLogLevel level, const std::wstring& file, int line,
                           const std::wstring& function);

  static TarvLogLevel ReportingLevel();
  static std::wstring ToString(TarvLogLevel level);
  static TarvLogLevel FromString(const std::wstring& name);

 protected:
  std::wostringstream os;

 private:
  // Length of the head: the caller's message starts there and is escaped
  // when the line is emitted.
  std::wstring::size_type headLength_ = 0;
};

// The logging sites' convention: the line is built only when its level is
// reported and a stream is installed.
#define TARVLOG_WIDEN2(x) L##x
#define TARVLOG_WIDEN(x) TARVLOG_WIDEN2(x)
#define TARVLOG(level, function)                                                   \
  if ((level) > TarvLog::ReportingLevel() || !OutputToFILE::Stream()) {           \
  } else                                                                           \
    TarvLog().Get((level), TARVLOG_WIDEN(__FILE__), __LINE__, (function))
