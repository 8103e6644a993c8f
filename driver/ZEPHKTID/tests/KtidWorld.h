// The world of the keyboard module's end-to-end tests: the real main
// process loading ZEPHKTID.DLL by name over the simulated keyboard drivers
// of a ZEPHSIM world, and a client of ZEPHAPI.dll. One world and one main
// process serve the whole program (its test files share the suite).
#pragma once

#include "ModuleE2eFixture.h"

#include <wtsapi32.h>

#include <algorithm>
#include <map>

#include "QdApi.h"
#include "QdFunctions.h"

namespace ktidtest {

using namespace zephtest;
using namespace zephtest::e2e;

constexpr ULONG kOnOff = 0x222404, kRead = 0x222408, kPid = 0x22240C, kVendor = 0x222414, kKey = 0x222418,
                kStatus = 0x22241C;
constexpr ULONGLONG kReceiverModel = 0x03000E01, kCordlessModel = 0x02000E02, kCordlessTwo = 0x02000E03,
                    kCordedModel = 0x02000E04;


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
    StartWithPresentDevices({QD_EVENT_DEVICE_ARRIVAL, QD_EVENT_DEVICE_REMOVAL, QD_EVENT_UNKNOWN_DEVICE});
  }
  void Down() { TearDown(); }

  // The requests of a device's kind: "code:in" each.
  std::vector<std::string> Requests(const std::string& device, const std::string& kind) {
    std::vector<std::string> out;
    for (const LoggedIoctl& i : Ioctls(device))
      if (i.kind == kind) out.push_back(Fixed32(i.code) + ":" + i.in);
    return out;
  }
  static std::string Fixed32(ULONG v) {
    char t[16];
    snprintf(t, sizeof t, "%06X", static_cast<unsigned>(v));
    return t;
  }

  // Waits until the module's refreshes have ended n times in all.
  void WaitForRefreshes(size_t n) {
    EXPECT_TRUE(WaitFor([&] { return Refreshes() >= n; })) << install_.Trace();
  }
  size_t Refreshes() { return install_.TraceCount("KeytideOnDeviceChange - bMissingPPData"); }
  // A refresh through the window's debug message, sent: it runs once the
  // window's thread has ended any refresh already under way, so none is
  // left running when it returns.
  void Settle() {
    HWND window = FindWindowA("ZEPHKeytide_MainWindow", "ZEPHKeytide_MainWindow");
    ASSERT_NE(window, nullptr);
    DWORD_PTR result = 1;
    ASSERT_TRUE(SendMessageTimeoutA(window, WM_APP + 10, 0, 0, SMTO_NORMAL, 30000, &result));
  }
  // Asks the module for a refresh through its window's debug message.
  void Reenumerate() {
    HWND window = FindWindowA("ZEPHKeytide_MainWindow", "ZEPHKeytide_MainWindow");
    ASSERT_NE(window, nullptr);
    const size_t before = Refreshes();
    ASSERT_TRUE(PostMessageA(window, WM_APP + 10, 0, 0));
    WaitForRefreshes(before + 1);
  }
  std::vector<std::string> WorldLines(const std::string& request) { return world_.Do(request).lines; }
  size_t Opens(const std::string& device) {
    size_t n = 0;
    for (const std::string& line : WorldLines("list"))
      n += line.rfind("open ", 0) == 0 && line.find(" device=" + device + " ") != std::string::npos;
    return n;
  }
  QD_HANDLE Register(QD_DUID duid, QD_EVENT type, QD_STATUS* status = nullptr, ULONG param = 0) {
    const Fields f = client_->Do("register " + Num(duid) + " " + Num(type) + " " + Num(param));
    if (status) *status = static_cast<QD_STATUS>(Value(f, "status"));
    return Value(f, "handle");
  }
  // Waits until the device's last request of that kind and code is as given
  // (any input when `in` is empty).
  bool LastIs(const std::string& device, const std::string& kind, ULONG code, const std::string& in, ULONG result) {
    return WaitFor([&] {
      std::vector<LoggedIoctl> all = Ioctls(device);
      for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->kind == kind && it->code == code) return (in.empty() || it->in == in) && it->result == result;
      return false;
    });
  }
  // The parameters of the client's events of a type.
  std::vector<ULONGLONG> EventParams(QD_EVENT type) { return Params(type); }
  size_t Count(QD_EVENT type, ULONGLONG param) {
    const std::vector<ULONGLONG> all = Params(type);
    return static_cast<size_t>(std::count(all.begin(), all.end(), param));
  }
  // Sets a field of the receiver's state and refreshes.
  void Receiver(const std::string& field, const std::string& value) {
    ASSERT_TRUE(world_.Do("kbdrcv kbdrcv " + field + " " + value).ok);
    Reenumerate();
  }
  // The open ids of a device's handles, by the world's list.
  std::vector<std::string> OpenIds(const std::string& device) {
    std::vector<std::string> out;
    for (const std::string& line : WorldLines("list"))
      if (line.rfind("open ", 0) == 0 && line.find(" device=" + device + " ") != std::string::npos)
        out.push_back(Text(Parse(line), "id") + "/" + Text(Parse(line), "col"));
    return out;
  }
  void Power(WPARAM event, const char* done) {
    const size_t before = install_.TraceCount(done);
    ASSERT_TRUE(PostMessageA(main_.Window(), WM_POWERBROADCAST, event, 0));
    ASSERT_TRUE(WaitFor([&] { return install_.TraceCount(done) > before; })) << install_.Trace();
  }
  // The world's state of a device's keyboard drivers.
  Fields KbdState(const std::string& device) {
    const std::vector<std::string> lines = WorldLines("kbdrcv " + device);
    return lines.empty() ? Fields{} : Parse(lines[0]);
  }

  using ModuleE2E::Call;
  using ModuleE2E::Events;
  using ModuleE2E::Params;
  using ModuleE2E::client_;
  using ModuleE2E::install_;
  using ModuleE2E::main_;
  using ModuleE2E::world_;
};

using Ktid = SharedWorldSuite<KtidWorld>;

}  // namespace ktidtest
