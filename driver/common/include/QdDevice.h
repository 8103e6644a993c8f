// The device record: one per physical device, in the device list of the shared
// global memory. Every process maps that memory at its own address, so the
// layout is fixed for x64 and pinned below; handles and pointers in it are
// valid only in the main process, which writes the record but for the
// settings that the device types' hooks record in the calling process.
#pragma once

#include "QdTypes.h"
#include <cfgmgr32.h>  // DEVINST

struct tModelInfo;  // model record of the device INI database

// ---------------------------------------------------------------------------
// Vocabulary of the record.

// QD_DEVICE_MODEL, QD_BUS_TYPE, QD_POWER_STATE and QD_HANDLE come from
// QdTypes.h: the client interface's records use them too.

constexpr ULONG QD_CAPS_COUNT     = 62;
constexpr ULONG QD_MINTERM_COUNT  = 5;
constexpr ULONG QD_ACCEL_CURVES   = 6;

// One entry of the record's function or event list: which module serves a
// function code or provides an event code.
struct tDeviceCodeEntry {
  ULONG ulCode;
  ULONG ulUMD;
};
static_assert(sizeof(tDeviceCodeEntry) == 8);

// ---------------------------------------------------------------------------
// Type-specific blocks; all start at the same place in the record.

// Resolution list exactly as sent with QD_SET_MOUSE_RESOLUTION_LIST.
struct tMouseResolutionList {
  ULONG ulSize;
  ULONG ulResolutionX[16];
  ULONG ulResolutionY[16];
  ULONG ulResolutionCount;
  ULONG ulCurrentIndex;
};
static_assert(sizeof(tMouseResolutionList) == 140);

// Resolution buttons as sent with QD_SET_MOUSE_RESOLUTION_BUTTONS.
struct tMouseResolutionButtons {
  ULONG ulSize;
  ULONG ulButtonIncrease;
  ULONG ulButtonDecrease;
  ULONG ulFlags;
};
static_assert(sizeof(tMouseResolutionButtons) == 16);

// One acceleration curve: the count of valid bytes, then up to 32 points.
struct tAccelerationCurve {
  ULONG ulValidBytes;
  ULONG ulPoint[32];
};
static_assert(sizeof(tAccelerationCurve) == 132);

struct tDeviceMouse {
  DWORD dwDataValidFlags;
  DWORD dwSettingsFlags;
  ULONG ulSpeedX;
  ULONG ulSpeedY;
  ULONG ulAcceleration;
  BOOL  bSMSEnabled;
  DWORD SMSDisabledReasons;
  BOOL  bRCBEnabled;
  DWORD dwResolutionX;
  DWORD dwResolutionY;
  DWORD dwPrescaler;
  tMouseResolutionList mrlFlysettings;
  BOOL  mrlFlysettingsNativeActive;
  DWORD dwNativeToggleDpiValues[2];
  tMouseResolutionButtons mrlFlysettingsButtons;
  DWORD dwReportRate;
  DWORD dwSleepSetting;
  ULONG ulLogicalButton[32];
  DWORD dwButtonSwappingFlag;
  tAccelerationCurve AccelerationCurveX[QD_ACCEL_CURVES];
  ULONG ulChordingDelay;
  ULONG ulOrientation;
  ULONG ulWheelResolution;
};
static_assert(sizeof(tDeviceMouse) == 1156);
static_assert(offsetof(tDeviceMouse, mrlFlysettings) == 44);
static_assert(offsetof(tDeviceMouse, mrlFlysettingsNativeActive) == 184);
static_assert(offsetof(tDeviceMouse, dwNativeToggleDpiValues) == 188);
static_assert(offsetof(tDeviceMouse, mrlFlysettingsButtons) == 196);
static_assert(offsetof(tDeviceMouse, dwReportRate) == 212);
static_assert(offsetof(tDeviceMouse, ulLogicalButton) == 220);
static_assert(offsetof(tDeviceMouse, dwButtonSwappingFlag) == 348);
static_assert(offsetof(tDeviceMouse, AccelerationCurveX) == 352);
static_assert(offsetof(tDeviceMouse, ulChordingDelay) == 1144);
static_assert(offsetof(tDeviceMouse, ulWheelResolution) == 1152);

struct tDeviceKeyboard {
  BOOL  bCordless;
  DWORD dwDataValidFlags;
  BOOL  bSecured;
  BOOL  bSecureRequest;
  ULONG ulKeyLength;
  CHAR  sEncryptionKey[65];  // link key; never traced or dumped
  QD_HANDLE hFLockNotification;
};
static_assert(sizeof(tDeviceKeyboard) == 96);
static_assert(offsetof(tDeviceKeyboard, sEncryptionKey) == 20);
static_assert(offsetof(tDeviceKeyboard, hFLockNotification) == 88);

struct tDeviceReceiver {
  BOOL bWaitLockOpen;
  BOOL bForceFLockON;
};
static_assert(sizeof(tDeviceReceiver) == 8);

struct tDeviceDisplay {
  ULONG ulVisibleTextColumns;
  ULONG ulVisibleTextLines;
  ULONG ulMaxHorizontalScroll;
  ULONG ulMaxLineSwapping;
  ULONG ulBufferPerLine;
  ULONG ulMaxMonthLength;
  DWORD dwMessages;
  ULONG ulLEDs;
  DWORD dwNewIcons;
};
static_assert(sizeof(tDeviceDisplay) == 36);

// The global device: its hardware events (-1 while no client registered).
struct tDeviceManager {
  QD_HANDLE DeviceEventArrival;
  QD_HANDLE DeviceEventRemoval;
  QD_HANDLE UnknownDeviceEvent;
  QD_HANDLE DeviceEventDump;
  QD_HANDLE UserSessionEvent;
  QD_HANDLE EnumerationCompleteEvent;
  QD_HANDLE CursorSettingsChangeEvent;
  QD_POSITION ExclusiveClient;  // client holding the exclusive arrival, -1 when none
  ULONG ExclusiveFilter;
};
static_assert(sizeof(tDeviceManager) == 72);
static_assert(offsetof(tDeviceManager, ExclusiveClient) == 56);
static_assert(offsetof(tDeviceManager, ExclusiveFilter) == 64);

// ---------------------------------------------------------------------------
// The record.

// tDevice::dwDataValidFlags (and dwEventEnabledFlags): ulBatteryStatus has been
// read by the module.
constexpr DWORD QD_DATA_VALID_BATTERY = 0x2;

struct tDevice {
  QD_DUID     DUID;  // == ThisPos
  QD_POSITION ThisPos;
  ULONG       UMDPresent[QD_UMD_COUNT];
  LONG        bStarted;
  LONG        bVisible;  // switched 0 -> 1 by compare-exchange
  QD_DEVICE_MODEL Model;
  QD_UMD_TYPE ModelSetByUMD;  // UMD_MAX_INDEX when no module set it
  QD_DUID     ParentDevice;   // QD_INVALID_DUID_VALUE when none
  QD_DUID     MasterDevice;   // QD_INVALID_DUID_VALUE when none
  QD_BUS_TYPE BusType;
  DEVINST     AncestorInstance;
  QD_DEVICETYPE DeviceType;
  ULONG       DeviceIndex;
  CHAR        sPersitentName[64];
  CHAR        sIdText[16];
  CHAR        sModelName[64];
  DWORD       CapsList[QD_CAPS_COUNT];
  BOOL        bCapsLoaded;
  DWORD       dwDataValidFlags;  // bit 0: ulChannel is valid; QD_DATA_VALID_BATTERY
  DWORD       dwEventEnabledFlags;
  ULONG       ulChannel;
  BOOL        bChannelError;
  ULONG       ulBatteryStatus;
  QD_POWER_STATE PowerState;
  ULONG       ulBatteryLevel;
  ULONG       ulBatteryRange;
  ULONG       ulRawBatteryValue;
  ULONG       ulNominalBatteryMileage;
  QD_HANDLE   hEnhancedBatteryNotification;  // QD_INVALID_HANDLE_VALUE when none
  FILETIME    LogFileLastModifiedTime;
  double      CurrentDischargeRate;
  LONGLONG    LastChangeTime;
  union {  // chosen by DeviceType
    tDeviceMouse    mse;
    tDeviceKeyboard kdb;
    tDeviceReceiver rcv;
    tDeviceDisplay  dsp;
    tDeviceManager  devMgr;
  };
  DWORD       UMDcreated;
  DWORD       UMDstarted;
  DWORD       UMDremoving;
  DWORD       UMDflavor;
  DWORD       UMDrelationship;
  DWORD       MintermList[QD_MINTERM_COUNT];
  ULONG       MintermListCount;
  BOOL        MintermListLoaded;
  void*       pUMDinfo[QD_UMD_COUNT];
  HANDLE      hDeviceUMDStateMutex;
  HANDLE      hFunctionAndEventListMutex;
  tDeviceCodeEntry* pFctList;
  ULONG       ulFctCount;
  tDeviceCodeEntry* pEvtList;
  ULONG       ulEvtCount;
  tRemoveLock RemoveLock[QD_REMOVE_LOCK_COUNT];
  tModelInfo* pModelInfo;
  BOOL        bPlaceholderModel;
  QD_POSITION ClientChangedDeviceSetting[1];  // all bits set when none
};

// Natural x64 alignment: 4 bytes of padding in front of each 8-byte member
// that follows an odd run of 4-byte ones (after ModelSetByUMD,
// ulNominalBatteryMileage, ulFctCount, RemoveLock and bPlaceholderModel),
// and the union is the mouse block's 1156 bytes rounded up to the 8-byte
// alignment of the global-device block: 1160.
static_assert(sizeof(tDevice) == 2088);
static_assert(alignof(tDevice) == 8);
static_assert(offsetof(tDevice, DUID) == 0);
static_assert(offsetof(tDevice, ThisPos) == 8);
static_assert(offsetof(tDevice, UMDPresent) == 16);
static_assert(offsetof(tDevice, bStarted) == 68);
static_assert(offsetof(tDevice, bVisible) == 72);
static_assert(offsetof(tDevice, Model) == 76);
static_assert(offsetof(tDevice, ModelSetByUMD) == 80);
static_assert(offsetof(tDevice, ParentDevice) == 88);
static_assert(offsetof(tDevice, MasterDevice) == 96);
static_assert(offsetof(tDevice, BusType) == 104);
static_assert(offsetof(tDevice, AncestorInstance) == 108);
static_assert(offsetof(tDevice, DeviceType) == 112);
static_assert(offsetof(tDevice, DeviceIndex) == 116);
static_assert(offsetof(tDevice, sPersitentName) == 120);
static_assert(offsetof(tDevice, sIdText) == 184);
static_assert(offsetof(tDevice, sModelName) == 200);
static_assert(offsetof(tDevice, CapsList) == 264);
static_assert(offsetof(tDevice, bCapsLoaded) == 512);
static_assert(offsetof(tDevice, dwDataValidFlags) == 516);
static_assert(offsetof(tDevice, dwEventEnabledFlags) == 520);
static_assert(offsetof(tDevice, ulChannel) == 524);
static_assert(offsetof(tDevice, bChannelError) == 528);
static_assert(offsetof(tDevice, ulBatteryStatus) == 532);
static_assert(offsetof(tDevice, PowerState) == 536);
static_assert(offsetof(tDevice, ulBatteryLevel) == 540);
static_assert(offsetof(tDevice, ulBatteryRange) == 544);
static_assert(offsetof(tDevice, ulRawBatteryValue) == 548);
static_assert(offsetof(tDevice, ulNominalBatteryMileage) == 552);
static_assert(offsetof(tDevice, hEnhancedBatteryNotification) == 560);
static_assert(offsetof(tDevice, LogFileLastModifiedTime) == 568);
static_assert(offsetof(tDevice, CurrentDischargeRate) == 576);
static_assert(offsetof(tDevice, LastChangeTime) == 584);
static_assert(offsetof(tDevice, mse) == 592);
static_assert(offsetof(tDevice, kdb) == 592);
static_assert(offsetof(tDevice, rcv) == 592);
static_assert(offsetof(tDevice, dsp) == 592);
static_assert(offsetof(tDevice, devMgr) == 592);
static_assert(offsetof(tDevice, UMDcreated) == 1752);
static_assert(offsetof(tDevice, UMDstarted) == 1756);
static_assert(offsetof(tDevice, UMDremoving) == 1760);
static_assert(offsetof(tDevice, UMDflavor) == 1764);
static_assert(offsetof(tDevice, UMDrelationship) == 1768);
static_assert(offsetof(tDevice, MintermList) == 1772);
static_assert(offsetof(tDevice, MintermListCount) == 1792);
static_assert(offsetof(tDevice, MintermListLoaded) == 1796);
static_assert(offsetof(tDevice, pUMDinfo) == 1800);
static_assert(offsetof(tDevice, hDeviceUMDStateMutex) == 1904);
static_assert(offsetof(tDevice, hFunctionAndEventListMutex) == 1912);
static_assert(offsetof(tDevice, pFctList) == 1920);
static_assert(offsetof(tDevice, ulFctCount) == 1928);
static_assert(offsetof(tDevice, pEvtList) == 1936);
static_assert(offsetof(tDevice, ulEvtCount) == 1944);
static_assert(offsetof(tDevice, RemoveLock) == 1948);
static_assert(offsetof(tDevice, pModelInfo) == 2064);
static_assert(offsetof(tDevice, bPlaceholderModel) == 2072);
static_assert(offsetof(tDevice, ClientChangedDeviceSetting) == 2080);

// The device list's storage holds 64 items of list linkage plus a record.
static_assert(64 * (24 + sizeof(tDevice)) == 135168);
