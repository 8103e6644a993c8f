// The engine log: one UTF-16 text file under the common application-data
// folder that every part of the library writes its trace into, the
// pending-update marker and the per-process statistics file.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <string>

#include "Singleton.h"

namespace qj {

// Levels of a line: 0 fatal to a thread, 1 information, 2 error (always
// written), 4 verbose and 8 protocol trace (written with "LoggingLevel"'s bits).
enum LogLevel { kLogFatal = 0, kLogInfo = 1, kLogError = 2, kLogVerbose = 4, kLogTrace = 8 };

// The machine-wide settings key of the library.
constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\TARVELLO\\QUENMARK";

class CEngineLog : public Singleton<CEngineLog> {
 public:
  // At unload: the closing line; the object stays usable, dropping lines.
  static void Shutdown();

  void Write(int level, const wchar_t* text, size_t length);
  BOOL ReadTail(wchar_t* buffer, DWORD* lengthBytes, USHORT* percent);
  BOOL WritePendingDfu(const wchar_t* text);
  void WriteStatistics(const wchar_t* row);
  static void HexDump(const BYTE* bytes, size_t count, wchar_t* out, size_t outBytes);
  // The dump of at most the first 16 bytes, for the command lines.
  static std::wstring Dump16(const BYTE* bytes, size_t count) {
    wchar_t text[16 * 5 + 8];
    HexDump(bytes, count > 16 ? 16 : count, text, sizeof text);
    return text;
  }
  bool IsOpen() const { return log_ != INVALID_HANDLE_VALUE; }

 private:
  friend class Singleton<CEngineLog>;
  CEngineLog();
  void Initialize();
  void Close();
  void WriteRaw(const std::wstring& text);
  BOOL ReadTailLocked(wchar_t* buffer, DWORD* lengthBytes, USHORT* percent);
  std::wstring Folder() const;

  HANDLE stats_ = INVALID_HANDLE_VALUE;
  HANDLE log_ = INVALID_HANDLE_VALUE;
  std::wstring common_;  // empty when the folder is unknown
  bool dayHeader_ = false;
  bool trace_ = false;
  bool verbose_ = false;
  CRITICAL_SECTION lock_;
};

// The front ends, one per level: a format and its arguments.
void LogFatal(const wchar_t* format, ...);
void LogInfo(const wchar_t* format, ...);
void LogError(const wchar_t* format, ...);
void LogVerbose(const wchar_t* format, ...);
void LogTrace(const wchar_t* format, ...);
void LogLine(int level, const wchar_t* format, va_list args);

}  // namespace qj
