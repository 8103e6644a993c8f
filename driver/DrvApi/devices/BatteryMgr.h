// The battery and power manager: the battery and power questions of clients,
// answered in the calling process from the device record, and the battery
// log of devices with enhanced (level) reporting, to which the main process
// appends every level and from which the mileage is fitted.
#pragma once

#include <windows.h>

#include "QdDevice.h"

// BAT capability fields.
constexpr DWORD BATCAP_MILEAGE        = 0x80000000;  // the word as a signed number is negative
constexpr DWORD BATCAP_LOW_LEVEL_MASK = 0x00F00000;  // low-battery level, in level steps
constexpr DWORD BATCAP_CHARGING_TABLE = 0x0000FF00;
constexpr DWORD BATCAP_LEVEL_TABLE    = 0x000000FF;

// tDevice::PowerState.
constexpr QD_POWER_STATE POWER_STATE_NONE           = 0;
constexpr QD_POWER_STATE POWER_STATE_IN_USE         = 1;
constexpr QD_POWER_STATE POWER_STATE_CHARGING       = 2;
constexpr QD_POWER_STATE POWER_STATE_CHARGE_DONE    = 3;
constexpr QD_POWER_STATE POWER_STATE_CHARGE_ERROR   = 4;
constexpr QD_POWER_STATE POWER_STATE_LEGACY_OTHER   = 6;

// QD_GET_BATTERY_STATUS.
struct tBatteryStatusRecord {
  ULONG ulSize;  // 12
  ULONG ulSecondByte;
  ULONG ulStatusByte;
};
static_assert(sizeof(tBatteryStatusRecord) == 12);

// QD_GET_POWER_STATUS: 24 bytes from older clients, 28 from newer ones. The
// sixth value is the mileage of a 24-byte record, the low-battery threshold
// (percent) of a 28-byte one.
struct tPowerStatusRecord {
  ULONG ulSize;
  ULONG ulPowerState;
  ULONG ulRange;  // 0xFFFFFFFF when unknown
  ULONG ulLevel;  // 0xFFFFFFFF when unknown
  ULONG ulRawValue;
  ULONG ulSixth;
  ULONG ulMileage;  // 28-byte records only
};
static_assert(sizeof(tPowerStatusRecord) == 28);
constexpr ULONG POWER_STATUS_LEGACY_SIZE = 24;
constexpr ULONG POWER_STATUS_SIZE = 28;

// The part of the log that is read, and the samples kept from it.
constexpr ULONG BATTERY_LOG_VIEW_BYTES = 131072;
constexpr ULONG BATTERY_LOG_MAX_SAMPLES = 5000;

// One line of the log: seconds since the file's first good line, percent.
struct tPowerSample {
  ULONG ulTime;
  LONG lCharge;
};
static_assert(sizeof(tPowerSample) == 8);

// The pre hooks' handlers (DeviceTypes.h) are declared there; these are the
// steps behind them, for the tests.
QD_STATUS DeviceGetEnhancedPowerStatus(tDevice* pDevice, tPowerStatusRecord* pRecord);
QD_STATUS DeviceGetLegacyPowerStatus(tDevice* pDevice, tPowerStatusRecord* pRecord);

// Mileage in seconds for a charge in percent.
ULONG PowerGetMileage(tDevice* pDevice, ULONG ulCharge);

// Reads ulByteCount bytes of the log from the file's position; with
// bSkipFirstLine the text before the first line break is a partial line.
// The number of samples stored, or -1 when more than a tenth of the lines
// are bad (a corrupted log). *pLastChangeTime (FILETIME) takes the time of
// the last kept line whose charge differs from the one before.
LONG PowerLoadLogFile(HANDLE hFile, ULONG ulByteCount, tPowerSample* pSamples, ULONG ulMaxSamples,
                      BOOL bSkipFirstLine, LONGLONG* pLastChangeTime);
// Removes recharges and outliers for a nominal mileage in seconds; the
// output runs from the newest sample to the oldest. Its count.
ULONG PowerFilterSamples(const tPowerSample* pSamples, ULONG ulCount, tPowerSample* pFiltered,
                         ULONG ulNominalMileage);
// Slope of the least-squares line, percent per second.
double LeastSquareMethod(const tPowerSample* pSamples, ULONG ulCount);
// The mileage shortened by the time since the last level change.
ULONG ExtrapolateMilageBetweenSamples(const tDevice* pDevice, ULONG ulMileage);
