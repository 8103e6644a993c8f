// A client of QJAPI.dll for the tests of its end: it loads the library by
// name, initialises it, writes each event it receives as a line into the file
// its first argument names (with the common application-data folder it sees
// first), lets the library go once the first enumeration is complete and
// ends. Exit code 0 when the enumeration completed within a minute.
// With "update <image>" after the file it instead forces that image onto
// the first paired device and ends the process, without letting the
// library go, as soon as the transfer's packets begin (milestone 2).
#include <windows.h>
#include <shlobj.h>

#include <cstdio>

#include "QJAPI.h"

namespace {

FILE* g_out = nullptr;
volatile LONG g_complete = 0, g_packets = 0, g_arrivals = 0;
QJ_HANDLE g_arrived[32] = {};

void Callback(uint64_t, QJ_HANDLE device, QJ_EVENT event, uint64_t parameter) {
  fprintf(g_out, "event %u device=%lld parameter=%llu\n", event, static_cast<long long>(device),
          static_cast<unsigned long long>(parameter));
  fflush(g_out);
  if (event == QJ_EVENT_DEVICE_ARRIVAL && g_arrivals < 32) g_arrived[InterlockedIncrement(&g_arrivals) - 1] = device;
  if (event == QJ_EVENT_ENUMERATION_COMPLETE) InterlockedExchange(&g_complete, 1);
  if (event == QJ_EVENT_DFU_MILESTONE && parameter == 2) InterlockedExchange(&g_packets, 1);
}

template <typename F>
F Bound(HMODULE library, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// Pumps the thread's messages until the flag is set or a minute passes.
bool PumpFor(volatile LONG* flag) {
  const ULONGLONG end = GetTickCount64() + 60000;
  while (!*flag && GetTickCount64() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return *flag != 0;
}

// The first paired device of the enumeration gets the image; the process
// ends with the transfer under way.
int UpdateAndEnd(HMODULE library, const wchar_t* image) {
  auto info = Bound<decltype(&QJ_GetDeviceInfo)>(library, "QJ_GetDeviceInfo");
  auto force = Bound<decltype(&QJ_ForceDFU)>(library, "QJ_ForceDFU");
  if (!info || !force) return 4;
  for (LONG i = 0; i < g_arrivals; ++i) {
    const QJ_HANDLE h = g_arrived[i];
    QJ_DEVICE_INFO d = {};
    if (info(h, &d) != 0 || d.DevType == 0 || d.DevType == 4) continue;
    if (force(h, 0, 0, image, 0) != 0) return 5;
    if (!PumpFor(&g_packets)) return 6;
    fprintf(g_out, "ending\n");
    fflush(g_out);
    ExitProcess(0);
  }
  return 7;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || !(g_out = _wfopen(argv[1], L"w"))) return 2;
  wchar_t common[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common);
  fprintf(g_out, "common %ls\n", common);
  HMODULE library = LoadLibraryW(L"QJAPI.dll");
  auto init = library ? Bound<decltype(&QJ_Initialize)>(library, "QJ_Initialize") : nullptr;
  if (!init || init(Callback, 0, nullptr) != 0) return 3;
  const bool complete = PumpFor(&g_complete);
  if (argc == 4 && wcscmp(argv[2], L"update") == 0) return complete ? UpdateAndEnd(library, argv[3]) : 1;
  FreeLibrary(library);
  fprintf(g_out, "end\n");
  fflush(g_out);
  return complete ? 0 : 1;
}
