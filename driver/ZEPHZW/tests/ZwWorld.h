// The world of the legacy mouse module's end-to-end tests: the real main
// process loading ZEPHZW.DLL by name over the simulated legacy mouse driver
// of a ZEPHSIM world (legacydrv.sim, models in legacysim.ini), the requests
// that reach the driver's control device and a client of ZEPHAPI.dll. One
// world and one main process serve the whole program (suite Zw); each test
// leaves the world as it found it.
#pragma once

#include "ModuleE2eFixture.h"

#include <cstring>

#include "QdApi.h"
#include "QdFunctions.h"
#include "SimProtocol.h"

namespace zwtest {

using namespace zephtest;
using namespace zephtest::e2e;

inline constexpr ULONGLONG kReceiver = 0x03000F01, kReceiverTwo = 0x03000F02, kCordless = 0x01000F03,
                           kPs2 = 0x01000F04, kOdd = 0x01000F05, kOrphan = 0x01000F06;
// The corded mice of the settings (driver numbers 7, 8, 9) and the PS/2
// mouse with a display (10, the display's number too).
inline constexpr ULONGLONG kSensor1600 = 0x01000F07, kSensor1800 = 0x01000F08, kSensor800 = 0x01000F09,
                           kDisplayMouse = 0x01000F0A, kDisplay = 0x04000F10;
inline constexpr char kDriver[] = "legacydrv";
inline constexpr ULONG kDownUp = 0x30000;  // a button registration's states
inline constexpr char kWindowClass[] = "ZEPHGlidemark_MainWindow";

constexpr ULONG Code(ULONG n) { return 0xF0000 | ((0x800 + n) << 2); }

// A request record as the log shows it, from its little-endian fields.
class Record {
 public:
  Record& U32(ULONG v) { return Put(&v, 4); }
  Record& U64(ULONGLONG v) { return Put(&v, 8); }
  std::string Hex() const {
    std::string h = zephsim::HexOf(bytes_);
    for (char& c : h) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return h;
  }

 private:
  Record& Put(const void* p, size_t n) {
    bytes_.insert(bytes_.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return *this;
  }
  std::vector<uint8_t> bytes_;
};

inline std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

inline ULONGLONG FieldAt(const std::string& hex, size_t offset, size_t width) {
  ULONGLONG v = 0;
  for (size_t i = 0; i < width; ++i)
    v |= static_cast<ULONGLONG>(strtoul(hex.substr(2 * (offset + i), 2).c_str(), nullptr, 16)) << (8 * i);
  return v;
}

class ZwWorld : public ModuleE2E {
 public:
  ZwWorld() : ModuleE2E({"legacydrv.sim"}, {L"ZEPHZW"}, {L"legacysim.ini"}) {}
  void TestBody() override {}
  void Up() {
    SetUp();
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(world_.Do("plug legacydrv").ok);
    Start();
  }
  void Start() { StartWithPresentDevices({QD_EVENT_DEVICE_ARRIVAL, QD_EVENT_DEVICE_REMOVAL, QD_EVENT_UNKNOWN_DEVICE}); }
  void Down() { TearDown(); }

  HWND Window() const { return FindWindowA(kWindowClass, kWindowClass); }
  size_t Refreshes() { return install_.TraceCount("GlidemarkEnumeratorThread - Refresh complete."); }
  // The driver's device-change message, as the driver posts it.
  void Rescan() {
    HWND window = Window();
    ASSERT_NE(window, nullptr);
    const size_t before = Refreshes();
    ASSERT_TRUE(PostMessageA(window, WM_USER + 23, 0, 0));
    EXPECT_TRUE(WaitFor([&] { return Refreshes() > before; })) << install_.Trace();
  }
  using ModuleE2E::Params;
  void Legacy(const std::string& change) { ASSERT_TRUE(world_.Do("legacyset legacydrv " + change).ok) << change; }
  std::vector<LoggedIoctl> Requests(ULONG n) {
    std::vector<LoggedIoctl> out;
    for (const LoggedIoctl& i : Ioctls(kDriver))
      if (i.code == Code(n)) out.push_back(i);
    return out;
  }
  QD_HANDLE Register(QD_DUID duid, QD_EVENT type, ULONG param, QD_STATUS* status, ULONG flags = 0) {
    const Fields f = client_->Do("register " + Num(duid) + " " + Num(type) + " " + Num(param) +
                                 (flags ? " " + Num(flags) : std::string()));
    *status = static_cast<QD_STATUS>(Value(f, "status"));
    return Value(f, "handle");
  }

  using ModuleE2E::Stop;
  using ModuleE2E::client_;
  using ModuleE2E::install_;
  using ModuleE2E::main_;
  using ModuleE2E::world_;
};

using Zw = SharedWorldSuite<ZwWorld>;

}  // namespace zwtest
