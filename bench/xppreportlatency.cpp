// xppreportlatency: how long one report of a simulated report-protocol mouse
// takes from ZEPHSIM's write on the device's pipe to a client's callback,
// through ZEPHXPP in the driver main process, against one bare message on a
// named pipe between two processes, measured in the same run.
//
//   xppreportlatency.exe [--reports N] [--warmup N] [--gap MS] [--count] [--timeline]
//   xppreportlatency.exe --rate N [--seconds S]
//
// With --rate, a wheel spun fast instead: the world sends N reports a second
// for S seconds (10 by default) at its own even pace, however far the path
// lags; each arrival is matched to its write by order, and the run prints
// the latency's median and p99 for each second of it (by the time of the
// write), the reports lost or out of order (their steps count 1 to 100
// over and over), and the main process's processor time per report.
//
// Pipe baseline: as in the other benchmarks (PipeBaseline.h); after the
// rounds, as many messages again, each after the same pause as a report: the
// reports' threads wake from an idle wait, the rounds' peer from a short one.
//
// Driver path: a ZEPHSIM world with the mouse xppmouse plugged; ZEPHAPI.dll,
// ZEPHMNPR.exe and ZEPHXPP.DLL in a temporary install folder whose device
// models are the simulated devices'; this program loads the library as a
// client (the load starts the main process), registers for the mouse's
// horizontal wheel with a callback, and asks the world for one wheel report
// at a time, one step right and one left in turn, each MS milliseconds
// (default 2) after the one before reached the callback. The world's writer reads
// the performance counter just before it writes the report on the pipe of
// the main process's handle (`stamps`), so the figure runs from the device's
// write to the callback; the request that asks the world for the report is
// not in it. The request that reads the stamp back is the world's control
// round trip, printed on its own against the pipe message's round trip.
//
// With --timeline, the trace lines of the path that the live-trace ring
// still holds after the run (those of the last reports) are printed by the
// median time from the device's write at which they were written: where
// the time goes.
//
// With --count, after the warm-up each path runs its N operations on its own
// between the marker events of a CountSpan for bench/count.sh, nothing
// timed: the world marks its writes ("write"), the debugging module marks
// every dispatch call in the main process ("dispatch") and the callback its
// own work ("callback"); the roles are the world, the main process, its
// thread that reads the mouse's handle (ZEPHXPP's reader), the thread that
// calls the dispatch (ZEPHXPP's queue thread) and the client's notification
// reader.
//
// Both paths run in alternating rounds. Exit code 0 when both ran, 3 when
// the driver path could not run (the baseline is printed all the same), 1
// on any other failure. The world and the main process end with the run.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "PipeBaseline.h"
#include "SimHarness.h"
#include "TraceRing.h"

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
  bool spinning = false;
} g_arrivals;

LONGLONG PerformanceFrequency() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

// Processor time of a process so far, in microseconds.
double CpuMicroseconds(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  auto value = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(value(kernel) + value(user)) / 10.0;
}

ULONG ArrivalCallback(ULONGLONG /*userData*/, QD_EVENT_DATA* pEventData) {
  const LONGLONG arrived = Now();
  const CallbackMarks marks;
  std::lock_guard<std::mutex> lock(g_arrivals.lock);
  if (pEventData) g_arrivals.params.push_back({pEventData->Param, arrived});
  if (!g_arrivals.spinning) SetEvent(g_arrivals.hArrived);  // a spun wheel's run is not waited for report by report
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
    debug_.Close();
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
    if (!library_.WaitForDevice(&duid_)) {
      *pWhy = "the simulated mouse did not arrive";
      return kExitDriverUnavailable;
    }
    QD_STATUS status = QD_SUCCESS;
    handle_ = library_.RegisterCallback(duid_, QD_EVENT_MOUSE_H_SCROLL, 0, ArrivalCallback, &status);
    if (handle_ == QD_INVALID_HANDLE_VALUE) {
      *pWhy = "QD_RegisterEvent answered " + Fixed(status);
      return kExitDriverUnavailable;
    }
    // The answers of the mouse's start are not reports of the run.
    world_.Ask("stamps xppmouse clear");
    return 0;
  }

  // Report `sequence`: one wheel step right when it is even, left when odd;
  // the event carries the step as its roller parameter. *pTicks from the
  // world's write of the report to the callback; *pControl the round trip
  // of the request that reads the write's stamp back, when asked.
  bool MeasureReport(ULONG sequence, LONGLONG* pTicks, LONGLONG* pControl, std::string* pWhy) {
    // The path's threads finish the report before (its closing traces, the
    // queue's wait) after its callback: a report asked for at once would
    // wait behind them, which a mouse, reporting every few milliseconds,
    // seldom does.
    if (gapMs_) Sleep(gapMs_);
    if (!AskReport(sequence, pWhy)) return false;
    LONGLONG arrived = 0;
    if (!AwaitArrival(ReportParam(sequence), &arrived)) {
      *pWhy = "report " + std::to_string(sequence) + " did not reach the callback";
      return false;
    }
    if (!pControl) return true;
    const LONGLONG asked = Now();
    const zephsim::Answer stamps = world_.Ask("stamps xppmouse clear");
    *pControl = Now() - asked;
    // The write on the main process's handle: the mouse's other openers, if
    // any, are not on the path.
    int found = 0;
    for (const std::string& line : stamps.lines)
      if (zephsim::Field(line, "pid") == std::to_string(main_.Pid())) {
        *pTicks = arrived - _strtoi64(zephsim::Field(line, "t").c_str(), nullptr, 10);
        ++found;
      }
    if (!stamps.ok || found != 1) {
      *pWhy = "report " + std::to_string(sequence) + ": " + std::to_string(found) +
              " writes to the main process stamped (" + stamps.status + ")";
      return false;
    }
    if (recent_.size() >= kRecent) recent_.erase(recent_.begin());
    recent_.push_back({arrived - *pTicks, arrived});
    return true;
  }

  // The trace lines of the main process in the live-trace ring, each by the
  // median of its times after the write of the report it belongs to.
  void PrintTimeline() const {
    zephtest::ring::RingView ring;
    if (!ring.Ok() || recent_.empty()) {
      printf("No timeline: the live-trace ring is not there.\n");
      return;
    }
    std::map<std::string, std::vector<LONGLONG>> lines;
    const LONG end = ring.Word(zephtest::ring::kWritePos);
    for (LONG pos = ring.Word(zephtest::ring::kReadPos); pos != end;) {
      const zephtest::ring::RingEntry e = ring.EntryAt(pos);
      if (e.length == 0) break;
      pos = (pos + e.length + 19) % zephtest::ring::kRingSize;
      if (e.pid != main_.Pid()) continue;
      const LONGLONG at = static_cast<LONGLONG>(e.counter);
      for (const auto& [written, arrived] : recent_)
        if (at >= written && at <= arrived) {
          // The text after the thread's number, its numbers left out.
          std::string key;
          const size_t from = e.text.find("> ");
          for (char c : e.text.substr(from == std::string::npos ? 0 : from + 2))
            if (c != '\n' && (key.empty() || !(isdigit(static_cast<unsigned char>(c)) && key.back() == '#')))
              key += isdigit(static_cast<unsigned char>(c)) ? '#' : c;
          lines[key.substr(0, 90)].push_back(at - written);
          break;
        }
    }
    std::vector<std::pair<double, std::string>> rows;
    for (const auto& [key, ticks] : lines)
      rows.push_back({Summarise(ticks).median, key + " (" + std::to_string(ticks.size()) + ")"});
    std::vector<LONGLONG> callbacks;
    for (const auto& [written, arrived] : recent_) callbacks.push_back(arrived - written);
    rows.push_back({Summarise(callbacks).median, "the client's callback"});
    std::sort(rows.begin(), rows.end());
    printf("Where the time goes: the main process's trace lines of the last %zu reports, median microseconds after "
           "the device's write.\n", recent_.size());
    for (const auto& [median, key] : rows) printf("  %9.1f  %s\n", median, key.c_str());
  }

  // The spun wheel (--rate): the writes' stamps on the main process's handle
  // in order, the arrivals in order (event parameter, counter), and the
  // main process's processor time over the run.
  struct Spin {
    std::vector<LONGLONG> writes;
    std::vector<std::pair<ULONGLONG, LONGLONG>> arrivals;
    double cpuMicroseconds = 0, idleCpuPerSecond = 0;
    bool stampGap = false;  // a write's stamp was dropped before it was read
  };
  bool SpinWheel(int count, int rate, Spin* spin, std::string* pWhy) {
    {
      std::lock_guard<std::mutex> lock(g_arrivals.lock);
      g_arrivals.params.clear();
      g_arrivals.spinning = true;
    }
    world_.Ask("stamps xppmouse clear");
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, main_.Pid());
    if (!process) {
      *pWhy = "the main process could not be opened for its times";
      return false;
    }
    // What the main process spends without reports, for comparison.
    const double idleFrom = CpuMicroseconds(process);
    const LONGLONG idleStart = Now();
    Sleep(1000);
    spin->idleCpuPerSecond = (CpuMicroseconds(process) - idleFrom) / (Microseconds(Now() - idleStart) / 1e6);
    const double cpuBefore = CpuMicroseconds(process);
    unsigned long long next = 0;  // the stamp number expected next
    // The world keeps the latest 1,024 stamps: read them often enough.
    auto collect = [&] {
      for (const std::string& line : world_.Ask("stamps xppmouse clear").lines) {
        if (zephsim::Field(line, "pid") != std::to_string(main_.Pid())) continue;
        const unsigned long long n = strtoull(zephsim::Field(line, "n").c_str(), nullptr, 10);
        if (next != 0 && n != next) spin->stampGap = true;
        next = n + 1;
        spin->writes.push_back(_strtoi64(zephsim::Field(line, "t").c_str(), nullptr, 10));
      }
    };
    if (!world_.Ask("wheelrun xppmouse " + std::to_string(count) + " " + std::to_string(rate)).ok) {
      CloseHandle(process);
      *pWhy = "the world refused to spin the wheel";
      return false;
    }
    // Until every report arrived, or the run's time and 30 s more passed.
    const DWORD limit = static_cast<DWORD>(static_cast<ULONGLONG>(count) * 1000 / rate) + 30000;
    const DWORD start = GetTickCount();
    for (;;) {
      Sleep(100);  // the path's own pace is measured: no wake-up per arrival here
      collect();
      size_t arrived = 0;
      {
        std::lock_guard<std::mutex> lock(g_arrivals.lock);
        arrived = g_arrivals.params.size();
      }
      if (arrived >= static_cast<size_t>(count) || GetTickCount() - start > limit) break;
    }
    collect();
    spin->cpuMicroseconds = CpuMicroseconds(process) - cpuBefore;
    CloseHandle(process);
    std::lock_guard<std::mutex> lock(g_arrivals.lock);
    spin->arrivals.swap(g_arrivals.params);
    return true;
  }

  // The error and warning lines of the main process that the ring still
  // holds, and its lines of the dispatch's waits for a client's pipe, each
  // with its count: what a run lost, and why.
  void PrintComplaints() const {
    zephtest::ring::RingView ring;
    if (!ring.Ok()) return;
    std::map<std::string, int> lines;
    const LONG end = ring.Word(zephtest::ring::kWritePos);
    for (LONG pos = ring.Word(zephtest::ring::kReadPos); pos != end;) {
      const zephtest::ring::RingEntry e = ring.EntryAt(pos);
      if (e.length == 0) break;
      pos = (pos + e.length + 19) % zephtest::ring::kRingSize;
      const bool waited = e.text.find("Waiting for data to get through") != std::string::npos ||
                          e.text.find("Timeout") != std::string::npos || e.text.find("is lost") != std::string::npos;
      if (e.pid == main_.Pid() && (e.kind == 'e' || e.kind == 'w' || waited)) {
        const size_t from = e.text.find("> ");
        ++lines[e.text.substr(from == std::string::npos ? 0 : from + 2, 100)];
      }
    }
    for (const auto& [text, n] : lines) printf("  %5d x %s", n, text.c_str());
  }

  bool AskReport(ULONG sequence, std::string* pWhy) {
    if (world_.Ask(sequence % 2 == 0 ? "wheel xppmouse 0 1" : "wheel xppmouse 0 -1").ok) return true;
    *pWhy = "the world refused report " + std::to_string(sequence);
    return false;
  }
  static ULONGLONG ReportParam(ULONG sequence) { return sequence % 2 == 0 ? 0x00010000 : 0xFFFF0000; }

  // The span of a count: `reports` reports, each asked for and awaited.
  // The roles: the world, the main process, its thread that reads the
  // mouse's handle, the thread of its dispatch calls and the client's
  // notification reader.
  bool Count(int reports, int warmup, std::string* pWhy) {
    std::string handle;
    for (const std::string& line : world_.Ask("list").lines)
      if (line.rfind("open ", 0) == 0 && zephsim::Field(line, "device") == "xppmouse" &&
          zephsim::Field(line, "pid") == std::to_string(main_.Pid())) {
        char text[24];
        snprintf(text, sizeof text, "%04llx", strtoull(zephsim::Field(line, "handle").c_str(), nullptr, 16));
        handle = text;
        break;
      }
    if (handle.empty()) {
      *pWhy = "the main process holds no handle of the mouse";
      return false;
    }
    if (!debug_.Connect(main_.Pid()) || !MarkDispatch(true, nullptr) || !world_.Ask("countmarks on").ok) {
      *pWhy = "the marks of the count could not be set";
      return false;
    }
    char reader[48];
    snprintf(reader, sizeof reader, "xppreader=read:%s@%04lx", handle.c_str(), static_cast<unsigned long>(main_.Pid()));
    const std::string roles = CountSpan::Id("client", GetCurrentProcessId()) + " " + CountSpan::Id("main", main_.Pid()) +
                              " " + CountSpan::Id("sim", world_.Pid()) + " " + reader;
    CallbackMarks::Counting(true);
    DWORD queue = 0;
    const bool ran = RunCounted(
        "report", reports, roles,
        [&](int i) {
          const ULONG sequence = static_cast<ULONG>(warmup + i);
          LONGLONG arrived = 0;
          if (!AskReport(sequence, pWhy)) return false;
          if (AwaitArrival(ReportParam(sequence), &arrived)) return true;
          *pWhy = "report " + std::to_string(sequence) + " did not reach the callback";
          return false;
        },
        [&] {
          MarkDispatch(false, &queue);
          return CountSpan::Id("queue", queue) + " " + CountSpan::Id("reader", CallbackMarks::CallbackThread());
        });
    CallbackMarks::Counting(false);
    world_.Ask("countmarks off");
    if (ran && queue == 0) *pWhy = "no dispatch call was seen";
    return ran && queue != 0;
  }

 private:
  // The debugging module's marks of the dispatch calls; *pThread the thread
  // of the latest.
  bool MarkDispatch(bool on, DWORD* pThread) {
    tDbgMarkDispatchRequest request = {};
    request.ulOn = on ? 1 : 0;
    tDbgMarkDispatchReply reply;
    debug_.Exchange(&request, DBG_CMD_MARK_DISPATCH, &reply);
    if (pThread) *pThread = reply.ulThreadId;
    return reply.Reply.Status == QD_SUCCESS;
  }

  sim::World world_;
  Install install_;
  RegValueGuard deviceTable_{HKEY_LOCAL_MACHINE, kZephKey, L"DeviceTable"};
  RegValueGuard port_{HKEY_LOCAL_MACHINE, kZephKey, L"SimulatedDevicePort"};
  RegValueGuard flags_{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
  MainProcess main_;
  ClientLibrary library_;
  DebugModule debug_;
  QD_DUID duid_ = QD_INVALID_DUID_VALUE;
  QD_HANDLE handle_ = QD_INVALID_HANDLE_VALUE;

 public:
  // The device's write and the callback of the latest reports.
  static constexpr size_t kRecent = 200;
  DWORD gapMs_ = 0;
  std::vector<std::pair<LONGLONG, LONGLONG>> recent_;
};

}  // namespace

// The spun wheel's run and its figures; the exit code.
int RunSpin(int rate, int seconds, bool timeline) {
  DriverSession driver;
  std::string why;
  int code = driver.Open(&why);
  DriverSession::Spin spin;
  const int count = rate * seconds;
  if (code == 0 && !driver.SpinWheel(count, rate, &spin, &why)) code = kExitDriverUnavailable;
  if (code != 0) {
    printf("Driver path not measured: %s.\n", why.c_str());
    return code;
  }
  printf("A wheel spun at %d reports a second for %d s (%d reports), from the device's write to the client's "
         "callback; microseconds.\n", rate, seconds, count);
  // Each arrival belongs to the next write whose step it carries: a loss
  // skips writes, a step that goes back is out of order (and matched to
  // nothing).
  size_t outOfOrder = 0;
  std::vector<std::pair<LONGLONG, LONGLONG>> pairs;  // write, arrival
  size_t next = 0;
  for (const auto& [param, arrived] : spin.arrivals) {
    const size_t step = static_cast<size_t>(param >> 16);
    if (step < 1 || step > 100 || (param & 0xFFFF) != 0) {
      ++outOfOrder;
      continue;
    }
    size_t j = next;
    while (j < spin.writes.size() && j % 100 + 1 != step) ++j;
    if (j >= spin.writes.size() || j - next >= 50) {  // far ahead: rather one that came back
      ++outOfOrder;
      continue;
    }
    pairs.push_back({spin.writes[j], arrived});
    next = j + 1;
  }
  const size_t matched = pairs.size();
  const LONGLONG frequency = PerformanceFrequency();
  std::vector<std::vector<LONGLONG>> bySecond;
  for (const auto& [written, arrived] : pairs) {
    const size_t second = static_cast<size_t>((written - pairs.front().first) / frequency);
    if (second >= bySecond.size()) bySecond.resize(second + 1);
    bySecond[second].push_back(arrived - written);
  }
  printf("  %-8s %8s %9s %9s %9s\n", "second", "reports", "median", "p99", "max");
  for (size_t i = 0; i < bySecond.size(); ++i) {
    const Figures f = Summarise(bySecond[i]);
    printf("  %-8zu %8zu %9.1f %9.1f %9.1f\n", i + 1, bySecond[i].size(), f.median, f.p99, f.max);
  }
  const long lost = static_cast<long>(count) - static_cast<long>(spin.arrivals.size());
  printf("Written to the main process %zu, arrived %zu, lost %ld, out of order %zu%s.\n", spin.writes.size(),
         spin.arrivals.size(), lost, outOfOrder, spin.stampGap ? " (some write stamps were not read in time)" : "");
  if (!spin.arrivals.empty())
    printf("Main process processor time: %.1f microseconds per report (%.1f a second without reports).\n",
           spin.cpuMicroseconds / static_cast<double>(spin.arrivals.size()), spin.idleCpuPerSecond);
  if (bySecond.size() >= 2) {
    const double first = Summarise(bySecond.front()).p99, last = Summarise(bySecond.back()).p99;
    printf("p99 of the first second %.1f, of the last %.1f: last / first %.2f.\n", first, last, last / first);
  }
  if (lost != 0 || outOfOrder != 0) {
    printf("The main process's errors, warnings and waits for the client that the live-trace ring still holds:\n");
    driver.PrintComplaints();
  }
  if (timeline) {
    for (size_t k = matched > DriverSession::kRecent ? matched - DriverSession::kRecent : 0; k < matched; ++k)
      driver.recent_.push_back(pairs[k]);
    driver.PrintTimeline();
  }
  return lost == 0 && outOfOrder == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  int reports = 1000, warmup = 100, gap = 2;  // a gap of 0 or less keeps the default
  int rate = 0, seconds = 10;
  bool counting = false, timeline = false;
  if (argc == 3 && std::string(argv[1]) == "--pipe-peer") return RunPipePeer(Widen(argv[2]));
  if (!ParseOptions(argc, argv,
                    "xppreportlatency.exe [--reports N] [--warmup N] [--gap MS] [--count] [--timeline] | --rate N [--seconds S]",
                    {{"--reports", &reports}, {"--warmup", &warmup}, {"--gap", &gap}, {"--rate", &rate}, {"--seconds", &seconds}},
                    {{"--count", &counting}, {"--timeline", &timeline}}))
    return 64;
  KeepStandardStreamsToThisProcess();
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (rate > 1000) {
    fprintf(stderr, "--rate: at most 1000 reports a second\n");
    return 64;
  }
  if (rate > 0) return RunSpin(rate, seconds, timeline);

  std::string why;
  PipeSession pipe;
  if (!pipe.Open(&why)) {
    fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  DriverSession driver;
  driver.gapMs_ = static_cast<DWORD>(gap);
  std::string driverWhy;
  int code = driver.Open(&driverWhy);

  std::vector<LONGLONG> pipeTicks, pipeRoundTrips, reportTicks, controlTicks;
  bool driverOk = code == 0;
  const bool ran = RunAlternatingRounds(
      counting ? 0 : reports, warmup,
      [&](ULONG sequence, bool counted) {
        LONGLONG one = 0, roundTrip = 0;
        if (!pipe.Measure(sequence, &one, &why, &roundTrip)) return false;
        if (counted) {
          pipeTicks.push_back(one);
          pipeRoundTrips.push_back(roundTrip);
        }
        return true;
      },
      [&](ULONG sequence, bool counted) {
        LONGLONG report = 0, control = 0;
        if (!driver.MeasureReport(sequence, &report, &control, &driverWhy)) return false;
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
  // The pipe's peer above waits a few microseconds for its next message, the
  // report's threads the gap. The same messages after the same pause, on
  // their own (between the messages at once they slow those down), show what
  // waking an idle thread costs the pipe.
  std::vector<LONGLONG> pipePausedTicks;
  for (int i = 0; !counting && i < reports; ++i) {
    LONGLONG paused = 0;
    Sleep(static_cast<DWORD>(gap));
    if (!pipe.Measure(static_cast<ULONG>(reports + warmup + i), &paused, &why)) {
      fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
    pipePausedTicks.push_back(paused);
  }

  if (counting) {
    if (!CountPipe(pipe, reports, warmup, &why)) {
      fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
    if (code == 0 && !driver.Count(reports, warmup, &driverWhy)) code = kExitDriverUnavailable;
    if (code != 0) {
      printf("Driver path not counted: %s.\n", driverWhy.c_str());
      return code;
    }
    printf("Counted %d reports of each path after %d warm-up.\n", reports, warmup);
    return 0;
  }

  PrintHead("report", reports, warmup);
  printf("Each report asked for %d ms after the one before reached the callback.\n", gap);
  const Figures pipeFigures = Summarise(pipeTicks);
  const Figures pipeRoundTrip = Summarise(pipeRoundTrips);
  const Figures pipePaused = Summarise(pipePausedTicks);
  PrintRow("Named pipe message, process to process", pipeFigures);
  PrintRow("  its round trip", pipeRoundTrip);
  PrintRow("  one after the reports' pause", pipePaused);
  if (code != 0) {
    printf("Driver path not measured: %s.\n", driverWhy.c_str());
    return code;
  }
  const Figures reportFigures = Summarise(reportTicks);
  const Figures controlFigures = Summarise(controlTicks);
  PrintRow("Report, device's write to client callback", reportFigures);
  PrintRow("World control round trip", controlFigures);
  PrintRatio("report / pipe message", reportFigures, pipeFigures);
  PrintRatio("world control round trip / pipe round trip", controlFigures, pipeRoundTrip);
  PrintRatio("report / pipe message after the same pause", reportFigures, pipePaused);
  if (timeline) driver.PrintTimeline();
  return 0;
}
