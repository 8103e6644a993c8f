// The receiver API's units linked in: the command-line options, the
// report-protocol exchange of a ZEPHSIM receiver through its register
// operations (what the device gets, retries, busy and silent devices, error
// codes, contention and the per-receiver mutex, an unplug during a wait), the
// channel's notification queue, the engine log's verbose level, the
// update-mode switch of paired devices and the firmware repository over a
// folder of packages the test writes.
#include "QjTestSupport.h"

#include <atomic>
#include <memory>
#include <thread>

#include "Blowfish.h"
#include "Enumerator.h"
#include "EngineLog.h"
#include "Receiver.h"
#include "ReceiverProducts.h"
#include "Repository.h"
#include "WirelessDevice.h"
#include "XppMutexName.h"

using namespace qjtest;

namespace {

Recorder g_events;
zephtest::sim::World* g_world = nullptr;

// Its arguments go straight into g_events, whose lock lets the tests read while events still come.
// The list is never emptied, so later tests count from a number they took before or look a device
// up by its name.
void Callback(uint64_t context, QJ_HANDLE device, QJ_EVENT event, uint64_t parameter) {
  g_events.Add(context, device, event, parameter);
}

// Searches the arrivals recorded so far by the name the recorder read during the callback, and
// takes the first match. It still finds a device that has left again, which is why a replugged
// receiver is looked up under its new number, "[2]". The 0 for no match lets wait conditions use
// the result as a truth value.
QJ_HANDLE ArrivalOf(const wchar_t* name) {
  for (const Event& e : g_events.Of(QJ_EVENT_DEVICE_ARRIVAL))
    if (std::wstring(e.info.Name) == name) return e.device;
  return 0;
}

// A receiver's reference for the scope.
class Held {
 public:
  // get() is null when the handle names no device or one that is not a CReceiver, so a test that
  // can meet this checks get() before it uses the arrow.
  explicit Held(QJ_HANDLE h) : device_(dynamic_cast<qj::CReceiver*>(qj::CEnumerator::Get().Acquire(h))) {}
  // Gives the reference back even when an ASSERT leaves the test early.
  ~Held() { qj::CEnumerator::Get().Release(device_); }
  qj::CReceiver* operator->() const { return device_; }
  qj::CReceiver* get() const { return device_; }

 private:
  qj::CReceiver* device_;
};

// The command time-out for one scope.
struct CommandTimeout {
  // The time-out is one setting for the whole process. The destructor puts back the default rather
  // than the value found here, so an inner scope would also end the setting of an outer one.
  explicit CommandTimeout(DWORD ms) { qj::SetReceiverCommandTimeout(ms); }
  ~CommandTimeout() { qj::SetReceiverCommandTimeout(qj::kRegisterTimeoutMs); }
};

// Reduces the recorded writes to their hex text, so that one comparison covers their bytes, their
// order and their number.
std::vector<std::string> Hex(const std::vector<zephtest::sim::Write>& writes) {
  std::vector<std::string> out;
  for (const auto& w : writes) out.push_back(w.hex);
  return out;
}

class ReceiverCore : public ::testing::Test {
 public:
  // One simulated world and one initialised library serve the whole suite, and its tests build on
  // each other's state in the order they stand. The port, the settings, the plugged devices and
  // the info reader have to be in place before QJ_Initialize, because the first enumeration uses
  // them.
  static void SetUpTestSuite() {
    world_ = StartWorld({"qjrcv.sim", "qjforeign.sim", "qjmouse.sim", "qjkbd.sim"});
    ASSERT_TRUE(world_);
    g_world = world_.get();
    settings_ = std::make_unique<Settings>();
    // Level 4 sets bit 2 and leaves bit 3 clear, which gives verbose lines without a protocol
    // trace. The log test further down depends on exactly this value.
    ASSERT_TRUE(settings_->level.SetDword(4));
    ASSERT_TRUE(settings_->updater.SetString(zephtest::TestDir()));
    ASSERT_TRUE(settings_->products.SetString(L"C:\\"));
    CreateDirectoryW((CommonData() + L"TarvShrd").c_str(), nullptr);
    world_->Do("plug qjrcv");
    world_->Do("plug qjforeign");
    // Without the reader the recorded arrivals would carry no names and ArrivalOf would find
    // nothing.
    g_events.SetInfoReader(QJ_GetDeviceInfo);
    // The quoted value with a space and capitals is checked by the options test, together with the
    // disabled updater; 7 is the context handed to the callback.
    ASSERT_EQ(QJ_Initialize(Callback, 7, L"QJCU.exe /disableupdater /lang:\"Fr Ca\" /x"), 0u);
    // The wait has to pump messages, since the library's window belongs to this thread from
    // QJ_Initialize on.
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
  // Reading with true also empties the receiver's list of writes, so each test counts from none
  // and does not see the traffic of the start or of the test before.
  void SetUp() override { world_->Writes("qjrcv", true); }

  static std::unique_ptr<zephtest::sim::World> world_;
  static std::unique_ptr<Settings> settings_;
  static QJ_HANDLE receiver_;
};
std::unique_ptr<zephtest::sim::World> ReceiverCore::world_;
std::unique_ptr<Settings> ReceiverCore::settings_;
QJ_HANDLE ReceiverCore::receiver_ = 0;

TEST_F(ReceiverCore, OptionsAreFoundInTheLowerCasedStartOfTheLineAndKeepTheirCase) {
  // The two lengths stand on either side of the limits. A value of 79 letters comes back whole and
  // one of 80 makes the search fail. With 79 letters and a space in front, the option begins at
  // index 80 and is no longer found.
  const std::wstring a79(79, L'a'), a80(80, L'a');
  // The colon is part of the name, so "/language" does not match "/lang:". A space right after the
  // name ends the value at once and leaves it empty, while an opening quote without a closing one
  // counts as not found. For a name without a colon the value is whatever follows directly, here
  // "=No".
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
    // The mark shows that a found option without a value really sets the string to empty. For a
    // missing option the value is not looked at, so callers should go by the result alone.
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
  // The third row gets no accepted answer and runs through all four waits: about 1.2 seconds at
  // 300 ms each, against 12 at the default of 3000.
  CommandTimeout shortWait(300);
  Held r(receiver_);
  ASSERT_TRUE(r.get());
  // A request is 10, the index ff for the receiver itself, 81 for a read, the address and three
  // parameter bytes. In the third row the parameter 0x40 is compared with the first data byte of
  // the answer; they differ, so the answer is not taken as the reply to this request and the
  // command runs out with status 8.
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
    // The buffer works both ways: it carries the parameters out and receives the answer, so it is
    // filled anew for each row.
    BYTE data[3] = {c.p0, c.p1, 0};
    LONG raw = 99;
    EXPECT_EQ(r->GetRegister(c.address, 3, data, &raw), c.status) << c.request;
    const auto writes = Hex(world_->Writes("qjrcv"));
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0], c.request);
    // An accepted answer ends the command after one write, while a failing one is sent four times
    // in all.
    EXPECT_EQ(writes.size(), c.status ? 4u : 1u) << c.request;
    if (c.status) {
      EXPECT_EQ(raw, qj::kXppNotResponding);
    }
  }
  // The parameter 1 selects what register 0xF1 returns and comes back in the first byte, so the
  // value itself is in the second and third. A null raw status is allowed.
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
  // The write uses 80 and the read 81, both as seven-byte reports with id 10. The read goes out
  // with zero parameters, so nothing is compared and the stored 01 02 03 is accepted although it
  // differs from what was sent.
  EXPECT_EQ(Hex(world_->Writes("qjrcv")), (std::vector<std::string>{"10ff8030010203", "10ff8130000000"}));
  EXPECT_EQ(back[0], 1);
  EXPECT_EQ(back[2], 3);
}

TEST_F(ReceiverCore, BusyAnswersAreResentHalfASecondApart) {
  Held r(receiver_);
  // Three busy answers leave the fourth and last write to succeed, which is the most a command can
  // survive.
  world_->Do("fault qjrcv 3 busy");
  BYTE data[3] = {2, 0, 0};
  const ULONGLONG start = GetTickCount64();
  ASSERT_EQ(r->GetRegister(0xF1, 3, data, nullptr), 0u);
  // Three pauses make 1500 ms; the bound is 100 ms lower to allow for coarse timers.
  EXPECT_GE(GetTickCount64() - start, 1400u) << "three waits of 500 ms";
  EXPECT_EQ(data[2], 0x2A);
  EXPECT_EQ(Hex(world_->Writes("qjrcv", true)), std::vector<std::string>(4, "10ff81f1020000"));

  // A fourth busy answer uses up the last attempt, and the device's own code 7 comes back as the
  // raw status. The buffer still holds the previous answer, which now goes out as parameters, so
  // here the writes are counted and their bytes are not compared.
  world_->Do("fault qjrcv 4 busy");
  LONG raw = 0;
  EXPECT_EQ(r->GetRegister(0xF1, 3, data, &raw), 8u);
  EXPECT_EQ(raw, 7);
  EXPECT_EQ(world_->Writes("qjrcv").size(), 4u) << "written at most four times";
}

TEST_F(ReceiverCore, ASilentDeviceIsAskedFourTimesThenAnswersNotResponding) {
  CommandTimeout shortWait(300);
  Held r(receiver_);
  // The silence covers the first three writes, so the command succeeds on its last attempt; with
  // four silent ones below it ends with raw status -2.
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
    // The fault hits one command only. If the library sent the request again, the second answer
    // would be good and the status 0, so the expected error also shows that these codes, unlike
    // busy, end the command at once.
    world_->Do("fault qjrcv 1 error " + std::to_string(c.code));
    BYTE data[3] = {1, 0, 0};
    LONG raw = 0;
    EXPECT_EQ(r->GetRegister(0xF1, 3, data, &raw), c.status) << c.code;
    EXPECT_EQ(raw, c.code);
  }
  // Of these raw values, 0, 5 and -9 have a status of their own: success, 9 and 10. The others
  // share 8, so a caller who must tell silence, removal and a missed mutex apart needs the raw
  // status.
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
  // The threshold counts tenths of a millisecond, as the log's "500.0 ms" for 5000 shows. An
  // answer that comes sooner is suspected of belonging to another program's request, so the
  // channel waits for a further one; here that one comes, and the threshold stays as it was.
  world_->Do("fault qjrcv 1 early");
  BYTE data[3] = {1, 0, 0};
  ASSERT_EQ(r->GetRegister(0xF1, 3, data, nullptr), 0u);
  EXPECT_EQ(data[1], 0x12);
  EXPECT_EQ(r->ContentionThreshold(), 5000);

  // Now nothing follows the early answer. The channel waits about half a second, then accepts what
  // it has and lowers the threshold by one step, from 5000 to 4999, so that false alarms become
  // rarer.
  world_->Do("fault qjrcv 1 early alone");
  const ULONGLONG start = GetTickCount64();
  ASSERT_EQ(r->GetRegister(0xF1, 3, data, nullptr), 0u) << "the answer already there is taken";
  EXPECT_GE(GetTickCount64() - start, 450u);
  EXPECT_EQ(r->ContentionThreshold(), 4999);
  // Later tests use the same receiver, and at 5000 their ordinary quick answers would take the
  // contention path too.
  r->SetContentionThreshold(10);

  const std::string log = Narrow(ReadWideFile(LogPath()));
  EXPECT_NE(log.find("Contention problem properly detected and fixed"), std::string::npos);
  // The line shows the threshold in force when the alarm was raised: 500.0 ms, not the 499.9 that
  // holds afterwards.
  EXPECT_NE(log.find("XRP contention false positive error detected (Idx:0xFF. Threshold:500.0 ms)."), std::string::npos);
  EXPECT_NE(log.find("Contention Error ( "), std::string::npos);
}

TEST_F(ReceiverCore, WhileAnotherHoldsTheReceiversMutexCommandsGiveUpAndTheNextWaitsLonger) {
  Held r(receiver_);
  char name[MAX_PATH];
  // The name is derived from the path of the receiver's collection with usage 1, so this thread
  // and the library arrive at the same mutex without exchanging a handle.
  XppCommandMutexName(PathOf(*world_, "qjrcv", 1).c_str(), name, sizeof name);
  // Held by another thread: a mutex lets its owner in again.
  HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr), release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD created = 0;
  std::thread holder([&] {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    // The error has to be read straight after CreateMutexA, before another call can replace it.
    // ERROR_ALREADY_EXISTS proves that the library had already made a mutex of this name; a wrong
    // name would simply create a new one and block nobody.
    created = GetLastError();
    WaitForSingleObject(mutex, zephtest::kLongWaitMs);
    SetEvent(taken);
    WaitForSingleObject(release, zephtest::kLongWaitMs);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  });
  // No command may start before the holder owns the mutex. This wait also makes sure that the
  // holder has written `created` before it is read here.
  WaitForSingleObject(taken, zephtest::kLongWaitMs);
  EXPECT_EQ(created, static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the receiver's own mutex: " << name;
  BYTE data[3] = {1, 0, 0};
  LONG raw = 0;
  ULONGLONG start = GetTickCount64();
  EXPECT_EQ(r->GetRegister(0xF1, 3, data, &raw), 8u);
  const ULONGLONG first = GetTickCount64() - start;
  EXPECT_EQ(raw, -5);
  // Each failed wait lengthens the next by 2000 ms: the first command gives up after about 4
  // seconds and sets 6000, the second after about 6 and sets 8000. The lower bounds on the
  // measured times leave 100 ms for the timer.
  EXPECT_EQ(r->MutexWaitTime(), 6000u);
  start = GetTickCount64();
  EXPECT_EQ(r->GetRegister(0xF1, 3, data, &raw), 8u);
  const ULONGLONG second = GetTickCount64() - start;
  EXPECT_EQ(raw, -5);
  EXPECT_EQ(r->MutexWaitTime(), 8000u);
  EXPECT_GE(first, 3900u);
  EXPECT_GE(second, 5900u);
  EXPECT_TRUE(world_->Writes("qjrcv").empty()) << "nothing is sent without the mutex";
  // A mutex can be released only by the thread that owns it, so the holder is signalled and joined
  // before the receiver is tried again.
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
  // A manual-reset event that starts signalled lets every notification through until Block resets
  // it.
  Channel() : qj::CXPPDevice(0) { release_ = CreateEventW(nullptr, TRUE, TRUE, nullptr); }
  // The order matters. A dispatch thread held in ProcessSpontaneous must be let go before Stop,
  // and Stop must come before the event is closed and the members disappear, because that thread
  // uses them.
  ~Channel() override {
    SetEvent(release_);
    Stop();
    CloseHandle(release_);
  }
  // Counts each report before the base class queues it, so reports that a full queue drops are
  // counted too. That lets a test know when a whole burst has been read while dispatching is
  // blocked.
  void OnRead(const BYTE* report, DWORD length) override {
    ++read_;
    qj::CXPPDevice::OnRead(report, length);
  }
  void ProcessSpontaneous(const BYTE* report, DWORD length) override {
    // If the flag is already set, two notifications are being handled at the same time, which the
    // channel must not allow.
    if (inside_.exchange(true)) overlapped_ = true;
    WaitForSingleObject(release_, zephtest::kLongWaitMs);
    {
      std::lock_guard<std::mutex> l(lock_);
      // Only reports marked 0x7E in byte 2 carry a number, in bytes 3 to 6 with the lowest byte
      // first: 01 01 00 00 is 257. The top byte is widened before the shift, so that it does not
      // run into the sign bit of an int.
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

// Opens a collection through the device port and hands it to the channel. The handle must be
// overlapped, and it is closed here when the capabilities cannot be read; once AddCollection has
// been called, this function no longer touches it.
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
  // The report id has to be read while the preparsed data still exists; the capabilities are a
  // copy and outlive it.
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
  // Dispatching stands still during the next burst, so progress is measured by reports read and
  // not by numbers received.
  const ULONG before = channel.Read();
  channel.Block();
  world_->Do("burst qjforeign 101");
  // All 101 reports must have been read before dispatching resumes. Otherwise room would appear in
  // the queue and the last one could still get in. The notification whose handler is waiting
  // counts among the 100 that are kept.
  ASSERT_TRUE(zephtest::WaitFor([&] { return channel.Read() >= before + 101; })) << channel.Read() - before;
  channel.Resume();
  ASSERT_TRUE(zephtest::WaitFor([&] { return channel.Numbers().size() >= 100; }));
  // The second burst continues the numbering of the first. If that began at 1, this one runs from
  // 41 to 141; 41 to 140 arrive and 141 is dropped.
  first += 40;
  expected.resize(100);
  for (uint32_t i = 0; i < 100; ++i) expected[i] = first + i;
  EXPECT_EQ(channel.Numbers(), expected) << "the 101st is dropped";
  // The queue takes notifications again.
  world_->Do("burst qjforeign 1");
  ASSERT_TRUE(zephtest::WaitFor([&] { return channel.Numbers().size() >= 101; }));
  // The dropped number is not given out again, so the next report is 101 above the start of the
  // burst: 142 when that was 41.
  EXPECT_EQ(channel.Numbers().back(), first + 101);
  EXPECT_FALSE(channel.Overlapped());
}

// A notification queued while the dispatch thread takes the last one out is
// dispatched too, and so is every one after it. A long report widens the
// moment between the read thread looking at the queue and adding to it, so
// the dispatch thread empties the queue inside that moment again and again.
TEST_F(ReceiverCore, ANotificationQueuedAsTheDispatchThreadEmptiesTheQueueIsDispatched) {
  Channel channel;
  ASSERT_TRUE(OpenInto(&channel, PathOf(*world_, "qjforeign", 1)));
  ASSERT_TRUE(channel.Start(nullptr, 0));
  // Seven bytes are the least that ProcessSpontaneous accepts as a numbered report, and a megabyte
  // takes noticeably long to copy.
  std::vector<BYTE> shortReport(7), longReport(1 << 20);
  for (std::vector<BYTE>* r : {&shortReport, &longReport}) (*r)[2] = 0x7E;
  constexpr uint32_t kRounds = 300;
  for (uint32_t n = 0; n < 2 * kRounds; n += 2) {
    memcpy(&shortReport[3], &n, 4);
    const uint32_t next = n + 1;
    memcpy(&longReport[3], &next, 4);
    // The test thread stands in for the read thread and calls OnRead itself. The short report
    // wakes the dispatch thread, which may finish it and find the queue empty just while the long
    // one is being added.
    channel.OnRead(shortReport.data(), static_cast<DWORD>(shortReport.size()));
    channel.OnRead(longReport.data(), static_cast<DWORD>(longReport.size()));
    // Polled each millisecond: the rounds are many and each is short.
    const ULONGLONG start = GetTickCount64();
    while (channel.Numbers().size() < n + 2 && GetTickCount64() - start < zephtest::kLongWaitMs) Sleep(1);
    // Each round adds two numbers, so 2 are due after round 0 and 600 after round 299. A missed
    // wake-up leaves the last number in the queue, and the wait above runs out.
    ASSERT_EQ(channel.Numbers().size(), n + 2u)
        << "round " << n / 2 << ": " << channel.Numbers().size() << " of " << n + 2 << " dispatched";
  }
  std::vector<uint32_t> expected(2 * kRounds);
  for (uint32_t i = 0; i < expected.size(); ++i) expected[i] = i;
  EXPECT_EQ(channel.Numbers(), expected);
}

TEST_F(ReceiverCore, TheVerboseLevelWritesStepsAndTheStatisticsHeaderButNoProtocolTrace) {
  const std::string log = Narrow(ReadWideFile(LogPath()));
  EXPECT_NE(log.find("CDevice: Start entry!!"), std::string::npos);
  EXPECT_NE(log.find("ARRIVAL : Quenmark receiver [1](0x"), std::string::npos);
  EXPECT_NE(log.find("-1A2B3C4D) - Receiver:0x0-"), std::string::npos);
  EXPECT_NE(log.find(" Writing 0X10 0Xff 0X83 0Xb5 0X3 0X0 0X0 0X0 0X0"), std::string::npos);
  // Bit 3 is clear in the level 4 that the suite set, so register reads leave no trace although
  // many have been made by now.
  EXPECT_EQ(log.find("RCV-GET"), std::string::npos) << "no protocol trace without bit 3";
  WIN32_FIND_DATAW found;
  // The file name contains a date and a time, hence the wildcards.
  HANDLE find = FindFirstFileW((LogFolder() + L"__DEBUG_LOGS__\\DFU_Engineering_Stats_*_Time_*.csv").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  // The whole file is compared, so this holds only while no firmware update has added a row. A
  // test that runs one would have to come later.
  EXPECT_EQ(ReadWideFile(LogFolder() + L"__DEBUG_LOGS__\\" + found.cFileName),
            L"TEST NAME; DEVICE NAME; ATTEMPT; RESULT; EXEC TIME; PACKETS SENT; PACKET FAILURE; LINK LOSSES; RESTARTS; "
            L"COMMENTS;\r\n");
  EXPECT_FALSE(g_events.Overlapped());
}

// Last: the receiver goes.
TEST_F(ReceiverCore, AnUnplugDuringAWaitEndsTheCommandWithDeviceRemoval) {
  // With half a minute to wait, only the removal can end the command in reasonable time; with a
  // short time-out it might end as an unanswered one, with -2 instead of -3.
  CommandTimeout longWait(30000);
  world_->Do("fault qjrcv 1 silence");
  LONG raw = 0;
  QJSTATUS status = 0;
  std::atomic<bool> done{false};
  // The command blocks, so it runs on a thread of its own while this one pumps the messages the
  // library needs to notice the removal. Its Held keeps the object alive until the command has
  // returned.
  std::thread command([&] {
    Held r(receiver_);
    BYTE data[3] = {1, 0, 0};
    status = r.get() ? r->GetRegister(0xF1, 3, data, &raw) : 99;
    done = true;
  });
  // The request must be out before the plug is pulled, so that the command is already waiting for
  // its answer.
  ASSERT_TRUE(zephtest::WaitFor([&] { return !world_->Writes("qjrcv").empty(); }));
  world_->Do("unplug qjrcv surprise");
  EXPECT_TRUE(PumpUntil([&] { return done.load() && g_events.Count(QJ_EVENT_DEVICE_REMOVAL) == 1; }));
  command.join();
  EXPECT_EQ(raw, -3);
  EXPECT_EQ(status, 8u);
  EXPECT_EQ(g_events.Of(QJ_EVENT_DEVICE_REMOVAL)[0].device, receiver_);
  QJ_DEVICE_INFO info;
  // The old handle no longer leads to a device, even though the same hardware returns below.
  EXPECT_EQ(QJ_GetDeviceInfo(receiver_, &info), 8u);

  // Plugged again, it arrives on the interface enumerator's thread under a
  // handle of its own.
  world_->Do("plug qjrcv");
  // Two arrivals in all are the receiver's first and second; the foreign receiver, plugged in
  // since the start, has reported none.
  ASSERT_TRUE(PumpUntil([] { return g_events.Count(QJ_EVENT_DEVICE_ARRIVAL) == 2; }));
  const Event again = g_events.Of(QJ_EVENT_DEVICE_ARRIVAL)[1];
  EXPECT_EQ(again.thread, qj::CEnumerator::Get().InterfaceThreadId());
  EXPECT_NE(again.device, receiver_);
  // The number in the name rises with each arrival, while the serial number stays the same and
  // shows that it is the same device.
  EXPECT_STREQ(again.info.Name, L"Quenmark receiver [2]");
  EXPECT_STREQ(again.info.SN, L"1A2B3C4D");
}

// The receiver plugged again by the test before: its two devices are put
// into update mode, each with its protocol's key word.
TEST_F(ReceiverCore, TheUpdateModeSwitchWritesTheKeyWordOfEachProtocol) {
  // The lookup needs the arrival that the previous test caused, so this test cannot run alone.
  QJ_HANDLE receiver = ArrivalOf(L"Quenmark receiver [2]");
  ASSERT_NE(receiver, 0);
  ASSERT_TRUE(world_->Do("pair qjrcv 1 qjmouse").ok);
  ASSERT_TRUE(world_->Do("pair qjrcv 2 qjkbd").ok);
  ASSERT_TRUE(PumpUntil([] { return ArrivalOf(L"Travel Mouse") && ArrivalOf(L"Quiet Keys Pro"); }));
  auto hex = [](const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c) {
      char two[3];
      snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(*c));
      out += two;
    }
    return out;
  };
  qj::CEnumerator& e = qj::CEnumerator::Get();
  // The second byte of each write is the pairing index, 1 for the mouse and 2 for the keyboard.
  // The mouse gets its word in one write to register f0. The keyboard is first asked for feature
  // 00c0, and the index 04 it returns is used in the second write.
  const struct {
    const wchar_t* name;
    const char* sim;
    std::vector<std::string> writes;
  } rows[] = {
      {L"Travel Mouse", "qjmouse", {"100180f0" + hex(QJ_UPDATE_KEY_10)}},
      // The update feature's index is looked up, then its function 0 gets the word.
      {L"Quiet Keys Pro", "qjkbd", {"1002000200c000", "10020402" + hex(QJ_UPDATE_KEY_20)}},
  };
  for (const auto& r : rows) {
    qj::CDevice* d = e.Acquire(ArrivalOf(r.name));
    auto* device = dynamic_cast<qj::CWirelessDevice*>(d);
    ASSERT_TRUE(device) << Narrow(r.name);
    EXPECT_EQ(device->GetInfo().Parent, receiver);
    world_->Writes(r.sim, true);
    // The handle is copied because the notices are still counted after the device's reference has
    // been released.
    const QJ_HANDLE handle = device->Handle();
    const auto notices = [&] {
      size_t n = 0;
      for (const Event& ev : g_events.Of(QJ_EVENT_WIRELESS_STATUS)) n += ev.device == handle;
      return n;
    };
    // Counted before the switch, so that a quick loss of the link is not missed. The two notices
    // expected are the link going and coming back.
    const size_t before = notices();
    EXPECT_EQ(device->SwitchToDFUMode(device), 0u);
    e.Release(d);
    EXPECT_EQ(Hex(world_->Writes(r.sim)), r.writes) << r.sim;
    // The device restarts in its update mode: its link goes and comes back.
    EXPECT_TRUE(PumpUntil([&] { return notices() >= before + 2; })) << r.sim;
    world_->Do(std::string("lite ") + r.sim + " clear");
  }
}

TEST_F(ReceiverCore, ADeviceOutOfRangeAnswersLinkLossAtOnceAndOneThatNeverAnswersItsBatteryEndsAtCodeOne) {
  qj::CEnumerator& e = qj::CEnumerator::Get();
  qj::CDevice* d = e.Acquire(ArrivalOf(L"Travel Mouse"));
  auto* mouse = dynamic_cast<qj::CWirelessDevice*>(d);
  ASSERT_TRUE(mouse);
  const size_t before = g_events.Count(QJ_EVENT_WIRELESS_STATUS);
  ASSERT_TRUE(world_->Do("range qjmouse out").ok);
  ASSERT_TRUE(PumpUntil([&] { return g_events.Count(QJ_EVENT_WIRELESS_STATUS) > before; }));
  // A time-out of 0 only looks at the event: it must already be set when the client hears of the
  // lost link.
  EXPECT_EQ(WaitForSingleObject(mouse->LinkLostEvent(), 0), WAIT_OBJECT_0);
  world_->Writes("qjrcv", true);
  BYTE data[3] = {};
  LONG raw = 0;
  // The device object answers from its known link state, raw -9 and status 10, for reads and
  // writes alike, without using up the time-out or the receiver's attempts.
  EXPECT_EQ(mouse->GetRegister(0x07, 3, data, &raw), 10u);
  EXPECT_EQ(raw, -9);
  EXPECT_EQ(mouse->SetRegister(0x00, 3, data, &raw), 10u);
  EXPECT_TRUE(world_->Writes("qjrcv").empty()) << "the receiver is not asked";
  const size_t lost = g_events.Count(QJ_EVENT_WIRELESS_STATUS);
  ASSERT_TRUE(world_->Do("range qjmouse in").ok);
  // The link-up event is set before the device reads its own battery; its
  // status notice comes after that read, so no read of it is left to count.
  ASSERT_TRUE(PumpUntil([&] { return g_events.Count(QJ_EVENT_WIRELESS_STATUS) > lost; }));
  EXPECT_EQ(WaitForSingleObject(mouse->LinkUpEvent(), 0), WAIT_OBJECT_0);

  // Neither battery register answers: 0 ten times, then 1 (not available).
  ASSERT_TRUE(world_->Do("fault qjmouse 22 error 2").ok);
  // Each call tries both battery registers, so eleven calls use up the 22 faults. The first ten
  // return 0 and the eleventh gives up with 1.
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(mouse->ReadBatteryLevel(nullptr, false), 0) << i;
  EXPECT_EQ(mouse->ReadBatteryLevel(nullptr, false), 1);
  e.Release(d);
}

// ---------------------------------------------------------------------------
// The firmware repository.

// A description file as the outside updater stores it: the marker, the
// length, the text in chained blocks and the check block.
std::string Encipher(const std::string& text) {
  char key[BLOWFISH_KEY_TEXT_SIZE] = {};
  BlowfishBlock chain;
  const ULONG length = BlowfishGetModelCipher(key, sizeof key, &chain);
  std::string wide;
  // The key is used as UTF-16 text, so each character is followed by a zero byte.
  for (ULONG i = 0; i < length; ++i) wide += std::string{key[i], '\0'};
  tBlowfishContext context;
  // At most 45 bytes of the key are used. A text of 23 characters, 46 bytes when widened, would
  // lose its last zero byte.
  BlowfishInitialize(&context, wide.data(), wide.size() < 45 ? wide.size() : 45);
  // The marker occupies a header of 128 bytes filled up with zeros. The length therefore sits at
  // offset 128 and the blocks begin at 132, offsets that the damaged files below rely on.
  std::string out(128, '\0');
  const std::wstring marker = qj::kEncryptionMarker;
  memcpy(out.data(), marker.data(), marker.size() * sizeof(wchar_t));
  const uint32_t n = static_cast<uint32_t>(text.size());
  out.append(reinterpret_cast<const char*>(&n), 4);
  std::string body = text;
  // The blocks need a multiple of 8 bytes: 102 becomes 104, and 104 stays. The length stored
  // before is that of the text without this filling.
  body.resize((body.size() + 7) / 8 * 8, '\0');
  BlowfishEncryptCBC(&context, body.data(), body.data(), body.size(), &chain);
  out += body;
  BlowfishBlock check;
  // The check block is the chain value left by the last block, enciphered once more, so the reader
  // can tell a damaged file from a sound one.
  BlowfishEncryptBlock(&check, &context, &chain);
  // The halves are stored with their highest byte first, unlike the length, which is stored lowest
  // byte first.
  for (ULONG half : {check.L, check.R})
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(half >> shift));
  return out;
}

std::string Description(const char* number, const char* release, const char* build, const char* extra = "",
                        const char* family = "MQR", const char* location = nullptr, const char* hw = "2") {
  // Without a location the image is named after the version, as in img_12_5_2.bin. The default
  // family and hardware revision are those of the device the tests ask for, so a package is
  // acceptable unless its test changes something.
  std::string loc = location ? location : std::string("img_") + number + "_" + release + "_" + build + ".bin";
  return std::string("[FirmwareData]\r\nFWNumber=") + number + "\r\nFWRelease=" + release + "\r\nFWBuild=" + build +
         "\r\nHWRev=" + hw + "\r\nLocation=" + loc + "\r\nDstFamily=" + family + "\r\n" + extra;
}

// After the suite above, whose settings the engine log keeps (verbose lines).
class Repository : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default rule belongs to the whole process, so it is set before and after each test,
    // whatever the last one left behind.
    qj::SetDefaultRule(1);
    // The log keeps growing over the whole program. Its length in characters marks where this
    // test's lines begin.
    logStart_ = ReadWideFile(LogPath()).size();
  }
  void TearDown() override { qj::SetDefaultRule(1); }
  void Put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(zephtest::WriteFileBytes(dir_.Path() + Widen(name), bytes)) << name;
  }
  // A package: its description (enciphered or plain) and its image.
  void Package(const std::string& name, const std::string& text, bool enciphered = true) {
    Put(name, enciphered ? Encipher(text) : text);
    const size_t at = text.find("Location=");
    const std::string image = text.substr(at + 9, text.find("\r\n", at) - at - 9);
    // An image is written only when its location is a plain file name, so the packages that point
    // outside the folder create nothing there. The text names its package, which lets a test see
    // whose image was read.
    if (image.find('\\') == std::string::npos && image.find(':') == std::string::npos) Put(image, "image of " + name);
  }
  std::string LogSince() const { return Narrow(ReadWideFile(LogPath()).substr(logStart_)); }
  static qj::FwVersion Device(BYTE release, USHORT build) {
    qj::FwVersion v;
    wcscpy(v.prefix, L"MQR");
    // Version parts are hexadecimal: the "12" of a description is 0x12, and releases such as "A"
    // come after 9.
    v.number = 0x12;
    v.revision = release;
    v.build = build;
    v.hwRevision = 2;
    return v;
  }
  std::wstring Folder() const { return dir_.Path().substr(0, dir_.Path().size() - 1); }
  // Looks for the working file that reading a description could leave in the temporary folder; its
  // text must not stay there after a search.
  static bool TempFileGone() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = temp;
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return GetFileAttributesW((path + L"DFUTempFile.ini").c_str()) == INVALID_FILE_ATTRIBUTES;
  }

  zephtest::TempDir dir_;
  size_t logStart_ = 0;
};

TEST_F(Repository, RuleOnePicksTheNewestNewerPackageAndEveryRejectionIsLogged) {
  // Newer than the device's 12.3 but older than the next package, so the search must not stop at
  // the first match.
  Package("MQR_12_04_0001.ini", Description("12", "4", "1"));
  Package("MQR_12_05_0002.ini", Description("12", "5", "2", "[FirmwareProtocolOverrides]\r\nPingDelayInMS=250\r\n"),
          false);
  Package("MQR_12_02_0001.ini", Description("12", "2", "1"));
  Package("KQR_12_09_0001.ini", Description("12", "9", "1", "", "KQR"));  // another family: passed over
  Package("MQR_13_09_0001.ini", Description("13", "9", "1"));             // another number: passed over
  // Newer ones, each rejected.
  Package("MQR_12.ini", Description("12", "9", "1"));
  // The packages of this group all claim a version above 12.5.2. If one check were missed, its
  // package would win and the expected result would change. In this one the name says build 3 and
  // the text says 4.
  Package("MQR_12_06_0003.ini", Description("12", "6", "4"));
  Package("MQR_12_07_0001.ini", Description("12", "7", "1", "", "KQR"));
  Package("MQR_12_08_0001.ini", Description("12", "8", "1", "", "MQR", nullptr, "3"));
  Package("MQR_12_09_0001.ini",
          Description("12", "9", "1", "[MinimumRequirements]\r\nMinSWVersionMajor=2\r\nMinSWVersionMinor=0\r\n"
                                      "MinSWVersionBuild=32\r\n"));
  Package("MQR_12_0A_0001.ini", Description("12", "A", "1", "", "MQR", "..\\outside.bin"));
  Package("MQR_12_0B_0001.ini", Description("12", "B", "1", "", "MQR", "C:\\windows\\outside.bin"));
  // One flipped bit in the last byte touches the check block alone, so the text itself would still
  // decipher correctly.
  std::string damaged = Encipher(Description("12", "C", "1"));
  damaged.back() ^= 0x01;
  Put("MQR_12_0C_0001.ini", damaged);
  std::string longer = Encipher(Description("12", "D", "1"));
  // Byte 128 is the lowest of the stored length. It turns 102 into 110, which needs 112 bytes of
  // blocks where 104 were written.
  longer[128] = static_cast<char>(longer[128] + 8);
  Put("MQR_12_0D_0001.ini", longer);
  Put("MQR_12_0E_0001.ini", "[Other]\r\nKey=1\r\n");

  qj::FSRepository repository(Folder());
  qj::FirmwarePackage found;
  // Rule 0 stands for the default rule, which SetUp made rule 1. The result is 1 when a package
  // was chosen and 0 when none fits.
  ASSERT_EQ(repository.FindFirmware(Device(3, 0x10), &found, 0), 1);
  EXPECT_EQ(found.version.Text(), L"MQR_012_005_00002");
  EXPECT_EQ(found.imagePath, Folder() + L"\\img_12_5_2.bin");
  EXPECT_EQ(found.overrides[3], 250u);
  // The search fills in the version, the path and the overrides; the image is loaded by this
  // separate call, which can fail later if the file has gone by then.
  EXPECT_EQ(repository.ReadImage(&found), 0u);
  EXPECT_EQ(std::string(found.image.begin(), found.image.end()), "image of MQR_12_05_0002.ini");
  EXPECT_TRUE(TempFileGone());

  const std::string log = LogSince();
  for (const char* line : {"MQR_12.ini file skipped. File name parsing error",
                           "Redundant check on FW Build version failed INI[4] NAME[3]",
                           "Redundant check on destination Device Family failed",
                           "MQR_12_08_0001.ini file skipped due to HW Revision check.",
                           "MQR_12_09_0001.ini file skipped due to SW Version check.",
                           "MQR_12_0A_0001.ini file skipped due to Location check.",
                           "MQR_12_0B_0001.ini file skipped due to Location check.",
                           "Decryption failed. Chain checks failed", "MQR_12_0C_0001.ini file skipped. File decryption failed",
                           "Buffering error for the Blowfish algorithm",
                           ":: WARNING :: Encryption String not found, reading in clear"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("KQR_12_09_0001.ini"), std::string::npos) << "another family is not even opened";

  // The image gone: 11.
  ASSERT_TRUE(DeleteFileW(found.imagePath.c_str()));
  EXPECT_EQ(repository.ReadImage(&found), 11u);
}

TEST_F(Repository, RuleTwoPicksTheNewestOlderOneAndDowngradeModeNeedsItsLimit) {
  Package("MQR_12_01_0001.ini", Description("12", "1", "1"));
  Package("MQR_12_02_0001.ini",
          Description("12", "2", "1", "[MinimumRequirements]\r\nDowngradeAllowNumber=12\r\nDowngradeAllowRelease=5\r\n"
                                      "DowngradeAllowBuild=0\r\n"));
  Package("MQR_12_03_0001.ini", Description("12", "3", "1"));
  Package("MQR_12_04_0001.ini", Description("12", "4", "1"));
  qj::FSRepository repository(Folder());
  qj::FirmwarePackage found;
  // The device has 12.4.1, and the package of the same version does not count as older, so 12.3.1
  // is the best of the three left.
  ASSERT_EQ(repository.FindFirmware(Device(4, 1), &found, 2), 1);
  EXPECT_EQ(found.version.Text(), L"MQR_012_003_00001");
  EXPECT_EQ(repository.FindFirmware(Device(1, 1), &found, 2), 0) << "nothing older than the oldest";
  EXPECT_EQ(repository.FindFirmware(Device(1, 1), &found, 3), 0) << "no such rule";

  // Downgrade mode: only the package with a limit, for a device not above it.
  qj::SetDefaultRule(2);
  EXPECT_EQ(repository.FindFirmware(Device(6, 0), &found, 0), 0) << "12.6.0 is above the limit 12.5.0";
  EXPECT_NE(LogSince().find("MQR_12_02_0001.ini file skipped due to Downgrade mode check (Device version too high)."),
            std::string::npos);
  EXPECT_NE(LogSince().find("MQR_12_01_0001.ini file skipped due to Downgrade mode check."), std::string::npos);
  // The device's 12.4.1 is within the limit of 12.5.0. The newer 12.3.1 is passed over because it
  // sets no limit.
  ASSERT_EQ(repository.FindFirmware(Device(4, 1), &found, 0), 1);
  EXPECT_EQ(found.version.Text(), L"MQR_012_002_00001") << "the only package with a limit";
  // By rule 1 alone the choice for 12.1.0 would be 12.4.1. The filter of downgrade mode leaves
  // just the package with a limit, which rule 1 then accepts as newer than the device.
  EXPECT_EQ(repository.FindFirmware(Device(1, 0), &found, 1), 1)
      << "the filter keeps the default rule even with a rule given";
  EXPECT_EQ(found.version.Text(), L"MQR_012_002_00001");
  EXPECT_TRUE(TempFileGone());
}

// The updater replaces and takes away packages whenever it likes: the
// library's reading of a package (its description, its image) never makes
// the updater's rename or delete fail.
TEST_F(Repository, APackageBeingReadCanBeRenamedAndTakenAway) {
  Package("MQR_12_05_0002.ini", Description("12", "5", "2"));
  const std::wstring description = dir_.Path() + L"MQR_12_05_0002.ini";
  const std::wstring image = dir_.Path() + L"img_12_5_2.bin";
  qj::FSRepository repository(Folder());
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!stop) {
      qj::FirmwarePackage found;
      // Either file may be renamed at this moment, so finding nothing or failing to read the image
      // is normal here and is not checked.
      if (repository.FindFirmware(Device(3, 0), &found, 1)) repository.ReadImage(&found);
      ++reads;
    }
  });
  // Renamed away and back while the reader lists the folder over and over:
  // a share mode without delete would refuse some of these renames.
  DWORD failure = 0;
  for (int i = 0; i < 200 && !failure; ++i)
    for (const std::wstring& path : {description, image})
      if (!MoveFileW(path.c_str(), (path + L".away").c_str()) || !MoveFileW((path + L".away").c_str(), path.c_str()))
        failure = GetLastError();
  // The files are deleted while the reader is still running; stopping it first would make this
  // prove nothing.
  const bool deleted = DeleteFileW(description.c_str()) && DeleteFileW(image.c_str());
  stop = true;
  reader.join();
  EXPECT_EQ(failure, 0u);
  EXPECT_TRUE(deleted) << GetLastError();
  // Shows that the renames really had a reader beside them.
  EXPECT_GT(reads.load(), 0);
}

TEST_F(Repository, AmongEqualVersionsTheFirstInFolderOrderWins) {
  // Both names give version 12.5.2, since the parser accepts the added "_copy", and the different
  // images show which one was taken.
  Package("MQR_12_05_0002.ini", Description("12", "5", "2", "", "MQR", "first.bin"));
  Package("MQR_12_05_0002_copy.ini", Description("12", "5", "2", "", "MQR", "second.bin"));
  // The order the file system lists them in.
  std::vector<std::wstring> order;
  WIN32_FIND_DATAW f;
  HANDLE find = FindFirstFileW((dir_.Path() + L"*.ini").c_str(), &f);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // The order is asked of the file system rather than assumed, because it need not be alphabetical
  // on every volume.
  do order.push_back(f.cFileName);
  while (FindNextFileW(find, &f));
  FindClose(find);
  ASSERT_EQ(order.size(), 2u);
  qj::FSRepository repository(Folder());
  qj::FirmwarePackage found;
  ASSERT_EQ(repository.FindFirmware(Device(3, 0), &found, 1), 1);
  EXPECT_EQ(found.imagePath, Folder() + (order[0] == L"MQR_12_05_0002.ini" ? L"\\first.bin" : L"\\second.bin"));

  // A folder that does not exist finds nothing.
  qj::FSRepository none(Folder() + L"\\missing");
  EXPECT_EQ(none.FindFirmware(Device(3, 0), &found, 1), 0);
}

}  // namespace
