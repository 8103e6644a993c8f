#include "BatteryStatus.h"

#include "DrvApi.h"

namespace gearconsole {

namespace {

struct tPowerStatus {
  ULONG Size;
  ULONG ChargeState;
  ULONG LevelCount;
  ULONG Level;
  ULONG Reserved;
  ULONG Extra;
  ULONG Reserved2;
};
static_assert(sizeof(tPowerStatus) == 28);

struct LevelText {
  int iconClass;
  const wchar_t* key;
};

constexpr LevelText kCritical = {4, L"IDS_BATT_LEVEL_CRITICAL"};
constexpr LevelText kLowOfThree = {1, L"IDS_BATT_LEVEL_LOW"};
constexpr LevelText kLow = {0, L"IDS_BATT_LEVEL_LOW"};
constexpr LevelText kFair = {1, L"IDS_BATT_LEVEL_FAIR"};
constexpr LevelText kGood = {2, L"IDS_BATT_LEVEL_GOOD"};
constexpr LevelText kFullOfThree = {2, L"IDS_BATT_LEVEL_FULL"};
constexpr LevelText kFull = {3, L"IDS_BATT_LEVEL_FULL"};

// Rows by level count 2 to 5, columns by level 1 to 5.
constexpr LevelText kLevels[4][5] = {
    {kCritical, kGood},
    {kCritical, kLowOfThree, kFullOfThree},
    {kCritical, kLow, kGood, kFull},
    {kCritical, kLow, kFair, kGood, kFull},
};

void Set(BatteryStatus& out, CStdStr<wchar_t>& textKey, int iconClass, const wchar_t* key) {
  out.iconClass = iconClass;
  textKey = key;
}

}  // namespace

void GetBatteryLevelText(int level, int levelCount, BatteryStatus& out, CStdStr<wchar_t>& textKey) {
  Set(out, textKey, 5, L"IDS_BATT_LEVEL_UNKNOWN");
  if (levelCount < 2 || levelCount > 5 || level < 1 || level > levelCount) return;
  const LevelText& cell = kLevels[levelCount - 2][level - 1];
  Set(out, textKey, cell.iconClass, cell.key);
}

bool GetBatteryStatusText(QD_DUID id, BatteryStatus& out) {
  tPowerStatus status = {};
  status.Size = sizeof status;
  if (PQD_DeviceControl(id, QD_GET_POWER_STATUS, &status) != QD_SUCCESS) {
    Set(out, out.textKey, 5, L"IDS_BATT_LEVEL_UNKNOWN");
    return true;
  }
  out.level = status.Level;
  out.levelCount = status.LevelCount;
  out.chargeState = status.ChargeState;
  out.extra = status.Extra;
  switch (status.ChargeState) {
    case 0: Set(out, out.textKey, 5, L"IDS_BATT_LEVEL_UNKNOWN"); break;
    case 2: Set(out, out.textKey, 6, L"IDS_BATT_CHARGING"); break;
    case 3: Set(out, out.textKey, 3, L"IDS_BATT_CHARGE_COMPLETE"); break;
    case 4: Set(out, out.textKey, 5, L"IDS_BATT_CHARGE_ERROR"); break;
    default:
      GetBatteryLevelText(static_cast<int>(status.Level), static_cast<int>(status.LevelCount), out, out.textKey);
  }
  return true;
}

}  // namespace gearconsole
