// Key-code translation: both directions, the table selection and look-up
// order, and the row look-ups.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "KeyCodes.h"
#include "QdDevice.h"
#include "TraceLog.h"

using zephtest::LogWatch;

namespace {

::testing::Environment* const g_traceEnv =
    ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("KEYCODET"));

constexpr ULONG E0(ULONG scan) { return 0xC0000000 | scan; }
constexpr ULONG S(ULONG scan) { return 0x80000000 | scan; }
constexpr ULONG NP(ULONG vk) { return 0x20000000 | vk; }
constexpr ULONG U(ULONG ch) { return 0x10000000 | ch; }

struct Case {
  ULONG in;
  ULONG mask;
  ULONG out;
};

TEST(KeyCodeToValue, TablesAndOrder) {
  const Case cases[] = {
      {0x0C00B5, 0x01, E0(0x19)},
      {0x0C00B5, 0x02, 0},
      {0x010C00B5, 0x01, E0(0x19)},  // the key state byte is ignored
      {0x020C00B5, 0x01, E0(0x19)},
      {0xFF0C00B5, 0x3F, E0(0x19)},
      {0x0C022A, 0x01, E0(0x66)},
      {0x010082, 0x01, E0(0x5F)},
      {0x090010, 0x02, 0x6F},
      {0x090010, 0x0A, 0x6F},
      {0x090015, 0x0A, 0},  // 0x02 gives nothing, 0x08 has no row
      {0x090016, 0x02, 0x60},
      {0x090070, 0x08, NP(0x60)},
      {0x09006F, 0x08, NP(0x6B)},
      {0x090070, 0x02, 0},
      {0x0700B6, 0x20, U(0x0028)},
      {0x0700B7, 0x20, U(0x0029)},
      {0x070067, 0x20, U(0x003D)},
      {0x0700B6, 0x1F, 0},
      // The value-to-key-only tables are not looked at in this direction.
      {0x090001, 0x04, 0},
      {0x0C0095, 0x10, 0},
      {0x0C0095, 0xFF, 0},
      {0x0C00B5, 0x00, 0},
      {0x0000B5, 0x01, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "key 0x" << c.in << " mask 0x" << c.mask);
    EXPECT_EQ(WndKeyCodeToScanCode(nullptr, c.in, c.mask), c.out);
  }
}

TEST(ValueToKeyCode, TablesAndOrder) {
  const Case cases[] = {
      {E0(0x3B), 0x14, 0x0C0095},  // table 0x10 before table 0x04
      {E0(0x3B), 0x04, 0x090041},
      {E0(0x3B), 0x10, 0x0C0095},
      {E0(0x11), 0x14, 0x0C01BC},
      {E0(0x11), 0x04, 0x090001},
      {S(0x6A), 0x04, 0x090020},
      {S(0x6A), 0x14, 0x0C022D},
      {E0(0x58), 0x04, 0x09004C},
      {E0(0x4C), 0x20, 0x0700B6},  // the keypad "(" from its scan code
      {E0(0x64), 0x20, 0x0700B7},
      {S(0x59), 0x20, 0x070067},
      {U(0x0028), 0x20, 0},        // characters only go out
      {E0(0x19), 0x01, 0x0C00B5},
      {E0(0x5F), 0x01, 0x010082},
      {0x6F, 0x02, 0x090010},
      {NP(0x6F), 0x08, 0x09006C},
      {NP(0x6F), 0x02, 0},
      {0, 0x02, 0},                // "no translation" has no key
      {0, 0x3F, 0},
      {E0(0x19), 0x3E, 0},
      {E0(0x19) | 0x10000, 0x01, 0},  // looked up unmasked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "value 0x" << c.in << " mask 0x" << c.mask);
    EXPECT_EQ(WndScanCodeToKeyCode(nullptr, c.in, c.mask), c.out);
  }
}

TEST(KeyCodeTables, BothWaysTablesGoRoundTrip) {
  // A row of each both-ways table and the end rows of each table.
  const Case rows[] = {
      {0x0C00B5, 0x01, E0(0x19)}, {0x0C0183, 0x01, E0(0x6D)}, {0x0C022A, 0x01, E0(0x66)},
      {0x090010, 0x02, 0x6F},     {0x090014, 0x02, 0x6E},     {0x090070, 0x08, NP(0x60)},
      {0x09007A, 0x08, NP(0x6E)}, {0x09006F, 0x08, NP(0x6B)},
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << "key 0x" << r.in);
    EXPECT_EQ(WndKeyCodeToScanCode(nullptr, r.in, r.mask), r.out);
    EXPECT_EQ(WndScanCodeToKeyCode(nullptr, r.out, r.mask), r.in);
  }
}

TEST(KeyCodeTables, RowLookups) {
  const tKeyCodeRow table[] = {{0x10, 0}, {0x10, 7}, {0x11, 7}, {0x12, 9}};
  EXPECT_EQ(WndFindKeyCode(0x10, table, sizeof table), 0u);  // the first row answers, with nothing
  EXPECT_EQ(WndFindKeyCode(0x11, table, sizeof table), 7u);
  EXPECT_EQ(WndFindScanCode(7, table, sizeof table), 0x10u);
  EXPECT_EQ(WndFindScanCode(0, table, sizeof table), 0u);
  // Only whole rows within the size count.
  EXPECT_EQ(WndFindKeyCode(0x12, table, 3 * sizeof(tKeyCodeRow) + 4), 0u);
  EXPECT_EQ(WndFindKeyCode(0x12, table, sizeof table), 9u);
  EXPECT_EQ(WndFindScanCode(9, table, 0), 0u);
  EXPECT_EQ(WndFindKeyCode(0x11, nullptr, sizeof table), 0u);
}

TEST(KeyCodeTables, TracesNameTheDevice) {
  auto device = std::make_unique<tDevice>();
  memset(device.get(), 0, sizeof(tDevice));
  device->DUID = 0x1234;
  LogWatch log;
  EXPECT_EQ(WndScanCodeToKeyCode(device.get(), E0(0x19), 0x01), 0x0C00B5u);
  EXPECT_LOG(log, "WndScanCodeToKeyCode - DUID:0x00001234 - Scan:0xC0000019 - TBL:0x00000001.");
  EXPECT_LOG(log, "WndScanCodeToKeyCode - 0xC0000019 -> 0x000C00B5.");
  EXPECT_EQ(WndKeyCodeToScanCode(device.get(), 0x010C00B5, 0x01), E0(0x19));
  EXPECT_LOG(log, "WndKeyCodeToScanCode - KeyCode:0x010C00B5 - TBL:0x00000001.");
  EXPECT_LOG(log, "WndKeyCodeToScanCode - 0x010C00B5 -> 0xC0000019.");
}

}  // namespace
