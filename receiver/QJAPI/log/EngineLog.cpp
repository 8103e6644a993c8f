#include "EngineLog.h"

#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace qj {

namespace {

constexpr wchar_t kFolder[] = L"\\TarvShrd\\Quenmark";
constexpr ULONGLONG kTrimAbove = 10000000;
constexpr DWORD kTrimTo = 1000000;
constexpr size_t kMaxLine = 1023;
constexpr size_t kMaxFormat = 764;
constexpr size_t kMaxText = 1018;

std::wstring TimeStamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t s[32];
  swprintf(s, 32, L"[%02d:%02d:%02d:%04d]: ", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  return s;
}

bool WriteAll(HANDLE file, const void* data, DWORD bytes) {
  DWORD done = 0;
  return WriteFile(file, data, bytes, &done, nullptr) && done == bytes;
}

}  // namespace

void CEngineLog::Shutdown() {
  if (CEngineLog* log = IfMade()) log->Close();
}

CEngineLog::CEngineLog() {
  InitializeCriticalSection(&lock_);
  Initialize();
}

std::wstring CEngineLog::Folder() const { return common_.empty() ? std::wstring() : common_ + kFolder; }

void CEngineLog::Initialize() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t common[MAX_PATH] = {};
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common))) common_ = common;
  if (!common_.empty()) {
    // Only below an existing "TarvShrd": without it there is no log.
    CreateDirectoryW(Folder().c_str(), nullptr);
    log_ = CreateFileW((Folder() + L"\\EngineLog.txt").c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (log_ == INVALID_HANDLE_VALUE) {
    OutputDebugStringW(L"Failure opening the EngineLog file\n");
    OutputDebugStringW(L"The Logging system had trouble initializing");
    return;
  }
  LARGE_INTEGER size = {};
  if (GetFileSizeEx(log_, &size) && static_cast<ULONGLONG>(size.QuadPart) > kTrimAbove) {
    std::vector<wchar_t> tail(kTrimTo / sizeof(wchar_t) + 1);
    DWORD bytes = kTrimTo;
    USHORT percent = 0;
    if (ReadTailLocked(tail.data(), &bytes, &percent)) {
      const std::wstring path = Folder() + L"\\EngineLog.txt";
      CloseHandle(log_);
      DeleteFileW(path.c_str());
      log_ = CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      if (log_ == INVALID_HANDLE_VALUE) return;
      // The tail without the terminator that took its last unit.
      WriteAll(log_, tail.data(), bytes >= sizeof(wchar_t) ? bytes - sizeof(wchar_t) : 0);
      WriteAll(log_, L"\r\n", 2 * sizeof(wchar_t));
    }
  }
  DWORD level = 0, type = 0, cb = sizeof level;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, L"LoggingLevel", RRF_RT_REG_DWORD, &type, &level, &cb) ==
      ERROR_SUCCESS) {
    verbose_ = (level & 4) != 0;
    trace_ = (level & 8) != 0;
  }
  if (!verbose_) return;
  const std::wstring debug = Folder() + L"\\__DEBUG_LOGS__";
  if (!CreateDirectoryW(debug.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return;
  wchar_t name[MAX_PATH + 80];
  swprintf(name, MAX_PATH + 80, L"%ls\\%ls_%d_%d_%d_Time_%d_%d_%d.csv", debug.c_str(), L"DFU_Engineering_Stats", now.wDay,
           now.wMonth, now.wYear, now.wHour, now.wMinute, now.wSecond);
  stats_ = CreateFileW(name, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (stats_ != INVALID_HANDLE_VALUE) {
    const std::wstring header =
        L"TEST NAME; DEVICE NAME; ATTEMPT; RESULT; EXEC TIME; PACKETS SENT; PACKET FAILURE; LINK LOSSES; RESTARTS; "
        L"COMMENTS;\r\n";
    WriteAll(stats_, header.data(), static_cast<DWORD>(header.size() * sizeof(wchar_t)));
  }
}

void CEngineLog::WriteRaw(const std::wstring& text) {
  WriteAll(log_, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

void CEngineLog::Write(int level, const wchar_t* text, size_t length) {
  if (log_ == INVALID_HANDLE_VALUE || !text) return;
  if ((level == kLogTrace && !trace_) || (level == kLogVerbose && !verbose_)) return;
  EnterCriticalSection(&lock_);
  if (log_ != INVALID_HANDLE_VALUE) {
    if (!dayHeader_) {
      dayHeader_ = true;
      SYSTEMTIME t;
      GetLocalTime(&t);
      wchar_t header[160];
      swprintf(header, 160,
               L"----------[%02d-%02d-%04d]------------------------- Quenmark API "
               L"------------------------------------",
               t.wMonth, t.wDay, t.wYear);
      WriteRaw(TimeStamp() + header + L"\r\n");
    }
    std::wstring line = TimeStamp() + std::wstring(text, wcsnlen(text, length));
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    WriteRaw(line + L"\r\n");
    OutputDebugStringW((line + L"\n").c_str());
  }
  LeaveCriticalSection(&lock_);
}

BOOL CEngineLog::ReadTail(wchar_t* buffer, DWORD* lengthBytes, USHORT* percent) {
  if (!buffer || !lengthBytes || !percent) return FALSE;
  EnterCriticalSection(&lock_);
  const BOOL ok = ReadTailLocked(buffer, lengthBytes, percent);
  LeaveCriticalSection(&lock_);
  return ok;
}

BOOL CEngineLog::ReadTailLocked(wchar_t* buffer, DWORD* lengthBytes, USHORT* percent) {
  if (!buffer || !lengthBytes || !percent) return FALSE;
  const DWORD wanted = *lengthBytes;
  memset(buffer, 0, wanted);
  if (log_ == INVALID_HANDLE_VALUE) return FALSE;
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(log_, &size) || size.QuadPart == 0) return FALSE;
  const bool cut = static_cast<ULONGLONG>(wanted) < static_cast<ULONGLONG>(size.QuadPart);
  OVERLAPPED at = {};
  const ULONGLONG from = cut ? static_cast<ULONGLONG>(size.QuadPart) - wanted : 0;
  at.Offset = static_cast<DWORD>(from);
  at.OffsetHigh = static_cast<DWORD>(from >> 32);
  DWORD got = 0;
  const DWORD toRead = cut ? wanted : static_cast<DWORD>(size.QuadPart);
  if (!ReadFile(log_, buffer, toRead, &got, &at) || got < 3) return FALSE;
  *lengthBytes = got;
  *percent = static_cast<USHORT>(100 - static_cast<ULONGLONG>(got) * 100 / static_cast<ULONGLONG>(size.QuadPart));
  const DWORD units = got / sizeof(wchar_t);
  if (cut)
    for (DWORD i = 0; i < units && buffer[i] != L'\r'; ++i) buffer[i] = L' ';
  if (units > 0) buffer[units - 1] = L'\0';
  return TRUE;
}

BOOL CEngineLog::WritePendingDfu(const wchar_t* text) {
  if (common_.empty()) return FALSE;
  const std::wstring path = Folder() + L"\\PendingDfu.txt";
  if (!text) {
    DeleteFileW(path.c_str());
    return TRUE;
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  WriteAll(file, text, static_cast<DWORD>(wcsnlen(text, 1024) * sizeof(wchar_t)));
  CloseHandle(file);
  return TRUE;
}

void CEngineLog::WriteStatistics(const wchar_t* row) {
  EnterCriticalSection(&lock_);
  if (stats_ != INVALID_HANDLE_VALUE && row) {
    const std::wstring line = std::wstring(row) + L"\r\n";
    WriteAll(stats_, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)));
  }
  LeaveCriticalSection(&lock_);
}

void CEngineLog::HexDump(const BYTE* bytes, size_t count, wchar_t* out, size_t outBytes) {
  const size_t units = outBytes / sizeof(wchar_t);
  if (!out || units == 0) return;
  std::wstring s = L"[";
  wchar_t item[8];
  for (size_t i = 0; i < count; ++i) {
    swprintf(item, 8, L" %02x ", bytes[i]);
    s += item;
  }
  s += L"]";
  if (s.size() >= units) s.resize(units - 1);
  memcpy(out, s.c_str(), (s.size() + 1) * sizeof(wchar_t));
}

void CEngineLog::Close() {
  EnterCriticalSection(&lock_);
  if (stats_ != INVALID_HANDLE_VALUE) CloseHandle(stats_);
  stats_ = INVALID_HANDLE_VALUE;
  if (log_ != INVALID_HANDLE_VALUE) {
    if (dayHeader_) WriteRaw(TimeStamp() + std::wstring(97, L'-') + L"\r\n");
    CloseHandle(log_);
  }
  log_ = INVALID_HANDLE_VALUE;
  LeaveCriticalSection(&lock_);
}

void LogLine(int level, const wchar_t* format, va_list args) {
  if (!format) return;
  if (wcsnlen(format, kMaxFormat) >= kMaxFormat) {
    OutputDebugStringW(
        L":: WARNING :: Cannot output the last log string. Null char missing before the max allowed size\n");
    return;
  }
  wchar_t text[kMaxText + 16];
  const int mark = swprintf(text, 16, L"<%04lu>", GetCurrentThreadId());
  const int n = vswprintf(text + mark, kMaxText + 1, format, args);
  // A text cut at the limit is written as far as it went.
  const size_t length = n < 0 ? wcsnlen(text, kMaxText + 16) : static_cast<size_t>(mark + n);
  CEngineLog::Get().Write(level, text, length);
}

#define QJ_LOG_FRONT(name, level)            \
  void name(const wchar_t* format, ...) {    \
    va_list args;                            \
    va_start(args, format);                  \
    LogLine(level, format, args);            \
    va_end(args);                            \
  }
QJ_LOG_FRONT(LogFatal, kLogFatal)
QJ_LOG_FRONT(LogInfo, kLogInfo)
QJ_LOG_FRONT(LogError, kLogError)
QJ_LOG_FRONT(LogVerbose, kLogVerbose)
QJ_LOG_FRONT(LogTrace, kLogTrace)
#undef QJ_LOG_FRONT

}  // namespace qj
