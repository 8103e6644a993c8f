// zepheventlatency: how long one device event takes from the driver main
// process to a client's callback, against one bare message on a named pipe
// between two processes, measured in the same run.
//
//   zepheventlatency.exe [--events N] [--warmup N]
//
// Pipe baseline: this program and a child copy of itself (--pipe-peer NAME)
// share one message-mode named pipe. Each message carries the sender's
// performance counter; the peer reads its own counter on arrival and answers
// with both, and the next message goes when the answer is back.
//
// Driver path: ZEPHAPI.dll, ZEPHMNPR.exe and the debugging module stand in a
// temporary install folder; this program loads the library from there as a
// client (the load starts the main process), plugs a mouse into the module,
// registers for its button event with a callback and has the module dispatch
// button presses one at a time, the counter in the event's extra data. The
// module dispatches what the requester gives it, so the counter is read here
// just before the control request goes out: the figure includes the
// request's way through the control pipe. That pipe's round trip (a state
// query, no event) is measured and printed on its own.
//
// Both paths stay open and run in alternating rounds, so that a change of
// load on the machine weighs on both alike. The performance counter is
// system-wide, so counters read in two processes compare. Exit code 0 when
// both paths ran, 3 when the driver path could not run (the baseline is
// printed all the same), 1 on any other failure.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "PipeBaseline.h"

using namespace zephtest;
using namespace zephtest::e2e;
using namespace zephbench;

namespace {

constexpr int kExitDriverUnavailable = 3;
constexpr DWORD kArrivalTimeoutMs = 5000;

// ---------------------------------------------------------------------------
// The driver path.

// What the callback saw, on the client's notification thread.
struct Arrivals {
  std::mutex lock;
  std::vector<tEcho> echoes;
  HANDLE hArrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ULONG ulMalformed = 0;
} g_arrivals;

ULONG ArrivalCallback(ULONGLONG /*userData*/, QD_EVENT_DATA* pEventData) {
  const LONGLONG arrived = Now();
  std::lock_guard<std::mutex> lock(g_arrivals.lock);
  if (!pEventData || !pEventData->ExtraData || pEventData->ExtraDataSize < sizeof(tStamp)) {
    ++g_arrivals.ulMalformed;
  } else {
    tEcho echo;
    memcpy(&echo.Stamp, pEventData->ExtraData, sizeof echo.Stamp);
    echo.llArrived = arrived;
    g_arrivals.echoes.push_back(echo);
  }
  SetEvent(g_arrivals.hArrived);
  return 0;
}

// The arrival of event `sequence`, or false after the time-out.
bool AwaitArrival(ULONG sequence, tEcho* pEcho) {
  const DWORD start = GetTickCount();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(g_arrivals.lock);
      auto it = std::find_if(g_arrivals.echoes.begin(), g_arrivals.echoes.end(),
                             [&](const tEcho& e) { return e.Stamp.ulSequence == sequence; });
      if (it != g_arrivals.echoes.end()) {
        *pEcho = *it;
        g_arrivals.echoes.clear();
        return true;
      }
    }
    const DWORD spent = GetTickCount() - start;
    if (spent >= kArrivalTimeoutMs) return false;
    WaitForSingleObject(g_arrivals.hArrived, kArrivalTimeoutMs - spent);
  }
}

// The driver layer staged and loaded, a mouse plugged into the debugging
// module and registered for with a callback.
class DriverSession {
 public:
  ~DriverSession() {
    if (handle_ != QD_INVALID_HANDLE_VALUE) library_.UnregisterEvent(handle_);
    debug_.Close();
    library_.Leave();
    // The main process leaves with its last client; ended by its id if not.
    if (main_.Attached() && !main_.WaitExit(30000))
      fprintf(stderr, "note: the main process outlived its last client\n");
  }

  // 0, else the exit code: kExitDriverUnavailable when the event cannot be
  // registered or does not arrive.
  int Open(std::string* pWhy) {
    if (ShareView()) {
      *pWhy = "another driver layer already runs in this Wine prefix";
      return 1;
    }
    if (!install_.ok()) {
      *pWhy = "staging the install folder failed";
      return 1;
    }
    if (!library_.Load(install_.Dir())) {
      *pWhy = "ZEPHAPI.dll did not load from " + Narrow(install_.Dir()) + " (" + std::to_string(GetLastError()) + ")";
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
    const SimDevice mouse = {QD_DEVICETYPE_MOUSE, 0x01000A01, 1, 0, QD_USB, {}, {QD_EVENT_MOUSE_BUTTON},
                             "Bench_Mouse", "Bench_Mouse", "H046D_C52B_01"};
    duid_ = debug_.Plug(mouse);
    if (duid_ == QD_INVALID_DUID_VALUE) {
      *pWhy = "the debugging module did not plug the mouse";
      return 1;
    }
    QD_EVENT_REGISTRATION reg = {};
    reg.Size = QD_EVENT_REGISTRATION_SIZE;
    reg.DUID = duid_;
    reg.EventType = QD_EVENT_MOUSE_BUTTON;
    reg.Param = 0x00030000;  // any button, pressed or released
    reg.Flags = QD_EVENT_FLAG_CALLBACK;
    reg.Callback = ArrivalCallback;
    handle_ = library_.RegisterEvent(&reg);
    if (handle_ == QD_INVALID_HANDLE_VALUE) {
      *pWhy = "QD_RegisterEvent answered " + Fixed(reg.Status);
      return kExitDriverUnavailable;
    }
    // The main process hands the registration on to the module.
    if (!WaitFor([&] { return debug_.State().ulRegisteredEvents > 0; }, 5000)) {
      *pWhy = "the registration did not reach the debugging module";
      return kExitDriverUnavailable;
    }
    return 0;
  }

  // Event `sequence`: from before its control request to the callback, and
  // the request's round trip.
  bool MeasureEvent(ULONG sequence, LONGLONG* pEvent, LONGLONG* pDispatch, std::string* pWhy) {
    constexpr ULONGLONG kButtonParam = 0x00010001;  // button 1 pressed
    tStamp stamp = {0, sequence, 0};
    stamp.llSent = Now();
    memcpy(extra_.data(), &stamp, sizeof stamp);
    const tDbgDispatchReply reply = debug_.Dispatch(duid_, QD_EVENT_MOUSE_BUTTON, kButtonParam, extra_);
    const LONGLONG replied = Now();
    if (reply.Reply.Status != QD_SUCCESS) {
      *pWhy = "dispatch " + std::to_string(sequence) + " answered " + Fixed(reply.Reply.Status);
      return false;
    }
    tEcho echo;
    if (!AwaitArrival(sequence, &echo) || echo.Stamp.llSent != stamp.llSent) {
      *pWhy = "event " + std::to_string(sequence) + " did not reach the callback within " +
              std::to_string(kArrivalTimeoutMs) + " ms (malformed deliveries: " +
              std::to_string(g_arrivals.ulMalformed) + ")";
      return false;
    }
    *pEvent = echo.llArrived - echo.Stamp.llSent;
    *pDispatch = replied - stamp.llSent;
    return true;
  }

  // The control pipe alone: a query the module answers without an event.
  bool MeasureControl(LONGLONG* pTicks, std::string* pWhy) {
    const LONGLONG sent = Now();
    const tDbgStateReply state = debug_.State();
    *pTicks = Now() - sent;
    if (state.Reply.Status == QD_SUCCESS) return true;
    *pWhy = "state query answered " + Fixed(state.Reply.Status);
    return false;
  }

 private:
  Install install_;  // goes last, when the main process has left its folder
  MainProcess main_;
  ClientLibrary library_;
  DebugModule debug_;
  QD_DUID duid_ = QD_INVALID_DUID_VALUE;
  QD_HANDLE handle_ = QD_INVALID_HANDLE_VALUE;
  std::vector<BYTE> extra_ = std::vector<BYTE>(sizeof(tStamp));
};

}  // namespace

int main(int argc, char** argv) {
  int events = 2000, warmup = 200;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--pipe-peer" && next) return RunPipePeer(Widen(next));
    if (arg == "--events") events = Count(next, events), ++i;
    else if (arg == "--warmup") warmup = Count(next, warmup), ++i;
    else {
      fprintf(stderr, "usage: zepheventlatency.exe [--events N] [--warmup N]\n");
      return 64;
    }
  }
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

  std::vector<LONGLONG> pipeTicks, eventTicks, dispatchTicks, controlTicks;
  bool driverOk = code == 0;
  const bool ran = RunAlternatingRounds(
      events, warmup,
      [&](ULONG sequence, bool counted) {
        LONGLONG ticks = 0;
        if (!pipe.Measure(sequence, &ticks, &why)) return false;
        if (counted) pipeTicks.push_back(ticks);
        return true;
      },
      [&](ULONG sequence, bool counted) {
        LONGLONG event = 0, dispatch = 0, control = 0;
        if (!driver.MeasureEvent(sequence, &event, &dispatch, &driverWhy) ||
            !driver.MeasureControl(&control, &driverWhy))
          return false;
        if (counted) {
          eventTicks.push_back(event);
          dispatchTicks.push_back(dispatch);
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

  PrintHead("event", events, warmup);
  const Figures pipeFigures = Summarise(pipeTicks);
  PrintRow("Named pipe message, process to process", pipeFigures);
  if (code != 0) {
    printf("Driver path not measured: %s.\n", driverWhy.c_str());
    return code;
  }
  const Figures eventFigures = Summarise(eventTicks);
  const Figures controlFigures = Summarise(controlTicks);
  PrintRow("Driver event, control request to callback", eventFigures);
  PrintRow("  control pipe round trip (state query)", controlFigures);
  PrintRow("  dispatch request round trip", Summarise(dispatchTicks));
  // The event figure starts before the control request leaves this process;
  // half a control round trip estimates that leg.
  const double fromModule = eventFigures.median - controlFigures.median / 2;
  printf("  %-46s %9.1f\n", "  event less half a control round trip (est.)", fromModule);
  printf("Ratio driver event / pipe message: median %.2f, p90 %.2f, max %.2f; estimated from the module: %.2f\n",
         eventFigures.median / pipeFigures.median, eventFigures.p90 / pipeFigures.p90,
         eventFigures.max / pipeFigures.max, fromModule / pipeFigures.median);
  return 0;
}
