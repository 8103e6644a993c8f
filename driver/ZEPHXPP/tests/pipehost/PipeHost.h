// The register and mouse tests' host: the module's units over devices
// scripted in process at the far end of real pipes (the other module tests
// reach ZEPHSIM devices through the port, ../XppTestHost.h).
// The test host of the report-protocol module's units: a stand-in for the
// main process's DevMgrApi that keeps a small device list and records what
// the module dispatches, an in-process binding of the device port whose
// collections are real overlapped message-mode pipes (so the real ReadFile,
// WriteFile, GetOverlappedResult and CancelIo run) and whose WriteFile can be
// told to fail, a scripted device at the far end of each pipe, and a fixture
// that starts the module as the main process would, its window on a thread
// of its own that pumps messages.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DevPort.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "TestSupport.h"
#include "UmdContract.h"
#include "XppModule.h"

extern "C" {
BOOL XrppMainInit(DevMgrApi* pDevMgrApi, ULONG_PTR reserved1, ULONG_PTR reserved2);
BOOL XrppMainExit(ULONG_PTR reserved1, ULONG_PTR reserved2);
BOOL XrppControl(ULONG ulCode, void* pData, ULONG_PTR reserved1, ULONG_PTR reserved2);
BOOL XrppDeviceStop(tDevice* pDevice, DWORD dwRemovalFlags, ULONG_PTR reserved);
BOOL XrppDeviceCleanup(tDevice* pDevice, DWORD dwRemovalFlags, ULONG_PTR reserved);
QD_STATUS XrppDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize, ULONG phase,
                            void* reserved);
}

namespace xpptest {

using Bytes = std::vector<BYTE>;

// Milliseconds on the performance counter.
inline double NowMs() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// ---------------------------------------------------------------------------
// What the module handed to the main process.
struct Dispatch {
  QD_DUID duid;
  tHWEvent* pEvent;
  ULONGLONG param;
  Bytes extra;
  DWORD threadId;
};
struct BtCall {
  int which;  // 1 register, 2 unregister
  Bytes record;
  HWND hWnd;
  UINT uMsg;
  DWORD dwFlags;
  DWORD_PTR r1, r2;
};

// The DevMgrApi stand-in: one instance at a time, reached by the callbacks
// through a global.
class FakeDevMgr {
 public:
  FakeDevMgr();
  ~FakeDevMgr();
  static FakeDevMgr* Instance() { return instance_; }

  DevMgrApi api = {};
  // A device record that this module created, with its zero-filled block.
  tDevice* NewDevice(ULONG type, QD_DUID parent = QD_INVALID_DUID_VALUE);
  void Forget(tDevice* pDevice);
  std::vector<tDevice*> Devices() {
    std::lock_guard<std::mutex> g(mutex_);
    return devices_;
  }

  std::vector<Dispatch> Dispatches() {
    std::lock_guard<std::mutex> g(mutex_);
    return dispatches_;
  }
  std::vector<BtCall> BtCalls() {
    std::lock_guard<std::mutex> g(mutex_);
    return bt_;
  }
  std::vector<QD_DUID> Removed() {
    std::lock_guard<std::mutex> g(mutex_);
    return removed_;
  }
  LONG refreshComplete = 0;
  DWORD btStatus = 0;
  std::function<ULONG(const tDevice*, ULONG)> capability;  // none: 0

  void WithBluetooth();

  // Backing of the three records.
  BYTE mainShare[4096] = {};
  tGlobalData gbl = {};
  tMainData* pMainData = nullptr;  // zero-filled; large
  void SetSessionState(DWORD state) { pMainData->dwSessionState = state; }

 private:
  static FakeDevMgr* instance_;
  static tDevice* GetAndLock(ULONG umd, ULONG lockId, QD_DUID duid);
  static ULONG DispatchEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONGLONG param, const void* pExtra, ULONG size);
  static ULONG GetCapability(const tDevice* pDevice, ULONG capability, BOOL combine);
  static tDevice* ParseListQuick(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR value, void* pContext);
  static tDevice* ParseList(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR value, void* pContext, ULONG umd);
  static void ParseListRemoveUmd(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR value, void* pContext, ULONG umd,
                                 DWORD flags);
  static BOOL Remove(ULONG lockId, ULONG umd, tDevice* pDevice, DWORD flags);
  static BOOL IsChildOrSlaveOf(const tDevice* pDevice, QD_DUID duid);
  static void RefreshComplete();
  static DWORD BtRegister(void* pRecord, HWND hWnd, UINT uMsg, DWORD dwFlags, DWORD_PTR r1, DWORD_PTR r2);
  static DWORD BtUnregister(void* pRecord, HWND hWnd, UINT uMsg, DWORD dwFlags, DWORD_PTR r1);

  std::recursive_mutex listMutex_;
  std::mutex mutex_;
  std::vector<tDevice*> devices_;
  std::vector<Dispatch> dispatches_;
  std::vector<BtCall> bt_;
  std::vector<QD_DUID> removed_;
  QD_DUID nextDuid_ = 0x10000;
};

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
// What a device kind's processor was called with.
struct Processed {
  QD_DUID duid;
  Bytes report;  // ulParam bytes of it
  ULONG ulParam;
  tColInfo* pColInfo;
  DWORD threadId;
};

class Processor {
 public:
  static Processor& Get();
  static ULONG Process(tDevice* pDevice, BYTE* pReport, ULONG ulParam, tColInfo* pColInfo);
  std::vector<Processed> Calls() {
    std::lock_guard<std::mutex> g(mutex_);
    return calls_;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(mutex_);
    calls_.clear();
  }
  // While held, the first call waits until Release.
  void Hold();
  void Release();
  bool Waiting() const { return waiting_; }

 private:
  std::mutex mutex_;
  std::vector<Processed> calls_;
  HANDLE hold_ = nullptr;
  std::atomic<bool> waiting_{false};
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
