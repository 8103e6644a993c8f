// Battery status, mileage and power level (XppBattery.cpp).
#pragma once

#include "XppTypes.h"

ULONG XppComposeBatteryStatus(const BYTE* pParameters);  // level in bits 8-15, status byte in 0-7
// 1 handled, 0 the device has no battery (report from byte 0).
ULONG XPPProcessBatteryStatus(tDevice* pDevice, BYTE* pReport, ULONG ulParam);
// The mileage parameters (notification from byte 3, or a register read).
ULONG XPPProcessBatteryMileage(tDevice* pDevice, BYTE* pParameters, ULONG ulParam);
void XPPUpdateEnhancedBatteryStatus(tDevice* pDevice, const BYTE* pParameters);
QD_STATUS XPPGetBatteryStatus(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPSetPowerStatus(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPRefreshBatteryStatus(tDevice* pDevice);
// The battery read of an event registration, its answer unused.
void XPPGetBatteryStatusForRegistration(tDevice* pDevice);

struct tXppBatteryRecord {  // QD_GET_BATTERY_STATUS
  ULONG ulSize;  // 12
  ULONG ulLevel;
  ULONG ulStatus;
};
static_assert(sizeof(tXppBatteryRecord) == 12);
struct tXppPowerStatusRecord {  // QD_SET_POWER_STATUS
  ULONG ulSize;  // 28
  ULONG ulState;
  ULONG ulReserved[2];
  ULONG ulRaw;
  ULONG ulHardwareLevel;
  ULONG ulReserved6;
};
static_assert(sizeof(tXppPowerStatusRecord) == 28);

// Status codes of the battery.
constexpr ULONG QD_STATUS_BATTERY = 1;          // value: the status byte, 7 after a mileage
constexpr ULONG QD_STATUS_BATTERY_LEVEL = 5;    // value: the mileage's level
constexpr ULONG QD_STATUS_POWER_STATE = 6;      // value: QD_POWER_STATE
constexpr ULONG QD_BATCAP_MILEAGE = 0x80000000;
// The time units of the mileage and the backlight timeout, 0 to 3, in seconds.
constexpr ULONG XPP_UNIT_SECONDS[4] = {1, 60, 3600, 86400};
// A short register's (or notification's) three parameter bytes as one
// number, the first lowest (XppRegSettings.cpp).
ULONG XppRegisterValue(const BYTE* pBytes);
