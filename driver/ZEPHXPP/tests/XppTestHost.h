// The test host of the report-protocol module's units: ZEPHSIM devices
// reached through the device port (their collections real overlapped
// message-mode pipes, so the real ReadFile, WriteFile, GetOverlappedResult
// and CancelIo run) with a binding whose WriteFile can be told to fail, and a
// fixture that starts the module as the main process would, its window on a
// thread of its own that pumps messages. The stand-in DevMgrApi is in
// XppFakeMgr.h.
#pragma once

#include "XppFakeMgr.h"
#include "SimHarness.h"
#include "XppTypes.h"

#include <map>

namespace xpptest {

// ---------------------------------------------------------------------------
// The devices: a ZEPHSIM world of the test program's own, started at the
// first use and reset for each test, reached through the device port as
// the module reaches devices. The port in force is an in-process binding
// over the world's whose WriteFile can be told to fail as a device stack's
// does; every other call is the world's.
class SimPort {
 public:
  // The world and the binding; null when the world could not be started.
  static SimPort* Get();
  ~SimPort();
  zephtest::sim::World& World() { return world_; }
  // The next `count` writes fail at once with `error`; ERROR_IO_PENDING
  // makes them stall: pending, never completed.
  void FailWrites(int count, DWORD error) {
    failError_ = error;
    failCount_ = count;
  }
  int WritesSeen() const { return writesSeen_; }
  void Bind() { DevPortBind(&port_); }

 private:
  bool Start();
  static BOOL WINAPI Write(HANDLE h, LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov);
  static SimPort* instance_;
  zephtest::sim::World world_;
  const tDevPort* sim_ = nullptr;
  tDevPort port_ = {};
  std::atomic<int> failCount_{0};
  std::atomic<DWORD> failError_{0};
  std::atomic<int> writesSeen_{0};
};

// A plugged device of the world: its name and its collections.
struct SimDevice {
  std::string name;
  std::vector<zephtest::sim::Collection> collections;
};

// ---------------------------------------------------------------------------
// Reports and the block set-up of the tests.
constexpr BYTE kShortId = 0x10;
constexpr BYTE kLongId = 0x11;

inline Bytes ShortReport(BYTE index, BYTE sub, BYTE address, BYTE p0 = 0, BYTE p1 = 0, BYTE p2 = 0) {
  return {kShortId, index, sub, address, p0, p1, p2};
}

struct Timings {
  LONG rspTimeout = 3000;
  LONG writeTimeout = 1000;
  LONG maxRetries = 2;
  LONG busyMaxRetries = 10;
  LONG busyDelay = 20;
  LONG minInterval = 0;
  LONG powerOffTimeout = 100;
  ULONG mode = XPP_MODE_EMBEDDED;
};

// The module started as the main process starts it: attached, then
// XrppMainInit on a thread of its own that pumps the window's messages.
class ModuleRun {
 public:
  // FALSE when XrppMainInit failed.
  BOOL Start(FakeDevMgr* pMgr);
  void Stop();  // XrppMainExit, the window thread's end, detach
  DWORD WindowThreadId() const { return windowThreadId_; }

 private:
  std::thread window_;
  DWORD windowThreadId_ = 0;
  BOOL initResult_ = FALSE;
};

// A device owning the vendor collections of a world's device (usage 1 in
// slot SHORT, 2 LONG, 3 MEGA, the remote page in slot 3), its block
// initialised as the device initialisation would, connected.
tDevice* BuildDevice(FakeDevMgr* pMgr, ULONG type, const SimDevice& device, BYTE index, const Timings& t);
// A child behind `receiver`, reading through its collections.
tDevice* BuildChild(FakeDevMgr* pMgr, tDevice* receiver, ULONG type, BYTE index, const Timings& t);
// The module's clean-up of the device, then the record goes.
void DestroyDevice(FakeDevMgr* pMgr, tDevice* pDevice);
// One request through the engine with the caller's remove lock held.
QD_STATUS SendThrough(tDevice* pDevice, tDevice* pOwner, ULONG slot, Bytes* pReport, ULONG timeout, DWORD compare);
BOOL StartReader(tDevice* pDevice);

// The fixture: the stand-ins, the module, and the devices of a test.
class XppHost : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads a description of the world's set and plugs it; its collections.
  SimDevice Plug(const std::string& file, const std::string& name);
  tDevice* MakeDevice(ULONG type, const SimDevice& device, BYTE index = XPP_INDEX_SELF, bool startReader = true,
                      const Timings& t = Timings());
  tDevice* MakeChild(tDevice* receiver, ULONG type, BYTE index, const Timings& t = Timings());
  QD_STATUS Send(tDevice* pDevice, Bytes* pReport, ULONG timeout = 3000, DWORD compare = 2, ULONG slot = 0,
                 tDevice* pOwner = nullptr) {
    return SendThrough(pDevice, pOwner ? pOwner : pDevice, slot, pReport, timeout, compare);
  }
  DWORD WindowThreadId() const { return run_.WindowThreadId(); }

  zephtest::sim::World& World() { return sim_->World(); }
  // The writes the host made to a device since the last call.
  std::vector<zephtest::sim::Write> Writes(const std::string& device) { return World().Writes(device, true); }
  // Every report the host wrote to a device in this test, its first seven
  // bytes, in order.
  std::vector<Bytes> Written(const std::string& device);

  std::unique_ptr<FakeDevMgr> mgr_;
  SimPort* sim_ = nullptr;
  std::vector<tDevice*> made_;
  bool bluetooth_ = false;
  bool initModule_ = true;

 private:
  ModuleRun run_;
  std::map<std::string, std::vector<Bytes>> written_;
};

}  // namespace xpptest
