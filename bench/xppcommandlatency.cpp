// xppcommandlatency: the round trip of one register read through the
// report-protocol module's command engine, against a bare request and reply
// over a message-mode named pipe between two processes, in the same run.
//
//   xppcommandlatency.exe [--requests N] [--warmup N]
//
// Pipe baseline: a child copy of this program (--device-peer NAME) serves
// one message-mode pipe and answers every 7-byte register read with the
// register's value, as a device does; this program writes the 7-byte
// request on its own end of the pipe and reads the 7-byte answer, plain
// synchronous I/O.
//
// Engine path: the module's units run here as in the main process (their
// window thread, queue thread and work-item thread; the main process's
// services stood in for), over a ZEPHSIM world's corded 1.0 mouse whose
// answer delay is set to 0 (the world's scheduler still runs): its SHORT
// and LONG collections opened through the device port, its reader thread
// keeping a read pending on each; each request goes through XPPSendCommand:
// the command mutex, the overlapped write, the world's answer matched on
// the reader thread and handed over by the response event.
//
// Both paths run in alternating rounds. Exit code 0 when both ran, 3 when
// the engine path could not run (the baseline is printed all the same), 1
// on any other failure.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "XppTestHost.h"
#include "XppCommand.h"

using namespace zephbench;
using namespace xpptest;

namespace {

constexpr int kExitEngineUnavailable = 3;
constexpr DWORD kReportSize = 7;

// The child copy: a device that answers register reads until the pipe breaks.
int RunDevicePeer(const std::wstring& name) {
  HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                 64, 64, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return 3;
  if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 4;
  for (;;) {
    BYTE q[64];
    DWORD done = 0;
    if (!ReadFile(pipe, q, sizeof q, &done, nullptr) || done < 4) break;
    const BYTE answer[kReportSize] = {q[0], q[1], q[2], q[3], 0x12, 0x34, 0x56};
    if (!WriteFile(pipe, answer, sizeof answer, &done, nullptr)) break;
  }
  CloseHandle(pipe);
  return 0;
}

class Peer {
 public:
  ~Peer() { process_.Wait(5000); }
  bool Start(const std::wstring& name) {
    const std::wstring self = zephtest::SelfPath();
    if (!process_.Start(self, L"\"" + self + L"\" --device-peer " + name)) return false;
    // Up once its pipe exists.
    return zephtest::WaitFor([&] {
      return WaitNamedPipeW(name.c_str(), 50) || WaitForSingleObject(process_.Handle(), 0) == WAIT_OBJECT_0;
    }) && WaitForSingleObject(process_.Handle(), 0) == WAIT_TIMEOUT;
  }

 private:
  zephtest::ChildProcess process_;
};

std::wstring PipeName(const char* what) {
  return L"\\\\.\\pipe\\xppcommandlatency_" + std::to_wstring(GetCurrentProcessId()) + L"_" + zephtest::Widen(what);
}

}  // namespace

int main(int argc, char** argv) {
  int requests = 2000, warmup = 200;
  if (argc == 3 && std::string(argv[1]) == "--device-peer") return RunDevicePeer(zephtest::Widen(argv[2]));
  if (!ParseOptions(argc, argv, "xppcommandlatency.exe [--requests N] [--warmup N]",
                    {{"--requests", &requests}, {"--warmup", &warmup}}))
    return 64;
  zephtest::e2e::KeepStandardStreamsToThisProcess();
  setvbuf(stdout, nullptr, _IONBF, 0);

  // The baseline's pipe.
  const std::wstring bareName = PipeName("bare");
  Peer barePeer;
  if (!barePeer.Start(bareName)) {
    fprintf(stderr, "the pipe peer did not start\n");
    return 1;
  }
  HANDLE bare = CreateFileW(bareName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (bare == INVALID_HANDLE_VALUE || !SetNamedPipeHandleState(bare, &mode, nullptr, nullptr)) {
    fprintf(stderr, "no connection to the pipe peer (%lu)\n", GetLastError());
    return 1;
  }

  // The engine's device.
  std::string why;
  FakeDevMgr mgr;
  ModuleRun run;
  tDevice* pDevice = nullptr;
  SimPort* sim = SimPort::Get();
  bool engineOk = sim != nullptr;
  if (!engineOk) why = "no ZEPHSIM world";
  SimDevice mouse{"mouse10", {}};
  if (engineOk && (!sim->World().Load("mouse10.sim") || !sim->World().Ask("plug mouse10").ok ||
                   !sim->World().Ask("delay mouse10 0").ok ||
                   (mouse.collections = sim->World().CollectionsOf("mouse10")).empty())) {
    engineOk = false;
    why = "the world's mouse was not plugged";
  }
  if (engineOk && !run.Start(&mgr)) {
    engineOk = false;
    why = "XrppMainInit failed";
  }
  if (engineOk) {
    pDevice = BuildDevice(&mgr, QD_DEVICETYPE_MOUSE, mouse, 0, Timings());
    if (!StartReader(pDevice)) {
      engineOk = false;
      why = "the device's collections did not open";
    }
  }

  std::vector<LONGLONG> pipeTicks, engineTicks;
  const bool ran = RunAlternatingRounds(
      requests, warmup,
      [&](ULONG sequence, bool counted) {
        const BYTE q[kReportSize] = {kShortId, XPP_INDEX_SELF, 0x81, static_cast<BYTE>(sequence), 0, 0, 0};
        BYTE a[64];
        DWORD done = 0;
        const LONGLONG start = Now();
        if (!WriteFile(bare, q, sizeof q, &done, nullptr) || !ReadFile(bare, a, sizeof a, &done, nullptr) ||
            done != kReportSize || a[3] != q[3])
          return false;
        if (counted) pipeTicks.push_back(Now() - start);
        return true;
      },
      [&](ULONG sequence, bool counted) {
        Bytes report = ShortReport(0x00, 0x81, 0x07);
        const LONGLONG start = Now();
        const QD_STATUS status = SendThrough(pDevice, pDevice, XPP_COL_SHORT, &report, 3000, 2);
        const LONGLONG ticks = Now() - start;
        if (status != QD_SUCCESS || report[4] != 0x07) {
          why = "request " + std::to_string(sequence) + " answered 0x" + std::to_string(status);
          return false;
        }
        if (counted) engineTicks.push_back(ticks);
        return true;
      },
      &engineOk);
  CloseHandle(bare);
  if (!ran) {
    fprintf(stderr, "the pipe baseline failed (%lu)\n", GetLastError());
    return 1;
  }

  PrintHead("register read", requests, warmup);
  PrintRow("Bare message-pipe request and reply", Summarise(pipeTicks));
  int code = 0;
  if (engineOk) {
    PrintRow("XPPSendCommand register read", Summarise(engineTicks));
  } else {
    printf("Engine path not measured: %s.\n", why.c_str());
    code = kExitEngineUnavailable;
  }
  if (pDevice) DestroyDevice(&mgr, pDevice);
  run.Stop();
  return code;
}
