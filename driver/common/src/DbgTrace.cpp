// Trace settings, per-thread slots, line formatting and the log file shared by
// every driver-layer process. The live-trace ring is in TraceScope.cpp.
#include "DbgTrace.h"

#include <cstdio>
#include <cstring>

#include "DbgTraceInternal.h"

BOOL g_bDbgTraces   = TRUE;
BOOL g_bDbgWarnings = TRUE;

namespace {

constexpr wchar_t kLogMutexName[]      = L"ZEPH_LogFileMutex";
constexpr wchar_t kDefaultLogFile[]    = L"trace.txt";
constexpr DWORD   kDefaultOutputFlags  = 0x1;
constexpr DWORD   kLogMutexWaitMs      = 1000;
DWORD g_dwDbgLogMutexWaitMs = kLogMutexWaitMs;

// Settings of this module.
const char* g_pszDbgModuleTag  = "MODULE";
DWORD g_dwDbgLevel             = DBG_DEFAULT_LEVEL;   // the filter
DWORD g_dwDbgFlags             = kDefaultOutputFlags;
wchar_t g_szDbgLogFile[MAX_PATH] = L"trace.txt";

// Recorded level and module trace mask: in the shared global memory once it is
// mapped, in these variables before and after.
DWORD g_dwDbgRecordedLevel     = DBG_DEFAULT_LEVEL;
DWORD g_dwDbgModuleFlag        = DBG_MASK_DEFAULT;
volatile DWORD* g_pdwSharedLevel      = nullptr;
volatile DWORD* g_pdwSharedModuleFlag = nullptr;

// Thread slots.
tDbgThreadSlot g_DbgThreadSlots[DBG_THREAD_SLOTS];
volatile LONG g_lDbgSlotCounter = 0;

// Log file. Writers hold the lock shared; opening and closing hold it
// exclusively, so a re-initialisation never pulls the handle from under a
// writer of another thread.
SRWLOCK g_DbgLogLock     = SRWLOCK_INIT;
HANDLE g_hDbgLogFile     = INVALID_HANDLE_VALUE;
HANDLE g_hDbgLogMutex    = nullptr;
volatile BOOL g_bDbgUseLogMutex = TRUE;

DWORD DbgRecordedLevel() {
  return g_pdwSharedLevel ? *g_pdwSharedLevel : g_dwDbgRecordedLevel;
}

// Error and warning lines are those of exactly that mask; every other mask is
// an "other" line for routing.
enum class LineKind { Error, Warning, Other };

LineKind DbgLineKind(DWORD mask) {
  if (mask == DBG_MASK_ERROR) return LineKind::Error;
  if (mask == DBG_MASK_WARNING) return LineKind::Warning;
  return LineKind::Other;
}

BOOL DbgWriteAll(HANDLE file, const char* data, DWORD size) {
  DWORD written = 0;
  return WriteFile(file, data, size, &written, nullptr) && written == size;
}

void DbgCloseLogLocked() {
  if (g_hDbgLogFile != INVALID_HANDLE_VALUE) CloseHandle(g_hDbgLogFile);
  g_hDbgLogFile = INVALID_HANDLE_VALUE;
  if (g_hDbgLogMutex) CloseHandle(g_hDbgLogMutex);
  g_hDbgLogMutex = nullptr;
  g_bDbgUseLogMutex = TRUE;
}

// Moves an old log aside under "<full name>-MM-DD-YYYY-HH-MM-SS.txt". FALSE
// when a file is there and could not be moved.
BOOL DbgMoveLogAside() {
  wchar_t full[MAX_PATH];
  DWORD n = GetFullPathNameW(g_szDbgLogFile, MAX_PATH, full, nullptr);
  // Without a dated name the old file may be replaced only when there is none.
  if (n == 0 || n >= MAX_PATH) return GetFileAttributesW(g_szDbgLogFile) == INVALID_FILE_ATTRIBUTES;
  SYSTEMTIME st;
  GetLocalTime(&st);
  wchar_t moved[MAX_PATH + 32];
  swprintf(moved, MAX_PATH + 32, L"%ls-%02d-%02d-%04d-%02d-%02d-%02d.txt", full, st.wMonth, st.wDay,
           st.wYear, st.wHour, st.wMinute, st.wSecond);
  if (MoveFileExW(full, moved, MOVEFILE_REPLACE_EXISTING)) return TRUE;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void DbgWriteLogHeader(HANDLE file) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  char header[192];
  int n = snprintf(header, sizeof header,
                   "\r\nLogFile started on %02d/%02d/%04d at %02d:%02d:%02d - g_dwDebugFlags:0x%X - "
                   "g_dwDebugLevel:%X\r\n\r\n",
                   st.wMonth, st.wDay, st.wYear, st.wHour, st.wMinute, st.wSecond,
                   (unsigned)g_dwDbgFlags, (unsigned)DbgRecordedLevel());
  if (n > 0) DbgWriteAll(file, header, (DWORD)n);
}

// Opens the log file; the caller holds the log lock exclusively. The process
// that creates the mutex is the first user and starts a new file unless
// output flag 4 says to append.
void DbgOpenLogLocked() {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, kLogMutexName);
  BOOL firstUser = mutex && GetLastError() != ERROR_ALREADY_EXISTS;
  BOOL owned = firstUser;
  if (mutex && !firstUser) {
    // An existing mutex is not taken by the create call: wait for it so that
    // the open does not race another process's new file.
    DWORD wait = WaitForSingleObject(mutex, g_dwDbgLogMutexWaitMs);
    owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  }

  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  BOOL headerWanted = FALSE;
  if (firstUser && !(g_dwDbgFlags & DBG_OUT_LOG_APPEND)) {
    headerWanted = TRUE;
    // When the old log could not be moved aside, keep its lines and start the
    // new log after them rather than truncating what was asked to be kept.
    BOOL truncate = !(g_dwDbgFlags & DBG_OUT_LOG_MOVE) || DbgMoveLogAside();
    if (truncate) {
      HANDLE fresh = CreateFileW(g_szDbgLogFile, GENERIC_WRITE, share, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
      if (fresh != INVALID_HANDLE_VALUE) CloseHandle(fresh);
    }
  }

  // Append-only access: every write lands at the current end of the file,
  // whichever process wrote last.
  HANDLE file = CreateFileW(g_szDbgLogFile, FILE_APPEND_DATA | SYNCHRONIZE, share, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE && headerWanted) DbgWriteLogHeader(file);
  if (owned) ReleaseMutex(mutex);

  if (file == INVALID_HANDLE_VALUE) {
    // Nothing was started; the next line tries again from the beginning.
    if (mutex) CloseHandle(mutex);
    return;
  }
  g_hDbgLogFile = file;
  g_hDbgLogMutex = mutex;
}

// File part of a source path without folders and extension, as ".\Name".
void DbgSourceName(const char* file, char* out, size_t size) {
  const char* base = file ? file : "";
  for (const char* p = base; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  const char* dot = strrchr(base, '.');
  int len = dot ? (int)(dot - base) : (int)strlen(base);
  snprintf(out, size, ".\\%.*s", len, base);
}

}  // namespace

// ---------------------------------------------------------------------------
// Registry.

BOOL DbgRegReadDword(HKEY root, const wchar_t* subKey, const wchar_t* valueName, DWORD* pValue) {
  HKEY key;
  if (RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return FALSE;
  DWORD type = 0, value = 0, size = sizeof value;
  LONG r = RegQueryValueExW(key, valueName, nullptr, &type, (BYTE*)&value, &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return FALSE;
  *pValue = value;
  return TRUE;
}

BOOL DbgRegReadString(HKEY root, const wchar_t* subKey, const wchar_t* valueName, wchar_t* buffer,
                      DWORD chars) {
  HKEY key;
  if (RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return FALSE;
  wchar_t value[MAX_PATH + 1];
  DWORD type = 0, size = sizeof value - sizeof(wchar_t);
  LONG r = RegQueryValueExW(key, valueName, nullptr, &type, (BYTE*)value, &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_SZ) return FALSE;
  // Registry strings need not be terminated.
  value[size / sizeof(wchar_t)] = L'\0';
  size_t len = wcslen(value);
  if (len == 0 || len >= chars) return FALSE;
  memcpy(buffer, value, (len + 1) * sizeof(wchar_t));
  return TRUE;
}

// ---------------------------------------------------------------------------
// Set-up.

void DbgInitialize(const char* moduleTag, DWORD moduleTraceMask) {
  g_pszDbgModuleTag = moduleTag ? moduleTag : "MODULE";
  DWORD level = DBG_DEFAULT_LEVEL;
  DbgRegReadDword(HKEY_LOCAL_MACHINE, DBG_REG_KEY, L"DebugLevel", &level);
  if (g_pdwSharedLevel) {
    *g_pdwSharedModuleFlag = moduleTraceMask;
    *g_pdwSharedLevel = level;
  } else {
    g_dwDbgModuleFlag = moduleTraceMask;
    g_dwDbgRecordedLevel = level;
  }
  DbgInitializeLocal(g_pszDbgModuleTag);
}

void DbgInitializeLocal(const char* moduleTag) {
  if (moduleTag) g_pszDbgModuleTag = moduleTag;

  AcquireSRWLockExclusive(&g_DbgLogLock);
  DbgCloseLogLocked();
  g_dwDbgLevel = DBG_DEFAULT_LEVEL;
  g_dwDbgFlags = kDefaultOutputFlags;
  wcscpy(g_szDbgLogFile, kDefaultLogFile);
  DbgRegReadDword(HKEY_LOCAL_MACHINE, DBG_REG_KEY, L"DebugLevel", &g_dwDbgLevel);
  DbgRegReadDword(HKEY_LOCAL_MACHINE, DBG_REG_KEY, L"DebugFlags", &g_dwDbgFlags);
  DbgRegReadString(HKEY_LOCAL_MACHINE, DBG_REG_KEY, L"DebugLogFile", g_szDbgLogFile, MAX_PATH);
  ReleaseSRWLockExclusive(&g_DbgLogLock);

  TsResetClientSettings();
}

void DbgUninitialize() { TsCloseEvent(); }

void DbgSetSharedTraceWords(DWORD* pdwDebugLevel, DWORD* pdwDebugModuleFlag) {
  if (pdwDebugLevel && pdwDebugModuleFlag) {
    DWORD level = DbgRecordedLevel();
    DWORD moduleFlag = g_pdwSharedModuleFlag ? *g_pdwSharedModuleFlag : g_dwDbgModuleFlag;
    *pdwDebugLevel = level;
    *pdwDebugModuleFlag = moduleFlag;
    g_pdwSharedLevel = pdwDebugLevel;
    g_pdwSharedModuleFlag = pdwDebugModuleFlag;
    return;
  }
  if (g_pdwSharedLevel) {
    g_dwDbgRecordedLevel = *g_pdwSharedLevel;
    g_dwDbgModuleFlag = *g_pdwSharedModuleFlag;
  }
  g_pdwSharedLevel = nullptr;
  g_pdwSharedModuleFlag = nullptr;
}

DWORD DbgSetFlags(DWORD value, DWORD mask) {
  DWORD old = g_dwTsFlags;
  g_dwTsFlags = (old & ~mask) | (value & mask);
  return old;
}

void DbgClearFlags() { g_dwTsFlags = 0; }

// ---------------------------------------------------------------------------
// Thread slots.

tDbgThreadSlot* DbgGetThreadSlot(DWORD threadId, BOOL claim) {
  LONG stamp = InterlockedIncrement(&g_lDbgSlotCounter);
  for (tDbgThreadSlot& slot : g_DbgThreadSlots) {
    if ((DWORD)slot.lThreadId == threadId) {
      slot.lStamp = stamp;
      return &slot;
    }
  }
  if (!claim) return nullptr;

  for (;;) {
    tDbgThreadSlot* oldest = &g_DbgThreadSlots[0];
    for (tDbgThreadSlot& slot : g_DbgThreadSlots)
      if ((ULONG)slot.lStamp < (ULONG)oldest->lStamp) oldest = &slot;
    LONG seen = oldest->lThreadId;
    if (InterlockedCompareExchange(&oldest->lThreadId, (LONG)threadId, seen) == seen) {
      oldest->lStamp = stamp;
      oldest->pszFunctionName = nullptr;
      oldest->lBusy = 0;
      return oldest;
    }
  }
}

int DbgSetFunctionName(const char* name) {
  DbgGetThreadSlot(GetCurrentThreadId(), TRUE)->pszFunctionName = name;
  return 1;
}

// ---------------------------------------------------------------------------
// Lines.

int DbgVPrint(DWORD mask, const char* format, va_list args) {
  if (!(mask & g_dwDbgLevel)) return 1;

  DWORD threadId = GetCurrentThreadId();
  tDbgThreadSlot* slot = DbgGetThreadSlot(threadId, TRUE);
  const char* mark = (mask & DBG_MASK_ERROR) ? "<error> " : (mask & DBG_MASK_WARNING) ? "<warning> " : "";

  char text[DBG_LINE_SIZE];
  if (vsnprintf(text, sizeof text, format ? format : "", args) < 0) text[0] = '\0';

  // The name goes in front unless the text already starts with it (entry and
  // exit lines, assertions and the exported functions' timed lines do).
  const char* name = slot->pszFunctionName;
  char line[DBG_LINE_SIZE];
  const size_t room = DBG_LINE_SIZE - 2;  // a line feed and the terminator stay free
  int prefix;
  if (name && *name && strncmp(text, name, strlen(name)) != 0)
    prefix = snprintf(line, room + 1, "%s <%04d> %s%s - ", g_pszDbgModuleTag, (int)threadId, mark, name);
  else
    prefix = snprintf(line, room + 1, "%s <%04d> %s", g_pszDbgModuleTag, (int)threadId, mark);
  size_t len = prefix < 0 ? 0 : ((size_t)prefix > room ? room : (size_t)prefix);
  size_t textLen = strlen(text);
  if (textLen > room - len) textLen = room - len;
  memcpy(line + len, text, textLen);
  len += textLen;
  if (len == 0 || line[len - 1] != '\n') line[len++] = '\n';
  line[len] = '\0';

  LineKind kind = DbgLineKind(mask);
  DWORD flags = g_dwTsFlags;
  if ((kind == LineKind::Error && (flags & TS_FLAG_DEBUG_ERROR)) ||
      (kind == LineKind::Warning && (flags & TS_FLAG_DEBUG_WARNING)) ||
      (kind == LineKind::Other && (flags & TS_FLAG_DEBUG_OTHER)))
    OutputDebugStringA(line);

  // Lines traced by the live-trace functions themselves stop here, so that
  // they never re-enter the ring on this thread.
  if (InterlockedCompareExchange(&slot->lBusy, 1, 0) == 0) {
    TsInitializeClient();
    if (TsIsMapped()) {
      flags = g_dwTsFlags;  // the first line has just read "TsZeph"
      if ((kind == LineKind::Error && (flags & TS_FLAG_LAUNCH_ERROR)) ||
          (kind == LineKind::Warning && (flags & TS_FLAG_LAUNCH_WARNING)))
        TsInitializeServer();
      if ((kind == LineKind::Error && (flags & TS_FLAG_RING_ERROR)) ||
          (kind == LineKind::Warning && (flags & TS_FLAG_RING_WARNING)) ||
          (kind == LineKind::Other && (flags & TS_FLAG_RING_OTHER)))
        TsWriteTrace(mask, line);
    }
    // The slot may have been taken over meanwhile (more than ten threads):
    // lower only what is still raised.
    LONG busy = slot->lBusy;
    while (busy > 0) {
      LONG seen = InterlockedCompareExchange(&slot->lBusy, busy - 1, busy);
      if (seen == busy) break;
      busy = seen;
    }
  }

  if (g_dwDbgFlags & DBG_OUT_LOG_FILE) DbgWriteLogFile(line);
  return 1;
}

int DbgPrint(DWORD mask, const char* format, ...) {
  va_list args;
  va_start(args, format);
  DbgVPrint(mask, format, args);
  va_end(args);
  return 1;
}

int DbgPrintError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  DbgVPrint(DBG_MASK_ERROR, format, args);
  va_end(args);
  return 1;
}

int DbgPrintWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  DbgVPrint(DBG_MASK_WARNING, format, args);
  va_end(args);
  return 1;
}

int DbgPrintTrace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  DbgVPrint(DBG_MASK_DEFAULT, format, args);
  va_end(args);
  return 1;
}

int DbgPrintData(const char* name, const void* bytes, ULONG size) {
  if (!(g_dwDbgLevel & DBG_MASK_DEFAULT)) return 1;
  if (size == 0 || !bytes) {
    DbgPrint(DBG_MASK_DEFAULT, "%s data size 0\n", name);
    return 1;
  }
  constexpr ULONG kPerLine = 20;
  const BYTE* data = static_cast<const BYTE*>(bytes);
  for (ULONG offset = 0; offset < size; offset += kPerLine) {
    char hex[kPerLine * 3 + 1];
    ULONG count = size - offset < kPerLine ? size - offset : kPerLine;
    for (ULONG i = 0; i < count; ++i) snprintf(hex + i * 3, 4, " %02x", data[offset + i]);
    hex[count * 3] = '\0';
    if (offset == 0)
      DbgPrint(DBG_MASK_DEFAULT, "%s data size %3d is %s\n", name, (int)size, hex);
    else
      DbgPrint(DBG_MASK_DEFAULT, "%s data (cont)      %s\n", name, hex);
  }
  return 1;
}

void DbgAssertFailed(const char* function, const char* file, int line, const char* expression) {
  char source[MAX_PATH];
  DbgSourceName(file, source, sizeof source);
  DbgSetFunctionName(function);
  DbgPrintError("%s - %s line %d: assert %s\n", function, source, line, expression);
}

// ---------------------------------------------------------------------------
// Log file.

DWORD DbgSetLogMutexWait(DWORD waitMs) {
  const DWORD before = g_dwDbgLogMutexWaitMs;
  g_dwDbgLogMutexWaitMs = waitMs;
  return before;
}

void DbgWriteLogFile(const char* line) {
  if (!line) return;
  AcquireSRWLockShared(&g_DbgLogLock);
  if (g_hDbgLogFile == INVALID_HANDLE_VALUE) {
    ReleaseSRWLockShared(&g_DbgLogLock);
    AcquireSRWLockExclusive(&g_DbgLogLock);
    if (g_hDbgLogFile == INVALID_HANDLE_VALUE) DbgOpenLogLocked();
    ReleaseSRWLockExclusive(&g_DbgLogLock);
    AcquireSRWLockShared(&g_DbgLogLock);
  }
  if (g_hDbgLogFile == INVALID_HANDLE_VALUE) {
    ReleaseSRWLockShared(&g_DbgLogLock);
    return;
  }

  SYSTEMTIME st;
  GetLocalTime(&st);
  char out[DBG_LINE_SIZE + 48];
  int prefix = snprintf(out, sizeof out, "%02d:%02d:%02d.%03d [%d] ", st.wHour, st.wMinute, st.wSecond,
                        st.wMilliseconds, (int)GetCurrentProcessId());
  size_t len = prefix < 0 ? 0 : (size_t)prefix;
  size_t lineLen = strlen(line);
  BOOL lineFeed = lineLen > 0 && line[lineLen - 1] == '\n';
  if (lineFeed) --lineLen;
  if (lineLen > sizeof out - len - 3) lineLen = sizeof out - len - 3;
  memcpy(out + len, line, lineLen);
  len += lineLen;
  if (lineFeed) {
    out[len++] = '\r';
    out[len++] = '\n';
  }

  BOOL owned = FALSE;
  if (g_bDbgUseLogMutex && g_hDbgLogMutex) {
    DWORD wait = WaitForSingleObject(g_hDbgLogMutex, g_dwDbgLogMutexWaitMs);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED)
      owned = TRUE;
    else
      g_bDbgUseLogMutex = FALSE;  // a stuck holder must not slow every later line
  }
  DbgWriteAll(g_hDbgLogFile, out, (DWORD)len);
  if (owned) ReleaseMutex(g_hDbgLogMutex);
  ReleaseSRWLockShared(&g_DbgLogLock);
}

// ---------------------------------------------------------------------------
// Heap functions with validation.

void* DbgHeapAlloc(SIZE_T bytes, HANDLE heap) {
  if (!HeapValidate(heap, 0, nullptr) && IsDebuggerPresent()) DebugBreak();
  void* block = HeapAlloc(heap, HEAP_GENERATE_EXCEPTIONS, bytes);
  if (block && !HeapValidate(heap, 0, block) && IsDebuggerPresent()) DebugBreak();
  return block;
}

BOOL DbgHeapFree(void* block, HANDLE heap) {
  if (!block) return FALSE;
  if (!HeapValidate(heap, 0, block) && IsDebuggerPresent()) DebugBreak();
  BOOL freed = HeapFree(heap, 0, block);
  if (!HeapValidate(heap, 0, nullptr) && IsDebuggerPresent()) DebugBreak();
  return freed;
}
