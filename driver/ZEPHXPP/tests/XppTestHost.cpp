#include "XppTestHost.h"
#include "XppCommand.h"
#include "XppModule.h"
#include "XppReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace xpptest {

// ---------------------------------------------------------------------------
// SimPort

SimPort* SimPort::instance_ = nullptr;

SimPort* SimPort::Get() {
  // One world for the program's life (the port library binds a process to
  // one), ended with the program by its process id.
  static SimPort port;
  static const bool started = [] {
    instance_ = &port;
    return port.Start();
  }();
  return started ? &port : nullptr;
}

SimPort::~SimPort() {
  if (sim_) DevPortBind(nullptr);
}

bool SimPort::Start() {
  // Both ways of failing say why on stderr.
  if (!world_.Start()) return false;
  sim_ = world_.Port();
  if (!sim_) return false;
  port_ = *sim_;
  port_.pWriteFile = Write;
  Bind();
  return true;
}

BOOL WINAPI SimPort::Write(HANDLE h, LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov) {
  ++instance_->writesSeen_;
  if (instance_->failCount_ > 0) {
    --instance_->failCount_;
    SetLastError(instance_->failError_);
    return FALSE;
  }
  return instance_->sim_->pWriteFile(h, buffer, size, done, ov);
}

// ---------------------------------------------------------------------------
// The module's run and the devices

namespace {
constexpr ULONG kTestLock = 1;

void InitBlock(tDevice* pDevice, BYTE index, const Timings& t) {
  XPPDEVINFO* p = XppInfo(pDevice);
  p->XppVersion = 1;
  p->ucIndexStorage = index;
  p->pucDeviceIndex = &p->ucIndexStorage;
  p->ulDeviceMode = t.mode;
  p->lState = XPP_STATE_CONNECTED;
  p->lCmdRSPTimeOut = t.rspTimeout;
  p->lCmdWriteTimeOut = t.writeTimeout;
  p->lCmdMaxRetries = t.maxRetries;
  p->lBusyMaxRetries = t.busyMaxRetries;
  p->lBusyDelay = t.busyDelay;
  p->lCmdMinInteval = t.minInterval;
  p->lPowerOffTimeout = t.powerOffTimeout;
  p->lHotAckTimeOut = 1000;
  p->lWriteIndex = 1;
  p->Requester = QD_INVALID_DUID_VALUE;
  p->pCommand = g_XppIdleCommand;
  p->ProcessEvent = Processor::Process;
  p->ucFnInversionState = p->ucHiResScrollingState = -1;
  p->hDisconnectEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  p->hStopDeviceEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}
}  // namespace

BOOL ModuleRun::Start(FakeDevMgr* pMgr) {
  if (!XrppProcessAttach()) return FALSE;
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  window_ = std::thread([this, pMgr, ready] {
    windowThreadId_ = GetCurrentThreadId();
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, before anyone posts to it
    initResult_ = XrppMainInit(&pMgr->api, 0, 0);
    SetEvent(ready);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  });
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
  return initResult_;
}

void ModuleRun::Stop() {
  XrppMainExit(0, 0);
  if (window_.joinable()) {
    PostThreadMessageA(windowThreadId_, WM_QUIT, 0, 0);
    window_.join();
  }
  XrppProcessDetach();
}

tDevice* BuildDevice(FakeDevMgr* pMgr, ULONG type, const SimDevice& device, BYTE index, const Timings& t) {
  tDevice* pDevice = pMgr->NewDevice(type);
  InitBlock(pDevice, index, t);
  XPPDEVINFO* p = XppInfo(pDevice);
  p->hRegisterMutex = CreateMutexA(nullptr, FALSE, nullptr);
  p->hCommandMutex = CreateMutexA(nullptr, FALSE, nullptr);
  p->hWriteEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  p->hResponseEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  for (const zephtest::sim::Collection& c : device.collections) {
    ULONG slot;
    if (c.usagePage == 0xFF00 && c.usage >= 1 && c.usage <= 3)
      slot = XPP_COL_SHORT + (c.usage - 1);
    else if (c.usagePage == 0xFFBC)
      slot = 3;
    else
      continue;
    auto* pCol = static_cast<tColInfo*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tColInfo)));
    snprintf(pCol->sPath, sizeof pCol->sPath, "%s", c.path.c_str());
    pCol->ucReportId = c.reportId;
    pCol->ulOutputLength = c.outLength;
    pCol->ulInputLength = c.inLength;
    pCol->pDevice = pDevice;
    pCol->diDeviceNode = c.node;
    pCol->ulUsagePage = c.usagePage;
    pCol->ulUsage = c.usage;
    p->pCol[slot] = pCol;
  }
  return pDevice;
}

tDevice* BuildChild(FakeDevMgr* pMgr, tDevice* receiver, ULONG type, BYTE index, const Timings& t) {
  tDevice* pChild = pMgr->NewDevice(type, receiver->DUID);
  InitBlock(pChild, index, t);
  XPPDEVINFO* p = XppInfo(pChild);
  XPPDEVINFO* r = XppInfo(receiver);
  p->dwFlags = XPP_FLAG_CHILD | XPP_FLAG_VIRTUAL;
  p->hCommandMutex = r->hCommandMutex;
  p->hRegisterMutex = r->hRegisterMutex;
  p->ulDeviceMode = r->ulDeviceMode;
  for (ULONG i = 0; i < XPP_MAX_COLLECTIONS; ++i) p->pCol[i] = r->pCol[i];
  return pChild;
}

BOOL StartReader(tDevice* pDevice) {
  AcquireRemoveLock(UMD_XRPP, kTestLock, pDevice);
  const BOOL bStarted = XPPStartReadThread(pDevice);
  ReleaseRemoveLock(UMD_XRPP, kTestLock, pDevice);
  return bStarted;
}

void DestroyDevice(FakeDevMgr* pMgr, tDevice* pDevice) {
  AcquireRemoveLock(UMD_XRPP, kTestLock, pDevice);
  XrppDeviceCleanup(pDevice, 0, 0);
  ReleaseRemoveLock(UMD_XRPP, kTestLock, pDevice);
  pMgr->Forget(pDevice);
}

QD_STATUS SendThrough(tDevice* pDevice, tDevice* pOwner, ULONG slot, Bytes* pReport, ULONG timeout, DWORD compare) {
  BYTE buffer[XPP_REPORT_SIZE] = {};
  std::copy(pReport->begin(), pReport->end(), buffer);
  AcquireRemoveLock(UMD_XRPP, kTestLock, pDevice);
  const QD_STATUS status = XPPSendCommand(pDevice, XppInfo(pOwner)->pCol[slot], buffer, timeout, compare);
  ReleaseRemoveLock(UMD_XRPP, kTestLock, pDevice);
  pReport->assign(buffer, buffer + pReport->size());
  return status;
}

// ---------------------------------------------------------------------------
// XppHost

void XppHost::SetUp() {
  Processor::Get().Release();
  Processor::Get().Clear();
  sim_ = SimPort::Get();
  ASSERT_NE(sim_, nullptr) << "no ZEPHSIM world (the first case's stderr says why)";
  ASSERT_TRUE(World().Do("reset").ok);
  sim_->FailWrites(0, 0);
  sim_->Bind();
  mgr_ = std::make_unique<FakeDevMgr>();
  if (bluetooth_) mgr_->WithBluetooth();
  if (!initModule_) {
    ASSERT_TRUE(XrppProcessAttach());
    return;
  }
  ASSERT_TRUE(run_.Start(mgr_.get()));
}

void XppHost::TearDown() {
  Processor::Get().Release();
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) DestroyDevice(mgr_.get(), *it);
  made_.clear();
  written_.clear();
  run_.Stop();
  mgr_.reset();
}

SimDevice XppHost::Plug(const std::string& file, const std::string& name) {
  SimDevice d{name, {}};
  EXPECT_TRUE(World().Load(file)) << file;
  World().Do("plug " + name);
  d.collections = World().CollectionsOf(name);
  EXPECT_FALSE(d.collections.empty()) << name;
  return d;
}

std::vector<Bytes> XppHost::Written(const std::string& device) {
  std::vector<Bytes>& all = written_[device];
  for (const zephtest::sim::Write& w : Writes(device)) {
    Bytes b;
    EXPECT_TRUE(zephsim::ParseHex(w.hex, &b)) << w.hex;
    b.resize(7);
    all.push_back(b);
  }
  return all;
}

tDevice* XppHost::MakeDevice(ULONG type, const SimDevice& device, BYTE index, bool startReader, const Timings& t) {
  tDevice* pDevice = BuildDevice(mgr_.get(), type, device, index, t);
  made_.push_back(pDevice);
  if (startReader) {
    EXPECT_TRUE(StartReader(pDevice));
  }
  return pDevice;
}

tDevice* XppHost::MakeChild(tDevice* receiver, ULONG type, BYTE index, const Timings& t) {
  tDevice* pChild = BuildChild(mgr_.get(), receiver, type, index, t);
  made_.push_back(pChild);
  return pChild;
}

}  // namespace xpptest
