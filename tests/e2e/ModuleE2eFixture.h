// The frame of a device module's end-to-end tests: simulated devices in a
// ZEPHSIM world, the real main process with the module's DLLs in a test
// install whose device models are the simulated devices' own, and a client
// program that talks to them through ZEPHAPI.dll. A module's fixture names
// its world's description files, its DLLs and its model files, and adds
// what its tests ask of the world.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "E2eHarness.h"
#include "SimHarness.h"

namespace zephtest::e2e {

class NoInheritedStreams : public ::testing::Environment {
 public:
  void SetUp() override { KeepStandardStreamsToThisProcess(); }
};
inline ::testing::Environment* const g_noInheritedStreams =
    ::testing::AddGlobalTestEnvironment(new NoInheritedStreams);

// One request to a simulated filter driver, as the world logs it.
struct LoggedIoctl {
  std::string kind;
  ULONG code;
  std::string in;
  ULONG out;
  ULONG result;
  bool cancelled;
};

class ModuleE2E : public ::testing::Test {
 protected:
  // The world's description files, the module DLLs (built as <name>.dll,
  // installed as <name>.DLL) and the model files of the test directory's
  // zephsim folder.
  ModuleE2E(std::vector<std::string> worlds, std::vector<std::wstring> modules, std::vector<std::wstring> models)
      : worlds_(std::move(worlds)), modules_(std::move(modules)), models_(std::move(models)) {}

  void SetUp() override {
    ASSERT_FALSE(SharedMemoryExists()) << "another process still holds QD_ZEPH_SharedGblMem";
    ASSERT_TRUE(world_.Start());
    for (const std::string& file : worlds_) ASSERT_TRUE(world_.Load(file)) << file;
    ASSERT_TRUE(install_.ok());
    for (const std::wstring& module : modules_) {
      const std::wstring built = ProductDir() + module + L".dll", installed = install_.Dir() + module + L".DLL";
      ASSERT_TRUE(CopyFileW(built.c_str(), installed.c_str(), FALSE)) << Narrow(module);
    }
    // The models of the simulated devices, where the main process reads them.
    const std::wstring folder = install_.Dir() + L"Devices";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    for (const std::wstring& ini : models_)
      ASSERT_TRUE(CopyFileW((TestDir() + L"zephsim\\" + ini).c_str(), (folder + L"\\" + ini).c_str(), FALSE))
          << Narrow(ini);
    ASSERT_TRUE(deviceTable_.SetString(folder));
    ASSERT_TRUE(port_.SetString(Widen(world_.Setting())));
    ASSERT_TRUE(trace_.Apply(install_.TraceLog()));
    ASSERT_TRUE(zephFlags_.Delete());
  }
  void TearDown() override {
    Stop();
    world_.Stop();
  }
  // Ends the client and, after it, the main process; the world goes on.
  void Stop() {
    if (client_) client_->Quit();
    client_.reset();
    if (main_.Attached() && main_.Running()) {
      if (HWND window = main_.Window()) PostMessageA(window, WM_CLOSE, 0, 0);
      EXPECT_TRUE(main_.WaitExit(30000).has_value()) << "the main process outlived its client";
    }
    main_.Forget();
  }

  // The client, its main process, its registrations of these global events
  // and of the end of the first enumeration, and the devices present. The
  // main process enumerates as soon as it starts, so a device present then
  // may arrive before the client has registered: as every client does, this
  // one asks for the arrival of the devices already present. The debugging
  // module holds the first enumeration open until the registrations are in,
  // so that its end reaches the client; the arrivals asked for after it end
  // with an end of the enumeration of their own, after which nothing of the
  // start-up is still on its way. A device found by the first enumeration
  // after the registrations arrives twice (see ArrivedOnce).
  void StartWithPresentDevices(std::initializer_list<QD_EVENT> events) {
    SetEnvironmentVariableA(DBG_HOLD_ENUMERATION_VARIABLE, "1");
    client_ = std::make_unique<Client>();
    const bool started = client_->Start(install_);
    SetEnvironmentVariableA(DBG_HOLD_ENUMERATION_VARIABLE, nullptr);
    ASSERT_TRUE(started);
    ASSERT_EQ(client_->LoadAndOpen(), "") << install_.Trace();
    ASSERT_TRUE(main_.Attach()) << install_.Trace();
    for (QD_EVENT type : events) ASSERT_EQ(Value(client_->Do("register 0 " + Num(type) + " 0"), "status"), QD_SUCCESS);
    ASSERT_EQ(Value(client_->Do("register 0 " + Num(QD_EVENT_ENUMERATION_COMPLETE) + " 0"), "status"), QD_SUCCESS);
    DebugModule debug;
    ASSERT_TRUE(WaitFor([&] { return debug.Connect(main_.Pid()); })) << install_.Trace();
    // Refused until the module's own first enumeration has begun.
    ASSERT_TRUE(WaitFor([&] {
      tDbgReply ended;
      debug.Exchange(DBG_CMD_END_ENUMERATION, &ended);
      return ended.Status == QD_SUCCESS;
    })) << install_.Trace();
    debug.Close();
    ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_ENUMERATION_COMPLETE).size() == 1; })) << install_.Trace();
    ASSERT_EQ(Value(client_->Control(QD_GLOBAL_DUID, QD_FAKE_DEVICE_ARRIVAL, {}), "status"), QD_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return Params(QD_EVENT_ENUMERATION_COMPLETE).size() == 2; })) << install_.Trace();
  }

  // The client's events, "type:duid:param:extra" each.
  std::vector<std::string> Events() {
    const Fields f = client_->Do("events");
    std::vector<std::string> out;
    for (ULONGLONG i = 0; i < Value(f, "count"); ++i) out.push_back(Text(f, "e" + std::to_string(i)));
    return out;
  }
  // The parameters of the client's events of a type (of one device, or of
  // any).
  std::vector<ULONGLONG> Params(QD_EVENT type, QD_DUID duid = ~0ull) {
    std::vector<ULONGLONG> out;
    const std::string prefix = Fixed(type) + ":";
    for (const std::string& e : Events()) {
      if (e.rfind(prefix, 0) != 0) continue;
      const size_t a = e.find(':'), b = e.find(':', a + 1), c = e.find(':', b + 1);
      if (duid != ~0ull && strtoull(e.substr(a + 1, b - a - 1).c_str(), nullptr, 16) != duid) continue;
      out.push_back(strtoull(e.substr(b + 1, c - b - 1).c_str(), nullptr, 16));
    }
    return out;
  }
  // The devices of the client's arrival events; a device announced again
  // while present (by the arrivals the client asked for) counts once.
  std::vector<ULONGLONG> ArrivedOnce() {
    std::vector<ULONGLONG> out, present;
    const std::string arrival = Fixed(QD_EVENT_DEVICE_ARRIVAL) + ":", removal = Fixed(QD_EVENT_DEVICE_REMOVAL) + ":";
    for (const std::string& e : Events()) {
      const bool arrived = e.rfind(arrival, 0) == 0;
      if (!arrived && e.rfind(removal, 0) != 0) continue;
      const size_t a = e.find(':'), b = e.find(':', a + 1), c = e.find(':', b + 1);
      const ULONGLONG duid = strtoull(e.substr(b + 1, c - b - 1).c_str(), nullptr, 16);
      const auto at = std::find(present.begin(), present.end(), duid);
      if (!arrived) {
        if (at != present.end()) present.erase(at);
      } else if (at == present.end()) {
        present.push_back(duid);
        out.push_back(duid);
      }
    }
    return out;
  }
  // The one device that arrived with this persistent name.
  QD_DUID WaitForDevice(const std::string& persistentName) {
    QD_DUID found = QD_INVALID_DUID_VALUE;
    EXPECT_TRUE(WaitFor([&] {
      for (ULONGLONG duid : ArrivedOnce())
        if (Text(client_->Do("infoduid " + Num(duid)), "name") == persistentName) found = duid;
      return found != QD_INVALID_DUID_VALUE;
    })) << persistentName << "\n" << install_.Trace();
    return found;
  }

  // Helpers the tests call on a world shared by the whole program.
 public:
  // The requests since the device's last Clear (the world keeps its log
  // while a request is pending, as the receiver's status read always is).
  std::vector<LoggedIoctl> Ioctls(const std::string& device, bool sinceClear = true) {
    std::vector<LoggedIoctl> out;
    for (const std::string& line : world_.Do("ioctls " + device).lines) {
      const Fields f = Parse(line);
      if (sinceClear && Value(f, "seq") <= marks_[device]) continue;
      out.push_back({Text(f, "kind"), static_cast<ULONG>(Value(f, "code")), Text(f, "in"),
                     static_cast<ULONG>(Value(f, "out")), static_cast<ULONG>(Value(f, "result")),
                     Value(f, "cancelled") != 0});
    }
    return out;
  }
  // The device's requests of one code since its last Clear.
  std::vector<LoggedIoctl> IoctlsOf(const std::string& device, ULONG code) {
    std::vector<LoggedIoctl> out;
    for (const LoggedIoctl& i : Ioctls(device))
      if (i.code == code) out.push_back(i);
    return out;
  }
  void Clear(const std::string& device) {
    for (const std::string& line : world_.Do("ioctls " + device).lines)
      marks_[device] = std::max<ULONGLONG>(marks_[device], Value(Parse(line), "seq"));
  }
  std::map<std::string, ULONGLONG> marks_;
  // A device function with an IO record of 32-bit words: the status and
  // the record as it came back.
  std::pair<QD_STATUS, std::vector<ULONG>> Call(QD_DUID duid, ULONG function, std::vector<ULONG> words) {
    std::vector<BYTE> bytes(words.size() * 4);
    memcpy(bytes.data(), words.data(), bytes.size());
    const Fields f = client_->Control(duid, function, bytes);
    const std::string hex = Text(f, "data");
    std::vector<ULONG> out(words.size(), 0);
    for (size_t i = 0; i + 1 < hex.size() && i / 2 < out.size() * 4; i += 2)
      out[i / 8] |= static_cast<ULONG>(strtoul(hex.substr(i, 2).c_str(), nullptr, 16)) << (8 * ((i / 2) % 4));
    return {static_cast<QD_STATUS>(Value(f, "status")), out};
  }
  // A session change as the system posts it, until the main process's
  // trace shows `done` once more.
  void Session(WPARAM change, const char* done) {
    const size_t before = install_.TraceCount(done);
    ASSERT_TRUE(PostMessageA(main_.Window(), WM_WTSSESSION_CHANGE, change, WTSGetActiveConsoleSessionId()));
    ASSERT_TRUE(WaitFor([&] { return install_.TraceCount(done) > before; })) << install_.Trace();
  }
  // The present devices of the client with their model, type, parent and bus.
  struct Dev {
    QD_DUID duid;
    ULONGLONG model, type, parent, bus = 0;
  };
  std::vector<Dev> Present() {
    std::vector<Dev> out;
    for (ULONGLONG duid : ArrivedOnce()) {
      const Fields f = client_->Do("infoduid " + Num(duid));
      if (Value(f, "status") != QD_SUCCESS) continue;
      out.push_back({duid, Value(f, "model"), Value(f, "type"), Value(f, "parent"), Value(f, "bus")});
    }
    return out;
  }
  std::optional<Dev> WithModel(ULONGLONG model) {
    for (const Dev& d : Present())
      if (d.model == model) return d;
    return std::nullopt;
  }
  Dev WaitForModel(ULONGLONG model) {
    std::optional<Dev> found;
    EXPECT_TRUE(WaitFor([&] { return (found = WithModel(model)).has_value(); }))
        << std::hex << model << "\n" << install_.Trace();
    return found.value_or(Dev{QD_INVALID_DUID_VALUE, 0, 0, 0});
  }

 protected:

  sim::World world_;
  Install install_;
  std::unique_ptr<Client> client_;
  MainProcess main_;
  RegValueGuard deviceTable_{HKEY_LOCAL_MACHINE, kZephKey, L"DeviceTable"};
  RegValueGuard port_{HKEY_LOCAL_MACHINE, kZephKey, L"SimulatedDevicePort"};
  TraceSettings trace_;
  RegValueGuard zephFlags_{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};

 private:
  std::vector<std::string> worlds_;
  std::vector<std::wstring> modules_, models_;
};

// A suite whose tests share one world and one main process: the World (a
// ModuleE2E with Up() and Down() and a public client_) is started before
// the first test and ended after the last.
template <typename World>
class SharedWorldSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    world_ = new World();
    world_->Up();
  }
  static void TearDownTestSuite() {
    world_->Down();
    delete world_;
    world_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(world_->client_, nullptr) << "the main process did not start"; }
  World& W() { return *world_; }

 private:
  static inline World* world_ = nullptr;
};

}  // namespace zephtest::e2e
