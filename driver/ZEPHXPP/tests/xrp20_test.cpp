// Protocol 2.0 in the module over a scripted device: the feature call's
// place in g_Xpp20Calls answers from a table of features and answers, so
// every scanner, the probe, the two files it writes, the firmware check, the
// events and the restore run as in the main process, with the stand-in
// DevMgrApi and the prefix's real data folders.
#include <map>
#include <set>
#include <tuple>

#include "CutAtWrite.h"
#include "FileHolder.h"
#include "IniDb.h"
#include "QdCapabilities.h"
#include "TraceLog.h"
#include "XppDataFolders.h"
#include "XppFakeMgr.h"
#include "XppModule.h"
#include "XppXrp20.h"

namespace {

using namespace xpptest;
using zephtest::LogWatch;

::testing::Environment* const g_trace = ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("xpp20"));

// ---------------------------------------------------------------------------
// The scripted device.
struct Feature {
  // The index the device answers at. It is separate from the place in the list: feature-set entry
  // n is features[n - 1], whatever index it carries, so the order of the Add calls becomes the
  // order of the records in a cache file.
  BYTE index;
  USHORT id;
  BYTE flags;
};
struct Answer {
  // Goes back to the module with the bytes, but FeatureCall copies bytes only for QD_SUCCESS, so
  // what is scripted for a failing answer never reaches the module.
  QD_STATUS status;
  Bytes bytes;
};
struct Call {
  ULONG index;
  ULONG function;
  Bytes parameters;
};
using Key = std::tuple<ULONG, ULONG, Bytes>;

// Plays the device. FeatureCall stands in g_Xpp20Calls and passes each request to the script that
// `current` points to, which notes it in `calls` and then answers. Tests start over with script_ =
// Script(): the object is overwritten in place, so `current` keeps pointing to it.
class Script {
 public:
  // The call's place in g_Xpp20Calls is a plain function pointer without a context, so the script
  // is found through this static. SetUp sets it before a test body runs.
  static Script* current;
  BYTE version = 2;
  QD_STATUS pingStatus = QD_SUCCESS;
  std::vector<Feature> features;
  std::map<Key, Answer> answers;
  std::vector<Call> calls;
  // Counted from 1 as in the request. The set still reports the full count, so with 5 the scan
  // reads entries 1 to 4 and then meets the failure.
  int failSetEntry = -1;  // this feature-set entry fails
  // Kept apart from `features`, because IndexOf answers for the feature set from here and not from
  // the list. KeyboardScript also lists it at index 1, and the two have to agree.
  BYTE setIndex = 1;      // 0: no feature set

  void Add(BYTE index, USHORT id, BYTE flags = 0) { features.push_back({index, id, flags}); }
  // The parameters belong to the key and must match in length and value. A second On with the same
  // key replaces the answer, which is how tests alter one reply after KeyboardScript has filled in
  // the usual ones.
  void On(BYTE index, ULONG function, Bytes parameters, Bytes answer, QD_STATUS status = QD_SUCCESS) {
    answers[{index, function, parameters}] = {status, answer};
  }
  // Gives 0 for an id that is not listed, which is also the index of the root. The first entry
  // with the id wins.
  BYTE IndexOf(USHORT id) const {
    if (id == XPP20_FID_FEATURE_SET) return setIndex;
    for (const Feature& f : features)
      if (f.id == id) return f.index;
    return 0;
  }

  // The request is noted before it is answered, so refused requests count in `calls` too. The
  // root's two functions come first, then the feature set, and only what is left is looked up in
  // `answers`; an On for one of those built-in functions would have no effect.
  QD_STATUS Respond(ULONG index, ULONG function, const Bytes& p, Bytes* pOut) {
    calls.push_back({index, function, p});
    // The id travels high byte first: {0x00, 0x03} asks for 0x0003. An absent feature is answered
    // with success and index 0, so the module has to recognise absence by the index and not by the
    // status.
    if (index == 0 && function == 0) {
      *pOut = {IndexOf(static_cast<USHORT>(p.at(0) << 8 | p.at(1))), 0};
      return QD_SUCCESS;
    }
    // The ping. A failing pingStatus or a version below 2 each make the probe stop, and
    // ProbesThatWriteNothing tries both.
    if (index == 0 && function == 1) {
      *pOut = {version, 0};
      return pingStatus;
    }
    const BYTE set = IndexOf(XPP20_FID_FEATURE_SET);
    // The test of `set` matters when setIndex is 0: without it, index 0 would be taken for the
    // feature set as well as for the root.
    if (set && index == set && function == 0) {
      *pOut = {static_cast<BYTE>(features.size())};
      return QD_SUCCESS;
    }
    if (set && index == set && function == 1) {
      const size_t n = p.at(0);
      // Entries run from 1 to features.size(). Entry 0 is refused like one past the end, which
      // also keeps features[n - 1] inside the vector.
      if (static_cast<int>(n) == failSetEntry || n == 0 || n > features.size()) return QD_INVALID_PARAMETER;
      const Feature& f = features[n - 1];
      *pOut = {static_cast<BYTE>(f.id >> 8), static_cast<BYTE>(f.id), f.flags};
      return QD_SUCCESS;
    }
    auto it = answers.find({index, function, p});
    // Anything not scripted fails instead of giving zeros, so a scanner that sends an unexpected
    // function or parameter shows up as a failed scan.
    if (it == answers.end()) return QD_INVALID_FUNCTION;
    *pOut = it->second.bytes;
    return it->second.status;
  }

  // The device is ignored: one script answers for all devices of a test. On entry *pulLength is
  // the room in pAnswer and limits the copy. On return it is 16 for success and 0 for a failure,
  // whatever length the script gave.
  static QD_STATUS FeatureCall(tDevice*, ULONG index, ULONG function, const BYTE* p, ULONG n, BYTE* pAnswer,
                               ULONG* pulLength) {
    Bytes out;
    const QD_STATUS status = current->Respond(index, function, Bytes(p, p + n), &out);
    // Short scripted answers are filled up with zeros here, so a test needs to give only the bytes
    // that matter. The copy below reads up to 16 bytes of this buffer, so XPP20_ANSWER_SIZE must
    // not be less than that.
    out.resize(XPP20_ANSWER_SIZE);  // a long answer
    if (pulLength) {
      if (status == QD_SUCCESS && pAnswer) memcpy(pAnswer, out.data(), std::min<ULONG>(*pulLength, 16));
      *pulLength = status == QD_SUCCESS ? 16 : 0;
    }
    return status;
  }
};
Script* Script::current = nullptr;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Answers of the name feature at `index` for a name given whole.
void ScriptName(Script* s, BYTE index, const std::string& name, BYTE type) {
  // The length travels as one byte, so a scripted name may have at most 255 characters.
  s->On(index, 0, {}, {static_cast<BYTE>(name.size())});
  // Pieces exist only for offsets below 199. For a name of 250 characters they run 0, 16, ... 192,
  // thirteen in all, and the last still carries 16 characters although only 7 of them are kept. A
  // request beyond that would find no answer.
  for (size_t offset = 0; offset < std::min<size_t>(name.size(), 199); offset += 16)
    s->On(index, 1, {static_cast<BYTE>(offset)}, Text(name.substr(offset, 16)));
  s->On(index, 2, {}, {type});
}

// A firmware feature with one main application entity.
void ScriptFirmware(Script* s, BYTE index, const std::string& prefix = "ABC", Bytes number = {0x12, 0x03},
                    Bytes build = {0x00, 0x45}, BYTE byte8 = 1) {
  // One entity is announced, then described: byte 0 is its type, where 0 makes it the main
  // application, bytes 1 to 3 the prefix, 4 and 5 the number, 6 and 7 the build, and byte 8 the
  // last part. The defaults with product 0x1234 lead to the file name 1234_ABC_1203_0045_1.ftc.
  s->On(index, 0, {}, {1});
  Bytes entity = {0x00};
  // A longer prefix is cut, but a shorter one is not filled up: the number and build would move
  // forward and be read from the wrong bytes. Give at least three characters.
  for (char c : prefix.substr(0, 3)) entity.push_back(static_cast<BYTE>(c));
  entity.insert(entity.end(), number.begin(), number.end());
  entity.insert(entity.end(), build.begin(), build.end());
  entity.push_back(byte8);
  s->On(index, 1, {0}, entity);
}

// ---------------------------------------------------------------------------
// The main process's services that the probe uses.
std::vector<tModelInfo> g_models;
int g_reloads = 0;

// Calls compare for all models without stopping at a hit and returns the last one that matched, or
// null. The result points into g_models, so it is stale after a later push_back or clear.
tModelInfo* FindModel(tDevice*, PFN_MODEL_COMPARE compare, ULONG_PTR ulContext, void* pContext) {
  tModelInfo* pLast = nullptr;
  for (tModelInfo& m : g_models)
    if (compare(&m, ulContext, pContext)) pLast = &m;
  return pLast;
}
// Appends to what is already in text, so the buffer must hold a terminated string on entry and
// have room for 64 characters. Mask 0x10 adds "MT10".
void Minterm(ULONG mask, char* text) { snprintf(text + strlen(text), 64 - strlen(text), "MT%X", unsigned(mask)); }
// Writes each value that is not zero as its position and its hex value. A battery word 0x8700011F
// at position 0 and a 2 at position 38 give "\0#0x8700011F\38#0x2"; these texts are expected word
// for word in the model file.
void Capabilities(const ULONG* values, char* text) {
  std::string out;
  for (ULONG i = 0; i < QD_CAPS_COUNT; ++i)
    if (values[i]) out += "\\" + std::to_string(i) + "#0x" + [&] {
      char b[16];
      snprintf(b, sizeof b, "%X", unsigned(values[i]));
      return std::string(b);
    }();
  snprintf(text, 260, "%s", out.c_str());
}
BOOL Reload() {
  ++g_reloads;
  return TRUE;
}
// The reader of the main process, as the module sees it: the whole file in
// one block, refused unless it holds together, released by its own routine.
void FreeList(tFeatureList* pList) {
  // The records of a list are pointers into pBuffer, so the buffer and the list end together and
  // no record may be used after this call. The list carries this routine in pfnFree, which keeps
  // malloc and free on the same side.
  free(pList->pBuffer);
  free(pList);
}

// Checks the file from the outside in: room for a header, the magic, the total size, then each
// record in turn. *ppList is cleared first, so each refusal leaves the caller with null, and the
// buffer is freed on each refusal after its allocation.
QD_STATUS ReadList(const char* path, void** ppList, BOOL bVisibleOnly) {
  *ppList = nullptr;
  const std::string bytes = zephtest::ReadFileBytes(zephtest::Widen(path));
  // The length 4 is given because the magic ends in a zero byte, which a plain string literal
  // would drop from the comparison.
  if (bytes.size() < sizeof(tFeatureCacheHeader) || bytes.compare(0, 4, std::string("TFC\0", 4)) != 0)
    return QD_FEATURE_CACHE_UNUSABLE;
  auto* pBuffer = static_cast<BYTE*>(malloc(bytes.size()));
  memcpy(pBuffer, bytes.data(), bytes.size());
  auto* pHeader = reinterpret_cast<tFeatureCacheHeader*>(pBuffer);
  // The size in the header has to equal the file's exactly, so a file cut short by five bytes is
  // refused here, before a record is looked at.
  if (pHeader->ulTotalSize != bytes.size()) {
    free(pBuffer);
    return QD_FEATURE_CACHE_UNUSABLE;
  }
  std::vector<tFeatureRecord*> kept;
  size_t at = sizeof(tFeatureCacheHeader);
  for (ULONG i = 0; i < pHeader->ulCount; ++i) {
    auto* pRecord = reinterpret_cast<tFeatureRecord*>(pBuffer + at);
    // The order of the tests matters: ulSize may be read only once 16 bytes are known to be there.
    // A size under 16, such as 0, would leave the walk standing in or before the same record. A
    // count of 9 over 8 records ends here too, since the ninth would begin at the end of the file.
    if (at + 16 > bytes.size() || pRecord->ulSize < 16 || at + pRecord->ulSize > bytes.size()) {
      free(pBuffer);
      return QD_FEATURE_CACHE_UNUSABLE;
    }
    // The filter comes after the checks and does not touch the step to the next record, so a
    // hidden record is still verified and a damaged one refuses the file even when the caller
    // would not see it.
    if (!bVisibleOnly || !(pRecord->ulFlags & FEATURE_FLAG_HIDDEN)) kept.push_back(pRecord);
    at += pRecord->ulSize;
  }
  // Room for the record pointers is added behind the structure. malloc leaves it unfilled, so the
  // lines below must set the count, the buffer, the free routine and each pointer.
  auto* pList = static_cast<tFeatureList*>(malloc(sizeof(tFeatureList) + kept.size() * sizeof(void*)));
  pList->ulCount = static_cast<ULONG>(kept.size());
  pList->pBuffer = pBuffer;
  pList->pfnFree = FreeList;
  for (size_t i = 0; i < kept.size(); ++i) pList->pRecords[i] = kept[i];
  *ppList = pList;
  return QD_SUCCESS;
}

std::string Read(const std::string& path) { return xpptest::ReadFile(path); }

ULONG U32(const std::string& b, size_t at) {
  // Copied bytewise because the offset need not be aligned for a ULONG. The caller makes sure that
  // four bytes follow `at`.
  ULONG v = 0;
  memcpy(&v, b.data() + at, 4);
  return v;
}

// ---------------------------------------------------------------------------

class Xrp20 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(XrppProcessAttach());
    mgr_ = std::make_unique<FakeDevMgr>();
    mgr_->api.DeviceFindModelInfo = FindModel;
    mgr_->api.DeviceBuildMintermString = Minterm;
    mgr_->api.DeviceBuildCapabilityString = Capabilities;
    mgr_->api.LoadFeatureListFile = ReadList;
    mgr_->api.ReloadIniFiles = Reload;
    g_pDevMgrApi = &mgr_->api;
    g_pMain = mgr_->pMainData;
    g_pGbl = &mgr_->gbl;
    // Saved before the scripted call goes in, so TearDown can put the module's own table back.
    // Taking it later would restore the script's function, which relies on a script that is gone
    // by then.
    saved_ = g_Xpp20Calls;
    g_Xpp20Calls.FeatureFunctionCall = Script::FeatureCall;
    Script::current = &script_;
    g_models.clear();
    g_reloads = 0;
    // These counters are globals of the module and outlive a test. Failures left over from one
    // test would make a later one reach XPP20_MAX_ATTEMPTS early and be refused.
    g_lXpp20ProbeCount = g_lXpp20MismatchCount = 0;
    // Model numbers, cache files and the model file are compared exactly, so a file left by an
    // earlier test would spoil the next. It runs at the start, which leaves a failed test's files
    // on disk to be looked at.
    RemoveDataFolders();
  }
  void TearDown() override {
    g_Xpp20Calls = saved_;
    // The command mutexes are closed while the manager still owns the devices; after mgr_.reset()
    // the handles could no longer be reached through them.
    for (tDevice* d : mgr_->Devices()) {
      if (XppInfo(d)->hCommandMutex) CloseHandle(XppInfo(d)->hCommandMutex);
    }
    mgr_.reset();
    XrppProcessDetach();
  }

  // A corded keyboard of protocol 2.0 on a placeholder model, locked as a
  // caller of the module's operations holds it.
  tDevice* Device(ULONG type = QD_DEVICETYPE_KEYBOARD, ULONG pid = 0x1234) {
    // One placeholder serves all devices of a fixture. Calling Device() again resets it, and the
    // devices made before then see the new model, since they point to the same object.
    placeholder_ = {};
    // The type is the top byte of a model number: a keyboard, type 2, becomes 0x02000B20.
    placeholder_.Model = type << 24 | 0xB20;
    placeholder_.ulXppCollection = 3;
    placeholder_.sDepth = depth_;
    tDevice* d = mgr_->NewDevice(type);
    d->Model = placeholder_.Model;
    d->pModelInfo = &placeholder_;
    XPPDEVINFO* p = XppInfo(d);
    p->XppVersion = 2;
    p->ucIndexStorage = XPP_INDEX_SELF;
    // Points into the same XPPDEVINFO, at the byte set above. Event reports count as this device's
    // when they carry 0xFF as the device index; the Events tests send 0x02 and 0x01 to see others
    // turned away.
    p->pucDeviceIndex = &p->ucIndexStorage;
    p->ulProductID = pid;
    p->ulVendorID = 0x2F1D;
    p->ulVersion = 0x0300;
    // Minus one stands for "nothing saved": XPP20RestoreFeatures sends no request for a setting in
    // this state.
    p->ucFnInversionState = p->ucHiResScrollingState = -1;
    // Held with tag 3. Xrpp20ProbeDevice takes a DUID and not a held device, so tests that call it
    // release the lock first, with the same owner and tag.
    AcquireRemoveLock(UMD_XRPP, 3, d);
    return d;
  }

  // The usual keyboard: feature set, feature info, firmware, name, battery,
  // controls, Fn inversion, an unknown, a hidden and an obsolete feature.
  void KeyboardScript(Script* s) {
    // The order here decides the order of the cache records. Other tests also count on it: they
    // erase begin() + 2 to take the firmware feature away and fail entry 5 by its number.
    s->Add(1, XPP20_FID_FEATURE_SET);
    s->Add(2, XPP20_FID_FEATURE_INFO);
    s->Add(3, XPP20_FID_FIRMWARE);
    s->Add(4, XPP20_FID_NAME_AND_TYPE);
    s->Add(5, XPP20_FID_BATTERY);
    s->Add(6, XPP20_FID_REPROG_CONTROLS);
    s->Add(7, XPP20_FID_FN_INVERSION);
    s->Add(8, 0x1D4B);
    // The flag byte of a feature-set entry turns into bits above the index in the record: 0x40
    // here gives 9 | 0x200, and the 0x80 of the next entry gives 10 | 0x400, joined by 0x100
    // because that id is also unknown to the module.
    s->Add(9, XPP20_FID_ENCRYPTION, 0x40);
    s->Add(10, 0x1E00, 0x80);
    ScriptFirmware(s, 3);
    ScriptName(s, 4, "Sim K20 Keyboard", 0);
    s->On(5, 1, {}, {4, 0x06, 0x80, 0x02, 10});
    s->On(6, 0, {}, {2});
    s->On(6, 1, {0}, {0x00, 0x34, 0x00, 0x34, 0x10});
    s->On(6, 1, {1}, {0x00, 0x45, 0x00, 0x45, 0x01});
    // The info of an unknown feature, asked by its id. These two bytes end up as 0x0320 in the
    // record, while the zeros scripted for 0x1E00 leave 0xFFFF there.
    s->On(2, 0, {0x1D, 0x4B}, {0x03, 0x20});
    s->On(2, 0, {0x1E, 0x00}, {0x00, 0x00});
    s->On(9, 0, {}, {0x07});
  }

  std::unique_ptr<FakeDevMgr> mgr_;
  Script script_;
  tXpp20Calls saved_ = {};
  tModelInfo placeholder_ = {};
  char depth_[16] = "\\XPP#1";
};

// ---------------------------------------------------------------------------
// The feature index and the index table.

TEST_F(Xrp20, TheRootGivesIndexesAndAnAbsentFeatureIsNotCapable) {
  tDevice* d = Device();
  script_.Add(3, XPP20_FID_FIRMWARE);
  // 99 is a value the script never gives, so the later check that it is still 99 shows that a
  // failed lookup leaves the caller's variable alone.
  ULONG index = 99;
  EXPECT_EQ(XPP20QueryFeatureIndex(d, XPP20_FID_FIRMWARE, &index), QD_SUCCESS);
  EXPECT_EQ(index, 3u);
  ASSERT_EQ(script_.calls.size(), 1u);
  EXPECT_EQ(script_.calls[0].index, 0u);
  EXPECT_EQ(script_.calls[0].function, 0u);
  EXPECT_EQ(script_.calls[0].parameters, (Bytes{0x00, 0x03}));
  index = 99;
  EXPECT_EQ(XPP20QueryFeatureIndex(d, 0x1000, &index), QD_DEVICE_NOT_CAPABLE) << "index 0 is the root's";
  EXPECT_EQ(index, 99u);

  // No table: not capable, and nothing sent.
  EXPECT_EQ(XppCachedFeatureIndex(d, XPP20_FID_FIRMWARE, &index), QD_DEVICE_NOT_CAPABLE);
  EXPECT_EQ(script_.calls.size(), 2u);
}

TEST_F(Xrp20, AnIndexTwiceInAFileKeepsTheFirstAndRunsNoInitForTheSecond) {
  tDevice* d = Device();
  // Two records at index 5: the name feature, then the battery.
  BYTE* cache = nullptr;
  tFeatureRecord* first = NewFeatureRecord(5, XPP20_FID_NAME_AND_TYPE, 4);
  tFeatureRecord* second = NewFeatureRecord(5, XPP20_FID_BATTERY, 24);
  // Word 0 of a battery record is the number of levels and word 4 the nominal life in seconds. The
  // init carries them into ulBatteryRange and ulNominalBatteryMileage, so the different pairs 4
  // and 120, 7 and 3600 tell the two records apart.
  XppRecordWords(second)[0] = 4;
  XppRecordWords(second)[4] = 120;
  tFeatureRecord* third = NewFeatureRecord(7, XPP20_FID_BATTERY, 24);
  XppRecordWords(third)[0] = 7;
  XppRecordWords(third)[4] = 3600;
  for (tFeatureRecord* r : {first, second, third}) {
    // The block is grown through the returned pointer, beginning with null. The record's bytes are
    // copied into the block, so the record can be freed right after.
    cache = AddFeatureToCache(cache, r);
    XppFreeRecord(r);
  }
  const std::string path = CacheFolder() + "\\twice.ftc";
  // CreateDirectoryA makes only one level at a time, so the parents come first. A folder that
  // already exists makes the call fail, which does no harm here.
  CreateDirectoryA(DataFolder("\\Tarvello").c_str(), nullptr);
  CreateDirectoryA(DataFolder("\\Tarvello\\ZEPH").c_str(), nullptr);
  CreateDirectoryA(CacheFolder().c_str(), nullptr);
  ASSERT_TRUE(XppWriteCacheFile(path.c_str(), cache));
  XppFreeCache(cache);

  LogWatch log;
  ASSERT_TRUE(XPP20DeviceInitFeatures(d, path.c_str()));
  XPPDEVINFO* p = XppInfo(d);
  // All records of the file are counted, the one with the repeated index included, although only
  // two places of the table are filled.
  EXPECT_EQ(p->ulFeatureCount, 3u);
  EXPECT_EQ(p->FeatureIdByIndex[5], XPP20_FID_NAME_AND_TYPE);
  EXPECT_EQ(p->FeatureIdByIndex[7], XPP20_FID_BATTERY);
  // 0xFFFF marks an index without a feature. Zero could not serve, because it is the id of the
  // root.
  EXPECT_EQ(p->FeatureIdByIndex[0], 0xFFFFu);
  EXPECT_EQ(p->FeatureIdByIndex[255], 0xFFFFu);
  EXPECT_LOG(log, "Index 5 has feature 0x5. 0x1000 has same index.");
  EXPECT_EQ(d->ulBatteryRange, 7u) << "only the third record's init ran";
  EXPECT_EQ(d->ulNominalBatteryMileage, 3600u);
  ULONG index = 0;
  EXPECT_EQ(XppCachedFeatureIndex(d, XPP20_FID_BATTERY, &index), QD_SUCCESS);
  EXPECT_EQ(index, 7u);
  // 0x105 is 261, and 261 modulo 256 is 5.
  EXPECT_EQ(XPP20GetFeatureAtIndex(d, 0x105), XPP20_FID_NAME_AND_TYPE) << "modulo 256";

  // A missing file: no table, the ids all unknown.
  EXPECT_FALSE(XPP20DeviceInitFeatures(d, (CacheFolder() + "\\none.ftc").c_str()));
  EXPECT_EQ(p->FeatureIdByIndex[5], 0xFFFFu);
}

// The cache file replaced while another program reads it: a reader that
// does not let it be replaced makes the write fail and the old cache stays
// whole (never a cache written into beside a reader); once the reader is
// gone the write lands, and no temporary file stays either way.
TEST_F(Xrp20, ACacheFileHeldByAReaderStaysWholeAndIsReplacedAfter) {
  BYTE* cache = nullptr;
  tFeatureRecord* record = NewFeatureRecord(5, XPP20_FID_NAME_AND_TYPE, 4);
  cache = AddFeatureToCache(cache, record);
  XppFreeRecord(record);
  const std::string path = CacheFolder() + "\\held.ftc";
  CreateDirectoryA(DataFolder("\\Tarvello").c_str(), nullptr);
  CreateDirectoryA(DataFolder("\\Tarvello\\ZEPH").c_str(), nullptr);
  CreateDirectoryA(CacheFolder().c_str(), nullptr);
  const std::wstring widePath = zephtest::Widen(path);
  ASSERT_TRUE(zephtest::WriteFileBytes(widePath, "old cache"));
  // Counted with the old file already in place, so a replacement keeps the number the same and a
  // leftover temporary file raises it by one.
  const size_t files = zephtest::FilesIn(zephtest::Widen(CacheFolder() + "\\"));
  {
    zephtest::FileHolder reader;
    ASSERT_TRUE(reader.Hold(widePath, zephtest::kReaderSharing));
    EXPECT_FALSE(XppWriteCacheFile(path.c_str(), cache));
  }
  EXPECT_EQ(zephtest::ReadFileBytes(widePath), "old cache");
  EXPECT_EQ(zephtest::FilesIn(zephtest::Widen(CacheFolder() + "\\")), files) << "a temporary file is left";
  ASSERT_TRUE(XppWriteCacheFile(path.c_str(), cache));
  const ULONG size = reinterpret_cast<const tFeatureCacheHeader*>(cache)->ulTotalSize;
  EXPECT_EQ(zephtest::ReadFileBytes(widePath), std::string(reinterpret_cast<const char*>(cache), size));
  EXPECT_EQ(zephtest::FilesIn(zephtest::Widen(CacheFolder() + "\\")), files);
  XppFreeCache(cache);
}

// ---------------------------------------------------------------------------
// The scanners.

TEST_F(Xrp20, BatteryCapabilitiesGiveTheirWordAndNominalLife) {
  // Bytes 2 and 3 hold a unit in the top 3 bits and a count in the other 13: 0x47D0 is unit 2,
  // count 0x7D0, so 2000 ms or 2 s. In the word, n levels set n + 1 low bits, 4 giving 0x1F, and 9
  // stops at 0xFF. The critical level sits at bit 20, rounded down: 50 % of 9 is 4. The flags 0x06
  // add 0x80000100.
  struct Case {
    Bytes answer;
    ULONG word;
    ULONG seconds;
  } cases[] = {
      {{4, 0x06, 0x80, 0x02, 10}, 0x8700011F, 120},       // unit 4, count 2: 120 s
      {{4, 0x00, 0x80, 0x02, 25}, 0x0710001F, 120},       // critical 25 % of 4 levels: index 1
      {{2, 0x00, 0x60, 0x05, 0}, 0x07000007, 5},          // unit 3: seconds
      {{9, 0x00, 0xA0, 0x03, 50}, 0x074000FF, 3 * 3600},  // unit 5: hours; 50 % of 9 is 4
      {{1, 0x00, 0x20, 0x05, 0}, 0x07000001, 0},          // one level, unit 1: both refused
      {{5, 0x01, 0x47, 0xD0, 0}, 0x0700003F, 2},          // unit 2: 2000 ms
  };
  for (const Case& c : cases) {
    tDevice* d = Device();
    tProbeModel* model = AllocProbeModel();
    // The key is the same in each round, so this replaces the previous case's answer and the
    // script needs no reset.
    script_.On(5, 1, {}, c.answer);
    QD_STATUS status = 0;
    tFeatureRecord* r = XPP20ScanIBatteryStatus(d, 5, XPP20_FID_BATTERY, model, &status);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(status, QD_SUCCESS);
    EXPECT_EQ(model->CapsList[QD_CAP_BAT], c.word) << std::hex << c.word;
    // A header of 16 bytes and six words.
    EXPECT_EQ(r->ulSize, 16u + 24u);
    EXPECT_EQ(XppRecordWords(r)[0], c.answer[0]);
    EXPECT_EQ(XppRecordWords(r)[1], ULONG(c.answer[1] & 1));
    EXPECT_EQ(XppRecordWords(r)[2], ULONG((c.answer[1] >> 1) & 1));
    EXPECT_EQ(XppRecordWords(r)[3], ULONG((c.answer[1] >> 2) & 1));
    EXPECT_EQ(XppRecordWords(r)[4], c.seconds) << std::hex << c.word;
    EXPECT_EQ(XppRecordWords(r)[5], c.answer[4]);
    XppFreeRecord(r);
    DestroyModelInfoAfterXPP20Scan(model);
  }
}

TEST_F(Xrp20, NamesAreAssembledByOffsetCutAt199AndEndWhenAPieceBringsNothing) {
  struct Case {
    std::string name;
    size_t kept;
    std::vector<BYTE> offsets;
  };
  std::string long250(250, 'n');
  // The alphabet repeats after 26 characters and the pieces come 16 apart, so the thirteen pieces
  // all start with different letters. A piece stored at the wrong offset therefore changes the
  // text.
  for (size_t i = 0; i < long250.size(); ++i) long250[i] = static_cast<char>('a' + i % 26);
  std::vector<BYTE> offsets199;
  // The last offset is 192; the next would be 208, which ends the loop while still within a BYTE.
  for (BYTE o = 0; o < 199; o += 16) offsets199.push_back(o);
  const Case cases[] = {
      {"Twenty characters!!!", 20, {0, 16}},
      {long250, 199, offsets199},
      {"Sixteen chars ok", 16, {0}},
  };
  for (const Case& c : cases) {
    // Clears the recorded calls and the previous name's pieces. Without it `asked` would hold the
    // offsets of earlier cases as well.
    script_ = Script();
    tDevice* d = Device();
    ScriptName(&script_, 4, c.name, 0);
    tProbeModel* model = AllocProbeModel();
    QD_STATUS status = 0;
    tFeatureRecord* r = XPP20ScanIDeviceNameAndType(d, 4, XPP20_FID_NAME_AND_TYPE, model, &status);
    ASSERT_NE(r, nullptr);
    const auto* payload = reinterpret_cast<const tNameAndType*>(XppRecordPayload(r));
    EXPECT_EQ(std::string(payload->sName), c.name.substr(0, c.kept));
    EXPECT_EQ(std::string(model->sName), c.name.substr(0, c.kept));
    EXPECT_EQ(model->ulDeviceType, ULONG(QD_DEVICETYPE_KEYBOARD));
    std::vector<BYTE> asked;
    for (const Call& call : script_.calls)
      if (call.function == 1) asked.push_back(call.parameters.at(0));
    // A name of exactly 16 characters is done after offset 0: the announced length ends the
    // reading, not an empty piece.
    EXPECT_EQ(asked, c.offsets) << c.name;
    XppFreeRecord(r);
    DestroyModelInfoAfterXPP20Scan(model);
  }

  // A piece without characters ends the name as incomplete, not in a loop.
  script_ = Script();
  tDevice* d = Device();
  // Thirty characters are announced but only sixteen come, and the second piece is all zeros.
  script_.On(4, 0, {}, {30});
  script_.On(4, 1, {0}, Text("First sixteen ch"));
  script_.On(4, 1, {16}, Bytes(16, 0));
  script_.On(4, 2, {}, {1});
  LogWatch log;
  QD_STATUS status = 0;
  // The scanner also works without a model; then only the record is filled.
  tFeatureRecord* r = XPP20ScanIDeviceNameAndType(d, 4, XPP20_FID_NAME_AND_TYPE, nullptr, &status);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const tNameAndType*>(XppRecordPayload(r))->sName), "First sixteen ch");
  // The length, the pieces at 0 and 16, and the type. The type is still asked after the name broke
  // off, and the record is kept.
  EXPECT_EQ(script_.calls.size(), 4u);
  EXPECT_LOG(log, "Got incomplete device name");
  XppFreeRecord(r);
}

TEST_F(Xrp20, DeviceTypesChooseTheModelAndTypeEightGivesNoRecord) {
  // Pairs of the device's own type number and the model type it leads to: 2 is a keyboard, 1 a
  // mouse. The record keeps the device's number, the model gets the other.
  const std::pair<BYTE, ULONG> types[] = {{0, 2}, {1, 2}, {2, 2}, {6, 2}, {3, 1}, {4, 1}, {5, 1}, {7, 3}};
  for (auto [type, kind] : types) {
    script_ = Script();
    tDevice* d = Device();
    ScriptName(&script_, 4, "Dev", type);
    tProbeModel* model = AllocProbeModel();
    QD_STATUS status = 0;
    tFeatureRecord* r = XPP20ScanIDeviceNameAndType(d, 4, XPP20_FID_NAME_AND_TYPE, model, &status);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(reinterpret_cast<const tNameAndType*>(XppRecordPayload(r))->ulDeviceType, type);
    EXPECT_EQ(model->ulDeviceType, kind) << int(type);
    XppFreeRecord(r);
    DestroyModelInfoAfterXPP20Scan(model);
  }
  script_ = Script();
  tDevice* d = Device();
  ScriptName(&script_, 4, "Toaster", 8);
  tProbeModel* model = AllocProbeModel();
  // Set beforehand so that the check below can tell an untouched type from one that was cleared or
  // overwritten.
  model->ulDeviceType = 2;
  QD_STATUS status = 0;
  EXPECT_EQ(XPP20ScanIDeviceNameAndType(d, 4, XPP20_FID_NAME_AND_TYPE, model, &status), nullptr);
  EXPECT_EQ(model->ulDeviceType, 2u);
  DestroyModelInfoAfterXPP20Scan(model);
}

TEST_F(Xrp20, ControlsGoToTheChildOfTheirTypeWithMintermsAndKeySequences) {
  tDevice* d = Device();
  script_.On(6, 0, {}, {4});
  // Each answer is an id and a second number, high bytes first, then a flag byte. The flags choose
  // the first two words of the record's row: 0x01 gives 0 and 0, 0x0A gives 3 and 0, 0x12 gives 2
  // and 1, 0x04 gives 1 and 0.
  script_.On(6, 1, {0}, {0x00, 0x45, 0x00, 0x46, 0x01});
  script_.On(6, 1, {1}, {0x00, 0x50, 0x00, 0x00, 0x0A});
  script_.On(6, 1, {2}, {0x00, 0x08, 0x00, 0x00, 0x12});
  script_.On(6, 1, {3}, {0x00, 0x0C, 0x00, 0x00, 0x04});
  tProbeModel* model = AllocProbeModel();
  model->ulDeviceType = QD_DEVICETYPE_KEYBOARD;
  QD_STATUS status = 0;
  tFeatureRecord* r = XPP20ScanIReprogControls(d, 6, XPP20_FID_REPROG_CONTROLS, model, &status);
  ASSERT_NE(r, nullptr);
  // The header, one word for the count, and four rows of four words.
  EXPECT_EQ(r->ulSize, 16u + 4u + 4u * 16u);
  const ULONG* w = XppRecordWords(r);
  EXPECT_EQ(w[0], 4u);
  const ULONG expected[4][4] = {{0, 0, 0x45, 0x46}, {3, 0, 0x50, 0}, {2, 1, 0x08, 0}, {1, 0, 0x0C, 0}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(w[1 + 4 * i + j], expected[i][j]) << i << "," << j;
  // The scan has already made both children, so these calls hand back the existing ones with the
  // minterms and key sequences it put there.
  tProbeModel* mouse = GetDeviceTypeSpecificProbeInfo(QD_DEVICETYPE_MOUSE, model);
  tProbeModel* keyboard = GetDeviceTypeSpecificProbeInfo(QD_DEVICETYPE_KEYBOARD, model);
  EXPECT_EQ(model->pChildren[0], mouse) << "0x45 made the mouse child first";
  EXPECT_EQ(mouse->ulMinterm, 0x40u);
  ASSERT_NE(mouse->pKeySequences, nullptr);
  // The number in the texts is 0xF00000 plus the control's id, so control 0x45 appears as
  // 0xF00045.
  EXPECT_STREQ(mouse->pKeySequences->sText, "0xF00045,0xFF+0xE0,EVT#0xF01045+0xE0,EVT#0xF00045");
  EXPECT_EQ(mouse->pKeySequences->pNext, nullptr);
  EXPECT_EQ(keyboard->ulMinterm, 0x800u);
  ASSERT_NE(keyboard->pKeySequences, nullptr);
  EXPECT_STREQ(keyboard->pKeySequences->sText, "0xF0000C,0x3D+0xE2,EVT#0xF0000C+0xE2") << "newest first";
  EXPECT_STREQ(keyboard->pKeySequences->pNext->sText, "0xF00008,0x2B+0xE2,EVT#0xF00008+0xE2,JMP#0x2");

  // The keyboard child merges into the keyboard; the mouse stays a child.
  MergePrimaryModelTypeIntoParent(model);
  EXPECT_EQ(model->pChildren[0], mouse);
  // The keyboard child's slot is empty after the merge. Its minterm and key sequences now belong
  // to the parent, so they are released once, with the parent.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(model->pChildren[i], nullptr);
  EXPECT_EQ(model->ulMinterm, 0x800u);
  ASSERT_NE(model->pKeySequences, nullptr);
  EXPECT_STREQ(model->pKeySequences->sText, "0xF0000C,0x3D+0xE2,EVT#0xF0000C+0xE2");
  XppFreeRecord(r);
  DestroyModelInfoAfterXPP20Scan(model);
}

TEST_F(Xrp20, TheOtherScannersFillTheirPayloadsAndChildren) {
  tDevice* d = Device();
  script_.On(11, 0, {}, {3, 8, 9});
  script_.On(12, 0, {}, {0, 0x07});
  // The first two bytes become the last word, 0x0320. 0x0E is 1110 in binary: the low two bits
  // give 2, the next two give 1 and 1. The final byte, 5, is taken as it is.
  script_.On(13, 0, {}, {0x03, 0x20, 0x0E, 0x05});
  // 0x1A is 11010 in binary, which is the expected row 1, 1, 0, 1, 0 read from bit 4 down to bit
  // 0.
  script_.On(14, 0, {}, {0x1A});
  script_.On(15, 0, {}, {0x03});
  // The info of the unknown 0x1234 is asked from this feature, whose index is found through the
  // root. The ids that the module knows keep 0xFFFF.
  script_.Add(2, XPP20_FID_FEATURE_INFO);
  script_.On(2, 0, {0x12, 0x34}, {0x01, 0x02});
  tProbeModel* model = AllocProbeModel();
  model->ulDeviceType = QD_DEVICETYPE_KEYBOARD;
  struct Case {
    ULONG index;
    ULONG id;
    std::vector<ULONG> words;
    // The low byte is the index and the bits above it are flags, so for a known feature the
    // expected value is simply its index.
    ULONG flags;
    ULONG info;
  } cases[] = {
      {11, XPP20_FID_VERTICAL_SCROLLING, {3, 8, 9}, 11, 0xFFFF},
      {12, XPP20_FID_HIRES_SCROLLING, {7}, 12, 0xFFFF},
      {13, XPP20_FID_MOUSE_POINTER, {2, 1, 1, 5, 0x0320}, 13, 0xFFFF},
      {14, XPP20_FID_KEYBOARD_LAYOUT, {1, 1, 0, 1, 0}, 14, 0xFFFF},
      {15, XPP20_FID_ENCRYPTION, {3}, 15, 0xFFFF},
      {16, XPP20_FID_FN_INVERSION, {}, 16, 0xFFFF},
      {17, 0x1234, {}, 17 | FEATURE_FLAG_UNKNOWN, 0x0102},
  };
  for (const Case& c : cases) {
    QD_STATUS status = 0;
    tFeatureRecord* r = XPP20ScanFeature(d, c.index, c.id, model, &status);
    ASSERT_NE(r, nullptr) << std::hex << c.id;
    EXPECT_EQ(r->ulSize, 16 + 4 * c.words.size()) << std::hex << c.id;
    EXPECT_EQ(r->ulFeatureId, c.id);
    EXPECT_EQ(r->ulFlags, c.flags) << std::hex << c.id;
    EXPECT_EQ(r->ulInfo, c.info) << std::hex << c.id;
    for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(XppRecordWords(r)[i], c.words[i]) << std::hex << c.id;
    XppFreeRecord(r);
  }
  // These three serve the protocol itself. The scan gives null for them, and the callers have to
  // take that as "no record" and not as a failure.
  for (ULONG id : {XPP20_FID_ROOT, XPP20_FID_FEATURE_SET, XPP20_FID_FEATURE_INFO}) {
    QD_STATUS status = 0;
    EXPECT_EQ(XPP20ScanFeature(d, 1, id, model, &status), nullptr) << "no record for " << id;
  }
  tProbeModel* mouse = GetDeviceTypeSpecificProbeInfo(QD_DEVICETYPE_MOUSE, model);
  tProbeModel* keyboard = GetDeviceTypeSpecificProbeInfo(QD_DEVICETYPE_KEYBOARD, model);
  EXPECT_EQ(mouse->CapsList[QD_CAP_MROL], 1u);
  EXPECT_EQ(mouse->CapsList[QD_CAP_TGW], 0x070100u);
  EXPECT_EQ(mouse->ulMinterm, 0x200u);
  EXPECT_EQ(keyboard->ulMinterm, 0x800u);
  EXPECT_EQ(keyboard->CapsList[QD_CAP_FKEY], 2u);
  DestroyModelInfoAfterXPP20Scan(model);
}

// ---------------------------------------------------------------------------
// The two files.

TEST_F(Xrp20, TheCacheBlockAndItsFileName) {
  tFeatureRecord* a = NewFeatureRecord(3, 0x0003, 24);
  tFeatureRecord* b = NewFeatureRecord(4, 0x40A0, 0);
  BYTE* cache = AddFeatureToCache(nullptr, a);
  cache = AddFeatureToCache(cache, b);
  const auto* h = reinterpret_cast<const tFeatureCacheHeader*>(cache);
  EXPECT_EQ(std::string(h->sMagic, 4), std::string("TFC\0", 4));
  EXPECT_EQ(std::string(h->sBuild, 16), std::string("5.20.51\0\0\0\0\0\0\0\0\0", 16));
  // The header takes 28 bytes: magic 4, build 16, total size 4, count 4. The first record is 16 +
  // 24 and the second 16, so 28 + 40 + 16 = 84.
  EXPECT_EQ(h->ulTotalSize, 84u);
  EXPECT_EQ(h->ulCount, 2u);
  EXPECT_EQ(memcmp(cache + 28, a, 40), 0);
  EXPECT_EQ(memcmp(cache + 68, b, 16), 0);
  XppFreeRecord(a);
  XppFreeRecord(b);
  XppFreeCache(cache);

  // The prefix comes from the device, so characters that a file name cannot hold, and dots too,
  // become one underscore each. "..\" would otherwise lead out of the cache folder; it turns into
  // three underscores between the two that separate the parts.
  struct Case {
    const char* prefix;
    const char* name;
  } cases[] = {
      {"ABC", "\\1234_ABC_1203_0045_1.ftc"},
      {"..\\", "\\1234_____1203_0045_1.ftc"},
      {"a:*", "\\1234_a___1203_0045_1.ftc"},
      {"\r\n|", "\\1234_____1203_0045_1.ftc"},
  };
  for (const Case& c : cases) {
    tFirmwareEntity e = {};
    memcpy(e.sPrefix, c.prefix, 3);
    e.usNumber = 0x1203;
    e.usBuild = 0x0045;
    e.ucByte8 = 1;
    char path[MAX_PATH] = {};
    BuildFeatureCachePath(path, sizeof path, 0x1234, &e);
    EXPECT_EQ(std::string(path), CacheFolder() + c.name) << c.prefix;
  }
  // A path that does not fit is none at all.
  tFirmwareEntity e = {};
  memcpy(e.sPrefix, "ABC", 3);
  char path[MAX_PATH];
  // "C:\" and 240 characters make 243. The file name with its backslash adds 25, which gives 268
  // and exceeds MAX_PATH, 260. The path must come back empty, since a cut one would name some
  // other file.
  snprintf(path, sizeof path, "C:\\%s", std::string(240, 'x').c_str());
  EXPECT_FALSE(XppAppendCacheFileName(path, sizeof path, 0x1234, &e));
  EXPECT_STREQ(path, "");
}

TEST_F(Xrp20, ModelSectionsAreAppendedInTheirOrder) {
  tProbeModel* model = AllocProbeModel();
  model->ulModel = 0x02001001;
  // A device name that tries to start a section of its own. The line break and the tab are written
  // as spaces, so the bracketed text stays inside the NAME line.
  snprintf(model->sName, sizeof model->sName, "Evil\r\n[0x01000001]\tName");
  model->usProductId = 0x1234;
  model->usBcdDevice = 0x0300;
  model->usCollection = 3;
  snprintf(model->sCapabilities, sizeof model->sCapabilities, "\\BAT#0x8700011F");
  snprintf(model->sCachePath, sizeof model->sCachePath, "C:\\c\\x.ftc");
  snprintf(model->sDepth, sizeof model->sDepth, "\\XPP#1");
  snprintf(model->sMinterm, sizeof model->sMinterm, "XPP");
  for (const char* k : {"KEY-OLD", "KEY-NEW"}) {
    // Each node goes to the front, so KEY-NEW comes first in the file. The nodes pass to the
    // model, and no line here frees them on their own.
    auto* n = static_cast<tKeySequenceNode*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, sizeof(tKeySequenceNode)));
    snprintf(n->sText, sizeof n->sText, "%s", k);
    n->pNext = model->pKeySequences;
    model->pKeySequences = n;
  }
  ASSERT_TRUE(WriteModelToIniFile(model));
  tProbeModel* cordless = AllocProbeModel();
  cordless->ulModel = 0x01001002;
  // Fields left at zero or empty write no line, so this section has only its QID. The ";ZEPH" line
  // is written once, at the start of a new file, and not before the second section.
  cordless->usWirelessId = 0xB01;
  ASSERT_TRUE(WriteModelToIniFile(cordless));
  EXPECT_EQ(Read(ModelFile()),
            ";ZEPH\r\n[0x02001001]\r\nNAME=Evil  [0x01000001] Name\r\nPID=0x1234\r\nBCDDEVICE=0x300\r\nXPPCOL=0x3\r\n"
            "CAP=\\BAT#0x8700011F\r\nCACHE=C:\\c\\x.ftc\r\nDEPTH=\\XPP#1\r\nMINTERM=XPP\r\nKEY=KEY-NEW\r\nKEY=KEY-OLD\r\n"
            "\r\n[0x01001002]\r\nQID=0xB01\r\n\r\n");
  // A model without a number has no section name, so the write is refused.
  cordless->ulModel = 0;
  EXPECT_FALSE(WriteModelToIniFile(cordless));
  DestroyModelInfoAfterXPP20Scan(model);
  DestroyModelInfoAfterXPP20Scan(cordless);
}

// A model file of one section.
void WriteFirstModel() {
  tProbeModel* first = AllocProbeModel();
  first->ulModel = 0x02001001;
  EXPECT_TRUE(WriteModelToIniFile(first));
  DestroyModelInfoAfterXPP20Scan(first);
  // A fatal assertion leaves only this function and not the test that called it. Callers therefore
  // wrap the call in ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(Read(ModelFile()), ";ZEPH\r\n[0x02001001]\r\n\r\n");
}

// The model file held by another program that does not let it be replaced:
// the file stays as it was (the section is traced as not written), no
// temporary file is left, and once the reader has gone the section lands
// after the ones before.
TEST_F(Xrp20, AModelFileHeldByAReaderStaysWholeAndTheNextWriteLands) {
  ASSERT_NO_FATAL_FAILURE(WriteFirstModel());
  const std::wstring path = zephtest::Widen(ModelFile()), folder = path.substr(0, path.rfind(L'\\') + 1);
  const std::string old = Read(ModelFile());
  const size_t files = zephtest::FilesIn(folder);
  tProbeModel* second = AllocProbeModel();
  second->ulModel = 0x01001002;
  second->usWirelessId = 0xB01;
  {
    zephtest::FileHolder reader;
    ASSERT_TRUE(reader.Hold(path, zephtest::kReaderSharing));
    // True even though the section did not land, so the return value does not tell; the comparison
    // of the file's content does.
    EXPECT_TRUE(WriteModelToIniFile(second));
    EXPECT_EQ(Read(ModelFile()), old);
  }
  EXPECT_EQ(zephtest::FilesIn(folder), files) << "a temporary file is left";
  ASSERT_TRUE(WriteModelToIniFile(second));
  EXPECT_EQ(Read(ModelFile()), old + "[0x01001002]\r\nQID=0xB01\r\n\r\n");
  DestroyModelInfoAfterXPP20Scan(second);
}

// The module's model write (xpp_modelwriter.exe) ended at each of its writes
// to the model file in turn, as by a crash or a power cut: the file keeps
// its sections whole, without a part of the new one, and the next write
// takes what the cut left.
TEST_F(Xrp20, AModelFileWriteCutAnywhereLeavesTheOldSectionsWhole) {
  ASSERT_NO_FATAL_FAILURE(WriteFirstModel());
  const std::wstring path = zephtest::Widen(ModelFile()), folder = path.substr(0, path.rfind(L'\\') + 1);
  const std::string old = Read(ModelFile());
  const size_t files = zephtest::FilesIn(folder);
  const std::wstring writer = zephtest::TestDir() + L"xpp_modelwriter.exe", line = L"\"" + writer + L"\"";
  int cuts = 0;
  // Run n is ended at its nth write in the folder. Once nth is larger than the number of writes
  // the program makes, the run finishes by itself and the loop ends. The limit of 32 stops a
  // writer that never gets there.
  for (int nth = 1;; ++nth) {
    ASSERT_LE(nth, 32) << "the write never ended";
    const auto run = zephtest::RunCutAtWrite(writer, line, folder, nth, zephtest::kLongWaitMs);
    if (!run.cut) {
      EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
      break;
    }
    ++cuts;
    EXPECT_EQ(Read(ModelFile()), old) << "cut while writing " << zephtest::Narrow(run.file);
  }
  // At least one run must really have been cut, or the loop would have proved nothing about an
  // interrupted write.
  EXPECT_GE(cuts, 1);
  EXPECT_EQ(Read(ModelFile()), old + "[0x02001005]\r\nNAME=Cut Keyboard\r\nPID=0x1234\r\nCAP=\\0#0x8700011F\r\n"
                                     "MINTERM=MT10\r\n\r\n");
  // The same number as before the first cut: the run that finished also cleared away what the
  // interrupted ones had left.
  EXPECT_EQ(zephtest::FilesIn(folder), files) << "a temporary file is left";
}

// ---------------------------------------------------------------------------
// The probe.

TEST_F(Xrp20, AProbeWritesTheCacheFileAndTheModelsAndReloads) {
  tDevice* d = Device();
  KeyboardScript(&script_);
  tModelInfo existing = {};
  // With 0x02001004 taken, the new keyboard gets the next number, 0x02001005. No mouse model
  // exists, so the mouse child starts at 0x01001001.
  existing.Model = 0x02001004;
  g_models.push_back(existing);
  // Copied while the device is still locked; after the release the probe finds the device again by
  // this number.
  const QD_DUID duid = d->DUID;
  ReleaseRemoveLock(UMD_XRPP, 3, d);
  EXPECT_EQ(Xrpp20ProbeDevice(duid, TRUE), 0u);
  EXPECT_EQ(g_reloads, 1);
  // A probe that succeeds takes its own count back, so only failures add up towards the limit.
  EXPECT_EQ(g_lXpp20ProbeCount, 0);
  const std::string cachePath = CacheFolder() + "\\1234_ABC_1203_0045_1.ftc";
  EXPECT_STREQ(XppInfo(d)->sFeatureCachePath, cachePath.c_str());
  const std::string file = Read(cachePath);
  ASSERT_GE(file.size(), 28u);
  EXPECT_EQ(U32(file, 20), file.size());
  // Ten features are scripted, less the feature set and the feature info. The root is not in the
  // list at all.
  EXPECT_EQ(U32(file, 24), 8u) << "no root, feature set or feature info record";
  // Records in feature-set order, each with its index and flags.
  std::vector<std::tuple<ULONG, ULONG, ULONG>> records;
  // A record begins with its size, which leads to the next one; the id, the flags with the index,
  // and the info follow it.
  for (size_t at = 28; at + 16 <= file.size(); at += U32(file, at))
    records.emplace_back(U32(file, at + 4), U32(file, at + 8), U32(file, at + 12));
  const std::vector<std::tuple<ULONG, ULONG, ULONG>> expected = {
      {0x0003, 3, 0xFFFF}, {0x0005, 4, 0xFFFF}, {0x1000, 5, 0xFFFF}, {0x1B00, 6, 0xFFFF},
      {0x40A0, 7, 0xFFFF}, {0x1D4B, 8 | 0x100, 0x0320}, {0x4100, 9 | 0x200, 0xFFFF}, {0x1E00, 10 | 0x400 | 0x100, 0xFFFF}};
  EXPECT_EQ(records, expected);
  // The second section is the child that control 0x45 made. It takes the parent's name with "-mse"
  // added, but no product, collection, cache or depth lines.
  EXPECT_EQ(Read(ModelFile()),
            ";ZEPH\r\n[0x02001005]\r\nNAME=Sim K20 Keyboard\r\nPID=0x1234\r\nBCDDEVICE=0x300\r\nXPPCOL=0x3\r\n"
            "CAP=\\0#0x8700011F\\2#0x1001001\\38#0x2\r\nCACHE=" + cachePath + "\r\nDEPTH=\\XPP#1\r\nMINTERM=MT10\r\n\r\n"
            "[0x01001001]\r\nNAME=Sim K20 Keyboard-mse\r\nMINTERM=MT10\r\n"
            "KEY=0xF00045,0xFF+0xE0,EVT#0xF01045+0xE0,EVT#0xF00045\r\n\r\n");
}

TEST_F(Xrp20, ProbesThatWriteNothing) {
  struct Case {
    const char* name;
    std::function<void(Script*)> change;
    const char* trace;
  } cases[] = {
      {"0 features", [](Script* s) { s->features.clear(); }, "No feature"},
      {"no firmware feature",
       [](Script* s) { s->features.erase(s->features.begin() + 2); }, "Unable to create ''"},
      {"no main application entity", [](Script* s) { s->On(3, 1, {0}, {0x01, 'B', 'O', 'T'}); },
       "Unable to create ''"},
      {"a feature-set entry that fails", [](Script* s) { s->failSetEntry = 5; }, "nothing of the list is kept"},
      {"a 1.0 answer to the ping", [](Script* s) { s->pingStatus = QD_INVALID_FUNCTION; }, "Device is XRP 1.0"},
      {"version 1 in the ping", [](Script* s) { s->version = 1; }, "Version is not than XRP 2.0 (1)."},
      {"no feature set", [](Script* s) { s->setIndex = 0; }, "Can't find iFeatureSet index."},
  };
  // The module's counter is not reset between the cases, so the expected value climbs with each
  // failure, from 1 to 7.
  LONG raised = 0;
  for (const Case& c : cases) {
    script_ = Script();
    KeyboardScript(&script_);
    // Twelve features: the usual ten and two unknown ones.
    script_.Add(11, 0x1F00);
    script_.Add(12, 0x1F01);
    c.change(&script_);
    tDevice* d = Device();
    ReleaseRemoveLock(UMD_XRPP, 3, d);
    LogWatch log;
    Xrpp20ProbeDevice(d->DUID, TRUE);
    EXPECT_LOG(log, c.trace);
    EXPECT_EQ(g_reloads, 0) << c.name;
    EXPECT_EQ(g_lXpp20ProbeCount, ++raised) << c.name << ": the counter stays raised";
    EXPECT_EQ(Read(ModelFile()), "") << c.name;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((CacheFolder() + "\\*.ftc").c_str(), &found);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.name << ": " << found.cFileName;
    if (h != INVALID_HANDLE_VALUE) {
      FindClose(h);
    }
  }
  // After eleven failures the twelfth probe is refused without a request.
  while (g_lXpp20ProbeCount < XPP20_MAX_ATTEMPTS) {
    tDevice* d = Device();
    ReleaseRemoveLock(UMD_XRPP, 3, d);
    Xrpp20ProbeDevice(d->DUID, TRUE);
  }
  // Emptied so that the last check sees only the refused probe, which must stop before its first
  // request.
  script_.calls.clear();
  tDevice* d = Device();
  ReleaseRemoveLock(UMD_XRPP, 3, d);
  LogWatch log;
  Xrpp20ProbeDevice(d->DUID, TRUE);
  EXPECT_LOG(log, "bailing out due to probe inifinite loop (11 times)");
  EXPECT_TRUE(script_.calls.empty());
}

TEST_F(Xrp20, ACacheValueBeyondWhatAModelKeepsWritesNeitherFile) {
  tDevice* d = Device();
  KeyboardScript(&script_);
  // Without the firmware feature the path stays as given.
  script_.features.erase(script_.features.begin() + 2);
  tProbeModel* model = AllocProbeModel();
  model->ulDeviceType = QD_DEVICETYPE_KEYBOARD;
  // The folder, a backslash, 252 less the folder's length in letters, and ".ftc" add up to 252 + 1
  // + 4 = 257. That still fits sCachePath, so the refusal comes from the limit of a model's value.
  snprintf(model->sCachePath, sizeof model->sCachePath, "%s\\%s.ftc", CacheFolder().c_str(),
           std::string(252 - CacheFolder().size(), 'L').c_str());
  ASSERT_EQ(strlen(model->sCachePath), 257u);
  LogWatch log;
  EXPECT_FALSE(ProbeXrpp20FeaturesAndSave(d, model));
  EXPECT_LOG(log, "too long for a model: nothing written");
  EXPECT_EQ(Read(model->sCachePath), "");
  EXPECT_EQ(Read(ModelFile()), "");
  DestroyModelInfoAfterXPP20Scan(model);
}

// ---------------------------------------------------------------------------
// The firmware check.

class FirmwareCheck : public Xrp20 {
 protected:
  // Probes the keyboard once and gives its device a model naming the file.
  tDevice* Probed() {
    KeyboardScript(&script_);
    tDevice* d = Device();
    ReleaseRemoveLock(UMD_XRPP, 3, d);
    Xrpp20ProbeDevice(d->DUID, TRUE);
    // The check works on a device its caller holds, so the lock given up for the probe is taken
    // again before the device is handed out.
    AcquireRemoveLock(UMD_XRPP, 3, d);
    path_ = CacheFolder() + "\\1234_ABC_1203_0045_1.ftc";
    model_ = {};
    model_.Model = 0x02001005;
    // Points into the buffer of path_, so path_ must not be changed while model_ is in use.
    model_.sFeatureCachePath = const_cast<char*>(path_.c_str());
    d->pModelInfo = &model_;
    original_ = Read(path_);
    return d;
  }
  std::string path_;
  std::string original_;
  tModelInfo model_ = {};
};

TEST_F(FirmwareCheck, TheSameFirmwareAndBuildMatch) {
  tDevice* d = Probed();
  script_.calls.clear();
  EXPECT_FALSE(XPP2ReadFwVersionHasMismatch(d));
  EXPECT_EQ(Read(path_), original_);
  // The firmware read alone: its index, the count, one entity.
  EXPECT_EQ(script_.calls.size(), 3u);
}

TEST_F(FirmwareCheck, AnotherBuildWithTheSameContentIsRewrittenAndChangedContentClobbersThePath) {
  tDevice* d = Probed();
  std::string old = original_;
  // The build text starts at offset 4, after the magic. The replacement is as long as the
  // original, zero byte included, so the total size still holds and the file is accepted as whole.
  memcpy(&old[4], "5.10.07\0", 8);
  ASSERT_TRUE(zephtest::WriteFileBytes(zephtest::Widen(path_), old));
  LogWatch log;
  EXPECT_FALSE(XPP2ReadFwVersionHasMismatch(d));
  EXPECT_LOG(log, "different SW build (cache is 5.10.07, we are 5.20.51)");
  EXPECT_LOG(log, "cache content the same");
  EXPECT_EQ(Read(path_), original_) << "rewritten with this build";

  // The battery now says something else: a new model is needed.
  ASSERT_TRUE(zephtest::WriteFileBytes(zephtest::Widen(path_), old));
  // Five levels instead of four. The firmware is the same, so only the comparison after the new
  // scan can find the difference.
  script_.On(5, 1, {}, {5, 0x06, 0x80, 0x02, 10});
  EXPECT_TRUE(XPP2ReadFwVersionHasMismatch(d));
  EXPECT_EQ(XppInfo(d)->sFeatureCachePath[0], '@');
  EXPECT_EQ(std::string(XppInfo(d)->sFeatureCachePath + 1), path_.substr(1));
  EXPECT_EQ(Read(path_), old) << "the file stays for the old model";
}

TEST_F(FirmwareCheck, ANewFirmwareIsAMismatchUntilTheCounterStops) {
  tDevice* d = Probed();
  ScriptFirmware(&script_, 3, "ABC", {0x12, 0x04});
  // Each true asks for another probe. A device whose file never comes to match would go round
  // without end, so after XPP20_MAX_ATTEMPTS the check gives false and the old model stays.
  for (int i = 0; i < XPP20_MAX_ATTEMPTS; ++i) {
    EXPECT_TRUE(XPP2ReadFwVersionHasMismatch(d)) << i;
    EXPECT_EQ(std::string(XppInfo(d)->sFeatureCachePath), CacheFolder() + "\\1234_ABC_1204_0045_1.ftc");
  }
  LogWatch log;
  EXPECT_FALSE(XPP2ReadFwVersionHasMismatch(d));
  EXPECT_LOG(log, "bailing out due to probe inifinite loop (11 times)");

  // No main application entity: nothing to compare, so it matches.
  g_lXpp20MismatchCount = 0;
  script_.On(3, 1, {0}, {0x01});
  EXPECT_FALSE(XPP2ReadFwVersionHasMismatch(d));
  EXPECT_STREQ(XppInfo(d)->sFeatureCachePath, "");
}

TEST_F(FirmwareCheck, ADamagedOrMissingFileIsRebuiltWholeAndGivesTheTable) {
  // Offset 24 is the count, 8 in a whole file, and offset 28 the size of the first record. The
  // missing file is given as an empty string, for which the loop below deletes the file and writes
  // nothing.
  struct Case {
    const char* name;
    std::function<std::string(std::string)> damage;
  } cases[] = {
      {"missing", [](std::string) { return std::string(); }},
      {"truncated", [](std::string f) { return f.substr(0, f.size() - 5); }},
      {"count too large", [](std::string f) { f[24] = 9; return f; }},
      {"a size of 0", [](std::string f) { memset(&f[28], 0, 4); return f; }},
      {"a size past the end", [](std::string f) { f[28] = 0x7F; f[29] = 0x7F; return f; }},
      {"wrong magic", [](std::string f) { f[0] = 'X'; return f; }},
  };
  tDevice* d = Probed();
  for (const Case& c : cases) {
    const std::string damaged = c.damage(original_);
    DeleteFileA(path_.c_str());
    if (!damaged.empty()) {
      ASSERT_TRUE(zephtest::WriteFileBytes(zephtest::Widen(path_), damaged));
    }
    // Cleared so that the 8 checked afterwards can only come from the table built out of the new
    // file.
    XppInfo(d)->ulFeatureCount = 0;
    EXPECT_FALSE(XPP20DeviceInitFeatures(d, path_.c_str())) << c.name << ": no table from it";
    EXPECT_FALSE(XPP2ReadFwVersionHasMismatch(d)) << c.name;
    EXPECT_EQ(Read(path_), original_) << c.name << ": rebuilt byte for byte";
    EXPECT_EQ(XppInfo(d)->ulFeatureCount, 8u) << c.name;
    ULONG index = 0;
    EXPECT_EQ(XppCachedFeatureIndex(d, XPP20_FID_FN_INVERSION, &index), QD_SUCCESS) << c.name;
    EXPECT_EQ(index, 7u);
  }
  // A rebuild whose probe fails writes nothing.
  DeleteFileA(path_.c_str());
  script_.failSetEntry = 2;
  EXPECT_FALSE(XPP2ReadFwVersionHasMismatch(d));
  EXPECT_EQ(Read(path_), "");
}

// ---------------------------------------------------------------------------
// Events and restore.

class Events : public Xrp20 {
 protected:
  tDevice* Loaded(ULONG type) {
    tDevice* d = Device(type);
    XPPDEVINFO* p = XppInfo(d);
    // The table is filled by hand, without a cache file, so these tests depend on no probe. Only
    // indexes 5 to 8 have a feature.
    for (ULONG& id : p->FeatureIdByIndex) id = 0xFFFF;
    p->FeatureIdByIndex[5] = XPP20_FID_BATTERY;
    p->FeatureIdByIndex[6] = XPP20_FID_REPROG_CONTROLS;
    p->FeatureIdByIndex[7] = XPP20_FID_FN_INVERSION;
    p->FeatureIdByIndex[8] = XPP20_FID_HIRES_SCROLLING;
    p->ulFeatureCount = 4;
    return d;
  }
  ULONG Report(tDevice* d, Bytes bytes) {
    // Filled with zeros to the full 20 bytes of a long report, so a list of controls ends at the
    // first id of 0.
    bytes.resize(20);
    return XPP20DispatchEvent(d, bytes.data(), 20, nullptr);
  }
  std::vector<ULONGLONG> Sent() {
    std::vector<ULONGLONG> out;
    for (const Dispatch& x : mgr_->Dispatches()) out.push_back(x.param);
    return out;
  }
};

TEST_F(Events, BatteryEventsGivePowerStateThenLevel) {
  tDevice* d = Loaded(QD_DEVICETYPE_KEYBOARD);
  HwEvent status(d, QD_EVENT_KEYBOARD_STATUS);
  XppInfo(d)->pStatusEvent = &status.hw;
  d->ulBatteryRange = 4;
  // The low word of a sent value tells its kind, 6 for the power state and 5 for the level; the
  // high word is the value, so 0x320005 is level 50. The same level twice is sent once. Byte 3
  // must be 0: its high half is the event number, its low half the software id of an answer.
  struct Step {
    Bytes report;
    ULONG consumed;
    std::vector<ULONGLONG> sent;
    ULONG level;
  } steps[] = {
      {{0x11, 0xFF, 5, 0x00, 50, 30, 0}, 1, {0x10006, 0x320005}, 3},  // discharging, 50 %
      {{0x11, 0xFF, 5, 0x00, 50, 30, 1}, 1, {0x20006}, 3},            // same level, charging
      {{0x11, 0xFF, 5, 0x00, 8, 0, 1}, 1, {0x80005}, 1},              // level only
      {{0x11, 0xFF, 5, 0x00, 101, 0, 4}, 1, {0x60006}, 1},            // 101: no level
      {{0x11, 0xFF, 5, 0x02, 80, 0, 0}, 0, {}, 1},                    // an answer to this software
      {{0x11, 0xFF, 5, 0x10, 80, 0, 0}, 0, {}, 1},                    // event 1
      {{0x11, 0x02, 5, 0x00, 80, 0, 0}, 0, {}, 1},                    // another device index
  };
  size_t seen = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(Report(d, s.report), s.consumed);
    const std::vector<ULONGLONG> all = Sent();
    EXPECT_EQ(std::vector<ULONGLONG>(all.begin() + seen, all.end()), s.sent) << int(s.report[4]);
    seen = all.size();
    EXPECT_EQ(d->ulBatteryLevel, s.level) << int(s.report[4]);
  }
  EXPECT_EQ(d->ulRawBatteryValue, 8u);
  EXPECT_EQ(d->PowerState, 6u);
}

TEST_F(Events, BatteryLevelsByRange) {
  // The level in percent is mapped to a step of the range: 0 stays 0 and 100 gives the top step, 5
  // of 5. With three steps the limit lies between 30, which gives 2, and 31, which gives 3.
  struct Case {
    ULONG range;
    BYTE level;
    ULONG expected;
  } cases[] = {{4, 50, 3}, {7, 50, 3}, {2, 5, 1}, {2, 50, 2}, {3, 30, 2}, {3, 31, 3}, {4, 0, 0}, {5, 100, 5}};
  for (const Case& c : cases) {
    tDevice* d = Device();
    d->ulBatteryRange = c.range;
    const BYTE bytes[3] = {c.level, 0, 0};
    XPP20UpdateBatteryStatus(d, bytes);
    EXPECT_EQ(d->ulBatteryLevel, c.expected) << c.range << " " << int(c.level);
  }
  tDevice* d = Device();
  d->ulBatteryRange = 1;
  d->ulBatteryLevel = 9;
  // The percentage, the next level, and a status of 9, which leaves the power state at 0. The raw
  // value is stored although the level cannot be worked out.
  const BYTE bytes[3] = {40, 0, 9};
  XPP20UpdateBatteryStatus(d, bytes);
  EXPECT_EQ(d->ulBatteryLevel, 9u) << "range 1 is refused";
  EXPECT_EQ(d->ulRawBatteryValue, 40u);
  EXPECT_EQ(d->PowerState, 0u);
}

TEST_F(Events, ControlsArePressedAndReleasedOnKeyboardsAndMice) {
  // The sent value is one of these bases plus the control's id: 0x45 pressed is 0x01F00045 on a
  // keyboard and 0xF0010045 on a mouse.
  struct Kind {
    ULONG type;
    QD_EVENT event;
    ULONGLONG down, up;
  } kinds[] = {{QD_DEVICETYPE_KEYBOARD, QD_EVENT_KEYBOARD_KEY, 0x01F00000, 0x02F00000},
               {QD_DEVICETYPE_MOUSE, QD_EVENT_MOUSE_BUTTON, 0xF0010000, 0xF0020000}};
  for (const Kind& k : kinds) {
    // The old manager goes before the new one is built, so the mouse round starts with an empty
    // list of dispatches. g_pDevMgrApi pointed into the old one and has to be set again.
    mgr_ = nullptr;
    mgr_ = std::make_unique<FakeDevMgr>();
    g_pDevMgrApi = &mgr_->api;
    tDevice* d = Loaded(k.type);
    HwEvent event(d, k.event);
    if (k.type == QD_DEVICETYPE_KEYBOARD)
      XppInfo(d)->kind.kbd.pKeyEvent = &event.hw;
    else
      XppInfo(d)->kind.mse.pButtonEvent = &event.hw;
    // A report lists all controls held at that moment, and the module compares it with the one
    // before. The same two in another order send nothing, a missing one is released, and an empty
    // list releases what is left.
    struct Step {
      Bytes held;
      std::vector<ULONGLONG> sent;
    } steps[] = {
        {{0x00, 0x45, 0x00, 0x50}, {k.down + 0x45, k.down + 0x50}},
        {{0x00, 0x50, 0x00, 0x45}, {}},
        {{0x00, 0x50}, {k.up + 0x45}},
        {{0x00, 0x50, 0x01, 0x23}, {k.down + 0x123}},
        {{}, {k.up + 0x50, k.up + 0x123}},
    };
    size_t seen = 0;
    for (const Step& s : steps) {
      Bytes report = {0x11, 0xFF, 6, 0x00};
      report.insert(report.end(), s.held.begin(), s.held.end());
      EXPECT_EQ(Report(d, report), 1u);
      const std::vector<ULONGLONG> all = Sent();
      EXPECT_EQ(std::vector<ULONGLONG>(all.begin() + seen, all.end()), s.sent);
      seen = all.size();
    }
    EXPECT_EQ(Report(d, {0x11, 0x01, 6, 0x00, 0x00, 0x45}), 0u) << "another index";
    EXPECT_EQ(Report(d, {0x11, 0xFF, 6, 0x12, 0x00, 0x45}), 0u) << "a software id";
    EXPECT_EQ(Report(d, {0x11, 0xFF, 7, 0x00, 0x00, 0x45}), 0u) << "a feature without events";
    EXPECT_EQ(Report(d, {0x11, 0xFF, 40, 0x00, 0x00, 0x45}), 0u) << "no feature there";
    EXPECT_EQ(Sent().size(), seen);
  }
}

TEST_F(Events, TheRestoreWritesTheSavedBytesAndNothingForMinusOne) {
  tDevice* d = Loaded(QD_DEVICETYPE_KEYBOARD);
  script_.On(7, 1, {1}, {});
  script_.On(8, 1, {0x40}, {});
  // Both states are still minus one here, so the scripted answers stay unused.
  XPP20RestoreFeatures(d);
  EXPECT_TRUE(script_.calls.empty());
  XppInfo(d)->ucFnInversionState = 1;
  XPP20RestoreFeatures(d);
  ASSERT_EQ(script_.calls.size(), 1u);
  EXPECT_EQ(script_.calls[0].index, 7u);
  EXPECT_EQ(script_.calls[0].function, 1u);
  EXPECT_EQ(script_.calls[0].parameters, Bytes{1});
  script_.calls.clear();
  XppInfo(d)->ucHiResScrollingState = 0x40;
  XPP20RestoreFeatures(d);
  // The Fn state is still 1 from before, so it is written again together with the scrolling state;
  // a restore does not use up what was saved.
  ASSERT_EQ(script_.calls.size(), 2u);
  EXPECT_EQ(script_.calls[0].index, 8u) << "in table order";
  EXPECT_EQ(script_.calls[0].parameters, Bytes{0x40});
  EXPECT_EQ(script_.calls[1].index, 7u);
}

}  // namespace
