// The program of the tilt-curve tests, staged in a folder of its own with
// or without "tiltwheelcurves.xml" and a stand-in "Pelorin.dll". It binds
// the tilt transform as the library does and writes, for each
// "<amount>:<kind>" argument, the line "<transform> <table look-up>", then
// "calls <n>" with the stand-in's call count (-1 without it).
//   tiltprobe OUTPUT AMOUNT:KIND ...
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "TiltCurves.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 1;
  FILE* out = _wfopen(argv[1], L"w");
  if (!out) return 2;
  orn::BindTiltTransform();
  orn::BindTiltTransform();  // bound once
  const orn::TiltTransformFn transform = orn::TiltTransform();
  if (!transform) return 3;
  for (int i = 2; i < argc; ++i) {
    const wchar_t* colon = wcschr(argv[i], L':');
    if (!colon) return 1;
    const auto amount = static_cast<short>(wcstol(argv[i], nullptr, 10));
    fprintf(out, "%d %d\n", transform(amount, colon + 1), orn::TiltCurveLookup(amount, colon + 1));
  }
  using CallsFn = LONG (*)();
  HMODULE pelorin = GetModuleHandleW(L"Pelorin.dll");
  auto calls = pelorin ? reinterpret_cast<CallsFn>(reinterpret_cast<void*>(GetProcAddress(pelorin, "FakePelorin_Calls")))
                       : nullptr;
  fprintf(out, "calls %ld\n", calls ? calls() : -1L);
  fclose(out);
  orn::ResetTiltCurves();
  return 0;
}
