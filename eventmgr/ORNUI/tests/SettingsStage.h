// The settings tests' program over its stage: Velmaris.exe started with its
// log, ready once the mouse's control 0x45 is registered, the settings
// window opened as a second start hands "/show" on, and devices of the
// debugging module.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "SettingsWindow.h"
#include "TestSupport.h"
#include "VelmarisStage.h"

namespace ornuitest {

// Starts the program with "/log" and waits until it has registered a
// button: the mouse's control 0x45 unless another is given.
inline bool StartLogged(zephtest::velmaris::Run& run, unsigned long button = 15728709) {
  DeleteFileW(zephtest::velmaris::VelmarisLog().c_str());
  const std::string done = "DONE Registering button " + std::to_string(button);
  return run.Start(L"/log") && run.WaitForWindow() && zephtest::WaitFor([&] {
           return zephtest::Occurrences(zephtest::ReadFileBytes(zephtest::velmaris::VelmarisLog()), done) >= 1;
         });
}

// The value of a device parameter as "user.xml" holds it, empty without.
inline std::string UserParam(const zephtest::velmaris::Stage& stage, const std::string& name) {
  const std::string user = zephtest::ReadFileBytes(stage.UserFile());
  const size_t at = user.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 3;
  return user.substr(from, user.find('"', from) - from);
}

// The arguments handed on to the running program by a second start, and
// the settings window it opens.
inline SettingsWindow ShowThrough(zephtest::velmaris::Stage& stage, DWORD pid, const std::wstring& args = L"/show") {
  zephtest::velmaris::Run second(stage);
  second.Start(args);
  second.WaitExit();
  SettingsWindow window(pid);
  window.WaitOpen();
  return window;
}

// The stage of the mouse tests: the real settings library, the control
// mouse of velmouse20.sim plugged with that description (the stock one when
// empty), an empty "user.xml".
inline bool StageControlMouse(zephtest::velmaris::Stage& stage, std::string description = {}) {
  using namespace zephtest;
  if (description.empty()) description = ReadFileBytes(TestDir() + L"velmaris\\velmouse20.xml");
  return stage.ok() && stage.PutRealSettingsLibrary() &&
         stage.PutDescription(L"PointingDevice", velmaris::kControlMouseModel, description) &&
         stage.PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source/>\n") &&
         stage.World().Load("velmouse20.sim") && stage.World().Ask("plug velmouse20").ok;
}

// One press and release of the control mouse's control 0x45.
inline bool PressControl(zephtest::velmaris::Stage& stage) {
  return stage.World().Ask("controls velmouse20 0x45").ok && stage.World().Ask("controls velmouse20").ok;
}

// Devices made at the driver by the debugging module of the program's main
// process, which it attaches to at the first plug and ends with itself.
class DebugDevices {
 public:
  ~DebugDevices() { debug_.Close(); }
  // A device of that type and model reporting that event, answered once the
  // program has registered its description's button for it.
  QD_DUID Plug(ULONG type, ULONG model, ULONG event, unsigned long button) {
    using namespace zephtest;
    using namespace zephtest::e2e;
    if (!main_) {
      main_ = std::make_unique<MainProcess>();
      if (!main_->Attach() || !debug_.Connect(main_->Pid())) return QD_INVALID_DUID_VALUE;
    }
    const std::string done = "DONE Registering button " + std::to_string(button);
    const size_t registered = Occurrences(ReadFileBytes(velmaris::VelmarisLog()), done);
    const SimDevice device{type, static_cast<QD_DEVICE_MODEL>(model), model & 0xFFFF, 0, QD_USB, {}, {event},
                           "Debug device", "DBGDEV"};
    const QD_DUID duid = debug_.Plug(device);
    if (duid != QD_INVALID_DUID_VALUE)
      WaitFor([&] { return Occurrences(ReadFileBytes(velmaris::VelmarisLog()), done) > registered; });
    return duid;
  }
  zephtest::e2e::DebugModule& Module() { return debug_; }

 private:
  std::unique_ptr<zephtest::e2e::MainProcess> main_;
  zephtest::e2e::DebugModule debug_;
};

}  // namespace ornuitest
