// QJAPI.dll loaded by name, over ZEPHSIM receivers: its exports, the default
// record and texts, receivers present at start and plugged later, their
// removal, the outside updater and the engine log. One library, initialised
// once on this thread, which runs its message loop in every wait; the cases
// run in their order.
#include "QjTestSupport.h"

#include <memory>
#include <regex>

#include "DrvSettings.h"
#include "Marker.h"
#include "ReceiverProducts.h"

using namespace qjtest;
using zephtest::MarkerRun;

namespace {

constexpr const char* kExports[] = {
    "QJ_Initialize",        "QJ_GetQJAPIVersion",  "QJ_GetDeviceInfo",         "QJ_OpenReceiver",
    "QJ_DisconnectDevice",  "QJ_MoveDevice",       "QJ_ScanActivity",          "QJ_DFUAction",
    "QJ_ForceDFU",          "QJ_CheckForUpdatesNow", "QJ_ConfigureUpdates",    "QJ_GetEngineLog",
    "QJ_GetDefaultReceiver", "QJ_GetDefaultWirelessDevice", "QJ_DevInfoToString", "QJ_ErrorToString",
    "QJ_EventToString",     "QJ_DFUStateToString"};

constexpr wchar_t kOldLine[] = L"0123456789 an old engine line\r\n";

struct Api {
  decltype(&QJ_Initialize) Initialize;
  decltype(&QJ_GetQJAPIVersion) GetQJAPIVersion;
  decltype(&QJ_GetDeviceInfo) GetDeviceInfo;
  decltype(&QJ_CheckForUpdatesNow) CheckForUpdatesNow;
  decltype(&QJ_ConfigureUpdates) ConfigureUpdates;
  decltype(&QJ_GetEngineLog) GetEngineLog;
  decltype(&QJ_DevInfoToString) DevInfoToString;
  decltype(&QJ_ErrorToString) ErrorToString;
  decltype(&QJ_EventToString) EventToString;
  decltype(&QJ_DFUStateToString) DFUStateToString;
};

Recorder g_events, g_second;
Api g_api;
HMODULE g_module = nullptr;
zephtest::sim::World* g_world = nullptr;
std::wstring g_oldLog;  // the log as it stood before the library trimmed it

void Callback(uint64_t context, QJ_HANDLE device, QJ_EVENT event, uint64_t parameter) {
  g_events.Add(context, device, event, parameter);
}
void SecondCallback(uint64_t context, QJ_HANDLE device, QJ_EVENT event, uint64_t parameter) {
  g_second.Add(context, device, event, parameter);
}

// The loader's lock held by this thread (what another thread's load or
// unload of a module does for its time). Its waiters can be seen: Wine's
// lock counts every entry and every waiter.
class LoaderLockHeld {
 public:
  LoaderLockHeld() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    lock_ = reinterpret_cast<LONG(NTAPI*)(ULONG, ULONG*, ULONG_PTR*)>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
    unlock_ = reinterpret_cast<LONG(NTAPI*)(ULONG, ULONG_PTR)>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
    ULONG state = 0;
    held_ = lock_ && unlock_ && lock_(0, &state, &cookie_) >= 0;
    if (held_) entries_ = Section()->LockCount;
  }
  ~LoaderLockHeld() { Release(); }
  bool Held() const { return held_; }
  void Release() {
    if (held_) unlock_(0, cookie_);
    held_ = false;
  }
  // Until another thread waits for the lock, at most the given time (the
  // wait only lets a thread that is on its way get there).
  void WaitForAnotherWaiter(DWORD ms) const {
    zephtest::WaitFor([&] { return Section()->LockCount > entries_; }, ms);
  }

 private:
  static CRITICAL_SECTION* Section() {
    auto* peb = reinterpret_cast<BYTE*>(__readgsqword(0x60));
    return *reinterpret_cast<CRITICAL_SECTION**>(peb + 0x110);
  }
  LONG(NTAPI* lock_)(ULONG, ULONG*, ULONG_PTR*) = nullptr;
  LONG(NTAPI* unlock_)(ULONG, ULONG_PTR) = nullptr;
  ULONG_PTR cookie_ = 0;
  LONG entries_ = 0;
  bool held_ = false;
};

QJSTATUS ReadInfo(QJ_HANDLE h, QJ_DEVICE_INFO* info) { return g_api.GetDeviceInfo(h, info); }

std::wstring Name(const QJ_DEVICE_INFO& i) { return i.Name; }

const Event* ArrivalNamed(const std::wstring& prefix) {
  static std::vector<Event> kept;
  kept = g_events.Of(QJ_EVENT_DEVICE_ARRIVAL);
  for (const Event& e : kept)
    if (Name(e.info).rfind(prefix, 0) == 0) return &e;
  return nullptr;
}

class ReceiverApi : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    world_ = StartWorld({"qjrcv.sim", "qjgaming.sim", "qjweave.sim", "qjeweave.sim", "qjorlenta.sim", "qjhalf.sim",
                         "qjforeign.sim", "qjunknown.sim", "qjdfu.sim"});
    ASSERT_TRUE(world_);
    g_world = world_.get();

    // Settings: protocol trace only; the updater is the marker program.
    settings_ = std::make_unique<Settings>();
    updater_ = std::make_unique<zephtest::TempDir>();
    ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), (updater_->Path() + L"zezudoz.exe").c_str(), FALSE));
    ASSERT_TRUE(settings_->level.SetDword(8));
    ASSERT_TRUE(settings_->updater.SetString(updater_->Path()));
    ASSERT_TRUE(settings_->products.SetString(L"C:\\Cfg\\QX\\"));

    // An engine log above its limit, to be cut at the start.
    CreateDirectoryW((CommonData() + L"TarvShrd").c_str(), nullptr);
    CreateDirectoryW(LogFolder().c_str(), nullptr);
    std::wstring old;
    while (old.size() * sizeof(wchar_t) <= 10000000) old += kOldLine;
    g_oldLog = old;
    ASSERT_TRUE(zephtest::WriteFileBytes(LogPath(), std::string(reinterpret_cast<const char*>(old.data()),
                                                                 old.size() * sizeof(wchar_t))));

    for (const char* d : {"qjrcv", "qjgaming", "qjforeign", "qjunknown", "qjhalf"}) world_->Do(std::string("plug ") + d);

    g_events.SetInfoReader(ReadInfo);
    // What the world shows at each arrival: the device's open handles.
    g_events.SetHook([](const Event& e) {
      if (e.event != QJ_EVENT_DEVICE_ARRIVAL) return std::string();
      const std::wstring n = e.info.Name;
      const std::string device = n.rfind(L"Gaming", 0) == 0 ? "qjgaming" : n.rfind(L"Quenmark", 0) == 0 ? "qjrcv" : "";
      return device.empty() ? std::string() : std::to_string(Openers(*g_world, device));
    });

    initMarker_ = std::make_unique<MarkerRun>();
    g_module = LoadLibraryW(L"QJAPI.dll");
    ASSERT_NE(g_module, nullptr) << GetLastError();
    Bind(g_module, "QJ_Initialize", &g_api.Initialize);
    Bind(g_module, "QJ_GetQJAPIVersion", &g_api.GetQJAPIVersion);
    Bind(g_module, "QJ_GetDeviceInfo", &g_api.GetDeviceInfo);
    Bind(g_module, "QJ_CheckForUpdatesNow", &g_api.CheckForUpdatesNow);
    Bind(g_module, "QJ_ConfigureUpdates", &g_api.ConfigureUpdates);
    Bind(g_module, "QJ_GetEngineLog", &g_api.GetEngineLog);
    Bind(g_module, "QJ_DevInfoToString", &g_api.DevInfoToString);
    Bind(g_module, "QJ_ErrorToString", &g_api.ErrorToString);
    Bind(g_module, "QJ_EventToString", &g_api.EventToString);
    Bind(g_module, "QJ_DFUStateToString", &g_api.DFUStateToString);
    ASSERT_NE(g_api.Initialize, nullptr);
    ASSERT_NE(g_api.GetDeviceInfo, nullptr);
    ASSERT_EQ(g_api.Initialize(Callback, 0x1234, L"QJCU.exe /LANG:DEU"), 0u);
    ASSERT_TRUE(PumpUntil([] { return g_events.Count(QJ_EVENT_ENUMERATION_COMPLETE) > 0; }))
        << g_events.Events().size() << " events";
  }
  static void TearDownTestSuite() {
    initMarker_.reset();
    g_world = nullptr;
    world_.reset();
    updater_.reset();
    settings_.reset();
  }

 protected:
  static std::unique_ptr<zephtest::sim::World> world_;
  static std::unique_ptr<Settings> settings_;
  static std::unique_ptr<zephtest::TempDir> updater_;
  static std::unique_ptr<MarkerRun> initMarker_;
};
std::unique_ptr<zephtest::sim::World> ReceiverApi::world_;
std::unique_ptr<Settings> ReceiverApi::settings_;
std::unique_ptr<zephtest::TempDir> ReceiverApi::updater_;
std::unique_ptr<MarkerRun> ReceiverApi::initMarker_;

TEST_F(ReceiverApi, EveryExportIsFoundByItsName) {
  for (const char* name : kExports) EXPECT_NE(GetProcAddress(g_module, name), nullptr) << name;
  uint32_t major = 0, minor = 0, build = 0;
  ASSERT_EQ(g_api.GetQJAPIVersion(&major, &minor, &build), 0u);
  EXPECT_EQ(major, 2u);
  EXPECT_EQ(minor, 0u);
  EXPECT_EQ(build, 31u);
  EXPECT_EQ(g_api.GetQJAPIVersion(nullptr, &minor, &build), 1u);
  EXPECT_EQ(g_api.GetQJAPIVersion(&major, nullptr, &build), 1u);
  EXPECT_EQ(g_api.GetQJAPIVersion(&major, &minor, nullptr), 1u);
}

TEST_F(ReceiverApi, TheDefaultRecordAndTheTextsNeedNoDevice) {
  QJ_DEVICE_INFO info;
  memset(&info, 0xCC, sizeof info);
  ASSERT_EQ(g_api.GetDeviceInfo(-1, &info), 0u);
  EXPECT_EQ(info.DevType, 0);
  EXPECT_EQ(info.Parent, -1);
  EXPECT_EQ(info.RadioType, 4);
  EXPECT_EQ(info.ModelID, 0u);
  EXPECT_STREQ(info.Name, L"Generic Receiver");
  EXPECT_EQ(info.RadioStatus, 3);
  EXPECT_EQ(info.Flags, 6u);
  EXPECT_EQ(info.Slider, 0);
  EXPECT_EQ(info.DFUStatus, 1);
  EXPECT_EQ(info.Battery, 1);
  EXPECT_STREQ(info.SN, L"");
  EXPECT_STREQ(info.FW, L"");
  EXPECT_EQ(g_api.GetDeviceInfo(-1, nullptr), 1u);
  EXPECT_EQ(g_api.GetDeviceInfo(0x7F000001, &info), 8u);

  std::vector<wchar_t> text(1024, L'#');
  const std::wstring expected =
      L"DevType [0]\nParent [0Xffffffff]\nRadioType [4]\nModelID [0X0]\nName [Generic Receiver]\nRadioStatus [3]\n"
      L"Flags [6]\nSlider [0]\nDFUStatus [1]\nBattery [1]\nSN []\nFW []\nNextFW []";
  g_api.GetDeviceInfo(-1, &info);
  EXPECT_EQ(g_api.DevInfoToString(&info, text.data()), expected.size());
  EXPECT_EQ(std::wstring(text.data()), expected);

  const struct {
    uint32_t code;
    const wchar_t *error, *event, *state;
  } cases[] = {
      {0, L"Success", L"DEVICE ARRIVAL", L"UNKNOWN"},
      {2, L"Invalid Handle", L"ENUMERATION COMPLETE", L"AVAILABLE"},
      {7, L"Low Battery", L"BATTERY STATUS", L"UNRECOVERABLE"},
      {9, L"Too many devices", L"DEVICE POWER UP", L"QJ_DFUStateToString needs to be updated"},
      {11, L"Resource Error", L"PAIRING STATUS", L"QJ_DFUStateToString needs to be updated"},
      {14, L"A DFU is in progress", L"QJ_EventToString needs to be updated", L"QJ_DFUStateToString needs to be updated"},
      {15, L"QJ_ErrorToString needs to be updated", L"QJ_EventToString needs to be updated",
       L"QJ_DFUStateToString needs to be updated"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(g_api.ErrorToString(c.code), c.error) << c.code;
    EXPECT_STREQ(g_api.EventToString(c.code), c.event) << c.code;
    EXPECT_STREQ(g_api.DFUStateToString(static_cast<int32_t>(c.code)), c.state) << c.code;
  }
  EXPECT_STREQ(g_api.DFUStateToString(-1), L"QJ_DFUStateToString needs to be updated");
}

TEST_F(ReceiverApi, ReceiversPresentAtStartArriveOnceEachWithTheirRecordsThenTheEnumerationCompletes) {
  const std::vector<Event> events = g_events.Events();
  ASSERT_EQ(events.size(), 3u) << "the foreign, unknown and incomplete receivers raise nothing";
  EXPECT_EQ(events[2].event, QJ_EVENT_ENUMERATION_COMPLETE);
  EXPECT_EQ(events[2].device, 0);
  EXPECT_EQ(events[2].parameter, 0u);
  std::vector<uint32_t> sequence;
  for (int i = 0; i < 2; ++i) {
    const Event& e = events[i];
    ASSERT_EQ(e.event, QJ_EVENT_DEVICE_ARRIVAL);
    EXPECT_EQ(e.context, 0x1234u);
    EXPECT_EQ(e.parameter, 0u);
    EXPECT_LT(e.device, 0) << "a receiver's handle is negative";
    EXPECT_EQ((static_cast<uint64_t>(e.device) >> 24) & 0xFF, 0xFFu);
    EXPECT_EQ(static_cast<uint64_t>(e.device) >> 32, 0xFFFFFFFFu) << "sign-extended";
    sequence.push_back(static_cast<uint32_t>(e.device) & 0xFFFFFF);
    EXPECT_NE(e.thread, GetCurrentThreadId());
    EXPECT_EQ(e.note, "2") << "arrives only once both collections are open";
    ASSERT_EQ(e.infoStatus, 0u);
  }
  // One counter for every object entered: the receiver that never starts
  // (its first collection entered it) may stand between the two.
  EXPECT_LT(sequence[0], sequence[1]);
  EXPECT_GE(sequence[0], 1u);
  EXPECT_LE(sequence[1], 3u);

  const Event* rcv = ArrivalNamed(L"Quenmark receiver [");
  const Event* gaming = ArrivalNamed(L"Gaming Quenmark receiver [");
  ASSERT_TRUE(rcv && gaming);
  // One family, one counter.
  EXPECT_NE(rcv->info.Name[19], gaming->info.Name[26]);
  const QJ_DEVICE_INFO& r = rcv->info;
  EXPECT_EQ(r.DevType, 0);
  EXPECT_EQ(r.Parent, 0);
  EXPECT_EQ(r.RadioType, 4);
  EXPECT_EQ(r.ModelID, (static_cast<uint32_t>(MakerVendorId) << 16) | QJ_PRODUCT_QJ_1);
  EXPECT_STREQ(r.SN, L"1A2B3C4D");
  EXPECT_EQ(std::wstring(r.FW), std::wstring(L"" QJ_FAMILY_RECEIVER) + L"_012_005_0002a");
  EXPECT_STREQ(r.Bootloader, L"BL_003_001");
  EXPECT_STREQ(r.NextFW, L"UNK_000_000_00000");
  EXPECT_EQ(r.Flags, 0x006u);
  EXPECT_EQ(r.DFUStatus, 1);
  EXPECT_EQ(r.RadioStatus, 3);
  EXPECT_EQ(r.Battery, 1);
  const QJ_DEVICE_INFO& g = gaming->info;
  EXPECT_EQ(g.RadioType, 9);
  EXPECT_EQ(g.ModelID, (static_cast<uint32_t>(MakerVendorId) << 16) | QJ_PRODUCT_GAMING_1);
  EXPECT_STREQ(g.SN, L"0A0B0C0D");
  EXPECT_EQ(std::wstring(g.FW), std::wstring(L"" QJ_FAMILY_RECEIVER) + L"_024_000_00000") << "0xFF and 0xFFFF read as 0";
  EXPECT_STREQ(g.Bootloader, L"BL_002_000");

  // What the receiver was asked at its start: the serial, then the four
  // version parameters, each on the short collection; then the scan, which
  // ends with a count of no devices.
  std::vector<std::string> asked;
  for (const auto& w : world_->Writes("qjrcv")) asked.push_back(w.hex);
  const std::vector<std::string> expected = {"10ff83b5030000", "10ff81f1010000", "10ff81f1020000", "10ff81f1030000",
                                             "10ff81f1040000", "10ff8100000000", "10ff8000000100", "10ff8102000000"};
  EXPECT_EQ(asked, expected);
  // The world drops an opener when its pipe reports the close: after it.
  EXPECT_TRUE(zephtest::WaitFor([&] { return Openers(*world_, "qjforeign") == 0; })) << "a foreign receiver is closed again";
  EXPECT_TRUE(zephtest::WaitFor([&] { return Openers(*world_, "qjunknown") == 0; }));
  EXPECT_EQ(Openers(*world_, "qjhalf"), 1) << "kept open, waiting for its second collection";
}

TEST_F(ReceiverApi, TheUpdaterStartsWithTheProductLineAndTheConfigurationLine) {
  ASSERT_TRUE(initMarker_->Wait());
  EXPECT_EQ(initMarker_->GetW("cmdline"),
            L"zezudoz.exe /lang:deu /prod:quenmksw /version:2.0.31 /conffile=c:\\cfg\\qx\\product.quenmksw.xml");
  {
    MarkerRun configure;
    EXPECT_EQ(g_api.ConfigureUpdates(), 0u);
    ASSERT_TRUE(configure.Wait());
    EXPECT_EQ(configure.GetW("cmdline"), L"zezudoz.exe /lang:deu /configure");
  }
  // Without its product folder the updater does not start.
  ASSERT_TRUE(settings_->products.Delete());
  EXPECT_EQ(g_api.ConfigureUpdates(), 3u);
  ASSERT_TRUE(settings_->products.SetString(L"C:\\Cfg\\QX\\"));
}

TEST_F(ReceiverApi, ASecondInitializeAnswers3AndChangesNeitherCallbackNorLanguage) {
  EXPECT_EQ(g_api.Initialize(SecondCallback, 99, L"QJCU.exe /lang:fra /disableupdater"), 3u);
  MarkerRun check;
  EXPECT_EQ(g_api.CheckForUpdatesNow(), 0u);
  ASSERT_TRUE(check.Wait());
  EXPECT_EQ(check.GetW("cmdline"),
            L"zezudoz.exe /lang:deu /prod:quenmksw /version:2.0.31 /check /conffile=c:\\cfg\\qx\\product.quenmksw.xml");
  // Later events still reach the first callback (below); none the second.
}

TEST_F(ReceiverApi, ReceiversPluggedLaterArriveOnTheInterfaceEnumeratorsThreadAndADeniedOpenIsSilent) {
  const DWORD firstThread = g_events.Events()[0].thread;
  world_->Do("fault qjorlenta 1 deny");
  world_->Do("plug qjorlenta");
  // The denied open has been tried once the fault is used up.
  ASSERT_TRUE(zephtest::WaitFor([&] { return world_->FaultsLeft("qjorlenta") == 0; })) << world_->Do("list").Text();
  EXPECT_EQ(ArrivalNamed(L"Orlenta receiver ["), nullptr);
  world_->Do("plug qjweave");
  ASSERT_TRUE(PumpUntil([] { return ArrivalNamed(L"Weave receiver [") && ArrivalNamed(L"Orlenta receiver ["); }));
  world_->Do("plug qjeweave");
  ASSERT_TRUE(PumpUntil([] { return ArrivalNamed(L"EWeave receiver [") != nullptr; }));

  for (const wchar_t* name : {L"Weave receiver [1]", L"EWeave receiver [2]", L"Orlenta receiver [1]"}) {
    const Event* e = ArrivalNamed(name);
    ASSERT_NE(e, nullptr) << Narrow(name);
    EXPECT_NE(e->thread, GetCurrentThreadId()) << Narrow(name);
    EXPECT_NE(e->thread, firstThread) << Narrow(name);
    EXPECT_STREQ(e->info.SN, L"") << "no serial is read in this family";
    EXPECT_EQ(e->info.Flags, 0x006u);
  }
  EXPECT_EQ(ArrivalNamed(L"Weave receiver [")->info.RadioType, 2);
  EXPECT_EQ(ArrivalNamed(L"EWeave receiver [")->info.RadioType, 3);
  EXPECT_EQ(ArrivalNamed(L"Orlenta receiver [")->info.RadioType, 0);
  EXPECT_EQ(ArrivalNamed(L"Orlenta receiver [")->info.ModelID, (static_cast<uint32_t>(MakerVendorId) << 16) | QJ_PRODUCT_ORLENTA_1);
  for (const auto& w : world_->Writes("qjweave")) EXPECT_EQ(w.hex.find("10ff83b5"), std::string::npos) << w.hex;
  EXPECT_EQ(g_events.Count(QJ_EVENT_ENUMERATION_COMPLETE), 1u);
  EXPECT_TRUE(g_second.Events().empty());
  EXPECT_EQ(Narrow(ReadWideFile(LogPath())).find("Unable to open"), std::string::npos);
}

TEST_F(ReceiverApi, AnOrderlyAndASurpriseUnplugEachRemoveOnce) {
  const QJ_HANDLE weave = ArrivalNamed(L"Weave receiver [")->device;
  const QJ_HANDLE eweave = ArrivalNamed(L"EWeave receiver [")->device;
  const QJ_HANDLE orlenta = ArrivalNamed(L"Orlenta receiver [")->device;
  world_->Do("unplug qjweave orderly");
  world_->Do("unplug qjeweave surprise");
  world_->Do("unplug qjhalf surprise");
  // The last one's removal comes after every notification of the others.
  world_->Do("unplug qjorlenta surprise");
  const auto removals = [](QJ_HANDLE h) {
    size_t n = 0;
    for (const Event& e : g_events.Of(QJ_EVENT_DEVICE_REMOVAL)) n += e.device == h;
    return n;
  };
  ASSERT_TRUE(PumpUntil([&] { return removals(weave) && removals(eweave) && removals(orlenta); }));
  EXPECT_EQ(removals(weave), 1u);
  EXPECT_EQ(removals(eweave), 1u);
  EXPECT_EQ(removals(orlenta), 1u);
  EXPECT_EQ(g_events.Count(QJ_EVENT_DEVICE_REMOVAL), 3u) << "the receiver that never started raises none";
  for (const Event& e : g_events.Of(QJ_EVENT_DEVICE_REMOVAL)) EXPECT_EQ(e.parameter, 0u);
  QJ_DEVICE_INFO info;
  EXPECT_EQ(g_api.GetDeviceInfo(weave, &info), 8u);
  EXPECT_FALSE(g_events.Overlapped());
}

TEST_F(ReceiverApi, TheEngineLogIsCutAtStartAndHoldsOnlyTheLevelsItsSettingAsksFor) {
  const std::wstring log = ReadWideFile(LogPath());
  // The last million bytes of the old log, its cut first line blank.
  const size_t tailUnits = 1000000 / sizeof(wchar_t);
  ASSERT_GT(log.size(), tailUnits);
  const std::wstring oldTail = g_oldLog.substr(g_oldLog.size() - tailUnits, tailUnits - 1);
  const size_t firstCr = oldTail.find(L'\r');
  EXPECT_EQ(log.substr(0, firstCr), std::wstring(firstCr, L' '));
  EXPECT_EQ(log.substr(firstCr, tailUnits - 1 - firstCr), oldTail.substr(firstCr));
  EXPECT_EQ(log.substr(tailUnits - 1, 2), L"\r\n");

  const std::string text = Narrow(log.substr(tailUnits + 1));
  SYSTEMTIME now;
  GetLocalTime(&now);
  char day[40];
  snprintf(day, sizeof day, "----------[%02d-%02d-%04d]---", now.wMonth, now.wDay, now.wYear);
  EXPECT_EQ(text.find(day), 17u) << text.substr(0, 200);
  EXPECT_TRUE(std::regex_search(text, std::regex("\\r\\n\\[\\d\\d:\\d\\d:\\d\\d:\\d{4}\\]: <\\d{4,}>Quenmark Loaded DLL: 2\\.0\\.31\\r\\n")));
  EXPECT_NE(text.find("RCV-GET [Addr: b5] "), std::string::npos) << "protocol trace lines with bit 3";
  EXPECT_NE(text.find("RCV-RES [Addr: f1] [ 01  12  05 ]"), std::string::npos);
  EXPECT_EQ(text.find("CDevice: Start entry!!"), std::string::npos) << "no verbose lines without bit 2";
  EXPECT_EQ(text.find("ARRIVAL : "), std::string::npos);
  EXPECT_EQ(GetFileAttributesW((LogFolder() + L"__DEBUG_LOGS__").c_str()), INVALID_FILE_ATTRIBUTES);

  // The tail through the export.
  uint16_t percent = 77;
  uint32_t length = 0;
  std::vector<wchar_t> buffer(log.size() + 512, L'x');
  EXPECT_EQ(g_api.GetEngineLog(nullptr, &length, &percent), 1u);
  length = 0;
  EXPECT_EQ(g_api.GetEngineLog(buffer.data(), &length, &percent), 1u);
  EXPECT_EQ(g_api.GetEngineLog(buffer.data(), nullptr, &percent), 1u);
  length = 200;
  EXPECT_EQ(g_api.GetEngineLog(buffer.data(), &length, nullptr), 3u);
  length = 200;
  ASSERT_EQ(g_api.GetEngineLog(buffer.data(), &length, &percent), 0u);
  EXPECT_EQ(length, 200u);
  const size_t size = ReadWideFile(LogPath()).size() * sizeof(wchar_t);
  EXPECT_EQ(percent, 100 - 200 * 100 / size);
  const std::wstring part(buffer.data(), 100);
  const size_t cr = part.find(L'\r');
  ASSERT_NE(cr, std::wstring::npos);
  EXPECT_EQ(part.substr(0, cr), std::wstring(cr, L' '));
  EXPECT_EQ(buffer[99], L'\0');
  length = static_cast<uint32_t>(buffer.size() * sizeof(wchar_t));
  ASSERT_EQ(g_api.GetEngineLog(buffer.data(), &length, &percent), 0u);
  EXPECT_EQ(percent, 0);
  EXPECT_GE(length, size);
  EXPECT_EQ(std::wstring(buffer.data(), 10), log.substr(0, 10)) << "the whole log, not cut";
}

TEST_F(ReceiverApi, AReceiverInUpdateModeArrivesAtOnceAndLeavesWithItsType) {
  world_->Do("plug qjdfu");
  ASSERT_TRUE(PumpUntil([] { return ArrivalNamed(L"Quenmark receiver [1] (DFU mode)") != nullptr; }));
  const Event arrival = *ArrivalNamed(L"Quenmark receiver [1] (DFU mode)");
  EXPECT_EQ((static_cast<uint64_t>(arrival.device) >> 24) & 0xFF, 0xFFu);
  EXPECT_EQ(arrival.parameter, 0u);
  EXPECT_EQ(arrival.info.DevType, 4);
  EXPECT_EQ(arrival.info.RadioType, 4);
  EXPECT_EQ(arrival.info.ModelID, (static_cast<uint32_t>(MakerVendorId) << 16) | QJ_PRODUCT_UPDATE_2);
  EXPECT_EQ(arrival.info.Flags, 0u);
  EXPECT_EQ(arrival.info.Battery, 1);
  EXPECT_STREQ(arrival.info.SN, L"");
  EXPECT_STREQ(arrival.info.FW, L"UNK_000_000_00000");
  world_->Do("unplug qjdfu surprise");
  ASSERT_TRUE(PumpUntil([&] {
    for (const Event& e : g_events.Of(QJ_EVENT_DEVICE_REMOVAL))
      if (e.device == arrival.device) return true;
    return false;
  }));
  for (const Event& e : g_events.Of(QJ_EVENT_DEVICE_REMOVAL)) {
    if (e.device == arrival.device) {
      EXPECT_EQ(e.parameter, 4u) << "its type";
    }
  }
}

TEST_F(ReceiverApi, AReceiversNotificationsAreTracedWithItsFamilysLine) {
  world_->Do("notification qjrcv 0x4A 01 00 00 00");
  EXPECT_TRUE(PumpUntil([] {
    return Narrow(ReadWideFile(LogPath())).find("RCV Spontaneous: [ 10  ff  4a  01  00  00  00 ]") != std::string::npos;
  }));
  world_->Do("notification qjgaming 0x41 04 02 11 22");
  EXPECT_TRUE(PumpUntil([] {
    return Narrow(ReadWideFile(LogPath())).find("RCV Spontaneous: [ 10  ff  41  04  02  11  22 ]") != std::string::npos;
  }));
}

// Another client, in a process of its own where the common application-data
// folder has no "TarvShrd": it gets its receivers without a log, lets the
// library go with devices present and ends without a removal.
TEST_F(ReceiverApi, AClientEndingWithDevicesPresentHearsNoRemovalAndWithoutTarvShrdNoLogIsWritten) {
  zephtest::TempDir common;
  zephtest::RegValueGuard folder(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                                 L"Common AppData");
  ASSERT_TRUE(folder.SetString(common.Path().substr(0, common.Path().size() - 1)));
  const std::wstring out = common.Path() + L"events.txt";
  zephtest::ChildProcess client;
  const std::wstring program = zephtest::TestDir() + L"qjapi_client.exe";
  ASSERT_TRUE(client.Start(program, L"\"" + program + L"\" \"" + out + L"\"")) << GetLastError();
  const auto code = client.Wait(zephtest::kLongWaitMs);
  ASSERT_TRUE(code.has_value()) << "the client did not end";
  EXPECT_EQ(*code, 0u);
  const std::string events = zephtest::ReadFileBytes(out);
  EXPECT_NE(events.find("common " + Narrow(common.Path().substr(0, common.Path().size() - 1))), std::string::npos) << events;
  EXPECT_EQ(zephtest::Occurrences(events, "event 0 "), 2u) << events;
  EXPECT_EQ(zephtest::Occurrences(events, "event 2 "), 1u) << events;
  EXPECT_EQ(events.find("event 1 "), std::string::npos) << events;
  EXPECT_NE(events.find("\nend"), std::string::npos) << events;
  EXPECT_EQ(GetFileAttributesW((common.Path() + L"TarvShrd").c_str()), INVALID_FILE_ATTRIBUTES);
}

// The end of a client: FreeLibrary of its last reference unloads the
// library, which lets its devices go and sends nothing; a receiver unplugged
// afterwards reaches no code of it.
// A thread of the library that ends by itself just as the unload begins,
// while the loader is busy (the activity poll, which gives up on a silent
// counter), holds nothing up: the devices still go.
TEST_F(ReceiverApi, UnloadingWithDevicesPresentSendsNoRemovalAndLeavesNothingRunning) {
  ASSERT_GT(Openers(*world_, "qjrcv"), 0);
  auto counterReads = [&] {
    size_t n = 0;
    for (const auto& w : world_->Writes("qjrcv", false)) n += w.hex.rfind("10ff81b3", 0) == 0 || w.hex.rfind("10ff83b3", 0) == 0;
    return n;
  };
  world_->Writes("qjrcv", true);
  ASSERT_TRUE(world_->Do("fault qjrcv 20 silence reg=0xb3").ok);
  auto scan = reinterpret_cast<decltype(&QJ_ScanActivity)>(reinterpret_cast<void*>(GetProcAddress(g_module, "QJ_ScanActivity")));
  ASSERT_NE(scan, nullptr);
  ASSERT_EQ(scan(250), static_cast<QJSTATUS>(QJ_SUCCESS));
  // The poll runs and asks the counter; from here the loader is busy (this
  // thread holds its lock), as another thread's load would keep it.
  ASSERT_TRUE(zephtest::WaitFor([&] { return counterReads() >= 1; }));
  LoaderLockHeld loader;
  ASSERT_TRUE(loader.Held());
  // The poll gives up after its last try and leaves; the leaving thread
  // needs the loader, which this thread holds.
  ASSERT_TRUE(zephtest::WaitFor([&] { return counterReads() >= 4; }));
  loader.WaitForAnotherWaiter(5000);
  const size_t before = g_events.Events().size();
  const double unloading = zephtest::PreciseMs();
  EXPECT_TRUE(FreeLibrary(g_module));
  // A leaving thread that waits for the loader would hold the unload up
  // for the library's whole limit of 5 s, and its devices would be left.
  EXPECT_LT(zephtest::PreciseMs() - unloading, 4000.0) << "the unload waited for a thread on its way out";
  g_module = nullptr;
  loader.Release();
  EXPECT_EQ(GetModuleHandleW(L"QJAPI.dll"), nullptr) << "the library stayed loaded";
  EXPECT_EQ(g_events.Events().size(), before);
  for (const Event& e : g_events.Of(QJ_EVENT_DEVICE_REMOVAL)) EXPECT_NE(e.device, ArrivalNamed(L"Quenmark receiver [")->device);
  EXPECT_TRUE(zephtest::WaitFor([&] { return Openers(*world_, "qjrcv") == 0; })) << "the receiver's collections stay open";
  ASSERT_TRUE(world_->Do("unplug qjrcv").ok);
  ASSERT_TRUE(world_->Do("unplug qjgaming").ok);
  EXPECT_FALSE(PumpUntil([&] { return g_events.Events().size() != before; }, 1000)) << "a callback ran after the unload";
}

}  // namespace
