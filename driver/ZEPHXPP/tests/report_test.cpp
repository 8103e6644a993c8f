// Reports from scripted devices through the reader, the report processing and
// the queue thread; the connection state and its power-down timer; the
// searches; the reader's end on unplug; and a storm of malformed reports.
#include "XppTestHost.h"

#include <random>

#include "TraceLog.h"

using namespace xpptest;

namespace {

::testing::Environment* const g_trace = ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("xpprpt"));

tHWEvent* const kReadComplete = reinterpret_cast<tHWEvent*>(0x1110);
tHWEvent* const kStatus = reinterpret_cast<tHWEvent*>(0x2220);

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::vector<Dispatch> DispatchesOf(FakeDevMgr& mgr, tHWEvent* pEvent) {
  std::vector<Dispatch> out;
  for (const Dispatch& d : mgr.Dispatches())
    if (d.pEvent == pEvent) out.push_back(d);
  return out;
}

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
};

TEST_F(Reports, AnInputReportReachesTheProcessorOnTheQueueThreadAndTheRawReadEvent) {
  PipeDevice dev("input");
  tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, &dev);
  XppInfo(d)->pReadComplete = kReadComplete;

  const Bytes report = {kShortId, 0xFF, 0x07, 0x01, 0x02, 0x03, 0x04, 0x05};
  ASSERT_TRUE(dev.Send(report));
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Calls().size() == 1; }));
  const Processed p = Processor::Get().Calls()[0];
  EXPECT_EQ(p.duid, d->DUID);
  EXPECT_EQ(p.report, report);
  EXPECT_EQ(p.ulParam, report.size()) << "the report's length";
  EXPECT_EQ(p.pColInfo, XppInfo(d)->pCol[0]);
  EXPECT_EQ(p.threadId, GetThreadId(g_pXPPMain->hFifoThread)) << "processors run on the queue thread";

  const auto reads = DispatchesOf(*mgr_, kReadComplete);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].duid, d->DUID);
  EXPECT_EQ(reads[0].param, 1u);
  EXPECT_EQ(reads[0].extra, report) << "the raw read with its length";
  EXPECT_EQ(XppInfo(d)->lTraficInfo, 1);
}

TEST_F(Reports, AReportOnAReceiversCollectionIsQueuedForTheReceiverAndEachChild) {
  PipeDevice dev("rcv");
  tDevice* receiver = MakeDevice(QD_DEVICETYPE_RECEIVER, &dev);
  tDevice* mouse = MakeChild(receiver, QD_DEVICETYPE_MOUSE, 1);
  tDevice* keyboard = MakeChild(receiver, QD_DEVICETYPE_KEYBOARD, 2);

  const Bytes report = {kShortId, 0x02, 0x41, 0x04, 0x10, 0x20, 0x30};
  ASSERT_TRUE(dev.Send(report));
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Calls().size() == 3; }));
  std::vector<QD_DUID> duids;
  for (const Processed& p : Processor::Get().Calls()) {
    duids.push_back(p.duid);
    EXPECT_EQ(p.report, report);
    EXPECT_EQ(p.pColInfo, XppInfo(receiver)->pCol[0]) << "the collection it was read on";
  }
  EXPECT_EQ(duids, (std::vector<QD_DUID>{receiver->DUID, mouse->DUID, keyboard->DUID}));
}

TEST_F(Reports, AChildsRequestIsAnsweredThroughItsReceiversCollection) {
  PipeDevice dev("child");
  dev.Script([](const Bytes& q) { return std::vector<Reply>{{{q[0], q[1], q[2], q[3], 0x61, 0x62, 0x63}}}; });
  tDevice* receiver = MakeDevice(QD_DEVICETYPE_RECEIVER, &dev);
  tDevice* child = MakeChild(receiver, QD_DEVICETYPE_MOUSE, 3);

  Bytes report = ShortReport(3, 0x81, 0x0D);
  EXPECT_EQ(Send(child, &report, 1000, 2, 0, receiver), QD_SUCCESS);
  EXPECT_EQ(report, (Bytes{kShortId, 3, 0x81, 0x0D, 0x61, 0x62, 0x63}));
  EXPECT_EQ(XppInfo(receiver)->Requester, QD_INVALID_DUID_VALUE);
  EXPECT_EQ(XppInfo(child)->dwResponseSize, 7u);
  EXPECT_EQ(XppInfo(child)->lTraficInfo, 1) << "the answer counts for the child";
  EXPECT_TRUE(Processor::Get().Calls().empty());
}

TEST_F(Reports, ABurstWhileTheQueueThreadIsHeldWakesItOnceAndIsDrainedInOrder) {
  PipeDevice dev("burst");
  tDevice* d = MakeDevice(QD_DEVICETYPE_KEYBOARD, &dev);
  zephtest::LogWatch log;
  Processor::Get().Hold();
  ASSERT_TRUE(dev.Send({kShortId, 0xFF, 0x03, 0}));
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Waiting(); }));
  for (BYTE i = 1; i <= 20; ++i) ASSERT_TRUE(dev.Send({kShortId, 0xFF, 0x03, i}));
  ASSERT_TRUE(zephtest::WaitFor([] { return QueuedCount() == 20; }));
  EXPECT_EQ(Count(log.Tail(), "Spontaneous FIFO now contains 1 element(s)."), 2u)
      << "the queue went from empty to one twice: the first report and the burst";
  Processor::Get().Release();
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Calls().size() == 21; }));
  const auto calls = Processor::Get().Calls();
  for (BYTE i = 0; i <= 20; ++i) EXPECT_EQ(calls[i].report[3], i) << "in order";
  (void)d;
}

TEST_F(Reports, AReportThatFindsTheQueueFullIsLostWithAnError) {
  PipeDevice dev("full");
  MakeDevice(QD_DEVICETYPE_MOUSE, &dev);
  zephtest::LogWatch log;
  Processor::Get().Hold();
  ASSERT_TRUE(dev.Send({kShortId, 0xFF, 0x08, 0}));
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Waiting(); }));
  for (int i = 1; i <= 70; ++i) ASSERT_TRUE(dev.Send({kShortId, 0xFF, 0x08, BYTE(i)}));
  ASSERT_TRUE(zephtest::WaitFor([&] { return Count(log.Tail(), "lost.") == 70 - 63; })) << log.Tail();
  Processor::Get().Release();
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Calls().size() == 64; }));
  EXPECT_EQ(Processor::Get().Calls().back().report[3], 63) << "the first 63 of the burst were kept";
}

TEST_F(Reports, ALinkKeyIsLeftOutOfTheReadersDump) {
  PipeDevice dev("key");
  MakeDevice(QD_DEVICETYPE_KEYBOARD, &dev);
  zephtest::LogWatch log;
  ASSERT_TRUE(dev.Send({kShortId, 0xFF, 0x47, 0x04, 0xA1, 0xB2, 0xC3, 0xD4}));
  ASSERT_TRUE(dev.Send({kShortId, 0xFF, 0x08, 0x04, 0xA1, 0xB2, 0xC3, 0xD4}));
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Calls().size() == 2; }));
  EXPECT_EQ(Processor::Get().Calls()[0].report.size(), 8u) << "the processor gets the whole report";
  const std::string tail = log.Tail();
  EXPECT_EQ(Count(tail, "xrpp read data size   4 is  10 ff 47 04"), 1u) << tail;
  EXPECT_EQ(Count(tail, "a1 b2 c3 d4"), 1u) << "only the other report's bytes are dumped\n" << tail;
}

// ---------------------------------------------------------------------------
// Connection state.

TEST_F(Reports, TwoDisconnectsStartOneTimerWhoseExpiryPowersTheDeviceDown) {
  PipeDevice dev("power");
  Timings t;
  t.powerOffTimeout = 80;
  tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, &dev, XPP_INDEX_SELF, true, t);
  XppInfo(d)->pStatusEvent = kStatus;
  zephtest::LogWatch log;
  WithLock(d, [&] {
    XPPSetDisconnectedState(d);
    XPPSetDisconnectedState(d);
  });
  EXPECT_EQ(XppInfo(d)->lTraficInfo, 0);
  EXPECT_EQ(WaitForSingleObject(XppInfo(d)->hDisconnectEvent, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(zephtest::WaitFor([&] { return XppInfo(d)->lState == XPP_STATE_POWERED_DOWN; }));
  const auto status = DispatchesOf(*mgr_, kStatus);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].param, 0x50006u);
  EXPECT_EQ(status[0].threadId, WindowThreadId()) << "the timer runs on the module window's thread";
  EXPECT_EQ(Count(log.Tail(), "Powerdown timer is Started"), 1u);
  EXPECT_FALSE(XppInfo(d)->bPowerDownTimerStarted);

  // Back from powered down: the in-use status.
  WithLock(d, [&] { EXPECT_TRUE(XPPSetConnectedState(d)); });
  EXPECT_EQ(WaitForSingleObject(XppInfo(d)->hDisconnectEvent, 0), WAIT_TIMEOUT);
  const auto after = DispatchesOf(*mgr_, kStatus);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1].param, 0x10006u);
  WithLock(d, [&] { EXPECT_FALSE(XPPSetConnectedState(d)) << "already connected"; });
}

TEST_F(Reports, AReconnectionBeforeTheTimerSendsNothingAndKillsIt) {
  PipeDevice dev("quick");
  Timings t;
  t.powerOffTimeout = 400;
  tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, &dev, XPP_INDEX_SELF, true, t);
  XppInfo(d)->pStatusEvent = kStatus;
  WithLock(d, [&] { XPPSetDisconnectedState(d); });
  EXPECT_TRUE(XppInfo(d)->bPowerDownTimerStarted);
  WithLock(d, [&] { EXPECT_TRUE(XPPSetConnectedState(d)); });
  EXPECT_FALSE(XppInfo(d)->bPowerDownTimerStarted);
  // Past the period the device is still connected and nothing was sent.
  Sleep(2 * t.powerOffTimeout);
  EXPECT_EQ(XppInfo(d)->lState, XPP_STATE_CONNECTED);
  EXPECT_TRUE(DispatchesOf(*mgr_, kStatus).empty());
}

TEST_F(Reports, AnHciDeviceIsReconnectedByItsFirstReportAndOthersAreNot) {
  PipeDevice hciDev("hci"), usbDev("usb");
  Timings hci;
  hci.mode = XPP_MODE_HCI;
  hci.powerOffTimeout = 60000;
  Timings usb = hci;
  usb.mode = XPP_MODE_EMBEDDED;
  tDevice* h = MakeDevice(QD_DEVICETYPE_KEYBOARD, &hciDev, XPP_INDEX_SELF, true, hci);
  tDevice* u = MakeDevice(QD_DEVICETYPE_KEYBOARD, &usbDev, XPP_INDEX_SELF, true, usb);
  for (tDevice* d : {h, u}) WithLock(d, [&] { XPPSetDisconnectedState(d); });

  ASSERT_TRUE(hciDev.Send({kShortId, 0xFF, 0x08, 1}));
  ASSERT_TRUE(usbDev.Send({kShortId, 0xFF, 0x08, 2}));
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Calls().size() == 2; }));
  EXPECT_EQ(XppInfo(h)->lState, XPP_STATE_CONNECTED);
  EXPECT_EQ(XppInfo(u)->lState, XPP_STATE_DISCONNECTED);
  EXPECT_FALSE(XppInfo(h)->bPowerDownTimerStarted);
}

TEST_F(Reports, TheFourSearchesFindTheirDeviceLocked) {
  PipeDevice a("sa"), b("sb");
  tDevice* receiver = MakeDevice(QD_DEVICETYPE_RECEIVER, &a);
  tDevice* mouse = MakeDevice(QD_DEVICETYPE_MOUSE, &b);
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
  PipeDevice dev("gone");
  tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, &dev);
  XPPDEVINFO* p = XppInfo(d);
  EXPECT_EQ(p->pCol[0]->dwLastError, static_cast<DWORD>(ERROR_IO_PENDING));
  EXPECT_EQ(WaitForSingleObject(p->hStopDeviceEvent, 0), WAIT_TIMEOUT);
  dev.Unplug();
  EXPECT_EQ(WaitForSingleObject(p->hReadThread, zephtest::kLongWaitMs), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeThread(p->hReadThread, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(p->pCol[0]->dwLastError, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_EQ(WaitForSingleObject(p->hStopDeviceEvent, 0), WAIT_OBJECT_0);
}

TEST_F(Reports, AReaderLeftWithNoReadToWaitForEndsAndAWaitingRequestWithIt) {
  PipeDevice dev("cancel");
  tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, &dev);
  XPPDEVINFO* p = XppInfo(d);
  QD_STATUS status = QD_SUCCESS;
  std::thread caller([&] {
    Bytes report = ShortReport(0xFF, 0x81, 0x07);
    status = Send(d, &report, 30000);
  });
  ASSERT_TRUE(zephtest::WaitFor([&] { return dev.RequestCount() == 1; }));
  // The only collection's read ends with an error that is neither an unplug
  // nor a refusal: nothing is left for the reader to wait for.
  ASSERT_TRUE(CancelIoEx(p->pCol[0]->hHandle, &p->pCol[0]->ReadOverlapped));
  EXPECT_EQ(WaitForSingleObject(p->hReadThread, zephtest::kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(p->pCol[0]->dwLastError, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(WaitForSingleObject(p->hStopDeviceEvent, 0), WAIT_OBJECT_0);
  caller.join();
  EXPECT_EQ(status, QD_DEVICE_REMOVAL);
}

TEST_F(Reports, ManyReaderStartsAndStopsLeaveTheHandleCountAsItWas) {
  PipeDevice dev("cycle");
  tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, &dev, XPP_INDEX_SELF, false);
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

TEST_F(QuietReports, MalformedAndTruncatedReportsByTheTensOfThousandsLeaveTheDeviceAnswering) {
  PipeDevice dev("storm");
  dev.Script([](const Bytes& q) { return std::vector<Reply>{{{q[0], q[1], q[2], q[3], 0x55, 0x66, 0x77}}}; });
  Timings t;
  t.rspTimeout = 500;
  tDevice* d = MakeDevice(QD_DEVICETYPE_RECEIVER, &dev, XPP_INDEX_SELF, true, t);
  MakeChild(d, QD_DEVICETYPE_MOUSE, 1);
  XppInfo(d)->pReadComplete = kReadComplete;

  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::thread requester([&] {
    while (!stop) {
      Bytes report = ShortReport(0xFF, 0x81, 0x07);
      const QD_STATUS status = Send(d, &report, t.rspTimeout);
      if (status == QD_SUCCESS) ++answered;
      EXPECT_TRUE(status == QD_SUCCESS || status == QD_TIMEOUT) << std::hex << status;
    }
  });
  std::mt19937 random(20261217);
  const BYTE interesting[] = {0x00, 0x07, 0x41, 0x40, 0x47, 0x50, 0x81, 0x8F, 0x90, 0x97, 0xFF};
  for (int i = 0; i < 20000; ++i) {
    Bytes report(random() % 21);
    for (BYTE& b : report) b = static_cast<BYTE>(random());
    if (report.size() > 2 && random() % 2) report[2] = interesting[random() % sizeof interesting];
    if (report.size() > 1 && random() % 2) report[1] = random() % 2 ? 0xFF : 0x01;
    ASSERT_TRUE(dev.Send(report)) << i;
  }
  stop = true;
  requester.join();

  Bytes report = ShortReport(0xFF, 0x81, 0x07);
  EXPECT_EQ(Send(d, &report, 3000), QD_SUCCESS);
  EXPECT_EQ(report, (Bytes{kShortId, 0xFF, 0x81, 0x07, 0x55, 0x66, 0x77}));
  EXPECT_EQ(WaitForSingleObject(XppInfo(d)->hReadThread, 0), WAIT_TIMEOUT) << "the reader still runs";
  EXPECT_GT(answered.load(), 0);
}

}  // namespace
