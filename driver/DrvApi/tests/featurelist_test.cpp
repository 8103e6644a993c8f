// The feature cache reader of the device manager (the modules' DevMgrApi
// service) over files written byte for byte: the lists it makes, with and
// without the hidden records, and damaged files, which it refuses whole.
#include <gtest/gtest.h>

#include <cstring>

#include "FeatureCacheBytes.h"
#include "FeatureLists.h"
#include "TestSupport.h"
#include "TraceLog.h"

using namespace zephtest;

namespace {

::testing::Environment* const g_traceEnv = ::testing::AddGlobalTestEnvironment(new TraceToLogFile("FEATLIST"));

class FeatureListFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes) {
    const std::wstring path = dir_.Path() + L"f" + std::to_wstring(++files_) + L".ftc";
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return Narrow(path);
  }
  static tFeatureList* Load(const std::string& path, BOOL visibleOnly, QD_STATUS* pStatus) {
    void* list = reinterpret_cast<void*>(1);
    *pStatus = LoadFeatureListFile(path.c_str(), &list, visibleOnly);
    return static_cast<tFeatureList*>(list);
  }
  static std::string Bytes(const tFeatureRecord* r) { return std::string(reinterpret_cast<const char*>(r), r->ulSize); }

  TempDir dir_;
  int files_ = 0;
};

const CacheRecord kBattery = {0x1000, 0x03, 0xFFFF, Ulongs({4, 0, 1, 1, 120, 10})};
const CacheRecord kHidden = {0x1E00, 0x204, 0xFFFF, ""};
const CacheRecord kObsolete = {0x1B04, 0x505, 0x0102, Ulongs({7})};

TEST_F(FeatureListFile, TheVisibleListLeavesTheHiddenRecordOutAndKeepsTheObsoleteOne) {
  const std::string file = CacheFile({kBattery, kHidden, kObsolete});
  const std::string path = Write(file);
  struct Case {
    BOOL visibleOnly;
    std::vector<CacheRecord> kept;
  } cases[] = {{TRUE, {kBattery, kObsolete}}, {FALSE, {kBattery, kHidden, kObsolete}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.visibleOnly);
    QD_STATUS status = 0;
    tFeatureList* list = Load(path, c.visibleOnly, &status);
    ASSERT_EQ(status, QD_SUCCESS);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->ulCount, c.kept.size());
    for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(Bytes(list->pRecords[i]), RecordBytes(c.kept[i])) << i;
    // The buffer is the file, its count now the number kept.
    const std::string header(reinterpret_cast<const char*>(list->pBuffer), 28);
    EXPECT_EQ(header, file.substr(0, 24) + Ulongs({static_cast<uint32_t>(c.kept.size())}));
    EXPECT_EQ(reinterpret_cast<BYTE*>(list->pRecords[0]), list->pBuffer + 28);
    EXPECT_EQ(GetFeatureInfoData(list, 0x1B04), list->pRecords[c.kept.size() - 1]);
    EXPECT_EQ(GetFeatureInfoData(list, 0x1E00) != nullptr, !c.visibleOnly);
    EXPECT_EQ(GetFeatureInfoData(list, 0x2100), nullptr);
    // Released by the reader's own routine.
    EXPECT_EQ(list->pfnFree, &FreeFeatureList);
    FeatureListRelease(list);
  }
  FeatureListRelease(nullptr);
  FreeFeatureList(nullptr);
}

TEST_F(FeatureListFile, AFeatureFiledTwiceIsFoundAsItsFirstRecord) {
  const CacheRecord second = {0x1000, 0x09, 0xFFFF, Ulongs({2, 1, 1, 1, 60, 5})};
  QD_STATUS status = 0;
  tFeatureList* list = Load(Write(CacheFile({kHidden, kBattery, second})), TRUE, &status);
  ASSERT_EQ(status, QD_SUCCESS);
  ASSERT_EQ(list->ulCount, 2u);
  EXPECT_EQ(Bytes(GetFeatureInfoData(list, 0x1000)), RecordBytes(kBattery));
  FeatureListRelease(list);

  // A file without records and one whose last record has an empty payload
  // are sound.
  list = Load(Write(CacheFile({})), TRUE, &status);
  ASSERT_EQ(status, QD_SUCCESS);
  EXPECT_EQ(list->ulCount, 0u);
  FeatureListRelease(list);
  list = Load(Write(CacheFile({kBattery, kHidden})), FALSE, &status);
  ASSERT_EQ(status, QD_SUCCESS);
  EXPECT_EQ(list->ulCount, 2u);
  FeatureListRelease(list);
}

TEST_F(FeatureListFile, ADamagedFileIsRefusedWholeAsAMissingOneIs) {
  const std::string battery = RecordBytes(kBattery), obsolete = RecordBytes(kObsolete);
  const std::string two = battery + obsolete;
  const std::string sound = CacheHeader(two.size(), 2) + two;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"shorter than a header", sound.substr(0, 27)},
      {"wrong magic", CacheHeader(two.size(), 2, -1, "5.20.51", std::string("TFD\0", 4)) + two},
      {"magic without its NUL", CacheHeader(two.size(), 2, -1, "5.20.51", "TFCX") + two},
      {"truncated: total size of the whole file", sound.substr(0, sound.size() - 10)},
      {"truncated, total size cut to match", CacheHeader(two.size() - 10, 2) + two.substr(0, two.size() - 10)},
      {"total size beyond the file", CacheHeader(two.size(), 2, static_cast<int64_t>(sound.size() + 4)) + two},
      {"total size short of the file", CacheHeader(two.size(), 2, static_cast<int64_t>(sound.size() - 4)) + two},
      {"total size 0", CacheHeader(two.size(), 2, 0) + two},
      {"count too large by one", CacheHeader(two.size(), 3) + two},
      {"count of all ones", CacheHeader(two.size(), 0xFFFFFFFF) + two},
      {"record size 0", CacheHeader(two.size(), 2) + RecordBytes(kBattery, 0) + kBattery.payload + obsolete},
      {"record size below its header", CacheHeader(two.size(), 2) + RecordBytes(kObsolete, 15) + kObsolete.payload + battery},
      {"record size past the end", CacheHeader(two.size(), 2) + battery + RecordBytes(kObsolete, 21) + kObsolete.payload},
      {"record size of all ones", CacheHeader(two.size(), 2) + battery + RecordBytes(kObsolete, 0xFFFFFFFF) + kObsolete.payload},
      {"last record without a whole header", CacheHeader(battery.size() + 8, 2) + battery + obsolete.substr(0, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(c.bytes);
    for (BOOL visibleOnly : {TRUE, FALSE}) {
      QD_STATUS status = 0;
      EXPECT_EQ(Load(path, visibleOnly, &status), nullptr);
      EXPECT_EQ(status, QD_FEATURE_CACHE_UNUSABLE);
    }
  }
  QD_STATUS status = 0;
  EXPECT_EQ(Load(Narrow(dir_.Path()) + "missing.ftc", TRUE, &status), nullptr);
  EXPECT_EQ(status, QD_FEATURE_CACHE_UNUSABLE);
  EXPECT_EQ(Load(Narrow(dir_.Path()), TRUE, &status), nullptr) << "a folder";
  EXPECT_EQ(status, QD_FEATURE_CACHE_UNUSABLE);
  EXPECT_EQ(LoadFeatureListFile(nullptr, nullptr, TRUE), QD_INVALID_PARAMETER);
  // The sound file beside them is read.
  tFeatureList* list = Load(Write(sound), TRUE, &status);
  ASSERT_EQ(status, QD_SUCCESS);
  EXPECT_EQ(list->ulCount, 2u);
  FeatureListRelease(list);
}

}  // namespace
