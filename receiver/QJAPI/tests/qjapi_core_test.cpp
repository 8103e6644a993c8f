// The receiver API's units linked in: the command-line options, the
// report-protocol exchange of a ZEPHSIM receiver through its register
// operations (what the device gets, retries, busy and silent devices, error
// codes, contention and the per-receiver mutex, an unplug during a wait), the
// channel's notification queue, and the engine log's verbose level.
#include "QjTestSupport.h"

#include <memory>
#include <thread>

#include "Enumerator.h"
#include "EngineLog.h"
#include "Receiver.h"
#include "XppMutexName.h"

using namespace qjtest;

namespace {

Recorder g_events;
zephtest::sim::World* g_world = nullptr;

void Callback(uint64_t context, QJ_HANDLE device, QJ_EVENT event, uint64_t parameter) {
  g_events.Add(context, device, event, parameter);
}

QJ_HANDLE ArrivalOf(const wchar_t* name) {
  for (const Event& e : g_events.Of(QJ_EVENT_DEVICE_ARRIVAL))
    if (std::wstring(e.info.Name) == name) return e.device;
  return 0;
}

// A receiver's reference for the scope.
class Held {
 public:
  explicit Held(QJ_HANDLE h) : device_(dynamic_cast<qj::CReceiver*>(qj::CEnumerator::Get().Acquire(h))) {}
  ~Held() { qj::CEnumerator::Get().Release(device_); }
  qj::CReceiver* operator->() const { return device_; }
  qj::CReceiver* get() const { return device_; }

 private:
  qj::CReceiver* device_;
};

// The command time-out for one scope.
struct CommandTimeout {
  explicit CommandTimeout(DWORD ms) { qj::SetReceiverCommandTimeout(ms); }
  ~CommandTimeout() { qj::SetReceiverCommandTimeout(qj::kRegisterTimeoutMs); }
};

std::vector<std::string> Hex(const std::vector<zephtest::sim::Write>& writes) {
  std::vector<std::string> out;
  for (const auto& w : writes) out.push_back(w.hex);
  return out;
}

class ReceiverCore : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    world_ = StartWorld({"qjrcv.sim", "qjforeign.sim"});
    ASSERT_TRUE(world_);
    g_world = world_.get();
    settings_ = std::make_unique<Settings>();
    ASSERT_TRUE(settings_->level.SetDword(4));
    ASSERT_TRUE(settings_->updater.SetString(zephtest::TestDir()));
    ASSERT_TRUE(settings_->products.SetString(L"C:\\"));
    CreateDirectoryW((CommonData() + L"TarvShrd").c_str(), nullptr);
    world_->Do("plug qjrcv");
    world_->Do("plug qjforeign");
    g_events.SetInfoReader(QJ_GetDeviceInfo);
    ASSERT_EQ(QJ_Initialize(Callback, 7, L"QJCU.exe /disableupdater /lang:\"Fr Ca\" /x"), 0u);
    ASSERT_TRUE(PumpUntil([] { return g_events.Count(QJ_EVENT_ENUMERATION_COMPLETE) > 0; }));
    receiver_ = ArrivalOf(L"Quenmark receiver [1]");
    ASSERT_NE(receiver_, 0);
  }
  static void TearDownTestSuite() {
    g_world = nullptr;
    world_.reset();
    settings_.reset();
  }

 protected:
  void SetUp() override { world_->Writes("qjrcv", true); }

  static std::unique_ptr<zephtest::sim::World> world_;
  static std::unique_ptr<Settings> settings_;
  static QJ_HANDLE receiver_;
};
std::unique_ptr<zephtest::sim::World> ReceiverCore::world_;
std::unique_ptr<Settings> ReceiverCore::settings_;
QJ_HANDLE ReceiverCore::receiver_ = 0;

TEST_F(ReceiverCore, OptionsAreFoundInTheLowerCasedStartOfTheLineAndKeepTheirCase) {
  const std::wstring a79(79, L'a'), a80(80, L'a');
  const struct {
    std::wstring line;
    const wchar_t* name;
    bool found;
    std::wstring value;
  } cases[] = {
      {L"QJCU.exe /LANG:DEU", L"/lang:", true, L"DEU"},
      {L"/lang:\"Fr Ca\" /x", L"/lang:", true, L"Fr Ca"},
      {L"/lang:\"unclosed", L"/lang:", false, L""},
      {L"/lang:", L"/lang:", true, L""},
      {L"/lang: enu", L"/lang:", true, L""},
      {L"/DisableUpdater=No", L"/disableupdater", true, L"=No"},
      {L"/language", L"/lang:", false, L""},
      {L"/lang:" + a79, L"/lang:", true, a79},
      {L"/lang:" + a80, L"/lang:", false, L""},
      {a79 + L" /lang:x", L"/lang:", false, L""},
  };
  std::wstring none;
  EXPECT_FALSE(qj::FindCommandOption(nullptr, L"/lang:", &none));
  for (const auto& c : cases) {
    std::wstring value = L"untouched";
    EXPECT_EQ(qj::FindCommandOption(c.line.c_str(), c.name, &value), c.found) << Narrow(c.line);
    if (c.found) {
      EXPECT_EQ(value, c.value) << Narrow(c.line);
    }
  }
  // As QJ_Initialize took them.
  EXPECT_EQ(qj::CEnumerator::Get().language, L"Fr Ca");
  EXPECT_TRUE(qj::CEnumerator::Get().updaterDisabled);
  EXPECT_EQ(QJ_ConfigureUpdates(), 3u);
}

TEST_F(ReceiverCore, AReadComparesTheParameterBytesUpToTheFirstZero) {
  CommandTimeout shortWait(300);
  Held r(receiver_);
  ASSERT_TRUE(r.get());
  const struct {
    BYTE address, p0, p1;
    QJSTATUS status;
    const char* request;
  } cases[] = {
      {0x30, 0x00, 0x00, 0, "10ff8130000000"},
      {0x30, 0x00, 0x40, 0, "10ff8130004000"},  // 0x40 follows a zero: not compared
      {0x30, 0x40, 0x00, 8, "10ff8130400000"},  // the answer does not repeat it
      {0xF1, 0x01, 0x00, 0, "10ff81f1010000"},
  };
  for (const auto& c : cases) {
    world_->Writes("qjrcv", true);
    BYTE data[3] = {c.p0, c.p1, 0};
    LONG raw = 99;
    EXPECT_EQ(r->GetRegister(c.address, 3, data, &raw), c.status) << c.request;
    const auto writes = Hex(world_->Writes("qjrcv"));
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0], c.request);
    EXPECT_EQ(writes.size(), c.status ? 4u : 1u) << c.request;
    if (c.status) {
      EXPECT_EQ(raw, qj::kXppNotResponding);
    }
  }
  BYTE version[3] = {1, 0, 0};
  ASSERT_EQ(r->GetRegister(0xF1, 3, version, nullptr), 0u);
  EXPECT_EQ(version[1], 0x12);
  EXPECT_EQ(version[2], 0x05);
}

TEST_F(ReceiverCore, AWriteGoesToTheCollectionOfItsLengthAndIsReadBack) {
  Held r(receiver_);
  const BYTE value[3] = {1, 2, 3};
  LONG raw = 99;
  ASSERT_EQ(r->SetRegister(0x30, 3, value, &raw), 0u);
  EXPECT_EQ(raw, 0);
  BYTE back[3] = {};
  ASSERT_EQ(r->GetRegister(0x30, 3, back, nullptr), 0u);
  EXPECT_EQ(Hex(world_->Writes("qjrcv")), (std::vector<std::string>{"10ff8030010203", "10ff8130000000"}));
  EXPECT_EQ(back[0], 1);
  EXPECT_EQ(back[2], 3);
}

TEST_F(ReceiverCore, BusyAnswersAreResentHalfASecondApart) {
  Held r(receiver_);
  world_->Do("fault qjrcv 3 busy");
  BYTE data[3] = {2, 0, 0};
  const ULONGLONG start = GetTickCount64();
  ASSERT_EQ(r->GetRegister(0xF1, 3, data, nullptr), 0u);
  EXPECT_GE(GetTickCount64() - start, 1400u) << "three waits of 500 ms";
  EXPECT_EQ(data[2], 0x2A);
  EXPECT_EQ(Hex(world_->Writes("qjrcv", true)), std::vector<std::string>(4, "10ff81f1020000"));

  world_->Do("fault qjrcv 4 busy");
  LONG raw = 0;
  EXPECT_EQ(r->GetRegister(0xF1, 3, data, &raw), 8u);
  EXPECT_EQ(raw, 7);
  EXPECT_EQ(world_->Writes("qjrcv").size(), 4u) << "written at most four times";
}

TEST_F(ReceiverCore, ASilentDeviceIsAskedFourTimesThenAnswersNotResponding) {
  CommandTimeout shortWait(300);
  Held r(receiver_);
  world_->Do("fault qjrcv 3 silence");
  BYTE data[3] = {4, 0, 0};
  EXPECT_EQ(r->GetRegister(0xF1, 3, data, nullptr), 0u) << "the fourth write is answered";
  EXPECT_EQ(world_->Writes("qjrcv", true).size(), 4u);
  world_->Do("fault qjrcv 4 silence");
  LONG raw = 0;
  EXPECT_EQ(r->GetRegister(0xF1, 3, data, &raw), 8u);
  EXPECT_EQ(raw, -2);
  EXPECT_EQ(world_->Writes("qjrcv").size(), 4u);
}

TEST_F(ReceiverCore, ErrorCodesMapToTheirStatus) {
  Held r(receiver_);
  const struct {
    int code;
    QJSTATUS status;
  } device[] = {{5, 9}, {3, 8}, {1, 8}, {8, 8}};
  for (const auto& c : device) {
    world_->Do("fault qjrcv 1 error " + std::to_string(c.code));
    BYTE data[3] = {1, 0, 0};
    LONG raw = 0;
    EXPECT_EQ(r->GetRegister(0xF1, 3, data, &raw), c.status) << c.code;
    EXPECT_EQ(raw, c.code);
  }
  const struct {
    LONG raw;
    ULONG status;
  } mapped[] = {{0, 0}, {5, 9}, {-9, 10}, {7, 8}, {-2, 8}, {-3, 8}, {-5, 8}, {253, 8}, {12, 8}};
  for (const auto& m : mapped) EXPECT_EQ(qj::XppToQjStatus(m.raw), m.status) << m.raw;
  EXPECT_STREQ(qj::XppStatusName(-9), L"XPP_ERR_LINK_LOSS");
  EXPECT_STREQ(qj::XppStatusName(7), L"XPP_ERR_BUZY");
  EXPECT_STREQ(qj::XppStatusName(13), L"XPP Status Unknown");
}

TEST_F(ReceiverCore, AnAnswerAsEarlyAsAnotherProgramsTakesTheContentionPath) {
  Held r(receiver_);
  // The threshold raised so that an early answer under Wine stays below it.
  r->SetContentionThreshold(5000);
  world_->Do("fault qjrcv 1 early");
  BYTE data[3] = {1, 0, 0};
  ASSERT_EQ(r->GetRegister(0xF1, 3, data, nullptr), 0u);
  EXPECT_EQ(data[1], 0x12);
  EXPECT_EQ(r->ContentionThreshold(), 5000);

  world_->Do("fault qjrcv 1 early alone");
  const ULONGLONG start = GetTickCount64();
  ASSERT_EQ(r->GetRegister(0xF1, 3, data, nullptr), 0u) << "the answer already there is taken";
  EXPECT_GE(GetTickCount64() - start, 450u);
  EXPECT_EQ(r->ContentionThreshold(), 4999);
  r->SetContentionThreshold(10);

  const std::string log = Narrow(ReadWideFile(LogPath()));
  EXPECT_NE(log.find("Contention problem properly detected and fixed"), std::string::npos);
  EXPECT_NE(log.find("XRP contention false positive error detected (Idx:0xFF. Threshold:500.0 ms)."), std::string::npos);
  EXPECT_NE(log.find("Contention Error ( "), std::string::npos);
}

TEST_F(ReceiverCore, WhileAnotherHoldsTheReceiversMutexCommandsGiveUpAndTheNextWaitsLonger) {
  Held r(receiver_);
  char name[MAX_PATH];
  XppCommandMutexName(PathOf(*world_, "qjrcv", 1).c_str(), name, sizeof name);
  // Held by another thread: a mutex lets its owner in again.
  HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr), release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD created = 0;
  std::thread holder([&] {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    created = GetLastError();
    WaitForSingleObject(mutex, zephtest::kLongWaitMs);
    SetEvent(taken);
    WaitForSingleObject(release, zephtest::kLongWaitMs);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  });
  WaitForSingleObject(taken, zephtest::kLongWaitMs);
  EXPECT_EQ(created, static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the receiver's own mutex: " << name;
  BYTE data[3] = {1, 0, 0};
  LONG raw = 0;
  ULONGLONG start = GetTickCount64();
  EXPECT_EQ(r->GetRegister(0xF1, 3, data, &raw), 8u);
  const ULONGLONG first = GetTickCount64() - start;
  EXPECT_EQ(raw, -5);
  EXPECT_EQ(r->MutexWaitTime(), 6000u);
  start = GetTickCount64();
  EXPECT_EQ(r->GetRegister(0xF1, 3, data, &raw), 8u);
  const ULONGLONG second = GetTickCount64() - start;
  EXPECT_EQ(raw, -5);
  EXPECT_EQ(r->MutexWaitTime(), 8000u);
  EXPECT_GE(first, 3900u);
  EXPECT_GE(second, 5900u);
  EXPECT_TRUE(world_->Writes("qjrcv").empty()) << "nothing is sent without the mutex";
  SetEvent(release);
  holder.join();
  CloseHandle(taken);
  CloseHandle(release);
  EXPECT_EQ(r->GetRegister(0xF1, 3, data, &raw), 0u);
}

// A channel of its own over the foreign receiver's collections, recording
// what its dispatch thread hands on.
class Channel : public qj::CXPPDevice {
 public:
  Channel() : qj::CXPPDevice(0) { release_ = CreateEventW(nullptr, TRUE, TRUE, nullptr); }
  ~Channel() override {
    SetEvent(release_);
    Stop();
    CloseHandle(release_);
  }
  void OnRead(const BYTE* report, DWORD length) override {
    ++read_;
    qj::CXPPDevice::OnRead(report, length);
  }
  void ProcessSpontaneous(const BYTE* report, DWORD length) override {
    if (inside_.exchange(true)) overlapped_ = true;
    WaitForSingleObject(release_, zephtest::kLongWaitMs);
    {
      std::lock_guard<std::mutex> l(lock_);
      if (length >= 7 && report[2] == 0x7E)
        numbers_.push_back(report[3] | report[4] << 8 | report[5] << 16 | static_cast<uint32_t>(report[6]) << 24);
    }
    inside_ = false;
  }
  void Block() { ResetEvent(release_); }
  void Resume() { SetEvent(release_); }
  std::vector<uint32_t> Numbers() {
    std::lock_guard<std::mutex> l(lock_);
    return numbers_;
  }
  void Forget() {
    std::lock_guard<std::mutex> l(lock_);
    numbers_.clear();
  }
  ULONG Read() const { return read_; }
  bool Overlapped() const { return overlapped_; }

 private:
  HANDLE release_;
  std::mutex lock_;
  std::vector<uint32_t> numbers_;
  std::atomic<ULONG> read_{0};
  std::atomic<bool> inside_{false}, overlapped_{false};
};

bool OpenInto(Channel* channel, const std::string& path) {
  const tDevPort* p = DevPort();
  HANDLE file = p->pCreateFileW((Widen(path) + L"\\QJAPI").c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  HIDP_CAPS caps = {};
  if (!p->pHidD_GetPreparsedData(file, &preparsed) || p->pHidP_GetCaps(preparsed, &caps) != HIDP_STATUS_SUCCESS) {
    CloseHandle(file);
    return false;
  }
  const BYTE id = qj::CEnumerator::Get().ReadReportId(preparsed, caps);
  p->pHidD_FreePreparsedData(preparsed);
  return channel->AddCollection(0, file, Widen(path).c_str(), caps, id, nullptr);
}

TEST_F(ReceiverCore, NotificationsReachTheDispatchThreadInOrderAndAFullQueueDropsTheNext) {
  Channel channel;
  ASSERT_TRUE(OpenInto(&channel, PathOf(*world_, "qjforeign", 1)));
  ASSERT_TRUE(OpenInto(&channel, PathOf(*world_, "qjforeign", 2)));
  EXPECT_FALSE(channel.HasReportId(0x12));
  EXPECT_TRUE(channel.HasReportId(0x11)) << "each collection's report id is read from its button capability";
  ASSERT_TRUE(channel.Start(nullptr, 0));

  world_->Do("burst qjforeign 40");
  ASSERT_TRUE(zephtest::WaitFor([&] { return channel.Numbers().size() >= 40; })) << channel.Numbers().size();
  // The world numbers a device's reports on from one burst to the next.
  uint32_t first = channel.Numbers()[0];
  std::vector<uint32_t> expected(40);
  for (uint32_t i = 0; i < 40; ++i) expected[i] = first + i;
  EXPECT_EQ(channel.Numbers(), expected);

  channel.Forget();
  const ULONG before = channel.Read();
  channel.Block();
  world_->Do("burst qjforeign 101");
  ASSERT_TRUE(zephtest::WaitFor([&] { return channel.Read() >= before + 101; })) << channel.Read() - before;
  channel.Resume();
  ASSERT_TRUE(zephtest::WaitFor([&] { return channel.Numbers().size() >= 100; }));
  first += 40;
  expected.resize(100);
  for (uint32_t i = 0; i < 100; ++i) expected[i] = first + i;
  EXPECT_EQ(channel.Numbers(), expected) << "the 101st is dropped";
  // The queue takes notifications again.
  world_->Do("burst qjforeign 1");
  ASSERT_TRUE(zephtest::WaitFor([&] { return channel.Numbers().size() >= 101; }));
  EXPECT_EQ(channel.Numbers().back(), first + 101);
  EXPECT_FALSE(channel.Overlapped());
}

TEST_F(ReceiverCore, TheVerboseLevelWritesStepsAndTheStatisticsHeaderButNoProtocolTrace) {
  const std::string log = Narrow(ReadWideFile(LogPath()));
  EXPECT_NE(log.find("CDevice: Start entry!!"), std::string::npos);
  EXPECT_NE(log.find("ARRIVAL : Quenmark receiver [1](0x"), std::string::npos);
  EXPECT_NE(log.find("-1A2B3C4D) - Receiver:0x0-"), std::string::npos);
  EXPECT_NE(log.find(" Writing 0X10 0Xff 0X83 0Xb5 0X3 0X0 0X0 0X0 0X0"), std::string::npos);
  EXPECT_EQ(log.find("RCV-GET"), std::string::npos) << "no protocol trace without bit 3";
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((LogFolder() + L"__DEBUG_LOGS__\\DFU_Engineering_Stats_*_Time_*.csv").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  EXPECT_EQ(ReadWideFile(LogFolder() + L"__DEBUG_LOGS__\\" + found.cFileName),
            L"TEST NAME; DEVICE NAME; ATTEMPT; RESULT; EXEC TIME; PACKETS SENT; PACKET FAILURE; LINK LOSSES; RESTARTS; "
            L"COMMENTS;\r\n");
  EXPECT_FALSE(g_events.Overlapped());
}

// Last: the receiver goes.
TEST_F(ReceiverCore, AnUnplugDuringAWaitEndsTheCommandWithDeviceRemoval) {
  CommandTimeout longWait(30000);
  world_->Do("fault qjrcv 1 silence");
  LONG raw = 0;
  QJSTATUS status = 0;
  std::atomic<bool> done{false};
  std::thread command([&] {
    Held r(receiver_);
    BYTE data[3] = {1, 0, 0};
    status = r.get() ? r->GetRegister(0xF1, 3, data, &raw) : 99;
    done = true;
  });
  ASSERT_TRUE(zephtest::WaitFor([&] { return !world_->Writes("qjrcv").empty(); }));
  world_->Do("unplug qjrcv surprise");
  EXPECT_TRUE(PumpUntil([&] { return done.load() && g_events.Count(QJ_EVENT_DEVICE_REMOVAL) == 1; }));
  command.join();
  EXPECT_EQ(raw, -3);
  EXPECT_EQ(status, 8u);
  EXPECT_EQ(g_events.Of(QJ_EVENT_DEVICE_REMOVAL)[0].device, receiver_);
  QJ_DEVICE_INFO info;
  EXPECT_EQ(QJ_GetDeviceInfo(receiver_, &info), 8u);

  // Plugged again, it arrives on the interface enumerator's thread under a
  // handle of its own.
  world_->Do("plug qjrcv");
  ASSERT_TRUE(PumpUntil([] { return g_events.Count(QJ_EVENT_DEVICE_ARRIVAL) == 2; }));
  const Event again = g_events.Of(QJ_EVENT_DEVICE_ARRIVAL)[1];
  EXPECT_EQ(again.thread, qj::CEnumerator::Get().InterfaceThreadId());
  EXPECT_NE(again.device, receiver_);
  EXPECT_STREQ(again.info.Name, L"Quenmark receiver [2]");
  EXPECT_STREQ(again.info.SN, L"1A2B3C4D");
}

}  // namespace
