// presslatency: a button press of a simulated mouse, from ZEPHSIM's write on
// the device's pipe through the driver layer to the newer event manager,
// Velmaris.exe, and on to what the press does; against the same press's way
// to a client's callback (the report path) and against a bare
// CreateProcess.
//
//   presslatency.exe [--presses N] [--launches N] [--gap MS] [--warmup N] [--count] [--timeline]
//
// The stage is the event manager's test stage (tests/e2e/VelmarisStage.h)
// over a ZEPHSIM world with the protocol 2.0 mouse velmouse20, with the
// driver's and the program's trace settings at their defaults. The user's
// settings give control 0x45 the handler set "PressKeys" (the test
// plug-in's "PressStamp", then "KeyStroke" typing "abc") and control 0x48
// "PressLaunch" ("PressStamp", then "FileLauncher" starting firstline.exe).
// This program is a client of the driver as well, registered for the
// mouse's buttons with a callback, and it holds a low-level keyboard hook.
// For each press, from the device's write (the world's stamp on the main
// process's handle):
//   - to this program's callback: the report path;
//   - to the stamp of PressStamp's Go: the event manager's way to a handler;
//   - to the key-down of the last character at the hook, or to the first
//     line of the started program (its stamp).
// Each press is let go before the next; the next one comes MS milliseconds
// (20 by default) after the release reached the callback. Before each
// launch a new window of this program comes to the front, as when the user
// has gone to another program since the last press. A bare CreateProcess
// of firstline.exe is timed as often as the launches; firstline.exe is a
// program without a console, as the programs a user starts are: a console
// program would get a console of its own from the event manager, which has
// none, but share this program's.
//
// With --count, control 0x45 only stamps (no keys), and after the warm-up N
// presses and releases of it run between the marker events of a CountSpan
// for bench/count.sh, nothing timed: the roles are the world, the driver's
// main process, its thread that reads the mouse's handle, this program (the
// client), and the event manager's main thread. With --launch as well, the
// span "launch" holds the --launches presses of control 0x48 instead (the
// warm-up's too), each after a new window of this program came to the
// front, each done once the started program has stamped.
//
// Exit code 0 when every press got through, 3 when the stage could not be
// set up, 1 on any other failure.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchCommon.h"
#include "PressBench.h"
#include "PressStamps.h"
#include "SimHarness.h"
#include "TraceRing.h"
#include "VelmarisStage.h"
#include "WindowThread.h"

using namespace zephtest;
using namespace zephtest::e2e;
using namespace zephbench;
using velmaris::Run;

namespace {

constexpr int kExitUnavailable = 3;
constexpr DWORD kWaitMs = 10000;
constexpr ULONG kControlKeys = 0x45, kControlLaunch = 0x48;
constexpr ULONG kPressed = 0xF0010000, kReleased = 0xF0020000;  // the button event's parameter, with the control

std::string Description() {
  std::string xml = ReadFileBytes(TestDir() + L"velmaris\\velmouse20.xml");
  xml.insert(xml.find("<Devices>") + 9, "\n  <Macros><Macro>hubtest_plugin</Macro></Macros>");
  // Its second control as a button too.
  xml.insert(xml.find("</Buttons>"),
             "<Button Number=\"15728712\" Name=\"Control 48\"><Trigger Class=\"ButtonPress\"><Param Button=\"15728712\"/>"
             "<TriggerState Name=\"ButtonDownUp\" HandlerSet=\"Blank\" HandlerSetGroup=\"MouseButtonGroup\"/>"
             "</Trigger></Button>");
  return xml;
}

std::string Button(ULONG control, const char* set, const std::string& handler) {
  char number[16];
  snprintf(number, sizeof number, "%lu", 0xF00000UL | control);
  return std::string("<Button Number=\"") + number + "\" Name=\"Control\"><Trigger Class=\"ButtonPress\">"
         "<TriggerState Name=\"ButtonDownUp\" HandlerSet=\"" + set + "\"><Handler Class=\"PressStamp\"/>" + handler +
         "</TriggerState></Trigger></Button>";
}

// With keys, control 0x45 types "abc" after its stamp. Without, it only
// stamps: the event manager's own share of a press, as a count has it. The
// mouse works per program, as a user's does: each press and release takes
// the name of the program in front.
std::string UserFile(const std::wstring& board, bool keys) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Velmaris><Devices>"
         "<Device Model=\"16781313\" Class=\"1\"><Buttons>" +
         Button(kControlKeys, "PressKeys", keys ? "<Handler Class=\"KeyStroke\"><Param KeyName=\"abc\"/></Handler>" : "") +
         Button(kControlLaunch, "PressLaunch",
                "<Handler Class=\"FileLauncher\"><Param FileName=\"" + Narrow(TestDir()) +
                    "firstline.exe\" Parameters=\"&quot;" + Narrow(board) + "&quot;\"/></Handler>") +
         "</Buttons></Device></Devices></Velmaris>\n";
}

const char kHandlerSets[] =
    "<HandlerSet Name=\"PressKeys\"><Handler Class=\"PressStamp\"/><Handler Class=\"KeyStroke\"/></HandlerSet>"
    "<HandlerSet Name=\"PressLaunch\"><Handler Class=\"PressStamp\"/><Handler Class=\"FileLauncher\"/></HandlerSet>";

// One press's times from the device's write, in counter ticks.
struct PressTimes {
  LONGLONG report = 0, go = 0, effect = 0;
};

// Windows of this program, a new one in front at each Next.
class FrontWindows {
 public:
  // True once the new window is in front.
  bool Next() {
    HWND window = thread_.Make(L"PressBenchFront", L"front", WS_POPUP | WS_VISIBLE, 0, nullptr, nullptr, 40, 40);
    thread_.Run([&] {
      if (last_) DestroyWindow(last_);
      last_ = window;
      SetForegroundWindow(window);
    });
    return window && GetForegroundWindow() == window;
  }

 private:
  WindowThread thread_;
  HWND last_ = nullptr;
};

class VelmarisSession {
 public:
  explicit VelmarisSession(bool keys) : keysOn_(keys) {}
  ~VelmarisSession() {
    if (handle_ != QD_INVALID_HANDLE_VALUE) library_.UnregisterEvent(handle_);
    library_.Leave();
    if (run_) {
      Run shutdown(stage_);
      if (shutdown.Start(L"/shutdown")) shutdown.WaitExit();
      run_->WaitExit();
    }
    run_.reset();
    if (main_.Attached() && !main_.WaitExit(30000)) fprintf(stderr, "note: the main process outlived its clients\n");
  }

  int Open(std::string* pWhy) {
    SetEnvironmentVariableW(stamps::kVariable, board_.Name().c_str());
    if (!stage_.ok() || !board_.Ok() || !keys_.Installed()) {
      *pWhy = "the stage, the stamps' memory or the keyboard hook could not be set up";
      return kExitUnavailable;
    }
    // The trace settings a user has: the stage's log file and flag word go.
    for (RegValueGuard* g : {&level_, &flags_, &file_, &ts_}) g->Delete();
    if (!stage_.PutDescription(L"PointingDevice", velmaris::kControlMouseModel, Description()) ||
        !stage_.AddHandlerSets(kHandlerSets) || !stage_.PutUserFile(UserFile(board_.Name(), keysOn_)) ||
        !stage_.World().Load("velmouse20.sim") || !stage_.World().Ask("plug velmouse20").ok) {
      *pWhy = "the mouse, its description or the user's settings could not be put in place";
      return kExitUnavailable;
    }
    run_ = std::make_unique<Run>(stage_);
    if (!run_->Start() || !run_->WaitForWindow()) {
      *pWhy = "Velmaris.exe did not start";
      return kExitUnavailable;
    }
    if (!library_.Load(stage_.Driver().Dir())) {
      *pWhy = "ZEPHAPI.dll did not load";
      return kExitUnavailable;
    }
    library_.opened = library_.Open() == QD_SUCCESS;
    if (!library_.opened || !main_.Attach()) {
      *pWhy = "QD_Open failed";
      return kExitUnavailable;
    }
    if (!library_.WaitForDevice(&duid_, velmaris::kControlMouseModel)) {
      *pWhy = "the mouse did not arrive";
      return kExitUnavailable;
    }
    QD_STATUS status = QD_SUCCESS;
    handle_ = library_.RegisterCallback(duid_, QD_EVENT_MOUSE_BUTTON, 0x30000, ButtonCallback, &status);
    if (handle_ == QD_INVALID_HANDLE_VALUE) {
      *pWhy = "QD_RegisterEvent answered " + Fixed(status);
      return kExitUnavailable;
    }
    // The event manager is ready once a press reaches the handler (under a
    // server that logs every request, that takes a while).
    const DWORD since = GetTickCount();
    for (int attempt = 0;; ++attempt) {
      PressTimes t;
      std::string why;
      if (Press(kControlKeys, &t, &why)) break;
      if (GetTickCount() - since > 120000) {
        *pWhy = "no press reached Velmaris's handler: " + why;
        return kExitUnavailable;
      }
    }
    return 0;
  }

  // One press of the control and its release; the times of the press.
  bool Press(ULONG control, PressTimes* pTimes, std::string* pWhy) {
    sim::World& world = stage_.World();
    world.Ask("stamps velmouse20 clear");
    const size_t arrived = g_arrivals.Size();
    const LONG goSeen = board_.Count(stamps::kGo), lineSeen = board_.Count(stamps::kFirstLine);
    const LONG downs = keys_.Downs(), ups = keys_.Ups();
    char text[48];
    snprintf(text, sizeof text, "controls velmouse20 0x%lx", control);
    if (!world.Ask(text).ok) {
      *pWhy = "the world refused the press";
      return false;
    }
    LONGLONG report = 0, go = 0, effect = 0;
    const bool keys = control == kControlKeys && keysOn_;
    const bool reached = g_arrivals.Wait(kPressed | control, arrived, &report);
    const bool handled = reached && board_.Wait(stamps::kGo, goSeen, kWaitMs, &go);
    const bool done = handled && (keys                       ? keys_.Wait(false, downs, &effect)
                                  : control == kControlKeys ? (effect = go, true)
                                                            : board_.Wait(stamps::kFirstLine, lineSeen, kWaitMs, &effect));
    const zephsim::Answer stamped = world.Ask("stamps velmouse20 clear");
    world.Ask("controls velmouse20");
    LONGLONG released = 0, up = 0;
    const bool let = g_arrivals.Wait(kReleased | control, arrived, &released) && (!keys || keys_.Wait(true, ups, &up));
    if (!reached || !handled || !done || !let) {
      *pWhy = !reached ? "the press did not reach the callback"
              : !handled ? "the handler's Go was not stamped"
              : !done    ? (keys ? "the last key did not reach the hook" : "the started program did not stamp")
                         : "the release did not get through";
      return false;
    }
    LONGLONG written = 0;
    int found = 0;
    for (const std::string& line : stamped.lines)
      if (zephsim::Field(line, "pid") == std::to_string(main_.Pid())) {
        written = _strtoi64(zephsim::Field(line, "t").c_str(), nullptr, 10);
        ++found;
      }
    if (found != 1) {
      *pWhy = std::to_string(found) + " writes to the main process stamped";
      return false;
    }
    if (recent_.size() >= 100) recent_.erase(recent_.begin());
    recent_.push_back({written, keys ? effect : go});
    pTimes->report = report - written;
    pTimes->go = go - written;
    pTimes->effect = effect - written;
    if (gapMs_) Sleep(gapMs_);
    return true;
  }

  bool StartBare(LONGLONG* pTicks, std::string* pWhy) { return zephbench::StartBare(board_, pTicks, pWhy); }

  // The span of a count: `presses` presses of control 0x45, or of the
  // launching control 0x48 with another window of this program brought to
  // the front before each, as when the user has gone to another program
  // since the last press.
  bool Count(int presses, bool launch, std::string* pWhy) {
    std::string handle;
    for (const std::string& line : stage_.World().Ask("list").lines)
      if (line.rfind("open ", 0) == 0 && zephsim::Field(line, "device") == "velmouse20" &&
          zephsim::Field(line, "pid") == std::to_string(main_.Pid()) && handle.empty()) {
        char text[24];
        snprintf(text, sizeof text, "%04llx", strtoull(zephsim::Field(line, "handle").c_str(), nullptr, 16));
        handle = text;
      }
    if (handle.empty() || !stage_.World().Ask("countmarks on").ok) {
      *pWhy = "the main process holds no handle of the mouse";
      return false;
    }
    char reader[48];
    snprintf(reader, sizeof reader, "xppreader=read:%s@%04lx", handle.c_str(), static_cast<unsigned long>(main_.Pid()));
    // The event manager's thread of its windows, which runs the triggers'
    // messages and the handlers: the program's other threads (start-up
    // work that a busy machine lets run late) are not the press's.
    const DWORD managerThread = GetWindowThreadProcessId(Run::WindowOf(run_->Pid()), nullptr);
    if (managerThread == 0) {
      *pWhy = "the event manager's main window was not found";
      return false;
    }
    const std::string roles = CountSpan::Id("client", GetCurrentProcessId()) + " " + CountSpan::Id("main", main_.Pid()) +
                              " " + CountSpan::Id("sim", stage_.World().Pid()) + " " +
                              CountSpan::Id("manager", managerThread) + " " + reader;
    // Back to back: what the event manager's timers do between presses
    // would fall into the span as it happens.
    const DWORD gap = gapMs_;
    gapMs_ = 0;
    FrontWindows front;
    const bool ran = RunCounted(
        launch ? "launch" : "press", presses, roles,
        [&](int) {
          PressTimes t;
          if (launch && !front.Next()) {
            *pWhy = "no window of this program came to the front";
            return false;
          }
          return Press(launch ? kControlLaunch : kControlKeys, &t, pWhy);
        },
        [] { return std::string(); });
    gapMs_ = gap;
    stage_.World().Ask("countmarks off");
    return ran;
  }

  // The trace lines of the main process and the event manager that the
  // live-trace ring still holds from the last presses, each by the median
  // of its times after the device's write: where the time goes.
  void PrintTimeline() const {
    ring::RingView ring;
    if (!ring.Ok() || recent_.empty()) return;
    std::map<std::string, std::vector<LONGLONG>> lines;
    const LONG end = ring.Word(ring::kWritePos);
    for (LONG pos = ring.Word(ring::kReadPos); pos != end;) {
      const ring::RingEntry e = ring.EntryAt(pos);
      if (e.length == 0) break;
      pos = (pos + e.length + 19) % ring::kRingSize;
      const bool manager = e.pid == run_->Pid();
      if (!manager && e.pid != main_.Pid()) continue;
      const LONGLONG at = static_cast<LONGLONG>(e.counter);
      for (const auto& [written, done] : recent_)
        if (at >= written && at <= done) {
          std::string key = manager ? "[Velmaris] " : "[main] ";
          const size_t from = e.text.find("> ");
          for (char c : e.text.substr(from == std::string::npos ? 0 : from + 2))
            if (c != '\n') key += isdigit(static_cast<unsigned char>(c)) ? '#' : c;
          lines[key.substr(0, 100)].push_back(at - written);
          break;
        }
    }
    std::vector<std::pair<double, std::string>> rows;
    for (const auto& [key, ticks] : lines)
      rows.push_back({Summarise(ticks).median, key + " (" + std::to_string(ticks.size()) + ")"});
    std::sort(rows.begin(), rows.end());
    printf("Where the time goes: trace lines of the last %zu presses, median microseconds after the device's write.\n",
           recent_.size());
    for (const auto& [median, key] : rows) printf("  %9.1f  %s\n", median, key.c_str());
  }

  DWORD gapMs_ = 20;

 private:
  const bool keysOn_;
  std::vector<std::pair<LONGLONG, LONGLONG>> recent_;  // the device's write and the press's end
  velmaris::Stage stage_{{L"hubtest_plugin.dll", L"hubtest_plugin.xml"}};
  RegValueGuard level_{HKEY_LOCAL_MACHINE, kZephKey, L"DebugLevel"};
  RegValueGuard flags_{HKEY_LOCAL_MACHINE, kZephKey, L"DebugFlags"};
  RegValueGuard file_{HKEY_LOCAL_MACHINE, kZephKey, L"DebugLogFile"};
  RegValueGuard ts_{HKEY_CURRENT_USER, L"SOFTWARE\\Tarvello", L"TsZeph"};
  stamps::Board board_;
  LastKeyHook keys_{'C'};
  std::unique_ptr<Run> run_;
  ClientLibrary library_;
  MainProcess main_;
  QD_DUID duid_ = QD_INVALID_DUID_VALUE;
  QD_HANDLE handle_ = QD_INVALID_HANDLE_VALUE;
};

void PrintSeries(const char* what, std::vector<LONGLONG> ticks) { PrintRow(what, Summarise(std::move(ticks))); }

}  // namespace

int main(int argc, char** argv) {
  int presses = 200, launches = 50, gap = 20, warmup = 20;
  bool counting = false, launch = false, timeline = false;
  if (!ParseOptions(argc, argv,
                    "presslatency.exe [--presses N] [--launches N] [--gap MS] [--warmup N] [--count [--launch]] [--timeline]",
                    {{"--presses", &presses}, {"--launches", &launches}, {"--gap", &gap}, {"--warmup", &warmup}},
                    {{"--count", &counting}, {"--launch", &launch}, {"--timeline", &timeline}}))
    return 64;
  KeepStandardStreamsToThisProcess();
  setvbuf(stdout, nullptr, _IONBF, 0);

  VelmarisSession velmaris(!counting);
  velmaris.gapMs_ = static_cast<DWORD>(gap);
  std::string why;
  if (const int code = velmaris.Open(&why)) {
    printf("Velmaris.exe not measured: %s.\n", why.c_str());
    return code;
  }
  if (counting) {
    // A few presses first: what the first ones make for the first time is
    // not a press's cost.
    for (int i = 0; i < warmup; ++i) {
      PressTimes t;
      if (!velmaris.Press(launch ? kControlLaunch : kControlKeys, &t, &why)) {
        printf("Press not counted: %s.\n", why.c_str());
        return 1;
      }
    }
    if (!velmaris.Count(launch ? launches : presses, launch, &why)) {
      printf("Press not counted: %s.\n", why.c_str());
      return 1;
    }
    printf("Counted %d presses.\n", launch ? launches : presses);
    return 0;
  }

  std::vector<LONGLONG> report, go, keys, launchReport, launchGo, launched, bare;
  for (int i = 0; i < presses; ++i) {
    PressTimes t;
    if (!velmaris.Press(kControlKeys, &t, &why)) {
      printf("Press %d failed: %s.\n", i, why.c_str());
      return 1;
    }
    report.push_back(t.report);
    go.push_back(t.go);
    keys.push_back(t.effect);
  }
  if (timeline) velmaris.PrintTimeline();
  FrontWindows front;
  for (int i = 0; i < launches; ++i) {
    PressTimes t;
    LONGLONG b = 0;
    if (!front.Next()) {
      printf("Launch %d failed: no window of this program came to the front.\n", i);
      return 1;
    }
    if (!velmaris.Press(kControlLaunch, &t, &why) || !velmaris.StartBare(&b, &why)) {
      printf("Launch %d failed: %s.\n", i, why.c_str());
      return 1;
    }
    launchReport.push_back(t.report);
    launchGo.push_back(t.go);
    launched.push_back(t.effect);
    bare.push_back(b);
  }
  printf("Velmaris.exe: %d presses of control 0x45 (\"abc\") and %d of 0x48 (a program started), one at a time, "
         "each %d ms after the last release; microseconds from the device's write.\n", presses, launches, gap);
  printf("  %-46s %9s %9s %9s\n", "", "median", "p90", "max");
  PrintSeries("Report path: this program's callback", report);
  PrintSeries("The handler's Go", go);
  PrintSeries("The last key at a low-level hook", keys);
  PrintSeries("Launch press: this program's callback", launchReport);
  PrintSeries("Launch press: the handler's Go", launchGo);
  PrintSeries("The started program's first line", launched);
  PrintSeries("A bare CreateProcess to its first line", bare);
  const Figures r = Summarise(report), g = Summarise(go), k = Summarise(keys), l = Summarise(launched),
                b = Summarise(bare), lg = Summarise(launchGo);
  printf("Medians: Go - report path %.1f; last key - Go %.1f; first line - Go %.1f against a bare CreateProcess %.1f.\n",
         g.median - r.median, k.median - g.median, l.median - lg.median, b.median);
  return 0;
}
