// xppreportlatency: how long one report of a simulated report-protocol mouse
// takes from ZEPHSIM to a client's callback, through ZEPHXPP in the driver
// main process, against one bare message on a named pipe between two
// processes, measured in the same run.
//
//   xppreportlatency.exe [--reports N] [--warmup N]
//
// Pipe baseline: as in the other benchmarks (PipeBaseline.h).
//
// Driver path: a ZEPHSIM world with the mouse xppmouse plugged; ZEPHAPI.dll,
// ZEPHMNPR.exe and ZEPHXPP.DLL in a temporary install folder whose device
// models are the simulated devices'; this program loads the library as a
// client (the load starts the main process), registers for the mouse's
// horizontal wheel with a callback, and asks the world for one wheel report
// at a time, one step right and one left in turn. The counter is read before the
// world's control request goes out, so the figure includes that request's
// way into ZEPHSIM; the control pipe's round trip alone is printed too.
//
// Both paths run in alternating rounds. Exit code 0 when both ran, 3 when
// the driver path could not run (the baseline is printed all the same), 1
// on any other failure. The world and the main process end with the run.
#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "PipeBaseline.h"
#include "SimHarness.h"

using namespace zephtest;
using namespace zephtest::e2e;
using namespace zephbench;

namespace {

constexpr int kExitDriverUnavailable = 3;
constexpr DWORD kArrivalTimeoutMs = 5000;

struct Arrivals {
  std::mutex lock;
  std::vector<std::pair<ULONGLONG, LONGLONG>> params;  // event parameter, counter on arrival
  HANDLE hArrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
} g_arrivals;

ULONG ArrivalCallback(ULONGLONG /*userData*/, QD_EVENT_DATA* pEventData) {
  const LONGLONG arrived = Now();
  std::lock_guard<std::mutex> lock(g_arrivals.lock);
  if (pEventData) g_arrivals.params.push_back({pEventData->Param, arrived});
  SetEvent(g_arrivals.hArrived);
  return 0;
}

// The arrival of the event with this parameter, or false after the time-out.
bool AwaitArrival(ULONGLONG param, LONGLONG* pArrived) {
  const DWORD start = GetTickCount();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(g_arrivals.lock);
      for (const auto& [p, at] : g_arrivals.params)
        if (p == param) {
          *pArrived = at;
          g_arrivals.params.clear();
          return true;
        }
    }
    const DWORD spent = GetTickCount() - start;
    if (spent >= kArrivalTimeoutMs) return false;
    WaitForSingleObject(g_arrivals.hArrived, kArrivalTimeoutMs - spent);
  }
}

class DriverSession {
 public:
  ~DriverSession() {
    if (handle_ != QD_INVALID_HANDLE_VALUE) library_.UnregisterEvent(handle_);
    library_.Leave();
    if (main_.Attached() && !main_.WaitExit(30000)) fprintf(stderr, "note: the main process outlived its last client\n");
    world_.Stop();
  }

  int Open(std::string* pWhy) {
    if (ShareView()) {
      *pWhy = "another driver layer already runs in this Wine prefix";
      return 1;
    }
    if (!world_.Start() || !world_.Load("xppmouse.sim") || !world_.Ask("plug xppmouse").ok) {
      *pWhy = "the ZEPHSIM world did not start with its mouse";
      return 1;
    }
    const std::wstring models = install_.Dir() + L"Devices";
    if (!install_.ok() ||
        !CopyFileW((ProductDir() + L"ZEPHXPP.dll").c_str(), (install_.Dir() + L"ZEPHXPP.DLL").c_str(), FALSE) ||
        !CreateDirectoryW(models.c_str(), nullptr) ||
        !CopyFileW((TestDir() + L"zephsim\\xppsim.ini").c_str(), (models + L"\\xppsim.ini").c_str(), FALSE) ||
        !deviceTable_.SetString(models) || !port_.SetString(Widen(world_.Setting())) || !flags_.Delete()) {
      *pWhy = "staging the install folder failed";
      return 1;
    }
    if (!library_.Load(install_.Dir())) {
      *pWhy = "ZEPHAPI.dll did not load from " + Narrow(install_.Dir());
      return 1;
    }
    const QD_STATUS opened = library_.Open();
    library_.opened = opened == QD_SUCCESS;
    if (!library_.opened || !main_.Attach()) {
      *pWhy = "QD_Open answered " + Fixed(opened);
      return 1;
    }
    // The mouse, once the module has made it.
    if (!WaitFor([&] {
          ULONG count = 0;
          QD_POSITION pos = QD_INVALID_POS;
          if (library_.GetDeviceCount(&count) != QD_SUCCESS || count == 0) return false;
          if (library_.GetFirstDevicePosition(&pos) != QD_SUCCESS) return false;
          QD_DEVICEINFO info = {};
          info.Size = sizeof info;
          if (library_.GetDeviceInfo(pos, &info) != QD_SUCCESS) return false;
          duid_ = info.DUID;
          return true;
        })) {
      *pWhy = "the simulated mouse did not arrive";
      return kExitDriverUnavailable;
    }
    QD_EVENT_REGISTRATION reg = {};
    reg.Size = QD_EVENT_REGISTRATION_SIZE;
    reg.DUID = duid_;
    reg.EventType = QD_EVENT_MOUSE_H_SCROLL;
    reg.Flags = QD_EVENT_FLAG_CALLBACK;
    reg.Callback = ArrivalCallback;
    handle_ = library_.RegisterEvent(&reg);
    if (handle_ == QD_INVALID_HANDLE_VALUE) {
      *pWhy = "QD_RegisterEvent answered " + Fixed(reg.Status);
      return kExitDriverUnavailable;
    }
    return 0;
  }

  // Report `sequence`: one wheel step right when it is even, left when odd;
  // the event carries the step as its roller parameter.
  bool MeasureReport(ULONG sequence, LONGLONG* pTicks, std::string* pWhy) {
    const bool right = sequence % 2 == 0;
    const ULONGLONG param = right ? 0x00010000 : 0xFFFF0000;
    const LONGLONG sent = Now();
    if (!world_.Ask(right ? "wheel xppmouse 0 1" : "wheel xppmouse 0 -1").ok) {
      *pWhy = "the world refused report " + std::to_string(sequence);
      return false;
    }
    LONGLONG arrived = 0;
    if (!AwaitArrival(param, &arrived)) {
      *pWhy = "report " + std::to_string(sequence) + " did not reach the callback";
      return false;
    }
    *pTicks = arrived - sent;
    return true;
  }

  bool MeasureControl(LONGLONG* pTicks, std::string* pWhy) {
    const LONGLONG sent = Now();
    const bool ok = world_.Ask("writes xppmouse clear").ok;
    *pTicks = Now() - sent;
    if (!ok) *pWhy = "the world's control pipe failed";
    return ok;
  }

 private:
  sim::World world_;
  Install install_;
  RegValueGuard deviceTable_{HKEY_LOCAL_MACHINE, kZephKey, L"DeviceTable"};
  RegValueGuard port_{HKEY_LOCAL_MACHINE, kZephKey, L"SimulatedDevicePort"};
  RegValueGuard flags_{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
  MainProcess main_;
  ClientLibrary library_;
  QD_DUID duid_ = QD_INVALID_DUID_VALUE;
  QD_HANDLE handle_ = QD_INVALID_HANDLE_VALUE;
};

}  // namespace

int main(int argc, char** argv) {
  int reports = 1000, warmup = 100;
  if (argc == 3 && std::string(argv[1]) == "--pipe-peer") return RunPipePeer(Widen(argv[2]));
  if (!ParseOptions(argc, argv, "xppreportlatency.exe [--reports N] [--warmup N]",
                    {{"--reports", &reports}, {"--warmup", &warmup}}))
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

  std::vector<LONGLONG> pipeTicks, reportTicks, controlTicks;
  bool driverOk = code == 0;
  const bool ran = RunAlternatingRounds(
      reports, warmup, PipeRound(pipe, pipeTicks, why),
      [&](ULONG sequence, bool counted) {
        LONGLONG report = 0, control = 0;
        if (!driver.MeasureReport(sequence, &report, &driverWhy) || !driver.MeasureControl(&control, &driverWhy))
          return false;
        if (counted) {
          reportTicks.push_back(report);
          controlTicks.push_back(control);
        }
        return true;
      },
      &driverOk);
  if (!ran) {
    fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  if (code == 0 && !driverOk) code = kExitDriverUnavailable;

  PrintHead("report", reports, warmup);
  const Figures pipeFigures = Summarise(pipeTicks);
  PrintRow("Named pipe message, process to process", pipeFigures);
  if (code != 0) {
    printf("Driver path not measured: %s.\n", driverWhy.c_str());
    return code;
  }
  const Figures reportFigures = Summarise(reportTicks);
  const Figures controlFigures = Summarise(controlTicks);
  PrintRow("Report, world request to client callback", reportFigures);
  PrintRow("  world control round trip (no report)", controlFigures);
  const double fromWorld = reportFigures.median - controlFigures.median / 2;
  printf("  %-46s %9.1f\n", "  report less half a control round trip (est.)", fromWorld);
  printf("Ratio report / pipe message: median %.2f, p90 %.2f; estimated from the world: %.2f\n",
         reportFigures.median / pipeFigures.median, reportFigures.p90 / pipeFigures.p90,
         fromWorld / pipeFigures.median);
  return 0;
}
