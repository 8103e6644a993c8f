// The one world and driver of the device test program: ZEPHSIM's gaming
// mice with their onboard memory (pvlensa, pvolder, pvmarbeck and its
// wireless link pvmarbeckw behind xpprcv), the real main process with
// ZEPHXPP.DLL in a test install, and this process a client of it through
// the older line's binding, loaded from the folder "Path" names.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DrvApi.h"
#include "E2eHarness.h"
#include "SimHarness.h"
#include "XppDriverWorld.h"

namespace pvtest {

using namespace zephtest;
using namespace zephtest::e2e;

struct SimMouse {
  const char* device;
  QD_DEVICE_MODEL model;
};
inline constexpr SimMouse kMice[] = {
    {"pvlensa", 0x010000C5}, {"pvolder", 0x01000086}, {"pvmarbeck", 0x010000AB}, {"pvmarbeckw", 0x010000AA}};

class DriverWorld : public ::testing::Environment, public XppDriverWorld {
 public:
  void SetUp() override {
    ASSERT_TRUE(Stage({"pvlensa.sim", "pvolder.sim", "pvmarbeck.sim", "pvmarbeckw.sim", "xpprcv.sim"},
                      {"plug pvlensa", "plug pvolder", "plug pvmarbeck", "plug xpprcv", "pair xpprcv 1 pvmarbeckw"}));
    ASSERT_TRUE(DrvApi_Open()) << install.Trace();
    ASSERT_TRUE(main.Attach()) << install.Trace();
    // Every mouse and pvlensa's display child known to the driver.
    ASSERT_TRUE(WaitFor([&] { return Scan() && duids.size() == 4 && displays == 1; }))
        << "mice " << duids.size() << ", displays " << displays << "\n" << install.Trace();
  }
  void TearDown() override {
    DrvApi_Unload();
    Finish();
  }

  // The driver's devices: the mice by their simulated names.
  bool Scan() {
    duids.clear();
    displays = 0;
    QD_POSITION pos = 0;
    for (QD_STATUS s = PQD_GetFirstDevicePosition(&pos); s == QD_SUCCESS && pos != static_cast<QD_POSITION>(-1);
         s = PQD_GetNextDevicePosition(&pos)) {
      QD_DEVICEINFO info = {};
      info.Size = QD_DEVICEINFO_SIZE_BASE;
      if (PQD_GetDeviceInfo(pos, &info) != QD_SUCCESS) continue;
      if (info.DeviceType == 4) ++displays;
      for (const SimMouse& m : kMice)
        if (info.Model == m.model) duids[m.device] = info.DUID;
    }
    return true;
  }

  std::map<std::string, QD_DUID> duids;
  int displays = 0;
  RegValueGuard driverType{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  RegValueGuard settingsCleared{HKEY_CURRENT_USER, kZephKey, L"MouseSettingsCleared"};
};

// The one world of the program that includes this.
inline DriverWorld* const g_driver = static_cast<DriverWorld*>(::testing::AddGlobalTestEnvironment(new DriverWorld));
inline DriverWorld& Driver() { return *g_driver; }

// Bytes of a hex text without separators, and back (lower case).
inline std::vector<BYTE> Bytes(const std::string& hex) {
  std::vector<BYTE> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<BYTE>(strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}
inline std::string Plain(const std::vector<BYTE>& v) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (BYTE b : v) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

inline uint16_t Crc16(const BYTE* p, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(p[i] << 8);
    for (int k = 0; k < 8; ++k) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// What the host wrote to a simulated device since the last call, as hex.
inline std::vector<std::string> HostWrites(const sim::World& world, const std::string& device) {
  std::vector<std::string> out;
  for (const std::string& line : world.Do("writes " + device + " clear").lines) out.push_back(Text(Parse(line), "hex"));
  return out;
}
// One sector of a simulated mouse's memory.
inline std::vector<BYTE> MemoryDump(const sim::World& world, const std::string& device, int sector) {
  const auto lines = world.Do("memory " + device + " dump " + std::to_string(sector)).lines;
  return lines.empty() ? std::vector<BYTE>() : Bytes(Text(Parse(lines[0]), "hex"));
}
// A second program that joins a mouse's shared block (pvhelper.exe,
// pvclient.exe): started with the mouse's DUID and two events, it signals the
// first once it holds the block and leaves when the second is set.
class SecondClient {
 public:
  SecondClient(const wchar_t* program, QD_DUID duid) {
    const std::wstring tag = std::wstring(program) + L"_" + std::to_wstring(GetCurrentProcessId());
    ready_ = CreateEventW(nullptr, TRUE, FALSE, (tag + L"_ready").c_str());
    quit_ = CreateEventW(nullptr, TRUE, FALSE, (tag + L"_quit").c_str());
    const std::wstring path = TestDir() + program + L".exe";
    wchar_t id[32];
    swprintf(id, 32, L"%llx", static_cast<unsigned long long>(duid));
    started_ = child_.Start(path, L"\"" + path + L"\" " + id + L" " + tag + L"_ready " + tag + L"_quit");
  }
  ~SecondClient() {
    if (started_ && !ended_) Leave();
    CloseHandle(ready_);
    CloseHandle(quit_);
  }
  // True once the program holds the block; false when it ended first.
  bool Joined() {
    HANDLE both[2] = {ready_, child_.Handle()};
    return started_ && WaitForMultipleObjects(2, both, FALSE, kLongWaitMs) == WAIT_OBJECT_0;
  }
  // Its exit code once it has left.
  std::optional<DWORD> Leave() {
    SetEvent(quit_);
    ended_ = true;
    return child_.Wait(kLongWaitMs);
  }
  std::optional<DWORD> ExitCode() { return child_.Wait(0); }

 private:
  ChildProcess child_;
  HANDLE ready_ = nullptr;
  HANDLE quit_ = nullptr;
  bool started_ = false;
  bool ended_ = false;
};

// What a simulated mouse runs.
inline Fields MemoryState(const sim::World& world, const std::string& device) {
  const auto lines = world.Do("memory " + device + " state").lines;
  return lines.empty() ? Fields() : Parse(lines[0]);
}

}  // namespace pvtest
