// The device dump in this process as the main role runs it: the records the
// entry routine builds, the order of a dump, what a device that goes in the
// middle of it leaves, and a device list that cannot be read. The
// DeviceDispatchEvent slot records each dump record as it is dispatched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "DeviceDump.h"
#include "DeviceMgr.h"
#include "DeviceModels.h"
#include "IniDb.h"
#include "DeviceRecords.h"
#include "DeviceLookup.h"
#include "FakeHWEvent.h"
#include "MainData.h"
#include "MainRole.h"
#include "QdFunctions.h"
#include "SynchMgr.h"

using namespace zephtest;

namespace {

constexpr ULONG kLockTest = 120;

struct Record {
  std::string name, type;
  BYTE format;
  std::vector<BYTE> value;
};

std::vector<std::vector<BYTE>> g_records;
std::vector<ULONGLONG> g_params;
std::function<void(const std::vector<BYTE>&)> g_onRecord;

ULONG RecordingDispatch(tDevice*, tHWEvent* pHWEvent, ULONGLONG ulEventParam, const void* pExtra, ULONG ulSize) {
  if (pHWEvent->EventType != QD_EVENT_DEVICE_DUMP) return 0;
  const BYTE* p = static_cast<const BYTE*>(pExtra);
  g_records.emplace_back(p, p + ulSize);
  g_params.push_back(ulEventParam);
  if (g_onRecord) g_onRecord(g_records.back());
  return 1;
}

// A record as a reader splits it.
Record Split(const std::vector<BYTE>& r) {
  Record out;
  const size_t n = r.at(0);
  out.name.assign(r.begin() + 1, r.begin() + 1 + static_cast<long>(n));
  const size_t m = r.at(1 + n);
  out.type.assign(r.begin() + 2 + static_cast<long>(n), r.begin() + 2 + static_cast<long>(n + m));
  out.format = r.at(2 + n + m);
  out.value.assign(r.begin() + 3 + static_cast<long>(n + m), r.end());
  return out;
}

// The records of the device whose "DUID" record carries `duid`, up to the
// next "DUID" record.
std::vector<Record> DeviceRecords(QD_DUID duid) {
  std::vector<Record> out;
  bool bIn = false;
  for (const auto& bytes : g_records) {
    const Record r = Split(bytes);
    if (r.name == "DUID") {
      QD_DUID value = 0;
      memcpy(&value, r.value.data(), std::min(r.value.size(), sizeof value));
      bIn = value == duid;
    }
    if (bIn) out.push_back(r);
  }
  return out;
}

const Record* Find(const std::vector<Record>& records, const std::string& name) {
  for (const Record& r : records)
    if (r.name == name) return &r;
  return nullptr;
}

// A module's own record, and the calls the dump made of it.
std::vector<std::string> g_moduleCalls;
template <ULONG kUmd>
QD_STATUS ModuleDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize, ULONG phase, void*) {
  if (function != QD_GET_DEVICE_DUMP) return QD_INVALID_FUNCTION;
  g_moduleCalls.push_back(std::to_string(kUmd) + ":" + std::to_string(phase) + ":" +
                          (IsRemoveLockOwned(kUmd, pDevice) ? "locked" : "unlocked"));
  const ULONG ulValue = kUmd;
  DumpEntry(static_cast<const tDeviceDumpContext*>(pData), "pT->", ("module" + std::to_string(kUmd)).c_str(), "ULONG",
            QD_DUMP_UNSIGNED, sizeof ulValue, &ulValue);
  *pReturnedSize = 0;
  return QD_SUCCESS;
}

class DeviceDump : public ::testing::Test {
 protected:
  void SetUp() override {
    role_.Install();
    if (HasFatalFailure()) return;
    g_pMain->HwApi[UMD_DEVICE_MGR] = {nullptr, DeviceMgrMainInit, DeviceMgrMainExit, DeviceMgrControl,
                                    DeviceMgrEvaluateEventCompatibility, DeviceMgrRegisterEvent,
                                    DeviceMgrUnregisterEvent, DeviceMgrDeviceControl, nullptr, nullptr};
    g_pMain->HwApi[UMD_XRPP].DeviceControl = ModuleDeviceControl<UMD_XRPP>;
    g_pMain->HwApi[UMD_MOUFILT].DeviceControl = ModuleDeviceControl<UMD_MOUFILT>;
    g_pMain->DevMgrApi.DeviceDispatchEvent = RecordingDispatch;
    EventTablesReset();
    g_records.clear();
    g_params.clear();
    g_moduleCalls.clear();
    g_onRecord = nullptr;
    ASSERT_TRUE(DeviceMgrMainInit(&g_pMain->DevMgrApi, 0, 0));
    global_ = DeviceAtPosition(g_pMainShare->GlobalDevicePos);
    ASSERT_NE(global_, nullptr);
  }
  void TearDown() override {
    g_onRecord = nullptr;
    dumpEvent_.reset();
    role_.Remove();
  }

  tDevice* AddDevice(ULONG type, ULONG umd, const char* name) {
    tDevice* pDevice = DeviceCreate(kLockTest, type, umd, ++ancestor_, 0, QD_USB, 16);
    EXPECT_NE(pDevice, nullptr);
    if (!pDevice) return nullptr;
    models_.push_back({});
    models_.back().Model = (type << 24) | 0x0101;
    models_.back().sName = const_cast<char*>(name);
    EXPECT_TRUE(DeviceSetModel(umd, pDevice, &models_.back()));
    DeviceStart(pDevice, 0, umd, nullptr, nullptr);
    ReleaseRemoveLock(umd, kLockTest, pDevice);
    return pDevice;
  }

  void Dump(ULONGLONG ulParam) {
    if (!dumpEvent_) dumpEvent_ = std::make_unique<FakeHWEvent>(global_, QD_EVENT_DEVICE_DUMP);
    DeviceMgrDump(global_, &dumpEvent_->hw, ulParam);
  }

  MainRole role_;
  std::unique_ptr<FakeHWEvent> dumpEvent_;
  std::deque<tModelInfo> models_;
  DEVINST ancestor_ = 0x200;
  tDevice* global_ = nullptr;
};

std::vector<BYTE> Bytes(std::initializer_list<int> values) { return {values.begin(), values.end()}; }
std::vector<BYTE> Text(const std::string& s) { return {s.begin(), s.end()}; }
std::vector<BYTE> operator+(std::vector<BYTE> a, const std::vector<BYTE>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(DeviceDump, TheEntryRoutineBuildsEachRecordAndDropsThoseThatDoNotFitItsBuffer) {
  const std::string s255(255, 'n'), s256(256, 'n'), s128(128, 'p');
  static BYTE value[70000];
  for (size_t i = 0; i < sizeof value; ++i) value[i] = static_cast<BYTE>(i * 13);
  const auto valueBytes = [](size_t n) { return std::vector<BYTE>(value, value + n); };
  struct Case {
    const char* what;
    const char* prefix;
    std::string name, type;
    USHORT size;
    std::vector<BYTE> expected;  // empty: dropped
  } cases[] = {
      {"prefix, name, type, format, value", "pX->", "Field", "ULONG", 4,
       Bytes({9}) + Text("pX->Field") + Bytes({5}) + Text("ULONG") + Bytes({11}) + valueBytes(4)},
      {"no prefix", nullptr, "DUID", "QD_DUID", 8, Bytes({4}) + Text("DUID") + Bytes({7}) + Text("QD_DUID") + Bytes({11}) + valueBytes(8)},
      {"no value", "", "Empty", "T", 0, Bytes({5}) + Text("Empty") + Bytes({1}) + Text("T") + Bytes({11})},
      {"names and value fill the buffer", "", "nnnnn", "", 1000,
       Bytes({5}) + Text("nnnnn") + Bytes({0, 11}) + valueBytes(1000)},
      {"one byte more", "", "nnnnn", "", 1001, {}},
      {"a 255-byte name", "", s255, "T", 4, Bytes({255}) + Text(s255) + Bytes({1}) + Text("T") + Bytes({11}) + valueBytes(4)},
      {"a 256-byte name", "", s256, "T", 4, {}},
      {"a prefix and name of 256 bytes", s128.c_str(), s128, "T", 4, {}},
      {"a 255-byte type name", "", "N", s255, 4, Bytes({1}) + Text("N") + Bytes({255}) + Text(s255) + Bytes({11}) + valueBytes(4)},
      {"a 256-byte type name", "", "N", s256, 4, {}},
      {"the largest size a module can give", "", "N", "T", 65535, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_records.clear();
    g_params.clear();
    FakeHWEvent dump(global_, QD_EVENT_DEVICE_DUMP);
    const ULONG ulResult = DeviceMgrDumpEntry(global_, &dump.hw, 0x5000, c.prefix, c.name.c_str(), c.type.c_str(),
                                              QD_DUMP_UNSIGNED, c.size, value);
    if (c.expected.empty()) {
      EXPECT_EQ(ulResult, 0u);
      EXPECT_TRUE(g_records.empty()) << "dropped";
    } else {
      EXPECT_EQ(ulResult, 1u) << "the dispatch's result";
      ASSERT_EQ(g_records.size(), 1u);
      EXPECT_EQ(g_records[0], c.expected);
      EXPECT_LE(g_records[0].size(), QD_DUMP_RECORD_BUFFER);
      EXPECT_EQ(g_params, std::vector<ULONGLONG>{0x5000}) << "the requester travels as the event parameter";
    }
  }
}

TEST_F(DeviceDump, DevicesComeInListOrderEachWithItsTableThenItsCreatingModulesInIndexOrder) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, UMD_MOUFILT, "Mouse");
  ASSERT_NE(mouse, nullptr);
  tDevice* joined = DeviceCreate(kLockTest, QD_DEVICETYPE_MOUSE, UMD_XRPP, mouse->AncestorInstance, 0, QD_USB, 16);
  ASSERT_EQ(joined, mouse);
  ReleaseRemoveLock(UMD_XRPP, kLockTest, mouse);
  tDevice* audio = AddDevice(QD_DEVICETYPE_AUDIO, UMD_XRPP, "Audio");
  tDevice* keyboard = AddDevice(QD_DEVICETYPE_KEYBOARD, UMD_XRPP, "Keyboard");
  ASSERT_NE(audio, nullptr);
  ASSERT_NE(keyboard, nullptr);
  const QD_DUID keyboardDuid = keyboard->DUID;
  const ULONG curves[QD_ACCEL_CURVES] = {900, 0, 8, 128, 300, 0xFFFFFFFF};
  for (ULONG i = 0; i < QD_ACCEL_CURVES; ++i) mouse->mse.AccelerationCurveX[i].ulValidBytes = curves[i];

  // The keyboard goes while the mouse's records are sent, after the DUIDs
  // were copied.
  g_onRecord = [&](const std::vector<BYTE>& r) {
    const Record record = Split(r);
    if (record.name != "DUID" || memcmp(record.value.data(), &mouse->DUID, 8) != 0) return;
    g_onRecord = nullptr;
    tDevice* pGoing = DeviceGetAndLock(UMD_XRPP, kLockTest, keyboardDuid);
    ASSERT_NE(pGoing, nullptr);
    DeviceRemove(kLockTest, UMD_XRPP, pGoing, DEVICE_REMOVE_UNREGISTER_EVENTS);
  };
  Dump(0);
  ASSERT_GE(g_records.size(), 1u);
  EXPECT_EQ(g_params, std::vector<ULONGLONG>(g_records.size(), 0)) << "for every registrant";

  // The "DUID" records, in list order: each device begins with its own.
  std::vector<QD_DUID> duids;
  for (const auto& bytes : g_records) {
    const Record r = Split(bytes);
    if (r.name != "DUID") continue;
    EXPECT_EQ(r.type, "QD_DUID");
    EXPECT_EQ(r.format, QD_DUMP_HEX);
    ASSERT_EQ(r.value.size(), 8u);
    QD_DUID duid;
    memcpy(&duid, r.value.data(), 8);
    duids.push_back(duid);
  }
  EXPECT_EQ(duids, (std::vector<QD_DUID>{global_->DUID, mouse->DUID, audio->DUID, keyboardDuid}));
  EXPECT_EQ(DeviceRecords(keyboardDuid).size(), 1u) << "gone before its turn: its DUID alone";

  // The global device: the table with its nine handles, -1 each, and
  // module 0, which adds nothing of its own.
  const std::vector<Record> global = DeviceRecords(global_->DUID);
  const std::vector<std::string> devmgr = {"DeviceEventArrival", "DeviceEventRemoval", "UnknownDeviceEvent",
                                           "DeviceEventDump", "UserSessionEvent", "EnumerationCompleteEvent",
                                           "CursorSettingsChangeEvent", "ExclusiveClient", "ExclusiveFilter"};
  ASSERT_EQ(global.size(), 31u + devmgr.size() + 16u);
  for (size_t i = 0; i < devmgr.size(); ++i) {
    const Record& r = global[31 + i];
    EXPECT_EQ(r.name, "devmgr." + devmgr[i]);
    EXPECT_EQ(r.type, "QD_HANDLE");
    EXPECT_EQ(r.format, QD_DUMP_HEX);
    EXPECT_EQ(r.value, std::vector<BYTE>(i < 8 ? 8 : 4, i < 8 ? 0xFF : 0)) << r.name;
  }
  EXPECT_EQ(global[30].name, "bCapsLoaded");
  EXPECT_EQ(global.back().name, "ClientChangedDeviceSetting");

  // The audio device goes from the second "bCapsLoaded" to "UMDcreated".
  const std::vector<Record> audioRecords = DeviceRecords(audio->DUID);
  ASSERT_GE(audioRecords.size(), 33u);
  EXPECT_EQ(audioRecords[30].name, "bCapsLoaded");
  EXPECT_EQ(audioRecords[31].name, "UMDcreated");
  EXPECT_EQ(audioRecords.back().name, "pT->module4");

  // The mouse: six curves of their own sizes, and its two modules by index.
  const std::vector<Record> mouseRecords = DeviceRecords(mouse->DUID);
  const size_t sizes[QD_ACCEL_CURVES] = {792, 4, 12, 132, 264, 132};
  for (ULONG i = 0; i < QD_ACCEL_CURVES; ++i) {
    const Record* r = Find(mouseRecords, "mse.AccelerationCurveX[" + std::to_string(i) + "]");
    ASSERT_NE(r, nullptr) << i;
    EXPECT_EQ(r->value.size(), sizes[i]) << i;
    EXPECT_EQ(memcmp(r->value.data(), &mouse->mse.AccelerationCurveX[i], sizes[i]), 0) << i;
  }
  ASSERT_GE(mouseRecords.size(), 2u);
  EXPECT_EQ(mouseRecords[mouseRecords.size() - 2].name, "pT->module4");
  EXPECT_EQ(mouseRecords.back().name, "pT->module9");
  // The mouse's and the audio device's modules, each under its own lock,
  // with phase 0.
  EXPECT_EQ(g_moduleCalls, (std::vector<std::string>{"4:0:locked", "9:0:locked", "4:0:locked"}));
  for (const Record* r : {Find(mouseRecords, "RemoveLock"), Find(mouseRecords, "pModelInfo"),
                          Find(mouseRecords, "ClientChangedDeviceSetting")}) {
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->value, std::vector<BYTE>(reinterpret_cast<BYTE*>(&mouse->bCapsLoaded),
                                          reinterpret_cast<BYTE*>(&mouse->bCapsLoaded) + 4))
        << r->name << " carries bCapsLoaded";
  }
  for (ULONG umd = 0; umd < QD_REMOVE_LOCK_COUNT; ++umd) EXPECT_EQ(mouse->RemoveLock[umd].lLock, 0) << umd;
}

TEST_F(DeviceDump, ADeviceListThatCannotBeTakenGivesOneErrorRecordAndNoDevice) {
  AddDevice(QD_DEVICETYPE_MOUSE, UMD_MOUFILT, "Mouse");
  const HANDLE hMutex = g_pGbl->hDeviceListMutex;
  g_pGbl->hDeviceListMutex = nullptr;
  Dump(0x7000);
  g_pGbl->hDeviceListMutex = hMutex;
  ASSERT_EQ(g_records.size(), 1u);
  const Record r = Split(g_records[0]);
  EXPECT_EQ(r.name, "CriticalRegionEnter");
  EXPECT_EQ(r.type, "Error");
  EXPECT_EQ(r.format, QD_DUMP_HEX);
  EXPECT_EQ(r.value, (std::vector<BYTE>{ERROR_INVALID_HANDLE, 0, 0, 0}));
  EXPECT_EQ(g_params, std::vector<ULONGLONG>{0x7000});
  EXPECT_TRUE(g_moduleCalls.empty());
}

}  // namespace
