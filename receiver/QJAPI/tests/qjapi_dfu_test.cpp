// The receiver update protocols over a ZEPHSIM receiver whose key word
// restarts it in its boot loader: the packets the boot loader gets (never a
// cut one), the flash read back, the milestones and progress events, the
// images and memory information refused before anything is erased, the
// answers that end a transfer, and the RAM-buffer kind with its checksum.
#include "QjTestSupport.h"

#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "DfuProtocol.h"
#include "Device.h"
#include "Enumerator.h"
#include "EngineLog.h"
#include "ReceiverProducts.h"

using namespace qjtest;

namespace {

Recorder g_events;
HANDLE g_arrived = nullptr;
std::atomic<QJ_HANDLE> g_updateDevice{0};

void Callback(uint64_t context, QJ_HANDLE device, QJ_EVENT event, uint64_t parameter) {
  g_events.Add(context, device, event, parameter);
  if (event == QJ_EVENT_DEVICE_ARRIVAL) {
    QJ_DEVICE_INFO info = {};
    if (QJ_GetDeviceInfo(device, &info) == 0 && info.DevType == 4) {
      g_updateDevice = device;
      SetEvent(g_arrived);
    }
  }
}

bool Removed(QJ_HANDLE h) {
  for (const Event& e : g_events.Of(QJ_EVENT_DEVICE_REMOVAL))
    if (e.device == h) return true;
  return false;
}

// The present device of a type whose name begins so; 0 when none.
QJ_HANDLE Present(const wchar_t* name, QJ_DEVICE_TYPE type) {
  QJ_HANDLE found = 0;
  for (const Event& e : g_events.Of(QJ_EVENT_DEVICE_ARRIVAL))
    if (e.info.DevType == type && std::wstring(e.info.Name).rfind(name, 0) == 0 && !Removed(e.device)) found = e.device;
  return found;
}

// An image of `count` 16-byte lines from address 0; its bytes in `flash`.
std::string Image(size_t count, std::vector<uint8_t>* flash = nullptr, uint8_t seed = 0x11) {
  std::string text;
  std::vector<uint8_t> all;
  for (size_t n = 0; n < count; ++n) {
    std::vector<uint8_t> line(16);
    for (size_t k = 0; k < 16; ++k) line[k] = static_cast<uint8_t>(seed + n * 7 + k * 13);
    text += Record(0, static_cast<uint16_t>(n * 16), line);
    all.insert(all.end(), line.begin(), line.end());
  }
  if (flash) *flash = all;
  return text + Record(1, 0, {});
}

std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

class ReceiverFlash : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    g_arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    world_ = StartWorld({"qjrcv.sim", "qjboot.sim", "qjdfu.sim"});
    ASSERT_TRUE(world_);
    settings_ = std::make_unique<Settings>();
    ASSERT_TRUE(settings_->level.SetDword(4 | 8));
    CreateDirectoryW((CommonData() + L"TarvShrd").c_str(), nullptr);
    world_->Do("edit qjrcv bootdevice qjboot");
    world_->Do("plug qjrcv");
    g_events.SetInfoReader(QJ_GetDeviceInfo);
    // The boot loader answers within its 50 ms, but a loaded machine may not.
    qj::SetPacketTimeoutFloorMs(2000);
    ASSERT_EQ(QJ_Initialize(Callback, 7, L"QJCU.exe /disableupdater"), 0u);
    ASSERT_TRUE(PumpUntil([] { return g_events.Count(QJ_EVENT_ENUMERATION_COMPLETE) > 0; }));
  }
  static void TearDownTestSuite() {
    world_.reset();
    settings_.reset();
  }

 protected:
  void SetUp() override {
    ResetEvent(stop_);
    ResetEvent(g_arrived);
    world_->Writes("qjboot", true);
    world_->Writes("qjdfu", true);
  }

  // The boot loader's flash from an address, with its counts.
  static std::vector<uint8_t> Flash(uint32_t address, uint32_t count, std::string* line = nullptr,
                                    const std::string& device = "qjboot") {
    const auto a = world_->Do("flash " + device + " " + std::to_string(address) + " " + std::to_string(count));
    if (a.lines.empty()) return {};
    if (line) *line = a.lines[0];
    return FromHex(zephsim::Field(a.lines[0], "hex"));
  }
  // The statistics file of the process.
  static std::string Statistics() {
    WIN32_FIND_DATAW found;
    const std::wstring folder = LogFolder() + L"__DEBUG_LOGS__\\";
    HANDLE search = FindFirstFileW((folder + L"DFU_Engineering_Stats_*.csv").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return {};
    FindClose(search);
    return Narrow(ReadWideFile(folder + found.cFileName));
  }
  static unsigned Count(const std::string& line, const char* key) {
    return static_cast<unsigned>(strtoul(zephsim::Field(line, key).c_str(), nullptr, 10));
  }
  // A boot loader plugged on its own, as a receiver left in it is found;
  // its memory information as given.
  static QJ_HANDLE PlugBootLoader(const std::string& device = "qjboot", const std::string& memory = "0 0x0FFF 0x200") {
    const USHORT pid = device == "qjboot" ? QJ_PRODUCT_UPDATE_1 : QJ_PRODUCT_UPDATE_2;
    world_->Do("bootmemory " + device + " " + memory);
    QJ_HANDLE h = BootHandle(pid);
    if (h == 0) {
      world_->Do("plug " + device);
      PumpUntil([&] { return (h = BootHandle(pid)) != 0; });
    }
    world_->Writes(device, true);
    return h;
  }
  // The present update-mode device of a product id; 0 when none.
  static QJ_HANDLE BootHandle(USHORT pid) {
    QJ_HANDLE found = 0;
    for (const Event& e : g_events.Of(QJ_EVENT_DEVICE_ARRIVAL))
      if (e.info.DevType == 4 && (e.info.ModelID & 0xFFFF) == pid && !Removed(e.device)) found = e.device;
    return found;
  }
  static std::unique_ptr<qj::CDFUPureHid> ForBootLoader(QJ_HANDLE h, bool second = false) {
    std::unique_ptr<qj::CDFUPureHid> p;
    if (second)
      p = std::make_unique<qj::CDFUPipitHid>();
    else
      p = std::make_unique<qj::CDFUPureHid>();
    p->SetHandles(0, h);
    p->SetContext({g_arrived, stop_, [] { return g_updateDevice.load(); }});
    return p;
  }
  // The boot loader's packets, each checked whole (33 bytes).
  static std::vector<std::vector<uint8_t>> Packets(const std::string& device = "qjboot") {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& w : world_->Writes(device)) {
      EXPECT_EQ(w.hex.size(), 66u) << "a cut packet: " << w.hex;
      out.push_back(FromHex(w.hex));
    }
    return out;
  }

  static std::unique_ptr<zephtest::sim::World> world_;
  static std::unique_ptr<Settings> settings_;
  static HANDLE stop_;
};
std::unique_ptr<zephtest::sim::World> ReceiverFlash::world_;
std::unique_ptr<Settings> ReceiverFlash::settings_;
HANDLE ReceiverFlash::stop_ = nullptr;

TEST_F(ReceiverFlash, TheProtocolIsChosenByFirmwareNumberOrUpdateModeModel) {
  const QJ_HANDLE receiver = Present(L"Quenmark receiver", 0);
  ASSERT_NE(receiver, 0);
  auto p = qj::ChooseProtocol(receiver, 1);
  ASSERT_TRUE(p);
  EXPECT_TRUE(dynamic_cast<qj::CDFUPureHid*>(p.get()) && !dynamic_cast<qj::CDFUPipitHid*>(p.get()));
  EXPECT_EQ(p->options, 1u);
  EXPECT_EQ(p->ReportHandle(), receiver);
  EXPECT_TRUE(qj::CanRecoverDevices(receiver));
  EXPECT_FALSE(qj::ChooseProtocol(0x12345, 0));
  const QJ_HANDLE boot = PlugBootLoader("qjdfu");
  ASSERT_NE(boot, 0);
  auto second = qj::ChooseProtocol(boot, 0);
  ASSERT_TRUE(second);
  EXPECT_TRUE(dynamic_cast<qj::CDFUPipitHid*>(second.get())) << "the second update-mode model";
  EXPECT_EQ(second->SecondHandle(), boot);
  EXPECT_EQ(second->ReportHandle(), boot);
  qj::FwVersion v;
  QJ_HANDLE answered = 0;
  EXPECT_EQ(second->ReadUpdateModeVersion(&v, &answered), 0u);
  EXPECT_EQ(answered, boot);
  EXPECT_EQ(v.Text(), L"RQR_012_005_0002a");
}

// The whole course: key word, boot loader, memory information, every page
// erased, the lines in order with the reset vector last, the restart and
// the receiver back with its new firmware.
TEST_F(ReceiverFlash, AReceiverIsFlashedThroughItsBootLoaderAndComesBackWithTheNewFirmware) {
  const QJ_HANDLE receiver = Present(L"Quenmark receiver", 0);
  ASSERT_NE(receiver, 0);
  world_->Do("bootnext qjrcv instance 0xF1 01 13 07");
  auto p = qj::ChooseProtocol(receiver, 0);
  ASSERT_TRUE(p);
  auto* hid = dynamic_cast<qj::CDFUPureHid*>(p.get());
  hid->SetContext({g_arrived, stop_, [] { return g_updateDevice.load(); }});
  std::vector<uint8_t> expected;
  hid->SetImage(Bytes(Image(150, &expected)));
  const size_t before = g_events.Events().size();
  ASSERT_EQ(OnWorker([&] { return hid->Initialize(); }), 0u);
  const QJ_HANDLE boot = hid->SecondHandle();
  ASSERT_NE(boot, 0);
  EXPECT_EQ(hid->FlashEnd(), 0x0FFF);
  EXPECT_EQ(hid->PageSize(), 0x200);
  qj::FirmwarePackage package;
  ASSERT_EQ(hid->Transfer(&package), 0u);
  ASSERT_EQ(hid->Finish(), 0u);

  std::string line;
  EXPECT_EQ(Flash(0, static_cast<uint32_t>(expected.size()), &line), expected);
  EXPECT_EQ(Count(line, "erased"), 8u) << "every page of 0x200 up to 0x0FFF";
  const auto packets = Packets();
  ASSERT_GE(packets.size(), 1u + 8 + 150 + 1);
  EXPECT_EQ(packets[0][1], 0x80);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(packets[1 + i][1], 0x30);
    EXPECT_EQ((packets[1 + i][2] << 8) | packets[1 + i][3], static_cast<int>(i * 0x200));
  }
  std::vector<uint32_t> lineAddresses;
  for (const auto& q : packets)
    if (q[1] == 0x20) lineAddresses.push_back((q[2] << 8) | q[3]);
  ASSERT_EQ(lineAddresses.size(), 151u);
  for (size_t n = 1; n < 150; ++n) EXPECT_EQ(lineAddresses[n - 1], n * 16);
  EXPECT_EQ(lineAddresses[149], 1u) << "the first line without its first byte";
  EXPECT_EQ(lineAddresses[150], 0u) << "then the first byte alone";
  EXPECT_EQ(packets[packets.size() - 2][4], 1) << "one byte";
  EXPECT_EQ(packets.back()[1], 0x70) << "the restart";

  // The receiver's course as events: milestones in order, progress 1..149.
  ASSERT_TRUE(PumpUntil([&] { return Removed(boot) && Present(L"Quenmark receiver", 0) != 0; }));
  std::vector<uint64_t> milestones, progress;
  const std::vector<Event> events = g_events.Events();
  for (size_t i = before; i < events.size(); ++i) {
    const Event& e = events[i];
    if (e.event == QJ_EVENT_DFU_MILESTONE && e.device == receiver) milestones.push_back(e.parameter);
    if (e.event == QJ_EVENT_DFU_PROGRESS && e.device == receiver) progress.push_back(e.parameter);
  }
  EXPECT_EQ(milestones, (std::vector<uint64_t>{5, 6, 1, 3, 8}));
  ASSERT_EQ(progress.size(), 149u);
  for (size_t i = 0; i < progress.size(); ++i) EXPECT_EQ(progress[i], i + 1);
  EXPECT_TRUE(Removed(receiver));
  QJ_DEVICE_INFO info = {};
  ASSERT_EQ(QJ_GetDeviceInfo(Present(L"Quenmark receiver", 0), &info), 0u);
  EXPECT_NE(std::wstring(info.FW).find(L"_013_007_"), std::wstring::npos) << Narrow(info.FW);
  const std::string log = Narrow(ReadWideFile(LogPath()));
  EXPECT_NE(log.find(":: DFU :: DFU EXECUTED"), std::string::npos);
  EXPECT_NE(log.find("CMD: T[80], A[0000], S[00]"), std::string::npos);
  EXPECT_NE(log.find("RSP: T[80], A[0000], S[06] [ 00  00  0f  ff  02  00"), std::string::npos);
  // The statistics row of the attempt.
  WIN32_FIND_DATAW found;
  const std::wstring folder = LogFolder() + L"__DEBUG_LOGS__\\";
  HANDLE search = FindFirstFileW((folder + L"DFU_Engineering_Stats_*.csv").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  // Test name, device, attempt (the process's first transfer), result,
  // time, lines written, packet failures, link losses (empty), restarts
  // and the comment (empty on success).
  const auto row = StatisticsRow(Narrow(ReadWideFile(folder + found.cFileName)), "DFU Receiver");
  ASSERT_EQ(row.size(), 10u) << Narrow(ReadWideFile(folder + found.cFileName));
  EXPECT_EQ(row[1].rfind("Quenmark receiver [", 0), 0u) << row[1];
  EXPECT_EQ(row[2], "0");
  EXPECT_EQ(row[3], "SUCCESS");
  EXPECT_EQ((std::vector<std::string>(row.begin() + 5, row.end())), (std::vector<std::string>{"150", "0", "", "0", ""}));
}

// Images and memory information that cannot be written whole are refused
// before the erase: the flash keeps what it held.
TEST_F(ReceiverFlash, ABadImageOrBadMemoryInformationChangesNothingInTheFlash) {
  const QJ_HANDLE boot = PlugBootLoader();
  ASSERT_NE(boot, 0);
  {
    auto p = ForBootLoader(boot);
    p->SetImage(Bytes(Image(4)));
    ASSERT_EQ(p->Initialize(), 0u);
    ASSERT_EQ(p->Transfer(nullptr), 0u);
  }
  std::string line;
  const std::vector<uint8_t> held = Flash(0, 0x1000, &line);
  const unsigned erased = Count(line, "erased");
  const std::string good = Record(0, 0x10, std::vector<uint8_t>(16, 0xAB));
  const std::string zero = Record(0, 0, std::vector<uint8_t>(16, 0xCD));
  const std::string end = Record(1, 0, {});
  std::string badSum = Record(0, 0, std::vector<uint8_t>(16, 0xCD), 0x00);
  const struct {
    const char* why;
    std::string image;
  } cases[] = {
      {"empty", ""},
      {"no record", "garbage without a colon\r\n"},
      {"a broken digit", zero + ":10001000ZZ" + std::string(30, '0') + "00\r\n" + end},
      {"a record cut short", zero + ":1000100011" + end},
      {"a bad checksum", badSum + good + end},
      {"an extended address that is not zero", Record(4, 0, {0x00, 0x01}) + zero + good + end},
      {"a segment address that is not zero", Record(2, 0, {0x10, 0x00}) + zero + end},
      {"a start address that is not zero", zero + Record(5, 0, {0, 0, 0x12, 0x34}) + end},
      {"an unknown record type", zero + Record(7, 0, {}) + end},
      {"no line at address 0", good + end},
      {"no line inside the flash", Record(0, 0x2000, std::vector<uint8_t>(16, 1)) + end},
      {"an image for a larger flash", zero + good + Record(0, 0x1000, std::vector<uint8_t>(16, 1)) + end},
      {"a line that runs past the flash end", zero + Record(0, 0x0FF8, std::vector<uint8_t>(16, 1)) + end},
      {"a line longer than a packet holds", zero + Record(0, 0x20, std::vector<uint8_t>(29, 1)) + end},
  };
  for (const auto& c : cases) {
    world_->Writes("qjboot", true);
    auto p = ForBootLoader(boot);
    p->SetImage(Bytes(c.image));
    EXPECT_EQ(p->Initialize(), 11u) << c.why;
    for (const auto& q : Packets()) EXPECT_TRUE(q[1] == 0x80) << c.why << ": only the memory information is asked";
    EXPECT_EQ(Flash(0, 0x1000, &line), held) << c.why;
    EXPECT_EQ(Count(line, "erased"), erased) << c.why;
  }
  // Zero address records change nothing and are taken.
  {
    auto p = ForBootLoader(boot);
    p->SetImage(Bytes(Record(4, 0, {0, 0}) + Record(2, 0, {0, 0}) + zero + good + end));
    EXPECT_EQ(p->Initialize(), 0u);
    EXPECT_EQ(p->Transfer(nullptr), 0u);
    const auto flash = Flash(0, 0x20);
    EXPECT_EQ(std::vector<uint8_t>(flash.begin(), flash.begin() + 16), std::vector<uint8_t>(16, 0xCD));
    EXPECT_EQ(std::vector<uint8_t>(flash.begin() + 16, flash.end()), std::vector<uint8_t>(16, 0xAB));
  }
  // A page of 0 or an end below the start would erase for ever.
  const std::vector<uint8_t> written = Flash(0, 0x1000, &line);
  const unsigned erasedBefore = Count(line, "erased");
  for (const char* memory : {"0 0x0FFF 0", "0x0800 0x0100 0x200"}) {
    const QJ_HANDLE b = PlugBootLoader("qjboot", memory);
    ASSERT_NE(b, 0) << memory;
    auto p = ForBootLoader(b);
    p->SetImage(Bytes(Image(4)));
    EXPECT_EQ(p->Initialize(), 8u) << memory;
    const auto packets = Packets();
    ASSERT_EQ(packets.size(), 1u) << memory;
    EXPECT_EQ(packets[0][1], 0x80);
    EXPECT_EQ(Flash(0, 0x1000, &line), written) << memory;
    EXPECT_EQ(Count(line, "erased"), erasedBefore) << memory;
  }
  // A flash that ends at the top of the address space ends its erase.
  const QJ_HANDLE top = PlugBootLoader("qjboot", "0 0xFFFF 0x8000");
  ASSERT_NE(top, 0);
  auto p = ForBootLoader(top);
  p->SetImage(Bytes(Image(2)));
  EXPECT_EQ(p->Initialize(), 0u);
  Flash(0, 16, &line);
  EXPECT_EQ(Count(line, "erased"), erasedBefore + 2);
  PlugBootLoader();
}

// A line answered with a result code, or not answered, ends the writing;
// the reset vector is never written, so the receiver stays a boot loader.
TEST_F(ReceiverFlash, ALineThatFailsEndsTheTransferBeforeTheResetVector) {
  const struct {
    const char* fault;
    QJSTATUS status;
    const char* log;
  } cases[] = {
      {"0x24", 8, ":: DFU :: CRC failed. Skipped."},
      {"0x22", 8, ":: DFU :: MCU verification failed"},
      {"0x23", 8, ":: DFU :: First Byte writing failure."},
      {"0x21", 8, ":: DFU :: DataLine at address 30 is out of range. Skipped."},
      {"0x55", 8, ":: DFU :: Unknown Write Error"},
      {"silence", 12, ":: DFU :: Send DFU command failed"},
  };
  const QJ_HANDLE boot = PlugBootLoader();
  ASSERT_NE(boot, 0);
  int attempt = -1;
  for (const auto& c : cases) {
    auto p = ForBootLoader(boot);
    p->SetImage(Bytes(Image(10)));
    ASSERT_EQ(p->Initialize(), 0u);
    world_->Writes("qjboot", true);
    world_->Do(std::string("bootfault qjboot 3 ") + c.fault);
    EXPECT_EQ(p->Transfer(nullptr), c.status) << c.fault;
    EXPECT_EQ(p->Recover(c.status), c.status);
    std::vector<uint32_t> lines;
    for (const auto& q : Packets())
      if (q[1] == 0x20) lines.push_back((q[2] << 8) | q[3]);
    EXPECT_EQ(lines, (std::vector<uint32_t>{0x10, 0x20, 0x30})) << c.fault;
    EXPECT_EQ(Flash(0, 1)[0], 0xFF) << "the reset vector stays erased";
    EXPECT_NE(Narrow(ReadWideFile(LogPath())).find(c.log), std::string::npos) << c.log;
    // The failed transfer's row: the two lines written, the status text.
    const auto row = StatisticsRow(Statistics(), "DFU Receiver");
    ASSERT_EQ(row.size(), 10u) << c.fault;
    EXPECT_EQ(row[3], "FAILURE") << c.fault;
    EXPECT_EQ(row[5], "2") << c.fault;
    EXPECT_EQ(row[9], Narrow(QJ_ErrorToString(c.status))) << c.fault;
    if (attempt >= 0) {
      EXPECT_EQ(row[2], std::to_string(attempt + 1)) << "one more for each transfer";
    }
    attempt = std::stoi(row[2]);
  }
  EXPECT_EQ(BootHandle(QJ_PRODUCT_UPDATE_1), boot) << "still the boot loader after its restarts";
}

// The controller's stop ends the writing at a line boundary, before the
// reset vector, for both kinds.
TEST_F(ReceiverFlash, TheStopEventEndsTheWritingAtALineBoundary) {
  for (const char* memory : {"qjdfu", "qjboot"}) {
    const bool second = memory == std::string("qjdfu");
    const QJ_HANDLE boot = PlugBootLoader(memory);
    ASSERT_NE(boot, 0) << memory;
    auto p = ForBootLoader(boot, second);
    p->SetImage(Bytes(Image(12)));
    ASSERT_EQ(p->Initialize(), 0u);
    world_->Writes(memory, true);
    SetEvent(stop_);
    EXPECT_EQ(p->Transfer(nullptr), 12u) << memory;
    for (const auto& q : Packets(memory)) {
      EXPECT_NE(q[1], 0x20) << memory << ": no line after the stop";
      EXPECT_NE(q[1], 0xC0) << memory << ": no buffer write after the stop";
    }
    EXPECT_EQ(Flash(0, 1, nullptr, memory)[0], 0xFF) << memory;
    ResetEvent(stop_);
  }
}

// The second kind: one erase, blocks of eight 16-byte lines through the RAM
// buffer, and the checksum check that decides whether the receiver returns.
TEST_F(ReceiverFlash, TheRamBufferKindWritesBlocksOfEightAndChecksTheChecksum) {
  const QJ_HANDLE boot = PlugBootLoader("qjdfu");
  ASSERT_NE(boot, 0);
  std::vector<uint8_t> expected;
  auto p = ForBootLoader(boot, true);
  p->SetImage(Bytes(Image(20, &expected, 0x40)));
  ASSERT_EQ(p->Initialize(), 0u);
  ASSERT_EQ(p->Transfer(nullptr), 0u);
  EXPECT_EQ(Flash(0, static_cast<uint32_t>(expected.size()), nullptr, "qjdfu"), expected);
  std::string sequence;
  for (const auto& q : Packets("qjdfu")) {
    char step[16];
    if (q[1] == 0xD0)
      snprintf(step, sizeof step, "D%u@%x ", q[5], (q[2] << 8) | q[3]);
    else
      snprintf(step, sizeof step, "%X ", q[1]);
    sequence += step;
  }
  const std::string block = "D2@0 C0 C0 C0 C0 C0 C0 C0 C0 ";
  EXPECT_EQ(sequence, "80 D0@0 " + block + "D1@0 " + block + "D1@80 D2@0 C0 C0 C0 C0 D1@100 D3@0 ");

  world_->Do("bootcheck qjdfu fail");
  auto failed = ForBootLoader(boot, true);
  failed->SetImage(Bytes(Image(3)));
  ASSERT_EQ(failed->Initialize(), 0u);
  EXPECT_EQ(failed->Transfer(nullptr), 12u);
  EXPECT_NE(Narrow(ReadWideFile(LogPath())).find(":: DFU :: CRC check failed"), std::string::npos);
  world_->Do("bootcheck qjdfu pass");
}

// No update-mode device within the enumeration time: 8 (the event that
// tells of it never comes here).
TEST_F(ReceiverFlash, NoUpdateModeDeviceInTimeAnswers8) {
  const QJ_HANDLE receiver = Present(L"Quenmark receiver", 0);
  ASSERT_NE(receiver, 0);
  auto p = std::make_unique<qj::CDFUPureHid>();
  p->SetHandles(receiver, 0);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  p->SetContext({never, stop_, nullptr});
  const DWORD saved = qj::UsbEnumerationTimeMs();
  qj::SetUsbEnumerationTimeMs(200);
  EXPECT_EQ(OnWorker([&] { return p->Initialize(); }), 8u);
  qj::SetUsbEnumerationTimeMs(saved);
  CloseHandle(never);
}

}  // namespace
