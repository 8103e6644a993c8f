// A client program's feature questions (QD_GetFeatureList, QD_GetFeatureInfo)
// end to end: the library loaded by name, the main process it starts, whose
// model table names the feature cache files written here byte for byte.
#include <gtest/gtest.h>

#include <windows.h>

#include "E2eHarness.h"
#include "FeatureCacheBytes.h"

using namespace zephtest;
using namespace zephtest::e2e;

namespace {

constexpr ULONG kCached = 0x02000C01, kNoCache = 0x02000C02, kDeleted = 0x02000C03, kDamaged = 0x02000C04,
                kUnknown = 0x02000CFF;

// Three visible features, a hidden one between them, an obsolete unknown
// feature, and the battery filed twice.
const CacheRecord kFirmware = {0x0003, 0x02, 0xFFFF, Ulongs({1, 0, 0x00434241, 0x00451203, 1, 0, 0})};
const CacheRecord kHidden = {0x1E00, 0x203, 0xFFFF, ""};
const CacheRecord kObsolete = {0x4530, 0x504, 0x0102, ""};
const CacheRecord kBattery = {0x1000, 0x05, 0xFFFF, Ulongs({4, 0, 1, 1, 120, 10})};
const CacheRecord kBatteryAgain = {0x1000, 0x06, 0xFFFF, Ulongs({2, 1, 1, 1, 60, 5})};

std::string Ids(std::initializer_list<ULONG> ids) {
  std::string out;
  for (ULONG id : ids) out += (out.empty() ? "" : ",") + Fixed(id);
  return out;
}

class FeatureListE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    KeepStandardStreamsToThisProcess();
    ASSERT_FALSE(SharedMemoryExists()) << "another process still holds QD_ZEPH_SharedGblMem";
    ASSERT_TRUE(install_.ok());
    ASSERT_TRUE(trace_.Apply(install_.TraceLog()));
    ASSERT_TRUE(deviceTable_.Delete());
    const std::wstring cache = install_.Dir() + L"cache\\";
    ASSERT_TRUE(CreateDirectoryW(cache.c_str(), nullptr));
    cachedFile_ = cache + L"2F1D_ABC_1203_0045_1.ftc";
    deletedFile_ = cache + L"2F1D_ABC_1204_0045_1.ftc";
    ASSERT_TRUE(WriteFileBytes(cachedFile_, CacheFile({kFirmware, kHidden, kObsolete, kBattery, kBatteryAgain})));
    ASSERT_TRUE(WriteFileBytes(deletedFile_, CacheFile({kBattery})));
    // Four records announced, three filed.
    const std::string three = RecordBytes(kFirmware) + RecordBytes(kBattery) + RecordBytes(kObsolete);
    ASSERT_TRUE(WriteFileBytes(cache + L"damaged.ftc", CacheHeader(three.size(), 4) + three));
    // The models, in the library's own folder (no "DeviceTable").
    const std::string models = ";ZEPH\r\n[0x02000C01]\r\nNAME=Sim_Cached_Keyboard\r\nCACHE=" + Narrow(cachedFile_) +
                               "\r\n[0x02000C02]\r\nNAME=Sim_Plain_Keyboard\r\n"
                               "[0x02000C03]\r\nNAME=Sim_Deleted_Keyboard\r\nCACHE=" +
                               Narrow(deletedFile_) + "\r\n[0x02000C04]\r\nNAME=Sim_Damaged_Keyboard\r\nCACHE=" +
                               Narrow(cache) + "damaged.ftc\r\n";
    ASSERT_TRUE(WriteFileBytes(install_.Dir() + L"features.ini", models));

    ASSERT_TRUE(client_.Start(install_)) << "the client program did not start";
    ASSERT_EQ(client_.LoadAndOpen(), "") << install_.Trace();
    ASSERT_TRUE(main_.Attach()) << install_.Trace();
  }
  void TearDown() override {
    client_.Quit();
    if (main_.Attached() && main_.Running()) {
      EXPECT_TRUE(main_.WaitExit().has_value()) << "the main process stayed";
    }
    main_.Forget();
  }

  Install install_;
  TraceSettings trace_;
  RegValueGuard deviceTable_{HKEY_LOCAL_MACHINE, kZephKey, L"DeviceTable"};
  std::wstring cachedFile_, deletedFile_;
  Client client_;
  MainProcess main_;
};

TEST_F(FeatureListE2E, TheVisibleFeaturesInFileOrderAndTheListsCapacity) {
  Fields f = client_.Do("features " + Num(kCached));
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Value(f, "count"), 4u);
  const ULONG none = 0xEEEEEEEE;
  struct Case {
    ULONG capacity;
    QD_STATUS status;
    std::string ids;  // the list and one cell beyond it
  } cases[] = {
      {4, QD_SUCCESS, Ids({0x0003, 0x4530, 0x1000, 0x1000, none})},
      {3, QD_INVALID_SIZE, Ids({none, none, none, none})},
      {0, QD_INVALID_SIZE, Ids({none})},
      {6, QD_SUCCESS, Ids({0x0003, 0x4530, 0x1000, 0x1000, none, none, none})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    f = client_.Do("features " + Num(kCached) + " " + std::to_string(c.capacity));
    EXPECT_EQ(Value(f, "status"), c.status);
    EXPECT_EQ(Text(f, "ids"), c.ids);
  }
}

TEST_F(FeatureListE2E, AFeaturesRecordAsFiledAndStatusFiveForOneTheListLacks) {
  const std::string battery = RecordBytes(kBattery);
  Fields f = client_.Do("featureinfo " + Num(kCached) + " 0x1000");
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << install_.Trace();
  EXPECT_EQ(Value(f, "size"), battery.size()) << "the first of the two records";

  const std::string beyond = "eeeeeeee";
  f = client_.Do("featureinfo " + Num(kCached) + " 0x1000 " + std::to_string(battery.size()));
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(f, "record"), Hex(battery.data(), battery.size()) + beyond);
  f = client_.Do("featureinfo " + Num(kCached) + " 0x4530 64");
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS);
  const std::string obsolete = RecordBytes(kObsolete);
  EXPECT_EQ(Text(f, "record").substr(0, obsolete.size() * 2), Hex(obsolete.data(), obsolete.size()));
  f = client_.Do("featureinfo " + Num(kCached) + " 0x1000 " + std::to_string(battery.size() - 1));
  EXPECT_EQ(Value(f, "status"), QD_INVALID_SIZE);
  EXPECT_EQ(Text(f, "record"), std::string(battery.size() * 2 - 2, 'e') + beyond);

  // The hidden feature and one the file lacks: status 5, size 0.
  for (const char* id : {"0x1E00", "0x2100"}) {
    SCOPED_TRACE(id);
    f = client_.Do("featureinfo " + Num(kCached) + " " + id);
    EXPECT_EQ(Value(f, "status"), QD_FEATURE_NOT_FOUND);
    EXPECT_EQ(Value(f, "size"), 0u);
    f = client_.Do("featureinfo " + Num(kCached) + " " + id + " 64");
    EXPECT_EQ(Value(f, "status"), QD_FEATURE_NOT_FOUND);
    EXPECT_EQ(Text(f, "record"), std::string(136, 'e'));
  }
}

TEST_F(FeatureListE2E, WithoutAUsableCacheEveryQuestionGetsThePathsOrTheReadersStatus) {
  // Read anew at every call: the deleted model's file answers until it goes.
  EXPECT_EQ(Value(client_.Do("features " + Num(kDeleted)), "count"), 1u);
  ASSERT_TRUE(DeleteFileW(deletedFile_.c_str()));
  struct Case {
    ULONG model;
    QD_STATUS status;
  } cases[] = {
      {kNoCache, QD_DEVICE_NOT_CAPABLE},
      {kUnknown, QD_INVALID_PARAMETER},
      {kDeleted, QD_FEATURE_CACHE_UNUSABLE},
      {kDamaged, QD_FEATURE_CACHE_UNUSABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Num(c.model));
    Fields f = client_.Do("features " + Num(c.model));
    EXPECT_EQ(Value(f, "status"), c.status);
    EXPECT_EQ(Value(f, "count"), 0xEEEEEEEEu) << "nothing written";
    f = client_.Do("features " + Num(c.model) + " 2");
    EXPECT_EQ(Value(f, "status"), c.status);
    EXPECT_EQ(Text(f, "ids"), Ids({0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE}));
    f = client_.Do("featureinfo " + Num(c.model) + " 0x1000");
    EXPECT_EQ(Value(f, "status"), c.status);
    EXPECT_EQ(Value(f, "size"), 0xEEEEEEEEu);
    f = client_.Do("featureinfo " + Num(c.model) + " 0x1000 64");
    EXPECT_EQ(Value(f, "status"), c.status);
  }
  EXPECT_TRUE(install_.TraceHas("is not used: a record runs past the end")) << install_.Trace();
  // The sound file still answers.
  EXPECT_EQ(Value(client_.Do("features " + Num(kCached)), "count"), 4u);
}

}  // namespace
