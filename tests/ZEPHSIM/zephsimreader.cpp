// zephsimreader.exe: a second process reading one simulated collection
// through the device port, for the tests of several readers.
//
//   zephsimreader.exe <port setting> <interface path> <count> <output file>
//
// Writes each report read as a line of hex to the output file; exit code 0
// when <count> reports were read.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DevPort.h"
#include "SimProtocol.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const tDevPort* port = DevPortFromSetting(argv[1]);
  if (port == DevPortNone()) return 3;
  HANDLE h = port->pCreateFileA((std::string(argv[2]) + "\\ZEPHMNPR").c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 4;
  FILE* out = fopen(argv[4], "wb");
  if (!out) return 5;
  const long count = strtol(argv[3], nullptr, 10);
  OVERLAPPED ov = {};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  int result = 0;
  for (long i = 0; i < count; ++i) {
    uint8_t buffer[128];
    DWORD n = 0;
    ResetEvent(ov.hEvent);
    if (!port->pReadFile(h, buffer, sizeof buffer, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING) {
      result = 6;
      break;
    }
    if (WaitForSingleObject(ov.hEvent, 60000) != WAIT_OBJECT_0 || !port->pGetOverlappedResult(h, &ov, &n, FALSE)) {
      result = 7;
      break;
    }
    fprintf(out, "%s\n", zephsim::HexOf(buffer, n).c_str());
  }
  fclose(out);
  CloseHandle(h);
  return result;
}
