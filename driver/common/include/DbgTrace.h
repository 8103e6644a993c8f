// Trace and log output of the driver layer. Each deliverable compiles this in
// and so has its own settings; all write to one log file and one live ring.
#pragma once

#include "QdTypes.h"
#include <cstdarg>

struct tDevice;

// Line masks used by the common library.
constexpr DWORD DBG_MASK_ERROR      = 0x8000000;
constexpr DWORD DBG_MASK_WARNING    = 0x4000000;
constexpr DWORD DBG_MASK_DEFAULT    = 0x20000000;
constexpr DWORD DBG_MASK_REMOVAL    = 0x4;
constexpr DWORD DBG_MASK_SUPPORT    = 0x10;     // windows, work items, enumeration, settings
constexpr DWORD DBG_MASK_LIST       = 0x100;
constexpr DWORD DBG_MASK_FIFO       = 0x200;
constexpr DWORD DBG_MASK_TIMED_API  = 0x400;
constexpr DWORD DBG_MASK_LOCK       = 0x1000;
constexpr DWORD DBG_MASK_BATTERY    = 0x2000;
constexpr DWORD DBG_MASK_INI        = 0x20000;

constexpr DWORD DBG_DEFAULT_LEVEL   = 0xFFFDECFF;

// A formatted line, line feed and terminator included.
constexpr size_t DBG_LINE_SIZE      = 512;

// Output flags ("DebugFlags").
constexpr DWORD DBG_OUT_LOG_FILE    = 0x2;   // every line to the log file
constexpr DWORD DBG_OUT_LOG_APPEND  = 0x4;   // never start a new log file
constexpr DWORD DBG_OUT_LOG_MOVE    = 0x8;   // move an old log aside first

// Live-trace flag word ("TsZeph").
constexpr DWORD TS_FLAG_DEBUG_ERROR    = 0x1;
constexpr DWORD TS_FLAG_DEBUG_WARNING  = 0x2;
constexpr DWORD TS_FLAG_DEBUG_OTHER    = 0x4;
constexpr DWORD TS_FLAG_LAUNCH_ERROR   = 0x10;
constexpr DWORD TS_FLAG_LAUNCH_WARNING = 0x20;
constexpr DWORD TS_FLAG_RING_ERROR     = 0x100;
constexpr DWORD TS_FLAG_RING_WARNING   = 0x200;
constexpr DWORD TS_FLAG_RING_OTHER     = 0x400;
constexpr DWORD TS_DEFAULT_FLAGS       = 0x710;

// Per-thread trace slot. Threads find their own identifier and claim the
// least recently used slot by compare-and-exchange, so no lock is needed.
constexpr ULONG DBG_THREAD_SLOTS = 10;
struct tDbgThreadSlot {
  volatile LONG lThreadId;              // 0 when free
  const char* volatile pszFunctionName; // static text, or none
  volatile LONG lBusy;                  // > 0 while on the live-trace path
  volatile LONG lStamp;                 // use counter at the last use
};

// Call sites test these before anything is formatted.
extern BOOL g_bDbgTraces;    // flag word AND 0x444
extern BOOL g_bDbgWarnings;  // flag word AND 0x222

// Set-up at process attach. Running it again starts the module's settings
// afresh: the registry is read again, an open log file is closed (the next
// line opens it under the new settings) and "TsZeph" is read again with the
// next line on the live path.
void DbgInitialize(const char* moduleTag, DWORD moduleTraceMask);
void DbgInitializeLocal(const char* moduleTag);
void DbgUninitialize();

// The shared global memory keeps the recorded level and module trace mask.
// Called with the two shared words once the memory is mapped (writes this
// module's values into them), and with nullptrs before unmapping (takes the
// shared values back into the module).
void DbgSetSharedTraceWords(DWORD* pdwDebugLevel, DWORD* pdwDebugModuleFlag);

// The slot of a thread; with `claim` the least recently used slot is taken
// over when the thread has none. nullptr when it has none and `claim` is clear.
tDbgThreadSlot* DbgGetThreadSlot(DWORD threadId, BOOL claim);

int  DbgSetFunctionName(const char* name);
int  DbgPrint(DWORD mask, const char* format, ...) __attribute__((format(printf, 2, 3)));
int  DbgPrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));
int  DbgPrintWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
int  DbgPrintTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
int  DbgVPrint(DWORD mask, const char* format, va_list args);
int  DbgPrintData(const char* name, const void* bytes, ULONG size);
const char* DbgDeviceName(const tDevice* pDevice);
// The low 32 bits of a position, DUID, handle or address, for "%08X" fields.
inline unsigned DbgLo32(ULONGLONG value) { return static_cast<unsigned>(value); }
inline unsigned DbgLo32(const void* p) { return static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(p)); }
DWORD DbgSetFlags(DWORD value, DWORD mask);
void DbgClearFlags();
void DbgWriteLogFile(const char* line);
// The wait for the log file's mutex (1 s), for tests; returns the one before.
DWORD DbgSetLogMutexWait(DWORD waitMs);
void* DbgHeapAlloc(SIZE_T bytes, HANDLE heap);
BOOL DbgHeapFree(void* block, HANDLE heap);

// Soft assertion: an error line, never a stop.
void DbgAssertFailed(const char* function, const char* file, int line, const char* expression);

// Live trace ("Local\TarvTraceScope").
BOOL TsInitializeClient();
BOOL TsInitializeServer();
BOOL TsShutdownServer();
BOOL TsGetCounters(DWORD* pDisabled, DWORD* pViewerCounter, DWORD* pDropped);
BOOL TsCreateEvent(const char* name);
BOOL TsCloseEvent();
BOOL TsClientSavePid();
BOOL TsOpenSharedMemory(const char* name);
BOOL TsLaunchViewer(const char* name);
BOOL TsWriteTrace(DWORD mask, const char* line);

// Trace statements are one condition each, so nothing is formatted when off.
#define QD_TRACE(...) \
  ((void)(g_bDbgTraces && DbgSetFunctionName(__func__) && DbgPrintTrace(__VA_ARGS__)))
#define QD_WARN(...) \
  ((void)(g_bDbgWarnings && DbgSetFunctionName(__func__) && DbgPrintWarning(__VA_ARGS__)))
#define QD_ERROR(...) \
  ((void)(DbgSetFunctionName(__func__) && DbgPrintError(__VA_ARGS__)))
#define QD_TRACE_MASK(mask, ...) \
  ((void)(DbgSetFunctionName(__func__) && DbgPrint((mask), __VA_ARGS__)))
// A stand-in for a unit that is not in this build says so, once per call
// site and process, naming what it stands for.
#define QD_STAND_IN(what)                                                              \
  do {                                                                                 \
    static volatile LONG s_lStandInWarned = 0;                                         \
    if (InterlockedExchange(&s_lStandInWarned, 1) == 0)                                \
      QD_WARN("%s - Stand-in for %s: nothing is done.\n", __func__, what);           \
  } while (0)
#define QD_ASSERT(cond) \
  ((void)((cond) || (DbgAssertFailed(__func__, __FILE__, __LINE__, #cond), 0)))
