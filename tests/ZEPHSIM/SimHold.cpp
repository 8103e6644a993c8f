/*
 * Stops and restarts the reading of host writes, through one shared record for each device name.
 * HoldRequest marks the record held, wakes readers through an event and waits until the count of
 * reads in progress is zero. ReadHostWrite counts itself in before a read and out after it, and
 * cancels a pending read when a hold or stop arrives. g_holdLock guards the flag and the count,
 * while the events are waited on without it.
 */
#include "SimHold.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace zephsim {

namespace {

constexpr auto kParkTimeout = std::chrono::seconds(30);

// Both events are manual-reset, so one SetEvent wakes every reader waiting on the device, and they
// are switched in opposite directions under g_holdLock.
struct Hold {
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // set while held
  HANDLE free = CreateEventW(nullptr, TRUE, TRUE, nullptr);   // set while not held
  bool on = false;
  int reading = 0;  // openers with a read outstanding
};

std::mutex g_holdLock;
std::condition_variable g_readsEnded;
std::map<std::string, std::unique_ptr<Hold>> g_holds;

// The caller holds g_holdLock. Never erased, so the pointer stays valid.
Hold* Of(const std::string& device) {
  std::unique_ptr<Hold>& h = g_holds[device];
  if (!h) h = std::make_unique<Hold>();
  return h.get();
}

void Release(Hold* h) {
  h->on = false;
  ResetEvent(h->held);
  SetEvent(h->free);
}

}  // namespace

std::optional<std::string> HoldRequest(const std::vector<std::string>& w,
                                       const std::function<bool(const std::string&)>& known) {
  if (w.empty() || (w[0] != "hold" && w[0] != "release")) return std::nullopt;
  if (w.size() != 2) return "error usage: " + w[0] + " <device>";
  if (!known(w[1])) return std::string("error unknown-device");
  std::unique_lock<std::mutex> l(g_holdLock);
  Hold* h = Of(w[1]);
  if (w[0] == "release") {
    Release(h);
    return std::string("ok");
  }
  h->on = true;
  ResetEvent(h->free);
  SetEvent(h->held);
  // The wait gives up the lock, which cancelled readers need in order to count themselves out. On
  // timeout the hold is undone, so a failed request leaves the device readable.
  if (!g_readsEnded.wait_for(l, kParkTimeout, [&] { return h->reading == 0; })) {
    Release(h);
    return std::string("error openers-still-reading");
  }
  return std::string("ok");
}

void ReleaseHolds() {
  std::lock_guard<std::mutex> l(g_holdLock);
  for (auto& [name, h] : g_holds) Release(h.get());
}

DWORD ReadHostWrite(const std::string& device, HANDLE pipe, void* data, DWORD size, DWORD* done, HANDLE stop,
                    HANDLE event) {
  Hold* h;
  {
    std::lock_guard<std::mutex> l(g_holdLock);
    h = Of(device);
  }
  for (;;) {
    bool held;
    {
      // Testing the flag and raising the count under one lock leaves no gap: a hold either sees
      // this read counted or is seen here first.
      std::lock_guard<std::mutex> l(g_holdLock);
      held = h->on;
      if (!held) ++h->reading;
    }
    if (held) {
      HANDLE waits[2] = {stop, h->free};
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return ERROR_OPERATION_ABORTED;
      continue;
    }
    OVERLAPPED ov = {};
    ov.hEvent = event;
    ResetEvent(event);
    *done = 0;
    DWORD error = ReadFile(pipe, data, size, nullptr, &ov) ? 0 : GetLastError();
    bool cancelled = false;
    if (error == ERROR_IO_PENDING) {
      // The lowest signalled index wins, so a finished read goes before a stop, and a stop before
      // a hold.
      HANDLE waits[3] = {ov.hEvent, stop, h->held};
      const DWORD w = WaitForMultipleObjects(3, waits, FALSE, INFINITE);
      if (w != WAIT_OBJECT_0) CancelIo(pipe);
      // Whatever ended the wait, the read is over before its record goes; a
      // message that came before the hold or stop took is still a message.
      error = GetOverlappedResult(pipe, &ov, done, TRUE) ? 0 : GetLastError();
      cancelled = error == ERROR_OPERATION_ABORTED;
      if (cancelled && w == WAIT_OBJECT_0 + 1) error = ERROR_OPERATION_ABORTED;
      else if (cancelled) error = 0;
    } else if (error == 0 || error == ERROR_MORE_DATA) {
      if (!GetOverlappedResult(pipe, &ov, done, FALSE)) error = GetLastError();
    }
    {
      std::lock_guard<std::mutex> l(g_holdLock);
      --h->reading;
    }
    g_readsEnded.notify_all();
    if (cancelled && error == 0) continue;  // the hold took: read again once released
    return error;
  }
}

}  // namespace zephsim
