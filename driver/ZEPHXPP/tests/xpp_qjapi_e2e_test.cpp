// The receiver API in this process and the driver's module in the main
// process on one simulated receiver at once: QJAPI.dll loaded by name closes
// the receiver's pairing lock again and again while a client of the driver
// reads a register through ZEPHAPI. Their command mutex, named after the
// receiver's short collection by both, keeps each write and its answer
// together: no write of the other process comes before the answer.
#include "XppE2eFixture.h"

#include <atomic>
#include <thread>

#include "DevPort.h"
#include "QjTestSupport.h"

using namespace xppe2e;

namespace {

constexpr ULONG kReceiverModel = 0x03000B50;
constexpr int kExchanges = 25;
// The receiver's answer delay: long beside an exchange without it, so that
// a write slipping in before the answer shows in the write log's times.
constexpr double kAnswerDelayMs = 40;

qjtest::Recorder g_events;
decltype(&QJ_GetDeviceInfo) g_getInfo = nullptr;

void Callback(uint64_t context, QJ_HANDLE device, QJ_EVENT event, uint64_t parameter) {
  g_events.Add(context, device, event, parameter);
}
QJSTATUS ReadInfo(QJ_HANDLE h, QJ_DEVICE_INFO* info) { return g_getInfo(h, info); }

struct LoggedWrite {
  double ms;
  unsigned long pid;
  std::string hex;
};

class QjXppE2E : public XppE2E {
 protected:
  void SetUp() override {
    XppE2E::SetUp();
    ASSERT_TRUE(world_.Load("qjrcv.sim"));
    ASSERT_TRUE(world_.Do("plug qjrcv").ok);
  }
  std::vector<LoggedWrite> Logged(const std::string& device) {
    std::vector<LoggedWrite> out;
    for (const std::string& line : world_.Do("writes " + device).lines) {
      const Fields f = Parse(line);
      out.push_back({strtod(Text(f, "t").c_str(), nullptr), strtoul(Text(f, "pid").c_str(), nullptr, 10),
                     Text(f, "hex")});
    }
    return out;
  }
};

TEST_F(QjXppE2E, TheReceiverApiAndTheDriversModuleNeverWriteBetweenTheOthersWriteAndItsAnswer) {
  Start();
  QD_DUID receiver = QD_INVALID_DUID_VALUE;
  ASSERT_TRUE(WaitFor([&] {
    for (const Device& d : Arrived())
      if (Value(d.info, "model") == kReceiverModel) receiver = d.duid;
    return receiver != QD_INVALID_DUID_VALUE;
  })) << install_.Trace();

  SetEnvironmentVariableA(DEVPORT_SETTING_ENV, world_.Setting().c_str());
  HMODULE qjapi = LoadLibraryW(L"QJAPI.dll");
  ASSERT_NE(qjapi, nullptr) << GetLastError();
  decltype(&QJ_Initialize) initialize = nullptr;
  decltype(&QJ_OpenReceiver) openReceiver = nullptr;
  qjtest::Bind(qjapi, "QJ_Initialize", &initialize);
  qjtest::Bind(qjapi, "QJ_GetDeviceInfo", &g_getInfo);
  qjtest::Bind(qjapi, "QJ_OpenReceiver", &openReceiver);
  ASSERT_NE(initialize, nullptr);
  ASSERT_NE(g_getInfo, nullptr);
  ASSERT_NE(openReceiver, nullptr);
  g_events.SetInfoReader(ReadInfo);
  ASSERT_EQ(initialize(Callback, 0, L"QJCU.exe /disableupdater"), 0u);
  ASSERT_TRUE(qjtest::PumpUntil([] { return g_events.Count(QJ_EVENT_ENUMERATION_COMPLETE) > 0; }));
  QJ_HANDLE qjReceiver = 0;
  for (const qjtest::Event& e : g_events.Of(QJ_EVENT_DEVICE_ARRIVAL))
    if (std::wstring(e.info.Name).rfind(L"Quenmark receiver", 0) == 0) qjReceiver = e.device;
  ASSERT_NE(qjReceiver, 0);

  ASSERT_TRUE(world_.Do("delay qjrcv " + std::to_string(static_cast<int>(kAnswerDelayMs))).ok);
  world_.Do("writes qjrcv clear");

  // Both at once, each on a thread of its own; this thread runs the
  // library's window, which the lock's status reports reach.
  std::atomic<int> running{2};
  std::vector<QJSTATUS> apiStatus;
  std::vector<ULONGLONG> driverStatus;
  std::thread api([&] {
    for (int i = 0; i < kExchanges; ++i) apiStatus.push_back(openReceiver(qjReceiver, 0));
    --running;
  });
  std::thread driver([&] {
    for (int i = 0; i < kExchanges; ++i)
      driverStatus.push_back(Value(RegIo(receiver, kGetRegister, 0x02, 0, "000000"), "status"));
    --running;
  });
  qjtest::PumpUntil([&] { return running == 0; }, 10 * kLongWaitMs);
  api.join();
  driver.join();
  EXPECT_EQ(apiStatus, std::vector<QJSTATUS>(kExchanges, 0u));
  EXPECT_EQ(driverStatus, std::vector<ULONGLONG>(kExchanges, QD_SUCCESS));

  const std::vector<LoggedWrite> writes = Logged("qjrcv");
  const unsigned long self = GetCurrentProcessId(), mainPid = main_.Pid();
  double firstOfApi = -1, lastOfApi = -1, firstOfDriver = -1, lastOfDriver = -1;
  for (const LoggedWrite& w : writes) {
    if (w.pid == self) {
      if (firstOfApi < 0) firstOfApi = w.ms;
      lastOfApi = w.ms;
    } else if (w.pid == mainPid) {
      if (firstOfDriver < 0) firstOfDriver = w.ms;
      lastOfDriver = w.ms;
    }
  }
  ASSERT_GE(firstOfApi, 0) << "the receiver API wrote nothing";
  ASSERT_GE(firstOfDriver, 0) << "the driver's module wrote nothing";
  EXPECT_TRUE(firstOfApi < lastOfDriver && firstOfDriver < lastOfApi) << "the two did not run at once";
  // The answer to a write comes the delay after it; until it has, the other
  // process waits on the mutex (a millisecond allowed for the world's timer).
  for (size_t i = 1; i < writes.size(); ++i) {
    const LoggedWrite &before = writes[i - 1], &after = writes[i];
    if (before.pid == after.pid) continue;
    EXPECT_GE(after.ms - before.ms, kAnswerDelayMs - 1)
        << "pid " << after.pid << " wrote " << after.hex << " at " << after.ms << " ms, before the answer to pid "
        << before.pid << "'s " << before.hex << " written at " << before.ms << " ms";
  }
}

}  // namespace
