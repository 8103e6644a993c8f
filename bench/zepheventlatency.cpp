// zepheventlatency: how long one device event takes from the driver main
// process to a client's callback, against one bare message on a named pipe
// between two processes, measured in the same run.
//
//   zepheventlatency.exe [--events N] [--warmup N] [--count]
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
// button presses one at a time. The module writes its performance counter
// into the event's extra data just before it calls the dispatch, so the
// figure is the driver's alone: from the dispatch to the callback. The
// control request that asks for the dispatch is timed on its own.
//
// Both paths stay open and run in alternating rounds, so that a change of
// load on the machine weighs on both alike. The performance counter is
// system-wide, so counters read in two processes compare. With --count,
// after the warm-up each path runs its N events on its own between the
// marker events of a CountSpan, the module marks its dispatch call and the
// callback marks its own work, for bench/count.sh to count the Wine server's
// requests; nothing is timed. Exit code 0 when both paths ran, 3 when the
// driver path could not run (the baseline is printed all the same), 1 on any
// other failure.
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
  const CallbackMarks marks;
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

  // Event `sequence`: from the module's dispatch call to the callback, and
  // the round trip of the request that asks the module for it.
  bool MeasureEvent(ULONG sequence, LONGLONG* pEvent, LONGLONG* pDispatch, std::string* pWhy, DWORD dwFlags = 0) {
    constexpr ULONGLONG kButtonParam = 0x00010001;  // button 1 pressed
    tDbgStampedDispatchRequest request = {};
    request.DUID = duid_;
    request.EventType = QD_EVENT_MOUSE_BUTTON;
    request.Param = kButtonParam;
    request.ulExtraSize = sizeof(tStamp);
    request.ulStampOffset = offsetof(tStamp, llSent);
    request.dwFlags = dwFlags;
    const tStamp stamp = {0, sequence, 0};
    memcpy(request.Extra, &stamp, sizeof stamp);
    tDbgDispatchReply reply;
    const LONGLONG sent = Now();
    debug_.Exchange(&request, DBG_CMD_DISPATCH_STAMPED, &reply);
    const LONGLONG replied = Now();
    if (reply.Reply.Status != QD_SUCCESS) {
      *pWhy = "dispatch " + std::to_string(sequence) + " answered " + Fixed(reply.Reply.Status);
      return false;
    }
    tEcho echo;
    if (!AwaitArrival(sequence, &echo)) {
      *pWhy = "event " + std::to_string(sequence) + " did not reach the callback within " +
              std::to_string(kArrivalTimeoutMs) + " ms (malformed deliveries: " +
              std::to_string(g_arrivals.ulMalformed) + ")";
      return false;
    }
    *pEvent = echo.llArrived - echo.Stamp.llSent;
    *pDispatch = replied - sent;
    return true;
  }
  DWORD MainPid() const { return main_.Pid(); }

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
  bool counting = false;
  if (argc == 3 && std::string(argv[1]) == "--pipe-peer") return RunPipePeer(Widen(argv[2]));
  if (!ParseOptions(argc, argv, "zepheventlatency.exe [--events N] [--warmup N] [--count]",
                    {{"--events", &events}, {"--warmup", &warmup}}, {{"--count", &counting}}))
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

  std::vector<LONGLONG> pipeTicks, eventTicks, dispatchTicks;
  bool driverOk = code == 0;
  const bool ran = RunAlternatingRounds(
      counting ? 0 : events, warmup, PipeRound(pipe, pipeTicks, why),
      [&](ULONG sequence, bool counted) {
        LONGLONG event = 0, dispatch = 0;
        if (!driver.MeasureEvent(sequence, &event, &dispatch, &driverWhy)) return false;
        if (counted) {
          eventTicks.push_back(event);
          dispatchTicks.push_back(dispatch);
        }
        return true;
      },
      &driverOk);
  if (!ran) {
    fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  if (code == 0 && !driverOk) code = kExitDriverUnavailable;

  if (counting) {
    if (!CountPipe(pipe, events, warmup, &why)) {
      fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
    if (code == 0) {
      LONGLONG ticks = 0, dispatch = 0;
      const std::string roles =
          CountSpan::Id("client", GetCurrentProcessId()) + " " + CountSpan::Id("main", driver.MainPid());
      CallbackMarks::Counting(true);
      if (!RunCounted(
              "event", events, roles,
              [&](int i) {
                return driver.MeasureEvent(static_cast<ULONG>(warmup + i), &ticks, &dispatch, &driverWhy,
                                           DBG_DISPATCH_COUNT_MARKS);
              },
              [] { return CountSpan::Id("reader", CallbackMarks::CallbackThread()); }))
        code = kExitDriverUnavailable;
      CallbackMarks::Counting(false);
    }
    if (code != 0) {
      printf("Driver path not counted: %s.\n", driverWhy.c_str());
      return code;
    }
    printf("Counted %d events of each path after %d warm-up.\n", events, warmup);
    return 0;
  }

  PrintHead("event", events, warmup);
  const Figures pipeFigures = Summarise(pipeTicks);
  PrintRow("Named pipe message, process to process", pipeFigures);
  if (code != 0) {
    printf("Driver path not measured: %s.\n", driverWhy.c_str());
    return code;
  }
  const Figures eventFigures = Summarise(eventTicks);
  PrintRow("Driver event, dispatch to callback", eventFigures);
  PrintRow("  dispatch request round trip", Summarise(dispatchTicks));
  PrintRatio("driver event / pipe message", eventFigures, pipeFigures);
  return 0;
}
