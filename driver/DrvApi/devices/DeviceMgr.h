// The device manager: module 0, built into ZEPHAPI. It owns the global
// device "DeviceManager" (DUID -2 for the clients) and through it the global
// events: device arrival and removal, unknown devices, the user session, the
// end of the first enumeration, the device dump and cursor-setting changes.
// It decides which client hears of which device (replay for one client,
// exclusive registrations, arrivals and removals held back while the console
// is disconnected) and serves the global device's own functions.
#pragma once

#include "DevMgrApi.h"
#include "DeviceDump.h"
#include "DrvEvents.h"
#include "DrvGlobals.h"
#include "QdSendInput.h"
#include "UmdContract.h"

// ---------------------------------------------------------------------------
// The global device.
constexpr QD_DEVICE_MODEL DEVMGR_GLOBAL_MODEL = 1;
constexpr char DEVMGR_GLOBAL_MODEL_NAME[] = "DeviceManager";

// Function and event lists handed to DeviceStart for the global device, each
// ended by QD_LAST_FUNCTION (== QD_EVENT_LAST_EVENT).
extern const ULONG g_DeviceMgrFunctionList[];
extern const ULONG g_DeviceMgrEventList[];

// A device filter (the parameter of an arrival registration): 0 matches
// every device, a value with low 24 bits 0 every device of that type (top
// byte of Model), any other value the device of that Model. A device also
// matches through its parent chain.
constexpr ULONG DEVMGR_FILTER_ALL = 0;

// ---------------------------------------------------------------------------
// Blocks of the global device's functions.

// QD_SEND_INPUT: tDevMgrSendInput (QdSendInput.h).

// QD_GET_DRIVER_VERSION: the block's size, then the text in the rest of it.
constexpr ULONG DEVMGR_VERSION_TEXT_OFFSET = 4;

// QD_GET_LAST_USED_DEVICE: the DUID.
struct tDevMgrLastUsed {
  QD_DUID DUID;
};
static_assert(sizeof(tDevMgrLastUsed) == 8);

// QD_GET_TIME_STAMP as the modules answer it.
struct tDevMgrTimeStamp {
  ULONG ulSize;
  ULONG ulReserved;
  QD_DUID DUID;
  ULONGLONG ullLastActivity;
};
static_assert(offsetof(tDevMgrTimeStamp, DUID) == 8);
static_assert(offsetof(tDevMgrTimeStamp, ullLastActivity) == 16);
static_assert(sizeof(tDevMgrTimeStamp) == 24);

// QD_GET_FEATURE_CACHE_PATH (268 bytes).
struct tDevMgrFeatureCachePath {
  ULONG ulSize;  // 268
  QD_DEVICE_MODEL Model;
  CHAR sPath[MAX_PATH];
};
static_assert(offsetof(tDevMgrFeatureCachePath, sPath) == 8);
static_assert(sizeof(tDevMgrFeatureCachePath) == 268);

// QD_FAKE_DEVICE_ARRIVAL travels with this block, which the pre-handler
// makes in the calling process.
struct tDevMgrFakeArrival {
  QD_POSITION ClientPos;
};
static_assert(sizeof(tDevMgrFakeArrival) == 8);

// Control(QD_API_DRIVER_VERSION) data: the module writes its version text,
// zero-terminated, into the buffer.
struct tDriverVersionRequest {
  CHAR* pBuffer;
  ULONG ulSize;
};

// ---------------------------------------------------------------------------
// Module entries (HwApi row 0).
BOOL DeviceMgrMainInit(DevMgrApi* pDevMgrApi, ULONG_PTR reserved1, ULONG_PTR reserved2);
BOOL DeviceMgrMainExit(ULONG_PTR reserved1, ULONG_PTR reserved2);
// Codes 3, 4 and 6 (6 reports module 0's enumeration complete at once): TRUE.
BOOL DeviceMgrControl(ULONG code, void* pData, ULONG_PTR reserved1, ULONG_PTR reserved2);
BOOL DeviceMgrEvaluateEventCompatibility(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration,
                                         tHWEvent* pHWEvent, ULONG_PTR reserved);
QD_STATUS DeviceMgrRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR reserved);
QD_STATUS DeviceMgrUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR reserved);
QD_STATUS DeviceMgrDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize, ULONG phase,
                                 void* reserved);

// ---------------------------------------------------------------------------
// Device-type handlers of the global type; the load installs this row as
// g_pGbl->DeviceTypeHandlers[QD_DEVICETYPE_GLOBAL].
ULONG DeviceMgrCompareEvent(tDevice* pDevice, tSWEvent* pSWEvent, ULONGLONG ulEventParam, void* pExtra);
QD_STATUS DeviceMgrPreDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, ULONG* pulDataSize);
void DeviceMgrPostDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, QD_STATUS* pStatus);
QD_STATUS DeviceMgrIsEventValid(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration);
void DeviceMgrRestoreAllSettings(tDevice* pDevice, ULONG ulReason);
extern const tDeviceTypeHandlers g_DeviceMgrTypeHandlers;

// ---------------------------------------------------------------------------
// Services of the main process.

// Dispatches a global event on the global device; the result of
// DeviceDispatchEvent, 0 when nothing was dispatched. pExtra with an
// ulExtraSize of 0 is a target client position (see DeviceMgrCompareEvent).
ULONG DeviceMgrDispatchEvent(QD_EVENT eventCode, ULONGLONG ulEventParam, const void* pExtra, ULONG ulExtraSize);
// DeviceMgrDispatchDeviceEvent(duid, bArrival) is declared in DeviceRecords.h.

// DevMgrApi slot 21: a module's enumeration after Control(6) is done.
void DevMgrSignalRefreshComplete();

BOOL IsDeviceMatchingExclusiveFilter(QD_DUID duid, ULONG filter);

// Work items on WorkItemList. The context is a client position: the target
// of the replay (0: every registrant), the exclusive client.
DWORD WINAPI DeviceMgrInitialArrivalThread(PVOID pTargetClient);
DWORD WINAPI DeviceMgrExclusiveRemovalThread(PVOID pExclusiveClient);

// ---------------------------------------------------------------------------
// The global device's functions.
QD_STATUS DeviceMgrSendInput(tDevice* pDevice, void* pBlock);
void CALLBACK DeviceMgrAutoRepeat(HWND hWnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime);
QD_STATUS DeviceMgrGetLastUsedDevice(tDevice* pDevice, void* pBlock, ULONG* pReturnedSize);
BOOL EnumerateUMDsLastUsed(tDevice* pDevice, ULONG_PTR ulContext, void* pContext);
QD_STATUS DeviceMgrGetDriverVersion(tDevice* pDevice, void* pBlock, ULONG* pReturnedSize);

// The system input record of a QD_SEND_INPUT block; *pbRepeat tells whether
// the block asks for key repetition. QD_NOT_IMPLEMENTED for another kind.
QD_STATUS DeviceMgrBuildInput(const tDevMgrSendInput* pBlock, INPUT* pInput, BOOL* pbRepeat);
// Auto-repeat delay and period (ms) from the system's keyboard delay (0..3)
// and speed (0..31) settings.
void DeviceMgrRepeatTiming(UINT uDelaySetting, UINT uSpeedSetting, DWORD* pdwDelay, DWORD* pdwPeriod);

// ---------------------------------------------------------------------------
// The auto-repeat timer belongs to hMainWindow, and a window's timers can
// only be set and killed by the window's own thread, while QD_SEND_INPUT runs
// on a request thread. The request is therefore posted to the window: its
// procedure answers WM_QD_DEVMGR_TIMER with DeviceMgrOnTimerRequest.
constexpr UINT WM_QD_DEVMGR_TIMER = WM_APP + 0x113;
constexpr WPARAM DEVMGR_TIMER_START = 1;  // lParam: the delay in ms
constexpr WPARAM DEVMGR_TIMER_STOP  = 2;
constexpr UINT_PTR DEVMGR_REPEAT_TIMER_ID = 1;
LRESULT DeviceMgrOnTimerRequest(HWND hWnd, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------
// Services of other units that the device manager calls.

// The device dump: all records of all devices as QD_EVENT_DEVICE_DUMP events
// on pDumpEvent, ulEventParam 0 (every registrant) or the target client.
// The caller holds the global device and the hardware event.
void DeviceMgrDump(tDevice* pGlobalDevice, tHWEvent* pDumpEvent, ULONGLONG ulEventParam);
// One dump record (DeviceDump.h) dispatched on pDumpEvent; the dispatch's
// result. A record that does not fit the record buffer, or whose name or
// type name is longer than its length byte can say, is dropped with a trace
// (0).
ULONG DeviceMgrDumpEntry(tDevice* pGlobalDevice, tHWEvent* pDumpEvent, ULONGLONG ulEventParam, const char* sPrefix,
                         const char* sName, const char* sType, BYTE format, USHORT usSize, const void* pValue);
// The record itself: its length in `record`, 0 when it does not fit.
ULONG DeviceMgrBuildDumpRecord(BYTE (&record)[QD_DUMP_RECORD_BUFFER], const char* sPrefix, const char* sName,
                               const char* sType, BYTE format, USHORT usSize, const void* pValue);

// The mouse class's handlers of the driver-type functions: the 12-byte
// record {size, driver type, reserved}.
QD_STATUS MouseGetDriverType(void* pData, ULONG* pulSize);
QD_STATUS MouseSetDriverType(void* pData, ULONG* pulSize);
