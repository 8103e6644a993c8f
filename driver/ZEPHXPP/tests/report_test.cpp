// Reports from ZEPHSIM devices through the reader, the report processing and
// the queue thread; the connection state and its power-down timer; the
// searches; the reader's end on unplug; and a storm of malformed reports.
#include "XppTestHost.h"

#include <random>

#include "TraceLog.h"
#include "XppDevices.h"
#include "XppReader.h"

using namespace xpptest;
using zephsim::HexOf;

namespace {

::testing::Environment* const g_trace = ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("xpprpt"));

tHWEvent* const kReadComplete = reinterpret_cast<tHWEvent*>(0x1110);
tHWEvent* const kStatus = reinterpret_cast<tHWEvent*>(0x2220);

using zephtest::Occurrences;

std::vector<Dispatch> DispatchesOf(FakeDevMgr& mgr, tHWEvent* pEvent) {
  std::vector<Dispatch> out;
  for (const Dispatch& d : mgr.Dispatches())
    if (d.pEvent == pEvent) out.push_back(d);
  return out;
}

// The status dispatches of one device, and their parameters for a message.
std::vector<Dispatch> StatusOf(FakeDevMgr& mgr, const tDevice* pDevice) {
  std::vector<Dispatch> out;
  for (const Dispatch& d : DispatchesOf(mgr, kStatus))
    if (d.duid == pDevice->DUID) out.push_back(d);
  return out;
}
std::string ParamsOf(const std::vector<Dispatch>& dispatches) {
  std::string text = "status parameters:";
  char one[24];
  for (const Dispatch& d : dispatches) {
    snprintf(one, sizeof one, " 0x%llX", static_cast<unsigned long long>(d.param));
    text += one;
  }
  return text;
}
bool HasParam(const std::vector<Dispatch>& dispatches, ULONGLONG param) {
  for (const Dispatch& d : dispatches)
    if (d.param == param) return true;
  return false;
}
// A protocol 1.0 device's reconfiguration, a work item of its own thread,
// tells that the device is back when it is done.
constexpr ULONGLONG kStatusBack = 3;

ULONG QueuedCount() {
  WaitForSingleObject(g_pXPPMain->hFifoMutex, INFINITE);
  const tFifo& f = g_pXPPMain->Fifo;
  const ULONG n = (f.ulIn + f.ulMaxElements - f.ulOut) % f.ulMaxElements;
  ReleaseMutex(g_pXPPMain->hFifoMutex);
  return n;
}

class Reports : public XppHost {
 protected:
  void WithLock(tDevice* pDevice, const std::function<void()>& job) {
    AcquireRemoveLock(UMD_XRPP, 1, pDevice);
    job();
    ReleaseRemoveLock(UMD_XRPP, 1, pDevice);
  }
  tDevice* Mouse(const Timings& t = Timings()) {
    return MakeDevice(QD_DEVICETYPE_MOUSE, Plug("mouse10.sim", "mouse10"), 0, true, t);
  }
  tDevice* Receiver(const Timings& t = Timings()) {
    return MakeDevice(QD_DEVICETYPE_RECEIVER, Plug("receiver.sim", "receiver"), 0xFF, true, t);
  }
};

TEST_F(Reports, AnInputReportReachesTheProcessorOnTheQueueThreadAndTheRawReadEvent) {
  tDevice* d = Mouse();
  XppInfo(d)->pReadComplete = kReadComplete;

  // On the long collection: the world pads it to the input length, 20.
  World().Do("send mouse10 11 00 07 01 02 03 04 05");
  Bytes report = {kLongId, 0x00, 0x07, 0x01, 0x02, 0x03, 0x04, 0x05};
  report.resize(20);
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Calls().size() == 1; }));
  const Processed p = Processor::Get().Calls()[0];
  EXPECT_EQ(p.duid, d->DUID);
  EXPECT_EQ(p.report, report);
  EXPECT_EQ(p.ulParam, 20u) << "the report's length";
  EXPECT_EQ(p.pColInfo, XppInfo(d)->pCol[XPP_COL_LONG]);
  EXPECT_EQ(p.threadId, GetThreadId(g_pXPPMain->hFifoThread)) << "processors run on the queue thread";

  const auto reads = DispatchesOf(*mgr_, kReadComplete);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].duid, d->DUID);
  EXPECT_EQ(reads[0].param, 1u);
  EXPECT_EQ(reads[0].extra, report) << "the raw read with its length";
  EXPECT_EQ(XppInfo(d)->lTraficInfo, 1);
}

TEST_F(Reports, AReportOnAReceiversCollectionIsQueuedForTheReceiverAndEachChild) {
  tDevice* receiver = Receiver();
  tDevice* mouse = MakeChild(receiver, QD_DEVICETYPE_MOUSE, 1);
  tDevice* keyboard = MakeChild(receiver, QD_DEVICETYPE_KEYBOARD, 2);

  // The keyboard paired at slot 2 announces itself through the receiver.
  ASSERT_TRUE(World().Load("keyboard-wireless.sim"));
  World().Do("pair receiver 2 keyboard-wireless");
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Calls().size() >= 3; }))
      << Processor::Get().Seen(receiver);
  std::vector<QD_DUID> duids;
  for (const Processed& p : Processor::Get().Calls()) {
    duids.push_back(p.duid);
    EXPECT_EQ(HexOf(p.report), "10024104011120") << "its connection notification";
    EXPECT_EQ(p.pColInfo, XppInfo(receiver)->pCol[XPP_COL_SHORT]) << "the collection it was read on";
  }
  EXPECT_EQ(duids, (std::vector<QD_DUID>{receiver->DUID, mouse->DUID, keyboard->DUID}));
}

TEST_F(Reports, AChildsRequestIsAnsweredThroughItsReceiversCollection) {
  tDevice* receiver = Receiver();
  tDevice* child = MakeChild(receiver, QD_DEVICETYPE_KEYBOARD, 3);
  ASSERT_TRUE(World().Load("keyboard-wireless.sim"));
  World().Do("pair receiver 3 keyboard-wireless");
  World().Do("set keyboard-wireless 0x07 616263");
  // Its connection notification first, for the receiver and the child.
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Calls().size() == 2; }));
  Processor::Get().Clear();
  XppInfo(child)->lTraficInfo = 0;

  Bytes report = ShortReport(3, 0x81, 0x07);
  EXPECT_EQ(Send(child, &report, 1000, 2, 0, receiver), QD_SUCCESS);
  EXPECT_EQ(HexOf(report), "10038107616263");
  const auto writes = Writes("keyboard-wireless");
  ASSERT_EQ(writes.size(), 1u) << "the world routed it to the child";
  EXPECT_EQ(writes[0].hex, "10038107000000");
  EXPECT_EQ(XppInfo(receiver)->Requester, QD_INVALID_DUID_VALUE);
  EXPECT_EQ(XppInfo(child)->dwResponseSize, 7u);
  EXPECT_EQ(XppInfo(child)->lTraficInfo, 1) << "the answer counts for the child";
  EXPECT_TRUE(Processor::Get().Calls().empty());
}

// The world's burst: reports <id> <index> 7E <32-bit number>, numbered from 0.
TEST_F(Reports, ABurstWhileTheQueueThreadIsHeldWakesItOnceAndIsDrainedInOrder) {
  MakeDevice(QD_DEVICETYPE_KEYBOARD, Plug("keyboard10.sim", "keyboard10"), 0);
  zephtest::LogWatch log;
  Processor::Get().Hold();
  World().Do("burst keyboard10 1");
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Waiting(); }));
  World().Do("burst keyboard10 20");
  ASSERT_TRUE(zephtest::WaitFor([] { return QueuedCount() == 20; }));
  EXPECT_EQ(Occurrences(log.Tail(), "Spontaneous FIFO now contains 1 element(s)."), 2u)
      << "the queue went from empty to one twice: the first report and the burst";
  Processor::Get().Release();
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Calls().size() == 21; }));
  const auto calls = Processor::Get().Calls();
  for (BYTE i = 0; i <= 20; ++i) {
    EXPECT_EQ(calls[i].report[2], 0x7E);
    EXPECT_EQ(calls[i].report[3], i) << "in order";
  }
}

TEST_F(Reports, AReportThatFindsTheQueueFullIsLostWithAnError) {
  Mouse();
  zephtest::LogWatch log;
  Processor::Get().Hold();
  World().Do("burst mouse10 1");
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Waiting(); }));
  constexpr ULONG kHeld = XPP_FIFO_ELEMENTS - 1;  // one slot stays free
  World().Do("burst mouse10 " + std::to_string(kHeld + 7));
  ASSERT_TRUE(zephtest::WaitFor([&] { return Occurrences(log.Tail(), "lost.") == 7; })) << log.Tail();
  Processor::Get().Release();
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Calls().size() == kHeld + 1; }));
  const auto calls = Processor::Get().Calls();
  const auto& last = calls.back().report;
  EXPECT_EQ(last[3] | last[4] << 8, static_cast<int>(kHeld)) << "the first ones of the burst were kept";
}

TEST_F(Reports, ALinkKeyIsLeftOutOfTheReadersDump) {
  MakeDevice(QD_DEVICETYPE_KEYBOARD, Plug("keyboard10.sim", "keyboard10"), 0);
  zephtest::LogWatch log;
  World().Do("send keyboard10 11 00 47 04 a1 b2 c3 d4");
  World().Do("send keyboard10 11 00 08 04 a1 b2 c3 d4");
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Calls().size() == 2; }));
  EXPECT_EQ(Processor::Get().Calls()[0].report.size(), 20u) << "the processor gets the whole report";
  EXPECT_EQ(HexOf(Processor::Get().Calls()[0].report).substr(0, 16), "11004704a1b2c3d4");
  const std::string tail = log.Tail();
  EXPECT_EQ(Occurrences(tail, "xrpp read data size   4 is  11 00 47 04"), 1u) << tail;
  EXPECT_EQ(Occurrences(tail, "a1 b2 c3 d4"), 1u) << "only the other report's bytes are dumped\n" << tail;
}

// ---------------------------------------------------------------------------
// Connection state.

TEST_F(Reports, TwoDisconnectsStartOneTimerWhoseExpiryPowersTheDeviceDown) {
  Timings t;
  t.powerOffTimeout = 80;
  tDevice* d = Mouse(t);
  XppInfo(d)->pStatusEvent = kStatus;
  zephtest::LogWatch log;
  WithLock(d, [&] {
    XPPSetDisconnectedState(d);
    XPPSetDisconnectedState(d);
  });
  EXPECT_EQ(XppInfo(d)->lTraficInfo, 0);
  EXPECT_EQ(WaitForSingleObject(XppInfo(d)->hDisconnectEvent, 0), WAIT_OBJECT_0);
  // The state changes before its status goes out: the status is waited for.
  ASSERT_TRUE(zephtest::WaitFor([&] { return !StatusOf(*mgr_, d).empty(); }));
  EXPECT_EQ(XppInfo(d)->lState, XPP_STATE_POWERED_DOWN);
  const auto status = StatusOf(*mgr_, d);
  ASSERT_EQ(status.size(), 1u) << ParamsOf(status);
  EXPECT_EQ(status[0].param, 0x50006u);
  EXPECT_EQ(status[0].threadId, WindowThreadId()) << "the timer runs on the module window's thread";
  EXPECT_EQ(Occurrences(log.Tail(), "Powerdown timer is Started"), 1u);
  EXPECT_FALSE(XppInfo(d)->bPowerDownTimerStarted);

  // Back from powered down: the in-use status at once, and the "back" of
  // the reconfiguration it requested when that is done, in either order.
  WithLock(d, [&] { EXPECT_TRUE(XPPSetConnectedState(d)); });
  EXPECT_EQ(WaitForSingleObject(XppInfo(d)->hDisconnectEvent, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(HasParam(StatusOf(*mgr_, d), 0x10006u)) << ParamsOf(StatusOf(*mgr_, d));
  ASSERT_TRUE(zephtest::WaitFor([&] { return HasParam(StatusOf(*mgr_, d), kStatusBack); }))
      << ParamsOf(StatusOf(*mgr_, d));
  const auto after = StatusOf(*mgr_, d);
  ASSERT_EQ(after.size(), 3u) << ParamsOf(after);
  EXPECT_EQ(after[0].param, 0x50006u) << ParamsOf(after);
  EXPECT_TRUE(HasParam({after[1], after[2]}, 0x10006u)) << ParamsOf(after);
  EXPECT_TRUE(HasParam({after[1], after[2]}, kStatusBack)) << ParamsOf(after);
  WithLock(d, [&] { EXPECT_FALSE(XPPSetConnectedState(d)) << "already connected"; });
}

TEST_F(Reports, AReconnectionBeforeTheTimerSendsNoPowerDownAndKillsIt) {
  Timings t;
  t.powerOffTimeout = 4000;  // the reconnection comes well before it, also on a loaded machine
  tDevice* d = Mouse(t);
  XppInfo(d)->pStatusEvent = kStatus;
  // A witness on the same window thread whose timer is started after the
  // mouse's with a longer period: its power-down comes after the mouse's
  // timer would have ticked.
  Timings later = t;
  later.powerOffTimeout = t.powerOffTimeout + 500;
  tDevice* witness = MakeDevice(QD_DEVICETYPE_KEYBOARD, Plug("keyboard10.sim", "keyboard10"), 0, true, later);
  XppInfo(witness)->pStatusEvent = kStatus;

  zephtest::LogWatch log;
  WithLock(d, [&] { XPPSetDisconnectedState(d); });
  EXPECT_TRUE(XppInfo(d)->bPowerDownTimerStarted);
  WithLock(d, [&] { EXPECT_TRUE(XPPSetConnectedState(d)); });
  EXPECT_FALSE(XppInfo(d)->bPowerDownTimerStarted);
  WithLock(witness, [&] { XPPSetDisconnectedState(witness); });

  ASSERT_TRUE(zephtest::WaitFor([&] { return HasParam(StatusOf(*mgr_, witness), 0x50006u); }))
      << ParamsOf(StatusOf(*mgr_, witness));
  ASSERT_TRUE(zephtest::WaitFor([&] { return HasParam(StatusOf(*mgr_, d), kStatusBack); }))
      << ParamsOf(StatusOf(*mgr_, d));
  // Past the period the device is still connected: the only status sent is
  // the reconfiguration's "back", never a power-down.
  EXPECT_EQ(XppInfo(d)->lState, XPP_STATE_CONNECTED);
  const auto sent = StatusOf(*mgr_, d);
  ASSERT_EQ(sent.size(), 1u) << ParamsOf(sent);
  EXPECT_EQ(sent[0].param, kStatusBack);
  auto ticks = [&](const tDevice* pDevice) {
    char tick[64];
    snprintf(tick, sizeof tick, "Msg:0x%X - wParam:0x%llX ", WM_TIMER, static_cast<unsigned long long>(pDevice->DUID));
    return Occurrences(log.Tail(), tick);
  };
  EXPECT_GE(ticks(witness), 1u) << log.Tail();
  EXPECT_EQ(ticks(d), 0u) << "the mouse's timer was killed before it ticked";
}

// The window thread is held after the timer changed the state to powered
// down and before its status is out; meanwhile a reconnection on another
// thread: its in-use status must come after the power-down, or clients are
// left with a powered-down device that is in use.
TEST_F(Reports, AReconnectionWhileThePowerDownIsOnItsWaySendsInUseAfterIt) {
  Timings t;
  t.powerOffTimeout = 50;
  tDevice* d = Mouse(t);
  XppInfo(d)->pStatusEvent = kStatus;
  struct Gate {
    HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    FakeDevMgr* mgr;
    ~Gate() {
      mgr->OnDispatch(nullptr);
      SetEvent(release);
      CloseHandle(entered);
      CloseHandle(release);
    }
  } gate{.mgr = mgr_.get()};
  mgr_->OnDispatch([entered = gate.entered, release = gate.release](const Dispatch& x) {
    if (x.pEvent != kStatus || x.param != 0x50006u) return;
    SetEvent(entered);
    WaitForSingleObject(release, zephtest::kLongWaitMs);
  });
  zephtest::LogWatch log;
  WithLock(d, [&] { XPPSetDisconnectedState(d); });
  ASSERT_EQ(WaitForSingleObject(gate.entered, zephtest::kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(XppInfo(d)->lState, XPP_STATE_POWERED_DOWN);

  std::thread reconnect([&] { WithLock(d, [&] { EXPECT_TRUE(XPPSetConnectedState(d)); }); });
  // The reconfiguration request is the reconnection's last step before its
  // status: once it is in the log, an unordered in-use would be out too.
  EXPECT_TRUE(zephtest::WaitFor([&] { return log.Has("XPPReconfigureDevice - Exit"); }));
  SetEvent(gate.release);
  reconnect.join();
  ASSERT_TRUE(zephtest::WaitFor([&] { return HasParam(StatusOf(*mgr_, d), kStatusBack); }))
      << ParamsOf(StatusOf(*mgr_, d));
  EXPECT_EQ(XppInfo(d)->lState, XPP_STATE_CONNECTED);
  std::vector<ULONGLONG> power;  // the power states, in order
  for (const Dispatch& x : StatusOf(*mgr_, d))
    if (x.param != kStatusBack) power.push_back(x.param);
  EXPECT_EQ(power, (std::vector<ULONGLONG>{0x50006u, 0x10006u})) << ParamsOf(StatusOf(*mgr_, d));
}

TEST_F(Reports, AnHciDeviceIsReconnectedByItsFirstReportAndOthersAreNot) {
  Timings hci;
  hci.mode = XPP_MODE_HCI;
  hci.powerOffTimeout = 60000;
  Timings usb = hci;
  usb.mode = XPP_MODE_EMBEDDED;
  tDevice* h = MakeDevice(QD_DEVICETYPE_KEYBOARD, Plug("keyboard10.sim", "keyboard10"), 0, true, hci);
  tDevice* u = MakeDevice(QD_DEVICETYPE_MOUSE, Plug("mouse10.sim", "mouse10"), 0, true, usb);
  for (tDevice* d : {h, u}) WithLock(d, [&] { XPPSetDisconnectedState(d); });

  World().Do("button keyboard10 1");
  World().Do("button mouse10 2");
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Calls().size() == 2; }));
  EXPECT_EQ(XppInfo(h)->lState, XPP_STATE_CONNECTED);
  EXPECT_EQ(XppInfo(u)->lState, XPP_STATE_DISCONNECTED);
  EXPECT_FALSE(XppInfo(h)->bPowerDownTimerStarted);
}

TEST_F(Reports, TheFourSearchesFindTheirDeviceLocked) {
  tDevice* receiver = Receiver();
  tDevice* mouse = Mouse();
  tDevice* first = MakeChild(receiver, QD_DEVICETYPE_MOUSE, 1);
  tDevice* second = MakeChild(receiver, QD_DEVICETYPE_KEYBOARD, 2);
  tDevice* twin = MakeChild(receiver, QD_DEVICETYPE_KEYBOARD, 2);
  snprintf(mouse->sPersitentName, sizeof mouse->sPersitentName, "Desk_mouse");
  snprintf(second->sPersitentName, sizeof second->sPersitentName, "Desk_keyboard");

  auto check = [&](tDevice* found, tDevice* expected) {
    EXPECT_EQ(found, expected);
    if (found) {
      EXPECT_TRUE(IsRemoveLockOwned(UMD_XRPP, found));
      ReleaseRemoveLock(UMD_XRPP, 77, found);
    }
  };
  check(XPPFindChildDeviceWithIndex(receiver->DUID, 1, 77), first);
  // The low 8 bits of the index; of two with one index, the first in list order.
  check(XPPFindChildDeviceWithIndex(receiver->DUID, 0x102, 77), second);
  check(XPPFindChildDeviceWithIndex(receiver->DUID, 9, 77), nullptr);
  check(XPPFindChildDeviceWithIndex(mouse->DUID, 1, 77), nullptr);
  check(XPPFindDeviceFromPersistentName("Desk_keyboard", 77), second);
  check(XPPFindDeviceFromPersistentName("desk_keyboard", 77), nullptr);
  check(XPPFindDeviceFromNode(XppInfo(mouse)->pCol[0]->diDeviceNode, 77), mouse);
  // Not its children, which share its collections.
  check(XPPFindDeviceFromNode(XppInfo(receiver)->pCol[0]->diDeviceNode, 77), receiver);
  check(XPPFindDeviceFromNode(0, 77), nullptr);
  check(XPPFindDeviceFromHandle(XppInfo(receiver)->pCol[0]->hHandle, 77), receiver);
  check(XPPFindDeviceFromHandle(INVALID_HANDLE_VALUE, 77), nullptr);
  check(XPPFindDeviceFromHandle(reinterpret_cast<HANDLE>(0x7FF0), 77), nullptr);
  (void)twin;
}

// ---------------------------------------------------------------------------
// The reader.

TEST_F(Reports, AnUnplugEndsThePendingReadsAndTheReaderWhichSetsTheStopEvent) {
  tDevice* d = Mouse();
  XPPDEVINFO* p = XppInfo(d);
  for (ULONG slot : {XPP_COL_SHORT, XPP_COL_LONG})
    EXPECT_EQ(p->pCol[slot]->dwLastError, static_cast<DWORD>(ERROR_IO_PENDING));
  EXPECT_EQ(WaitForSingleObject(p->hStopDeviceEvent, 0), WAIT_TIMEOUT);
  // Unnoticed by the device's handles: a removal by handle would stop the
  // reader too, and on a loaded machine it can come before the reads end.
  HANDLE reader = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), p->hReadThread, GetCurrentProcess(), &reader, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  ASSERT_TRUE(World().Do("unplug mouse10 unnoticed").ok);
  EXPECT_EQ(WaitForSingleObject(reader, zephtest::kLongWaitMs), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeThread(reader, &code);
  CloseHandle(reader);
  EXPECT_EQ(code, 0u) << "it ended by itself";
  // The first read to end with 1167 ends the reader; the other's was
  // cancelled or had ended the same way.
  const DWORD errors[] = {p->pCol[XPP_COL_SHORT]->dwLastError, p->pCol[XPP_COL_LONG]->dwLastError};
  EXPECT_TRUE(errors[0] == ERROR_DEVICE_NOT_CONNECTED || errors[1] == ERROR_DEVICE_NOT_CONNECTED)
      << errors[0] << " " << errors[1];
  EXPECT_EQ(WaitForSingleObject(p->hStopDeviceEvent, 0), WAIT_OBJECT_0);
}

TEST_F(Reports, AReaderLeftWithNoReadToWaitForEndsAndAWaitingRequestWithIt) {
  tDevice* d = Mouse();
  XPPDEVINFO* p = XppInfo(d);
  World().Do("fault mouse10 1 silence");
  QD_STATUS status = QD_SUCCESS;
  std::thread caller([&] {
    Bytes report = ShortReport(0x00, 0x81, 0x07);
    status = Send(d, &report, 60000);
  });
  ASSERT_TRUE(zephtest::WaitFor([&] { return World().Writes("mouse10").size() == 1; }));
  // Both collections' reads end with an error that is neither an unplug nor
  // a refusal: nothing is left for the reader to wait for.
  for (ULONG slot : {XPP_COL_SHORT, XPP_COL_LONG}) {
    ASSERT_TRUE(CancelIoEx(p->pCol[slot]->hHandle, &p->pCol[slot]->ReadOverlapped));
    if (slot == XPP_COL_SHORT) {
      EXPECT_EQ(WaitForSingleObject(p->hReadThread, 300), WAIT_TIMEOUT) << "one read is still alive";
    }
  }
  EXPECT_EQ(WaitForSingleObject(p->hReadThread, zephtest::kLongWaitMs), WAIT_OBJECT_0);
  for (ULONG slot : {XPP_COL_SHORT, XPP_COL_LONG})
    EXPECT_EQ(p->pCol[slot]->dwLastError, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(WaitForSingleObject(p->hStopDeviceEvent, 0), WAIT_OBJECT_0);
  caller.join();
  EXPECT_EQ(status, QD_DEVICE_REMOVAL);
}

TEST_F(Reports, ManyReaderStartsAndStopsLeaveTheHandleCountAsItWas) {
  tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, Plug("mouse10.sim", "mouse10"), 0, false);
  auto cycle = [&] {
    WithLock(d, [&] {
      ASSERT_TRUE(XPPStartReadThread(d));
      XPPStopReadThread(d, nullptr);
    });
  };
  cycle();  // first use of everything the cycle touches
  DWORD before = 0, after = 0;
  GetProcessHandleCount(GetCurrentProcess(), &before);
  for (int i = 0; i < 60; ++i) cycle();
  GetProcessHandleCount(GetCurrentProcess(), &after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(XppInfo(d)->pCol[0]->hHandle, nullptr);
  EXPECT_EQ(XppInfo(d)->hReadThread, nullptr);
  // Every open was the world's, and every one was closed.
  ASSERT_TRUE(zephtest::WaitFor([&] {
    for (const std::string& l : World().Ask("list").lines)
      if (l.rfind("open ", 0) == 0) return false;
    return true;
  }));
}

// Without trace output: tens of thousands of reports would spend the run
// writing the log.
class QuietReports : public Reports {
 protected:
  void SetUp() override {
    ASSERT_TRUE(level_.SetDword(0));
    Reports::SetUp();
  }
  zephtest::RegValueGuard level_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\ZEPH", L"DebugLevel"};
};

// The world's noise: reports of random bytes and lengths (most of them
// truncated) on the receiver's collections, many with its report ids, its
// index and sub-ids the module knows, while requests come and go.
TEST_F(QuietReports, MalformedAndTruncatedReportsByTheTensOfThousandsLeaveTheDeviceAnswering) {
  Timings t;
  t.rspTimeout = 500;
  tDevice* d = Receiver(t);
  MakeChild(d, QD_DEVICETYPE_MOUSE, 1);
  XppInfo(d)->pReadComplete = kReadComplete;
  World().Do("set receiver 0x00 556677");

  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::thread requester([&] {
    while (!stop) {
      Bytes report = ShortReport(0xFF, 0x81, 0x00);
      const QD_STATUS status = Send(d, &report, t.rspTimeout);
      if (status == QD_SUCCESS) ++answered;
      EXPECT_TRUE(status == QD_SUCCESS || status == QD_TIMEOUT) << std::hex << status;
    }
  });
  constexpr int kReports = 20000;
  World().Do("noise receiver " + std::to_string(kReports) + " seed=20261217");
  // The raw-read event is dispatched once a report read, answers included.
  auto reads = [&] { return DispatchesOf(*mgr_, kReadComplete).size(); };
  EXPECT_TRUE(zephtest::WaitFor([&] { return reads() >= size_t(kReports); }, 300000)) << reads();
  stop = true;
  requester.join();
  EXPECT_TRUE(zephtest::WaitFor([&] { return reads() >= size_t(kReports + answered); })) << "every report was read";

  Bytes report = ShortReport(0xFF, 0x81, 0x00);
  EXPECT_EQ(Send(d, &report, 3000), QD_SUCCESS);
  EXPECT_EQ(HexOf(report), "10ff8100556677");
  EXPECT_EQ(WaitForSingleObject(XppInfo(d)->hReadThread, 0), WAIT_TIMEOUT) << "the reader still runs";
  EXPECT_GT(answered.load(), 0);
}

}  // namespace
