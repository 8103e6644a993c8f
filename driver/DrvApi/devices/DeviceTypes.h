// The device-type handler table and what its rows share: the global device
// functions that every device type answers alike (named capabilities, the
// channel shortcut, the feature gate, the staging of register requests,
// the status check of status-event registrations), and the mouse class.
//
// The pre and post hooks run in the process that calls QD_DeviceControl or
// QD_RegisterEvent, a client or the main process; they read and write the
// device record in the shared memory without a lock (last writer wins, each
// field written whole).
#pragma once

#include "DeviceModels.h"
#include "DrvGlobals.h"
#include "QdDevice.h"
#include "QdFunctions.h"
#include "RegisterRequest.h"

struct QD_EVENT_REGISTRATION;
struct QD_EVENT_DATA;

// Fills the handler table of this process at load.
void DeviceTypeInstallHandlers(tDeviceTypeHandlers (&table)[QD_DEVICETYPE_COUNT]);

// tDevice::dwDataValidFlags: ulChannel has been read by the module.
constexpr DWORD QD_DATA_VALID_CHANNEL = 0x1;

// ---------------------------------------------------------------------------
// Blocks of the shared global functions.

// QD_GET_CAPABILITY: the capability's name is a pointer into the caller's
// memory, so the request never leaves the calling process.
struct tCapabilityRequest {
  ULONG ulSize;  // 24
  const char* sName;
  ULONG ulValue;
};
static_assert(offsetof(tCapabilityRequest, sName) == 8);
static_assert(offsetof(tCapabilityRequest, ulValue) == 16);
static_assert(sizeof(tCapabilityRequest) == 24);

// QD_GET_DEVICE_FEATURE, QD_SET_DEVICE_FEATURE.
struct tDeviceFeatureRequest {
  ULONG ulSize;  // 16
  ULONG ulFeatureId;
  ULONG ulValue;
  ULONG ulReserved;
};
static_assert(sizeof(tDeviceFeatureRequest) == 16);
constexpr ULONG QD_FEATURE_TOUCHPAD_DISABLE  = 1;
constexpr ULONG QD_FEATURE_SOUND_DISABLE     = 2;
constexpr ULONG QD_FEATURE_BACKLIGHT         = 3;
constexpr ULONG QD_FEATURE_DISABLE_PSDET     = 4;

// QD_GET_CHANNEL_STATUS.
struct tChannelStatusRequest {
  ULONG ulSize;  // 8
  ULONG ulChannel;
};
static_assert(sizeof(tChannelStatusRequest) == 8);


// The bytes a staged register request carries for a data length, or 0 when
// that does not fit a request (bTwice: with second data).
ULONG RegisterStagedSize(ULONG ulDataLength, BOOL bTwice);

// Main process: the check of a staged register request read from a client.
// The offsets are recomputed from the length; a block whose size, header
// size or offsets are not exactly what the staging makes is refused with
// QD_INVALID_PARAMETER, so that a device module adding the offsets to the
// block's address never reaches outside it.
QD_STATUS RegisterCheckStagedRequest(const void* pBlock, ULONG ulBlockSize);

// What every staged block of a client is checked for in the main process: a
// record of exactly ulRecordSize bytes (as its own size field says), its data
// at exactly ulExpectedOffset, at least ullMinDataBytes of data, and the block
// exactly the offset plus the data bytes.
BOOL StagedBlockIsExact(ULONG ulBlockSize, ULONG ulDeclaredRecordSize, ULONG ulRecordSize, ULONGLONG ullOffset,
                        ULONG ulExpectedOffset, ULONGLONG ullDataBytes, ULONGLONG ullMinDataBytes);

// The staged copies of this process that wait for their answer: a post hook
// undoes only a block it finds here (and forgets it), whatever the answer
// wrote over it. FALSE from Remember when the table is full.
BOOL StagedBlockRemember(void* pCopy);
BOOL StagedBlockForget(void* pCopy);

// ---------------------------------------------------------------------------
// Shared handlers: (device, caller's block or the address of its pointer,
// address of the data size). QD_MORE_PROCESSING_REQUIRED sends the request
// on to the main process; any other status ends the call.
QD_STATUS DeviceGetNamedCapability(tDevice* pDevice, void* pBlock, ULONG* pulSize);
ULONG CapabilityMask(const tDevice* pDevice, ULONG ulValue, ULONG ulMask);
ULONG CapabilityHighestResolution(const tDevice* pDevice, ULONG ulValue, ULONG ulIgnored);
QD_STATUS DeviceGetChannelStatus(tDevice* pDevice, void* pBlock, ULONG* pulSize);
QD_STATUS DeviceGetSetFeature(tDevice* pDevice, void* pBlock, ULONG* pulSize);
QD_STATUS StageRegisterRequest(tDevice* pDevice, void** ppBlock, ULONG* pulSize);
// Run whatever the status: copies the results back and puts the caller's
// block pointer back, or leaves a block that was not staged as it is.
void UnstageRegisterRequest(void** ppBlock);
// The status code is bits 0-15 of a status event's parameter.
QD_STATUS IsStatusValid(tDevice* pDevice, ULONG ulStatusCode);

// The global functions in a type row's pre hook, alike for every row but the
// two capability gates of the mouse (power status, 3G wheel); the other rows
// pass those on.
QD_STATUS DeviceTypeGlobalPreDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, ULONG* pulSize,
                                           BOOL bMouseGates);
// The global functions in a type row's post hook: the framed-transfer write
// and the undo of a staged register request, whatever the status. TRUE when
// the function was one of them.
BOOL DeviceTypeGlobalPostDeviceControl(ULONG ulFunction, void** ppData, QD_STATUS* pStatus);

// ---------------------------------------------------------------------------
// The mouse class (row 1).

// tDeviceMouse::dwSettingsFlags: which recorded settings are valid.
constexpr DWORD MOUSE_SETTING_SPEED           = 0x1;
constexpr DWORD MOUSE_SETTING_ACCELERATION    = 0x2;
constexpr DWORD MOUSE_SETTING_CHORDING_DELAY  = 0x4;
constexpr DWORD MOUSE_SETTING_ORIENTATION     = 0x8;
constexpr DWORD MOUSE_SETTING_SMART_SCROLL    = 0x10;
constexpr DWORD MOUSE_SETTING_RESOLUTION      = 0x20;
constexpr DWORD MOUSE_SETTING_REPORT_RATE     = 0x40;
constexpr DWORD MOUSE_SETTING_RES_CHANGE_BTN  = 0x80;
constexpr DWORD MOUSE_SETTING_RESOLUTION_LIST = 0x200;
constexpr DWORD MOUSE_SETTING_RES_BUTTONS     = 0x400;
constexpr DWORD MOUSE_SETTING_SLEEP           = 0x800;

constexpr ULONG MOUSE_MAX_BUTTONS = 32;
constexpr char MOUSE_GENERIC_NAME[] = "Generic Mouse";

// Restore reasons (MainRestoreAllSettings).
constexpr ULONG MOUSE_RESTORE_CONSOLE_CONNECTED    = 0;
constexpr ULONG MOUSE_RESTORE_CONSOLE_DISCONNECTED = 1;
constexpr ULONG MOUSE_RESTORE_RESUMED              = 3;

// Records of the mouse functions the class reads or writes.
struct tMouseSpeedRecord {
  ULONG ulSize;  // 12
  ULONG ulSpeedX;
  ULONG ulSpeedY;
};
static_assert(sizeof(tMouseSpeedRecord) == 12);
struct tMouseValueRecord {  // acceleration, chording delay, orientation, report rate, ...
  ULONG ulSize;  // 8
  ULONG ulValue;
};
static_assert(sizeof(tMouseValueRecord) == 8);
struct tMouseButtonMappingRecord {
  ULONG ulSize;  // 12
  ULONG ulPhysicalButton;  // 1..32
  ULONG ulLogicalButton;
};
static_assert(sizeof(tMouseButtonMappingRecord) == 12);
struct tMouseResolutionXYRecord {
  ULONG ulSize;  // 20
  ULONG ulResolutionX;
  ULONG ulResolutionY;
  ULONG ulReserved[2];
};
static_assert(sizeof(tMouseResolutionXYRecord) == 20);
struct tMouseWheelResolutionRecord {
  ULONG ulSize;  // 12
  ULONG ulResolution;
  ULONG ulCapability;  // bits 16-23 of TGW
};
static_assert(sizeof(tMouseWheelResolutionRecord) == 12);
struct tMouseWheelFilterRecord {
  ULONG ulSize;  // 20
  ULONG ulValues[4];
};
static_assert(sizeof(tMouseWheelFilterRecord) == 20);
struct tMouseChordingParmsRecord {
  ULONG ulSize;  // 12
  ULONG ulDelay;
  ULONG ulReserved;
};
static_assert(sizeof(tMouseChordingParmsRecord) == 12);
// QD_GET_MOUSE_DRIVER_TYPE, QD_SET_MOUSE_DRIVER_TYPE.
struct tDriverTypeRecord {
  ULONG ulSize;  // 12
  ULONG ulDriverType;
  ULONG ulReserved;
};
static_assert(sizeof(tDriverTypeRecord) == 12);

// The row's operations.
void MouseInit(tDevice* pDevice);
void MouseStart(tDevice* pDevice);
void MouseStop(tDevice* pDevice, ULONG ulRemovalFlags);
ULONG MouseCompareEvent(tDevice* pDevice, tSWEvent* pSWEvent, ULONGLONG ulEventParam, void* pExtra);
QD_STATUS MousePreDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, ULONG* pulDataSize);
void MousePostDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, QD_STATUS* pStatus);
QD_STATUS MouseIsEventValid(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration);
void MouseRestoreAllSettings(tDevice* pDevice, ULONG ulReason);
extern const tDeviceTypeHandlers g_MouseTypeHandlers;

// The speed and acceleration handlers of the pre hook.
QD_STATUS MouseGetSpeed(tDevice* pDevice, void* pData, ULONG* pulSize);
QD_STATUS MouseSetSpeed(tDevice* pDevice, void* pData, ULONG* pulSize);
QD_STATUS MouseGetAcceleration(tDevice* pDevice, void* pData, ULONG* pulSize);
QD_STATUS MouseSetAcceleration(tDevice* pDevice, void* pData, ULONG* pulSize);
// The speed value of the mouse functions and the system's pointer speed
// (1..20), the two directions of the conversion.
ULONG MouseSpeedToSystem(ULONG ulSpeed);
ULONG MouseSpeedFromSystem(int iSystemSpeed);

// MouseGetDriverType and MouseSetDriverType are declared in DeviceMgr.h,
// whose module calls them.

// Device-list walk callback: forgets the recorded speed and acceleration of
// every mouse. Main process only; always continues the walk.
BOOL MouseClearTarvSpeedCallback(tDevice* pDevice, ULONG_PTR ulContext, void* pContext);

// ---------------------------------------------------------------------------
// The keyboard class (row 2) and the F-Lock manager of the main process.
constexpr char KEYBOARD_GENERIC_NAME[] = "Generic Keyboard";
void KeyboardInit(tDevice* pDevice);
void KeyboardStop(tDevice* pDevice, ULONG ulRemovalFlags);
ULONG KeyboardCompareEvent(tDevice* pDevice, tSWEvent* pSWEvent, ULONGLONG ulEventParam, void* pExtra);
QD_STATUS KeyboardPreDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, ULONG* pulDataSize);
void KeyboardPostDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, QD_STATUS* pStatus);
QD_STATUS KeyboardIsEventValid(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration);
void KeyboardRestoreAllSettings(tDevice* pDevice, ULONG ulReason);
extern const tDeviceTypeHandlers g_KeyboardTypeHandlers;

// The F-Lock manager of the main process (KeyboardClass.cpp).
void KeyboardStart(tDevice* pDevice);
ULONG KeyboardOnFLockStatusChange(ULONGLONG userData, QD_EVENT_DATA* pEventData);
// Device-list walk callbacks; each continues the walk. The context of
// KeyboardSetFLockCallback is the state, its pointer the source DUID.
BOOL KeyboardSetFLockCallback(tDevice* pDevice, ULONG_PTR ulState, void* pSourceDuid);
BOOL SetupFLockModeCallback(tDevice* pDevice, ULONG_PTR ulIgnored, void* pIgnored);
BOOL KeyboardClearForcedFLockCallback(tDevice* pDevice, ULONG_PTR ulIgnored, void* pIgnored);
// Whether this process's F-Lock thread is walking the devices.
extern volatile LONG g_bFLockBroadcasting;

// ---------------------------------------------------------------------------
// The receiver class (row 3, ReceiverClass.cpp). No Stop.
constexpr char RECEIVER_GENERIC_NAME[] = "Generic Receiver";
void ReceiverInit(tDevice* pDevice);
void ReceiverStart(tDevice* pDevice);
ULONG ReceiverCompareEvent(tDevice* pDevice, tSWEvent* pSWEvent, ULONGLONG ulEventParam, void* pExtra);
QD_STATUS ReceiverPreDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, ULONG* pulDataSize);
void ReceiverPostDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, QD_STATUS* pStatus);
QD_STATUS ReceiverIsEventValid(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration);
void ReceiverRestoreAllSettings(tDevice* pDevice, ULONG ulReason);
extern const tDeviceTypeHandlers g_ReceiverTypeHandlers;


// QD_GET_KBD_SECURED_STATE, QD_SET_KBD_FLOCK_STATE, QD_GET_KBD_FLOCK_STATE.
struct tKbdSecuredStateRecord {
  ULONG ulSize;  // 12
  ULONG bSecureRequest;
  ULONG bSecured;
};
static_assert(sizeof(tKbdSecuredStateRecord) == 12);
struct tFLockStateRecord {
  ULONG ulSize;  // 8
  ULONG ulState;
};
static_assert(sizeof(tFLockStateRecord) == 8);
// tDeviceKeyboard::dwDataValidFlags: bSecured and bSecureRequest are valid.
constexpr DWORD KBD_DATA_VALID_SECURED = 0x1;
// The status code of a keyboard's F-Lock report; bits 16-31 carry the state.
constexpr ULONG KBD_STATUS_FLOCK = 0x201;

// ---------------------------------------------------------------------------
// The display class (row 4) and the audio class (row 5).
constexpr char DISPLAY_GENERIC_NAME[] = "Generic Display";
void DisplayInit(tDevice* pDevice);
ULONG DisplayCompareEvent(tDevice* pDevice, tSWEvent* pSWEvent, ULONGLONG ulEventParam, void* pExtra);
QD_STATUS DisplayPreDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, ULONG* pulDataSize);
void DisplayPostDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, QD_STATUS* pStatus);
QD_STATUS DisplayIsEventValid(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration);
void DisplayRestoreAllSettings(tDevice* pDevice, ULONG ulReason);
extern const tDeviceTypeHandlers g_DisplayTypeHandlers;
// The text requests: the caller's record and its text become one flat block
// (a staged copy) for the trip to the main process, and back.
QD_STATUS DisplayPreSetLines(tDevice* pDevice, void** ppData, ULONG* pulSize);
QD_STATUS DisplayPreLocalMessages(tDevice* pDevice, ULONG ulFunction, void** ppData, ULONG* pulSize);
void DisplayPostFreeCopy(void** ppData);
// The text comes back into the caller's buffer when the request succeeded.
void DisplayPostGetLocalMessages(void** ppData, QD_STATUS status);
QD_STATUS DisplayPreSetCalcFormat(tDevice* pDevice, const void* pData);
QD_STATUS DisplayPreSetTempFormat(tDevice* pDevice, const void* pData);
// Main process: the check of a text request read from a client. A block that
// is not exactly what the staging makes (the record alone without text, or
// the text at offset 32 and nothing behind it) is refused with
// QD_INVALID_PARAMETER; QD_SUCCESS for every other function.
QD_STATUS DisplayCheckStagedRequest(ULONG ulFunction, const void* pBlock, ULONG ulBlockSize);

void AudioInit(tDevice* pDevice);
ULONG AudioCompareEvent(tDevice* pDevice, tSWEvent* pSWEvent, ULONGLONG ulEventParam, void* pExtra);
QD_STATUS AudioPreDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, ULONG* pulDataSize);
void AudioPostDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, QD_STATUS* pStatus);
QD_STATUS AudioIsEventValid(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration);
void AudioRestoreAllSettings(tDevice* pDevice, ULONG ulReason);
extern const tDeviceTypeHandlers g_AudioTypeHandlers;

// ---------------------------------------------------------------------------
// The battery and power manager (BatteryMgr.cpp; its internals in
// BatteryMgr.h): served in the calling process.
QD_STATUS DeviceGetBatteryStatus(tDevice* pDevice, void* pData, ULONG* pulSize);
QD_STATUS DeviceGetPowerStatus(tDevice* pDevice, void* pData, ULONG* pulSize);

// ---------------------------------------------------------------------------
// Framed-transfer writes (HotWrite.cpp; the block in HotWriteBlock.h).

// Calling process: stages the caller's record and data in one block with the
// completion events of a blocking write, and after the request waits for
// the outcome of a write the module took.
QD_STATUS HOTMgrWritePreDeviceControl(tDevice* pDevice, void** ppData, ULONG* pulSize);
void HOTMgrWritePostDeviceControl(void** ppData, QD_STATUS* pStatus);
// The library's unload: releases the waiting writers of this process with
// QD_CLIENT_UNLOADED and gives them a moment to leave.
void HOTMgrReleaseWaiters();

// Main process, before a module sees the block: QD_INVALID_PARAMETER unless
// it is exactly as the staging makes it.
QD_STATUS HotWriteCheckStagedBlock(const void* pBlock, ULONG ulBlockSize);
// Main process: the header gets the position of the client the request came
// from and, for a blocking write, the client's four events duplicated from
// its process (hClientProcess, with handle-duplication rights), whatever the
// client wrote there. QD_INVALID_PARAMETER when they cannot be duplicated.
QD_STATUS HotWriteTakeClientEvents(void* pBlock, QD_POSITION clientPos, HANDLE hClientProcess);
// Main process: closes the duplicates of a write the module did not take.
void HotWriteCloseClientEvents(void* pBlock);
