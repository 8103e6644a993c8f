// The command engine against ZEPHSIM devices opened through the device port:
// the bytes on the wire as the world read them back, the answers taken and
// refused, busy and silent devices, both protocols' error answers, pacing,
// contention, write failures by their last error, and an unplug mid-wait.
#include "XppTestHost.h"

#include "TraceLog.h"
#include "XppModule.h"

using namespace xpptest;
using zephsim::HexOf;

namespace {

::testing::Environment* const g_trace = ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("xppcmd"));

std::string Hex(const Bytes& b) { return HexOf(b); }

class Command : public XppHost {
 protected:
  // The engine's state between requests.
  void ExpectIdle(tDevice* pDevice) {
    EXPECT_EQ(XppInfo(pDevice)->Requester, QD_INVALID_DUID_VALUE);
    EXPECT_EQ(XppInfo(pDevice)->pCommand, g_XppIdleCommand);
    EXPECT_EQ(WaitForSingleObject(XppInfo(pDevice)->hCommandMutex, 0), WAIT_OBJECT_0) << "the command mutex is free";
    ReleaseMutex(XppInfo(pDevice)->hCommandMutex);
  }
  // A corded 1.0 mouse (index 0) with its reader running.
  tDevice* Mouse(const Timings& t = Timings()) {
    return MakeDevice(QD_DEVICETYPE_MOUSE, Plug("mouse10.sim", "mouse10"), 0, true, t);
  }
  // Waits until the world has read `n` writes to the device (not cleared).
  bool WritesReach(const std::string& device, size_t n) {
    return zephtest::WaitFor([&] { return World().Writes(device).size() >= n; });
  }
};

TEST_F(Command, ARegisterReadWritesItsExactBytesAndReturnsTheAnswer) {
  tDevice* d = Mouse();
  Bytes report = ShortReport(0x00, 0x81, 0x07);
  EXPECT_EQ(Send(d, &report), QD_SUCCESS);
  EXPECT_EQ(Hex(report), "10008107073000") << "the battery register of the description";
  const auto writes = Writes("mouse10");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].hex, "10008107000000") << "the output length, nothing more";
  EXPECT_EQ(writes[0].usage, 1u) << "on the short collection";
  EXPECT_EQ(writes[0].pid, GetCurrentProcessId());
  EXPECT_EQ(XppInfo(d)->dwResponseSize, 7u);
  ExpectIdle(d);
  EXPECT_TRUE(Processor::Get().Calls().empty()) << "an answer is not a spontaneous report";
}

TEST_F(Command, ABusyDeviceIsAskedAgainAfterEachPauseUntilItAnswers) {
  Timings t;
  t.busyDelay = 60;
  tDevice* d = MakeDevice(QD_DEVICETYPE_KEYBOARD, Plug("keyboard10.sim", "keyboard10"), 0, true, t);
  World().Do("set keyboard10 0x01 010203");
  World().Do("fault keyboard10 3 busy");

  Bytes report = ShortReport(0x00, 0x81, 0x01);
  EXPECT_EQ(Send(d, &report), QD_SUCCESS);
  EXPECT_EQ(Hex(report), "10008101010203");
  const auto writes = Writes("keyboard10");
  ASSERT_EQ(writes.size(), 4u);
  for (size_t i = 1; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].hex, writes[0].hex);
    // The write after a busy answer comes no sooner than the answer (the
    // device's delay after the write before it) and the pause.
    EXPECT_GE(writes[i].ms - writes[i - 1].ms, t.busyDelay) << "a pause of lBusyDelay before retry " << i;
  }
  ExpectIdle(d);
}

TEST_F(Command, ASilentDeviceGetsTheRequestThreeTimesThenTheCallTimesOut) {
  Timings t;
  t.rspTimeout = 150;
  tDevice* d = Mouse(t);
  World().Do("fault mouse10 3 silence");

  Bytes report = ShortReport(0x00, 0x81, 0x00);
  const double start = NowMs();
  EXPECT_EQ(Send(d, &report, t.rspTimeout), QD_TIMEOUT);
  EXPECT_GE(NowMs() - start, 3.0 * t.rspTimeout - 1.0);
  EXPECT_EQ(Writes("mouse10").size(), 3u) << "the request and two retries";
  EXPECT_EQ(report, ShortReport(0x00, 0x81, 0x00)) << "the request stays in the buffer";
  EXPECT_EQ(XppInfo(d)->lState, XPP_STATE_CONNECTED);
  ExpectIdle(d);
}

// The error answers of both protocols, as the devices send them: 1.0 codes
// from the corded 1.0 mouse (index 0) and the receiver itself (index 0xFF),
// 2.0 codes from the 2.0 mouse. (Codes 8 and 9 behind a receiver: below.)
TEST_F(Command, ErrorAnswersOfBothProtocolsBecomeTheirStatuses) {
  Timings t;
  t.busyMaxRetries = 2;
  t.busyDelay = 1;
  t.powerOffTimeout = 600000;
  struct Target {
    const char* name;
    tDevice* device;
    BYTE index;
  } targets[] = {
      {"mouse10", MakeDevice(QD_DEVICETYPE_MOUSE, Plug("mouse10.sim", "mouse10"), 0, true, t), 0x00},
      {"receiver", MakeDevice(QD_DEVICETYPE_RECEIVER, Plug("receiver.sim", "receiver"), 0xFF, true, t), 0xFF},
      {"mouse20", MakeDevice(QD_DEVICETYPE_MOUSE, Plug("mouse20.sim", "mouse20"), 0xFF, true, t), 0xFF},
  };
  const struct {
    int target;
    BYTE code;
    int faults;  // answers with the code before the call gives up
    QD_STATUS status;
    size_t writes;
    bool answerInBuffer;
  } cases[] = {
      {0, 0, 1, QD_SUCCESS, 1, true},
      {0, 1, 1, QD_INVALID_FUNCTION, 1, true},
      {0, 2, 1, QD_DEVICE_NOT_CAPABLE, 1, true},
      {0, 3, 1, QD_INVALID_PARAMETER, 1, true},
      {0, 4, 1, QD_IOCONTROL_ERROR, 1, true},
      {0, 5, 1, QD_IOCONTROL_ERROR, 1, true},
      {0, 6, 1, QD_IOCONTROL_ERROR, 1, true},
      {0, 7, 3, QD_TIMEOUT, 3, true},  // busy beyond lBusyMaxRetries
      {0, 10, 1, QD_SEQUENCE_ERROR, 1, true},
      {0, 11, 1, QD_INTERNAL_ERROR, 1, true},
      {0, 0xEE, 1, QD_INTERNAL_ERROR, 1, true},
      // Codes 8 and 9 (no device at that index, out of range) from the
      // device at index 0xFF: the receiver itself, which stays connected.
      {1, 8, 1, QD_UNSUCCESSFULL, 1, true},
      {1, 9, 1, QD_UNSUCCESSFULL, 1, true},
      {2, 0, 1, QD_SUCCESS, 1, false},
      {2, 1, 1, QD_UNSUCCESSFULL, 1, false},
      {2, 2, 1, QD_INVALID_PARAMETER, 1, false},
      {2, 3, 1, QD_INVALID_PARAMETER, 1, false},
      {2, 4, 1, QD_UNSUCCESSFULL, 1, false},
      {2, 5, 1, QD_SEQUENCE_ERROR, 1, false},
      {2, 6, 1, QD_DEVICE_NOT_CAPABLE, 1, false},
      {2, 7, 1, QD_INVALID_FUNCTION, 1, false},
      {2, 8, 1, QD_INTERNAL_ERROR, 1, false},
  };
  for (const auto& c : cases) {
    const Target& target = targets[c.target];
    SCOPED_TRACE(testing::Message() << target.name << " code " << int(c.code));
    World().Do("fault " + std::string(target.name) + " " + std::to_string(c.faults) + " error " + std::to_string(c.code));
    const Bytes request = ShortReport(target.index, 0x83, 0x2A, 1, 2, 3);
    Bytes report = request;
    EXPECT_EQ(Send(target.device, &report, 1000), c.status);
    EXPECT_EQ(Writes(target.name).size(), c.writes);
    if (c.answerInBuffer) {
      EXPECT_EQ(report, (Bytes{kShortId, target.index, 0x8F, 0x83, 0x2A, c.code, 0})) << "the error answer";
    } else {
      EXPECT_EQ(report, request) << "a 2.0 error answer is not copied";
    }
    EXPECT_EQ(XppInfo(target.device)->lState, XPP_STATE_CONNECTED);
  }
  for (const Target& target : targets) ExpectIdle(target.device);
}

TEST_F(Command, CodeEightBehindAReceiverDisconnectsTheChild) {
  tDevice* receiver = MakeDevice(QD_DEVICETYPE_RECEIVER, Plug("receiver.sim", "receiver"));
  Timings t;
  t.powerOffTimeout = 600000;  // disconnected stays so
  tDevice* child = MakeChild(receiver, QD_DEVICETYPE_MOUSE, 1, t);
  XppInfo(child)->ulDeviceMode = XPP_MODE_EMBEDDED;

  // Slot 1 is empty: the receiver answers code 8 for it.
  Bytes report = ShortReport(1, 0x81, 0x07);
  EXPECT_EQ(Send(child, &report, 1000, 2, 0, receiver), QD_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(Hex(report), "10018f81070800");
  EXPECT_EQ(Writes("receiver").size(), 1u) << "no retry";
  EXPECT_EQ(XppInfo(child)->lState, XPP_STATE_DISCONNECTED);
  EXPECT_EQ(WaitForSingleObject(XppInfo(child)->hDisconnectEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(XppInfo(receiver)->lState, XPP_STATE_CONNECTED);
  ExpectIdle(receiver);

  // Disconnected, it is refused before anything is written.
  Bytes again = ShortReport(1, 0x81, 0x07);
  EXPECT_EQ(Send(child, &again, 1000, 2, 0, receiver), QD_DEVICE_NOT_CONNECTED);
  EXPECT_TRUE(Writes("receiver").empty());
}

TEST_F(Command, AnswersForAnotherRequestOrIndexAreNotTaken) {
  tDevice* d = Mouse();
  World().Do("fault mouse10 1 silence");
  QD_STATUS status = QD_INTERNAL_ERROR;
  Bytes report = ShortReport(0x00, 0x81, 0x09);
  std::thread caller([&] { status = Send(d, &report, 60000); });
  ASSERT_TRUE(WritesReach("mouse10", 1));
  // While the request waits, the device sends what only looks like its
  // answer, then the answer.
  World().Do("send mouse10 10 01 81 09 09 09 09");  // another index
  World().Do("send mouse10 10 00 81 0a 08 08 08");  // another register
  World().Do("send mouse10 10 00 80 09 07 07 07");  // another sub-id
  World().Do("send mouse10 10 00 81 09 ab cd ef");
  caller.join();
  EXPECT_EQ(status, QD_SUCCESS);
  EXPECT_EQ(Hex(report), "10008109abcdef");
  ASSERT_TRUE(zephtest::WaitFor([] { return Processor::Get().Calls().size() == 3; }));
  const auto calls = Processor::Get().Calls();
  EXPECT_EQ(Hex(calls[0].report), "10018109090909");
  EXPECT_EQ(Hex(calls[1].report), "1000810a080808");
  EXPECT_EQ(Hex(calls[2].report), "10008009070707");
  EXPECT_EQ(Writes("mouse10").size(), 1u);
}

TEST_F(Command, RequestsArePacedByTheMinimumIntervalAfterTheLastAnswer) {
  Timings t;
  t.minInterval = 120;
  tDevice* d = Mouse(t);
  for (int i = 0; i < 3; ++i) {
    Bytes report = ShortReport(0x00, 0x81, 0x07);
    ASSERT_EQ(Send(d, &report), QD_SUCCESS);
  }
  const auto writes = Writes("mouse10");
  ASSERT_EQ(writes.size(), 3u);
  // A write comes no sooner than the interval after the answer, which came
  // after the write before it.
  for (size_t i = 1; i < writes.size(); ++i) EXPECT_GE(writes[i].ms - writes[i - 1].ms, t.minInterval) << i;
}

// Another process's identical request answered just before ours: an answer
// that comes within a millisecond of the write. The engine's clock runs a
// thousand times slower for this test, so that the world's answer at once
// (within a second) reads as early however loaded the machine is, and the
// device's own answer (its delay 3 s) as a normal one.
TEST_F(Command, WithContentionDetectionAnEarlyAnswerIsWaitedPastThenReturned) {
  tDevice* d = MakeDevice(QD_DEVICETYPE_RECEIVER, Plug("receiver.sim", "receiver"));
  XppInfo(d)->bContentionDetectionEnable = TRUE;
  g_pXPPMain->PerformanceFrequency *= 1000;
  World().Do("delay receiver 3000");

  // The early answer, then the device's own: the engine waits past the
  // first and returns the second.
  World().Do("set receiver 0x00 010101");
  World().Do("fault receiver 1 early");
  Bytes report = ShortReport(0xFF, 0x81, 0x00);
  double start = NowMs();
  EXPECT_EQ(Send(d, &report, 30000), QD_SUCCESS);
  EXPECT_GE(NowMs() - start, 3000.0) << "it waited for the device's own answer";
  EXPECT_EQ(Hex(report), "10ff8100010101");
  EXPECT_EQ(Writes("receiver").size(), 1u);

  // Only the early answer: the engine waits out the time-out and returns it.
  World().Do("fault receiver 1 early alone");
  report = ShortReport(0xFF, 0x81, 0x00);
  start = NowMs();
  EXPECT_EQ(Send(d, &report, 1500), QD_SUCCESS);
  EXPECT_GE(NowMs() - start, 1500.0 - 1.0) << "it waited for another answer";
  EXPECT_EQ(Hex(report), "10ff8100010101") << "the early answer";
  EXPECT_EQ(Writes("receiver").size(), 1u);
  g_pXPPMain->PerformanceFrequency /= 1000;
  ExpectIdle(d);
}

TEST_F(Command, TimeOutZeroOnlyWrites) {
  tDevice* d = Mouse();
  const Bytes request = ShortReport(0x00, 0x80, 0x00, 0x10, 0, 0);
  Bytes report = request;
  EXPECT_EQ(Send(d, &report, 0), QD_SUCCESS);
  EXPECT_EQ(report, request) << "nothing is copied into the buffer";
  ASSERT_TRUE(zephtest::WaitFor([&] { return Processor::Get().Calls().size() == 1; }));
  EXPECT_EQ(Writes("mouse10").size(), 1u);
  EXPECT_EQ(Hex(Processor::Get().Calls()[0].report), "10008000000000") << "the later answer is spontaneous";
  ExpectIdle(d);
}

TEST_F(Command, AnUnplugDuringTheWaitEndsItWithRemovalAndTheMutexFree) {
  tDevice* d = Mouse();
  World().Do("fault mouse10 1 silence");
  QD_STATUS status = QD_SUCCESS;
  std::thread caller([&] {
    Bytes report = ShortReport(0x00, 0x81, 0x07);
    status = Send(d, &report, 60000);
  });
  ASSERT_TRUE(WritesReach("mouse10", 1));
  World().Do("unplug mouse10");
  caller.join();
  EXPECT_EQ(status, QD_DEVICE_REMOVAL);
  EXPECT_EQ(WaitForSingleObject(XppInfo(d)->hStopDeviceEvent, 0), WAIT_OBJECT_0);
  ExpectIdle(d);
}

// The failures a device stack gives a write, told to the port binding; the
// writes that pass reach the world's device.
TEST_F(Command, WriteFailuresAreRetriedOrReportedByTheirLastError) {
  Timings t;
  t.busyDelay = 5;
  t.busyMaxRetries = 3;
  t.writeTimeout = 100;
  t.powerOffTimeout = 600000;  // a disconnected device stays so, not powered down
  tDevice* d = Mouse(t);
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
    sim_->FailWrites(c.failures, c.error);
    const int before = sim_->WritesSeen();
    zephtest::LogWatch log;
    Bytes report = ShortReport(0x00, 0x81, 0x07);
    EXPECT_EQ(Send(d, &report, 1000), c.status);
    EXPECT_EQ(sim_->WritesSeen() - before, c.writes);
    if (c.error == ERROR_INVALID_HANDLE) {
      // The warning names the handle the write failed on.
      char warning[64];
      snprintf(warning, sizeof warning, "WriteFile( 0x%08X ) - ERROR_INVALID_HANDLE",
               DbgLo32(XppInfo(d)->pCol[XPP_COL_SHORT]->hHandle));
      EXPECT_LOG(log, warning);
    }
    const size_t passed = c.status == QD_SUCCESS ? 1 : 0;
    EXPECT_EQ(Writes("mouse10").size(), passed) << "only the write that passed reached the device";
    if (c.status == QD_SUCCESS) {
      EXPECT_EQ(Hex(report), "10008107073000");
    }
    EXPECT_EQ(XppInfo(d)->lState, c.disconnected ? XPP_STATE_DISCONNECTED : XPP_STATE_CONNECTED);
    sim_->FailWrites(0, 0);
    XppInfo(d)->lState = XPP_STATE_CONNECTED;
    ResetEvent(XppInfo(d)->hDisconnectEvent);
  }
  d->BusType = QD_USB;
  ExpectIdle(d);
}

}  // namespace
