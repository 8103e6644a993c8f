/*
 * Runs the module inside the test process against devices played by named pipes. FakePort puts its
 * own create, read, write and result calls into the module's port, so that a collection's path
 * opens a pipe, while PipeDevice serves the far end on a thread, records requests and answers from
 * a script. ModuleRun gives the module a thread with a message loop, and the build functions fill
 * in device records by hand. XppHost joins these in a fixed order: manager, port, module;
 * tear-down destroys the devices first and then goes the other way.
 */
#include "PipeHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace xpptest {

// ---------------------------------------------------------------------------
// FakePort

FakePort* FakePort::instance_ = nullptr;

namespace {
// A pipe whose far end went away reads as an unplugged HID device.
void MapGoneEnd() {
  // Must run straight after the failed call, before anything else changes the last error. Other
  // codes pass untouched, above all ERROR_IO_PENDING, which only says that an overlapped call is
  // under way.
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA)
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
}
}  // namespace

// The port's entries are plain functions without an object, so Write finds its counters through
// instance_, and only one FakePort may exist at a time. The table starts as a copy of the
// system's, which keeps real calls behind the entries not replaced here.
FakePort::FakePort() {
  instance_ = this;
  port_ = *DevPortSystem();
  port_.pCreateFileA = Create;
  port_.pReadFile = Read;
  port_.pWriteFile = Write;
  port_.pGetOverlappedResult = Result;
  DevPortBind(&port_);
}

FakePort::~FakePort() {
  // Unbound before instance_ is cleared, because Write goes through that pointer.
  DevPortBind(nullptr);
  instance_ = nullptr;
}

HANDLE WINAPI FakePort::Create(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                               DWORD flags, HANDLE templ) {
  std::string path(name);
  // The suffix is cut off because the pipe exists only under its bare path: pipe_a\ZEPHMNPR opens
  // pipe_a.
  const std::string suffix = "\\ZEPHMNPR";
  if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
    path.resize(path.size() - suffix.size());
  // A device end that is still taking back its last connection is busy
  // for a moment; one that is gone is not found.
  HANDLE h = INVALID_HANDLE_VALUE;
  // Only a busy pipe is tried again, up to 200 times with waits of at most 50 ms, so about ten
  // seconds in all. Any other error ends the loop at once and reaches the caller as the last
  // error.
  for (int tries = 0; tries < 200; ++tries) {
    h = CreateFileA(path.c_str(), access, share, sa, disposition, flags, templ);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY) break;
    WaitNamedPipeA(path.c_str(), 50);
  }
  if (h != INVALID_HANDLE_VALUE) {
    // A client's end opens in byte mode, where one read could return two queued reports run
    // together; message mode keeps one report to a read.
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(h, &mode, nullptr, nullptr);
  }
  return h;
}

BOOL WINAPI FakePort::Read(HANDLE h, LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov) {
  const BOOL ok = ReadFile(h, buffer, size, done, ov);
  if (!ok) MapGoneEnd();
  return ok;
}

BOOL WINAPI FakePort::Write(HANDLE h, LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov) {
  // Writes made to fail are counted too. While failCount_ is above zero, each write uses one up
  // and returns the chosen error without reaching the pipe.
  ++instance_->writesSeen_;
  if (instance_->failCount_ > 0) {
    --instance_->failCount_;
    SetLastError(instance_->failError_);
    return FALSE;
  }
  const BOOL ok = WriteFile(h, buffer, size, done, ov);
  if (!ok) MapGoneEnd();
  return ok;
}

BOOL WINAPI FakePort::Result(HANDLE h, LPOVERLAPPED ov, LPDWORD done, BOOL wait) {
  // A read or write that was pending learns here, not at its start, that the far end has gone, so
  // the error is mapped here as well.
  const BOOL ok = GetOverlappedResult(h, ov, done, wait);
  if (!ok) MapGoneEnd();
  return ok;
}

// ---------------------------------------------------------------------------
// PipeDevice

PipeDevice::PipeDevice(const std::string& tag) {
  // The process id and a running number make each path unique, even for equal tags. The pipe
  // allows a single instance, so a second open meets the busy error that FakePort::Create waits
  // out. The stop event must exist before the thread that waits on it.
  static std::atomic<int> counter{0};
  path_ = "\\\\.\\pipe\\xpptest_" + std::to_string(GetCurrentProcessId()) + "_" + tag + "_" +
          std::to_string(++counter);
  pipe_ = CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 64 * 1024, 64 * 1024, 0, nullptr);
  stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  thread_ = std::thread([this] { Serve(); });
}

PipeDevice::~PipeDevice() {
  Unplug();
  CloseHandle(stop_);
}

// Only the first call does the work, so the destructor may follow a test's own unplugging. The
// server thread is joined before the pipe is closed, because it uses the handle; the write lock
// keeps a concurrent Send off a closed handle, and later sends return false.
void PipeDevice::Unplug() {
  if (unplugged_.exchange(true)) return;
  SetEvent(stop_);
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> g(writeMutex_);
  if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
  pipe_ = INVALID_HANDLE_VALUE;
}

bool PipeDevice::Send(const Bytes& report) { return WriteMessage(report); }

bool PipeDevice::WriteMessage(const Bytes& report) {
  std::lock_guard<std::mutex> g(writeMutex_);
  if (pipe_ == INVALID_HANDLE_VALUE) return false;
  // Each write has its own event, as the server thread may have a read pending on the same handle.
  // The lock is held until the write completes, so scripted replies and a test's own reports go
  // out one at a time.
  OVERLAPPED ov = {};
  ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD done = 0;
  BOOL ok = WriteFile(pipe_, report.data(), static_cast<DWORD>(report.size()), &done, &ov);
  if (!ok && GetLastError() == ERROR_IO_PENDING) ok = GetOverlappedResult(pipe_, &ov, &done, TRUE);
  CloseHandle(ov.hEvent);
  return ok != FALSE;
}

void PipeDevice::Serve() {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Turns the outcome of an overlapped call into success or failure. A client that connected
  // before ConnectNamedPipe was called counts as success. A pending call waits for its completion
  // or for the stop, and completion wins if both are signalled.
  auto wait = [&](OVERLAPPED* ov, BOOL started, DWORD* done) -> bool {
    if (started) return GetOverlappedResult(pipe_, ov, done, FALSE) != FALSE;
    const DWORD error = GetLastError();
    if (error == ERROR_PIPE_CONNECTED) return true;
    if (error != ERROR_IO_PENDING) return false;
    HANDLE both[2] = {ov->hEvent, stop_};
    if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) {
      // CancelIo ends only this thread's requests and leaves another thread's Send alone. The
      // blocking call after it is needed because the OVERLAPPED and the buffer are on the stack
      // and must outlive the request.
      CancelIo(pipe_);
      GetOverlappedResult(pipe_, ov, done, TRUE);
      return false;
    }
    return GetOverlappedResult(pipe_, ov, done, FALSE) != FALSE;
  };
  while (WaitForSingleObject(stop_, 0) == WAIT_TIMEOUT) {
    OVERLAPPED ov = {};
    ov.hEvent = event;
    ResetEvent(event);
    DWORD done = 0;
    if (!wait(&ov, ConnectNamedPipe(pipe_, &ov), &done)) {
      if (WaitForSingleObject(stop_, 0) != WAIT_TIMEOUT) break;
      DisconnectNamedPipe(pipe_);
      continue;
    }
    // One message is one request. The loop ends when the client closes its end, on the stop, or on
    // a message longer than the buffer, which makes the read fail.
    for (;;) {
      BYTE buffer[256];
      ov = {};
      ov.hEvent = event;
      ResetEvent(event);
      done = 0;
      if (!wait(&ov, ReadFile(pipe_, buffer, sizeof buffer, &done, &ov), &done)) break;
      Bytes request(buffer, buffer + done);
      std::function<std::vector<Reply>(const Bytes&)> script;
      {
        // The request is recorded before any reply goes out, so a test that has seen the answer
        // also finds the request. The script is copied and run outside the lock, so a test can
        // replace it meanwhile.
        std::lock_guard<std::mutex> g(mutex_);
        requests_.push_back({request, NowMs()});
        script = script_;
      }
      if (!script) continue;
      for (const Reply& reply : script(request)) {
        // The delay is a wait on the stop event, so unplugging cuts it short. Delays add up:
        // replies with 10 and 20 ms leave after about 10 and 30 ms, and the next request is read
        // only after the last reply.
        if (reply.delayMs && WaitForSingleObject(stop_, reply.delayMs) != WAIT_TIMEOUT) break;
        WriteMessage(reply.report);
      }
    }
    if (WaitForSingleObject(stop_, 0) != WAIT_TIMEOUT) break;
    // The single instance takes a new client only after it has been disconnected from the old one.
    DisconnectNamedPipe(pipe_);
  }
  CloseHandle(event);
}

// ---------------------------------------------------------------------------
// The module's run and the devices

namespace {
constexpr ULONG kTestLock = 1;

// Sets what plain devices and children have in common. The mutexes and collections are left to the
// caller, because a child borrows its receiver's. Both events are manual-reset, so once set they
// release every waiter.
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
  // The module is started on this thread so that its window belongs to the thread whose loop
  // serves it. The result is stored before the event is set, and Start reads it only after the
  // wait.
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
  // The exit runs while the message loop is still alive, since only that thread can destroy the
  // window; the quit message comes after it. Without a started thread, only the exit and the
  // detach take place.
  XrppMainExit(0, 0);
  if (window_.joinable()) {
    PostThreadMessageA(windowThreadId_, WM_QUIT, 0, 0);
    window_.join();
  }
  XrppProcessDetach();
}

tDevice* BuildDevice(FakeDevMgr* pMgr, ULONG type, const std::string& path, BYTE index, const Timings& t) {
  tDevice* pDevice = pMgr->NewDevice(type);
  InitBlock(pDevice, index, t);
  XPPDEVINFO* p = XppInfo(pDevice);
  p->hRegisterMutex = CreateMutexA(nullptr, FALSE, nullptr);
  p->hCommandMutex = CreateMutexA(nullptr, FALSE, nullptr);
  // These two are auto-reset, unlike the events from InitBlock: each signal releases one wait and
  // is then used up.
  p->hWriteEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  p->hResponseEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  auto* pCol = static_cast<tColInfo*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tColInfo)));
  snprintf(pCol->sPath, sizeof pCol->sPath, "%s", path.c_str());
  pCol->ucReportId = kShortId;
  pCol->ulOutputLength = 7;
  pCol->ulInputLength = 20;
  pCol->pDevice = pDevice;
  pCol->diDeviceNode = static_cast<DEVINST>(pDevice->DUID >> 8);
  pCol->ulUsagePage = 0xFF00;
  pCol->ulUsage = 1;
  p->pCol[XPP_COL_SHORT] = pCol;
  return pDevice;
}

tDevice* BuildChild(FakeDevMgr* pMgr, tDevice* receiver, ULONG type, BYTE index, const Timings& t) {
  tDevice* pChild = pMgr->NewDevice(type, receiver->DUID);
  InitBlock(pChild, index, t);
  XPPDEVINFO* p = XppInfo(pChild);
  XPPDEVINFO* r = XppInfo(receiver);
  p->dwFlags = XPP_FLAG_CHILD | XPP_FLAG_VIRTUAL;
  // Shared, not duplicated, so requests of the child and the receiver take turns on the same
  // mutex. The receiver must therefore outlive the child.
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
  // Comes last, because releasing the lock still needs the device.
  pMgr->Forget(pDevice);
}

QD_STATUS SendThrough(tDevice* pDevice, tDevice* pOwner, ULONG slot, Bytes* pReport, ULONG timeout, DWORD compare) {
  // The report is padded to full size and must not be longer than XPP_REPORT_SIZE. Whatever the
  // status, the buffer is copied back at the request's own length, so a longer answer is cut to
  // it.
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
  // The processor is one object for the whole program, so what an earlier test left in it is
  // removed before the new manager exists.
  Processor::Get().Release();
  Processor::Get().Clear();
  mgr_ = std::make_unique<FakeDevMgr>();
  if (bluetooth_) mgr_->WithBluetooth();
  port_ = std::make_unique<FakePort>();
  if (!initModule_) {
    ASSERT_TRUE(XrppProcessAttach());
    return;
  }
  ASSERT_TRUE(run_.Start(mgr_.get()));
}

void XppHost::TearDown() {
  Processor::Get().Release();
  // Devices go in the reverse order of their making, so children go before the receiver whose
  // handles they borrow. The module stops next, while the port and the manager it was given still
  // exist.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) DestroyDevice(mgr_.get(), *it);
  made_.clear();
  run_.Stop();
  port_.reset();
  mgr_.reset();
}

tDevice* XppHost::MakeDevice(ULONG type, PipeDevice* device, BYTE index, bool startReader, const Timings& t) {
  tDevice* pDevice = BuildDevice(mgr_.get(), type, device->Path(), index, t);
  // Listed before the reader starts, so TearDown destroys the device even if that start fails.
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
