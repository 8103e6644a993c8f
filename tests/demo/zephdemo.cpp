// zephdemo: the driver layer at work, for the README's run command. It
// starts a ZEPHSIM world with a simulated report-protocol mouse such as the
// maker ships and a mouse behind the HID filter driver plugged, gives the
// prefix the system's HID service (which Wine lacks) for the time of the
// run, stages ZEPHAPI.dll, ZEPHMNPR.exe, ZEPHXPP.DLL and ZEPHHID.DLL with the
// simulated devices' models in a temporary install folder, lets a client
// program load the library (which starts the main process, whose modules
// find the mice), prints the device list the client sees, turns the first
// mouse's wheel and changes its user-interface state, presses the filter
// mouse's button and turns its wheel, prints what the client received,
// unplugs the mice and prints their removal; the main process leaves by
// itself with its last client. Then, with the first mouse plugged again,
// GearProbe.exe writes its diagnostic report of the same system, which is
// printed; the world ends with the program.
#include <windows.h>

#include <cstdio>

#include "E2eHarness.h"
#include "ProbeFixtures.h"
#include "SimHarness.h"

using namespace zephtest;
using namespace zephtest::e2e;

namespace {

const char* TypeName(ULONGLONG type) {
  switch (type) {
    case QD_DEVICETYPE_GLOBAL: return "global";
    case QD_DEVICETYPE_MOUSE: return "mouse";
    case QD_DEVICETYPE_KEYBOARD: return "keyboard";
    case QD_DEVICETYPE_RECEIVER: return "receiver";
    default: return "other";
  }
}

int Fail(const char* what, const std::string& detail, const Install& install) {
  printf("FAILED: %s %s\n--- trace ---\n%s\n", what, detail.c_str(), install.Trace().c_str());
  return 1;
}

// The client's events so far, one line each.
void PrintEvents(Client& client, const char* what) {
  const Fields events = client.Do("events");
  printf("%s: the client has received %llu event(s) (type:DUID:param:extra size)\n", what, Value(events, "count"));
  for (ULONGLONG i = 0; i < Value(events, "count"); ++i) printf("  %s\n", Text(events, "e" + std::to_string(i)).c_str());
}

size_t EventCount(Client& client) { return static_cast<size_t>(Value(client.Do("events"), "count")); }

// The DUID of the device of a model in the client's device list, or
// QD_INVALID_DUID_VALUE.
QD_DUID DeviceOfModel(Client& client, ULONGLONG model) {
  for (Fields pos = client.Do("first"); Value(pos, "status") == QD_SUCCESS && Value(pos, "pos") != QD_INVALID_POS;
       pos = client.Do("next " + Text(pos, "pos"))) {
    const Fields info = client.Do("info " + Text(pos, "pos"));
    if (Value(info, "model") == model) return Value(info, "duid");
  }
  return QD_INVALID_DUID_VALUE;
}

constexpr ULONGLONG kDemoMouse = 0x01000C03, kFilterMouse = 0x01000D01;

}  // namespace

int main() {
  KeepStandardStreamsToThisProcess();
  setvbuf(stdout, nullptr, _IONBF, 0);
  Install install;
  if (!install.ok()) return Fail("staging the install folder", "", install);
  sim::World world;
  if (!world.Start() || !world.Load("demomouse.sim") || !world.Load("hidmouse.sim") || !world.Ask("plug demomouse").ok ||
      !world.Ask("plug hidmouse").ok)
    return Fail("starting the ZEPHSIM world with its mice", "", install);
  printf("ZEPHSIM world '%s' (process %lu) runs with the mice demomouse and hidmouse (behind the HID filter) plugged.\n",
         world.Name().c_str(), world.Pid());
  // The HID service a Windows system runs, which GearProbe checks.
  probefix::HidService hidService;
  if (!hidService.StartRunning()) return Fail("starting the HID service", hidService.Error(), install);

  const std::wstring models = install.Dir() + L"Devices";
  if (!CopyFileW((ProductDir() + L"ZEPHXPP.dll").c_str(), (install.Dir() + L"ZEPHXPP.DLL").c_str(), FALSE) ||
      !CopyFileW((ProductDir() + L"ZEPHHID.dll").c_str(), (install.Dir() + L"ZEPHHID.DLL").c_str(), FALSE) ||
      !CreateDirectoryW(models.c_str(), nullptr) ||
      !CopyFileW((TestDir() + L"zephsim\\xppsim.ini").c_str(), (models + L"\\xppsim.ini").c_str(), FALSE) ||
      !CopyFileW((TestDir() + L"zephsim\\hidsim.ini").c_str(), (models + L"\\hidsim.ini").c_str(), FALSE))
    return Fail("staging the device modules and their models", "", install);
  RegValueGuard logFile{HKEY_LOCAL_MACHINE, kZephKey, L"DebugLogFile"};
  RegValueGuard traceFlags{HKEY_LOCAL_MACHINE, kZephKey, L"DebugFlags"};
  RegValueGuard deviceTable{HKEY_LOCAL_MACHINE, kZephKey, L"DeviceTable"};
  RegValueGuard port{HKEY_LOCAL_MACHINE, kZephKey, L"SimulatedDevicePort"};
  RegValueGuard flags{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
  logFile.SetString(install.TraceLog());
  traceFlags.SetDword(2);
  deviceTable.SetString(models);
  port.SetString(Widen(world.Setting()));
  flags.SetDword(0);  // an installed system's: the main process ends with its last client
  printf("Install folder: %s\n", Narrow(install.Dir()).c_str());

  Client client;
  if (!client.Start(install)) return Fail("starting the client program", "", install);
  const std::string opened = client.LoadAndOpen();
  if (!opened.empty()) return Fail("opening the driver layer", opened, install);
  MainProcess main;
  if (!main.Attach()) return Fail("finding the main process", "", install);
  printf("Client %lu loaded ZEPHAPI.dll; it started ZEPHMNPR.exe, process %lu.\n", client.Pid(), main.Pid());
  client.Do("register 0 " + Num(QD_EVENT_DEVICE_ARRIVAL) + " 0");
  client.Do("register 0 " + Num(QD_EVENT_DEVICE_REMOVAL) + " 0");
  if (!WaitFor([&] {
        return DeviceOfModel(client, kDemoMouse) != QD_INVALID_DUID_VALUE &&
               DeviceOfModel(client, kFilterMouse) != QD_INVALID_DUID_VALUE;
      }))
    return Fail("the mice did not arrive", "", install);

  // The client's view: every device it can see, in list order.
  QD_DUID mouse = QD_INVALID_DUID_VALUE;
  const Fields count = client.Do("count");
  printf("\nThe client sees %llu device(s):\n", Value(count, "count"));
  for (Fields pos = client.Do("first"); Value(pos, "status") == QD_SUCCESS && Value(pos, "pos") != QD_INVALID_POS;
       pos = client.Do("next " + Text(pos, "pos"))) {
    const Fields info = client.Do("info " + Text(pos, "pos"));
    const ULONGLONG duid = Value(info, "duid");
    if (Value(info, "model") == kDemoMouse) mouse = duid;
    printf("  %-8s DUID %s  model %s  %s  serial \"%s\"  id %s\n", TypeName(Value(info, "type")),
           Text(info, "duid").c_str(), Text(info, "model").c_str(), Text(client.Do("name " + Num(duid)), "name").c_str(),
           Text(info, "name").c_str(), Text(info, "id").c_str());
  }
  if (mouse == QD_INVALID_DUID_VALUE) return Fail("no mouse in the device list", "", install);

  // The module writes the mouse's report register for what clients listen to.
  world.Ask("writes demomouse clear");
  const Fields hscroll = client.Do("register " + Num(mouse) + " " + Num(QD_EVENT_MOUSE_H_SCROLL) + " 0");
  const Fields status = client.Do("register " + Num(mouse) + " " + Num(QD_EVENT_MOUSE_STATUS) + " 0");
  printf("\nRegistered for the horizontal wheel (status 0x%08llX) and the mouse's status (0x%08llX);\n",
         Value(hscroll, "status"), Value(status, "status"));
  printf("what the mouse received from the module meanwhile:\n");
  for (const std::string& line : world.Ask("writes demomouse").lines) printf("  %s\n", line.c_str());

  // A wheel turn and the user-interface button, from ZEPHSIM through the
  // module and the main process to the client's callback.
  const size_t before = EventCount(client);
  world.Ask("wheel demomouse 0 2");
  world.Ask("send demomouse 10000800000100");
  WaitFor([&] { return EventCount(client) >= before + 2; });
  printf("\nThe mouse turned its horizontal wheel by 2 and pressed its user-interface button.\n");
  PrintEvents(client, "After the reports");

  // The mouse behind the HID filter driver: the client's registrations
  // become the set its filter driver watches; a press and a wheel step come
  // back through ZEPHHID.DLL.
  const QD_DUID filterMouse = DeviceOfModel(client, kFilterMouse);
  const Fields button = client.Do("register " + Num(filterMouse) + " " + Num(QD_EVENT_MOUSE_BUTTON) + " 0x30001");
  const Fields wheel = client.Do("register " + Num(filterMouse) + " " + Num(QD_EVENT_MOUSE_WHEEL) + " 0");
  printf("\nRegistered for button 1 (status 0x%08llX) and the wheel (0x%08llX) of the HID-filter mouse;\n",
         Value(button, "status"), Value(wheel, "status"));
  printf("what its filter driver now watches and takes from the system:\n");
  for (const std::string& line : world.Ask("filterset hidmouse hid-mouse").lines) printf("  %s\n", line.c_str());
  const size_t filtered = EventCount(client);
  world.Ask("usage hidmouse hid-mouse 9 1 1");
  world.Ask("usage hidmouse hid-mouse 9 1 0");
  world.Ask("usage hidmouse hid-mouse 1 0x38 1");
  if (!WaitFor([&] { return EventCount(client) >= filtered + 3; }))
    return Fail("the HID-filter mouse's events did not reach the client", "", install);
  printf("\nThe HID-filter mouse pressed and released its button 1 and turned its wheel by one step.\n");
  PrintEvents(client, "After its reports");

  world.Ask("unplug demomouse");
  world.Ask("unplug hidmouse");
  const size_t plugged = EventCount(client);
  WaitFor([&] { return EventCount(client) >= plugged + 2; });
  PrintEvents(client, "\nAfter the mice were unplugged");

  client.Quit();
  const auto code = main.WaitExit();
  if (!code) return Fail("the main process did not end with its last client", "", install);
  printf("\nThe client left; the main process ended by itself (exit code %lu).\n", *code);

  // The end of the trace log the processes wrote meanwhile.
  const std::string trace = install.Trace();
  size_t from = trace.size();
  for (int lines = 0; from > 0 && lines <= 12; --from)
    if (trace[from - 1] == '\n') ++lines;
  printf("\n--- the last lines of the trace log (%zu bytes) ---\n%s", trace.size(), trace.c_str() + from);

  // The diagnostic report of the same system, with the mouse plugged again.
  if (!world.Ask("plug demomouse").ok) return Fail("plugging the mouse again", "", install);
  RegValueGuard path{HKEY_LOCAL_MACHINE, kZephKey, L"Path"};
  path.SetString(install.Dir().substr(0, install.Dir().size() - 1));
  TempDir reports;
  const std::wstring probe = ProductDir() + L"GearProbe.exe";
  // GearProbe's load starts the main process again, and GearProbe listens
  // until that process's first enumeration has ended, but only for 5 s
  // after the last announcement: on a loaded machine the enumeration can
  // take longer, and the report would find no device. The end of the
  // enumeration still ends the listening at once.
  SetEnvironmentVariableW(L"GEARPROBE_LISTEN_MS", L"60000");
  ChildProcess probeRun;
  if (!probeRun.Start(probe, L"\"" + probe + L"\" -quick -outdir=" + reports.Path()))
    return Fail("starting GearProbe.exe", "", install);
  if (!probeRun.Wait(kWaitMs)) return Fail("GearProbe.exe did not end", "", install);
  const std::string report = ReadFileBytes(reports.Path() + L"Velmaris Report.txt");
  printf("\n--- GearProbe.exe -quick -outdir=%s: Velmaris Report.txt ---\n", Narrow(reports.Path()).c_str());
  fwrite(report.data(), 1, report.size(), stdout);
  return report.empty() ? 1 : 0;
}
