// What the benchmarks of the driver layer share: the performance counter,
// the figures of a series, and the client library loaded from a staged
// install folder.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "ClientHarness.h"
#include "E2eHarness.h"

namespace zephbench {

inline LONGLONG Now() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

inline double Microseconds(LONGLONG ticks) {
  static const double perTick = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1e6 / static_cast<double>(frequency.QuadPart);
  }();
  return static_cast<double>(ticks) * perTick;
}

struct Figures {
  double median = 0, p90 = 0, p99 = 0, max = 0;
};

inline Figures Summarise(std::vector<LONGLONG> ticks) {
  Figures f;
  if (ticks.empty()) return f;
  std::sort(ticks.begin(), ticks.end());
  const size_t n = ticks.size();
  f.median = n % 2 ? Microseconds(ticks[n / 2]) : (Microseconds(ticks[n / 2 - 1]) + Microseconds(ticks[n / 2])) / 2;
  f.p90 = Microseconds(ticks[(n * 9 + 9) / 10 - 1]);  // nearest rank
  f.p99 = Microseconds(ticks[(n * 99 + 99) / 100 - 1]);
  f.max = Microseconds(ticks.back());
  return f;
}

inline void PrintRow(const char* what, const Figures& f) {
  printf("  %-46s %9.1f %9.1f %9.1f\n", what, f.median, f.p90, f.max);
}

// The library loaded as a client; closed and unloaded when it goes.
struct ClientLibrary : zephtest::ClientApi {
  bool opened = false;
  // The first device the driver lists (of this model, unless 0), once it
  // lists one: a device whose model is probed first comes as another one.
  bool WaitForDevice(QD_DUID* pDuid, ULONG model = 0) {
    return zephtest::WaitFor([&] {
      ULONG count = 0;
      QD_POSITION pos = QD_INVALID_POS;
      if (GetDeviceCount(&count) != QD_SUCCESS || count == 0 || GetFirstDevicePosition(&pos) != QD_SUCCESS) return false;
      for (ULONG i = 0; i < count; ++i) {
        QD_DEVICEINFO info = {};
        info.Size = sizeof info;
        if (GetDeviceInfo(pos, &info) == QD_SUCCESS && (model == 0 || info.Model == model)) {
          *pDuid = info.DUID;
          return true;
        }
        if (GetNextDevicePosition(&pos) != QD_SUCCESS) break;
      }
      return false;
    });
  }
  // A callback for an event of the device; QD_INVALID_HANDLE_VALUE and the
  // status when the driver refuses it.
  QD_HANDLE RegisterCallback(QD_DUID duid, QD_EVENT type, ULONG param, QD_EVENT_CALLBACK callback, QD_STATUS* pStatus) {
    QD_EVENT_REGISTRATION reg = {};
    reg.Size = QD_EVENT_REGISTRATION_SIZE;
    reg.DUID = duid;
    reg.EventType = type;
    reg.Param = param;
    reg.Flags = QD_EVENT_FLAG_CALLBACK;
    reg.Callback = callback;
    const QD_HANDLE handle = RegisterEvent(&reg);
    *pStatus = reg.Status;
    return handle;
  }
  void Leave() {
    if (opened) Close();
    opened = false;
    Unload();
  }
  ~ClientLibrary() { Leave(); }
};

// Both paths in alternating rounds, so that a change of load on the machine
// weighs on both alike; the first `warmup` measurements of each are not
// counted. baseline(sequence, counted) and driver(sequence, counted) return
// false when they fail: a failing baseline ends the run (false), a failing
// driver path only stops that path (*pDriverOk false).
constexpr int kRound = 100;
template <class Baseline, class Driver>
bool RunAlternatingRounds(int count, int warmup, Baseline baseline, Driver driver, bool* pDriverOk) {
  for (int done = -warmup; done < count;) {
    const int n = std::min(kRound, done < 0 ? -done : count - done);
    for (int i = 0; i < n; ++i)
      if (!baseline(static_cast<ULONG>(done + warmup + i), done >= 0)) return false;
    for (int i = 0; *pDriverOk && i < n; ++i)
      *pDriverOk = driver(static_cast<ULONG>(done + warmup + i), done >= 0);
    done += n;
  }
  return true;
}

// Prints the table head of a run.
inline void PrintHead(const char* what, int count, int warmup) {
  printf("One %s at a time, %d after %d warm-up, in alternating rounds of %d; microseconds.\n", what, count, warmup,
         kRound);
  printf("  %-46s %9s %9s %9s\n", "", "median", "p90", "max");
}

// A span of a count of the Wine server's requests (bench/count.sh): a named
// event made before a path's counted operations and another one after them.
// The names carry the span's label, its number of operations and the
// processes and threads by role (ids in the server's hexadecimal form), so
// that the log alone says what was counted. The begin event stays open until
// the end one is made: its closing would fall into the span.
class CountSpan {
 public:
  CountSpan(const char* label, int operations, const std::string& roles) : label_(label) {
    begin_ = CreateEventA(nullptr, TRUE, FALSE, Name("begin", "ops=" + std::to_string(operations) + " " + roles).c_str());
  }
  // Ends the span; `roles` adds what became known during it.
  void End(const std::string& roles = "") {
    if (end_) return;
    end_ = CreateEventA(nullptr, TRUE, FALSE, Name("end", roles).c_str());
  }
  ~CountSpan() {
    End();
    for (HANDLE h : {begin_, end_})
      if (h) CloseHandle(h);
  }
  bool ok() const { return begin_ != nullptr; }

  static std::string Id(const char* role, DWORD id) {
    char text[48];
    snprintf(text, sizeof text, "%s=%04lx", role, static_cast<unsigned long>(id));
    return text;
  }

 private:
  std::string Name(const char* which, const std::string& rest) const {
    return std::string("ZephBenchCount ") + which + " label=" + label_ + (rest.empty() ? "" : " " + rest);
  }
  std::string label_;
  HANDLE begin_ = nullptr;
  HANDLE end_ = nullptr;
};

// Runs op(i) for i = 0 .. operations - 1 inside a CountSpan; endRoles()
// gives the roles that became known during the run. False when the span's
// marker could not be made or an operation failed.
template <class Op, class EndRoles>
bool RunCounted(const char* label, int operations, const std::string& roles, Op op, EndRoles endRoles) {
  CountSpan span(label, operations, roles);
  for (int i = 0; span.ok() && i < operations; ++i)
    if (!op(i)) return false;
  span.End(endRoles());
  return span.ok();
}

// The pipe baseline's span of a count: `pipe` is the benchmark's session
// with its child copy, whose operations follow the warm-up's sequence.
template <class Pipe>
bool CountPipe(Pipe& pipe, int operations, int warmup, std::string* pWhy) {
  LONGLONG ticks = 0;
  return RunCounted(
      "pipe", operations,
      CountSpan::Id("client", GetCurrentProcessId()) + " " + CountSpan::Id("peer", pipe.PeerPid()),
      [&](int i) { return pipe.Measure(static_cast<ULONG>(warmup + i), &ticks, pWhy); }, [] { return std::string(); });
}

// The callback's side of a count: while CallbackMarks::Counting() is on,
// a callback that holds a CallbackMarks has its own requests marked apart
// from the driver's on its thread ("callback"); the thread is noted either
// way (CallbackThread()).
class CallbackMarks {
 public:
  CallbackMarks() : on_(InterlockedCompareExchange(&Flag(), 0, 0) != 0) {
    Thread() = GetCurrentThreadId();
    if (on_) DbgCountMark(true, "callback");
  }
  ~CallbackMarks() {
    if (on_) DbgCountMark(false, "callback");
  }
  static void Counting(bool on) { InterlockedExchange(&Flag(), on ? 1 : 0); }
  static DWORD CallbackThread() { return Thread(); }

 private:
  static volatile LONG& Flag() {
    static volatile LONG flag = 0;
    return flag;
  }
  static volatile DWORD& Thread() {
    static volatile DWORD thread = 0;
    return thread;
  }
  const bool on_;
};

inline int Count(const char* text, int fallback) {
  const int n = text ? atoi(text) : 0;
  return n > 0 ? n : fallback;
}

// A benchmark's options after its peer switch: "--NAME N" for each count (a
// missing or bad number keeps the default) and the plain switches. Anything
// else prints the usage line and answers false.
struct CountOption {
  const char* name;
  int* value;
};
struct SwitchOption {
  const char* name;
  bool* value;
};
inline bool ParseOptions(int argc, char** argv, const char* usage, std::initializer_list<CountOption> counts,
                         std::initializer_list<SwitchOption> switches = {}) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    bool known = false;
    for (const CountOption& option : counts)
      if (arg == option.name) {
        *option.value = Count(next, *option.value);
        ++i;
        known = true;
      }
    for (const SwitchOption& option : switches)
      if (arg == option.name) *option.value = known = true;
    if (!known) {
      fprintf(stderr, "usage: %s\n", usage);
      return false;
    }
  }
  return true;
}

// The baseline's turn in RunAlternatingRounds: the counted times go to ticks.
template <class Pipe>
auto PipeRound(Pipe& pipe, std::vector<LONGLONG>& ticks, std::string& why) {
  return [&pipe, &ticks, &why](ULONG sequence, bool counted) {
    LONGLONG one = 0;
    if (!pipe.Measure(sequence, &one, &why)) return false;
    if (counted) ticks.push_back(one);
    return true;
  };
}

// The closing line of a run: how the driver path's figures compare.
inline void PrintRatio(const char* what, const Figures& driver, const Figures& baseline) {
  printf("Ratio %s: median %.2f, p90 %.2f, max %.2f\n", what, driver.median / baseline.median,
         driver.p90 / baseline.p90, driver.max / baseline.max);
}

}  // namespace zephbench
