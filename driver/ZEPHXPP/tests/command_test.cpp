// The command engine against a scripted device at the far end of a real
// overlapped message-mode pipe: the bytes on the wire, the answers taken and
// refused, busy and silent devices, both protocols' error answers, pacing,
// contention, write failures by their last error, and an unplug mid-wait.
#include "XppTestHost.h"

#include "TraceLog.h"

using namespace xpptest;

namespace {

::testing::Environment* const g_trace = ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("xppcmd"));

Bytes Answer(const Bytes& q, BYTE a, BYTE b, BYTE c) { return {q[0], q[1], q[2], q[3], a, b, c}; }
Bytes Error10(const Bytes& q, BYTE code, BYTE index) { return {q[0], index, 0x8F, q[2], q[3], code, 0}; }
Bytes Error20(const Bytes& q, BYTE code) { return {q[0], q[1], 0xFF, q[2], q[3], code, 0}; }

class Command : public XppHost {
 protected:
  // The engine's state between requests.
  void ExpectIdle(tDevice* pDevice) {
    EXPECT_EQ(XppInfo(pDevice)->Requester, QD_INVALID_DUID_VALUE);
    EXPECT_EQ(XppInfo(pDevice)->pCommand, g_XppIdleCommand);
    EXPECT_EQ(WaitForSingleObject(XppInfo(pDevice)->hCommandMutex, 0), WAIT_OBJECT_0) << "the command mutex is free";
    ReleaseMutex(XppInfo(pDevice)->hCommandMutex);
  }
};

TEST_F(Command, ARegisterReadWritesItsExactBytesAndReturnsTheAnswer) {
  PipeDevice dev("read");
  dev.Script([](const Bytes& q) { return std::vector<Reply>{{Answer(q, 0x12, 0x34, 0x56)}}; });
  tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, &dev);

  Bytes report = ShortReport(0xFF, 0x81, 0x07);
  EXPECT_EQ(Send(d, &report), QD_SUCCESS);
  EXPECT_EQ(report, (Bytes{kShortId, 0xFF, 0x81, 0x07, 0x12, 0x34, 0x56}));
  const auto requests = dev.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].bytes, (Bytes{kShortId, 0xFF, 0x81, 0x07, 0, 0, 0})) << "the output length, nothing more";
  EXPECT_EQ(XppInfo(d)->dwResponseSize, 7u);
  ExpectIdle(d);
  EXPECT_TRUE(Processor::Get().Calls().empty()) << "an answer is not a spontaneous report";
}

TEST_F(Command, ABusyDeviceIsAskedAgainAfterEachPauseUntilItAnswers) {
  PipeDevice dev("busy");
  int busy = 3;
  dev.Script([&](const Bytes& q) {
    return std::vector<Reply>{{busy-- > 0 ? Error10(q, 7, q[1]) : Answer(q, 1, 2, 3)}};
  });
  Timings t;
  t.busyDelay = 60;
  tDevice* d = MakeDevice(QD_DEVICETYPE_KEYBOARD, &dev, XPP_INDEX_SELF, true, t);

  Bytes report = ShortReport(0xFF, 0x81, 0x01);
  EXPECT_EQ(Send(d, &report), QD_SUCCESS);
  EXPECT_EQ(report, Answer(report, 1, 2, 3));
  const auto requests = dev.Requests();
  ASSERT_EQ(requests.size(), 4u);
  for (size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].bytes, requests[0].bytes);
    EXPECT_GE(requests[i].atMs - requests[i - 1].atMs, t.busyDelay - 1.0) << "a pause of lBusyDelay before retry " << i;
  }
  ExpectIdle(d);
}

TEST_F(Command, ASilentDeviceGetsTheRequestThreeTimesThenTheCallTimesOut) {
  PipeDevice dev("silent");
  Timings t;
  t.rspTimeout = 150;
  tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, &dev, XPP_INDEX_SELF, true, t);

  Bytes report = ShortReport(0xFF, 0x81, 0x00);
  const double start = NowMs();
  EXPECT_EQ(Send(d, &report, t.rspTimeout), QD_TIMEOUT);
  EXPECT_GE(NowMs() - start, 3.0 * t.rspTimeout - 1.0);
  EXPECT_EQ(dev.RequestCount(), 3u) << "the request and two retries";
  EXPECT_EQ(report, ShortReport(0xFF, 0x81, 0x00)) << "the request stays in the buffer";
  EXPECT_EQ(XppInfo(d)->lState, XPP_STATE_CONNECTED);
  ExpectIdle(d);
}

TEST_F(Command, ErrorAnswersOfBothProtocolsBecomeTheirStatuses) {
  PipeDevice dev("errors");
  Timings t;
  t.busyMaxRetries = 2;
  t.busyDelay = 1;
  tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, &dev, XPP_INDEX_SELF, true, t);
  const struct {
    BYTE form;  // 0x8F or 0xFF
    BYTE code;
    QD_STATUS status;
    size_t writes;
    bool answerInBuffer;
  } cases[] = {
      {0x8F, 0, QD_SUCCESS, 1, true},
      {0x8F, 1, QD_INVALID_FUNCTION, 1, true},
      {0x8F, 2, QD_DEVICE_NOT_CAPABLE, 1, true},
      {0x8F, 3, QD_INVALID_PARAMETER, 1, true},
      {0x8F, 4, QD_IOCONTROL_ERROR, 1, true},
      {0x8F, 5, QD_IOCONTROL_ERROR, 1, true},
      {0x8F, 6, QD_IOCONTROL_ERROR, 1, true},
      {0x8F, 7, QD_TIMEOUT, 3, true},  // busy beyond lBusyMaxRetries
      {0x8F, 8, QD_UNSUCCESSFULL, 1, true},
      {0x8F, 9, QD_UNSUCCESSFULL, 1, true},
      {0x8F, 10, QD_SEQUENCE_ERROR, 1, true},
      {0x8F, 11, QD_INTERNAL_ERROR, 1, true},
      {0x8F, 0xEE, QD_INTERNAL_ERROR, 1, true},
      {0xFF, 0, QD_SUCCESS, 1, false},
      {0xFF, 1, QD_UNSUCCESSFULL, 1, false},
      {0xFF, 2, QD_INVALID_PARAMETER, 1, false},
      {0xFF, 3, QD_INVALID_PARAMETER, 1, false},
      {0xFF, 4, QD_UNSUCCESSFULL, 1, false},
      {0xFF, 5, QD_SEQUENCE_ERROR, 1, false},
      {0xFF, 6, QD_DEVICE_NOT_CAPABLE, 1, false},
      {0xFF, 7, QD_INVALID_FUNCTION, 1, false},
      {0xFF, 8, QD_INTERNAL_ERROR, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "form 0x" << std::hex << int(c.form) << " code " << std::dec << int(c.code));
    dev.Script([&](const Bytes& q) { return std::vector<Reply>{{c.form == 0x8F ? Error10(q, c.code, q[1]) : Error20(q, c.code)}}; });
    const size_t before = dev.RequestCount();
    const Bytes request = ShortReport(0xFF, 0x83, 0x2A, 1, 2, 3);
    Bytes report = request;
    EXPECT_EQ(Send(d, &report, 1000), c.status);
    EXPECT_EQ(dev.RequestCount() - before, c.writes);
    const Bytes expected = c.form == 0x8F ? Error10(request, c.code, 0xFF) : Error20(request, c.code);
    EXPECT_EQ(report, c.answerInBuffer ? expected : request);
    EXPECT_EQ(XppInfo(d)->lState, XPP_STATE_CONNECTED) << "index 0xFF stays connected";
  }
  ExpectIdle(d);
}

TEST_F(Command, CodeEightBehindAReceiverDisconnectsTheChild) {
  PipeDevice dev("rcv8");
  tDevice* receiver = MakeDevice(QD_DEVICETYPE_RECEIVER, &dev);
  tDevice* child = MakeChild(receiver, QD_DEVICETYPE_MOUSE, 1);
  XppInfo(child)->ulDeviceMode = XPP_MODE_EMBEDDED;
  dev.Script([](const Bytes& q) { return std::vector<Reply>{{Error10(q, 8, q[1])}}; });

  Bytes report = ShortReport(1, 0x81, 0x07);
  EXPECT_EQ(Send(child, &report, 1000, 2, 0, receiver), QD_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(dev.RequestCount(), 1u) << "no retry";
  EXPECT_EQ(XppInfo(child)->lState, XPP_STATE_DISCONNECTED);
  EXPECT_EQ(WaitForSingleObject(XppInfo(child)->hDisconnectEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(XppInfo(receiver)->lState, XPP_STATE_CONNECTED);
  ExpectIdle(receiver);

  // Disconnected, it is refused before anything is written.
  Bytes again = ShortReport(1, 0x81, 0x07);
  EXPECT_EQ(Send(child, &again, 1000, 2, 0, receiver), QD_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(dev.RequestCount(), 1u);
}

TEST_F(Command, AnswersForAnotherRequestOrIndexAreNotTaken) {
  PipeDevice dev("other");
  dev.Script([](const Bytes& q) {
    return std::vector<Reply>{{{q[0], 0x01, q[2], q[3], 9, 9, 9}},            // another index
                              {{q[0], q[1], q[2], BYTE(q[3] + 1), 8, 8, 8}},  // another register
                              {{q[0], q[1], 0x80, q[3], 7, 7, 7}},            // another sub-id
                              {Answer(q, 0xAB, 0xCD, 0xEF), 20}};
  });
  tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, &dev);

  Bytes report = ShortReport(0xFF, 0x81, 0x09);
  EXPECT_EQ(Send(d, &report), QD_SUCCESS);
  EXPECT_EQ(report, Answer(report, 0xAB, 0xCD, 0xEF));
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Calls().size() == 3; }));
  const auto calls = Processor::Get().Calls();
  EXPECT_EQ(calls[0].report, (Bytes{kShortId, 0x01, 0x81, 0x09, 9, 9, 9}));
  EXPECT_EQ(calls[1].report, (Bytes{kShortId, 0xFF, 0x81, 0x0A, 8, 8, 8}));
  EXPECT_EQ(calls[2].report, (Bytes{kShortId, 0xFF, 0x80, 0x09, 7, 7, 7}));
}

TEST_F(Command, RequestsArePacedByTheMinimumIntervalAfterTheLastAnswer) {
  PipeDevice dev("pace");
  dev.Script([](const Bytes& q) { return std::vector<Reply>{{Answer(q, 0, 0, 0)}}; });
  Timings t;
  t.minInterval = 120;
  tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, &dev, XPP_INDEX_SELF, true, t);

  for (int i = 0; i < 3; ++i) {
    Bytes report = ShortReport(0xFF, 0x81, 0x07);
    ASSERT_EQ(Send(d, &report), QD_SUCCESS);
  }
  const auto requests = dev.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (size_t i = 1; i < requests.size(); ++i)
    EXPECT_GE(requests[i].atMs - requests[i - 1].atMs, t.minInterval - 1.0) << i;
}

TEST_F(Command, WithContentionDetectionAnEarlyAnswerIsWaitedPastThenReturned) {
  PipeDevice dev("contention");
  dev.Script([](const Bytes& q) { return std::vector<Reply>{{Answer(q, 1, 1, 1)}, {Answer(q, 2, 2, 2), 60}}; });
  tDevice* d = MakeDevice(QD_DEVICETYPE_RECEIVER, &dev);
  XppInfo(d)->bContentionDetectionEnable = TRUE;
  // Every answer looks as if it came within a millisecond of the write.
  g_pXPPMain->PerformanceFrequency *= 1000000;

  Bytes report = ShortReport(0xFF, 0x81, 0x02);
  const double start = NowMs();
  EXPECT_EQ(Send(d, &report, 300), QD_SUCCESS);
  EXPECT_GE(NowMs() - start, 300.0 - 1.0) << "it waited for another answer";
  EXPECT_EQ(report, Answer(report, 2, 2, 2)) << "the last answer that came";
  EXPECT_EQ(dev.RequestCount(), 1u);
  ExpectIdle(d);
}

TEST_F(Command, TimeOutZeroOnlyWrites) {
  PipeDevice dev("writeonly");
  dev.Script([](const Bytes& q) { return std::vector<Reply>{{Answer(q, 5, 5, 5)}}; });
  tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, &dev);

  const Bytes request = ShortReport(0xFF, 0x80, 0x00, 0x10, 0, 0);
  Bytes report = request;
  EXPECT_EQ(Send(d, &report, 0), QD_SUCCESS);
  EXPECT_EQ(report, request) << "nothing is copied into the buffer";
  ASSERT_TRUE(zephtest::WaitFor([&] { return Processor::Get().Calls().size() == 1; }));
  EXPECT_EQ(dev.RequestCount(), 1u);
  EXPECT_EQ(Processor::Get().Calls()[0].report, Answer(request, 5, 5, 5)) << "the late answer is spontaneous";
  ExpectIdle(d);
}

TEST_F(Command, AnUnplugDuringTheWaitEndsItWithRemovalAndTheMutexFree) {
  PipeDevice dev("unplug");
  tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, &dev);
  QD_STATUS status = QD_SUCCESS;
  std::thread caller([&] {
    Bytes report = ShortReport(0xFF, 0x81, 0x07);
    status = Send(d, &report, 30000);
  });
  ASSERT_TRUE(zephtest::WaitFor([&] { return dev.RequestCount() == 1; }));
  dev.Unplug();
  caller.join();
  EXPECT_EQ(status, QD_DEVICE_REMOVAL);
  EXPECT_EQ(WaitForSingleObject(XppInfo(d)->hStopDeviceEvent, 0), WAIT_OBJECT_0);
  ExpectIdle(d);
}

TEST_F(Command, WriteFailuresAreRetriedOrReportedByTheirLastError) {
  PipeDevice dev("writes");
  dev.Script([](const Bytes& q) { return std::vector<Reply>{{Answer(q, 3, 3, 3)}}; });
  Timings t;
  t.busyDelay = 5;
  t.busyMaxRetries = 3;
  t.writeTimeout = 100;
  tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, &dev, XPP_INDEX_SELF, true, t);
  constexpr int kAlways = 1000;
  const struct {
    DWORD error;
    int failures;
    QD_BUS_TYPE bus;
    QD_STATUS status;
    int writes;
    bool disconnected;
  } cases[] = {
      {ERROR_NOT_READY, 1, QD_USB, QD_SUCCESS, 2, false},
      {ERROR_NOT_READY, kAlways, QD_USB, QD_IOCONTROL_ERROR, 4, false},
      {ERROR_NOT_READY, 1, QD_BLUETOOTH, QD_DEVICE_NOT_CONNECTED, 1, true},
      {ERROR_GEN_FAILURE, 1, QD_USB, QD_SUCCESS, 2, false},
      {ERROR_GEN_FAILURE, kAlways, QD_USB, QD_DEVICE_REMOVAL, 3, false},
      {ERROR_FILE_NOT_FOUND, kAlways, QD_USB, QD_DEVICE_REMOVAL, 3, false},
      {ERROR_INVALID_HANDLE, 1, QD_USB, QD_DEVICE_REMOVAL, 1, false},
      {ERROR_OPERATION_ABORTED, 1, QD_USB, QD_DEVICE_REMOVAL, 1, false},
      {ERROR_DEVICE_NOT_CONNECTED, 1, QD_USB, QD_DEVICE_REMOVAL, 1, false},
      {ERROR_ACCESS_DENIED, 1, QD_USB, QD_IOCONTROL_ERROR, 1, false},
      // A write that stays pending past lCmdWriteTimeOut is cancelled and
      // counts as a general failure: retried.
      {ERROR_IO_PENDING, 1, QD_USB, QD_SUCCESS, 2, false},
      {ERROR_IO_PENDING, kAlways, QD_USB, QD_DEVICE_REMOVAL, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "error " << c.error << " x" << c.failures << " bus " << c.bus);
    d->BusType = c.bus;
    port_->FailWrites(c.failures, c.error);
    const int before = port_->WritesSeen();
    Bytes report = ShortReport(0xFF, 0x81, 0x07);
    EXPECT_EQ(Send(d, &report, 1000), c.status);
    EXPECT_EQ(port_->WritesSeen() - before, c.writes);
    if (c.status == QD_SUCCESS) {
      EXPECT_EQ(report, Answer(report, 3, 3, 3));
    }
    EXPECT_EQ(XppInfo(d)->lState, c.disconnected ? XPP_STATE_DISCONNECTED : XPP_STATE_CONNECTED);
    port_->FailWrites(0, 0);
    XppInfo(d)->lState = XPP_STATE_CONNECTED;
    ResetEvent(XppInfo(d)->hDisconnectEvent);
  }
  d->BusType = QD_USB;
  ExpectIdle(d);
}

}  // namespace
