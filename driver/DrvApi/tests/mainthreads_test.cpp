// The main process's client manager, watchdogs and request threads, linked
// from drvapi_core with this test process in the main role: the shared
// memory, its client list and request FIFO are the real named ones, the
// device modules are test functions in the module table, and the clients are
// either built here the way a client builds itself or ZEPHAPI.dll loaded by
// a second process.
#include "MainThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "BindByName.h"
#include "DllProcess.h"
#include "DrvClient.h"
#include "DeviceLookup.h"
#include "DrvEvents.h"
#include "DrvSetup.h"
#include "HostProcess.h"
#include "HotWriteBlock.h"
#include "MainData.h"
#include "QdDevice.h"
#include "PipeIo.h"
#include "SynchMgr.h"
#include "TraceLog.h"

using namespace zephtest;

// The client manager's trace tells how it ended each watchdog.
::testing::Environment* const g_traceEnv =
    ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("MAINTHRD"));

namespace {

constexpr DWORD kWaitMs = zephtest::kLongWaitMs;

template <class F>
bool WaitFor(F condition, DWORD timeoutMs = kWaitMs) {
  for (DWORD waited = 0;; waited += 20) {
    if (condition()) return true;
    if (waited >= timeoutMs) return false;
    Sleep(20);
  }
}

std::vector<BYTE> Ulongs(std::initializer_list<ULONG> values) {
  std::vector<BYTE> bytes(values.size() * sizeof(ULONG));
  memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

ULONG UlongAt(const std::vector<BYTE>& bytes, size_t index) {
  ULONG value = 0;
  memcpy(&value, bytes.data() + index * sizeof(ULONG), sizeof value);
  return value;
}

// ---------------------------------------------------------------------------
// Device modules: every call is logged; executing writes
// data[1] = data[1] * 10 + module, so the order of the modules and what each
// saw of the others shows in the data.

struct ModuleCall {
  ULONG umd;
  ULONG function;
  ULONG phase;
  QD_DUID duid;
  ULONG head[4];  // the first copyUlongs values of the data
};

// Kept in the barrier until four calls are in, so that four at once show.
constexpr ULONG kBarrierFunction = QD_GET_MOUSE_ORIENTATION;

struct ModuleScript {
  std::mutex lock;
  std::vector<ModuleCall> calls;
  QD_STATUS executeStatus[QD_UMD_COUNT] = {};
  ULONG returnedSize = 0;
  ULONG copyUlongs = 2;
  std::atomic<int> inFlight{0};
  std::atomic<int> maxInFlight{0};
  HANDLE allIn = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // When set, answers the execute phase in place of the rule below.
  std::function<QD_STATUS(ULONG function, void* pData)> intercept;

  ~ModuleScript() { CloseHandle(allIn); }

  QD_STATUS Call(ULONG umd, tDevice* pDevice, ULONG function, void* pData, ULONG* pReturned, ULONG phase) {
    ModuleCall call = {umd, function, phase, pDevice ? pDevice->DUID : QD_INVALID_DUID_VALUE, {}};
    memcpy(call.head, pData, copyUlongs * sizeof(ULONG));
    {
      std::lock_guard<std::mutex> hold(lock);
      calls.push_back(call);
    }
    if (phase != QD_PHASE_EXECUTE) return QD_SUCCESS;
    if (intercept) return intercept(function, pData);
    if (function == kBarrierFunction) {
      const int now = ++inFlight;
      for (int seen = maxInFlight; now > seen && !maxInFlight.compare_exchange_weak(seen, now);) {
      }
      if (now == 4) SetEvent(allIn);
      WaitForSingleObject(allIn, kWaitMs);
      --inFlight;
    }
    const QD_STATUS status = executeStatus[umd];
    if (status == QD_SUCCESS) {
      auto* values = static_cast<ULONG*>(pData);
      values[1] = values[1] * 10 + umd;
      *pReturned = returnedSize;
    }
    return status;
  }
  std::vector<std::pair<ULONG, ULONG>> Phases() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<std::pair<ULONG, ULONG>> out;
    for (const auto& c : calls) out.emplace_back(c.umd, c.phase);
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock);
    calls.clear();
    for (auto& s : executeStatus) s = QD_SUCCESS;
    intercept = nullptr;
  }
};

ModuleScript* g_script = nullptr;

template <ULONG Umd>
QD_STATUS FakeDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturned, ULONG phase,
                            void* /*reserved*/) {
  return g_script->Call(Umd, pDevice, function, pData, pReturned, phase);
}

// Module 7 is loaded but lacks DeviceControl.
constexpr ULONG kModuleWithoutControl = UMD_HIDFILT_CC;

bool IsValidHandle(HANDLE h) {
  DWORD flags = 0;
  return h != nullptr && GetHandleInformation(h, &flags);
}

HANDLE OpenClientManagerEvent() { return CreateEventA(nullptr, FALSE, FALSE, QD_CLIENT_MANAGER_EVENT_NAME); }

void SignalClientManager() {
  HANDLE h = OpenClientManagerEvent();
  SetEvent(h);
  CloseHandle(h);
}

// ---------------------------------------------------------------------------
// This process in the main role: what the load, MainInit and QD_Main set up
// for the threads under test, with the main process's own client entry made
// by the real client set-up. The client manager and the request threads run.

class MainRole : public ::testing::Test {
 protected:
  virtual ULONG Flags() const { return 0; }

  void SetUp() override {
    ASSERT_FALSE(SharedMemoryExists());
    ASSERT_EQ(g_pGbl, nullptr);
    gbl_ = std::make_unique<tGlobalData>();
    gbl_->ulProcessType = PROCESS_MAIN;
    gbl_->ulFlags = Flags();
    gbl_->hDeviceListMutex = CreateMutexA(nullptr, FALSE, QD_DEVICE_LIST_MUTEX_NAME);
    gbl_->hClientListMutex = CreateMutexA(nullptr, FALSE, QD_CLIENT_LIST_MUTEX_NAME);
    gbl_->hIoFctMainFifoMutex = CreateMutexA(nullptr, FALSE, QD_IOFCT_FIFO_MUTEX_NAME);
    gbl_->hMapFileObject = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, QD_MAIN_SHARE_SIZE,
                                              QD_SHARED_GBL_MEM_NAME);
    ASSERT_NE(gbl_->hMapFileObject, nullptr);
    auto* share = static_cast<tMainShare*>(MapViewOfFile(gbl_->hMapFileObject, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(share, nullptr);
    g_pGbl = gbl_.get();
    g_pMainShare = share;
    SynchSetDeviceListMutex(gbl_->hDeviceListMutex);
    DllResetMainShare();
    share->dwMainProcessId = GetCurrentProcessId();
    share->lMainProcessState = QD_MAINPROC_RUNNING;

    main_ = static_cast<tMainData*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tMainData)));
    ASSERT_NE(main_, nullptr);
    main_->ulSize = sizeof(tMainData);
    main_->hHWListMutex = CreateMutexA(nullptr, FALSE, nullptr);
    main_->hStopMainProcessThreadEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    main_->HwApi[UMD_XRPP].DeviceControl = FakeDeviceControl<UMD_XRPP>;
    main_->HwApi[UMD_HIDFILT_MOUSE].DeviceControl = FakeDeviceControl<UMD_HIDFILT_MOUSE>;
    main_->HwApi[UMD_MOUFILT].DeviceControl = FakeDeviceControl<UMD_MOUFILT>;
    main_->HwApi[kModuleWithoutControl].MainInit = [](DevMgrApi*, ULONG_PTR, ULONG_PTR) -> BOOL { return TRUE; };
    g_pMain = main_;
    g_script = &script_;

    // The main window stand-in, found by name as MainKill finds it.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = QD_MAIN_WINDOW_NAME;
    RegisterClassA(&wc);
    window_ = CreateWindowExA(WS_EX_TOOLWINDOW, QD_MAIN_WINDOW_NAME, QD_MAIN_WINDOW_NAME, WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    main_->hMainWindow = window_;

    ASSERT_TRUE(ClientInit());
    ownPos_ = g_pClientShare->ThisPos;
    ASSERT_TRUE(MainStartClientManager());
    MainStartIOThreads();
    for (HANDLE h : main_->hDeviceIoControlThread) ASSERT_NE(h, nullptr);
  }

  void TearDown() override {
    if (!g_pMain) return;
    if (main_->hClientManagerThread) {
      SetEvent(main_->hStopMainProcessThreadEvent);
      EXPECT_EQ(WaitForSingleObject(main_->hClientManagerThread, kWaitMs), WAIT_OBJECT_0);
      CloseHandle(main_->hClientManagerThread);
    }
    MainStopIOThreads();
    for (HANDLE h : main_->hDeviceIoControlThread) EXPECT_EQ(h, nullptr);
    ClientExit();
    for (tDevice* device : devices_) {
      CloseHandle(device->hFunctionAndEventListMutex);
      HeapFree(GetProcessHeap(), 0, device->pFctList);
    }
    DrainMessages();
    DestroyWindow(window_);
    UnregisterClassA(QD_MAIN_WINDOW_NAME, GetModuleHandleA(nullptr));
    CloseHandle(main_->hHWListMutex);
    CloseHandle(main_->hStopMainProcessThreadEvent);
    g_pMain = nullptr;
    HeapFree(GetProcessHeap(), 0, main_);
    g_script = nullptr;
    SynchSetDeviceListMutex(nullptr);
    UnmapViewOfFile(g_pMainShare);
    g_pMainShare = nullptr;
    for (HANDLE h : {gbl_->hMapFileObject, gbl_->hDeviceListMutex, gbl_->hClientListMutex, gbl_->hIoFctMainFifoMutex})
      CloseHandle(h);
    g_pGbl = nullptr;
  }

  // A device record served by the given modules, in list order.
  tDevice* AddDevice(QD_DEVICETYPE type, const std::vector<tDeviceCodeEntry>& functions, bool started = true) {
    EXPECT_TRUE(CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr));
    const QD_POSITION pos = ListCreate(g_pMainShare, &g_pMainShare->deviceList);
    auto* device = static_cast<tDevice*>(ListGetAt(g_pMainShare, &g_pMainShare->deviceList, pos));
    if (device) {
      memset(device, 0, sizeof *device);
      device->DUID = device->ThisPos = pos;
      device->DeviceType = type;
      device->Model = type << 24 | 0x42;
      device->bStarted = started ? 1 : 0;
      device->bVisible = 1;
      strcpy(device->sModelName, "Test device");
      device->ClientChangedDeviceSetting[0] = QD_INVALID_POS;
      device->hFunctionAndEventListMutex = CreateMutexA(nullptr, FALSE, nullptr);
      device->pFctList = static_cast<tDeviceCodeEntry*>(
          HeapAlloc(GetProcessHeap(), 0, (functions.size() + 1) * sizeof(tDeviceCodeEntry)));
      memcpy(device->pFctList, functions.data(), functions.size() * sizeof(tDeviceCodeEntry));
      device->ulFctCount = static_cast<ULONG>(functions.size());
      devices_.push_back(device);
    }
    CriticalRegionLeave(g_pGbl->hDeviceListMutex);
    return device;
  }
  void RemoveDevice(tDevice* device) {
    EXPECT_TRUE(CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr));
    EXPECT_TRUE(ListRemoveAt(g_pMainShare, &g_pMainShare->deviceList, device->ThisPos));
    CriticalRegionLeave(g_pGbl->hDeviceListMutex);
  }

  // MainKill's WM_CLOSE to the main window.
  bool WaitForClose(DWORD timeoutMs) {
    return WaitFor(
        [&] {
          MSG msg;
          while (PeekMessageA(&msg, window_, 0, 0, PM_REMOVE))
            if (msg.message == WM_CLOSE) return true;
          return false;
        },
        timeoutMs);
  }
  void DrainMessages() {
    MSG msg;
    while (PeekMessageA(&msg, window_, 0, 0, PM_REMOVE)) {
    }
  }

  ULONG ClientCount() { return ListGetCount(&g_pMainShare->clientList); }

  tClient* FindClient(DWORD pid) {
    QD_POSITION pos = QD_INVALID_POS;
    for (auto* client = static_cast<tClient*>(ListGetFirst(g_pMainShare, &g_pMainShare->clientList, &pos)); client;
         client = static_cast<tClient*>(ListGetNext(g_pMainShare, &g_pMainShare->clientList, &pos)))
      if (client->dwProcessId == pid && pos != ownPos_) return client;
    return nullptr;
  }

  std::unique_ptr<tGlobalData> gbl_;
  tMainData* main_ = nullptr;
  ModuleScript script_;
  HWND window_ = nullptr;
  QD_POSITION ownPos_ = QD_INVALID_POS;
  std::vector<tDevice*> devices_;
};

// ---------------------------------------------------------------------------
// A client built in this process the way ClientInit and the joining build
// one: an unnamed mapping with the per-client block, four slots of anonymous
// pipes, a record in the client list with the new-client flag. The client
// manager duplicates its handles from this process as from any other.

struct Answer {
  bool received = false;
  tIoFctData header = {};
  std::vector<BYTE> data;
};

class InProcessClient {
 public:
  ~InProcessClient() {
    Leave();
    if (block_) {
      for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i)
        for (HANDLE h : {block_->hReplyPipeRead[i], block_->hReplyPipeWrite[i], block_->hRequestPipeRead[i],
                         block_->hRequestPipeWrite[i]})
          CloseHandle(h);
      CloseHandle(block_->hSlotMutex);
      UnmapViewOfFile(block_);
    }
    if (mapping_) CloseHandle(mapping_);
    if (requestEvent_) CloseHandle(requestEvent_);
  }

  bool Join() {
    requestEvent_ = CreateEventA(nullptr, FALSE, FALSE, QD_IOCONTROL_THREAD_EVENT_NAME);
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(tClientShare), nullptr);
    if (!mapping_) return false;
    block_ = static_cast<tClientShare*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(tClientShare)));
    if (!block_) return false;
    block_->shareHeader.lSize = sizeof(tClientShare);
    block_->ThisPos = QD_INVALID_POS;
    for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i) {
      if (!CreatePipe(&block_->hReplyPipeRead[i], &block_->hReplyPipeWrite[i], nullptr, QD_CLIENT_PIPE_BUFFER) ||
          !CreatePipe(&block_->hRequestPipeRead[i], &block_->hRequestPipeWrite[i], nullptr, QD_CLIENT_PIPE_BUFFER))
        return false;
    }
    block_->hSlotMutex = CreateMutexA(nullptr, FALSE, nullptr);

    if (!CriticalRegionEnter(g_pGbl->hClientListMutex, nullptr)) return false;
    pos_ = ListCreate(g_pMainShare, &g_pMainShare->clientList);
    record_ = static_cast<tClient*>(ListGetAt(g_pMainShare, &g_pMainShare->clientList, pos_));
    if (record_) {
      ZeroMemory(record_, sizeof *record_);
      record_->dwProcessId = GetCurrentProcessId();
      record_->ThisPos = pos_;
      record_->hMapFileClient = mapping_;
      block_->ThisPos = pos_;
      record_->bNewClient = 1;
    }
    CriticalRegionLeave(g_pGbl->hClientListMutex);
    if (!record_) return false;
    SignalClientManager();
    return WaitFor([&] { return block_->bClientInitialized == 1; });
  }

  // The unload of a client: the record is marked leaving, and the client
  // manager removes it.
  void Leave() {
    if (!record_ || !g_pMainShare) return;
    if (CriticalRegionEnter(g_pGbl->hClientListMutex, nullptr)) {
      record_->dwProcessId = 0;
      record_->hMapFileClient = nullptr;
      record_->bNewClient = 0;
      record_->bLeaving = 1;
      CriticalRegionLeave(g_pGbl->hClientListMutex);
    }
    SignalClientManager();
    EXPECT_TRUE(WaitFor([&] { return MainClientAtPosition(pos_) == nullptr; }));
    record_ = nullptr;
  }

  tIoFct Entry(QD_DUID duid, ULONG function, ULONG dataSize, ULONG slot = 0) const {
    tIoFct entry = {};
    entry.ClientPos = pos_;
    entry.DUID = duid;
    entry.ulFunction = function;
    entry.dwThreadId = GetCurrentThreadId();
    entry.lRequestId = InterlockedIncrement(&g_pMainShare->lIoRequestCounter);
    entry.ulIoFctDataSize = static_cast<ULONG>(sizeof(tIoFctData)) + dataSize;
    entry.ulSlot = slot;
    return entry;
  }
  static std::vector<BYTE> Block(const tIoFct& entry, const std::vector<BYTE>& data) {
    tIoFctData header = {entry.lRequestId, QD_INTERNAL_ERROR, static_cast<ULONG>(data.size()), 0};
    const BYTE* raw = reinterpret_cast<const BYTE*>(&header);
    std::vector<BYTE> bytes(raw, raw + sizeof header);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
  }

  // As a client queues a request: the request threads are woken only when
  // the FIFO was empty.
  bool Queue(const tIoFct& entry) {
    const LONG queued = FifoAdd(g_pMainShare, &g_pMainShare->ioFctFifo, &entry, g_pGbl->hIoFctMainFifoMutex);
    if (queued == 1) SetEvent(requestEvent_);
    return queued > 0;
  }
  bool Write(ULONG slot, const std::vector<BYTE>& bytes) {
    return PipeWriteAll(block_->hRequestPipeWrite[slot], bytes.data(), static_cast<DWORD>(bytes.size()));
  }
  size_t Pending(HANDLE pipe) const {
    DWORD available = 0;
    return PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) ? available : 0;
  }
  Answer Read(ULONG slot, DWORD timeoutMs = kWaitMs) {
    Answer answer;
    HANDLE pipe = block_->hReplyPipeRead[slot];
    if (!WaitFor([&] { return Pending(pipe) >= sizeof(tIoFctData); }, timeoutMs)) return answer;
    DWORD done = 0;
    if (!ReadFile(pipe, &answer.header, sizeof answer.header, &done, nullptr) || done != sizeof answer.header)
      return answer;
    answer.data.resize(answer.header.ulReturnedSize);
    for (size_t got = 0; got < answer.data.size(); got += done) {
      if (!WaitFor([&] { return Pending(pipe) > 0; }, timeoutMs)) return answer;
      if (!ReadFile(pipe, answer.data.data() + got, static_cast<DWORD>(answer.data.size() - got), &done, nullptr))
        return answer;
    }
    answer.received = true;
    return answer;
  }
  Answer Call(const tIoFct& entry, const std::vector<BYTE>& block) {
    if (!Queue(entry) || !Write(entry.ulSlot, block)) return {};
    return Read(entry.ulSlot);
  }
  // Nothing comes back on the slot for a request the main process took (and
  // read, where there was anything to read).
  bool NoAnswer(ULONG slot) {
    auto& fifo = g_pMainShare->ioFctFifo;
    if (!WaitFor([&] { return fifo.ulIn == fifo.ulOut && Pending(block_->hRequestPipeRead[slot]) == 0; })) return false;
    Sleep(300);
    return Pending(block_->hReplyPipeRead[slot]) == 0;
  }

  QD_POSITION Pos() const { return pos_; }
  tClient* Record() const { return record_; }
  tClientShare* BlockView() const { return block_; }

 private:
  HANDLE mapping_ = nullptr;
  HANDLE requestEvent_ = nullptr;
  tClientShare* block_ = nullptr;
  tClient* record_ = nullptr;
  QD_POSITION pos_ = QD_INVALID_POS;
};

// ---------------------------------------------------------------------------
// Request routing.

class RequestPath : public MainRole {
 protected:
  // The last client leaving at the end of a test does not end this process.
  ULONG Flags() const override { return ZEPH_FLAG_KEEP_RUNNING; }
  void SetUp() override {
    MainRole::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(client_.Join());
  }
  void TearDown() override {
    client_.Leave();
    MainRole::TearDown();
  }
  // A staged block sent as a client could: answered `expected`, seen by the
  // module only when accepted; the request threads then serve a good block.
  void ExpectStagedCheck(tDevice* device, ULONG function, const std::vector<BYTE>& data, QD_STATUS expected,
                         ULONG goodFunction, const std::vector<BYTE>& good) {
    script_.Clear();
    const tIoFct entry = client_.Entry(device->DUID, function, static_cast<ULONG>(data.size()), 1);
    const Answer answer = client_.Call(entry, InProcessClient::Block(entry, data));
    ASSERT_TRUE(answer.received);
    EXPECT_EQ(answer.header.Status, expected);
    EXPECT_EQ(script_.calls.size(), expected == QD_SUCCESS ? 1u : 0u) << "the module saw it";
    const tIoFct next = client_.Entry(device->DUID, goodFunction, static_cast<ULONG>(good.size()), 1);
    const Answer again = client_.Call(next, InProcessClient::Block(next, good));
    ASSERT_TRUE(again.received);
    EXPECT_EQ(again.header.Status, QD_SUCCESS);
  }
  InProcessClient client_;
};

TEST_F(RequestPath, TheClientIsSetUpWithItsOwnDuplicatedHandles) {
  tClient* record = client_.Record();
  tClientShare* block = client_.BlockView();
  EXPECT_EQ(record->bNewClient, 0);
  ASSERT_NE(record->pData, nullptr);
  EXPECT_NE(record->pData, block);  // the main process's own view of the block
  EXPECT_EQ(record->pData->ThisPos, client_.Pos());
  EXPECT_TRUE(IsValidHandle(record->hWatchdogThread));
  EXPECT_TRUE(IsValidHandle(record->hClientProcess));
  for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i) {
    EXPECT_TRUE(IsValidHandle(block->hRequestPipeReadMain[i])) << i;
    EXPECT_TRUE(IsValidHandle(block->hReplyPipeWriteMain[i])) << i;
    EXPECT_NE(block->hRequestPipeReadMain[i], block->hRequestPipeRead[i]) << i;
  }
  EXPECT_TRUE(IsValidHandle(block->hSlotMutexMain));
}

TEST_F(RequestPath, ARequestReachesTheServingModuleAndIsAnsweredWithHeaderAndReturnedData) {
  tDevice* mouse =
      AddDevice(QD_DEVICETYPE_MOUSE, {{QD_GET_MOUSE_SPEED, UMD_HIDFILT_MOUSE}, {QD_GET_MOUSE_SPEED + 1, UMD_XRPP}});
  ASSERT_NE(mouse, nullptr);
  script_.returnedSize = 12;
  const tIoFct entry = client_.Entry(mouse->DUID, QD_GET_MOUSE_SPEED, 12, 2);
  const Answer answer = client_.Call(entry, InProcessClient::Block(entry, Ulongs({12, 1, 7})));
  ASSERT_TRUE(answer.received);
  EXPECT_EQ(answer.header.lRequestId, entry.lRequestId);
  EXPECT_EQ(answer.header.Status, QD_SUCCESS);
  EXPECT_EQ(answer.header.ulDataSize, 12u);
  EXPECT_EQ(answer.header.ulReturnedSize, 12u);
  EXPECT_EQ(answer.data, Ulongs({12, 16, 7}));
  EXPECT_EQ(client_.Pending(client_.BlockView()->hReplyPipeRead[2]), 0u);

  ASSERT_EQ(script_.calls.size(), 1u);
  EXPECT_EQ(script_.calls[0].umd, static_cast<ULONG>(UMD_HIDFILT_MOUSE));
  EXPECT_EQ(script_.calls[0].function, QD_GET_MOUSE_SPEED);
  EXPECT_EQ(script_.calls[0].phase, QD_PHASE_EXECUTE);
  EXPECT_EQ(script_.calls[0].duid, mouse->DUID);
}

TEST_F(RequestPath, OnlyDataInTheBlockGoesBackWhateverTheModuleClaims) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {{QD_GET_MOUSE_SPEED, UMD_XRPP}});
  script_.returnedSize = 5000;
  const tIoFct entry = client_.Entry(mouse->DUID, QD_GET_MOUSE_SPEED, 12);
  const Answer answer = client_.Call(entry, InProcessClient::Block(entry, Ulongs({12, 3, 0})));
  ASSERT_TRUE(answer.received);
  EXPECT_EQ(answer.header.Status, QD_SUCCESS);
  EXPECT_EQ(answer.header.ulReturnedSize, 12u);
  EXPECT_EQ(answer.data, Ulongs({12, 34, 0}));
  EXPECT_EQ(client_.Pending(client_.BlockView()->hReplyPipeRead[0]), 0u);
}

TEST_F(RequestPath, SeveralModulesPrepareExecuteAndUndoInListOrder) {
  constexpr QD_STATUS kFailure = QD_DEVICE_NOT_CAPABLE;
  constexpr QD_STATUS kOther = QD_HARDWARE_ERROR;
  using Phases = std::vector<std::pair<ULONG, ULONG>>;
  struct Case {
    std::vector<ULONG> modules;
    std::vector<QD_STATUS> statuses;
    QD_STATUS expected;
    Phases phases;
    ULONG value;  // data[1] after the request, starting from 1
  } cases[] = {
      {{4, 6}, {0, 0}, QD_SUCCESS, {{4, 1}, {6, 1}, {4, 2}, {6, 2}}, 146},
      {{6, 4}, {0, 0}, QD_SUCCESS, {{6, 1}, {4, 1}, {6, 2}, {4, 2}}, 164},
      // The second fails: the first undoes, the reply has the second's status.
      {{4, 6}, {0, kFailure}, kFailure, {{4, 1}, {6, 1}, {4, 2}, {6, 2}, {4, 3}}, 14},
      {{4, 6}, {kOther, 0}, kOther, {{4, 1}, {6, 1}, {4, 2}}, 1},
      {{4, 6, 9}, {0, 0, kFailure}, kFailure, {{4, 1}, {6, 1}, {9, 1}, {4, 2}, {6, 2}, {9, 2}, {6, 3}, {4, 3}}, 146},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "modules " << c.modules[0] << "," << c.modules[1]);
    std::vector<tDeviceCodeEntry> list;
    for (ULONG umd : c.modules) list.push_back({QD_GET_MOUSE_SPEED, umd});
    list.push_back({QD_GET_MOUSE_ACCELERATION, UMD_XRPP});  // another function's entry is no match
    tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, list);
    script_.Clear();
    for (size_t i = 0; i < c.modules.size(); ++i) script_.executeStatus[c.modules[i]] = c.statuses[i];
    script_.returnedSize = 12;

    const tIoFct entry = client_.Entry(mouse->DUID, QD_GET_MOUSE_SPEED, 12);
    const Answer answer = client_.Call(entry, InProcessClient::Block(entry, Ulongs({12, 1, 0})));
    ASSERT_TRUE(answer.received);
    EXPECT_EQ(answer.header.Status, c.expected);
    EXPECT_EQ(script_.Phases(), c.phases);
    if (c.expected == QD_SUCCESS) {
      EXPECT_EQ(UlongAt(answer.data, 1), c.value);
    }
    // Every module saw the block as the modules before it left it.
    ULONG previous = 1;
    for (const auto& call : script_.calls)
      if (call.phase == QD_PHASE_EXECUTE) {
        EXPECT_EQ(call.head[1], previous);
        previous = previous * 10 + call.umd;
      }
  }
}

TEST_F(RequestPath, RequestsThatCannotRunAreAnsweredWithTheirReason) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {{QD_GET_MOUSE_SPEED, UMD_XRPP}, {QD_UNREGISTER_EVENT, UMD_XRPP}});
  tDevice* stopped = AddDevice(QD_DEVICETYPE_MOUSE, {{QD_GET_MOUSE_SPEED, UMD_XRPP}}, false);
  tDevice* gone = AddDevice(QD_DEVICETYPE_MOUSE, {{QD_GET_MOUSE_SPEED, UMD_XRPP}});
  tDevice* noControl = AddDevice(QD_DEVICETYPE_MOUSE, {{QD_GET_MOUSE_SPEED, kModuleWithoutControl}});
  tDevice* secondNoControl =
      AddDevice(QD_DEVICETYPE_MOUSE, {{QD_GET_MOUSE_SPEED, UMD_XRPP}, {QD_GET_MOUSE_SPEED, kModuleWithoutControl}});
  RemoveDevice(gone);

  // What the event unregistration answers for a handle that names nothing.
  ULONG ulOutSize = 0;
  QD_HANDLE unknown = 0x4242;
  const QD_STATUS unregistered = DeviceUnregisterEvent(mouse, &unknown, &ulOutSize, nullptr);

  struct Case {
    const char* what;
    tDevice* device;
    ULONG function;
    std::vector<BYTE> data;
    QD_STATUS expected;
    std::vector<std::pair<ULONG, ULONG>> phases;
  } cases[] = {
      {"no module serves it", mouse, QD_GET_MOUSE_ACCELERATION, Ulongs({8, 0}), QD_INVALID_FUNCTION, {}},
      {"the device was removed", gone, QD_GET_MOUSE_SPEED, Ulongs({12, 0, 0}), QD_INVALID_DUID, {}},
      {"the device is not started", stopped, QD_GET_MOUSE_SPEED, Ulongs({12, 0, 0}), QD_DEVICE_REMOVAL, {}},
      {"the module has no DeviceControl", noControl, QD_GET_MOUSE_SPEED, Ulongs({12, 0, 0}), QD_INTERNAL_ERROR, {}},
      {"one of two has no DeviceControl",
       secondNoControl,
       QD_GET_MOUSE_SPEED,
       Ulongs({12, 0, 0}),
       QD_INTERNAL_ERROR,
       {{UMD_XRPP, QD_PHASE_PREPARE}}},
      // Event unregistration never goes to the modules.
      {"an event unregistration", mouse, QD_UNREGISTER_EVENT, Ulongs({0x4242, 0}), unregistered, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script_.Clear();
    script_.returnedSize = static_cast<ULONG>(c.data.size());
    const tIoFct entry = client_.Entry(c.device->DUID, c.function, static_cast<ULONG>(c.data.size()));
    const Answer answer = client_.Call(entry, InProcessClient::Block(entry, c.data));
    ASSERT_TRUE(answer.received);
    EXPECT_EQ(answer.header.lRequestId, entry.lRequestId);
    EXPECT_EQ(answer.header.Status, c.expected);
    EXPECT_EQ(answer.header.ulReturnedSize, 0u);
    EXPECT_EQ(script_.Phases(), c.phases);
  }
}

TEST_F(RequestPath, MalformedRequestsAreRefusedAndTheSlotKeepsWorking) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {{QD_GET_MOUSE_SPEED, UMD_XRPP},
                                                   {QD_DEVICE_WRITE, UMD_XRPP},
                                                   {0x01000099, UMD_XRPP},
                                                   {QD_GET_KBD_FLOCK_STATE, UMD_XRPP}});
  std::vector<BYTE> oversized(QD_MAX_REQUEST_DATA_SIZE + 8, 0x5A);
  const ULONG oversizedSize = static_cast<ULONG>(oversized.size());
  memcpy(oversized.data(), &oversizedSize, sizeof oversizedSize);

  using Tweak = std::function<void(tIoFct&, std::vector<BYTE>&)>;
  const Tweak none = [](tIoFct&, std::vector<BYTE>&) {};
  struct Case {
    const char* what;
    ULONG function;
    std::vector<BYTE> data;
    Tweak tweak;
    bool answered;
    QD_STATUS expected;
    bool written;  // the block is in the slot's pipe
  } cases[] = {
      {"an index beyond the mouse functions", 0x01000099, Ulongs({12, 0, 0}), none, true, QD_INVALID_FUNCTION, true},
      {"a keyboard function on a mouse", QD_GET_KBD_FLOCK_STATE, Ulongs({8, 0}), none, true, QD_INVALID_FUNCTION, true},
      {"a fixed-size block too small", QD_GET_MOUSE_SPEED, Ulongs({8, 0}), none, true, QD_INVALID_SIZE, true},
      {"a header size that differs from the entry", QD_GET_MOUSE_SPEED, Ulongs({12, 0, 0}),
       [](tIoFct&, std::vector<BYTE>& block) { reinterpret_cast<tIoFctData*>(block.data())->ulDataSize = 16; }, true,
       QD_INVALID_SIZE, true},
      {"a variable-size block whose own size differs", QD_DEVICE_WRITE, Ulongs({12, 0, 0, 0}), none, true,
       QD_INVALID_SIZE, true},
      {"a variable-size block below its nominal size", QD_DEVICE_WRITE, Ulongs({4}), none, true, QD_INVALID_SIZE, true},
      {"more data than a request may carry", QD_DEVICE_WRITE, oversized, none, true, QD_INVALID_SIZE, true},
      // 16 + 0xFFFFFFF8 wraps to 8: the entry's size is less than a header.
      {"a block size of 16 + 0xFFFFFFF8",
       QD_DEVICE_WRITE,
       {},
       [](tIoFct& entry, std::vector<BYTE>& block) {
         entry.ulIoFctDataSize = 8;
         reinterpret_cast<tIoFctData*>(block.data())->ulDataSize = 0xFFFFFFF8;
         block.resize(8);
       },
       true,
       QD_INVALID_SIZE,
       true},
      {"a block of another request", QD_GET_MOUSE_SPEED, Ulongs({12, 0, 0}),
       [](tIoFct&, std::vector<BYTE>& block) { reinterpret_cast<tIoFctData*>(block.data())->lRequestId += 1; }, false,
       0, true},
      {"a slot beyond the four", QD_GET_MOUSE_SPEED, Ulongs({12, 0, 0}),
       [](tIoFct& entry, std::vector<BYTE>&) { entry.ulSlot = 7; }, false, 0, false},
      {"a stale client position", QD_GET_MOUSE_SPEED, Ulongs({12, 0, 0}),
       [](tIoFct& entry, std::vector<BYTE>&) { entry.ClientPos += 1ull << 20; }, false, 0, false},
      {"a position of another list", QD_GET_MOUSE_SPEED, Ulongs({12, 0, 0}),
       [mouse](tIoFct& entry, std::vector<BYTE>&) { entry.ClientPos = mouse->ThisPos; }, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script_.Clear();
    tIoFct entry = client_.Entry(mouse->DUID, c.function, static_cast<ULONG>(c.data.size()));
    std::vector<BYTE> block = InProcessClient::Block(entry, c.data);
    c.tweak(entry, block);
    const ULONG slot = entry.ulSlot < QD_CLIENT_SLOTS ? entry.ulSlot : 0;
    ASSERT_TRUE(client_.Queue(entry));
    if (c.written) {
      ASSERT_TRUE(client_.Write(slot, block));
    }
    if (c.answered) {
      const Answer answer = client_.Read(slot);
      ASSERT_TRUE(answer.received);
      EXPECT_EQ(answer.header.lRequestId, entry.lRequestId);
      EXPECT_EQ(answer.header.Status, c.expected);
      EXPECT_EQ(answer.header.ulReturnedSize, 0u);
    } else {
      EXPECT_TRUE(client_.NoAnswer(slot));
    }
    EXPECT_TRUE(script_.calls.empty());

    // The slot's pipe is at the start of the next block, and the threads run.
    script_.returnedSize = 12;
    const tIoFct good = client_.Entry(mouse->DUID, QD_GET_MOUSE_SPEED, 12, slot);
    const Answer answer = client_.Call(good, InProcessClient::Block(good, Ulongs({12, 2, 0})));
    ASSERT_TRUE(answer.received);
    EXPECT_EQ(answer.header.lRequestId, good.lRequestId);
    EXPECT_EQ(answer.header.Status, QD_SUCCESS);
    EXPECT_EQ(answer.data, Ulongs({12, 24, 0}));
  }
}

// A staged register request's offsets are added to the block's address by
// the module: a client that sends others is refused before any module.
TEST_F(RequestPath, StagedRegisterRequestsWhoseOffsetsLeaveTheirBlockAreRefused) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {{QD_GET_REGISTER, UMD_XRPP}, {QD_SET_REGISTER, UMD_XRPP}});
  auto Staged = [](ULONG length, ULONGLONG data, ULONGLONG second, ULONG bytes) {
    std::vector<BYTE> block(bytes, 0xAB);
    const ULONG head[] = {48, 0, 0, 0x63, length, 0};
    memcpy(block.data(), head, sizeof head);
    const ULONGLONG offsets[] = {data, second, 0x7FF600001000ull};
    memcpy(block.data() + 24, offsets, sizeof offsets);
    return block;
  };
  struct Case {
    const char* what;
    ULONG function;
    std::vector<BYTE> data;
    QD_STATUS expected;
  } cases[] = {
      {"a read as the staging makes it", QD_GET_REGISTER, Staged(4, 48, 0, 52), QD_SUCCESS},
      {"a write with its mask", QD_SET_REGISTER, Staged(4, 48, 52, 56), QD_SUCCESS},
      {"a data offset far outside", QD_GET_REGISTER, Staged(4, 0x7FFFFFF0, 0, 52), QD_INVALID_PARAMETER},
      {"a pointer of the client", QD_GET_REGISTER, Staged(4, 0x7FF612340000ull, 0, 52), QD_INVALID_PARAMETER},
      {"a mask offset past the end", QD_SET_REGISTER, Staged(4, 48, 0x1000, 56), QD_INVALID_PARAMETER},
      {"a length beyond the block", QD_GET_REGISTER, Staged(0x10000, 48, 0, 52), QD_INVALID_PARAMETER},
      {"a data offset into the header", QD_SET_REGISTER, Staged(4, 16, 0, 52), QD_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectStagedCheck(mouse, c.function, c.data, c.expected, QD_GET_REGISTER, Staged(4, 48, 0, 52));
  }
}

// So are a display's text blocks: the text at offset 32 and nothing behind.
TEST_F(RequestPath, StagedTextBlocksWhoseTextLeavesTheirBlockAreRefused) {
  tDevice* display = AddDevice(QD_DEVICETYPE_DISPLAY, {{QD_SET_DISPLAY_LINES, UMD_XRPP}, {QD_GET_LOCAL_MESSAGES, UMD_XRPP}});
  auto Staged = [](ULONG length, ULONGLONG text, ULONG bytes, ULONG lengthOffset, ULONG recordSize = 32) {
    std::vector<BYTE> block(bytes, 0xAB);
    memcpy(block.data(), &recordSize, sizeof recordSize);
    memcpy(block.data() + lengthOffset, &length, sizeof length);
    memcpy(block.data() + 16, &text, sizeof text);
    return block;
  };
  struct Case {
    const char* what;
    ULONG function;
    std::vector<BYTE> data;
    QD_STATUS expected;
  } cases[] = {
      {"lines as the staging makes them", QD_SET_DISPLAY_LINES, Staged(6, 32, 38, 12), QD_SUCCESS},
      {"a clear without text", QD_SET_DISPLAY_LINES, Staged(0, 0, 32, 12), QD_SUCCESS},
      {"a message as the staging makes it", QD_GET_LOCAL_MESSAGES, Staged(8, 32, 40, 8), QD_SUCCESS},
      {"an empty message", QD_GET_LOCAL_MESSAGES, Staged(0, 32, 32, 8), QD_SUCCESS},
      {"a text offset far outside", QD_SET_DISPLAY_LINES, Staged(6, 0x7FFFFFF0, 38, 12), QD_INVALID_PARAMETER},
      {"a pointer of the client", QD_GET_LOCAL_MESSAGES, Staged(8, 0x7FF612340000ull, 40, 8), QD_INVALID_PARAMETER},
      {"a length beyond the block", QD_GET_LOCAL_MESSAGES, Staged(0x10000, 32, 40, 8), QD_INVALID_PARAMETER},
      {"a length that wraps past the block", QD_SET_DISPLAY_LINES, Staged(0xFFFFFFF0, 32, 38, 12),
       QD_INVALID_PARAMETER},
      {"a text offset into the record", QD_SET_DISPLAY_LINES, Staged(6, 4, 38, 12), QD_INVALID_PARAMETER},
      {"bytes behind the text", QD_SET_DISPLAY_LINES, Staged(6, 32, 44, 12), QD_INVALID_PARAMETER},
      {"a length without text", QD_SET_DISPLAY_LINES, Staged(6, 0, 32, 12), QD_INVALID_PARAMETER},
      {"another record size", QD_SET_DISPLAY_LINES, Staged(6, 32, 38, 12, 40), QD_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectStagedCheck(display, c.function, c.data, c.expected, QD_SET_DISPLAY_LINES, Staged(6, 32, 38, 12));
  }
}

TEST_F(RequestPath, ARequestLargerThanAnyBeforeIsServedAfterTheBufferGrows) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {{QD_DEVICE_WRITE, UMD_XRPP}});
  for (ULONG size : {ULONG{8}, ULONG{4000}, ULONG{300000}, ULONG{12}, QD_MAX_REQUEST_DATA_SIZE}) {
    SCOPED_TRACE(size);
    std::vector<BYTE> data(size);
    for (ULONG i = 0; i < size; ++i) data[i] = static_cast<BYTE>(i * 7 + size);
    memcpy(data.data(), &size, sizeof size);
    const ULONG one = 1;
    memcpy(data.data() + 4, &one, sizeof one);
    script_.returnedSize = size;
    const tIoFct entry = client_.Entry(mouse->DUID, QD_DEVICE_WRITE, size, 1);
    const Answer answer = client_.Call(entry, InProcessClient::Block(entry, data));
    ASSERT_TRUE(answer.received);
    EXPECT_EQ(answer.header.Status, QD_SUCCESS);
    std::vector<BYTE> expected = data;
    const ULONG written = 14;
    memcpy(expected.data() + 4, &written, sizeof written);
    EXPECT_TRUE(answer.data == expected);
  }
}

TEST_F(RequestPath, FourRequestsRunAtOnceOnTheFourThreads) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {{kBarrierFunction, UMD_XRPP}});
  script_.returnedSize = 8;
  std::vector<tIoFct> entries;
  for (ULONG slot = 0; slot < QD_CLIENT_SLOTS; ++slot) {
    entries.push_back(client_.Entry(mouse->DUID, kBarrierFunction, 8, slot));
    ASSERT_TRUE(client_.Queue(entries.back()));
    ASSERT_TRUE(client_.Write(slot, InProcessClient::Block(entries.back(), Ulongs({8, 1}))));
  }
  for (ULONG slot = 0; slot < QD_CLIENT_SLOTS; ++slot) {
    const Answer answer = client_.Read(slot);
    ASSERT_TRUE(answer.received) << slot;
    EXPECT_EQ(answer.header.lRequestId, entries[slot].lRequestId);
    EXPECT_EQ(answer.header.Status, QD_SUCCESS);
  }
  EXPECT_EQ(script_.maxInFlight.load(), 4);
}

// ---------------------------------------------------------------------------
// Clients joining and leaving: ZEPHAPI.dll loaded by a second process as a
// client. It is loaded from a folder without the main program, so that no
// main process of its own can start.

class ClientLifecycle : public MainRole {
 protected:
  void SetUp() override {
    MainRole::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(StageLibraryWithoutMain(dir_.Path()));
  }
  void TearDown() override {
    // A client must never join a main process that reads as stopping: it
    // would end it after a while.
    if (g_pMainShare) g_pMainShare->lMainProcessState = QD_MAINPROC_RUNNING;
    MainRole::TearDown();
  }
  // The client's record once the client manager has set it up.
  tClient* WaitForSetUp(DWORD pid) {
    tClient* record = nullptr;
    WaitFor([&] {
      record = FindClient(pid);
      return record && record->pData && record->pData->bClientInitialized == 1;
    });
    return record && record->pData && record->pData->bClientInitialized == 1 ? record : nullptr;
  }
  void StartHost(HostProcess& host) {
    host.SetProductDir(dir_.Path());
    ASSERT_TRUE(host.Start(L"client"));
  }
  TempDir dir_;
};

TEST_F(ClientLifecycle, AKilledClientIsCleanedUpByItsWatchdogAndTheLastOneEndsTheMainProcess) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {{QD_SET_MOUSE_RESOLUTION, UMD_XRPP}});
  tDevice* other = AddDevice(QD_DEVICETYPE_MOUSE, {{QD_SET_MOUSE_RESOLUTION, UMD_MOUFILT}});
  HostProcess host;
  StartHost(host);
  if (HasFatalFailure()) return;

  tClient* record = WaitForSetUp(host.Pid());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->bNewClient, 0);
  EXPECT_TRUE(IsValidHandle(record->hWatchdogThread));
  EXPECT_TRUE(IsValidHandle(record->hClientProcess));
  EXPECT_TRUE(IsValidHandle(record->hNotificationPipe));
  EXPECT_TRUE(IsValidHandle(record->hMapFileMain));
  for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i) {
    EXPECT_TRUE(IsValidHandle(record->pData->hRequestPipeReadMain[i])) << i;
    EXPECT_TRUE(IsValidHandle(record->pData->hReplyPipeWriteMain[i])) << i;
  }
  EXPECT_TRUE(IsValidHandle(record->pData->hSlotMutexMain));
  EXPECT_EQ(ClientCount(), 2u);
  EXPECT_FALSE(WaitForClose(0));

  // The client was the first to change the resolution of one mouse.
  const QD_POSITION clientPos = record->ThisPos;
  mouse->ClientChangedDeviceSetting[0] = clientPos;
  other->ClientChangedDeviceSetting[0] = ownPos_;
  script_.copyUlongs = 4;

  KillProcessById(host.Pid());
  ASSERT_TRUE(WaitFor([&] { return MainClientAtPosition(clientPos) == nullptr; }));
  EXPECT_EQ(ClientCount(), 1u);
  EXPECT_TRUE(WaitForClose(kWaitMs));
  EXPECT_EQ(g_pMainShare->lMainProcessState, QD_MAINPROC_STOPPING);

  // Its setting was restored, the other client's was not touched.
  EXPECT_EQ(mouse->ClientChangedDeviceSetting[0], QD_INVALID_POS);
  EXPECT_EQ(other->ClientChangedDeviceSetting[0], ownPos_);
  ASSERT_EQ(script_.calls.size(), 1u);
  EXPECT_EQ(script_.calls[0].umd, static_cast<ULONG>(UMD_XRPP));
  EXPECT_EQ(script_.calls[0].function, QD_SET_MOUSE_RESOLUTION);
  EXPECT_EQ(script_.calls[0].duid, mouse->DUID);
  const ULONG restore[4] = {16, 0, 0, 0};
  EXPECT_EQ(memcmp(script_.calls[0].head, restore, sizeof restore), 0);
}

TEST_F(ClientLifecycle, AClientThatUnloadsIsRemovedAndFlag0x1KeepsTheMainProcessRunning) {
  for (ULONG flags : {0ul, static_cast<unsigned long>(ZEPH_FLAG_KEEP_RUNNING)}) {
    SCOPED_TRACE(flags);
    g_pGbl->ulFlags = flags;
    HostProcess host;
    StartHost(host);
    if (HasFatalFailure()) return;
    tClient* record = WaitForSetUp(host.Pid());
    ASSERT_NE(record, nullptr);
    const QD_POSITION clientPos = record->ThisPos;

    EXPECT_EQ(host.Quit(), std::optional<DWORD>(0));
    ASSERT_TRUE(WaitFor([&] { return MainClientAtPosition(clientPos) == nullptr; }));
    EXPECT_EQ(ClientCount(), 1u);
    if (flags & ZEPH_FLAG_KEEP_RUNNING) {
      EXPECT_FALSE(WaitForClose(1500));
      EXPECT_EQ(g_pMainShare->lMainProcessState, QD_MAINPROC_RUNNING);
    } else {
      EXPECT_TRUE(WaitForClose(kWaitMs));
      EXPECT_EQ(g_pMainShare->lMainProcessState, QD_MAINPROC_STOPPING);
      g_pMainShare->lMainProcessState = QD_MAINPROC_RUNNING;
    }
  }
}

// A client that unloads ends its process right after: its watchdog may see
// the process end while the client manager stops it. Neither waits for the
// other under the client list, and no watchdog is terminated.
TEST_F(ClientLifecycle, NormalUnloadsEndTheirWatchdogsWithoutHoldingTheClientList) {
  g_pGbl->ulFlags = ZEPH_FLAG_KEEP_RUNNING;
  zephtest::LogWatch log;
  std::atomic<bool> stop{false};
  std::atomic<DWORD> longestWait{0};
  std::thread prober([&] {
    while (!stop) {
      const DWORD start = GetTickCount();
      if (CriticalRegionEnter(g_pGbl->hClientListMutex, nullptr)) CriticalRegionLeave(g_pGbl->hClientListMutex);
      const DWORD waited = GetTickCount() - start;
      if (waited > longestWait) longestWait = waited;
      Sleep(2);
    }
  });
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    HostProcess host;
    StartHost(host);
    if (HasFatalFailure()) break;
    tClient* record = WaitForSetUp(host.Pid());
    ASSERT_NE(record, nullptr);
    const QD_POSITION clientPos = record->ThisPos;
    EXPECT_EQ(host.Quit(), std::optional<DWORD>(0));
    ASSERT_TRUE(WaitFor([&] { return MainClientAtPosition(clientPos) == nullptr; }));
  }
  stop = true;
  prober.join();
  EXPECT_EQ(ClientCount(), 1u);
  EXPECT_FALSE(log.Has("TERMINATING WatchDog thread")) << log.Tail();
  EXPECT_FALSE(log.Has("called TerminateThread"));
  // A watchdog waited for under the list held it for the whole stop wait.
  EXPECT_LT(longestWait.load(), QD_WATCHDOG_STOP_WAIT_MS / 2);
}

// Records that nothing watches, as a client leaves them when it is killed
// while it joins: after the record is in the list and before its new-client
// flag is set. A joining client wakes the client manager before it makes
// its record, and the client manager, which waits without a time-out,
// then waits for the process of a record it found unwatched as well.
TEST_F(ClientLifecycle, RecordsOfClientsThatDiedWhileJoiningAreRemoved) {
  auto wakeClientManager = [] {
    HANDLE hEvent = CreateEventA(g_pGbl->pSecurityAttributes, FALSE, FALSE, QD_CLIENT_MANAGER_EVENT_NAME);
    ASSERT_NE(hEvent, nullptr);
    SetEvent(hEvent);
    CloseHandle(hEvent);
  };
  auto insert = [&](DWORD pid) {
    EXPECT_TRUE(CriticalRegionEnter(g_pGbl->hClientListMutex, nullptr));
    wakeClientManager();
    const QD_POSITION pos = ListCreate(g_pMainShare, &g_pMainShare->clientList);
    auto* record = static_cast<tClient*>(ListGetAt(g_pMainShare, &g_pMainShare->clientList, pos));
    EXPECT_NE(record, nullptr);
    if (record) {
      ZeroMemory(record, sizeof *record);
      if (pid) {
        record->dwProcessId = pid;
        record->ThisPos = pos;
        record->hMapFileClient = reinterpret_cast<HANDLE>(0x124);
      }
    }
    CriticalRegionLeave(g_pGbl->hClientListMutex);
    return pos;
  };
  const std::wstring idle = TestDir() + L"zephidle.exe";
  ChildProcess ended;
  ASSERT_TRUE(ended.Start(idle, L"\"" + idle + L"\""));
  const DWORD endedPid = ended.Pid();
  ended.Kill();
  ChildProcess live;
  ASSERT_TRUE(live.Start(idle, L"\"" + idle + L"\""));

  // The live records first: each insert wakes the client manager, and a
  // sweep that left only the main process's own record would end it.
  const QD_POSITION running = insert(live.Pid());
  const QD_POSITION reused = insert(live.Pid());
  const QD_POSITION blank = insert(0);        // killed before the record was filled
  const QD_POSITION dead = insert(endedPid);  // killed before the new-client flag was set
  ASSERT_TRUE(WaitFor([&] { return !MainClientAtPosition(blank) && !MainClientAtPosition(dead); }));
  EXPECT_NE(MainClientAtPosition(running), nullptr);
  EXPECT_NE(MainClientAtPosition(reused), nullptr);
  EXPECT_EQ(ClientCount(), 3u);

  // The identifier now names a process that started after the record was
  // first seen (by the sweep that has ended once the region is free).
  ASSERT_TRUE(CriticalRegionEnter(g_pGbl->hClientListMutex, nullptr));
  CriticalRegionLeave(g_pGbl->hClientListMutex);
  Sleep(50);
  ChildProcess later;
  ASSERT_TRUE(later.Start(idle, L"\"" + idle + L"\""));
  ASSERT_TRUE(CriticalRegionEnter(g_pGbl->hClientListMutex, nullptr));
  MainClientAtPosition(reused)->dwProcessId = later.Pid();
  CriticalRegionLeave(g_pGbl->hClientListMutex);
  wakeClientManager();
  ASSERT_TRUE(WaitFor([&] { return !MainClientAtPosition(reused); }));
  EXPECT_NE(MainClientAtPosition(running), nullptr);
  EXPECT_FALSE(WaitForClose(0));

  live.Kill();
  ASSERT_TRUE(WaitFor([&] { return !MainClientAtPosition(running); }));
  EXPECT_EQ(ClientCount(), 1u);
  EXPECT_TRUE(WaitForClose(kWaitMs));
}

}  // namespace

// ---------------------------------------------------------------------------
// Framed writes as a client stages them: the main process checks the block
// and puts in the client's position and events itself.

namespace {

// A staged framed-write block: the record, the internal header, the data.
std::vector<BYTE> HotBlock(ULONGLONG dataSize, ULONGLONG offset, size_t blockSize, ULONG flags = 0,
                           ULONG recordSize = 48) {
  std::vector<BYTE> block(blockSize);
  tHotWriteRecord record = {};
  record.ulSize = recordSize;
  record.ulFlags = flags;
  record.ullDataSize = dataSize;
  record.Data = offset;
  record.ulTimeOut = 1000;
  record.pCRP = 0x1234;
  memcpy(block.data(), &record, std::min(sizeof record, blockSize));
  for (size_t i = HOT_DATA_OFFSET; i < blockSize; ++i) block[i] = static_cast<BYTE>(i);
  return block;
}

// The handles in this process of one event object.
ULONG HandleCountOf(HANDLE h) {
  struct {
    ULONG Attributes, GrantedAccess, HandleCount, PointerCount, Reserved[10];
  } info = {};
  using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const auto query = BindByName<Query>(GetModuleHandleA("ntdll.dll"), "NtQueryObject");
  return query && query(h, 0, &info, sizeof info, nullptr) == 0 ? info.HandleCount : 0;
}

}  // namespace

TEST_F(RequestPath, AFramedWriteBlockIsRefusedUnlessItIsExactlyAsTheStagingMakesIt) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {{QD_HOT_WRITE, UMD_XRPP}});
  ASSERT_NE(mouse, nullptr);
  struct Case {
    const char* what;
    std::vector<BYTE> block;
    QD_STATUS expected;
  } cases[] = {
      {"10 bytes behind record and header", HotBlock(10, 128, 138), QD_SUCCESS},
      {"the client's pointer", HotBlock(10, 0x7FF612340000ull, 138), QD_INVALID_PARAMETER},
      {"data in the header", HotBlock(10, 48, 138), QD_INVALID_PARAMETER},
      {"more data than the block", HotBlock(100, 128, 138), QD_INVALID_PARAMETER},
      {"a data size that wraps", HotBlock(~0ull - 117, 128, 138), QD_INVALID_PARAMETER},
      {"bytes beyond the data", HotBlock(10, 128, 140), QD_INVALID_PARAMETER},
      {"no data", HotBlock(0, 128, 128), QD_INVALID_PARAMETER},
      {"the record alone", HotBlock(10, 128, 48), QD_INVALID_PARAMETER},
      {"another record size", HotBlock(10, 128, 138, 0, 40), QD_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script_.Clear();
    const tIoFct entry = client_.Entry(mouse->DUID, QD_HOT_WRITE, static_cast<ULONG>(c.block.size()), 1);
    const Answer answer = client_.Call(entry, InProcessClient::Block(entry, c.block));
    ASSERT_TRUE(answer.received);
    EXPECT_EQ(answer.header.Status, c.expected);
    EXPECT_EQ(script_.calls.size(), c.expected == QD_SUCCESS ? 1u : 0u) << "the module saw it";
  }
}

TEST_F(RequestPath, AFramedWriteCarriesTheClientsOwnEventsAndPositionWhateverTheClientWrote) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {{QD_HOT_WRITE, UMD_XRPP}});
  ASSERT_NE(mouse, nullptr);
  // The client's four events, and an event of this (the main) process whose
  // handle value the client forges into the duplicates.
  HANDLE events[HOT_OUTCOME_COUNT];
  for (HANDLE& h : events) h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE victim = CreateEventA(nullptr, TRUE, FALSE, nullptr);

  for (QD_STATUS answer : {QD_SUCCESS, QD_DEVICE_NOT_CAPABLE}) {
    SCOPED_TRACE(answer);
    script_.Clear();
    std::vector<BYTE> block = HotBlock(10, 128, 138, HOT_BLOCK_UNTIL_COMPLETE);
    tHotInternalHeader* header = HotHeaderOf(block.data());
    header->ClientPos = ownPos_;
    for (ULONG i = 0; i < HOT_OUTCOME_COUNT; ++i) {
      header->hBlockUntilComplete[i] = reinterpret_cast<ULONG_PTR>(events[i]);
      header->hDupBlockUntilComplete[i] = reinterpret_cast<ULONG_PTR>(victim);
    }
    tHotInternalHeader seen = {};
    ULONG countsDuring[HOT_OUTCOME_COUNT] = {};
    script_.intercept = [&](ULONG, void* pData) {
      seen = *HotHeaderOf(pData);
      for (ULONG i = 0; i < HOT_OUTCOME_COUNT; ++i) countsDuring[i] = HandleCountOf(events[i]);
      if (answer == QD_SUCCESS) {
        // As the module's writer ends the transfer: signals, closes all four.
        SetEvent(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(seen.hDupBlockUntilComplete[HOT_OUTCOME_SUCCESS])));
        for (ULONGLONG h : seen.hDupBlockUntilComplete) CloseHandle(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(h)));
      }
      return answer;
    };
    const tIoFct entry = client_.Entry(mouse->DUID, QD_HOT_WRITE, static_cast<ULONG>(block.size()), 2);
    const Answer reply = client_.Call(entry, InProcessClient::Block(entry, block));
    ASSERT_TRUE(reply.received);
    EXPECT_EQ(reply.header.Status, answer);
    EXPECT_EQ(seen.ClientPos, client_.Pos()) << "the slot's client, not the one written";
    for (ULONG i = 0; i < HOT_OUTCOME_COUNT; ++i) {
      EXPECT_NE(seen.hDupBlockUntilComplete[i], 0u) << i;
      EXPECT_NE(seen.hDupBlockUntilComplete[i], reinterpret_cast<ULONG_PTR>(victim)) << i;
      EXPECT_EQ(countsDuring[i], 2u) << "the client's event, duplicated";
      EXPECT_EQ(HandleCountOf(events[i]), 1u) << "the duplicate was closed";
    }
    EXPECT_EQ(WaitForSingleObject(victim, 0), WAIT_TIMEOUT) << "the forged handle was never signalled";
    EXPECT_EQ(WaitForSingleObject(events[HOT_OUTCOME_SUCCESS], 0), answer == QD_SUCCESS ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
  }

  // A handle value that is no handle of the client's is refused before the
  // module.
  script_.Clear();
  std::vector<BYTE> block = HotBlock(10, 128, 138, HOT_BLOCK_UNTIL_COMPLETE);
  for (ULONGLONG& h : HotHeaderOf(block.data())->hBlockUntilComplete) h = 0x7FFC;
  const tIoFct entry = client_.Entry(mouse->DUID, QD_HOT_WRITE, static_cast<ULONG>(block.size()), 3);
  const Answer reply = client_.Call(entry, InProcessClient::Block(entry, block));
  ASSERT_TRUE(reply.received);
  EXPECT_EQ(reply.header.Status, QD_INVALID_PARAMETER);
  EXPECT_TRUE(script_.calls.empty());
  for (HANDLE h : events) CloseHandle(h);
  CloseHandle(victim);
}
