// zephcontrollatency: the round trip of one QD_DeviceControl request through
// the driver main process, against a bare request and reply over a pair of
// anonymous pipes between two processes, measured in the same run.
//
//   zephcontrollatency.exe [--requests N] [--warmup N] [--count]
//
// Pipe baseline: this program and a child copy of itself (--pipe-peer with
// the inherited handles of its two pipe ends) exchange a 16-byte request and
// a 16-byte reply, the next request going when the reply is back.
//
// Driver path: ZEPHAPI.dll, ZEPHMNPR.exe and the debugging module stand in a
// temporary install folder; this program loads the library from there as a
// client (the load starts the main process), plugs a mouse into the module
// and asks it for the mouse's report rate, which the module answers at once:
// the request goes through a slot and the request FIFO to a request thread
// of the main process, the module's DeviceControl, and back.
//
// Both paths run in alternating rounds, so that a change of load on the
// machine weighs on both alike. With --count, after the warm-up each path
// runs its N requests on its own between the marker events of a CountSpan,
// for bench/count.sh to count the Wine server's requests; nothing is timed. Exit code 0 when both paths ran, 3 when the
// driver path could not run (the baseline is printed all the same), 1 on any
// other failure.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchCommon.h"

using namespace zephtest;
using namespace zephtest::e2e;
using namespace zephbench;

namespace {

constexpr int kExitDriverUnavailable = 3;

struct tMessage {
  ULONG ulSequence;
  ULONG ulWords[3];
};
static_assert(sizeof(tMessage) == 16);

// The child copy: answers every request with the same bytes until a pipe
// breaks.
int RunPipePeer(HANDLE in, HANDLE out) {
  for (;;) {
    tMessage message;
    DWORD done = 0;
    if (!ReadFile(in, &message, sizeof message, &done, nullptr) || done != sizeof message) break;
    if (!WriteFile(out, &message, sizeof message, &done, nullptr)) break;
  }
  return 0;
}

// The parent's ends of the two pipes; the child inherits the other ends.
class PipeSession {
 public:
  ~PipeSession() {
    for (HANDLE h : {toPeer_, fromPeer_})
      if (h) CloseHandle(h);
    peer_.Wait(5000);  // it leaves when the pipes break; ended by its id if not
  }

  bool Open(std::string* pWhy) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE peerIn = nullptr, peerOut = nullptr;
    if (!CreatePipe(&peerIn, &toPeer_, &inherit, 0) || !CreatePipe(&fromPeer_, &peerOut, &inherit, 0)) {
      *pWhy = "no pipes (" + std::to_string(GetLastError()) + ")";
      return false;
    }
    SetHandleInformation(toPeer_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(fromPeer_, HANDLE_FLAG_INHERIT, 0);
    const std::wstring self = SelfPath();
    const bool started =
        peer_.Start(self, L"\"" + self + L"\" --pipe-peer " + std::to_wstring(reinterpret_cast<ULONG_PTR>(peerIn)) +
                              L" " + std::to_wstring(reinterpret_cast<ULONG_PTR>(peerOut)));
    CloseHandle(peerIn);
    CloseHandle(peerOut);
    if (!started) *pWhy = "the pipe peer did not start (" + std::to_string(GetLastError()) + ")";
    return started;
  }

  bool Measure(ULONG sequence, LONGLONG* pTicks, std::string* pWhy) {
    tMessage request = {sequence, {1, 2, 3}};
    tMessage reply = {};
    DWORD done = 0;
    const LONGLONG sent = Now();
    if (!WriteFile(toPeer_, &request, sizeof request, &done, nullptr) ||
        !ReadFile(fromPeer_, &reply, sizeof reply, &done, nullptr) || done != sizeof reply ||
        reply.ulSequence != sequence) {
      *pWhy = "pipe request " + std::to_string(sequence) + " failed (" + std::to_string(GetLastError()) + ")";
      return false;
    }
    *pTicks = Now() - sent;
    return true;
  }
  DWORD PeerPid() const { return peer_.Pid(); }

 private:
  ChildProcess peer_;
  HANDLE toPeer_ = nullptr, fromPeer_ = nullptr;
};

// The driver layer staged and loaded, a mouse plugged into the debugging
// module with an answer to its report-rate request.
class DriverSession {
 public:
  ~DriverSession() {
    debug_.Close();
    library_.Leave();
    // The main process leaves with its last client; ended by its id if not.
    if (main_.Attached() && !main_.WaitExit(30000))
      fprintf(stderr, "note: the main process outlived its last client\n");
  }

  int Open(std::string* pWhy) {
    if (ShareView()) {
      *pWhy = "another driver layer already runs in this Wine prefix";
      return 1;
    }
    if (!install_.ok() || !library_.Load(install_.Dir())) {
      *pWhy = "ZEPHAPI.dll did not load from the staged install folder";
      return 1;
    }
    const QD_STATUS opened = library_.Open();
    library_.opened = opened == QD_SUCCESS;
    if (!library_.opened) {
      *pWhy = "QD_Open answered " + Fixed(opened);
      return 1;
    }
    if (!main_.Attach() || !debug_.Connect(main_.Pid())) {
      *pWhy = "no main process with the debugging module's control pipe";
      return 1;
    }
    const SimDevice mouse = {QD_DEVICETYPE_MOUSE, 0x01000A01, 1, 0, QD_USB, {QD_GET_MOUSE_REPORT_RATE}, {},
                             "Bench_Mouse", "Bench_Mouse", "H046D_C52B_01"};
    duid_ = debug_.Plug(mouse);
    if (duid_ == QD_INVALID_DUID_VALUE ||
        debug_.Answer(duid_, QD_GET_MOUSE_REPORT_RATE, QD_SUCCESS, Block({8, 125}), 8) != QD_SUCCESS) {
      *pWhy = "the debugging module did not plug and answer the mouse";
      return 1;
    }
    return 0;
  }

  bool Measure(ULONG sequence, LONGLONG* pTicks, std::string* pWhy) {
    ULONG block[2] = {8, 0};
    const LONGLONG sent = Now();
    const QD_STATUS status = library_.DeviceControl(duid_, QD_GET_MOUSE_REPORT_RATE, block);
    *pTicks = Now() - sent;
    if (status == QD_SUCCESS && block[1] == 125) return true;
    *pWhy = "request " + std::to_string(sequence) + " answered " + Fixed(status) + " with " + std::to_string(block[1]);
    return false;
  }
  DWORD MainPid() const { return main_.Pid(); }

 private:
  Install install_;  // goes last, when the main process has left its folder
  MainProcess main_;
  ClientLibrary library_;
  DebugModule debug_;
  QD_DUID duid_ = QD_INVALID_DUID_VALUE;
};

}  // namespace

int main(int argc, char** argv) {
  int requests = 2000, warmup = 200;
  bool counting = false;
  if (argc == 4 && std::string(argv[1]) == "--pipe-peer")
    return RunPipePeer(reinterpret_cast<HANDLE>(_strtoui64(argv[2], nullptr, 10)),
                       reinterpret_cast<HANDLE>(_strtoui64(argv[3], nullptr, 10)));
  if (!ParseOptions(argc, argv, "zephcontrollatency.exe [--requests N] [--warmup N] [--count]",
                    {{"--requests", &requests}, {"--warmup", &warmup}}, {{"--count", &counting}}))
    return 64;
  KeepStandardStreamsToThisProcess();
  setvbuf(stdout, nullptr, _IONBF, 0);

  std::string why;
  PipeSession pipe;
  if (!pipe.Open(&why)) {
    fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  DriverSession driver;
  std::string driverWhy;
  int code = driver.Open(&driverWhy);

  std::vector<LONGLONG> pipeTicks, driverTicks;
  bool driverOk = code == 0;
  const bool ran = RunAlternatingRounds(
      counting ? 0 : requests, warmup, PipeRound(pipe, pipeTicks, why),
      [&](ULONG sequence, bool counted) {
        LONGLONG ticks = 0;
        if (!driver.Measure(sequence, &ticks, &driverWhy)) return false;
        if (counted) driverTicks.push_back(ticks);
        return true;
      },
      &driverOk);
  if (!ran) {
    fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  if (code == 0 && !driverOk) code = kExitDriverUnavailable;

  if (counting) {
    if (!CountPipe(pipe, requests, warmup, &why)) {
      fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
    if (code == 0) {
      LONGLONG ticks = 0;
      const std::string roles =
          CountSpan::Id("client", GetCurrentProcessId()) + " " + CountSpan::Id("main", driver.MainPid());
      if (!RunCounted(
              "control", requests, roles,
              [&](int i) { return driver.Measure(static_cast<ULONG>(warmup + i), &ticks, &driverWhy); },
              [] { return std::string(); }))
        code = kExitDriverUnavailable;
    }
    if (code != 0) {
      printf("Driver path not counted: %s.\n", driverWhy.c_str());
      return code;
    }
    printf("Counted %d requests of each path after %d warm-up.\n", requests, warmup);
    return 0;
  }

  PrintHead("request", requests, warmup);
  const Figures pipeFigures = Summarise(pipeTicks);
  PrintRow("Anonymous pipe pair, request and reply", pipeFigures);
  if (code != 0) {
    printf("Driver path not measured: %s.\n", driverWhy.c_str());
    return code;
  }
  const Figures driverFigures = Summarise(driverTicks);
  PrintRow("QD_DeviceControl through the main process", driverFigures);
  PrintRatio("QD_DeviceControl / pipe pair", driverFigures, pipeFigures);
  return 0;
}
