// firstline: a program that a press starts, for bench/run.sh press. Its first
// line reads the performance counter and stamps it into the memory named
// by its argument (PressStamps.h); then it ends.
//
//   firstline.exe <memory name>
#include <windows.h>

#include <string>

#include "PressStamps.h"

int wmain(int argc, wchar_t** argv) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  if (argc < 2) return 64;
  zephtest::stamps::Stamper stamper(argv[1]);
  if (!stamper.Ok()) return 1;
  stamper.Stamp(zephtest::stamps::kFirstLine, now.QuadPart);
  return 0;
}
