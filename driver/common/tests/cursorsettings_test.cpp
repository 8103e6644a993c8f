// The system cursor settings through this prefix's own SystemParametersInfo
// and current-user registry: clearing to neutral values with the user's saved
// once, restoring from the saved values or the control panel's snapshot, and
// the variation against that snapshot. Every case puts the prefix's settings
// and values back.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "CursorGuard.h"
#include "DrvSettings.h"
#include "TraceLog.h"

using namespace zephtest;

namespace {

::testing::Environment* const g_traceEnv = ::testing::AddGlobalTestEnvironment(new TraceToLogFile("CURSOR"));

constexpr DWORD kMissing = 0xFFFFFFFFu;
const std::vector<DWORD> kNothing(7, kMissing);

const SystemCursor kUser = kUserCursor;
const std::vector<DWORD>& kUserValues = kUserCursorValues;
SystemCursor Neutral(UINT lines) { return NeutralCursor(lines); }

// The other settings a snapshot or a saved copy may hold (scrolling is saved
// but never restored).
const std::vector<DWORD> kOtherValues = {15, 0, 6, 12, 8, 3, 0};
const SystemCursor kOther = MakeCursor(15, 6, 12, 0, FALSE, 5);

class CursorSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every case starts with the user's own settings and nothing stored.
    ASSERT_TRUE(kUser.Write());
    RegDeleteKeyW(HKEY_CURRENT_USER, kCursorSnapshotKey);
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kCursorZephKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const wchar_t* name : kCursorValueNames) RegDeleteValueW(key, name);
    RegDeleteValueW(key, L"MouseSettingsCleared");
    RegCloseKey(key);
  }
  void TearDown() override { WndSetCursorSystemCallForTesting(nullptr); }

  CursorGuard guard_;
};

// What a case stores before the call, what it calls, and what it leaves.
struct Case {
  const char* name;
  std::vector<DWORD> saved;      // the user's key: seven values (kNothing: none)
  DWORD savedCleared;            // its flag (kMissing: none)
  std::vector<DWORD> snapshot;   // the snapshot key (empty: no key)
  DWORD snapshotCleared;
  enum { kClear, kRestore } call;
  BOOL force;
  BOOL fromSnapshot;
  BOOL result;
  SystemCursor system;           // afterwards
  std::vector<DWORD> savedAfter;
  DWORD savedClearedAfter;
  DWORD snapshotClearedAfter;
};

TEST_F(CursorSettingsTest, ClearAndRestoreFollowTheFlagAndTheForce) {
  const Case cases[] = {
      {"first clear saves the seven values and makes the settings neutral", kNothing, kMissing, {}, kMissing,
       Case::kClear, FALSE, FALSE, TRUE, Neutral(5), kUserValues, 1, kMissing},
      {"a second clear changes nothing and keeps the saved values", kOtherValues, 1, {}, kMissing, Case::kClear, FALSE,
       FALSE, TRUE, kUser, kOtherValues, 1, kMissing},
      {"a forced clear saves nothing", kNothing, kMissing, {}, kMissing, Case::kClear, TRUE, FALSE, TRUE, Neutral(5),
       kNothing, 1, kMissing},
      {"a forced clear while cleared keeps the saved values", kOtherValues, 1, {}, kMissing, Case::kClear, TRUE, FALSE,
       TRUE, Neutral(5), kOtherValues, 1, kMissing},
      {"a restore while not cleared does nothing", kOtherValues, 0, {}, kMissing, Case::kRestore, FALSE, FALSE, TRUE,
       kUser, kOtherValues, 0, kMissing},
      {"a restore while cleared puts the saved values back", kOtherValues, 1, {}, kMissing, Case::kRestore, FALSE,
       FALSE, TRUE, kOther, kOtherValues, 0, kMissing},
      {"a forced restore without the flag puts them back too", kOtherValues, kMissing, {}, kMissing, Case::kRestore,
       TRUE, FALSE, TRUE, kOther, kOtherValues, 0, kMissing},
      {"the snapshot without the flag is not used unless forced", kNothing, 1, kOtherValues, kMissing, Case::kRestore,
       FALSE, TRUE, TRUE, kUser, kNothing, 1, kMissing},
      {"the snapshot is used when forced, and only its own flag is cleared", kNothing, 1, kOtherValues, kMissing,
       Case::kRestore, TRUE, TRUE, TRUE, kOther, kNothing, 1, 0},
      {"a restore from a snapshot key that is not there fails and creates nothing", kOtherValues, 1, {}, kMissing,
       Case::kRestore, TRUE, TRUE, FALSE, kUser, kOtherValues, 1, kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.saved != kNothing || c.savedCleared != kMissing) {
      ASSERT_TRUE(WriteCursorValues(kCursorZephKey, c.saved == kNothing ? std::vector<DWORD>{} : c.saved,
                                    c.savedCleared));
    }
    if (!c.snapshot.empty()) {
      ASSERT_TRUE(WriteCursorValues(kCursorSnapshotKey, c.snapshot, c.snapshotCleared));
    }

    const BOOL result = c.call == Case::kClear ? WndClearCursorSettings(c.force)
                                               : WndRestoreCursorSettings(c.force, c.fromSnapshot);
    EXPECT_EQ(result, c.result);
    const SystemCursor now = SystemCursor::Read();
    EXPECT_TRUE(now == c.system) << now.Text() << " instead of " << c.system.Text();
    EXPECT_EQ(ReadCursorValues(kCursorZephKey), c.savedAfter);
    EXPECT_EQ(UserDword(kCursorZephKey, L"MouseSettingsCleared"), c.savedClearedAfter);
    EXPECT_EQ(UserDword(kCursorSnapshotKey, L"MouseSettingsCleared"), c.snapshotClearedAfter);
    HKEY key;
    const bool snapshotThere = RegOpenKeyExW(HKEY_CURRENT_USER, kCursorSnapshotKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (snapshotThere) RegCloseKey(key);
    EXPECT_EQ(snapshotThere, !c.snapshot.empty());
    EXPECT_EQ(WndAreMouseSettingsCleared(), c.savedClearedAfter == 1);
  }
}

TEST_F(CursorSettingsTest, AKeyWithoutTheSecondThresholdRestoresTheSpeedOnly) {
  ASSERT_TRUE(WriteCursorValues(kCursorZephKey, kOtherValues, 1));
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kCursorZephKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, L"MouseThreshold2"), ERROR_SUCCESS);
  RegCloseKey(key);
  LogWatch log;

  EXPECT_TRUE(WndRestoreCursorSettings(FALSE, FALSE));
  const SystemCursor now = SystemCursor::Read();
  EXPECT_EQ(now.speed, 15);
  EXPECT_EQ(std::vector<int>(now.mouse, now.mouse + 3), (std::vector<int>{2, 5, 1})) << "acceleration untouched";
  EXPECT_FALSE(now.swapped) << "the button swap is restored";
  EXPECT_EQ(UserDword(kCursorZephKey, L"MouseSettingsCleared"), 0u);
  EXPECT_LOG(log, "assert MouseThreshold2");

  // Without the pointer speed nothing of speed and acceleration is set, and
  // the restore reports it.
  ASSERT_TRUE(kUser.Write());
  ASSERT_TRUE(WriteCursorValues(kCursorZephKey, kOtherValues, 1));
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kCursorZephKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, L"MouseSensitivity"), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_FALSE(WndRestoreCursorSettings(FALSE, FALSE));
  EXPECT_EQ(SystemCursor::Read().speed, 7);
  EXPECT_EQ(UserDword(kCursorZephKey, L"MouseSettingsCleared"), 0u);
}

// The first clear must not lose the user's settings when they could not be
// saved: it clears nothing and fails.
TEST_F(CursorSettingsTest, AFirstClearWhoseSaveFailsClearsNothing) {
  static UINT s_failing = 0;
  WndSetCursorSystemCallForTesting([](UINT action, UINT param, PVOID pv, UINT flags) -> BOOL {
    if (action == s_failing) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
    return SystemParametersInfoA(action, param, pv, flags);
  });
  for (UINT failing : {SPI_GETMOUSE, SPI_GETMOUSESPEED, SPI_GETWHEELSCROLLLINES}) {
    SCOPED_TRACE(failing);
    SetUp();
    s_failing = failing;
    EXPECT_FALSE(WndClearCursorSettings(FALSE));
    const SystemCursor now = SystemCursor::Read();
    EXPECT_TRUE(now == kUser) << now.Text();
    EXPECT_EQ(UserDword(kCursorZephKey, L"MouseSettingsCleared"), kMissing);
    EXPECT_FALSE(WndAreMouseSettingsCleared());
  }
  // Once the save works the next clear is a first clear again.
  s_failing = 0;
  EXPECT_TRUE(WndClearCursorSettings(FALSE));
  EXPECT_EQ(ReadCursorValues(kCursorZephKey), kUserValues);
  EXPECT_TRUE(SystemCursor::Read() == Neutral(5));

  // A forced clear saves nothing, so a failing read does not hold it back.
  SetUp();
  s_failing = SPI_GETMOUSE;
  EXPECT_TRUE(WndClearCursorSettings(TRUE));
  EXPECT_TRUE(SystemCursor::Read() == Neutral(5));
}

TEST_F(CursorSettingsTest, TheVariationAgainstTheSnapshotTakesDifferencesAndTheSwapState) {
  CursorSettingsVariation variation;
  auto Reset = [&] { memset(&variation, 0xAB, sizeof variation); };

  // No snapshot key: nothing is filled.
  Reset();
  EXPECT_FALSE(WndGetCursorSettingsVariation(&variation));
  EXPECT_EQ(variation.Sensitivity, 0xABABABABu);

  struct {
    const char* name;
    std::vector<DWORD> snapshot;
    DWORD buttonSwap, vertical, horizontal, sensitivity, speed;
  } cases[] = {
      // kUser is current: speed 7, acceleration 1, 5 lines, swapped.
      {"current swapped, snapshot not", {10, 0, 0, 0, 3, 3, 0}, TRUE, 2, 0, static_cast<DWORD>(-3), 1},
      {"both swapped", {7, 1, 2, 5, 5, 3, 1}, FALSE, 0, 0, 0, 0},
      {"swapped as any value other than 0", {9, 1, 9, 9, 6, 4, 2}, FALSE, static_cast<DWORD>(-1),
       static_cast<DWORD>(-1), static_cast<DWORD>(-2), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteCursorValues(kCursorSnapshotKey, c.snapshot));
    Reset();
    EXPECT_TRUE(WndGetCursorSettingsVariation(&variation));
    EXPECT_EQ(variation.ButtonSwap, c.buttonSwap);
    EXPECT_EQ(variation.VerticalScroll, c.vertical);
    EXPECT_EQ(variation.HorizontalScroll, c.horizontal);
    EXPECT_EQ(variation.Sensitivity, c.sensitivity);
    EXPECT_EQ(variation.Speed, c.speed);
    EXPECT_EQ(variation.Threshold1, 0xABABABABu) << "the thresholds are left as they were";
    EXPECT_EQ(variation.Threshold2, 0xABABABABu);
  }

  // A snapshot that misses a value is not compared.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kCursorSnapshotKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, L"MouseButtonSwapping"), ERROR_SUCCESS);
  RegCloseKey(key);
  Reset();
  EXPECT_FALSE(WndGetCursorSettingsVariation(&variation));
  EXPECT_EQ(variation.ButtonSwap, 0xABABABABu);

  CursorSettings a = {}, b = {};
  EXPECT_FALSE(WndCompareCursorSettings(nullptr, &b, &variation));
  EXPECT_FALSE(WndCompareCursorSettings(&a, nullptr, &variation));
  EXPECT_FALSE(WndCompareCursorSettings(&a, &b, nullptr));
}

TEST_F(CursorSettingsTest, SavedValuesRoundTripAndTheScrollPiecesSetOnlyTheirOwnSetting) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kCursorSnapshotKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  CursorSettings current = {};
  ASSERT_TRUE(WndGetCurrentCursorSettings(&current));
  EXPECT_EQ(current.HorizontalScroll, 3u) << "always 3, the system is not asked";
  ASSERT_TRUE(WndSaveCursorSettings(key, &current));
  EXPECT_EQ(ReadCursorValues(kCursorSnapshotKey), kUserValues);
  CursorSettings back = {};
  EXPECT_TRUE(WndRetrieveCursorSettings(key, &back));
  EXPECT_EQ(memcmp(&back, &current, sizeof back), 0);

  EXPECT_TRUE(WndClearVerticalScrolling(key));
  EXPECT_EQ(SystemCursor::Read().lines, 3u);
  EXPECT_TRUE(WndRestoreVerticalScrolling(key));
  EXPECT_EQ(SystemCursor::Read().lines, 5u);
  EXPECT_TRUE(WndClearHorizontalScrolling(key));
  EXPECT_TRUE(WndRestoreHorizontalScrolling(key));
  EXPECT_EQ(SystemCursor::Read().speed, 7) << "only scrolling was touched";

  // Missing or mistyped values are refused.
  ASSERT_EQ(RegDeleteValueW(key, L"MouseVerticalScroll"), ERROR_SUCCESS);
  const char text[] = "5";
  ASSERT_EQ(RegSetValueExA(key, "MouseHorizontalScroll", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, L"MouseButtonSwapping"), ERROR_SUCCESS);
  EXPECT_FALSE(WndRestoreVerticalScrolling(key));
  EXPECT_FALSE(WndRestoreHorizontalScrolling(key));
  EXPECT_FALSE(WndRestoreMouseButtonsSwitch(key));
  EXPECT_FALSE(WndRetrieveCursorSettings(key, &back));
  EXPECT_FALSE(WndRetrieveCursorSettings(key, nullptr));
  EXPECT_FALSE(WndGetCurrentCursorSettings(nullptr));
  RegCloseKey(key);
}

}  // namespace
