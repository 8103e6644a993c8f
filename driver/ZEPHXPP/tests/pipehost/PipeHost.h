// The register and mouse tests' host: the module's units over devices
// scripted in process at the far end of real pipes (the other module tests
// reach ZEPHSIM devices through the port, ../XppTestHost.h). An in-process
// binding of the device port whose collections are real overlapped
// message-mode pipes (so the real ReadFile, WriteFile, GetOverlappedResult
// and CancelIo run) and whose WriteFile can be told to fail, a scripted device
// at the far end of each pipe, and a fixture that starts the module as the
// main process would, its window on a thread of its own that pumps messages.
#pragma once

#include "XppFakeMgr.h"

namespace xpptest {

// ---------------------------------------------------------------------------
// The device port of the test: the system's, with collection paths standing
// for pipes ("\ZEPHMNPR" is dropped and the pipe is put in message mode),
// a pipe end that went away reported as the HID stack reports an unplugged
// device, and writes that fail or stall as told.
class FakePort {
 public:
  FakePort();
  ~FakePort();
  // The next `count` writes fail at once with `error`; ERROR_IO_PENDING
  // makes them stall: pending, never completed.
  void FailWrites(int count, DWORD error) {
    failError_ = error;
    failCount_ = count;
  }
  int WritesSeen() const { return writesSeen_; }

 private:
  static HANDLE WINAPI Create(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                              DWORD flags, HANDLE templ);
  static BOOL WINAPI Read(HANDLE h, LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov);
  static BOOL WINAPI Write(HANDLE h, LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov);
  static BOOL WINAPI Result(HANDLE h, LPOVERLAPPED ov, LPDWORD done, BOOL wait);
  static FakePort* instance_;
  tDevPort port_;
  std::atomic<int> failCount_{0};
  std::atomic<DWORD> failError_{0};
  std::atomic<int> writesSeen_{0};
};

// ---------------------------------------------------------------------------
// The far end of one collection: records every request written to it and
// answers as the test's script says.
struct Reply {
  Bytes report;
  DWORD delayMs = 0;
};

class PipeDevice {
 public:
  explicit PipeDevice(const std::string& tag);
  ~PipeDevice();
  const std::string& Path() const { return path_; }

  // The script: for each request, the replies to send (none: silence).
  void Script(std::function<std::vector<Reply>(const Bytes&)> script) {
    std::lock_guard<std::mutex> g(mutex_);
    script_ = std::move(script);
  }
  // A report the device sends on its own.
  bool Send(const Bytes& report);
  void Unplug();

  struct Request {
    Bytes bytes;
    double atMs;
  };
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_;
  }
  size_t RequestCount() {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_.size();
  }

 private:
  void Serve();
  bool WriteMessage(const Bytes& report);
  std::string path_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE stop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_, writeMutex_;
  std::function<std::vector<Reply>(const Bytes&)> script_;
  std::vector<Request> requests_;
  std::atomic<bool> unplugged_{false};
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

// A device owning one collection (slot 0, SHORT) at `path`, its block
// initialised as the device initialisation would, connected.
tDevice* BuildDevice(FakeDevMgr* pMgr, ULONG type, const std::string& path, BYTE index, const Timings& t);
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

  tDevice* MakeDevice(ULONG type, PipeDevice* device, BYTE index = XPP_INDEX_SELF, bool startReader = true,
                      const Timings& t = Timings());
  tDevice* MakeChild(tDevice* receiver, ULONG type, BYTE index, const Timings& t = Timings());
  QD_STATUS Send(tDevice* pDevice, Bytes* pReport, ULONG timeout = 3000, DWORD compare = 2, ULONG slot = 0,
                 tDevice* pOwner = nullptr) {
    return SendThrough(pDevice, pOwner ? pOwner : pDevice, slot, pReport, timeout, compare);
  }
  DWORD WindowThreadId() const { return run_.WindowThreadId(); }

  std::unique_ptr<FakeDevMgr> mgr_;
  std::unique_ptr<FakePort> port_;
  std::vector<tDevice*> made_;
  bool bluetooth_ = false;
  bool initModule_ = true;

 private:
  ModuleRun run_;
};

}  // namespace xpptest
