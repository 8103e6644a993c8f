// A stand-in "Pelorin.dll": its "Transform" answers 3 x amount + the kind
// text's length and records each call, which "FakePelorin_Calls" counts.
#include <windows.h>

#include <cwchar>

namespace {
LONG g_calls = 0;
}

extern "C" {
__declspec(dllexport) short Transform(short amount, const wchar_t* kind) {
  InterlockedIncrement(&g_calls);
  return static_cast<short>(3 * amount + (kind ? static_cast<int>(wcslen(kind)) : 0));
}
__declspec(dllexport) LONG FakePelorin_Calls() { return g_calls; }
}
