// Register settings, backlight, resolution restore and the EEPROM wait
// (XppRegSettings.cpp).
#pragma once

#include "XppTypes.h"

// 1 set, 0 get.
QD_STATUS XPPGetSetFLockStatus(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulDirection);
QD_STATUS XPPGetSetSWheelAccStatus(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulDirection);
QD_STATUS XPPGetRadioSignal(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPGetDevicedDetails(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPGetBacklightSettings(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPSetBacklightTimeout(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPSetBacklightMode(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPGetBacklightIntensity(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
// 1 when the report became an event (report from byte 0).
ULONG XPPProcessBacklightStatus(tDevice* pDevice, BYTE* pReport, ULONG ulParam);
QD_STATUS XPPRestoreLastActiveDPI(tDevice* pDevice);
// QD_SUCCESS once the EEPROM status reads 0, a failed read's status, or
// QD_TIMEOUT when it still reads busy after the time-out.
QD_STATUS XPPIsEEPROMReady(tDevice* pDevice, ULONG ulTimeoutMs);
// Register 0x17's timeout field (bits 0-11 count, 12-15 unit) and seconds.
ULONG BacklightTimeoutFromRegister(ULONG ulValue);
ULONG BacklightTimeoutToRegister(ULONG ulSeconds);
// Register 0x54's level as percent: 1..5 from 0 to 100, 255 as 128, else 255.
ULONG BacklightIntensityToPercent(ULONG ulLevel);

struct tXppStateRecord {  // F-Lock, wheel acceleration
  ULONG ulSize;  // 8
  ULONG ulState;
};
static_assert(sizeof(tXppStateRecord) == 8);
struct tXppBacklightRecord {
  ULONG ulSize;  // 16
  LONG lMode;    // 1 on, 0 off, -1 neither
  ULONG ulTimeout;  // seconds
  ULONG ulIntensity;  // percent
};
static_assert(sizeof(tXppBacklightRecord) == 16);
struct tXppRadioSignalRecord {
  ULONG ulSize;  // 20
  ULONG ulSignal;
  ULONG ulMaximum;
  ULONG ulSteps;
  ULONG ulReserved;
};
static_assert(sizeof(tXppRadioSignalRecord) == 20);
struct tXppDeviceDetailsRecord {
  ULONG ulSize;  // 140
  ULONG ulUntouched;
  ULONG ulBusType;
  USHORT usVendorId;
  USHORT usProductId;
  USHORT usVersion;
  BYTE Reserved[122];
};
static_assert(offsetof(tXppDeviceDetailsRecord, usVendorId) == 12);
static_assert(sizeof(tXppDeviceDetailsRecord) == 140);
