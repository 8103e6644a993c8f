// A client of QJAPI.dll for the tests of its end: it loads the library by
// name, initialises it, writes each event it receives as a line into the file
// its first argument names (with the common application-data folder it sees
// first), lets the library go once the first enumeration is complete and
// ends. Exit code 0 when the enumeration completed within a minute.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>

#include "QJAPI.h"

namespace {

FILE* g_out = nullptr;
volatile LONG g_complete = 0;

void Callback(uint64_t, QJ_HANDLE device, QJ_EVENT event, uint64_t parameter) {
  fprintf(g_out, "event %u device=%lld parameter=%llu\n", event, static_cast<long long>(device),
          static_cast<unsigned long long>(parameter));
  fflush(g_out);
  if (event == QJ_EVENT_ENUMERATION_COMPLETE) InterlockedExchange(&g_complete, 1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || !(g_out = _wfopen(argv[1], L"w"))) return 2;
  wchar_t common[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common);
  fprintf(g_out, "common %ls\n", common);
  HMODULE library = LoadLibraryW(L"QJAPI.dll");
  auto init = library ? reinterpret_cast<decltype(&QJ_Initialize)>(
                            reinterpret_cast<void*>(GetProcAddress(library, "QJ_Initialize")))
                      : nullptr;
  if (!init || init(Callback, 0, nullptr) != 0) return 3;
  const ULONGLONG end = GetTickCount64() + 60000;
  while (!g_complete && GetTickCount64() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  const bool complete = g_complete != 0;
  FreeLibrary(library);
  fprintf(g_out, "end\n");
  fflush(g_out);
  return complete ? 0 : 1;
}
