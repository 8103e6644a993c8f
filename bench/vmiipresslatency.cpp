// vmiipresslatency: a button press of a simulated older gaming mouse, from
// ZEPHSIM's filter driver handing the packet to the driver's main process,
// through the driver layer to the older event manager, VelmarisII.exe, and
// on to what the press does; against the same press's way to a client's
// callback (the report path). The other half of the press benchmark
// (presslatency.cpp measures Velmaris.exe).
//
//   vmiipresslatency.exe [--presses N] [--launches N] [--gap MS] [--warmup N] [--count]
//
// The stage is the older event manager's test stage (Lensa09 behind ZEPHXPP
// and ZEPHHID's mouse kind, the data library's test installation), with the
// driver's trace settings at their defaults and the program on the real
// driver library. The profile "Game" gives button 4 its "Keystroke" "abc",
// button 6 the handler "Stamp" of the test plug-in's class "PressStamp" (its
// Execute stamps the performance counter, tests/support/PressStamps.h), and
// button 7 the handler "Launch" of the plug-in OpenFileAction's class
// "FileLauncher", which starts firstline.exe (its first line stamps). This program is a client of the driver as
// well, registered for the mouse's buttons with a callback, and it holds a
// low-level keyboard hook. For each press, from the moment the filter's read
// got the packet (the world's stamp for the main process):
//   - to this program's callback: the report path;
//   - to the stamp of PressStamp's Execute (button 6), to the key-down of
//     the last character at the hook (button 4), notepad in front, or to
//     the started program's first line (button 7).
// Each press is let go before the next; the next one comes MS milliseconds
// (20 by default) after the release reached the callback. A bare
// CreateProcess of firstline.exe is timed as often as the launches.
//
// With --count, after the warm-up N presses and releases of button 6 run
// between the marker events of a CountSpan for bench/count.sh, nothing
// timed: the roles are the world, the driver's main process, this program
// (the client) and the event manager's thread of its windows, which runs
// the driver's posted messages and the handlers.
//
// Exit code 0 when every press got through, 3 when the stage could not be
// set up, 1 on any other failure.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "DataLibTestUtil.h"
#include "LensaWorld.h"
#include "PressBench.h"
#include "PressStamps.h"
#include "Settings.h"

namespace {

constexpr int kExitUnavailable = 3;
constexpr int kKeysButton = 4, kStampButton = 6, kLaunchButton = 7;
constexpr ULONG kLensaModel = 0x1000093;
namespace stamps = zephtest::stamps;

struct PressTimes {
  LONGLONG report = 0, effect = 0;
};

class VelmarisIISession {
 public:
  ~VelmarisIISession() {
    for (QD_HANDLE h : handles_) library_.UnregisterEvent(h);
    library_.Leave();
    notepad_.Close();
    if (run_) {
      if (run_->Window()) PostMessageW(run_->Window(), WM_CLOSE, 0, 0);
      run_->WaitExit();
    }
    run_.reset();
    vmtest::EndMainProcess(main_, false);
  }

  int Open(std::string* pWhy) {
    SetEnvironmentVariableW(stamps::kVariable, board_.Name().c_str());
    if (!ini_.SetString(datatest::SettingsPath()) || !stage_.ok() || !board_.Ok() || !keys_.Installed()) {
      *pWhy = "the stage, the stamps' memory or the keyboard hook could not be set up";
      return kExitUnavailable;
    }
    // Button 6 to the stamping handler; the program's plug-ins' folder holds it.
    const std::wstring model = installation_.Root() + L"Devices\\PointingDevice\\1000093\\";
    // Button 7 to the launcher.
    datatest::EditFile(model + L"handlers.xml", "</Handlers>",
                       "<Handler Name=\"Stamp\" Class=\"PressStamp\"/><Handler Name=\"Launch\" Class=\"FileLauncher\">"
                       "<Param FileName=\"" + zephtest::Narrow(zephtest::TestDir()) + "firstline.exe\" Params=\"&quot;" +
                           zephtest::Narrow(board_.Name()) + "&quot;\"/></Handler></Handlers>");
    const char kButton6[] = "<Button Number=\"6\"><Trigger Class=\"ButtonPress\"><TriggerState Handler=";
    datatest::EditFile(model + L"profiles\\Game.xml", std::string(kButton6) + "\"Shared\"",
                       std::string(kButton6) + "\"Stamp\"");
    const char kButton7[] = "<Button Number=\"7\"><Trigger Class=\"ButtonPress\"><TriggerState Handler=";
    datatest::EditFile(model + L"profiles\\Game.xml", std::string(kButton7) + "\"Private\"",
                       std::string(kButton7) + "\"Launch\"");
    const std::wstring plugins = stage_.ProgramDir() + L"Pluggins\\";
    // The trace settings a user has, and the real driver library.
    for (zephtest::RegValueGuard* g : {&level_, &flags_, &file_, &ts_}) g->Delete();
    const std::wstring driver = stage_.Driver().Dir();
    if (!CreateDirectoryW(plugins.c_str(), nullptr) ||
        !CopyFileW((zephtest::TestDir() + L"vmrec_pressstamp.dll").c_str(), (plugins + L"PressStamp.dll").c_str(),
                   FALSE) ||
        !CopyFileW((zephtest::ProductDir() + L"Pluggins\\OpenFileAction.dll").c_str(),
                   (plugins + L"OpenFileAction.dll").c_str(), FALSE) ||
        !stage_.UseFolder(driver.substr(0, driver.size() - 1)) || !lensa_.Start(stage_) || !seen_.Delete() ||
        !lensa_.Plug()) {
      *pWhy = "the mouse, its world or the program's folder could not be put in place";
      return kExitUnavailable;
    }
    run_ = std::make_unique<vmtest::VelmarisRun>(stage_);
    if (!run_->Start() || !run_->WaitForWindow()) {
      *pWhy = "VelmarisII.exe did not start";
      return kExitUnavailable;
    }
    for (const int button : {kKeysButton, kStampButton, kLaunchButton})
      if (!zephtest::WaitFor([&] { return lensa_.Watched(button); })) {
        *pWhy = "the mouse's filter driver does not watch button " + std::to_string(button);
        return kExitUnavailable;
      }
    if (!library_.Load(driver) || (library_.opened = library_.Open() == QD_SUCCESS, !library_.opened) ||
        !main_.Attach()) {
      *pWhy = "the driver library did not open";
      return kExitUnavailable;
    }
    QD_DUID duid = QD_INVALID_DUID_VALUE;
    if (!library_.WaitForDevice(&duid, kLensaModel)) {
      *pWhy = "the mouse did not arrive";
      return kExitUnavailable;
    }
    // Each record of the mouse (it has one per module that serves it): the
    // buttons come through one of them.
    RegisterEveryDevice();
    if (handles_.empty()) {
      *pWhy = "no button registration was taken";
      return kExitUnavailable;
    }
    if (!notepad_.Start() || !notepad_.Activate()) {
      *pWhy = "notepad did not come to the front";
      return kExitUnavailable;
    }
    return 0;
  }

  // One press of the button and its release; the times of the press.
  bool Press(int button, PressTimes* pTimes, std::string* pWhy) {
    auto& world = lensa_.World();
    world.Do("stamps vmlensa clear");
    const bool keys = button == kKeysButton;
    const stamps::Slot slot = button == kLaunchButton ? stamps::kFirstLine : stamps::kGo;
    const size_t arrived = zephbench::g_arrivals.Size();
    const LONG stampSeen = board_.Count(slot), downs = keys_.Downs(), ups = keys_.Ups();
    if (!lensa_.AtTheMouse(button, 1)) {
      *pWhy = "the filter driver did not send the press";
      return false;
    }
    LONGLONG report = 0, effect = 0;
    const bool reached = zephbench::g_arrivals.Wait(0, arrived, &report, true);
    const bool done = reached && (keys ? keys_.Wait(false, downs, &effect)
                                       : board_.Wait(slot, stampSeen, zephbench::kPressWaitMs, &effect));
    const zephsim::Answer stamped = world.Do("stamps vmlensa clear");
    const size_t beforeRelease = zephbench::g_arrivals.Size();
    LONGLONG released = 0, up = 0;
    const bool let = lensa_.AtTheMouse(button, 0) &&
                     zephbench::g_arrivals.Wait(0, beforeRelease, &released, true) &&
                     (!keys || keys_.Wait(true, ups, &up));
    if (!reached || !done || !let) {
      *pWhy = !reached ? "the press did not reach the callback"
              : !done  ? (keys                      ? "the last key did not reach the hook"
                          : button == kLaunchButton ? "the started program did not stamp"
                                                    : "the handler did not stamp")
                       : "the release did not get through";
      return false;
    }
    LONGLONG got = 0;
    int found = 0;
    for (const std::string& line : stamped.lines)
      if (zephsim::Field(line, "filter") == "hid-mouse" && zephsim::Field(line, "pid") == std::to_string(main_.Pid())) {
        got = _strtoi64(zephsim::Field(line, "t").c_str(), nullptr, 10);
        ++found;
      }
    if (found != 1) {
      *pWhy = std::to_string(found) + " packets to the main process stamped";
      return false;
    }
    pTimes->report = report - got;
    pTimes->effect = effect - got;
    if (gapMs_) Sleep(gapMs_);
    return true;
  }

  // The span of a count: `presses` presses of button 6, back to back.
  bool Count(int presses, std::string* pWhy) {
    const DWORD managerThread = GetWindowThreadProcessId(run_->Window(), nullptr);
    if (managerThread == 0) {
      *pWhy = "the event manager's main window was not found";
      return false;
    }
    const std::string roles = zephbench::CountSpan::Id("client", GetCurrentProcessId()) + " " +
                              zephbench::CountSpan::Id("main", main_.Pid()) + " " +
                              zephbench::CountSpan::Id("sim", lensa_.World().Pid()) + " " +
                              zephbench::CountSpan::Id("manager", managerThread);
    const DWORD gap = gapMs_;
    gapMs_ = 0;
    const bool ran = zephbench::RunCounted(
        "vmiipress", presses, roles,
        [&](int) {
          PressTimes t;
          return Press(kStampButton, &t, pWhy);
        },
        [] { return std::string(); });
    gapMs_ = gap;
    return ran;
  }

  bool StartBare(LONGLONG* pTicks, std::string* pWhy) { return zephbench::StartBare(board_, pTicks, pWhy); }

  DWORD gapMs_ = 20;

 private:
  void RegisterEveryDevice() {
    ULONG count = 0;
    QD_POSITION pos = QD_INVALID_POS;
    if (library_.GetDeviceCount(&count) != QD_SUCCESS || library_.GetFirstDevicePosition(&pos) != QD_SUCCESS) return;
    for (ULONG i = 0; i < count; ++i) {
      QD_DEVICEINFO info = {};
      info.Size = sizeof info;
      QD_STATUS status = QD_SUCCESS;
      if (library_.GetDeviceInfo(pos, &info) == QD_SUCCESS && info.Model == kLensaModel) {
        const QD_HANDLE h =
            library_.RegisterCallback(info.DUID, QD_EVENT_MOUSE_BUTTON, 0x30000, zephbench::ButtonCallback, &status);
        if (h != QD_INVALID_HANDLE_VALUE) handles_.push_back(h);
      }
      if (library_.GetNextDevicePosition(&pos) != QD_SUCCESS) break;
    }
  }

  datatest::Installation installation_;
  zephtest::RegValueGuard ini_{HKEY_LOCAL_MACHINE, datalib::kInstallKey, datalib::kIniLocationValue};
  vmtest::Stage stage_;
  zephtest::RegValueGuard level_{HKEY_LOCAL_MACHINE, zephtest::e2e::kZephKey, L"DebugLevel"};
  zephtest::RegValueGuard flags_{HKEY_LOCAL_MACHINE, zephtest::e2e::kZephKey, L"DebugFlags"};
  zephtest::RegValueGuard file_{HKEY_LOCAL_MACHINE, zephtest::e2e::kZephKey, L"DebugLogFile"};
  zephtest::RegValueGuard ts_{HKEY_CURRENT_USER, L"SOFTWARE\\Tarvello", L"TsZeph"};
  zephtest::RegValueGuard seen_{HKEY_CURRENT_USER, velmarisii::kInfoKey, velmarisii::kSeenModelsValue};
  vmtest::LensaWorld lensa_;
  stamps::Board board_;
  zephbench::LastKeyHook keys_{'C'};
  std::unique_ptr<vmtest::VelmarisRun> run_;
  zephbench::ClientLibrary library_;
  zephtest::e2e::MainProcess main_;
  zephtest::Notepad notepad_;
  std::vector<QD_HANDLE> handles_;
};

}  // namespace

int main(int argc, char** argv) {
  int presses = 200, launches = 50, gap = 20, warmup = 20;
  bool counting = false;
  if (!zephbench::ParseOptions(argc, argv,
                               "vmiipresslatency.exe [--presses N] [--launches N] [--gap MS] [--warmup N] [--count]",
                               {{"--presses", &presses}, {"--launches", &launches}, {"--gap", &gap}, {"--warmup", &warmup}},
                               {{"--count", &counting}}))
    return 64;
  zephtest::e2e::KeepStandardStreamsToThisProcess();
  setvbuf(stdout, nullptr, _IONBF, 0);
  CoInitialize(nullptr);
  int code = 0;
  {
    VelmarisIISession vm;
    vm.gapMs_ = static_cast<DWORD>(gap);
    std::string why;
    if ((code = vm.Open(&why)) != 0) {
      printf("VelmarisII.exe not measured: %s.\n", why.c_str());
      return code;
    }
    if (counting) {
      // A few presses first: what the first ones make for the first time
      // is not a press's cost.
      for (int i = 0; i < warmup && code == 0; ++i) {
        PressTimes t;
        if (!vm.Press(kStampButton, &t, &why)) code = 1;
      }
      if (code == 0 && !vm.Count(presses, &why)) code = 1;
      if (code != 0)
        printf("Press not counted: %s.\n", why.c_str());
      else
        printf("Counted %d presses.\n", presses);
      return code;
    }
    std::vector<LONGLONG> stampReport, go, keyReport, keys, launchReport, launched, bare;
    for (int i = -warmup; i < presses && code == 0; ++i) {
      PressTimes s, k;
      if (!vm.Press(kStampButton, &s, &why) || !vm.Press(kKeysButton, &k, &why)) {
        printf("Press %d failed: %s.\n", i, why.c_str());
        code = 1;
        break;
      }
      if (i < 0) continue;
      stampReport.push_back(s.report);
      go.push_back(s.effect);
      keyReport.push_back(k.report);
      keys.push_back(k.effect);
    }
    for (int i = 0; i < launches && code == 0; ++i) {
      PressTimes t;
      LONGLONG b = 0;
      if (!vm.Press(kLaunchButton, &t, &why) || !vm.StartBare(&b, &why)) {
        printf("Launch %d failed: %s.\n", i, why.c_str());
        code = 1;
        break;
      }
      launchReport.push_back(t.report);
      launched.push_back(t.effect);
      bare.push_back(b);
    }
    if (code == 0) {
      printf("VelmarisII.exe: %d presses of button 6 (the stamp) and of button 4 (\"abc\"), and %d of button 7 (a "
             "program started), one at a time, each %d ms after the last release; microseconds from the filter's read "
             "getting the packet.\n", presses, launches, gap);
      printf("  %-46s %9s %9s %9s\n", "", "median", "p90", "max");
      zephbench::PrintRow("Report path: this program's callback", zephbench::Summarise(stampReport));
      zephbench::PrintRow("The handler's Execute", zephbench::Summarise(go));
      zephbench::PrintRow("Keys press: this program's callback", zephbench::Summarise(keyReport));
      zephbench::PrintRow("The last key at a low-level hook", zephbench::Summarise(keys));
      zephbench::PrintRow("Launch press: this program's callback", zephbench::Summarise(launchReport));
      zephbench::PrintRow("The started program's first line", zephbench::Summarise(launched));
      zephbench::PrintRow("A bare CreateProcess to its first line", zephbench::Summarise(bare));
      const zephbench::Figures r = zephbench::Summarise(stampReport), g = zephbench::Summarise(go),
                               kr = zephbench::Summarise(keyReport), k = zephbench::Summarise(keys),
                               lr = zephbench::Summarise(launchReport), l = zephbench::Summarise(launched),
                               b = zephbench::Summarise(bare);
      printf("Medians: Execute - report path %.1f; last key - report path %.1f; first line - report path %.1f "
             "against a bare CreateProcess %.1f.\n",
             g.median - r.median, k.median - kr.median, l.median - lr.median, b.median);
    }
  }
  return code;
}
