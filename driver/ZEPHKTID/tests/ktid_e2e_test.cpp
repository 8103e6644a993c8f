// The keyboard module end to end: the real main process loading ZEPHKTID.DLL
// by name over the simulated keyboard drivers of a ZEPHSIM world, what
// reaches those drivers (byte for byte) and what a client of ZEPHAPI.dll
// sees. One world and one main process serve the whole program; each test
// leaves the world as it found it.
#include "ModuleE2eFixture.h"

#include <algorithm>
#include <map>

#include "QdApi.h"
#include "QdFunctions.h"

namespace {

using namespace zephtest;
using namespace zephtest::e2e;

constexpr ULONG kOnOff = 0x222404, kRead = 0x222408, kPid = 0x22240C, kVendor = 0x222414, kKey = 0x222418,
                kStatus = 0x22241C;
constexpr ULONGLONG kReceiverModel = 0x03000E01, kCordlessModel = 0x02000E02, kCordlessTwo = 0x02000E03,
                    kCordedModel = 0x02000E04;

struct Ioctl {
  std::string kind;
  ULONG code;
  std::string in;
  ULONG out;
  ULONG result;
  bool cancelled;
};

// A 24-byte request record as the log shows it: length, command, index,
// then the data, the rest zero.
std::string Record(int length, int command, int index = 0, const std::string& data = "") {
  char head[16];
  snprintf(head, sizeof head, "%02X%02X%02X%02X%02X%02X", length & 0xFF, length >> 8, command & 0xFF, command >> 8,
           index & 0xFF, index >> 8);
  std::string r = head + data;
  r.resize(48, '0');
  return r;
}

// The world and the main process of the whole program.
class KtidWorld : public ModuleE2E {
 public:
  KtidWorld() : ModuleE2E({"kbdrcv.sim", "kbdcorded.sim", "kbdrcvx.sim"}, {L"ZEPHKTID"}, {L"kbdsim.ini"}) {}
  void TestBody() override {}
  void Up() {
    SetUp();
    if (::testing::Test::HasFatalFailure()) return;
    world_.Do("plug kbdrcv");
    StartWithPresentDevices({QD_EVENT_DEVICE_ARRIVAL, QD_EVENT_DEVICE_REMOVAL, QD_EVENT_UNKNOWN_DEVICE});
  }
  void Down() { TearDown(); }

  std::vector<Ioctl> Ioctls(const std::string& device) {
    std::vector<Ioctl> out;
    for (const std::string& line : world_.Do("ioctls " + device).lines) {
      const Fields f = Parse(line);
      out.push_back({Text(f, "kind"), static_cast<ULONG>(Value(f, "code")), Text(f, "in"),
                     static_cast<ULONG>(Value(f, "out")), static_cast<ULONG>(Value(f, "result")),
                     Value(f, "cancelled") != 0});
    }
    return out;
  }
  // The requests of a device's kind: "code:in" each.
  std::vector<std::string> Requests(const std::string& device, const std::string& kind) {
    std::vector<std::string> out;
    for (const Ioctl& i : Ioctls(device))
      if (i.kind == kind) out.push_back(Fixed32(i.code) + ":" + i.in);
    return out;
  }
  static std::string Fixed32(ULONG v) {
    char t[16];
    snprintf(t, sizeof t, "%06X", static_cast<unsigned>(v));
    return t;
  }
  void Clear(const std::string& device) { world_.Do("ioctls " + device + " clear"); }

  // The present devices of the client with their model, type and parent.
  struct Dev {
    QD_DUID duid;
    ULONGLONG model, type, parent;
  };
  std::vector<Dev> Present() {
    std::vector<Dev> out;
    for (ULONGLONG duid : ArrivedOnce()) {
      const Fields f = client_->Do("infoduid " + Num(duid));
      if (Value(f, "status") != QD_SUCCESS) continue;
      out.push_back({duid, Value(f, "model"), Value(f, "type"), Value(f, "parent")});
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
  // Waits until the module's refreshes have ended n times in all.
  void WaitForRefreshes(size_t n) {
    EXPECT_TRUE(WaitFor([&] { return Refreshes() >= n; })) << install_.Trace();
  }
  size_t Refreshes() { return install_.TraceCount("KeytideOnDeviceChange - bMissingPPData"); }
  // Asks the module for a refresh through its window's debug message.
  void Reenumerate() {
    HWND window = FindWindowA("ZEPHKeytide_MainWindow", "ZEPHKeytide_MainWindow");
    ASSERT_NE(window, nullptr);
    const size_t before = Refreshes();
    ASSERT_TRUE(PostMessageA(window, WM_APP + 10, 0, 0));
    WaitForRefreshes(before + 1);
  }
  std::vector<std::string> WorldLines(const std::string& request) { return world_.Do(request).lines; }

  using ModuleE2E::client_;
  using ModuleE2E::install_;
  using ModuleE2E::main_;
  using ModuleE2E::world_;
};

KtidWorld* g_world = nullptr;

class Ktid : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_world = new KtidWorld();
    g_world->Up();
  }
  static void TearDownTestSuite() {
    g_world->Down();
    delete g_world;
    g_world = nullptr;
  }
  void SetUp() override { ASSERT_NE(g_world->client_, nullptr) << "the main process did not start"; }
  KtidWorld& W() { return *g_world; }
};

TEST_F(Ktid, AtStartTheReceiverIsScannedAndItsPairedKeyboardBoundToItsFilter) {
  const KtidWorld::Dev receiver = W().WaitForModel(kReceiverModel);
  const KtidWorld::Dev keyboard = W().WaitForModel(kCordlessModel);
  EXPECT_EQ(receiver.type, QD_DEVICETYPE_RECEIVER);
  EXPECT_EQ(keyboard.type, QD_DEVICETYPE_KEYBOARD);
  EXPECT_EQ(keyboard.parent, receiver.duid);
  const std::vector<std::string> expected = {
      W().Fixed32(kOnOff) + ":" + Record(0, 20),            // creation: VID and PID
      W().Fixed32(kOnOff) + ":" + Record(0, 20),            // the scan
      W().Fixed32(kPid) + ":" + Record(0, 25),              // device id
      W().Fixed32(kPid) + ":" + Record(0, 24, 1),           // sub-device id of device 1
      W().Fixed32(kStatus) + ":" + "1400000001000000000000000000000000000000",  // the module's status read
  };
  std::vector<std::string> seen = W().Requests("kbdrcv", "thidusbk");
  EXPECT_EQ(seen, expected) << W().install_.Trace();
  EXPECT_EQ(W().Requests("kbdrcv", "tccfltr"), std::vector<std::string>{W().Fixed32(kPid) + ":"});
  for (const std::string& line : W().WorldLines("registrations")) std::cout << line << "\n";
  for (const std::string& line : W().WorldLines("list")) std::cout << line << "\n";
}

}  // namespace
