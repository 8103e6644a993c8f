// zephdemo: the driver layer at work, for the README's run command. It
// stages ZEPHAPI.dll and ZEPHMNPR.exe with the debugging module in a
// temporary install folder, lets a client program load the library (which
// starts the main process), plugs a receiver with a mouse behind it and a
// keyboard into the module, prints the device list the client sees, presses
// a mouse button and prints what the client received, and ends: the main
// process leaves by itself with its last client.
#include <windows.h>

#include <cstdio>

#include "E2eHarness.h"

using namespace zephtest;
using namespace zephtest::e2e;

namespace {

SimDevice Device(ULONG type, QD_DEVICE_MODEL model, ULONG ancestor, const char* name, const char* id,
                 std::vector<ULONG> events) {
  return {type, model, ancestor, 0, QD_USB, {}, std::move(events), name, name, id};
}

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

}  // namespace

int main() {
  KeepStandardStreamsToThisProcess();
  setvbuf(stdout, nullptr, _IONBF, 0);
  Install install;
  if (!install.ok()) return Fail("staging the install folder", "", install);
  RegValueGuard logFile{HKEY_LOCAL_MACHINE, kZephKey, L"DebugLogFile"};
  RegValueGuard traceFlags{HKEY_LOCAL_MACHINE, kZephKey, L"DebugFlags"};
  logFile.SetString(install.TraceLog());
  traceFlags.SetDword(2);
  printf("Install folder: %s\n", Narrow(install.Dir()).c_str());

  Client client;
  if (!client.Start(install)) return Fail("starting the client program", "", install);
  const std::string opened = client.LoadAndOpen();
  if (!opened.empty()) return Fail("opening the driver layer", opened, install);
  MainProcess main;
  DebugModule debug;
  if (!main.Attach() || !debug.Connect(main.Pid())) return Fail("finding the main process", "", install);
  printf("Client %lu loaded ZEPHAPI.dll; it started ZEPHMNPR.exe, process %lu.\n", client.Pid(), main.Pid());

  const QD_DUID receiver = debug.Plug(Device(QD_DEVICETYPE_RECEIVER, 0x03000A01, 1, "Demo Receiver", "H046D_C52B_01", {}));
  SimDevice mouse = Device(QD_DEVICETYPE_MOUSE, 0x01000A01, 1, "Demo Mouse", "H046D_C52B_02", {QD_EVENT_MOUSE_BUTTON});
  mouse.parent = receiver;
  const QD_DUID mouseDuid = debug.Plug(mouse);
  debug.Plug(Device(QD_DEVICETYPE_KEYBOARD, 0x02000A01, 2, "Demo Keyboard", "H046D_C31C_01", {QD_EVENT_KEYBOARD_KEY}));
  if (mouseDuid == QD_INVALID_DUID_VALUE) return Fail("plugging the devices", "", install);

  // The client's view: every device it can see, in list order.
  const Fields count = client.Do("count");
  printf("\nThe client sees %llu devices:\n", Value(count, "count"));
  for (Fields pos = client.Do("first"); Value(pos, "status") == QD_SUCCESS && Value(pos, "pos") != QD_INVALID_POS;
       pos = client.Do("next " + Text(pos, "pos"))) {
    const Fields info = client.Do("info " + Text(pos, "pos"));
    const bool hasParent = Value(info, "parent") != QD_INVALID_DUID_VALUE;
    printf("  %-8s DUID %s  model %s  \"%s\"%s%s\n", TypeName(Value(info, "type")), Text(info, "duid").c_str(),
           Text(info, "model").c_str(), Text(info, "name").c_str(), hasParent ? "  behind " : "",
           hasParent ? Text(info, "parent").c_str() : "");
  }

  // A button of the mouse, from the module through the main process to the
  // client's callback.
  constexpr ULONG kAnyButtonPressedOrReleased = 0x30000;
  const Fields registered = client.Do("register " + Num(mouseDuid) + " " + Num(QD_EVENT_MOUSE_BUTTON) + " " +
                                      Num(kAnyButtonPressedOrReleased));
  printf("\nRegistered for the mouse's buttons: status 0x%08llX.\n", Value(registered, "status"));
  const tDbgDispatchReply pressed = debug.Dispatch(mouseDuid, QD_EVENT_MOUSE_BUTTON, 0x00010001, {});  // button 1 down
  printf("The module reported button 1 down: status 0x%08X, forward to the system %lu.\n",
         static_cast<unsigned>(pressed.Reply.Status), pressed.ulResult);
  Fields events;
  WaitFor([&] { return Value(events = client.Do("events"), "count") > 0; });
  printf("The client received %llu event(s)", Value(events, "count"));
  if (Value(events, "count") > 0) printf(": %s (type:DUID:param:extra size)", Text(events, "e0").c_str());
  printf(".\n");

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
  return 0;
}
