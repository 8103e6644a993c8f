// The device-update protocol over a ZEPHSIM receiver with a 1.0 mouse and a
// 2.0 keyboard paired: the key word, the receiver's update-lite words, the
// packets the device gets and keeps, signature restarts, refusal, link
// losses, the abort, the battery check and the images refused before the
// device is switched.
#include "QjTestSupport.h"

#include <cstdio>

#include "DfuProtocol.h"
#include "Enumerator.h"
#include "Receiver.h"
#include "ReceiverProducts.h"
#include "WirelessDevice.h"

using namespace qjtest;

namespace {

Recorder g_events;

void Callback(uint64_t context, QJ_HANDLE device, QJ_EVENT event, uint64_t parameter) {
  g_events.Add(context, device, event, parameter);
}

QJ_HANDLE Arrived(const wchar_t* name) {
  for (const Event& e : g_events.Of(QJ_EVENT_DEVICE_ARRIVAL))
    if (std::wstring(e.info.Name).rfind(name, 0) == 0) return e.device;
  return 0;
}

std::vector<uint8_t> Image(size_t size, uint8_t seed) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(seed + i * 7);
  return image;
}

// A device's packets of register 0xE2 (flags byte first, then 15 bytes).
struct Packet {
  uint8_t flags;
  std::vector<uint8_t> data;
};

class DeviceUpdate : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    world_ = StartWorld({"qjrcv.sim", "qjmouse.sim", "qjkbd.sim"});
    ASSERT_TRUE(world_);
    settings_ = std::make_unique<Settings>();
    ASSERT_TRUE(settings_->level.SetDword(4 | 8));
    CreateDirectoryW((CommonData() + L"TarvShrd").c_str(), nullptr);
    for (const char* line : {"pair qjrcv 1 qjmouse", "pair qjrcv 2 qjkbd", "plug qjrcv"})
      ASSERT_TRUE(world_->Do(line).ok) << line;
    g_events.SetInfoReader(QJ_GetDeviceInfo);
    ASSERT_EQ(QJ_Initialize(Callback, 3, L"QJCU.exe /disableupdater"), 0u);
    ASSERT_TRUE(PumpUntil([] { return g_events.Count(QJ_EVENT_ENUMERATION_COMPLETE) > 0; }));
    receiver_ = Arrived(L"Quenmark receiver");
    mouse_ = Arrived(L"Travel Mouse");
    keyboard_ = Arrived(L"Quiet Keys Pro");
    ASSERT_NE(receiver_, 0);
    ASSERT_NE(mouse_, 0);
    ASSERT_NE(keyboard_, 0);
    abort_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    found_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Shorter waits for the whole process, as a package would set them.
    qj::FirmwarePackage shorter;
    shorter.overrides[1] = 600;   // verification
    shorter.overrides[3] = 20;    // ping delay
    shorter.overrides[5] = 1500;  // link-loss delay
    qj::ApplyLiteOverrides(shorter);
  }
  static void TearDownTestSuite() {
    world_.reset();
    settings_.reset();
  }

 protected:
  void SetUp() override {
    ResetEvent(stop_);
    ResetEvent(abort_);
    for (const char* d : {"qjmouse", "qjkbd"}) {
      world_->Do(std::string("lite ") + d + " clear");
      world_->Writes(d, true);
    }
    world_->Writes("qjrcv", true);
    world_->Do("set qjmouse 0x0D 32 00 00");
    ASSERT_TRUE(Linked(mouse_) && Linked(keyboard_));
  }

  static bool Linked(QJ_HANDLE h) {
    return PumpUntil([h] {
      QJ_DEVICE_INFO info = {};
      return QJ_GetDeviceInfo(h, &info) == 0 && info.RadioStatus == 0;
    });
  }
  // The protocol the controller would choose, with the device's link events.
  static std::unique_ptr<qj::DFUProtocol> Protocol(QJ_HANDLE device, uint32_t options = 0) {
    auto p = qj::ChooseProtocol(device, options);
    if (!p || !dynamic_cast<qj::CDFULite1*>(p.get())) return nullptr;
    qj::DfuContext c;
    c.stop = stop_;
    c.abort = abort_;
    c.recoveryFound = found_;
    if (auto* w = dynamic_cast<qj::CWirelessDevice*>(qj::CEnumerator::Get().Acquire(device))) {
      c.linkUp = w->LinkUpEvent();
      c.linkLost = w->LinkLostEvent();
      qj::CEnumerator::Get().Release(w);
    }
    p->SetContext(c);
    return p;
  }
  // Initialise, transfer and finish, or recover after the first failure.
  static QJSTATUS Run(qj::DFUProtocol* p, const std::vector<uint8_t>& image) {
    p->SetImage(image);
    return OnWorker([&] {
      QJSTATUS s = p->Initialize();
      if (s == 0) s = p->Transfer(nullptr);
      if (s == 0) s = p->Finish();
      return s ? p->Recover(s) : s;
    });
  }
  static std::vector<Packet> Packets(const std::string& device) {
    std::vector<Packet> out;
    for (const auto& w : world_->Writes(device)) {
      const auto b = FromHex(w.hex);
      if (b.size() == 20 && b[2] == 0x82 && b[3] == 0xE2) out.push_back({b[4], std::vector<uint8_t>(b.begin() + 5, b.end())});
    }
    return out;
  }
  // What the device kept of its latest pass, and its counts.
  static std::vector<uint8_t> Kept(const std::string& device, std::string* line = nullptr) {
    const auto a = world_->Do("lite " + device);
    if (a.lines.empty()) return {};
    if (line) *line = a.lines[0];
    return FromHex(zephsim::Field(a.lines[0], "hex"));
  }
  // The receiver's own writes of its register 0xF0, as text.
  static std::vector<std::string> LiteWords() {
    std::vector<std::string> out;
    for (const auto& w : world_->Writes("qjrcv")) {
      const auto b = FromHex(w.hex);
      if (b.size() == 7 && b[1] == 0xFF && b[2] == 0x80 && b[3] == 0xF0) out.push_back(std::string(b.begin() + 4, b.end()));
    }
    return out;
  }
  static std::vector<uint64_t> Of(QJ_EVENT event, QJ_HANDLE device, size_t from) {
    std::vector<uint64_t> out;
    const auto events = g_events.Events();
    for (size_t i = from; i < events.size(); ++i)
      if (events[i].event == event && events[i].device == device) out.push_back(events[i].parameter);
    return out;
  }
  static std::string Log() { return Narrow(ReadWideFile(LogPath())); }

  static std::unique_ptr<zephtest::sim::World> world_;
  static std::unique_ptr<Settings> settings_;
  static QJ_HANDLE receiver_, mouse_, keyboard_;
  static HANDLE abort_, stop_, found_;
};
std::unique_ptr<zephtest::sim::World> DeviceUpdate::world_;
std::unique_ptr<Settings> DeviceUpdate::settings_;
QJ_HANDLE DeviceUpdate::receiver_ = 0, DeviceUpdate::mouse_ = 0, DeviceUpdate::keyboard_ = 0;
HANDLE DeviceUpdate::abort_ = nullptr, DeviceUpdate::stop_ = nullptr, DeviceUpdate::found_ = nullptr;

std::string EnterWord(uint8_t index) {
  static const char enter[] = QJ_LITE_ENTER;
  return std::string(enter, 2) + static_cast<char>(index);
}

TEST_F(DeviceUpdate, ADevicesProtocolRunsBetweenItAndItsReceiver) {
  auto p = qj::ChooseProtocol(mouse_, 1);
  ASSERT_TRUE(p);
  EXPECT_TRUE(dynamic_cast<qj::CDFULite1*>(p.get()));
  EXPECT_EQ(p->ReportHandle(), mouse_);
  EXPECT_EQ(p->SecondHandle(), receiver_);
  EXPECT_EQ(p->options, 1u);
}

// The whole course for each protocol of device, and the images' edges:
// 16 bytes go as a full packet and 1 byte + 14 x 0xFF, 30 bytes as two full
// packets, 3000 bytes with a progress event every second packet.
TEST_F(DeviceUpdate, AnImageGoesInPacketsAndTheDeviceKeepsItWhole) {
  const struct {
    const char* device;
    size_t size;
    size_t progress;
  } cases[] = {{"qjmouse", 16, 0}, {"qjmouse", 30, 0}, {"qjkbd", 3000, 99}, {"qjkbd", 16, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.size));
    SetUp();
    const bool mouse = c.device == std::string("qjmouse");
    const QJ_HANDLE h = mouse ? mouse_ : keyboard_;
    const size_t from = g_events.Events().size();
    auto p = Protocol(h);
    ASSERT_TRUE(p);
    const std::vector<uint8_t> image = Image(c.size, static_cast<uint8_t>(c.size));
    ASSERT_EQ(Run(p.get(), image), 0u) << Log();

    std::string line;
    std::vector<uint8_t> expected = image;
    expected.resize((image.size() + 14) / 15 * 15, 0xFF);
    EXPECT_EQ(Kept(c.device, &line), expected);
    EXPECT_EQ(zephsim::Field(line, "passes"), "1");
    const auto packets = Packets(c.device);
    const size_t data = (c.size + 14) / 15;
    ASSERT_EQ(packets.size(), data + 1) << "the packets and one poll";
    for (size_t i = 0; i < data; ++i) EXPECT_EQ(packets[i].flags, i == 0 ? 2 : (i % 2 ? 1 : 0)) << i;
    EXPECT_EQ(packets[data].flags, 8);
    EXPECT_EQ(packets[data].data, std::vector<uint8_t>(15, 0));
    // Enter with the device's slot, then leave; the key word at the device.
    static const char leave[] = QJ_LITE_LEAVE;
    EXPECT_EQ(LiteWords(), (std::vector<std::string>{EnterWord(mouse ? 1 : 2), leave}));
    EXPECT_EQ(Of(QJ_EVENT_DFU_MILESTONE, h, from), (std::vector<uint64_t>{0, 2, 3, 4}));
    const auto progress = Of(QJ_EVENT_DFU_PROGRESS, h, from);
    ASSERT_EQ(progress.size(), c.progress);
    for (size_t i = 0; i < progress.size(); ++i) EXPECT_EQ(progress[i], i + 1);
    EXPECT_TRUE(Linked(h));
  }
}

// Signature answers: the first asks again without counting, every second
// one counts a restart (milestone 10 from then on); more than five end
// with 12.
TEST_F(DeviceUpdate, SignatureAnswersStartNewPassesAndTooManyRestartsFail) {
  const struct {
    int passes;
    QJSTATUS status;
    size_t milestone10;
  } cases[] = {{1, 0, 0}, {2, 0, 1}, {99, 12, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.passes);
    SetUp();
    world_->Do("lite qjmouse restart 2 " + std::to_string(c.passes));
    const size_t from = g_events.Events().size();
    auto p = Protocol(mouse_);
    const std::vector<uint8_t> image = Image(45, 3);
    EXPECT_EQ(Run(p.get(), image), c.status);
    const auto milestones = Of(QJ_EVENT_DFU_MILESTONE, mouse_, from);
    EXPECT_EQ(static_cast<size_t>(std::count(milestones.begin(), milestones.end(), 10)), c.milestone10);
    std::string line;
    const auto kept = Kept("qjmouse", &line);
    if (c.status == 0) {
      EXPECT_EQ(kept, image);
      EXPECT_EQ(zephsim::Field(line, "passes"), std::to_string(c.passes + 1));
    }
    static const char leave[] = QJ_LITE_LEAVE;
    EXPECT_EQ(LiteWords().back(), leave) << "the receiver leaves update-lite";
  }
}

// The version of a device read in update-lite mode, the receiver back in
// normal mode afterwards.
TEST_F(DeviceUpdate, TheDevicesVersionIsReadInUpdateLiteMode) {
  auto p = Protocol(mouse_);
  qj::FwVersion version;
  QJ_HANDLE found = 0;
  ASSERT_EQ(OnWorker([&] { return p->ReadUpdateModeVersion(&version, &found); }), 0u);
  EXPECT_EQ(found, mouse_);
  EXPECT_EQ(version.number, 0x23);
  static const char leave[] = QJ_LITE_LEAVE;
  EXPECT_EQ(LiteWords(), (std::vector<std::string>{EnterWord(1), leave}));
  EXPECT_TRUE(Packets("qjmouse").empty());
}

// A receiver told to look for a device in recovery mode that finds none:
// 8 after the acknowledgement time, the receiver back out of update-lite,
// and no longer waiting (a device that connects later is an ordinary one).
TEST_F(DeviceUpdate, NoDeviceInRecoveryModeAnswers8AndTheReceiverStopsWaiting) {
  const qj::LiteTimes saved = qj::LiteEngineValues();
  qj::FirmwarePackage shorter;
  shorter.overrides[4] = 300;  // acknowledgement
  qj::ApplyLiteOverrides(shorter);
  auto p = std::make_unique<qj::CDFULite1>();
  p->options = 2;
  p->SetHandles(0, receiver_);
  p->SetContext({nullptr, stop_, nullptr, abort_, nullptr, nullptr, found_});
  qj::FwVersion version;
  QJ_HANDLE found = 0;
  EXPECT_EQ(OnWorker([&] { return p->ReadUpdateModeVersion(&version, &found); }), 8u);
  shorter.overrides[4] = saved.ackMs;
  qj::ApplyLiteOverrides(shorter);
  EXPECT_EQ(found, 0);
  static const char leave[] = QJ_LITE_LEAVE;
  EXPECT_EQ(LiteWords(), (std::vector<std::string>{EnterWord(0x75), leave}));
  EXPECT_NE(Log().find("did not acknownledge any device during 300 ms"), std::string::npos);
  auto* receiver = dynamic_cast<qj::CReceiver*>(qj::CEnumerator::Get().Acquire(receiver_));
  ASSERT_NE(receiver, nullptr);
  EXPECT_FALSE(receiver->recoveryWait.load());
  qj::CEnumerator::Get().Release(receiver);
}

TEST_F(DeviceUpdate, ARefusedImageIsUnrecoverable) {
  world_->Do("lite qjmouse refuse 2");
  auto p = Protocol(mouse_);
  EXPECT_EQ(Run(p.get(), Image(60, 9)), 13u);
  EXPECT_NE(Log().find(":: DFU :: The Device does not accept this firmware code (Wrong Signature)"), std::string::npos);
  const auto packets = Packets("qjmouse");
  ASSERT_EQ(packets.size(), 3u) << "two packets, then the recovery's exit packet";
  EXPECT_EQ(packets[2].flags, 4);
}

// A link lost at a packet and back within the link-loss delay repeats that
// packet; one that stays away longer ends with 8.
TEST_F(DeviceUpdate, ALinkLossRepeatsThePacketOrEndsTheUpdate) {
  {
    world_->Do("lite qjmouse loss 2 500");
    auto p = Protocol(mouse_);
    const std::vector<uint8_t> image = Image(60, 21);
    ASSERT_EQ(Run(p.get(), image), 0u);
    EXPECT_EQ(Kept("qjmouse"), image);
    const auto packets = Packets("qjmouse");
    ASSERT_GE(packets.size(), 3u);
    EXPECT_EQ(packets[1].data, packets[2].data) << "the lost packet again";
    EXPECT_EQ(packets[1].flags, packets[2].flags);
    const std::string log = Log();
    EXPECT_NE(log.find("LINK LOSS waiting for a LINK ACTIVATION"), std::string::npos);
    EXPECT_NE(log.find("Retrying last packet"), std::string::npos);
    // Packets of the last pass, repeated packets, link losses, restarts.
    const auto row = StatisticsRow(log, "DFU Lite 1");
    ASSERT_EQ(row.size(), 10u);
    EXPECT_EQ(row[1], "Travel Mouse");
    EXPECT_EQ(row[3], "SUCCESS");
    EXPECT_EQ((std::vector<std::string>(row.begin() + 5, row.end())), (std::vector<std::string>{"4", "1", "1", "0", ""}));
  }
  SetUp();
  world_->Do("lite qjmouse loss 2 4000");
  auto p = Protocol(mouse_);
  EXPECT_EQ(Run(p.get(), Image(60, 22)), 8u);
  EXPECT_NE(Log().find("Too many seconds without connection with the device"), std::string::npos);
}

// The client's abort ends the transfer after the packet under way.
TEST_F(DeviceUpdate, TheAbortEndsTheTransferAfterThePacketUnderWay) {
  auto p = Protocol(mouse_);
  p->SetImage(Image(90, 4));
  ASSERT_EQ(OnWorker([&] { return p->Initialize(); }), 0u);
  SetEvent(abort_);
  EXPECT_EQ(OnWorker([&] { return p->Transfer(nullptr); }), 12u);
  EXPECT_EQ(p->Recover(12), 12u);
  const auto packets = Packets("qjmouse");
  ASSERT_GE(packets.size(), 1u);
  EXPECT_EQ(packets[0].flags, 2);
  for (size_t i = 1; i < packets.size(); ++i) EXPECT_EQ(packets[i].flags, 4) << "only exit packets after the abort";
  EXPECT_NE(Log().find(":: DFU :: DFU Abortion Event signaled"), std::string::npos);
}

// A low battery or one on charge is reported and nothing is switched; an
// empty image is refused before the device is switched; a receiver that
// does not show the update-lite words answers 8.
TEST_F(DeviceUpdate, WhatStopsAnUpdateBeforeTheDeviceIsSwitched) {
  const struct {
    const char* battery;
    uint64_t check;
  } batteries[] = {{"0x0D 14 00 00", 1}, {"0x0D 32 00 40", 2}};
  for (const auto& b : batteries) {
    SCOPED_TRACE(b.battery);
    world_->Do(std::string("set qjmouse ") + b.battery);
    const size_t from = g_events.Events().size();
    auto p = Protocol(mouse_);
    EXPECT_EQ(Run(p.get(), Image(30, 1)), 7u);
    EXPECT_EQ(Of(QJ_EVENT_DFU_BATTERY_CHECK, mouse_, from), (std::vector<uint64_t>{b.check}));
    EXPECT_EQ(zephsim::Field(world_->Do("lite qjmouse").lines.at(0), "mode"), "0") << "never switched";
  }
  SetUp();
  auto empty = Protocol(mouse_);
  EXPECT_EQ(Run(empty.get(), {}), 11u);
  EXPECT_EQ(zephsim::Field(world_->Do("lite qjmouse").lines.at(0), "mode"), "0");

  world_->Do("readback qjrcv 0xF0 00 00 00");
  auto p = Protocol(mouse_);
  EXPECT_EQ(Run(p.get(), Image(30, 1)), 8u);
  world_->Do("readback qjrcv 0xF0 off");
  EXPECT_NE(Log().find("Receiver did not go in DFU Mode as requested"), std::string::npos);
  for (const Packet& q : Packets("qjmouse")) EXPECT_EQ(q.flags, 4) << "no image packet, only the recovery's exit packets";
  world_->Do("lite qjmouse clear");
}

}  // namespace
