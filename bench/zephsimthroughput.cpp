// zephsimthroughput: what the simulated device world costs a reader of the
// device port. Reports per second from ZEPHSIM.exe to one reader, lost
// reports, and one report's latency (a register request written through the
// port to its answer read back), against one bare message on a named pipe
// between two processes (PipeBaseline.h), measured in the same run.
//
//   zephsimthroughput.exe [--reports N] [--requests N] [--warmup N]
//
// The world runs a copy of the test mouse whose answers have no delay, so
// that the figure is the world's and the pipes' own. Latency: both paths in
// alternating rounds, each a round trip (message and answer; request and
// answer). Throughput: the world is told to send N numbered reports at once;
// the reader reads them through the port, counts the ones that came and
// checks their order. Exit code 0 when both ran, 1 on a failure.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "PipeBaseline.h"
#include "SimHarness.h"

using namespace zephtest;
using namespace zephbench;

namespace {

constexpr DWORD kReadTimeoutMs = 5000;

// An overlapped read of one report through the port; its size, or -1.
int ReadReport(HANDLE h, OVERLAPPED* ov, uint8_t* buffer) {
  ResetEvent(ov->hEvent);
  DWORD n = 0;
  if (!DevPort()->pReadFile(h, buffer, 128, nullptr, ov) && GetLastError() != ERROR_IO_PENDING) return -1;
  if (WaitForSingleObject(ov->hEvent, kReadTimeoutMs) != WAIT_OBJECT_0) {
    DevPort()->pCancelIo(h);
    DevPort()->pGetOverlappedResult(h, ov, &n, TRUE);
    return -1;
  }
  return DevPort()->pGetOverlappedResult(h, ov, &n, FALSE) ? static_cast<int>(n) : -1;
}

bool WriteReport(HANDLE h, const uint8_t* bytes, DWORD size) {
  OVERLAPPED ov = {};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD n = 0;
  BOOL ok = DevPort()->pWriteFile(h, bytes, size, nullptr, &ov);
  if (!ok && GetLastError() == ERROR_IO_PENDING) ok = DevPort()->pGetOverlappedResult(h, &ov, &n, TRUE);
  CloseHandle(ov.hEvent);
  return ok != FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  int reports = 20000, requests = 1000, warmup = 100;
  if (argc == 3 && std::string(argv[1]) == "--pipe-peer") return RunPipePeer(Widen(argv[2]));
  if (!ParseOptions(argc, argv, "zephsimthroughput.exe [--reports N] [--requests N] [--warmup N]",
                    {{"--reports", &reports}, {"--requests", &requests}, {"--warmup", &warmup}}))
    return 64;

  sim::World world;
  if (!world.Start()) return fprintf(stderr, "ZEPHSIM did not start\n"), 1;
  // The test mouse, answering at once.
  TempDir dir;
  std::ifstream source(Narrow(TestDir()) + "zephsim\\mouse10.sim", std::ios::binary);
  std::stringstream text;
  text << source.rdbuf() << "\ndelay 0\n";
  const std::string file = Narrow(dir.Path()) + "mouse-fast.sim";
  std::ofstream(file, std::ios::binary) << text.str();
  if (!world.Ask("load " + file).ok || !world.Ask("plug mouse10").ok) return fprintf(stderr, "no mouse\n"), 1;
  std::string path;
  for (const std::string& l : world.Ask("interfaces").lines)
    if (l.find("col02") != std::string::npos) path = l.substr(l.find(" path=") + 6);
  const tDevPort* port = world.Port();
  if (!port) return 1;
  DevPortBind(port);
  HANDLE h = DevPort()->pCreateFileA((path + "\\ZEPHMNPR").c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                                     nullptr);
  if (h == INVALID_HANDLE_VALUE) return fprintf(stderr, "open failed (%lu)\n", GetLastError()), 1;
  OVERLAPPED ov = {};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);

  PipeSession pipe;
  std::string why;
  if (!pipe.Open(&why)) return fprintf(stderr, "%s\n", why.c_str()), 1;

  // Latency.
  std::vector<LONGLONG> pipeTrips, pipeOneWay, simTrips;
  bool simOk = true;
  const uint8_t request[7] = {0x10, 0x00, 0x81, 0x07, 0, 0, 0};
  const bool ran = RunAlternatingRounds(
      requests, warmup,
      [&](ULONG seq, bool counted) {
        LONGLONG oneWay = 0, trip = 0;
        if (!pipe.Measure(seq, &oneWay, &why, &trip)) return false;
        if (counted) pipeTrips.push_back(trip), pipeOneWay.push_back(oneWay);
        return true;
      },
      [&](ULONG, bool counted) {
        uint8_t answer[128];
        const LONGLONG start = Now();
        if (!WriteReport(h, request, sizeof request) || ReadReport(h, &ov, answer) != 7 || answer[2] != 0x81) return false;
        if (counted) simTrips.push_back(Now() - start);
        return true;
      },
      &simOk);
  if (!ran) return fprintf(stderr, "%s\n", why.c_str()), 1;
  PrintHead("round trip", requests, warmup);
  PrintRow("bare pipe message and answer, two processes", Summarise(pipeTrips));
  PrintRow("bare pipe message, one way", Summarise(pipeOneWay));
  if (simOk) PrintRow("register read through the port, to its answer", Summarise(simTrips));

  // Throughput: N numbered reports at once.
  uint8_t buffer[128];
  const LONGLONG start = Now();
  if (!world.Ask("burst mouse10 " + std::to_string(reports)).ok) return fprintf(stderr, "no burst\n"), 1;
  int received = 0, outOfOrder = 0;
  uint32_t expected = 0;
  LONGLONG last = start;
  while (received < reports) {
    const int n = ReadReport(h, &ov, buffer);
    if (n < 0) break;
    if (n != 7 || buffer[2] != 0x7E) continue;
    const uint32_t number = buffer[3] | buffer[4] << 8 | buffer[5] << 16 | uint32_t(buffer[6]) << 24;
    if (number != expected) ++outOfOrder;
    expected = number + 1;
    ++received;
    last = Now();
  }
  unsigned long long lostInWorld = 0;
  for (const std::string& l : world.Ask("list").lines)
    if (l.rfind("open ", 0) == 0) zephsim::ParseNumber(zephsim::Field(l, "lost"), &lostInWorld);
  const double seconds = Microseconds(last - start) / 1e6;
  printf("Burst of %d reports through the port to one reader:\n", reports);
  printf("  received %d, lost %d (the world dropped %llu for a full queue), out of order %d\n", received,
         reports - received, lostInWorld, outOfOrder);
  printf("  %.0f reports per second (%.1f ms from the request to the last report)\n",
         seconds > 0 ? received / seconds : 0.0, seconds * 1000);
  CloseHandle(h);
  return simOk && received == reports ? 0 : 1;
}
