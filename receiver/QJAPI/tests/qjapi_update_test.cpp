// The firmware-update engine through QJAPI.dll loaded by name, over a
// ZEPHSIM receiver with its boot loader and a paired mouse, with a firmware
// folder of the test's own packages: the offers after the first
// enumeration, a device updated over the radio link and a receiver flashed
// through its boot loader as the client sees them, the answers while busy,
// and the pending-update marker.
#include "QjTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>

#include "Marker.h"
#include "ReceiverProducts.h"

using namespace qjtest;

namespace {

struct Api {
  QJSTATUS (*Initialize)(QJ_EVENT_CALLBACK, uint64_t, const wchar_t*) = nullptr;
  QJSTATUS (*GetDeviceInfo)(QJ_HANDLE, QJ_DEVICE_INFO*) = nullptr;
  QJSTATUS (*DFUAction)(QJ_HANDLE, QJ_DFU_ACTION, uint32_t) = nullptr;
  QJSTATUS (*ForceDFU)(QJ_HANDLE, uint32_t, uint32_t, const wchar_t*, uint32_t) = nullptr;
  QJSTATUS (*OpenReceiver)(QJ_HANDLE, uint32_t) = nullptr;
  QJSTATUS (*DisconnectDevice)(QJ_HANDLE, const wchar_t*) = nullptr;
  QJSTATUS (*ScanActivity)(uint32_t) = nullptr;
};
Api g_api;
Recorder g_events;

QJSTATUS ReadInfo(QJ_HANDLE h, QJ_DEVICE_INFO* info) { return g_api.GetDeviceInfo(h, info); }

// A device whose next FAILED report the callback answers, from inside
// itself, with action 0 on it (as a client's retry does); its answer.
std::atomic<QJ_HANDLE> g_retryOnFailure{0};
std::atomic<int> g_retryAnswer{-1};

// A device whose next AVAILABLE report the callback answers, from inside
// itself, with action 5 (the usual rule back).
std::atomic<QJ_HANDLE> g_ruleBackOnOffer{0};

void Callback(uint64_t context, QJ_HANDLE device, QJ_EVENT event, uint64_t parameter) {
  g_events.Add(context, device, event, parameter);
  if (event == QJ_EVENT_DFU_STATUS_CHANGED && parameter == 2 && device != 0) {
    QJ_HANDLE expected = device;
    if (g_ruleBackOnOffer.compare_exchange_strong(expected, 0)) g_api.DFUAction(0, 5, 0);
  }
  if (event == QJ_EVENT_DFU_STATUS_CHANGED && parameter == 4 && device != 0) {
    QJ_HANDLE expected = device;
    if (g_retryOnFailure.compare_exchange_strong(expected, 0))
      g_retryAnswer = static_cast<int>(g_api.DFUAction(device, 0, 0));
  }
}

// Runs its work when the scope ends, however it ends.
class AtEnd {
 public:
  explicit AtEnd(std::function<void()> work) : work_(std::move(work)) {}
  AtEnd(const AtEnd&) = delete;
  AtEnd& operator=(const AtEnd&) = delete;
  ~AtEnd() { work_(); }

 private:
  std::function<void()> work_;
};

std::string Plain(const char* family, const char* number, const char* release, const char* build, const char* hw,
                  const char* location) {
  return std::string("[FirmwareData]\r\nFWNumber=") + number + "\r\nFWRelease=" + release + "\r\nFWBuild=" + build +
         "\r\nHWRev=" + hw + "\r\nLocation=" + location + "\r\nDstFamily=" + family + "\r\n";
}

class UpdateEngine : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    world_ = StartWorld({"qjrcv.sim", "qjboot.sim", "qjmouse.sim", "qjlost.sim", "qjgaming.sim", "qjdfu.sim",
                         "qjlongboot.sim"});
    ASSERT_TRUE(world_);
    settings_ = std::make_unique<Settings>();
    ASSERT_TRUE(settings_->level.SetDword(4 | 8));
    folder_ = std::make_unique<zephtest::TempDir>();
    folderSetting_ = std::make_unique<zephtest::RegValueGuard>(HKEY_LOCAL_MACHINE, Settings::kKey, L"DFUBinaryPath");
    const std::wstring folder = folder_->Path().substr(0, folder_->Path().size() - 1);
    ASSERT_TRUE(folderSetting_->SetString(folder));
    CreateDirectoryW((CommonData() + L"TarvShrd").c_str(), nullptr);
    // Packages newer than the receiver (RQR 12.05) and the mouse (MQR 23.04).
    std::string hex;
    for (uint16_t n = 0; n < 20; ++n) {
      std::vector<uint8_t> line(16);
      for (size_t k = 0; k < 16; ++k) line[k] = static_cast<uint8_t>(n * 16 + k + 1);
      hex += Record(0, static_cast<uint16_t>(n * 16), line);
      flash_.insert(flash_.end(), line.begin(), line.end());
    }
    hex += Record(1, 0, {});
    Put("rcv.hex", hex);
    Put("RQR_12_06_0001.ini", Plain("RQR", "12", "6", "1", "7", "rcv.hex"));
    for (size_t i = 0; i < 40; ++i) image_.push_back(static_cast<char>(0x30 + i));
    Put("mouse.bin", image_);
    Put("MQR_23_05_0001.ini", Plain("MQR", "23", "5", "1", "2", "mouse.bin") +
                                  "[FirmwareProtocolOverrides]\r\nPingDelayInMS=20\r\nMaxTimeRequiredForCRCInMS=600\r\n");
    // The gaming receiver (firmware 0x24: its boot loader writes through a
    // RAM buffer) is plugged by the case of that kind only.
    for (const char* line :
         {"edit qjrcv bootdevice qjboot", "bootnext qjrcv instance 0xF1 01 12 06", "pair qjrcv 1 qjmouse", "plug qjrcv",
          "edit qjgaming bootdevice qjdfu", "edit qjgaming register 0xF0 00 00 00", "edit qjdfu bootversion RQR24_01_B0001"})
      ASSERT_TRUE(world_->Do(line).ok) << line;
    g_events.SetInfoReader(ReadInfo);
    module_ = LoadLibraryW(L"QJAPI.dll");
    ASSERT_NE(module_, nullptr);
    Bind(module_, "QJ_Initialize", &g_api.Initialize);
    Bind(module_, "QJ_GetDeviceInfo", &g_api.GetDeviceInfo);
    Bind(module_, "QJ_DFUAction", &g_api.DFUAction);
    Bind(module_, "QJ_ForceDFU", &g_api.ForceDFU);
    Bind(module_, "QJ_OpenReceiver", &g_api.OpenReceiver);
    Bind(module_, "QJ_DisconnectDevice", &g_api.DisconnectDevice);
    Bind(module_, "QJ_ScanActivity", &g_api.ScanActivity);
    ASSERT_NE(g_api.ScanActivity, nullptr);
    // The updater is started only while a test names it ("QXExecutablePath").
    ASSERT_EQ(g_api.Initialize(Callback, 5, L"QJCU.exe /lang:enu"), 0u);
    ASSERT_TRUE(PumpUntil([] { return g_events.Count(QJ_EVENT_ENUMERATION_COMPLETE) > 0; }));
    receiver_ = Arrived(L"Quenmark receiver");
    mouse_ = Arrived(L"Travel Mouse");
    ASSERT_NE(receiver_, 0);
    ASSERT_NE(mouse_, 0);
  }
  static void TearDownTestSuite() {
    world_.reset();
    folderSetting_.reset();
    folder_.reset();
    settings_.reset();
  }

 protected:
  static void Put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(zephtest::WriteFileBytes(folder_->Path() + Widen(name), bytes)) << name;
  }
  // The latest arrival of a name that is not a receiver in update mode
  // (behind that receiver, when given).
  static QJ_HANDLE Arrived(const wchar_t* name, QJ_HANDLE parent = 0) {
    QJ_HANDLE found = 0;
    for (const Event& e : g_events.Of(QJ_EVENT_DEVICE_ARRIVAL))
      if (std::wstring(e.info.Name).rfind(name, 0) == 0 && e.info.DevType != 4 && (!parent || e.info.Parent == parent))
        found = e.device;
    return found;
  }
  // The mouse behind the receiver that arrived last, once it is there.
  static QJ_HANDLE MouseBehindLatestReceiver() {
    QJ_HANDLE mouse = 0;
    PumpUntil([&] { return (mouse = Arrived(L"Travel Mouse", Arrived(L"Quenmark receiver"))) != 0; });
    return mouse;
  }
  static std::vector<uint64_t> Of(QJ_EVENT event, QJ_HANDLE device, size_t from = 0) {
    std::vector<uint64_t> out;
    const auto events = g_events.Events();
    for (size_t i = from; i < events.size(); ++i)
      if (events[i].event == event && events[i].device == device) out.push_back(events[i].parameter);
    return out;
  }
  // A DFU STATUS CHANGED with the state since the event at `from` (a
  // re-check may follow it).
  static bool StatusReached(QJ_HANDLE device, uint64_t state, size_t from) {
    return PumpUntil([&] {
      const auto s = Of(QJ_EVENT_DFU_STATUS_CHANGED, device, from);
      return std::find(s.begin(), s.end(), state) != s.end();
    });
  }
  // The device is judged with nothing on offer (neither AVAILABLE nor
  // running). A case that puts a package and waits for AVAILABLE starts
  // from here: were the earlier case's package still judged on offer, the
  // new one would change no state and report none.
  static bool NothingOffered(QJ_HANDLE device) {
    return PumpUntil([&] {
      const auto state = Info(device).DFUStatus;
      return state != 2 && state != 3;
    });
  }
  // The states an operation reported since `from`: its INITIATED and the
  // one after it (a re-check may report one before the operation starts
  // and after it ends).
  static std::vector<uint64_t> Outcome(QJ_HANDLE device, size_t from) {
    std::vector<uint64_t> v = Of(QJ_EVENT_DFU_STATUS_CHANGED, device, from);
    v.erase(v.begin(), std::find(v.begin(), v.end(), 3));
    if (v.size() > 2) v.resize(2);
    return v;
  }
  // The operation started since `from` ended in the state.
  static bool Ended(QJ_HANDLE device, uint64_t state, size_t from) {
    return PumpUntil([&] {
      const auto v = Outcome(device, from);
      return v.size() == 2 && v[1] == state;
    });
  }
  static QJ_DEVICE_INFO Info(QJ_HANDLE h) {
    QJ_DEVICE_INFO info = {};
    g_api.GetDeviceInfo(h, &info);
    return info;
  }
  static std::wstring PendingPath() { return LogFolder() + L"PendingDfu.txt"; }
  // Action 0 on the target ends SUCCEEDED and a receiver of that name comes
  // back in place of `previous`, with that part in its firmware text; its
  // handle, 0 on a failure.
  static QJ_HANDLE FlashedBack(QJ_HANDLE target, const wchar_t* name, QJ_HANDLE previous, const wchar_t* firmware) {
    const size_t from = g_events.Events().size();
    EXPECT_EQ(g_api.DFUAction(target, 0, 0), 0u);
    if (!Ended(target, 6, from)) {
      ADD_FAILURE() << Narrow(ReadWideFile(LogPath()));
      return 0;
    }
    if (!PumpUntil([&] { return Arrived(name) != previous; })) {
      ADD_FAILURE() << "no receiver came back";
      return 0;
    }
    const QJ_HANDLE back = Arrived(name);
    EXPECT_NE(std::wstring(Info(back).FW).find(firmware), std::wstring::npos) << Narrow(Info(back).FW);
    return back;
  }
  // One DEVICE REMOVAL of the device since `from` (it follows the final state).
  static bool RemovedOnce(QJ_HANDLE device, size_t from) {
    return PumpUntil([&] { return !Of(QJ_EVENT_DEVICE_REMOVAL, device, from).empty(); }) &&
           Of(QJ_EVENT_DEVICE_REMOVAL, device, from).size() == 1;
  }
  // A receiver's update-lite enter writes with that index since its writes were cleared.
  static size_t EnterWrites(uint8_t index, const std::string& receiver = "qjrcv") {
    const std::string enter = QJ_LITE_ENTER;
    size_t n = 0;
    for (const auto& w : world_->Writes(receiver)) {
      const auto b = FromHex(w.hex);
      if (b.size() == 7 && b[2] == 0x80 && b[3] == 0xF0 && b[4] == uint8_t(enter[0]) && b[5] == uint8_t(enter[1]) &&
          b[6] == index)
        ++n;
    }
    return n;
  }

  // The host's reads of the mouse's firmware number (part 1 of its register
  // 0xF1) since its writes were cleared.
  static size_t NumberReads() {
    size_t n = 0;
    for (const auto& w : world_->Writes("qjmouse")) {
      const auto b = FromHex(w.hex);
      if (b.size() >= 5 && b[2] == 0x81 && b[3] == 0xF1 && b[4] == 0x01) ++n;
    }
    return n;
  }

  static std::unique_ptr<zephtest::sim::World> world_;
  static std::unique_ptr<Settings> settings_;
  static std::unique_ptr<zephtest::TempDir> folder_;
  static std::unique_ptr<zephtest::RegValueGuard> folderSetting_;
  static HMODULE module_;
  static QJ_HANDLE receiver_, mouse_;
  static std::string image_;
  static std::vector<uint8_t> flash_;
};
std::unique_ptr<zephtest::sim::World> UpdateEngine::world_;
std::unique_ptr<Settings> UpdateEngine::settings_;
std::unique_ptr<zephtest::TempDir> UpdateEngine::folder_;
std::unique_ptr<zephtest::RegValueGuard> UpdateEngine::folderSetting_;
HMODULE UpdateEngine::module_ = nullptr;
QJ_HANDLE UpdateEngine::receiver_ = 0, UpdateEngine::mouse_ = 0;
std::string UpdateEngine::image_;
std::vector<uint8_t> UpdateEngine::flash_;

// After the first enumeration each device is judged: both are offered the
// package's version.
TEST_F(UpdateEngine, TheFirstEnumerationOffersNewerPackages) {
  ASSERT_TRUE(StatusReached(receiver_, 2, 0));
  ASSERT_TRUE(StatusReached(mouse_, 2, 0));
  EXPECT_EQ(Narrow(Info(receiver_).NextFW), "RQR_012_006_00001");
  EXPECT_EQ(Narrow(Info(mouse_).NextFW), "MQR_023_005_00001");
  EXPECT_EQ(Info(mouse_).DFUStatus, 2);
  EXPECT_EQ(g_api.ForceDFU(mouse_, 0, 0, nullptr, 0), 3u) << "neither an image nor a crash nor the oldest";
  EXPECT_EQ(g_api.DFUAction(0x7777, 0, 0), 2u);
}

// While an operation runs every action and the exports that must wait
// answer 14; the device then takes the image over the radio link.
TEST_F(UpdateEngine, AMouseIsUpdatedOverTheRadioLinkAndTheEngineIsBusyMeanwhile) {
  ASSERT_TRUE(StatusReached(mouse_, 2, 0));
  const size_t from = g_events.Events().size();
  world_->Do("lite qjmouse clear");
  // Held, the receiver's first answer waits: the operation cannot end.
  world_->Do("hold qjrcv");
  ASSERT_EQ(g_api.DFUAction(mouse_, 0, 0), 0u);
  EXPECT_EQ(g_api.DFUAction(mouse_, 0, 0), 14u);
  EXPECT_EQ(g_api.DFUAction(receiver_, 0, 0), 14u);
  EXPECT_EQ(g_api.OpenReceiver(receiver_, 30), 14u);
  EXPECT_EQ(g_api.DisconnectDevice(mouse_, nullptr), 14u);
  EXPECT_EQ(g_api.ScanActivity(250), 14u);
  world_->Do("release qjrcv");
  ASSERT_TRUE(Ended(mouse_, 6, from)) << Narrow(ReadWideFile(LogPath()));
  EXPECT_EQ(Outcome(mouse_, from), (std::vector<uint64_t>{3, 6}));
  EXPECT_EQ(Of(QJ_EVENT_DFU_MILESTONE, mouse_, from), (std::vector<uint64_t>{0, 2, 3, 4}));
  std::vector<uint8_t> expected(image_.begin(), image_.end());
  expected.resize(45, 0xFF);
  const auto a = world_->Do("lite qjmouse");
  EXPECT_EQ(FromHex(zephsim::Field(a.lines.at(0), "hex")), expected);
  EXPECT_EQ(Info(mouse_).DFUStatus, 6);
  EXPECT_NE(Narrow(ReadWideFile(LogPath())).find("DFU Thread has finished with QJSTATUS="), std::string::npos);
  EXPECT_EQ(GetFileAttributesW(PendingPath().c_str()), INVALID_FILE_ATTRIBUTES) << "no marker after the transfer";
}

// A package taken away or added is noticed: every device is judged again.
TEST_F(UpdateEngine, TheFolderIsWatchedAndEveryDeviceJudgedAgain) {
  ASSERT_TRUE(StatusReached(mouse_, 2, 0));
  const std::wstring package = folder_->Path() + L"MQR_23_05_0001.ini";
  const std::string kept = zephtest::ReadFileBytes(package);
  ASSERT_FALSE(kept.empty());
  size_t from = g_events.Events().size();
  ASSERT_TRUE(DeleteFileW(package.c_str()));
  ASSERT_TRUE(StatusReached(mouse_, 1, from));
  EXPECT_EQ(Narrow(Info(mouse_).NextFW), Narrow(Info(mouse_).FW)) << "its own version offered";
  EXPECT_TRUE(Of(QJ_EVENT_DFU_STATUS_CHANGED, receiver_, from).empty()) << "the receiver's state did not change";
  from = g_events.Events().size();
  Put("MQR_23_05_0001.ini", kept);
  ASSERT_TRUE(StatusReached(mouse_, 2, from));
  EXPECT_EQ(Narrow(Info(mouse_).NextFW), "MQR_023_005_00001");
}

// A low battery is reported and the package stays on offer; the client's
// abort ends a transfer with FAILED and the receiver out of update-lite.
TEST_F(UpdateEngine, ALowBatteryOrTheClientsAbortEndsADeviceUpdate) {
  ASSERT_TRUE(StatusReached(mouse_, 2, 0));
  world_->Do("set qjmouse 0x0D 14 00 00");
  size_t from = g_events.Events().size();
  ASSERT_EQ(g_api.DFUAction(mouse_, 0, 0), 0u);
  ASSERT_TRUE(Ended(mouse_, 2, from));
  EXPECT_EQ(Of(QJ_EVENT_DFU_BATTERY_CHECK, mouse_, from), (std::vector<uint64_t>{1}));
  EXPECT_EQ(Outcome(mouse_, from), (std::vector<uint64_t>{3, 2}));
  world_->Do("set qjmouse 0x0D 32 00 00");

  world_->Do("lite qjmouse clear");
  world_->Writes("qjmouse", true);
  from = g_events.Events().size();
  world_->Do("hold qjrcv");
  ASSERT_EQ(g_api.DFUAction(mouse_, 0, 0), 0u);
  EXPECT_EQ(g_api.DFUAction(mouse_, 2, 0), 0u);
  world_->Do("release qjrcv");
  ASSERT_TRUE(Ended(mouse_, 4, from));
  size_t packets = 0;
  for (const auto& w : world_->Writes("qjmouse")) {
    const auto b = FromHex(w.hex);
    if (b.size() == 20 && b[3] == 0xE2 && b[4] != 4) ++packets;
  }
  EXPECT_EQ(packets, 1u) << "the abort ends the transfer after the packet under way";
  EXPECT_NE(Narrow(ReadWideFile(LogPath())).find(":: DFU :: DFU Abortion Event signaled"), std::string::npos);
  ASSERT_TRUE(PumpUntil([] { return Info(mouse_).RadioStatus == 0; }));
}

// A device whose offer changes starts the updater's check with its kind
// word and the offered version; so does the offer coming back.
TEST_F(UpdateEngine, AChangedOfferStartsTheUpdaterForThatDevice) {
  ASSERT_TRUE(StatusReached(receiver_, 2, 0));
  zephtest::TempDir updater;
  ASSERT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), (updater.Path() + L"zezudoz.exe").c_str(), FALSE));
  ASSERT_TRUE(settings_->updater.SetString(updater.Path()));
  ASSERT_TRUE(settings_->products.SetString(L"C:\\Cfg\\QX\\"));
  const std::wstring package = folder_->Path() + L"RQR_12_06_0001.ini";
  const std::string kept = zephtest::ReadFileBytes(package);
  for (const bool present : {false, true}) {
    zephtest::MarkerRun marker;
    const size_t from = g_events.Events().size();
    if (present)
      Put("RQR_12_06_0001.ini", kept);
    else
      ASSERT_TRUE(DeleteFileW(package.c_str()));
    // Failures go on to the package's return: later cases need it.
    EXPECT_TRUE(StatusReached(receiver_, present ? 2 : 1, from));
    if (!marker.Wait()) {
      ADD_FAILURE() << "no updater started";
      continue;
    }
    const std::string line = marker.Get("cmdline");
    EXPECT_NE(line.find(" /prod:quenmkrcv "), std::string::npos) << line;
    // The updater gets its line in lower case.
    EXPECT_NE(line.find(present ? " /qs:hfv=rqr_012_006_00001 " : " /qs:hfv=rqr_012_005_0002a "), std::string::npos)
        << line;
    EXPECT_NE(line.find("/conffile=c:\\cfg\\qx\\product.quenmkrcv.xml"), std::string::npos) << line;
  }
  ASSERT_TRUE(settings_->updater.Delete());
  ASSERT_TRUE(settings_->products.Delete());
}

// Actions 4 and 5 switch the rule of every re-check (an older package that
// allows the downgrade is then offered, and back); a device whose firmware
// number reads 0 keeps its state and its offer meanwhile.
TEST_F(UpdateEngine, ActionsFourAndFiveSwitchTheRuleAndAnUnknownNumberKeepsItsState) {
  ASSERT_TRUE(StatusReached(receiver_, 2, 0));
  ASSERT_TRUE(StatusReached(mouse_, 2, 0));
  // Failures from here go on to the end: later cases need the usual rule,
  // the mouse's number and the folder as they were.
  // A judgement of the mouse is under way as its number goes to 0: the
  // answer to its version read comes late (as on a busy machine), with the
  // number it had when asked. Ended after the switch, it would judge that
  // number under the downgrade rule and offer the older package.
  ASSERT_TRUE(world_->Do("fault qjmouse 1 late 1000 reg=0xF1").ok);
  Put("MQR_23_03_0001.ini", Plain("MQR", "23", "3", "1", "2", "mouse.bin") +
                                "[MinimumRequirements]\r\nDowngradeAllowNumber=23\r\nDowngradeAllowRelease=4\r\n"
                                "DowngradeAllowBuild=15\r\n");
  EXPECT_TRUE(PumpUntil([] { return world_->FaultsLeft("qjmouse") == 0; }));
  ASSERT_TRUE(world_->Do("set qjmouse 0xF1 01 00 04").ok);
  world_->Writes("qjmouse", true);  // every read logged from here answers 0
  Put("RQR_12_04_0001.ini", Plain("RQR", "12", "4", "1", "7", "rcv.hex") +
                                "[MinimumRequirements]\r\nDowngradeAllowNumber=12\r\nDowngradeAllowRelease=5\r\n"
                                "DowngradeAllowBuild=2a\r\n");
  // The rule switches once the mouse's number has been read since it went
  // to 0: one thread judges the devices, one after the other, so every
  // judgement that read the old number has ended by then.
  EXPECT_TRUE(PumpUntil([] { return NumberReads() > 0; }));
  const size_t from = g_events.Events().size();
  EXPECT_EQ(g_api.DFUAction(0, 4, 0), 0u) << "a rule needs no device";
  EXPECT_TRUE(PumpUntil([] { return Narrow(Info(receiver_).NextFW) == "RQR_012_004_00001"; }));
  EXPECT_EQ(Info(receiver_).DFUStatus, 2);
  EXPECT_EQ(Narrow(Info(mouse_).NextFW), "MQR_023_005_00001");
  EXPECT_EQ(Info(mouse_).DFUStatus, 2);
  EXPECT_EQ(g_api.DFUAction(0, 5, 0), 0u);
  // The re-check that brings the receiver's offer back began once the one
  // that offered it the downgrade had judged every device.
  EXPECT_TRUE(PumpUntil([] { return Narrow(Info(receiver_).NextFW) == "RQR_012_006_00001"; }));
  EXPECT_EQ(Narrow(Info(mouse_).NextFW), "MQR_023_005_00001");
  EXPECT_TRUE(Of(QJ_EVENT_DFU_STATUS_CHANGED, receiver_, from).empty()) << "an offer in either rule";
  EXPECT_TRUE(Of(QJ_EVENT_DFU_STATUS_CHANGED, mouse_, from).empty());
  ASSERT_TRUE(world_->Do("set qjmouse 0xF1 01 23 04").ok);
  ASSERT_TRUE(DeleteFileW((folder_->Path() + L"RQR_12_04_0001.ini").c_str()));
  ASSERT_TRUE(DeleteFileW((folder_->Path() + L"MQR_23_03_0001.ini").c_str()));
}

// A device whose link is not active is not updated: 8, FAILED.
TEST_F(UpdateEngine, ADeviceOutOfRangeIsNotUpdated) {
  ASSERT_TRUE(PumpUntil([] { return Info(mouse_).DFUStatus != 3; }));
  ASSERT_TRUE(world_->Do("range qjmouse out").ok);
  ASSERT_TRUE(PumpUntil([] { return Info(mouse_).RadioStatus != 0; }));
  world_->Writes("qjmouse", true);
  const size_t from = g_events.Events().size();
  ASSERT_EQ(g_api.DFUAction(mouse_, 0, 0), 0u);
  ASSERT_TRUE(Ended(mouse_, 4, from));
  EXPECT_EQ(Outcome(mouse_, from), (std::vector<uint64_t>{3, 4}));
  EXPECT_NE(Narrow(ReadWideFile(LogPath())).find("DFU Thread has finished with QJSTATUS=Device Error"), std::string::npos);
  for (const auto& w : world_->Writes("qjmouse")) {
    const auto b = FromHex(w.hex);
    EXPECT_FALSE(b.size() > 3 && b[3] == 0xE2) << "no packet: " << w.hex;
  }
  ASSERT_TRUE(world_->Do("range qjmouse in").ok);
  ASSERT_TRUE(PumpUntil([] { return Info(mouse_).RadioStatus == 0; }));
}

// An operation started from inside the client's handling of the previous
// one's final report is accepted and runs.
TEST_F(UpdateEngine, AnUpdateStartedInAnswerToTheFinalReportRuns) {
  ASSERT_TRUE(PumpUntil([] { return Info(mouse_).DFUStatus != 3; }));
  ASSERT_TRUE(world_->Do("range qjmouse out").ok);
  ASSERT_TRUE(PumpUntil([] { return Info(mouse_).RadioStatus != 0; }));
  const size_t from = g_events.Events().size();
  g_retryAnswer = -1;
  g_retryOnFailure = mouse_;
  ASSERT_EQ(g_api.DFUAction(mouse_, 0, 0), 0u);
  const bool answered = PumpUntil([] { return g_retryAnswer.load() != -1; });
  g_retryOnFailure = 0;
  ASSERT_TRUE(answered);
  EXPECT_EQ(g_retryAnswer.load(), 0) << "accepted, not reported in progress";
  // Both operations report INITIATED and FAILED, in turn.
  EXPECT_TRUE(PumpUntil([&] {
    const auto v = Of(QJ_EVENT_DFU_STATUS_CHANGED, mouse_, from);
    auto at = v.begin();
    for (uint64_t state : {3, 4, 3, 4}) {
      at = std::find(at, v.end(), state);
      if (at == v.end()) return false;
      ++at;
    }
    return true;
  })) << Narrow(ReadWideFile(LogPath()));
  ASSERT_TRUE(world_->Do("range qjmouse in").ok);
  ASSERT_TRUE(PumpUntil([] { return Info(mouse_).RadioStatus == 0; }));
}

// A re-check asked for while one runs is not lost: the usual rule asked
// back from inside the report of the downgrade's offer judges the mouse again.
TEST_F(UpdateEngine, AReCheckAskedWhileOneRunsFollowsIt) {
  ASSERT_TRUE(StatusReached(mouse_, 2, 0));
  const std::wstring newer = folder_->Path() + L"MQR_23_05_0001.ini";
  const std::string kept = zephtest::ReadFileBytes(newer);
  ASSERT_FALSE(kept.empty());
  Put("MQR_23_03_0001.ini", Plain("MQR", "23", "3", "1", "2", "mouse.bin") +
                                "[MinimumRequirements]\r\nDowngradeAllowNumber=23\r\nDowngradeAllowRelease=4\r\n"
                                "DowngradeAllowBuild=15\r\n");
  size_t from = g_events.Events().size();
  ASSERT_TRUE(DeleteFileW(newer.c_str()));
  ASSERT_TRUE(StatusReached(mouse_, 1, from)) << "only the older package is left";
  from = g_events.Events().size();
  g_ruleBackOnOffer = mouse_;
  EXPECT_EQ(g_api.DFUAction(0, 4, 0), 0u);
  const bool offered = StatusReached(mouse_, 2, from);
  g_ruleBackOnOffer = 0;
  ASSERT_TRUE(offered) << "the downgrade offers the older package";
  EXPECT_TRUE(PumpUntil([&] {
    const auto v = Of(QJ_EVENT_DFU_STATUS_CHANGED, mouse_, from);
    return std::find(std::find(v.begin(), v.end(), 2u), v.end(), 1u) != v.end();
  })) << "the rule's return was judged";
  EXPECT_EQ(g_api.DFUAction(0, 5, 0), 0u);
  ASSERT_TRUE(DeleteFileW((folder_->Path() + L"MQR_23_03_0001.ini").c_str()));
  from = g_events.Events().size();
  Put("MQR_23_05_0001.ini", kept);
  ASSERT_TRUE(StatusReached(mouse_, 2, from));
}

// A forced update with force crash takes "<family>_<number>_CRASHME.bin"
// from the firmware folder.
TEST_F(UpdateEngine, ForceCrashWritesTheCrashImageOfTheFolder) {
  ASSERT_TRUE(PumpUntil([] { return Info(mouse_).DFUStatus != 3; }));
  const std::string crash(15, '\x5A');
  Put("MQR_023_CRASHME.bin", crash);
  world_->Do("lite qjmouse clear");
  const size_t from = g_events.Events().size();
  ASSERT_EQ(g_api.ForceDFU(mouse_, 0, 0, nullptr, 1), 0u);
  ASSERT_TRUE(Ended(mouse_, 6, from)) << Narrow(ReadWideFile(LogPath()));
  const auto a = world_->Do("lite qjmouse");
  EXPECT_EQ(FromHex(zephsim::Field(a.lines.at(0), "hex")), std::vector<uint8_t>(15, 0x5A));
  EXPECT_NE(Narrow(ReadWideFile(LogPath())).find("Forced DFU requested on [Travel Mouse"), std::string::npos);
}

// A forced update takes the file it is given (operation 5), or the newest
// package older than the device (operation 7), and the device keeps it.
TEST_F(UpdateEngine, AForcedUpdateTakesTheGivenFileOrTheOldestPackage) {
  Put("given.bin", std::string(12, '\x11'));
  Put("old.bin", std::string(15, '\x33'));
  Put("MQR_23_03_0001.ini", Plain("MQR", "23", "3", "1", "2", "old.bin"));
  const std::wstring given = folder_->Path() + L"given.bin";
  struct Case {
    const char* name;
    uint32_t oldest;
    const wchar_t* file;
    std::vector<uint8_t> kept;
  };
  std::vector<uint8_t> file(12, 0x11);
  file.resize(15, 0xFF);
  for (const Case& c : {Case{"file", 0, given.c_str(), file}, Case{"oldest", 1, nullptr, std::vector<uint8_t>(15, 0x33)}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(PumpUntil([] { return Info(mouse_).DFUStatus != 3; }));
    world_->Do("lite qjmouse clear");
    const size_t from = g_events.Events().size();
    ASSERT_EQ(g_api.ForceDFU(mouse_, 0, c.oldest, c.file, 0), 0u);
    ASSERT_TRUE(Ended(mouse_, 6, from)) << Narrow(ReadWideFile(LogPath()));
    const auto a = world_->Do("lite qjmouse");
    EXPECT_EQ(FromHex(zephsim::Field(a.lines.at(0), "hex")), c.kept);
  }
  ASSERT_TRUE(DeleteFileW((folder_->Path() + L"MQR_23_03_0001.ini").c_str()));
}

// A paired device recovered (action 3 on it, operation 3): its version is
// read in its receiver's update-lite mode, and the package of its firmware
// number is written as in an update.
TEST_F(UpdateEngine, ARecoveredDeviceTakesThePackageOfItsFirmwareNumber) {
  ASSERT_TRUE(PumpUntil([] { return Info(mouse_).DFUStatus != 3 && Info(mouse_).RadioStatus == 0; }));
  world_->Do("lite qjmouse clear");
  world_->Writes("qjrcv", true);
  const size_t from = g_events.Events().size();
  ASSERT_EQ(g_api.DFUAction(mouse_, 3, 0), 0u);
  ASSERT_TRUE(Ended(mouse_, 6, from)) << Narrow(ReadWideFile(LogPath()));
  EXPECT_EQ(Of(QJ_EVENT_DFU_MILESTONE, mouse_, from), (std::vector<uint64_t>{0, 2, 3, 4}));
  std::vector<uint8_t> expected(image_.begin(), image_.end());
  expected.resize(45, 0xFF);
  EXPECT_EQ(FromHex(zephsim::Field(world_->Do("lite qjmouse").lines.at(0), "hex")), expected);
  EXPECT_EQ(Narrow(Info(mouse_).NextFW), "MQR_023_005_00001");
  // The enter word with the mouse's index: for the version, then the update.
  EXPECT_GE(EnterWrites(0x01), 2u);
}

// A device in recovery mode recovered through its receiver (action 3 on the
// receiver, operation 4): the receiver is told to look for one (the enter
// word and 0x75), the device that connects there takes the package of its
// firmware number, the receiver's state and milestones follow the
// operation, and the device's record goes at the end.
TEST_F(UpdateEngine, ADeviceInRecoveryModeIsFoundThroughItsReceiverAndUpdated) {
  ASSERT_TRUE(PumpUntil([] { return Info(receiver_).DFUStatus != 3 && Info(mouse_).DFUStatus != 3; }));
  world_->Do("lite qjlost clear");
  ASSERT_TRUE(world_->Do("recovery qjlost qjrcv").ok);
  world_->Writes("qjrcv", true);
  const size_t from = g_events.Events().size();
  ASSERT_EQ(g_api.DFUAction(receiver_, 3, 0), 0u);
  ASSERT_TRUE(Ended(receiver_, 6, from)) << Narrow(ReadWideFile(LogPath()));
  QJ_HANDLE found = 0;
  const auto events = g_events.Events();
  for (size_t i = from; i < events.size(); ++i)
    if (events[i].event == QJ_EVENT_DEVICE_ARRIVAL && events[i].info.Parent == receiver_) found = events[i].device;
  ASSERT_NE(found, 0);
  EXPECT_EQ((static_cast<uint64_t>(found) >> 24) & 0xFF, 0x75u) << "entered at its recovery index";
  // Its course is reported on the receiver, whose recovery it is.
  EXPECT_EQ(Of(QJ_EVENT_DFU_MILESTONE, receiver_, from), (std::vector<uint64_t>{0, 2, 3, 4}));
  EXPECT_TRUE(Of(QJ_EVENT_DFU_MILESTONE, found, from).empty());
  EXPECT_TRUE(Of(QJ_EVENT_DFU_PROGRESS, found, from).empty());
  EXPECT_GE(EnterWrites(0x75), 2u) << "to find the device, then for the update";
  std::vector<uint8_t> expected(image_.begin(), image_.end());
  expected.resize(45, 0xFF);
  const std::string lite = world_->Do("lite qjlost").lines.at(0);
  EXPECT_EQ(FromHex(zephsim::Field(lite, "hex")), expected);
  EXPECT_NE(zephsim::Field(lite, "exits"), "0") << "a recovery ends with the exit packets";
  ASSERT_TRUE(PumpUntil([&] { return !Of(QJ_EVENT_DEVICE_REMOVAL, found, from).empty(); }));
  QJ_DEVICE_INFO info = {};
  EXPECT_NE(g_api.GetDeviceInfo(found, &info), 0u);
  EXPECT_NE(Info(receiver_).DFUStatus, 3);
  ASSERT_TRUE(world_->Do("recovery qjlost off").ok);
}

// A receiver flashed through its boot loader: INITIATED, the milestones,
// SUCCEEDED, the old record's removal and the receiver back with the new
// firmware; the marker holds the job only during the transfer.
TEST_F(UpdateEngine, AReceiverIsFlashedAndComesBackAsANewDevice) {
  ASSERT_TRUE(StatusReached(receiver_, 2, 0));
  const size_t from = g_events.Events().size();
  const std::wstring pending = PendingPath();
  g_events.SetHook([pending](const Event& e) {
    return e.event == QJ_EVENT_DFU_MILESTONE ? Narrow(ReadWideFile(pending)) : std::string();
  });
  ASSERT_EQ(g_api.DFUAction(receiver_, 0, 0), 0u);
  ASSERT_TRUE(Ended(receiver_, 6, from)) << Narrow(ReadWideFile(LogPath()));
  ASSERT_TRUE(PumpUntil([&] { return Arrived(L"Quenmark receiver") != receiver_; }));
  g_events.SetHook(nullptr);
  EXPECT_EQ(Of(QJ_EVENT_DFU_MILESTONE, receiver_, from), (std::vector<uint64_t>{5, 6, 1, 3, 8}));
  EXPECT_EQ(Outcome(receiver_, from), (std::vector<uint64_t>{3, 6}));
  EXPECT_TRUE(RemovedOnce(receiver_, from));
  const auto flash = world_->Do("flash qjboot 0 " + std::to_string(flash_.size()));
  EXPECT_EQ(FromHex(zephsim::Field(flash.lines.at(0), "hex")), flash_);
  const QJ_HANDLE back = Arrived(L"Quenmark receiver");
  EXPECT_NE(std::wstring(Info(back).FW).find(L"_012_006_"), std::wstring::npos) << Narrow(Info(back).FW);
  // The marker while the lines are written (milestones 1 and 3).
  size_t seen = 0;
  const auto events = g_events.Events();
  for (size_t i = from; i < events.size(); ++i)
    if (const Event& e = events[i];
        e.event == QJ_EVENT_DFU_MILESTONE && e.device == receiver_ && (e.parameter == 1 || e.parameter == 3)) {
      EXPECT_EQ(e.note.rfind("Op[1],FWPackage[Version[RQR_012_006_00001]", 0), 0u) << e.note;
      ++seen;
    }
  EXPECT_EQ(seen, 2u);

  // The receiver back at the package's version: nothing newer.
  const size_t again = g_events.Events().size();
  ASSERT_EQ(g_api.DFUAction(back, 0, 0), 0u);
  ASSERT_TRUE(Ended(back, 1, again));
  EXPECT_EQ(Outcome(back, again), (std::vector<uint64_t>{3, 1}));
  EXPECT_TRUE(Of(QJ_EVENT_DEVICE_REMOVAL, back, again).empty());
  EXPECT_EQ(GetFileAttributesW(PendingPath().c_str()), INVALID_FILE_ATTRIBUTES);
}

// Lines answered with an error code fail the flash (8, FAILED): first the
// receiver's, which left for its boot loader (its removal is reported), then
// that update-mode device's (DevType 4, action 0: operation 2), which stays
// (address 0 is still erased). A third action 0 flashes it and it comes
// back as a receiver.
TEST_F(UpdateEngine, AFailedLineLeavesABootLoaderThatActionZeroFlashes) {
  const QJ_HANDLE receiver = Arrived(L"Quenmark receiver");
  ASSERT_NE(receiver, 0);
  ASSERT_TRUE(NothingOffered(receiver));
  size_t from = g_events.Events().size();
  Put("RQR_12_07_0001.ini", Plain("RQR", "12", "7", "1", "7", "rcv.hex"));
  ASSERT_TRUE(StatusReached(receiver, 2, from));
  ASSERT_TRUE(world_->Do("bootnext qjrcv instance 0xF1 01 12 07").ok);
  struct Case {
    const char* code;
    const char* logged;
    bool onReceiver;
  };
  QJ_HANDLE boot = 0;
  for (const Case& c : {Case{"0x22", "MCU verification failed", true}, Case{"0x24", "CRC failed. Skipped.", false}}) {
    SCOPED_TRACE(c.code);
    const QJ_HANDLE target = c.onReceiver ? receiver : boot;
    ASSERT_NE(target, 0);
    ASSERT_TRUE(world_->Do(std::string("bootfault qjboot 3 ") + c.code).ok);
    from = g_events.Events().size();
    ASSERT_EQ(g_api.DFUAction(target, 0, 0), 0u);
    ASSERT_TRUE(Ended(target, 4, from)) << Narrow(ReadWideFile(LogPath()));
    EXPECT_EQ(Outcome(target, from), (std::vector<uint64_t>{3, 4}));
    if (c.onReceiver) {
      EXPECT_TRUE(RemovedOnce(target, from));
    } else {
      EXPECT_TRUE(Of(QJ_EVENT_DEVICE_REMOVAL, target, from).empty());
    }
    const std::string log = Narrow(ReadWideFile(LogPath()));
    EXPECT_NE(log.find(c.logged), std::string::npos);
    EXPECT_NE(log.find("DFU Thread has finished with QJSTATUS=Device Error"), std::string::npos);
    for (const Event& e : g_events.Of(QJ_EVENT_DEVICE_ARRIVAL))
      if (e.info.DevType == 4) boot = e.device;
    ASSERT_NE(boot, 0);
    EXPECT_EQ(Info(boot).DevType, 4) << "the boot loader stays";
  }
  from = g_events.Events().size();
  ASSERT_EQ(g_api.DFUAction(boot, 0, 0), 0u);
  ASSERT_TRUE(Ended(boot, 6, from)) << Narrow(ReadWideFile(LogPath()));
  ASSERT_TRUE(PumpUntil([&] { return Arrived(L"Quenmark receiver") != receiver; }));
  const auto flash = world_->Do("flash qjboot 0 " + std::to_string(flash_.size()));
  EXPECT_EQ(FromHex(zephsim::Field(flash.lines.at(0), "hex")), flash_);
  EXPECT_NE(std::wstring(Info(Arrived(L"Quenmark receiver")).FW).find(L"_012_007_"), std::wstring::npos);
}

// A file forced onto a receiver (operation 6) is flashed whatever its
// version, and the receiver comes back. The operation starts while the
// receiver's mouse may still be arriving: a mouse that arrived behind the
// receiver that left goes with it.
TEST_F(UpdateEngine, AFileForcedOntoAReceiverIsFlashed) {
  const QJ_HANDLE receiver = Arrived(L"Quenmark receiver");
  ASSERT_TRUE(PumpUntil([&] { return Info(receiver).DFUStatus != 3; }));
  std::string hex;
  std::vector<uint8_t> forced;
  for (uint16_t n = 0; n < 4; ++n) {
    const std::vector<uint8_t> line(16, static_cast<uint8_t>(0x70 + n));
    hex += Record(0, static_cast<uint16_t>(n * 16), line);
    forced.insert(forced.end(), line.begin(), line.end());
  }
  hex += Record(1, 0, {});
  Put("forced.hex", hex);
  ASSERT_TRUE(world_->Do("bootnext qjrcv instance 0xF1 01 12 07").ok);
  const size_t from = g_events.Events().size();
  ASSERT_EQ(g_api.ForceDFU(receiver, 0, 0, (folder_->Path() + L"forced.hex").c_str(), 0), 0u);
  ASSERT_TRUE(Ended(receiver, 6, from)) << Narrow(ReadWideFile(LogPath()));
  ASSERT_TRUE(PumpUntil([&] { return Arrived(L"Quenmark receiver") != receiver; }));
  // The mouse comes back behind it before the next case judges the devices.
  ASSERT_NE(MouseBehindLatestReceiver(), 0);
  EXPECT_TRUE(RemovedOnce(receiver, from));
  const auto events = g_events.Events();
  for (size_t i = from; i < events.size(); ++i)
    if (events[i].event == QJ_EVENT_DEVICE_ARRIVAL && events[i].info.Parent == receiver) {
      QJ_DEVICE_INFO info = {};
      EXPECT_NE(g_api.GetDeviceInfo(events[i].device, &info), 0u) << "a mouse behind the receiver that left";
    }
  const auto flash = world_->Do("flash qjboot 0 " + std::to_string(flash_.size()));
  std::vector<uint8_t> expected = forced;
  expected.resize(flash_.size(), 0xFF);
  EXPECT_EQ(FromHex(zephsim::Field(flash.lines.at(0), "hex")), expected);
}

// The second receiver kind (its boot loader writes through a RAM buffer):
// one erase, blocks of eight lines and the checksum check, and the receiver
// back with the package's version. A failed check leaves the receiver in
// its boot loader, which action 0 (operation 2) flashes into a receiver.
TEST_F(UpdateEngine, TheRamBufferKindIsFlashedAndAFailedChecksumLeavesItsBootLoader) {
  // A failure midway leaves the world as the next cases need it: the gaming
  // receiver and its boot loader gone, the checksum passing, its packages
  // out of the folder.
  const AtEnd recover([] {
    if (!::testing::Test::HasFailure()) return;
    for (const char* line : {"unplug qjgaming", "unplug qjdfu", "bootcheck qjdfu pass"}) world_->Ask(line);
    for (const wchar_t* name : {L"RQR_24_01_0001.ini", L"RQR_24_02_0001.ini", L"judge.txt"})
      DeleteFileW((folder_->Path() + name).c_str());
  });
  Put("RQR_24_01_0001.ini", Plain("RQR", "24", "1", "1", "7", "rcv.hex"));
  ASSERT_TRUE(world_->Do("bootnext qjgaming instance 0xF1 01 24 01").ok);
  size_t from = g_events.Events().size();
  ASSERT_TRUE(world_->Do("plug qjgaming").ok);
  ASSERT_TRUE(PumpUntil([] { return Arrived(L"Gaming Quenmark receiver") != 0; }));
  const QJ_HANDLE gaming = Arrived(L"Gaming Quenmark receiver");
  ASSERT_TRUE(StatusReached(gaming, 2, from));
  world_->Writes("qjdfu", true);
  from = g_events.Events().size();
  const QJ_HANDLE back = FlashedBack(gaming, L"Gaming Quenmark receiver", gaming, L"_024_001_");
  ASSERT_NE(back, 0);
  EXPECT_TRUE(RemovedOnce(gaming, from));
  EXPECT_EQ(FromHex(zephsim::Field(world_->Do("flash qjdfu 0 " + std::to_string(flash_.size())).lines.at(0), "hex")),
            flash_);
  std::map<uint8_t, size_t> commands;
  for (const auto& w : world_->Writes("qjdfu")) {
    const auto b = FromHex(w.hex);
    if (b.size() > 5) ++commands[b[1] == 0xD0 ? static_cast<uint8_t>(0xD0 + b[5]) : b[1]];
  }
  EXPECT_EQ(commands[0xD0], 1u) << "one erase";
  EXPECT_EQ(commands[0xC0], flash_.size() / 16) << "every line through the buffer";
  EXPECT_EQ(commands[0xD1], (flash_.size() / 16 + 7) / 8) << "a write per block of eight";
  EXPECT_EQ(commands[0xD3], 1u) << "one checksum check";

  // A failed checksum: the receiver stays in its boot loader.
  ASSERT_TRUE(world_->Do("bootcheck qjdfu fail").ok);
  ASSERT_TRUE(world_->Do("bootnext qjgaming instance 0xF1 01 24 02").ok);
  // Back without a build, the receiver is older than the first package and
  // on offer since its arrival: the next package changes its offer, not its
  // state.
  ASSERT_TRUE(PumpUntil([&] { return Info(back).DFUStatus == 2; }));
  Put("RQR_24_02_0001.ini", Plain("RQR", "24", "2", "1", "7", "rcv.hex"));
  ASSERT_TRUE(PumpUntil([&] { return Narrow(Info(back).NextFW) == "RQR_024_002_00001"; }));
  from = g_events.Events().size();
  ASSERT_EQ(g_api.DFUAction(back, 0, 0), 0u);
  ASSERT_TRUE(Ended(back, 4, from)) << Narrow(ReadWideFile(LogPath()));
  EXPECT_NE(Narrow(ReadWideFile(LogPath())).find(":: DFU :: CRC check failed"), std::string::npos);
  QJ_HANDLE boot = 0;
  const auto events = g_events.Events();
  for (size_t i = from; i < events.size(); ++i)
    if (events[i].event == QJ_EVENT_DEVICE_ARRIVAL && events[i].info.DevType == 4) boot = events[i].device;
  ASSERT_NE(boot, 0);
  EXPECT_EQ(Info(boot).DevType, 4) << "the boot loader stays";
  EXPECT_TRUE(RemovedOnce(back, from)) << "the receiver left for it";
  EXPECT_EQ(Arrived(L"Gaming Quenmark receiver"), back) << "no receiver came back";

  ASSERT_TRUE(world_->Do("bootcheck qjdfu pass").ok);
  const QJ_HANDLE again = FlashedBack(boot, L"Gaming Quenmark receiver", back, L"_024_002_");
  ASSERT_NE(again, 0);

  // A firmware that recovers no device: action 3 fails without the
  // receiver being told to look for one.
  ASSERT_TRUE(world_->Do("set qjgaming 0xF1 01 16 00").ok);
  Put("judge.txt", "");  // a file name changes: the devices are judged, the firmware read again
  ASSERT_TRUE(PumpUntil([&] { return std::wstring(Info(again).FW).find(L"_016_") != std::wstring::npos; }));
  world_->Writes("qjgaming", true);
  from = g_events.Events().size();
  ASSERT_EQ(g_api.DFUAction(again, 3, 0), 0u);
  ASSERT_TRUE(Ended(again, 4, from)) << Narrow(ReadWideFile(LogPath()));
  EXPECT_NE(Narrow(ReadWideFile(LogPath())).find("DFU Thread has finished with QJSTATUS=Not Supported"),
            std::string::npos);
  EXPECT_EQ(EnterWrites(0x75, "qjgaming"), 0u);
  ASSERT_TRUE(DeleteFileW((folder_->Path() + L"judge.txt").c_str()));

  from = g_events.Events().size();
  ASSERT_TRUE(world_->Do("unplug qjgaming").ok);
  ASSERT_TRUE(PumpUntil([&] { return !Of(QJ_EVENT_DEVICE_REMOVAL, again, from).empty(); }));
  ASSERT_TRUE(DeleteFileW((folder_->Path() + L"RQR_24_01_0001.ini").c_str()));
  ASSERT_TRUE(DeleteFileW((folder_->Path() + L"RQR_24_02_0001.ini").c_str()));
}

// A package that lands while the devices are being judged is judged too:
// the judgement is held at the gaming receiver's answer after the receiver
// (judged before it) found nothing newer, and the package comes meanwhile.
TEST_F(UpdateEngine, APackageAddedWhileTheDevicesAreJudgedIsJudgedToo) {
  const QJ_HANDLE receiver = Arrived(L"Quenmark receiver");
  ASSERT_TRUE(PumpUntil([&] { return Info(receiver).DFUStatus == 1; }));
  const QJ_HANDLE previous = Arrived(L"Gaming Quenmark receiver");
  ASSERT_TRUE(world_->Do("plug qjgaming").ok);
  ASSERT_TRUE(PumpUntil([&] { return Arrived(L"Gaming Quenmark receiver") != previous; }));
  const QJ_HANDLE gaming = Arrived(L"Gaming Quenmark receiver");
  // The re-check its arrival queues ends first: held in it, the change's
  // judgement would wait behind its time-outs and never reach the
  // receiver's answer awaited below. Its state is 1 from its arrival on;
  // its offer is set only once a judgement has read its version.
  ASSERT_TRUE(PumpUntil([&] { return !Narrow(Info(gaming).NextFW).empty(); }));
  ASSERT_TRUE(world_->Do("hold qjgaming").ok);
  const size_t logged = Narrow(ReadWideFile(LogPath())).size();
  Put("judging.txt", "");
  // The receiver's "nothing newer" after the change's judgement began.
  ASSERT_TRUE(PumpUntil([logged] {
    const std::string log = Narrow(ReadWideFile(LogPath()));
    const size_t began = log.find("The DFU directory was modified", logged);
    return began != std::string::npos && log.find("No new firmware available", began) != std::string::npos;
  })) << Narrow(ReadWideFile(LogPath()));
  size_t from = g_events.Events().size();
  Put("RQR_12_09_0001.ini", Plain("RQR", "12", "9", "1", "7", "rcv.hex"));
  ASSERT_TRUE(world_->Do("release qjgaming").ok);
  EXPECT_TRUE(StatusReached(receiver, 2, from));
  EXPECT_EQ(Narrow(Info(receiver).NextFW), "RQR_012_009_00001");

  from = g_events.Events().size();
  ASSERT_TRUE(DeleteFileW((folder_->Path() + L"RQR_12_09_0001.ini").c_str()));
  ASSERT_TRUE(DeleteFileW((folder_->Path() + L"judging.txt").c_str()));
  ASSERT_TRUE(PumpUntil([&] { return Info(receiver).DFUStatus == 1; }));
  ASSERT_TRUE(world_->Do("unplug qjgaming").ok);
  ASSERT_TRUE(PumpUntil([&] { return !Of(QJ_EVENT_DEVICE_REMOVAL, gaming, from).empty(); }));
}

// A boot loader that arrives while an update that does not wait for one
// runs (a second receiver left in its boot loader, plugged while the first
// is recovered) must not answer the next receiver's switch: that update
// waits for its own boot loader and flashes it.
TEST_F(UpdateEngine, ABootLoaderArrivingDuringARecoveryDoesNotAnswerTheNextSwitch) {
  std::string big;
  for (uint16_t n = 0; n < 256; ++n) big += Record(0, static_cast<uint16_t>(n * 16), std::vector<uint8_t>(16, 0x42));
  Put("big.hex", big + Record(1, 0, {}));
  Put("RQR_24_05_0001.ini", Plain("RQR", "24", "5", "1", "7", "big.hex"));
  auto bootOf = [&](USHORT pid, size_t since) {
    const auto events = g_events.Events();
    for (size_t i = since; i < events.size(); ++i)
      if (events[i].event == QJ_EVENT_DEVICE_ARRIVAL && events[i].info.DevType == 4 &&
          (events[i].info.ModelID & 0xFFFF) == pid)
        return events[i].device;
    return QJ_HANDLE(0);
  };
  size_t from = g_events.Events().size();
  ASSERT_TRUE(world_->Do("plug qjdfu").ok);
  QJ_HANDLE stranded = 0;
  ASSERT_TRUE(PumpUntil([&] { return (stranded = bootOf(QJ_PRODUCT_UPDATE_2, from)) != 0; }));
  from = g_events.Events().size();
  ASSERT_EQ(g_api.DFUAction(stranded, 0, 0), 0u);
  ASSERT_TRUE(PumpUntil([&] { return !Of(QJ_EVENT_DFU_PROGRESS, stranded, from).empty(); }))
      << Narrow(ReadWideFile(LogPath()));
  ASSERT_TRUE(world_->Do("plug qjboot").ok);
  ASSERT_TRUE(PumpUntil([&] { return bootOf(QJ_PRODUCT_UPDATE_1, from) != 0; }));
  ASSERT_EQ(Outcome(stranded, from).size(), 1u) << "the recovery still ran when the second boot loader came";
  ASSERT_TRUE(Ended(stranded, 6, from)) << Narrow(ReadWideFile(LogPath()));
  const QJ_HANDLE second = bootOf(QJ_PRODUCT_UPDATE_1, from);
  ASSERT_TRUE(world_->Do("unplug qjboot").ok);
  ASSERT_TRUE(world_->Do("unplug qjdfu").ok);
  ASSERT_TRUE(PumpUntil([&] { return !Of(QJ_EVENT_DEVICE_REMOVAL, second, from).empty(); }));
  ASSERT_TRUE(DeleteFileW((folder_->Path() + L"RQR_24_05_0001.ini").c_str()));

  const QJ_HANDLE receiver = Arrived(L"Quenmark receiver");
  ASSERT_TRUE(NothingOffered(receiver));
  from = g_events.Events().size();
  Put("RQR_12_09_0001.ini", Plain("RQR", "12", "9", "1", "7", "rcv.hex"));
  ASSERT_TRUE(StatusReached(receiver, 2, from));
  ASSERT_TRUE(world_->Do("bootnext qjrcv instance 0xF1 01 12 07").ok);
  EXPECT_NE(FlashedBack(receiver, L"Quenmark receiver", receiver, L"_012_007_"), 0);
  ASSERT_TRUE(DeleteFileW((folder_->Path() + L"RQR_12_09_0001.ini").c_str()));
  ASSERT_NE(MouseBehindLatestReceiver(), 0);
}

// No update-mode device within the package's shortened enumeration time
// (the last receiver update of the program: the wait stays short for the
// process) fails the update (8, FAILED); the receiver never left, so its
// record stays and no removal reaches the client.
TEST_F(UpdateEngine, NoUpdateModeDeviceInTimeFailsAndKeepsTheReceiver) {
  const QJ_HANDLE receiver = Arrived(L"Quenmark receiver");
  ASSERT_TRUE(NothingOffered(receiver));
  size_t from = g_events.Events().size();
  Put("RQR_12_08_0001.ini", Plain("RQR", "12", "8", "1", "7", "rcv.hex") +
                                "[FirmwareProtocolOverrides]\r\nMaxTimeRequiredForUSBEnumInMS=300\r\n");
  ASSERT_TRUE(StatusReached(receiver, 2, from));
  ASSERT_TRUE(world_->Do("bootfault qjrcv stay").ok);
  from = g_events.Events().size();
  ASSERT_EQ(g_api.DFUAction(receiver, 0, 0), 0u);
  ASSERT_TRUE(Ended(receiver, 4, from)) << Narrow(ReadWideFile(LogPath()));
  EXPECT_EQ(Outcome(receiver, from), (std::vector<uint64_t>{3, 4}));
  EXPECT_NE(Narrow(ReadWideFile(LogPath())).find("DFU Thread has finished with QJSTATUS=Device Error"),
            std::string::npos);
  EXPECT_TRUE(Of(QJ_EVENT_DEVICE_REMOVAL, receiver, from).empty());
  QJ_DEVICE_INFO info = {};
  EXPECT_EQ(g_api.GetDeviceInfo(receiver, &info), 0u);
  EXPECT_EQ(info.DFUStatus, 4);
  ASSERT_TRUE(DeleteFileW((folder_->Path() + L"RQR_12_08_0001.ini").c_str()));
}

// A boot loader whose reports are longer than the update packets is not
// taken: its answers would be read into packet-sized buffers.
TEST_F(UpdateEngine, ABootLoaderWithLongerReportsIsNotTaken) {
  ASSERT_TRUE(world_->Do("plug qjlongboot").ok);
  EXPECT_TRUE(PumpUntil([] {
    return Narrow(ReadWideFile(LogPath())).find("report lengths in 65, out 65 exceed 33.") != std::string::npos;
  })) << Narrow(ReadWideFile(LogPath()));
  for (const Event& e : g_events.Of(QJ_EVENT_DEVICE_ARRIVAL))
    EXPECT_NE(e.info.ModelID & 0xFFFF, static_cast<uint32_t>(QJ_PRODUCT_UPDATE_3)) << "the long boot loader arrived";
  ASSERT_TRUE(world_->Do("unplug qjlongboot").ok);
}

// The client lets the library go in the middle of a transfer (the last case
// of the library in this program): the unload stops the transfer at a
// packet boundary, the receiver leaves update-lite through the recovery,
// the marker file goes with the transfer, and the library is gone when
// FreeLibrary returns: a receiver unplugged afterwards reaches no code of it.
TEST_F(UpdateEngine, UnloadingMidTransferCutsNoPacketAndLeavesNothingRunning) {
  // The mouse came back behind the flashed receiver.
  const QJ_HANDLE mouse = MouseBehindLatestReceiver();
  ASSERT_NE(mouse, 0);
  ASSERT_TRUE(PumpUntil([&] { return Info(mouse).RadioStatus == 0 && Info(mouse).DFUStatus != 3; }));
  world_->Do("lite qjmouse clear");
  world_->Writes("qjmouse", true);
  world_->Writes("qjrcv", true);
  // Long enough to be let go in the middle.
  std::string longer;
  for (size_t i = 0; i < 3000; ++i) longer.push_back(static_cast<char>(i * 7));
  Put("mouse_long.bin", longer);
  const std::wstring image = folder_->Path() + L"mouse_long.bin";
  const size_t from = g_events.Events().size();
  ASSERT_EQ(g_api.ForceDFU(mouse, 0, 0, image.c_str(), 0), 0u);
  // In the middle: the first data packet has reached the device.
  auto packets = [&] {
    size_t n = 0;
    for (const auto& w : world_->Writes("qjmouse")) {
      const auto b = FromHex(w.hex);
      if (b.size() > 3 && b[3] == 0xE2) {
        EXPECT_EQ(b.size(), 20u) << w.hex;
        ++n;
      }
    }
    return n;
  };
  ASSERT_TRUE(PumpUntil([&] { return packets() > 0; })) << Narrow(ReadWideFile(LogPath()));
  // The transfer's own thread may report progress up to the unload; from
  // FreeLibrary's return on, nothing reaches the client.
  EXPECT_TRUE(FreeLibrary(module_));
  module_ = nullptr;
  const size_t events = g_events.Events().size();
  EXPECT_EQ(GetModuleHandleW(L"QJAPI.dll"), nullptr) << "the library stayed loaded";
  // A re-check may report a state before the operation's INITIATED: only
  // what follows INITIATED counts.
  EXPECT_LE(Outcome(mouse, from).size(), 1u) << "no final state reaches the client";
  // The receiver's leave word ended the operation.
  const std::string leave = QJ_LITE_LEAVE;
  bool left = false;
  for (const auto& w : world_->Writes("qjrcv")) {
    const auto b = FromHex(w.hex);
    if (b.size() > 6 && b[2] == 0x80 && b[3] == 0xF0 && std::string(b.begin() + 4, b.begin() + 7) == leave) left = true;
  }
  EXPECT_TRUE(left) << Narrow(ReadWideFile(LogPath()));
  packets();
  EXPECT_EQ(GetFileAttributesW(PendingPath().c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(world_->Do("unplug qjrcv").ok);
  EXPECT_FALSE(zephtest::WaitFor([&] { return g_events.Events().size() != events; }, 1000))
      << "a callback ran after the unload";
  ASSERT_TRUE(world_->Do("plug qjrcv").ok);
}

// A client process that ends in the middle of a transfer: the transfer
// ends with it between two packets, and the marker file stays to say that
// an update did not complete.
TEST_F(UpdateEngine, AProcessEndingMidTransferLeavesTheMarkerFile) {
  world_->Do("lite qjmouse clear");
  world_->Writes("qjmouse", true);
  zephtest::TempDir dir;
  const std::wstring out = dir.Path() + L"events.txt";
  const std::wstring program = zephtest::TestDir() + L"qjapi_client.exe";
  const std::wstring image = folder_->Path() + L"mouse.bin";
  zephtest::ChildProcess client;
  ASSERT_TRUE(client.Start(program, L"\"" + program + L"\" \"" + out + L"\" update \"" + image + L"\""));
  const auto code = client.Wait(zephtest::kLongWaitMs);
  ASSERT_TRUE(code.has_value()) << "the client did not end";
  EXPECT_EQ(*code, 0u);
  EXPECT_NE(zephtest::ReadFileBytes(out).find("ending"), std::string::npos) << zephtest::ReadFileBytes(out);
  const std::string pending = Narrow(ReadWideFile(PendingPath()));
  EXPECT_EQ(pending.rfind("Op[5],FWPackage[", 0), 0u) << pending;
  for (const auto& w : world_->Writes("qjmouse")) {
    const auto b = FromHex(w.hex);
    if (b.size() > 3 && b[3] == 0xE2) {
      EXPECT_EQ(b.size(), 20u) << w.hex;
    }
  }
  DeleteFileW(PendingPath().c_str());
}

}  // namespace
