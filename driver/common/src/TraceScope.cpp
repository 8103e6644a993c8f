// Live trace: a ring of lines in the named memory "Local\TarvTraceScope" that
// any number of writers in any number of processes fill without a lock, and
// that the outside viewer program "TarvTscp.exe" reads.
//
// A writer signals the ring's event only while somebody may wait for it: a
// reader of ours that found nothing new raises the waiting count, looks at
// the ring once more and only then waits; a writer makes its line visible
// first and reads the count after it. One of the two always sees the other
// (both orders go through full barriers), so no line is missed. The viewer
// program knows nothing of the count: while its present word is set, every
// line signals. A system whose live trace nobody reads pays no server
// request per line.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "DbgTrace.h"
#include "DbgTraceInternal.h"

#include <sddl.h>  // after windows.h

namespace {

constexpr DWORD kTsMappingSize = 0x1A000;
constexpr LONG  kTsRingSize    = 102400;
constexpr LONG  kTsUsedSize    = 102504;
constexpr ULONG kTsPidSlots    = 10;
constexpr ULONG kTsMaxText     = 250;   // text bytes of an entry, terminator included
constexpr ULONG kTsEntryHeader = 18;    // length, kind, pid, sequence, counter
constexpr ULONG kTsEntryExtra  = kTsEntryHeader + 1;  // and the guard byte
constexpr int   kTsSlowAttempt    = 12;  // from here on each attempt yields first
constexpr int   kTsDisableAttempt = 57;  // this attempt gives up for everybody
constexpr DWORD kTsBusyEntrySleepMs = 30;
constexpr DWORD kTsLaunchSleepMs    = 10;
constexpr wchar_t kTsViewerProgram[] = L"TarvTscp.exe";

// Layout shared with the viewer program and every other writer.
struct tTsSharedMemory {
  volatile LONG lSize;             // kTsUsedSize, written by the creator
  volatile LONG lLaunchClaimed;    // 0 -> 1 by the process that starts the viewer
  volatile LONG lViewerPresent;    // written by the viewer
  volatile LONG alProcessId[kTsPidSlots];
  volatile LONG lReadersWaiting;   // readers about to wait on the event
  BYTE abUnused[8];
  volatile LONG lSequence;         // incremented once per line
  volatile LONG lWritePos;         // where the next entry begins
  volatile LONG lReadPos;          // the oldest entry still held
  volatile LONG lDroppedTraces;
  volatile LONG lDroppedWarnings;
  volatile LONG lDroppedErrors;
  volatile LONG lDisabled;         // 1 stops all writers
  volatile LONG lStopViewer;
  volatile LONG lViewerCounter;    // written by the viewer
  volatile BYTE abRing[kTsRingSize];
  BYTE abReserved[4];
};
static_assert(offsetof(tTsSharedMemory, lSize) == 0);
static_assert(offsetof(tTsSharedMemory, lLaunchClaimed) == 4);
static_assert(offsetof(tTsSharedMemory, lViewerPresent) == 8);
static_assert(offsetof(tTsSharedMemory, alProcessId) == 12);
static_assert(offsetof(tTsSharedMemory, lReadersWaiting) == 52);
static_assert(offsetof(tTsSharedMemory, abUnused) == 56);
static_assert(offsetof(tTsSharedMemory, lSequence) == 64);
static_assert(offsetof(tTsSharedMemory, lWritePos) == 68);
static_assert(offsetof(tTsSharedMemory, lReadPos) == 72);
static_assert(offsetof(tTsSharedMemory, lDroppedTraces) == 76);
static_assert(offsetof(tTsSharedMemory, lDroppedWarnings) == 80);
static_assert(offsetof(tTsSharedMemory, lDroppedErrors) == 84);
static_assert(offsetof(tTsSharedMemory, lDisabled) == 88);
static_assert(offsetof(tTsSharedMemory, lStopViewer) == 92);
static_assert(offsetof(tTsSharedMemory, lViewerCounter) == 96);
static_assert(offsetof(tTsSharedMemory, abRing) == 100);
static_assert(offsetof(tTsSharedMemory, abReserved) == 102500);
static_assert(sizeof(tTsSharedMemory) == kTsUsedSize);
static_assert(sizeof(tTsSharedMemory) <= kTsMappingSize);

HANDLE g_hTsEvent = nullptr;
HANDLE g_hTsMapping = nullptr;
tTsSharedMemory* volatile g_pTsData = nullptr;
volatile BOOL g_bTsFlagsRead = FALSE;
// Set once this module could not start the viewer: it does not try again
// until its set-up runs again. Every error line would otherwise pay a
// failed process start, and while one is under way every writer of every
// process pauses (the launch word is set): a burst of errors slowed the
// path it came from until that path lost nearly everything.
volatile LONG g_lTsLaunchFailed = 0;

LONG TsFreeSpace(LONG readPos, LONG writePos) {
  return readPos > writePos ? readPos - writePos - 3 : readPos + kTsRingSize - writePos - 3;
}

void TsPut(tTsSharedMemory* p, LONG pos, ULONG offset, BYTE value) {
  p->abRing[(pos + offset) % kTsRingSize] = value;
}

BYTE TsGet(const tTsSharedMemory* p, LONG pos, ULONG offset) {
  return p->abRing[(pos + offset) % kTsRingSize];
}

// Folder of this module's own file, with its trailing backslash.
BOOL TsModuleFolder(wchar_t* folder, DWORD chars) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&TsModuleFolder), &self))
    return FALSE;
  DWORD n = GetModuleFileNameW(self, folder, chars);
  if (n == 0 || n >= chars) return FALSE;
  wchar_t* slash = wcsrchr(folder, L'\\');
  if (!slash) return FALSE;
  slash[1] = L'\0';
  return TRUE;
}

}  // namespace

volatile DWORD g_dwTsFlags = TS_DEFAULT_FLAGS;

void TsResetClientSettings() {
  g_dwTsFlags = TS_DEFAULT_FLAGS;
  g_bDbgTraces = TRUE;
  g_bDbgWarnings = TRUE;
  g_bTsFlagsRead = FALSE;
  g_lTsLaunchFailed = 0;
}

BOOL TsIsMapped() { return g_pTsData != nullptr; }

BOOL TsInitializeClient() {
  if (!g_bTsFlagsRead) {
    DWORD flags = TS_DEFAULT_FLAGS;
    if (DbgRegReadDword(HKEY_CURRENT_USER, DBG_REG_USER_KEY, L"TsZeph", &flags)) g_dwTsFlags = flags;
    g_bDbgWarnings = (g_dwTsFlags & 0x222) != 0;
    g_bDbgTraces = (g_dwTsFlags & 0x444) != 0;
    g_bTsFlagsRead = TRUE;
  }
  if (!g_hTsEvent) TsCreateEvent(TS_SHARED_MEMORY_NAME);
  if (!g_hTsEvent) return FALSE;
  if (g_pTsData) return TRUE;

  QD_TRACE("TsEvent is 0x%x and Tsdata is 0x%x", (unsigned)(UINT_PTR)g_hTsEvent,
           (unsigned)(UINT_PTR)g_pTsData);
  if (!TsOpenSharedMemory(TS_SHARED_MEMORY_NAME)) {
    QD_ERROR("failed to open shared memory");
    return FALSE;
  }
  TsClientSavePid();
  QD_TRACE("Setting TsPresent to TRUE");
  return TRUE;
}

BOOL TsCreateEvent(const char* name) {
  char eventName[MAX_PATH];
  snprintf(eventName, sizeof eventName, "%s_EVENT", name);
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, eventName);
  if (!event) {
    QD_ERROR("could not create TraceScope event %s", eventName);
    return FALSE;
  }
  // Two threads may get here at once; one handle is kept.
  if (InterlockedCompareExchangePointer(&g_hTsEvent, event, nullptr) != nullptr) CloseHandle(event);
  return TRUE;
}

BOOL TsCloseEvent() {
  HANDLE event = InterlockedExchangePointer(&g_hTsEvent, nullptr);
  if (!event) return FALSE;
  CloseHandle(event);
  return TRUE;
}

BOOL TsOpenSharedMemory(const char* name) {
  if (g_pTsData) return TRUE;

  // Open first: an opener needs only read and write, so the access list does
  // not have to grant more than that to anybody.
  BOOL created = FALSE;
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
  if (!mapping) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;GRGW;;;WD)", SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
      QD_ERROR("could not build the security descriptor of %s, error %lu", name, GetLastError());
      return FALSE;
    }
    SECURITY_ATTRIBUTES sa{sizeof sa, descriptor, FALSE};
    mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, kTsMappingSize, name);
    created = mapping && GetLastError() != ERROR_ALREADY_EXISTS;
    DWORD error = GetLastError();
    LocalFree(descriptor);
    if (!mapping) {
      QD_ERROR("could not create %s, error %lu", name, error);
      return FALSE;
    }
  }

  auto* data = static_cast<tTsSharedMemory*>(MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  if (!data) {
    QD_ERROR("could not map %s, error %lu", name, GetLastError());
    CloseHandle(mapping);
    return FALSE;
  }
  if (created) {
    memset(data, 0, kTsUsedSize);
    InterlockedExchange(&data->lSize, kTsUsedSize);
  } else if (data->lSize != kTsUsedSize) {
    QD_WARN("%s has the size word %ld, not %ld", name, (long)data->lSize, (long)kTsUsedSize);
    UnmapViewOfFile(data);
    CloseHandle(mapping);
    return FALSE;
  }

  if (InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&g_pTsData), data, nullptr) !=
      nullptr) {
    UnmapViewOfFile(data);
    CloseHandle(mapping);
    return TRUE;
  }
  g_hTsMapping = mapping;  // stays open until the process ends
  return TRUE;
}

BOOL TsClientSavePid() {
  tTsSharedMemory* p = g_pTsData;
  if (!p) return FALSE;
  LONG pid = (LONG)GetCurrentProcessId();
  for (ULONG i = 0; i < kTsPidSlots; ++i)
    if (p->alProcessId[i] == pid) return TRUE;
  for (ULONG i = 0; i < kTsPidSlots; ++i)
    if (InterlockedCompareExchange(&p->alProcessId[i], pid, 0) == 0) return TRUE;
  QD_WARN("no empty slot for PID in shared memory, so clobbering last slot");
  InterlockedExchange(&p->alProcessId[kTsPidSlots - 1], pid);
  return TRUE;
}

BOOL TsInitializeServer() {
  tTsSharedMemory* p = g_pTsData;
  if (!p || p->lViewerPresent != 0 || g_lTsLaunchFailed) return FALSE;
  if (InterlockedCompareExchange(&p->lLaunchClaimed, 1, 0) != 0) return FALSE;
  QD_TRACE("Launching TarvTscp.exe");
  InterlockedExchange(&p->lStopViewer, 0);
  if (TsLaunchViewer(TS_SHARED_MEMORY_NAME)) return TRUE;
  QD_TRACE("Setting TsPresent to FALSE");
  InterlockedExchange(&g_lTsLaunchFailed, 1);
  InterlockedExchange(&p->lLaunchClaimed, 0);
  return FALSE;
}

BOOL TsLaunchViewer(const char* name) {
  wchar_t folder[MAX_PATH];
  wchar_t program[MAX_PATH + 16];
  if (DbgRegReadString(HKEY_LOCAL_MACHINE, DBG_REG_KEY, L"Path", folder, MAX_PATH)) {
    size_t len = wcslen(folder);
    swprintf(program, MAX_PATH + 16, L"%ls%ls%ls", folder, folder[len - 1] == L'\\' ? L"" : L"\\",
             kTsViewerProgram);
  } else if (TsModuleFolder(folder, MAX_PATH)) {
    swprintf(program, MAX_PATH + 16, L"%ls%ls", folder, kTsViewerProgram);
  } else {
    QD_ERROR("no folder for %ls", kTsViewerProgram);
    return FALSE;
  }

  wchar_t wideName[MAX_PATH];
  if (!MultiByteToWideChar(CP_ACP, 0, name, -1, wideName, MAX_PATH)) return FALSE;
  wchar_t commandLine[MAX_PATH + 32];
  swprintf(commandLine, MAX_PATH + 32, L"%ls MEM:%ls", kTsViewerProgram, wideName);

  // The viewer finds the ring by name; it gets none of our handles, and the
  // start-up information loses the standard handles that would need them.
  STARTUPINFOW si;
  GetStartupInfoW(&si);
  si.cb = sizeof si;
  si.lpReserved = nullptr;
  si.lpTitle = nullptr;
  si.cbReserved2 = 0;
  si.lpReserved2 = nullptr;
  si.dwFlags &= ~STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nullptr;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    QD_ERROR("could not start %ls, error %lu", program, GetLastError());
    return FALSE;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return TRUE;
}

BOOL TsShutdownServer() {
  tTsSharedMemory* p = g_pTsData;
  if (!p) return FALSE;
  InterlockedExchange(&p->lStopViewer, 1);
  if (g_hTsEvent) SetEvent(g_hTsEvent);
  TsCloseEvent();
  return TRUE;
}

BOOL TsGetCounters(DWORD* pDisabled, DWORD* pViewerCounter, DWORD* pDropped) {
  tTsSharedMemory* p = g_pTsData;
  if (!p) return FALSE;
  if (pDisabled) *pDisabled = (DWORD)p->lDisabled;
  if (pViewerCounter) *pViewerCounter = (DWORD)p->lViewerCounter;
  if (pDropped) *pDropped = (DWORD)p->lDroppedWarnings + (DWORD)p->lDroppedErrors;
  return TRUE;
}

BOOL TsWriteTrace(DWORD mask, const char* line) {
  tTsSharedMemory* p = g_pTsData;
  if (!p || !line) return FALSE;
  size_t textLen = strlen(line) + 1;
  const ULONG length = textLen > kTsMaxText ? kTsMaxText : (ULONG)textLen;
  const LONG size = (LONG)(length + kTsEntryExtra);

  if (p->lLaunchClaimed && !p->lViewerPresent) Sleep(kTsLaunchSleepMs);  // let a new viewer attach

  LONG writePos;
  for (int attempt = 1;; ++attempt) {
    if (p->lDisabled == 1) return FALSE;
    if (attempt >= kTsSlowAttempt) SwitchToThread();
    if (attempt >= kTsDisableAttempt) {
      InterlockedExchange(&p->lDisabled, 1);
      return FALSE;
    }
    writePos = p->lWritePos;
    const LONG readStart = p->lReadPos;
    // A damaged header is left alone: writing by it would only spread it.
    if (writePos < 0 || writePos >= kTsRingSize || readStart < 0 || readStart >= kTsRingSize) return FALSE;

    // Make room by dropping the oldest entries.
    LONG readPos = readStart;
    LONG dropped[3] = {};  // traces, warnings, errors
    BOOL busyEntry = FALSE;
    while (TsFreeSpace(readPos, writePos) <= size) {
      BYTE oldLength = TsGet(p, readPos, 0);
      BYTE oldKind = TsGet(p, readPos, 1);
      if (oldLength == 0 || (oldKind != 'e' && oldKind != 'w' && oldKind != 't')) {
        busyEntry = TRUE;  // still being written by somebody
        break;
      }
      ++dropped[oldKind == 't' ? 0 : oldKind == 'w' ? 1 : 2];
      readPos = (readPos + oldLength + (LONG)kTsEntryExtra) % kTsRingSize;
    }
    if (busyEntry) {
      Sleep(kTsBusyEntrySleepMs);
      continue;
    }
    if (readPos != readStart) {
      if (InterlockedCompareExchange(&p->lReadPos, readPos, readStart) != readStart) continue;
      InterlockedExchangeAdd(&p->lDroppedTraces, dropped[0]);
      InterlockedExchangeAdd(&p->lDroppedWarnings, dropped[1]);
      InterlockedExchangeAdd(&p->lDroppedErrors, dropped[2]);
    }
    if (InterlockedCompareExchange(&p->lWritePos, (writePos + size) % kTsRingSize, writePos) == writePos) break;
  }

  const BYTE kind = (mask & DBG_MASK_ERROR) ? 'e' : (mask & DBG_MASK_WARNING) ? 'w' : 't';
  TsPut(p, writePos, 0, 0);
  TsPut(p, writePos, 1, kind);
  const DWORD pid = GetCurrentProcessId();
  const DWORD sequence = (DWORD)InterlockedIncrement(&p->lSequence);
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const ULONGLONG ticks = (ULONGLONG)counter.QuadPart;
  for (ULONG i = 0; i < 4; ++i) TsPut(p, writePos, 2 + i, (BYTE)(pid >> (8 * i)));
  for (ULONG i = 0; i < 4; ++i) TsPut(p, writePos, 6 + i, (BYTE)(sequence >> (8 * i)));
  for (ULONG i = 0; i < 8; ++i) TsPut(p, writePos, 10 + i, (BYTE)(ticks >> (8 * i)));
  for (ULONG i = 0; i + 1 < length; ++i) TsPut(p, writePos, kTsEntryHeader + i, (BYTE)line[i]);
  TsPut(p, writePos, kTsEntryHeader + length - 1, 0);
  TsPut(p, writePos, kTsEntryHeader + length, (BYTE)ticks);
  // The length byte goes last: it is what makes the entry visible.
  MemoryBarrier();
  TsPut(p, writePos, 0, (BYTE)length);
  // Visible before the waiting count is read (see the head of this file).
  MemoryBarrier();
  HANDLE event = g_hTsEvent;
  if (event && (p->lReadersWaiting > 0 || p->lViewerPresent != 0)) SetEvent(event);
  return TRUE;
}
