// A device's power report as the key of a battery text and an icon class.
#pragma once

#include "QdApi.h"
#include "StdStr.h"

namespace gearconsole {

// Icon classes: 0 low, 1 fair (and low of three levels), 2 good (and full of
// three levels), 3 full, 4 critical, 5 unknown or error, 6 charging.
struct BatteryStatus {
  int iconClass = 5;
  ULONG level = 0;
  CStdStr<wchar_t> textKey;
  ULONG levelCount = 0;
  ULONG chargeState = 0;
  ULONG extra = 0;
};

// Asks the driver for the device's power status; always true, a failed
// request reads as the unknown state.
bool GetBatteryStatusText(QD_DUID id, BatteryStatus& out);
// The class and text key of a level (counted from 1) among levelCount.
void GetBatteryLevelText(int level, int levelCount, BatteryStatus& out, CStdStr<wchar_t>& textKey);

}  // namespace gearconsole
