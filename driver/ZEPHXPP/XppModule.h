// What the units of the report-protocol module share: the module globals, the
// records of the main process it reads, and the operations of each unit.
#pragma once

#include "DevMgrApi.h"
#include "IniDb.h"
#include "QdCapabilities.h"
#include "XppTypes.h"
#include "XppXrp20.h"

// ---------------------------------------------------------------------------
// Module globals (XppMain.cpp).
extern DevMgrApi* g_pDevMgrApi;
extern tMainShare* g_pMainShare;
extern tGlobalData* g_pGbl;
extern tMainData* g_pMain;
extern HANDLE g_hHeap;
// Where a device's pCommand points while no request is outstanding.
extern BYTE g_XppIdleCommand[XPP_REPORT_SIZE];

constexpr ULONG XPP_TRACE_MASK = 0x20000000;
constexpr ULONG XPP_BT_CONNECT_MSG = 0xEBC;

// Owner ids of remove locks that have no name of their own.
constexpr ULONG LOCK_XPPProcessResponse = 50;
constexpr ULONG LOCK_XPPRemoveFromDUID = 53;
constexpr ULONG LOCK_XPPFindDeviceFromNode = 60;
constexpr ULONG LOCK_XPPCreateChildDevice = 73;
constexpr ULONG LOCK_XPPRefreshDevice = 78;
constexpr ULONG LOCK_XPPProcessHidDevice = 79;

// The global flag word's bit that takes every Bluetooth device as connected.
constexpr ULONG XPP_FLG_IGNORE_TBTSERV = 0x20;
// The register slot (XPP_NAMED_REGISTERS) of the device-state register that
// holds the external audio state.
constexpr ULONG XPP_SLOT_AUDIO = 4;

// Requests to the module window's own thread, which owns its timers:
// wParam the device's DUID, lParam the period in ms (set only).
constexpr UINT XPP_WM_SET_POWERDOWN_TIMER = WM_APP + 0x101;
constexpr UINT XPP_WM_KILL_POWERDOWN_TIMER = WM_APP + 0x102;

BOOL XrppProcessAttach();
void XrppProcessDetach();
LRESULT CALLBACK XPPWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------
// The main process's records that the module reads (XppHost.cpp).
DWORD XppSessionState();   // SESSION_... bits
// A capability of the device (DeviceGetCapability), its own value by default.
ULONG XppCap(const tDevice* pDevice, ULONG ulIndex, ULONG ulCombine = QD_CAP_OWN);
BOOL XppMainClosing();     // the main window has received WM_CLOSE
HINSTANCE XppMainInstance();
ULONG XppDriverFlags();    // the machine-wide "Flags"
constexpr ULONG XPP_FLG_NO_FIRST_COMMAND_DELAY = 0x10;

// ---------------------------------------------------------------------------
// The clock of requests and answers: the performance counter when it runs at
// 10000 counts a second or more, else the millisecond clock.
BOOL XppHighResClock();
ULONGLONG XppNow();

// ---------------------------------------------------------------------------
// Command engine (XppCommand.cpp).
QD_STATUS XPPSendCommand(tDevice* pDevice, tColInfo* pColInfo, BYTE* pReport, ULONG ulTimeout, DWORD dwCompareSize);

// ---------------------------------------------------------------------------
// Report processing (XppReport.cpp).
void XPPProcessRead(tDevice* pDevice, tColInfo* pColInfo);
BOOL XPPProcessResponse(tDevice* pDevice, tColInfo* pColInfo);
BOOL XPPProcessSpontaneous(tDevice* pDevice, tColInfo* pColInfo);
// Copies the element into the queue and wakes the queue thread when the
// queue went from empty to one. The count, or -1 when the report was lost.
LONG XppQueueSpontaneous(const tSpontaneousEntry* pEntry);

// ---------------------------------------------------------------------------
// Connection state and searches (XppState.cpp).
BOOL XPPSetConnectedState(tDevice* pDevice);
void XPPSetDisconnectedState(tDevice* pDevice);
void XPPUpdateActivityStatus(tDevice* pDevice);
void XPPPowerDownTimerCallback(UINT_PTR timerId, LPARAM lParam);
tDevice* XPPFindChildDeviceWithIndex(QD_DUID parentDuid, ULONG ulIndex, ULONG lockOwner);
tDevice* XPPFindDeviceFromPersistentName(const char* sName, ULONG lockOwner);
tDevice* XPPFindDeviceFromNode(DEVINST diDeviceNode, ULONG lockOwner);
tDevice* XPPFindDeviceFromHandle(HANDLE hHandle, ULONG lockOwner);

// ---------------------------------------------------------------------------
// Reader and queue threads, removal by handle (XppReader.cpp).
BOOL XPPStartReadThread(tDevice* pDevice);
void XPPStopReadThread(tDevice* pDevice, HANDLE hRemovedHandle);
DWORD WINAPI XPPReadThread(LPVOID pParameter);
DWORD WINAPI XPPFifoThread(LPVOID pParameter);
DWORD WINAPI XPPRemoveFromHandle(LPVOID pParameter);
DWORD WINAPI XPPRemoveFromDUID(LPVOID pParameter);
// The reader's hex dump, with a keyboard's link key left out.
void XppDumpReport(const tDevice* pDevice, const BYTE* pReport, ULONG ulSize);

// ---------------------------------------------------------------------------
// The device dump (XppDump.cpp).
struct tDeviceDumpContext;
// Whether a report buffer (of XPP_REPORT_SIZE bytes) holds a link key.
bool XppHoldsLinkKey(const BYTE* pReport);
QD_STATUS XPPDeviceDump(tDevice* pDevice, const tDeviceDumpContext* pContext);
QD_STATUS XPPDeviceDumpControl(tDevice* pDevice, void* pData, ULONG* pReturnedSize);

// ---------------------------------------------------------------------------
// Protocol 1.0 register store and table (XppRegister.cpp, XppRegTable.cpp).
size_t XppRegisterStride(ULONG ulSize);  // bytes of one instance with its buffers
QD_STATUS XPPGetRegister(tDevice* pDevice, UCHAR ucAddress, BYTE* pValue);
QD_STATUS XPPSetRegister(tDevice* pDevice, UCHAR ucAddress, BYTE* pValue, const BYTE* pMask, ULONG ulCallFlags);
QD_STATUS XPPRestoreRegister(tDevice* pDevice, ULONG ulRegister, ULONG ulFlags);
QD_STATUS XPPSetDefaultValue(tDevice* pDevice, UCHAR ucAddress, const BYTE* pValue);
BOOL XPPHasRegister(tDevice* pDevice, UCHAR ucAddress);
QD_STATUS XPPClientGetRegister(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPClientSetRegister(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
// Whether the model's register map marks the register.
BOOL XppRegisterMarked(const char* sMap, UCHAR ucAddress);
void XPPRegisterInit(tDevice* pDevice, tModelInfo* pModel, UCHAR ucAddress, UCHAR* pucAddress, ULONG ulSize,
                     ULONG ulCompareSize, UCHAR ucGetCollection, UCHAR ucGetSubId, UCHAR ucSetCollection,
                     UCHAR ucSetSubId, DWORD dwFlags, ULONG ulInstances);
void XPPDeviceInitRegisters(tDevice* pDevice, tModelInfo* pModel);

// ---------------------------------------------------------------------------
// Device initialisation (XppInit.cpp).
BOOL XPPDeviceInit(tDevice* pDevice, tDevice* pParent, tModelInfo* pModel, DWORD dwFlags);
void XPPReconfigureDevice(tDevice* pDevice);

// ---------------------------------------------------------------------------
// Discovery (XppEnum.cpp) and what it shares with the kinds (XppDevices.cpp).
BOOL XPPEnumerateDevices();
DWORD WINAPI XPPEnumeratorThread(LPVOID pContext);
BOOL XPPProcessHidDevice(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, PSP_DEVICE_INTERFACE_DETAIL_DATA_A pDetail,
                         ULONG ulPass);
void XPPAnalyzeLockedHidDevice(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData);
ULONG DeviceFindSiblings(ULONG ulType, DEVINST diNode, ULONG ulRank, tDevice** pList, ULONG ulListSize);
// The serial number as read (64 UTF-16 units, not always terminated) as a
// persistent name: the low byte of each unit, at most 63, terminated.
constexpr size_t XPP_SERIAL_UNITS = 64;
void XppSerialToName(const WCHAR (&serial)[XPP_SERIAL_UNITS], CHAR (&sName)[64]);
BOOL XPPIsDeviceInitComplete(tDevice* pDevice);
ULONG XPPGetDeviceState(tDevice* pDevice);
BOOL XPPRefreshDevice(tDevice* pDevice);
void XPPCreateChildDevice(tDevice* pParent);
// A protocol 2.0 device whose firmware or features no longer match its model
// goes, with the lock the caller held, and comes back in the next pass
// under the cache path it now has.
void XppReplace20Device(tDevice* pDevice, ULONG ulLockId);
void XPPRemoveAllDevices(DWORD dwChildFlag);

// ---------------------------------------------------------------------------
// Mice (XppMouse.cpp) and the user-interface, roller and status events
// (XppEvents.cpp).
const ULONG* XppServedFunctions();  // ends with QD_LAST_FUNCTION
const ULONG* XppServedEvents();     // ends with QD_EVENT_LAST_EVENT
// The driver layer's start result: 1 when started.
ULONG XPPMseInit(tDevice* pMouse, tModelInfo* pModel);
ULONG XPPMseDispatchEvent(tDevice* pMouse, BYTE* pReport, ULONG ulLength, tColInfo* pColInfo);
ULONG XPPProcessMouseExtraButtons(tDevice* pMouse, BYTE* pReport, ULONG ulLength);
ULONG XPPProcessProfileEvent(tDevice* pMouse, BYTE* pReport, ULONG ulLength);
ULONG XPPProcessGestureEvent(tDevice* pMouse, BYTE* pParameters, ULONG ulLength);
ULONG XppStatusParam(ULONG ulCode, ULONG ulValue);
// A status event on the device's status registration, when there is one.
void XppSendStatus(tDevice* pDevice, ULONG ulCode, ULONG ulValue);
ULONG XPPProcessUserEvent(tDevice* pDevice, BYTE* pReport, ULONG ulParam);
ULONG XPPProcessWheel(tDevice* pDevice, BYTE* pReport, ULONG ulParam);
void XPPScrollModifier(tDevice* pDevice, SHORT* pRoller, tScrollModifier* pModifier);
// The modifier's arithmetic on its own: the count rewritten, with the
// roller divisor and the millisecond tick of this notification.
void XppScrollModify(tScrollModifier* pModifier, LONG* plCount, ULONG ulDivisor, ULONG ulNow);
// count x 2500 / (dt x divisor), in 64 bits.
LONG XppScrollSpeed(LONG lCount, ULONG ulDeltaMs, ULONG ulDivisor);

// ---------------------------------------------------------------------------
// Device-control handlers (XrppDeviceControl, XppControl.cpp): each takes the
// device, the request's data block and the returned size, and where the
// function both reads and writes a direction (1 get, 0 set unless said).

// Mouse settings (XppMouseSettings.cpp).
QD_STATUS XPPMseSetKeenscroll(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseSetResChangeBtn(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseGetSensorResolution(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseSetSensorResolution(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseGetSensorToggle(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseSetSensorToggle(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseGetReportRate(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseSetReportRate(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseGetSleepSettings(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseSetSleepSettings(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseGetHScrollAcceleration(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseSetHScrollAcceleration(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseGetHScrollSpeed(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseSetHScrollSpeed(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseGetAirFeature(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseSetAirFeature(tDevice* pDevice, void* pData, ULONG* pReturnedSize);

// Keyboard functions (XppKeyboard.cpp).
QD_STATUS XPPKbdGetCryptoKey(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPKbdGetSetTouchpadConfig(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulRead);
QD_STATUS XPPKbdGetKeyboardPlatformMode(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPKeyGetSetFnKeyState(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulRead);

// The receiver's mode, pairing lock and software-present bit (XppRcvMode.cpp).
QD_STATUS XPPRcvGetSetMode(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulDirection);
QD_STATUS XPPSetReceiverLockState(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPRcvSetSoftwarePresent(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
// Display keyboards (XppDisplayText.cpp, XppDisplay.cpp); their writes take
// register-write flags, 0 for a client.
QD_STATUS XPPDisplaySetMode(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulFlags);
QD_STATUS XPPDisplaySetLines(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulFlags);
QD_STATUS XPPDisplaySetControls(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulFlags);
QD_STATUS XPPDisplaySetLocalMessages(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPDisplaySetTime(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPDisplaySetTimeFormat(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulFlags);
QD_STATUS XPPDisplayGetLocalMessages(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPDisplayGetMode(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPDisplaySetCalcFormat(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulFlags);
QD_STATUS XPPDisplaySetTempFormat(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulFlags);

// ---------------------------------------------------------------------------
// Battery status, mileage and power level (XppBattery.cpp).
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

// ---------------------------------------------------------------------------
// Device-information change, radio link and channel check (XppRadio.cpp).
ULONG XPPProcessDeviceInfoChange(tDevice* pDevice, BYTE* pReport, ULONG ulParam);
ULONG XPPProcessRFLinkChange(tDevice* pDevice, BYTE* pReport, ULONG ulParam);
// Device-list walk: a child of the receiver whose DUID is the value is told
// whether its channel is the receiver's.
BOOL XPPDeviceCheckChannelCallback(tDevice* pDevice, ULONG_PTR ulReceiver, void* pContext);

constexpr ULONG QD_STATUS_CHANNEL_ERROR = 4;    // value 2 differs from the receiver's, 3 agrees again
constexpr ULONG QD_STATUS_RCV_LOCK = 0x301;     // value 1 open, 2 closed
constexpr DWORD QD_DATA_VALID_RADIO = 0x1;

// ---------------------------------------------------------------------------
// Register settings, backlight, resolution restore and the EEPROM wait
// (XppRegSettings.cpp).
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

// ---------------------------------------------------------------------------
// Keyboards (XppKeyboard.cpp): start-up, notifications and device functions.
BOOL XPPKbdInit(tDevice* pKeyboard);
ULONG XPPKbdDispatchEvent(tDevice* pKeyboard, BYTE* pReport, ULONG ulLength, tColInfo* pColInfo);
ULONG XPPKbdProcessCCKey(tDevice* pKeyboard, BYTE* pReport, ULONG ulLength);
ULONG XPPKbdProcessPowerKey(tDevice* pKeyboard, BYTE* pReport, ULONG ulLength);
ULONG XPPKbdProcessFLockStatus(tDevice* pKeyboard, BYTE* pReport, ULONG ulLength);
ULONG XPPKbdProcessEncryptionKey(tDevice* pKeyboard, BYTE* pReport, ULONG ulLength);
void XPPKbdForwardToSystem(tDevice* pKeyboard, ULONG ulKeyCode, BOOL bPressed);
// Wipes and frees what the keyboard holds of its link key.
void XppKbdCleanup(tDevice* pKeyboard);
// The keyboard functions are declared with the other device-control
// handlers below.

// The blocks of the keyboard functions.
struct tXppCryptoKeyRecord {  // QD_GET_KBD_CRYPTO_KEY
  ULONG ulSize;
  ULONG ulKeyLength;
  BYTE sKey[64];
};
static_assert(sizeof(tXppCryptoKeyRecord) == 72);
struct tXppTouchpadRecord {  // QD_GET_KBD_TOUCHPAD_CONFIG, QD_SET_KBD_TOUCHPAD_CONFIG
  ULONG ulSize;
  ULONG ulValues[3];
};
struct tXppPlatformModeRecord {  // QD_GET_KBD_PLATFORM_MODE
  ULONG ulSize;
  ULONG ulMode;  // 1 or 2
};
struct tXppFnStateRecord {  // QD_GET_KBD_FNKEY_STATE, QD_SET_KBD_FNKEY_STATE
  ULONG ulSize;
  ULONG KeyGroup;  // 0
  ULONG ulState;   // 0 normal, 1 inverted
};
static_assert(sizeof(tXppFnStateRecord) == 12);

// Keyboard status codes the keyboard sends.
constexpr ULONG QD_STATUS_KBD_FLOCK = 0x0201;
constexpr ULONG QD_STATUS_KBD_LINK_KEY = 0x0204;
constexpr ULONG QD_FID_FN_INVERSION = 0x40A0;

// ---------------------------------------------------------------------------
// The framed transfer (XppHot.cpp, XppHotSend.cpp, XppHotReceive.cpp): the
// function QD_HOT_WRITE queues a block for the device's write thread.
QD_STATUS HOTDeviceWrite(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
BOOL bProcessHOTNotification(tDevice* pDevice, tColInfo* pColInfo);
BOOL bProcessHOTInput(tDevice* pDevice, tColInfo* pColInfo);
void vHOTCleanUp(tDevice* pDevice);
void HOTDeviceInit(tDevice* pDevice);
// Abandons the transfer in progress; TRUE also for a device without HOT.
BOOL HOTDeviceReset(tDevice* pDevice);

// ---------------------------------------------------------------------------
// The receiver's ghost children and its notifications (XppRcvScan.cpp,
// XppReceiver.cpp).
void XPPRcvRemoveGhostChildren(tDevice* pReceiver);
ULONG XPPRcvDispatchEvent(tDevice* pDevice, BYTE* pReport, ULONG ulParam, tColInfo* pColInfo);
// The display's dispatcher (XppDisplay.cpp).
ULONG XPPDisplayDispatchEvent(tDevice* pDevice, BYTE* pReport, ULONG ulParam, tColInfo* pColInfo);
ULONG XPP20DispatchEvent(tDevice* pDevice, BYTE* pReport, ULONG ulParam, tColInfo* pColInfo);
// Protocol 2.0 feature look-up and call. They go through g_Xpp20Calls, which
// holds the real ones (XppFeatures.cpp, XppProbe.cpp); the module's tests
// put a scripted device there.
QD_STATUS XPP20GetCachedFeatureIndex(tDevice* pDevice, ULONG ulFeatureId, ULONG* pulIndex);
// The answer and its length may both be null; the length is in and out.
QD_STATUS XPP20FeatureFunctionCall(tDevice* pDevice, ULONG ulFeatureIndex, ULONG ulFunction, const BYTE* pParameters,
                                   ULONG ulParameterLength, BYTE* pAnswer, ULONG* pulAnswerLength);
struct tXpp20Calls {
  decltype(&XPP20GetCachedFeatureIndex) GetCachedFeatureIndex;
  decltype(&XPP20FeatureFunctionCall) FeatureFunctionCall;
};
extern tXpp20Calls g_Xpp20Calls;
// The receiver's rescan and mode check, and the walk that wakes a
// receiver's children (pContext: the receiver's DUID as the pointer's value).
ULONG XPPRcvScanDevices(tDevice* pReceiver);
ULONG XPPRcvDetectModeChange(tDevice* pReceiver);
BOOL XPPFindSleepingChilds(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);

// ---------------------------------------------------------------------------
// Device features, the high-resolution wheel and the wheel mode
// (XppDeviceFeatures.cpp); ulGet 1 reads, 0 writes; ulPass the request's
// phase in the main process's routing (1 to 3).
QD_STATUS XPPGetSetFeature(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulGet);
QD_STATUS XPPGetSetWheelResolution(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulGet, ULONG ulPass);
QD_STATUS XPPGetSet3GWheelState(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulGet);

// A client's raw output report (XppDeviceWrite.cpp).
QD_STATUS XPPDeviceWrite(tDevice* pDevice, void* pData, ULONG* pReturnedSize);

// Suspend, resume and the console session's going and coming (XppSession.cpp):
// device-list callbacks of Control, each always going on with the walk.
BOOL XPPSuspendCallback(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
BOOL XPPResumeCallback(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
BOOL XPPDisconnectCallback(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
BOOL XPPStopReadThreadCallback(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
BOOL XPPStartReadThreadCallback(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
BOOL XPPConnectCallback(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);

// Audio devices (XppAudio.cpp): the event processor, its jack notification
// (the notification's four parameter bytes as one word) and the jack state.
ULONG XPPAudioDispatchEvent(tDevice* pAudio, BYTE* pReport, ULONG ulParam, tColInfo* pColInfo);
void XPPAudioProcessUserIntfEvent(tDevice* pAudio, DWORD dwFlags, ULONG ulParam);
QD_STATUS XPPAudioGetExtDeviceState(tDevice* pDevice, void* pData, ULONG* pReturnedSize);

// The register of a named slot (XPP_NAMED_REGISTERS order). A model without
// the register leaves its slot 0; its own address then makes the register
// engine answer that the device lacks it.
inline UCHAR XppSlotRegister(const XPPDEVINFO* pInfo, ULONG ulSlot) {
  return pInfo->RegisterSlots[ulSlot] ? pInfo->RegisterSlots[ulSlot] : XPP_NAMED_REGISTERS[ulSlot];
}
