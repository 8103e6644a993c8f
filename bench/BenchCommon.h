// What the benchmarks of the driver layer share: the performance counter,
// the figures of a series, and the client library loaded from a staged
// install folder.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
  double median = 0, p90 = 0, max = 0;
};

inline Figures Summarise(std::vector<LONGLONG> ticks) {
  Figures f;
  if (ticks.empty()) return f;
  std::sort(ticks.begin(), ticks.end());
  const size_t n = ticks.size();
  f.median = n % 2 ? Microseconds(ticks[n / 2]) : (Microseconds(ticks[n / 2 - 1]) + Microseconds(ticks[n / 2])) / 2;
  f.p90 = Microseconds(ticks[(n * 9 + 9) / 10 - 1]);  // nearest rank
  f.max = Microseconds(ticks.back());
  return f;
}

inline void PrintRow(const char* what, const Figures& f) {
  printf("  %-46s %9.1f %9.1f %9.1f\n", what, f.median, f.p90, f.max);
}

// The library loaded as a client; closed and unloaded when it goes.
struct ClientLibrary : zephtest::ClientApi {
  bool opened = false;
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

inline int Count(const char* text, int fallback) {
  const int n = text ? atoi(text) : 0;
  return n > 0 ? n : fallback;
}

}  // namespace zephbench
