// The module's dump records of a private block that the test fills: their
// order, one group per collection slot in use, and report buffers that hold
// a keyboard's link key.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DeviceDump.h"
#include "XppDumpNames.h"
#include "XppDump.h"

namespace {

struct Entry {
  std::string name, type;
  BYTE format;
  std::vector<BYTE> value;
};
std::vector<Entry> g_entries;
std::vector<ULONGLONG> g_params;

ULONG RecordEntry(tDevice*, tHWEvent*, ULONGLONG ulParam, const char* sPrefix, const char* sName, const char* sType,
                  BYTE format, USHORT usSize, const void* pValue) {
  const BYTE* p = static_cast<const BYTE*>(pValue);
  g_entries.push_back({std::string(sPrefix) + sName, sType, format, std::vector<BYTE>(p, p + usSize)});
  g_params.push_back(ulParam);
  return 1;
}

const Entry* Find(const std::string& name) {
  for (const Entry& e : g_entries)
    if (e.name == name) return &e;
  return nullptr;
}

class XppDump : public ::testing::Test {
 protected:
  void SetUp() override {
    g_entries.clear();
    g_params.clear();
    info_ = std::make_unique<XPPDEVINFO>();
    memset(info_.get(), 0, sizeof(XPPDEVINFO));
    device_ = std::make_unique<tDevice>();
    memset(device_.get(), 0, sizeof(tDevice));
    device_->pUMDinfo[UMD_XRPP] = info_.get();
    for (ULONG i = 0; i < 2; ++i) {
      cols_[i] = std::make_unique<tColInfo>();
      memset(cols_[i].get(), 0, sizeof(tColInfo));
      snprintf(cols_[i]->sPath, sizeof cols_[i]->sPath, "\\\\?\\hid#col%d", static_cast<int>(i));
      for (ULONG b = 0; b < XPP_REPORT_SIZE; ++b) cols_[i]->ReadReport[b] = static_cast<BYTE>(0x10 * (i + 1) + b);
    }
    info_->ulProductID = 0xC101;
    for (ULONG b = 0; b < XPP_REPORT_SIZE; ++b) info_->Response[b] = static_cast<BYTE>(b + 1);
    info_->diDeviceTree[0] = 0x11;
    info_->diDeviceTree[3] = 0x44;
  }

  void Dump() {
    const tDeviceDumpContext context = {RecordEntry, nullptr, nullptr, 0x3000};
    ULONG ulReturned = 7;
    EXPECT_EQ(XPPDeviceDumpControl(device_.get(), const_cast<tDeviceDumpContext*>(&context), &ulReturned), QD_SUCCESS);
  }

  std::unique_ptr<XPPDEVINFO> info_;
  std::unique_ptr<tDevice> device_;
  std::unique_ptr<tColInfo> cols_[2];
};

TEST_F(XppDump, TheBlocksFieldsThenOneGroupPerCollectionSlotInUseThenTheDeviceTree) {
  // Slots 1 and 4: the groups carry their slot numbers, the empty slots none.
  info_->pCol[1] = cols_[0].get();
  info_->pCol[4] = cols_[1].get();
  Dump();
  const std::vector<std::string> expected = XppDumpNames({1, 4});
  std::vector<std::string> names;
  for (const Entry& e : g_entries) names.push_back(e.name);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(g_params, std::vector<ULONGLONG>(g_entries.size(), 0x3000)) << "the context's values travel";

  // Values are the live fields, at their sizes.
  const Entry* pid = Find("pXPP->ulProductID");
  ASSERT_NE(pid, nullptr);
  EXPECT_EQ(pid->value, (std::vector<BYTE>{0x01, 0xC1, 0, 0}));
  EXPECT_EQ(pid->format, QD_DUMP_HEX);
  const Entry* path = Find("pXPP->pCol[4]->sPath");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->value.size(), static_cast<size_t>(MAX_PATH));
  EXPECT_STREQ(reinterpret_cast<const char*>(path->value.data()), "\\\\?\\hid#col1");
  EXPECT_EQ(path->format, QD_DUMP_TEXT);
  const Entry* tree = Find("pXPP->diDeviceTree");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->type, "DEVINST[]");
  EXPECT_EQ(tree->format, QD_DUMP_DWORDS);
  EXPECT_EQ(tree->value.size(), 16u);
  EXPECT_EQ(tree->value[0], 0x11);
  EXPECT_EQ(tree->value[12], 0x44);
  const Entry* response = Find("pXPP->Response");
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->value, std::vector<BYTE>(info_->Response, info_->Response + XPP_REPORT_SIZE));
}

TEST_F(XppDump, AReportBufferHoldingALinkKeyIsDumpedAsZeros) {
  info_->pCol[0] = cols_[0].get();
  info_->pCol[1] = cols_[1].get();
  const BYTE keyReport[] = {0x11, 0x01, XPP_SUBID_LINK_KEY, 0x10, 'S', 'E', 'C', 'R', 'E', 'T'};
  struct Case {
    const char* what;
    BYTE* buffer;
    const char* entry;
  } cases[] = {
      {"the response", info_->Response, "pXPP->Response"},
      {"a collection's read", cols_[1]->ReadReport, "pXPP->pCol[1]->ReadReport"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> saved(c.buffer, c.buffer + XPP_REPORT_SIZE);
    memcpy(c.buffer, keyReport, sizeof keyReport);
    g_entries.clear();
    g_params.clear();
    Dump();
    const Entry* e = Find(c.entry);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, std::vector<BYTE>(XPP_REPORT_SIZE, 0));
    EXPECT_EQ(e->format, QD_DUMP_BYTES);
    // The other buffers keep what they hold.
    for (const char* other : {"pXPP->Response", "pXPP->pCol[0]->ReadReport", "pXPP->pCol[1]->ReadReport"}) {
      if (std::string(other) == c.entry) continue;
      const Entry* o = Find(other);
      ASSERT_NE(o, nullptr);
      EXPECT_NE(o->value, std::vector<BYTE>(XPP_REPORT_SIZE, 0)) << other;
    }
    EXPECT_EQ(std::vector<BYTE>(c.buffer, c.buffer + sizeof keyReport),
              std::vector<BYTE>(keyReport, keyReport + sizeof keyReport))
        << "the device's own buffer is untouched";
    memcpy(c.buffer, saved.data(), XPP_REPORT_SIZE);
  }
}

}  // namespace
