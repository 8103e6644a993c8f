// The model-compare callbacks, each with its match rule as a table.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "DevMgrApi.h"
#include "IniDb.h"
#include "ModelCompare.h"
#include "TraceLog.h"

using zephtest::LogWatch;

namespace {

::testing::Environment* const g_traceEnv =
    ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("MODELCMT"));

tModelInfo Model(ULONG model, ULONG sub = 0) {
  tModelInfo m = {};
  m.Model = model;
  m.SubModel = sub;
  return m;
}

void* Ptr(ULONG_PTR value) { return reinterpret_cast<void*>(value); }

TEST(ModelCompare, DeviceModel) {
  const tModelInfo m = Model(0x01000005, 0x1A);
  struct Case {
    ULONG_PTR model;
    ULONG_PTR sub;
    BOOL match;
  } cases[] = {
      {0x01000005, 0x1A, TRUE},
      {0x01000005, 0, FALSE},
      {0x01000006, 0x1A, FALSE},
      {0x02000005, 0x1A, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.model << "-" << c.sub);
    EXPECT_EQ(WndCompareDeviceModel(&m, c.model, Ptr(c.sub)), c.match);
  }
}

TEST(ModelCompare, IdentifierFields) {
  tModelInfo m = Model(0x01000001);
  m.usPID = 0x0A1B;
  m.ulZWID = 81;
  m.ulSubId = 0x105;
  m.ulDevId = 0x1234;
  struct Case {
    PFN_MODEL_COMPARE compare;
    const char* name;
    ULONG_PTR context;
    BOOL match;
  } cases[] = {
      {WndCompareModelPID, "PID", 0x0A1B, TRUE},
      {WndCompareModelPID, "PID", 0x0A1C, FALSE},
      {WndCompareModelPID, "PID", 0x10A1B, FALSE},  // all 32 bits count
      {WndCompareModelZWID, "ZWID", 81, TRUE},
      {WndCompareModelZWID, "ZWID", 82, FALSE},
      {WndCompareModelSubID, "SubID", 0x105, TRUE},
      {WndCompareModelSubID, "SubID", 0x5, FALSE},
      {WndCompareModelID, "ID", 0x1234, TRUE},
      {WndCompareModelID, "ID", 0x81, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " 0x" << std::hex << c.context);
    EXPECT_EQ(c.compare(&m, c.context, nullptr), c.match);
  }
}

TEST(ModelCompare, WeaveId) {
  char path[] = "weave.ftc";
  char empty[] = "";
  struct Case {
    const char* name;
    const char* modelPath;  // null: none
    ULONG_PTR qid;
    const char* text;
    BOOL match;
  } cases[] = {
      {"same id, no text", "weave.ftc", 0x4001, nullptr, TRUE},
      {"same id, empty text", "weave.ftc", 0x4001, "", TRUE},
      {"same id and path", "weave.ftc", 0x4001, "weave.ftc", TRUE},
      {"same id, other path", "weave.ftc", 0x4001, "other.ftc", FALSE},
      {"same id, path differs in case", "weave.ftc", 0x4001, "WEAVE.ftc", FALSE},
      {"same id, model without path", nullptr, 0x4001, "other.ftc", TRUE},
      {"same id, model with empty path", "", 0x4001, "other.ftc", FALSE},
      {"other id", "weave.ftc", 0x4002, "weave.ftc", FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tModelInfo m = Model(0x03000001);
    m.usQID = 0x4001;
    m.sFeatureCachePath = !c.modelPath ? nullptr : (*c.modelPath ? path : empty);
    EXPECT_EQ(WndCompareWeaveID(&m, c.qid, const_cast<char*>(c.text)), c.match);
  }
}

TEST(ModelCompare, Ps2Identity) {
  struct Case {
    const char* name;
    ULONG model;
    ULONG devId, subId;
    ULONG_PTR context;  // sub << 16 | device
    BOOL match;
  } cases[] = {
      {"receiver by its device id", 0x03000001, 0x12, 0, 0x00000012, TRUE},
      {"receiver ignores the sub id", 0x03000001, 0x12, 0x999, 0x00050012, TRUE},
      {"receiver of another id", 0x03000001, 0x12, 0, 0x00000013, FALSE},
      {"receiver with device id 0 never", 0x03000001, 0, 0, 0x00000000, FALSE},
      {"keyboard by device and sub id", 0x02000001, 0x12, 0x105, 0x00050012, TRUE},
      {"keyboard with device id 0", 0x02000001, 0, 0x105, 0x00050000, TRUE},
      {"keyboard of another sub id", 0x02000001, 0x12, 0x105, 0x00060012, FALSE},
      {"keyboard needs the sub id", 0x02000001, 0x12, 0x105, 0x00000012, FALSE},
      {"keyboard of another device id", 0x02000001, 0x12, 0x105, 0x00050013, FALSE},
      {"mouse never", 0x01000001, 0x12, 0x105, 0x00050012, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tModelInfo m = Model(c.model);
    m.ulDevId = c.devId;
    m.ulSubId = c.subId;
    EXPECT_EQ(WndCompareModelPS2(&m, c.context, nullptr), c.match);
  }
}

struct IdentityCase {
  const char* name;
  USHORT bcd, mask;
  USHORT vid, pid, version;
  BOOL match;
};

const IdentityCase kIdentityCases[] = {
    {"any release when the model gives none", 0, 0xFFFF, 0x2F1D, 0x0A1B, 0x7777, TRUE},
    {"masked release, low end", 0x1200, 0xFF00, 0x2F1D, 0x0A1B, 0x1200, TRUE},
    {"masked release, high end", 0x1200, 0xFF00, 0x2F1D, 0x0A1B, 0x12FF, TRUE},
    {"masked release, above", 0x1200, 0xFF00, 0x2F1D, 0x0A1B, 0x1300, FALSE},
    {"masked release, below", 0x1200, 0xFF00, 0x2F1D, 0x0A1B, 0x11FF, FALSE},
    {"exact release", 0x1200, 0xFFFF, 0x2F1D, 0x0A1B, 0x1200, TRUE},
    {"exact release, other", 0x1200, 0xFFFF, 0x2F1D, 0x0A1B, 0x1201, FALSE},
    {"other vendor", 0, 0xFFFF, 0x2F1E, 0x0A1B, 0x1200, FALSE},
    {"other product", 0, 0xFFFF, 0x2F1D, 0x0A1C, 0x1200, FALSE},
};

tModelInfo IdentityModel(const IdentityCase& c) {
  tModelInfo m = Model(0x01000001);
  m.usVID = 0x2F1D;
  m.usPID = 0x0A1B;
  m.usBcdDevice = c.bcd;
  m.usBcdMask = c.mask;
  return m;
}

TEST(ModelCompare, UsbIdentity) {
  for (const IdentityCase& c : kIdentityCases) {
    SCOPED_TRACE(c.name);
    const tModelInfo m = IdentityModel(c);
    HIDD_ATTRIBUTES key = {0, c.vid, c.pid, c.version};
    EXPECT_EQ(WndCompareModelUsbIdentity(&m, 12, &key), c.match);
    EXPECT_FALSE(WndCompareModelUsbIdentity(&m, 272, &key));  // the wrong selector
  }
  const tModelInfo m = IdentityModel(kIdentityCases[0]);
  EXPECT_FALSE(WndCompareModelUsbIdentity(&m, 12, nullptr));
}

TEST(ModelCompare, HidAttributesWithCachePath) {
  for (const IdentityCase& c : kIdentityCases) {
    SCOPED_TRACE(c.name);
    const tModelInfo m = IdentityModel(c);
    tHidAttributesWithPath key = {};
    key.Attributes = {0, c.vid, c.pid, c.version};
    EXPECT_EQ(WndCompareModelHidAttributes(&m, 272, &key), c.match);
    EXPECT_FALSE(WndCompareModelHidAttributes(&m, 12, &key));
  }

  char modelPath[] = "C:\\Cache\\dev.ftc";
  char emptyPath[] = "";
  struct PathCase {
    const char* name;
    char* modelPath;
    std::string keyPath;
    BOOL match;
  } paths[] = {
      {"empty key path", modelPath, "", TRUE},
      {"model without path", nullptr, "C:\\Cache\\other.ftc", TRUE},
      {"model with empty path", emptyPath, "C:\\Cache\\other.ftc", TRUE},
      {"same path", modelPath, "C:\\Cache\\dev.ftc", TRUE},
      {"other path", modelPath, "C:\\Cache\\other.ftc", FALSE},
      {"longer key path", modelPath, "C:\\Cache\\dev.ftc2", FALSE},
  };
  for (const PathCase& c : paths) {
    SCOPED_TRACE(c.name);
    tModelInfo m = IdentityModel(kIdentityCases[0]);
    m.sFeatureCachePath = c.modelPath;
    tHidAttributesWithPath key = {};
    key.Attributes = {0, 0x2F1D, 0x0A1B, 0x1200};
    strcpy(key.sCachePath, c.keyPath.c_str());
    EXPECT_EQ(WndCompareModelHidAttributes(&m, 272, &key), c.match);
  }

  // A path that fills all 260 characters without a terminator: the first
  // 260 characters decide.
  std::string longPath(300, 'p');
  tModelInfo m = IdentityModel(kIdentityCases[0]);
  m.sFeatureCachePath = longPath.data();
  tHidAttributesWithPath key = {};
  key.Attributes = {0, 0x2F1D, 0x0A1B, 0};
  memset(key.sCachePath, 'p', sizeof key.sCachePath);
  EXPECT_TRUE(WndCompareModelHidAttributes(&m, 272, &key));
  EXPECT_FALSE(WndCompareModelHidAttributes(&m, 272, nullptr));
}

// The walk of DeviceFindModelInfo: every record in table order.
ULONG NextModelId(const std::vector<tModelInfo>& table, ULONG start) {
  ULONG next = start;
  for (const tModelInfo& m : table) EXPECT_FALSE(WndGetNextModelID(&m, 0, &next));
  return next;
}

TEST(ModelCompare, NextModelId) {
  struct Case {
    const char* name;
    std::vector<ULONG> models;
    ULONG start;
    ULONG next;
  } cases[] = {
      {"one above the highest of the type", {0x02000005, 0x02000009, 0x03000010}, 0x02000000, 0x0200000A},
      {"in any table order", {0x02000009, 0x02000005, 0x03000010}, 0x02000000, 0x0200000A},
      {"models below the start are passed over", {0x02000003, 0x02001000}, 0x02001001, 0x02001001},
      {"a model at the start counts", {0x02001001}, 0x02001001, 0x02001002},
      {"other types only", {0x01000005, 0x03000009}, 0x02000001, 0x02000001},
      {"the number stays in 24 bits", {0x02FFFFFF}, 0x02000000, 0x02000000},
      {"empty table", {}, 0x01001001, 0x01001001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<tModelInfo> table;
    for (ULONG id : c.models) table.push_back(Model(id));
    EXPECT_EQ(NextModelId(table, c.start), c.next);
  }
  const tModelInfo m = Model(0x02000001);
  LogWatch log;
  EXPECT_FALSE(WndGetNextModelID(&m, 0, nullptr));
  EXPECT_LOG(log, "assert NULL != pulNext");
}

TEST(ModelCompare, NullModelIsASoftAssertionAndNoMatch) {
  const PFN_MODEL_COMPARE callbacks[] = {
      WndCompareDeviceModel, WndGetNextModelID,  WndCompareModelPID,         WndCompareModelZWID,
      WndCompareModelSubID,  WndCompareModelID,  WndCompareWeaveID,          WndCompareModelPS2,
      WndCompareModelUsbIdentity, WndCompareModelHidAttributes,
  };
  ULONG next = 0x02000000;
  for (PFN_MODEL_COMPARE compare : callbacks) {
    LogWatch log;
    EXPECT_FALSE(compare(nullptr, 12, &next));
    EXPECT_LOG(log, "assert NULL != pIdent");
  }
  EXPECT_EQ(next, 0x02000000u);
}

}  // namespace
