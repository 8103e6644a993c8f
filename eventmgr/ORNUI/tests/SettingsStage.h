// The settings tests' program over its stage: Velmaris.exe started with its
// log, ready once the mouse's control 0x45 is registered, the settings
// window opened as a second start hands "/show" on, and devices of the
// debugging module.
#pragma once

#include <windows.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PageDriving.h"
#include "SettingsWindow.h"
#include "TestSupport.h"
#include "VelmarisStage.h"
#include "WindowThread.h"

namespace ornuitest {

// A top-level window of the test that counts the broadcasts of one
// registered message and keeps the last one's wParam.
class BroadcastEar {
 public:
  explicit BroadcastEar(const wchar_t* message) {
    message_ = RegisterWindowMessageW(message);
    thread_.Run([this] {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        auto* ear = reinterpret_cast<BroadcastEar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (ear && message == ear->message_) {
          ear->last_ = static_cast<int>(wParam);
          ++ear->heard_;
          return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
      };
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"SettingsTestEar";
      RegisterClassW(&wc);
      window_ = CreateWindowExW(0, L"SettingsTestEar", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
      SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    });
  }
  ~BroadcastEar() {
    thread_.Run([this] { DestroyWindow(window_); });
  }
  bool Ok() const { return message_ && window_; }
  int Heard() const { return heard_; }
  int Last() const { return last_; }
  void Reset() { heard_ = 0, last_ = -1; }

 private:
  UINT message_ = 0;
  HWND window_ = nullptr;
  std::atomic<int> heard_{0}, last_{-1};
  zephtest::WindowThread thread_;
};

// Starts the program with "/log" and waits until it has registered a
// button: the mouse's control 0x45 unless another is given. Answers the
// step that failed, null when none did.
inline const char* StartLoggedFailure(zephtest::velmaris::Run& run, unsigned long button = 15728709) {
  DeleteFileW(zephtest::velmaris::VelmarisLog().c_str());
  const std::string done = "DONE Registering button " + std::to_string(button);
  if (!run.Start(L"/log")) return "the program's start";
  if (!run.WaitForWindow()) return "the program's main window";
  if (!zephtest::WaitFor([&] {
        return zephtest::Occurrences(zephtest::ReadFileBytes(zephtest::velmaris::VelmarisLog()), done) >= 1;
      }))
    return "the button's registration in the program's log";
  return nullptr;
}
inline bool StartLogged(zephtest::velmaris::Run& run, unsigned long button = 15728709) {
  return StartLoggedFailure(run, button) == nullptr;
}

// The value of a device parameter as "user.xml" holds it, empty without.
inline std::string UserParam(const zephtest::velmaris::Stage& stage, const std::string& name) {
  const std::string user = zephtest::ReadFileBytes(stage.UserFile());
  const size_t at = user.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 3;
  return user.substr(from, user.find('"', from) - from);
}
// The same for the device of that model.
inline std::string UserParam(const zephtest::velmaris::Stage& stage, ULONG model, const std::string& name) {
  const std::string user = zephtest::ReadFileBytes(stage.UserFile());
  const size_t device = user.find(" Model=\"" + std::to_string(model) + "\"");
  if (device == std::string::npos) return "";
  const size_t end = user.find("</Device>", device);
  const size_t at = user.find(" " + name + "=\"", device);
  if (at == std::string::npos || at > end) return "";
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

// A 32-bit word as ZEPHSIM shows a request's bytes: little-endian,
// lower-case hex.
inline std::string Hex32(ULONG value) {
  char text[9];
  snprintf(text, sizeof text, "%02x%02x%02x%02x", static_cast<unsigned>(value & 0xFF),
           static_cast<unsigned>((value >> 8) & 0xFF), static_cast<unsigned>((value >> 16) & 0xFF),
           static_cast<unsigned>(value >> 24));
  return text;
}

// A filter's settings requests of one parameter at a simulated device
// (kind "mou" the mouse filter's, "hid-mouse" the HID filter's mouse kind),
// from line `from` of its request log on: the bytes after the parameter's
// id, lower-case hex. A filter's read is always pending, so its log cannot
// be cleared: a test skips the lines it has seen instead (FilterLogSize).
inline std::vector<std::string> FilterSets(zephtest::sim::World& world, const std::string& device,
                                           const std::string& kind, unsigned parameter, size_t from) {
  std::vector<std::string> out;
  const std::string id = Hex32(parameter);
  const std::vector<std::string> lines = world.Ask("ioctls " + device).lines;
  for (size_t i = from; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.find("kind=" + kind + " ") == std::string::npos) continue;
    if (line.find("code=0x220414") == std::string::npos && line.find("code=2229268") == std::string::npos) continue;
    const size_t at = line.find("in=");
    if (at == std::string::npos) continue;
    std::string in = line.substr(at + 3, line.find(' ', at) - at - 3);
    for (char& c : in) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (in.compare(0, 8, id) == 0) out.push_back(in.substr(8));
  }
  return out;
}
inline size_t FilterLogSize(zephtest::sim::World& world, const std::string& device) {
  return world.Ask("ioctls " + device).lines.size();
}
// A device description for the program's description folder: a button of
// it with its press set (and type, and the per-program sets of its
// state: AppOverride elements), and the device with its parameters
// (attributes of its Param element), buttons and an action library of its
// own.
inline std::string DescriptionButton(unsigned long number, const char* name, const char* set, const char* type = nullptr,
                                     const std::string& overrides = "") {
  return "<Button Number=\"" + std::to_string(number) + "\" Name=\"" + name + "\">" +
         (type ? std::string("<Param Type=\"") + type + "\"/>" : std::string()) +
         "<Trigger Class=\"ButtonPress\"><Param Button=\"" + std::to_string(number) +
         "\"/><TriggerState Name=\"ButtonDownUp\" HandlerSet=\"" + set + "\"" +
         (overrides.empty() ? "/>" : ">" + overrides + "</TriggerState>") + "</Trigger></Button>";
}
inline std::string DeviceDescription(ULONG model, int deviceClass, const char* name, const std::string& params,
                                     const std::string& buttons = "", const std::string& macro = "") {
  size_t count = 0;
  for (size_t at = buttons.find("<Button "); at != std::string::npos; at = buttons.find("<Button ", at + 1)) ++count;
  return "<Devices>" + (macro.empty() ? std::string() : "<Macros><Macro>" + macro + "</Macro></Macros>") +
         "<Device Model=\"" + std::to_string(model) + "\" Class=\"" + std::to_string(deviceClass) +
         "\" DisplayName=\"" + name + "\" BaseDeviceName=\"\" NumberOfButtons=\"" + std::to_string(count) +
         "\"><Param " + params + "/><Buttons>" + buttons + "</Buttons></Device></Devices>";
}

// A text of the stage's "ornui.xml", which the library reads at its next
// load, and the text as it stands.
inline bool SetStagedText(zephtest::velmaris::Stage& stage, const wchar_t* id, const std::string& text) {
  const std::wstring path = stage.ProgramDir() + L"ornui.xml";
  std::string xml = zephtest::ReadFileBytes(path);
  const std::string key = "<String Id=\"" + zephtest::Narrow(id) + "\">";
  const size_t at = xml.find(key);
  if (at == std::string::npos) return false;
  xml.replace(at + key.size(), xml.find("</String>", at) - at - key.size(), text);
  return zephtest::WriteFileBytes(path, xml);
}
inline std::string StagedText(zephtest::velmaris::Stage& stage, const wchar_t* id) {
  const std::string xml = zephtest::ReadFileBytes(stage.ProgramDir() + L"ornui.xml");
  const std::string key = "<String Id=\"" + zephtest::Narrow(id) + "\">";
  const size_t at = xml.find(key) + key.size();
  return xml.substr(at, xml.find("</String>", at) - at);
}
// The command lines the marker copies recorded in the folder's "starts",
// and a wait until one holds the text.
inline std::string StartsIn(const zephtest::TempDir& folder) { return zephtest::ReadFileBytes(folder.Path() + L"starts"); }
inline bool StartedIn(const zephtest::TempDir& folder, const std::string& text) {
  return zephtest::WaitFor([&] { return StartsIn(folder).find(text) != std::string::npos; });
}

// The command lines of the marker copies the program starts from now on
// (the environment its next start inherits), each of which ends at once.
struct MarkerStarts {
  MarkerStarts() {
    SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", (folder.Path() + L"starts").c_str());
    SetEnvironmentVariableW(L"ZEPH_MARKER_EXIT", L"0");
  }
  ~MarkerStarts() {
    for (const wchar_t* name : {L"ZEPH_MARKER_STARTS", L"ZEPH_MARKER_EXIT"}) SetEnvironmentVariableW(name, nullptr);
  }
  std::string Text() const { return StartsIn(folder); }
  bool Wait(const std::string& text) const { return StartedIn(folder, text); }
  zephtest::TempDir folder;
};

// A function of a debugging-module device answered with success and these
// bytes over the start of its record.
struct DebugAnswer {
  ULONG function;
  std::vector<BYTE> bytes;
};
// A record of 32-bit words as those bytes.
inline std::vector<BYTE> RecordBytes(const std::vector<ULONG>& words) {
  std::vector<BYTE> bytes(words.size() * sizeof(ULONG));
  if (!words.empty()) memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

// A Windows value of the user's (a key under HKEY_CURRENT_USER and a value
// name) as a program started now reads it. This process cannot ask
// SystemParametersInfo: Wine keeps each process's copy of a value, read
// once. The value is the session's (a write without the user's profile,
// which Wine keeps under its temporary key), else the profile's.
inline std::string UserSystemValue(const wchar_t* key, const wchar_t* name) {
  for (const std::wstring& path :
       {L"Software\\Wine\\Temporary System Parameters\\" + std::wstring(key), std::wstring(key)}) {
    wchar_t text[32] = {};
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) == ERROR_SUCCESS)
      return zephtest::Narrow(text);
  }
  return "";
}

// Devices made at the driver by the debugging module of the program's main
// process, which it attaches to at the first plug and ends with itself.
class DebugDevices {
 public:
  ~DebugDevices() { debug_.Close(); }
  // A device of that type and model reporting that event (and answering
  // the capability query with caps, when given), answered once the program
  // has registered its description's button for it (with button 0, once the
  // program has seen it arrive); parent: the device it belongs to;
  // functions it serves besides, whose records its call log keeps, and
  // the answers some of them give from the start; the bus it is on.
  QD_DUID Plug(ULONG type, ULONG model, ULONG event, unsigned long button, const std::string& caps = "",
               QD_DUID parent = QD_INVALID_DUID_VALUE, const std::vector<ULONG>& functions = {},
               const std::vector<DebugAnswer>& answers = {}, ULONG bus = QD_USB) {
    using namespace zephtest;
    using namespace zephtest::e2e;
    if (!main_) {
      main_ = std::make_unique<MainProcess>();
      if (!main_->Attach() || !debug_.Connect(main_->Pid())) return QD_INVALID_DUID_VALUE;
    }
    const std::string done =
        button ? "DONE Registering button " + std::to_string(button) : " Model=" + std::to_string(model) + "\"";
    const size_t registered = Occurrences(ReadFileBytes(velmaris::VelmarisLog()), done);
    SimDevice device{type, static_cast<QD_DEVICE_MODEL>(model), model & 0xFFFF, 0, bus, {}, {event},
                     "Debug device", "DBGDEV"};
    device.parent = parent;
    if (!caps.empty()) {
      device.functions.push_back(QD_GET_CAPABILITY);
      device.caps = caps;
    }
    device.functions.insert(device.functions.end(), functions.begin(), functions.end());
    const CreatedDevice created = debug_.Create(device);
    QD_DUID duid = created.status == QD_SUCCESS ? created.duid : QD_INVALID_DUID_VALUE;
    for (const DebugAnswer& answer : answers)
      if (duid != QD_INVALID_DUID_VALUE &&
          debug_.Answer(duid, answer.function, QD_SUCCESS, answer.bytes, static_cast<ULONG>(answer.bytes.size())) !=
              QD_SUCCESS)
        duid = QD_INVALID_DUID_VALUE;
    if (duid != QD_INVALID_DUID_VALUE && debug_.Start(duid) != QD_SUCCESS) duid = QD_INVALID_DUID_VALUE;
    if (duid != QD_INVALID_DUID_VALUE)
      WaitFor([&] { return Occurrences(ReadFileBytes(velmaris::VelmarisLog()), done) > registered; });
    return duid;
  }
  // The device's battery fields as a module fills them: power state,
  // level of range, and the nominal mileage in seconds.
  bool SetBattery(QD_DUID duid, ULONG state, ULONG level, ULONG range, ULONG nominal) {
    tDbgBatteryRequest battery = {};
    battery.DUID = duid;
    battery.PowerState = state;
    battery.ulBatteryLevel = level;
    battery.ulBatteryRange = range;
    battery.ulNominalBatteryMileage = nominal;
    tDbgReply reply;
    debug_.Exchange(&battery, DBG_CMD_SET_BATTERY, &reply);
    return reply.Status == QD_SUCCESS;
  }
  zephtest::e2e::DebugModule& Module() { return debug_; }
  // Waits until the program has made its objects of devices of these
  // models: it lists every model it takes in under "Software\Tarvello\Info"
  // "VM5Devices" (lower-case hex, comma-separated). The arrival Plug waits
  // for is only queued for the program's main thread; a settings window
  // opened before the queue is through is rebuilt under the test as the rest
  // come (a display's arrival rebuilds all tabs and selects the last).
  static bool WaitTakenIn(const std::vector<ULONG>& models) {
    return zephtest::WaitFor([&] {
      wchar_t text[512] = {};
      DWORD size = sizeof text - sizeof(wchar_t);
      if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Tarvello\\Info", L"VM5Devices", RRF_RT_REG_SZ, nullptr, text,
                       &size) != ERROR_SUCCESS)
        return false;
      const std::wstring seen = L"," + std::wstring(text) + L",";
      for (ULONG model : models) {
        wchar_t hex[16];
        swprintf(hex, 16, L",%x,", static_cast<unsigned>(model));
        if (seen.find(hex) == std::wstring::npos) return false;
      }
      return true;
    });
  }

 private:
  std::unique_ptr<zephtest::e2e::MainProcess> main_;
  zephtest::e2e::DebugModule debug_;
};

// The program over a stage of its own with devices of the debugging
// module: the stage filled by the test, then Start, then the devices
// plugged. The program ends first, the stage last.
struct DebugProgram {
  explicit DebugProgram(const std::vector<std::wstring>& plugins = {}) : stage(plugins) {}
  bool ok() const { return stage.ok(); }
  // Started with its log, its main window there.
  bool Start() {
    DeleteFileW(zephtest::velmaris::VelmarisLog().c_str());
    return run.Start(L"/log") && run.WaitForWindow();
  }

  zephtest::velmaris::Stage stage;
  DebugDevices devices;
  zephtest::velmaris::Run run{stage};
};

// The program over a stage of its own with the recording plug-in, which
// takes requests (hubtest::Request), logs its handlers' calls (logs) and
// learns the host from a handler of its in one of the stage's sets: the
// stage filled by the suite, then Start. The program ends first.
class PluginProgram {
  struct Requests {
    Requests() { SetEnvironmentVariableW(L"HUBTEST_REQUESTS", L"1"); }
    ~Requests() { SetEnvironmentVariableW(L"HUBTEST_REQUESTS", nullptr); }
  } requests_;

 public:
  PluginProgram() { zephtest::e2e::KeepStandardStreamsToThisProcess(); }
  bool ok() const { return stage.ok(); }
  // Started with its log, ready once the mouse's control is registered.
  bool Start() { return StartLogged(run); }

  zephtest::velmaris::FakeLogs logs;
  zephtest::velmaris::Stage stage{{L"hubtest_plugin.dll", L"hubtest_plugin.xml"}};
  zephtest::velmaris::Run run{stage};
};

}  // namespace ornuitest
